/*
 * Tests RecordImage, a row buffer built over one table of a schema parsed from text. Set stores a
 * field from text, Get reads it back as text, and Bytes exposes the raw row. The fixture parses
 * one tablespace whose table has a field of each type plus a compound key, and gives each test a
 * fresh row over that table. The tests check text conversion, refusal of values a field cannot
 * hold while the row stays unchanged, and the little-endian layout of the row.
 */
#include <gtest/gtest.h>

#include "RecordImage.h"
#include "SchemaCompiler.h"

namespace kav {
namespace {

class RecordImageTest : public ::testing::Test {
 protected:
  RecordImageTest()
      : schema_(ParseSchema("tablespace t 30\n"
                            "table r\n"
                            "  field one  c 1\n"
                            "  field uone c 1 unsigned\n"
                            "  field txt  c 4\n"
                            "  field sh   s\n"
                            "  field ush  s unsigned\n"
                            "  field lo   l\n"
                            "  field ulo  l unsigned\n"
                            "  field dd   d\n"
                            "  field dbl  F\n"
                            "  field flt  f\n"
                            "  key k one txt\n",
                            "t.tsd")),
        row_(schema_.tables[0]) {}
  TablespaceSchema schema_;
  RecordImage row_;
};

// Each case is a round trip through Set and Get. The one-byte field reads decimal or 0x/0X hex as
// a code, so "41" and "0x41" both give "A", and a single character is stored as itself. "  -12ab"
// gives "-12": leading spaces are skipped and trailing non-digits dropped. "xyz" gives 0, and
// "100.0" reads back as "100".
TEST_F(RecordImageTest, ConvertsTextToBytesAndBack) {
  struct Case {
    const char* field;
    const char* in;
    const char* out;
  } cases[] = {
      {"one", "41", "A"},
      {"one", "0x41", "A"},
      {"one", "0X4a", "J"},
      {"one", "B", "B"},
      {"one", "", ""},
      {"txt", "abc", "abc"},
      {"sh", "-1", "-1"},
      {"sh", "-32768", "-32768"},
      {"ush", "65535", "65535"},
      {"lo", "  -12ab", "-12"},
      {"lo", "2147483647", "2147483647"},
      {"ulo", "4294967295", "4294967295"},
      {"dd", "20051231", "20051231"},
      {"lo", "xyz", "0"},
      {"dbl", "0.1", "0.1"},
      {"dbl", "100.0", "100"},
      {"flt", "0.5", "0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.in);
    row_.Set(c.field, c.in);
    EXPECT_EQ(row_.Get(c.field), c.out);
  }
  // An unsigned one-byte field shows a zero byte as a one-character text.
  row_.Set("uone", "");
  EXPECT_EQ(row_.Get("uone"), std::string(1, '\0'));
}

// Each refused Set must throw RecordError and leave the row bytes exactly as they were before.
TEST_F(RecordImageTest, RefusesWhatTheFieldCannotHoldAndKeepsTheRow) {
  row_.Set("txt", "xyz");
  row_.Set("one", "A");
  std::string before = row_.Bytes();
  // The one-byte field refuses non-hex digits, a wrong prefix, several letters, and a number too
  // large for one byte.
  for (const char* bad : {"4G", "G4", "abc", "0y41", "12345"})
    EXPECT_THROW(row_.Set("one", bad), RecordError) << bad;
  // The four-byte txt field took three characters above but refuses four.
  EXPECT_THROW(row_.Set("txt", "abcd"), RecordError);
  // A number the field cannot hold is refused rather than stored as another number.
  struct Number {
    const char* field;
    const char* text;
  } numbers[] = {{"sh", "70000"},      {"sh", "-32769"},     {"ush", "-1"},
                 {"lo", "4294967297"}, {"lo", "2147483648"}, {"ulo", "-1"},
                 {"dd", "4294967296"}, {"flt", "1e39"},      {"dbl", "1e999"}};
  for (const Number& n : numbers) {
    SCOPED_TRACE(std::string(n.field) + " <- " + n.text);
    try {
      row_.Set(n.field, n.text);
      ADD_FAILURE() << "stored";
    } catch (const RecordError& e) {
      // The error message must quote the refused text.
      EXPECT_NE(std::string(e.what()).find(n.text), std::string::npos) << e.what();
    }
  }
  // SetNumber also checks the range: 1 << 32 is 4294967296, which does not fit the 32-bit signed
  // lo field.
  EXPECT_THROW(row_.SetNumber("lo", int64_t{1} << 32), RecordError);
  // The compound key k takes no text, and Get on it gives an empty string.
  EXPECT_THROW(row_.Set("k", "1"), RecordError);
  EXPECT_THROW(row_.Set("missing", "1"), RecordError);
  EXPECT_THROW(row_.Get("missing"), RecordError);
  EXPECT_EQ(row_.Bytes(), before);
  EXPECT_EQ(row_.Get("k"), "");
}

TEST_F(RecordImageTest, LaysFieldsOutLittleEndianInOrder) {
  row_.Set("sh", "258");
  row_.Set("lo", "16909060");
  const std::string& b = row_.Bytes();
  // The row is the sum of the field widths in declaration order, 34 bytes; the compound key adds
  // none.
  ASSERT_EQ(b.size(), 1u + 1 + 4 + 2 + 2 + 4 + 4 + 4 + 8 + 4);
  // sh sits at offset 6 (1 + 1 + 4); 258 is 0x0102, stored low byte first.
  EXPECT_EQ(b[6], '\x02');
  EXPECT_EQ(b[7], '\x01');
  // lo sits at offset 10; 16909060 is 0x01020304, stored as 04 03 02 01.
  EXPECT_EQ(b.substr(10, 4), std::string("\x04\x03\x02\x01", 4));
}

}  // namespace
}  // namespace kav
