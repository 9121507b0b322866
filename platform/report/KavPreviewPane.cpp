/*
 * Draws one page of a prepared document as a pixmap in a label. Each setter stores its value and
 * redraws, and any state that cannot be drawn empties the label.
 */
#include "KavPreviewPane.h"

#include <QLabel>
#include <QPixmap>

#include "PagedDocument.h"

namespace kavreport {

KavPreviewPane::KavPreviewPane(QWidget* parent) : QScrollArea(parent), view_(new QLabel) {
  view_->setAlignment(Qt::AlignCenter);
  view_->setBackgroundRole(QPalette::Base);
  setBackgroundRole(QPalette::Dark);
  setAlignment(Qt::AlignCenter);
  setWidget(view_);
}

void KavPreviewPane::SetReport(const PagedDocument* document) {
  report_ = document;
  Redraw();
}

void KavPreviewPane::SetPage(int page) {
  page_ = page;
  Redraw();
}

void KavPreviewPane::SetZoom(int percent) {
  zoom_ = percent;
  Redraw();
}

void KavPreviewPane::Redraw() {
  if (!report_ || !report_->IsPrepared() || page_ < 1 || page_ > report_->PageCount() ||
      zoom_ <= 0) {
    view_->clear();
    view_->resize(0, 0);
    return;
  }
  // At zoom 100 on a 96 dpi screen, an A4 page is 210 × 96 / 25.4 ≈ 794 pixels wide.
  const double dpi = logicalDpiX() * zoom_ / 100.0;
  view_->setPixmap(QPixmap::fromImage(report_->PageImage(page_, dpi)));
  view_->adjustSize();
}

}  // namespace kavreport
