/*
 * Holds fixed-length record images of recLen_ bytes each, grouped by an int key. Entries are built
 * in raw chunks and addressed by a running slot number, so their addresses never move. entries_
 * keeps them in insertion order, and each group keeps its own list. Images live in
 * reference-counted TqlImageBlocks that a copied cache shares: the copy builds new entries on the
 * same images, and a cache that writes an image held by more than one cache first moves it to a
 * block of its own. TqlRecList is a vector with a head offset, so removals near the front are
 * cheap.
 */
#include "TqlRecCache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "DbHugePages.h"
#include "DbRows.h"

// Record images end to end in one allocation: the rows of an engine result taken whole, or room
// that images are appended to. refs counts the caches holding it; while one cache alone holds it
// its images may change in place, else they are read only.
class TqlImageBlock {
 public:
  // Room for capacity bytes, nothing used.
  explicit TqlImageBlock(size_t capacity) : own_(DbAllocBig(capacity)), capacity_(capacity) {
    data_ = own_;
  }
  // Unpacked rows as they are, all used; this block alone holds them.
  explicit TqlImageBlock(std::shared_ptr<DbRows> rows) : rows_(std::move(rows)) {
    // rows_ keeps the rows alive while data_ points into them. Capacity equals use, so 100 rows of
    // 40 bytes make 4000 of 4000, and Take never hands out room here.
    data_ = rows_->Data();
    capacity_ = used_ =
        static_cast<size_t>(rows_->Count()) * static_cast<size_t>(rows_->RowLength());
  }
  TqlImageBlock(const TqlImageBlock&) = delete;
  TqlImageBlock& operator=(const TqlImageBlock&) = delete;
  ~TqlImageBlock() { DbFreeBig(own_); }

  uint8_t* Data() { return data_; }
  size_t Capacity() const { return capacity_; }
  // The next n free bytes, null when there is no room.
  uint8_t* Take(size_t n) {
    // Compared as capacity minus use so that a large n cannot wrap used_ + n; used_ never exceeds
    // capacity_.
    if (capacity_ - used_ < n) return nullptr;
    uint8_t* at = data_ + used_;
    used_ += n;
    return at;
  }

  // Set to 1 for the cache that creates the block. Each copying cache adds one, and Release
  // deletes the block at zero.
  int refs = 1;

 private:
  std::shared_ptr<DbRows> rows_;
  uint8_t* own_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// Entries live in raw chunks and are never destroyed one by one.
static_assert(std::is_trivially_destructible_v<TqlRecEntry>);

namespace {

void Release(TqlImageBlock* block) {
  if (block && --block->refs == 0) delete block;
}

// The room of the next block: twice the last one, from 16 images or 4 KiB up to 8 MiB.
size_t NextCapacity(size_t last, size_t image) {
  // For 100-byte images, first = max(1600, 4096) = 4096, then 8192, 16384 and so on. The last max
  // makes sure at least one image fits.
  const size_t first = std::max<size_t>(image * 16, 4096);
  const size_t next = std::max(first, std::min<size_t>(last * 2, size_t(8) << 20));
  return std::max(next, image);
}

}  // namespace

// ---- TqlRecList ----

TqlRecList& TqlRecList::operator=(const TqlRecList& other) {
  if (this != &other) {
    // Only the live items from head_ on are copied, so the copy starts with no front gap.
    items_.assign(other.begin(), other.end());
    head_ = 0;
  }
  return *this;
}

TqlRecList::TqlRecList(TqlRecList&& other) noexcept
    : items_(std::move(other.items_)), head_(other.head_) {
  // The source is left empty through clear.
  other.clear();
}

TqlRecList& TqlRecList::operator=(TqlRecList&& other) noexcept {
  if (this != &other) {
    items_ = std::move(other.items_);
    head_ = other.head_;
    other.clear();
  }
  return *this;
}

void TqlRecList::reserve(size_t n) {
  // Drops the gap left at the front before reserving, so the capacity covers only live items.
  if (head_ > 0) {
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  items_.reserve(n);
}

void TqlRecList::push_back(TqlRecEntry* entry) {
  // The room left by the front goes to the end before the list grows.
  if (head_ > 0 && items_.size() == items_.capacity()) reserve(items_.capacity());
  items_.push_back(entry);
}

void TqlRecList::erase_at(size_t i) {
  const size_t n = size();
  if (i >= n) return;
  // Removal from the front half shifts the earlier items one place right and advances head_; with
  // 10 items and i = 2, only two pointers move. The back half uses the vector's own erase.
  if (i < n / 2) {
    iterator first = begin();
    std::move_backward(first, first + i, first + i + 1);
    ++head_;
  } else {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + i));
  }
  // An emptied list is cleared so head_ does not keep a stale offset.
  if (empty()) clear();
}

