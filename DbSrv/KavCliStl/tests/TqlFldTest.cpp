/*
 * Checks TqlFld, a field handle over a DbDescription dictionary. The fixture loads a dictionary
 * with an all-types table, reached as MIND, and a small PAR table. It then makes handles that are
 * either bound to the record work buffer or local. Each test writes through the assignment
 * operators and reads back through the conversion operators and comparisons. The tests check the
 * stored text, 32-bit wrap-around on reads, and refused reads and writes. They also check the
 * error code, position and arguments that Catch collects from a raised error.
 */
#include "TqlFld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "DbErrorOf.h"
#include "DbText.h"
#include "DictBuilder.h"

namespace {

// The code stays -1 when the call raised nothing, and the tests use that as the success mark.
struct Raised {
  int code = -1;
  KavErrPos pos;
  StringVector args;
};

// Runs f once through dbtest::CodeOf, which fills in the arguments and position of a raised error,
// and bundles all three so one expression can check them.
template <class F>
Raised Catch(F f) {
  Raised r;
  r.code = dbtest::CodeOf(f, &r.args, &r.pos);
  return r;
}

class TqlFldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DictBuilder b;
    // Adds a ten-character text, a group and a compound over txt and sh to the all-types table.
    // The tests name fields by these and by that table's own field names.
    b.AddAllTypesTable()
        .AddField("hosszu", 'c', 10)
        .AddGroup("grp")
        .AddCompound("kk", {"txt", "sh"}, 'd');
    b.AddTable("par").AddField("a", 'l').AddField("b", 'c', 8);
    const std::string block = b.Build();
    // desc_ is a fixture member, so every test gets a fresh dictionary and work buffer from this
    // load.
    desc_.LoadDictionary(block.data(), static_cast<int>(block.size()), "t", 20);
  }
  // A bound handle reads and writes desc_'s current record at the moment of each call.
  TqlFld Bound(const char* field, const char* table = "MIND") {
    return TqlFld(&desc_, table, field, false);
  }
  // A local handle has the same field type but keeps its own text and never touches the work
  // buffer.
  TqlFld Local(const char* field, const char* table = "MIND") {
    return TqlFld(&desc_, table, field, true);
  }

  DbDescription desc_;
};

TEST_F(TqlFldTest, ConstructionNeedsADictionaryField) {
  TqlFld f = Bound("lo");
  EXPECT_STREQ(f.GetFldName(), "lo");
  // An unknown field and a null dictionary both raise 2003 from the constructor. A default-made
  // handle reads as 0 and as an empty text.
  EXPECT_EQ(Catch([&] { Bound("nincs"); }).code, 2003);
  EXPECT_EQ(Catch([&] { TqlFld(nullptr, "MIND", "LO", false); }).code, 2003);
  TqlFld empty;
  EXPECT_EQ(static_cast<long>(empty), 0);
  EXPECT_STREQ(static_cast<const char*>(empty), "");
}

