// Record locks, the lock list, data items, server cursors and description files of the record
// engine against the real client library.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

using ServerExtTest = EngineDb;

TEST_F(ServerExtTest, ALockHeldByAnotherHandleIsAnOutcomeNamingItsHolder) {
  DbDescription other;
  Open(NewHandle(), other, kEngineDbId, "ENGINE");
  std::vector<LOCK_ENTRY_S> locks(1);  // not emptied by GetLockList
  // No lock is held yet, so the list keeps its one prior entry.
  db_.GetLockList(locks);
  EXPECT_EQ(locks.size(), 1u);

  std::string holder = "unchanged";
  // The table name is matched without case. Success leaves the holder text alone.
  ASSERT_TRUE(db_.LockRecord("item", 5, &holder));
  EXPECT_EQ(holder, "unchanged");
  // A second handle is refused, and the holder receives the name of the handle that owns the lock.
  EXPECT_FALSE(other.LockRecord("ITEM", 5, &holder));
  EXPECT_EQ(holder, "TESTER");
  EXPECT_TRUE(other.LockRecord("ITEM", 6, nullptr));
  // Only the owning handle can unlock record 5.
  EXPECT_FALSE(other.UnlockRecord("ITEM", 5));
  db_.GetLockList(locks);
  // The list grows from 1 to 3: the prior entry plus the locks on records 5 and 6, both appended.
  EXPECT_EQ(locks.size(), 3u);

  EXPECT_TRUE(db_.UnlockRecord("ITEM", 5));
  // Record 5 is free after its unlock, and record 6 is still held by the other handle.
  EXPECT_FALSE(db_.WhoMadeLock("ITEM", 5, &holder));
  EXPECT_TRUE(db_.WhoMadeLock("ITEM", 6, &holder));
  StringVector args;
  // The table name comes back unchanged as the error's only argument.
  EXPECT_EQ(CodeOf([&] { db_.LockRecord("nincs", 1, &holder); }, &args), 10012);
  EXPECT_EQ(args, StringVector("nincs"));

  // For the rest of the test the pfFreePtr slot is empty. GetLockList then raises 10038 and names
  // the slot.
  SlotSwap unbound(fncLoader.pfFreePtr, FncLoader::TFreePtr{});
  EXPECT_EQ(CodeOf([&] { db_.GetLockList(locks); }, &args), 10038);
  EXPECT_EQ(args, StringVector("pfFreePtr"));
}

TEST_F(ServerExtTest, DataItemsGiveBackTheNewIdAndTheirWholeBlock) {
  int item = 0;
  // Both writes go to block 7. The second passes kEngineDbId where the first passes -1, and both
  // come back in one read.
  ASSERT_EQ(db_.WriteFileBlob(&item, 7, 42, 1, -1), 0);
  EXPECT_GT(item, 0);
  int second = 0;
  ASSERT_EQ(db_.WriteFileBlob(&second, 7, 43, 1, kEngineDbId), 0);

  // The three 0xFF bytes show that ReadFileBlob resizes the vector to the block. Two {int32 id,
  // int32 value} pairs make 16 bytes.
  std::vector<uint8_t> out(3, 0xFF);
  ASSERT_EQ(db_.ReadFileBlob(0, 7, out, 1, -1), 0);
  ASSERT_EQ(out.size(), 16u);  // {id, value} twice: the whole block, whatever its size
  int32_t pair[4];
  std::memcpy(pair, out.data(), sizeof pair);
  EXPECT_EQ(pair[0], item);
  EXPECT_EQ(pair[1], 42);
  EXPECT_EQ(pair[3], 43);

  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.ReadFileBlob(0, 99, out, 1, -1); }), kDbLibNotFound);
  // With 2 as the fourth argument both read and write raise 2003. The read's argument is the text
  // "-1".
  EXPECT_EQ(CodeOf([&] { db_.ReadFileBlob(0, 7, out, 2, -1); }, &args), 2003);
  EXPECT_EQ(args, StringVector("-1"));
  EXPECT_EQ(CodeOf([&] { db_.WriteFileBlob(&item, 7, 1, 2, -1); }), 2003);
}

