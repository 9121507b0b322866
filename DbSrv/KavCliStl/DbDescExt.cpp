// DbDescription: lookups by table name, raw field bytes and row blocks. Nothing here calls the
// client library.
#include <algorithm>
#include <cstring>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "DbText.h"
#include "FunctionLoader.h"

using dbdesc::Args;
using dbdesc::Pos;

// ---- lookups ----

bool DbDescription::HasSelectOrList() const { return fncLoader.pfFindListOr != nullptr; }

// Upper-cases the name before the type lookup. An unknown table (negative type) throws kDbErrTable
// with the name as given as its argument. Otherwise the by-type overload supplies the entry.
RECORD_ENTRY_S DbDescription::GetRecEntry(const std::string& table) const {
  const int recType = GetRecType(DbUpper(table));
  if (recType < 0)
    throw DbDescError(kDbErrTable, Pos("DbDescription::GetRecEntry", __LINE__), table);
  return GetRecEntry(recType);
}

// A row image starts at the data offset, so its length is record length minus data offset. For
// example, record length 120 and data offset 8 give 112-byte rows. An unknown table throws through
// GetRecEntry.
int DbDescription::GetRowLength(const std::string& table) const {
  const RECORD_ENTRY_S entry = GetRecEntry(table);
  return entry.recordLength - entry.dataOffset;
}

// The name is upper-cased and passed on. No unknown-table check is made here; whatever type
// GetRecType returns goes to the dictionary.
void DbDescription::GetFieldEntries(const std::string& table, std::vector<FIELD_ENTRY_S>& out,
                                    bool all) const {
  GetFieldEntries(GetRecType(DbUpper(table)), out, all);
}

// Same as GetFieldEntries: the upper-cased name's type goes straight to the dictionary.
void DbDescription::GetFieldNames(const std::string& table, std::vector<std::string>& out,
                                  bool all) const {
  GetFieldNames(GetRecType(DbUpper(table)), out, all);
}

// Looks for a compound key whose components are exactly the given fields in any order, and returns
// its name, or "" when none matches. Entries and names are paired by position. The walk stops at
// the shorter of the two lists.
std::string DbDescription::GetCompoundIndexName(const std::string& table,
                                                const std::vector<std::string>& fields) const {
  std::vector<FIELD_ENTRY_S> entries;
  std::vector<std::string> names;
  GetFieldEntries(table, entries, true);
  GetFieldNames(table, names, true);
  std::vector<std::string> wanted;
  wanted.reserve(fields.size());
  // Wanted names are upper-cased, so component names are compared in that form. For example,
  // fields {"a","b"} match a compound key with components {"B","A"}.
  for (const std::string& field : fields) wanted.push_back(DbUpper(field));
  for (size_t i = 0; i < entries.size() && i < names.size(); ++i) {
    if (entries[i].type != kFldCompound) continue;
    std::vector<std::string> components;
    GetCompoundKeyFldNames(table, names[i], components);
    if (components.size() != wanted.size()) continue;
    const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
      return std::find(components.begin(), components.end(), name) != components.end();
    });
    if (all) return names[i];
  }
  return std::string();
}

// Same check as GetRecEntry, but the caller's position goes into the error, so each use reports
// its own procedure and line.
int DbDescription::RequireRecType(const std::string& table, const KavErrPos& pos) const {
  const int recType = GetRecType(DbUpper(table));
  if (recType < 0) throw DbDescError(kDbErrTable, pos, table);
  return recType;
}

// The table is upper-cased and the field passed as given. The error carries both names as
// arguments.
int DbDescription::RequireFieldNumber(const std::string& table, const std::string& field,
                                      const KavErrPos& pos) const {
  const int number = GetFieldNumber(DbUpper(table), field);
  if (number < 0) throw DbDescError(kDbErrField, pos, Args(table, field));
  return number;
}

// A field's dictionary offset counts from the record start, and the row image from the data
// offset. For example, a field at 20 with data offset 8 sits at byte 12 of the row. Nothing here
// checks the result against the row length.
int DbDescription::FieldOffsetInRow(int recType, int fieldNumber) const {
  return GetFldEntry(fieldNumber).offset - GetRecEntry(recType).dataOffset;
}

// Checks the table first, then the field. Each check records its own line in the error position.
int DbDescription::GetFldOffset(const std::string& table, const std::string& field) const {
  static constexpr char kProc[] = "DbDescription::GetFldOffset";
  const int recType = RequireRecType(table, Pos(kProc, __LINE__));
  return FieldOffsetInRow(recType, RequireFieldNumber(table, field, Pos(kProc, __LINE__)));
}

// ---- raw field bytes ----

