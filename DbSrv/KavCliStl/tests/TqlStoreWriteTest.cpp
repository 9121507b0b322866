// The write path of store tables: direct writes, cached changes sent master before details, the
// snapshot that lets changes be discarded, and re-reading from the server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "StoreFixture.h"

namespace storetest {
namespace {

using enginetest::CodeOf;

// Documents 1 A, 2 B, 3 C; items 1 A1 and 2 A2 under A, 3 B1 under B.
class StoreWriteTest : public StoreDb {
 protected:
  void SetUp() override {
    StoreDb::SetUp();
    AddDocsAndItems();
    // Another login's view of the server: its searches leave this handle's keys alone.
    Open(NewHandle(), other_, enginetest::kEngineDbId, "ENGINE");
  }

  // doc D -> item I by document id, the item's relation field filled from the master (option 3).
  void Build() {
    root_ = std::make_unique<TqlStoreTab>(nullptr, &db_, "doc", "d", false);
    item_ = new TqlStoreTab(root_.get(), &db_, "item", "i", false);
    item_->AddRelation("DID", "GRP", "GRP");
    db_.AddTableOption("ITEM", ttoFillRelation);
  }

  // "id:name" (items: "id:name:grp") of every server row of the table, in id order.
  std::vector<std::string> Server(const char* table) {
    return ServerRows(other_, table, std::string(table) == "item");
  }
  static std::string Text(TqlStoreTab& t, const char* field) {
    return static_cast<std::string>(t[field]);
  }
  static void AppendItem(TqlStoreTab& t, int id, const char* name) {
    t.ClearRecBuffer();
    t["ID"] = static_cast<long>(id);
    t["NAME"] = name;
    t.Append();
  }
  static void AppendDoc(TqlStoreTab& t, int id, const std::string& name) {
    t.ClearRecBuffer();
    t["DID"] = static_cast<long>(id);
    t["NAME"] = name;
    t.Append();
  }
  // Every record, in the order of the key, which the server keeps as its current key.
  static bool LoadAll(TqlStoreTab& t, const char* key) {
    t.ClearRecBuffer();
    return t.SelectGe(key, DbDescription::kStepBeforeFirst);
  }
  // The server's items back to A1, A2 and B1.
  void ResetItems() {
    TqlTable t(&other_, "item");
    for (const std::string& row : Server("item")) {
      t.ClearRecBuffer();
      t["ID"] = std::stol(row);
      ASSERT_TRUE(t.Find("ID", DbDescription::kStepBeforeFirst));
      ASSERT_TRUE(t.Delete(true));
    }
    AddPart(1, "A1", 1);
    AddPart(2, "A2", 1);
    AddPart(3, "B1", 2);
  }
  // "code:text" of every plain row on the server, in code order.
  std::vector<std::string> PlainRows() {
    TqlTable t(&other_, "plain");
    std::vector<std::string> rows;
    t.ClearRecBuffer();
    if (!t.SelectGe("CODE", DbDescription::kStepBeforeFirst)) return rows;
    while (t.Fetch()) rows.push_back(std::string(t["CODE"]) + ":" + std::string(t["TEXT"]));
    return rows;
  }
  // Stores a blob in the document's body; its id.
  int GiveBlob(int did, const char* text) {
    TqlTable doc(&db_, "doc");
    doc["DID"] = static_cast<long>(did);
    EXPECT_TRUE(doc.Find("DID", DbDescription::kStepBeforeFirst));
    EXPECT_TRUE(db_.WriteLob("DOC", "BODY", text, static_cast<int>(std::strlen(text)), true));
    EXPECT_TRUE(doc.Update(true));
    return static_cast<int>(static_cast<long>(doc["BODY"]));
  }
  // A blob's bytes as text, "<none>" when the server has no such blob.
  std::string Blob(int id) {
    void* data = nullptr;
    int length = 0;
    if (!db_.ReadLob(id, &data, &length)) return "<none>";
    std::string text(static_cast<char*>(data), static_cast<size_t>(length));
    delete[] static_cast<uint8_t*>(data);
    return text;
  }
  static std::vector<int> Ids(const TqlRecCache& store) {
    std::vector<int> ids;
    for (const TqlRecEntry* e : store.Entries()) ids.push_back(e->id);
    return ids;
  }

