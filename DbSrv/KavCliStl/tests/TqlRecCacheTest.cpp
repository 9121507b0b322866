#include "TqlRecCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbText.h"
#include "EngineFixture.h"
#include "TqlTable.h"
#include "TqlValueSet.h"
#include "TqlWriteCache.h"

namespace {

// Four-byte images holding one little-endian number, so an entry is easy to name.
TqlRecEntry* AddNumber(TqlRecCache& cache, int group, uint32_t value) {
  uint8_t image[4];
  DbPutU32(image, value);
  return cache.Add(group, image);
}

uint32_t NumberOf(const TqlRecEntry* entry) { return DbGetU32(entry->Image()); }

std::vector<uint32_t> Numbers(const TqlRecList& list) {
  std::vector<uint32_t> out;
  for (const TqlRecEntry* entry : list) out.push_back(NumberOf(entry));
  return out;
}

std::vector<int> Ids(const TqlRecList& list) {
  std::vector<int> out;
  for (const TqlRecEntry* entry : list) out.push_back(entry->id);
  return out;
}

// Two groups, the first rearranged the way an ordering leaves it.
class RecCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t v : {30u, 10u, 20u}) AddNumber(cache_, -1, v);
    AddNumber(cache_, 7, 99);
    TqlRecGroup* group = cache_.FindGroup(-1);
    std::swap(group->entries[0], group->entries[2]);  // 20 10 30, descending by hand
    group->orderField = "N";
  }
  TqlRecCache cache_{4};
};

TEST_F(RecCacheTest, EntriesGetRunningIdsInStoreAndGroupOrder) {
  EXPECT_EQ(Ids(cache_.Entries()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Numbers(cache_.FindGroup(7)->entries), (std::vector<uint32_t>{99}));
  EXPECT_EQ(cache_.PosInGroup(7, 3), 0);
  EXPECT_EQ(cache_.PosInGroup(7, 0), -1);
  EXPECT_EQ(cache_.PosInGroup(8, 3), -1);
  EXPECT_EQ(cache_.NextId(), 4);
}

TEST_F(RecCacheTest, CopyKeepsIdsGroupOrderOrderFieldAndEmptyGroups) {
  cache_.RemoveById(3);  // group 7 stays, empty
  TqlRecCache copy(cache_);
  EXPECT_EQ(Ids(copy.Entries()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Numbers(copy.Entries()), (std::vector<uint32_t>{30, 10, 20}));
  EXPECT_EQ(Numbers(copy.FindGroup(-1)->entries), (std::vector<uint32_t>{20, 10, 30}));
  EXPECT_EQ(copy.FindGroup(-1)->orderField, "N");
  ASSERT_NE(copy.FindGroup(7), nullptr);
  EXPECT_TRUE(copy.FindGroup(7)->entries.empty());
  EXPECT_EQ(copy.NextId(), 4);
  // Deep: the copy's images are its own.
  copy.UpdateById(0, "\x05\0\0\0");
  EXPECT_EQ(NumberOf(cache_.Entries()[0]), 30u);
  EXPECT_EQ(NumberOf(copy.Entries()[0]), 5u);
}

TEST_F(RecCacheTest, RemovingLeavesAnEmptyGroupAndClearRestartsIds) {
  cache_.RemoveById(3);
  cache_.RemoveById(42);  // absent: nothing
  ASSERT_NE(cache_.FindGroup(7), nullptr);
  EXPECT_EQ(cache_.FindGroup(7)->entries.size(), 0u);
  EXPECT_EQ(cache_.Size(), 3);
  EXPECT_FALSE(cache_.UpdateById(3, "\0\0\0\0"));
  cache_.Clear();
  EXPECT_EQ(cache_.FindGroup(-1), nullptr);
  EXPECT_EQ(AddNumber(cache_, -1, 1)->id, 0);
}

TEST_F(RecCacheTest, RemoveMarkedTakesEntriesOutOfStoreAndEveryGroupInOnePass) {
  AddNumber(cache_, 7, 98);
  for (TqlRecEntry* entry : cache_.Entries())
    entry->marked = NumberOf(entry) == 10 || NumberOf(entry) == 99;
  cache_.RemoveMarked();
  EXPECT_EQ(Numbers(cache_.Entries()), (std::vector<uint32_t>{30, 20, 98}));
  EXPECT_EQ(Numbers(cache_.FindGroup(-1)->entries), (std::vector<uint32_t>{20, 30}));
  EXPECT_EQ(Numbers(cache_.FindGroup(7)->entries), (std::vector<uint32_t>{98}));
}

TEST(WriteCacheTest, MergeOrsFlagsIntoAnExistingEntryOnly) {
  TqlWriteCache cache(2);
  EXPECT_EQ(cache.Merge(kWriteUpdated, 1, "ab"), nullptr);
  EXPECT_TRUE(cache.Empty());
  cache.Add(kWriteAppended, 1, "ab");
  TqlWriteEntry* entry = cache.Merge(kWriteUpdated, 1, "cd");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags, kWriteAppended | kWriteUpdated);
  EXPECT_EQ(std::string(entry->image.begin(), entry->image.end()), "cd");

  TqlWriteCache copy(cache);
  cache.Remove(1);
  EXPECT_FALSE(cache.Contains(1));
  ASSERT_TRUE(copy.Contains(1));
  std::unique_ptr<TqlWriteEntry> taken = copy.Extract(1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->flags, kWriteAppended | kWriteUpdated);
  EXPECT_EQ(copy.Extract(1), nullptr);
}

// Value sets read the record work buffer of a real table.
class ValueSetTest : public enginetest::EngineDb {
 protected:
  void SetUp() override {
    EngineDb::SetUp();
    table_ = TqlTable(&db_, "item");
  }
  void Put(const char* field, const std::string& value) { table_[field] = value; }
  TqlTable table_;
};

TEST_F(ValueSetTest, PrimaryKeyValuesCollectEveryMasterThatAskedForThem) {
  TqlValueSet set(&table_);
  ASSERT_TRUE(set.Init("ID", 4));
  EXPECT_FALSE(set.IsCompound());
  const std::vector<std::pair<int, const char*>> masters = {{0, "7"}, {1, "12"}, {2, "7"}};
  std::vector<bool> added;
  for (auto [master, value] : masters) {
    Put("ID", value);
    added.push_back(set.AddValue(master));
  }
  EXPECT_EQ(added, (std::vector<bool>{true, true, false}));
  const TqlValueSet::IdList* ids = nullptr;
  Put("ID", "7");
  set.MastersOfValue(&ids);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(*ids, (std::vector<int>{0, 2}));
  ids = nullptr;
  Put("ID", "8");
  set.MastersOfValue(&ids);
  EXPECT_EQ(ids, nullptr);
}

TEST_F(ValueSetTest, OtherKeysMatchFetchedRecordsToPairsFromTheCursorOn) {
  TqlValueSet set(&table_);
  ASSERT_FALSE(set.Init("GRP", 3));
  for (auto [master, value] : std::vector<std::pair<int, const char*>>{{0, "1"}, {1, "2"}}) {
    Put("GRP", value);
    set.AppendValue(master);
  }
  set.Rewind();
  Put("GRP", "1");
  EXPECT_EQ(set.NextMasterOfValue(), 0);
  EXPECT_EQ(set.NextMasterOfValue(), 0);  // the same value again: the cursor stayed
  Put("GRP", "2");
  EXPECT_EQ(set.NextMasterOfValue(), 1);
  Put("GRP", "1");
  EXPECT_EQ(set.NextMasterOfValue(), -1);  // nothing from the cursor on
}

}  // namespace
