// Views over trees of store tables on the real engine: a query shaped like the console's (select
// list, fixed key values, filters, sort, copy, header and rows), the column order, counting,
// copies, sub-views, and the errors of a view that is not built.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbDescMap.h"
#include "EngineFixture.h"
#include "TqlView.h"

namespace {

using enginetest::CodeOf;

// Certificates (root), their owners and their measurements (compound key certificate + kind).
constexpr char kViewSchema[] = R"(
tablespace VIEWDB 21
table cert
  field cid    l     unique
  field year   s
  field plate  c 12  key
  field make   c 16  key
table owner
  field oid    l     unique
  field cid    l     key
  field name   c 16
table meas
  field mid    l     unique
  field cid    l     key
  field kind   c 8   key
  field ok     s
  field value  c 16
  key cid_kind cid kind
)";

// Fixture that compiles the schema into tablespace VIEWDB (id 21), opens it as vdb_, registers
// sys_ and vdb_ in registry_ and fills the three tables; every view in these tests is built over
// registry_.
class ViewTest : public enginetest::EngineDb {
 protected:
  void SetUp() override {
    EngineDb::SetUp();
    // The compiled dictionary is written as VIEWDB.dbd in the fixture's directory before the
    // tablespace of that name is created, and the create must answer 0.
    Write(dir_ + "/VIEWDB.dbd", kav::CompileDictionary(kav::ParseSchema(kViewSchema, "viewdb")));
    ASSERT_EQ(fncLoader.pfCreateTablespace(h_, "VIEWDB"), 0);
    // The id 21 matches the schema's tablespace line.
    Open(h_, vdb_, 21, "VIEWDB");
    // The registry gets the handle first, then both descriptions, which is why a view built on it
    // later reports two descriptions.
    registry_.SetDbHandler(h_);
    registry_.SetDescriptor(sys_);
    registry_.SetDescriptor(vdb_);

    // Certificates 1, 2 and 4 are SKODA, so the console query selects them; ordered by plate they
    // come as PLT-050 (4), PLT-100 (2), PLT-300 (1).
    Cert(1, "PLT-300", "SKODA");
    Cert(2, "PLT-100", "SKODA");
    Cert(3, "PLT-200", "OPEL");
    Cert(4, "PLT-050", "SKODA");
    // Certificate 2 has two owners, so it yields two rows, one for each.
    Owner(1, 1, "Kiss");
    Owner(2, 2, "Nagy");
    Owner(3, 2, "Kovacs");
    Owner(4, 3, "Toth");
    Owner(5, 4, "Szabo");
    Meas(1, 1, "CO", 1, "0.1");
    Meas(2, 1, "HC", 1, "90");
    Meas(3, 2, "CO", 1, "0.3");
    Meas(4, 2, "CO", 0, "2.5");  // failed: the filter keeps it out
    Meas(5, 3, "CO", 1, "0.2");
    Meas(6, 4, "HC", 1, "50");  // no CO measurement: certificate 4 gives no row
  }

  // Clears the record buffer, sets each named field from its text (numbers too are passed as
  // strings) and appends the record.
  void Put(const char* table, const std::vector<std::pair<const char*, std::string>>& values) {
    vdb_.ClearRecBuffer(table);
    for (const auto& [field, value] : values) TqlFld(&vdb_, table, field, false) = value;
    vdb_.Append(table);
  }
  // Every certificate gets the same year.
  void Cert(int id, const char* plate, const char* make) {
    Put("CERT", {{"CID", std::to_string(id)}, {"PLATE", plate}, {"MAKE", make}, {"YEAR", "2010"}});
  }
  void Owner(int id, int cert, const char* name) {
    Put("OWNER", {{"OID", std::to_string(id)}, {"CID", std::to_string(cert)}, {"NAME", name}});
  }
  void Meas(int id, int cert, const char* kind, int ok, const char* value) {
    Put("MEAS", {{"MID", std::to_string(id)},
                 {"CID", std::to_string(cert)},
                 {"KIND", kind},
                 {"OK", std::to_string(ok)},
                 {"VALUE", value}});
  }

