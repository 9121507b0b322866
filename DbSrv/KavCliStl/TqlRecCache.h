// TqlRecCache: the local record store of a store table (and its snapshot): record images, each
// with a running id and a group key, kept in one list in the order of adding (store order) and,
// per group key, in a list of their own (group order, which ordering rearranges).
//
// Ownership: the cache owns its entries and groups; the images lie in blocks that caches share
// when one is a copy of the other. A copy is deep as far as anyone can tell: it keeps ids, group
// keys, each group's order and its order field, and a change to an image of one cache is made on
// an image of its own, never seen by the other. Groups are found by hashing their key. One
// thread.
//
// Invariant: every entry stands once in the store list and once in the group of its key; a group
// is made by its first entry and stays, possibly empty, until Clear. Within one cache no two
// entries share an image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DbRows;
class TqlImageBlock;

// One stored record: its id, its group key and its image (record-length bytes, read only here;
// TqlRecCache::SetImage changes it).
struct TqlRecEntry {
  int id = 0;
  int groupKey = -1;    // the entry id of the master record, -1 for a table without a master
  bool marked = false;  // scratch of the batch removal

  const uint8_t* Image() const { return image_; }

 private:
  friend class TqlRecCache;
  uint32_t slot_ = 0;  // its place among the cache's entries
  uint8_t* image_ = nullptr;
  TqlImageBlock* block_ = nullptr;
};

// A list of entries: a vector whose items may also leave from the front without moving the
// rest, so that removing at either end costs the same. Iterators are pointers; they stay valid
// until the list changes.
class TqlRecList {
 public:
  using value_type = TqlRecEntry*;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = TqlRecEntry*&;
  using const_reference = TqlRecEntry* const&;
  using iterator = TqlRecEntry**;
  using const_iterator = TqlRecEntry* const*;

  TqlRecList() = default;
  TqlRecList(const TqlRecList& other) : items_(other.begin(), other.end()) {}
  TqlRecList& operator=(const TqlRecList& other);
  TqlRecList(TqlRecList&& other) noexcept;
  TqlRecList& operator=(TqlRecList&& other) noexcept;

  size_t size() const { return items_.size() - head_; }
  bool empty() const { return size() == 0; }
  iterator begin() { return items_.data() + head_; }
  iterator end() { return items_.data() + items_.size(); }
  const_iterator begin() const { return items_.data() + head_; }
  const_iterator end() const { return items_.data() + items_.size(); }
  TqlRecEntry*& operator[](size_t i) { return items_[head_ + i]; }
  TqlRecEntry* operator[](size_t i) const { return items_[head_ + i]; }
  TqlRecEntry*& back() { return items_.back(); }

  void reserve(size_t n);
  void push_back(TqlRecEntry* entry);
  void clear() {
    items_.clear();
    head_ = 0;
  }
  // Removes the item at the position, moving the shorter side of the list.
  void erase_at(size_t i);
  iterator erase(iterator at) {
    const size_t i = static_cast<size_t>(at - begin());
    erase_at(i);
    return begin() + i;
  }
  // Removes a range; the ranges the callers remove end at the list's end.
  iterator erase(iterator first, iterator last);
  // Removes every item the predicate holds for, keeping the others' order.
  template <class Pred>
  void erase_if(Pred pred) {
    iterator out = begin();
    for (iterator it = begin(); it != end(); ++it)
      if (!pred(*it)) *out++ = *it;
    erase(out, end());
  }

 private:
  std::vector<TqlRecEntry*> items_;
  size_t head_ = 0;  // items before it have left
};

// The entries of one group key, in group order, and the field the group was last ordered by.
struct TqlRecGroup {
  TqlRecList entries;  // not owned: the cache owns the entries
  std::string orderField;
};

class TqlRecCache {
 public:
  using GroupMap = std::unordered_map<int, std::unique_ptr<TqlRecGroup>>;

  TqlRecCache() = default;
  explicit TqlRecCache(int recordLength) : recLen_(recordLength) {}
  TqlRecCache(const TqlRecCache& other);
  // The entries in the other's store order with their ids and group keys, every group (empty
  // ones too) in the other's group order with its order field, the next id. The images are
  // shared until either side changes one.
  TqlRecCache& operator=(const TqlRecCache& other);
  ~TqlRecCache();

