// Writing records, editing the row list, blobs and the blob cache against the real client library.
// Faults are injected by putting a failing function into one slot of the binding.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"

namespace enginetest {
namespace {

// ---- injected faults ----

int32_t FailingRecordWrite(int32_t, int32_t, int32_t, int32_t, void**) { return 10006; }

int g_newBlobCalls = 0;
int g_newBlobFailAt = 0;  // the call that fails, counted from 1
FncLoader::TNewBlob g_realNewBlob = nullptr;
int32_t NewBlobFailingOnce(int32_t h, int32_t* id, int32_t bytes, const void* data) {
  if (++g_newBlobCalls == g_newBlobFailAt) return 10006;
  return g_realNewBlob(h, id, bytes, data);
}

std::vector<int32_t> g_delBlobIds;
FncLoader::TDelBlob g_realDelBlob = nullptr;
int32_t RecordingDelBlob(int32_t h, int32_t id) {
  g_delBlobIds.push_back(id);
  return g_realDelBlob(h, id);
}

int g_findBlobCalls = 0;
int32_t CountingFindBlob(int32_t, int32_t, int32_t*, void**) {
  ++g_findBlobCalls;
  return 10002;
}

class WriteTest : public EngineDb {
 protected:
  void AddItems(int n) {
    for (int i = 1; i <= n; ++i) AddItem(i, "n" + std::to_string(i), i);
  }
  // A doc record with the given blob texts ("" for none), stored and left in the work buffer.
  void AddDoc(int did, const std::string& body, const std::string& extra = "") {
    db_.ClearRecBuffer("DOC");
    Set("DOC", "DID", did);
    Set("DOC", "BODY", -1);
    Set("DOC", "EXTRA", -1);
    if (!body.empty()) {
      ASSERT_TRUE(db_.WriteLob("DOC", "BODY", body.c_str(), int(body.size()), true));
    }
    if (!extra.empty()) {
      ASSERT_TRUE(db_.WriteLob("DOC", "EXTRA", extra.c_str(), int(extra.size()), true));
    }
    db_.Append("DOC");
  }
  // The stored doc record into the work buffer, found by its id.
  void LoadDoc(DbDescription& d, int did) {
    d.ClearRecBuffer("DOC");
    TqlFld(&d, "DOC", "DID", false) = did;
    ASSERT_TRUE(d.Find("DOC", "DID"));
  }
  // A blob's bytes as text, "<none>" when the server has no such blob.
  std::string Blob(int id) {
    void* data = nullptr;
    int length = 0;
    if (!db_.ReadLob(id, &data, &length)) return "<none>";
    std::string text(static_cast<char*>(data), size_t(length));
    delete[] static_cast<uint8_t*>(data);
    return text;
  }
  int Field(const char* field) { return GetInt("DOC", field); }
};

TEST_F(WriteTest, AppendStoresTheRecordAndCopiesTheStoredImageBack) {
  Set("ITEM", "NOTE", "abcdefg");
  Set("ITEM", "NOTE", "ab");  // leaves "ab\0defg" in the bytes
  Set("ITEM", "ID", 1);
  db_.Append("ITEM");
  void* copy = nullptr;
  ASSERT_TRUE(db_.GetRecBuffer(&copy, "ITEM"));
  const int offset = 4;  // NOTE follows the 4-byte ID
  EXPECT_EQ(static_cast<uint8_t*>(copy)[offset + 3], 0) << "the stored image is the server's";
  delete[] static_cast<uint8_t*>(copy);
  EXPECT_EQ(db_.Size("ITEM"), 0);
  EXPECT_EQ(db_.GetRecCount("ITEM"), 1);
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.Append("ITEM"); }, &args), 10005);  // duplicate unique key
  EXPECT_EQ(args, StringVector("ITEM"));
}

