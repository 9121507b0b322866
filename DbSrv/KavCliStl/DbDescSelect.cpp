// DbDescription: the selects, which bring many records of a table into its row list.
#include <cstring>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "TqlFld.h"

using dbdesc::Args;
using dbdesc::LibBlock;
using dbdesc::Pos;

// Shared tail of the keyed, range and between selects. Not found clears the list only when
// replacing and returns false. A successful call whose bytes are not whole rows counts as
// kDbLibBadRecordSize. Any error clears the list and throws with table and key field. Adding
// copies the rows onto the list and gives the block back. Replacing keeps the block as the list's
// rows and steps by direction.
bool DbDescription::_SelectResult(int rc, const std::string& table, const std::string& keyField,
                                  int t, LibBlock& rows, int32_t bytes, uint8_t direction,
                                  bool replace, const char* procedure) {
  if (rc == kDbLibNotFound) {
    if (replace) _FailSelect(t);
    return false;
  }
  if (rc == kDbOk && !_WholeRows(t, rows.Get(), bytes)) rc = kDbLibBadRecordSize;
  if (rc != kDbOk) {
    _FailSelect(t);
    throw DbDescError(rc, Pos(procedure, __LINE__), Args(table, keyField));
  }
  if (!replace) {
    _AddToBuffer(t, rows.Get(), bytes);
    rows.Release(Pos(procedure, __LINE__));
    return true;
  }
  // The rows stay in the library's block, without a copy; the list gives it back.
  DbBound(DB_SLOT(FreePtr), Pos(procedure, __LINE__));
  std::shared_ptr<DbRows> held =
      DbRows::FromLibrary(const_cast<void*>(rows.Get()), static_cast<size_t>(bytes),
                          rbf_[static_cast<size_t>(t)].rowLength);
  // The block passes from rows to held only once held exists.
  rows.Take();
  // The list is reset before the new rows are installed, then positioned at 0 for Step to move
  // from.
  _ResetBuffer(t);
  rbf_[static_cast<size_t>(t)].held = std::move(held);
  rbf_[static_cast<size_t>(t)].current = 0;
  Step(direction, table);
  return true;
}

namespace {

// The field number of a key field that a select needs; 2003 (table, key field) when none.
int RequireKey(const DbDescription& d, const std::string& table, const std::string& keyField,
               const char* procedure, int line) {
  const int key = d.GetFieldNumber(table, keyField);
  if (key == -1) throw DbDescError(kDbErrField, Pos(procedure, line), Args(table, keyField));
  return key;
}

}  // namespace

bool DbDescription::_SelectKeyed(const std::string& table, const std::string& keyField,
                                 uint8_t direction, bool replace, bool anyOf) {
  // Error positions name the variant that was asked for.
  const char* const proc = anyOf ? "DbDescription::_SelectOr" : "DbDescription::_Select";
  // Every library slot is bound before the table is checked, so a missing function throws before
  // any other work.
  auto find = anyOf ? DbBound(DB_SLOT(FindListOr), Pos(proc, __LINE__))
                    : DbBound(DB_SLOT(FindList), Pos(proc, __LINE__));
  DbBound(DB_SLOT(FreePtr), Pos(proc, __LINE__));
  auto getAll = DbBound(DB_SLOT(GetAllRec), Pos(proc, __LINE__));
  const int t = _RequireTable(table, proc, __LINE__);
  // Record types are kRecTypeBase plus the table index, the same mapping DbStruct::GetRecType
  // uses.
  const int type = kRecTypeBase + t;
  LibBlock rows;
  // A plain find sends one row-length key image; the OR find sends the whole list, and bytes is
  // set from its size below.
  int32_t bytes = anyOf ? 0 : rbf_[static_cast<size_t>(t)].rowLength;
  int rc;
  if (!keyField.empty()) {
    const int key = RequireKey(*this, table, keyField, proc, __LINE__);
    // The key images: a copy of the work buffer, or every row of the list (which the select
    // replaces anyway, so the library reads it where it lies).
    std::vector<uint8_t> copy;
    if (!anyOf) copy = recBuffers_[static_cast<size_t>(t)];
    std::vector<uint8_t>& keys = anyOf ? _Plain(t).rows : copy;
    if (anyOf) bytes = static_cast<int32_t>(keys.size());
    // An empty list has nothing to match, so the library is not called and the result is handled
    // as not found.
    if (anyOf && keys.empty()) {
      rc = kDbLibNotFound;  // no key value to match
    } else {
      void* p = keys.data();
      rc = find(dbHandler_, &bytes, &p, rows.Out(), GetDbId(), type, key);
    }
  } else {
    // With no key field, all records of the table's type are fetched.
    rc = getAll(dbHandler_, GetDbId(), type, &bytes, rows.Out());
  }
  return _SelectResult(rc, table, keyField, t, rows, bytes, direction, replace, proc);
}

