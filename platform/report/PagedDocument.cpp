/*
 * Gives every paged document a raster page and a print run. PageImage paints one page into a white
 * image through the subclass's RenderPage. Print settles the page range, paper and copies before
 * drawing the pages on a QPrinter. Both size the page by PaperSizeMm; Print prepares the document
 * when it is not prepared, but PageImage does not.
 */
#include "PagedDocument.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "QtText.h"
#include "ReportError.h"

namespace kavreport {
namespace {

constexpr double kMmPerInch = 25.4;

// The paper as the printer takes it: the short side across, a named size when one matches.
QPageLayout LayoutOf(const QSizeF& paper) {
  // Qt takes the size short side first and the orientation separately, so 297 × 210 becomes a 210
  // × 297 size turned Landscape. FuzzyMatch lets a size close to a standard one carry that
  // standard name.
  const QSizeF portrait(std::min(paper.width(), paper.height()),
                        std::max(paper.width(), paper.height()));
  const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(
      size, paper.width() > paper.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

QImage PagedDocument::PageImage(int page, double dpi) const {
  const QSizeF paper = PaperSizeMm();
  const double dotsPerMeter = dpi / 0.0254;
  // The size is rounded to whole dots and is at least 1: 297 mm at 25.4 dpi gives 297 dots.
  const int w = std::max(1, static_cast<int>(paper.width() * dpi / kMmPerInch + 0.5));
  const int h = std::max(1, static_cast<int>(paper.height() * dpi / kMmPerInch + 0.5));
  QImage image(w, h, QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(dotsPerMeter + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dotsPerMeter + 0.5));
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  RenderPage(painter, page);
  return image;
}

void PagedDocument::Print(QPrinter& printer) {
  if (!IsPrepared()) Prepare();
  const int count = PageCount();
  // A 0 leaves that end of the range open. A last page past the end is cut to the count, so 2..9
  // over 3 pages prints 2..3.
  const int from = std::max(1, settings_.firstPage > 0 ? settings_.firstPage : 1);
  const int to = std::min(count, settings_.lastPage > 0 ? settings_.lastPage : count);
  if (from > to) throw ReportError("the print range holds no page");

  // Full page puts the painter's origin at the paper's corner, which is where RenderPage draws
  // from.
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(PaperSizeMm()));
  if (!settings_.title.empty()) printer.setDocName(Cp1250ToQString(settings_.title));
  const int copies = std::max(1, settings_.copies);
  int ownCopies = copies;  // the copies this loop prints
  // A printer that makes copies itself gets the count and the collation, and the loop below then
  // prints each page once.
  if (printer.supportsMultipleCopies()) {
    printer.setCopyCount(copies);
    printer.setCollateCopies(settings_.collate);
    ownCopies = 1;
  }

  QPainter painter;
  if (!painter.begin(&printer)) {
    // Name what was tried; with neither a printer nor a file there is nothing to name.
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    std::string message = kav::Utf8ToCp1250("A nyomtatás nem indult el");
    if (!target.isEmpty()) message += " (" + QStringToCp1250(target) + ")";
    message += kav::Utf8ToCp1250(". Válasszon nyomtatót vagy fájlt a nyomtatóbeállításban.");
    throw ReportError(message);
  }
  bool first = true;
  auto put = [&](int page) {
    if (!first) printer.newPage();
    first = false;
    RenderPage(painter, page);
  };
  // The page order the print dialog offers is left to the application to keep.
  std::vector<int> pages;
  for (int p = from; p <= to; ++p) pages.push_back(p);
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
  if (settings_.collate) {
    for (int c = 0; c < ownCopies; ++c)
      for (int p : pages) put(p);
  } else {
    for (int p : pages)
      for (int c = 0; c < ownCopies; ++c) put(p);
  }
  painter.end();
}

}  // namespace kavreport
