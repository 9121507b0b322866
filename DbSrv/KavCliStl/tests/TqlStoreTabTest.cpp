// The store table alone: searches that load the store, navigation, locating, dropping, ordering
// and aggregates on it, against the real client library.
#include "TqlStoreTab.h"

#include <gtest/gtest.h>

#include <functional>

#include "StoreFixture.h"

namespace storetest {
namespace {

using enginetest::CodeOf;

class StoreTabTest : public StoreDb {
 protected:
  void SetUp() override {
    StoreDb::SetUp();
    // Names out of key order; scores and amounts for ordering and aggregates.
    const std::vector<std::pair<const char*, short>> items = {
        {"d", 5}, {"a", -2}, {"c", 5}, {"b", 3}, {"e", -7}};
    for (size_t i = 0; i < items.size(); ++i)
      AddPart(static_cast<int>(i) + 1, items[i].first, 1, 0, items[i].second);
  }
  // A root over every item, loaded and standing before its first record.
  void LoadAll(TqlStoreTab& t) { ASSERT_TRUE(t.Select("", DbDescription::kStepBeforeFirst)); }
  std::string Name(TqlStoreTab& t) { return static_cast<std::string>(t["NAME"]); }
};

TEST_F(StoreTabTest, SelectLoadsTheStoreBeforeItsFirstRecordAndFetchWalksIt) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  EXPECT_EQ(t.GetCursorPos(), -1);
  EXPECT_EQ(t.Size(), 5);
  std::string names;
  while (t.Fetch()) names += Name(t);
  EXPECT_EQ(names, "dacbe");
  // The last record stays current.
  EXPECT_EQ(t.GetCursorPos(), 4);
  EXPECT_EQ(Name(t), "e");
  EXPECT_FALSE(t.Step(DbDescription::kStepNext, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.GetCursorPos(), 4);
  ASSERT_TRUE(t.Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  EXPECT_FALSE(t.Step(DbDescription::kStepPrev, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "d");
  EXPECT_TRUE(t.Step(DbDescription::kStepLast, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "e");
  // An int position and a direction are two different moves.
  EXPECT_TRUE(t.Step(2, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "c");
  EXPECT_FALSE(t.Step(5, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "c");
  // The direction constants pick the direction overload: position 5 would fail on five records.
  EXPECT_TRUE(t.Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.GetCursorPos(), -1);
}

TEST_F(StoreTabTest, UnknownDirectionRaisesOnAFullListOnly) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  // Empty: only (5, 5) answers true, nothing raises.
  for (unsigned char dir : {0, 1, 2, 3, 4, 5, 9})
    for (unsigned char detail : {0, 5})
      EXPECT_EQ(t.Step(dir, detail), dir == 5 && detail == 5) << int(dir) << "/" << int(detail);
  LoadAll(t);
  for (unsigned char dir : {4, 6}) {
    StringVector args;
    KavErrPos pos;
    EXPECT_EQ(CodeOf([&] { t.Step(dir, DbDescription::kStepBeforeFirst); }, &args, &pos),
              kDbErrDirection);
    EXPECT_EQ(args, StringVector("IT"));
    EXPECT_EQ(pos.file, "TqlStoreTab");
    EXPECT_EQ(pos.procedure, "TqlStoreTab::_Step");
    EXPECT_EQ(pos.line, 1357);
  }
}

TEST_F(StoreTabTest, FailedSearchKeepsStorePositionAndCurrentRecord) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  ASSERT_TRUE(t.Step(1, DbDescription::kStepBeforeFirst));
  t["NAME"] = "zzz";  // a key nobody has
  EXPECT_FALSE(t.Select("NAME", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.Size(), 5);
  EXPECT_EQ(t.GetCursorPos(), 1);
  EXPECT_EQ(Name(t), "a");  // the buffer holds the current record again, not zeros
  t["ID"] = 99;
  EXPECT_FALSE(t.Find("ID", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "a");
  // A server error leaves the same state.
  EXPECT_NE(CodeOf([&] { t.Select("NOTE", DbDescription::kStepBeforeFirst); }), -1);
  EXPECT_EQ(t.Size(), 5);
  EXPECT_EQ(Name(t), "a");
}

TEST_F(StoreTabTest, FindLoadsTheOneRecordFoundAndStandsOnIt) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  t["ID"] = 4;
  ASSERT_TRUE(t.Find("ID", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.Size(), 1);
  EXPECT_EQ(t.GetCursorPos(), 0);
  EXPECT_EQ(Name(t), "b");
}

TEST_F(StoreTabTest, BookmarkSearchLoadsTheRecordAtTheBookmark) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  t.SetIndex("ID");
  ASSERT_TRUE(t.Go(DbDescription::kGoFirst, DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(t.Go(DbDescription::kGoNext, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "a");
  t.CreateBookmark("m");
  ASSERT_TRUE(t.Go(DbDescription::kGoLast, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Name(t), "e");
  ASSERT_TRUE(t.GotoBookmark("m", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.Size(), 1);
  EXPECT_EQ(Name(t), "a");  // the server's record there, not the stale buffer
}

TEST_F(StoreTabTest, NoClientCallAfterTheSearch) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  NoClientCalls guard;
  while (t.Fetch()) {}
  t.Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst);
  t.Step(3, DbDescription::kStepBeforeFirst);
  EXPECT_EQ(t.Size(), 5);
  EXPECT_EQ(t.LocatePos("NAME", "b", 0), 3);
  EXPECT_TRUE(t.Locate("NAME", "c", 0));
  t.OrderBy("SCORE", true, false);
  t.OrderBy("NAME", false, true);
  EXPECT_EQ(t.DoAggregate("SCORE", DbDescription::kAggSum), "4");
  EXPECT_EQ(t.DoAggregate("NAME", DbDescription::kAggMax), "e");
  EXPECT_TRUE(t.Drop(0));
  EXPECT_EQ(t.LocateAndDrop("NAME", "e", 0), 3);
  t.LocateAndDropAll("SCORE", "5", 0);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(NoClientCalls::Calls(), 0);
}

TEST_F(StoreTabTest, LocateComparesByTypeFromStartAndLeavesTheBuffer) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  ASSERT_TRUE(t.Step(0, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(t.LocatePos("SCORE", "5", 0), 0);
  EXPECT_EQ(t.LocatePos("SCORE", "5.0", 1), 2);  // numbers compare as numbers
  EXPECT_EQ(t.LocatePos("NAME", "C", 0), 2);     // texts without regard to case
  EXPECT_EQ(t.LocatePos("SCORE", "5", 3), -1);
  EXPECT_EQ(t.GetCursorPos(), 0);
  EXPECT_EQ(Name(t), "d");
  // A start outside the list reads nothing, so even an unknown field does not raise.
  for (int start : {-1, 5}) EXPECT_EQ(t.LocatePos("NOPE", "x", start), -1);
  EXPECT_EQ(CodeOf([&] { t.LocatePos("NOPE", "x", 0); }), kDbErrField);
  ASSERT_TRUE(t.Locate("NAME", "b", 0));
  EXPECT_EQ(t.GetCursorPos(), 3);
  EXPECT_EQ(Name(t), "b");
}

TEST_F(StoreTabTest, DropKeepsFollowingTheCurrentRecord) {
  struct Case {
    int current;
    int drop;
    int position;      // afterwards
    const char* name;  // current record afterwards, "" when none
  };
  // Store: d a c b e.
  const Case cases[] = {
      {3, 1, 2, "b"},  // a record before the current one goes: same record, one place up
      {1, 3, 1, "a"},  // one after it: nothing moves
      {2, 2, 2, "b"},  // the current one: the next takes its place
      {4, 4, 3, "b"},  // the current last one: the new last one
      {-1, 0, -1, ""},
  };
  for (const Case& c : cases) {
    TqlStoreTab t(nullptr, &db_, "item", "it", false);
    LoadAll(t);
    ASSERT_TRUE(t.Step(c.current, DbDescription::kStepBeforeFirst));
    ASSERT_TRUE(t.Drop(c.drop));
    EXPECT_EQ(t.Size(), 4);
    EXPECT_EQ(t.GetCursorPos(), c.position) << c.current << "/" << c.drop;
    EXPECT_EQ(Name(t), c.name) << c.current << "/" << c.drop;
  }
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  EXPECT_FALSE(t.Drop(5));
  EXPECT_FALSE(t.Drop(-1));
  ASSERT_TRUE(t.Step(0, DbDescription::kStepBeforeFirst));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.Drop(0));
  EXPECT_EQ(t.GetCursorPos(), -1);
  EXPECT_EQ(Name(t), "");
}

TEST_F(StoreTabTest, DroppingAtEitherEndOrManyAtOnceFollowsTheCurrentRecord) {
  // Store: d a c b e, the current record c.
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  ASSERT_TRUE(t.Step(2, DbDescription::kStepBeforeFirst));
  struct Step {
    bool last;  // the last record goes, else the first
    int position;
    const char* name;
  };
  for (const Step& s : {Step{false, 1, "c"}, Step{true, 1, "c"}, Step{false, 0, "c"},
                        Step{true, 0, "c"}, Step{false, -1, ""}}) {
    ASSERT_TRUE(t.Drop(s.last ? t.Size() - 1 : 0));
    EXPECT_EQ(t.GetCursorPos(), s.position) << t.Size();
    EXPECT_EQ(Name(t), s.name) << t.Size();
  }
  EXPECT_EQ(t.Size(), 0);

  // Enough matches to leave in one pass: ten of fifteen, the current one among them.
  for (int i = 0; i < 10; ++i) AddPart(10 + i, "z", 2, 0, 9);
  TqlStoreTab many(nullptr, &db_, "item", "it", false);
  LoadAll(many);
  ASSERT_TRUE(many.Step(
      7, DbDescription::kStepBeforeFirst));  // the third z, with two more records of z before it
  many.LocateAndDropAll("NAME", "z", 0);
  EXPECT_EQ(Column(many, "NAME"), (std::vector<std::string>{"d", "a", "c", "b", "e"}));
  EXPECT_EQ(many.GetCursorPos(), 4);  // the place of the records left: the new last one
  EXPECT_EQ(Name(many), "e");
}

TEST_F(StoreTabTest, LoadFilterKeepsOnlyTheRowsItPasses) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  const FIELD_ENTRY_S name = db_.GetFldEntry("ITEM", "NAME");
  const int offset = db_.GetFldOffset("ITEM", "NAME");
  t.SetLoadFilter([&](const uint8_t* row) {
    const std::string text = db_.Tql2Str(name, row + offset);
    return text == "b" || text == "d";
  });
  LoadAll(t);  // d a c b e
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"d", "b"}));
  ASSERT_TRUE(t.Fetch());
  EXPECT_EQ(Name(t), "d");
  t.SetLoadFilter({});
  LoadAll(t);
  EXPECT_EQ(t.Size(), 5);
}

TEST_F(StoreTabTest, LocateAndDropAllDropsEveryMatchFromStart) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  ASSERT_TRUE(t.Step(4, DbDescription::kStepBeforeFirst));  // on e
  t.LocateAndDropAll("SCORE", "5", 1);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"d", "a", "b", "e"}));
  EXPECT_EQ(t.GetCursorPos(), 3);
  EXPECT_EQ(Name(t), "e");
  t.LocateAndDropAll("SCORE", "5", 0);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"a", "b", "e"}));
  EXPECT_EQ(t.LocateAndDrop("NAME", "q", 0), -1);
  EXPECT_EQ(t.Size(), 3);
}

