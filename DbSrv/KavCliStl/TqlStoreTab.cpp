// Construction, the searches that load the store, navigation, loading and clearing. The line
// numbers of the error positions are the store table's fixed ones.
#include "TqlStoreTab.h"

#include <memory>

#include "DbText.h"

TqlStoreTab::TqlStoreTab() = default;

TqlStoreTab::TqlStoreTab(TqlStoreTab* master, DbDescription* description, std::string table,
                         std::string alias, bool viewRoot)
    : TqlTable(description, std::move(table)), alias_(DbUpper(alias)), viewRoot_(viewRoot) {
  // The row length comes from the description before anything is added, because every cache copies
  // exactly record-length bytes per image; the store, the snapshot and the write cache must agree
  // on it.
  recLen_ = desc_->GetRowLength(name_);
  store_.SetRecLen(recLen_);
  snapshot_.SetRecLen(recLen_);
  writeCache_.SetRecLen(recLen_);
  // A table with a master becomes its detail. A non-null master_ later makes every search raise
  // kDbErrNotAllowed, and makes a missing group read as no list instead of an empty one.
  if (master) {
    master->AddDetail(this, "");
    master_ = master;
  }
}

// The base is default-constructed and the assignment does all the work, so copying and assigning
// share one path.
TqlStoreTab::TqlStoreTab(const TqlStoreTab& other) : TqlTable() { *this = other; }

TqlStoreTab& TqlStoreTab::operator=(const TqlStoreTab& other) {
  // Without this guard, ClearStore would empty the source's caches before CopyState reads them.
  if (this == &other) return *this;
  TqlTable::operator=(other);
  alias_ = other.alias_;
  // Clearing first resets serverEntry_, which CopyState does not copy, so a copy always starts
  // with serverEntry_ at -1.
  ClearStore();
  recLen_ = other.recLen_;
  CopyState(other);
  return *this;
}

TqlStoreTab::~TqlStoreTab() {
  // The store is emptied before the details are deleted.
  ClearStore();
  DeleteDetails();
}

void TqlStoreTab::CopyState(const TqlStoreTab& other) {
  // Assigning a cache shares its image blocks until either side writes an image, so these copies
  // are cheap even for large stores.
  store_ = other.store_;
  snapshot_ = other.snapshot_;
  writeCache_ = other.writeCache_;
  deletedGroups_ = other.deletedGroups_;
  keptImages_ = other.keptImages_;
  storePos_ = other.storePos_;
  groupPos_ = other.groupPos_;
  orderField_ = other.orderField_;
  groupKey_ = other.groupKey_;
  relPairs_ = other.relPairs_;
  relKeyField_ = other.relKeyField_;
  relFields_ = other.relFields_;
  // The join filters go with the copy: a copied tree that searches again must keep them.
  relFilter_ = other.relFilter_;
  cachedWrites_ = other.cachedWrites_;
  dirty_ = other.dirty_;
  groupMode_ = other.groupMode_;
  viewRoot_ = other.viewRoot_;
}

// Always throws, carrying the procedure and line as the position and the alias as the message
// argument; it never returns.
void TqlStoreTab::_Raise(int code, const char* procedure, int line) const {
  throw DbDescError(code, StorePos(procedure, line), StringVector(alias_));
}

void TqlStoreTab::AddLocalField(std::string field, char type, short length, bool isUnsigned) {
  AddField(TqlFld(name_, std::move(field), type, length, isUnsigned));
}

// ---- current list and positioning primitives ----

TqlRecList* TqlStoreTab::_List(int** position) {
  // Outside group mode the list is the whole store, moved by storePos_. In group mode it is the
  // group of groupKey_, moved by groupPos_. *position is set even when null is returned.
  if (!groupMode_) {
    *position = &storePos_;
    return &store_.Entries();
  }
  *position = &groupPos_;
  if (TqlRecGroup* group = store_.FindGroup(groupKey_)) return &group->entries;
  // A root that found nothing has an empty list, so that a write on it acts on no record.
  if (!master_ && groupKey_ == -1) {
    // Cleared on every use so that nothing a previous caller pushed into it survives.
    emptyList_.clear();
    return &emptyList_;
  }
  return nullptr;
}

bool TqlStoreTab::GetCurrentList(TqlRecList** list, int** position) {
  *list = _List(position);
  return *list != nullptr;
}

// Returns -1 both when the id is absent and when there is no current list.
int TqlStoreTab::IndexInGroup(int id) {
  int* position;
  TqlRecList* list = _List(&position);
  return list ? IndexOfId(*list, id) : -1;
}

