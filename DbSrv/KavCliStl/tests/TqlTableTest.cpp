/*
 * Tests TqlTable against a test service holding the PARTNER tablespace. It covers name case on
 * construction, how an unbound table answers, aliases, field positions, row lists shared through
 * one description, and index selection. The fixture opens the tablespace in a registry and copies
 * its PARTNER description into desc_; AddCustomer appends rows through a short-lived table on that
 * copy. Error tests check the raised code and, through ErrorOf, the error arguments and the
 * recorded file, procedure and line.
 */
#include "TqlTable.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestService.h"

namespace {

using testsvc::ErrorOf;

// A service with the PARTNER tablespace open in a registry, and a few customers.
class TqlTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_.SetDbHandler(svc_.Handle());
    ASSERT_TRUE(map_.OpenTablespace("partner", 0, 0, false));
    desc_ = map_["PARTNER"];
  }

  // Tables on one description share field values (the copy test below shows this), so the buffer
  // is cleared first. Otherwise a field not set here, such as IRSZAM, could carry an earlier row's
  // value into the new row.
  void AddCustomer(long id, const char* name, const char* address) {
    TqlTable t(&desc_, "ugyfel");
    t.ClearRecBuffer();
    t["azon"] = id;
    t["nev"] = name;
    t["cim_nev"] = address;
    t.Append();
  }

  testsvc::Service svc_;
  DbDescMap map_;
  DbDescription desc_;
};

// GetName is upper-cased, but the next-ID key joins the description name, the table name as passed
// ("ugyfel") and "_NextID". Field lookup ignores case.
TEST_F(TqlTableTest, ConstructionKeepsTheTableNameCaseInTheSequenceKeyOnly) {
  TqlTable t(&desc_, "ugyfel");
  EXPECT_EQ(t.GetName(), "UGYFEL");
  EXPECT_EQ(t.GetNextIdKey(), "PARTNER_ugyfel_NextID");
  EXPECT_STREQ(t.GetDescName(), "PARTNER");
  EXPECT_EQ(t.GetFieldNames(), (std::vector<std::string>{"AZON", "IRSZAM", "NEV", "CIM_NEV"}));
  // Compound keys have no field object; every data field has one.
  EXPECT_EQ(ErrorOf([&] { t["nevcim"]; }), kDbErrField);
  EXPECT_STREQ(t["Cim_Nev"].GetFldName(), "CIM_NEV");
}

// The error names the tablespace and the table in the caller's spelling, and its position is the
// constructor.
TEST_F(TqlTableTest, ConstructionOnAMissingTableNamesTablespaceAndTableAsGiven) {
  StringVector args;
  KavErrPos pos;
  EXPECT_EQ(ErrorOf([&] { TqlTable t(&desc_, "Nincs"); }, &args, &pos), kDbErrTable);
  EXPECT_EQ(args, (StringVector() << "PARTNER"
                                  << "Nincs"));
  EXPECT_EQ(pos.file, "TqlTable");
  EXPECT_EQ(pos.procedure, "TqlTable::TqlTable");
  EXPECT_EQ(pos.line, 93);
}

