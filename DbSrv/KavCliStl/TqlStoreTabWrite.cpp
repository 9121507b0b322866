// The write path of store tables: appends, updates and deletes sent at once or held in the write
// cache and sent master before details, the snapshots that let an edit be discarded, and
// re-reading records from the server. The line numbers of the error positions are the store
// table's fixed ones.
#include "TqlStoreTab.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DbText.h"

namespace {

constexpr unsigned char kDirBeforeFirst = TqlStoreTab::kBeforeFirst;

// Puts a table's index back when an operation that switched it leaves by an exception; the
// normal path restores it itself so that its errors are raised.
class IndexRestore {
 public:
  IndexRestore(TqlTable& table, std::string index) : table_(table), index_(std::move(index)) {}
  IndexRestore(const IndexRestore&) = delete;
  IndexRestore& operator=(const IndexRestore&) = delete;
  ~IndexRestore() {
    if (!armed_) return;
    try {
      table_.SetIndex(index_);
    } catch (...) {
      // The exception already on its way says what failed.
    }
  }
  void Restore() {
    armed_ = false;
    table_.SetIndex(index_);
  }

 private:
  TqlTable& table_;
  std::string index_;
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
  if (!cachedWrites_ || dirty_) return;
  snapshot_ = store_;
  dirty_ = true;
}

void TqlStoreTab::_BufferToEntry(TqlRecEntry* entry) {
  void* copy = nullptr;
  if (!desc_->GetRecBuffer(&copy, name_)) return;
  std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(copy));
  std::memcpy(entry->Image(), owned.get(), static_cast<size_t>(recLen_));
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

void TqlStoreTab::Append() {
  Validate(StorePos("TqlStoreTab::Append", __LINE__));
  if (master_ && groupKey_ == -1) _Raise(kDbErrNoMaster, "TqlStoreTab::Append", 1542);
  _MarkDirty();
  if (GetTableOptions().count(ttoFillRelation)) FillRelFields();
  // The image is taken after the server has normalised the record.
  if (!cachedWrites_) TqlTable::Append();
  TqlRecEntry* entry = _AddFromBuffer(groupKey_);
  if (cachedWrites_ && entry) writeCache_.Add(kWriteAppended, entry->id, entry->Image());
  Step(Size() - 1, kDirBeforeFirst);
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
  const bool result = cachedWrites_ || _ServerWrite([&] { return TqlTable::Update(strict); });
  if (result) _BufferToEntry(entry);
  if (cachedWrites_) {
    if (!writeCache_.Merge(kWriteUpdated, entry->id, entry->Image()))
      writeCache_.Add(kWriteUpdated, entry->id, entry->Image());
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
  if (!cachedWrites_) {
    result = _ServerWrite([&] { return TqlTable::Delete(strict); });
  } else {
    if (!writeCache_.Merge(kWriteDeleted, id, entry->Image()))
      writeCache_.Add(kWriteDeleted, id, entry->Image());
    // The record leaves the store: the sending finds its delete through its group.
    deletedGroups_[id] = entry->groupKey;
  }
  if (!result) return false;

  const int was = *position;
  store_.RemoveById(id);
  list = _List(&position);
  const int last = list ? static_cast<int>(list->size()) - 1 : -1;
  const int now = std::min(was, last);
  if (now == -1) {
    storePos_ = -1;
    groupPos_ = -1;
    TqlTable::ClearRecBuffer();
    return true;
  }
  const TqlRecEntry* current = (*list)[static_cast<size_t>(now)];
  *position = now;
  // The other position follows the same record.
  if (groupMode_)
    storePos_ = IndexInStore(current->id);
  else
    groupPos_ = store_.PosInGroup(groupKey_, current->id);
  _SetRecBuffer(current);
  return true;
}

bool TqlStoreTab::CanModify() {
  return !(GetTableOptions().count(ttoFillRelation) && RelKeyIsPrimary());
}

bool TqlStoreTab::RelKeyIsPrimary() {
  if (relKeyField_.empty()) return false;
  const std::string primary = GetPrimaryIndex();
  if (primary.empty()) return false;
  if (DbUpper(relKeyField_) == DbUpper(primary)) return true;
  if (IsCompoundKey(relKeyField_)) return InCompoundKey(relKeyField_, primary);
  return false;
}

bool TqlStoreTab::DetailKeyIsUnique() {
  return !relKeyField_.empty() && IsUniqueIndex(relKeyField_);
}

bool TqlStoreTab::HasBlockingDetail() {
  for (auto& [alias, detail] : details_) {
    if (detail->groupMode_ && detail->Size() > 0 && !detail->DetailKeyIsUnique()) return true;
  }
  return false;
}

bool TqlStoreTab::WriteCache() {
  Validate(StorePos("TqlStoreTab::WriteCache", __LINE__));
  const bool byPrimary = GetTableOptions().count(ttoPrimaryKeyWrite) != 0;
  const std::string remembered = GetIndex();
  if (byPrimary && !SetPrimaryIndex()) {
    throw DbDescError(kDbLibNoUniqueKey, StorePos("TqlStoreTab::WriteCache", 2219),
                      StringVector(name_));
  }
  const bool result = ProcessCacheGroup(groupKey_);
  if (byPrimary) SetIndex(remembered);
  if (result) EndChanges(true);
  return result;
}

bool TqlStoreTab::ProcessCacheGroup(int masterId) {
  TqlStorePos keeper(this);
  const TqlRecGroup* group = store_.FindGroup(masterId);
  if (!group) return false;
  // The work buffer goes back to the current record also when a change fails.
  BufferRestore restore(*this);
  // Deletes first: a record appended in its place may reuse its unique key.
  std::vector<int> deleted;
  for (const auto& [id, groupKey] : deletedGroups_) {
    if (groupKey == masterId) deleted.push_back(id);
  }
  for (int id : deleted) {
    if (const TqlWriteEntry* change = writeCache_.Find(id)) {
      ApplyCachedChange(*change);
      writeCache_.Remove(id);
    }
    deletedGroups_.erase(id);
    ImplicitProcessCacheList(id);
  }
  // Sending does not change this store; the list is copied all the same.
  const TqlRecList entries = group->entries;
  for (TqlRecEntry* entry : entries) {
    if (const TqlWriteEntry* change = writeCache_.Find(entry->id)) {
      ApplyCachedChange(*change);
      // The store keeps what the server stored (relation fields filled, texts normalised).
      if (!(change->flags & kWriteDeleted)) _BufferToEntry(entry);
      writeCache_.Remove(entry->id);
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
  const bool byPrimary = GetTableOptions().count(ttoPrimaryKeyWrite) != 0;
  for (auto& [alias, detail] : details_) {
    std::string remembered;
    if (byPrimary) {
      remembered = detail->GetIndex();
      if (!detail->SetPrimaryIndex()) {
        throw DbDescError(kDbLibNoUniqueKey,
                          StorePos("TqlStoreTab::ImplicitProcessCacheList", 1762),
                          StringVector(name_));
      }
    }
    detail->ProcessCacheGroup(entryId);
    // Only an index that option 0 switched is put back: an empty name would leave the detail
    // on no key at all.
    if (byPrimary) detail->SetIndex(remembered);
  }
  return true;
}

bool TqlStoreTab::ApplyCachedChange(const TqlWriteEntry& change) {
  desc_->SetRecBuffer(change.image.data(), name_);
  const bool fill = GetTableOptions().count(ttoFillRelation) != 0;
  if (change.flags & kWriteAppended) {
    if (change.flags & kWriteDeleted) return true;
    if (fill) FillRelFields();
    TqlTable::Append();
  } else if (change.flags & kWriteDeleted) {
    _ServerWrite([&] { return TqlTable::Delete(true); });
  } else if (change.flags & kWriteUpdated) {
    if (fill) FillRelFields();
    _ServerWrite([&] { return TqlTable::Update(true); });
  }
  return true;
}

void TqlStoreTab::EndChanges(bool keep) {
  if (dirty_) {
    if (!keep) {
      TqlStorePos keeper(this);
      store_ = snapshot_;
      if (!keeper.Restore()) _ClampPositions();
    }
    snapshot_.Clear();
    dirty_ = false;
  }
  // Discarded changes must not be sent by a later WriteCache.
  if (!keep) {
    writeCache_.Clear();
    deletedGroups_.clear();
  }
  for (auto& [alias, detail] : details_) detail->EndChanges(keep);
}

void TqlStoreTab::_ClampPositions() {
  if (storePos_ >= static_cast<int>(store_.Entries().size())) storePos_ = -1;
  const TqlRecGroup* group = store_.FindGroup(groupKey_);
  if (!group || groupPos_ >= static_cast<int>(group->entries.size())) groupPos_ = -1;
  _ReloadCurrent();
}

bool TqlStoreTab::ReRead(bool strict) {
  Validate(StorePos("TqlStoreTab::ReRead", __LINE__));
  if (!writeCache_.Empty()) _Raise(kDbErrWriteCacheNotEmpty, "TqlStoreTab::ReRead", 1419);
  TqlStorePos keeper(this);
  bool result = true;
  if (master_) {
    if (groupKey_ != -1) {
      ClearGroup(groupKey_, true, true);
      RefillGroup(groupKey_);
    }
  } else {
    ClearCurrentDetails();
    result = ReReadRecord(strict);
  }
  keeper.Restore();
  return result;
}

bool TqlStoreTab::ReReadRecord(bool strict) {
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
      orderField_.empty() ? std::string() : std::string((*this)[orderField_]);

  const std::string remembered = GetIndex();
  const bool switched = DbUpper(remembered) != DbUpper(primary);
  bool found;
  if (switched) {
    IndexRestore restore(*this, remembered);
    SetIndex(primary);
    found = TqlTable::Find(kDirBeforeFirst);
    restore.Restore();
  } else {
    found = TqlTable::Find(kDirBeforeFirst);
  }
  if (!found) {
    _SetRecBuffer(entry);
    return false;
  }
  _BufferToEntry(entry);
  if (!orderField_.empty() && std::string((*this)[orderField_]) != orderBefore)
    OrderBy(orderField_, false, true);
  return ReReadDetails(strict, entry->id);
}

bool TqlStoreTab::ReReadDetails(bool strict, int entryId) {
  bool result = true;
  for (auto& [alias, detail] : details_) {
    if (detail->groupKey_ == entryId) {
      if (result) result = detail->ReRead(strict);
    } else {
      detail->RefillGroup(entryId);
    }
  }
  return result;
}