// A null entry clears the work buffer instead of loading an image.
void TqlStoreTab::_SetRecBuffer(const TqlRecEntry* entry) {
  if (entry)
    desc_->SetRecBuffer(entry->Image(), name_);
  else
    TqlTable::ClearRecBuffer();
}

// Only -1 (before the first record) or 0..size-1 is accepted. With 3 records, 3 returns false and
// changes nothing, while -1 clears the buffer. Details are not moved here.
bool TqlStoreTab::_SetPos(TqlRecList* list, int* position, int n) {
  const int size = static_cast<int>(list->size());
  if (n != -1 && (n < 0 || n >= size)) return false;
  *position = n;
  _SetRecBuffer(n == -1 ? nullptr : (*list)[static_cast<size_t>(n)]);
  return true;
}

// After positioning, the details are re-aimed at the record's id, or at -1 before the first
// record.
bool TqlStoreTab::_MoveTo(TqlRecList* list, int* position, int n, unsigned char detailDir) {
  if (!_SetPos(list, position, n)) return false;
  SetChilds(detailDir, n == -1 ? -1 : (*list)[static_cast<size_t>(n)]->id);
  return true;
}

bool TqlStoreTab::_Step(TqlRecList* list, int* position, unsigned char dir,
                        unsigned char detailDir) {
  // With no records, every buffer in the tree is cleared. The step counts as done only when both
  // this level and the details asked for before-first.
  if (!list || list->empty()) {
    if (list) *position = -1;
    ClearRecBufferTree();
    return dir == kBeforeFirst && detailDir == kBeforeFirst;
  }
  const int size = static_cast<int>(list->size());
  int n;
  // Relative moves fail without moving at the ends. With 3 records at position 2, kNext gives 3 >=
  // 3 and returns false; kPrev at position 0 also returns false.
  switch (dir) {
    case kFirst: n = 0; break;
    case kPrev:
      if (*position < 1) return false;
      n = *position - 1;
      break;
    case kNext:
      if (*position + 1 >= size) return false;
      n = *position + 1;
      break;
    case kLast: n = size - 1; break;
    case kBeforeFirst: n = -1; break;
    default: _Raise(kDbErrDirection, "TqlStoreTab::_Step", 1357);
  }
  return _MoveTo(list, position, n, detailDir);
}

// Puts the cursor's record back into the work buffer after a server call has overwritten it, or
// clears the buffer when the cursor is out of range.
void TqlStoreTab::_ReloadCurrent() {
  int* position;
  TqlRecList* list = _List(&position);
  if (list && *position >= 0 && *position < static_cast<int>(list->size()))
    _SetRecBuffer((*list)[static_cast<size_t>(*position)]);
  else
    TqlTable::ClearRecBuffer();
}

// ---- navigation ----

bool TqlStoreTab::Step(unsigned char dir, unsigned char detailDir) {
  int* position;
  TqlRecList* list = _List(&position);
  return _Step(list, position, dir, detailDir);
}

// This overload takes an absolute position. With no list it succeeds only for -1 with before-first
// details.
bool TqlStoreTab::Step(int position, unsigned char detailDir) {
  int* current;
  TqlRecList* list = _List(&current);
  if (!list) {
    ClearRecBufferTree();
    return position == -1 && detailDir == kBeforeFirst;
  }
  return _MoveTo(list, current, position, detailDir);
}

// From -1 this fetches record 0. The details are always placed before their first record.
bool TqlStoreTab::Fetch() {
  int* position;
  TqlRecList* list = _List(&position);
  if (!list || *position + 1 >= static_cast<int>(list->size())) return false;
  return _MoveTo(list, position, *position + 1, kBeforeFirst);
}

int TqlStoreTab::GetCursorPos() { return groupMode_ ? groupPos_ : storePos_; }

// Moves only the cursor and the work buffer; the details stay where they are.
bool TqlStoreTab::SetCursorPos(int position) {
  int* current;
  TqlRecList* list = _List(&current);
  return list && _SetPos(list, current, position);
}

int TqlStoreTab::Size() {
  int* position;
  TqlRecList* list = _List(&position);
  return list ? static_cast<int>(list->size()) : 0;
}

// ---- searches ----

void TqlStoreTab::_RefuseSearch(const char* procedure, int line) const {
  // Detail tables never search on their own, and a dirty store is refused because the reload would
  // drop its unsaved changes.
  if (master_ || dirty_) _Raise(kDbErrNotAllowed, procedure, line);
}

