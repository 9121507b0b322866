// DbDescription: one open tablespace as the client sees it, and its record engine. It refers to
// the tablespace's dictionary (owned by the tablespace registry, shared by every copy) and keeps,
// per table, a record work buffer, the rows last fetched and the table's settings. Every record
// operation is a member; each failure is a DbDescError positioned in module "DbDesc".
// Copies share the dictionary and nothing else. One thread; the dictionary must outlive copies.
//
// Record image: one row's bytes from the table's data offset on, row length bytes. A field's bytes
// start at its offset minus the data offset; every access checks them against the row.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DbDescError.h"
#include "DbStruct.h"
#include "KaContainers.h"
#include "KaMap.h"
#include "KavBuf.h"

// Per-table options of the record engine.
enum tagTqlTableOption : int {
  ttoPrimaryKeyWrite = 0,    // update and delete go by the primary key
  ttoKeepPosition = 2,       // store tables keep the current record across re-reads
  ttoFillRelation = 3,       // store tables fill relation fields from the master
  ttoKeepLonelyMasters = 4,  // view walks keep masters without detail rows
  ttoClearOnFailedFind = 5,  // a failed replacing find zero-fills the work buffer
  ttoCacheBlobs = 6,         // blob writes wait until the record is written
};
using TqlTableOptions = KaSet<tagTqlTableOption>;
// What every table starts with: {ttoClearOnFailedFind}.
const TqlTableOptions& DefaultTableOptions();

// The module text of the record engine's error positions.
inline constexpr char kDbDescModule[] = "DbDesc";

class DbDescription {
 public:
  // The rows last fetched for one table. Empty: no rows, current -1. Filled: whole rows end to
  // end and a current index of -1 (before the first row) or more.
  struct tRbf {
    std::vector<uint8_t> rows;  // row images end to end
    int rowLength = 0;          // record length - data offset, fixed when the dictionary loads
    int current = -1;

    int Bytes() const { return static_cast<int>(rows.size()); }
    int Count() const { return rowLength > 0 ? Bytes() / rowLength : 0; }
    uint8_t* Row(int index) { return rows.data() + static_cast<size_t>(index) * rowLength; }
    const uint8_t* Row(int index) const {
      return rows.data() + static_cast<size_t>(index) * rowLength;
    }
  };

  // The settings of one table.
  struct _RecInfoType {
    int keyField = 1;       // field number of the current key; 1 is the server's natural order
    std::string orderText;  // field the rows were last ordered by, "" when none
    TqlTableOptions options = DefaultTableOptions();
  };

  // One pending blob operation (kept while option ttoCacheBlobs holds the table).
  struct _DbBlobCacheData {
    uint8_t operation = 0;  // 1 drop, 2 write new, 4 drop then write new
    std::string table;      // upper case
    std::string field;      // as given
    KavBuf data;            // a copy of the bytes to write
  };

  // Versions -1, handle 10014, no tables, the shared empty dictionary.
  DbDescription();
  // Shares the dictionary; copies buffers, row lists, settings, versions and handle.
  DbDescription(const DbDescription& other);
  // As the copy constructor; the own blob cache stays. Self-assignment changes nothing.
  DbDescription& operator=(const DbDescription& other);
  ~DbDescription();

  // Points the description at a dictionary that outlives it (the registry's); a reload there is
  // seen by every description that refers to it.
  void SetDbStruct(DbStruct* dictionary);
  // Parses the block into the dictionary, sets its id and upper-case name, and gives every table
  // a zero-filled work buffer, an empty row list and, when it has none yet, default settings.
  // Without a registry dictionary the description gets one of its own, shared by its copies.
  // Returns 0; the parser's errors pass through and leave no tables.
  int LoadDictionary(const char* buffer, int size, const std::string& name, int dbId);
  void SetDbHandler(int handle) { dbHandler_ = handle; }
  int GetDbHandler() const { return dbHandler_; }
  void SetVersion(int major, int minor, int sub, int build);
  int GetDbId() const { return dict_->GetDbId(); }
  const char* GetName() const { return dict_->GetName().c_str(); }
  const DbStruct& GetDbStruct() const { return *dict_; }

