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
class QTextDocument;

namespace kavrich {

// A page break asked before a document's first paragraph starts no page (no blank first page):
// the paging, the RTF written and read, and the editor all keep to this one rule.
// True when `block` starts a new page: it asks for a break and is not the document's first.
bool StartsNewPage(const QTextBlock& block);
// True when `block` asks for a break before it (the first one may ask, and starts no page).
bool AsksPageBreak(const QTextBlock& block);
// Makes `block` ask for a break before it, or not, inside the edit block open on its document
// (an undo step of its own when none is).
void SetPageBreak(const QTextBlock& block, bool on);
// Clears the break asked before the document's first paragraph, as part of the document's last
// edit block (so one undo step undoes it with the edit that made that paragraph the first).
// False when there was none.
bool DropLeadingPageBreak(QTextDocument* document);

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
