// Locating, dropping, ordering and aggregates on the store, and the position keeper. Values are
// read straight from the stored images, so none of these touch the server or, apart from the
// moves they make, the record work buffer.
#include <algorithm>

#include "DbText.h"
#include "TqlStoreTab.h"

// ---- reading fields from images ----

TqlStoreTab::_ImageField TqlStoreTab::_FieldOfImages(const std::string& field) {
  _ImageField out;
  out.value = (*this)[field];  // 2003 for a name that is neither a field nor an alias
  out.value.Detach();
  const int number = desc_ ? desc_->GetFieldNumber(name_, out.value.GetFldName()) : -1;
  if (number < 0) return out;  // a local field: its own value stands for every record
  out.entry = desc_->GetFldEntry(number);
  const int offset = out.entry.offset - recEntry_.dataOffset;
  const int width = DbDescription::FieldWidth(out.entry);
  if (offset < 0 || width <= 0 || offset + width > recLen_)
    throw DbDescError(kDbErrField, StorePos("TqlStoreTab::_FieldOfImages", __LINE__),
                      StringVector(out.value.GetFldName()));
  out.offset = offset;
  return out;
}

void TqlStoreTab::_Load(_ImageField& field, const TqlRecEntry* entry) const {
  if (field.offset < 0) return;
  field.value = desc_->Tql2Str(field.entry, entry->Image() + field.offset);
}

// ---- locating ----

std::vector<TqlRecEntry*> TqlStoreTab::_LocateAll(TqlRecList& list, const std::string& field,
                                                  const std::string& value, int start, bool first) {
  std::vector<TqlRecEntry*> found;
  const int size = static_cast<int>(list.size());
  if (start < 0 || start >= size) return found;
  _ImageField row = _FieldOfImages(field);
  TqlFld wanted = row.value;
  wanted = value;
  for (int i = start; i < size; ++i) {
    TqlRecEntry* entry = list[static_cast<size_t>(i)];
    _Load(row, entry);
    if (row.value == wanted) {
      found.push_back(entry);
      if (first) break;
    }
  }
  return found;
}

int TqlStoreTab::LocatePos(std::string field, std::string value, int start) {
  int* position;
  TqlRecList* list = _List(&position);
  if (!list) return -1;
  std::vector<TqlRecEntry*> found = _LocateAll(*list, field, value, start, true);
  if (found.empty()) return -1;
  return static_cast<int>(std::find(list->begin() + start, list->end(), found[0]) - list->begin());
}

bool TqlStoreTab::Locate(std::string field, std::string value, int start) {
  const int found = LocatePos(std::move(field), std::move(value), start);
  if (found < 0) return false;
  int* position;
  TqlRecList* list = _List(&position);
  return _MoveTo(list, position, found, DbDescription::kStepFirst);
}

// ---- dropping ----

bool TqlStoreTab::Drop(int position) {
  int* current;
  TqlRecList* list = _List(&current);
  if (!list) return false;
  if (!state_.writeCache.Empty()) _Raise(kDbErrWriteCacheNotEmpty, "TqlStoreTab::_Drop", 2260);
  if (position < 0 || position >= static_cast<int>(list->size())) return false;
  _DropEntries({(*list)[static_cast<size_t>(position)]}, true);
  return true;
}

int TqlStoreTab::LocateAndDrop(std::string field, std::string value, int start) {
  const int found = LocatePos(std::move(field), std::move(value), start);
  if (found >= 0) Drop(found);
  return found;
}

void TqlStoreTab::LocateAndDropAll(std::string field, std::string value, int start) {
  int* current;
  TqlRecList* list = _List(&current);
  if (!list) return;
  std::vector<TqlRecEntry*> found = _LocateAll(*list, field, value, start, false);
  if (found.empty()) return;
  if (!state_.writeCache.Empty()) _Raise(kDbErrWriteCacheNotEmpty, "TqlStoreTab::_Drop", 2260);
  _DropEntries(found, true);
}

void TqlStoreTab::_DropEntries(const std::vector<TqlRecEntry*>& victims, bool moveActive) {
  if (!details_.empty()) {
    std::vector<int> ids;
    ids.reserve(victims.size());
    for (const TqlRecEntry* entry : victims) ids.push_back(entry->id);
    for (auto& [alias, detail] : details_) detail->_DropGroupsOf(ids);
  }
  _RemoveEntries(victims, moveActive);
}

void TqlStoreTab::DropDetailRecords(int entryId) {
  for (auto& [alias, detail] : details_) detail->_DropGroupsOf({entryId});
}

