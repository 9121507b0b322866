// TqlTable: one table of an open tablespace as programs see it: bound to a DbDescription and a
// table name, with one TqlFld per dictionary field reachable by name or alias, named bookmarks and
// cursors, and the name of the server sequence that gives its next ids. Almost every operation is
// a virtual forwarder to the DbDescription member of the same name; the store table of the console
// side overrides them, so their order is part of the class.
//
// The description is not owned and must outlive the table. Row list, work buffer, key and order
// live in the description: two tables on one description and table name share them. One thread.
//
// Name resolution: "R" operations turn an alias into its field name and pass any other name on
// unchanged (the engine then checks it); "L" operations look the name up through operator[] and
// raise 2003 for a name that is neither a field nor an alias. Every forwarder validates after it
// has resolved its names, at its own position, so an unbound table raises 2011 there.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DbDesc.h"
#include "KaMap.h"
#include "TqlFld.h"
#include "TqlSrvObject.h"

// The module text of the table class's error positions.
inline constexpr char kTqlTableModule[] = "TqlTable";

class TqlTable {
 public:
  using FieldValuePairs = std::vector<std::pair<std::string, std::string>>;

  // An unbound table: every forwarder raises 2011, operator[] raises 2003.
  TqlTable();
  // The table of that name (any case) on the description, which must not be null. 2002
  // (tablespace, table as given) when the dictionary lacks it. The sequence key keeps the table
  // name as given: "ZKKNAPLO_tanusitvany_NextID".
  TqlTable(DbDescription* description, std::string table);
  // Copies everything but the changed flag; fields stay bound to the same description, bookmarks
  // and cursors are shared with the source.
  TqlTable(const TqlTable& other);
  TqlTable& operator=(const TqlTable& other);

  // Navigation and keys (slots 1 to 10). dir is the direction byte of the row list or of the
  // server (Go); detailDir is for derived tables and not used here.
  virtual ~TqlTable();
  virtual bool Go(unsigned char dir, unsigned char detailDir);
  virtual bool Step(unsigned char dir, unsigned char detailDir);
  // SetCursorPos of the position, through the virtual call.
  virtual bool Step(int position, unsigned char detailDir);
  virtual void SetIndex(std::string field);  // R; "" selects no key
  // The current key field, as its first alias in alias-map order; "" without a key.
  virtual std::string GetIndex();
  virtual std::string GetPrimaryIndex();
  virtual bool SetPrimaryIndex();
  virtual bool InPrimaryIndex(std::string field);  // L
  virtual bool IsUniqueIndex(std::string field);   // R

  // Finds (slots 11 to 18): with a key field the key is set first and stays set.
  virtual bool Find(std::string keyField, unsigned char detailDir);
  virtual bool Find(unsigned char detailDir);
  virtual bool FindNext(std::string keyField, unsigned char detailDir);
  virtual bool FindNext(unsigned char detailDir);
  virtual bool Add_Find(std::string keyField);
  virtual bool Add_Find();
  virtual bool Add_FindNext(std::string keyField);
  virtual bool Add_FindNext();

  // Selects (slots 19 to 30): replacing forms apply dir, adding forms append.
  virtual bool Select(std::string keyField, unsigned char dir);
  virtual bool SelectOr(std::string keyField, unsigned char dir);
  virtual bool SelectGe(std::string keyField, unsigned char dir);
  virtual bool SelectLe(std::string keyField, unsigned char dir);
  virtual bool SelectNe(std::string keyField, unsigned char dir);
  virtual bool SelectBetween(std::string keyField, unsigned char dir);
  virtual bool Add_Select(std::string keyField);
  virtual bool Add_SelectOr(std::string keyField);
  virtual bool Add_SelectGe(std::string keyField);
  virtual bool Add_SelectLe(std::string keyField);
  virtual bool Add_SelectNe(std::string keyField);
  virtual bool Add_SelectBetween(std::string keyField);

  // Rows, aggregates and writing (slots 31 to 42).
  virtual bool Fetch();
  // 0 count, 1 sum, 2 average, 3 maximum, 4 minimum, as text. L.
  virtual std::string DoAggregate(std::string field, unsigned char operation);
  virtual void Append();
  virtual bool Update(bool strict);
  virtual bool Delete(bool strict);
  virtual bool UpdateBuffer(bool strict);
  virtual bool DeleteBuffer();
  virtual int GetCursorPos();
  virtual bool SetCursorPos(int position);
  virtual bool ClearRecBuffer();
  virtual bool ClearBuffer();
  virtual bool ReRead(bool strict);