  // cert C -> owner O (by certificate), meas M (by certificate and the fixed kind CO, passed
  // measurements only); the select lists out of alphabetical order.
  void Build(TqlView& view) {
    // The root: no master and no join fields.
    view.AddTable("C", "viewdb", "cert", "", "", "", "");
    // Owners hang under C, joined by the single field CID on both sides.
    view.AddTable("O", "viewdb", "owner", "CID", "C", "CID", "");
    // The pair form: master C, owner field CID matched to the master's CID, read through the
    // compound key CID_KIND from the schema.
    view.AddTable("M", "viewdb", "meas", "C", {{"CID", "CID"}}, "CID_KIND");
    // Fixes the second part of the CID_KIND key, so only CO measurements join.
    view.SetRelField("M", "KIND", "CO");
    // Keeps only measurements with OK = 1, which drops measurement 4.
    view.SetRelFilter("M", {{"OK", "1"}});
    // Each select list is out of alphabetical order; the header and rows must follow these orders,
    // not the schema's.
    view.TableByName("C")->SetFieldNames({"PLATE", "MAKE", "CID"});
    view.TableByName("O")->SetFieldNames({"NAME", "CID"});
    view.TableByName("M")->SetFieldNames({"VALUE", "OK", "KIND", "CID"});
  }
  // The console's query: the Skoda certificates ordered by plate.
  void Query(TqlView& view) {
    // The key value is set in the root's buffer before the view selects on that field.
    TqlStoreTab* root = view.TableByName("C");
    (*root)["MAKE"] = "SKODA";
    // Selects by MAKE using the value just placed in the buffer.
    ASSERT_TRUE(view.Select("MAKE", DbDescription::kStepBeforeFirst));
    root->OrderBy("PLATE", false, false);
  }

  // The header and the rows as the result printer pairs them: name i over column i.
  static std::string Header(TqlView& view) {
    // Names are joined with single spaces, in the order GetFldList gives them.
    std::vector<std::string> names;
    view.GetFldList(names);
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }
  static std::vector<std::string> Rows(TqlView& view) {
    std::vector<std::string> rows;
    while (view.Fetch()) rows.push_back(Row(view));
    return rows;
  }
  static std::string Row(TqlView& view) {
    std::string text;
    for (int i = 0; i < view.GetFldCount(); ++i)
      text += (i ? " " : "") + static_cast<std::string>(view.FldByPos(static_cast<unsigned>(i)));
    return text;
  }

  DbDescription vdb_;
  DbDescMap registry_;
};

// Columns are PLATE MAKE CID, then M's VALUE OK KIND CID, then O's NAME CID; certificate 2
// (PLT-100) gives Nagy then Kovacs with its one passed CO value 0.3, certificate 1 gives Kiss and
// 0.1, and certificate 4 has no CO row.
const std::vector<std::string> kRows = {
    "PLT-100 SKODA 2 0.3 1 CO 2 Nagy 2",
    "PLT-100 SKODA 2 0.3 1 CO 2 Kovacs 2",
    "PLT-300 SKODA 1 0.1 1 CO 1 Kiss 1",
};

// The copy is taken after the query but before any fetch, so both start from the first row.
TEST_F(ViewTest, ConsoleQueryPrintsTheCopysHeaderOverItsValuesInOneOrder) {
  TqlView view(registry_, "sqlexec");
  // The view's name is kept upper-cased.
  EXPECT_EQ(view.GetName(), "SQLEXEC");
  Build(view);
  Query(view);
  // C, O and M.
  EXPECT_EQ(view.GetTableCount(), 3);
  TqlView copy(view);
  // Details in alias order (M before O), each table in its select-list order.
  EXPECT_EQ(Header(copy), "PLATE MAKE CID VALUE OK KIND CID NAME CID");
  // Three columns from C, four from M and two from O.
  ASSERT_EQ(copy.GetFldCount(), 9);
  std::vector<std::string> names;
  copy.GetFldList(names);
  for (unsigned i = 0; i < names.size(); ++i) EXPECT_EQ(copy.FldByPos(i).GetFldName(), names[i]);
  EXPECT_EQ(Rows(copy), kRows);
  // A column name two tables bring is ambiguous by name only.
  StringVector args;
  // CID comes from all three tables; the error arguments name the first table by its table name
  // and the second by its alias.
  EXPECT_EQ(CodeOf([&] { copy.FldByName("CID"); }, &args), kDbErrDuplicateField);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()),
            (std::vector<std::string>{"CERT", "M", "CID"}));
  // Lookup by name ignores case: "name" finds NAME, the column at position 7.
  EXPECT_EQ(&copy.FldByName("name"), &copy.FldByPos(7));
  // The copy moved on its own: the original still starts from its first row.
  EXPECT_EQ(Rows(view), kRows);
}