namespace {

// The number of a field by names, 2003 without arguments when there is none.
int RawFieldNumber(const DbDescription& d, const std::string& table, const std::string& field,
                   const char* procedure) {
  // Unlike RequireFieldNumber, this error carries no arguments, matching the raw accessors'
  // contract.
  const int number = d.GetFieldNumber(DbUpper(table), field);
  if (number < 0) throw DbDescError(kDbErrField, Pos(procedure, __LINE__), {});
  return number;
}

}  // namespace

// _FieldOffset rejects fields whose bytes fall outside the row. A zero width (group, compound key
// or unknown type) is also reported as no such field, so the copies below never run with width 0.
int DbDescription::_RawFieldOffset(int fieldNumber, size_t* width, const char* procedure) const {
  FIELD_ENTRY_S entry;
  int tableIndex;
  const int offset = _FieldOffset(fieldNumber, &entry, &tableIndex, procedure);
  *width = static_cast<size_t>(FieldWidth(entry));
  if (*width == 0) throw DbDescError(kDbErrField, Pos(procedure, __LINE__), {});
  return offset;
}

// Copies the field's width bytes from the row image into out. The caller's out must hold that many
// bytes. The check is against the table's row length, not the size of the caller's block.
void DbDescription::GetRawField(const void* row, void* out, int fieldNumber) const {
  size_t width;
  const int offset = _RawFieldOffset(fieldNumber, &width, "DbDescription::GetRawField");
  std::memcpy(out, static_cast<const uint8_t*>(row) + offset, width);
}

void DbDescription::GetRawField(const void* row, void* out, const std::string& table,
                                const std::string& field) const {
  GetRawField(row, out, RawFieldNumber(*this, table, field, "DbDescription::GetRawField"));
}

// The mirror of GetRawField: writes width bytes from in into the row image at the field's offset.
void DbDescription::SetRawField(void* row, const void* in, int fieldNumber) const {
  size_t width;
  const int offset = _RawFieldOffset(fieldNumber, &width, "DbDescription::SetRawField");
  std::memcpy(static_cast<uint8_t*>(row) + offset, in, width);
}

void DbDescription::SetRawField(void* row, const void* in, const std::string& table,
                                const std::string& field) const {
  SetRawField(row, in, RawFieldNumber(*this, table, field, "DbDescription::SetRawField"));
}

// An unknown field throws 2003 with only the table name as argument. The by-number overload then
// does the conversion and its own checks.
bool DbDescription::SetFieldValue(const std::string& text, const std::string& table,
                                  const std::string& field) {
  const int number = GetFieldNumber(DbUpper(table), field);
  if (number < 0)
    throw DbDescError(kDbErrField, Pos("DbDescription::SetFieldValue", __LINE__), table);
  return SetFieldValue(text, number);
}

// ---- row blocks ----

int DbDescription::_RequireRowBlock(const std::string& table, const void* rows, int length,
                                    const char* procedure) const {
  // Table check first, then the block must be whole rows. For example, with 112-byte rows a length
  // of 224 passes (two rows), 200 throws kDbLibBadRecordSize, and 0 passes even with a null
  // pointer.
  const int t = _RequireTable(table, procedure, __LINE__);
  if (!_WholeRows(t, rows, length))
    throw DbDescError(kDbLibBadRecordSize, Pos(procedure, __LINE__), table);
  return t;
}

// Replaces the table's row list with a copy of the block; current becomes 0.
void DbDescription::StoreBuffer(const std::string& table, const void* rows, int length) {
  _StoreBuffer(_RequireRowBlock(table, rows, length, "DbDescription::StoreBuffer"), rows, length);
}

// Appends a copy of the block and keeps current.
void DbDescription::AddToBuffer(const std::string& table, const void* rows, int length) {
  _AddToBuffer(_RequireRowBlock(table, rows, length, "DbDescription::AddToBuffer"), rows, length);
}

void DbDescription::AppendBuffer(const std::string& table) {
  // GetRowLength throws for a table unknown to the dictionary before _RequireTable checks the
  // buffers.
  const int length = GetRowLength(table);
  const int t = _RequireTable(table, "DbDescription::AppendBuffer", __LINE__);
  // Copied first: the row list may reallocate while it grows.
  const std::vector<uint8_t> row = recBuffers_[static_cast<size_t>(t)];
  _AddToBuffer(t, row.data(), length);
}

