// Reads RTF into a QTextDocument: what the writer writes, and what other word processors write
// (\uN with \ucN, code pages by font charset, unknown {\*\...} groups skipped, \shppict preferred
// to \nonshppict, \bin data, field results, the page background shape). GUI thread, like every use
// of a QTextDocument.
//
// RTF bytes are outside input. Group depth, numbers, table sizes and pictures are bounded;
// truncated or malformed RTF gives what could be read and never throws or crashes. A NUL byte
// ends the input (stored templates carry a closing zero).
//
// Each "<<NAME>>" whose name is a field name (DataField.h) becomes a data-field object.
//
// A table wider than the text of the page the RTF names (a new template's page where it names
// none) would run off the paper: its columns become shares of the text width in their
// proportions, so it fits any page. A table that fits keeps the widths it was written with; the
// editor and the print copy fit it again to the page it is laid out on.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

#include "RichPage.h"

class QTextCursor;
class QTextDocument;

namespace kavrich {

struct RtfReadResult {
  // The page the RTF names (\paperw, \margl, ..., \landscape); the defaults where it names none.
  PageLayout page;
  bool hasPage = false;  // true when the RTF names the paper size
  // False when the input was no RTF, ended inside a group, or a limit cut something off.
  bool complete = true;
};

// RTF read once into a document of its own, to be put into others: the merge reads each letter
// this way, takes its text and appends it. Never throws; bad RTF gives what could be read.
class RtfFragment {
 public:
  explicit RtfFragment(QByteArrayView rtf);
  ~RtfFragment();
  RtfFragment(const RtfFragment&) = delete;
  RtfFragment& operator=(const RtfFragment&) = delete;

  const RtfReadResult& Result() const { return result_; }
  // The text as shown: each field as its marker, pictures dropped (PlainTextWithFields).
  QString PlainText() const;

  // Inserts the text at the cursor (replacing its selection) and gives the cursor's document the
  // pictures the text shows. Work in proportion to the fragment, not to the document.
  // Paragraphs keep their page breaks: text of several paragraphs inserted at a paragraph's
  // start (outside a table) goes before it whole, its first paragraph with its own break (also
  // one before the text's first paragraph), the paragraph at the cursor with its own. A paragraph
  // that comes into a table cell takes no break (RichPages.h).
  void InsertAt(QTextCursor& cursor) const;
  // Adds the text after the document's content, starting in a new paragraph unless the document
  // is empty; with `pageBreakBefore` that paragraph starts a new page. An empty document also
  // takes the page background, and its first paragraph no page break (RichPages.h). No undo step.
  void AppendTo(QTextDocument* document, bool pageBreakBefore) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RtfReadResult result_;
};

// Replaces the document's content (and its resources) with the RTF, without an undo step; the
// page background (RichFormats.h) becomes the RTF's, or none. A page break asked before the
// first paragraph is kept, and starts no page (RichPages.h).
RtfReadResult ReadRtf(QByteArrayView rtf, QTextDocument* document);

// Adds the RTF after the document's content, starting in a new paragraph unless the document is
// empty; with `pageBreakBefore` that paragraph starts a new page. An empty document also takes
// the RTF's page background. No undo step (a merge builds its letters this way).
RtfReadResult AppendRtf(QByteArrayView rtf, QTextDocument* document, bool pageBreakBefore);

// Inserts the RTF at the cursor (replacing its selection) as one undoable step; pastes use it.
// The page background stays as it is; page breaks go as RtfFragment::InsertAt says.
RtfReadResult InsertRtf(QByteArrayView rtf, QTextCursor& cursor);

}  // namespace kavrich
