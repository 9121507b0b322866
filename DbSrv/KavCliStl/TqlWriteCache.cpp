/*
 * Holds pending record changes keyed by id in an ordered map that owns each entry, and each entry
 * stores flags and, when recLen_ is above zero, a copy of a record image of recLen_ bytes. Add and
 * AddCopy create an entry or replace one with the same id, which frees the old entry. Merge
 * updates an entry already present, Find looks one up, and Extract removes one and hands it to the
 * caller.
 */
#include "TqlWriteCache.h"

#include <cstring>

TqlWriteCache& TqlWriteCache::operator=(const TqlWriteCache& other) {
  if (this == &other) return *this;
  // The deep copies are built in a local map and swapped in, so if copying throws, this cache is
  // left as it was.
  EntryMap copy;
  for (const auto& [id, entry] : other.entries_)
    copy.emplace(id, std::make_unique<TqlWriteEntry>(*entry));
  entries_.swap(copy);
  recLen_ = other.recLen_;
  return *this;
}

TqlWriteEntry* TqlWriteCache::Add(unsigned char flags, int id, const void* image) {
  auto entry = std::make_unique<TqlWriteEntry>();
  entry->id = id;
  entry->flags = flags;
  const auto* bytes = static_cast<const uint8_t*>(image);
  // With recLen_ at zero the image stays empty, so a later Merge copies no bytes into this entry.
  if (recLen_ > 0) entry->image.assign(bytes, bytes + recLen_);
  TqlWriteEntry* raw = entry.get();
  // Changes mostly come in ascending ids (a walk from the first record on): those go to the end
  // without a search.
  if (entries_.empty() || id > entries_.rbegin()->first)
    entries_.emplace_hint(entries_.end(), id, std::move(entry));
  else
    entries_[id] = std::move(entry);
  return raw;
}

TqlWriteEntry* TqlWriteCache::AddCopy(const TqlWriteEntry& source) {
  auto entry = std::make_unique<TqlWriteEntry>(source);
  TqlWriteEntry* raw = entry.get();
  entries_[source.id] = std::move(entry);
  return raw;
}

TqlWriteEntry* TqlWriteCache::Merge(unsigned char flags, int id, const void* image) {
  TqlWriteEntry* entry = Find(id);
  if (!entry) return nullptr;
  entry->flags = static_cast<unsigned char>(entry->flags | flags);
  // Copies image.size() bytes, so the caller's image must hold at least that many.
  if (!entry->image.empty()) std::memcpy(entry->image.data(), image, entry->image.size());
  return entry;
}

TqlWriteEntry* TqlWriteCache::Find(int id) const {
  // An id above the largest key returns null without a search.
  if (entries_.empty() || id > entries_.rbegin()->first) return nullptr;
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.get();
}

std::unique_ptr<TqlWriteEntry> TqlWriteCache::Extract(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  // The entry is moved out before erase, because erase destroys the map's pointer.
  std::unique_ptr<TqlWriteEntry> entry = std::move(it->second);
  entries_.erase(it);
  return entry;
}
