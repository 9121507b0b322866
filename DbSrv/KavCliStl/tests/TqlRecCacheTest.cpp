/*
 * Exercises the record cache, the write cache and value sets. TqlRecCache keeps fixed-size images
 * in a store list in order of addition and in groups keyed by an int. It gives each entry a
 * running id and keeps store and groups in step through removal, marking, clearing and copying.
 * Copies share image blocks, yet a write by either side stays on that side. TqlWriteCache keeps
 * flagged images per id. TqlValueSet, run against an engine table, maps key values read from the
 * table's work buffer to the masters that added them.
 */
#include "TqlRecCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbRows.h"
#include "DbText.h"
#include "EngineFixture.h"
#include "TqlTable.h"
#include "TqlValueSet.h"
#include "TqlWriteCache.h"

namespace {

// Four-byte images holding one little-endian number, so an entry is easy to name.
TqlRecEntry* AddNumber(TqlRecCache& cache, int group, uint32_t value) {
  // The caches here are made with four-byte images, so one DbPutU32 fills an image exactly.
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
  // The store order is 30 10 20 99, with ids 0 to 3. Swapping the group's first and last entries
  // gives group -1 the order 20 10 30 without touching the store. orderField records the ordering
  // that a copy must keep.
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
  // PosInGroup finds an entry's index in a group by id, and gives -1 when the id belongs to
  // another group or the group is absent.
  EXPECT_EQ(cache_.PosInGroup(7, 3), 0);
  EXPECT_EQ(cache_.PosInGroup(7, 0), -1);
  EXPECT_EQ(cache_.PosInGroup(8, 3), -1);
  EXPECT_EQ(cache_.NextId(), 4);
}

// After the removal, group 7 exists with no entries, and a copy must still keep it along with the
// ids and the next id of 4.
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

// Removing a group's last entry keeps the group. Removing or updating an absent id changes
// nothing, and UpdateById reports false. Clear drops the groups and restarts ids at 0.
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

// Marked entries leave the store and every group, and the rest keep their relative order in both.
TEST_F(RecCacheTest, RemoveMarkedTakesEntriesOutOfStoreAndEveryGroupInOnePass) {
  AddNumber(cache_, 7, 98);
  for (TqlRecEntry* entry : cache_.Entries())
    entry->marked = NumberOf(entry) == 10 || NumberOf(entry) == 99;
  cache_.RemoveMarked();
  EXPECT_EQ(Numbers(cache_.Entries()), (std::vector<uint32_t>{30, 20, 98}));
  EXPECT_EQ(Numbers(cache_.FindGroup(-1)->entries), (std::vector<uint32_t>{20, 30}));
  EXPECT_EQ(Numbers(cache_.FindGroup(7)->entries), (std::vector<uint32_t>{98}));
}

// Images lie in blocks that copies share: the rows of an engine result taken whole, and blocks
// that entries added one by one fill (the first holds 1024 four-byte images).
std::shared_ptr<DbRows> EngineRows(const std::vector<uint32_t>& values) {
  // Packs the values back to back into one block of four-byte rows, which AddRows takes whole as
  // one block of images.
  std::vector<uint8_t> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) DbPutU32(bytes.data() + 4 * i, values[i]);
  return DbRows::FromBytes(std::move(bytes), 4);
}