void TqlStoreTab::_DropGroupsOf(const std::vector<int>& masterIds) {
  std::vector<TqlRecEntry*> victims;
  for (int key : masterIds) {
    if (const TqlRecGroup* group = state_.store.FindGroup(key))
      victims.insert(victims.end(), group->entries.begin(), group->entries.end());
  }
  if (!victims.empty()) _DropEntries(victims, false);
}

namespace {

// Where a position goes when the marked entries leave its list: it follows its record; a
// position whose record leaves takes the record that comes into its place, or the new last one.
struct Follow {
  int position;
  bool lost;
};

Follow FollowMarks(const TqlRecList* list, int position) {
  if (!list || position < 0 || position >= static_cast<int>(list->size()))
    return {position < 0 ? -1 : position, false};
  int before = 0;
  int left = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i]->marked) {
      if (static_cast<int>(i) < position) ++before;
    } else {
      ++left;
    }
  }
  Follow out{position - before, (*list)[static_cast<size_t>(position)]->marked};
  if (out.position >= left) out.position = left - 1;
  return out;
}

}  // namespace

namespace {

// A position of a list from which the entry at `removed` left (-1: not from this list): it follows
// its record; when its own record left, the one that came into its place, or the new last one.
// True when its own record left.
bool FollowRemoval(int* position, int removed, size_t sizeAfter) {
  if (removed < 0 || *position < 0 || *position > static_cast<int>(sizeAfter)) return false;
  if (removed < *position) {
    --*position;
    return false;
  }
  if (removed > *position) return false;
  if (*position >= static_cast<int>(sizeAfter)) *position = static_cast<int>(sizeAfter) - 1;
  return true;
}

}  // namespace

void TqlStoreTab::_RemoveEntries(const std::vector<TqlRecEntry*>& victims, bool moveActive) {
  // A few leave one by one, each found from the nearer end of its lists, so that removing at
  // either end costs the same whatever the store's size; many leave in one pass.
  constexpr size_t kOneByOne = 8;
  if (victims.size() > kOneByOne) {
    for (TqlRecEntry* entry : victims) entry->marked = true;
    _RemoveMarkedFollowing(moveActive);
    return;
  }
  bool lost = false;
  for (const TqlRecEntry* entry : victims) {
    int atStore = -1;
    int atGroup = -1;
    const bool currentGroup = entry->groupKey == state_.groupKey;
    state_.store.Remove(entry, &atStore, &atGroup);
    const bool storeLost = FollowRemoval(&state_.storePos, atStore, state_.store.Entries().size());
    bool groupLost = false;
    if (currentGroup) {
      const TqlRecGroup* group = state_.store.FindGroup(state_.groupKey);
      groupLost = group && FollowRemoval(&state_.groupPos, atGroup, group->entries.size());
    }
    lost = lost || (state_.groupMode ? groupLost : storeLost);
  }
  if (lost) _TakeTheNextRecord(moveActive);
}

void TqlStoreTab::_TakeTheNextRecord(bool moveActive) {
  int* position;
  TqlRecList* list = _List(&position);
  if (!list) return;
  // The current record left the store: the one now in its place becomes current.
  if (moveActive)
    _MoveTo(list, position, *position, DbDescription::kStepBeforeFirst);
  else
    _SetPos(list, position, *position);
}

void TqlStoreTab::_RemoveMarkedFollowing(bool moveActive) {
  const Follow inStore = FollowMarks(&state_.store.Entries(), state_.storePos);
  TqlRecGroup* group = state_.store.FindGroup(state_.groupKey);
  const Follow inGroup = FollowMarks(group ? &group->entries : nullptr, state_.groupPos);
  state_.store.RemoveMarked();
  state_.storePos = inStore.position;
  state_.groupPos = group ? inGroup.position : state_.groupPos;
  const Follow& active = state_.groupMode ? inGroup : inStore;
  if (active.lost) _TakeTheNextRecord(moveActive);
}

// ---- ordering ----

