// The letters of a mail merge laid out in one document, one after another, each after the first on
// a new page, with the plain text of each: a letter is the template's RTF filled with one data row
// (KavMailMerge), read as RTF. The template editor shows and prints the document and hands the
// texts on. GUI thread (documents); an object is immutable once built.
#pragma once
#include <QString>
#include <string>
#include <vector>

#include "KavMailMerge.h"

class QTextDocument;

class KavMailMergeLetters {
 public:
  // The longest line of a letter's plain text.
  static constexpr int kLineWidth = 160;

  // `fieldNames`: the merge fields in the order of a row's values; `templateRtf`: cp1250 RTF.
  KavMailMergeLetters(const std::vector<std::string>& fieldNames, const std::string& templateRtf);

  // Appends the letter of `row` to `document`, on a new page unless the document is empty, and
  // returns its plain text (cp1250): the text as shown, fields that are no merge field as their
  // markers, pictures dropped, lines of at most kLineWidth characters. The work is in proportion
  // to the letter, whatever the document already holds (a document with a layout lays out each
  // change: append many letters in one edit block, as AppendAll does). No undo step.
  std::string Append(const std::vector<std::string>& row, QTextDocument* document) const;

  // Appends the letters of the rows whose selection is true (a missing selection is false), in
  // order, as one edit; returns their plain texts.
  std::vector<std::string> AppendAll(const std::vector<std::vector<std::string>>& rows,
                                     const std::vector<bool>& selection,
                                     QTextDocument* document) const;

  // `text` with every line longer than `width` broken: at the last blank within the width (the
  // blank goes), else at the width.
  static QString WrapLines(const QString& text, int width);

 private:
  KavMailMerge merge_;
};