// Counting is asked before the first fetch and after each of the first two; the fetches must still
// go on in order.
TEST_F(ViewTest, CountRowsLeavesTheViewWhereItWas) {
  TqlView view(registry_, "v");
  Build(view);
  Query(view);
  EXPECT_EQ(view.CountRows(), 3);  // before the first fetch
  ASSERT_TRUE(view.Fetch());
  EXPECT_EQ(Row(view), kRows[0]);
  EXPECT_EQ(view.CountRows(), 3);
  EXPECT_TRUE(view.IsOpened());
  ASSERT_TRUE(view.Fetch());
  EXPECT_EQ(Row(view), kRows[1]);
  EXPECT_EQ(view.CountRows(), 3);
  ASSERT_TRUE(view.Fetch());
  EXPECT_EQ(Row(view), kRows[2]);
  EXPECT_FALSE(view.Fetch());
}

// The copy is assigned after one fetch, so its next fetch returns the second row while the
// original keeps its own place.
TEST_F(ViewTest, ACopyTakenMidWalkGoesOnFromTheSameRowIndependently) {
  TqlView view(registry_, "v");
  Build(view);
  Query(view);
  ASSERT_TRUE(view.Fetch());
  TqlView copy;
  copy = view;
  TqlView& same = copy;
  copy = same;  // no-op
  ASSERT_TRUE(copy.Fetch());
  EXPECT_EQ(Row(copy), kRows[1]);
  ASSERT_TRUE(copy.Fetch());
  EXPECT_EQ(Row(copy), kRows[2]);
  EXPECT_FALSE(copy.Fetch());
  ASSERT_TRUE(view.Fetch());
  EXPECT_EQ(Row(view), kRows[1]);
  // Assigning over a built view replaces its tree and its copies.
  view = TqlView(registry_, "other");
  EXPECT_EQ(view.GetName(), "OTHER");
  EXPECT_FALSE(view.Fetch());
  EXPECT_EQ(copy.GetLockKey(), -1);
  EXPECT_FALSE(copy.IsEditing());
}

// Descriptions, lookups by id and aliases of a view, checked against the registry it was built
// from.
TEST_F(ViewTest, AViewWorksOnItsOwnCopiesOfTheRegistrysDescriptions) {
  TqlView view(registry_, "v");
  ASSERT_EQ(view.GetDescriptions().size(), 2u);
  EXPECT_EQ(view.TablespaceById(21), "VIEWDB");
  // An id that no description has yields an empty name rather than an error.
  EXPECT_EQ(view.TablespaceById(99), "");
  // A view that is already initialised refuses a second Init and keeps its name.
  EXPECT_FALSE(view.Init(registry_, "again"));
  EXPECT_EQ(view.GetName(), "V");
  Build(view);
  Query(view);
  // The root table points at the view's own description, not at the registry's entry.
  EXPECT_NE(view.TableByName("C")->GetDescription(), &registry_["VIEWDB"]);
  EXPECT_EQ(view.TableByName("C")->GetDescription(), view.GetDescriptions().at("VIEWDB").get());
  // After the view's query, Size on the registry's description still answers 0.
  EXPECT_EQ(registry_["VIEWDB"].Size("CERT"), 0);  // the registry's engine was not moved
  EXPECT_EQ(view.AliasOfTable("meas", true), "M");
  // Position 1 is M, not O: details are ordered by alias.
  EXPECT_EQ(view.TableByPos(1)->GetAlias(), std::string("M"));
}

