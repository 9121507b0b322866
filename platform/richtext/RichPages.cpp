/*
 * The page-break helpers read and toggle the PageBreak_AlwaysBefore flag of block formats.
 * RichPages clones the source and takes the page background out of the root frame into its own
 * members. It then gives the root frame the page margins in document pixels and sets a page size
 * so that Qt's layout paginates the copy. PaintPage draws one page by shifting the copy's
 * vertically stacked pages up by index times the paper height and clipping to that band. Print
 * configures the printer and calls PaintPage once per page.
 */
#include "RichPages.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>

#include "DataField.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichTableFit.h"

namespace kavrich {

bool StartsNewPage(const QTextBlock& block) {
  // The first block may carry the flag yet never opens a page.
  return AsksPageBreak(block) && block != block.document()->firstBlock();
}

bool AsksPageBreak(const QTextBlock& block) {
  return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

void SetPageBreak(const QTextBlock& block, bool on) {
  // When the flag is already as asked, the function returns early, so no empty undo step or format
  // change is recorded.
  if (AsksPageBreak(block) == on) return;
  QTextBlockFormat format = block.blockFormat();
  QTextFormat::PageBreakFlags policy = format.pageBreakPolicy();
  policy.setFlag(QTextFormat::PageBreak_AlwaysBefore, on);
  format.setPageBreakPolicy(policy);
  // Setting the format through a cursor joins any edit block open on the document.
  QTextCursor(block).setBlockFormat(format);
}

void RemoveSelectedText(QTextCursor& cursor) {
  if (!cursor.hasSelection()) return;
  const QTextDocument* doc = cursor.document();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextBlock first = doc->findBlock(start);
  const QTextBlock last = doc->findBlock(end);
  // Qt leaves the paragraph the format of the last one the selection reaches into whenever it
  // starts at a paragraph's start, the break included.
  const bool bothStartsGone = first != last && first.position() == start &&
                              (last.position() < end || end == doc->characterCount() - 1);
  // The condition holds when the selection spans two paragraphs, starts exactly at the first one's
  // start, and ends past the last one's start or at the document's end. For example, selecting
  // from the start of A into the middle of B leaves a paragraph carrying B's format, so B's break
  // would otherwise survive.
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  // After the removal, cursor.block() is the paragraph left from the merged remains.
  if (bothStartsGone) SetPageBreak(cursor.block(), false);
  cursor.endEditBlock();
}

void DropPageBreaksInTables(QTextDocument* document, int from, int to) {
  // The loop visits blocks from the one containing `from` through every block starting at or
  // before `to`.
  for (QTextBlock b = document->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    if (AsksPageBreak(b) && QTextCursor(b).currentTable()) SetPageBreak(b, false);
  }
}

RichPages::RichPages(const QTextDocument& source, const PageLayout& page)
    : page_(page), copy_(source.clone()) {
  // The copy is never edited by a user, so undo history would only cost memory.
  copy_->setUndoRedoEnabled(false);
  EnableDataFields(copy_.get());
  SetPageBreak(copy_->firstBlock(), false);  // kept in the document, no page in print
  QTextFrameFormat root = copy_->rootFrame()->frameFormat();
  // The background is painted on the whole paper, not left to the root frame's text area.
  if (root.background().style() != Qt::NoBrush) pageColor_ = root.background().color();
  const QImage picture = ImageOf(*copy_, root.stringProperty(kPageBackgroundImageProperty));
  if (!picture.isNull()) pagePicture_ = QPixmap::fromImage(picture);
  // The layout would paint the background inside the frame only; PaintPage paints it over the
  // whole sheet instead.
  root.clearBackground();
  // For example, 35 mm becomes 35 * 96 / 25.4 = 132.3 px.
  root.setTopMargin(MmToPx(page.topMm));
  root.setBottomMargin(MmToPx(page.bottomMm));
  root.setLeftMargin(MmToPx(page.leftMm));
  root.setRightMargin(MmToPx(page.rightMm));
  copy_->rootFrame()->setFrameFormat(root);
  // Setting a page size makes Qt's layout break the copy into pages; A4 is about 793.7 x 1122.5
  // px.
  copy_->setPageSize(PaperSizePx(page));
  // Whatever page the source was fitted to, every column goes on this paper.
  FitTables(copy_.get(), MmToPx(page.TextWidthMm()));
}

RichPages::~RichPages() = default;

// The result is never less than 1, so even an empty copy yields one sheet.
int RichPages::PageCount() const { return std::max(1, copy_->pageCount()); }

void RichPages::PaintPage(QPainter* painter, int index, const QRectF& target) const {
  if (index < 0 || index >= PageCount()) return;
  const QSizeF paper = PaperSizePx(page_);
  painter->save();
  painter->translate(target.topLeft());
  // For example, an A4 page drawn into a 397 px wide target is scaled by about 0.5.
  painter->scale(target.width() / paper.width(), target.height() / paper.height());
  const QRectF sheet(QPointF(0, 0), paper);
  // The background is painted before the shift to the page, so every page gets it in sheet
  // coordinates.
  if (pageColor_.isValid()) painter->fillRect(sheet, pageColor_);
  if (!pagePicture_.isNull()) {
    // Over a colour the picture is multiplied in, as the editor shows it.
    if (pageColor_.isValid()) painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    painter->drawTiledPixmap(sheet, pagePicture_);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Pages lie one below another in the layout, so index 1 of A4 starts at y = 1122.5 px.
  const QRectF pageRect(0, index * paper.height(), paper.width(), paper.height());
  painter->translate(0, -pageRect.top());
  painter->setClipRect(pageRect);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = pageRect;
  // Text is black whatever the application palette is.
  context.palette.setColor(QPalette::Text, Qt::black);
  copy_->documentLayout()->draw(painter, context);
  painter->restore();
}

bool RichPages::Print(QPrinter* printer) const {
  // QPageSize takes portrait dimensions, and orientation is passed separately. For example, 297 x
  // 210 mm becomes a 210 x 297 size with Landscape.
  const double width = std::min(page_.paperWidthMm, page_.paperHeightMm);
  const double height = std::max(page_.paperWidthMm, page_.paperHeightMm);
  const QPageSize size(QSizeF(width, height), QPageSize::Millimeter);
  const bool landscape = page_.paperWidthMm > page_.paperHeightMm;
  // A full-page printer puts the painter's origin at the paper corner, matching the zero margins;
  // the real margins are already in the layout.
  printer->setFullPage(true);
  printer->setPageLayout(QPageLayout(size,
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(printer)) return false;
  // Each page is scaled from document pixels onto the printer's device pixels.
  const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
  for (int i = 0; i < PageCount(); ++i) {
    // A new page is started before every page but the first; if that fails, printing stops.
    if (i > 0 && !printer->newPage()) return false;
    PaintPage(&painter, i, QRectF(QPointF(0, 0), paper.size()));
  }
  return painter.end();
}

}  // namespace kavrich
