// Master-detail trees of store tables: filling details from their master, following it, the row
// walk, dropping and clearing groups, and the tree's bookkeeping.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "StoreFixture.h"

namespace storetest {
namespace {

using enginetest::CodeOf;

// Documents A, B, C; items A1, A2 under A and C1 under C; plain rows under the items' codes.
class StoreTreeTest : public StoreDb {
 protected:
  // Each test starts from these rows: A holds two items and C one, while B has none. A1 carries
  // code 10, which has two plain rows (p10a, p10b). A2 carries code 20, which has no plain row. C1
  // carries code 30, which has the single row p30.
  void SetUp() override {
    StoreDb::SetUp();
    AddDoc(1, "A");
    AddDoc(2, "B");
    AddDoc(3, "C");
    AddPart(1, "A1", 1, 10);
    AddPart(2, "A2", 1, 20);
    AddPart(3, "C1", 3, 30);
    AddPlain(10, "p10a");
    AddPlain(30, "p30");
    AddPlain(10, "p10b");
  }

  // doc D -> item I (by document id) [-> plain P (by code)].
  void Build(bool withPlain) {
    // Assigning a new root releases the previous tree, so Build can run more than once in a test,
    // as the sibling and keeper tests do.
    root_ = std::make_unique<TqlStoreTab>(nullptr, &db_, "doc", "d", false);
    // Passing root_ as master hangs the item table under the document table. After that, the tree
    // is reached only through root_.
    item_ = new TqlStoreTab(root_.get(), &db_, "item", "i", false);
    // Pairs the master's DID with the detail's GRP, so each document's group holds the items whose
    // GRP equals its DID; for example, A (DID 1) gets A1 and A2.
    item_->AddRelation("DID", "GRP", "GRP");
    if (withPlain) {
      // The third level, keyed by the item's CODE. A2's code 20 has no plain row, which the row
      // walk tests depend on.
      plain_ = new TqlStoreTab(item_, &db_, "plain", "p", false);
      plain_->AddRelation("CODE", "CODE", "CODE");
    }
  }

