// Navigation, keys, find, select and locate of the record engine against the real client library.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

// Adds two helpers to EngineDb's ITEM and PLAIN tables: numbered items with names and groups, and
// a test of whether a table's work buffer is all zero.
class NavTest : public EngineDb {
 protected:
  // Items 1..n with names a, b, c, ... in groups 1, 1, 2, 2, ...
  void AddItems(int n) {
    // For i = 1..6, 'a' + i - 1 gives the names a to f, and (i + 1) / 2 gives the groups 1, 1, 2,
    // 2, 3, 3.
    for (int i = 1; i <= n; ++i)
      AddItem(i, std::string(1, static_cast<char>('a' + i - 1)), (i + 1) / 2);
  }
  bool BufferIsZero(const std::string& table) {
    // GetRecBuffer hands back an array holding the table's work buffer, which this helper releases
    // with delete[].
    void* copy = nullptr;
    db_.GetRecBuffer(&copy, table);
    auto* bytes = static_cast<uint8_t*>(copy);
    // The buffer is recordLength minus dataOffset bytes long. For example, a 14-byte record with a
    // 4-byte offset gives 10.
    const int length = db_.GetRecEntry(db_.GetRecType(table)).recordLength -
                       db_.GetRecEntry(db_.GetRecType(table)).dataOffset;
    bool zero = true;
    for (int i = 0; i < length; ++i) zero = zero && bytes[i] == 0;
    delete[] bytes;
    return zero;
  }
};

// On an empty list each direction tried, 4 and 9 included, returns false instead of throwing. It
// also zero-fills the buffer that had ID 77 set and leaves the cursor at -1.
TEST_F(NavTest, StepOnAnEmptyListFailsForEveryDirectionAndZeroFillsTheBuffer) {
  for (uint8_t direction : {0, 1, 2, 3, 4, 5, 9}) {
    Set("ITEM", "ID", 77);
    EXPECT_FALSE(db_.Step(direction, "ITEM")) << int(direction);
    EXPECT_TRUE(BufferIsZero("ITEM")) << int(direction);
    EXPECT_EQ(db_.GetCursorPos("ITEM"), -1);
  }
}

TEST_F(NavTest, StepMovesThroughTheRowListAndRefusesUnknownDirections) {
  AddItems(3);
  // kStepBeforeFirst leaves the cursor at -1 with a zeroed buffer, so the first forward step lands
  // on row 0.
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), -1);
  EXPECT_TRUE(BufferIsZero("ITEM"));
  // Each case steps from where the previous one stopped. From the cases, 0 goes to the first row,
  // 1 moves back, 2 moves forward, 3 goes to the last row and 5 goes before the first. A failed
  // step keeps the index but zero-fills the buffer.
  struct Case {
    uint8_t direction;
    bool result;
    int position;
    int id;  // in the work buffer; 0 for zero-filled
  } cases[] = {
      {1, false, -1, 0},  // previous before the first row
      {2, true, 0, 1},   {2, true, 1, 2},  {1, true, 0, 1},
      {1, false, 0, 0},  // previous at the first row: index kept, buffer zero-filled
      {3, true, 2, 3},   {2, false, 2, 0},  // next on the last row
      {0, true, 0, 1},   {5, true, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_.Step(c.direction, "ITEM"), c.result) << int(c.direction);
    EXPECT_EQ(db_.GetCursorPos("ITEM"), c.position) << int(c.direction);
    EXPECT_EQ(GetInt("ITEM", "ID"), c.id) << int(c.direction);
  }
  // On a non-empty list, 4, 6 and 255 throw kDbErrDirection naming the table. An unknown table
  // throws kDbErrTable.
  for (uint8_t bad : {4, 6, 255}) {
    StringVector args;
    EXPECT_EQ(CodeOf([&] { db_.Step(bad, "ITEM"); }, &args), kDbErrDirection);
    EXPECT_EQ(args, StringVector("ITEM"));
  }
  EXPECT_EQ(CodeOf([&] { db_.Step(0, "nosuch"); }), kDbErrTable);
}

