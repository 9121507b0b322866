// DbStruct: the dictionary of one tablespace, parsed from the binary block the server delivers
// (and the description file holds). The tablespace registry owns one per tablespace; every record
// engine object of that tablespace refers to it. Lookups answer by name (upper case) or number.
//
// Numbering: a table's record type is 10000 + its index in the record table; a field number is
// table index * 1000 + the field's position among its table's fields; -1 means none.
// A table's fields are the run of field entries from its first-field index while the entry's
// table index is the table's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kRecTypeBase = 10000;     // record type of the first table
constexpr int kFieldNumberStep = 1000;  // field numbers of one table are index * 1000 + position

// Field entry types.
enum : char {
  kFldText = 'c',      // text; length 1 holds one character
  kFldShort = 's',     // 16-bit integer
  kFldInt = 'i',       // 32-bit signed integer
  kFldLong = 'l',      // 32-bit integer
  kFldUnsigned = 'd',  // 32-bit unsigned (dates as yyyymmdd)
  kFldFloat = 'f',
  kFldDouble = 'F',
  kFldGroup = 'g',     // no data of its own
  kFldCompound = 'k',  // compound key, no data of its own
};
// Field entry key kinds.
enum : char { kKeyNone = 'n', kKeyUnique = 'u' };
// Field flag bit of an unsigned number.
constexpr int16_t kFldFlagUnsigned = 4;

// 60 bytes a file entry; kept, not interpreted here.
struct V3_FILE_ENTRY_S {
  uint8_t bytes[60];
};

// 12 bytes: six signed 16-bit values.
struct RECORD_ENTRY_S {
  int16_t reserved0;
  int16_t recordLength;  // bytes of the whole record
  int16_t dataOffset;    // where the row data begin; a row is recordLength - dataOffset bytes
  int16_t firstField;    // index in the field table of the table's first field
  int16_t reserved8;
  int16_t reserved10;
};

// 20 bytes.
struct FIELD_ENTRY_S {
  char keyKind;    // kKeyNone, kKeyUnique, anything else: a key that is not unique
  char type;       // kFld...
  int16_t length;  // bytes
  uint8_t reserved4[6];
  int16_t reserved10;
  int16_t reserved12;
  int16_t offset;      // data field: offset in the record; compound key: its first key entry
  int16_t tableIndex;  // the record entry the field belongs to
  int16_t flags;       // kFldFlagUnsigned

  bool IsUnsigned() const { return (flags & kFldFlagUnsigned) != 0; }
};

// 12, 8 and 4 bytes; kept, not interpreted here.
struct SET_ENTRY_S {
  uint8_t bytes[12];
};
struct MEMBER_ENTRY_S {
  uint8_t bytes[8];
};
struct SORT_ENTRY_S {
  uint8_t bytes[4];
};

// 8 bytes. The entries of one compound key stand together, in component order.
struct KEY_ENTRY_S {
  int16_t compoundField;   // field-table index of the compound key
  int16_t componentField;  // field-table index of the component
  uint8_t reserved4[4];
};

// One entry of the server's lock list, 28 bytes, copied whole; the client reads none of it.
struct LOCK_ENTRY_S {
  uint8_t bytes[28];
};

// The sizes the wire formats fix. Blocks are read and written field by field, never through a
// struct's memory, but the entry vectors are handed out whole.
static_assert(sizeof(V3_FILE_ENTRY_S) == 60);
static_assert(sizeof(RECORD_ENTRY_S) == 12);
static_assert(sizeof(FIELD_ENTRY_S) == 20);
static_assert(sizeof(SET_ENTRY_S) == 12);
static_assert(sizeof(MEMBER_ENTRY_S) == 8);
static_assert(sizeof(SORT_ENTRY_S) == 4);
static_assert(sizeof(KEY_ENTRY_S) == 8);
static_assert(sizeof(LOCK_ENTRY_S) == 28);

class DbStruct {
 public:
  static constexpr int kHeaderSize = 22;

  // Empty tables and names, id -1, empty name. Copies are deep.
  DbStruct();
  DbStruct(const DbStruct&) = default;
  DbStruct& operator=(const DbStruct&) = default;
  ~DbStruct() = default;