bool DbDescription::_Select(const std::string& table, const std::string& keyField,
                            uint8_t direction, bool replace) {
  return _SelectKeyed(table, keyField, direction, replace, false);
}

bool DbDescription::_SelectOr(const std::string& table, const std::string& keyField,
                              uint8_t direction, bool replace) {
  return _SelectKeyed(table, keyField, direction, replace, true);
}

bool DbDescription::_SelectFrom(const std::string& table, const std::string& keyField,
                                uint8_t direction, bool replace, bool greater) {
  const char* const proc = greater ? "DbDescription::_SelectGe" : "DbDescription::_SelectLe";
  const int t = _RequireTable(table, proc, __LINE__);
  const int key = RequireKey(*this, table, keyField, proc, __LINE__);
  _ResetBuffer(t);
  // The key image is copied after _ResetBuffer, so it is the work buffer as it stands once the
  // list is reset.
  std::vector<uint8_t> image = recBuffers_[static_cast<size_t>(t)];
  void* p = image.data();
  LibBlock rows;
  int32_t bytes = rbf_[static_cast<size_t>(t)].rowLength;
  auto fn = greater ? DbBound(DB_SLOT(FindGreater), Pos(proc, __LINE__))
                    : DbBound(DB_SLOT(FindLess), Pos(proc, __LINE__));
  const int rc = fn(dbHandler_, &bytes, &p, rows.Out(), GetDbId(), kRecTypeBase + t, key);
  return _SelectResult(rc, table, keyField, t, rows, bytes, direction, replace, proc);
}

bool DbDescription::_SelectGe(const std::string& table, const std::string& keyField,
                              uint8_t direction, bool replace) {
  return _SelectFrom(table, keyField, direction, replace, true);
}

bool DbDescription::_SelectLe(const std::string& table, const std::string& keyField,
                              uint8_t direction, bool replace) {
  return _SelectFrom(table, keyField, direction, replace, false);
}

bool DbDescription::_SelectNe(const std::string& table, const std::string& keyField,
                              uint8_t direction, bool replace) {
  static constexpr char kProc[] = "DbDescription::_SelectNe";
  TqlFld field(this, table, keyField, false);
  const int t = _RequireTable(table, kProc, __LINE__);
  // The key value is read as text before the loop overwrites the work buffer with each fetched
  // row.
  const std::string keyValue = field;
  auto fn = DbBound(DB_SLOT(GetAllRec), Pos(kProc, __LINE__));
  LibBlock rows;
  int32_t bytes = 0;
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, &bytes, rows.Out());
  // The same not-found and error handling as _SelectResult, done inline because the rows are
  // filtered before they are stored.
  if (rc == kDbLibNotFound) {
    if (replace) _FailSelect(t);
    return false;
  }
  if (rc != kDbOk || !_WholeRows(t, rows.Get(), bytes)) {
    _FailSelect(t);
    throw DbDescError(rc != kDbOk ? rc : static_cast<int>(kDbLibBadRecordSize),
                      Pos(kProc, __LINE__), Args(table, keyField));
  }
  const size_t rowLength = static_cast<size_t>(rbf_[static_cast<size_t>(t)].rowLength);
  std::vector<uint8_t> kept;
  std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(t)];
  // _WholeRows has passed, so bytes is a whole number of rows and each step covers one.
  for (int32_t at = 0; at < bytes; at += static_cast<int32_t>(rowLength)) {
    std::memcpy(buffer.data(), rows.Bytes() + at, rowLength);
    // The field reads the work buffer, which holds the current row; rows whose field text differs
    // from the key value are kept. The work buffer ends up holding the last fetched row.
    if (!(field == keyValue)) kept.insert(kept.end(), buffer.begin(), buffer.end());
  }
  // Both branches copy the kept rows, so the library block is given back afterwards in either
  // case.
  if (replace) {
    _StoreBuffer(t, kept.data(), static_cast<int>(kept.size()));
    Step(direction, table);
  } else {
    _AddToBuffer(t, kept.data(), static_cast<int>(kept.size()));
  }
  rows.Release(Pos(kProc, __LINE__));
  return true;
}

