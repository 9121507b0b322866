// DbDescription: construction, copies, the dictionary, field values and the record buffers.
#include "DbDesc.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "DbHugePages.h"
#include "DbText.h"

namespace {

// What a description refers to before it has a dictionary; never loaded into.
const std::shared_ptr<DbStruct>& EmptyDbStruct() {
  // The one dictionary shared by every description that has none. Its identity is what
  // LoadDictionary compares against, so nothing may ever be loaded into it.
  static const std::shared_ptr<DbStruct> empty = std::make_shared<DbStruct>();
  return empty;
}

// Builds the error position from this module, the throwing procedure's name and its source line.
KavErrPos Pos(const char* procedure, int line) { return KavErrPos(kDbDescModule, procedure, line); }

// Error arguments in the order the messages take them: the table first, then the field.
StringVector TableField(const std::string& table, const std::string& field) {
  StringVector args;
  args << table << field;
  return args;
}

}  // namespace

// A single static options object holding only ttoClearOnFailedFind; callers get a reference that
// lives for the whole program.
const TqlTableOptions& DefaultTableOptions() {
  static const TqlTableOptions options{ttoClearOnFailedFind};
  return options;
}

// Starting on the shared empty dictionary means dict_ is never null, so dictionary queries need no
// null check.
DbDescription::DbDescription() : dict_(EmptyDbStruct()) {}

// Delegating first gives the assignment an empty dictionary and empty buffers to assign over.
DbDescription::DbDescription(const DbDescription& other) : DbDescription() { *this = other; }

// The dictionary is shared, not copied: the shared_ptr copy leaves both descriptions on one
// DbStruct. The version, record info, handler, record buffers and row lists are copied by value.
DbDescription& DbDescription::operator=(const DbDescription& other) {
  if (this == &other) return *this;
  // Assigned over the old buffers, whose storage is reused where the sizes match.
  dict_ = other.dict_;
  verMajor_ = other.verMajor_;
  verMinor_ = other.verMinor_;
  verSub_ = other.verSub_;
  verBuild_ = other.verBuild_;
  recInfo_ = other.recInfo_;
  dbHandler_ = other.dbHandler_;
  recBuffers_ = other.recBuffers_;
  rbf_ = other.rbf_;
  return *this;
}

DbDescription::~DbDescription() = default;

// Clears the record buffers and the row lists together, since both are indexed by the same table
// index; recInfo_ is not touched here.
void DbDescription::_FreeBuffers() {
  recBuffers_.clear();
  rbf_.clear();
}

// A null dictionary falls back to the shared empty one, keeping dict_ non-null.
void DbDescription::SetDbStruct(std::shared_ptr<DbStruct> dictionary) {
  dict_ = dictionary ? std::move(dictionary) : EmptyDbStruct();
}

// Frees the old buffers and loads the image into a private dictionary. It then sizes new buffers
// from that dictionary and sets its id and upper-cased name. It always returns 0.
int DbDescription::LoadDictionary(const char* buffer, int size, const std::string& name, int dbId) {
  _FreeBuffers();
  // Loading into the shared empty dictionary would change every description that has none.
  if (dict_ == EmptyDbStruct()) dict_ = std::make_shared<DbStruct>();
  // A negative size is passed as 0; converting it straight to unsigned would give a huge length.
  dict_->Load(buffer, size > 0 ? static_cast<unsigned>(size) : 0u);
  _MakeBuffers();
  dict_->SetDbId(dbId);
  dict_->SetName(DbUpper(name));
  return 0;
}

