/*
 * Checks the string class's range operations: case changes, class tests, trimming, forward and
 * backward replacement, finding, splitting, number conversion and locale-aware comparison. Most
 * operations take a start and a length, where npos means to the end, and a start past the end
 * raises code 10. Methods ending in Copy leave the object unchanged, as the trim test checks at
 * its end. Ordering strings that carry different locales raises code 4.
 */
#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavExcept.h"
#include "KavUtilsTestSupport.h"
#include "kaString.h"

namespace {

using kavtest::CodeOf;

TEST(kaStringOps, CaseOverRanges) {
  kaString s("abcde");
  try {
    // Position 10 lies past the five characters, so code 10 is raised. The message's second line
    // lists the position and the size.
    s.ToUpper(10, 1);
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    const std::string what = e.what();
    EXPECT_EQ(what.substr(what.find('\n')), "\n (pos, size: , 10, 5)");
  }
  // A zero length changes nothing.
  EXPECT_EQ(s.UpperCopy(2, 0), "abcde");
  EXPECT_EQ(s.ToUpper(2, std::string::npos), "abCDE");
  EXPECT_EQ(s.LowerCopy(0, std::string::npos, true), "abcde");
  EXPECT_EQ(kaString("x\xE1y").ToUpper(), "X\xE1Y");  // the C runtime changes a to z only

  EXPECT_TRUE(kaString("123").IsClass(std::ctype_base::digit));
  EXPECT_FALSE(kaString("12a").IsClass(std::ctype_base::digit));
  EXPECT_TRUE(kaString("12a").IsClass(std::ctype_base::alnum));
  // An empty string passes any class test because no character can fail it.
  EXPECT_TRUE(kaString("").IsClass(std::ctype_base::digit));
  // The second argument is a start position, so only the 1 is tested.
  EXPECT_TRUE(kaString("ab1").IsClass(std::ctype_base::digit, 2));
  const std::locale classic = std::locale::classic();
  EXPECT_TRUE(kaString(&classic, std::string("AB")).IsClass(std::ctype_base::upper));
  EXPECT_FALSE(kaString(&classic, std::string("Ab")).IsClass(std::ctype_base::upper));
}

// The set forms remove any of the given characters. The Text forms remove repeated copies of a
// whole text, so ababxab loses ab twice on the left and once on the right. The list forms restart
// from the first entry after each removal: abcabx with bc and a loses a, then bc, then a, leaving
// bx.
TEST(kaStringOps, Trims) {
  struct Case {
    const char* what;
    kaString result;
    const char* expected;
  } cases[] = {
      {"set, left", kaString("\t  x ").TrimLeft(std::string(" \t")), "x "},
      {"set, right", kaString("\t  x \t").TrimRight(std::string(" \t")), "\t  x"},
      {"set, both", kaString(" \tx\t ").Trim(std::string(" \t")), "x"},
      {"character, all of it", kaString("   ").TrimLeft(' '), ""},
      {"character, right", kaString("xx--").TrimRight('-'), "xx"},
      {"character, both", kaString("--x-").Trim('-'), "x"},
      {"whole text", kaString("ababxab").TrimText("ab"), "x"},
      {"whole text, left only", kaString("ababxab").TrimLeftText("ab"), "xab"},
      {"whole text, not a set", kaString("bax").TrimLeftText("ab"), "bax"},
      {"empty text removes nothing", kaString("ab").TrimText(""), "ab"},
      {"list of texts", kaString("<<!x!>>").Trim(std::vector<std::string>{"<<", "!", ">>"}), "x"},
      {"list, left, each change restarts the round",
       kaString("abbax").TrimLeft(std::vector<std::string>{"b", "a"}), "x"},
      {"list, whole texts only", kaString("abcabx").TrimLeft(std::vector<std::string>{"bc", "a"}),
       "bx"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<const std::string&>(c.result), c.expected) << c.what;
  const kaString original(" y ");
  EXPECT_EQ(original.TrimCopy(' '), "y");
  EXPECT_EQ(original.TrimLeftCopy(std::string(" ")), "y ");
  EXPECT_EQ(original.TrimRightTextCopy(" "), " y");
  // The Copy calls above left the original as it was.
  EXPECT_EQ(original, " y ");
}

// Only occurrences lying wholly inside pos to pos + len are replaced, and text outside the range
// is kept. So aXa with range 0, 2 sees aX and changes just the first a. An empty search text
// changes nothing. A start equal to the size is allowed, while 4 on three characters raises code
// 10.
TEST(kaStringOps, ReplaceWithinRanges) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    size_t pos, len;
    bool ignoreCase;
    const char* result;
  } cases[] = {
      {"aXa", "a", "bb", 0, std::string::npos, false, "bbXbb"},
      {"aXa", "a", "bb", 1, 1, false, "aXa"},  // nothing after the range is lost
      {"aXa", "a", "bb", 0, 2, false, "bbXa"},
      {"aXA", "a", "-", 0, std::string::npos, true, "-X-"},
      {"aXA", "a", "-", 0, std::string::npos, false, "-XA"},
      {"abab", "ab", "", 0, std::string::npos, false, ""},
      {"abc", "", "z", 0, std::string::npos, false, "abc"},
      {"abc", "c", "z", 3, 0, false, "abc"},
  };
  for (const auto& c : cases) {
    kaString s(c.text);
    EXPECT_EQ(s.Replace(c.what, c.with, c.pos, c.len, c.ignoreCase), c.result)
        << c.text << " " << c.pos;
  }
  EXPECT_EQ(kaString::ReplaceIn("aXa", "a", "b", 0, 2), "bXa");
  EXPECT_EQ(kaString("a-b-c").RemoveCopy("-"), "abc");
  // Removal starts at position 2, so only the second dash goes.
  EXPECT_EQ(kaString("a-b-c").Remove("-", 2), "a-bc");
  EXPECT_EQ(CodeOf([] { kaString("abc").Replace("a", "b", 4); }), 10);

