// The write path of store tables: appends, updates and deletes sent at once or held in the write
// cache and sent master before details, the snapshots that let an edit be discarded, and
// re-reading records from the server. The line numbers of the error positions are the store
// table's fixed ones.
#include "TqlStoreTab.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "DbText.h"

namespace {

// Puts a table's index back (and option 0, when the write switched it off) when an operation
// that switched them leaves by an exception; the normal path restores them itself so that its
// errors are raised.
class IndexRestore {
 public:
  IndexRestore(TqlTable& table, std::string index, bool primaryKeyWrite = false)
      : table_(table), index_(std::move(index)), primaryKeyWrite_(primaryKeyWrite) {}
  IndexRestore(const IndexRestore&) = delete;
  IndexRestore& operator=(const IndexRestore&) = delete;
  ~IndexRestore() {
    if (!armed_) return;
    try {
      _Put();
    } catch (...) {
      // The exception already on its way says what failed.
    }
  }
  void Restore() {
    armed_ = false;
    _Put();
  }

 private:
  void _Put() {
    if (primaryKeyWrite_) table_.AddTableOption(ttoPrimaryKeyWrite);
    table_.SetIndex(index_);
  }

  TqlTable& table_;
  std::string index_;
  bool primaryKeyWrite_;
  bool armed_ = true;
};

}  // namespace

// Reloads the table's work buffer from its current record when an operation that loaded other
// records into it leaves by an exception.
class TqlStoreTab::BufferRestore {
 public:
  explicit BufferRestore(TqlStoreTab& table) : table_(table) {}
  BufferRestore(const BufferRestore&) = delete;
  BufferRestore& operator=(const BufferRestore&) = delete;
  ~BufferRestore() {
    if (!armed_) return;
    try {
      table_._ReloadCurrent();
    } catch (...) {
      // The exception already on its way says what failed.
    }
  }
  void Disarm() { armed_ = false; }

 private:
  TqlStoreTab& table_;
  bool armed_ = true;
};

void TqlStoreTab::_MarkDirty() {
  if (!state_.cachedWrites || state_.dirty) return;
  state_.snapshot = state_.store;
  state_.dirty = true;
}

void TqlStoreTab::_BufferToEntry(TqlRecEntry* entry) {
  void* copy = nullptr;
  if (!desc_->GetRecBuffer(&copy, name_)) return;
  std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(copy));
  state_.store.SetImage(entry, owned.get());
}

bool TqlStoreTab::_ServerWrite(const std::function<bool()>& write) {
  // The server's current record may be any record (a select does not set it): a table with a
  // primary index is written through it, as option 0 does.
  const std::string primary = GetPrimaryIndex();
  if (primary.empty()) return write();
  IndexRestore restore(*this, GetIndex());
  SetPrimaryIndex();
  const bool result = write();
  restore.Restore();
  return result;
}

bool TqlStoreTab::_ServerUpdate(const uint8_t* was, bool strict) {
  static constexpr char kProc[] = "TqlStoreTab::Update";
  const auto update = [&] { return TqlTable::Update(strict); };
  const std::string primary = GetPrimaryIndex();
  if (primary.empty() || !was) return _ServerWrite(update);
  void* copy = nullptr;
  if (!desc_->GetRecBuffer(&copy, name_)) return _ServerWrite(update);
  const std::unique_ptr<uint8_t[]> wanted(static_cast<uint8_t*>(copy));
  std::vector<std::string> names;
  std::vector<std::string> newKey;
  std::vector<std::string> oldKey;
  FieldsInKey(primary, names);
  GetFieldValues(names, newKey);
  desc_->SetRecBuffer(was, name_);
  GetFieldValues(names, oldKey);
  desc_->SetRecBuffer(wanted.get(), name_);
  if (newKey == oldKey) return _ServerWrite(update);

  // A changed key: through the primary index the new value would pick the record that holds it
  // (or none). The record is found by its old value and written as the server's current record
  // without a key; a new value another record holds is refused by the server (10005).
  const bool byPrimary = HasTableOption(ttoPrimaryKeyWrite);
  IndexRestore restore(*this, GetIndex(), byPrimary);
  bool found = false;
  bool result = false;
  try {
    SetIndex(primary);
    desc_->SetRecBuffer(was, name_);
    found = TqlTable::Find(DbDescription::kStepBeforeFirst);
    desc_->SetRecBuffer(wanted.get(), name_);
    if (found) {
      // Option 0 would go by the primary key again, that is by the new value.
      if (byPrimary) TqlTable::DelTableOption(ttoPrimaryKeyWrite);
      SetIndex("");
      result = TqlTable::Update(strict);
    }
  } catch (...) {
    desc_->SetRecBuffer(wanted.get(), name_);
    throw;
  }
  restore.Restore();
  if (!found && strict)
    throw DbDescError(kDbLibNotFound, StorePos(kProc, __LINE__), StringVector(name_));
  return result;
}

