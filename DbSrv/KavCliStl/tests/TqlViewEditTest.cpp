// The view's edit cycle on the real engine, with two logins on one service: the record lock
// between them, changes sent at the end, a cancel that restores the stores exactly, and a begin
// or end that fails.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "DbDescMap.h"
#include "StoreFixture.h"
#include "TqlView.h"

namespace storetest {
namespace {

using enginetest::CodeOf;

// Documents 1 A, 2 B, 3 C; items 1 A1 and 2 A2 under A, 3 B1 under B. The first login is
// "TESTER", the second "MASIK", each with its own registry of descriptions.
class ViewEditTest : public StoreDb {
 protected:
  void SetUp() override {
    StoreDb::SetUp();
    AddDocsAndItems();
    first_.SetDbHandler(h_);
    first_.SetDescriptor(sys_);
    first_.SetDescriptor(db_);
    const int32_t h2 = NewHandle("MASIK");
    Open(h2, sys2_, 19, "SYSDB");
    Open(h2, db2_, enginetest::kEngineDbId, "ENGINE");
    second_.SetDbHandler(h2);
    second_.SetDescriptor(sys2_);
    second_.SetDescriptor(db2_);
  }

  // Documents D with their items I by document id, every document selected, the first current.
  static void Build(TqlView& view) {
    view.AddTable("D", "engine", "doc", "", "", "", "");
    view.AddTable("I", "engine", "item", "GRP", "D", "DID", "");
    ASSERT_TRUE(view.TableByName("D")->Select("", DbDescription::kStepBeforeFirst));
    ASSERT_TRUE(view.TableByName("D")->Step(DbDescription::kStepFirst, DbDescription::kStepFirst));
  }

  // Every entry of the store: id, group key and image.
  using Entries = std::vector<std::tuple<int, int, std::string>>;
  static Entries Store(const TqlStoreTab& t) {
    Entries out;
    for (const TqlRecEntry* e : t.GetStore().Entries()) {
      out.emplace_back(e->id, e->groupKey,
                       std::string(reinterpret_cast<const char*>(e->Image()),
                                   static_cast<size_t>(t.GetRecLen())));
    }
    return out;
  }

  // "id:name" of every server row of the table, read by the second login.
  std::vector<std::string> Server(const char* table) { return ServerRows(db2_, table, false); }

  DbDescMap first_;
  DbDescription sys2_;
  DbDescription db2_;
  DbDescMap second_;
};

TEST_F(ViewEditTest, TheLockKeepsTheSecondLoginOutUntilTheFirstEnds) {
  TqlView mine(first_, "edit");
  TqlView theirs(second_, "edit");
  Build(mine);
  Build(theirs);
  std::string holder;
  ASSERT_TRUE(mine.BeginEdit(1, &holder, {}));
  EXPECT_TRUE(mine.IsEditing());
  EXPECT_EQ(mine.GetLockKey(), 1);
  EXPECT_FALSE(theirs.BeginEdit(1, &holder, {}));
  EXPECT_EQ(holder, "TESTER");
  EXPECT_FALSE(theirs.IsEditing());
  EXPECT_EQ(theirs.GetLockKey(), -1);

  TqlStoreTab* doc = mine.TableByName("D");
  TqlStoreTab* item = mine.TableByName("I");
  (*doc)["NAME"] = "A-uj";
  EXPECT_TRUE(doc->Update(true));
  item->ClearRecBuffer();
  (*item)["ID"] = 20L;
  (*item)["GRP"] = 1L;
  (*item)["NAME"] = "A3";
  item->Append();
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B", "3:C"}));  // held back
  EXPECT_TRUE(mine.EndEdit());
  EXPECT_FALSE(mine.IsEditing());
  EXPECT_EQ(mine.GetLockKey(), -1);
  EXPECT_FALSE(doc->IsCachedWrites());
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A-uj", "2:B", "3:C"}));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1", "2:A2", "3:B1", "20:A3"}));

  // The first login let go: the second begins, and its re-read brings the first's change.
  ASSERT_TRUE(theirs.BeginEdit(1, &holder, {}));
  EXPECT_EQ(std::string((*theirs.TableByName("D"))["NAME"]), "A-uj");
  EXPECT_EQ(theirs.TableByName("I")->Size(), 3);
  EXPECT_FALSE(theirs.CancelEdit());
  std::string none;
  EXPECT_TRUE(mine.BeginEdit(1, &none, {}));  // the cancel let go too
  EXPECT_FALSE(mine.CancelEdit());
}

