// TqlView: a named join of store tables of one login, read row by row as one result: a tree with
// one root and details hung under their masters by relation fields, on private copies of the
// registry's descriptions (one per tablespace), so that reading a view never moves the registry's
// engines or another view. A view may hold sub-views: copies of other views whose roots hang
// under a table of this one; their tables belong to the sub-view, not to this view's columns.
//
// Ownership: the view owns its root (which owns its details), its sub-views and its description
// copies; the copies outlive the tables (root, then sub-views, then copies go). Copies are deep
// and hold no record lock. Errors are DbDescError in module "TqlView", the view's name first
// among the arguments. One thread.
//
// Columns: GetFldList, GetFldCount, FldByPos and FldByName follow one order and one set of
// tables: the tree's pre-order, details in alias order, each table in its field-name list order,
// the tables of sub-views left out.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DbDescMap.h"
#include "KaMap.h"
#include "TqlStoreTab.h"

// The module text of the view's error positions.
inline constexpr char kTqlViewModule[] = "TqlView";

class TqlView {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  using Descriptions = KaMap<std::string, std::unique_ptr<DbDescription>>;
  using OptionsMap = std::map<std::string, TqlTableOptions>;

  // Empty: no root, no copies, empty name, not opened, not editing, lock key -1.
  TqlView();
  // An empty view, then Init.
  TqlView(const DbDescMap& map, const std::string& name);
  // An empty view, then assignment: a deep copy that holds no lock and is not editing.
  TqlView(const TqlView& other);
  // Drops root, sub-views and copies, then copies other's (see the class comment); a no-op on
  // itself. The editing flag and the lock key are not taken: the lock stays with other.
  TqlView& operator=(const TqlView& other);
  // Unlocks the record of an open edit, then drops root, sub-views and copies; never raises.
  virtual ~TqlView();

  // False, nothing changed, when the view holds description copies already. Otherwise the
  // name (upper-cased), no root, and a copy of every description of the map under its name.
  bool Init(const DbDescMap& map, std::string name);

  // ---- building the tree ----
  // The first table becomes the root (relation arguments unused); a later one is a detail of
  // the table of masterAlias, related by one field. An empty alias is the table name, an empty
  // keyName the detail field. 2002 (name) for a later table without master alias, 2002 (name,
  // master alias) for an unknown master, 2002 (name, alias) for a taken alias, 2000 (tablespace)
  // for a tablespace without a copy; the store table's errors (2002 unknown table) pass.
  void AddTable(std::string alias, std::string tablespace, std::string table,
                std::string detailField, std::string masterAlias, std::string masterField,
                std::string keyName);
  // A detail related by several (master field, detail field) pairs over the key keyName. 2011
  // without a root; 2002 (name, alias) for an empty master alias, 2003 (name, alias) for no
  // pairs, 10021 (name, alias) for an empty key; then the checks of the first form.
  void AddTable(std::string alias, std::string tablespace, std::string table,
                std::string masterAlias, const Pairs& pairs, std::string keyName);
  // Hangs a copy of view under the table of masterAlias as sub-view viewName (default the other
  // view's name); its root is renamed viewName + its alias. 2011 without a root, 2016 when view
  // has none, 2003 for unknown relation fields, 2002 for an unknown master; a taken viewName
  // raises 10005 with mustBeNew, else answers false with nothing changed.
  bool AddView(const TqlView& view, std::string detailField, std::string masterAlias,
               std::string masterField, std::string keyName, std::string viewName, bool mustBeNew);
  // The same with one (this root's field, other root's field) pair: 2002 (name, master alias)
  // without a root or master alias, 2003 (name) for no pairs, 10021 (name) for an empty key or
  // more than one pair, 2016 when view has no root, 2003 (name, field) for an unknown field.
  bool AddView(const TqlView& view, std::string masterAlias, const Pairs& pairs,
               std::string keyName, std::string viewName, bool mustBeNew);
  // A local (computed) field on the table of alias: 2008 without a root, 2002 (name, alias)
  // for an unknown alias; the store table's errors pass.
  void AddField(std::string alias, std::string field, char type, short length, bool isUnsigned);