// Fetch keeps advancing past the end: the cursor goes to 3 and then 4 with the buffer zeroed. Yet
// a previous-step from 4 lands on index 2, the last row, and loads ID 3.
TEST_F(NavTest, FetchWalksTheRowsAndStepBackFromPastTheEndGivesTheLastRow) {
  AddItems(3);
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepBeforeFirst));
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(db_.Fetch("ITEM"));
    EXPECT_EQ(GetInt("ITEM", "ID"), id);
  }
  EXPECT_FALSE(db_.Fetch("ITEM"));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 3);
  EXPECT_FALSE(db_.Fetch("ITEM"));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 4);
  EXPECT_TRUE(BufferIsZero("ITEM"));

  ASSERT_TRUE(db_.Step(DbDescription::kStepPrev, "ITEM"));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 2);
  EXPECT_EQ(GetInt("ITEM", "ID"), 3);
}

// Positions run from -1 to Size - 1, so 2 is refused for two rows, and -1 zeroes the buffer.
// Refused calls leave the cursor on row 1.
TEST_F(NavTest, SetCursorPosChecksTheRange) {
  AddItems(2);
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepFirst));
  EXPECT_TRUE(db_.SetCursorPos("ITEM", 1));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
  EXPECT_FALSE(db_.SetCursorPos("ITEM", 2));
  EXPECT_FALSE(db_.SetCursorPos("nosuch", -2));  // no lookup below -1
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 1);
  EXPECT_TRUE(db_.SetCursorPos("ITEM", -1));
  EXPECT_TRUE(BufferIsZero("ITEM"));
}

// Go reads the server's records, not the list. The list holds just the record read, so Size stays
// 1. An empty table empties both the list and the buffer. Going past the last record returns false
// and changes nothing. ReRead puts the stored ID 2 back over the edited 99.
TEST_F(NavTest, GoReadsTheServersRecordsInKeyOrder) {
  EXPECT_EQ(CodeOf([&] { db_.Go(7, "ITEM"); }), kDbErrDirection);
  Set("ITEM", "ID", 5);
  EXPECT_FALSE(db_.Go(DbDescription::kGoFirst, "ITEM"));  // empty table: list and buffer emptied
  EXPECT_TRUE(BufferIsZero("ITEM"));
  EXPECT_EQ(db_.Size("ITEM"), 0);

  AddItem(2, "b");
  AddItem(1, "a");
  // Items were added as 2 and then 1, so getting 1 first shows that Go follows the ID index.
  db_.SetIndex("ITEM", "ID");
  ASSERT_TRUE(db_.Go(DbDescription::kGoFirst, "ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);
  EXPECT_EQ(db_.Size("ITEM"), 1);
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 0);
  ASSERT_TRUE(db_.Go(DbDescription::kGoNext, "ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
  EXPECT_FALSE(db_.Go(DbDescription::kGoNext, "ITEM"));  // past the last: nothing changes
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
  EXPECT_EQ(db_.Size("ITEM"), 1);
  ASSERT_TRUE(db_.Go(DbDescription::kGoCurrent, "ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
  Set("ITEM", "ID", 99);
  ASSERT_TRUE(db_.ReRead("ITEM", true));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
}

// SetIndex upper-cases the name. A non-key field throws kDbErrNotIndex, with the field second
// among the arguments, and keeps the previous index, while an unknown field throws kDbErrField.
// SetPrimaryIndex returns false for PLAIN and leaves it with no index.
TEST_F(NavTest, SetIndexRefusesNonKeysAndEmptyMeansNoKey) {
  db_.SetIndex("item", "name");
  EXPECT_EQ(db_.GetIndex("ITEM"), "NAME");
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.SetIndex("ITEM", "SCORE"); }, &args), kDbErrNotIndex);
  EXPECT_EQ(args[1], "SCORE");
  EXPECT_EQ(db_.GetIndex("ITEM"), "NAME");
  EXPECT_EQ(CodeOf([&] { db_.SetIndex("ITEM", "NOPE"); }), kDbErrField);
  db_.SetIndex("ITEM", "");
  EXPECT_EQ(db_.GetIndex("ITEM"), "");
  EXPECT_TRUE(db_.SetPrimaryIndex("ITEM"));
  EXPECT_EQ(db_.GetIndex("ITEM"), "ID");
  EXPECT_FALSE(db_.SetPrimaryIndex("PLAIN"));
  EXPECT_EQ(db_.GetIndex("PLAIN"), "");
}

// A failed Find always empties the list. The work buffer is zeroed only while ttoClearOnFailedFind
// is set; otherwise the searched-for ID 42 stays in it.
TEST_F(NavTest, FailedFindEmptiesTheListAndClearsTheBufferOnlyWithOption5) {
  AddItems(2);
  for (bool option5 : {true, false}) {
    SCOPED_TRACE(option5);
    if (option5)
      db_.AddTableOption("ITEM", ttoClearOnFailedFind);
    else
      db_.DelTableOption("ITEM", ttoClearOnFailedFind);
    ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepFirst));
    Set("ITEM", "ID", 42);
    EXPECT_FALSE(db_.Find("ITEM", "ID"));
    EXPECT_EQ(db_.Size("ITEM"), 0);
    EXPECT_EQ(GetInt("ITEM", "ID"), option5 ? 0 : 42);
  }
  Set("ITEM", "ID", 2);
  ASSERT_TRUE(db_.Find("ITEM"));
  EXPECT_EQ(db_.Size("ITEM"), 1);
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 0);
  EXPECT_EQ(Get("ITEM", "NAME"), "b");
}

