/*
 * Keeps record copies in single heap blocks, each an entry header followed by its image. Every
 * entry is listed twice: in the store list in adding order and in its group's list. _NewEntry and
 * _Free pair a raw allocation with placement construction and destruction. Add, AddCopy and Link
 * roll back on a throw, so a failed push leaves both lists as they were. Removal takes an entry
 * out of the store list and then its group before the block is freed. Copy assignment rebuilds the
 * groups through a map from the other cache's entries to their new copies.
 */
#include "TqlRecCache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

TqlRecEntry* TqlRecCache::_NewEntry(int id, int groupKey, const void* image) const {
  // A negative length counts as 0. The block is then the header alone and no image bytes are
  // touched.
  const size_t length = recLen_ > 0 ? static_cast<size_t>(recLen_) : 0;
  void* block = ::operator new(sizeof(TqlRecEntry) + length);
  auto* entry = new (block) TqlRecEntry;
  entry->id = id;
  entry->groupKey = groupKey;
  if (length > 0) {
    // A null image gives a zero-filled record of recLen_ bytes.
    if (image)
      std::memcpy(entry->Image(), image, length);
    else
      std::memset(entry->Image(), 0, length);
  }
  return entry;
}

void TqlRecCache::_Free(TqlRecEntry* entry) {
  if (!entry) return;
  // The entry is destroyed in place, then released with the global operator delete that matches
  // the raw operator new in _NewEntry.
  entry->~TqlRecEntry();
  ::operator delete(entry);
}

TqlRecGroup& TqlRecCache::_Group(int groupKey) {
  // operator[] makes an empty slot for a new key, which is filled at once. This is how a group
  // exists from its first lookup on and stays, even empty, until Clear.
  std::unique_ptr<TqlRecGroup>& group = groups_[groupKey];
  if (!group) group = std::make_unique<TqlRecGroup>();
  return *group;
}

// Members start at their defaults (length 0, next id 0), and the assignment then fills them.
TqlRecCache::TqlRecCache(const TqlRecCache& other) { *this = other; }

TqlRecCache& TqlRecCache::operator=(const TqlRecCache& other) {
  // Without this check, Clear would free the very entries about to be copied.
  if (this == &other) return *this;
  Clear();
  recLen_ = other.recLen_;
  entries_.reserve(other.entries_.size());
  std::unordered_map<const TqlRecEntry*, TqlRecEntry*> copies;
  copies.reserve(other.entries_.size());
  for (const TqlRecEntry* entry : other.entries_) {
    TqlRecEntry* copy = _NewEntry(entry->id, entry->groupKey, entry->Image());
    entries_.push_back(copy);
    copies.emplace(entry, copy);
  }
  // Groups follow the other's group order, which an ordering may have changed.
  for (const auto& [key, group] : other.groups_) {
    TqlRecGroup& mine = _Group(key);
    mine.orderField = group->orderField;
    mine.entries.reserve(group->entries.size());
    // at relies on the invariant that every group entry also stands in the store list. A pointer
    // outside it would throw std::out_of_range.
    for (const TqlRecEntry* entry : group->entries) mine.entries.push_back(copies.at(entry));
  }
  nextId_ = other.nextId_;
  return *this;
}

TqlRecEntry* TqlRecCache::Add(int groupKey, const void* image) {
  TqlRecEntry* entry = _NewEntry(nextId_, groupKey, image);
  // The block is freed if linking throws, and nextId_ grows only after a success, so a failed add
  // spends no id.
  try {
    Link(entry);
  } catch (...) {
    _Free(entry);
    throw;
  }
  ++nextId_;
  return entry;
}

TqlRecEntry* TqlRecCache::AddCopy(const TqlRecEntry& source) {
  TqlRecEntry* entry = _NewEntry(source.id, source.groupKey, source.Image());
  try {
    Link(entry);
  } catch (...) {
    _Free(entry);
    throw;
  }
  return entry;
}

void TqlRecCache::Link(TqlRecEntry* entry) {
  // The group is found or made before anything is pushed, so a throw from the map leaves both
  // lists unchanged.
  TqlRecGroup& group = _Group(entry->groupKey);
  entries_.push_back(entry);
  try {
    group.entries.push_back(entry);
  } catch (...) {
    entries_.pop_back();
    throw;
  }
}

TqlRecEntry* TqlRecCache::FindById(int id) {
  for (TqlRecEntry* entry : entries_)
    if (entry->id == id) return entry;
  return nullptr;
}

bool TqlRecCache::UpdateById(int id, const void* image) {
  TqlRecEntry* entry = FindById(id);
  if (!entry) return false;
  // When recLen_ is positive, image must point to at least recLen_ bytes. With length 0 only the
  // presence of the id is reported.
  if (recLen_ > 0) std::memcpy(entry->Image(), image, static_cast<size_t>(recLen_));
  return true;
}

void TqlRecCache::RemoveById(int id) {
  const int index = IndexOfId(entries_, id);
  if (index < 0) return;
  TqlRecEntry* entry = entries_[static_cast<size_t>(index)];
  entries_.erase(entries_.begin() + index);
  if (TqlRecGroup* group = FindGroup(entry->groupKey)) {
    const int at = IndexOfId(group->entries, id);
    if (at >= 0) group->entries.erase(group->entries.begin() + at);
  }
  _Free(entry);
}

void TqlRecCache::RemoveMarked() {
  std::vector<int> touched;
  // Repeats of the previous key are skipped cheaply here. The sort and unique below remove the
  // remaining duplicates, so each touched group is filtered once.
  for (const TqlRecEntry* entry : entries_)
    if (entry->marked && (touched.empty() || touched.back() != entry->groupKey))
      touched.push_back(entry->groupKey);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  auto marked = [](const TqlRecEntry* entry) { return entry->marked; };
  for (int key : touched) {
    if (TqlRecGroup* group = FindGroup(key)) std::erase_if(group->entries, marked);
  }
  // Unmarked entries keep their order at the front. The marked tail is freed only after no group
  // points at it any more.
  auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                    [](const TqlRecEntry* entry) { return !entry->marked; });
  for (auto it = keep; it != entries_.end(); ++it) _Free(*it);
  entries_.erase(keep, entries_.end());
}

void TqlRecCache::Clear() {
  // The entries are freed before the groups go; the groups own no entries.
  for (TqlRecEntry* entry : entries_) _Free(entry);
  entries_.clear();
  groups_.clear();
  nextId_ = 0;
}

int TqlRecCache::PosInGroup(int groupKey, int id) const {
  const TqlRecGroup* group = FindGroup(groupKey);
  return group ? IndexOfId(group->entries, id) : -1;
}

TqlRecGroup* TqlRecCache::FindGroup(int groupKey) {
  auto it = groups_.find(groupKey);
  return it == groups_.end() ? nullptr : it->second.get();
}

const TqlRecGroup* TqlRecCache::FindGroup(int groupKey) const {
  auto it = groups_.find(groupKey);
  return it == groups_.end() ? nullptr : it->second.get();
}

int TqlRecCache::IndexOfId(const TqlRecList& list, int id) {
  // From both ends at once: a write or a walk works at one end of the list, and an id stands
  // once in a cache (ids are never reused), so the first match is the only one.
  for (size_t i = 0, j = list.size(); i < j; ++i) {
    if (list[i]->id == id) return static_cast<int>(i);
    if (list[--j]->id == id) return static_cast<int>(j);
  }
  return -1;
}