// Each failing build or lookup raises a code whose arguments name the view, and none of them adds
// a table.
TEST_F(ViewTest, BuildingErrorsNameTheViewAndChangeNothing) {
  TqlView view(registry_, "v");
  // An empty alias becomes the upper-cased table name, CERT.
  view.AddTable("", "viewdb", "cert", "x", "y", "z", "");
  EXPECT_EQ(view.GetRoot()->GetAlias(), std::string("CERT"));
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
    std::vector<std::string> args;
  };
  // Each case names the call, the expected code and the expected error arguments, usually led by
  // the view's name V.
  const std::vector<Case> cases = {
      {"second table without master",
       [&] { view.AddTable("O", "viewdb", "owner", "CID", "", "CID", ""); },
       kDbErrTable,
       {"V"}},
      {"unknown master",
       [&] { view.AddTable("O", "viewdb", "owner", "CID", "X", "CID", ""); },
       kDbErrTable,
       {"V", "X"}},
      {"alias taken",
       [&] { view.AddTable("", "viewdb", "cert", "CID", "CERT", "CID", ""); },
       kDbErrTable,
       {"V", "cert"}},
      {"unknown tablespace",
       [&] { view.AddTable("O", "nope", "owner", "CID", "CERT", "CID", ""); },
       kDbErrTablespace,
       {"NOPE"}},
      {"pairs without master",
       [&] {
         // A pair list with an empty master is refused as a table error.
         view.AddTable("M", "viewdb", "meas", "", {{"CID", "CID"}}, "K");
       },
       kDbErrTable,
       {"V", "M"}},
      {"no pairs",
       [&] { view.AddTable("M", "viewdb", "meas", "CERT", {}, "K"); },
       kDbErrField,
       {"V", "M"}},
      {"no key",
       [&] {
         // A pair-form detail with an empty key name raises kDbLibNoKey.
         view.AddTable("M", "viewdb", "meas", "CERT", {{"CID", "CID"}}, "");
       },
       kDbLibNoKey,
       {"V", "M"}},
      {"unknown table name", [&] { view.TableByName("M"); }, kDbErrTable, {"V", "M"}},
      {"group mode of unknown alias",
       [&] { view.SetGroupMode("M", false); },
       kDbErrTable,
       {"V", "M"}},
      {"table position", [&] { view.TableByPos(1); }, kDbErrTable, {"V", "1"}},
      {"column position", [&] { view.FldByPos(4); }, kDbErrField, {"V", "4"}},
      {"column name", [&] { view.FldByName("NAME"); }, kDbErrField, {"V", "NAME"}},
      {"alias of unknown table",
       [&] { view.AliasOfTable("meas", true); },
       kDbErrBadAlias,
       {"V", "meas"}},
      {"unknown sub-view", [&] { view.ViewByName("sub"); }, kDbErrBadView, {"sub"}},
  };
  // Every case is run in turn against the same view, so a failed call must leave it usable for the
  // next.
  for (const Case& c : cases) {
    StringVector args;
    EXPECT_EQ(CodeOf(c.call, &args), c.code) << c.what;
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()), c.args) << c.what;
  }
  // Only the root added before the cases remains.
  EXPECT_EQ(view.GetTableCount(), 1);
  // With false the unknown table answers an empty alias instead of raising.
  EXPECT_EQ(view.AliasOfTable("meas", false), "");
}