bool TqlStoreTab::_ServerStandsOn(const uint8_t* image) {
  void* copy = nullptr;
  if (!desc_->GetRecBuffer(&copy, name_)) return false;
  const std::unique_ptr<uint8_t[]> typed(static_cast<uint8_t*>(copy));
  bool on = false;
  try {
    on = desc_->ReRead(name_, false) &&
         std::memcmp(desc_->RecBuffer(name_), image, static_cast<size_t>(recLen_)) == 0;
  } catch (...) {
    desc_->SetRecBuffer(typed.get(), name_);
    throw;
  }
  desc_->SetRecBuffer(typed.get(), name_);
  return on;
}

bool TqlStoreTab::_ServerDelete(const TqlRecEntry* entry, bool strict) {
  const uint8_t* was = entry->Image();
  // The record a find left current at the server, where the server still stands, goes as the
  // server's current record, as a table deletes it, without a detour through the primary index;
  // only without a current index, which would look the record up by the bytes typed into it.
  const bool asCurrent =
      entry->id == serverEntry_ && desc_->GetIndex(name_).empty() && _ServerStandsOn(was);
  serverEntry_ = -1;
  const auto remove = [&] { return TqlTable::Delete(strict); };
  const auto write = [&] { return asCurrent ? remove() : _ServerWrite(remove); };
  // The server finds the record by the key it is written through: the primary one, else the
  // table's current one (none: the server's current record, which no key value changes).
  std::string key = desc_->GetPrimaryIndex(name_);
  if (key.empty()) key = desc_->GetIndex(name_);
  void* copy = nullptr;
  if (key.empty() || !desc_->GetRecBuffer(&copy, name_)) return write();
  const std::unique_ptr<uint8_t[]> typed(static_cast<uint8_t*>(copy));
  std::vector<std::string> fields;
  desc_->FieldsInKey(name_, key, fields);
  // Only the key's bytes: the blob ids of the work buffer stay, for the blob work that waits on
  // the next write of the table (cached blob writes, replaced blobs to drop).
  const auto copyKey = [&](uint8_t* to, const uint8_t* from) {
    for (const std::string& field : fields) {
      const int offset = desc_->GetFldOffset(name_, field);
      const int width = DbDescription::FieldWidth(desc_->GetFldEntry(name_, field));
      std::memcpy(to + offset, from + offset, static_cast<size_t>(width));
    }
  };
  std::vector<uint8_t> sent(typed.get(), typed.get() + recLen_);
  copyKey(sent.data(), was);
  desc_->SetRecBuffer(sent.data(), name_);
  // A record not deleted gives the work buffer its typed key back; the blob work done stays.
  const auto typedBack = [&] {
    void* now = nullptr;
    if (!desc_->GetRecBuffer(&now, name_)) return;
    const std::unique_ptr<uint8_t[]> after(static_cast<uint8_t*>(now));
    copyKey(after.get(), typed.get());
    desc_->SetRecBuffer(after.get(), name_);
  };
  bool result = false;
  try {
    result = write();
  } catch (...) {
    try {
      typedBack();
    } catch (...) {
      // The exception already on its way says what failed.
    }
    throw;
  }
  if (!result) typedBack();
  return result;
}

