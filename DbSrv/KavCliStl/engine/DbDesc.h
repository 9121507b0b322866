// DbDescription: one open tablespace as the client sees it, and its record engine. It shares the
// tablespace's dictionary (with the tablespace registry and every copy) and keeps, per table, a
// record work buffer, the rows last fetched and the table's settings. Every record operation is a
// member; each failure is a DbDescError positioned in module "DbDesc".
// Copies share the dictionary and nothing else; the dictionary lives while any sharer does, and
// a reload in place is seen by all of them. One thread.
//
// Record image: one row's bytes from the table's data offset on, row length bytes. A field's bytes
// start at its offset minus the data offset; every access checks them against the row.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DbDescError.h"
#include "DbRows.h"
#include "DbStruct.h"
#include "KaContainers.h"
#include "KaMap.h"
#include "KavBuf.h"

namespace dbdesc {
class LibBlock;
}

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
  // end and a current index of -1 (before the first row) or more. The rows of a replacing select
  // stay where the library handed them (held, shared with copies of the description) until an
  // operation needs them in rows; reading them one by one never does.
  struct tRbf {
    std::vector<uint8_t> rows;     // row images end to end, unless held
    std::shared_ptr<DbRows> held;  // the rows as a select brought them; rows then empty
    int rowLength = 0;             // record length - data offset, fixed when the dictionary loads
    int current = -1;

    int Count() const {
      if (held) return held->Count();
      return rowLength > 0 ? static_cast<int>(rows.size()) / rowLength : 0;
    }
    int Bytes() const { return Count() * rowLength; }
    // Rows in rows only.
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

  // The block of a description file the reader accepts; larger files are refused (10016).
  static constexpr uint32_t kMaxDescriptionFile = 16u << 20;

  // Makes the description share the dictionary (the registry's); a reload there is seen by every
  // description that shares it. Null: the shared empty dictionary.
  void SetDbStruct(std::shared_ptr<DbStruct> dictionary);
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
  // The dictionary as shared; never null.
  const std::shared_ptr<DbStruct>& GetSharedDbStruct() const { return dict_; }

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
  // text too long, 2004 for a bad one-character text or a number the field cannot hold (the
  // buffer then unchanged).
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
  // text form; fieldNumber names the field in its errors: 2006 (table, field) for a text longer
  // than its field, 2004 (table, field, text) for a number the field cannot hold (DbNumberFits);
  // nothing is written then.
  std::string Tql2Str(const FIELD_ENTRY_S& entry, const uint8_t* field) const;
  bool Str2Tql(const std::string& text, const FIELD_ENTRY_S& entry, uint8_t* field,
               int fieldNumber) const;
  // The number a field of a number type (s, i, l, d, f, F) holds, read from its bytes as the
  // type and the unsigned flag say; every such value is exact in a double. False, out untouched,
  // for the other types. Every reader of a stored number goes through here.
  static bool FieldNumber(const FIELD_ENTRY_S& entry, const uint8_t* field, double& out);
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
  // The same for raw access: the width out, and 2003 also for a field without bytes of its own.
  int _RawFieldOffset(int fieldNumber, size_t* width, const char* procedure) const;
  // The table index for a row block: 2002 (table), 10036 (table) when it is not whole rows.
  int _RequireRowBlock(const std::string& table, const void* rows, int length,
                       const char* procedure) const;
  // The row list of a table with its rows in rows (held rows copied there first).
  tRbf& _Plain(int tableIndex);
  // Row list workers by table index: empty it (the order text too); replace it by a copy of
  // length bytes (current 0); append a copy of length bytes (current kept).
  void _ResetBuffer(int tableIndex);
  void _StoreBuffer(int tableIndex, const void* rows, int length);
  void _AddToBuffer(int tableIndex, const void* rows, int length);
  // Frees every work buffer and row list.
  void _FreeBuffers();
  // Gives every table of the dictionary a zero-filled work buffer, an empty row list and, when it
  // has none yet, default settings.
  void _MakeBuffers();

  int verMajor_ = -1, verMinor_ = -1, verSub_ = -1, verBuild_ = -1;
  std::vector<std::vector<uint8_t>> recBuffers_;  // one row image per table, dictionary order
  std::vector<tRbf> rbf_;                         // one row list per table, dictionary order
  KaMap<std::string, _RecInfoType> recInfo_;      // by upper-case table name
  int dbHandler_ = kNoDbHandle;
  std::vector<_DbBlobCacheData> blobCache_;
  std::shared_ptr<DbStruct> dict_;  // never null; the shared empty one until a dictionary is set

  // ==== Record operations: navigation, find and select, writing records and blobs, ====
  // ==== transactions, counts, next ids, bookmarks, ordering and aggregates.           ====
  // Table names in any case; "(table)" after a code names the arguments it carries. A
  // client-library function that is not bound raises 10038 with its slot name. What the library
  // returns is checked before use: a row block that is not whole rows raises 10036 with the
  // operation's arguments, a negative count or blob length 10057; its blocks are released on every
  // path.
 public:
  // Direction of Step and of the replacing selects, applied to the row list. The fixed underlying
  // type makes Step(kStepBeforeFirst, kStepBeforeFirst) on a table a move by direction, not a move
  // to position 5.
  enum : uint8_t {
    kStepFirst = 0,
    kStepPrev = 1,
    kStepNext = 2,
    kStepLast = 3,
    kStepBeforeFirst = 5,  // current -1, work buffer zero-filled: Fetch then yields the first row
  };
  // Direction of Go, applied on the server.
  enum : uint8_t { kGoFirst = 0, kGoPrev = 1, kGoNext = 2, kGoLast = 3, kGoCurrent = 4 };
  // Aggregate operations of DoAggregate.
  enum : uint8_t { kAggCount = 0, kAggSum = 1, kAggAvg = 2, kAggMax = 3, kAggMin = 4 };
  // Operations of the blob cache (_DbBlobCacheData::operation).
  enum : uint8_t { kBlobDrop = 1, kBlobWrite = 2, kBlobDropWrite = 4 };

  // -- navigation --
  // The server's first, previous, next, last or current record of the table becomes a one-row list
  // (current 0) and the work buffer. False when there is none: first and last then empty the list
  // and zero-fill the work buffer, the others change nothing. 2002, 2005 (table); other library
  // codes without arguments, changing nothing.
  bool Go(uint8_t direction, const std::string& table);
  // Moves in the row list and copies the row into the work buffer, which is zero-filled first in
  // every case. False on an empty list, before the first row (previous) or on the last row (next),
  // the index unchanged; previous after Fetch ran past the end gives the last row. 2002, 2005
  // (table).
  bool Step(uint8_t direction, const std::string& table);
  // The next row of the list into the work buffer; false past the end, where the index keeps
  // growing by one per call. 2002 (table).
  bool Fetch(const std::string& table);
  // The current index of the row list; 2002 (table).
  int GetCursorPos(const std::string& table) const;
  // Makes position current and fills the work buffer from it (-1: zero-filled). False for a
  // position below -1 or not below the row count, nothing changed. 2002 (table).
  bool SetCursorPos(const std::string& table, int position);
  // The server's current record again into the work buffer (the list is not touched). False when
  // there is none, unless strict; other codes (and 10002 when strict) are raised (table).
  bool ReRead(const std::string& table, bool strict);

  // -- keys --
  // Makes keyField the server's key of the table ("" for none: key 1). 2002 (table), 2003 and
  // 2009 (table, key field); a library refusal is raised and the stored key stays.
  void SetIndex(const std::string& table, const std::string& keyField);
  // The name of the table's current key, "" for none. 2002 (table).
  std::string GetIndex(const std::string& table) const;
  // SetIndex with the table's first unique key; false, nothing changed, when it has none.
  bool SetPrimaryIndex(const std::string& table);

  // -- find: one record whose key equals the key value in the work buffer --
  // Replacing forms: the list becomes the found row and the work buffer holds it. Adding forms
  // append it and leave the work buffer. Not found: false, the list emptied (and, replacing with
  // option 5, the work buffer zero-filled). Forms with a key field set the key first. Other codes
  // are raised (table) after the list was emptied.
  bool Find(const std::string& table, const std::string& keyField);
  bool Find(const std::string& table);
  bool Add_Find(const std::string& table, const std::string& keyField);
  bool Add_Find(const std::string& table);
  // The same for the next record after the server's current one with that key value.
  bool FindNext(const std::string& table, const std::string& keyField);
  bool FindNext(const std::string& table);
  bool Add_FindNext(const std::string& table, const std::string& keyField);
  bool Add_FindNext(const std::string& table);

  // -- select: many records --
  // Replacing forms replace the list, then apply direction (2005 (table) after the list changed).
  // Adding forms append; those of Ge, Le and Between empty the list first. Nothing found: false
  // (replacing: list emptied and work buffer zero-filled). Other codes: list emptied, work buffer
  // zero-filled, raised (table, key field). 2002 (table), 2003 (table, key field).
  // Key equal to the work buffer's key value; every row when keyField is "".
  bool Select(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_Select(const std::string& table, const std::string& keyField);
  // Key equal to any key value held by the rows of the list; every row when keyField is "".
  bool SelectOr(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_SelectOr(const std::string& table, const std::string& keyField);
  // Key greater than or equal (less than or equal) to the work buffer's key value.
  bool SelectGe(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_SelectGe(const std::string& table, const std::string& keyField);
  bool SelectLe(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_SelectLe(const std::string& table, const std::string& keyField);
  // Rows whose key field differs from the work buffer's value (field comparison; 2006 (table,
  // field) for types that cannot be compared). True even when no row is kept.
  bool SelectNe(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_SelectNe(const std::string& table, const std::string& keyField);
  // Key between the key values of the list's first two rows; fewer than two rows raise 2039
  // (table, key field) and leave the list.
  bool SelectBetween(const std::string& table, const std::string& keyField, uint8_t direction);
  bool Add_SelectBetween(const std::string& table, const std::string& keyField);

  // -- locate in the row list, without the server --
  // The index of the first row from start on whose field equals value (field comparison), -1 when
  // none. The work buffer then holds the current row again (or the last row examined when the
  // current index lies outside the list). 2002 (table), 2003, 2006 (table, field).
  int LocatePos(const std::string& table, const std::string& field, const std::string& value,
                int start);
  // The same where every (field, value) pair matches.
  int LocatePos(const std::string& table,
                const std::vector<std::pair<std::string, std::string>>& values, int start);
  // LocatePos, then SetCursorPos to the row found; false when none.
  bool Locate(const std::string& table, const std::string& field, const std::string& value,
              int start);
  bool Locate(const std::string& table,
              const std::vector<std::pair<std::string, std::string>>& values, int start);

  // -- writing records (from the work buffer, which receives the record as stored) --
  // Carries out the table's pending blob operations, then appends. Every failure is raised (table).
  void Append(const std::string& table);
  // Carries out the pending blob operations, then changes (deletes) the record that the current
  // key locates; with option 0 the primary key locates it (10028 (table) when there is none) and
  // the previous key is restored afterwards, also on failure. Missing record: false, or 10002
  // (table) when strict; other codes raised (table). Delete leaves the work buffer and list.
  bool Update(const std::string& table, bool strict);
  bool Delete(const std::string& table, bool strict);

  // -- the row list, without the server --
  // The work buffer replaces the current row; outside the list false, or 10002 (table) when strict.
  bool UpdateBuffer(const std::string& table, bool strict);
  // Removes the row at position; false for a position outside the list. The current index follows
  // its record where it can; the work buffer follows a current row that moved or was dropped.
  bool Drop(const std::string& table, int position);
  // Drop at the current index.
  bool DeleteBuffer(const std::string& table);
  // LocatePos, then Drop of the row found; the position or -1.
  int LocateAndDrop(const std::string& table, const std::string& field, const std::string& value,
                    int start);
  // Drops every matching row from start on.
  void LocateAndDropAll(const std::string& table, const std::string& field,
                        const std::string& value, int start);

  // -- blobs by id (ids below 1 are never blobs) --
  // A copy of the blob in a new array (caller's, delete[]) and its length. False for an id below 1
  // or a blob the server lacks; other codes raised without arguments.
  bool ReadLob(int id, void** data, int* length);
  // Stores the bytes as a new blob and puts its id into *id. With drop, the blob *id named before
  // is dropped once the new one is stored. Codes raised without arguments.
  bool WriteLob(int* id, const void* data, int length, bool drop);
  // Drops the blob and sets *id to -1; true at once for an id below 1; false when the server
  // lacks it; other codes raised without arguments.
  bool DropLob(int* id);

  // -- blobs by table and field (the field holds the blob id; -1 none) --
  // Reads the blob whose id the work buffer's field holds.
  bool ReadLob(const std::string& table, const std::string& field, void** data, int* length);
  // Writes a new blob and puts its id into the work buffer's field. With option 6 the write waits
  // in the blob cache until the table's record is written. With drop, the blob the field named
  // before is dropped only after a record carrying the new id has been stored, so a failure on the
  // way leaves the stored record with a blob that exists.
  bool WriteLob(const std::string& table, const std::string& field, const void* data, int length,
                bool drop);
  // Drops the field's blob and leaves -1 in the field (option 6: when the record is written).
  bool DropLob(const std::string& table, const std::string& field);

  // -- table options --
  // Insert, erase, replace or copy the table's option set; a table without settings raises the
  // missing-key error of KaMap (code 8).
  void AddTableOption(const std::string& table, tagTqlTableOption option);
  void DelTableOption(const std::string& table, tagTqlTableOption option);
  void SetTableOptions(const std::string& table, const TqlTableOptions& options);
  TqlTableOptions GetTableOptions(const std::string& table) const;
  // Whether the table's option set holds the option, without a copy of the set.
  bool HasTableOption(const std::string& table, tagTqlTableOption option) const;

  // ==== Extensions of the console side: lookups by table name, raw field bytes, row blocks, ====
  // ==== record locks, data items, server cursors and description files (DbDescExt*.cpp).   ====

  // -- lookups --
  // Whether the search over a list of keys (FindListOr) is bound.
  bool HasSelectOrList() const;
  std::vector<V3_FILE_ENTRY_S> GetFileEntries() const { return dict_->FileEntries(); }
  // The table's record entry; 2002 (table) at DbDescription::GetRecEntry when there is none.
  RECORD_ENTRY_S GetRecEntry(const std::string& table) const;
  // Record length minus data offset; 2002 (table) as GetRecEntry.
  int GetRowLength(const std::string& table) const;
  // The record-type forms by name; a table not in the dictionary gives an empty out.
  void GetFieldEntries(const std::string& table, std::vector<FIELD_ENTRY_S>& out, bool all) const;
  void GetFieldNames(const std::string& table, std::vector<std::string>& out, bool all) const;
  // The compound key whose components are exactly the given names (any order, any case; repeats
  // count only towards the number); "" when none.
  std::string GetCompoundIndexName(const std::string& table,
                                   const std::vector<std::string>& fields) const;
  // Offset of the field's bytes inside a row; 2002 (table), 2003 (table, field).
  int GetFldOffset(const std::string& table, const std::string& field) const;
  // Record type of the table, 2002 (table) at pos; field number, 2003 (table, field) at pos.
  int RequireRecType(const std::string& table, const KavErrPos& pos) const;
  int RequireFieldNumber(const std::string& table, const std::string& field,
                         const KavErrPos& pos) const;
  // Field's record offset minus its table's data offset.
  int FieldOffsetInRow(int recType, int fieldNumber) const;

  // -- raw field bytes of a row image (row length bytes; no conversion) --
  // Copy the field's bytes out of (into) the row. 2003 without arguments for a group or compound
  // key field, a field the dictionary lacks or one whose bytes lie outside the row.
  void GetRawField(const void* row, void* out, int fieldNumber) const;
  void GetRawField(const void* row, void* out, const std::string& table,
                   const std::string& field) const;
  void SetRawField(void* row, const void* in, int fieldNumber) const;
  void SetRawField(void* row, const void* in, const std::string& table,
                   const std::string& field) const;
  // SetFieldValue by names; 2003 (table) when there is no such field.
  bool SetFieldValue(const std::string& text, const std::string& table, const std::string& field);

  // -- row blocks (rows end to end, each of the table's row length) --
  // The active row list becomes a copy of the block, current 0 (Store), or the copy is appended,
  // current kept (Add). 2002 (table); 10036 (table) for a block that is not whole rows.
  void StoreBuffer(const std::string& table, const void* rows, int length);
  void AddToBuffer(const std::string& table, const void* rows, int length);
  // Appends a copy of the work buffer as one row. 2002 (table).
  void AppendBuffer(const std::string& table);
  // Hands the row list over: its images end to end from the row after the current one on (all
  // of them before the first row), without a copy when they are as a select brought them; the
  // list is left empty, current -1. 2002 (table).
  std::shared_ptr<DbRows> TakeRows(const std::string& table);
  // The row list's images end to end and (count) their number; valid until the list changes.
  // 2002 (table).
  const uint8_t* RowsOf(const std::string& table, int* count);
  // Makes the bytes (whole rows) the row list, current -1, without a copy. 2002 (table), 10036
  // (table) for bytes that are not whole rows.
  void GiveRows(const std::string& table, std::vector<uint8_t>&& rows);
  // The table's work buffer, read only; valid until the dictionary is loaded again. 2002 (table).
  const uint8_t* RecBuffer(const std::string& table) const;
  // Appends one zero-filled row per value with the value in the field. False, nothing appended,
  // for no values. 2003 (table, field); conversion errors (2004, 2006) append nothing.
  bool AppendBuffer(const std::string& table, const std::string& field,
                    const std::vector<std::string>& values);
  // The same for several fields at once (key order); false, nothing appended, for an empty map,
  // lists of different lengths or no rows. 2003 (table, field).
  bool AppendBuffer(const std::string& table,
                    const std::map<std::string, std::vector<std::string>>& values);

  // -- record locks (the key is the caller's number for the record) --
  // True when locked. Another user's lock: false, and holder (when given) names that user.
  // Other codes raised (table).
  bool LockRecord(const std::string& table, int key, std::string* holder);
  // True when released; false when the handle held no such lock. Other codes raised (table).
  bool UnlockRecord(const std::string& table, int key);
  // True and the holder's name in holder (when given); false when nobody holds it. Other codes
  // raised (table).
  bool WhoMadeLock(const std::string& table, int key, std::string* holder);
  // Appends every whole 28-byte entry of the server's lock list; out is not emptied first.
  // 10038 naming pfGetLockList or pfFreePtr when unbound; library codes raised without arguments.
  void GetLockList(std::vector<LOCK_ENTRY_S>& out);

  // -- data items of the server --
  // dbId -1: this description's database id; kind 2 needs an explicit id (2003 ("-1")).
  // ReadFileBlob: out becomes the bytes the library returns for (a, b, kind); returns the result
  // of releasing its block. Library codes raised without arguments.
  int ReadFileBlob(int a, int b, std::vector<uint8_t>& out, char kind, int dbId);
  // Writes item *a (the library may write a new id back into *a) with value c under owner b.
  // Returns 0; library codes raised without arguments.
  int WriteFileBlob(int* a, int b, int c, char kind, int dbId);

  // -- server cursors --
  // Creates a cursor over the table along keyField ("": natural order); *cursor is -1 until the
  // library writes the id. Returns the library's code. 2002 (table), 2003 (table, keyField).
  int CreateCursor(int* cursor, const std::string& table, const std::string& keyField);
  // The library's code.
  int DropCursor(int cursor);
  // Operation 0 first, 1 previous, 2 next, 3 last, 4 current: the row becomes the table's row
  // list (one row, current 0) and its work buffer; true. No row there: false, and for 0 and 3 the
  // list is emptied and the work buffer zero-filled. 2002 (table); other codes raised.
  bool CursorOperation(int cursor, const std::string& table, int operation);

  // -- description files (the dictionary block as "<directory><name>.dbd") --
  // Reads the file as this description's own dictionary (no longer shared with the registry),
  // named name with dbId. 10011 when it cannot be opened or read, 10016 when it is larger than
  // kMaxDescriptionFile or memory fails; the parser's 2000 passes through. Any failure leaves the
  // description as it was. Returns 0 on success; codes are returned, not raised.
  int ReadDescriptionFile(const char* path, const char* name, int dbId);
  // Writes the dictionary to directory (ending in its separator) + name + ".dbd" through a
  // temporary file renamed over the target. 10006 when it cannot be written (a name holding a
  // path separator or line feed included); else 0.
  int WriteDescriptionFile(const char* directory);

  // -- transactions, counts, next ids, bookmarks (server state; nothing kept here) --
  // Begins the client handle's transaction. One already active (10023): false, or raised (name)
  // when strict; other codes raised (name).
  bool TransactionBegin(const std::string& name, bool strict);
  // Commits or rolls back; a failure is raised without arguments.
  void TransactionEnd(bool commit);
  // The server's number of records of the table (0 for none). 2002 (table); other codes, and a
  // negative count, raised without arguments.
  int32_t GetRecCount(const std::string& table);
  // The next value of a server sequence; a failure is raised (name).
  int32_t GetNextId(const std::string& sequence);
  // A bookmark on the table's server position; *bookmark is -1 until the library writes one.
  // Returns the library's code. 2002 (table).
  int CreateBookmark(int* bookmark, const std::string& table);
  // The library's code.
  int DropBookmark(int bookmark);
  int BookmarkOperation(int bookmark, uint8_t operation);

  // -- ordering and aggregates over the row list --
  // Sorts the list by the field (""; the stored order text), stably ascending, or descending with
  // equal rows reversed; stores the field as the order text; the work buffer then holds the row at
  // the current index (zero-filled outside the list). 2002 (table), 2003, 2006 (table, field).
  void OrderBy(const std::string& table, const std::string& field, bool descending);
  // The field the list was last ordered by, "" when none. 2002 (table).
  std::string Order(const std::string& table) const;
  // Count ("%d"), sum and average ("%g", "0" for no rows), maximum and minimum (the field's text;
  // "0" for no rows) over the list. 2002 (table), 2003, 2006 (table, field), 2007 (table).
  std::string DoAggregate(const std::string& table, const std::string& field, uint8_t operation);

 private:
  // A replaced blob waiting for a record that carries its successor to be stored.
  struct _DbBlobDropData {
    std::string table;  // upper case
    std::string field;
    int32_t oldId;  // dropped once the field of a stored record holds newId
    int32_t newId;
  };

  // Record type and table index of a table; 2002 (table) at the procedure when it has none.
  int _RequireTable(const std::string& table, const char* procedure, int line) const;
  // Copies row index of the list into the work buffer; zero-fills the work buffer.
  void _CopyRow(int tableIndex, int index);
  void _ZeroRecBuffer(int tableIndex);
  // The common find (next: FindRecNext) and select workers.
  bool _Find(const std::string& table, bool replace, bool next);
  bool _Select(const std::string& table, const std::string& keyField, uint8_t direction,
               bool replace);
  bool _SelectOr(const std::string& table, const std::string& keyField, uint8_t direction,
                 bool replace);
  // The two above: the rows whose key equals the work buffer's, or any key in the row list
  // (anyOf); every row without a key field.
  bool _SelectKeyed(const std::string& table, const std::string& keyField, uint8_t direction,
                    bool replace, bool anyOf);
  bool _SelectGe(const std::string& table, const std::string& keyField, uint8_t direction,
                 bool replace);
  bool _SelectLe(const std::string& table, const std::string& keyField, uint8_t direction,
                 bool replace);
  // The two above: the rows from the work buffer's key up (greater), or up to it.
  bool _SelectFrom(const std::string& table, const std::string& keyField, uint8_t direction,
                   bool replace, bool greater);
  bool _SelectNe(const std::string& table, const std::string& keyField, uint8_t direction,
                 bool replace);
  bool _SelectBetween(const std::string& table, const std::string& keyField, uint8_t direction,
                      bool replace);
  // The common end of the selects: the library's code, its row block and byte count into the
  // list (replace: then direction), the block released. A block that is not whole rows is
  // handled as a failure with 10036.
  bool _SelectResult(int rc, const std::string& table, const std::string& keyField, int tableIndex,
                     dbdesc::LibBlock& rows, int32_t bytes, uint8_t direction, bool replace,
                     const char* procedure);
  // Whether bytes is a block of whole rows of the table, with data when it is not empty.
  bool _WholeRows(int tableIndex, const void* rows, int32_t bytes) const;
  // After a failed select: the list emptied, the work buffer zero-filled.
  void _FailSelect(int tableIndex);
  // Update and Delete.
  bool _Write(const std::string& table, bool strict, bool remove, const char* procedure);
  // The blob id the work buffer's field holds.
  int32_t _BlobId(const std::string& table, const std::string& field);
  bool _CacheBlob(const std::string& table, const std::string& field, const void* data, int length,
                  uint8_t operation);
  void _FlushBlobCache(const std::string& table);
  // After a record of the table was stored (or deleted): drops the blobs that its blob fields'
  // new ids replaced.
  void _DropReplacedBlobs(const std::string& table);

  std::vector<_DbBlobDropData> blobDrops_;  // like the blob cache, never copied
};
