/*
 * Builds dictionary blocks with DictBuilder, loads each into a DbStruct and checks its lookups by
 * record type, field number and name, and how it handles blocks that are cut short or hold bad
 * counts and indexes. Record types start at 10000 for the first table, and a field number is its
 * table's index times 1000 plus its position within that table. Name lookups ignore case, and
 * names come back upper case. Errors are read through CodeOf: 2000 when Load refuses a block, 2002
 * for a bad record entry and 2003 for a bad field or unknown name.
 */
#include "DbStruct.h"

#include <gtest/gtest.h>

#include "DbDescError.h"
#include "DbErrorOf.h"
#include "DictBuilder.h"

namespace {

using Names = std::vector<std::string>;

using dbtest::CodeOf;

// Loads the whole block into a fresh DbStruct, narrowing the size to the unsigned that Load takes.
DbStruct Load(const std::string& block) {
  DbStruct d;
  d.Load(block.data(), static_cast<unsigned>(block.size()));
  return d;
}

TEST(DbStruct, OneTableTwoFields) {
  DictBuilder b;
  b.AddTable("Szemely").AddField("nev", 'c', 20).AddField("Kor", 'l');
  const DbStruct d = Load(b.Build());

  // The first table gets record type 10000, whatever the case of the name asked for.
  EXPECT_EQ(d.GetRecType("szemely"), 10000);
  EXPECT_EQ(d.GetRecType("SZEMELY"), 10000);
  EXPECT_EQ(d.GetRecType("nincs"), -1);
  EXPECT_EQ(d.GetFieldNumber("szemely", "kor"), 1);
  EXPECT_EQ(d.GetFieldNumber("Szemely", "KOR"), 1);
  EXPECT_EQ(d.GetFieldNumber("szemely", "cim"), -1);
  EXPECT_EQ(d.GetFldEntry(1).type, 'l');
  // Fields are laid out from data offset 4, and nev is 20 wide, so Kor starts at 4 + 20 = 24.
  EXPECT_EQ(d.GetFldEntry(1).offset, 24);
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry(1000); }), 2003);
  // Names come back upper case, and an unused record type gives an empty name rather than an
  // error.
  EXPECT_EQ(d.GetRecName(10000), "SZEMELY");
  EXPECT_EQ(d.GetRecName(10001), "");
  std::string table = "untouched";
  // The table name is written out only when the field exists; on a miss it is left as it was.
  EXPECT_EQ(d.GetFieldName(0, &table), "NEV");
  EXPECT_EQ(table, "SZEMELY");
  table = "untouched";
  EXPECT_EQ(d.GetFieldName(2, &table), "");
  EXPECT_EQ(table, "untouched");
  // Record length is the data offset plus both widths: 4 + 20 + 4 = 28.
  EXPECT_EQ(d.GetRecEntry(0).recordLength, 28);
  EXPECT_EQ(d.GetRecEntryOfType(10000).dataOffset, 4);
  // Record entries are indexed from zero, so one past the last and a negative index both raise
  // 2002.
  EXPECT_EQ(CodeOf([&] { d.GetRecEntry(1); }), 2002);
  EXPECT_EQ(CodeOf([&] { d.GetRecEntry(-1); }), 2002);
}

TEST(DbStruct, IdAndNameWaitForTheRegistry) {
  DictBuilder b;
  b.AddTable("t").AddField("f", 'l');
  DbStruct d = Load(b.Build());
  EXPECT_EQ(d.GetDbId(), -1);
  EXPECT_EQ(d.GetName(), "");
  d.SetDbId(21);
  d.SetName("ZKKALAP");
  // Loading again resets the id and name to -1 and empty, so they must be set after each Load.
  d.Load(b.Build().data(), static_cast<unsigned>(b.Build().size()));
  EXPECT_EQ(d.GetDbId(), -1);
  EXPECT_EQ(d.GetName(), "");
}

TEST(DbStruct, NameLookupArgumentsAreAsPassed) {
  DictBuilder b;
  b.AddTable("t").AddField("f", 'l');
  const DbStruct d = Load(b.Build());
  StringVector args;
  KavErrPos pos;
  // The arguments keep the names as the caller spelled them, not upper-cased, and the position
  // names the lookup method.
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry("t", "nope"); }, &args, &pos), 2003);
  EXPECT_EQ(args, (StringVector() << "t"
                                  << "nope"));
  EXPECT_EQ(pos.file, "DbStruct");
  EXPECT_EQ(pos.procedure, "DbStruct::GetFldEntry");
  Names names;
  // An unknown table in a compound-key lookup also raises 2003, with both names as arguments.
  EXPECT_EQ(CodeOf([&] { d.GetCompoundKeyFldNames("x", "f", names); }, &args), 2003);
  EXPECT_EQ(args, (StringVector() << "x"
                                  << "f"));
}