TEST_F(StoreTabTest, OrderByIsStableAscendingAndExactlyReversedDescending) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  t.SetGroupMode(false);
  LoadAll(t);
  t.OrderBy("score", false, false);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"e", "a", "b", "d", "c"}));
  EXPECT_EQ(t.Order(), "SCORE");
  t.OrderBy("SCORE", true, false);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"c", "d", "b", "a", "e"}));
  t.OrderBy("NAME", true, false);
  EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
}

TEST_F(StoreTabTest, OrderByKeepsTheRecordWithOptionTwoAndTheNumberWithout) {
  for (bool keep : {false, true}) {
    TqlStoreTab t(nullptr, &db_, "item", "it", false);
    if (keep) db_.AddTableOption("ITEM", ttoKeepPosition);
    LoadAll(t);
    ASSERT_TRUE(t.Step(0, DbDescription::kStepBeforeFirst));  // on d
    t.OrderBy("NAME", false, true);
    EXPECT_EQ(Column(t, "NAME"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Without the option the position keeps its number and the buffer shows what is there now.
    EXPECT_EQ(t.GetCursorPos(), keep ? 3 : 0);
    EXPECT_EQ(Name(t), keep ? "d" : "a");
  }
}

TEST_F(StoreTabTest, AggregatesOverTheCurrentList) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  struct Case {
    unsigned char operation;
    const char* field;
    const char* empty;
    const char* full;
  };
  const Case cases[] = {
      {DbDescription::kAggCount, "SCORE", "0", "5"}, {DbDescription::kAggSum, "SCORE", "0", "4"},
      {DbDescription::kAggAvg, "SCORE", "0", "0.8"}, {DbDescription::kAggMax, "SCORE", "", "5"},
      {DbDescription::kAggMin, "SCORE", "", "-7"},   {DbDescription::kAggMax, "NAME", "", "e"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.DoAggregate(c.field, c.operation), c.empty);
  LoadAll(t);
  ASSERT_TRUE(t.Step(1, DbDescription::kStepBeforeFirst));
  for (const Case& c : cases) EXPECT_EQ(t.DoAggregate(c.field, c.operation), c.full);
  EXPECT_EQ(Name(t), "a");  // back on its record
  t.LocateAndDropAll("SCORE", "5", 0);
  t.LocateAndDropAll("SCORE", "3", 0);
  EXPECT_EQ(t.DoAggregate("SCORE", DbDescription::kAggMax), "-2");  // of -2 and -7
  StringVector args;
  KavErrPos pos;
  EXPECT_EQ(CodeOf([&] { t.DoAggregate("SCORE", 5); }, &args, &pos), kDbErrNoSummable);
  EXPECT_EQ(args, StringVector("IT"));
  EXPECT_EQ(pos.procedure, "TqlStoreTab::_DoAggregate");
  EXPECT_EQ(pos.line, 1273);
}

TEST_F(StoreTabTest, ACopyKeepsItsOwnStoreOrderAndFilters) {
  TqlStoreTab t(nullptr, &db_, "item", "it", false);
  LoadAll(t);
  t.OrderBy("NAME", true, true);
  t.SetRelFilter({{"NAME", "x"}});
  TqlStoreTab copy(t);
  EXPECT_STREQ(copy.GetAlias(), "IT");
  EXPECT_EQ(Column(copy, "NAME"), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  EXPECT_EQ(copy.Order(), "NAME");
  EXPECT_EQ(copy.GetRelFilter(), t.GetRelFilter());
  copy.Drop(0);
  EXPECT_EQ(t.Size(), 5);
}

}  // namespace
}  // namespace storetest
