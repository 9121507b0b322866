/*
 * Turns data rows into letters. KavMailMerge fills the template, a kavrich::RtfFragment built from
 * the filled bytes is appended to the document, and the fragment's plain text is wrapped to
 * kLineWidth and returned in cp1250. AppendAll runs Append over the selected rows inside a single
 * edit block.
 */
#include "KavMailMergeLetters.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include "QtText.h"
#include "RtfReader.h"

KavMailMergeLetters::KavMailMergeLetters(const std::vector<std::string>& fieldNames,
                                         const std::string& templateRtf)
    : merge_(fieldNames, templateRtf) {}

std::string KavMailMergeLetters::Append(const std::vector<std::string>& row,
                                        QTextDocument* document) const {
  const std::string letter = merge_.Merge(row);
  const kavrich::RtfFragment fragment(
      QByteArrayView(letter.data(), static_cast<qsizetype>(letter.size())));
  // The second argument is true exactly when the document already holds something.
  fragment.AppendTo(document, !document->isEmpty());
  return QStringToCp1250(WrapLines(fragment.PlainText(), kLineWidth));
}

std::vector<std::string> KavMailMergeLetters::AppendAll(
    const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& selection,
    QTextDocument* document) const {
  std::vector<std::string> texts;
  // One edit for all letters: a document with a layout lays them out once, not after each.
  QTextCursor edit(document);
  edit.beginEditBlock();
  // Stops at the shorter of the two vectors, so rows beyond the selection's end are never
  // appended.
  for (size_t row = 0; row < rows.size() && row < selection.size(); ++row) {
    if (selection[row]) texts.push_back(Append(rows[row], document));
  }
  edit.endEditBlock();
  return texts;
}

QString KavMailMergeLetters::WrapLines(const QString& text, int width) {
  QStringList out;
  for (QString line : text.split(u'\n')) {
    while (line.size() > width) {
      // Searches backward from index `width`; a blank found only at index 0 falls to a hard cut
      // instead. For example, with width 10, "aaaa bbbbbbbbb" breaks at 4, giving "aaaa" and
      // "bbbbbbbbb".
      const qsizetype blank = line.lastIndexOf(u' ', width);
      if (blank > 0) {
        out.append(line.left(blank));
        line.remove(0, blank + 1);
      } else {
        out.append(line.left(width));
        line.remove(0, width);
      }
    }
    out.append(line);
  }
  return out.join(u'\n');
}