  DbDescription other_;
  std::unique_ptr<TqlStoreTab> root_;
  TqlStoreTab* item_ = nullptr;  // owned by root_
};

TEST_F(StoreWriteTest, DirectWritesGoToTheRecordOfThePrimaryKey) {
  TqlStoreTab items(nullptr, &db_, "item", "i", false);
  // Selected by a key that is not unique: A1 and A2 share group 1, and the server's current
  // record is not the one the store stands on.
  ASSERT_TRUE(LoadAll(items, "GRP"));
  items.SetIndex("GRP");
  ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
  ASSERT_EQ(Text(items, "NAME"), "A2");
  items["NAME"] = "Masik";
  EXPECT_TRUE(items.Update(true));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:Masik:1", "3:B1:2"}));
  EXPECT_EQ(Column(items, "NAME"), (std::vector<std::string>{"A1", "Masik", "B1"}));
  EXPECT_EQ(items.GetIndex(), "GRP");  // the key of the search is back

  ASSERT_TRUE(items.Step(0, DbDescription::kStepBeforeFirst));
  EXPECT_TRUE(items.Delete(true));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"2:Masik:1", "3:B1:2"}));
  EXPECT_EQ(Text(items, "NAME"), "Masik");  // the record now at the position is current
  EXPECT_EQ(items.GetCursorPos(), 0);
  ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
  EXPECT_TRUE(items.Delete(true));  // the last: the previous one becomes current
  EXPECT_EQ(items.GetCursorPos(), 0);
  EXPECT_EQ(Text(items, "NAME"), "Masik");
  EXPECT_TRUE(items.Delete(true));  // the only one: no current record
  EXPECT_EQ(items.GetCursorPos(), -1);
  EXPECT_TRUE(Server("item").empty());
  // Nothing current: without strict a write answers false, with strict it raises.
  EXPECT_FALSE(items.Delete(false));
  EXPECT_FALSE(items.Update(false));
  EXPECT_EQ(CodeOf([&] { items.Delete(true); }), kDbLibNotFound);
  EXPECT_EQ(CodeOf([&] { items.Update(true); }), kDbErrNotAllowed);

  // A direct append keeps the image the server stored (the tail of a text after its zero is
  // cleared by the server), and the new record is current.
  items.ClearRecBuffer();
  items["ID"] = 7L;
  items["GRP"] = 1L;
  items["NAME"] = "ab";
  void* raw = nullptr;
  ASSERT_TRUE(db_.GetRecBuffer(&raw, "ITEM"));
  std::unique_ptr<uint8_t[]> image(static_cast<uint8_t*>(raw));
  std::memset(image.get() + db_.GetFldOffset("ITEM", "NAME") + 3, 'X', 10);
  db_.SetRecBuffer(image.get(), "ITEM");
  items.Append();
  ASSERT_EQ(items.Size(), 1);
  EXPECT_EQ(items.GetCursorPos(), 0);
  TqlTable check(&other_, "item");
  check["ID"] = 7L;
  ASSERT_TRUE(check.Find("ID", DbDescription::kStepBeforeFirst));
  void* stored = nullptr;
  ASSERT_TRUE(other_.GetRecBuffer(&stored, "ITEM"));
  std::unique_ptr<uint8_t[]> server(static_cast<uint8_t*>(stored));
  EXPECT_EQ(0, std::memcmp(items.GetStore().Entries()[0]->Image(), server.get(),
                           static_cast<size_t>(items.GetRecLen())));
}