  // Backward: occurrences lying wholly inside pos - len .. pos.
  EXPECT_EQ(kaString("aXaXa").rReplace("a", "b"), "bXbXb");
  // The window runs back 3 from position 4 and covers positions 1 to 3, so only the middle a is
  // replaced.
  EXPECT_EQ(kaString("aXaXa").rReplace("a", "b", 4, 3), "aXbXa");
  EXPECT_EQ(kaString("aXaXa").rReplaceCopy("A", "b", std::string::npos, 2, true), "aXaXb");
  EXPECT_EQ(kaString::rReplaceIn("aaaa", "aa", "b"), "bb");
  // The window 0 to 3 covers a-b, so only the first dash is removed.
  EXPECT_EQ(kaString("a-b-c").rRemove("-", 3), "ab-c");

  try {
    kaString("abc").Replace('a', 'b', 0, 1, 0, false);
    FAIL();
  } catch (const KavExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 5);
    // PosAsString fills the two %s with the position's file and procedure, in that order.
    EXPECT_EQ(e.PosAsString("%s|%s"), "kaString|kaString::Replace");
  }
  EXPECT_EQ(CodeOf([] { kaString("abc").rReplaceCopy('a', 'b', 0, 1, 0, false); }), 5);
}

TEST(kaStringOps, FindAndSplit) {
  const kaString s("abcABC");
  EXPECT_EQ(s.Find("BC"), 4u);
  EXPECT_EQ(s.Find("bc", 0, true), 1u);
  EXPECT_EQ(s.RFind("bc", std::string::npos, true), 4u);
  EXPECT_EQ(s.RFind("x"), std::string::npos);

  struct Case {
    const char* text;
    std::string sep;
    bool upper;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", ",", false, {"a", "", "b", ""}},
      {",a", ",", false, {"", "a"}},
      {"", ",", false, {}},
      {"a::b", "::", false, {"a", "b"}},
      {"x:y", "", false, {"x:y"}},
      {"ab;;cd", ";", true, {"AB", "", "CD"}},
  };
  // Split appends after whatever out already holds and keeps empty pieces, including one after a
  // final separator. Empty text gives no pieces, an empty separator gives the whole text, and the
  // flag upper-cases each piece.
  for (const auto& c : cases) {
    std::vector<std::string> out{"kept"};
    kaString(c.text).Split(out, c.sep, c.upper);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, expected) << c.text;
  }
  std::vector<std::string> bychar;
  kaString("a,,b,").Split(bychar, ',');
  EXPECT_EQ(bychar, (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(kaStringOps, NumbersInAndOut) {
  kaString s;
  s = 4294967295u;
  EXPECT_EQ(s, "4294967295");
  s = static_cast<short>(-5);
  EXPECT_EQ(s, "-5");
  s = 1.5;
  EXPECT_EQ(s, "1.5");
  s += 1.5;
  EXPECT_EQ(s, "1.51.50");
  s = "x";
  s += -7;
  s += 'c';
  s += std::string("s");
  EXPECT_EQ(s, "x-7cs");
  s.AppendFormat("<%03d>", 7);
  EXPECT_EQ(s, "x-7cs<007>");

  // An int -1 in binary is 32 ones; a short is widened first, so -1 in hex is ffffffff.
  EXPECT_EQ(kaString(-1, 2), "11111111111111111111111111111111");  // 32 digits, no overflow
  EXPECT_EQ(kaString(-255, 10), "-255");
  EXPECT_EQ(kaString(255u, 16), "ff");
  EXPECT_EQ(kaString(static_cast<short>(-1), 16), "ffffffff");
  EXPECT_EQ(kaString(-1L, 2).size(), 64u);
  EXPECT_EQ(kaString(12.5, 2), "12.50");
  EXPECT_EQ(kaString('q'), "q");

  // Leading blanks are skipped and parsing stops at the first non-digit; text with no digits gives
  // 0.
  EXPECT_EQ(kaString("  42abc").ToInt(), 42);
  EXPECT_EQ(kaString("x").ToInt(), 0);
  EXPECT_EQ(kaString("70000").ToShort(), static_cast<short>(70000));
  EXPECT_EQ(kaString("4294967297").ToLong(), 1);  // a 32-bit long wraps
  EXPECT_DOUBLE_EQ(kaString("2.25").ToDouble(), 2.25);
}

TEST(kaStringOps, LocalesAndComparison) {
  const std::locale classic = std::locale::classic();
  const std::locale other(std::locale::classic(), new std::numpunct<char>);  // a distinct locale
  kaString plain("b");
  // ExchangeLocale returns the locale used before, which for a new string is the global one; a
  // null locale goes back to it.
  EXPECT_TRUE(plain.ExchangeLocale(classic) == std::locale());
  EXPECT_TRUE(plain.GetLocale() == classic);
  plain.SetLocale(nullptr);
  EXPECT_TRUE(plain.GetLocale() == std::locale());

  EXPECT_TRUE(kaString("a") < kaString("b"));
  EXPECT_TRUE(kaString("b") > kaString("a"));
  EXPECT_TRUE(kaString("a") == kaString("a"));
  EXPECT_TRUE(kaString("a") != kaString("b"));
  kaString withOther(&other, std::string("a"));
  EXPECT_FALSE(withOther == kaString("a"));  // different locales are never equal
  try {
    (void)(withOther < kaString("b"));
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    // The four arguments describe both values, starting with the first one's locale.
    EXPECT_EQ(e.GetCode(), 4);
    EXPECT_EQ(e.GetPos().procedure, "operator <");
    EXPECT_EQ(e.GetArgs().size(), 4u);
    EXPECT_EQ(e.GetArgs()[0], "value1.locale: ");
  }
  EXPECT_EQ(CodeOf([&] { (void)(kaString("b") > withOther); }), 4);
  EXPECT_TRUE(kaString("a") == std::string("a"));
  EXPECT_TRUE(kaString("a") < std::string("b"));

  // With the flag set case is ignored; without it, upper-case ASCII sorts before lower-case.
  EXPECT_EQ(kaString::Compare("abc", "ABC", true), 0);
  EXPECT_LT(kaString::Compare("ABC", "abc"), 0);
  EXPECT_EQ(kaString::CompareLocale("abc", "ABC", classic, true), 0);
  EXPECT_GT(kaString::CompareLocale("b", "a", classic), 0);

  // Copies own their own locale.
  kaString a(&classic, std::string("t"));
  // The copy holds its own locale, so clearing the original's leaves the copy's in place.
  kaString b(a);
  a.SetLocale(nullptr);
  EXPECT_TRUE(b.GetLocale() == classic);
}

}  // namespace