void TqlStoreTab::Append() {
  Validate(StorePos("TqlStoreTab::Append", __LINE__));
  if (master_ && state_.groupKey == -1) _Raise(kDbErrNoMaster, "TqlStoreTab::Append", 1542);
  _MarkDirty();
  if (HasTableOption(ttoFillRelation)) FillRelFields();
  // The image is taken after the server has normalised the record.
  if (!state_.cachedWrites) {
    serverEntry_ = -1;
    TqlTable::Append();
  }
  TqlRecEntry* entry = _AddFromBuffer(state_.groupKey);
  if (state_.cachedWrites && entry)
    state_.writeCache.Add(kWriteAppended, entry->id, entry->Image());
  Step(Size() - 1, DbDescription::kStepBeforeFirst);
}

bool TqlStoreTab::Update(bool strict) {
  Validate(StorePos("TqlStoreTab::Update", __LINE__));
  if (!CanModify()) {
    if (strict) _Raise(kDbErrNotAllowed, "TqlStoreTab::Update", 1574);
    return false;
  }
  int* position;
  TqlRecList* list = _List(&position);
  if (!list || *position == -1) {
    // Without strict a write that matches nothing answers false.
    if (strict) _Raise(kDbErrNotAllowed, "TqlStoreTab::Update", 1582);
    return false;
  }
  TqlRecEntry* entry = (*list)[static_cast<size_t>(*position)];
  _MarkDirty();
  bool result = true;
  if (!state_.cachedWrites) {
    serverEntry_ = -1;
    result = _ServerUpdate(entry->Image(), strict);
  } else if (!state_.writeCache.Contains(entry->id)) {
    // The sending finds the record by the key it has at the server, which this update may change.
    state_.keptImages[entry->id].assign(entry->Image(), entry->Image() + recLen_);
  }
  if (result) _BufferToEntry(entry);
  if (state_.cachedWrites) {
    if (!state_.writeCache.Merge(kWriteUpdated, entry->id, entry->Image()))
      state_.writeCache.Add(kWriteUpdated, entry->id, entry->Image());
  }
  return result;
}

bool TqlStoreTab::Delete(bool strict) {
  Validate(StorePos("TqlStoreTab::Delete", __LINE__));
  if (!CanModify() || HasBlockingDetail()) {
    if (strict) _Raise(kDbErrNotAllowed, "TqlStoreTab::Delete", 1622);
    return false;
  }
  int* position;
  TqlRecList* list = _List(&position);
  if (!list) {
    if (strict) _Raise(kDbErrNotAllowed, "TqlStoreTab::Delete", 1630);
    return false;
  }
  if (*position == -1) {
    if (strict) _Raise(kDbLibNotFound, "TqlStoreTab::Delete", 1635);
    return false;
  }
  TqlRecEntry* entry = (*list)[static_cast<size_t>(*position)];
  const int id = entry->id;
  _MarkDirty();
  bool result = true;
  if (!state_.cachedWrites) {
    // By the key the record has at the server, not one typed into the work buffer.
    result = _ServerDelete(entry, strict);
  } else {
    if (!state_.writeCache.Merge(kWriteDeleted, id, entry->Image()))
      state_.writeCache.Add(kWriteDeleted, id, entry->Image());
    // The record leaves the store: the sending finds its delete through its group.
    state_.deletedGroups[entry->groupKey].push_back(id);
  }
  if (!result) return false;

  const int was = *position;
  state_.store.RemoveById(id);
  list = _List(&position);
  const int last = list ? static_cast<int>(list->size()) - 1 : -1;
  const int now = std::min(was, last);
  if (now == -1) {
    state_.storePos = -1;
    state_.groupPos = -1;
    TqlTable::ClearRecBuffer();
    return true;
  }
  const TqlRecEntry* current = (*list)[static_cast<size_t>(now)];
  *position = now;
  // The other position follows the same record.
  if (state_.groupMode)
    state_.storePos = IndexInStore(current->id);
  else
    state_.groupPos = state_.store.PosInGroup(state_.groupKey, current->id);
  _SetRecBuffer(current);
  return true;
}

bool TqlStoreTab::CanModify() { return !(HasTableOption(ttoFillRelation) && RelKeyIsPrimary()); }

