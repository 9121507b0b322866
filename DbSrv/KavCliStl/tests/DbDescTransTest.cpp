// Transactions, counts, next ids and bookmarks of the record engine against the real client
// library.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

// Stands in for pfGetCount: it reports success with a count of -3.
int32_t NegativeCount(int32_t, int32_t, int32_t, int32_t* count) {
  *count = -3;
  return 0;
}
// Stands in for pfBookmarkCreate and always refuses with 10057.
int32_t RefusedBookmark(int32_t, int32_t, int32_t, int32_t*) { return 10057; }

using TransTest = EngineDb;

TEST_F(TransTest, ASecondBeginFailsOrRaisesWhenStrict) {
  ASSERT_TRUE(db_.TransactionBegin("t1", true));
  // Without strict mode a second begin returns false. In strict mode it raises with the
  // transaction's name.
  EXPECT_FALSE(db_.TransactionBegin("t2", false));
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.TransactionBegin("t3", true); }, &args), kDbLibTransactionActive);
  EXPECT_EQ(args, StringVector("t3"));
  // The transaction is the handle's: a copy of the description, and another tablespace, share it.
  DbDescription copy(db_);
  EXPECT_FALSE(copy.TransactionBegin("t4", false));
  EXPECT_FALSE(sys_.TransactionBegin("t5", false));
  db_.TransactionEnd(true);
  // Once the first transaction ends, a new one can begin on the same handle.
  EXPECT_TRUE(db_.TransactionBegin("t6", true));
  db_.TransactionEnd(false);
}

TEST_F(TransTest, RollbackTakesBackRecordsAndBlobs) {
  AddItem(1, "kept");
  ASSERT_TRUE(db_.TransactionBegin("edit", true));
  AddItem(2, "gone");
  db_.ClearRecBuffer("DOC");
  Set("DOC", "DID", 1);
  // BODY is set to -1 before WriteLob creates its blob.
  Set("DOC", "BODY", -1);
  ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "text", 4, true));
  const int blob = GetInt("DOC", "BODY");
  db_.Append("DOC");
  EXPECT_EQ(db_.GetRecCount("ITEM"), 2);
  db_.TransactionEnd(false);

  // Rolling back removes item 2, the DOC record and the blob written inside the transaction.
  EXPECT_EQ(db_.GetRecCount("ITEM"), 1);
  EXPECT_EQ(db_.GetRecCount("DOC"), 0);
  void* data = nullptr;
  int length = 0;
  EXPECT_FALSE(db_.ReadLob(blob, &data, &length));

  ASSERT_TRUE(db_.TransactionBegin("edit", true));
  AddItem(3, "committed");
  db_.TransactionEnd(true);
  // A committed transaction keeps its record, so the count goes from 1 to 2.
  EXPECT_EQ(db_.GetRecCount("ITEM"), 2);
}

TEST_F(TransTest, CountsComeFromTheServerAndAreChecked) {
  EXPECT_EQ(db_.GetRecCount("ITEM"), 0);
  AddItem(1, "a");
  AddItem(2, "b");
  // The row list is emptied first, so the count can only come from the server.
  db_.ClearBuffer("ITEM");
  EXPECT_EQ(db_.GetRecCount("item"), 2);
  EXPECT_EQ(CodeOf([&] { db_.GetRecCount("nosuch"); }), kDbErrTable);
  SlotSwap swap(fncLoader.pfGetCount, &NegativeCount);
  // A negative count from the server is refused with kDbLibServerError.
  EXPECT_EQ(CodeOf([&] { db_.GetRecCount("ITEM"); }), kDbLibServerError);
}

TEST_F(TransTest, NextIdsComeFromTheServersSequences) {
  // The sequence row is written through the system tablespace.
  sys_.ClearRecBuffer("SEQUENCIES");
  TqlFld(&sys_, "SEQUENCIES", "SEQ_NAME", false) = "ENGINE_ITEM_NextID";
  TqlFld(&sys_, "SEQUENCIES", "SEQ_ID", false) = 100;
  TqlFld(&sys_, "SEQUENCIES", "SEQ_STEP", false) = 5;
  sys_.Append("SEQUENCIES");
  // Worked sequence: start 100, step 5, so the first call gives 100 and the next 105. The name
  // matches without case.
  EXPECT_EQ(db_.GetNextId("ENGINE_ITEM_NextID"), 100);
  EXPECT_EQ(db_.GetNextId("engine_item_nextid"), 105);
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.GetNextId("NOSUCH"); }, &args), 10061);
  EXPECT_EQ(args, StringVector("NOSUCH"));
}

TEST_F(TransTest, BookmarksKeepAServerPosition) {
  AddItem(1, "a");
  AddItem(2, "b");
  AddItem(3, "c");
  db_.SetIndex("ITEM", "ID");
  // First then Next puts the server position on ID 2, which the bookmark records.
  ASSERT_TRUE(db_.Go(DbDescription::kGoFirst, "ITEM"));
  ASSERT_TRUE(db_.Go(DbDescription::kGoNext, "ITEM"));
  int mark = 0;
  ASSERT_EQ(db_.CreateBookmark(&mark, "ITEM"), 0);
  EXPECT_NE(mark, -1);
  ASSERT_TRUE(db_.Go(DbDescription::kGoLast, "ITEM"));
  // Operation 1 returns to the bookmarked record, and ReRead then loads ID 2 into the buffer.
  EXPECT_EQ(db_.BookmarkOperation(mark, 1), 0);
  ASSERT_TRUE(db_.ReRead("ITEM", true));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);
  ASSERT_TRUE(db_.Go(DbDescription::kGoFirst, "ITEM"));
  EXPECT_EQ(db_.BookmarkOperation(mark, 0), 0);  // now on the first record
  ASSERT_TRUE(db_.Go(DbDescription::kGoLast, "ITEM"));
  EXPECT_EQ(db_.BookmarkOperation(mark, 1), 0);
  ASSERT_TRUE(db_.Go(DbDescription::kGoCurrent, "ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);
  // An unknown operation is returned as a code, not raised.
  EXPECT_EQ(db_.BookmarkOperation(mark, 7), 10029);  // codes are returned, not raised
  EXPECT_EQ(db_.DropBookmark(mark), 0);
  // A bookmark dropped a second time gives a nonzero code.
  EXPECT_NE(db_.DropBookmark(mark), 0);

  int other = 5;
  EXPECT_EQ(CodeOf([&] { db_.CreateBookmark(&other, "nosuch"); }), kDbErrTable);
  // On an unknown table the output id is set to -1 before the error is raised.
  EXPECT_EQ(other, -1);
  other = 5;
  SlotSwap swap(fncLoader.pfBookmarkCreate, &RefusedBookmark);
  EXPECT_EQ(db_.CreateBookmark(&other, "ITEM"), 10057);
  // A refused create returns the server's code and also leaves -1 in the output.
  EXPECT_EQ(other, -1);
}

}  // namespace
}  // namespace enginetest