TEST(DbStruct, LastNameWithoutLineFeedEndsAtTheBlock) {
  DictBuilder b;
  b.AddTable("t").AddField("first", 'l').AddField("last", 'l');
  // Without the final line feed, the last name must run to the end of the block.
  b.lastNewline = false;
  const DbStruct d = Load(b.Build());
  EXPECT_EQ(d.GetFieldName(1), "LAST");
}

TEST(DbStruct, NamesMissingAtTheEndAreEmpty) {
  DictBuilder b;
  b.AddTable("t").AddField("first", 'l').AddField("second", 'l');
  std::string block = b.Build();
  // Dropping "second\n" and the last 3 bytes of "first\n" leaves "fir" at the end, so the second
  // name has nothing left.
  block.resize(block.size() - std::string("second\n").size() - 3);  // cut into "first"
  const DbStruct d = Load(block);
  EXPECT_EQ(d.FldNames(), (Names{"FIR", ""}));
  // The cut name is looked up as it was read.
  EXPECT_EQ(d.GetFieldNumber("t", "fir"), 0);
}

TEST(DbStruct, SecondTableIsFoundThroughItsFirstFieldIndex) {
  // The second table's fields stand first in the field table.
  DictBuilder b;
  // Each entry is name, record length, data offset and first field index, so A's fields start at
  // index 2 and B's at 0.
  b.tables = {{"A", 12, 4, 2}, {"B", 12, 4, 0}};
  b.fields = {{"b1", 'n', 'l', 4, 4, 1, 0},
              {"b2", 'n', 'l', 4, 8, 1, 0},
              {"a1", 'u', 'l', 4, 4, 0, 0},
              {"a2", 'n', 'l', 4, 8, 0, 0}};
  const DbStruct d = Load(b.Build());
  // Numbering follows each table's own fields, not their order in the field table, so B's first
  // field is 1000.
  EXPECT_EQ(d.GetFieldName(1000), "B1");
  EXPECT_EQ(d.GetFieldName(1001), "B2");
  EXPECT_EQ(d.GetFieldName(0), "A1");
  EXPECT_EQ(d.GetFieldName(1), "A2");
  EXPECT_EQ(d.GetFieldNumber("b", "b2"), 1001);
  EXPECT_EQ(d.GetFieldNumber("a", "b1"), -1);
  // A's first field has key kind 'u' and is its primary key, while B has none and gives -1.
  EXPECT_EQ(d.GetPrimaryKeyField(10000), 0);
  EXPECT_EQ(d.GetPrimaryKeyField(10001), -1);
}

TEST(DbStruct, FieldPositionBeyondItsTableIsNoField) {
  // Table A has one field; the entry after it belongs to B and must not pass for A's second.
  DictBuilder b;
  b.AddTable("A").AddField("a1", 'l');
  b.AddTable("B").AddField("b1", 'l');
  const DbStruct d = Load(b.Build());
  // Position 1 of A would land on B's b1 in the field table, yet it is refused because that entry
  // lies past A's own fields.
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry(1); }), 2003);
  EXPECT_EQ(d.GetFieldName(1), "");
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry(-1); }), 2003);
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry(2000); }), 2003);
  // B's first field is reached as 1000 and belongs to table 1.
  EXPECT_EQ(d.GetFldEntry(1000).tableIndex, 1);
}

TEST(DbStruct, CompoundKeyYieldsOnlyItsOwnComponents) {
  DictBuilder b;
  b.AddTable("t").AddField("a", 'l').AddField("b", 'c', 8).AddField("c", 's');
  b.AddCompound("k1", {"b", "a"}).AddCompound("k2", {"c", "a"}, 'd');
  const DbStruct d = Load(b.Build());
  Names names{"kept"};
  // Component names are appended in key order after what names already held.
  d.GetKeyComponentNames(d.GetFieldNumber("t", "k1"), names);
  EXPECT_EQ(names, (Names{"kept", "B", "A"}));
  names.clear();
  // The components come back in the order the key lists them, c before a.
  d.GetCompoundKeyFldNames("T", "K2", names);
  EXPECT_EQ(names, (Names{"C", "A"}));
  std::vector<KEY_ENTRY_S> keys;
  // A plain field yields no key entries.
  d.GetKeyEntries(d.GetFieldNumber("t", "a"), keys);  // not compound
  EXPECT_TRUE(keys.empty());
  // k1 was added with the default kind 'u' and k2 with 'd'.
  EXPECT_TRUE(d.IsUniqueIndex("t", "k1"));
  EXPECT_FALSE(d.IsUniqueIndex("t", "k2"));
  // An empty key name returns false rather than raising, while an unknown one raises 2003.
  EXPECT_FALSE(d.IsUniqueIndex("t", ""));
  EXPECT_EQ(CodeOf([&] { d.IsUniqueIndex("t", "zz"); }), 2003);
  // t's fields are a, b, c and k1, so the first unique-kind field is k1 at position 3.
  EXPECT_EQ(d.GetPrimaryKeyField(10000), 3);
}

