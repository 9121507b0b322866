/*
 * Tests the code page 1250 conversions: every single byte survives the trip through UTF-8,
 * Hungarian letters and the euro sign map both ways, bad UTF-8 turns into question marks, and
 * external text is read as UTF-8 only when it is valid.
 */
#include "Cp1250.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(Cp1250, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1250ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1250(utf8), one) << "byte " << b;
  }
}

TEST(Cp1250, HungarianLettersMapToTheirCodePoints) {
  struct Case {
    const char* utf8;
    const char* cp1250;
  } cases[] = {
      {"ő", "\xF5"},
      {"Ő", "\xD5"},
      {"ű", "\xFB"},
      {"Ű", "\xDB"},
      {"á", "\xE1"},
      {"é", "\xE9"},
      {"í", "\xED"},
      {"ó", "\xF3"},
      {"ö", "\xF6"},
      {"ú", "\xFA"},
      {"ü", "\xFC"},
      {"€", "\x80"},
      {"Hiányzó objektum!", "Hi\xE1nyz\xF3 objektum!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1250(c.utf8), c.cp1250) << c.utf8;
    EXPECT_EQ(Cp1250ToUtf8(c.cp1250), c.utf8) << c.utf8;
  }
}

TEST(Cp1250, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1250("a\xE6\x97\xA5z"), "a?z");  // a CJK character
  EXPECT_EQ(Utf8ToCp1250("a\xC3"), "a?");            // cut sequence
  // The overlong two-byte form gives one mark for each of its bytes, so the result has two.
  EXPECT_EQ(Utf8ToCp1250("\xC0\xAF"), "??");         // overlong form
}

// The second input is not valid UTF-8, so its bytes are kept unchanged as code page 1250.
TEST(Cp1250, ExternalTextIsUtf8OnlyWhenValid) {
  EXPECT_EQ(ExternalToCp1250("árvíztűrő"), "\xE1rv\xEDzt\xFBr\xF5");
  EXPECT_EQ(ExternalToCp1250("\xE1rv\xEDz"), "\xE1rv\xEDz");
  EXPECT_EQ(ExternalToCp1250("plain"), "plain");
}

}  // namespace
}  // namespace kav