// Checks the search (skipped for a null procedure) and runs the server call. On an exception or a
// miss it restores the work buffer and leaves the store untouched. On a hit it rebuilds the whole
// tree from the server's result and positions it.
bool TqlStoreTab::_Search(const char* procedure, int line, bool select, unsigned char dir,
                          unsigned char detailDir, const std::function<bool()>& server) {
  if (procedure) _RefuseSearch(procedure, line);
  bool found;
  try {
    found = server();
  } catch (...) {
    _ReloadCurrent();
    throw;
  }
  if (!found) {
    // The server emptied the work buffer; the store still stands on its record.
    _ReloadCurrent();
    return false;
  }
  // Empties this store and, recursively, every detail's store before the new data arrives.
  ClearTree(true);
  if (select)
    LoadSelection();
  else
    LoadCurrent();
  RefillDetails();
  // The cursor is placed on record 0 first, so the following Step starts from there; on an empty
  // store this call fails and leaves the cursor at -1.
  SetCursorPos(0);
  if (select)
    Step(dir, dir);
  else
    Step(kFirst, detailDir);
  return true;
}

bool TqlStoreTab::Go(unsigned char dir, unsigned char detailDir) {
  return _Search("TqlStoreTab::Go", 354, false, dir, detailDir,
                 [&] { return TqlTable::Go(dir, detailDir); });
}

bool TqlStoreTab::Find(std::string keyField, unsigned char detailDir) {
  return _Search("TqlStoreTab::_Find", 374, false, 0, detailDir,
                 [&] { return TqlTable::Find(keyField, detailDir); });
}

bool TqlStoreTab::Find(unsigned char detailDir) {
  return _Search("TqlStoreTab::_Find", 392, false, 0, detailDir,
                 [&] { return TqlTable::Find(detailDir); });
}

bool TqlStoreTab::FindNext(std::string keyField, unsigned char detailDir) {
  return _Search("TqlStoreTab::_FindNext", 410, false, 0, detailDir,
                 [&] { return TqlTable::FindNext(keyField, detailDir); });
}

bool TqlStoreTab::FindNext(unsigned char detailDir) {
  return _Search("TqlStoreTab::_FindNext", 428, false, 0, detailDir,
                 [&] { return TqlTable::FindNext(detailDir); });
}

bool TqlStoreTab::Select(std::string keyField, unsigned char dir) {
  // The server is asked to stay before its first record; the store applies dir itself after
  // loading.
  return _Search("TqlStoreTab::_Select", 446, true, dir, dir,
                 [&] { return TqlTable::Select(keyField, kBeforeFirst); });
}

bool TqlStoreTab::SelectOr(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectOr", 464, true, dir, dir,
                 [&] { return TqlTable::SelectOr(keyField, kBeforeFirst); });
}

bool TqlStoreTab::SelectGe(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectGe", 482, true, dir, dir,
                 [&] { return TqlTable::SelectGe(keyField, kBeforeFirst); });
}

bool TqlStoreTab::SelectNe(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectNe", 500, true, dir, dir,
                 [&] { return TqlTable::SelectNe(keyField, kBeforeFirst); });
}

bool TqlStoreTab::GoCursor(std::string name, unsigned char dir, unsigned char detailDir) {
  return _Search("TqlStoreTab::GoCursor", 2656, false, dir, detailDir,
                 [&] { return TqlTable::GoCursor(name, dir, detailDir); });
}

bool TqlStoreTab::GotoBookmark(std::string bookmark, unsigned char detailDir) {
  // Checked like the other searches: cached changes must not be lost by a reload. The bookmark
  // moves only the server's position, so the record there is read before it is loaded.
  return _Search("TqlStoreTab::GotoBookmark", __LINE__, false, 0, detailDir, [&] {
    // The record is loaded only when both the bookmark and the read of the current record succeed.
    return TqlTable::GetBookmark(bookmark) && TqlTable::Go(DbDescription::kGoCurrent, kBeforeFirst);
  });
}

bool TqlStoreTab::GotoBookmarkAgain(std::string bookmark, unsigned char detailDir) {
  return _Search("TqlStoreTab::GotoBookmarkAgain", __LINE__, false, 0, detailDir, [&] {
    return TqlTable::GetBookmark(bookmark) && TqlTable::Go(DbDescription::kGoCurrent, kBeforeFirst);
  });
}

// ---- loading ----