// Hands over the rows after the current one and empties the list. Here from = max(current + 1, 0):
// current -1 gives every row, current 2 gives rows from index 3 on.
std::shared_ptr<DbRows> DbDescription::TakeRows(const std::string& table) {
  const int t = _RequireTable(table, "DbDescription::TakeRows", __LINE__);
  tRbf& list = rbf_[static_cast<size_t>(t)];
  const int from = std::max(list.current + 1, 0);
  std::shared_ptr<DbRows> rows;
  // A held block is given away whole only when every row is wanted, it is not packed, and nothing
  // else shares it. Otherwise its rows from `from` are copied.
  if (list.held && from == 0 && !list.held->IsPacked() && list.held.use_count() == 1) {
    rows = std::move(list.held);
  } else if (list.held) {
    rows = DbRows::FromBytes(list.held->Bytes(from), list.rowLength);
  } else {
    std::vector<uint8_t> bytes;
    bytes.swap(list.rows);
    // before is clamped to the byte count, so a current past the end yields no rows. For example,
    // five 100-byte rows with current 1 drop 200 bytes and leave three rows.
    const size_t before = static_cast<size_t>(from) * list.rowLength;
    bytes.erase(bytes.begin(),
                bytes.begin() + static_cast<ptrdiff_t>(std::min(before, bytes.size())));
    rows = DbRows::FromBytes(std::move(bytes), list.rowLength);
  }
  // The list is left empty with current -1, whichever path was taken.
  _ResetBuffer(t);
  return rows;
}

const uint8_t* DbDescription::RowsOf(const std::string& table, int* count) {
  const int t = _RequireTable(table, "DbDescription::RowsOf", __LINE__);
  tRbf& list = rbf_[static_cast<size_t>(t)];
  // Unless the list holds an unpacked block, _Plain runs first, so the pointer always addresses
  // rows end to end. The pointer is valid only until the list changes.
  if (!list.held || list.held->IsPacked()) _Plain(t);
  *count = list.Count();
  return list.held ? list.held->Data() : list.rows.data();
}

void DbDescription::GiveRows(const std::string& table, std::vector<uint8_t>&& rows) {
  // The block is checked as whole rows before the list is emptied, so a bad block leaves the old
  // rows in place.
  const int t = _RequireRowBlock(table, rows.data(), static_cast<int>(rows.size()),
                                 "DbDescription::GiveRows");
  _ResetBuffer(t);
  rbf_[static_cast<size_t>(t)].rows = std::move(rows);
}

// Row-length bytes of the table's work buffer, valid until the buffers are freed.
const uint8_t* DbDescription::RecBuffer(const std::string& table) const {
  const int t = _RequireTable(table, "DbDescription::RecBuffer", __LINE__);
  return recBuffers_[static_cast<size_t>(t)].data();
}

// Builds one zero-filled row per value with only the named field set, and appends them all. An
// unknown field throws before the empty check; an empty list returns false with nothing changed.
bool DbDescription::AppendBuffer(const std::string& table, const std::string& field,
                                 const std::vector<std::string>& values) {
  const int length = GetRowLength(table);
  const int number = RequireFieldNumber(table, field, Pos("DbDescription::AppendBuffer", __LINE__));
  if (values.empty()) return false;
  std::vector<uint8_t> block(values.size() * static_cast<size_t>(length), 0);
  FIELD_ENTRY_S entry;
  int t;
  const int offset = _FieldOffset(number, &entry, &t, "DbDescription::AppendBuffer");
  for (size_t i = 0; i < values.size(); ++i)
    Str2Tql(values[i], entry, block.data() + i * static_cast<size_t>(length) + offset, number);
  _AddToBuffer(t, block.data(), static_cast<int>(block.size()));
  return true;
}

// Each map entry is one column; every list must be as long as the first one. Checks run entry by
// entry, so an unknown field met before a length mismatch throws, and a mismatch met first returns
// false.
bool DbDescription::AppendBuffer(const std::string& table,
                                 const std::map<std::string, std::vector<std::string>>& values) {
  static constexpr char kProc[] = "DbDescription::AppendBuffer";
  const int length = GetRowLength(table);
  if (values.empty()) return false;
  const size_t rows = values.begin()->second.size();
  std::vector<int> numbers;
  for (const auto& [field, list] : values) {
    numbers.push_back(RequireFieldNumber(table, field, Pos(kProc, __LINE__)));
    if (list.size() != rows) return false;
  }
  // Zero rows means nothing to append, reported as false.
  if (rows == 0) return false;
  std::vector<uint8_t> block(rows * static_cast<size_t>(length), 0);
  int t = -1;
  size_t column = 0;
  // The map is walked in the same key order as the check loop, so numbers[column] pairs with this
  // field. t is left as the table of the last field.
  for (const auto& [field, list] : values) {
    FIELD_ENTRY_S entry;
    const int number = numbers[column++];
    const int offset = _FieldOffset(number, &entry, &t, kProc);
    for (size_t i = 0; i < rows; ++i)
      Str2Tql(list[i], entry, block.data() + i * static_cast<size_t>(length) + offset, number);
  }
  _AddToBuffer(t, block.data(), static_cast<int>(block.size()));
  return true;
}