  // ---- looking things up ----
  // The root when its alias is prefix + name, else the first table of this view's own tree
  // (sub-views left out) with the alias. 2011 without a root, 2002 (name, name) when missing;
  // both at pos when one is given.
  TqlStoreTab* TableByName(std::string name, const KavErrPos* pos = nullptr);
  const TqlStoreTab* TableByName(std::string name, const KavErrPos* pos = nullptr) const;
  bool HasTable(std::string alias) const;
  // Whether the table of alias knows the field as a field or alias; false when either is missing.
  bool HasField(std::string alias, std::string field) const;
  // Tables of the tree, sub-views' included; 2011 without a root.
  int GetTableCount() const;
  // The table at that place of the pre-order list (sub-views' tables included): 2011 without a
  // root, 2002 (name, index) outside.
  TqlStoreTab* TableByPos(unsigned index);
  const TqlStoreTab* TableByPos(unsigned index) const;
  // The first alias of the table name (sub-views left out); "" or 2015 (name, table) when none.
  std::string AliasOfTable(std::string table, bool mustExist) const;
  // The sub-view of that name; null, or 2016 (name) from ViewByName, when missing.
  TqlView* FindView(std::string name);
  TqlView& ViewByName(std::string name);
  const Descriptions& GetDescriptions() const { return descriptions_; }
  // The tablespace whose copy has the database id; "" when none.
  std::string TablespaceById(int dbId) const;
  const std::string& GetName() const { return name_; }
  const std::string& GetPrefix() const { return prefix_; }
  // Stores the prefix and renames the root to prefix + its alias.
  void SetPrefix(std::string prefix);
  // 2011 without a root.
  TqlStoreTab* GetRoot() const;

  // ---- columns (one order, see the class comment) ----
  // Appends the column names to out; 2008 without a root. The view is no longer opened.
  void GetFldList(std::vector<std::string>& out);
  // Appends the dictionary entries of the same tables (group and compound-key fields too);
  // 2008 without a root. The view is no longer opened.
  void GetFieldEntries(std::vector<FIELD_ENTRY_S>& out);
  // The number of columns; 2008 without a root.
  int GetFldCount();
  // The column at index: 2011 without a root, 2003 (name, index) outside.
  TqlFld& FldByPos(unsigned index);
  const TqlFld& FldByPos(unsigned index) const;
  // The column of a field name or alias: 2011 without a root, 2017 (first table, second alias,
  // column) when two tables bring the name, 2003 (name, column) when none.
  TqlFld& FldByName(std::string name);
  const TqlFld& FldByName(std::string name) const;

  // ---- reading ----
  // The next joined row into the tables' work buffers; false without a root or at the end.
  // The first call after a search, Find or Go starts from the first row.
  bool Fetch();
  // The rows from the first, counted by fetching; every table's position and the opened flag
  // are as they were afterwards. 2011 without a root.
  int CountRows();
  void Open();
  void Close();
  bool IsOpened() const { return opened_; }
  // Forwarded to the root (2008 without a root); they reset the row walk.
  bool Find(std::string keyField, unsigned char detailDir);
  bool Find(unsigned char detailDir);
  bool FindNext(std::string keyField, unsigned char detailDir);
  bool FindNext(unsigned char detailDir);
  bool Go(unsigned char dir, unsigned char detailDir);
  // Forwarded to the root (2008 without a root); the opened flag stays.
  bool Select(std::string field, unsigned char dir);
  bool SelectOr(std::string field, unsigned char dir);
  bool SelectGe(std::string field, unsigned char dir);
  bool SelectNe(std::string field, unsigned char dir);
  // Group mode of one table: 2011 without a root, 2002 (name, alias) for an unknown alias.
  bool GetGroupMode(std::string alias);
  void SetGroupMode(std::string alias, bool on);
  // Every table's group mode, then the root at its first row; 2011 without a root.
  void SetGroupModeAll(bool on);

  // ---- relation settings of one table (TableByName's errors) ----
  void SetRelField(std::string table, std::string field, std::string value);
  void RemoveRelField(std::string table, std::string field);
  void SetRelFilter(std::string table, const Pairs& pairs);
  Pairs GetRelFilter(std::string table);
  void SetRelFilterValue(std::string table, std::string field, std::string value);
  std::string GetRelFilterValue(std::string table, std::string field);
  void RemoveRelFilter(std::string table, std::string field);
  void ClearRelFilter(std::string table);
  bool IsRelField(std::string table, std::string field, bool own);

  // ---- options of every table (sub-views' included) ----
  // Nothing without a root.
  void SetTableOptions(const TqlTableOptions& options);
  void SaveTableOptions(OptionsMap& out);
  void RestoreTableOptions(const OptionsMap& options);
  // 2011 without a root.
  void AddTableOption(tagTqlTableOption option);
  void DelTableOption(tagTqlTableOption option);