// Every read of every type: the value, or 2006 at the read's own position.
TEST_F(TqlFldTest, ConversionMatrix) {
  // One field, the text stored into it and what each read should give. textRefused marks the group
  // and compound, which take no text and refuse every read.
  struct Row {
    const char* field;
    const char* text;
    double number;  // long, int, short, float and double read this (NAN: refused)
    char first;     // operator char (0 with refused: refused)
    bool textRefused;
  } rows[] = {
      {"ch", "A", 65, 'A', false},
      {"hosszu", "12", NAN, '1', false},
      {"txt", "ab", NAN, 'a', false},
      {"sh", "-7", -7, '-', false},
      {"in", "123", 123, '1', false},
      {"lo", "-12", -12, '-', false},
      {"du", "20240101", 20240101, '2', false},
      {"fl", "0.5", 0.5, '0', false},
      {"db", "2.25", 2.25, '2', false},
      {"grp", "", NAN, 0, true},
      {"kk", "", NAN, 0, true},
  };
  // One numeric read, with the procedure and position a refusal reports and the conversion the
  // expected number goes through. For example, du's 20240101 read as short keeps the low 16 bits
  // of its int32 value, 55013, which is -10523.
  struct Read {
    const char* procedure;
    int line;
    std::function<double(TqlFld&)> read;
    std::function<double(double)> expect;  // what the read makes of the number
  } reads[] = {
      {"TqlFld::operator long", 138, [](TqlFld& f) { return double(long(f)); },
       [](double v) { return double(static_cast<int32_t>(v)); }},
      {"TqlFld::operator int", 151, [](TqlFld& f) { return double(int(f)); },
       [](double v) { return double(static_cast<int32_t>(v)); }},
      {"TqlFld::operator short", 164, [](TqlFld& f) { return double(short(f)); },
       [](double v) { return double(static_cast<int16_t>(static_cast<int32_t>(v))); }},
      {"TqlFld::operator float", 177, [](TqlFld& f) { return double(float(f)); },
       [](double v) { return double(static_cast<float>(v)); }},
      {"TqlFld::operator double", 190, [](TqlFld& f) { return double(f); },
       [](double v) { return v; }},
  };
  for (const Row& row : rows) {
    TqlFld f = Bound(row.field);
    if (!row.textRefused) {
      // Only fields that take text are written. The group and compound are left as the buffer
      // holds them, since all their reads must raise anyway.
      ASSERT_TRUE(desc_.SetFieldValue(row.text, desc_.GetFieldNumber("MIND", row.field)));
    }
    for (const Read& r : reads) {
      SCOPED_TRACE(std::string(row.field) + " " + r.procedure);
      double got = 0;
      const Raised e = Catch([&] { got = r.read(f); });
      // NAN marks refused numeric reads: the text fields hosszu and txt, besides the group and
      // compound. The error names MIND, the field and the read's own procedure.
      if (std::isnan(row.number)) {
        EXPECT_EQ(e.code, 2006);
        EXPECT_EQ(e.pos.file, "TqlFld");
        EXPECT_EQ(e.pos.procedure, r.procedure);
        EXPECT_EQ(e.pos.line, r.line);
        EXPECT_EQ(e.args, (StringVector() << "MIND" << row.field));
      } else {
        EXPECT_EQ(e.code, -1);
        EXPECT_EQ(got, r.expect(row.number));
      }
    }
    // The char, const char* and string reads succeed on every field that took a text, numeric ones
    // included. They give the stored text or its first character.
    struct TextRead {
      const char* procedure;
      int line;
      std::function<void(TqlFld&)> read;
    } textReads[] = {
        {"TqlFld::operator char", 202, [&](TqlFld& g) { EXPECT_EQ(char(g), row.first); }},
        {"TqlFld::operator const char *", 232,
         [&](TqlFld& g) { EXPECT_STREQ(static_cast<const char*>(g), row.text); }},
        {"TqlFld::operator string", 242,
         [&](TqlFld& g) { EXPECT_EQ(static_cast<std::string>(g), row.text); }},
    };
    for (const TextRead& t : textReads) {
      SCOPED_TRACE(std::string(row.field) + " " + t.procedure);
      const Raised e = Catch([&] { t.read(f); });
      EXPECT_EQ(e.code, row.textRefused ? 2006 : -1);
      if (row.textRefused) {
        EXPECT_EQ(e.pos.procedure, t.procedure);
        EXPECT_EQ(e.pos.line, t.line);
      }
    }
  }
}

// Reads of an untyped handle parse the way DbAtol does: leading whitespace, an optional sign, then
// decimal digits up to the first other character, wrapped modulo 2^32. So 3000000000 gives
// 3000000000 - 4294967296 = -1294967296, and 99999999999 gives 1215752191. "- 5" and "0x10" stop
// before any digit is taken, and "12.9" stops at the point.
TEST_F(TqlFldTest, ThirtyTwoBitParsingWrapsAround) {
  struct Case {
    const char* text;
    int32_t asLong;
    uint32_t asUnsigned;
  } cases[] = {
      {"  -12abc", -12, 0xFFFFFFF4u},
      {"4294967295", -1, 4294967295u},
      {"3000000000", -1294967296, 3000000000u},
      {"2147483648", INT32_MIN, 2147483648u},
      {"-2147483649", INT32_MAX, 2147483647u},
      {"99999999999", 1215752191, 1215752191u},
      {"", 0, 0},
      {"abc", 0, 0},
      {"+7", 7, 7},
      {"\t\n 5", 5, 5},
      {"- 5", 0, 0},
      {"0x10", 0, 0},
      {"12.9", 12, 12},
  };
  for (const Case& c : cases) {
    TqlFld f;  // local, type 0: read as a number
    f = c.text;
    EXPECT_EQ(static_cast<long>(f), c.asLong) << c.text;
    EXPECT_EQ(static_cast<int>(f), c.asLong) << c.text;
    EXPECT_EQ(static_cast<unsigned long>(f), c.asUnsigned) << c.text;
    EXPECT_EQ(DbAtol(c.text), c.asLong) << c.text;
  }
  // short keeps the low 16 bits, so 65535 is -1 signed and 65535 unsigned.
  TqlFld s;
  s = "65535";
  EXPECT_EQ(static_cast<short>(s), -1);
  EXPECT_EQ(static_cast<unsigned short>(s), 65535);
}

