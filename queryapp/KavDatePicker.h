// The date field of the query panels: a date edit in the one short form ("yyyy.MM.dd.") with a
// drop-down calendar. Digits and separators typed into it give exactly the date typed, whatever
// was selected when the typing began (KavDateTyping); every character typed after the first,
// blanks, characters typed with Shift or AltGr and those an input method composes included,
// belongs to that typing, and keys that type nothing by themselves (Shift, AltGr, Ctrl, a lock,
// a dead key) leave it alone. The typed text stays as typed until the typing ends (the closing
// separator of a whole date, Enter, Tab, any other key that types nothing, leaving the field, a
// click, or an action that reads the date), and then becomes that date or, when it names no
// day, is refused whole with a message and the previous date is kept. Tab leaves the field, as
// in every other field. An arrow that ends a typing then steps the section the typing's caret
// stood in. A paste (its key, the menu's item, a middle click) ends any typing and is a typing
// of the pasted text, begun where the selection begins, taken at once: that date, or the
// refusal. GUI thread only.
#pragma once
#include <QClipboard>
#include <QDate>
#include <QDateEdit>
#include <optional>

#include "KavDateTyping.h"

class KavDatePicker : public QDateEdit {
  Q_OBJECT

 public:
  explicit KavDatePicker(QWidget* parent = nullptr);

  // Ends the typing, if any: the typed day becomes the date, or the text is refused with one
  // message box and the date before is kept. True unless refused. Whatever reads the date
  // calls this first.
  bool CommitTyping();
  // The day the field shows: the typed day while the typing names one, the date otherwise.
  // For enabling actions; an action itself commits first.
  QDate ShownDate() const;

 signals:
  // The day the field shows may have changed: a key typed, or a new date.
  void shownDateChanged();

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes the text of the clipboard's `mode` as a typing of its own, once any typing before it
  // has been taken; a refused text leaves the date as it was.
  void Paste(QClipboard::Mode mode);
  // Types `c`, beginning a typing when it is a date character: true when a typing took it.
  bool Type(QChar c);
  // True when `day` is one the field can hold.
  bool Takes(QDate day) const;
  // The section a typing starting now begins in: the first when the whole text is selected,
  // else the one selected or under the cursor.
  KavDateTyping::Section StartSection() const;
  // Puts text into the edit without the spin box reading it as a date.
  void ShowText(const QString& text);
  // Shows the date with the caret at the end of `section`, where an arrow steps next.
  void ShowDate(KavDateTyping::Section section);

  std::optional<KavDateTyping> typing_;
};

// The interval of two date fields once their typing has ended.
struct KavInterval {
  QDate begin;
  QDate end;
};

// Commits both fields (KavDatePicker::CommitTyping); nothing when a typed date was refused.
std::optional<KavInterval> TakeInterval(KavDatePicker& begin, KavDatePicker& end);