  // Empties every table and name list, the name, and sets the id to -1 (the header stays).
  void Clear();
  // Clear, then parses the block. A block shorter than its header and entry tables announce, a
  // negative count, or a table whose data offset or length is negative or whose data offset
  // lies past its record length raises 2000 and leaves the dictionary empty. Names missing at
  // the end of the block are empty; a last name may end at the block's end.
  void Load(const char* block, unsigned length);
  // The dictionary as a block Load reads back equal: the header's first 8 bytes, counts from the
  // real table sizes, every entry field by field little-endian, then the names each ended by a
  // line feed. False (out untouched) when a count exceeds 32767 or a name holds a line feed.
  bool Save(std::string& out) const;

  // The record entry of a table index (2002 without arguments when out of range).
  RECORD_ENTRY_S GetRecEntry(int tableIndex) const;
  // The same by record type.
  RECORD_ENTRY_S GetRecEntryOfType(int recType) const;
  // The entry of a field number: 2003 without arguments when the table or field is not in the
  // dictionary (an entry that belongs to another table is not the field).
  FIELD_ENTRY_S GetFldEntry(int fieldNumber) const;
  // The entry by table and field name; 2003 (table, field) as passed when there is none.
  FIELD_ENTRY_S GetFldEntry(const std::string& table, const std::string& field) const;

  // 10000 + the table's index, -1 when there is no such table (any case).
  int GetRecType(const std::string& table) const;
  // The table's name, "" when out of range.
  std::string GetRecName(int recType) const;
  // The field's number, -1 when there is no such table or field (any case).
  int GetFieldNumber(const std::string& table, const std::string& field) const;
  // The field's name and, when asked, its table's name; "" (table untouched) when out of range.
  std::string GetFieldName(int fieldNumber, std::string* table = nullptr) const;

  // Empties out, then the key entries of a compound key field; empty on any error.
  void GetKeyEntries(int fieldNumber, std::vector<KEY_ENTRY_S>& out) const;
  // Appends the component field names of a compound key field; empties out on any error.
  void GetKeyComponentNames(int fieldNumber, std::vector<std::string>& out) const;
  // GetKeyComponentNames by name; 2003 (table, field) when there is no such field.
  void GetCompoundKeyFldNames(const std::string& table, const std::string& field,
                              std::vector<std::string>& out) const;
  // The number of the table's first unique key field; -1 when none or no such table.
  int GetPrimaryKeyField(int recType) const;
  // Whether the field is a unique key; false for an empty name; 2003 when there is no such field.
  bool IsUniqueIndex(const std::string& table, const std::string& field) const;
  // Empties out, then the table's entries (names) in order; group and compound key fields only
  // when all is set. A table outside the dictionary leaves out empty.
  void GetFieldEntries(int recType, std::vector<FIELD_ENTRY_S>& out, bool all) const;
  void GetFieldNames(int recType, std::vector<std::string>& out, bool all) const;

  int GetDbId() const { return dbId_; }
  void SetDbId(int id) { dbId_ = id; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  const uint8_t* Header() const { return header_; }
  const std::vector<V3_FILE_ENTRY_S>& FileEntries() const { return files_; }
  const std::vector<RECORD_ENTRY_S>& RecEntries() const { return records_; }
  const std::vector<FIELD_ENTRY_S>& FldEntries() const { return fields_; }
  const std::vector<KEY_ENTRY_S>& KeyEntries() const { return keys_; }
  const std::vector<SET_ENTRY_S>& SetEntries() const { return sets_; }
  const std::vector<MEMBER_ENTRY_S>& MemberEntries() const { return members_; }
  const std::vector<SORT_ENTRY_S>& SortEntries() const { return sorts_; }
  const std::vector<std::string>& RecNames() const { return recNames_; }
  const std::vector<std::string>& FldNames() const { return fldNames_; }

 private:
  // The field-table index of a field number, -1 when the number names no field.
  int _FieldIndex(int fieldNumber) const;
  // The field-table index of the table's first field and the table index; false when none.
  bool _TableFields(int recType, int* tableIndex, int* first) const;

  uint8_t header_[kHeaderSize];
  std::vector<V3_FILE_ENTRY_S> files_;
  std::vector<RECORD_ENTRY_S> records_;
  std::vector<FIELD_ENTRY_S> fields_;
  std::vector<KEY_ENTRY_S> keys_;
  std::vector<SET_ENTRY_S> sets_;
  std::vector<MEMBER_ENTRY_S> members_;
  std::vector<SORT_ENTRY_S> sorts_;
  std::vector<std::string> recNames_;  // upper case, parallel to records_
  std::vector<std::string> fldNames_;  // upper case, parallel to fields_
  int dbId_;                           // -1 when not set
  std::string name_;                   // upper case, "" when not set
};