TEST_F(StoreWriteTest, CachedChangesAreSentMasterFirstAndOnlyOnce) {
  Build();
  ASSERT_TRUE(LoadAll(*root_, "DID"));
  root_->SetCachedWrites(true);
  EXPECT_TRUE(item_->IsCachedWrites());
  // Details under two existing masters, the masters themselves unchanged: each detail must get
  // its own master's id when sent.
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepBeforeFirst));
  AppendItem(*item_, 10, "A3");
  ASSERT_TRUE(root_->Step(1, DbDescription::kStepBeforeFirst));
  AppendItem(*item_, 11, "B2");
  ASSERT_TRUE(item_->Step(0, DbDescription::kStepBeforeFirst));
  EXPECT_TRUE(item_->Delete(true));  // B1 leaves the store; its delete must still be sent
  // Three new documents, the second updated, the third appended and deleted.
  for (int id : {5, 6, 7}) AppendDoc(*root_, id, "N" + std::to_string(id));
  EXPECT_TRUE(root_->Delete(true));  // N7
  ASSERT_TRUE(root_->Step(4, DbDescription::kStepBeforeFirst));
  (*root_)["NAME"] = "N6b";
  EXPECT_TRUE(root_->Update(true));
  EXPECT_TRUE(root_->IsDirty());
  EXPECT_EQ(root_->GetWriteCache().Size(), 3);  // N5, N6 (appended and updated), N7
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B", "3:C"}));  // nothing sent
  EXPECT_EQ(CodeOf([&] { root_->ReRead(true); }), kDbErrWriteCacheNotEmpty);
  EXPECT_EQ(CodeOf([&] { root_->Select("DID", DbDescription::kStepBeforeFirst); }),
            kDbErrNotAllowed);

  item_->SetIndex("GRP");
  EXPECT_TRUE(root_->WriteCache());
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B", "3:C", "5:N5", "6:N6b"}));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "10:A3:1", "11:B2:2"}));
  EXPECT_FALSE(root_->IsDirty());
  EXPECT_FALSE(item_->IsDirty());
  EXPECT_TRUE(root_->GetWriteCache().Empty());
  EXPECT_TRUE(item_->GetWriteCache().Empty());
  EXPECT_EQ(item_->GetIndex(), "GRP");     // without option 0 the detail's index is not touched
  EXPECT_EQ(Text(*root_, "NAME"), "N6b");  // the work buffer is on the current record again
  ASSERT_TRUE(root_->Step(1, DbDescription::kStepFirst));
  EXPECT_EQ(Column(*item_, "GRP"), (std::vector<std::string>{"2"}));  // the store as sent
  EXPECT_TRUE(LoadAll(*root_, "DID"));                                // searches are allowed again
  EXPECT_EQ(root_->Size(), 5);
}