TEST(DbStruct, LyingKeyReferencesGiveEmptyLists) {
  DictBuilder b;
  b.AddTable("t").AddField("a", 'l').AddCompound("k", {"a"});
  // Points the key entry at field 99, outside the field table.
  b.keys[0].component = 99;
  DbStruct d = Load(b.Build());
  Names names{"x"};
  // Field 1 is k, and its bad component leaves names empty, dropping even what it held before.
  d.GetKeyComponentNames(1, names);
  EXPECT_TRUE(names.empty());

  // A compound field's offset is the index of its first key entry, and 50 is past the only key
  // entry.
  b.fields[1].offset = 50;  // first key entry beyond the key table
  d = Load(b.Build());
  // The vector starts with one entry and must come back empty.
  std::vector<KEY_ENTRY_S> keys{KEY_ENTRY_S{}};
  d.GetKeyEntries(1, keys);
  EXPECT_TRUE(keys.empty());
}

TEST(DbStruct, FieldListsAndTheAllFlag) {
  DictBuilder b;
  // Table t holds a, group g, b and compound k, and table u holds z.
  b.AddTable("t").AddField("a", 'l').AddGroup("g").AddField("b", 'c', 3);
  b.AddCompound("k", {"a", "b"});
  b.AddTable("u").AddField("z", 'F');
  const DbStruct d = Load(b.Build());
  Names names{"old"};
  // Without the all flag only data fields are listed, skipping the group and the compound and
  // replacing what names held.
  d.GetFieldNames(10000, names, false);
  EXPECT_EQ(names, (Names{"A", "B"}));
  // With the all flag every field of the table is listed, in field-table order.
  d.GetFieldNames(10000, names, true);
  EXPECT_EQ(names, (Names{"A", "G", "B", "K"}));
  std::vector<FIELD_ENTRY_S> entries(3);
  // The second table is record type 10001, and its one field replaces the three preset entries.
  d.GetFieldEntries(10001, entries, true);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, 'F');
  // Unknown record types, above or below the range, give empty results.
  d.GetFieldEntries(10005, entries, true);
  EXPECT_TRUE(entries.empty());
  d.GetFieldNames(9999, names, true);
  EXPECT_TRUE(names.empty());
}

TEST(DbStruct, EntriesAreReadFieldByField) {
  DictBuilder b;
  // One file, two sets, one member and three sort entries, at 60, 12, 8 and 4 bytes each, which
  // Load must step over.
  b.files = 1;
  b.sets = 2;
  b.members = 1;
  b.sorts = 3;
  // A data offset of 6 and a long with key kind 'd' and flags 4, which reads as unsigned.
  b.AddTable("t", 6).AddField("u", 'l', 0, 'd', 4);
  const std::string block = b.Build();
  const DbStruct d = Load(block);
  EXPECT_EQ(d.FileEntries().size(), 1u);
  EXPECT_EQ(d.FileEntries()[0].bytes[59], 'F');
  EXPECT_EQ(d.SetEntries().size(), 2u);
  EXPECT_EQ(d.MemberEntries().size(), 1u);
  EXPECT_EQ(d.SortEntries().size(), 3u);
  // The first 8 bytes are the header, kept as they are but never read.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.Header()), 8), std::string(8, '\x07'));
  const FIELD_ENTRY_S f = d.GetFldEntry(0);
  EXPECT_EQ(f.keyKind, 'd');
  EXPECT_EQ(f.length, 4);
  EXPECT_EQ(f.offset, 6);
  EXPECT_EQ(f.tableIndex, 0);
  EXPECT_TRUE(f.IsUnsigned());
  EXPECT_EQ(d.GetRecEntry(0).firstField, 0);
  EXPECT_EQ(d.GetRecEntry(0).recordLength, 10);
}