// Writes to images from AddRows and to images added one by one each change only the side that
// writes. The last copy still reads its images after the two it came from are cleared.
TEST(RecCacheBlocksTest, CopiesShareImagesUntilEitherSideWritesOne) {
  TqlRecCache cache(4);
  cache.AddRows(5, EngineRows({1, 2, 3}));
  AddNumber(cache, 5, 4);
  TqlRecCache copy(cache);
  copy.UpdateById(0, "\x09\0\0\0");  // a row of the engine's block
  copy.UpdateById(3, "\x08\0\0\0");  // one added by itself
  cache.UpdateById(1, "\x07\0\0\0");
  EXPECT_EQ(Numbers(cache.Entries()), (std::vector<uint32_t>{1, 7, 3, 4}));
  EXPECT_EQ(Numbers(copy.Entries()), (std::vector<uint32_t>{9, 2, 3, 8}));
  // A copy of a copy, then the first two gone: the images the last one reads stay.
  TqlRecCache again;
  again = copy;
  cache.Clear();
  copy.Clear();
  EXPECT_EQ(Numbers(again.FindGroup(5)->entries), (std::vector<uint32_t>{9, 2, 3, 8}));
  EXPECT_EQ(Ids(again.Entries()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(again.NextId(), 4);
}

// 1500 images overrun the first block of 1024, so both groups span a block boundary. Ids 1020 and
// 1030 lie on either side of it, at places 20 and 30 of group 2, which starts at 1000.
TEST(RecCacheBlocksTest, AGroupAcrossTwoBlocksReadsCopiesAndChangesWhole) {
  TqlRecCache cache(4);
  std::vector<uint32_t> first;
  for (uint32_t v = 0; v < 1500; ++v) {
    AddNumber(cache, v >= 1000 && v < 1100 ? 2 : 1, v);  // group 2 in the middle
    if (v < 1000 || v >= 1100) first.push_back(v);
  }
  EXPECT_EQ(Numbers(cache.FindGroup(1)->entries), first);
  TqlRecCache copy(cache);
  copy.UpdateById(1020, "\x01\0\0\0");  // either side of the block boundary
  copy.UpdateById(1030, "\x02\0\0\0");
  std::vector<uint32_t> second;
  for (uint32_t v = 1000; v < 1100; ++v) second.push_back(v);
  EXPECT_EQ(Numbers(cache.FindGroup(2)->entries), second);
  second[20] = 1;
  second[30] = 2;
  EXPECT_EQ(Numbers(copy.FindGroup(2)->entries), second);
  EXPECT_EQ(Numbers(copy.FindGroup(1)->entries), first);
}

// Remove reports the entry's index in the store and in its group. After id 0 goes, id 9 is at
// store index 8 and at index 4 of group 1 (1 3 5 7 9).
TEST(RecCacheBlocksTest, RemovingAtEitherEndKeepsStoreAndGroupsInStep) {
  TqlRecCache cache(4);
  for (uint32_t v = 0; v < 10; ++v) AddNumber(cache, static_cast<int>(v % 2), v);
  int atStore = -1;
  int atGroup = -1;
  cache.Remove(cache.FindById(0), &atStore, &atGroup);  // first of the store and of group 0
  EXPECT_EQ(std::make_pair(atStore, atGroup), std::make_pair(0, 0));
  cache.Remove(cache.FindById(9), &atStore, &atGroup);  // last of the store and of group 1
  EXPECT_EQ(std::make_pair(atStore, atGroup), std::make_pair(8, 4));
  cache.RemoveById(1);
  cache.RemoveById(8);
  for (uint32_t v = 10; v < 13; ++v) AddNumber(cache, static_cast<int>(v % 2), v);
  EXPECT_EQ(Numbers(cache.Entries()), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 10, 11, 12}));
  EXPECT_EQ(Numbers(cache.FindGroup(0)->entries), (std::vector<uint32_t>{2, 4, 6, 10, 12}));
  EXPECT_EQ(Numbers(cache.FindGroup(1)->entries), (std::vector<uint32_t>{3, 5, 7, 11}));
  // Ids 10 to 12 went to values 10 to 12, so id 10 sits at index 6 of 2 3 4 5 6 7 10 11 12.
  EXPECT_EQ(TqlRecCache::IndexOfId(cache.Entries(), 10), 6);
  while (cache.Size() > 0) cache.RemoveById(cache.Entries()[0]->id);
  EXPECT_TRUE(cache.FindGroup(0)->entries.empty());
  // Ids keep running after the store is emptied: 13 follows the last id given, 12.
  EXPECT_EQ(AddNumber(cache, 0, 99)->id, 13);
  EXPECT_EQ(Numbers(cache.FindGroup(0)->entries), (std::vector<uint32_t>{99}));
}

// Merge ORs flags into, and replaces the image of, an id already present, and returns null
// otherwise. A copy is independent of later removals, and Extract hands an entry over only once.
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
  // Put writes a field of the item table's work buffer, which is where the value set reads its
  // values.
  void SetUp() override {
    EngineDb::SetUp();
    table_ = TqlTable(&db_, "item");
  }
  void Put(const char* field, const std::string& value) { table_[field] = value; }
  TqlTable table_;
};

// Init on the key ID reports true. AddValue reports false for a value already held but still
// records the master, so 7 maps to masters 0 and 2, and an unheld 8 leaves ids null.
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

// Init on a non-key field reports false, and values are appended as pairs. NextMasterOfValue
// searches from a cursor that Rewind resets and that stays on the last match, so an earlier value
// is not found again.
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