bool DbDescription::_SelectBetween(const std::string& table, const std::string& keyField,
                                   uint8_t direction, bool replace) {
  static constexpr char kProc[] = "DbDescription::_SelectBetween";
  auto fn = DbBound(DB_SLOT(FindBetween), Pos(kProc, __LINE__));
  DbBound(DB_SLOT(FreePtr), Pos(kProc, __LINE__));
  const int t = _RequireTable(table, kProc, __LINE__);
  const int key = RequireKey(*this, table, keyField, kProc, __LINE__);
  tRbf& list = _Plain(t);
  // Row 0 of the list is the low bound and row 1 the high bound; with fewer than two rows there is
  // no range to ask for.
  if (list.rowLength <= 0 || list.Count() < 2)
    throw DbDescError(kDbErrMissingFieldValue, Pos(kProc, __LINE__), Args(table, keyField));
  // The bounds are copied before _ResetBuffer, so they no longer depend on the list's rows.
  const std::vector<uint8_t> low(list.Row(0), list.Row(0) + list.rowLength);
  const std::vector<uint8_t> high(list.Row(1), list.Row(1) + list.rowLength);
  _ResetBuffer(t);
  LibBlock rows;
  int32_t bytes = list.rowLength;
  const int rc =
      fn(dbHandler_, GetDbId(), kRecTypeBase + t, low.data(), high.data(), rows.Out(), key, &bytes);
  return _SelectResult(rc, table, keyField, t, rows, bytes, direction, replace, kProc);
}

// Each public select replaces the list and steps by direction. Each Add_ variant appends and
// passes kStepBeforeFirst, which the add paths never use.
bool DbDescription::Select(const std::string& table, const std::string& keyField,
                           uint8_t direction) {
  return _Select(table, keyField, direction, true);
}
bool DbDescription::Add_Select(const std::string& table, const std::string& keyField) {
  return _Select(table, keyField, kStepBeforeFirst, false);
}
bool DbDescription::SelectOr(const std::string& table, const std::string& keyField,
                             uint8_t direction) {
  return _SelectOr(table, keyField, direction, true);
}
bool DbDescription::Add_SelectOr(const std::string& table, const std::string& keyField) {
  return _SelectOr(table, keyField, kStepBeforeFirst, false);
}
bool DbDescription::SelectGe(const std::string& table, const std::string& keyField,
                             uint8_t direction) {
  return _SelectGe(table, keyField, direction, true);
}
bool DbDescription::Add_SelectGe(const std::string& table, const std::string& keyField) {
  return _SelectGe(table, keyField, kStepBeforeFirst, false);
}
bool DbDescription::SelectLe(const std::string& table, const std::string& keyField,
                             uint8_t direction) {
  return _SelectLe(table, keyField, direction, true);
}
bool DbDescription::Add_SelectLe(const std::string& table, const std::string& keyField) {
  return _SelectLe(table, keyField, kStepBeforeFirst, false);
}
bool DbDescription::SelectNe(const std::string& table, const std::string& keyField,
                             uint8_t direction) {
  return _SelectNe(table, keyField, direction, true);
}
bool DbDescription::Add_SelectNe(const std::string& table, const std::string& keyField) {
  return _SelectNe(table, keyField, kStepBeforeFirst, false);
}
bool DbDescription::SelectBetween(const std::string& table, const std::string& keyField,
                                  uint8_t direction) {
  return _SelectBetween(table, keyField, direction, true);
}
bool DbDescription::Add_SelectBetween(const std::string& table, const std::string& keyField) {
  return _SelectBetween(table, keyField, kStepBeforeFirst, false);
}