TEST_F(WriteTest, UpdateAndDeleteByPrimaryKeyRestoreThePreviousKeyAlsoOnFailure) {
  AddItems(3);
  db_.AddTableOption("ITEM", ttoPrimaryKeyWrite);
  db_.SetIndex("ITEM", "NAME");
  Set("ITEM", "ID", 2);
  ASSERT_TRUE(db_.Find("ITEM", "ID"));
  db_.SetIndex("ITEM", "NAME");
  Set("ITEM", "NAME", "renamed");  // located by ID, so the name may change
  ASSERT_TRUE(db_.Update("ITEM", true));
  EXPECT_EQ(db_.GetIndex("ITEM"), "NAME");
  {
    SlotSwap swap(fncLoader.pfModRec, &FailingRecordWrite);
    EXPECT_EQ(CodeOf([&] { db_.Update("ITEM", false); }), 10006);
  }
  EXPECT_EQ(db_.GetIndex("ITEM"), "NAME");
  // The server's key is NAME again: a find by the key set finds by name.
  db_.ClearRecBuffer("ITEM");
  Set("ITEM", "NAME", "renamed");
  ASSERT_TRUE(db_.Find("ITEM"));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);

  Set("ITEM", "ID", 9);  // no such record
  EXPECT_FALSE(db_.Update("ITEM", false));
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.Delete("ITEM", true); }, &args), kDbLibNotFound);
  EXPECT_EQ(args, StringVector("ITEM"));
  Set("ITEM", "ID", 3);
  ASSERT_TRUE(db_.Delete("ITEM", true));
  EXPECT_EQ(db_.GetRecCount("ITEM"), 2);
  EXPECT_EQ(db_.GetIndex("ITEM"), "NAME");
}

TEST_F(WriteTest, WriteByPrimaryKeyOnATableWithoutOneWritesNothing) {
  db_.ClearRecBuffer("PLAIN");
  Set("PLAIN", "CODE", 1);
  db_.Append("PLAIN");
  db_.SetIndex("PLAIN", "CODE");
  db_.SetTableOptions("PLAIN", {ttoPrimaryKeyWrite, ttoCacheBlobs});
  Set("PLAIN", "TEXT", "changed");
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.Update("PLAIN", false); }, &args), kDbLibNoUniqueKey);
  EXPECT_EQ(args, StringVector("PLAIN"));
  EXPECT_EQ(db_.GetIndex("PLAIN"), "CODE");
  ASSERT_TRUE(db_.Select("PLAIN", "", 0));
  EXPECT_EQ(Get("PLAIN", "TEXT"), "");
}

TEST_F(WriteTest, DropKeepsTheCurrentRecordInViewWherePossible) {
  struct Case {
    int current;
    int drop;
    int wantCurrent;
    int wantBufferId;  // 99: the buffer as it was
    std::vector<int> wantIds;
  } cases[] = {
      {2, 0, 1, 3, {2, 3, 4, 5}},  // the same record, one place up
      {2, 2, 2, 4, {1, 2, 4, 5}},  // the next record moves under the index
      {2, 4, 2, 3, {1, 2, 3, 4}},  // nothing changes for the current record
      {4, 1, 4, 5, {1, 3, 4, 5}},  // on the last row: the new last row, index at the count
      {4, 4, 4, 4, {1, 2, 3, 4}}, {-1, 2, -1, 99, {1, 2, 4, 5}},
  };
  AddItems(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "current " << c.current << ", drop " << c.drop);
    ASSERT_TRUE(db_.Select("ITEM", "", 0));
    ASSERT_TRUE(db_.SetCursorPos("ITEM", c.current));
    if (c.current == -1) Set("ITEM", "ID", 99);
    ASSERT_TRUE(db_.Drop("ITEM", c.drop));
    EXPECT_EQ(db_.GetCursorPos("ITEM"), c.wantCurrent);
    EXPECT_EQ(GetInt("ITEM", "ID"), c.wantBufferId);
    EXPECT_EQ(Ids(), c.wantIds);
  }
  EXPECT_FALSE(db_.Drop("ITEM", -1));
  EXPECT_FALSE(db_.Drop("ITEM", 4));
  Set("ITEM", "ID", 1);
  ASSERT_TRUE(db_.Find("ITEM", "ID"));
  ASSERT_TRUE(db_.DeleteBuffer("ITEM"));
  EXPECT_EQ(db_.Size("ITEM"), 0);
  EXPECT_EQ(GetInt("ITEM", "ID"), 0);
}

