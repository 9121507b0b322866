// Construction, the searches that load the store, navigation, loading and clearing. The line
// numbers of the error positions are the store table's fixed ones.
#include "TqlStoreTab.h"

#include <memory>

#include "DbText.h"

TqlStoreTab::TqlStoreTab() = default;

// Takes the table's record length from the description and gives it to the store, the snapshot and
// the write cache, so all three copy whole images.
TqlStoreTab::TqlStoreTab(TqlStoreTab* master, DbDescription* description, std::string table,
                         std::string alias, bool viewRoot)
    : TqlTable(description, std::move(table)), alias_(DbUpper(alias)) {
  state_.viewRoot = viewRoot;
  recLen_ = desc_->GetRowLength(name_);
  state_.store.SetRecLen(recLen_);
  state_.snapshot.SetRecLen(recLen_);
  state_.writeCache.SetRecLen(recLen_);
  // master_ is set only after the master has filed this table. If AddDetail throws, the table
  // never points at a master that does not list it.
  if (master) {
    master->AddDetail(this, "");
    master_ = master;
  }
}

// The base part is default-constructed and the assignment then takes over the table part, alias
// and state. master_ and the details stay empty.
TqlStoreTab::TqlStoreTab(const TqlStoreTab& other) : TqlTable() { *this = other; }

TqlStoreTab& TqlStoreTab::operator=(const TqlStoreTab& other) {
  if (this == &other) return *this;
  TqlTable::operator=(other);
  alias_ = other.alias_;
  // The old store is freed before recLen_ and the state are taken over. The State assignment
  // copies the record caches deeply.
  ClearStore();
  recLen_ = other.recLen_;
  CopyState(other);
  return *this;
}

TqlStoreTab::~TqlStoreTab() {
  // The store is emptied before the owned details are deleted.
  ClearStore();
  DeleteDetails();
}

void TqlStoreTab::CopyState(const TqlStoreTab& other) { state_ = other.state_; }

// Every store-table error carries this module's position and the alias as its argument. This call
// never returns.
void TqlStoreTab::_Raise(int code, const char* procedure, int line) const {
  throw DbDescError(code, StorePos(procedure, line), StringVector(alias_));
}

void TqlStoreTab::AddLocalField(std::string field, char type, short length, bool isUnsigned) {
  AddField(TqlFld(name_, std::move(field), type, length, isUnsigned));
}

// ---- current list and positioning primitives ----

TqlRecList* TqlStoreTab::_List(int** position) {
  // Outside group mode the whole store is current, positioned by storePos.
  if (!state_.groupMode) {
    *position = &state_.storePos;
    return &state_.store.Entries();
  }
  *position = &state_.groupPos;
  if (TqlRecGroup* group = state_.store.FindGroup(state_.groupKey)) return &group->entries;
  // A root that found nothing has an empty list, so that a write on it acts on no record.
  if (!master_ && state_.groupKey == -1) {
    emptyList_.clear();
    return &emptyList_;
  }
  // A detail whose master record has no group yet has no current list. Callers treat null as
  // missing.
  return nullptr;
}

bool TqlStoreTab::GetCurrentList(TqlRecList** list, int** position) {
  *list = _List(position);
  return *list != nullptr;
}

int TqlStoreTab::IndexInGroup(int id) {
  int* position;
  TqlRecList* list = _List(&position);
  return list ? IndexOfId(*list, id) : -1;
}

void TqlStoreTab::_SetRecBuffer(const TqlRecEntry* entry) {
  if (entry)
    desc_->SetRecBuffer(entry->Image(), name_);
  else
    TqlTable::ClearRecBuffer();
}

bool TqlStoreTab::_SetPos(TqlRecList* list, int* position, int n) {
  const int size = static_cast<int>(list->size());
  // -1 is always accepted and means before the first record. For example, n = 3 on a list of 3 is
  // refused and nothing changes.
  if (n != -1 && (n < 0 || n >= size)) return false;
  *position = n;
  _SetRecBuffer(n == -1 ? nullptr : (*list)[static_cast<size_t>(n)]);
  return true;
}

bool TqlStoreTab::_MoveTo(TqlRecList* list, int* position, int n, unsigned char detailDir) {
  if (!_SetPos(list, position, n)) return false;
  // The details switch to the group keyed by the new record's id, or to group -1 when standing
  // before the first record.
  SetChilds(detailDir, n == -1 ? -1 : (*list)[static_cast<size_t>(n)]->id);
  return true;
}