// The Add_ forms collect the matches into the list but leave the work buffer holding only the key
// value. Plain Find and FindNext load each match into the buffer instead.
TEST_F(NavTest, AddFindAndFindNextCollectRowsWithoutTouchingTheBuffer) {
  AddItem(1, "x", 7);
  AddItem(2, "y", 7);
  AddItem(3, "z", 8);
  db_.ClearRecBuffer("ITEM");
  Set("ITEM", "GRP", 7);
  ASSERT_TRUE(db_.Add_Find("ITEM", "GRP"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 0);  // the work buffer still holds only the key value
  ASSERT_TRUE(db_.Add_FindNext("ITEM"));
  EXPECT_FALSE(db_.Add_FindNext("ITEM"));  // a failed adding find empties the list too
  EXPECT_EQ(db_.Size("ITEM"), 0);
  EXPECT_EQ(GetInt("ITEM", "GRP"), 7);

  ASSERT_TRUE(db_.Find("ITEM", "GRP"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);
  ASSERT_TRUE(db_.FindNext("ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
}

// Add_Select appends its matches to the list. Add_SelectGe and Add_SelectLe replace it, as the ids
// 5, 6 and then 1, 2 show.
TEST_F(NavTest, AddingSelectsKeepEarlierRowsExceptGeLeAndBetween) {
  AddItems(6);  // groups 1 1 2 2 3 3
  Set("ITEM", "GRP", 1);
  ASSERT_TRUE(db_.Select("ITEM", "GRP", DbDescription::kStepFirst));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  Set("ITEM", "GRP", 3);
  ASSERT_TRUE(db_.Add_Select("ITEM", "GRP"));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 5, 6}));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 0);  // where the replacing select left it

  Set("ITEM", "GRP", 3);
  ASSERT_TRUE(db_.Add_SelectGe("ITEM", "GRP"));
  EXPECT_EQ(Ids(), (std::vector<int>{5, 6}));
  Set("ITEM", "GRP", 1);
  ASSERT_TRUE(db_.Add_SelectLe("ITEM", "GRP"));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));

  Set("ITEM", "GRP", 9);
  EXPECT_FALSE(db_.Add_Select("ITEM", "GRP"));  // nothing found: an adding select keeps the list
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  // An adding select with no match keeps the list, but a plain Select with no match empties it and
  // zeroes the buffer.
  EXPECT_FALSE(db_.Select("ITEM", "GRP", 0));
  EXPECT_EQ(db_.Size("ITEM"), 0);
  EXPECT_TRUE(BufferIsZero("ITEM"));

  Set("ITEM", "GRP", 2);
  ASSERT_TRUE(db_.SelectGe("ITEM", "GRP", DbDescription::kStepLast));
  EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(GetInt("ITEM", "ID"), 6);
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.SelectGe("ITEM", "", 0); }, &args), kDbErrField);
  // GRP still holds 2 from the SelectGe, so the replaced list is items 3 and 4.
  EXPECT_EQ(CodeOf([&] { db_.Select("ITEM", "GRP", 4); }), kDbErrDirection);
  EXPECT_EQ(db_.Size("ITEM"), 2);  // the list was replaced before the direction was refused
}

