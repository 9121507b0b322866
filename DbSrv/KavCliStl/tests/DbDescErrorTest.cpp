/*
 * Checks the record engine's error type: which message each numeric code maps to, and that
 * messages are stored as code-page-1250 bytes. It also checks how argument strings fill or follow
 * a message, which codes count as errors, and that the code, position and arguments survive being
 * thrown and caught as the base class. Every text passes through Cp1250ToUtf8 before comparison,
 * so the expected literals can stay in UTF-8 in the source.
 */
#include "DbDescError.h"

#include <gtest/gtest.h>

#include "Cp1250.h"

namespace {

// Converts the engine's code-page-1250 message to UTF-8 so it can be compared with the UTF-8
// literals below; only TextsAreCodePage1250 looks at the raw bytes.
std::string Utf8(const char* cp1250) { return kav::Cp1250ToUtf8(cp1250); }

// Every error gets the same position, and KeepsCodePositionAndArguments expects exactly this file,
// procedure and line back, so the three must change together.
DbDescError Make(int code, const StringVector& args = {}) {
  return DbDescError(code, KavErrPos("DbDesc", "DbDescription::_Find", 12), args);
}

// Probes both ends of the two ranges with texts, 2000..2039 and 10000..10069, and the codes just
// outside them. A code without an entry falls back to one shared text, even 10044 inside the
// second range. Code 2033 has an empty message.
TEST(DbDescError, TextsAtTheEdgesOfBothTables) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "Ismeretlen hibakód!"},
      {1999, "Ismeretlen hibakód!"},
      {2000, "Táblatér nem elérhető!"},
      {2006, "Hibás mezőművelet!"},
      {2033, ""},
      {2039, "Hiányzó mezőérték!"},
      {2040, "Ismeretlen hibakód!"},
      {9999, "Ismeretlen hibakód!"},
      {10000, "Lockolási hiba!"},
      {10038, "A függvény nem használható!"},
      {10044, "Ismeretlen hibakód!"},
      {10045, "Hibás dátumbeállítás (-)"},
      {10055, "Írási műveletehez tranzakció szükséges!"},
      {10069, "A paraméter nem módosítható!"},
      {10070, "Ismeretlen hibakód!"},
      {-1, "Ismeretlen hibakód!"},
  };
  // GetMessage and what() must give the same text for every case.
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(Make(c.code).GetMessage()), c.text) << c.code;
    EXPECT_EQ(Utf8(Make(c.code).what()), c.text) << c.code;
  }
}

TEST(DbDescError, TextsAreCodePage1250) {
  // "ő" is 0xF5 in the code page; the UTF-8 form would be two bytes.
  EXPECT_EQ(std::string(Make(2000).what()), std::string("T\xE1"
                                                        "blat\xE9r nem el\xE9rhet\xF5!"));
}

// If the text has a placeholder, the first argument fills it and only the remaining ones follow.
// Otherwise all arguments follow after a newline and a space, in parentheses and separated by ",
// ". For example, 2018 with SELEKT and extra puts SELEKT inside the text and appends "(extra)".
// The empty text of 2033 still gets the appended part.
TEST(DbDescError, ArgumentsFillAndFollowTheText) {
  EXPECT_EQ(Utf8(Make(2033, StringVector("csak ez")).what()), "\n (csak ez)");
  EXPECT_EQ(Utf8(Make(10038, StringVector("pfOpenDbExA")).what()),
            "A függvény nem használható!\n (pfOpenDbExA)");
  StringVector two;
  two << "TANUSITVANY"
      << "TAN_ID";
  EXPECT_EQ(Utf8(Make(2006, two).what()), "Hibás mezőművelet!\n (TANUSITVANY, TAN_ID)");
  StringVector keyword;
  keyword << "SELEKT"
          << "extra";
  EXPECT_EQ(Utf8(Make(2018, keyword).what()), "Hibás kulcsszó: SELEKT!\n (extra)");
}

// The codes in outcomes report false from IsError. Everything else tested reports true, including
// negatives and codes beyond both tables.
TEST(DbDescError, WhichCodesAreErrors) {
  const int outcomes[] = {0,     10000, 10002, 10005, 10019, 10020, 10038,
                          10040, 10041, 10054, 10056, 10058, 10063, 10069};
  for (int code : outcomes) EXPECT_FALSE(Make(code).IsError()) << code;
  const int errors[] = {-5,    1,     2000,  2033,  9999,  10001, 10003, 10018, 10021,
                        10023, 10037, 10039, 10042, 10053, 10055, 10057, 10070, 20000};
  for (int code : errors) EXPECT_TRUE(Make(code).IsError()) << code;
  int yes = 0;
  // Each bool adds 0 or 1. So 48 of the 70 codes from 10000 to 10069 are errors and 22 are not,
  // more than the outcomes array lists.
  for (int code = 10000; code <= 10069; ++code) yes += Make(code).IsError();
  EXPECT_EQ(yes, 48);
}

// Thrown by value and caught as KavExceptBase, the error still gives the code, the position from
// Make formatted field by field through PosAsString, the category "generic" and its one argument.
TEST(DbDescError, KeepsCodePositionAndArguments) {
  try {
    throw Make(2003, StringVector("T"));
  } catch (const KavExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 2003);
    EXPECT_EQ(e.PosAsString("%s|%s|%d"), "DbDesc|DbDescription::_Find|12");
    EXPECT_EQ(e.GetCategory(), "generic");
    EXPECT_EQ(Utf8(e.what()), "Mező nem elérhető!\n (T)");
  }
}

}  // namespace