  // ---- the edit cycle (TqlViewEdit.cpp) ----
  // Locks the root's record lockKey (-1: none; false with the holder's name when another user
  // holds it), saves every table's options, sets options, re-reads the root's record and puts
  // every table into cached writes. When the re-read answers false or raises, every step is
  // undone (no lock, options as they were, not editing). 2012 (name) while an edit is open.
  bool BeginEdit(int lockKey, std::string* lockHolder, const TqlTableOptions& options);
  // Sends the cached changes; on success ends them, unlocks and restores the options. 2012
  // (name) when not editing; 10028 (name, root alias) for option 0 on a root without a primary
  // index. A failed sending leaves the edit open, the unsent changes cached.
  bool EndEdit();
  // Discards the cached changes, unlocks and restores the options; true when not editing, else
  // false.
  bool CancelEdit();
  bool IsEditing() const { return editing_; }
  int GetLockKey() const { return lockKey_; }

  // ---- root bookmarks and cursors (2011 without a root) ----
  void CreateBookmark(std::string name);
  void DropBookmark(std::string name);
  bool GotoBookmark(std::string name);
  bool GotoBookmarkAgain(std::string name);
  bool CreateCursor(std::string name, std::string index);
  void DropCursor(std::string name);
  bool GoCursor(std::string name, unsigned char direction);
  // Empties the store of every table; nothing without a root.
  void ClearBuffer();

  // ---- writing through a view is refused: each raises 10038 without arguments ----
  bool AppendRow(std::string alias, const std::vector<std::string>& values);
  bool AppendRow(std::string alias, std::string field, const std::vector<std::string>& values);
  bool UpdateRow(std::string alias, bool strict);
  bool UpdateRow(std::string alias, std::string keyField, bool strict);
  bool DeleteRow(std::string alias, bool strict);
  bool DeleteRow(std::string alias, std::string keyField, bool strict);

 private:
  static KavErrPos Pos(const char* procedure, int line) {
    return KavErrPos(kTqlViewModule, procedure, line);
  }
  // Raises code with the view's name followed by the arguments.
  [[noreturn]] void _Raise(int code, const KavErrPos& pos, const StringVector& more = {}) const;
  // The root or 2011 / 2008 (name) at pos.
  TqlStoreTab* _Root(int code, const KavErrPos& pos) const;
  // The table of alias in this view's own tree, or 2002 (name, alias) at pos.
  TqlStoreTab* _Table(const std::string& alias, const KavErrPos& pos) const;
  // The description copy of a tablespace, or 2000 (tablespace).
  DbDescription* _Description(const std::string& tablespace, const KavErrPos& pos) const;
  // Drops root, sub-views and copies, in that order; never raises.
  void _Clear() noexcept;
  // Fills an empty view with a deep copy of other (no lock, not editing).
  void _CopyFrom(const TqlView& other);
  void _Swap(TqlView& other) noexcept;
  // Unlocks the record of the lock key, if any, swallowing errors; the key becomes -1.
  void _ReleaseLock() noexcept;
  // A begin that failed: the options saved (when any) set again, the lock released.
  void _UndoBegin(const OptionsMap& saved) noexcept;
  // The end of an edit whose changes were sent or discarded: cached writes off, the lock
  // released, not editing, the saved options set again.
  void _EndEdit();
  // Rebuilds the caches that are stale.
  void _Tables() const;
  void _Columns() const;
  void _DropColumns() const;
  void _ColumnMap() const;
  // The view's own tables (sub-views left out), pre-order, details in alias order.
  void _OwnTables(std::vector<TqlStoreTab*>& out) const;
  // Stores a copy of view as sub-view viewName with its root hung under master, related by
  // the pairs over keyName, and named with the prefix; nothing changes when it raises.
  void _HangView(const TqlView& view, TqlStoreTab* master, const std::string& viewName,
                 const Pairs& pairs, const std::string& keyName);

  std::string name_;
  std::string prefix_;
  std::unique_ptr<TqlStoreTab> root_;
  Descriptions descriptions_;
  OptionsMap savedOptions_;
  bool opened_ = false;
  bool editing_ = false;
  mutable bool dirty_ = true;
  int lockKey_ = -1;
  KaMap<std::string, std::unique_ptr<TqlView>> views_;
  // Caches, rebuilt on demand and never copied.
  mutable std::map<std::string, TqlFld*> columnMap_;
  mutable std::map<std::string, StringVector> ambiguous_;  // names two tables bring: 2017 args
  mutable bool columnMapBuilt_ = false;
  mutable std::vector<TqlFld*> columns_;
  mutable bool columnsBuilt_ = false;
  mutable std::vector<TqlStoreTab*> tables_;
  mutable std::map<std::string, std::string> aliases_;
};
