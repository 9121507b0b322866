/*
 * Reads a dictionary block into tables of file, record, field, set, member, sort and key entries,
 * followed by upper-cased record and field names, and writes the same layout back. Load first
 * checks the seven counts against the bytes left, then fills a fresh DbStruct and moves it in; a
 * malformed block throws kDbErrTablespace and leaves this object cleared. A table's record type is
 * kRecTypeBase plus its index. A field number is the table index times kFieldNumberStep plus the
 * field's position in that table's run of fields, which starts at the record entry's firstField.
 * The lookups walk that run and stop at the first field of another table.
 */
#include "DbStruct.h"

#include <cstring>

#include "DbDescError.h"
#include "DbText.h"
#include "KavUtils.h"

namespace {

// Whether the name, upper-cased, is the stored name; no copy, as lookups run for every field.
bool IsUpperOf(const std::string& stored, const std::string& name) {
  // Only name is upper-cased, so a match needs stored to be upper-case already, as ReadName makes
  // it.
  if (stored.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (UpperChar(name[i]) != stored[i]) return false;
  return true;
}

const char kModule[] = "DbStruct";

// The message names the part and the byte offset in the block, for example "header at byte 0 of
// 10".
[[noreturn]] void Malformed(const char* what, size_t at, size_t size) {
  StringVector args;
  args << "dictionary"
       << (std::string(what) + " at byte " + std::to_string(at) + " of " + std::to_string(size));
  throw DbDescError(kDbErrTablespace, KavErrPos(kModule, "DbStruct::Load", __LINE__), args);
}

// Six 16-bit values in this order, the 12 bytes that kSizes gives a record entry; Save writes them
// back in the same order.
RECORD_ENTRY_S ReadRecord(DbBlockReader& r) {
  RECORD_ENTRY_S e;
  e.reserved0 = r.I16();
  e.recordLength = r.I16();
  e.dataOffset = r.I16();
  e.firstField = r.I16();
  e.reserved8 = r.I16();
  e.reserved10 = r.I16();
  return e;
}

FIELD_ENTRY_S ReadField(DbBlockReader& r) {
  FIELD_ENTRY_S e;
  e.keyKind = static_cast<char>(r.Byte());
  e.type = static_cast<char>(r.Byte());
  e.length = r.I16();
  r.Copy(e.reserved4, sizeof e.reserved4);
  e.reserved10 = r.I16();
  e.reserved12 = r.I16();
  e.offset = r.I16();
  e.tableIndex = r.I16();
  e.flags = r.I16();
  return e;
}

KEY_ENTRY_S ReadKey(DbBlockReader& r) {
  KEY_ENTRY_S e;
  e.compoundField = r.I16();
  e.componentField = r.I16();
  r.Copy(e.reserved4, sizeof e.reserved4);
  return e;
}

// Entries held as opaque bytes are copied whole, one entry at a time.
template <class T>
void ReadRaw(DbBlockReader& r, int count, std::vector<T>& out) {
  out.resize(static_cast<size_t>(count));
  for (T& e : out) r.Copy(e.bytes, sizeof e.bytes);
}

// A name: bytes up to the line feed (skipped) or the end of the block.
std::string ReadName(DbBlockReader& r) {
  // The last name may end at the block's end without a line feed; two line feeds in a row give an
  // empty name.
  std::string name;
  while (!r.AtEnd()) {
    uint8_t c = r.Byte();
    if (c == '\n') break;
    name.push_back(static_cast<char>(c));
  }
  return DbUpper(name);
}

}  // namespace

DbStruct::DbStruct() : dbId_(-1) { std::memset(header_, 0, sizeof header_); }

// header_ is left as it is; Load overwrites it.
void DbStruct::Clear() {
  files_.clear();
  records_.clear();
  fields_.clear();
  keys_.clear();
  sets_.clear();
  members_.clear();
  sorts_.clear();
  recNames_.clear();
  fldNames_.clear();
  name_.clear();
  dbId_ = -1;
}

void DbStruct::Load(const char* block, unsigned length) {
  Clear();
  // Any read past the block's end throws through Malformed with the offset reached.
  DbBlockReader r(block, length, [length](size_t at) { Malformed("block end", at, length); });
  if (r.Left() < kHeaderSize) Malformed("header", 0, length);

  DbStruct d;
  r.Copy(d.header_, 8);
  int counts[7];
  for (int& c : counts) c = r.I16();
  // header_ gets the raw bytes from 8 up to kHeaderSize, including the counts as stored in the
  // block.
  std::memcpy(d.header_ + 8, reinterpret_cast<const uint8_t*>(block) + 8, kHeaderSize - 8);
  const int nFiles = counts[0], nRecords = counts[1], nFields = counts[2], nSets = counts[3],
            nMembers = counts[4], nSorts = counts[5], nKeys = counts[6];

  static const char* const kParts[7] = {"file entries", "record entries", "field entries",
                                        "set entries",  "member entries", "sort entries",
                                        "key entries"};
  // Bytes per entry of each part. The running total is checked before anything is read: 2 files
  // and 3 records need 2*60 + 3*12 = 156 bytes left, or Malformed names the part.
  static const size_t kSizes[7] = {60, 12, 20, 12, 8, 4, 8};
  size_t need = 0;
  for (int i = 0; i < 7; ++i) {
    // A negative count is reported at its own offset in the header, byte 8 + 2i.
    if (counts[i] < 0) Malformed(kParts[i], 8 + 2 * i, length);
    need += kSizes[i] * static_cast<size_t>(counts[i]);
    if (need > r.Left()) Malformed(kParts[i], r.Pos() + need, length);
  }

  ReadRaw(r, nFiles, d.files_);
  for (int i = 0; i < nRecords; ++i) {
    size_t at = r.Pos();
    RECORD_ENTRY_S e = ReadRecord(r);
    // A record's data offset must lie inside its record length.
    if (e.recordLength < 0 || e.dataOffset < 0 || e.dataOffset > e.recordLength)
      Malformed("record entry", at, length);
    d.records_.push_back(e);
  }
  for (int i = 0; i < nFields; ++i) d.fields_.push_back(ReadField(r));
  ReadRaw(r, nSets, d.sets_);
  ReadRaw(r, nMembers, d.members_);
  ReadRaw(r, nSorts, d.sorts_);
  for (int i = 0; i < nKeys; ++i) d.keys_.push_back(ReadKey(r));

  // One name per record, then one per field, in entry order.
  for (int i = 0; i < nRecords; ++i) d.recNames_.push_back(ReadName(r));
  for (int i = 0; i < nFields; ++i) d.fldNames_.push_back(ReadName(r));

  *this = std::move(d);  // id -1 and empty name until the registry sets them
}

namespace {

void PutI16(std::string& out, int16_t v) { DbAppendU16(out, static_cast<uint16_t>(v)); }

void PutBytes(std::string& out, const uint8_t* p, size_t n) {
  out.append(reinterpret_cast<const char*>(p), n);
}

template <class T>
void PutRaw(std::string& out, const std::vector<T>& entries) {
  for (const T& e : entries) PutBytes(out, e.bytes, sizeof e.bytes);
}

}  // namespace

bool DbStruct::Save(std::string& out) const {
  const size_t counts[7] = {files_.size(),   records_.size(), fields_.size(), sets_.size(),
                            members_.size(), sorts_.size(),   keys_.size()};
  // Each count must fit the 16-bit header slot Load reads it from.
  for (size_t c : counts)
    if (c > static_cast<size_t>(INT16_MAX)) return false;
  if (recNames_.size() != records_.size() || fldNames_.size() != fields_.size()) return false;
  // A line feed inside a name would split it into two names when the block is loaded.
  for (const auto* names : {&recNames_, &fldNames_})
    for (const std::string& name : *names)
      if (name.find('\n') != std::string::npos) return false;

  std::string block;
  // Only the first 8 header bytes are written; the counts come from the vectors' sizes.
  PutBytes(block, header_, 8);
  for (size_t c : counts) PutI16(block, static_cast<int16_t>(c));
  PutRaw(block, files_);
  for (const RECORD_ENTRY_S& e : records_) {
    for (int16_t v :
         {e.reserved0, e.recordLength, e.dataOffset, e.firstField, e.reserved8, e.reserved10})
      PutI16(block, v);
  }
  for (const FIELD_ENTRY_S& e : fields_) {
    block.push_back(e.keyKind);
    block.push_back(e.type);
    PutI16(block, e.length);
    PutBytes(block, e.reserved4, sizeof e.reserved4);
    for (int16_t v : {e.reserved10, e.reserved12, e.offset, e.tableIndex, e.flags})
      PutI16(block, v);
  }
  PutRaw(block, sets_);
  PutRaw(block, members_);
  PutRaw(block, sorts_);
  for (const KEY_ENTRY_S& e : keys_) {
    PutI16(block, e.compoundField);
    PutI16(block, e.componentField);
    PutBytes(block, e.reserved4, sizeof e.reserved4);
  }
  for (const auto* names : {&recNames_, &fldNames_})
    for (const std::string& name : *names) block += name + '\n';
  // out is replaced only on success; any false return leaves it untouched.
  out = std::move(block);
  return true;
}

RECORD_ENTRY_S DbStruct::GetRecEntry(int tableIndex) const {
  // The index must be valid for both the names and the record entries.
  if (tableIndex < 0 || tableIndex >= static_cast<int>(recNames_.size()) ||
      tableIndex >= static_cast<int>(records_.size()))
    throw DbDescError(kDbErrTable, KavErrPos(kModule, "DbStruct::GetRecEntry", __LINE__), {});
  return records_[static_cast<size_t>(tableIndex)];
}

RECORD_ENTRY_S DbStruct::GetRecEntryOfType(int recType) const {
  return GetRecEntry(recType - kRecTypeBase);
}

int DbStruct::_FieldIndex(int fieldNumber) const {
  if (fieldNumber < 0) return -1;
  const int table = fieldNumber / kFieldNumberStep;
  if (table >= static_cast<int>(records_.size())) return -1;
  // Table 2, position 3 has field number 2*kFieldNumberStep + 3 and index firstField + 3 of table
  // 2's record entry.
  const int index =
      records_[static_cast<size_t>(table)].firstField + (fieldNumber - table * kFieldNumberStep);
  if (index < 0 || index >= static_cast<int>(fields_.size())) return -1;
  // The run of a table's fields ends where the next table's begin.
  if (fields_[static_cast<size_t>(index)].tableIndex != table) return -1;
  return index;
}

// Callers also reject a negative first, which marks a table with no fields.
bool DbStruct::_TableFields(int recType, int* tableIndex, int* first) const {
  const int table = recType - kRecTypeBase;
  if (table < 0 || table >= static_cast<int>(records_.size())) return false;
  *tableIndex = table;
  *first = records_[static_cast<size_t>(table)].firstField;
  return true;
}

FIELD_ENTRY_S DbStruct::GetFldEntry(int fieldNumber) const {
  const int index = _FieldIndex(fieldNumber);
  if (index < 0)
    throw DbDescError(kDbErrField, KavErrPos(kModule, "DbStruct::GetFldEntry", __LINE__), {});
  return fields_[static_cast<size_t>(index)];
}

FIELD_ENTRY_S DbStruct::GetFldEntry(const std::string& table, const std::string& field) const {
  const int number = GetFieldNumber(table, field);
  if (number == -1) {
    StringVector args;
    args << table << field;
    throw DbDescError(kDbErrField, KavErrPos(kModule, "DbStruct::GetFldEntry", __LINE__), args);
  }
  return GetFldEntry(number);
}

int DbStruct::GetRecType(const std::string& table) const {
  for (size_t i = 0; i < recNames_.size(); ++i)
    if (IsUpperOf(recNames_[i], table)) return kRecTypeBase + static_cast<int>(i);
  return -1;
}

std::string DbStruct::GetRecName(int recType) const {
  const int index = recType - kRecTypeBase;
  if (index < 0 || index >= static_cast<int>(recNames_.size())) return {};
  return recNames_[static_cast<size_t>(index)];
}

int DbStruct::GetFieldNumber(const std::string& table, const std::string& field) const {
  int tableIndex, first;
  if (!_TableFields(GetRecType(table), &tableIndex, &first) || first < 0) return -1;
  // The first field of the table whose name matches, as its position in the table's run.
  for (size_t i = static_cast<size_t>(first);
       i < fields_.size() && fields_[i].tableIndex == tableIndex; ++i) {
    if (IsUpperOf(fldNames_[i], field))
      return tableIndex * kFieldNumberStep + static_cast<int>(i - static_cast<size_t>(first));
  }
  return -1;
}

std::string DbStruct::GetFieldName(int fieldNumber, std::string* table) const {
  const int index = _FieldIndex(fieldNumber);
  if (index < 0) return {};
  // _FieldIndex has already checked the table index against the record entries.
  if (table) *table = recNames_[static_cast<size_t>(fieldNumber / kFieldNumberStep)];
  return fldNames_[static_cast<size_t>(index)];
}

void DbStruct::GetKeyEntries(int fieldNumber, std::vector<KEY_ENTRY_S>& out) const {
  out.clear();
  const int index = _FieldIndex(fieldNumber);
  if (index < 0) return;
  const FIELD_ENTRY_S& f = fields_[static_cast<size_t>(index)];
  // A compound field's offset is the index of its first key entry; the run lasts while
  // compoundField equals the field's index in fields_, not its field number.
  if (f.type != kFldCompound || f.offset < 0) return;
  for (size_t k = static_cast<size_t>(f.offset);
       k < keys_.size() && keys_[k].compoundField == index; ++k)
    out.push_back(keys_[k]);
}

void DbStruct::GetKeyComponentNames(int fieldNumber, std::vector<std::string>& out) const {
  std::vector<KEY_ENTRY_S> keys;
  GetKeyEntries(fieldNumber, keys);
  for (const KEY_ENTRY_S& k : keys) {
    // Appends to out, but a component outside the field names empties out entirely.
    if (k.componentField < 0 || k.componentField >= static_cast<int>(fldNames_.size())) {
      out.clear();
      return;
    }
    out.push_back(fldNames_[static_cast<size_t>(k.componentField)]);
  }
}

void DbStruct::GetCompoundKeyFldNames(const std::string& table, const std::string& field,
                                      std::vector<std::string>& out) const {
  const int number = GetFieldNumber(table, field);
  if (number == -1) {
    StringVector args;
    args << table << field;
    throw DbDescError(kDbErrField, KavErrPos(kModule, "DbStruct::GetCompoundKeyFldNames", __LINE__),
                      args);
  }
  GetKeyComponentNames(number, out);
}

int DbStruct::GetPrimaryKeyField(int recType) const {
  int tableIndex, first;
  if (!_TableFields(recType, &tableIndex, &first) || first < 0) return -1;
  for (size_t i = static_cast<size_t>(first);
       i < fields_.size() && fields_[i].tableIndex == tableIndex; ++i) {
    // The first field of the table whose key kind is kKeyUnique, as a field number.
    if (fields_[i].keyKind == kKeyUnique)
      return tableIndex * kFieldNumberStep + static_cast<int>(i - static_cast<size_t>(first));
  }
  return -1;
}

bool DbStruct::IsUniqueIndex(const std::string& table, const std::string& field) const {
  // An empty field gives false without a lookup; an unknown field throws through GetFldEntry.
  if (field.empty()) return false;
  return GetFldEntry(table, field).keyKind == kKeyUnique;
}

void DbStruct::GetFieldEntries(int recType, std::vector<FIELD_ENTRY_S>& out, bool all) const {
  out.clear();
  int tableIndex, first;
  if (!_TableFields(recType, &tableIndex, &first) || first < 0) return;
  for (size_t i = static_cast<size_t>(first);
       i < fields_.size() && fields_[i].tableIndex == tableIndex; ++i) {
    // Unless all is set, group and compound fields are left out.
    if (all || (fields_[i].type != kFldGroup && fields_[i].type != kFldCompound))
      out.push_back(fields_[i]);
  }
}

void DbStruct::GetFieldNames(int recType, std::vector<std::string>& out, bool all) const {
  out.clear();
  int tableIndex, first;
  if (!_TableFields(recType, &tableIndex, &first) || first < 0) return;
  for (size_t i = static_cast<size_t>(first);
       i < fields_.size() && fields_[i].tableIndex == tableIndex; ++i) {
    // The same filter as GetFieldEntries, so the two lists line up entry for entry.
    if (all || (fields_[i].type != kFldGroup && fields_[i].type != kFldCompound))
      out.push_back(fldNames_[i]);
  }
}