  // The length of the images added from now on.
  void SetRecLen(int recordLength) { recLen_ = recordLength; }
  int GetRecLen() const { return recLen_; }

  // A new entry with the next id, the group key and a copy of record-length bytes of the image
  // (zeros for null), linked at the end of the store and of its group. An allocation failure
  // leaves the cache unchanged.
  TqlRecEntry* Add(int groupKey, const void* image);
  // One entry per record-length image of rows (images end to end, as an engine result holds
  // them), with consecutive ids; the cache keeps the bytes themselves. Each run gives the group
  // key of the next stretch of images and its length; images past the runs, and a trailing part
  // shorter than an image, are not added.
  using Runs = std::vector<std::pair<int, size_t>>;
  void AddRows(std::shared_ptr<DbRows> rows, const Runs& runs);
  // The same with every image in one group.
  void AddRows(int groupKey, std::shared_ptr<DbRows> rows);
  // A new entry with the id, group key and a copy of the image of another; the next id is not
  // changed.
  TqlRecEntry* AddCopy(const TqlRecEntry& entry);
  // Copies record-length bytes over the entry's image (an entry of this cache).
  void SetImage(TqlRecEntry* entry, const void* image);
  // Copies record-length bytes over the image of the entry with the id; false when none.
  bool UpdateById(int id, const void* image);
  // Removes the entry with the id from the store and its group; nothing when none. The group
  // stays, even when empty.
  void RemoveById(int id);
  // Removes one entry of this cache from the store and its group; *storeIndex and *groupIndex
  // (when given) receive where it stood. Removing at either end of a list costs the same.
  void Remove(const TqlRecEntry* entry, int* storeIndex, int* groupIndex);
  // Removes every entry that carries the mark, in one pass over the store and over each group
  // that held one.
  void RemoveMarked();
  // Frees everything; the next id starts again at 0.
  void Clear();

  // The position of the id in the group, -1 when the group or the id is absent.
  int PosInGroup(int groupKey, int id) const;
  // The group of the key, null when there is none.
  TqlRecGroup* FindGroup(int groupKey);
  const TqlRecGroup* FindGroup(int groupKey) const;
  // The entry with the id, null when none.
  TqlRecEntry* FindById(int id);

  TqlRecList& Entries() { return entries_; }
  const TqlRecList& Entries() const { return entries_; }
  const GroupMap& Groups() const { return groups_; }
  GroupMap& Groups() {
    lastGroup_ = nullptr;  // the caller may erase groups
    return groups_;
  }
  int Size() const { return static_cast<int>(entries_.size()); }
  int NextId() const { return nextId_; }

  // The index of the entry with the id in the list, -1 when none. Ids are never reused within a
  // cache, so the list is searched from both ends at once.
  static int IndexOfId(const TqlRecList& list, int id);

 private:
  static constexpr size_t kChunkBits = 10;  // entries per chunk: 1024
  // A new entry (no image yet) with the next free slot.
  TqlRecEntry* _NewEntry(int id, int groupKey);
  // Room for one image in a block this cache alone holds.
  uint8_t* _Room(TqlImageBlock** block);
  void _Link(TqlRecEntry* entry);
  TqlRecGroup& _Group(int groupKey);
  void _ReleaseBlocks();

  TqlRecList entries_;  // store order
  GroupMap groups_;
  // Room for every entry ever made, by slot, 1024 to a chunk; the first chunk outlives Clear.
  struct ChunkFree {
    void operator()(TqlRecEntry* chunk) const { ::operator delete(chunk); }
  };
  std::vector<std::unique_ptr<TqlRecEntry, ChunkFree>> chunks_;
  uint32_t slots_ = 0;                  // slots used
  std::vector<TqlImageBlock*> blocks_;  // one reference each
  TqlImageBlock* appendTo_ = nullptr;   // held by this cache alone, or null
  TqlRecGroup* lastGroup_ = nullptr;    // of the key last linked to
  int lastGroupKey_ = 0;
  int recLen_ = 0;
  int nextId_ = 0;
};