TEST_F(StoreWriteTest, ACancelRestoresIdsAndRowsAndSendsNothingLater) {
  Build();
  ASSERT_TRUE(LoadAll(*root_, "DID"));
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  const std::vector<int> rootIds = Ids(root_->GetStore());
  const std::vector<int> itemIds = Ids(item_->GetStore());
  root_->SetCachedWrites(true);
  AppendItem(*item_, 12, "A9");
  ASSERT_TRUE(item_->Step(0, DbDescription::kStepBeforeFirst));
  (*item_)["NAME"] = "valtozott";
  EXPECT_TRUE(item_->Update(true));
  EXPECT_FALSE(root_->Delete(false));  // a detail tied by a key that is not unique blocks it
  EXPECT_EQ(CodeOf([&] { root_->Delete(true); }), kDbErrNotAllowed);
  ASSERT_TRUE(root_->Step(2, DbDescription::kStepFirst));  // C has no items
  EXPECT_TRUE(root_->Delete(true));
  AppendDoc(*root_, 8, "uj");
  EXPECT_FALSE(root_->GetWriteCache().Empty());

  root_->EndChanges(false);
  root_->SetCachedWrites(false);
  EXPECT_EQ(Ids(root_->GetStore()), rootIds);
  EXPECT_EQ(Ids(item_->GetStore()), itemIds);
  EXPECT_FALSE(root_->IsDirty());
  EXPECT_TRUE(root_->GetWriteCache().Empty());
  EXPECT_TRUE(item_->GetWriteCache().Empty());
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepFirst));
  EXPECT_EQ(Column(*root_, "NAME"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Column(*item_, "NAME"), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_TRUE(root_->WriteCache());  // nothing is left to send
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B", "3:C"}));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "3:B1:2"}));
}

TEST_F(StoreWriteTest, RefusalsOfTheWritePath) {
  Build();
  ASSERT_TRUE(LoadAll(*root_, "DID"));
  // The master stands before its first record: the detail has no group to append to.
  EXPECT_EQ(CodeOf([&] { AppendItem(*item_, 20, "X"); }), kDbErrNoMaster);
  // Option 3 with the relation made through the detail's own primary key.
  TqlStoreTab docs(nullptr, &db_, "doc", "d", false);
  TqlStoreTab* byId = new TqlStoreTab(&docs, &db_, "item", "k", false);
  byId->AddRelation("DID", "ID", "ID");
  ASSERT_TRUE(LoadAll(docs, "DID"));
  ASSERT_TRUE(docs.Step(0, DbDescription::kStepFirst));
  ASSERT_EQ(byId->Size(), 1);
  EXPECT_FALSE(byId->CanModify());
  EXPECT_FALSE(byId->Update(false));
  EXPECT_EQ(CodeOf([&] { byId->Update(true); }), kDbErrNotAllowed);
  EXPECT_FALSE(byId->Delete(false));
  // A detail tied by its unique key does not block its master.
  EXPECT_FALSE(docs.HasBlockingDetail());
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "3:B1:2"}));
  // Option 0 needs a primary index to send through.
  TqlStoreTab plain(nullptr, &db_, "plain", "p", false);
  plain.AddTableOption(ttoPrimaryKeyWrite);
  plain.SetCachedWrites(true);
  plain.ClearRecBuffer();
  plain["CODE"] = 5L;
  plain.Append();
  StringVector args;
  EXPECT_EQ(CodeOf([&] { plain.WriteCache(); }, &args), kDbLibNoUniqueKey);
  EXPECT_EQ(args, StringVector("PLAIN"));
  EXPECT_EQ(plain.GetWriteCache().Size(), 1);
  // A root that found nothing has no record to write.
  TqlStoreTab empty(nullptr, &db_, "plain", "p", false);
  EXPECT_FALSE(LoadAll(empty, "CODE"));
  EXPECT_FALSE(empty.Delete(false));
  EXPECT_FALSE(empty.Update(false));
}

TEST_F(StoreWriteTest, AFailureHalfwayLeavesTheRestCached) {
  TqlStoreTab items(nullptr, &db_, "item", "i", false);
  ASSERT_TRUE(LoadAll(items, "ID"));
  items.SetCachedWrites(true);
  AppendItem(items, 30, "ok");
  AppendItem(items, 2, "dupla");  // the id exists at the server
  AppendItem(items, 31, "utana");
  EXPECT_EQ(CodeOf([&] { items.WriteCache(); }), kDbLibUniqueExists);
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "3:B1:2", "30:ok:0"}));
  EXPECT_EQ(items.GetWriteCache().Size(), 2);
  EXPECT_TRUE(items.IsDirty());
  EXPECT_EQ(Text(items, "NAME"), "utana");  // the work buffer is back on the current record

  // The failing record mended in place, the rest goes on the next send.
  ASSERT_TRUE(items.Step(4, DbDescription::kStepBeforeFirst));
  items["ID"] = 32L;
  EXPECT_TRUE(items.Update(true));
  EXPECT_TRUE(items.WriteCache());
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "3:B1:2", "30:ok:0",
                                                      "31:utana:0", "32:dupla:0"}));
  EXPECT_FALSE(items.IsDirty());
}

