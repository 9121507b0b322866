/*
 * Implements PageLayout's text-area sizes and the rounded millimetre-twip conversions.
 */
#include "RichPage.h"

#include <algorithm>
#include <cmath>

namespace kavrich {

// For example, 210 - 20 - 20 = 170 mm, while margins that swallow the paper still give 10 mm.
int PageLayout::TextWidthMm() const { return std::max(10, paperWidthMm - leftMm - rightMm); }
int PageLayout::TextHeightMm() const { return std::max(10, paperHeightMm - topMm - bottomMm); }

// For example, 20 mm is 20 * 1440 / 25.4 = 1133.86 twips, which rounds to 1134.
int MmToTwips(int mm) { return static_cast<int>(std::lround(mm * 1440.0 / kMmPerInch)); }
int TwipsToMm(int twips) { return static_cast<int>(std::lround(twips * kMmPerInch / 1440.0)); }

QSizeF PaperSizePx(const PageLayout& page) {
  return QSizeF(MmToPx(page.paperWidthMm), MmToPx(page.paperHeightMm));
}

}  // namespace kavrich