// A one-character field reads as the signed code of its byte, so 0xE9 gives 233 - 256 = -23. An
// empty text reads as 0, 0.0 and char zero.
TEST_F(TqlFldTest, OneCharacterFieldsReadSignedCodes) {
  TqlFld f = Local("ch");
  f = "A";
  EXPECT_EQ(static_cast<long>(f), 65);
  EXPECT_EQ(static_cast<short>(f), 65);
  EXPECT_EQ(static_cast<double>(f), 65.0);
  EXPECT_EQ(static_cast<char>(f), 'A');
  f = "\xE9";
  EXPECT_EQ(static_cast<long>(f), -23);
  f = "";
  EXPECT_EQ(static_cast<long>(f), 0);
  EXPECT_EQ(static_cast<double>(f), 0.0);
  EXPECT_EQ(static_cast<char>(f), '\0');
}

// Each write stores a text. A float is widened to double first, so 0.1f stores its binary error
// rather than 0.1. A zero char stores an empty text.
TEST_F(TqlFldTest, WritesStoreTheirTexts) {
  TqlFld f;
  f = 0.1;
  EXPECT_STREQ(static_cast<const char*>(f), "0.1");
  f = 100.0;
  EXPECT_STREQ(static_cast<const char*>(f), "100");
  f = 0.1f;
  EXPECT_STREQ(static_cast<const char*>(f), "0.1000000014901161");
  f = static_cast<short>(-7);
  EXPECT_STREQ(static_cast<const char*>(f), "-7");
  f = -5L;
  EXPECT_STREQ(static_cast<const char*>(f), "-5");
  f = 12;
  EXPECT_STREQ(static_cast<const char*>(f), "12");
  f = 'x';
  EXPECT_STREQ(static_cast<const char*>(f), "x");
  f = '\0';
  EXPECT_STREQ(static_cast<const char*>(f), "");
  f = std::string("szöveg");
  EXPECT_EQ(static_cast<std::string>(f), "szöveg");
}

// Bound writes land in the work buffer and bound reads see later buffer changes. Local and
// detached handles keep their own text. A copy of a bound handle writes to the same field.
TEST_F(TqlFldTest, BoundFieldsGoThroughTheWorkBufferLocalOnesNever) {
  TqlFld bound = Bound("lo");
  bound = 42L;
  EXPECT_EQ(desc_.GetFieldValue("MIND", "LO"), "42");
  desc_.SetFieldValue("9", desc_.GetFieldNumber("MIND", "LO"));
  EXPECT_EQ(static_cast<long>(bound), 9);

  TqlFld local = Local("lo");
  local = 5;
  EXPECT_EQ(static_cast<long>(local), 5);
  EXPECT_EQ(desc_.GetFieldValue("MIND", "LO"), "9");

  TqlFld detached = Bound("lo");
  detached.Detach();
  detached = 6;
  EXPECT_EQ(static_cast<long>(detached), 6);
  EXPECT_EQ(desc_.GetFieldValue("MIND", "LO"), "9");

  TqlFld copy(bound);
  copy = 11;
  EXPECT_EQ(static_cast<long>(bound), 11);
}