TEST_F(WriteTest, UpdateBufferAndLocateAndDropWorkOnTheListOnly) {
  AddItem(1, "x");
  AddItem(2, "y");
  AddItem(3, "x");
  AddItem(4, "x");
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepBeforeFirst));
  EXPECT_FALSE(db_.UpdateBuffer("ITEM", false));
  EXPECT_EQ(CodeOf([&] { db_.UpdateBuffer("ITEM", true); }), kDbLibNotFound);
  ASSERT_TRUE(db_.SetCursorPos("ITEM", 1));
  Set("ITEM", "GRP", 77);
  ASSERT_TRUE(db_.UpdateBuffer("ITEM", true));
  EXPECT_EQ(Column("ITEM", "GRP")[1], "77");

  EXPECT_EQ(db_.LocateAndDrop("ITEM", "NAME", "y", 0), 1);
  EXPECT_EQ(db_.LocateAndDrop("ITEM", "NAME", "y", 0), -1);
  ASSERT_TRUE(db_.Select("ITEM", "", 0));
  db_.LocateAndDropAll("ITEM", "NAME", "x", 0);
  EXPECT_EQ(Ids(), std::vector<int>{2});
  EXPECT_EQ(db_.GetRecCount("ITEM"), 4);  // the server was not asked
}

TEST_F(WriteTest, ReplacedBlobIsDroppedOnlyAfterTheRecordIsStored) {
  AddDoc(1, "first");
  const int first = Field("BODY");
  EXPECT_EQ(Blob(first), "first");
  ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "second", 6, true));
  const int second = Field("BODY");
  EXPECT_NE(second, first);
  EXPECT_EQ(Blob(first), "first") << "the stored record still names it";
  ASSERT_TRUE(db_.Update("DOC", true));
  EXPECT_EQ(Blob(first), "<none>");
  EXPECT_EQ(Blob(second), "second");

  void* data = nullptr;
  int length = 0;
  ASSERT_TRUE(db_.ReadLob("DOC", "BODY", &data, &length));
  EXPECT_EQ(std::string(static_cast<char*>(data), size_t(length)), "second");
  delete[] static_cast<uint8_t*>(data);

  ASSERT_TRUE(db_.DropLob("DOC", "BODY"));
  EXPECT_EQ(Field("BODY"), -1);
  EXPECT_EQ(Blob(second), "<none>");
  g_findBlobCalls = 0;
  SlotSwap swap(fncLoader.pfFindBlob, &CountingFindBlob);
  EXPECT_FALSE(db_.ReadLob("DOC", "BODY", &data, &length));
  EXPECT_EQ(g_findBlobCalls, 0);
}

TEST_F(WriteTest, AFailedRecordWriteLeavesTheStoredRecordWithItsOldBlob) {
  AddDoc(1, "old");
  const int old = Field("BODY");
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    if (cached) db_.AddTableOption("DOC", ttoCacheBlobs);
    ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "new", 3, true));
    {
      SlotSwap swap(fncLoader.pfModRec, &FailingRecordWrite);
      EXPECT_EQ(CodeOf([&] { db_.Update("DOC", true); }), 10006);
    }
    EXPECT_EQ(db_.GetTableOptions("DOC").count(ttoCacheBlobs), cached ? 1u : 0u);
    DbDescription other(db_);
    LoadDoc(other, 1);
    EXPECT_EQ(TqlFld(&other, "DOC", "BODY", false).operator long(), old);
    EXPECT_EQ(Blob(old), "old");
  }
  // Written again, the record takes the new blob and the old one goes.
  ASSERT_TRUE(db_.Update("DOC", true));
  EXPECT_EQ(Blob(Field("BODY")), "new");
  EXPECT_EQ(Blob(old), "<none>");
}

