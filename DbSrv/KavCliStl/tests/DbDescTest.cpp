/*
 * Unit tests of DbDescription without a server, on a dictionary block built by DictBuilder.
 * DbDescriptionTestPeer opens up the private row lists, work buffers and per-table settings so the
 * tests can set up and inspect state directly. The fixture gives the description a shared DbStruct
 * before loading, and the loaded description then uses that same object. Values go in as text with
 * SetFieldValue by field number and come out with GetFieldValue through each table's work buffer.
 * Raised errors are checked with CodeOf, which returns the code and can also return the arguments
 * and the position.
 */
#include "DbDesc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DbErrorOf.h"
#include "DbText.h"
#include "DictBuilder.h"

// Each accessor forwards to a private member of DbDescription and adds nothing else.
struct DbDescriptionTestPeer {
  static const std::vector<DbDescription::tRbf>& Lists(const DbDescription& d) { return d.rbf_; }
  static std::vector<DbDescription::tRbf>& Lists(DbDescription& d) { return d.rbf_; }
  static const std::vector<std::vector<uint8_t>>& Buffers(const DbDescription& d) {
    return d.recBuffers_;
  }
  // This uses operator[], so a name not yet present adds an entry. InfoCount is therefore read
  // before any Info call.
  static DbDescription::_RecInfoType& Info(DbDescription& d, const std::string& table) {
    return d.recInfo_[table];
  }
  static size_t InfoCount(const DbDescription& d) { return d.recInfo_.size(); }
  // The table is an index into the row lists (1 is PAR in the fixture). The length is in bytes and
  // should be a whole number of rows.
  static void Store(DbDescription& d, int table, const void* rows, int length) {
    d._StoreBuffer(table, rows, length);
  }
  static void Add(DbDescription& d, int table, const void* rows, int length) {
    d._AddToBuffer(table, rows, length);
  }
  // Gives the version parts in the order major, minor, sub, build.
  static std::vector<int> Versions(const DbDescription& d) {
    return {d.verMajor_, d.verMinor_, d.verSub_, d.verBuild_};
  }
};

namespace {

using Peer = DbDescriptionTestPeer;

using dbtest::CodeOf;

// One table of every field type, a second with a compound primary key, a third with no key.
DictBuilder Fixture() {
  // The tables come in this order: MIND at index 0 (record type 10000), PAR at 1 and NOKEY at 2.
  // PAR's row is 4 bytes for 'l' plus 6 for 'c', making 10.
  DictBuilder b;
  b.AddAllTypesTable().AddGroup("grp").AddCompound("kk", {"txt", "sh"}, 'd');
  b.AddTable("par").AddField("a", 'l').AddField("b", 'c', 6).AddCompound("ab", {"a", "b"});
  b.AddTable("nokey").AddField("x", 'l');
  return b;
}

class DbDescTest : public ::testing::Test {
 protected:
  // SetDbStruct has to come before LoadDictionary so the load fills the shared dict_.
  void SetUp() override {
    block_ = Fixture().Build();
    desc_.SetDbStruct(dict_);
    desc_.LoadDictionary(block_.data(), static_cast<int>(block_.size()), "zkkalap", 21);
  }
  // Converts table and field names into the field number that the numbered overloads take.
  int Num(const char* table, const char* field) { return desc_.GetFieldNumber(table, field); }