// With option 0 a master sends its details through their primary index; a detail's send that
// fails puts the detail's own index back all the same.
TEST_F(StoreWriteTest, AFailedDetailSendPutsTheDetailsIndexBack) {
  Build();
  db_.AddTableOption("DOC", ttoPrimaryKeyWrite);
  ASSERT_TRUE(LoadAll(*root_, "DID"));
  root_->SetCachedWrites(true);
  ASSERT_TRUE(root_->Step(0, DbDescription::kStepBeforeFirst));
  AppendItem(*item_, 2, "dupla");  // the id exists at the server
  item_->SetIndex("GRP");
  EXPECT_EQ(CodeOf([&] { root_->WriteCache(); }), kDbLibUniqueExists);
  EXPECT_EQ(item_->GetIndex(), "GRP");
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1:1", "2:A2:1", "3:B1:2"}));
  EXPECT_TRUE(item_->IsDirty());
}

// An update that changes the primary key is located by the old value: a free new value moves the
// record, a value another record holds is refused (10005) and nothing changes, an unchanged key
// writes as before; with and without option 0, directly and cached.
TEST_F(StoreWriteTest, AnUpdateFindsTheRecordByItsOldKey) {
  const std::vector<std::string> before{"1:A1:1", "2:A2:1", "3:B1:2"};
  constexpr int kWritten = -1;  // no error
  struct Case {
    bool cached;
    long id;  // the new key of A2 (id 2)
    int code;
    std::vector<std::string> server;
  };
  const Case cases[] = {
      {false, 9, kWritten, {"1:A1:1", "3:B1:2", "9:uj:1"}},
      {false, 3, kDbLibUniqueExists, before},
      {false, 2, kWritten, {"1:A1:1", "2:uj:1", "3:B1:2"}},
      {true, 9, kWritten, {"1:A1:1", "3:B1:2", "9:uj:1"}},
      {true, 3, kDbLibUniqueExists, before},
      {true, 2, kWritten, {"1:A1:1", "2:uj:1", "3:B1:2"}},
  };
  for (const Case& c : cases) {
    for (const bool option0 : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "cached " << c.cached << ", new id " << c.id << ", option 0 " << option0);
      ResetItems();
      if (option0)
        db_.AddTableOption("ITEM", ttoPrimaryKeyWrite);
      else
        db_.DelTableOption("ITEM", ttoPrimaryKeyWrite);
      TqlStoreTab items(nullptr, &db_, "item", "i", false);
      // Selected by a key that is not unique: the server's current record is A1, not A2.
      ASSERT_TRUE(LoadAll(items, "GRP"));
      items.SetIndex("GRP");
      items.SetCachedWrites(c.cached);
      ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
      items["ID"] = c.id;
      items["NAME"] = "uj";
      const int code = CodeOf([&] {
        EXPECT_TRUE(items.Update(true));
        if (c.cached) {
          EXPECT_TRUE(items.WriteCache());
        }
      });
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(Server("item"), c.server);
      EXPECT_EQ(items.GetIndex(), "GRP");
      EXPECT_EQ(db_.GetTableOptions("ITEM").count(ttoPrimaryKeyWrite) != 0, option0);
      // A refused direct update leaves the store as it was read; a refused send keeps the change
      // cached, to be mended or discarded.
      const bool refused = c.code != kWritten;
      const std::string second = std::to_string(!refused || c.cached ? c.id : 2L);
      EXPECT_EQ(Column(items, "ID"), (std::vector<std::string>{"1", second, "3"}));
      EXPECT_EQ(items.GetWriteCache().Size(), refused && c.cached ? 1 : 0);
    }
  }
}