TEST_F(WriteTest, ABlobFlushThatFailsLeavesTheOptionsAndWritesNoRecord) {
  db_.AddTableOption("DOC", ttoCacheBlobs);
  db_.ClearRecBuffer("DOC");
  Set("DOC", "DID", 1);
  Set("DOC", "BODY", -1);
  Set("DOC", "EXTRA", -1);
  ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "b", 1, false));
  ASSERT_TRUE(db_.WriteLob("DOC", "EXTRA", "e", 1, false));
  EXPECT_EQ(Field("BODY"), -1);  // held back
  g_newBlobCalls = 0;
  g_newBlobFailAt = 2;
  g_realNewBlob = fncLoader.pfNewBlob;
  {
    SlotSwap swap(fncLoader.pfNewBlob, &NewBlobFailingOnce);
    EXPECT_EQ(CodeOf([&] { db_.Append("DOC"); }), 10006);
  }
  EXPECT_EQ(db_.GetTableOptions("DOC"), (TqlTableOptions{ttoClearOnFailedFind, ttoCacheBlobs}));
  EXPECT_EQ(db_.GetRecCount("DOC"), 0);
  EXPECT_EQ(Blob(Field("BODY")), "b");  // the first write went through before the failure
  // The failed entry is still pending and goes with the next write.
  db_.Append("DOC");
  EXPECT_EQ(Blob(Field("EXTRA")), "e");
}

TEST_F(WriteTest, CachedBlobOperationsRunWhenTheRecordIsWritten) {
  db_.AddTableOption("DOC", ttoCacheBlobs);
  AddDoc(1, "body", "extra");  // two writes, one append
  DbDescription other(db_);
  LoadDoc(other, 1);
  EXPECT_EQ(Blob(TqlFld(&other, "DOC", "BODY", false).operator long()), "body");
  EXPECT_EQ(Blob(TqlFld(&other, "DOC", "EXTRA", false).operator long()), "extra");

  struct Case {
    const char* name;
    std::vector<int> operations;  // 2 write, 1 drop, in call order
    bool newBlob;                 // a new blob in the field afterwards
  } cases[] = {{"write then drop: drop only", {2, 1}, false},
               {"drop then write: the old goes, the new stays", {1, 2}, true},
               {"drop, write, write: still drops", {1, 2, 2}, true}};
  int did = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddDoc(did, "orig");
    const int orig = Field("BODY");
    for (int op : c.operations) {
      if (op == 2)
        ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "next", 4, false));
      else
        ASSERT_TRUE(db_.DropLob("DOC", "BODY"));
    }
    EXPECT_EQ(Field("BODY"), orig);  // nothing has happened yet
    ASSERT_TRUE(db_.Update("DOC", true));
    EXPECT_EQ(Blob(orig), "<none>");
    if (c.newBlob)
      EXPECT_EQ(Blob(Field("BODY")), "next");
    else
      EXPECT_EQ(Field("BODY"), -1);
    ++did;
  }
}

TEST_F(WriteTest, AClearedBufferHoldsBlobIdZeroWhichNamesNoBlob) {
  AddDoc(1, "keep");
  const int kept = Field("BODY");
  db_.ClearRecBuffer("DOC");
  ASSERT_EQ(Field("BODY"), 0);
  g_delBlobIds.clear();
  g_realDelBlob = fncLoader.pfDelBlob;
  SlotSwap dropSwap(fncLoader.pfDelBlob, &RecordingDelBlob);
  g_findBlobCalls = 0;
  {
    SlotSwap findSwap(fncLoader.pfFindBlob, &CountingFindBlob);
    void* data = nullptr;
    int length = 0;
    EXPECT_FALSE(db_.ReadLob("DOC", "BODY", &data, &length));
    EXPECT_EQ(g_findBlobCalls, 0);
  }
  EXPECT_TRUE(db_.DropLob("DOC", "BODY"));
  EXPECT_EQ(Field("BODY"), -1);
  db_.ClearRecBuffer("DOC");
  Set("DOC", "DID", 2);
  ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "new", 3, true));
  db_.Append("DOC");
  int zero = 0;
  EXPECT_TRUE(db_.DropLob(&zero));
  EXPECT_EQ(zero, -1);
  EXPECT_TRUE(g_delBlobIds.empty());
  EXPECT_EQ(Blob(kept), "keep");
}

}  // namespace
}  // namespace enginetest
