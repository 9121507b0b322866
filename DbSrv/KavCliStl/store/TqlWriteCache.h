// TqlWriteCache: the changes a store table holds back from the server, by entry id: the change
// flags and the record's latest image. The cache owns its entries; copies are deep. One thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Change flags of a write entry, or-combined.
enum : unsigned char {
  kWriteDeleted = 1,
  kWriteAppended = 2,
  kWriteUpdated = 4,
};

struct TqlWriteEntry {
  int id = 0;
  unsigned char flags = 0;
  std::vector<uint8_t> image;  // record length bytes
};

class TqlWriteCache {
 public:
  using EntryMap = std::map<int, std::unique_ptr<TqlWriteEntry>>;

  TqlWriteCache() = default;
  explicit TqlWriteCache(int recordLength) : recLen_(recordLength) {}
  TqlWriteCache(const TqlWriteCache& other) { *this = other; }
  TqlWriteCache& operator=(const TqlWriteCache& other);
  ~TqlWriteCache() = default;

  void SetRecLen(int recordLength) { recLen_ = recordLength; }
  int GetRecLen() const { return recLen_; }

  // A new entry with the flags and a copy of record-length bytes of the image under the id; the
  // callers add only ids without an entry (an entry already there is replaced).
  TqlWriteEntry* Add(unsigned char flags, int id, const void* image);
  TqlWriteEntry* AddCopy(const TqlWriteEntry& entry);
  // Or-s the flags into the id's entry and overwrites its image; null (nothing added) when the id
  // has no entry.
  TqlWriteEntry* Merge(unsigned char flags, int id, const void* image);
  TqlWriteEntry* Find(int id) const;
  bool Contains(int id) const { return entries_.count(id) != 0; }
  // Takes the entry out (null when absent); Remove frees it.
  std::unique_ptr<TqlWriteEntry> Extract(int id);
  void Remove(int id) { entries_.erase(id); }
  void Clear() { entries_.clear(); }

  // In ascending id order.
  const EntryMap& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  int Size() const { return static_cast<int>(entries_.size()); }

 private:
  EntryMap entries_;
  int recLen_ = 0;
};
