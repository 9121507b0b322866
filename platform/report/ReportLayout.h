// Page geometry and paging of a band report, in millimetres and without Qt: which bands go on
// which page and where. Pure functions over values; any thread.
//
// A page holds, from the top of its printable area: the title band (page 1 only), the column
// header band (every page), as many detail bands as fit, and the page footer band pinned to the
// bottom of the printable area. A band of height 0 is absent.
#pragma once
#include <vector>

namespace kavreport {

enum class Orientation { kPortrait, kLandscape };

struct Margins {
  double left = 10, top = 10, right = 10, bottom = 10;
};

struct PageGeometry {
  double paperWidth = 210;   // mm, as the page is read (landscape: the long side)
  double paperHeight = 297;  // mm
  Margins margins;

  // A4 in the given orientation with the given margins.
  static PageGeometry A4(Orientation orientation, Margins margins = Margins());

  Orientation GetOrientation() const {
    return paperWidth > paperHeight ? Orientation::kLandscape : Orientation::kPortrait;
  }
  double ContentLeft() const { return margins.left; }
  double ContentTop() const { return margins.top; }
  double ContentWidth() const { return paperWidth - margins.left - margins.right; }
  double ContentHeight() const { return paperHeight - margins.top - margins.bottom; }
};

struct BandHeights {
  double title = 0;
  double columnHeader = 0;
  double detail = 0;
  double pageFooter = 0;
};

// Where the bands of one page stand. Y positions are from the top of the paper, in mm.
struct PagePlan {
  int number = 1;  // 1-based
  bool hasTitle = false;
  double titleTop = 0;
  double columnHeaderTop = 0;
  double firstDetailTop = 0;
  int firstRow = 0;  // index of the first detail row on the page
  int rowCount = 0;  // detail rows on the page
  double pageFooterTop = 0;
};

// Detail rows that fit on a page (the first page also carries the title). Raises ReportError when
// the bands leave no room for one detail row or a height is negative.
int RowsPerPage(const PageGeometry& page, const BandHeights& bands, bool firstPage);

// Lays out `rowCount` detail rows. Always at least one page: a report without rows still prints
// its title, column header and footer.
std::vector<PagePlan> PlanPages(const PageGeometry& page, const BandHeights& bands, int rowCount);

}  // namespace kavreport