// Creates one zeroed record buffer and one row list per record entry, in entry order. That order
// is why _TableIndex can use recType minus kRecTypeBase as the index. For example, recordLength
// 120 with dataOffset 8 gives a 112-byte row.
void DbDescription::_MakeBuffers() {
  _FreeBuffers();
  for (const std::string& table : dict_->RecNames()) recInfo_.Insert(table, _RecInfoType());
  for (const RECORD_ENTRY_S& rec : dict_->RecEntries()) {
    const int rowLength = rec.recordLength - rec.dataOffset;  // >= 0: the parser checks it
    recBuffers_.emplace_back(static_cast<size_t>(rowLength), uint8_t{0});
    tRbf list;
    list.rowLength = rowLength;
    rbf_.push_back(std::move(list));
  }
}

void DbDescription::SetVersion(int major, int minor, int sub, int build) {
  verMajor_ = major;
  verMinor_ = minor;
  verSub_ = sub;
  verBuild_ = build;
}

// ---- dictionary queries ----

bool DbDescription::IsCompoundKey(const std::string& table, const std::string& field) const {
  return GetFldEntry(table, field).type == kFldCompound;
}

// Resolves the table to its record type. The dictionary answers -1 when the table has no primary
// key, which GetPrimaryIndex turns into an empty name.
int DbDescription::GetPrimaryKeyField(const std::string& table) const {
  return dict_->GetPrimaryKeyField(GetRecType(table));
}

std::string DbDescription::GetPrimaryIndex(const std::string& table) const {
  const int number = GetPrimaryKeyField(table);
  return number == -1 ? std::string() : GetFieldName(number);
}

// For a compound primary key the field must be one of its components. Otherwise the names must
// match exactly, with no upper-casing, unlike InCompoundKey.
bool DbDescription::InPrimaryIndex(const std::string& table, const std::string& field) const {
  const std::string key = GetPrimaryIndex(table);
  if (IsCompoundKey(table, key)) {
    std::vector<std::string> names;
    GetCompoundKeyFldNames(table, key, names);
    return std::find(names.begin(), names.end(), field) != names.end();
  }
  return field == key;
}

bool DbDescription::InCompoundKey(const std::string& table, const std::string& keyField,
                                  const std::string& component) const {
  // Only the table and the component are upper-cased. An unknown field or one that is not compound
  // answers false.
  const int number = GetFieldNumber(DbUpper(table), keyField);
  if (number == -1 || GetFldEntry(number).type != kFldCompound) return false;
  std::vector<std::string> names;
  GetKeyComponentNames(number, names);
  return std::find(names.begin(), names.end(), DbUpper(component)) != names.end();
}

void DbDescription::FieldsInKey(const std::string& table, const std::string& field,
                                std::vector<std::string>& out) const {
  // Appends to out without clearing it first, so callers can gather the fields of several keys
  // into one list.
  if (IsCompoundKey(table, field))
    GetCompoundKeyFldNames(table, field, out);
  else
    out.push_back(field);
}

// ---- field values ----

int DbDescription::FieldWidth(const FIELD_ENTRY_S& entry) {
  // Bytes a field takes in the row. Text takes its declared length, with a negative length counted
  // as 0. Compound and other types take 0, meaning no storage of their own.
  switch (entry.type) {
    case kFldText: return entry.length > 0 ? entry.length : 0;
    case kFldShort: return 2;
    case kFldInt:
    case kFldLong:
    case kFldUnsigned:
    case kFldFloat: return 4;
    case kFldDouble: return 8;
    default: return 0;
  }
}

int DbDescription::_TableIndex(const std::string& table) const {
  const int recType = dict_->GetRecType(table);
  if (recType < 0) return -1;
  // The first record type, kRecTypeBase itself, maps to index 0. A type past the built buffers
  // answers -1 rather than indexing off the vectors.
  const int index = recType - kRecTypeBase;
  if (index >= static_cast<int>(recBuffers_.size()) || index >= static_cast<int>(rbf_.size()))
    return -1;
  return index;
}

