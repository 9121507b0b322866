#include "KavPreviewRules.h"

#include <cstdint>

namespace {

// Zooming out multiplies by the double 0.6666666666666666, which is exactly this numerator over
// 2^53, and cuts the exact product: 66 x 0.6666666666666666 lies just below 44 and gives 43,
// where a product rounded to a double would come out as 44.
constexpr int64_t kTwoThirdsNumerator = 6004799503160661;
constexpr int kTwoThirdsShift = 53;

}  // namespace

KavPreviewRules::KavPreviewRules(int pageCount) : pageCount_(pageCount < 1 ? 1 : pageCount) {}

void KavPreviewRules::SetPageCount(int pageCount) {
  pageCount_ = pageCount < 1 ? 1 : pageCount;
  if (page_ > pageCount_) page_ = pageCount_;
}

void KavPreviewRules::ZoomIn() {
  if (CanZoomIn()) zoom_ = zoom_ + zoom_ / 2;  // times 1.5, cut towards zero
}

void KavPreviewRules::ZoomOut() {
  if (CanZoomOut())
    zoom_ =
        static_cast<int>((static_cast<int64_t>(zoom_) * kTwoThirdsNumerator) >> kTwoThirdsShift);
}

QString KavPreviewRules::PageText() const {
  return QString::fromUtf8("Aktuális oldal: ") + QString::number(page_);
}

QString KavPreviewRules::CountText() const {
  return QString::fromUtf8("Oldalak száma: ") + QString::number(pageCount_);
}
