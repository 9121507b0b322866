// What a clerk types into a date field ("yyyy.MM.dd."), from the section where the typing began,
// and the day it names. Typing replaces that section; a separator moves to the next one; a whole
// date typed from any section is that date. Sections not reached keep the day the field held.
// Blanks around a section are part of the typing ("2027. 01. 20."); every other character typed
// belongs to it too, so the typing ends only as a whole (a text naming no day is refused whole).
// A plain value; the date picker owns one while the user types.
#pragma once
#include <QChar>
#include <QDate>
#include <QString>

class KavDateTyping {
 public:
  enum Section { kYear = 0, kMonth = 1, kDay = 2 };

  // Typing over `current` (the field's day) that began in `section`.
  KavDateTyping(QDate current, Section section);

  // True for the characters a typing begins with: digits and the separators.
  static bool IsDateChar(QChar c);
  // The section of the field's text `shown` that a caret at `pos` stands in: a caret just
  // after a section's digits still stands in it.
  static Section SectionAt(const QString& shown, qsizetype pos);

  // Adds a character typed: digits, separators and blanks make the date, any other printable
  // character makes the text name no day. Returns false (and takes nothing) for a character
  // that is no text (a control character).
  bool Add(QChar c);
  // Adds a text pasted, as if typed at once. The blanks and line ends around it are no part of
  // it (a copied cell ends with one); a control character inside it, or more text than any
  // date holds, makes it name no day.
  void AddPasted(const QString& text);
  // Takes back the last character; false when nothing was typed.
  bool Backspace();

  const QString& Typed() const { return typed_; }
  // The text the field shows while the typing goes on: the sections before the one the typing
  // began in, then what was typed (a whole date alone).
  QString Shown() const;
  // True once a separator has closed the day section: nothing more belongs to this date.
  bool Complete() const;
  // The section the caret stands in after what was typed: the one the typing began in (the
  // year for a whole date), one further for each separator, the day at most.
  Section CaretSection() const;
  // The day the typing names; the day the field held when nothing was typed; the null date
  // when the text names no day (a section too long or empty, too many sections, a character
  // other than a digit in a section, a blank inside a number, no such day).
  QDate Result() const;

 private:
  // A year typed where a month or a day was expected: the clerk is typing a whole date.
  bool WholeDate() const;

  QDate current_;
  Section section_;
  QString typed_;
};