TEST_F(ServerExtTest, CursorStepsLoadTheRowListAndTheWorkBuffer) {
  // The cursor is created after item 1 is added, yet items added later are still reached by it.
  AddItem(1, "one");  // leaves item 1 in the work buffer
  int cursor = 0;
  // The cursor is ordered by grp, and the table name may be lower case.
  ASSERT_EQ(db_.CreateCursor(&cursor, "item", "grp"), 0);
  EXPECT_GT(cursor, 0);
  ASSERT_TRUE(db_.CursorOperation(cursor, "ITEM", 0));
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);
  AddItem(3, "three", 2);
  AddItem(2, "two", 1);
  // Operation 2 moves to the next record by grp: item 2 (grp 1) comes after item 1 (grp 0). Only
  // that row is left in the row list.
  ASSERT_TRUE(db_.CursorOperation(cursor, "ITEM", 2));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);  // grp order: 1 (grp 0), 2 (grp 1), 3
  EXPECT_EQ(Ids(), (std::vector<int>{2}));
  EXPECT_TRUE(db_.CursorOperation(cursor, "ITEM", 3));
  EXPECT_EQ(GetInt("ITEM", "ID"), 3);
  // At the end the step returns false and leaves both the buffer and the list as they were.
  EXPECT_FALSE(db_.CursorOperation(cursor, "ITEM", 2));  // past the end: nothing changes
  EXPECT_EQ(GetInt("ITEM", "ID"), 3);
  EXPECT_EQ(db_.Size("ITEM"), 1);

  int empty = 0;
  // An empty field name is accepted.
  ASSERT_EQ(db_.CreateCursor(&empty, "PLAIN", ""), 0);
  db_.SetFieldValue("9", "PLAIN", "CODE");
  // On an empty table, operation 0 fails, zeroes the work buffer (CODE 9 becomes 0) and empties
  // the list.
  EXPECT_FALSE(db_.CursorOperation(empty, "PLAIN", 0));
  EXPECT_EQ(Get("PLAIN", "CODE"), "0");
  EXPECT_EQ(db_.Size("PLAIN"), 0);

  EXPECT_EQ(db_.DropCursor(cursor), 0);
  // A dropped cursor id raises 10060.
  EXPECT_EQ(CodeOf([&] { db_.CursorOperation(cursor, "ITEM", 0); }), 10060);
  StringVector args;
  int bad = 0;
  // An unknown field raises 2003 with the table and field, and the cursor id is set to -1.
  EXPECT_EQ(CodeOf([&] { db_.CreateCursor(&bad, "ITEM", "nincs"); }, &args), 2003);
  EXPECT_EQ(args, (StringVector() << "ITEM"
                                  << "nincs"));
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(CodeOf([&] { db_.CreateCursor(&bad, "nincs", ""); }), 2002);
}

TEST_F(ServerExtTest, AWrittenDescriptionIsAcceptedByTheEngineAndReadsBackEqual) {
  // The ENGINE dictionary under another name, written by the client and created from the file.
  void* block = nullptr;
  int32_t bytes = 0;
  // The block is allocated by the client library, so it goes back through pfFreePtr once
  // LoadDictionary has read it.
  ASSERT_EQ(fncLoader.pfGetDbDescription(h_, kEngineDbId, &block, &bytes), 0);
  DbDescription copy;
  copy.LoadDictionary(static_cast<const char*>(block), bytes, "MASOLAT", 0);
  fncLoader.pfFreePtr(block);
  ASSERT_EQ(copy.GetFileEntries().size(), 1u);
  EXPECT_EQ(copy.GetFileEntries()[0].bytes[51], 'd');
  // The trailing slash makes the test directory the prefix of the written file.
  ASSERT_EQ(copy.WriteDescriptionFile((dir_ + "/").c_str()), 0);
  ASSERT_EQ(fncLoader.pfCreateTablespace(h_, "MASOLAT"), 0);

  DbDescription created;
  // The new tablespace is opened under the next id. Its dictionary must match the copy in record
  // names, field names and saved form.
  Open(h_, created, kEngineDbId + 1, "MASOLAT");
  const DbStruct& a = copy.GetDbStruct();
  const DbStruct& b = created.GetDbStruct();
  EXPECT_EQ(b.RecNames(), a.RecNames());
  EXPECT_EQ(b.FldNames(), a.FldNames());
  std::string savedA, savedB;
  ASSERT_TRUE(a.Save(savedA));
  ASSERT_TRUE(b.Save(savedB));
  EXPECT_EQ(savedA, savedB);
}

}  // namespace
}  // namespace enginetest