// A refused write raises and leaves the old text. Five characters into the four-character txt give
// 2006. ch takes "41", which reads back as 'A', but refuses "4x" with 2004.
TEST_F(TqlFldTest, RefusedWriteKeepsTheOldText) {
  TqlFld txt = Bound("txt");
  txt = "ab";
  const Raised e = Catch([&] { txt = "abcde"; });
  EXPECT_EQ(e.code, 2006);
  EXPECT_STREQ(static_cast<const char*>(txt), "ab");
  TqlFld ch = Bound("ch");
  ch = "41";
  EXPECT_EQ(Catch([&] { ch = "4x"; }).code, 2004);
  EXPECT_EQ(static_cast<char>(ch), 'A');
  // A wider number than the field holds is refused, not stored wrapped.
  TqlFld lo = Bound("lo");
  lo = 5L;
  EXPECT_EQ(Catch([&] { lo = 4294967297L; }).code, 2004);
  EXPECT_EQ(static_cast<long>(lo), 5);
  EXPECT_STREQ(static_cast<const char*>(lo), "5");
}

// Assigning a const void* takes the field's raw image from the bytes and turns it into text by the
// field's type, little-endian, so {0x01, 0x01, 0, 0} is 257. The uch, group and compound fields
// refuse it from operator =.
TEST_F(TqlFldTest, RawValuesByFieldType) {
  uint8_t bytes[8];
  auto raw = [&](const char* field, std::initializer_list<uint8_t> in) {
    // Clearing first keeps bytes from the previous call out of this one, so each field sees only
    // its own list followed by zeros.
    std::memset(bytes, 0, sizeof bytes);
    std::copy(in.begin(), in.end(), bytes);
    TqlFld f = Bound(field);
    f = static_cast<const void*>(bytes);
    return std::string(static_cast<const char*>(f));
  };
  EXPECT_EQ(raw("lo", {0xFE, 0xFF, 0xFF, 0xFF}), "-2");
  EXPECT_EQ(raw("du", {0xFF, 0xFF, 0xFF, 0xFF}), "4294967295");
  EXPECT_EQ(raw("ul", {0xFF, 0xFF, 0xFF, 0xFF}), "4294967295");
  EXPECT_EQ(raw("in", {0x01, 0x01, 0, 0}), "257");
  EXPECT_EQ(raw("sh", {0xFF, 0xFF}), "-1");
  EXPECT_EQ(raw("ush", {0xFF, 0xFF}), "65535");
  EXPECT_EQ(raw("fl", {0, 0, 0, 0x3F}), "0.5");
  EXPECT_EQ(raw("db", {0, 0, 0, 0, 0, 0, 0x04, 0x40}), "2.5");
  EXPECT_EQ(raw("ch", {'Q'}), "Q");
  // The J after the zero byte shows that the read stops at the first terminator.
  EXPECT_EQ(raw("txt", {'a', 'b', 'c', 0, 'J'}), "abc");
  // A text filling its whole field has no terminator: the read stops at the field's end.
  const std::vector<uint8_t> four{'w', 'x', 'y', 'z'};
  TqlFld local = Local("txt");
  local = static_cast<const void*>(four.data());
  EXPECT_STREQ(static_cast<const char*>(local), "wxyz");

  using Refusal = std::pair<const char*, int>;
  for (auto [field, line] :
       std::initializer_list<Refusal>{{"uch", 334}, {"grp", 340}, {"kk", 340}}) {
    TqlFld f = Bound(field);
    const Raised e = Catch([&] { f = static_cast<const void*>(bytes); });
    EXPECT_EQ(e.code, 2006) << field;
    EXPECT_EQ(e.pos.procedure, "TqlFld::operator =");
    EXPECT_EQ(e.pos.line, line);
    EXPECT_EQ(e.args, (StringVector() << "MIND" << field));
  }
}

