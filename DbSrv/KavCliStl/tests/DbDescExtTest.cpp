// The record engine's lookups by table name, raw field bytes, row blocks and description files,
// on a dictionary built in memory (no server involved).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "DbDesc.h"
#include "DbErrorOf.h"
#include "DictBuilder.h"
#include "KavTestDir.h"

namespace {

using dbtest::CodeOf;

// The fixture loads a dictionary named zkk with id 21 and two tables. In mind, txt and sh have
// bytes of their own, while grp and kk have none. In par, a takes 4 bytes and b takes 6, so its
// rows are 10 bytes.
class DbDescExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DictBuilder b;
    b.AddTable("mind")
        .AddField("txt", 'c', 4)
        .AddField("sh", 's')
        .AddGroup("grp")
        .AddCompound("kk", {"txt", "sh"}, 'd');
    b.AddTable("par").AddField("a", 'l').AddField("b", 'c', 6).AddCompound("ab", {"a", "b"});
    block_ = b.Build();
    // block_ is kept so that ANameThatCannotBeAFileIsNotWritten can load the same bytes again
    // under other names.
    desc_.LoadDictionary(block_.data(), static_cast<int>(block_.size()), "zkk", 21);
  }

  // The field's text in every row of the table's list, read from a copy.
  std::vector<std::string> Column(const std::string& table, const std::string& field) {
    // The cursor moves happen on a copy rather than on desc_, yet the copy still sees the rows
    // stored through desc_, as RowBlocksAreWholeRowsAndAppendAllOrNothing relies on.
    DbDescription copy(desc_);
    std::vector<std::string> out;
    for (int i = 0; i < copy.Size(table); ++i) {
      copy.SetCursorPos(table, i);
      out.push_back(copy.GetFieldValue(table, field));
    }
    return out;
  }

  std::string block_;
  DbDescription desc_;
};