TEST_F(TqlTableTest, UnboundTableLooksUpNamesBeforeItValidates) {
  TqlTable t;
  StringVector args;
  KavErrPos pos;
  // Lookups (L) fail on the name first: an unbound table has no fields.
  EXPECT_EQ(ErrorOf([&] { t["nev"]; }, &args, &pos), kDbErrField);
  EXPECT_EQ(args, StringVector("NEV"));
  EXPECT_EQ(pos.procedure, "TqlTable::operator []");
  EXPECT_EQ(ErrorOf([&] { t.Locate("nev", "x", 0); }), kDbErrField);
  EXPECT_EQ(ErrorOf([&] { t.DoAggregate("nev", 0); }), kDbErrField);

  // Resolutions (R) pass any name on, so the forwarder's own validation answers.
  struct Case {
    const char* procedure;
    int line;
    std::function<void()> call;
  };
  // Each call reaches a forwarder that raises kDbErrNotInitialised with no arguments at its own
  // procedure. IsEmpty reports as TqlTable::Size, so it goes through Size.
  const std::vector<Case> cases = {
      {"TqlTable::Fetch", 356, [&] { t.Fetch(); }},
      {"TqlTable::SetIndex", 203, [&] { t.SetIndex("nev"); }},
      {"TqlTable::Select", 272, [&] { t.Select("nosuch", 5); }},
      {"TqlTable::Find", 251, [&] { t.Find(5); }},
      {"TqlTable::Size", 744, [&] { t.IsEmpty(); }},
      {"TqlTable::GetNextId", 809, [&] { t.GetNextId(); }},
      {"TqlTable::CreateBookmark", 969, [&] { t.CreateBookmark("b"); }},
      {"TqlTable::CreateCursor", 1022, [&] { t.CreateCursor("c", "nev"); }},
      {"TqlTable::GetDescName", 556, [&] { t.GetDescName(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    EXPECT_EQ(ErrorOf(c.call, &args, &pos), kDbErrNotInitialised);
    EXPECT_TRUE(args.empty());
    EXPECT_EQ(pos.procedure, c.procedure);
    EXPECT_EQ(pos.line, c.line);
  }

  // Aliases, the sequence key and the field positions need no description.
  EXPECT_EQ(ErrorOf([&] { t.SetAlias("a", "b"); }), kDbErrField);
  t.SetNextIdKey("SEQ");
  EXPECT_EQ(t.GetNextIdKey(), "SEQ");
}

TEST_F(TqlTableTest, WriteCacheIsUnavailableBoundOrNot) {
  TqlTable bound(&desc_, "ugyfel");
  TqlTable unbound;
  EXPECT_EQ(ErrorOf([&] { bound.WriteCache(); }), kDbLibFunctionUnavailable);
  EXPECT_EQ(ErrorOf([&] { unbound.WriteCache(); }), kDbLibFunctionUnavailable);
}

// Once "cim" maps to CIM_NEV, the dictionary name itself stops working for lookups and IsAlias
// with false. SetIndex accepts either name and keeps the dictionary name. Mapping a taken alias to
// another field raises kDbErrBadAlias. An unknown target raises kDbErrField with the upper-cased
// name, and no alias is added.
TEST_F(TqlTableTest, AliasesReplaceNamesForLookupsButNotForResolution) {
  AddCustomer(1, "Kiss", "Fo utca");
  AddCustomer(2, "Nagy", "Arany utca");
  TqlTable t(&desc_, "ugyfel");

  EXPECT_TRUE(t.SetAlias("NEV", "nev"));  // a name onto itself changes nothing
  EXPECT_TRUE(t.IsAlias("nev", false));

  EXPECT_TRUE(t.SetAlias("cim", "CIM_NEV"));
  EXPECT_STREQ(t["CIM"].GetFldName(), "CIM_NEV");
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { t["cim_nev"]; }, &args), kDbErrField);
  EXPECT_EQ(args, StringVector("CIM_NEV"));
  EXPECT_FALSE(t.IsAlias("cim_nev", false));
  EXPECT_TRUE(t.IsAlias("cim_nev", true));
  // Resolution still passes the dictionary name to the engine.
  t.SetIndex("CIM_NEV");
  EXPECT_EQ(t.GetIndex(), "CIM_NEV");  // the field's own name is no alias key any more
  t.SetIndex("cim");
  EXPECT_EQ(t.GetIndex(), "CIM_NEV");
  EXPECT_TRUE(t.SetAlias("A_NEV", "NEV"));
  t.SetIndex("nev");
  EXPECT_EQ(t.GetIndex(), "NEV");  // NEV is no key of the map now either
  EXPECT_STREQ(t["a_nev"].GetFldName(), "NEV");

  EXPECT_TRUE(t.SetAlias("CIM", "CIM_NEV"));  // repeated: nothing changes
  KavErrPos pos;
  EXPECT_EQ(ErrorOf([&] { t.SetAlias("CIM", "IRSZAM"); }, &args, &pos), kDbErrBadAlias);
  EXPECT_EQ(args, StringVector("CIM"));
  EXPECT_EQ(pos.line, 837);
  EXPECT_EQ(ErrorOf([&] { t.SetAlias("X", "nincs"); }, &args, &pos), kDbErrField);
  EXPECT_EQ(args, StringVector("NINCS"));
  EXPECT_EQ(pos.line, 841);
  EXPECT_FALSE(t.IsAlias("X", false));

  // AliasByName: the first key in order that maps to the field.
  EXPECT_EQ(t.AliasByName("cim_nev", false), "CIM");
  EXPECT_EQ(t.AliasByName("azon", false), "AZON");
  EXPECT_EQ(t.AliasByName("nincs", false), "");
  // With false an unknown field gives ""; with true it raises kDbErrField naming table and field.
  EXPECT_EQ(ErrorOf([&] { t.AliasByName("nincs", true); }, &args), kDbErrField);
  EXPECT_EQ(args, (StringVector() << "UGYFEL"
                                  << "NINCS"));

  // Key components come back under their aliases; names already in the list too.
  std::vector<std::string> names{"CIM_NEV"};
  // FieldsInKey appends without clearing and rewrites what is already there. The existing
  // "CIM_NEV" becomes "CIM", then the components A_NEV and CIM follow. From an empty list
  // GetCompoundKeyFldNames gives just those two.
  t.FieldsInKey("nevcim", names);
  EXPECT_EQ(names, (std::vector<std::string>{"CIM", "A_NEV", "CIM"}));
  names.clear();
  t.GetCompoundKeyFldNames("NEVCIM", names);
  EXPECT_EQ(names, (std::vector<std::string>{"A_NEV", "CIM"}));

  // Values through aliases; a name that is neither leaves values untouched.
  t["azon"] = 2L;
  ASSERT_TRUE(t.Find("azon", 5));
  std::vector<std::string> values{"keep"};
  // Every name is checked before values is touched. On success values is replaced, not appended
  // to.
  EXPECT_EQ(ErrorOf([&] { t.GetFieldValues({"cim", "nincs"}, values); }), kDbErrField);
  EXPECT_EQ(values, std::vector<std::string>{"keep"});
  t.GetFieldValues({"cim", "A_Nev"}, values);
  EXPECT_EQ(values, (std::vector<std::string>{"Arany utca", "Nagy"}));
}

// Aliases apply in order: "A" stays set, the failing "B" stops the run, and "C" is never set.
// GetAliases maps each field to its alias, and fields without one map to themselves.
TEST_F(TqlTableTest, SetAliasesStopsAtTheFirstError) {
  TqlTable t(&desc_, "ugyfel");
  EXPECT_EQ(ErrorOf([&] {
              t.SetAliases({{"A", "AZON"}, {"B", "NINCS"}, {"C", "IRSZAM"}});
            }),
            kDbErrField);
  EXPECT_STREQ(t["a"].GetFldName(), "AZON");
  EXPECT_FALSE(t.IsAlias("C", false));
  KaMap<std::string, std::string> aliases;
  t.GetAliases(aliases);
  EXPECT_EQ(aliases["AZON"], "A");
  EXPECT_EQ(aliases["NEV"], "NEV");
}

// HELY's fields are listed NEV, CIM, AZON, yet positions come out AZON 0, CIM 1, NEV 2. After
// aliasing, the position follows the field under "zzz", and "azon" itself fails.
TEST_F(TqlTableTest, GetFldPosCountsInNameOrderNotDictionaryOrder) {
  TqlTable t(&desc_, "hely");
  ASSERT_EQ(t.GetFieldNames(), (std::vector<std::string>{"NEV", "CIM", "AZON"}));
  EXPECT_EQ(t.GetFldPos("azon"), 0);
  EXPECT_EQ(t.GetFldPos("CIM"), 1);
  EXPECT_EQ(t.GetFldPos("nev"), 2);
  t.SetAlias("ZZZ", "azon");
  EXPECT_EQ(t.GetFldPos("zzz"), 0);
  KavErrPos pos;
  EXPECT_EQ(ErrorOf([&] { t.GetFldPos("azon"); }, nullptr, &pos), kDbErrField);
  EXPECT_EQ(pos.line, 950);
}

// a and b share the selection and cursor through desc_. Select on a gives b two rows, and b's
// Fetch moves the cursor a sees to row 1. A copy made by assignment shares a's values, so IRSZAM
// set through it reads back through a.
TEST_F(TqlTableTest, TablesOnOneDescriptionShareTheRowListCopiesOfItDoNot) {
  AddCustomer(1, "Kiss", "Fo utca");
  AddCustomer(2, "Nagy", "Arany utca");
  AddCustomer(3, "Kiss", "Hid utca");
  TqlTable a(&desc_, "ugyfel");
  TqlTable b(&desc_, "ugyfel");
  a["nev"] = "Kiss";
  ASSERT_TRUE(a.Select("nev", 5));
  EXPECT_EQ(b.Size(), 2);
  ASSERT_TRUE(b.Fetch());
  EXPECT_EQ(static_cast<long>(a["azon"]), 1);

  TqlTable copy;
  copy = a;
  EXPECT_EQ(copy.GetCursorPos(), 0);
  copy["irszam"] = "1111";
  const std::string zip = a["irszam"];
  EXPECT_EQ(zip, "1111");

  DbDescription other = desc_;
  TqlTable c(&other, "ugyfel");
  // c works on a separate description, so its Fetch moves only its own cursor, to 1, while a stays
  // at 0.
  ASSERT_TRUE(c.Fetch());
  EXPECT_EQ(a.GetCursorPos(), 0);
  EXPECT_EQ(c.GetCursorPos(), 1);

  // Le with direction 5 walks the rows up to the key value.
  a["azon"] = 2L;
  ASSERT_TRUE(a.SelectLe("azon", 5));
  std::vector<long> ids;
  while (a.Fetch()) ids.push_back(static_cast<long>(a["azon"]));
  EXPECT_EQ(ids, (std::vector<long>{1, 2}));
  EXPECT_EQ(a.GetRecCount(), 3);
}

TEST_F(TqlTableTest, GetIndexIsEmptyUntilAKeyIsSet) {
  TqlTable t(&desc_, "ugyfel");
  EXPECT_EQ(t.GetIndex(), "");
  // A field without an index is refused with kDbErrNotIndex and the index stays empty. Setting ""
  // clears it again.
  EXPECT_EQ(ErrorOf([&] { t.SetIndex("irszam"); }), kDbErrNotIndex);
  EXPECT_EQ(t.GetIndex(), "");
  t.SetIndex("nev");
  EXPECT_EQ(t.GetIndex(), "NEV");
  t.SetIndex("");
  EXPECT_EQ(t.GetIndex(), "");
}

}  // namespace
