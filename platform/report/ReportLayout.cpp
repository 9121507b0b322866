/*
 * Computes how many detail rows fit a page and where each band of each page stands. PlanPages asks
 * RowsPerPage for the first and the later pages, then walks the rows page by page.
 */
#include "ReportLayout.h"

#include <cmath>

#include "ReportError.h"

namespace kavreport {
namespace {

// Heights are sums of decimal millimetres; a hair of tolerance keeps an exact fit a fit.
constexpr double kEpsilon = 1e-9;

}  // namespace

PageGeometry PageGeometry::A4(Orientation orientation, Margins margins) {
  PageGeometry g;
  g.paperWidth = orientation == Orientation::kLandscape ? 297 : 210;
  g.paperHeight = orientation == Orientation::kLandscape ? 210 : 297;
  g.margins = margins;
  return g;
}

int RowsPerPage(const PageGeometry& page, const BandHeights& bands, bool firstPage) {
  if (bands.title < 0 || bands.columnHeader < 0 || bands.detail < 0 || bands.pageFooter < 0)
    throw ReportError("negative band height");
  // The room is the printable height less the header and footer that repeat on every page; only
  // page 1 also loses the title.
  double room = page.ContentHeight() - bands.columnHeader - bands.pageFooter;
  if (firstPage) room -= bands.title;
  if (bands.detail <= 0) throw ReportError("detail band without height");
  // With landscape A4 (190 mm high after 10 mm margins) and bands 20, 8, 5, 8, page 1 gets
  // floor(154 / 5) = 30 rows.
  const int rows = static_cast<int>(std::floor(room / bands.detail + kEpsilon));
  if (rows < 1) throw ReportError("the bands leave no room for a detail row on the page");
  return rows;
}

std::vector<PagePlan> PlanPages(const PageGeometry& page, const BandHeights& bands, int rowCount) {
  const int firstRows = RowsPerPage(page, bands, true);
  const int otherRows = RowsPerPage(page, bands, false);
  std::vector<PagePlan> pages;
  int row = 0;
  // A do-while, so a rowCount of 0 still yields one page with no rows.
  do {
    PagePlan p;
    p.number = static_cast<int>(pages.size()) + 1;
    p.hasTitle = p.number == 1;
    double y = page.ContentTop();
    p.titleTop = y;
    if (p.hasTitle) y += bands.title;
    p.columnHeaderTop = y;
    y += bands.columnHeader;
    p.firstDetailTop = y;
    p.firstRow = row;
    const int room = p.hasTitle ? firstRows : otherRows;
    p.rowCount = rowCount - row < room ? rowCount - row : room;
    row += p.rowCount;
    p.pageFooterTop = page.ContentTop() + page.ContentHeight() - bands.pageFooter;
    pages.push_back(p);
  } while (row < rowCount);
  return pages;
}

}  // namespace kavreport