TqlRecEntry* TqlStoreTab::_AddFromBuffer(int groupKey) {
  // GetRecBuffer hands over an allocated copy. The unique_ptr frees it once Add has copied its
  // bytes, and a failed read adds nothing and returns null.
  void* copy = nullptr;
  if (!desc_->GetRecBuffer(&copy, name_)) return nullptr;
  std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(copy));
  return store_.Add(groupKey, owned.get());
}

bool TqlStoreTab::LoadSelection() {
  ClearStore();
  Validate(StorePos("TqlStoreTab::LoadSelection", __LINE__));
  // The rows the engine fetched become the store as they lie, without a copy per record, unless
  // a load filter refuses some: those never enter it. The engine's list is left empty.
  std::shared_ptr<DbRows> rows = desc_->TakeRows(name_);
  // Without a filter the engine's rows are handed over whole. With one, each accepted row is
  // copied on its own, row i starting at i times the row length.
  if (!loadFilter_) {
    store_.AddRows(-1, std::move(rows));
  } else {
    const size_t length = static_cast<size_t>(rows->RowLength());
    for (int i = 0; i < rows->Count(); ++i) {
      const uint8_t* row = rows->Data() + static_cast<size_t>(i) * length;
      if (loadFilter_(row)) store_.Add(-1, row);
    }
  }
  TqlTable::ClearRecBuffer();
  // A selection is kept under group key -1, the root's key, which _List relies on in group mode.
  groupKey_ = -1;
  SetCursorPos(-1);
  return store_.Size() > 0;
}

// Reads the description's rows in place rather than taking them, and copies each accepted row. The
// join filter runs only when filtering is asked for and filters exist; it reads the row through
// the work buffer.
void TqlStoreTab::_AddSelected(int groupKey, bool filtered) {
  int count = 0;
  const uint8_t* rows = desc_->RowsOf(name_, &count);
  const size_t length = static_cast<size_t>(recLen_);
  for (int i = 0; i < count; ++i) {
    const uint8_t* row = rows + static_cast<size_t>(i) * length;
    if (filtered && !relFilter_.empty()) {
      // The filter reads the record through the fields, as a fetched record is read.
      desc_->SetRecBuffer(row, name_);
      if (!_PassesFilter()) continue;
    }
    store_.Add(groupKey, row);
  }
  // As after the last fetch: the work buffer holds no record.
  if (filtered && !relFilter_.empty()) TqlTable::ClearRecBuffer();
}

// The store ends up holding at most the one record in the work buffer. serverEntry_ keeps its id,
// or -1 when the buffer could not be read.
void TqlStoreTab::LoadCurrent() {
  ClearStore();
  Validate(StorePos("TqlStoreTab::LoadCurrent", __LINE__));
  const TqlRecEntry* entry = _AddFromBuffer(-1);
  serverEntry_ = entry ? entry->id : -1;
  groupKey_ = -1;
  storePos_ = -1;
  groupPos_ = -1;
  SetCursorPos(-1);
}

// ---- clearing ----

void TqlStoreTab::ClearStore() {
  // The snapshot is not touched here; only the store, the write cache and their bookkeeping are
  // reset.
  store_.Clear();
  writeCache_.Clear();
  deletedGroups_.clear();
  keptImages_.clear();
  serverEntry_ = -1;
  dirty_ = false;
  storePos_ = -1;
  groupPos_ = -1;
  groupKey_ = -1;
  orderField_.clear();
}

// With self false, only the details below are emptied and this store keeps its records.
void TqlStoreTab::ClearTree(bool self) {
  if (self) ClearStore();
  for (auto& [alias, detail] : details_) detail->ClearTree(true);
}

// The description buffer is cleared only when a description exists; a default-constructed table
// has none.
void TqlStoreTab::ClearAll() {
  ClearStore();
  if (desc_) TqlTable::ClearBuffer();
  for (auto& [alias, detail] : details_) detail->ClearAll();
}

void TqlStoreTab::ClearRecBufferTree() {
  if (desc_) TqlTable::ClearRecBuffer();
  for (auto& [alias, detail] : details_) detail->ClearRecBufferTree();
}

// A detail in group mode empties only its current group. Every other table clears itself and its
// whole subtree. The result is always true.
bool TqlStoreTab::ClearBuffer() {
  if (groupMode_ && master_)
    ClearGroup(groupKey_, true, true);
  else
    ClearAll();
  return true;
}

// The setting reaches every detail first, then this table.
void TqlStoreTab::SetCachedWrites(bool on) {
  for (auto& [alias, detail] : details_) detail->SetCachedWrites(on);
  cachedWrites_ = on;
}
