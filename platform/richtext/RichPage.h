// The page of a rich-text document: paper size, orientation and margins in whole millimetres,
// as a template record stores them, and the unit conversions the RTF and the layout share.
// Plain values and pure functions, any thread.
//
// Document units: a QTextDocument here is laid out in pixels of 96 per inch (1 px = 15 twips),
// on screen and in the print copy alike, so lines break on screen as on paper.
#pragma once
#include <QSizeF>

namespace kavrich {

inline constexpr double kPxPerInch = 96.0;
inline constexpr double kTwipsPerPx = 15.0;  // 1440 twips per inch / 96 px per inch
inline constexpr double kMmPerInch = 25.4;

// Paper size as it lies (width and height already swapped for landscape) and the four margins.
// The defaults are those of a new template: A4 portrait, 35 mm top and bottom, 20 mm sides.
struct PageLayout {
  int paperWidthMm = 210;
  int paperHeightMm = 297;
  int topMm = 35;
  int leftMm = 20;
  int bottomMm = 35;
  int rightMm = 20;
  bool landscape = false;

  bool operator==(const PageLayout&) const = default;

  // Paper minus the left and right margins, at least 10 mm so a bad record still lays out.
  int TextWidthMm() const;
  int TextHeightMm() const;
};

inline double MmToPx(double mm) { return mm * kPxPerInch / kMmPerInch; }
inline double PxToMm(double px) { return px * kMmPerInch / kPxPerInch; }
inline double TwipsToPx(double twips) { return twips / kTwipsPerPx; }
inline double PxToTwips(double px) { return px * kTwipsPerPx; }
int MmToTwips(int mm);
// Rounded to the nearest millimetre.
int TwipsToMm(int twips);

// The paper in document pixels.
QSizeF PaperSizePx(const PageLayout& page);

}  // namespace kavrich