  // Every row of the walk as "master/detail[/sub]", an empty name for a detail without a row.
  std::vector<std::string> Walk() {
    std::vector<std::string> rows;
    // FetchTree reports through done whether it produced a row. The loop ends on the first call
    // that leaves it false.
    bool done = true;
    for (;;) {
      // Each call advances the whole tree by one row. Detail positions move first, then the
      // master's.
      root_->FetchTree(-1, &done);
      if (!done) break;
      std::string row = Text(*root_, "NAME");
      for (const auto& [alias, detail] : root_->GetDetails()) {
        // A detail table named PLAIN shows its TEXT field and any other detail shows NAME. A
        // detail with no current record gives an empty string, which is why a kept lonely master
        // appears as "B/".
        row += "/" + Text(*detail, detail->GetName() == "PLAIN" ? "TEXT" : "NAME");
        // A second-level detail adds its text after its own master's column, so three levels give
        // "master/item/plain".
        for (const auto& [subAlias, sub] : detail->GetDetails()) row += "/" + Text(*sub, "TEXT");
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::string Text(TqlStoreTab& t, const char* field) {
    return static_cast<std::string>(t[field]);
  }

  std::unique_ptr<TqlStoreTab> root_;
  // Not deleted here, because destroying root_ takes its details with it.
  TqlStoreTab* item_ = nullptr;  // owned by root_
  // Null until Build(true). Also owned through the tree, not by the fixture.
  TqlStoreTab* plain_ = nullptr;
};

TEST_F(StoreTreeTest, DetailsAreFilledPerMasterRecordAndFollowIt) {
  Build(false);
  // After the select, every master's detail group is already filled, before the cursor moves.
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  const TqlRecCache& store = item_->GetStore();
  // Group keys are the master entries' store ids, not their DID values.
  const int a = root_->GetStore().Entries()[0]->id;
  const int b = root_->GetStore().Entries()[1]->id;
  const int c = root_->GetStore().Entries()[2]->id;
  ASSERT_NE(store.FindGroup(a), nullptr);
  EXPECT_EQ(store.FindGroup(a)->entries.size(), 2u);
  // A master with no detail rows gets no group at all (null), not an empty one.
  EXPECT_EQ(store.FindGroup(b), nullptr);
  EXPECT_EQ(store.FindGroup(c)->entries.size(), 1u);

  // The second argument places the details: kStepFirst puts them on record 0 and kStepBeforeFirst
  // on -1, as checked at C below.
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  EXPECT_EQ(item_->Size(), 2);
  EXPECT_EQ(item_->GetCursorPos(), 0);  // detail direction 0: on the first record
  EXPECT_EQ(Text(*item_, "NAME"), "A1");
  // Fetch moves the master on to B. Its details now show B's missing group, so they report size 0
  // and refuse Fetch.
  ASSERT_TRUE(root_->Fetch());  // B: no detail group
  EXPECT_EQ(item_->Size(), 0);
  EXPECT_FALSE(item_->Fetch());
  // On an empty detail, moving before the first record still succeeds, but moving to the first
  // record fails.
  EXPECT_TRUE(item_->Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst));
  EXPECT_FALSE(item_->Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  TqlRecList* list;
  int* position;
  // With no group behind the master's record, there is no list to hand out, so the call answers
  // false.
  EXPECT_FALSE(item_->GetCurrentList(&list, &position));
  ASSERT_TRUE(
      root_->Step(2, DbDescription::kStepBeforeFirst));  // C, details before their first record
  EXPECT_EQ(item_->Size(), 1);
  EXPECT_EQ(item_->GetCursorPos(), -1);
  ASSERT_TRUE(item_->Fetch());
  EXPECT_EQ(Text(*item_, "NAME"), "C1");
}

// ttoKeepLonelyMasters is read from the description. The same tree has to select again before B
// appears with an empty detail column.
TEST_F(StoreTreeTest, RowWalkSkipsMastersWithoutDetailRowsUnlessOptionFour) {
  Build(false);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A/A1", "A/A2", "C/C1"}));
  db_.AddTableOption("DOC", ttoKeepLonelyMasters);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A/A1", "A/A2", "B/", "C/C1"}));
}

TEST_F(StoreTreeTest, RowWalkRunsThroughEveryLevel) {
  Build(true);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  // A2 drops out because code 20 has no plain row. A has two rows from A1's pair of p10 rows.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A/A1/p10a", "A/A1/p10b", "C/C1/p30"}));
  // The option belongs to the table whose details are empty. Here that is ITEM (A2 without plain
  // rows), not DOC.
  db_.AddTableOption("ITEM", ttoKeepLonelyMasters);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A/A1/p10a", "A/A1/p10b", "A/A2/", "C/C1/p30"}));
}

TEST_F(StoreTreeTest, SiblingDetailsMustAllHaveRowsWhateverTheirAliasOrder) {
  // Codes 1 and 2 match the DIDs of A and B through the sibling's DID to CODE relation. No plain
  // row has code 3, so C has no sibling rows.
  AddPlain(2, "pb");
  AddPlain(1, "pa");
  // The walk lists details by alias, so "a" sorts before the item's "i" and "z" after it.
  for (const char* alias : {"a", "z"}) {
    // Rebuilding replaces the tree left from the previous pass, sibling included.
    Build(false);
    auto* sibling = new TqlStoreTab(root_.get(), &db_, "plain", alias, false);
    sibling->AddRelation("DID", "CODE", "CODE");
    ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
    std::vector<std::string> rows = Walk();
    // Alias order decides the column order only.
    auto expected = std::string(alias) == "a" ? std::vector<std::string>{"A/pa/A1", "A/pa/A2"}
                                              : std::vector<std::string>{"A/A1/pa", "A/A2/pa"};
    EXPECT_EQ(rows, expected) << alias;
    db_.AddTableOption("DOC", ttoKeepLonelyMasters);
    ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
    // Only A has both details; A gives two rows, one per item. With the option, B (pb, no items)
    // and C (C1, no pb) are kept, making four.
    EXPECT_EQ(Walk().size(), 4u) << alias;  // A twice, B with pb only, C with C1 only
    // Removed so that the next alias starts from the walk without lonely masters.
    db_.DelTableOption("DOC", ttoKeepLonelyMasters);
  }
}

TEST_F(StoreTreeTest, FilterPairsKeepRecordsWhoseTextMatchesWithoutCase) {
  Build(false);
  // Matching ignores case, so "a2" keeps A2. A is the only master still with a detail, so B and C
  // disappear.
  item_->SetRelFilter({{"NAME", "a2"}});
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A/A2"}));
  // A copied tree keeps its join filters when it searches again.
  TqlStoreTab copy(*item_);
  EXPECT_EQ(copy.GetRelFilter(), item_->GetRelFilter());
}

// A number field holds a filter pair's value when it holds the number the value becomes once
// written there, so doubles alike in their 16 digits are told apart.
TEST_F(StoreTreeTest, FilterPairsOnANumberFieldCompareTheNumberStored) {
  // Both items sit under A. Their amounts are written next through the description.
  AddPart(4, "A3", 1);
  AddPart(5, "A4", 1);
  // The two values agree in their first 16 significant digits, so only a comparison of the stored
  // numbers separates A3 from A4.
  for (const auto& [id, amount] : {std::pair{4, "1"}, {5, "1.0000000000000002"}}) {
    Set("ITEM", "ID", id);
    // Find places the description on the record with this ID, so the Update that follows writes
    // the amount to that record.
    ASSERT_TRUE(db_.Find("ITEM", "ID"));
    Set("ITEM", "AMOUNT", amount);
    ASSERT_TRUE(db_.Update("ITEM", true));
  }
  Build(false);
  struct Case {
    const char* value;
    std::vector<std::string> rows;
  } cases[] = {
      {"1", {"A/A3"}},
      {"1.0", {"A/A3"}},
      {"1.0000000000000002", {"A/A4"}},
      {"0", {"A/A1", "A/A2", "C/C1"}},
  };
  // "1" and "1.0" store the same number and both pick A3. "0" picks the three items never given an
  // amount, because A3 and A4 hold nonzero values.
  for (const Case& c : cases) {
    item_->SetRelFilter({{"AMOUNT", c.value}});
    ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
    EXPECT_EQ(Walk(), c.rows) << c.value;
  }
}

TEST_F(StoreTreeTest, DroppingAMasterRecordDropsItsDetailsAtEveryDepthOnly) {
  Build(true);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  // p10a and p10b under A1, plus p30 under C1.
  EXPECT_EQ(plain_->GetStore().Size(), 3);
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepBeforeFirst));
  // Dropping entry 0 (A) takes A's two items and, beneath A1, the two p10 rows. That leaves 3−2=1
  // in each store.
  ASSERT_TRUE(root_->Drop(0));
  EXPECT_EQ(item_->GetStore().Size(), 1);
  ASSERT_EQ(plain_->GetStore().Size(), 1);
  // The master stands on B now; its details show B's (missing) group.
  EXPECT_EQ(Text(*root_, "NAME"), "B");
  EXPECT_EQ(item_->Size(), 0);
  // Position 1 is now C, whose item and plain row were untouched by the drop.
  ASSERT_TRUE(root_->Step(1, DbDescription::kStepFirst));
  EXPECT_EQ(Text(*item_, "NAME"), "C1");
  EXPECT_EQ(Text(*plain_, "TEXT"), "p30");
}

TEST_F(StoreTreeTest, ClearBufferOfADetailTakesItsGroupAndTheRecordsBelow) {
  Build(true);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  // With the master on A, this takes A's item group and the plain rows under A1. C1 and p30
  // remain.
  EXPECT_TRUE(item_->ClearBuffer());
  EXPECT_EQ(item_->Size(), 0);
  EXPECT_EQ(item_->GetStore().Size(), 1);
  EXPECT_EQ(plain_->GetStore().Size(), 1);
  // Removing without the detail records is refused and removes nothing.
  ASSERT_TRUE(root_->Step(2, DbDescription::kStepFirst));
  TqlRecList* list;
  int* position;
  ASSERT_TRUE(item_->GetCurrentList(&list, &position));
  KavErrPos pos;
  // Passing false in the last argument is refused with kDbErrNotAllowed. The store keeps C1, as
  // the check below shows.
  EXPECT_EQ(CodeOf([&] { item_->FClearByThisBuffer(*list, true, false); }, nullptr, &pos),
            kDbErrNotAllowed);
  EXPECT_EQ(pos.procedure, "TqlStoreTab::FClearByThisBuffer");
  EXPECT_EQ(pos.line, 257);
  EXPECT_EQ(item_->GetStore().Size(), 1);
}

TEST_F(StoreTreeTest, SetChildsTakesFirstOrBeforeFirstOnly) {
  Build(false);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  const int a = root_->GetStore().Entries()[0]->id;
  // Only kStepFirst (cursor 0) and kStepBeforeFirst (cursor -1) are accepted as the detail
  // direction.
  EXPECT_TRUE(root_->SetChilds(DbDescription::kStepFirst, a));
  EXPECT_EQ(item_->GetCursorPos(), 0);
  EXPECT_TRUE(root_->SetChilds(DbDescription::kStepBeforeFirst, a));
  EXPECT_EQ(item_->GetCursorPos(), -1);
  StringVector args;
  KavErrPos pos;
  EXPECT_EQ(CodeOf([&] { root_->SetChilds(DbDescription::kStepNext, a); }, &args, &pos),
            kDbErrDirection);
  // The error carries the master's alias, upper-cased as "D".
  EXPECT_EQ(args, StringVector("D"));
  EXPECT_EQ(pos.procedure, "TqlStoreTab::SetChilds");
  EXPECT_EQ(pos.line, 1076);
}

TEST_F(StoreTreeTest, DetailsAndDirtyTablesRefuseEverySearch) {
  Build(false);
  // The bookmark and cursor exist so that the GotoBookmark and GoCursor cases name real ones.
  item_->CreateBookmark("m");
  item_->CreateCursor("c", "ID");
  struct Case {
    const char* procedure;
    int line;
    std::function<void()> search;
  };
  const std::vector<Case> cases = {
      {"TqlStoreTab::Go", 354, [&] { item_->Go(0, DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_Find", 374, [&] { item_->Find("ID", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_Find", 392, [&] { item_->Find(DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_FindNext", 410,
       [&] { item_->FindNext("ID", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_FindNext", 428, [&] { item_->FindNext(DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_Select", 446, [&] { item_->Select("", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_SelectOr", 464,
       [&] { item_->SelectOr("", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_SelectGe", 482,
       [&] { item_->SelectGe("ID", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::_SelectNe", 500,
       [&] { item_->SelectNe("ID", DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::GoCursor", 2656,
       [&] { item_->GoCursor("c", 0, DbDescription::kStepBeforeFirst); }},
      {"TqlStoreTab::GotoBookmark", -1,
       [&] { item_->GotoBookmark("m", DbDescription::kStepBeforeFirst); }},
  };
  for (const Case& c : cases) {
    StringVector args;
    KavErrPos pos;
    // Every search on a detail is refused with the same code, and the detail's alias "I" is the
    // single argument.
    EXPECT_EQ(CodeOf(c.search, &args, &pos), kDbErrNotAllowed) << c.procedure;
    EXPECT_EQ(args, StringVector("I"));
    EXPECT_EQ(pos.procedure, c.procedure);
    // A line of -1 marks a case whose line is not checked.
    if (c.line > 0) {
      EXPECT_EQ(pos.line, c.line) << c.procedure;
    }
  }
}

TEST_F(StoreTreeTest, AFreshRootThatFindsNothingHasAnEmptyList) {
  root_ = std::make_unique<TqlStoreTab>(nullptr, &db_, "doc", "d", false);
  root_->SetIndex("DID");
  // DID is set after the buffer is cleared, so the search key is exactly 42, which no document
  // has.
  root_->ClearRecBuffer();
  (*root_)["DID"] = 42;
  EXPECT_FALSE(root_->Select("DID", DbDescription::kStepBeforeFirst));
  TqlRecList* list;
  int* position;
  // Unlike a detail without a group, a root that found nothing still hands out a list, just an
  // empty one.
  EXPECT_TRUE(root_->GetCurrentList(&list, &position));
  EXPECT_EQ(root_->Size(), 0);
  EXPECT_TRUE(root_->Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst));
  // The count over the empty list is the text "0", not an error.
  EXPECT_EQ(root_->DoAggregate("DID", DbDescription::kAggCount), "0");
}

TEST_F(StoreTreeTest, DetailMapBookkeepingRaisesWithItsPositions) {
  Build(false);
  struct Case {
    int code;
    const char* procedure;
    int line;
    std::function<void()> call;
  };
  // Its alias "i" equals the item's alias "I" once case is ignored. That is why AddDetail below
  // reports a duplicate.
  TqlStoreTab other(nullptr, &db_, "plain", "i", false);
  const std::vector<Case> cases = {
      {kDbErrDuplicateField, "TqlStoreTab::AddDetail", 147, [&] { root_->AddDetail(&other, ""); }},
      {kDbErrBadAlias, "TqlStoreTab::RemoveDetail", 155, [&] { root_->RemoveDetail("X"); }},
      {kDbErrBadAlias, "TqlStoreTab::RenameDetail", 165, [&] { root_->RenameDetail("X", "Y"); }},
      {kDbErrDuplicateField, "TqlStoreTab::RenameDetail", 167,
       [&] { root_->RenameDetail("I", "I"); }},
  };
  for (const Case& c : cases) {
    KavErrPos pos;
    // Each bookkeeping call raises with the procedure and line recorded in its case.
    EXPECT_EQ(CodeOf(c.call, nullptr, &pos), c.code) << c.procedure;
    EXPECT_EQ(pos.procedure, c.procedure);
    EXPECT_EQ(pos.line, c.line);
  }
  // After renaming, the lookup finds the detail by its new alias regardless of case, and the old
  // alias "i" finds nothing.
  item_->RenameAlias("J");
  EXPECT_EQ(root_->FindTable("j", ""), item_);
  EXPECT_EQ(root_->FindTable("d", ""), root_.get());
  EXPECT_EQ(root_->FindTable("i", ""), nullptr);
}

TEST_F(StoreTreeTest, FixedKeyValuesFollowOneRuleWhenFilledAndWhenWritten) {
  Build(false);
  // NAME is also a field of the master; the fixed value still applies, as the refill does.
  item_->SetRelField("NAME", "A2");
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  item_->ClearRecBuffer();
  // GRP is set to the master's DID (A, 1). NAME comes from the fixed pair, not from the master's
  // own NAME "A".
  item_->FillRelFields();
  EXPECT_EQ(Text(*item_, "GRP"), "1");
  EXPECT_EQ(Text(*item_, "NAME"), "A2");
}

TEST_F(StoreTreeTest, SetAliasOnTheMasterRenamesDetailPairsWrittenExactlySo) {
  Build(false);
  item_->AddRelation("docid", "GRP", "GRP");
  item_->AddRelation("DOCID", "GRP", "GRP");
  // Only the pair written exactly "docid" changes. The "DOCID" pair is left as it was, so case
  // matters here.
  ASSERT_TRUE(root_->SetAlias("docid", "DID"));
  const TqlStoreTab::Pairs expected = {{"DID", "GRP"}, {"DID", "GRP"}, {"DOCID", "GRP"}};
  EXPECT_EQ(item_->GetRelations(), expected);
}

TEST_F(StoreTreeTest, PositionKeeperRestoresByPrimaryKeyAndItsDestructorNeverRaises) {
  Build(false);
  // ttoKeepPosition is set before the select, so the keeper below finds it active on B.
  db_.AddTableOption("DOC", ttoKeepPosition);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(root_->Step(1, DbDescription::kStepBeforeFirst));  // B
  {
    TqlStorePos keeper(root_.get());
    EXPECT_TRUE(keeper.IsActive());
    // Descending by NAME gives C, B, A, so B keeps position 1. The keeper looks B up by its key,
    // not by position.
    root_->OrderBy("NAME", true, true);  // C B A: B stays in place anyway
    ASSERT_TRUE(root_->Step(0, DbDescription::kStepBeforeFirst));
  }  // the destructor restores
  // The cursor returns to B, even though Step(0) had moved it to C inside the block.
  EXPECT_EQ(root_->GetCursorPos(), 1);
  EXPECT_EQ(Text(*root_, "NAME"), "B");
  // A keeper of a table before its first record does nothing.
  ASSERT_TRUE(root_->Step(-1, DbDescription::kStepBeforeFirst));
  TqlStorePos idle(root_.get());
  EXPECT_FALSE(idle.IsActive());
  EXPECT_FALSE(idle.Restore());
}

TEST_F(StoreTreeTest, KeeperErrorsReachAnExplicitRestoreAndNeverTheDestructor) {
  db_.AddTableOption("DOC", ttoKeepPosition);
  auto onB = [&] {
    // Each call rebuilds the tree and stands on B, undoing the alias change from the previous
    // block.
    Build(false);
    ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
    ASSERT_TRUE(root_->Step(1, DbDescription::kStepBeforeFirst));
  };
  onB();
  {
    TqlStorePos keeper(root_.get());
    ASSERT_TRUE(root_->SetAlias("KEY", "DID"));  // the kept key name no longer resolves
    // The explicit Restore raises kDbErrField. The keeper's destructor at the end of the block
    // then has to stay quiet.
    EXPECT_EQ(CodeOf([&] { keeper.Restore(); }), kDbErrField);
  }
  onB();
  EXPECT_NO_THROW({
    TqlStorePos keeper(root_.get());
    root_->SetAlias("KEY", "DID");
  });
  // Even while another error is on its way: that one arrives.
  onB();
  EXPECT_EQ(CodeOf([&] {
              TqlStorePos keeper(root_.get());
              root_->SetAlias("KEY", "DID");
              // Direction 9 raises kDbErrDirection. The keeper's failing restore during unwinding
              // does not replace that error.
              root_->Step(static_cast<unsigned char>(9), DbDescription::kStepBeforeFirst);
            }),
            kDbErrDirection);
}

TEST_F(StoreTreeTest, RefillGroupReadsOneMasterRecordsDetailsAgainWithTheirOwn) {
  Build(true);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));  // A
  // A3 goes to the server after the select, so A's group has only A1 and A2 until the refill.
  AddPart(4, "A3", 1, 30);
  const int a = root_->GetStore().Entries()[0]->id;
  // Rereads A's items (now 3) and, for each one read, its own plain rows. A3's code 30 brings p30
  // again.
  EXPECT_TRUE(item_->RefillGroup(a));
  EXPECT_EQ(item_->GetStore().FindGroup(a)->entries.size(), 3u);
  // A3 carries code 30: the plain row under it was read as well.
  const int a3 = item_->GetStore().FindGroup(a)->entries[2]->id;
  ASSERT_NE(plain_->GetStore().FindGroup(a3), nullptr);
  EXPECT_EQ(plain_->GetStore().FindGroup(a3)->entries.size(), 1u);
  // The master stands on A, so this clears A's item group and, beneath it, the plain group of A3.
  root_->ClearCurrentDetails();
  EXPECT_EQ(item_->GetStore().FindGroup(a), nullptr);
  EXPECT_EQ(plain_->GetStore().FindGroup(a3), nullptr);
}

TEST_F(StoreTreeTest, ColumnAliasMetTwiceInTheTreeIsRefusedWithBothTables) {
  Build(false);
  std::map<std::string, TqlFld*> columns;
  StringVector args;
  KavErrPos pos;
  // DOC and the item both have a NAME column. The error names the first table, the second table's
  // alias and the column.
  EXPECT_EQ(CodeOf([&] { root_->GetFldListTree(columns); }, &args, &pos), kDbErrDuplicateField);
  EXPECT_EQ(args, (StringVector() << "DOC"
                                  << "I"
                                  << "NAME"));
  EXPECT_EQ(pos.procedure, "TqlStoreTab::GetFldList");
  EXPECT_EQ(pos.line, 2482);
  // With the item's NAME known as INAME, every column name is distinct. That makes 4 document plus
  // 8 item columns.
  ASSERT_TRUE(item_->SetAlias("INAME", "NAME"));
  columns.clear();
  root_->GetFldListTree(columns);
  EXPECT_EQ(columns.size(), 12u);
  EXPECT_EQ(columns.at("INAME"), &(*item_)["INAME"]);
}

TEST_F(StoreTreeTest, CloneDetailsCopiesTheTreeOntoOtherDescriptions) {
  Build(true);
  item_->SetRelFilter({{"NAME", "a1"}});
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  DbDescription copy(db_);
  KaMap<std::string, DbDescription*> descriptions;
  // The clone looks up each detail's description under this key. The second clone below has an
  // empty map, and that lookup throws.
  descriptions.Insert("ENGINE", &copy);
  TqlStoreTab clone(nullptr, &copy, "doc", "d", false);
  // The copied state gives the clone the same selected store, so the clone can step without a
  // select of its own.
  clone.CopyState(*root_);
  TqlStoreTab::CloneDetails(*root_, &clone, descriptions);
  TqlStoreTab* item = clone.FindTable("I", "");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetMaster(), &clone);
  EXPECT_EQ(item->GetRelations(), item_->GetRelations());
  EXPECT_EQ(item->GetRelFilter(), item_->GetRelFilter());
  ASSERT_NE(clone.FindTable("P", ""), nullptr);
  ASSERT_TRUE(clone.Step(0, DbDescription::kStepFirst));
  EXPECT_EQ(Text(*item, "NAME"), "A1");
  // The clone reads and writes its own description's buffers.
  (*item)["NAME"] = "other";
  // item_ has no current record (its master is still before the first), so its NAME reads empty
  // and shows no trace of the clone's write.
  EXPECT_EQ(Text(*item_, "NAME"), "");
  KaMap<std::string, DbDescription*> none;
  TqlStoreTab lonely(nullptr, &copy, "doc", "d", false);
  // The throw leaves the clone without any detail; no partial tree is attached.
  EXPECT_THROW(TqlStoreTab::CloneDetails(*root_, &lonely, none), KaMapExcept);
  EXPECT_TRUE(lonely.GetDetails().empty());
}

TEST_F(StoreTreeTest, SavedPositionsComeBackForEveryTable) {
  Build(false);
  ASSERT_TRUE(root_->Select("", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  ASSERT_TRUE(item_->Step(1, DbDescription::kStepBeforeFirst));
  std::map<std::string, TqlStoreTab::Position> saved;
  // Keyed by table, holding the root on A and the item on A2 (position 1).
  root_->SavePositions(saved);
  // Moving to C would leave the item on C1, so its NAME after the restore shows that the item
  // position came back too.
  ASSERT_TRUE(root_->Step(2, DbDescription::kStepFirst));
  root_->RestorePositions(saved);
  EXPECT_EQ(Text(*root_, "NAME"), "A");
  EXPECT_EQ(item_->GetCursorPos(), 1);
  EXPECT_EQ(Text(*item_, "NAME"), "A2");
}

// Each master record's detail texts, by the master's name.
std::map<std::string, std::vector<std::string>> GroupsByMaster(TqlStoreTab& master,
                                                               TqlStoreTab& detail) {
  std::map<std::string, std::vector<std::string>> out;
  for (int i = 0; i < master.Size(); ++i) {
    // Moving the master also sets the detail to its first record. The detail's own Step below
    // restarts it from before its first.
    master.Step(i, DbDescription::kStepFirst);
    // Taking the entry creates an empty list for a master with no detail rows, so A2 and C1 can
    // map to empty vectors.
    std::vector<std::string>& texts = out[static_cast<std::string>(master["NAME"])];
    // Fetch from before the first record visits each row once and answers false past the last one,
    // which ends the loop.
    for (bool more = detail.Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst); more;
         more = detail.Fetch())
      texts.push_back(static_cast<std::string>(detail["TEXT"]));
  }
  return out;
}

TEST_F(StoreTreeTest, SyncDetailsFillsEveryMasterOfARepeatedKeyAndFilters) {
  // B1 shares code 10 with A1, so two masters must each get p10a and p10b.
  AddPart(4, "B1", 2, 10);  // a second item with code 10
  TqlStoreTab items(nullptr, &db_, "item", "i", false);
  auto* plain = new TqlStoreTab(&items, &db_, "plain", "p", false);
  plain->AddRelation("CODE", "CODE", "CODE");
  ASSERT_TRUE(items.Select("", DbDescription::kStepBeforeFirst));
  const auto refilled = GroupsByMaster(items, *plain);
  const std::map<std::string, std::vector<std::string>> expected = {
      {"A1", {"p10a", "p10b"}}, {"A2", {}}, {"C1", {"p30"}}, {"B1", {"p10a", "p10b"}}};
  EXPECT_EQ(refilled, expected);
  plain->SyncDetails();
  EXPECT_EQ(GroupsByMaster(items, *plain), expected);
  // "P10B" matches p10b whatever its case. After the sync, masters with only other rows keep empty
  // groups.
  plain->SetRelFilter({{"TEXT", "P10B"}});
  plain->SyncDetails();
  const std::map<std::string, std::vector<std::string>> filtered = {
      {"A1", {"p10b"}}, {"A2", {}}, {"C1", {}}, {"B1", {"p10b"}}};
  EXPECT_EQ(GroupsByMaster(items, *plain), filtered);
}

TEST_F(StoreTreeTest, LocalFieldsJoinTheFieldSet) {
  Build(false);
  // Adds a ninth field to the item's eight, held only locally.
  item_->AddLocalField("TOTAL", 'F', 0, false);
  EXPECT_EQ(item_->GetFldCount(), 9);
  (*item_)["TOTAL"] = 2.5;
  EXPECT_EQ(Text(*item_, "TOTAL"), "2.5");
  // A name the table already has is refused with kDbErrField. The unknown type letter 'x' is
  // refused with kDbErrFieldOperation.
  EXPECT_EQ(CodeOf([&] { item_->AddLocalField("NAME", 'c', 4, false); }), kDbErrField);
  EXPECT_EQ(CodeOf([&] { item_->AddLocalField("BAD", 'x', 4, false); }), kDbErrFieldOperation);
}

TEST_F(StoreTreeTest, OwnedWalksSkipViewRootsAndAllWalksDoNot) {
  Build(false);
  // The last argument makes this a view root. The unique_ptr, not root_, owns it, which is why it
  // outlives root_ below.
  auto other = std::make_unique<TqlStoreTab>(root_.get(), &db_, "plain", "v", true);
  int tables = 0;
  // Counting tables takes in the view root, giving doc, item and view, three in all.
  root_->CountTables(tables);
  EXPECT_EQ(tables, 3);
  int fields = 0;
  root_->GetFldCountTree(fields);
  // The owned-walk counts skip the view root's fields, giving 4 document plus 8 item fields.
  EXPECT_EQ(fields, 4 + 8);  // doc and item; the view root belongs to its own view
  std::vector<std::string> names;
  root_->GetFieldNamesTree(names);
  EXPECT_EQ(names.size(), 12u);
  std::map<std::string, std::string> tablesByName;
  root_->CollectTableNames(tablesByName);
  EXPECT_EQ(tablesByName, (std::map<std::string, std::string>{{"DOC", "D"}, {"ITEM", "I"}}));
  std::vector<TqlFld*> all;
  root_->CollectFieldsTree(all);
  // Collecting fields goes through the view root too, adding its 2 fields to the 12.
  EXPECT_EQ(all.size(), 4u + 8u + 2u);
  root_->SetChangedTree(false);
  EXPECT_FALSE(root_->IsChangedTree());
  // The view root outlives the master it hangs under.
  root_.reset();
  EXPECT_EQ(other->GetMaster(), nullptr);
}

}  // namespace
}  // namespace storetest