TqlRecList::iterator TqlRecList::erase(iterator first, iterator last) {
  const size_t from = static_cast<size_t>(first - begin());
  const size_t to = static_cast<size_t>(last - begin());
  // Erasing everything clears the list, which also resets head_.
  if (from == 0 && to == size()) {
    clear();
    return begin();
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + from),
               items_.begin() + static_cast<std::ptrdiff_t>(head_ + to));
  // Returns the position of the first item after the erased range.
  return begin() + from;
}

// ---- TqlRecCache ----

TqlRecCache::TqlRecCache(const TqlRecCache& other) { *this = other; }

TqlRecCache::~TqlRecCache() { _ReleaseBlocks(); }

void TqlRecCache::_ReleaseBlocks() {
  for (TqlImageBlock* block : blocks_) Release(block);
  blocks_.clear();
  appendTo_ = nullptr;
}

// Shares the other's image blocks by raising their refs, then builds fresh entries in this cache's
// chunks that point at the same images and keep their ids.
TqlRecCache& TqlRecCache::operator=(const TqlRecCache& other) {
  if (this == &other) return *this;
  Clear();
  recLen_ = other.recLen_;
  blocks_.reserve(other.blocks_.size());
  for (TqlImageBlock* block : other.blocks_) {
    ++block->refs;
    blocks_.push_back(block);
  }
  // Each entry of the other by its slot, so that the groups find their copies.
  std::vector<TqlRecEntry*> copies(other.slots_, nullptr);
  entries_.reserve(other.entries_.size());
  for (const TqlRecEntry* entry : other.entries_) {
    TqlRecEntry* copy = _NewEntry(entry->id, entry->groupKey);
    copy->image_ = entry->image_;
    copy->block_ = entry->block_;
    entries_.push_back(copy);
    copies[entry->slot_] = copy;
  }
  // Groups follow the other's group order, which an ordering may have changed.
  for (const auto& [key, group] : other.groups_) {
    TqlRecGroup& mine = _Group(key);
    mine.orderField = group->orderField;
    mine.entries.reserve(group->entries.size());
    for (const TqlRecEntry* entry : group->entries) mine.entries.push_back(copies[entry->slot_]);
  }
  // nextId_ is copied so new ids continue past the copied ones.
  nextId_ = other.nextId_;
  return *this;
}

// The slot number picks a chunk by its high bits and a place in it by its low kChunkBits bits. A
// new chunk is allocated when slots_ reaches the end of the last one. Slots are not reused until
// Clear.
TqlRecEntry* TqlRecCache::_NewEntry(int id, int groupKey) {
  const size_t chunk = slots_ >> kChunkBits;
  if (chunk == chunks_.size()) {
    // Reserving before the allocation means emplace_back cannot fail after the raw room is taken.
    chunks_.reserve(chunk + 1);
    void* room = ::operator new(sizeof(TqlRecEntry) << kChunkBits);
    chunks_.emplace_back(static_cast<TqlRecEntry*>(room));
  }
  TqlRecEntry* entry = new (chunks_[chunk].get() + (slots_ & ((1u << kChunkBits) - 1))) TqlRecEntry;
  entry->id = id;
  entry->groupKey = groupKey;
  entry->slot_ = slots_++;
  return entry;
}

uint8_t* TqlRecCache::_Room(TqlImageBlock** block) {
  // At least one byte per entry even when recLen_ is 0, so each entry gets its own address.
  const size_t length = static_cast<size_t>(std::max(recLen_, 1));
  // A copy shares the block it appended to: neither side appends to it any more.
  if (appendTo_ && appendTo_->refs == 1) {
    if (uint8_t* at = appendTo_->Take(length)) {
      *block = appendTo_;
      return at;
    }
  }
  // Reserved first so push_back cannot throw once the new block has left its unique_ptr.
  blocks_.reserve(blocks_.size() + 1);
  auto fresh =
      std::make_unique<TqlImageBlock>(NextCapacity(appendTo_ ? appendTo_->Capacity() : 0, length));
  appendTo_ = fresh.release();
  blocks_.push_back(appendTo_);
  *block = appendTo_;
  return appendTo_->Take(length);
}