bool TqlStoreTab::_Step(TqlRecList* list, int* position, unsigned char dir,
                        unsigned char detailDir) {
  // A missing list keeps its position, while an empty one resets it to -1. Either way the work
  // buffers of the whole tree are cleared.
  if (!list || list->empty()) {
    if (list) *position = -1;
    ClearRecBufferTree();
    return dir == DbDescription::kStepBeforeFirst && detailDir == DbDescription::kStepBeforeFirst;
  }
  const int size = static_cast<int>(list->size());
  int n;
  switch (dir) {
    case DbDescription::kStepFirst: n = 0; break;
    case DbDescription::kStepPrev:
      // Previous from -1 or 0 is refused and the position stays where it was.
      if (*position < 1) return false;
      n = *position - 1;
      break;
    case DbDescription::kStepNext:
      if (*position + 1 >= size) return false;
      n = *position + 1;
      break;
    case DbDescription::kStepLast: n = size - 1; break;
    case DbDescription::kStepBeforeFirst: n = -1; break;
    // _Raise never returns, so n is never used unset.
    default: _Raise(kDbErrDirection, "TqlStoreTab::_Step", 1357);
  }
  return _MoveTo(list, position, n, detailDir);
}

void TqlStoreTab::_ReloadCurrent() {
  int* position;
  TqlRecList* list = _List(&position);
  // The position is bounds-checked because it may be stale after the list changed.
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

bool TqlStoreTab::Step(int position, unsigned char detailDir) {
  int* current;
  TqlRecList* list = _List(&current);
  // As in _Step, a missing list clears the tree's work buffers. Only (-1, kStepBeforeFirst) counts
  // as reached.
  if (!list) {
    ClearRecBufferTree();
    return position == -1 && detailDir == DbDescription::kStepBeforeFirst;
  }
  return _MoveTo(list, current, position, detailDir);
}

bool TqlStoreTab::Fetch() {
  int* position;
  TqlRecList* list = _List(&position);
  // From -1 the next record is index 0. At the last index the call fails and the position stays.
  if (!list || *position + 1 >= static_cast<int>(list->size())) return false;
  return _MoveTo(list, position, *position + 1, DbDescription::kStepBeforeFirst);
}

// Reports the stored position without checking that the current list exists.
int TqlStoreTab::GetCursorPos() { return state_.groupMode ? state_.groupPos : state_.storePos; }

bool TqlStoreTab::SetCursorPos(int position) {
  int* current;
  TqlRecList* list = _List(&current);
  // No SetChilds here, so the details keep their group and position.
  return list && _SetPos(list, current, position);
}

int TqlStoreTab::Size() {
  int* position;
  TqlRecList* list = _List(&position);
  return list ? static_cast<int>(list->size()) : 0;
}

// ---- searches ----

void TqlStoreTab::_RefuseSearch(const char* procedure, int line) const {
  // A detail is filled from its master, and a dirty table holds cached changes that a reload would
  // lose. Both refuse the search.
  if (master_ || state_.dirty) _Raise(kDbErrNotAllowed, procedure, line);
}

bool TqlStoreTab::_Search(const char* procedure, int line, bool select, unsigned char dir,
                          unsigned char detailDir, const std::function<bool()>& server) {
  // A null procedure would skip the refusal, but every caller here passes one.
  if (procedure) _RefuseSearch(procedure, line);
  bool found;
  try {
    // On a throw, the work buffer is put back from the current record before the error passes on.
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
  // The tree's stores are cleared only after a hit. The details are refilled after this table is
  // loaded because they are filled from its records.
  ClearTree(true);
  if (select)
    LoadSelection();
  else
    LoadCurrent();
  RefillDetails();
  // The table is placed at 0 first, and the step then sets the final position. A select steps its
  // details with the same dir.
  SetCursorPos(0);
  if (select)
    Step(dir, dir);
  else
    Step(DbDescription::kStepFirst, detailDir);
  return true;
}

bool TqlStoreTab::Go(unsigned char dir, unsigned char detailDir) {
  // The number is the fixed line of this search's error position.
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
  return _Search("TqlStoreTab::_Select", 446, true, dir, dir,
                 [&] { return TqlTable::Select(keyField, DbDescription::kStepBeforeFirst); });
}

bool TqlStoreTab::SelectOr(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectOr", 464, true, dir, dir,
                 [&] { return TqlTable::SelectOr(keyField, DbDescription::kStepBeforeFirst); });
}

bool TqlStoreTab::SelectGe(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectGe", 482, true, dir, dir,
                 [&] { return TqlTable::SelectGe(keyField, DbDescription::kStepBeforeFirst); });
}

bool TqlStoreTab::SelectNe(std::string keyField, unsigned char dir) {
  return _Search("TqlStoreTab::_SelectNe", 500, true, dir, dir,
                 [&] { return TqlTable::SelectNe(keyField, DbDescription::kStepBeforeFirst); });
}

bool TqlStoreTab::GoCursor(std::string name, unsigned char dir, unsigned char detailDir) {
  return _Search("TqlStoreTab::GoCursor", 2656, false, dir, detailDir,
                 [&] { return TqlTable::GoCursor(name, dir, detailDir); });
}

bool TqlStoreTab::GotoBookmark(std::string bookmark, unsigned char detailDir) {
  // Checked like the other searches: cached changes must not be lost by a reload. The bookmark
  // moves only the server's position, so the record there is read before it is loaded.
  return _Search("TqlStoreTab::GotoBookmark", __LINE__, false, 0, detailDir, [&] {
    // If the bookmark cannot be reached, the read is skipped and the search reports false.
    return TqlTable::GetBookmark(bookmark) &&
           TqlTable::Go(DbDescription::kGoCurrent, DbDescription::kStepBeforeFirst);
  });
}