// Against a text field, values compare as texts without regard to case. Numeric fields compare by
// their type, signed or unsigned. A float equals the text of its own widened value, so that pair
// is neither greater nor less.
TEST_F(TqlFldTest, Comparisons) {
  TqlFld text = Bound("b", "PAR");
  text = "abc";
  EXPECT_TRUE(text == std::string("ABC"));
  EXPECT_TRUE(text > 0L);  // a long against a text field: "abc" after "0"
  TqlFld other = Local("b", "PAR");
  other = "ABD";
  EXPECT_TRUE(text < other);
  EXPECT_FALSE(text > other);

  TqlFld lo = Bound("lo");
  lo = 7L;
  EXPECT_TRUE(lo == 7L);
  EXPECT_TRUE(lo > 6L);
  EXPECT_FALSE(lo > 7L);
  desc_.SetFieldValue("8", desc_.GetFieldNumber("MIND", "LO"));
  EXPECT_TRUE(lo > 7L);  // the bound side reads the buffer at that moment

  TqlFld ch = Local("ch");
  ch = "\xE9";
  EXPECT_TRUE(ch == '\xE9');
  TqlFld chA = Local("ch");
  chA = "A";
  EXPECT_TRUE(ch < chA);  // signed codes: -23 < 65

  auto pair = [&](const char* field, const char* a, const char* b) {
    TqlFld x = Local(field), y = Local(field);
    x = a;
    y = b;
    return std::pair{x > y, x < y};
  };
  // ush compares unsigned, so 65535 is above 1, while sh's -1 is below it.
  EXPECT_EQ(pair("ush", "65535", "1"), std::pair(true, false));
  EXPECT_EQ(pair("sh", "-1", "1"), std::pair(false, true));
  EXPECT_EQ(pair("ul", "4294967295", "1"), std::pair(true, false));
  EXPECT_EQ(pair("lo", "-1", "1"), std::pair(false, true));
  EXPECT_EQ(pair("in", "-1", "1"), std::pair(false, true));
  EXPECT_EQ(pair("db", "2.5", "2.25"), std::pair(true, false));
  EXPECT_EQ(pair("fl", "0.1000000014901161", "0.1"), std::pair(false, false));
  EXPECT_EQ(pair("txt", "abc", "ABC"), std::pair(false, false));
}

// du, group and compound fields refuse ==, > and < with 2006, raised from the comparison operator
// itself rather than from a read. A default-made handle refuses too.
TEST_F(TqlFldTest, DateAndNonValueFieldsRefuseComparison) {
  for (const char* field : {"du", "grp", "kk"}) {
    TqlFld f = Bound(field);
    Raised e = Catch([&] { (void)(f == 5L); });
    EXPECT_EQ(e.code, 2006) << field;
    EXPECT_EQ(e.pos.file, "tqlfld");
    EXPECT_EQ(e.pos.procedure, "TqlFld::operator == <T>");
    EXPECT_EQ(e.pos.line, 81);
    EXPECT_EQ(e.args, (StringVector() << "MIND" << field));
    e = Catch([&] { (void)(f > 5L); });
    EXPECT_EQ(e.pos.procedure, "TqlFld::operator > <T>");
    EXPECT_EQ(e.pos.line, 161);
    TqlFld g = Bound(field);
    e = Catch([&] { (void)(f < g); });
    EXPECT_EQ(e.pos.procedure, "TqlFld::operator < <T>");
    EXPECT_EQ(e.pos.line, 121);
  }
  TqlFld none;
  EXPECT_EQ(Catch([&] { (void)(none == std::string("1")); }).code, 2006);
}

// When the right operand cannot be read as the left's type, the error carries that operand's
// table, field and read procedure.
TEST_F(TqlFldTest, RefusingOperandRaisesWithItsOwnNames) {
  TqlFld lo = Bound("lo");
  TqlFld text = Bound("b", "PAR");
  const Raised e = Catch([&] { (void)(lo == text); });
  EXPECT_EQ(e.code, 2006);
  EXPECT_EQ(e.pos.procedure, "TqlFld::operator long");
  EXPECT_EQ(e.args, (StringVector() << "PAR"
                                    << "b"));
}

// A hundred comparisons on one handle, a copy and a self-assignment all leave the value 3 in
// place.
TEST_F(TqlFldTest, CopiesAndRepeatedComparisons) {
  TqlFld lo = Local("lo");
  lo = 3;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(lo > static_cast<long>(i % 3));
  TqlFld copy(lo);
  EXPECT_TRUE(copy == std::string("3"));
  EXPECT_TRUE(lo == copy);
  copy = lo;
  copy = copy;
  EXPECT_EQ(static_cast<long>(copy), 3);
}

}  // namespace