  std::string block_;
  std::shared_ptr<DbStruct> dict_ = std::make_shared<DbStruct>();
  DbDescription desc_;
};

// Without a load, the versions and the id read -1 and the name is empty. Even field number 0
// raises 2003.
TEST(DbDescription, FreshDescriptionIsEmpty) {
  DbDescription d;
  EXPECT_EQ(Peer::Versions(d), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(d.GetDbHandler(), 10014);
  EXPECT_EQ(d.GetRecType("SYSDB"), -1);
  EXPECT_EQ(d.GetDbId(), -1);
  EXPECT_STREQ(d.GetName(), "");
  EXPECT_FALSE(d.ClearBuffer("x"));
  EXPECT_EQ(CodeOf([&] { d.GetFieldValue(0); }), 2003);
}

TEST_F(DbDescTest, LoadingGivesEveryTableBuffersListsAndSettings) {
  EXPECT_EQ(desc_.GetDbId(), 21);
  // The name is stored upper-cased.
  EXPECT_STREQ(desc_.GetName(), "ZKKALAP");
  EXPECT_EQ(&desc_.GetDbStruct(), dict_.get());
  ASSERT_EQ(Peer::Buffers(desc_).size(), 3u);
  // Each work buffer is zero-filled to its table's row length: 38 bytes for MIND, 4 for NOKEY.
  EXPECT_EQ(Peer::Buffers(desc_)[0], std::vector<uint8_t>(38, 0));
  EXPECT_EQ(Peer::Buffers(desc_)[2], std::vector<uint8_t>(4, 0));
  for (const auto& list : Peer::Lists(desc_)) {
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.current, -1);
  }
  EXPECT_EQ(Peer::Lists(desc_)[1].rowLength, 10);
  EXPECT_EQ(Peer::InfoCount(desc_), 3u);
  const auto& info = Peer::Info(desc_, "PAR");
  EXPECT_EQ(info.keyField, 1);
  EXPECT_EQ(info.orderText, "");
  // A loaded table starts with no order text and only ttoClearOnFailedFind among its options.
  EXPECT_EQ(info.options, TqlTableOptions{ttoClearOnFailedFind});
}

TEST_F(DbDescTest, ReloadKeepsSettingsAndEmptiesBuffers) {
  // Settings and a buffer value are changed first, so the reload can be seen keeping the one and
  // zeroing the other.
  Peer::Info(desc_, "MIND").keyField = 6;
  Peer::Info(desc_, "MIND").orderText = "LO";
  desc_.SetFieldValue("77", Num("mind", "lo"));
  desc_.LoadDictionary(block_.data(), static_cast<int>(block_.size()), "zkkalap", 21);
  EXPECT_EQ(Peer::Info(desc_, "MIND").keyField, 6);
  EXPECT_EQ(Peer::Info(desc_, "MIND").orderText, "LO");
  EXPECT_EQ(desc_.GetFieldValue("mind", "lo"), "0");
}

TEST_F(DbDescTest, FailedLoadLeavesNoTables) {
  // Cutting the block to 30 bytes makes the load raise 2000 and leaves no tables at all.
  EXPECT_EQ(CodeOf([&] { desc_.LoadDictionary(block_.data(), 30, "x", 1); }), 2000);
  EXPECT_TRUE(Peer::Buffers(desc_).empty());
  EXPECT_FALSE(desc_.ClearRecBuffer("mind"));
}

// Without SetDbStruct the load still resolves record types. A copy then shares that dictionary,
// while a fresh description knows no table.
TEST(DbDescription, LoadingWithoutRegistryDictionaryLeavesOthersEmpty) {
  const std::string block = Fixture().Build();
  DbDescription own;
  own.LoadDictionary(block.data(), static_cast<int>(block.size()), "own", 5);
  DbDescription copy(own);
  DbDescription fresh;
  EXPECT_EQ(own.GetRecType("mind"), 10000);
  EXPECT_EQ(copy.GetRecType("mind"), 10000);
  EXPECT_EQ(&copy.GetDbStruct(), &own.GetDbStruct());
  EXPECT_EQ(fresh.GetRecType("mind"), -1);
  EXPECT_STREQ(fresh.GetName(), "");
}

TEST_F(DbDescTest, CopiesShareTheDictionaryAndNothingElse) {
  desc_.SetDbHandler(3);
  desc_.SetVersion(1, 2, 3, 4);
  desc_.SetFieldValue("abc", Num("mind", "txt"));
  const std::vector<uint8_t> rows(20, 0x11);
  // 20 bytes are two PAR rows of 10, so Size reports 2.
  Peer::Store(desc_, 1, rows.data(), 20);
  Peer::Lists(desc_)[1].current = 1;

  DbDescription copy(desc_);
  EXPECT_EQ(&copy.GetDbStruct(), &desc_.GetDbStruct());
  EXPECT_EQ(copy.GetDbHandler(), 3);
  EXPECT_EQ(Peer::Versions(copy), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Peer::Buffers(copy), Peer::Buffers(desc_));
  // The contents are equal but held in separate storage, so writes to the copy below stay in the
  // copy.
  EXPECT_NE(Peer::Buffers(copy)[0].data(), Peer::Buffers(desc_)[0].data());
  EXPECT_EQ(Peer::Lists(copy)[1].rows, rows);
  EXPECT_NE(Peer::Lists(copy)[1].rows.data(), Peer::Lists(desc_)[1].rows.data());
  EXPECT_EQ(Peer::Lists(copy)[1].current, 1);
  EXPECT_EQ(copy.Size("par"), 2);

  copy.SetFieldValue("xyz", Num("mind", "txt"));
  Peer::Lists(copy)[1].rows[0] = 0x22;
  Peer::Info(copy, "PAR").keyField = 1000;
  EXPECT_EQ(desc_.GetFieldValue("mind", "txt"), "abc");
  EXPECT_EQ(Peer::Lists(desc_)[1].rows[0], 0x11);
  EXPECT_EQ(Peer::Info(desc_, "PAR").keyField, 1);

  DbDescription assigned;
  assigned = copy;
  // Self-assignment must leave the values in place.
  assigned = assigned;
  EXPECT_EQ(assigned.GetFieldValue("mind", "txt"), "xyz");
  EXPECT_EQ(Peer::Lists(assigned)[1].rows[0], 0x22);
}

TEST_F(DbDescTest, ValuesRoundTripThroughTheWorkBuffer) {
  struct Case {
    const char* field;
    const char* in;
    const char* out;
  } cases[] = {
      {"txt", "abc", "abc"},
      {"txt", "", ""},
      {"ch", "A", "A"},
      {"ch", "41", "A"},
      {"ch", "0x41", "A"},
      {"ch", "0X41", "A"},
      {"ch", "", ""},
      {"uch", "", ""},
      {"sh", "-1", "-1"},
      {"sh", "-32768", "-32768"},
      {"sh", "32767", "32767"},
      {"ush", "65535", "65535"},
      {"in", "-2147483648", "-2147483648"},
      {"in", "2147483647", "2147483647"},
      {"lo", "  -12abc", "-12"},
      {"lo", "", "0"},
      {"ul", "4294967295", "4294967295"},
      {"du", "20241231", "20241231"},
      {"du", "4294967295", "4294967295"},
      {"fl", "0.5", "0.5"},
      {"fl", "0.1", "0.1000000014901161"},
      {"db", "0.1", "0.1"},
      {"db", "100.0", "100"},
      {"db", "1e300", "1e+300"},
      {"db", "abc", "0"},
      {"db", "-2.5e-3x", "-0.0025"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(desc_.SetFieldValue(c.in, Num("mind", c.field))) << c.field << " " << c.in;
    // Empty text on uch reads back as one NUL byte, while the same text on ch reads back empty.
    if (std::string(c.field) == "uch") {
      EXPECT_EQ(desc_.GetFieldValue("mind", c.field), std::string(1, '\0'));
    } else {
      EXPECT_EQ(desc_.GetFieldValue("mind", c.field), c.out) << c.field << " " << c.in;
    }
  }
}

TEST_F(DbDescTest, FieldBytesAreLittleEndianAtOffsetMinusDataOffset) {
  // Worked bytes: -2 in a 4-byte field is FE FF FF FF, and 258 = 0x0102 is stored low byte first.
  desc_.SetFieldValue("-2", Num("mind", "lo"));
  desc_.SetFieldValue("258", Num("mind", "sh"));
  void* copy = nullptr;
  ASSERT_TRUE(desc_.GetRecBuffer(&copy, "MIND"));
  const auto* row = static_cast<const uint8_t*>(copy);
  const FIELD_ENTRY_S lo = desc_.GetFldEntry("mind", "lo");
  // Field offsets count from the record start, but the work buffer holds only the row, so the
  // record's data offset is subtracted.
  const int at = lo.offset - desc_.GetRecEntry(10000).dataOffset;
  EXPECT_EQ(std::vector<uint8_t>(row + at, row + at + 4),
            (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(row[6], 2);  // sh: txt 4, ch 1, uch 1 come first
  EXPECT_EQ(row[7], 1);
  // GetRecBuffer hands over a new array that the caller frees with delete[].
  delete[] static_cast<const uint8_t*>(copy);
}

// The row is all 'Z' except four letters filling txt exactly. Reading stops at the field's end,
// not at a terminator.
TEST_F(DbDescTest, TextFillingItsWholeFieldStopsAtTheFieldsEnd) {
  std::vector<uint8_t> row(38, 'Z');
  std::memcpy(row.data(), "wxyz", 4);
  ASSERT_TRUE(desc_.SetRecBuffer(row.data(), "mind"));
  EXPECT_EQ(desc_.GetFieldValue("mind", "txt"), "wxyz");
}

TEST_F(DbDescTest, TooLongTextAndBadCharacterLeaveTheBufferUnchanged) {
  desc_.SetFieldValue("ab", Num("mind", "txt"));
  desc_.SetFieldValue("Q", Num("mind", "ch"));
  StringVector args;
  KavErrPos pos;
  // A four-character write is refused with 2006, naming table and field upper-cased, and the
  // earlier "ab" stays.
  EXPECT_EQ(CodeOf([&] { desc_.SetFieldValue("abcd", Num("mind", "txt")); }, &args, &pos), 2006);
  EXPECT_EQ(args, (StringVector() << "MIND"
                                  << "TXT"));
  EXPECT_EQ(pos.file, "DbDesc");
  EXPECT_EQ(pos.procedure, "DbDescription::Str2Tql");
  EXPECT_EQ(desc_.GetFieldValue("mind", "txt"), "ab");
  // "4G" is no form that ch accepts, so the write is refused with 2004 and Q stays.
  EXPECT_EQ(CodeOf([&] { desc_.SetFieldValue("4G", Num("mind", "ch")); }), 2004);
  EXPECT_EQ(desc_.GetFieldValue("mind", "ch"), "Q");
}

// Every numeric put checks the number against what the field's bytes give back; a number
// outside that range (for floating-point fields also one not 0 that would be 0 there) is refused
// and the buffer keeps what it held.
TEST_F(DbDescTest, NumbersTheFieldCannotHoldAreRefused) {
  // lo is a signed 32-bit field, so 4294967295 is refused even though ul takes it. Refusals carry
  // the table, the field upper-cased and the text as given.
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"sh", "32768"},       {"sh", "-32769"},     {"sh", "70000"},
      {"ush", "-1"},         {"ush", "65536"},     {"in", "2147483648"},
      {"in", "-2147483649"}, {"lo", "4294967297"}, {"lo", "99999999999"},
      {"lo", "-2147483649"}, {"lo", "4294967295"}, {"ul", "-1"},
      {"ul", "4294967296"},  {"du", "-2"},         {"fl", "1e39"},
      {"fl", "-3.5e38"},     {"db", "1e400"},      {"lo", "123456789012345678901234"},
      {"fl", "1e-50"},       {"fl", "-7e-46"},     {"db", "1e-400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
    // Storing 7 first makes an unchanged buffer visible after each refusal.
    ASSERT_TRUE(desc_.SetFieldValue("7", Num("mind", c.field)));
    StringVector args;
    KavErrPos pos;
    EXPECT_EQ(CodeOf([&] { desc_.SetFieldValue(c.text, Num("mind", c.field)); }, &args, &pos),
              2004);
    EXPECT_EQ(args, StringVector() << "MIND" << DbUpper(c.field) << c.text);
    EXPECT_EQ(pos.procedure, "DbDescription::Str2Tql");
    EXPECT_EQ(desc_.GetFieldValue("mind", c.field), "7");
  }
  // Halfway between the largest float and the next power of two, and half the smallest
  // denormal: a tie goes to the even side, infinity and 0.
  for (const char* text : {"3.4028235677973366e38", "-3.4028235677973366e38", "3.4028236e38",
                           "7.006492321624085e-46", "-7.006492321624085e-46"}) {
    ASSERT_TRUE(desc_.SetFieldValue("7", Num("mind", "fl")));
    EXPECT_EQ(CodeOf([&] { desc_.SetFieldValue(text, Num("mind", "fl")); }), 2004) << text;
    EXPECT_EQ(desc_.GetFieldValue("mind", "fl"), "7");
  }
  // Infinity written as such is a value of a floating-point field, and rounding to the nearest
  // value the field holds is no reason to refuse a number.
  const char* const kept[][3] = {
      {"db", "-inf", "-inf"},
      {"fl", "0.1", "0.1000000014901161"},
      {"fl", "1e-45", "1.401298464324817e-45"},
      {"db", "4.9e-324", "4.940656458412465e-324"},
      {"fl", "0e-99", "0"},
      // Just inside those bounds, and the largest float as it is shown.
      {"fl", "3.4028235677973362e38", "3.402823466385289e+38"},
      {"fl", "-3.4028235e38", "-3.402823466385289e+38"},
      {"fl", "3.402823466385289e+38", "3.402823466385289e+38"},
      {"fl", "-7.006492321624087e-46", "-1.401298464324817e-45"},
  };
  for (const auto& [field, text, stored] : kept) {
    ASSERT_TRUE(desc_.SetFieldValue(text, Num("mind", field))) << text;
    EXPECT_EQ(desc_.GetFieldValue("mind", field), stored);
  }
}

TEST(DbDescription, Hex2Char) {
  // Accepted forms are the empty text (0), one character taken as itself (so "0" is '0'), exactly
  // two hex digits in either case, or 0x/0X followed by exactly two.
  struct Good {
    const char* text;
    int byte;
  } good[] = {{"", 0},      {"A", 'A'},     {"0", '0'},     {"41", 0x41}, {"ff", 0xFF},
              {"Ff", 0xFF}, {"0x41", 0x41}, {"0X7f", 0x7F}, {"00", 0},    {"9a", 0x9A}};
  for (const Good& g : good) EXPECT_EQ(DbDescription::Hex2Char(g.text), g.byte) << g.text;
  // Refused: non-hex digits, three digits, one digit after 0x, blanks and a sign.
  const char* bad[] = {"G1", "1G", "4 ", "414", "0y41", "0x4", "0x411", "0xg1", "  ", "-1"};
  for (const char* b : bad) {
    KavErrPos pos;
    EXPECT_EQ(CodeOf([&] { DbDescription::Hex2Char(b); }, nullptr, &pos), 2004) << b;
    EXPECT_EQ(pos.procedure, "DbDescription::Hex2Char");
  }
}

TEST_F(DbDescTest, GroupAndCompoundFieldsHaveNoTextForm) {
  // Group and compound fields have no text form: a write returns false and a read gives an empty
  // text.
  EXPECT_FALSE(desc_.SetFieldValue("1", Num("mind", "grp")));
  EXPECT_FALSE(desc_.SetFieldValue("1", Num("mind", "kk")));
  EXPECT_EQ(desc_.GetFieldValue("mind", "grp"), "");
  EXPECT_EQ(desc_.GetFieldValue("mind", "kk"), "");
}

TEST_F(DbDescTest, MissingTablesAndFields) {
  StringVector args;
  // Unknown names are reported as given, not upper-cased.
  EXPECT_EQ(CodeOf([&] { desc_.GetFieldValue("mind", "nincs"); }, &args), 2003);
  EXPECT_EQ(args, (StringVector() << "mind"
                                  << "nincs"));
  // An out-of-range number raises 2003 with no arguments. MIND has 13 fields, numbered 0 to 12.
  EXPECT_EQ(CodeOf([&] { desc_.GetFieldValue(3000); }, &args), 2003);
  EXPECT_TRUE(args.empty());
  EXPECT_EQ(CodeOf([&] { desc_.GetFieldValue(-1); }), 2003);
  EXPECT_EQ(CodeOf([&] { desc_.GetFieldValue(13); }), 2003);  // one past MIND's fields
  // SetFieldValue with a bad number returns false instead of raising.
  EXPECT_FALSE(desc_.SetFieldValue("1", 3000));
  EXPECT_FALSE(desc_.SetFieldValue("1", -1));
  EXPECT_EQ(CodeOf([&] { desc_.Size("nincs"); }, &args), 2002);
  EXPECT_EQ(args, StringVector("nincs"));
  std::vector<uint8_t> row(38);
  void* out = nullptr;
  // Each buffer call on an unknown table returns false, and GetRecBuffer leaves its output null.
  EXPECT_FALSE(desc_.SetRecBuffer(row.data(), "nincs"));
  EXPECT_FALSE(desc_.GetRecBuffer(&out, "nincs"));
  EXPECT_FALSE(desc_.ClearRecBuffer("nincs"));
  EXPECT_FALSE(desc_.ClearBuffer("nincs"));
  EXPECT_EQ(out, nullptr);
}

TEST(DbDescription, FieldOutsideItsRowIsNoField) {
  // Offsets that a lying dictionary gives: past the row, before the data offset, straddling.
  for (int16_t offset : {int16_t{40}, int16_t{2}, int16_t{6}}) {
    DictBuilder b;
    b.AddTable("t").AddField("a", 'l').AddField("b", 'l');
    // The record is 4 bytes of data offset followed by two 4-byte fields.
    b.fields[1].offset = offset;  // the row is bytes 4..11 of the record
    const std::string block = b.Build();
    DbDescription d;
    d.LoadDictionary(block.data(), static_cast<int>(block.size()), "t", 1);
    if (offset == 6) {
      // CodeOf gives -1 here instead of 2003, so a field placed at 6..9 is not refused.
      EXPECT_EQ(CodeOf([&] { d.GetFieldValue(1); }), -1);  // 6..9 lies inside
      continue;
    }
    EXPECT_EQ(CodeOf([&] { d.GetFieldValue(1); }), 2003) << offset;
    EXPECT_EQ(CodeOf([&] { d.SetFieldValue("5", 1); }), 2003) << offset;
  }
  DictBuilder b;
  b.AddTable("t").AddField("s", 'c', 8);
  // Within the row the offset is fine, but 30 bytes of length run past its end.
  b.fields[0].length = 30;  // longer than the row
  const std::string block = b.Build();
  DbDescription d;
  d.LoadDictionary(block.data(), static_cast<int>(block.size()), "t", 1);
  EXPECT_EQ(CodeOf([&] { d.GetFieldValue(0); }), 2003);
  EXPECT_EQ(CodeOf([&] { d.SetFieldValue("x", 0); }), 2003);
}

TEST_F(DbDescTest, RecordBuffersCopyRowLengthBytes) {
  std::vector<uint8_t> row(10);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i + 1);
  // Table names are matched without case, and exactly the 10-byte row length is copied each way.
  ASSERT_TRUE(desc_.SetRecBuffer(row.data(), "Par"));
  void* out = nullptr;
  ASSERT_TRUE(desc_.GetRecBuffer(&out, "PAR"));
  EXPECT_EQ(std::memcmp(out, row.data(), row.size()), 0);
  delete[] static_cast<uint8_t*>(out);
  ASSERT_TRUE(desc_.ClearRecBuffer("par"));
  EXPECT_EQ(Peer::Buffers(desc_)[1], std::vector<uint8_t>(10, 0));
}

TEST_F(DbDescTest, RowListsStoreAddAndReset) {
  const std::vector<uint8_t> two(20, 1), one(10, 2);
  Peer::Info(desc_, "PAR").orderText = "A";
  // Storing rows replaces the list, puts current on row 0 and clears the order text.
  Peer::Store(desc_, 1, two.data(), 20);
  EXPECT_EQ(Peer::Lists(desc_)[1].current, 0);
  EXPECT_EQ(Peer::Info(desc_, "PAR").orderText, "");
  Peer::Lists(desc_)[1].current = 1;
  // Adding appends 10 bytes (one row) and leaves current where it was, so the total becomes 3
  // rows.
  Peer::Add(desc_, 1, one.data(), 10);
  EXPECT_EQ(desc_.Size("par"), 3);
  EXPECT_EQ(Peer::Lists(desc_)[1].current, 1);
  EXPECT_EQ(Peer::Lists(desc_)[1].Row(2)[0], 2);
  Peer::Info(desc_, "PAR").orderText = "B";
  // ClearBuffer empties the list and resets current to -1. The row length and the cleared order
  // text stay.
  ASSERT_TRUE(desc_.ClearBuffer("Par"));
  EXPECT_EQ(desc_.Size("PAR"), 0);
  EXPECT_EQ(Peer::Lists(desc_)[1].current, -1);
  EXPECT_EQ(Peer::Lists(desc_)[1].rowLength, 10);
  EXPECT_EQ(Peer::Info(desc_, "PAR").orderText, "");
}

TEST_F(DbDescTest, KeyQueries) {
  EXPECT_EQ(desc_.GetPrimaryKeyField("mind"), Num("mind", "lo"));
  EXPECT_EQ(desc_.GetPrimaryIndex("mind"), "LO");
  EXPECT_EQ(desc_.GetPrimaryIndex("nokey"), "");
  EXPECT_TRUE(desc_.InPrimaryIndex("MIND", "LO"));
  // Field names are compared exactly, so the lower-case name does not match.
  EXPECT_FALSE(desc_.InPrimaryIndex("MIND", "lo"));  // exact comparison
  EXPECT_TRUE(desc_.InPrimaryIndex("PAR", "B"));
  // AB names the compound key itself, which is not one of the primary index's fields.
  EXPECT_FALSE(desc_.InPrimaryIndex("PAR", "AB"));
  // A table without a primary key raises instead of answering false.
  EXPECT_EQ(CodeOf([&] { desc_.InPrimaryIndex("NOKEY", "X"); }), 2003);
  EXPECT_TRUE(desc_.IsCompoundKey("mind", "kk"));
  EXPECT_FALSE(desc_.IsCompoundKey("mind", "txt"));
  EXPECT_TRUE(desc_.InCompoundKey("mind", "kk", "sh"));
  EXPECT_FALSE(desc_.InCompoundKey("mind", "kk", "lo"));
  EXPECT_FALSE(desc_.InCompoundKey("mind", "txt", "txt"));
  EXPECT_FALSE(desc_.InCompoundKey("mind", "nincs", "txt"));
  std::vector<std::string> names{"x"};
  // FieldsInKey appends to the vector. A compound adds its members upper-cased, while a plain
  // field adds its own name as written.
  desc_.FieldsInKey("mind", "kk", names);
  desc_.FieldsInKey("mind", "ch", names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "TXT", "SH", "ch"}));
  EXPECT_TRUE(desc_.IsUniqueIndex("par", "ab"));
  EXPECT_FALSE(desc_.IsUniqueIndex("mind", "kk"));
}

TEST_F(DbDescTest, GetFieldValuesInOrder) {
  desc_.SetFieldValue("5", Num("par", "a"));
  desc_.SetFieldValue("hello", Num("par", "b"));
  std::vector<std::string> out{"old"};
  // The earlier content is replaced, and values come back in the order the fields were asked for.
  desc_.GetFieldValues("par", {"b", "a"}, out);
  EXPECT_EQ(out, (std::vector<std::string>{"hello", "5"}));
}

}  // namespace
