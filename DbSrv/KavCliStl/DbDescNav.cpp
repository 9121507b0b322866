// DbDescription: navigation, keys, find and locate, and the workers that the selects share.
#include <algorithm>
#include <climits>
#include <cstring>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "DbText.h"
#include "TqlFld.h"

using dbdesc::Args;
using dbdesc::LibBlock;
using dbdesc::Pos;

// ---- shared workers ----

int DbDescription::_RequireTable(const std::string& table, const char* procedure, int line) const {
  // Buffer index of the table, or kDbErrTable at the caller's procedure and line.
  const int index = _TableIndex(table);
  if (index < 0) throw DbDescError(kDbErrTable, Pos(procedure, line), table);
  return index;
}

// Zero-fills the table's work buffer; its length stays the row length.
void DbDescription::_ZeroRecBuffer(int tableIndex) {
  std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(tableIndex)];
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
}

// Loads row index of the list into the work buffer. The plain path copies the buffer's full size,
// so index must lie within the list; this is not checked here.
void DbDescription::_CopyRow(int tableIndex, int index) {
  const tRbf& list = rbf_[static_cast<size_t>(tableIndex)];
  std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(tableIndex)];
  if (list.held) {
    // Read one by one: a very big result is packed now, before its rows are walked.
    list.held->PackIfBig();
    list.held->CopyRow(index, buffer.data());
  } else {
    std::memcpy(buffer.data(), list.Row(index), buffer.size());
  }
}

// With 112-byte rows: 0 bytes passes even with a null pointer, 224 with data passes, 224 with null
// fails, and 100 or a negative count fails. A rowLength of 0 (no row length set) always fails.
bool DbDescription::_WholeRows(int tableIndex, const void* rows, int32_t bytes) const {
  const int rowLength = rbf_[static_cast<size_t>(tableIndex)].rowLength;
  if (bytes < 0 || rowLength <= 0) return false;
  if (bytes % rowLength != 0) return false;
  return bytes == 0 || rows != nullptr;
}

// After a failed select, no rows remain and the work buffer reads as zeros.
void DbDescription::_FailSelect(int tableIndex) {
  _ResetBuffer(tableIndex);
  _ZeroRecBuffer(tableIndex);
}

// ---- navigation ----

bool DbDescription::Go(uint8_t direction, const std::string& table) {
  // Reads one record through the library in the given direction and makes it the only row of the
  // list. An unknown direction throws kDbErrDirection before any call.
  static constexpr char kProc[] = "DbDescription::Go";
  const int t = _RequireTable(table, kProc, __LINE__);
  FncLoader::TFirstRec slot = nullptr;
  const char* name = nullptr;
  switch (direction) {
    case kGoFirst: slot = fncLoader.pfFirstRec, name = "pfFirstRec"; break;
    case kGoPrev: slot = fncLoader.pfPrevRec, name = "pfPrevRec"; break;
    case kGoNext: slot = fncLoader.pfNextRec, name = "pfNextRec"; break;
    case kGoLast: slot = fncLoader.pfLastRec, name = "pfLastRec"; break;
    case kGoCurrent: slot = fncLoader.pfReadCurrentRec, name = "pfReadCurrentRec"; break;
    default: throw DbDescError(kDbErrDirection, Pos(kProc, __LINE__), table);
  }
  auto fn = DbBound(slot, name, Pos(kProc, __LINE__));
  const int rowLength = rbf_[static_cast<size_t>(t)].rowLength;
  LibBlock row;
  // The library's record type is kRecTypeBase plus the table's dictionary index. The row length
  // tells it how many bytes to return in the block.
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, rowLength, row.Out());
  // Not found on first or last means the table is empty, so the work buffer and list are cleared.
  // On prev, next or current they are left as they were.
  if (rc == kDbLibNotFound) {
    if (direction == kGoFirst || direction == kGoLast) {
      _ZeroRecBuffer(t);
      _ResetBuffer(t);
    }
    return false;
  }
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  // The block must be exactly one row; since rowLength is positive, a null block also fails here.
  if (!_WholeRows(t, row.Get(), rowLength))
    throw DbDescError(kDbLibBadRecordSize, Pos(kProc, __LINE__), table);
  // The row is copied before the block is handed back. Step then loads it into the work buffer
  // with current 0.
  _StoreBuffer(t, row.Get(), rowLength);
  row.Release(Pos(kProc, __LINE__));
  Step(kStepFirst, table);
  return true;
}

