/*
 * Tests string and platform helpers: decimal parsing with either separator, ReplaceAll over a
 * position and length, CheckRange and CheckRangeBack, which clamp or refuse ranges, case
 * conversion with and without a locale, and loaded-module lookup by name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "KavExcept.h"
#include "KavUtilsExt.h"

namespace {

TEST(KavUtilsExt, StrToDoubleTakesEitherDecimalCharacter) {
  EXPECT_DOUBLE_EQ(StrToDouble("3,25"), 3.25);
  EXPECT_DOUBLE_EQ(StrToDouble("3.25"), 3.25);
  // Text that is not a number gives 0 instead of an error.
  EXPECT_DOUBLE_EQ(StrToDouble("abc"), 0);
}

TEST(KavUtilsExt, ReplaceAllWithinTheRangeAsGiven) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    size_t pos, len;
    const char* result;
  } cases[] = {
      {"aXa", "a", "bb", 0, std::string::npos, "bbXbb"},
      {"aab", "a", "aa", 0, 2, "aaab"},  // the end stays where it was: the second a moves past it
      {"aXa", "a", "b", 1, std::string::npos, "aXb"},
      {"aXa", "", "b", 0, std::string::npos, "aXa"},
      {"aaaa", "aa", "a", 0, std::string::npos, "aa"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.what, c.with, c.pos, c.len), c.result) << c.text;
  try {
    // pos 4 is past the size 3, so the call throws code 10 with the arguments "pos, size: ", 4 and
    // 3 and no position.
    ReplaceAll("aXa", "a", "b", 4);
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{"pos, size: ", "4", "3"}));
    EXPECT_EQ(e.PosAsString(false), "");
  }
}

TEST(KavUtilsExt, RangesAndCase) {
  size_t len = std::string::npos;
  // len is clamped to the rest of the string: 5 - 2 = 3. pos equal to the size is allowed and
  // gives len 0.
  CheckRange("hello", 2, len);
  EXPECT_EQ(len, 3u);
  len = 1;
  CheckRange("hello", 5, len);
  EXPECT_EQ(len, 0u);
  size_t pos = std::string::npos;
  len = 10;
  // npos becomes the size, 5, and len is clamped to 5. pos 6 is beyond the size and throws.
  CheckRangeBack("hello", pos, len);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(len, 5u);
  pos = 6;
  EXPECT_THROW(CheckRangeBack("hello", pos, len), KavExceptBaseArg);

  // Without a locale, the byte above 127 is left as it is.
  EXPECT_EQ(LowerCase("AbC\xC1"), "abc\xC1");
  EXPECT_EQ(UpperCase("abc", std::locale::classic()), "ABC");
  EXPECT_EQ(LowerCase("ABC", std::locale::classic()), "abc");
  char text[] = "MiXeD";
  StrLwr(text);
  EXPECT_STREQ(text, "mixed");
  // A null pointer is accepted, and reaching the next line is the check.
  StrLwr(nullptr);
}

TEST(KavUtilsExt, PlatformAndModules) {
  unsetenv("KAV_WINDOWS_FAMILY");
  // With KAV_WINDOWS_FAMILY unset, IsWinNT reports true.
  EXPECT_TRUE(IsWinNT());
  // An empty name gives the program's own module, whose path matches GetModulePath(nullptr).
  const KavModuleHandle own = GetModuleHandleByName("");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GetModulePath(own), GetModulePath(nullptr));
  const KavModuleHandle libc = GetModuleHandleByName("libc");
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(GetModulePath(libc).find("libc.so"), std::string::npos);
  // The short name and the full library file name give the same handle. An unknown name gives
  // nullptr.
  EXPECT_EQ(GetModuleHandleByName("libc.so.6"), libc);
  EXPECT_EQ(GetModuleHandleByName("no-such-module"), nullptr);
}

}  // namespace
