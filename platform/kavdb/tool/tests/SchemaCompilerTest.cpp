/*
 * Tests the schema compiler. ParseSchema turns tablespace definition text into a TablespaceSchema,
 * CompileDictionary lays that schema out as a binary dictionary block, and ReadDictionary parses a
 * block back into a schema. The tests check the block byte by byte, round-trip the schema
 * directory named by KAV_SOURCE_DIR plus a sample, and refuse damaged blocks. They also check that
 * a bad definition is reported with its file and line, including when a count limit is passed at a
 * given line. The last test covers LoadSchemaDir's checks on a whole directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DictionaryBlock.h"
#include "KavTestDir.h"
#include "SchemaCompiler.h"

namespace kav {
namespace {

// Reads a little-endian signed 16-bit value at `at`; the caller keeps at + 1 inside the string.
// Bytes 02 01 give 258, and a set top bit gives a negative value.
int16_t I16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Two tables; the compound key is declared before the fields it names and before a data field,
// so the compiler has to move it behind the data fields.
constexpr const char* kTwoTables = R"(# sample
tablespace demo 40
version 2 3 4 5
table First
  field id    c 8  unique
  field note  c 3
  key both unique id count
  field count l  unsigned
table second
  field a s key
  group g1 a b
  field b F
)";

// The block is a header, then one file entry, one record entry per table, one entry per field, one
// entry per compound-key component, and finally the names separated by newlines. The tablespace
// name "demo" is stored as "DEMO".
TEST(DictionaryBlock, LaysOutHeaderEntriesAndNames) {
  TablespaceSchema s = ParseSchema(kTwoTables, "demo.tsd");
  EXPECT_EQ(s.name, "DEMO");
  EXPECT_EQ(s.id, 40);
  EXPECT_EQ(s.version[0], 2);
  EXPECT_EQ(s.version[3], 5);
  std::string b = CompileDictionary(s);

  ASSERT_GE(b.size(), kDictHeaderSize);
  EXPECT_EQ(I16(b, 0), 2);  // version major .. build
  EXPECT_EQ(I16(b, 6), 5);
  EXPECT_EQ(I16(b, 8), 1);   // file entries: the data file
  EXPECT_EQ(I16(b, 10), 2);  // tables
  // The seven fields are id, note, count and the compound "both" from the first table, then a, b
  // and the group g1 from the second.
  EXPECT_EQ(I16(b, 12), 7);  // fields: 4 + 3
  // The two key entries are the two components of "both"; the plain key field a adds none.
  EXPECT_EQ(I16(b, 20), 2);  // key entries
  EXPECT_EQ(b.substr(kDictHeaderSize, 5), std::string("DEMO\0", 5));
  EXPECT_EQ(b[kDictHeaderSize + kDictFileKindAt], 'd');
  size_t rec = kDictHeaderSize + kDictFileEntrySize;
  size_t fld = rec + 2 * kDictRecordEntrySize;
  size_t key = fld + 7 * kDictFieldEntrySize;
  size_t names = key + 2 * kDictKeyEntrySize;

  // Table 0: rows of 8 + 3 + 4 bytes behind a non-zero data offset.
  EXPECT_GT(I16(b, rec + 4), 0);
  // A record entry holds the row end at +2, the data offset at +4 and the first field index at +6.
  // The difference 15 is 8 + 3 + 4.
  EXPECT_EQ(I16(b, rec + 2) - I16(b, rec + 4), 15);
  EXPECT_EQ(I16(b, rec + 6), 0);
  // Table 1 starts after the four fields of table 0.
  EXPECT_EQ(I16(b, rec + kDictRecordEntrySize + 6), 4);
  // The second table's row is 10 bytes: an s field of 2 plus an F field of 8.
  EXPECT_EQ(I16(b, rec + kDictRecordEntrySize + 2) - I16(b, rec + kDictRecordEntrySize + 4), 10);

  auto field = [&](int i) { return fld + static_cast<size_t>(i) * kDictFieldEntrySize; };
  int32_t dataOffset = I16(b, rec + 4);
  // id, note, count, then the compound key.
  EXPECT_EQ(b[field(0)], 'u');
  EXPECT_EQ(b[field(0) + 1], 'c');
  EXPECT_EQ(I16(b, field(0) + 2), 8);
  EXPECT_EQ(I16(b, field(0) + 14), dataOffset);
  EXPECT_EQ(b[field(1)], 'n');
  // note follows the 8-byte id, and count follows the 3-byte note at 8 + 3 = 11.
  EXPECT_EQ(I16(b, field(1) + 14), dataOffset + 8);
  EXPECT_EQ(b[field(2) + 1], 'l');
  EXPECT_EQ(I16(b, field(2) + 14), dataOffset + 11);
  EXPECT_EQ(I16(b, field(2) + 18), kDictUnsignedFlag);
  // The compound key is "unique", so its kind is 'u'. Its +14 points into the key entries instead
  // of into the row.
  EXPECT_EQ(b[field(3)], 'u');
  EXPECT_EQ(b[field(3) + 1], 'k');
  EXPECT_EQ(I16(b, field(3) + 14), 0);  // first key entry
  EXPECT_EQ(I16(b, field(3) + 16), 0);
  // Table 1: a (non-unique key), b, then the group.
  EXPECT_EQ(b[field(4)], 'd');
  EXPECT_EQ(I16(b, field(4) + 16), 1);
  EXPECT_EQ(b[field(5) + 1], 'F');
  EXPECT_EQ(b[field(6) + 1], 'g');
  // A group that names no field spans the whole row: l (4) + s (2) gives 6.
  EXPECT_EQ(ParseSchema("tablespace x 5\ntable t\n  field a l\n  field b s\n  group all\n", "g.tsd")
                .tables[0]
                .fields[2]
                .length,
            6)
      << "a group naming no field spans the whole row";
  EXPECT_EQ(I16(b, field(6) + 2), 10);  // spans a and b
  // The group starts where the second table's data starts, because its first field a does.
  EXPECT_EQ(I16(b, field(6) + 14), I16(b, rec + kDictRecordEntrySize + 4));
  // Key entries: compound field 3 over fields 0 and 2, in key order.
  EXPECT_EQ(I16(b, key), 3);
  EXPECT_EQ(I16(b, key + 2), 0);
  EXPECT_EQ(I16(b, key + 8), 3);
  EXPECT_EQ(I16(b, key + 10), 2);
  // All table names come first, then the field names across both tables in entry order, each
  // ending with a newline.
  EXPECT_EQ(b.substr(names), "First\nsecond\nid\nnote\ncount\nboth\na\nb\ng1\n");
}

// Needs KAV_SOURCE_DIR set, and the first tablespace loaded must be SYSDB with id 19. For a
// compound field the components are compared instead of the offset, since its offset slot points
// at key entries.
TEST(DictionaryBlock, ReadsBackWhatItWrites) {
  const char* root = std::getenv("KAV_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::vector<TablespaceSchema> all = LoadSchemaDir(std::string(root) + "/schema");
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0].name, "SYSDB");
  EXPECT_EQ(all[0].id, 19);
  all.push_back(ParseSchema(kTwoTables, "demo.tsd"));
  for (const TablespaceSchema& s : all) {
    TablespaceSchema back = ReadDictionary(CompileDictionary(s));
    ASSERT_EQ(back.tables.size(), s.tables.size()) << s.name;
    for (size_t t = 0; t < s.tables.size(); ++t) {
      const SchemaTable& a = s.tables[t];
      const SchemaTable& r = back.tables[t];
      EXPECT_EQ(r.name, a.name);
      EXPECT_EQ(std::vector<int32_t>(back.version, back.version + 4),
                std::vector<int32_t>(s.version, s.version + 4));
      EXPECT_EQ(r.rowLength, a.rowLength) << a.name;
      ASSERT_EQ(r.fields.size(), a.fields.size()) << a.name;
      for (size_t f = 0; f < a.fields.size(); ++f) {
        SCOPED_TRACE(s.name + "." + a.name + "." + a.fields[f].name);
        EXPECT_EQ(r.fields[f].name, a.fields[f].name);
        EXPECT_EQ(r.fields[f].type, a.fields[f].type);
        EXPECT_EQ(r.fields[f].length, a.fields[f].length);
        EXPECT_EQ(r.fields[f].keyKind, a.fields[f].keyKind);
        EXPECT_EQ(r.fields[f].isUnsigned, a.fields[f].isUnsigned);
        if (a.fields[f].type == kTypeCompound) {
          EXPECT_EQ(r.fields[f].components, a.fields[f].components);
        } else {
          EXPECT_EQ(r.fields[f].offset, a.fields[f].offset);
        }
      }
    }
  }
}

TEST(DictionaryBlock, RefusesDamagedBlocks) {
  std::string good = CompileDictionary(ParseSchema(kTwoTables, "demo.tsd"));
  // A block cut inside the header or inside the entries is refused.
  EXPECT_THROW(ReadDictionary(good.substr(0, 10)), SchemaError);
  EXPECT_THROW(ReadDictionary(good.substr(0, kDictHeaderSize + 5)), SchemaError);
  std::string negative = good;
  // Byte 13 is the high byte of the field count at 12, so 0x80 makes the count negative.
  negative[13] = '\x80';  // field count below zero
  EXPECT_THROW(ReadDictionary(negative), SchemaError);
  std::string outside = good;
  // This is the high byte of the first field's offset; 0x70 puts it at 28672 or more, far past a
  // 15-byte row.
  outside[kDictHeaderSize + kDictFileEntrySize + 2 * kDictRecordEntrySize + 14] =
      '\x70';  // first field far past its row
  EXPECT_THROW(ReadDictionary(outside), SchemaError);
  // Names missing at the end come out empty rather than failing.
  TablespaceSchema cut = ReadDictionary(good.substr(0, good.size() - 5));
  EXPECT_EQ(cut.tables[1].fields[2].name, "");
}

struct BadCase {
  const char* text;
  int line;
  const char* problem;  // a part of the message
};

// Makes a failing case print as its problem text.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.problem; }

class SchemaErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SchemaErrors, NameFileAndLine) {
  const BadCase& c = GetParam();
  try {
    ParseSchema(c.text, "bad.tsd");
    FAIL() << "accepted: " << c.text;
  } catch (const SchemaError& e) {
    EXPECT_EQ(e.File(), "bad.tsd");
    EXPECT_EQ(e.Line(), c.line) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("bad.tsd:" + std::to_string(c.line) + ": ", 0), 0u)
        << e.what();
  }
}

// Names clash regardless of case, both among fields ("a" and "A") and among tables ("t" and "T").
// An error found only once a table ends, such as no data field or a row too long, is reported at
// that table's line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaErrors,
    ::testing::Values(
        BadCase{"table t\n", 1, "must start with"}, BadCase{"# nothing\n", 0, "no \"tablespace"},
        BadCase{"tablespace x 5\n", 0, "no table"},
        BadCase{"tablespace x 5\ntable t\n  field a c\n", 3, "needs a length"},
        BadCase{"tablespace x 5\ntable t\n  field a l 4\n", 3, "takes no length"},
        BadCase{"tablespace x 5\ntable t\n  field a x\n", 3, "bad type"},
        BadCase{"tablespace x 5\ntable t\n  field a c 0\n", 3, "bad length"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  field A s\n", 4, "defined twice"},
        BadCase{"tablespace x 5\ntable t\n  field a l\ntable T\n  field b l\n", 4, "defined twice"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  field b l key\n", 4, "cannot be a key"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  key k a\n", 4, "cannot be a key"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  field b l\n  key k a zz\n", 5,
                "names \"zz\""},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  field b l\n  key k a A\n", 5, "twice"},
        BadCase{"tablespace x 5\ntable t\n  field \xC3\xA1rt l\n", 3, "bad field name"},
        BadCase{"tablespace x 5\ntable t\n  field a l unique key\n", 3, "two key kinds"},
        BadCase{"tablespace x 5\ntable t\n  field a F unsigned\n", 3, "cannot be unsigned"},
        BadCase{"tablespace x 5\ntable t\n  field a l sorted\n", 3, "unknown word"},
        BadCase{"tablespace x 5\nfield a l\n", 2, "outside a table"},
        BadCase{"tablespace x 5\ntable t\n  group g a\ntable u\n  field a l\n", 2, "no data field"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  field b l\n  field c l\n  group g a c\n",
                6, "consecutive"},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  group g a q\n", 4, "names \"q\""},
        BadCase{"tablespace x 5\ntable t\n  field a l\n  group\n", 4, "expected \"group"},
        BadCase{"tablespace sysdb 20\n", 1, "must have the id 19"},
        BadCase{"tablespace other 19\n", 1, "belongs to the system"},
        BadCase{"tablespace x 0\n", 1, "bad tablespace id"},
        BadCase{"tablespace x 5\nversion 1 2\n", 2, "version"},
        BadCase{"tablespace x 5\ntable t\n  field a c 30000\n  field b c 30000\n", 2,
                "longer than"},
        BadCase{"tablespace x 5\nselect * from t\n", 2, "unknown statement"}));

// A definition built line by line, remembering the line where a limit is first passed.
class BigSchema {
 public:
  BigSchema() { Line("tablespace big 40"); }
  void Line(const std::string& text) {
    text_ += text + "\n";
    ++lines_;
  }
  void Table(int i) { Line("table t" + std::to_string(i)); }
  void Fields(int from, int count) {
    for (int i = from; i < from + count; ++i) Line("  field f" + std::to_string(i) + " l");
  }
  void Key(const std::string& name, int count) {
    std::string line = "  key " + name;
    // Components are named f0 up to f(count - 1), so a count beyond the table's fields names
    // fields that do not exist.
    for (int i = 0; i < count; ++i) line += " f" + std::to_string(i);
    Line(line);
  }
  // Records only the first call, as the number of the line written just before it.
  void Mark() {
    if (passed_ == 0) passed_ = lines_;
  }
  const std::string& Text() const { return text_; }
  int Passed() const { return passed_; }

 private:
  std::string text_;
  int lines_ = 0, passed_ = 0;
};

TEST(SchemaLimits, CountsPastTheDictionaryLimitsAreRefusedAtTheLineThatPassesThem) {
  // Field numbers are table * 1000 + position; the dictionary counts its entries in 16 bits. A
  // definition past a limit is refused where it passes it, after no more work than the lines up to
  // there (100,000 fields must not cost a compare of every pair).
  struct Case {
    const char* what;
    BigSchema schema;
    const char* problem;
  };
  std::vector<Case> cases;
  {
    BigSchema s;
    s.Table(0);
    s.Fields(0, 1000);
    // The 1001st field is the first past the per-table limit, so the mark falls on its line.
    s.Fields(1000, 1);
    s.Mark();
    s.Fields(1001, 99000);
    cases.push_back({"100,000 fields in a table", s, "has more than 1000 fields"});
  }
  {
    BigSchema s;
    for (int t = 0; t < 33; ++t) {
      s.Table(t);
      for (int f = 0; f < 1000; ++f) {
        s.Fields(f, 1);
        // The running total first exceeds 32767 at t = 32 and f = 767, when it reaches 32768.
        if (t * 1000 + f + 1 > 32767) s.Mark();
      }
    }
    cases.push_back({"33,000 fields in the tablespace", s, "more than 32767 fields"});
  }
  {
    BigSchema s;
    for (int t = 0; t < 33000; ++t) {
      s.Table(t);
      // The header of table 32767 is the 32768th table, so it is the line that passes the limit.
      if (t == 32767) s.Mark();
      s.Fields(0, 1);
    }
    cases.push_back({"33,000 tables", s, "more than 32767 tables"});
  }
  {
    BigSchema s;
    s.Table(0);
    s.Fields(0, 10);
    s.Key("k", 100000);
    s.Mark();
    cases.push_back({"a key of 100,000 components", s, "names more fields than a table has"});
  }
  {
    BigSchema s;
    for (int t = 0; t < 40; ++t) {
      s.Table(t);
      s.Fields(0, 500);
      for (int k = 0; k < 2; ++k) {
        s.Key("k" + std::to_string(k), 500);
        // The running component total first exceeds 32767 at t = 32 and k = 1, when it reaches 66
        // * 500 = 33000; one key earlier it was only 32500.
        if ((t * 2 + k + 1) * 500 > 32767) s.Mark();
      }
    }
    cases.push_back({"40,000 key components", s, "compound-key components"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseSchema(c.schema.Text(), "big.tsd");
      ADD_FAILURE() << "accepted";
    } catch (const SchemaError& e) {
      EXPECT_EQ(e.Line(), c.schema.Passed()) << e.what();
      EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.what();
    }
  }

  // Up to the limits a definition compiles, and the block counts what it holds.
  BigSchema full;
  // 32 tables of 999 fields plus one compound key each make 32000 fields. The key components total
  // 31 * 999 + 767 = 31736, just under 32767.
  for (int t = 0; t < 32; ++t) {
    full.Table(t);
    full.Fields(0, 999);
    full.Key("k", t == 31 ? 767 : 999);
  }
  const std::string block = CompileDictionary(ParseSchema(full.Text(), "full.tsd"));
  EXPECT_EQ(I16(block, 12), 32 * 1000);       // fields
  EXPECT_EQ(I16(block, 20), 31 * 999 + 767);  // key components
  EXPECT_EQ(ReadDictionary(block).tables[31].fields.size(), 1000u);
}

TEST(SchemaDir, DamagedFileIsNamedWithItsLine) {
  namespace fs = std::filesystem;
  const fs::path dir = kavtest::FreshTestDir("schema.");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadSchemaDir reads it.
  std::ofstream(dir / "sysdb.tsd")
      << "tablespace SYSDB 19\ntable tablespace\n  field name c 32 unique\n";
  std::ofstream(dir / "other.tsd") << "tablespace OTHER 20\ntable t\n  field a l\n  field b q\n";
  try {
    LoadSchemaDir(dir.string());
    FAIL() << "damaged definition accepted";
  } catch (const SchemaError& e) {
    EXPECT_EQ(e.File(), (dir / "other.tsd").string());
    EXPECT_EQ(e.Line(), 4);
  }
  // A second tablespace claiming id 19 is refused even though its text parses.
  std::ofstream(dir / "other.tsd") << "tablespace OTHER 19\ntable t\n  field a l\n";
  EXPECT_THROW(LoadSchemaDir(dir.string()), SchemaError);
  fs::remove(dir / "other.tsd");
  fs::remove(dir / "sysdb.tsd");
  EXPECT_THROW(LoadSchemaDir(dir.string()), SchemaError);  // no SYSDB
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kav