int DbDescription::_FieldOffset(int fieldNumber, FIELD_ENTRY_S* entry, int* tableIndex,
                                const char* procedure) const {
  // The field number carries its table: with step S, field number 2*S+5 belongs to table 2.
  const int table = fieldNumber < 0 ? -1 : fieldNumber / kFieldNumberStep;
  if (table < 0 || table >= static_cast<int>(recBuffers_.size()))
    throw DbDescError(kDbErrField, Pos(procedure, __LINE__), {});
  *entry = dict_->GetFldEntry(fieldNumber);
  *tableIndex = table;
  const int width = FieldWidth(*entry);
  // A zero-width field returns 0 without a bounds check; every caller tests the width before
  // touching the row.
  if (width == 0) return 0;
  // A dictionary whose field lies outside its row must not move a read or write off the row.
  const int offset = entry->offset - dict_->GetRecEntry(table).dataOffset;
  // Example: a field at offset 20 with dataOffset 8 lands at byte 12. Four bytes wide, it ends at
  // 16, which fits a 112-byte buffer.
  if (offset < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(width) > recBuffers_[table].size())
    throw DbDescError(kDbErrField, Pos(procedure, __LINE__), {});
  return offset;
}

std::string DbDescription::GetFieldValue(int fieldNumber) const {
  FIELD_ENTRY_S entry;
  int table;
  const int offset = _FieldOffset(fieldNumber, &entry, &table, "DbDescription::GetFieldValue");
  // Fields without storage, such as compound keys, read as an empty string.
  if (FieldWidth(entry) == 0) return {};
  return Tql2Str(entry, recBuffers_[table].data() + offset);
}

std::string DbDescription::GetFieldValue(const std::string& table, const std::string& field) const {
  const int number = GetFieldNumber(table, field);
  if (number == -1)
    throw DbDescError(kDbErrField, Pos("DbDescription::GetFieldValue", __LINE__),
                      TableField(table, field));
  return GetFieldValue(number);
}

void DbDescription::GetFieldValues(const std::string& table, const std::vector<std::string>& fields,
                                   std::vector<std::string>& out) const {
  // Values come back in the order of fields. A throw for an unknown field leaves out holding the
  // values read before it.
  out.clear();
  for (const std::string& field : fields) out.push_back(GetFieldValue(table, field));
}

bool DbDescription::SetFieldValue(const std::string& text, int fieldNumber) {
  int table = fieldNumber < 0 ? -1 : fieldNumber / kFieldNumberStep;
  // An out-of-range field number answers false here instead of the exception _FieldOffset would
  // throw.
  if (table < 0 || table >= static_cast<int>(recBuffers_.size())) return false;
  FIELD_ENTRY_S entry;
  const int offset = _FieldOffset(fieldNumber, &entry, &table, "DbDescription::SetFieldValue");
  if (FieldWidth(entry) == 0) return false;
  return Str2Tql(text, entry, recBuffers_[table].data() + offset, fieldNumber);
}

// Reads in the stored byte order through the DbGet helpers. Long and Short honour the unsigned
// flag, Int is always signed and Unsigned always unsigned. Text and other types answer false.
bool DbDescription::FieldNumber(const FIELD_ENTRY_S& entry, const uint8_t* field, double& out) {
  switch (entry.type) {
    case kFldDouble: out = std::bit_cast<double>(DbGetU64(field)); return true;
    case kFldFloat: out = std::bit_cast<float>(DbGetU32(field)); return true;
    case kFldUnsigned: out = DbGetU32(field); return true;
    case kFldInt: out = static_cast<int32_t>(DbGetU32(field)); return true;
    case kFldLong:
      out = entry.IsUnsigned() ? double(DbGetU32(field)) : double(int32_t(DbGetU32(field)));
      return true;
    case kFldShort:
      out = entry.IsUnsigned() ? double(DbGetU16(field)) : double(int16_t(DbGetU16(field)));
      return true;
    default: return false;
  }
}