// Table and field names match without regard to case, and the key comes back upper-cased. From the
// cases, a match needs exactly as many names as the compound has components, each one of them, in
// any order. So {a, a} yields AB, while {a}, {a, b, a}, an empty name or an unknown table yield an
// empty string.
TEST_F(DbDescExtTest, CompoundIndexNameMatchesItsComponentsInAnyOrder) {
  struct Case {
    const char* table;
    std::vector<std::string> fields;
    const char* key;
  };
  const Case cases[] = {
      {"par", {"b", "a"}, "AB"}, {"PAR", {"A", "b"}, "AB"},    {"par", {"a"}, ""},
      {"par", {"a", "a"}, "AB"}, {"par", {"a", "b", "a"}, ""}, {"mind", {"sh", "txt"}, "KK"},
      {"nincs", {"a", "b"}, ""}, {"par", {"a", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desc_.GetCompoundIndexName(c.table, c.fields), c.key)
        << c.table << " " << c.fields.size();
  }
}

TEST_F(DbDescExtTest, LookupsByTableName) {
  // The row length (10) and the record entry's recordLength (14) differ, so the two cannot stand
  // in for each other.
  EXPECT_EQ(desc_.GetRowLength("par"), 10);
  EXPECT_EQ(desc_.GetRecEntry("Par").recordLength, 14);
  EXPECT_EQ(desc_.GetFldOffset("par", "b"), 4);
  EXPECT_EQ(desc_.GetFldOffset("MIND", "sh"), 4);

  StringVector args;
  KavErrPos pos;
  // CodeOf runs the lambda, returns the code it throws and fills the arguments and position when
  // asked. An unknown table gives 2002 with the table name. An unknown field gives 2003 with the
  // table and the field.
  EXPECT_EQ(CodeOf([&] { desc_.GetRecEntry("nincs"); }, &args, &pos), 2002);
  EXPECT_EQ(args, StringVector("nincs"));
  EXPECT_EQ(pos.procedure, "DbDescription::GetRecEntry");
  EXPECT_EQ(CodeOf([&] { desc_.GetRowLength("nincs"); }), 2002);
  EXPECT_EQ(CodeOf([&] { desc_.GetFldOffset("nincs", "b"); }, &args, &pos), 2002);
  EXPECT_EQ(pos.procedure, "DbDescription::GetFldOffset");
  EXPECT_EQ(CodeOf([&] { desc_.GetFldOffset("par", "x"); }, &args), 2003);
  EXPECT_EQ(args, (StringVector() << "par"
                                  << "x"));

  std::vector<FIELD_ENTRY_S> entries;
  std::vector<std::string> names;
  // With true, all four of mind's entries are listed, group and compound included. With false,
  // only the two plain fields are named, upper-cased.
  desc_.GetFieldEntries("mind", entries, true);
  desc_.GetFieldNames("mind", names, false);
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(names, (std::vector<std::string>{"TXT", "SH"}));
  // An unknown table gives an empty list rather than an error, and names held TXT and SH before,
  // so the call clears what it is given.
  desc_.GetFieldNames("nincs", names, true);
  EXPECT_TRUE(names.empty());
}

TEST_F(DbDescExtTest, RawFieldsCopyTheFieldsBytesOnly) {
  // The 0xEE filler would show any byte written outside the field.
  std::vector<uint8_t> row(10, 0xEE);
  desc_.SetRawField(row.data(), "abcde", "par", "b");
  const int32_t a = 0x01020304;
  // A field can also be named by its number. The check on row[0] expects a stored with its low
  // byte first, as on a little-endian host.
  desc_.SetRawField(row.data(), &a, desc_.GetFieldNumber("PAR", "A"));
  // Six bytes are compared, "abcde" plus its terminator, which fills b's six-byte width.
  EXPECT_EQ(std::memcmp(row.data() + 4, "abcde", 6), 0);
  EXPECT_EQ(row[0], 0x04);
  char text[6] = {};
  desc_.GetRawField(row.data(), text, "PAR", "B");
  EXPECT_STREQ(text, "abcde");

  // Fields without bytes of their own, and names the dictionary lacks.
  StringVector args;
  // A group, a compound and an unknown name all throw 2003 and, unlike GetFldOffset, leave the
  // arguments empty.
  for (const char* field : {"grp", "kk", "nincs"}) {
    EXPECT_EQ(CodeOf([&] { desc_.GetRawField(row.data(), text, "mind", field); }, &args), 2003)
        << field;
    EXPECT_TRUE(args.empty());
  }
  // A field number with no entry is refused the same way.
  EXPECT_EQ(CodeOf([&] { desc_.SetRawField(row.data(), text, 5000); }), 2003);
}

TEST_F(DbDescExtTest, RowBlocksAreWholeRowsAndAppendAllOrNothing) {
  std::vector<uint8_t> rows(20, 0);
  rows[0] = 7;
  rows[10] = 8;
  // 20 bytes make exactly two 10-byte rows. 15 and 9 are not whole rows and give 10036, and
  // AddToBuffer applies the same check.
  desc_.StoreBuffer("par", rows.data(), 20);
  EXPECT_EQ(Column("par", "a"), (std::vector<std::string>{"7", "8"}));
  StringVector args;
  EXPECT_EQ(CodeOf([&] { desc_.StoreBuffer("par", rows.data(), 15); }, &args), 10036);
  EXPECT_EQ(args, StringVector("par"));
  EXPECT_EQ(CodeOf([&] { desc_.AddToBuffer("par", rows.data(), 9); }), 10036);
  EXPECT_EQ(CodeOf([&] { desc_.AddToBuffer("nincs", rows.data(), 10); }), 2002);
  // None of the refused calls touched the two stored rows.
  EXPECT_EQ(desc_.Size("par"), 2);

  // The one-argument AppendBuffer appends the work buffer as a row: a was just set to 9, and b is
  // empty.
  desc_.SetFieldValue("9", "par", "a");
  desc_.AppendBuffer("par");
  // The column form appends one row per value, with the other fields zero. So a reads 0 on the x
  // and yy rows.
  EXPECT_TRUE(desc_.AppendBuffer("par", "b", {"x", "yy"}));
  EXPECT_EQ(Column("par", "a"), (std::vector<std::string>{"7", "8", "9", "0", "0"}));
  EXPECT_EQ(Column("par", "b"), (std::vector<std::string>{"", "", "", "x", "yy"}));

  // In the map form each column gives one value per new row, here two rows: (1, p) and (2, q).
  EXPECT_TRUE(desc_.AppendBuffer("par", {{"a", {"1", "2"}}, {"b", {"p", "q"}}}));
  EXPECT_EQ(desc_.Size("par"), 7);
  EXPECT_EQ(Column("par", "b").back(), "q");

  // Refusals leave the list as it was.
  EXPECT_FALSE(desc_.AppendBuffer("par", "b", {}));
  // Columns of unequal length, no columns or empty columns return false. An unknown field throws
  // 2003, and a value longer than b's six bytes throws 2006. In none of these cases is any row
  // appended.
  EXPECT_FALSE(desc_.AppendBuffer("par", {{"a", {"1", "2"}}, {"b", {"p"}}}));
  EXPECT_FALSE(desc_.AppendBuffer("par", {}));
  EXPECT_FALSE(desc_.AppendBuffer("par", {{"a", {}}, {"b", {}}}));
  EXPECT_EQ(CodeOf([&] { desc_.AppendBuffer("par", {{"a", {"1"}}, {"x", {"p"}}}); }, &args), 2003);
  EXPECT_EQ(args, (StringVector() << "par"
                                  << "x"));
  EXPECT_EQ(CodeOf([&] { desc_.AppendBuffer("par", "b", {"ok", "far too long"}); }), 2006);
  EXPECT_EQ(CodeOf([&] { desc_.AppendBuffer("nincs", "b", {"x"}); }), 2002);
  EXPECT_EQ(desc_.Size("par"), 7);
}

// Each test gets a fresh directory, so the file counts and existence checks start from an empty
// one.
class DescriptionFileTest : public DbDescExtTest {
 protected:
  void SetUp() override {
    DbDescExtTest::SetUp();
    dir_ = kavtest::FreshTestDir("dbdfile/").string() + "/";
  }
  std::string dir_;
};

TEST_F(DescriptionFileTest, WrittenFileReadsBackEqual) {
  // The file is named after the description's upper-cased name with a .dbd suffix, ZKK.dbd here,
  // and 0 means success.
  ASSERT_EQ(desc_.WriteDescriptionFile(dir_.c_str()), 0);
  DbDescription back;
  // The name and id come from the call, not from the file: the description reads back as MASIK,
  // upper-cased, with id 30.
  ASSERT_EQ(back.ReadDescriptionFile((dir_ + "ZKK.dbd").c_str(), "masik", 30), 0);
  const DbStruct& a = desc_.GetDbStruct();
  const DbStruct& b = back.GetDbStruct();
  EXPECT_EQ(b.RecNames(), a.RecNames());
  EXPECT_EQ(b.FldNames(), a.FldNames());
  ASSERT_EQ(b.FldEntries().size(), a.FldEntries().size());
  EXPECT_EQ(std::memcmp(b.FldEntries().data(), a.FldEntries().data(),
                        a.FldEntries().size() * sizeof(FIELD_ENTRY_S)),
            0);
  ASSERT_EQ(b.KeyEntries().size(), a.KeyEntries().size());
  EXPECT_EQ(std::memcmp(b.KeyEntries().data(), a.KeyEntries().data(),
                        a.KeyEntries().size() * sizeof(KEY_ENTRY_S)),
            0);
  EXPECT_EQ(std::memcmp(b.Header(), a.Header(), DbStruct::kHeaderSize), 0);
  EXPECT_STREQ(back.GetName(), "MASIK");
  EXPECT_EQ(back.GetDbId(), 30);
  EXPECT_EQ(back.GetRowLength("par"), 10);
  // Written again over the old file, with no temporary left behind.
  ASSERT_EQ(desc_.WriteDescriptionFile(dir_.c_str()), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

// A file cut to 30 bytes throws 2000, while a missing file returns 10011 and an oversized one
// returns 10016. After each failure, both desc_ and the copy sharing its dictionary still show
// what SetUp loaded.
TEST_F(DescriptionFileTest, AFailedReadLeavesTheDescriptionAndItsSharersAsTheyWere) {
  ASSERT_EQ(desc_.WriteDescriptionFile(dir_.c_str()), 0);
  const std::string path = dir_ + "ZKK.dbd";
  std::filesystem::resize_file(path, 30);  // the entry tables end early
  const std::string big = dir_ + "BIG.dbd";
  std::ofstream(big).put('x');
  std::filesystem::resize_file(big, DbDescription::kMaxDescriptionFile + 1);

  DbDescription sharer(desc_);
  EXPECT_EQ(CodeOf([&] { desc_.ReadDescriptionFile(path.c_str(), "zkk", 21); }), 2000);
  EXPECT_EQ(desc_.ReadDescriptionFile((dir_ + "nincs.dbd").c_str(), "zkk", 21), 10011);
  EXPECT_EQ(desc_.ReadDescriptionFile(big.c_str(), "zkk", 21), 10016);
  for (DbDescription* d : {&desc_, &sharer}) {
    EXPECT_EQ(d->GetRowLength("par"), 10);
    EXPECT_EQ(d->Size("mind"), 0);
    EXPECT_STREQ(d->GetName(), "ZKK");
  }
  // The copy and desc_ still share one DbStruct object, so no failed read swapped it out for
  // either of them.
  EXPECT_EQ(&desc_.GetDbStruct(), &sharer.GetDbStruct());
}

TEST_F(DescriptionFileTest, ANameThatCannotBeAFileIsNotWritten) {
  for (const char* name : {"../kint", "a\\b"}) {
    DbDescription d;
    d.LoadDictionary(block_.data(), static_cast<int>(block_.size()), name, 1);
    EXPECT_EQ(d.WriteDescriptionFile(dir_.c_str()), 10006) << name;
  }
  EXPECT_EQ(desc_.WriteDescriptionFile((dir_ + "nincs/").c_str()), 10006);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// A link planted at the temporary name: the write fails, the link stays, and nothing is written
// or created where it points.
TEST_F(DescriptionFileTest, APlantedLinkIsNeverWrittenThrough) {
  // The temporary name ends in the process id, so the test can predict it and plant a link there
  // before the write.
  const std::string tmp = dir_ + "ZKK.dbd.tmp." + std::to_string(::getpid());
  // With the link pointing at an existing file, and again with it dangling, the write must fail
  // with 10006 and leave the link in place.
  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "link to a file" : "dangling link");
    const std::string victim = kavtest::FreshTestDir("dbdvictim/").string() + "/victim";
    if (targetExists) std::ofstream(victim) << "keep";
    // Removes the previous round's link so create_symlink does not fail on a name that already
    // exists.
    std::filesystem::remove(tmp);
    std::filesystem::create_symlink(victim, tmp);
    EXPECT_EQ(desc_.WriteDescriptionFile(dir_.c_str()), 10006);
    EXPECT_TRUE(std::filesystem::is_symlink(tmp));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "ZKK.dbd"));
    if (targetExists) {
      std::ifstream in(victim);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "keep");
    } else {
      // symlink_status checks victim itself, so this proves the write did not create it.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
    }
  }
}

}  // namespace