  // Rows already fetched, keys and values (slots 43 to 58; TqlTableLocate.cpp).
  virtual int Size();
  // Size() == 0; an unbound table raises 2011 at TqlTable::Size.
  virtual bool IsEmpty();
  virtual void OrderBy(std::string field, bool descending, bool allGroups);  // L
  virtual std::string Order();
  // Component names of a compound key, each replaced by its alias (2003 when it has none).
  virtual void GetCompoundKeyFldNames(std::string keyField, std::vector<std::string>& out);
  virtual bool IsCompoundKey(std::string field);                            // R
  virtual bool InCompoundKey(std::string keyField, std::string component);  // R, as given
  // Appends the key's components (or the key itself) to out, then replaces every element of out,
  // those already there included, by its alias (2003 when it has none).
  virtual void FieldsInKey(std::string keyField, std::vector<std::string>& out);
  // Empties values and appends the work buffer's text of each field (L; 2003 before values is
  // touched).
  virtual void GetFieldValues(const std::vector<std::string>& fields,
                              std::vector<std::string>& values);
  virtual bool Locate(std::string field, std::string value, int start);    // L
  virtual int LocatePos(std::string field, std::string value, int start);  // L
  virtual bool Locate(const FieldValuePairs& pairs, int start);            // L
  virtual int LocatePos(const FieldValuePairs& pairs, int start);          // L
  virtual bool Drop(int position);
  virtual int LocateAndDrop(std::string field, std::string value, int start);      // L
  virtual void LocateAndDropAll(std::string field, std::string value, int start);  // L

  // Counts, ids and aliases (slots 59 to 67). The alias operations, SetNextIdKey and GetFldPos
  // need no description.
  virtual void SetNextIdKey(std::string key);
  // The next value of the server sequence named by the sequence key.
  virtual int32_t GetNextId();
  // The number of records of the table on the server.
  virtual int32_t GetRecCount();
  // Makes the field known by the alias instead of its former name. True when it is so already or
  // the alias was added; 2015 (alias) when the alias names another field; 2003 (field) when the
  // field is no key of the alias map.
  virtual bool SetAlias(std::string alias, std::string field);
  // SetAlias of each pair in order while the result stays true.
  virtual bool SetAliases(const FieldValuePairs& pairs);
  // The first alias in key order that maps to the field; "" or 2003 (table, name) when none.
  virtual std::string AliasByName(std::string field, bool mustExist);
  // Always raises 10038: this table has no write cache.
  virtual bool WriteCache();
  // For every alias in key order, (field, alias) into out unless out holds the field already.
  virtual void GetAliases(KaMap<std::string, std::string>& out);
  // The position of the field in the field map's key order (not dictionary order); 2003 when the
  // name is no alias.
  virtual short GetFldPos(std::string field);

  // Bookmarks and cursors (slots 68 to 74; TqlTableCursor.cpp). Names are case-sensitive.
  // 2036 (name) when taken; the server's code (name) when it refuses.
  virtual void CreateBookmark(std::string name);
  // Removes the entry when there is one; the server bookmark goes with its last holder.
  virtual void DropBookmark(std::string name);
  // Moves the server position to (sets) the bookmark: 2034 (name) for an unknown name or a
  // bookmark without a handle, the server's code (name) when it refuses.
  virtual bool GetBookmark(std::string name);
  virtual bool SetBookmark(std::string name);
  // A cursor moving along the (resolved) index field; 2038 (name) when taken.
  virtual bool CreateCursor(std::string name, std::string indexField);
  virtual void DropCursor(std::string name);
  // Moves the table's server record along the cursor's index, loading it; the table's own key is
  // restored. False past the end; 2037 (name) for an unknown cursor.
  virtual bool GoCursor(std::string name, unsigned char dir, unsigned char detailDir);

