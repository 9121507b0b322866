/*
 * Checks that Format replaces the whole text with its result at any length, even when its
 * arguments point into the string itself, and that copies and assignments each own a separate
 * locale.
 */
#include "kaString.h"

#include <gtest/gtest.h>

namespace {

TEST(kaString, FormatGivesTheWholeText) {
  kaString s;
  // 1250 is 0x4E2, so %04hX writes 04E2.
  EXPECT_EQ(s.Format("StringFileInfo\\%04hX%04hX\\", static_cast<unsigned short>(0x040E),
                     static_cast<unsigned short>(1250)),
            "StringFileInfo\\040E04E2\\");
  const std::string longText(5000, 'x');
  s.Format("<%s|%d>", longText.c_str(), -7);
  EXPECT_EQ(s, "<" + longText + "|-7>");
  EXPECT_EQ(s.Format("%s", ""), "");
}

TEST(kaString, FormatMayReadItsOwnText) {
  kaString s;
  s.Format("%s", "abc");
  // Both arguments point into s's own buffer while that buffer is being replaced.
  s.Format("%s-%s", s.c_str(), s.c_str());
  EXPECT_EQ(s, "abc-abc");
}

// A derived class that can see the owned locale, to check that copies own their own.
struct Probe : kaString {
  using kaString::kaString;
  void Own(const std::locale& loc) { locale_ = std::make_unique<std::locale>(loc); }
  const std::locale* Locale() const { return locale_.get(); }
};

TEST(kaString, CopiesOwnTheirLocale) {
  Probe a;
  a.Own(std::locale::classic());
  a.Format("%d", 42);
  Probe b(a);
  ASSERT_NE(b.Locale(), nullptr);
  EXPECT_NE(b.Locale(), a.Locale());
  EXPECT_EQ(b, "42");
  Probe c;
  c = a;
  // Self-assignment must keep both the text and the locale.
  c = c;
  EXPECT_NE(c.Locale(), a.Locale());
  EXPECT_EQ(c, "42");
}

}  // namespace
