/*
 * Adapts a QTextDocument to PagedDocument. Prepare builds a RichPages pagination from the source
 * and the page layout, and Unprepare drops it. The page count and rendering work only while that
 * pagination exists.
 */
#include "KavRichReport.h"

#include <QPaintDevice>
#include <QPainter>

#include "ReportError.h"
#include "RichPages.h"

KavRichReport::KavRichReport(const QTextDocument& source, const kavrich::PageLayout& page)
    : source_(source), page_(page) {}

KavRichReport::~KavRichReport() = default;

void KavRichReport::Prepare() { pages_ = std::make_unique<kavrich::RichPages>(source_, page_); }

void KavRichReport::Unprepare() { pages_.reset(); }

// Zero pages while unprepared.
int KavRichReport::PageCount() const { return pages_ ? pages_->PageCount() : 0; }

QSizeF KavRichReport::PaperSizeMm() const {
  return QSizeF(page_.paperWidthMm, page_.paperHeightMm);
}

void KavRichReport::RenderPage(QPainter& painter, int page) const {
  if (!pages_ || page < 1 || page > pages_->PageCount())
    throw kavreport::ReportError("page out of range");
  const QPaintDevice* device = painter.device();
  const QSizeF paper = PaperSizeMm();
  // The paper size in millimetres becomes device units: millimetres times the device's logical
  // DPI, divided by kMmPerInch.
  const QRectF target(0, 0, paper.width() * device->logicalDpiX() / kavrich::kMmPerInch,
                      paper.height() * device->logicalDpiY() / kavrich::kMmPerInch);
  // Pages are numbered from 1 here and from 0 in RichPages.
  pages_->PaintPage(&painter, page - 1, target);
}