TqlRecGroup& TqlRecCache::_Group(int groupKey) {
  // A one-key memo in front of the map. Groups are held by unique_ptr, so the remembered pointer
  // stays valid as the map grows. A missing group is created.
  if (lastGroup_ && lastGroupKey_ == groupKey) return *lastGroup_;
  std::unique_ptr<TqlRecGroup>& group = groups_[groupKey];
  if (!group) group = std::make_unique<TqlRecGroup>();
  lastGroup_ = group.get();
  lastGroupKey_ = groupKey;
  return *group;
}

void TqlRecCache::_Link(TqlRecEntry* entry) {
  TqlRecGroup& group = _Group(entry->groupKey);
  entries_.push_back(entry);
  // If the group cannot take the entry, it is taken off entries_ again so both lists stay in step;
  // its slot stays used.
  try {
    group.entries.push_back(entry);
  } catch (...) {
    entries_.erase(entries_.end() - 1);
    throw;
  }
}

TqlRecEntry* TqlRecCache::Add(int groupKey, const void* image) {
  TqlImageBlock* block = nullptr;
  uint8_t* room = _Room(&block);
  TqlRecEntry* entry = _NewEntry(nextId_, groupKey);
  entry->image_ = room;
  entry->block_ = block;
  // A null image gives a zeroed record. nextId_ advances only after the entry is linked.
  if (recLen_ > 0) {
    if (image)
      std::memcpy(room, image, static_cast<size_t>(recLen_));
    else
      std::memset(room, 0, static_cast<size_t>(recLen_));
  }
  _Link(entry);
  ++nextId_;
  return entry;
}

void TqlRecCache::AddRows(int groupKey, std::shared_ptr<DbRows> rows) {
  const size_t count = rows ? static_cast<size_t>(rows->Count()) : 0;
  // One run covering every row; null rows are dropped by the other overload.
  AddRows(std::move(rows), Runs{{groupKey, count}});
}

void TqlRecCache::AddRows(std::shared_ptr<DbRows> rows, const Runs& runs) {
  // Rows of a different length, or a cache with no record length, add nothing.
  if (recLen_ <= 0 || !rows || rows->RowLength() != recLen_) return;
  // Packed rows are unpacked first so that images lie end to end, one record length apart.
  if (rows->IsPacked()) rows = DbRows::FromBytes(rows->Bytes(0), recLen_);
  const size_t length = static_cast<size_t>(recLen_);
  size_t count = static_cast<size_t>(rows->Count());
  size_t wanted = 0;
  for (const auto& [key, n] : runs) wanted += n;
  // Only as many rows as the runs ask for are used. 10 rows with runs {1: 4, 2: 3} give 4 entries
  // in group 1 and 3 in group 2, while 5 rows give 4 and 1. The block still holds all the rows.
  count = std::min(count, wanted);
  if (count == 0) return;
  blocks_.reserve(blocks_.size() + 1);
  // The rows become the block's images without copying. appendTo_ is not changed, so later Adds
  // never append here.
  auto taken = std::make_unique<TqlImageBlock>(std::move(rows));
  TqlImageBlock* block = taken.release();
  blocks_.push_back(block);
  entries_.reserve(entries_.size() + count);
  size_t i = 0;
  for (const auto& [groupKey, n] : runs) {
    if (n == 0 || i == count) continue;  // a group is made by its first entry
    TqlRecGroup& group = _Group(groupKey);
    for (size_t k = 0; k < n && i < count; ++k, ++i) {
      TqlRecEntry* entry = _NewEntry(nextId_++, groupKey);
      entry->image_ = block->Data() + i * length;
      entry->block_ = block;
      entries_.push_back(entry);
      group.entries.push_back(entry);
    }
  }
}

TqlRecEntry* TqlRecCache::AddCopy(const TqlRecEntry& source) {
  const int kept = nextId_;
  // Add assigns nextId_ and advances it; the source id then replaces it and nextId_ is put back,
  // so a copy consumes no id.
  TqlRecEntry* entry = Add(source.groupKey, source.Image());
  entry->id = source.id;
  nextId_ = kept;
  return entry;
}