bool TqlStoreTab::GotoBookmarkAgain(std::string bookmark, unsigned char detailDir) {
  return _Search("TqlStoreTab::GotoBookmarkAgain", __LINE__, false, 0, detailDir, [&] {
    return TqlTable::GetBookmark(bookmark) &&
           TqlTable::Go(DbDescription::kGoCurrent, DbDescription::kStepBeforeFirst);
  });
}

// ---- loading ----

TqlRecEntry* TqlStoreTab::_AddFromBuffer(int groupKey) {
  void* copy = nullptr;
  // The copy handed back is owned here and released on return or on a throw. Add copies recLen_
  // bytes from it first.
  if (!desc_->GetRecBuffer(&copy, name_)) return nullptr;
  std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(copy));
  return state_.store.Add(groupKey, owned.get());
}

bool TqlStoreTab::LoadSelection() {
  ClearStore();
  Validate(StorePos("TqlStoreTab::LoadSelection", __LINE__));
  // The rows the engine fetched become the store as they lie, without a copy per record, unless
  // a load filter refuses some: those never enter it. The engine's list is left empty.
  std::shared_ptr<DbRows> rows = desc_->TakeRows(name_);
  if (!loadFilter_) {
    // Without a filter the rows are handed to the store whole. With one, Add copies each passing
    // row and the row block goes when rows is released.
    state_.store.AddRows(-1, std::move(rows));
  } else {
    const size_t length = static_cast<size_t>(rows->RowLength());
    for (int i = 0; i < rows->Count(); ++i) {
      // Rows lie back to back at the row list's own length.
      const uint8_t* row = rows->Data() + static_cast<size_t>(i) * length;
      if (loadFilter_(row)) state_.store.Add(-1, row);
    }
  }
  // The table is left before its first record, with an empty work buffer and group -1.
  TqlTable::ClearRecBuffer();
  state_.groupKey = -1;
  SetCursorPos(-1);
  // True when at least one row entered, so a filter that refuses every row gives false.
  return state_.store.Size() > 0;
}

void TqlStoreTab::_AddSelected(int groupKey, bool filtered) {
  int count = 0;
  const uint8_t* rows = desc_->RowsOf(name_, &count);
  const size_t length = static_cast<size_t>(recLen_);
  for (int i = 0; i < count; ++i) {
    // Rows lie back to back at recLen_ bytes each.
    const uint8_t* row = rows + static_cast<size_t>(i) * length;
    if (filtered && !state_.relFilter.empty()) {
      // The filter reads the record through the fields, as a fetched record is read.
      desc_->SetRecBuffer(row, name_);
      if (!_PassesFilter()) continue;
    }
    state_.store.Add(groupKey, row);
  }
  // As after the last fetch: the work buffer holds no record.
  if (filtered && !state_.relFilter.empty()) TqlTable::ClearRecBuffer();
}

void TqlStoreTab::LoadCurrent() {
  ClearStore();
  Validate(StorePos("TqlStoreTab::LoadCurrent", __LINE__));
  const TqlRecEntry* entry = _AddFromBuffer(-1);
  // -1 when the work buffer could not be read; the store is then empty.
  serverEntry_ = entry ? entry->id : -1;
  state_.groupKey = -1;
  state_.storePos = -1;
  state_.groupPos = -1;
  SetCursorPos(-1);
}

// ---- clearing ----

void TqlStoreTab::ClearStore() {
  // The snapshot is left as it is.
  state_.store.Clear();
  state_.writeCache.Clear();
  state_.deletedGroups.clear();
  state_.keptImages.clear();
  serverEntry_ = -1;
  state_.dirty = false;
  state_.storePos = -1;
  state_.groupPos = -1;
  state_.groupKey = -1;
  state_.orderField.clear();
}

void TqlStoreTab::ClearTree(bool self) {
  // The details are always cleared; self decides only for this table.
  if (self) ClearStore();
  for (auto& [alias, detail] : details_) detail->ClearTree(true);
}

void TqlStoreTab::ClearAll() {
  ClearStore();
  // desc_ is null for an unbound table.
  if (desc_) TqlTable::ClearBuffer();
  for (auto& [alias, detail] : details_) detail->ClearAll();
}

void TqlStoreTab::ClearRecBufferTree() {
  if (desc_) TqlTable::ClearRecBuffer();
  for (auto& [alias, detail] : details_) detail->ClearRecBufferTree();
}

bool TqlStoreTab::ClearBuffer() {
  // A detail in group mode removes only its current group, entries and their detail records.
  // Anything else empties the whole tree.
  if (state_.groupMode && master_)
    ClearGroup(state_.groupKey, true, true);
  else
    ClearAll();
  return true;
}

void TqlStoreTab::SetCachedWrites(bool on) {
  // The details are set first, then this table, so the whole subtree ends up with the same
  // setting.
  for (auto& [alias, detail] : details_) detail->SetCachedWrites(on);
  state_.cachedWrites = on;
}
