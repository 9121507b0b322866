// TqlRecCache: the local record store of a store table (and its snapshot): copies of record
// images, each with a running id and a group key, kept in one list in the order of adding (store
// order) and, per group key, in a list of their own (group order, which ordering rearranges).
// The cache owns every entry, image and group; copies are deep and keep ids, group keys, each
// group's order and its order field. One thread.
//
// Invariant: every entry stands once in the store list and once in the group of its key; a group
// is made by its first entry and stays, possibly empty, until Clear.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One stored record: its id, its group key and, right behind it in the same block, the image.
struct TqlRecEntry {
  int id = 0;
  int groupKey = -1;    // the entry id of the master record, -1 for a table without a master
  bool marked = false;  // scratch of the batch removal

  uint8_t* Image() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* Image() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

using TqlRecList = std::vector<TqlRecEntry*>;

// The entries of one group key, in group order, and the field the group was last ordered by.
struct TqlRecGroup {
  TqlRecList entries;  // not owned: the cache owns the entries
  std::string orderField;
};

class TqlRecCache {
 public:
  using GroupMap = std::map<int, std::unique_ptr<TqlRecGroup>>;

  TqlRecCache() = default;
  explicit TqlRecCache(int recordLength) : recLen_(recordLength) {}
  TqlRecCache(const TqlRecCache& other);
  // Deep: the entries in the other's store order with their ids and group keys, every group
  // (empty ones too) in the other's group order with its order field, the next id.
  TqlRecCache& operator=(const TqlRecCache& other);
  ~TqlRecCache() { Clear(); }

  // The length of the images copied from now on.
  void SetRecLen(int recordLength) { recLen_ = recordLength; }
  int GetRecLen() const { return recLen_; }

  // A new entry with the next id, the group key and a copy of record-length bytes of the image,
  // linked at the end of the store and of its group. An allocation failure leaves the cache
  // unchanged.
  TqlRecEntry* Add(int groupKey, const void* image);
  // A new entry with the id, group key and image of another; the next id is not changed.
  TqlRecEntry* AddCopy(const TqlRecEntry& entry);
  // Appends an entry this cache owns from now on to the store and to the group of its key.
  void Link(TqlRecEntry* entry);
  // Copies record-length bytes over the image of the first entry with the id; false when none.
  bool UpdateById(int id, const void* image);
  // Removes the entry with the id from the store and its group and frees it; nothing when none.
  // The group stays, even when empty.
  void RemoveById(int id);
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
  // The first entry with the id in store order, null when none.
  TqlRecEntry* FindById(int id);

  TqlRecList& Entries() { return entries_; }
  const TqlRecList& Entries() const { return entries_; }
  const GroupMap& Groups() const { return groups_; }
  GroupMap& Groups() { return groups_; }
  int Size() const { return static_cast<int>(entries_.size()); }
  int NextId() const { return nextId_; }

  // The index of the first entry with the id in the list, -1 when none.
  static int IndexOfId(const TqlRecList& list, int id);

 private:
  TqlRecEntry* _NewEntry(int id, int groupKey, const void* image) const;
  static void _Free(TqlRecEntry* entry);
  TqlRecGroup& _Group(int groupKey);

  TqlRecList entries_;  // owned, store order
  GroupMap groups_;
  int recLen_ = 0;
  int nextId_ = 0;
};