void TqlStoreTab::_SortList(TqlRecList& list, const std::string& field, bool descending) {
  if (list.empty()) return;
  _ImageField row = _FieldOfImages(field);
  struct Keyed {
    mutable TqlFld value;
    TqlRecEntry* entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(list.size());
  for (TqlRecEntry* entry : list) {
    _Load(row, entry);
    keyed.push_back({row.value, entry});
  }
  // Equal values keep their list order ascending; descending is exactly the reverse.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.value < b.value; });
  if (descending) std::reverse(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) list[i] = keyed[i].entry;
}

void TqlStoreTab::OrderBy(std::string field, bool descending, bool allGroups) {
  field = DbUpper(field);
  TqlStorePos keeper(this);
  if (!state_.groupMode) {
    _SortList(state_.store.Entries(), field, descending);
    state_.orderField = field;
  } else if (allGroups) {
    for (auto& [key, group] : state_.store.Groups()) {
      _SortList(group->entries, field, descending);
      group->orderField = field;
    }
  } else if (TqlRecGroup* group = state_.store.FindGroup(state_.groupKey)) {
    _SortList(group->entries, field, descending);
    group->orderField = field;
  }
  // The position keeps its number: the work buffer takes the record now standing there.
  _ReloadCurrent();
  keeper.Restore();
}

std::string TqlStoreTab::Order() {
  if (!state_.groupMode) return state_.orderField;
  const TqlRecGroup* group = state_.store.FindGroup(state_.groupKey);
  return group ? group->orderField : std::string();
}

// ---- aggregates ----

std::string TqlStoreTab::DoAggregate(std::string field, unsigned char operation) {
  int* position;
  TqlRecList* list = _List(&position);
  if (list) return _DoAggregate(field, operation, *list, position);
  TqlRecList empty;
  int none = -1;
  return _DoAggregate(field, operation, empty, &none);
}

std::string TqlStoreTab::_DoAggregate(const std::string& field, unsigned char operation,
                                      TqlRecList& list, int* position) {
  if (operation > DbDescription::kAggMin)
    _Raise(kDbErrNoSummable, "TqlStoreTab::_DoAggregate", 1273);
  std::string result;
  const int count = static_cast<int>(list.size());
  if (operation == DbDescription::kAggCount) {
    result = DbIntText(count);
  } else if (operation == DbDescription::kAggSum || operation == DbDescription::kAggAvg) {
    double sum = 0;
    if (count > 0) {
      _ImageField row = _FieldOfImages(field);
      for (const TqlRecEntry* entry : list) {
        _Load(row, entry);
        sum += static_cast<double>(row.value);
      }
    }
    result =
        count == 0 ? "0" : DbGeneralText(operation == DbDescription::kAggSum ? sum : sum / count);
  } else if (count > 0) {
    _ImageField row = _FieldOfImages(field);
    _Load(row, list[0]);
    TqlFld best = row.value;
    for (size_t i = 1; i < list.size(); ++i) {
      _Load(row, list[i]);
      if (operation == DbDescription::kAggMax ? best < row.value : row.value < best)
        best = row.value;
    }
    result = static_cast<std::string>(best);
  }
  if (desc_ && *position >= -1) _SetPos(&list, position, *position);
  return result;
}

// ---- keeping the current record ----

bool TqlStoreTab::LocateByValues(const std::vector<std::string>& names,
                                 const std::vector<std::string>& values) {
  std::vector<_ImageField> fields;
  fields.reserve(names.size());
  for (const std::string& name : names) fields.push_back(_FieldOfImages(name));
  const TqlRecList& entries = state_.store.Entries();
  int match = -1;
  std::vector<std::string> texts(fields.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t k = 0; k < fields.size(); ++k) {
      _Load(fields[k], entries[i]);
      texts[k] = static_cast<std::string>(fields[k].value);
    }
    if (ValuesEqual(texts, values)) match = static_cast<int>(i);  // the last match wins
  }
  if (match < 0) return false;
  const TqlRecEntry* entry = entries[static_cast<size_t>(match)];
  state_.storePos = match;
  state_.groupPos = state_.store.PosInGroup(state_.groupKey, entry->id);
  _SetRecBuffer(entry);
  return true;
}

TqlStorePos::TqlStorePos(TqlStoreTab* table) : table_(table) {
  if (!table_->desc_ || table_->GetCursorPos() == -1) return;
  if (!table_->HasTableOption(ttoKeepPosition)) return;
  active_ = true;
  const std::string primary = table_->GetPrimaryIndex();
  if (primary.empty()) return;
  table_->FieldsInKey(primary, names_);
  table_->GetFieldValues(names_, values_);
}

bool TqlStorePos::Restore() {
  if (!active_) return false;
  active_ = false;
  if (names_.empty()) return false;
  if (!table_->LocateByValues(names_, values_)) table_->SetCursorPos(-1);
  return true;
}

TqlStorePos::~TqlStorePos() {
  // An error here would end the program while another one is on its way: Restore() is the
  // place where they are reported.
  try {
    Restore();
  } catch (...) {}
}