// A record updated in the cache to a new key and then deleted is deleted by its old key.
TEST_F(StoreWriteTest, ACachedDeleteAfterAKeyChangeTakesTheOldKey) {
  TqlStoreTab items(nullptr, &db_, "item", "i", false);
  ASSERT_TRUE(LoadAll(items, "ID"));
  items.SetCachedWrites(true);
  ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
  items["ID"] = 9L;
  EXPECT_TRUE(items.Update(true));
  ASSERT_TRUE(items.Step(0, DbDescription::kStepBeforeFirst));
  items["ID"] = 5L;
  EXPECT_TRUE(items.Update(true));
  ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
  EXPECT_TRUE(items.Delete(true));
  EXPECT_TRUE(items.WriteCache());
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"3:B1:2", "5:A1:1"}));
}

// A direct delete finds the record by the key it was read with, never by a key typed into the
// work buffer and not written: the record read goes, the one holding the typed key stays. Items go
// through their primary index (with and without option 0), plain rows (no unique key) through the
// key they were selected by. A record gone at the server is not found, and the typed key stays.
TEST_F(StoreWriteTest, ADirectDeleteTakesTheRecordItWasReadAs) {
  struct Case {
    const char* table;
    const char* key;
    bool option0;
    std::vector<std::string> after;  // the second record deleted
    std::vector<std::string> left;   // the first one deleted by another login too
  };
  const Case cases[] = {
      {"item", "ID", false, {"1:A1:1", "3:B1:2"}, {"3:B1:2"}},
      {"item", "ID", true, {"1:A1:1", "3:B1:2"}, {"3:B1:2"}},
      {"plain", "CODE", false, {"1:p1", "3:p3"}, {"3:p3"}},
  };
  AddPlain(1, "p1");
  AddPlain(2, "p2");
  AddPlain(3, "p3");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << ", option 0 " << c.option0);
    const bool item = std::string(c.table) == "item";
    const auto server = [&] { return item ? Server("item") : PlainRows(); };
    if (item) ResetItems();
    if (c.option0)
      db_.AddTableOption("ITEM", ttoPrimaryKeyWrite);
    else
      db_.DelTableOption("ITEM", ttoPrimaryKeyWrite);
    TqlStoreTab t(nullptr, &db_, c.table, "t", false);
    // Items by a key that is not unique: the server's current record is A1, not A2.
    const char* by = item ? "GRP" : "CODE";
    ASSERT_TRUE(LoadAll(t, by));
    t.SetIndex(by);
    ASSERT_TRUE(t.Step(1, DbDescription::kStepBeforeFirst));
    t[c.key] = 3L;
    EXPECT_TRUE(t.Delete(true));
    EXPECT_EQ(server(), c.after);
    EXPECT_EQ(Column(t, c.key), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Text(t, c.key), "3");  // the record now at the position, as read
    EXPECT_EQ(t.GetIndex(), by);

    TqlTable outside(&other_, c.table);
    outside[c.key] = 1L;
    ASSERT_TRUE(outside.Find(c.key, DbDescription::kStepBeforeFirst));
    ASSERT_TRUE(outside.Delete(true));
    ASSERT_TRUE(t.Step(0, DbDescription::kStepBeforeFirst));
    t[c.key] = 3L;
    EXPECT_FALSE(t.Delete(false));
    EXPECT_EQ(CodeOf([&] { t.Delete(true); }), kDbLibNotFound);
    EXPECT_EQ(server(), c.left);
    EXPECT_EQ(Text(t, c.key), "3");  // what was typed
    EXPECT_EQ(t.Size(), 2);
    EXPECT_EQ(t.GetIndex(), by);
  }
}

