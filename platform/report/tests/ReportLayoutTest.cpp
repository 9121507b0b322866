/*
 * Tests page geometry and pagination of a report. RowsPerPage divides the height left after the
 * bands by the detail height. PlanPages spreads the rows over pages, with the title only on page
 * one and a column header on every page. It also gives each band's top in mm.
 */
#include "ReportLayout.h"

#include <gtest/gtest.h>

#include "ReportError.h"

namespace kavreport {
namespace {

// A4 landscape with 10 mm margins: 190 mm of height to fill.
const PageGeometry kLandscape = PageGeometry::A4(Orientation::kLandscape);
// Heights in mm. A detail row is 5 mm and the title 30 mm.
const BandHeights kBands{/*title=*/30, /*columnHeader=*/10, /*detail=*/5, /*pageFooter=*/8};

TEST(PageGeometry, A4SizesFollowTheOrientation) {
  // Content size is the paper size minus 20 mm each way here: 210 gives 190 and 297 gives 277.
  const PageGeometry portrait = PageGeometry::A4(Orientation::kPortrait, Margins{15, 12, 5, 8});
  EXPECT_EQ(portrait.paperWidth, 210);
  EXPECT_EQ(portrait.paperHeight, 297);
  EXPECT_EQ(portrait.GetOrientation(), Orientation::kPortrait);
  EXPECT_DOUBLE_EQ(portrait.ContentWidth(), 190);
  EXPECT_DOUBLE_EQ(portrait.ContentHeight(), 277);
  EXPECT_EQ(kLandscape.paperWidth, 297);
  EXPECT_EQ(kLandscape.paperHeight, 210);
  EXPECT_EQ(kLandscape.GetOrientation(), Orientation::kLandscape);
  EXPECT_DOUBLE_EQ(kLandscape.ContentWidth(), 277);
}

TEST(RowsPerPage, TitleTakesRoomOnlyOnThePageOne) {
  // (190 - 10 - 8 - 30) / 5 = 28.4 on page 1; (190 - 10 - 8) / 5 = 34.4 after it.
  EXPECT_EQ(RowsPerPage(kLandscape, kBands, true), 28);
  EXPECT_EQ(RowsPerPage(kLandscape, kBands, false), 34);
  // An exact fit is a fit: 190 - 189.9 is a hair under 0.1 in floating point.
  EXPECT_EQ(RowsPerPage(kLandscape, BandHeights{0, 189.9, 0.1, 0}, false), 1);
}

// The cases are zero detail height, bands that overrun the page (180+10+8 leaves 2 mm, under one 5
// mm row), and a negative band.
TEST(RowsPerPage, BandsThatLeaveNoRoomRaise) {
  EXPECT_THROW(RowsPerPage(kLandscape, BandHeights{0, 0, 0, 0}, true), ReportError);
  EXPECT_THROW(RowsPerPage(kLandscape, BandHeights{180, 10, 5, 8}, true), ReportError);
  EXPECT_THROW(RowsPerPage(kLandscape, BandHeights{0, -1, 5, 0}, false), ReportError);
}

// With 29 rows, page one takes 28 and page two the last 1. With zero rows, one page is still
// planned.
TEST(PlanPages, RowsFlowOverPagesWithHeaderEveryPageAndTitleOnce) {
  struct Case {
    int rows;
    std::vector<int> perPage;
  } cases[] = {
      {0, {0}},  // printed even when empty: one page
      {1, {1}}, {28, {28}}, {29, {28, 1}}, {28 + 34, {28, 34}}, {28 + 34 + 1, {28, 34, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<PagePlan> pages = PlanPages(kLandscape, kBands, c.rows);
    ASSERT_EQ(pages.size(), c.perPage.size()) << c.rows << " rows";
    int next = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      const PagePlan& p = pages[i];
      EXPECT_EQ(p.number, static_cast<int>(i) + 1);
      EXPECT_EQ(p.hasTitle, i == 0) << c.rows << " rows, page " << p.number;
      EXPECT_EQ(p.rowCount, c.perPage[i]) << c.rows << " rows, page " << p.number;
      EXPECT_EQ(p.firstRow, next);
      next += p.rowCount;
      EXPECT_DOUBLE_EQ(p.titleTop, 10);
      // On page one the header sits below the margin and the title: 10 + 30 = 40.
      EXPECT_DOUBLE_EQ(p.columnHeaderTop, i == 0 ? 40 : 10);
      EXPECT_DOUBLE_EQ(p.firstDetailTop, p.columnHeaderTop + 10);
      EXPECT_DOUBLE_EQ(p.pageFooterTop, 210 - 10 - 8);
      // On a full page one: 50 + 28*5 = 190, which stays at or above the footer top of 192.
      EXPECT_LE(p.firstDetailTop + p.rowCount * kBands.detail, p.pageFooterTop);
    }
    EXPECT_EQ(next, c.rows);
  }
}

}  // namespace
}  // namespace kavreport