// Moves within the row list without calling the library. The work buffer is zeroed first, so every
// false return leaves it zeroed.
bool DbDescription::Step(uint8_t direction, const std::string& table) {
  const int t = _RequireTable(table, "DbDescription::Step", __LINE__);
  _ZeroRecBuffer(t);
  tRbf& list = rbf_[static_cast<size_t>(t)];
  const int count = list.Count();
  if (count == 0) return false;
  int index;
  switch (direction) {
    case kStepFirst: index = 0; break;
    case kStepPrev: {
      // Fetch leaves the index past the end; the row before "past the end" is the last one.
      const int from = std::min(list.current, count);
      // For example, with 3 rows and current 3, from is 3 and the row loaded is 2. Current -1 or 0
      // returns false.
      if (from <= 0) return false;
      index = from - 1;
      break;
    }
    case kStepNext:
      // At the last row (or past it) this returns false and current stays where it was.
      if (list.current >= count - 1) return false;
      index = list.current + 1;
      break;
    case kStepLast: index = count - 1; break;
    // Reached only when the list has rows; an empty list already returned false above.
    case kStepBeforeFirst: list.current = -1; return true;
    default: throw DbDescError(kDbErrDirection, Pos("DbDescription::Step", __LINE__), table);
  }
  list.current = index;
  _CopyRow(t, index);
  return true;
}

// Advances current by one and loads that row. With 2 rows and current -1, successive calls give
// true, true, false, false. Current keeps climbing past the end up to INT_MAX, which Step's prev
// case allows for.
bool DbDescription::Fetch(const std::string& table) {
  const int t = _RequireTable(table, "DbDescription::Fetch", __LINE__);
  _ZeroRecBuffer(t);
  tRbf& list = rbf_[static_cast<size_t>(t)];
  if (list.current < INT_MAX) ++list.current;
  if (list.current >= list.Count()) return false;
  _CopyRow(t, list.current);
  return true;
}

int DbDescription::GetCursorPos(const std::string& table) const {
  const int t = _RequireTable(table, "DbDescription::GetCursorPos", __LINE__);
  return rbf_[static_cast<size_t>(t)].current;
}

// Accepts -1 (before the first row, work buffer zeroed) up to count - 1. Below -1 returns false
// before the table is even checked.
bool DbDescription::SetCursorPos(const std::string& table, int position) {
  if (position < -1) return false;
  const int t = _RequireTable(table, "DbDescription::SetCursorPos", __LINE__);
  tRbf& list = rbf_[static_cast<size_t>(t)];
  if (position >= list.Count()) return false;
  list.current = position;
  if (position == -1)
    _ZeroRecBuffer(t);
  else
    _CopyRow(t, position);
  return true;
}

// Refreshes only the work buffer from the library's current record; the row list is untouched. Not
// found returns false unless strict, in which case it throws like any other failure.
bool DbDescription::ReRead(const std::string& table, bool strict) {
  static constexpr char kProc[] = "DbDescription::ReRead";
  const int t = _RequireTable(table, kProc, __LINE__);
  auto fn = DbBound(DB_SLOT(ReadCurrentRec), Pos(kProc, __LINE__));
  const int rowLength = rbf_[static_cast<size_t>(t)].rowLength;
  LibBlock row;
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, rowLength, row.Out());
  if (rc == kDbLibNotFound && !strict) return false;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), table);
  if (!_WholeRows(t, row.Get(), rowLength) || !row.Get())
    throw DbDescError(kDbLibBadRecordSize, Pos(kProc, __LINE__), table);
  std::memcpy(recBuffers_[static_cast<size_t>(t)].data(), row.Get(),
              static_cast<size_t>(rowLength));
  row.Release(Pos(kProc, __LINE__));
  return true;
}

// ---- keys ----

void DbDescription::SetIndex(const std::string& table, const std::string& keyField) {
  static constexpr char kProc[] = "DbDescription::SetIndex";
  const int t = _RequireTable(table, kProc, __LINE__);
  // An empty keyField selects key 1, the server's natural order. A named field must exist and be a
  // key.
  int key = 1;
  if (!keyField.empty()) {
    key = GetFieldNumber(table, keyField);
    if (key == -1) throw DbDescError(kDbErrField, Pos(kProc, __LINE__), Args(table, keyField));
    if (GetFldEntry(key).keyKind == kKeyNone)
      throw DbDescError(kDbErrNotIndex, Pos(kProc, __LINE__), Args(table, keyField));
  }
  auto fn = DbBound(DB_SLOT(DefineKey), Pos(kProc, __LINE__));
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, key);
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  // The key is recorded only after DefineKey succeeds; operator[] creates default settings when
  // the table has none.
  recInfo_[DbUpper(table)].keyField = key;
}

// Gives "" for natural order, otherwise the key field's name. A table without settings throws
// kDbErrTable.
std::string DbDescription::GetIndex(const std::string& table) const {
  auto info = recInfo_.find(DbUpper(table));
  if (info == recInfo_.end())
    throw DbDescError(kDbErrTable, Pos("DbDescription::GetIndex", __LINE__), table);
  const int key = info->second.keyField;
  return key == 1 ? std::string() : GetFieldName(key);
}

// Returns false without changing anything when the table has no unique key field.
bool DbDescription::SetPrimaryIndex(const std::string& table) {
  const int number = GetPrimaryKeyField(table);
  if (number == -1) return false;
  SetIndex(table, GetFieldName(number));
  return true;
}

// ---- find ----