  // The field of a field name or alias (any case); 2003 (upper-cased name) otherwise.
  TqlFld& operator[](std::string name);
  // The field named at that position of the field-name list; 2003 without arguments for a
  // position outside the field set or a name the field map lacks.
  TqlFld& operator[](short position);
  const TqlFld& operator[](short position) const;
  // The description; 2011 without arguments at the given position when the table is unbound.
  DbDescription* Validate(const KavErrPos& pos) const;
  // The description's tablespace name (upper case).
  const char* GetDescName() const;
  // Whether the upper-cased name is an alias (with inFieldMap, also whether it is a field name).
  bool IsAlias(std::string name, bool inFieldMap) const;

  // The upper-case table name ("" unbound).
  const std::string& GetName() const { return name_; }
  const std::string& GetNextIdKey() const { return nextIdKey_; }
  const std::vector<std::string>& GetFieldNames() const { return fieldNames_; }
  void GetFieldNames(std::vector<std::string>& out) const { out = fieldNames_; }
  // The description as it is, null when unbound (no 2011 test).
  DbDescription* GetDescription() const { return desc_; }
  // The number of fields in the field map.
  int GetFldCount() const { return static_cast<int>(fields_.size()); }
  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

  // ---- field sets (TqlTableExt.cpp) ----
  // Adds a copy of the field under its name (alias name to name) and sets the changed flag.
  // 2003 (name) when the name is already a field or alias; the field set is then unchanged.
  void AddField(const TqlFld& field);
  // Replaces the field set by fields of the dictionary bound to this table, in the given order;
  // a repeated name counts once (its first place). Every name is checked before anything
  // changes: 2003 (as the bound field raises it) for one the table lacks. Sets the changed flag.
  void SetFieldNames(const std::vector<std::string>& names);
  // Rebuilds the field set from another table of the same name: its name list and aliases; each
  // local field re-created empty (same name, type, length, unsigned flag), each bound field bound
  // to this table's description. Sets the changed flag.
  void CopyFields(const TqlTable& other);

  // ---- forwarders to the record engine (TqlTableExt.cpp): 2011 when unbound, then the ----
  // ---- DbDescription member of the same name with the table's name; results and errors pass. ----
  // Every field entry, group and compound-key fields included.
  void GetFieldEntries(std::vector<FIELD_ENTRY_S>& out);
  bool LockRecord(int key, std::string* holder);
  bool UnlockRecord(int key);
  bool WhoMadeLock(int key, std::string* holder);
  // Begins the handle's transaction; every library code is raised (name), 10023 included.
  void TransactionBegin(std::string name);
  void TransactionEnd(bool commit);
  void AppendBuffer();
  bool AppendBuffer(std::string field, const std::vector<std::string>& values);
  bool AppendBuffer(const std::map<std::string, std::vector<std::string>>& values);
  void StoreBuffer(const void* rows, int length);
  void SetTableOptions(const TqlTableOptions& options);
  TqlTableOptions GetTableOptions();
  // Whether the option set holds the option (no copy of the set).
  bool HasTableOption(tagTqlTableOption option) const;
  void AddTableOption(tagTqlTableOption option);
  void DelTableOption(tagTqlTableOption option);
  // The compound key of exactly these components (names as given), "" when none.
  std::string GetCompoundIndexName(const std::vector<std::string>& fields);

 protected:
  // Error position in the table's module.
  static KavErrPos Pos(const char* procedure, int line) {
    return KavErrPos(kTqlTableModule, procedure, line);
  }
  // R: the alias map's field for an alias, else the name unchanged.
  std::string _Resolve(const std::string& name) const;
  // L: the dictionary name of a field name or alias; 2003 otherwise.
  std::string _Lookup(const std::string& name);

  std::string name_;                   // upper case; "" when unbound
  DbDescription* desc_ = nullptr;      // not owned; null when unbound
  KaMap<std::string, TqlFld> fields_;  // by dictionary field name
  RECORD_ENTRY_S recEntry_{};
  std::vector<std::string> fieldNames_;  // dictionary order, no group or compound-key fields
  std::string nextIdKey_;
  KaMap<std::string, std::string> aliases_;  // upper-case name -> field name
  bool changed_ = false;  // set by construction and by added aliases; nothing here reads it
  KaMap<std::string, TqlBookmark> bookmarks_;
  KaMap<std::string, TqlCursor> cursors_;
};