std::string DbDescription::Tql2Str(const FIELD_ENTRY_S& entry, const uint8_t* field) const {
  double number = 0;
  if (FieldNumber(entry, field, number)) {
    if (entry.type == kFldFloat || entry.type == kFldDouble) return DbDoubleText(number);
    // Every integer type fits 32 bits, so the double converts back to int64 exactly.
    return std::to_string(static_cast<int64_t>(number));
  }
  if (entry.type != kFldText || entry.length < 1) return {};
  // A one-byte text is a raw character. A zero byte reads as empty unless the field is unsigned,
  // which returns a one-character string holding NUL.
  if (entry.length == 1) {
    if (field[0] != 0 || entry.IsUnsigned()) return std::string(1, static_cast<char>(field[0]));
    return {};
  }
  // A text that fills the whole field has no terminator inside it: stop at the field's end.
  return std::string(
      reinterpret_cast<const char*>(field),
      strnlen(reinterpret_cast<const char*>(field), static_cast<size_t>(entry.length)));
}

// Range is checked before any write, so a rejected value leaves the row unchanged. The error
// carries the table, the field and the text.
bool DbDescription::Str2Tql(const std::string& text, const FIELD_ENTRY_S& entry, uint8_t* field,
                            int fieldNumber) const {
  // A number the field cannot hold would come back as another number.
  if (!DbNumberFits(entry.type, entry.IsUnsigned(), text.c_str())) {
    std::string table;
    const std::string name = GetFieldName(fieldNumber, &table);
    StringVector args = TableField(table, name);
    args << text;
    throw DbDescError(kDbErrFieldValue, Pos("DbDescription::Str2Tql", __LINE__), args);
  }
  switch (entry.type) {
    case kFldDouble: DbPutU64(field, std::bit_cast<uint64_t>(DbStrtod(text.c_str()))); return true;
    case kFldFloat:
      DbPutU32(field, std::bit_cast<uint32_t>(static_cast<float>(DbStrtod(text.c_str()))));
      return true;
    case kFldText:
      if (entry.length < 1) return false;
      if (entry.length == 1) {
        field[0] = Hex2Char(text);
        return true;
      }
      // One byte is kept for the terminator: a field of length 10 holds at most 9 characters, and
      // 10 throws kDbErrFieldOperation.
      if (text.size() > static_cast<size_t>(entry.length - 1)) {
        std::string table;
        const std::string name = GetFieldName(fieldNumber, &table);
        throw DbDescError(kDbErrFieldOperation, Pos("DbDescription::Str2Tql", __LINE__),
                          TableField(table, name));
      }
      std::memcpy(field, text.data(), text.size());
      field[text.size()] = 0;  // bytes after the terminator keep what they held
      return true;
    case kFldUnsigned:
    case kFldLong:
    // Writes the low 32 bits of DbAtol's result; DbNumberFits has already checked that the value
    // fits the type.
    case kFldInt: DbPutU32(field, static_cast<uint32_t>(DbAtol(text.c_str()))); return true;
    case kFldShort: DbPutU16(field, static_cast<uint16_t>(DbAtol(text.c_str()))); return true;
    default: return false;
  }
}

// An empty text gives 0 and one character is taken literally. Otherwise two hex digits are read,
// optionally after a 0X prefix in either case: "0x4A" becomes "4A", which is 4*16+10 = 74. Any
// other form throws kDbErrFieldValue.
uint8_t DbDescription::Hex2Char(const std::string& text) {
  if (text.empty()) return 0;
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  std::string hex = DbUpper(text);
  if (hex.size() == 4) {
    if (hex.compare(0, 2, "0X") != 0)
      throw DbDescError(kDbErrFieldValue, Pos("DbDescription::Hex2Char", __LINE__), {});
    hex.erase(0, 2);
  }
  if (hex.size() != 2)
    throw DbDescError(kDbErrFieldValue, Pos("DbDescription::Hex2Char", __LINE__), {});
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw DbDescError(kDbErrFieldValue, Pos("DbDescription::Hex2Char", __LINE__), {});
  };
  const int high = nibble(hex[0]);
  return static_cast<uint8_t>(high * 16 + nibble(hex[1]));
}