void TqlRecCache::SetImage(TqlRecEntry* entry, const void* image) {
  // Writes recLen_ bytes from image into the entry. When the entry's block is shared, the entry is
  // first moved to this cache's own room, and the old image stays for the other cache.
  if (recLen_ <= 0 || !entry) return;
  if (entry->block_->refs > 1) {
    // Another cache still reads this image: this one gets its own.
    TqlImageBlock* block = nullptr;
    entry->image_ = _Room(&block);
    entry->block_ = block;
  }
  std::memcpy(entry->image_, image, static_cast<size_t>(recLen_));
}

TqlRecEntry* TqlRecCache::FindById(int id) {
  // A linear search of entries_ by id; null when absent.
  const int index = IndexOfId(entries_, id);
  return index < 0 ? nullptr : entries_[static_cast<size_t>(index)];
}

bool TqlRecCache::UpdateById(int id, const void* image) {
  TqlRecEntry* entry = FindById(id);
  if (!entry) return false;
  SetImage(entry, image);
  return true;
}

void TqlRecCache::Remove(const TqlRecEntry* entry, int* storeIndex, int* groupIndex) {
  // storeIndex gets the position in entries_ and groupIndex the position in the group, each -1
  // when not found. The entry's slot and image are not reclaimed, and an emptied group stays in
  // groups_.
  const int at = IndexOfId(entries_, entry->id);
  if (storeIndex) *storeIndex = at;
  if (groupIndex) *groupIndex = -1;
  if (at < 0) return;
  entries_.erase_at(static_cast<size_t>(at));
  if (TqlRecGroup* group = FindGroup(entry->groupKey)) {
    const int inGroup = IndexOfId(group->entries, entry->id);
    if (inGroup >= 0) group->entries.erase_at(static_cast<size_t>(inGroup));
    if (groupIndex) *groupIndex = inGroup;
  }
}

void TqlRecCache::RemoveById(int id) {
  if (const TqlRecEntry* entry = FindById(id)) Remove(entry, nullptr, nullptr);
}

void TqlRecCache::RemoveMarked() {
  // touched collects the group key of each marked entry, skipping runs of the same key. sort and
  // unique then leave each key once, so each affected group is filtered once.
  std::vector<int> touched;
  for (const TqlRecEntry* entry : entries_)
    if (entry->marked && (touched.empty() || touched.back() != entry->groupKey))
      touched.push_back(entry->groupKey);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  auto marked = [](const TqlRecEntry* entry) { return entry->marked; };
  for (int key : touched) {
    if (TqlRecGroup* group = FindGroup(key)) group->entries.erase_if(marked);
  }
  entries_.erase_if(marked);
}

void TqlRecCache::Clear() {
  // Groups and entries go before the blocks are released.
  entries_.clear();
  groups_.clear();
  lastGroup_ = nullptr;
  // The first chunk is kept and slots_ restarts at 0, so the next entries are built in the same
  // memory.
  if (chunks_.size() > 1) chunks_.resize(1);
  slots_ = 0;
  _ReleaseBlocks();
  nextId_ = 0;
}

int TqlRecCache::PosInGroup(int groupKey, int id) const {
  const TqlRecGroup* group = FindGroup(groupKey);
  return group ? IndexOfId(group->entries, id) : -1;
}

TqlRecGroup* TqlRecCache::FindGroup(int groupKey) {
  // Unlike _Group, this neither creates a group nor updates the memo.
  if (lastGroup_ && lastGroupKey_ == groupKey) return lastGroup_;
  auto it = groups_.find(groupKey);
  return it == groups_.end() ? nullptr : it->second.get();
}

const TqlRecGroup* TqlRecCache::FindGroup(int groupKey) const {
  if (lastGroup_ && lastGroupKey_ == groupKey) return lastGroup_;
  auto it = groups_.find(groupKey);
  return it == groups_.end() ? nullptr : it->second.get();
}

// Checks from both ends toward the middle, one index from each end per step. With 5 items and the
// id at index 3, it checks 0, 4 and 1, then finds 3. Returns -1 when no item has the id.
int TqlRecCache::IndexOfId(const TqlRecList& list, int id) {
  for (size_t i = 0, j = list.size(); i < j; ++i) {
    if (list[i]->id == id) return static_cast<int>(i);
    if (list[--j]->id == id) return static_cast<int>(j);
  }
  return -1;
}