TEST(DbStruct, TruncatedBlocksAreRefusedAtEveryLength) {
  DictBuilder b;
  b.files = 1;
  b.sets = 1;
  b.members = 1;
  b.sorts = 1;
  b.AddTable("t").AddField("a", 'l').AddField("b", 'c', 5).AddCompound("k", {"a", "b"});
  const std::string block = b.Build();
  // An 8-byte header and seven 2-byte counts (22), then one 60-byte file, one 12-byte table, three
  // 20-byte fields, one 12-byte set, one 8-byte member, one 4-byte sort and two 8-byte key
  // entries, 194 bytes in all.
  const size_t entriesEnd = 22 + 60 + 12 + 3 * 20 + 12 + 8 + 4 + 2 * 8;
  ASSERT_LT(entriesEnd, block.size());
  // Each block shorter than the fixed entries is refused with 2000, leaving no record entries or
  // names behind.
  for (size_t n = 0; n < entriesEnd; ++n) {
    // A copy of exactly n bytes, so that the sanitizer sees any read past it.
    std::vector<char> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    DbStruct d;
    StringVector args;
    KavErrPos pos;
    EXPECT_EQ(CodeOf([&] { d.Load(cut.data(), static_cast<unsigned>(n)); }, &args, &pos), 2000)
        << n;
    EXPECT_EQ(pos.procedure, "DbStruct::Load");
    EXPECT_TRUE(d.RecEntries().empty());
    EXPECT_TRUE(d.RecNames().empty());
  }
  // From here on only the names are cut, which Load accepts, and the names list keeps one slot for
  // each of the three fields.
  for (size_t n = entriesEnd; n <= block.size(); ++n) {
    std::vector<char> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    DbStruct d;
    d.Load(cut.data(), static_cast<unsigned>(n));
    EXPECT_EQ(d.FldNames().size(), 3u);
  }
  DbStruct d;
  // A null block is refused even when its size is nonzero.
  EXPECT_EQ(CodeOf([&] { d.Load(nullptr, 100); }), 2000);
}

TEST(DbStruct, LyingCountsAndRecordEntriesAreRefused) {
  DictBuilder b;
  b.AddTable("t").AddField("a", 'l');
  for (int count = 0; count < 7; ++count) {
    std::string block = b.Build();
    // Setting both bytes of one of the seven counts to 0xFF makes it -1 in either byte order, and
    // each such count is refused.
    block[8 + 2 * count] = '\xFF';  // -1
    block[9 + 2 * count] = '\xFF';
    DbStruct d;
    EXPECT_EQ(CodeOf([&] { d.Load(block.data(), static_cast<unsigned>(block.size())); }), 2000)
        << count;
  }
  DictBuilder lying = b;
  // The one-long table has record length 4 + 4 = 8, so a data offset of 9 would start the data
  // past the record's end.
  lying.tables[0].dataOffset = 9;  // past the record length of 8
  EXPECT_EQ(CodeOf([&] { Load(lying.Build()); }), 2000);
  lying = b;
  // Both values negative, with the offset still below the length, is refused as well.
  lying.tables[0].recordLength = -4;
  lying.tables[0].dataOffset = -8;
  EXPECT_EQ(CodeOf([&] { Load(lying.Build()); }), 2000);
}

TEST(DbStruct, FirstFieldOutsideTheFieldTable) {
  DictBuilder b;
  b.AddTable("t").AddField("a", 'l');
  // Only one field exists, so first field 7 points past the field table.
  b.tables[0].firstField = 7;
  DbStruct d = Load(b.Build());
  // The table's fields cannot be reached, so the number, entry and primary key lookups miss.
  EXPECT_EQ(d.GetFieldNumber("t", "a"), -1);
  EXPECT_EQ(CodeOf([&] { d.GetFldEntry(0); }), 2003);
  EXPECT_EQ(d.GetPrimaryKeyField(10000), -1);
  // A negative first field index is handled the same way.
  b.tables[0].firstField = -3;
  d = Load(b.Build());
  EXPECT_EQ(d.GetFieldNumber("t", "a"), -1);
  EXPECT_EQ(d.GetFieldName(0), "");
}

TEST(DbStruct, CopiesAreDeepAndClearKeepsTheHeader) {
  DictBuilder b;
  b.AddTable("t").AddField("a", 'l');
  DbStruct d = Load(b.Build());
  d.SetDbId(30);
  d.SetName("X");
  // The copy keeps its own tables, id and name after the original is cleared.
  DbStruct copy(d);
  d.Clear();
  EXPECT_EQ(d.GetRecType("t"), -1);
  EXPECT_EQ(d.GetDbId(), -1);
  // The header bytes written by the builder survive Clear.
  EXPECT_EQ(d.Header()[0], 7);
  EXPECT_EQ(copy.GetRecType("t"), 10000);
  EXPECT_EQ(copy.GetDbId(), 30);
  EXPECT_EQ(copy.GetName(), "X");
  // Self-assignment must leave the contents intact.
  copy = copy;
  EXPECT_EQ(copy.GetFieldNumber("t", "a"), 0);
}

}  // namespace
