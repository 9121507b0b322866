// A paginated copy of a rich-text document on an explicit page: the preview shows it and the
// printer prints it, never the editor's own (unpaginated) document. GUI thread.
//
// The copy is taken at construction: later edits of the source do not reach it. Its tables wider
// than the page's text are fitted to it (RichTableFit.h), so every column is printed. It is laid
// out in the document pixels of RichPage.h, the same units the editor uses, so lines break as on
// screen. Every page shows the page background (RichFormats.h): its colour over the whole paper,
// its picture tiled from the paper's corner at one document pixel per picture pixel, under the
// text.
#pragma once
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <memory>

#include "RichPage.h"

class QPainter;
class QPrinter;
class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace kavrich {

// A page break belongs to the paragraph it starts, and only the user's own deletion of it (or of
// that paragraph) takes it away. One asked before a document's first paragraph starts no page (no
// blank first page) but is kept, so that text put before that paragraph is separated from it
// again. The paging, the RTF written and read, and the editor all keep to these rules.
// True when `block` starts a new page: it asks for a break and is not the document's first.
bool StartsNewPage(const QTextBlock& block);
// True when `block` asks for a break before it (the first one may ask, and starts no page).
bool AsksPageBreak(const QTextBlock& block);
// Makes `block` ask for a break before it, or not, inside the edit block open on its document
// (an undo step of its own when none is).
void SetPageBreak(const QTextBlock& block, bool on);
// Removes the cursor's selection as one edit, the page breaks as a user's deletion leaves them: a
// paragraph whose start is not deleted keeps its break; a selection that takes whole paragraphs
// up to the start of another leaves that one its own; one that runs from a paragraph's start into
// the text of another (or to the document's end) deletes both paragraphs' starts, so what is left
// of them asks for no break. Without a selection: nothing.
void RemoveSelectedText(QTextCursor& cursor);
// No page starts inside a table, as in word processors: clears the break of every paragraph in a
// table cell from position `from` to `to`, inside the edit block open on the document.
void DropPageBreaksInTables(QTextDocument* document, int from, int to);

class RichPages {
 public:
  RichPages(const QTextDocument& source, const PageLayout& page);
  ~RichPages();
  RichPages(const RichPages&) = delete;
  RichPages& operator=(const RichPages&) = delete;

  const PageLayout& Page() const { return page_; }
  // Pages of the copy, at least 1.
  int PageCount() const;

  // Draws page `index` (0-based) scaled into `target` (painter coordinates; the whole paper,
  // margins included, keeping the paper's proportions is the caller's business). An index out of
  // range draws nothing.
  void PaintPage(QPainter* painter, int index, const QRectF& target) const;

  // Sets the printer to the page's paper, orientation and zero margins (the margins are in the
  // layout), then prints every page. False when the printer could not start.
  bool Print(QPrinter* printer) const;

  // The copy itself, laid out on pages (for callers that read it back).
  const QTextDocument& Document() const { return *copy_; }

 private:
  PageLayout page_;
  std::unique_ptr<QTextDocument> copy_;
  QColor pageColor_;     // invalid: none
  QPixmap pagePicture_;  // null: none
};

}  // namespace kavrich