// A default-constructed view raises or answers empty, and a built view refuses the row calls.
TEST_F(ViewTest, AViewWithoutTablesRefusesOrAnswersEmpty) {
  TqlView fresh;
  TqlView built(registry_, "v");
  built.AddTable("C", "viewdb", "cert", "", "", "", "");
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
  };
  // Calls on the uninitialised view raise either kDbErrNotInitialised or kDbErrMissingItem,
  // depending on the call.
  const std::vector<Case> cases = {
      {"CountRows", [&] { fresh.CountRows(); }, kDbErrNotInitialised},
      {"GetFldCount", [&] { fresh.GetFldCount(); }, kDbErrMissingItem},
      {"GetTableCount", [&] { fresh.GetTableCount(); }, kDbErrNotInitialised},
      {"GetFldList",
       [&] {
         std::vector<std::string> out;
         fresh.GetFldList(out);
       },
       kDbErrMissingItem},
      {"FldByPos", [&] { fresh.FldByPos(0); }, kDbErrNotInitialised},
      {"TableByName", [&] { fresh.TableByName("C"); }, kDbErrNotInitialised},
      {"Select", [&] { fresh.Select("CID", DbDescription::kStepBeforeFirst); }, kDbErrMissingItem},
      {"Go", [&] { fresh.Go(0, 0); }, kDbErrMissingItem},
      {"GetRoot", [&] { fresh.GetRoot(); }, kDbErrNotInitialised},
      {"AddTableOption", [&] { fresh.AddTableOption(ttoKeepLonelyMasters); }, kDbErrNotInitialised},
      {"AddTable with pairs",
       [&] {
         // The pair form raises kDbErrNotInitialised, while the single-field form on the next case
         // raises kDbErrTablespace.
         fresh.AddTable("M", "viewdb", "meas", "C", {{"CID", "CID"}}, "K");
       },
       kDbErrNotInitialised},
      {"AddTable without copies", [&] { fresh.AddTable("C", "viewdb", "cert", "", "", "", ""); },
       kDbErrTablespace},
      {"AddView onto nothing", [&] { fresh.AddView(built, "CID", "C", "CID", "", "", true); },
       kDbErrNotInitialised},
      {"AddView of nothing", [&] { built.AddView(fresh, "CID", "C", "CID", "", "", true); },
       kDbErrBadView},
      {"AppendRow", [&] { built.AppendRow("C", {}); }, kDbLibFunctionUnavailable},
      {"AppendRow by field", [&] { built.AppendRow("C", "CID", {}); }, kDbLibFunctionUnavailable},
      {"UpdateRow", [&] { built.UpdateRow("C", true); }, kDbLibFunctionUnavailable},
      {"UpdateRow by key", [&] { built.UpdateRow("C", "CID", true); }, kDbLibFunctionUnavailable},
      {"DeleteRow", [&] { built.DeleteRow("C", true); }, kDbLibFunctionUnavailable},
      {"DeleteRow by key", [&] { built.DeleteRow("C", "CID", true); }, kDbLibFunctionUnavailable},
  };
  // The row calls on a built view raise kDbLibFunctionUnavailable even for a table it has.
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  EXPECT_FALSE(fresh.Fetch());
  EXPECT_FALSE(fresh.HasTable("C"));
  EXPECT_FALSE(fresh.HasField("C", "CID"));
  // A copy of the empty view is empty too.
  TqlView copy(fresh);
  EXPECT_FALSE(copy.Fetch());
  // Init still succeeds here because the fresh view was never initialised.
  EXPECT_TRUE(fresh.Init(registry_, "late"));
  EXPECT_EQ(fresh.GetName(), "LATE");
}