bool TqlStoreTab::RelKeyIsPrimary() {
  if (state_.relKeyField.empty()) return false;
  const std::string primary = GetPrimaryIndex();
  if (primary.empty()) return false;
  if (DbUpper(state_.relKeyField) == DbUpper(primary)) return true;
  if (IsCompoundKey(state_.relKeyField)) return InCompoundKey(state_.relKeyField, primary);
  return false;
}

bool TqlStoreTab::DetailKeyIsUnique() {
  return !state_.relKeyField.empty() && IsUniqueIndex(state_.relKeyField);
}

bool TqlStoreTab::HasBlockingDetail() {
  for (auto& [alias, detail] : details_) {
    if (detail->state_.groupMode && detail->Size() > 0 && !detail->DetailKeyIsUnique()) return true;
  }
  return false;
}

bool TqlStoreTab::WriteCache() {
  Validate(StorePos("TqlStoreTab::WriteCache", __LINE__));
  const bool byPrimary = HasTableOption(ttoPrimaryKeyWrite);
  // Put back also when a change fails: the table keeps the key it was searched by.
  std::optional<IndexRestore> restore;
  if (byPrimary) {
    restore.emplace(*this, GetIndex());
    if (!SetPrimaryIndex()) {
      throw DbDescError(kDbLibNoUniqueKey, StorePos("TqlStoreTab::WriteCache", 2219),
                        StringVector(name_));
    }
  }
  const bool result = ProcessCacheGroup(state_.groupKey);
  if (restore) restore->Restore();
  if (result) EndChanges(true);
  return result;
}

bool TqlStoreTab::ProcessCacheGroup(int masterId) {
  TqlStorePos keeper(this);
  const TqlRecGroup* group = state_.store.FindGroup(masterId);
  if (!group) return false;
  // The work buffer goes back to the current record also when a change fails.
  BufferRestore restore(*this);
  // Deletes first: a record appended in its place may reuse its unique key.
  for (auto left = state_.deletedGroups.find(masterId);
       left != state_.deletedGroups.end() && !left->second.empty();
       left = state_.deletedGroups.find(masterId)) {
    const int id = left->second.front();
    if (const TqlWriteEntry* change = state_.writeCache.Find(id)) {
      ApplyCachedChange(*change);
      state_.writeCache.Remove(id);
      state_.keptImages.erase(id);
    }
    left->second.erase(left->second.begin());
    ImplicitProcessCacheList(id);
  }
  state_.deletedGroups.erase(masterId);
  // Sending does not change this store; the list is copied all the same.
  const TqlRecList entries = group->entries;
  for (TqlRecEntry* entry : entries) {
    if (const TqlWriteEntry* change = state_.writeCache.Find(entry->id)) {
      ApplyCachedChange(*change);
      // The store keeps what the server stored (relation fields filled, texts normalised).
      if (!(change->flags & kWriteDeleted)) _BufferToEntry(entry);
      state_.writeCache.Remove(entry->id);
      state_.keptImages.erase(entry->id);
    }
    // The details take their relation fields from this record.
    _SetRecBuffer(entry);
    ImplicitProcessCacheList(entry->id);
  }
  restore.Disarm();
  if (!keeper.Restore()) _ReloadCurrent();
  return true;
}

bool TqlStoreTab::ImplicitProcessCacheList(int entryId) {
  const bool byPrimary = HasTableOption(ttoPrimaryKeyWrite);
  for (auto& [alias, detail] : details_) {
    std::optional<IndexRestore> restore;
    if (byPrimary) {
      restore.emplace(*detail, detail->GetIndex());
      if (!detail->SetPrimaryIndex()) {
        throw DbDescError(kDbLibNoUniqueKey,
                          StorePos("TqlStoreTab::ImplicitProcessCacheList", 1762),
                          StringVector(name_));
      }
    }
    detail->ProcessCacheGroup(entryId);
    // Only an index that option 0 switched is put back (also when a change fails): an empty
    // name would leave the detail on no key at all.
    if (restore) restore->Restore();
  }
  return true;
}