// The blob work waiting on the work buffer is done as for any write, also when a key typed into
// it is not what the delete goes by: the replaced blob of the deleted record is dropped, the
// record holding the typed key keeps its own; with blob writes at once and held back (option 6).
TEST_F(StoreWriteTest, ADirectDeleteKeepsTheBlobsRight) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(testing::Message() << "held back " << held);
    db_.DelTableOption("DOC", ttoCacheBlobs);
    TqlTable outside(&other_, "doc");
    for (const std::string& row : Server("doc")) {
      outside["DID"] = std::stol(row);
      ASSERT_TRUE(outside.Find("DID", DbDescription::kStepBeforeFirst));
      ASSERT_TRUE(outside.Delete(true));
    }
    AddDoc(1, "A");
    AddDoc(2, "B");
    AddDoc(3, "C");
    const int old = GiveBlob(2, "b");
    const int kept = GiveBlob(3, "c");
    if (held) db_.AddTableOption("DOC", ttoCacheBlobs);

    TqlStoreTab docs(nullptr, &db_, "doc", "d", false);
    ASSERT_TRUE(LoadAll(docs, "NAME"));
    docs.SetIndex("NAME");
    ASSERT_TRUE(docs.Step(1, DbDescription::kStepBeforeFirst));
    ASSERT_EQ(Text(docs, "NAME"), "B");
    docs["DID"] = 3L;
    ASSERT_TRUE(db_.WriteLob("DOC", "BODY", "uj", 2, true));
    EXPECT_TRUE(docs.Delete(true));
    EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "3:C"}));
    EXPECT_EQ(Blob(old), "<none>");
    EXPECT_EQ(Blob(kept), "c");
    outside["DID"] = 3L;
    ASSERT_TRUE(outside.Find("DID", DbDescription::kStepBeforeFirst));
    EXPECT_EQ(static_cast<long>(outside["BODY"]), kept);
  }
}

TEST_F(StoreWriteTest, ReReadTakesTheServersRecord) {
  TqlStoreTab items(nullptr, &db_, "item", "i", false);
  ASSERT_TRUE(LoadAll(items, "ID"));
  ASSERT_TRUE(items.Step(1, DbDescription::kStepBeforeFirst));
  TqlTable outside(&other_, "item");
  outside["ID"] = 2L;
  ASSERT_TRUE(outside.Find("ID", DbDescription::kStepBeforeFirst));
  outside["NAME"] = "kivul";
  ASSERT_TRUE(outside.Update(true));
  EXPECT_TRUE(items.ReRead(true));
  EXPECT_EQ(Text(items, "NAME"), "kivul");
  EXPECT_EQ(Column(items, "NAME"), (std::vector<std::string>{"A1", "kivul", "B1"}));
  ASSERT_TRUE(outside.Delete(true));
  EXPECT_FALSE(items.ReRead(true));  // gone at the server: the store keeps its image
  EXPECT_EQ(Text(items, "NAME"), "kivul");

  // A root reads its details again too.
  Build();
  ASSERT_TRUE(LoadAll(*root_, "DID"));
  ASSERT_TRUE(root_->Step(DbDescription::kStepFirst, DbDescription::kStepFirst));
  ASSERT_EQ(item_->Size(), 1);  // A2 was deleted above
  TqlTable added(&other_, "item");
  added.ClearRecBuffer();
  added["ID"] = 40L;
  added["GRP"] = 1L;
  added["NAME"] = "A4";
  added.Append();
  EXPECT_TRUE(root_->ReRead(true));
  ASSERT_TRUE(item_->Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  EXPECT_EQ(Column(*item_, "NAME"), (std::vector<std::string>{"A1", "A4"}));

  // Without a primary index the server cannot be asked for the same record.
  TqlStoreTab plain(nullptr, &db_, "plain", "p", false);
  AddPlain(5, "p5");
  ASSERT_TRUE(LoadAll(plain, "CODE"));
  ASSERT_TRUE(plain.Step(0, DbDescription::kStepBeforeFirst));
  EXPECT_FALSE(plain.ReRead(true));
  EXPECT_EQ(Text(plain, "TEXT"), "p5");
}

}  // namespace
}  // namespace storetest