  // Dictionary queries; table names in any case.
  int GetRecType(const std::string& table) const { return dict_->GetRecType(table); }
  std::string GetRecName(int recType) const { return dict_->GetRecName(recType); }
  RECORD_ENTRY_S GetRecEntry(int recType) const { return dict_->GetRecEntryOfType(recType); }
  int GetFieldNumber(const std::string& table, const std::string& field) const {
    return dict_->GetFieldNumber(table, field);
  }
  std::string GetFieldName(int fieldNumber, std::string* table = nullptr) const {
    return dict_->GetFieldName(fieldNumber, table);
  }
  FIELD_ENTRY_S GetFldEntry(int fieldNumber) const { return dict_->GetFldEntry(fieldNumber); }
  FIELD_ENTRY_S GetFldEntry(const std::string& table, const std::string& field) const {
    return dict_->GetFldEntry(table, field);
  }
  void GetFieldEntries(int recType, std::vector<FIELD_ENTRY_S>& out, bool all) const {
    dict_->GetFieldEntries(recType, out, all);
  }
  void GetFieldNames(int recType, std::vector<std::string>& out, bool all) const {
    dict_->GetFieldNames(recType, out, all);
  }
  void GetCompoundKeyFldNames(const std::string& table, const std::string& field,
                              std::vector<std::string>& out) const {
    dict_->GetCompoundKeyFldNames(table, field, out);
  }
  void GetKeyComponentNames(int fieldNumber, std::vector<std::string>& out) const {
    dict_->GetKeyComponentNames(fieldNumber, out);
  }
  // Whether the field is a compound key; 2003 (table, field) when there is no such field.
  bool IsCompoundKey(const std::string& table, const std::string& field) const;
  bool IsUniqueIndex(const std::string& table, const std::string& field) const {
    return dict_->IsUniqueIndex(table, field);
  }
  // The number (name) of the table's first unique key field; -1 ("") when none.
  int GetPrimaryKeyField(const std::string& table) const;
  std::string GetPrimaryIndex(const std::string& table) const;
  // Whether the field is (a component of) the primary key; 2003 when the table has none.
  bool InPrimaryIndex(const std::string& table, const std::string& field) const;
  // Whether component is a component of the compound key field; false when there is no such key.
  bool InCompoundKey(const std::string& table, const std::string& keyField,
                     const std::string& component) const;
  // Appends the compound key's component names, or the field itself when it is not compound.
  void FieldsInKey(const std::string& table, const std::string& field,
                   std::vector<std::string>& out) const;

  // The field's value in its table's work buffer as text. 2003 without arguments when the
  // number names no field of a loaded table or the field's bytes lie outside the row.
  std::string GetFieldValue(int fieldNumber) const;
  // The same by name; 2003 (table, field) when there is no such field.
  std::string GetFieldValue(const std::string& table, const std::string& field) const;
  // Empties out, then the value of each listed field in order.
  void GetFieldValues(const std::string& table, const std::vector<std::string>& fields,
                      std::vector<std::string>& out) const;
  // Writes the text into the field's bytes of its table's work buffer. False when the table has
  // no work buffer or the type has no text form; 2003 as GetFieldValue; 2006 (table, field) for a
  // text too long, 2004 for a bad one-character text (the buffer then unchanged).
  bool SetFieldValue(const std::string& text, int fieldNumber);
  // Copies row length bytes into (out of) the table's work buffer; false when there is no such
  // table. GetRecBuffer's block is the caller's, freed with delete[].
  bool SetRecBuffer(const void* image, const std::string& table);
  bool GetRecBuffer(void** out, const std::string& table) const;
  // Zero-fills the table's work buffer; false when there is no such table.
  bool ClearRecBuffer(const std::string& table);

  // Empties the table's row list; false when there is no such table.
  bool ClearBuffer(const std::string& table);
  // The number of rows in the table's row list; 2002 (table) when there is no such table.
  int Size(const std::string& table) const;

  // Bytes of one field to text, and text to bytes. field points at the field's first byte and
  // holds FieldWidth(entry) bytes. Str2Tql returns false (nothing written) for a type without a
  // text form; fieldNumber names the field in its errors.
  std::string Tql2Str(const FIELD_ENTRY_S& entry, const uint8_t* field) const;
  bool Str2Tql(const std::string& text, const FIELD_ENTRY_S& entry, uint8_t* field,
               int fieldNumber) const;
  // "" 0; one character itself; "hh" or "0xhh" (any case) the byte; anything else 2004.
  static uint8_t Hex2Char(const std::string& text);
  // Bytes a field occupies in a row: its length for text, the number's width, 0 for group and
  // compound key fields (and unknown types).
  static int FieldWidth(const FIELD_ENTRY_S& entry);

 private:
  friend struct DbDescriptionTestPeer;  // tests look at the row lists and settings

  // Table index of an upper- or lower-case name, -1 when the dictionary or the buffers lack it.
  int _TableIndex(const std::string& table) const;
  // The field's entry and the offset of its bytes in a row of its table (index out); 2003
  // without arguments, at the procedure given, when there is no such field or its bytes lie
  // outside the row.
  int _FieldOffset(int fieldNumber, FIELD_ENTRY_S* entry, int* tableIndex,
                   const char* procedure) const;
  // Row list workers by table index: empty it (the order text too); replace it by a copy of
  // length bytes (current 0); append a copy of length bytes (current kept).
  void _ResetBuffer(int tableIndex);
  void _StoreBuffer(int tableIndex, const void* rows, int length);
  void _AddToBuffer(int tableIndex, const void* rows, int length);
  // Frees every work buffer and row list.
  void _FreeBuffers();

  int verMajor_ = -1, verMinor_ = -1, verSub_ = -1, verBuild_ = -1;
  std::vector<std::vector<uint8_t>> recBuffers_;  // one row image per table, dictionary order
  std::vector<tRbf> rbf_;                         // one row list per table, dictionary order
  KaMap<std::string, _RecInfoType> recInfo_;      // by upper-case table name
  int dbHandler_ = kNoDbHandle;
  std::vector<_DbBlobCacheData> blobCache_;
  DbStruct* dict_;                      // not owned unless it is ownDict_
  std::shared_ptr<DbStruct> ownDict_;   // a dictionary loaded without a registry; shared by copies
};