bool TqlStoreTab::ApplyCachedChange(const TqlWriteEntry& change) {
  // The image the server has of a record updated in the cache (null for the others).
  const auto kept = state_.keptImages.find(change.id);
  const uint8_t* was = kept == state_.keptImages.end() ? nullptr : kept->second.data();
  desc_->SetRecBuffer(change.image.data(), name_);
  const bool fill = HasTableOption(ttoFillRelation);
  if (change.flags & kWriteAppended) {
    if (change.flags & kWriteDeleted) return true;
    if (fill) FillRelFields();
    TqlTable::Append();
  } else if (change.flags & kWriteDeleted) {
    // Deleted by the key the record has at the server, not one a cached update gave it.
    if (was) desc_->SetRecBuffer(was, name_);
    _ServerWrite([&] { return TqlTable::Delete(true); });
  } else if (change.flags & kWriteUpdated) {
    if (fill) FillRelFields();
    _ServerUpdate(was, true);
  }
  return true;
}

void TqlStoreTab::EndChanges(bool keep) {
  if (state_.dirty) {
    if (!keep) {
      TqlStorePos keeper(this);
      state_.store = state_.snapshot;
      if (!keeper.Restore()) _ClampPositions();
    }
    state_.snapshot.Clear();
    state_.dirty = false;
  }
  // Discarded changes must not be sent by a later WriteCache.
  if (!keep) {
    state_.writeCache.Clear();
    state_.deletedGroups.clear();
    state_.keptImages.clear();
  }
  for (auto& [alias, detail] : details_) detail->EndChanges(keep);
}

void TqlStoreTab::_ClampPositions() {
  if (state_.storePos >= static_cast<int>(state_.store.Entries().size())) state_.storePos = -1;
  const TqlRecGroup* group = state_.store.FindGroup(state_.groupKey);
  if (!group || state_.groupPos >= static_cast<int>(group->entries.size())) state_.groupPos = -1;
  _ReloadCurrent();
}

bool TqlStoreTab::ReRead(bool strict) {
  Validate(StorePos("TqlStoreTab::ReRead", __LINE__));
  if (!state_.writeCache.Empty()) _Raise(kDbErrWriteCacheNotEmpty, "TqlStoreTab::ReRead", 1419);
  TqlStorePos keeper(this);
  bool result = true;
  if (master_) {
    if (state_.groupKey != -1) {
      ClearGroup(state_.groupKey, true, true);
      RefillGroup(state_.groupKey);
    }
  } else {
    ClearCurrentDetails();
    result = ReReadRecord(strict);
  }
  keeper.Restore();
  return result;
}

bool TqlStoreTab::ReReadRecord(bool strict) {
  serverEntry_ = -1;
  int* position;
  TqlRecList* list = _List(&position);
  if (!list) _Raise(kDbErrNotAllowed, "TqlStoreTab::ReReadRecord", 1464);
  if (*position == -1) return true;
  TqlRecEntry* entry = (*list)[static_cast<size_t>(*position)];
  _SetRecBuffer(entry);
  const std::string primary = GetPrimaryIndex();
  // Without a primary index the server would be asked to find with no key.
  if (primary.empty()) return false;
  const std::string orderBefore =
      state_.orderField.empty() ? std::string() : std::string((*this)[state_.orderField]);

  const std::string remembered = GetIndex();
  const bool switched = DbUpper(remembered) != DbUpper(primary);
  bool found;
  if (switched) {
    IndexRestore restore(*this, remembered);
    SetIndex(primary);
    found = TqlTable::Find(DbDescription::kStepBeforeFirst);
    restore.Restore();
  } else {
    found = TqlTable::Find(DbDescription::kStepBeforeFirst);
  }
  if (!found) {
    _SetRecBuffer(entry);
    return false;
  }
  _BufferToEntry(entry);
  if (!state_.orderField.empty() && std::string((*this)[state_.orderField]) != orderBefore)
    OrderBy(state_.orderField, false, true);
  return ReReadDetails(strict, entry->id);
}

bool TqlStoreTab::ReReadDetails(bool strict, int entryId) {
  bool result = true;
  for (auto& [alias, detail] : details_) {
    if (detail->state_.groupKey == entryId) {
      if (result) result = detail->ReRead(strict);
    } else {
      detail->RefillGroup(entryId);
    }
  }
  return result;
}