bool DbDescription::_Find(const std::string& table, bool replace, bool next) {
  const char* proc = next ? "DbDescription::_FindNext" : "DbDescription::_Find";
  const std::string upper = DbUpper(table);
  const int t = _RequireTable(upper, proc, __LINE__);
  // The search image is a copy of the work buffer, so the work buffer keeps the search values
  // unless the find replaces or clears it. On success the image's bytes are what gets stored.
  std::vector<uint8_t> image = recBuffers_[static_cast<size_t>(t)];
  auto fn = next ? DbBound(DB_SLOT(FindRecNext), Pos(proc, __LINE__))
                 : DbBound(DB_SLOT(FindRec), Pos(proc, __LINE__));
  void* p = image.data();
  const int rc =
      fn(dbHandler_, GetDbId(), kRecTypeBase + t, static_cast<int32_t>(image.size()), &p);
  if (rc != kDbOk) {
    // Only a replacing find looks at ttoClearOnFailedFind, which the default settings include.
    // operator[] creates those defaults if missing. The row list is emptied on every failure.
    if (replace && recInfo_[upper].options.count(ttoClearOnFailedFind)) _ZeroRecBuffer(t);
    _ResetBuffer(t);
    if (rc == kDbLibNotFound) return false;
    throw DbDescError(rc, Pos(proc, __LINE__), table);
  }
  // A replacing find makes the found row the only one and loads it with current 0. An adding find
  // appends it, keeping current and the work buffer.
  if (replace) {
    _StoreBuffer(t, image.data(), static_cast<int>(image.size()));
    Step(kStepFirst, upper);
  } else {
    _AddToBuffer(t, image.data(), static_cast<int>(image.size()));
  }
  return true;
}

// The overloads with a key field set the index first, so a field that is not a key throws before
// any search. Add_ variants append; Next variants call FindRecNext.
bool DbDescription::Find(const std::string& table, const std::string& keyField) {
  SetIndex(table, keyField);
  return _Find(table, true, false);
}
bool DbDescription::Find(const std::string& table) { return _Find(table, true, false); }
bool DbDescription::Add_Find(const std::string& table, const std::string& keyField) {
  SetIndex(table, keyField);
  return _Find(table, false, false);
}
bool DbDescription::Add_Find(const std::string& table) { return _Find(table, false, false); }
bool DbDescription::FindNext(const std::string& table, const std::string& keyField) {
  SetIndex(table, keyField);
  return _Find(table, true, true);
}
bool DbDescription::FindNext(const std::string& table) { return _Find(table, true, true); }
bool DbDescription::Add_FindNext(const std::string& table, const std::string& keyField) {
  SetIndex(table, keyField);
  return _Find(table, false, true);
}
bool DbDescription::Add_FindNext(const std::string& table) { return _Find(table, false, true); }

// ---- locate ----

int DbDescription::LocatePos(const std::string& table, const std::string& field,
                             const std::string& value, int start) {
  // One field and value, passed on as a single pair.
  return LocatePos(table, {{field, value}}, start);
}

int DbDescription::LocatePos(const std::string& table,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             int start) {
  // A negative start returns -1 before the table is checked. The work buffer is zeroed even when
  // the list turns out empty.
  if (start < 0) return -1;
  const int t = _RequireTable(table, "DbDescription::LocatePos", __LINE__);
  _ZeroRecBuffer(t);
  const tRbf& list = rbf_[static_cast<size_t>(t)];
  const int count = list.Count();
  if (count == 0 || start >= count) return -1;

  std::vector<TqlFld> wanted;
  std::vector<TqlFld> bound;
  wanted.reserve(values.size());
  bound.reserve(values.size());
  // Each pair makes two TqlFld objects: one built with true and assigned the value, and one built
  // with false. They are compared for each row after that row is copied into the work buffer.
  for (const auto& [name, value] : values) {
    wanted.emplace_back(this, table, name, true);
    wanted.back() = value;
    bound.emplace_back(this, table, name, false);
  }
  int found = -1;
  // The scan stops at the first match. For example, with start 2 and a match at row 3, only rows 2
  // and 3 are copied.
  for (int i = start; i < count && found < 0; ++i) {
    _CopyRow(t, i);
    bool all = true;
    for (size_t k = 0; k < bound.size() && all; ++k) all = bound[k] == wanted[k];
    if (all) found = i;
  }
  // When current names a row, that row is loaded back so the scan does not change the work
  // buffer's record.
  if (list.current >= 0 && list.current < count) _CopyRow(t, list.current);
  return found;
}

// Finds the first matching row from start and makes it current, loading it. Returns false when
// nothing matches.
bool DbDescription::Locate(const std::string& table, const std::string& field,
                           const std::string& value, int start) {
  const int position = LocatePos(table, field, value, start);
  return position >= 0 && SetCursorPos(table, position);
}

// Same as the single-field Locate, with every pair required to match.
bool DbDescription::Locate(const std::string& table,
                           const std::vector<std::pair<std::string, std::string>>& values,
                           int start) {
  const int position = LocatePos(table, values, start);
  return position >= 0 && SetCursorPos(table, position);
}
