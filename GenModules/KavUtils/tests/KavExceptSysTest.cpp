/*
 * Tests the exception texts. System errors combine the system's message with the arguments, and a
 * replaceable lookup source supplies fallback texts when it fails. File errors come from a code
 * table, vector indexing throws, base exceptions format their position, and StringVector converts
 * stream operands. The expected texts are UTF-8, so each what() is passed through Cp1250ToUtf8
 * before comparing.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "Cp1250.h"
#include "KavExcept.h"

namespace {

// The exception texts are code page 1250, and this converts them to UTF-8 for comparison with the
// literals.
std::string Utf8(const char* cp1250) { return kav::Cp1250ToUtf8(cp1250); }

TEST(KavExceptSys, TextOfTheSystemFollowedByThePath) {
  KavExceptSys e(ENOENT, KavErrPos("FILE", "Files::Read", 10), StringVector("/tmp/missing"));
  // The layout is the system text, then a newline, a space and the arguments in parentheses.
  EXPECT_EQ(std::string(e.what()), std::string(std::strerror(ENOENT)) + "\n (/tmp/missing)");
  EXPECT_EQ(e.GetCode(), ENOENT);
  EXPECT_EQ(e.GetCategory(), "");
  EXPECT_EQ(SysErrorText(ENOENT), std::strerror(ENOENT));
}

TEST(KavExceptSys, CodeWithoutTextNamesTheLookupFailure) {
  // A code the system has no text for: the lookup fails with EINVAL, whose text is used.
  KavExceptSys e(99999, KavErrPos(), StringVector("p"));
  // For a code the system cannot describe, the parenthesised part holds the code itself and the
  // argument "p" does not appear.
  EXPECT_EQ(std::string(e.what()), std::string(std::strerror(EINVAL)) + "\n (99999)");
  EXPECT_EQ(SysErrorText(99999), std::string(std::strerror(EINVAL)) + " (99999)");
}

// Lookups that fail in ways the C library never does on demand.
bool FailWithSameCode(int code, std::string&, int& last) {
  last = code;
  return false;
}
bool AlwaysFailWith7(int, std::string&, int& last) {
  last = 7;
  return false;
}

TEST(KavExceptSys, FallbackTextsWhenEveryLookupFails) {
  // The source is process-wide, so it is reset to nullptr at the end. The EXPECTs in between do
  // not abort, so the reset still runs after a mismatch.
  KavExceptSys::SetMessageSource(&FailWithSameCode);
  KavExceptSys same(-3, KavErrPos(), StringVector("arg"));
  // The fallback prints the code and then the lookup's own error. what() says ErrCodes and adds
  // the arguments, while SysErrorText says ErrCode.
  EXPECT_EQ(std::string(same.what()), "System-error. Last ErrCodes: -3 (-3)\n (arg)");
  EXPECT_EQ(SysErrorText(-3), "System-error. Last ErrCode: -3 (-3)");
  KavExceptSys::SetMessageSource(&AlwaysFailWith7);
  // INT_MIN is written as -2147483647 - 1, because 2147483648 does not fit in an int. Here the
  // expected text carries no argument part.
  KavExceptSys other(-2147483647 - 1, KavErrPos(), StringVector("arg"));
  EXPECT_EQ(std::string(other.what()), "System-error. Last ErrCodes: -2147483648 (7)");
  KavExceptSys::SetMessageSource(nullptr);
}

TEST(KavFileExcept, TableTexts) {
  struct Case {
    int code;
    StringVector args;
    const char* text;
  } cases[] = {
      {705, StringVector("/a/b"), "A /a/b fájl vagy könyvtár nem létezik"},
      {705, StringVector(), "A %s fájl vagy könyvtár nem létezik"},
      {706,
       StringVector() << "/d"
                      << "1 Kb"
                      << "0 Kb",
       "A /d útvonalon nincs elég hely.\nSzükséges: 1 Kb; Rendelkezésre áll: 0 Kb"},
      {713, StringVector("x"), "A x nem fájlnév"},
      {714, StringVector("y"), "A y nem könyvtárnév"},
      {699, StringVector(), "Ismeretlen hiba!"},
      {715, StringVector("z"), "Ismeretlen hiba!\n (z)"},
  };
  // Each %s takes an argument; with none it stays as %s. Arguments left over go in parentheses,
  // and codes 699 and 715 fall back to the unknown-error text.
  for (const auto& c : cases) {
    KavFileExcept e(c.code, c.args);
    EXPECT_EQ(Utf8(e.what()), c.text) << c.code;
    EXPECT_EQ(e.GetCategory(), "generic");
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(e.PosAsString(true), "");
  }
}

TEST(KaVectorExcept, IndexOutsideTheVectorThrowsAndChangesNothing) {
  KaVector<int> v;
  EXPECT_THROW(v[0], KaVectorExcept);
  v << 1 << 2;
  EXPECT_EQ(v[1], 2);
  try {
    // Assigning past the end does not append: it throws code -1, and the vector stays {1, 2}.
    v[2] = 5;
    FAIL();
  } catch (const KavExceptBase& e) {
    EXPECT_EQ(e.GetCode(), -1);
    EXPECT_EQ(Utf8(e.what()), "Hiányzó elem!");
    EXPECT_EQ(e.GetCategory(), "generic");
    EXPECT_EQ(e.PosAsString(true), "");
    EXPECT_TRUE(e.IsError());
  }
  EXPECT_EQ(v, (KaVector<int>{1, 2}));
  const StringVector args("a");
  EXPECT_THROW(args[1], KaVectorExcept);
}

TEST(KavExceptBase, BuiltInPositionFormatsAndOwnText) {
  KavExceptBase e("own", KavErrPos("a", "B::c", 7));
  // false gives one line, and true puts each field on its own line with a tab after the label.
  EXPECT_EQ(e.PosAsString(false), "file: a, function: B::c, line: 7");
  EXPECT_EQ(e.PosAsString(true), "file:\ta\nfunction:\tB::c\nline:\t7");
  EXPECT_EQ(e.GetCode(), -1);
  EXPECT_STREQ(e.what(), "own");
  KavErrPos pos;
  // GetErrPos fills the caller's struct and returns that same object.
  EXPECT_EQ(&e.GetErrPos(pos), &pos);
  EXPECT_EQ(pos.procedure, "B::c");
  EXPECT_EQ(KavExceptBase("t").PosAsString(false), "");

  KavExceptBaseArg a("x %s", StringVector() << "1"
                                            << "2");
  // The first argument fills %s and the second goes in parentheses.
  EXPECT_STREQ(a.what(), "x 1\n (2)");
  KavExceptBaseArg noPos(10, StringVector() << "pos, size: " << 10u << 5u);
  // The code 10 text has no %s, so all three arguments are listed with ", ". The first argument
  // already ends in ", ", which gives "size: , 10".
  EXPECT_EQ(Utf8(noPos.what()), "Az érték túl nagy!\n (pos, size: , 10, 5)");
}

TEST(StringVector, FurtherOperands) {
  StringVector v;
  v << 'c' << static_cast<short>(-5) << static_cast<unsigned short>(65535) << 4294967295u << -7L
    << 0.1 << 2.5f;
  char text[] = "t";
  v << text;
  EXPECT_EQ(v, (KaVector<std::string>{"c", "-5", "65535", "4294967295", "-7", "0.1", "2.5", "t"}));
}

}  // namespace