// ---- record buffers and row lists ----

bool DbDescription::SetRecBuffer(const void* image, const std::string& table) {
  const int index = _TableIndex(table);
  if (index < 0 || !image) return false;
  std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(index)];
  // Copies exactly the row length, so image must hold at least that many bytes.
  std::memcpy(buffer.data(), image, buffer.size());
  return true;
}

bool DbDescription::GetRecBuffer(void** out, const std::string& table) const {
  const int index = _TableIndex(table);
  if (index < 0 || !out) return false;
  const std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(index)];
  // The caller owns the copy and must free it with delete[].
  auto* copy = new uint8_t[buffer.size()];
  std::memcpy(copy, buffer.data(), buffer.size());
  *out = copy;
  return true;
}

// Zeros the record buffer but leaves the row list as it is. ClearBuffer does the reverse.
bool DbDescription::ClearRecBuffer(const std::string& table) {
  const int index = _TableIndex(table);
  if (index < 0) return false;
  std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(index)];
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  return true;
}

bool DbDescription::ClearBuffer(const std::string& table) {
  const int index = _TableIndex(table);
  if (index < 0) return false;
  _ResetBuffer(index);
  return true;
}

int DbDescription::Size(const std::string& table) const {
  const int index = _TableIndex(table);
  if (index < 0) throw DbDescError(kDbErrTable, Pos("DbDescription::Size", __LINE__), table);
  // An unknown table throws kDbErrTable, with the table name as the error's argument.
  return rbf_[static_cast<size_t>(index)].Count();
}

void DbDescription::_ResetBuffer(int tableIndex) {
  if (tableIndex < 0 || tableIndex >= static_cast<int>(rbf_.size()))
    throw DbDescError(kDbErrTable, Pos("DbDescription::_ResetBuffer", __LINE__), {});
  tRbf& list = rbf_[static_cast<size_t>(tableIndex)];
  // Drops both the plain rows and any held rows. current -1 marks no position, and the table's
  // order text is cleared with them.
  list.rows = {};
  list.held.reset();
  list.current = -1;
  auto info = recInfo_.find(GetRecName(kRecTypeBase + tableIndex));
  if (info != recInfo_.end()) info->second.orderText.clear();
}

void DbDescription::_StoreBuffer(int tableIndex, const void* rows, int length) {
  _ResetBuffer(tableIndex);
  tRbf& list = rbf_[static_cast<size_t>(tableIndex)];
  if (rows && length > 0) {
    const auto* p = static_cast<const uint8_t*>(rows);
    // The rows of a big select fill fresh memory: huge pages make that a few faults.
    list.rows.reserve(static_cast<size_t>(length));
    DbAdviseHugePages(list.rows.data(), static_cast<size_t>(length));
    list.rows.assign(p, p + length);
  }
  // current becomes 0 even when no rows were stored.
  list.current = 0;
}

DbDescription::tRbf& DbDescription::_Plain(int tableIndex) {
  tRbf& list = rbf_[static_cast<size_t>(tableIndex)];
  // Rows kept in held are turned into the plain vector, so an append extends one contiguous list.
  if (list.held) {
    std::vector<uint8_t> rows = list.held->Bytes(0);
    list.rows.swap(rows);
    list.held.reset();
  }
  return list;
}

void DbDescription::_AddToBuffer(int tableIndex, const void* rows, int length) {
  if (tableIndex < 0 || tableIndex >= static_cast<int>(rbf_.size()))
    throw DbDescError(kDbErrTable, Pos("DbDescription::_AddToBuffer", __LINE__), {});
  // A null pointer or a non-positive length appends nothing; current is never moved by an append.
  if (!rows || length <= 0) return;
  const auto* p = static_cast<const uint8_t*>(rows);
  std::vector<uint8_t>& list = _Plain(tableIndex).rows;
  list.insert(list.end(), p, p + length);
}
