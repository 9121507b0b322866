/*
 * Checks the preview's zoom and paging rules. A KavPreviewRules built with a page count starts at
 * zoom 100 and answers which zoom and paging steps are still offered. A step that is not offered
 * changes nothing. The page stays between 1 and the page count, even when the count shrinks.
 */
#include "KavPreviewRules.h"

#include <gtest/gtest.h>

namespace {

TEST(KavPreviewRules, ZoomStepsAndTheirBounds) {
  // Zoom in drops the fraction: 225 * 3/2 = 337.5 gives 337, then 505.5 gives 505. Four steps
  // either way reach the bound (505 or 18), after which that step is no longer offered. Three
  // steps still leave it offered.
  struct Case {
    bool in;
    std::vector<int> zooms;  // after each step from 100
    bool offeredAfter;       // the same step is still offered at the end
  } cases[] = {
      {true, {150, 225, 337, 505}, false},
      {false, {66, 43, 28, 18}, false},
      {true, {150, 225, 337}, true},
      {false, {66, 43, 28}, true},
  };
  for (const Case& c : cases) {
    KavPreviewRules rules(3);
    EXPECT_EQ(rules.Zoom(), 100);
    for (int expected : c.zooms) {
      ASSERT_TRUE(c.in ? rules.CanZoomIn() : rules.CanZoomOut());
      c.in ? rules.ZoomIn() : rules.ZoomOut();
      EXPECT_EQ(rules.Zoom(), expected) << (c.in ? "in" : "out");
    }
    EXPECT_EQ(c.in ? rules.CanZoomIn() : rules.CanZoomOut(), c.offeredAfter) << rules.Zoom();
  }
  // A default-constructed object zooms the same way; four steps in reach 505, the highest zoom.
  KavPreviewRules rules;
  for (int i = 0; i < 4; ++i) rules.ZoomIn();
  rules.ZoomIn();  // not offered at 505: nothing happens
  EXPECT_EQ(rules.Zoom(), 505);
  rules.ZoomOut();
  EXPECT_EQ(rules.Zoom(), 336);  // 505 * 2/3 = 336.67
}

TEST(KavPreviewRules, PagingStaysInsideTheReport) {
  struct Step {
    char action;  // F first, P previous, N next, L last
    int page;
    bool canPrev, canNext;
  };
  // Prev on page 1 and Next on page 3 leave the page as it is; CanPrev is false only on page 1 and
  // CanNext only on the last page.
  KavPreviewRules rules(3);
  const Step steps[] = {{'F', 1, false, true}, {'P', 1, false, true}, {'N', 2, true, true},
                        {'N', 3, true, false}, {'N', 3, true, false}, {'P', 2, true, true},
                        {'L', 3, true, false}, {'F', 1, false, true}};
  for (const Step& s : steps) {
    switch (s.action) {
      case 'F': rules.First(); break;
      case 'P': rules.Prev(); break;
      case 'N': rules.Next(); break;
      case 'L': rules.Last(); break;
    }
    EXPECT_EQ(rules.Page(), s.page) << s.action;
    EXPECT_EQ(rules.CanPrev(), s.canPrev) << s.action;
    EXPECT_EQ(rules.CanNext(), s.canNext) << s.action;
  }
  rules.Last();
  rules.SetPageCount(2);  // laid out again on fewer pages
  // The current page was 3, past the new count, so it moves to the new last page.
  EXPECT_EQ(rules.Page(), 2);
}

TEST(KavPreviewRules, OnePageReportOffersNoPagingAndSaysSo) {
  KavPreviewRules rules(1);
  EXPECT_FALSE(rules.CanPrev());
  EXPECT_FALSE(rules.CanNext());
  EXPECT_EQ(rules.PageText(), QString::fromUtf8("Aktuális oldal: 1"));
  EXPECT_EQ(rules.CountText(), QString::fromUtf8("Oldalak száma: 1"));
  // The labels follow a page count set later: after SetPageCount(12), Last goes to page 12 and
  // both texts show 12.
  rules.SetPageCount(12);
  rules.Last();
  EXPECT_EQ(rules.PageText(), QString::fromUtf8("Aktuális oldal: 12"));
  EXPECT_EQ(rules.CountText(), QString::fromUtf8("Oldalak száma: 12"));
}

}  // namespace