// A sub-view hangs under the parent's root and counts as a table, but its columns and aliases stay
// out of the parent's lists.
TEST_F(ViewTest, SubViewTablesAreCountedButNeitherColumnsNorFoundThroughTheParent) {
  TqlView owners(registry_, "own");
  owners.AddTable("O", "viewdb", "owner", "", "", "", "");
  owners.TableByName("O")->SetFieldNames({"NAME", "CID"});
  TqlView view(registry_, "v");
  view.AddTable("C", "viewdb", "cert", "", "", "", "");
  view.TableByName("C")->SetFieldNames({"PLATE", "CID"});
  StringVector args;
  // An unknown join field raises, naming the parent view, the sub-view's root alias and the field.
  EXPECT_EQ(CodeOf([&] { view.AddView(owners, "NOPE", "C", "CID", "", "", true); }, &args),
            kDbErrField);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()),
            (std::vector<std::string>{"V", "O", "NOPE"}));
  // With an empty name the sub-view is stored under its own name, own.
  ASSERT_TRUE(view.AddView(owners, "CID", "C", "CID", "", "", true));
  // Adding the same name again with the last argument false answers false; with true, on the next
  // line, it raises.
  EXPECT_FALSE(view.AddView(owners, "CID", "C", "CID", "", "own", false));
  EXPECT_EQ(CodeOf([&] { view.AddView(owners, "CID", "C", "CID", "", "", true); }),
            kDbLibUniqueExists);

  // The sub-view's table counts, but its columns do not reach the parent's field count or header.
  EXPECT_EQ(view.GetTableCount(), 2);
  EXPECT_EQ(view.GetFldCount(), 2);
  EXPECT_EQ(Header(view), "PLATE CID");
  EXPECT_FALSE(view.HasTable("O"));
  EXPECT_EQ(CodeOf([&] { view.TableByName("O"); }), kDbErrTable);
  TqlView& sub = view.ViewByName("own");
  EXPECT_EQ(sub.GetPrefix(), "OWN");
  TqlStoreTab* subRoot = sub.TableByName("O");
  // The sub-view's root alias is prefixed with the sub-view's name: OWN + O.
  EXPECT_EQ(subRoot->GetAlias(), std::string("OWNO"));
  EXPECT_EQ(subRoot->GetMaster(), view.GetRoot());
  // By position the parent reaches the sub-view's root, though TableByName does not.
  EXPECT_EQ(view.TableByPos(1), subRoot);

  // A copy hangs its own copy of the sub-view under its own root.
  TqlView copy(view);
  // The name is matched upper-cased, so OWN finds the sub-view stored as own.
  TqlView& copySub = copy.ViewByName("OWN");
  EXPECT_NE(&copySub, &sub);
  // The copied sub-view's root has the copy's root as its master, not the original's.
  EXPECT_EQ(copySub.GetRoot()->GetMaster(), copy.GetRoot());
  EXPECT_EQ(copy.GetTableCount(), 2);
  EXPECT_EQ(copy.GetFldCount(), 2);

  // A sub-view whose root's name is taken under the master is refused and not stored.
  view.AddTable("OTHERO", "viewdb", "owner", "CID", "C", "CID", "");
  // The sub-view named other would make the alias OTHERO, which the table added just before
  // already holds.
  EXPECT_EQ(CodeOf([&] { view.AddView(owners, "CID", "C", "CID", "", "other", true); }),
            kDbErrDuplicateField);
  EXPECT_EQ(view.FindView("other"), nullptr);
  // C, OWNO and OTHERO; the refused sub-view added no table.
  EXPECT_EQ(view.GetTableCount(), 3);
}

// Fields and table options added after the tables are built must reach the view's columns and
// every table of the tree.
TEST_F(ViewTest, LaterFieldChangesReachTheColumnsAndOptionsCoverTheTree) {
  TqlView view(registry_, "v");
  Build(view);
  EXPECT_EQ(view.GetFldCount(), 9);
  // A field added to O later becomes column 10 of the view.
  view.AddField("O", "LABEL", 'c', 10, false);
  EXPECT_EQ(view.GetFldCount(), 10);
  EXPECT_EQ(view.FldByPos(9).GetFldName(), std::string("LABEL"));
  view.AddTableOption(ttoKeepLonelyMasters);
  TqlView::OptionsMap options;
  view.SaveTableOptions(options);
  // One option set per alias: C, O and M.
  ASSERT_EQ(options.size(), 3u);
  for (const auto& [alias, set] : options) EXPECT_TRUE(set.count(ttoKeepLonelyMasters)) << alias;
  // With option 4 a certificate without a passed CO measurement gives a row too.
  Query(view);
  // With the option, certificate 4 gives a row although it has no passed CO measurement: 3 + 1 =
  // 4.
  EXPECT_EQ(view.CountRows(), 4);
  view.DelTableOption(ttoKeepLonelyMasters);
  Query(view);
  EXPECT_EQ(view.CountRows(), 3);
}

}  // namespace