// SelectOr selects every row whose GRP equals that of a row already in the list: items 1 and 5
// bring in groups 1 and 3. After ClearBuffer, an empty field name selects all six rows.
TEST_F(NavTest, SelectOrMatchesTheKeysHeldByTheList) {
  AddItems(6);
  Set("ITEM", "ID", 1);
  ASSERT_TRUE(db_.Find("ITEM", "ID"));
  Set("ITEM", "ID", 5);
  ASSERT_TRUE(db_.Add_Find("ITEM"));
  ASSERT_TRUE(db_.SelectOr("ITEM", "GRP", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 5, 6}));
  db_.ClearBuffer("ITEM");
  EXPECT_FALSE(db_.SelectOr("ITEM", "GRP", 0));  // no key to match
  ASSERT_TRUE(db_.SelectOr("ITEM", "", 0));
  EXPECT_EQ(db_.Size("ITEM"), 6);
}

// SelectNe keeps the rows whose key differs from the buffer's. When every row matches, it still
// returns true with an empty list. On DAY it throws kDbErrFieldOperation.
TEST_F(NavTest, SelectNeKeepsTheRowsWhoseKeyDiffers) {
  AddItems(4);  // groups 1 1 2 2
  Set("ITEM", "GRP", 1);
  ASSERT_TRUE(db_.SelectNe("ITEM", "GRP", DbDescription::kStepFirst));
  EXPECT_EQ(Ids(), (std::vector<int>{3, 4}));
  EXPECT_EQ(GetInt("ITEM", "ID"), 3);

  db_.ClearBuffer("PLAIN");
  for (int i = 0; i < 2; ++i) {
    Set("PLAIN", "CODE", 5);
    // Each Append adds the work buffer as a new PLAIN row, so both rows get CODE 5.
    db_.Append("PLAIN");
  }
  ASSERT_TRUE(db_.SelectNe("PLAIN", "CODE", 0));  // every row has the key value
  EXPECT_EQ(db_.Size("PLAIN"), 0);

  Set("ITEM", "DAY", 20240101);
  EXPECT_EQ(CodeOf([&] { db_.SelectNe("ITEM", "DAY", 0); }), kDbErrFieldOperation);
}