TEST_F(ViewEditTest, AnEditOfACopyNeverReachesTheViewItWasCopiedFrom) {
  TqlView view(first_, "edit");
  Build(view);
  const Entries docs = Store(*view.TableByName("D"));
  const Entries items = Store(*view.TableByName("I"));
  TqlView copy(view);
  TqlStoreTab* doc = copy.TableByName("D");
  TqlStoreTab* item = copy.TableByName("I");
  std::string holder;
  ASSERT_TRUE(copy.BeginEdit(-1, &holder, {}));
  (*doc)["NAME"] = "A-masolat";
  EXPECT_TRUE(doc->Update(true));
  ASSERT_TRUE(item->Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  (*item)["NAME"] = "A1-masolat";
  EXPECT_TRUE(item->Update(true));
  EXPECT_TRUE(copy.EndEdit());
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1-masolat", "2:A2", "3:B1"}));
  EXPECT_EQ(Store(*view.TableByName("D")), docs);
  EXPECT_EQ(Store(*view.TableByName("I")), items);

  // The other way round: a change the view makes and cancels leaves the copy as it is.
  const Entries copied = Store(*item);
  ASSERT_TRUE(view.BeginEdit(-1, &holder, {}));
  TqlStoreTab* mine = view.TableByName("I");
  ASSERT_TRUE(mine->Step(1, DbDescription::kStepBeforeFirst));
  (*mine)["NAME"] = "A2-nezet";
  EXPECT_TRUE(mine->Update(true));
  EXPECT_FALSE(view.CancelEdit());
  EXPECT_EQ(Store(*item), copied);
}

TEST_F(ViewEditTest, ACancelRestoresIdsAndRowsExactlyAndSendsNothingLater) {
  TqlView view(first_, "edit");
  Build(view);
  TqlStoreTab* doc = view.TableByName("D");
  TqlStoreTab* item = view.TableByName("I");
  const TqlTableOptions options = doc->GetTableOptions();
  std::string holder;
  ASSERT_TRUE(view.BeginEdit(-1, &holder, {ttoFillRelation}));
  // The begin read the current record and its items again: the stores as the edit found them.
  const Entries docs = Store(*doc);
  const Entries items = Store(*item);
  EXPECT_TRUE(doc->GetTableOptions().count(ttoFillRelation));
  ASSERT_TRUE(item->Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  (*item)["NAME"] = "valtozott";
  EXPECT_TRUE(item->Update(true));
  item->ClearRecBuffer();
  (*item)["ID"] = 21L;
  (*item)["NAME"] = "uj";
  item->Append();
  ASSERT_TRUE(doc->Step(2, DbDescription::kStepBeforeFirst));  // C, without items
  EXPECT_TRUE(doc->Delete(true));
  doc->ClearRecBuffer();
  (*doc)["DID"] = 9L;
  doc->Append();

  EXPECT_FALSE(view.CancelEdit());
  EXPECT_FALSE(view.IsEditing());
  EXPECT_EQ(Store(*doc), docs);
  EXPECT_EQ(Store(*item), items);
  EXPECT_EQ(doc->GetTableOptions(), options);
  EXPECT_FALSE(item->IsCachedWrites());
  EXPECT_TRUE(doc->GetWriteCache().Empty());
  EXPECT_TRUE(item->GetWriteCache().Empty());
  EXPECT_TRUE(view.CancelEdit());  // nothing open
  EXPECT_EQ(CodeOf([&] { view.EndEdit(); }), kDbErrNotAllowed);

  // A later edit that changes nothing sends nothing.
  ASSERT_TRUE(doc->Step(DbDescription::kStepFirst, DbDescription::kStepFirst));
  ASSERT_TRUE(view.BeginEdit(-1, &holder, {}));
  EXPECT_TRUE(view.EndEdit());
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B", "3:C"}));
  EXPECT_EQ(Server("item"), (std::vector<std::string>{"1:A1", "2:A2", "3:B1"}));
}

TEST_F(ViewEditTest, AFailedBeginIsUndoneAndAFailedEndStaysOpen) {
  TqlView view(first_, "edit");
  TqlView other(second_, "edit");
  Build(view);
  Build(other);
  TqlStoreTab* doc = view.TableByName("D");
  const TqlTableOptions options = doc->GetTableOptions();
  std::string holder;

  // A nested begin is refused and leaves the open edit as it was.
  ASSERT_TRUE(view.BeginEdit(1, &holder, {ttoKeepPosition}));
  EXPECT_EQ(CodeOf([&] { view.BeginEdit(2, &holder, {}); }), kDbErrNotAllowed);
  EXPECT_EQ(view.GetLockKey(), 1);
  EXPECT_FALSE(view.CancelEdit());
  EXPECT_EQ(doc->GetTableOptions(), options);

  // The record is gone at the server: the re-read answers false and nothing stays behind.
  TqlTable gone(&db2_, "doc");
  gone["DID"] = 3L;
  ASSERT_TRUE(gone.Find("DID", DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(gone.Delete(true));
  ASSERT_TRUE(doc->Step(2, DbDescription::kStepBeforeFirst));
  EXPECT_FALSE(view.BeginEdit(3, &holder, {ttoKeepPosition}));
  EXPECT_FALSE(view.IsEditing());
  EXPECT_EQ(view.GetLockKey(), -1);
  EXPECT_FALSE(doc->IsCachedWrites());
  EXPECT_EQ(doc->GetTableOptions(), options);
  EXPECT_TRUE(gone.LockRecord(3, &holder));  // the other login may lock it now
  EXPECT_TRUE(gone.UnlockRecord(3));

  // A change the server refuses: the edit stays open with its lock and the change cached.
  ASSERT_TRUE(doc->Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst));
  ASSERT_TRUE(view.BeginEdit(1, &holder, {}));
  doc->ClearRecBuffer();
  (*doc)["DID"] = 2L;  // taken
  doc->Append();
  EXPECT_EQ(CodeOf([&] { view.EndEdit(); }), kDbLibUniqueExists);
  EXPECT_TRUE(view.IsEditing());
  EXPECT_EQ(view.GetLockKey(), 1);
  EXPECT_EQ(doc->GetWriteCache().Size(), 1);
  EXPECT_FALSE(other.BeginEdit(1, &holder, {}));
  EXPECT_FALSE(view.CancelEdit());
  EXPECT_EQ(Server("doc"), (std::vector<std::string>{"1:A", "2:B"}));
}

}  // namespace
}  // namespace storetest