// The lower bound comes from the list's first row and the upper bound from its second. With only
// item 2 listed, the call throws kDbErrMissingFieldValue with table and field and keeps the list.
// With items 2 and 4 it selects 2, 3 and 4 and leaves the cursor at -1.
TEST_F(NavTest, SelectBetweenTakesItsBoundsFromTheFirstTwoRows) {
  AddItems(6);
  Set("ITEM", "ID", 2);
  ASSERT_TRUE(db_.Find("ITEM", "ID"));
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.SelectBetween("ITEM", "ID", 0); }, &args), kDbErrMissingFieldValue);
  EXPECT_EQ(args, (StringVector() << "ITEM"
                                  << "ID"));
  EXPECT_EQ(Ids(), std::vector<int>{2});

  Set("ITEM", "ID", 4);
  ASSERT_TRUE(db_.Add_Find("ITEM"));
  ASSERT_TRUE(db_.SelectBetween("ITEM", "ID", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(db_.GetCursorPos("ITEM"), -1);
}

// The library's own block with a byte count that does not fit it.
FncLoader::TGetAllRec g_realGetAllRec = nullptr;
int32_t g_skew = 0;
// Calls the library's function and, on success, rewrites the byte count: a negative skew becomes
// the count itself, and a positive one is subtracted from the real count.
int32_t SkewedGetAllRec(int32_t h, int32_t id, int32_t type, int32_t* len, void** rows) {
  const int32_t rc = g_realGetAllRec(h, id, type, len, rows);
  if (rc == 0) *len = g_skew < 0 ? g_skew : *len - g_skew;
  return rc;
}

// The first Select of each round uses the real function, so the list is full before the failure.
// Both skews then make Select and SelectNe throw kDbLibBadRecordSize with the table and field. The
// list ends empty and the buffer zeroed.
TEST_F(NavTest, ARowBlockThatIsNotWholeRowsIsRefusedAndReleased) {
  AddItems(2);
  for (int32_t skew : {-1, 1}) {  // a negative count; one byte short of two rows
    ASSERT_TRUE(db_.Select("ITEM", "", 0));
    g_realGetAllRec = fncLoader.pfGetAllRec;
    g_skew = skew;
    SlotSwap swap(fncLoader.pfGetAllRec, &SkewedGetAllRec);
    StringVector args;
    EXPECT_EQ(CodeOf([&] { db_.Select("ITEM", "", 0); }, &args), kDbLibBadRecordSize);
    EXPECT_EQ(args, (StringVector() << "ITEM"
                                    << ""));
    EXPECT_EQ(db_.Size("ITEM"), 0);
    EXPECT_TRUE(BufferIsZero("ITEM"));
    Set("ITEM", "GRP", 1);
    EXPECT_EQ(CodeOf([&] { db_.SelectNe("ITEM", "GRP", 0); }), kDbLibBadRecordSize);
  }
}

// LocatePos searches the list from the given start and returns the matching row's index. It
// returns -1 when nothing matches from there on or the start is negative, and it puts the current
// row back in the buffer. Locate moves the cursor to the match instead. With several pairs all
// must match, so NAME b with GRP 2 finds only row 2.
TEST_F(NavTest, LocateFindsRowsByOneOrSeveralFields) {
  AddItem(1, "a", 1);
  AddItem(2, "b", 1);
  AddItem(3, "b", 2);
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepFirst));
  EXPECT_EQ(db_.LocatePos("ITEM", "NAME", "b", 0), 1);
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);  // the current row is back in the buffer
  EXPECT_EQ(db_.LocatePos("ITEM", "NAME", "b", 3), -1);
  EXPECT_EQ(db_.LocatePos("ITEM", "NAME", "b", -1), -1);
  EXPECT_EQ(db_.LocatePos("ITEM", {{"NAME", "b"}, {"GRP", "2"}}, 0), 2);
  EXPECT_TRUE(db_.Locate("ITEM", "NAME", "B", 0));  // text compares without case
  EXPECT_EQ(db_.GetCursorPos("ITEM"), 1);
  EXPECT_FALSE(db_.Locate("ITEM", "NAME", "q", 0));
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Clearing a slot in fncLoader makes the call throw kDbLibFunctionUnavailable with the slot's name
// as its only argument.
TEST_F(NavTest, AnUnboundFunctionRaises10038NamingItsSlot) {
  AddItems(2);
  {
    SlotSwap swap(fncLoader.pfFindRec, FncLoader::TFindRec{});
    StringVector args;
    EXPECT_EQ(CodeOf([&] { db_.Find("ITEM", "ID"); }, &args), kDbLibFunctionUnavailable);
    EXPECT_EQ(args, StringVector("pfFindRec"));
  }
  {
    // The equal select tests all three of its functions first, even the one it would not call.
    SlotSwap swap(fncLoader.pfGetAllRec, FncLoader::TGetAllRec{});
    StringVector args;
    Set("ITEM", "GRP", 1);
    EXPECT_EQ(CodeOf([&] { db_.Select("ITEM", "GRP", 0); }, &args), kDbLibFunctionUnavailable);
    EXPECT_EQ(args, StringVector("pfGetAllRec"));
  }
}

}  // namespace
}  // namespace enginetest
