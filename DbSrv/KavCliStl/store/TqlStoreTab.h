// TqlStoreTab: a table that keeps the records a search found in a store of its own and then
// navigates, locates, drops, orders and aggregates on that store without calling the server.
// Store tables form master-detail trees: a detail is filled from its master's records, one group
// per master record (keyed by the master entry's id), and follows the master's current record.
// TqlStorePos keeps the current record across an operation that rebuilds the store.
//
// Ownership: a table owns its store, snapshot, write cache and its details that are not view
// roots (deleted with it); it refers to its master, its description (which must outlive it) and
// its view-root details. Errors are DbDescError in module "TqlStoreTab" with the alias as
// argument. One thread.
//
// Current list: in group mode the group of the group key (a root without a group -1 has an
// empty one; a detail without its group has none), otherwise the whole store. Positions are -1
// or an index of their list; a position on a record means the record's image is in the table's
// record work buffer, -1 that the buffer is cleared.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KaMap.h"
#include "TqlRecCache.h"
#include "TqlTable.h"
#include "TqlWriteCache.h"

// The module text of the store table's error positions.
inline constexpr char kTqlStoreTabModule[] = "TqlStoreTab";

class TqlStoreTab : public TqlTable {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  using DetailMap = std::map<std::string, TqlStoreTab*>;
  // Where a table stands: both positions and the group mode flag.
  struct Position {
    int storePos = -1;
    int groupPos = -1;
    bool groupMode = true;
  };

  // Unbound: no description, no master, record length 0, empty alias.
  TqlStoreTab();
  // The table (2002 when the dictionary lacks it) with the alias upper-cased; a master files the
  // new table under its alias (2017 when the alias is taken there).
  TqlStoreTab(TqlStoreTab* master, DbDescription* description, std::string table, std::string alias,
              bool viewRoot);
  // The table part, the alias and the state (CopyState); no master, no details.
  TqlStoreTab(const TqlStoreTab& other);
  TqlStoreTab& operator=(const TqlStoreTab& other);
  ~TqlStoreTab() override;

  // ---- searches: run on the server, then the store of the whole tree is rebuilt ----
  // A detail or a dirty table refuses with 2012. False (store and position as they were, the work
  // buffer holding the current record again) when the server finds nothing; server errors pass
  // on the same way. Selects leave the table before its first record; the others stand on the
  // record found with the details at their first record (0) or before it (5).
  bool Go(unsigned char dir, unsigned char detailDir) override;
  bool Find(std::string keyField, unsigned char detailDir) override;
  bool Find(unsigned char detailDir) override;
  bool FindNext(std::string keyField, unsigned char detailDir) override;
  bool FindNext(unsigned char detailDir) override;
  bool Select(std::string keyField, unsigned char dir) override;
  bool SelectOr(std::string keyField, unsigned char dir) override;
  bool SelectGe(std::string keyField, unsigned char dir) override;
  bool SelectNe(std::string keyField, unsigned char dir) override;
  bool GoCursor(std::string name, unsigned char dir, unsigned char detailDir) override;

  // ---- navigation in the current list (no server) ----
  // 0 first, 1 previous, 2 next, 3 last, 5 before the first record; the details follow with
  // detailDir (0 or 5). Previous on the first and next on the last record give false and stay.
  // 2005 for another direction. An empty or missing list clears the work buffers of the tree and
  // answers true only for (5, 5).
  bool Step(unsigned char dir, unsigned char detailDir) override;
  // To a position (-1 before the first record); false outside the list. A missing list clears
  // the tree's work buffers and answers true only for (-1, 5).
  bool Step(int position, unsigned char detailDir) override;
  // The next record, the details before their first record; false at the end (the position stays
  // on the last record) and for a missing list.
  bool Fetch() override;
  int GetCursorPos() override;
  // Moves without moving the details; false outside the list or for a missing list.
  bool SetCursorPos(int position) override;
  // Records in the current list; 0 for a missing list.
  int Size() override;

  // ---- locating, dropping, ordering and aggregates on the current list (no server) ----
  // The first record from start on whose field (name or alias) equals the value as the field's
  // type compares; -1 when none or start is outside the list (2003 only when a record is read).
  // The work buffer and the position are not touched.
  int LocatePos(std::string field, std::string value, int start) override;
  // LocatePos, then moves there with the details at their first record.
  bool Locate(std::string field, std::string value, int start) override;
  // The several-field forms stay the table's own.
  using TqlTable::Locate;
  using TqlTable::LocatePos;
  // Removes the record at the position from the store, with its detail records at every depth.
  // The position follows its record; when the current record goes, the one that took its place
  // (or the new last one) becomes current. 2014 while changes are cached; false outside the list.
  bool Drop(int position) override;
  // The position located and dropped, or -1.
  int LocateAndDrop(std::string field, std::string value, int start) override;
  // Drops every match from start on, in one pass.
  void LocateAndDropAll(std::string field, std::string value, int start) override;
  // Rows the selects load from now on must pass `keep`, given each row's image as the engine's
  // row list holds it; the others never enter the store. An empty filter keeps every row.
  using RowFilter = std::function<bool(const uint8_t* row)>;
  void SetLoadFilter(RowFilter keep) { loadFilter_ = std::move(keep); }
  // Orders the whole store (outside group mode), every group (allGroups) or the current group by
  // the field, ascending stably or descending in exactly the reverse order; records the field as
  // the list's order field. Option 2 keeps the current record, else the position keeps its
  // number and the work buffer holds the record now there.
  void OrderBy(std::string field, bool descending, bool allGroups) override;
  // The order field of the current list ("" for a missing group).
  std::string Order() override;
  // 0 count ("%d"), 1 sum, 2 average ("%g", "0" when empty), 3 maximum, 4 minimum (the value's
  // text, "" when empty); 2007 for another operation. The table is put back on its position.
  std::string DoAggregate(std::string field, unsigned char operation) override;

  // ---- writing ----
  // Directly each change reaches the server first and the store follows only a success; with
  // cached writes it is made in the store and kept in the write cache (the first change of a
  // clean table takes the snapshot). A table with a primary index is written through it.
  // Append: 2013 for a detail whose master stands on no record; the new record is current.
  void Append() override;
  // 2012 when option 3 binds the primary key to the master (only when strict) or there is no
  // current record.
  bool Update(bool strict) override;
  // 2012 as Update or for a blocking detail; 10002 (strict) or false without a current record.
  // The record at the same position (or the new last one) becomes current.
  bool Delete(bool strict) override;
  // 2014 while changes are cached. A detail reads its current group again; a root its current
  // record (false when the server lacks it or the table has no primary index) and its details.
  bool ReRead(bool strict) override;
  // Sends the cached changes of the current group and of the details below it, then ends the
  // changes; false when the group does not exist. 10028 (table name) for option 0 without a
  // primary index. A failure leaves what was sent sent and the rest cached.
  bool WriteCache() override;
  // The group's cached deletes, then each record's change followed by its details' changes.
  bool ProcessCacheGroup(int masterId);
  bool ImplicitProcessCacheList(int entryId);
  bool ApplyCachedChange(const TqlWriteEntry& change);
  // Ends the changed state of the tree: keeps the stores, or restores the snapshots and empties
  // the write caches.
  void EndChanges(bool keep);
  bool ReReadRecord(bool strict);
  bool ReReadDetails(bool strict, int entryId);
  bool CanModify();
  bool RelKeyIsPrimary();
  bool HasBlockingDetail();
  bool DetailKeyIsUnique();

  // In group mode with a master: the current group and its detail records leave the store;
  // otherwise the whole tree's stores and row lists are emptied. True.
  bool ClearBuffer() override;
  // The base operation; on success every detail's relation pairs written with the alias name
  // the field instead.
  bool SetAlias(std::string alias, std::string field) override;

  // ---- operations of store tables only ----
  virtual bool GetGroupMode() { return state_.groupMode; }
  virtual void SetGroupMode(bool on) { state_.groupMode = on; }
  // Moves the server to the bookmark, reads the record there and loads it as Find does.
  virtual bool GotoBookmark(std::string bookmark, unsigned char detailDir);
  virtual bool GotoBookmarkAgain(std::string bookmark, unsigned char detailDir);
  // The engine's fetched rows (LoadSelection) or the work buffer (LoadCurrent) become the store,
  // all in group -1; the table stands before its first record.
  virtual bool LoadSelection();
  virtual void LoadCurrent();

  const char* GetAlias() const { return alias_.c_str(); }
  bool IsViewRoot() const { return state_.viewRoot; }
  TqlStoreTab* GetMaster() const { return master_; }
  const DetailMap& GetDetails() const { return details_; }
  int GetGroupKey() const { return state_.groupKey; }
  int GetRecLen() const { return recLen_; }
  const TqlRecCache& GetStore() const { return state_.store; }
  const TqlWriteCache& GetWriteCache() const { return state_.writeCache; }
  bool IsDirty() const { return state_.dirty; }
  bool IsCachedWrites() const { return state_.cachedWrites; }

  // A local field of the type letter and length (2006 for a type the client does not hold),
  // added to the table's fields (2003 when the name is taken).
  void AddLocalField(std::string field, char type, short length, bool isUnsigned);

  // Position lookups: the index of the first entry with the id, -1 when none or when the current
  // group is missing. GetCurrentList: the current list and its position, false when missing.
  static int IndexOfId(const TqlRecList& list, int id) { return TqlRecCache::IndexOfId(list, id); }
  int IndexInStore(int id) const { return IndexOfId(state_.store.Entries(), id); }
  int IndexInGroup(int id);
  bool GetCurrentList(TqlRecList** list, int** position);

  // Clearing: the store (ids restart, write cache emptied, positions and group key -1, order
  // field cleared; the snapshot stays); this one (self) and every store below; the store and the
  // row list of every table of the tree; the work buffer of every table of the tree.
  void ClearStore();
  void ClearTree(bool self);
  void ClearAll();
  void ClearRecBufferTree();

  // Copies the state of another table: store, snapshot, write cache, positions, order field,
  // group key, relation pairs, key field, fixed key values, filter pairs and the flags.
  void CopyState(const TqlStoreTab& other);

  // ---- tree structure ----
  // Leaves the old master's map and files itself in the new one's.
  void SetMaster(TqlStoreTab* master);
  // Files the detail under the alias ("" for its own); 2017 when taken. A detail that is no view
  // root then belongs to this table.
  void AddDetail(TqlStoreTab* detail, std::string alias);
  // 2015 when the alias is not filed; the detail object stays and belongs to the caller.
  void RemoveDetail(std::string alias);
  // 2015 for an unknown old alias, 2017 for a taken new one.
  void RenameDetail(std::string oldAlias, std::string newAlias);
  // Renames this table in its master's map, then the alias becomes the text as given.
  void RenameAlias(std::string alias);
  // This table when its alias is prefix + alias, else the first in a pre-order walk of the owned
  // details whose alias is the alias; null when none.
  TqlStoreTab* FindTable(std::string alias, std::string prefix);
  TqlStoreTab* FindTableInDetails(const std::string& alias);
  // Deletes the owned details and empties the map.
  void DeleteDetails();
  // New copies of the source's owned details under parent, each on the description that the map
  // holds under its description's name (KaMapExcept when none), recursively.
  static void CloneDetails(const TqlStoreTab& source, TqlStoreTab* parent,
                           KaMap<std::string, DbDescription*>& descriptions);

  // ---- relations ----
  void AddRelation(std::string masterField, std::string detailField, std::string keyField);
  void SetRelations(const Pairs& pairs, std::string keyField);
  const Pairs& GetRelations() const { return state_.relPairs; }
  const std::string& GetRelKeyField() const { return state_.relKeyField; }
  void RenameRelField(const std::string& alias, const std::string& field);
  void SetRelField(std::string field, std::string value);
  void RemoveRelField(std::string field);
  const std::map<std::string, std::string>& GetRelFields() const { return state_.relFields; }
  // Filter pairs: a detail record is kept when each field holds its value: a text field as text
  // without regard to case, a number field as the number the value becomes once written there
  // (2004 (table, field, value) for a number the field cannot hold, when a record is tested).
  void SetRelFilter(const Pairs& filter) { state_.relFilter = filter; }
  const Pairs& GetRelFilter() const { return state_.relFilter; }
  Pairs::const_iterator FindRelFilter(const std::string& field) const;
  std::string GetRelFilterValue(const std::string& field) const;
  void SetRelFilterValue(const std::string& field, const std::string& value);
  void RemoveRelFilter(const std::string& field);
  void ClearRelFilter() { state_.relFilter.clear(); }
  // With own: whether the name is a master or detail field of a relation pair of this table;
  // without: the same question up the masters.
  bool IsRelField(const std::string& name, bool own) const;
  // The relation fields of the work buffer from the master's work buffer, and the fixed key
  // values of fields that no relation pair feeds.
  void FillRelFields();

  // ---- filling and following ----
  // Refills this table from its master (when it has one), then every table below.
  void RefillDetails();
  // One server search per master record; the records that pass the filter pairs go into the
  // group of that master record.
  void RefillFromMaster();
  // The group of one master record again from the master's work buffer; false when the server
  // found nothing.
  bool RefillGroup(int masterId);
  // Every detail in group mode switches to the group masterId and steps by dir (0 or 5, else
  // 2005).
  bool SetChilds(unsigned char dir, int masterId);
  // The group masterId with (details) the detail records of its entries, and (remove) its
  // entries too, which needs details (2012 otherwise).
  // Like RefillFromMaster with one server search over every distinct key value of the master
  // records; each found record goes to every master record that asked for its key.
  void SyncDetails();
  void ClearGroup(int masterId, bool remove, bool details);
  void FClearByThisBuffer(TqlRecList& list, bool remove, bool details);
  void ClearDetailGroups(int entryId);
  void ClearCurrentDetails();
  // Removes the detail records of the entry at every depth.
  void DropDetailRecords(int entryId);
  // The row walk over all combinations of the tree; done tells whether a row was produced.
  void FetchTree(int masterId, bool* done);
  bool FetchInGroup(TqlRecList& list);

  // ---- tree walks (pre-order, details in alias order) ----
  void AddTableOptionTree(tagTqlTableOption option);
  void DelTableOptionTree(tagTqlTableOption option);
  void SetTableOptionsTree(const TqlTableOptions& options);
  void GetTableOptionsTree(std::map<std::string, TqlTableOptions>& out);
  void RestoreTableOptionsTree(const std::map<std::string, TqlTableOptions>& options);
  void SetGroupModeTree(bool on);
  void SetCachedWrites(bool on);
  void CountTables(int& n);
  // Walks that skip view-root details with their subtrees: appended field names, field entries
  // (group and compound-key fields too), the field count, the aliases, and (table name, alias)
  // where a name already present keeps its first alias.
  void GetFieldNamesTree(std::vector<std::string>& out);
  void GetFieldEntriesTree(std::vector<FIELD_ENTRY_S>& out);
  void GetFldCountTree(int& n);
  void GetAliasesTree(KaMap<std::string, std::string>& out);
  void CollectTableNames(std::map<std::string, std::string>& out);
  bool IsChangedTree();
  void SetChangedTree(bool changed);
  // For every alias in alias order: out[alias] := the table's field (the alias map's field name
  // upper-cased on the way); 2017 (table of the field filed first, this alias, column alias) when
  // out holds the alias already. The tree form runs it on every table.
  void GetFldList(std::map<std::string, TqlFld*>& out);
  void GetFldListTree(std::map<std::string, TqlFld*>& out);
  // The field object of every alias, in alias order; of every table of the tree.
  void CollectFields(std::vector<TqlFld*>& out);
  void CollectFieldsTree(std::vector<TqlFld*>& out);
  void CollectTables(std::vector<TqlStoreTab*>& out);
  void SavePositions(std::map<std::string, Position>& out);
  void RestorePositions(const std::map<std::string, Position>& positions);
  Position GetPosition();
  void SetPosition(const Position& position);

  // Equal lengths and equal texts pair by pair; two empty lists are equal.
  static bool ValuesEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a == b;
  }
  // Stands on the last entry of the store whose named fields hold the values (store and group
  // positions, work buffer); false when none matches.
  bool LocateByValues(const std::vector<std::string>& names,
                      const std::vector<std::string>& values);

 protected:
  static KavErrPos StorePos(const char* procedure, int line) {
    return KavErrPos(kTqlStoreTabModule, procedure, line);
  }
  [[noreturn]] void _Raise(int code, const char* procedure, int line) const;

 private:
  friend class TqlStorePos;

  // A field read from record images: a detached copy of the table's field, and its bytes' offset
  // in an image (-1 for a local field, which keeps its own value).
  struct _ImageField {
    TqlFld value;
    FIELD_ENTRY_S entry{};
    int offset = -1;
  };
  _ImageField _FieldOfImages(const std::string& field);
  void _Load(_ImageField& field, const TqlRecEntry* entry) const;

  // The current list and its position; null for a missing group.
  TqlRecList* _List(int** position);
  // Positioning primitives on a list.
  bool _SetPos(TqlRecList* list, int* position, int n);
  bool _MoveTo(TqlRecList* list, int* position, int n, unsigned char detailDir);
  bool _Step(TqlRecList* list, int* position, unsigned char dir, unsigned char detailDir);
  // The work buffer from the current record again (cleared when there is none).
  void _ReloadCurrent();
  void _SetRecBuffer(const TqlRecEntry* entry);
  // A copy of the work buffer as a new entry of the group.
  TqlRecEntry* _AddFromBuffer(int groupKey);
  // The engine's fetched rows as new entries of the group, each copied straight from the row
  // list; filtered: only those that pass the filter pairs (read through the work buffer).
  void _AddSelected(int groupKey, bool filtered);
  // The write path's steps: the snapshot of the first cached change; the work buffer over an
  // entry's image; a server write through the primary index when there is one; positions put
  // back inside a restored store.
  class BufferRestore;
  void _MarkDirty();
  void _BufferToEntry(TqlRecEntry* entry);
  bool _ServerWrite(const std::function<bool()>& write);
  // A server update of the work buffer over the record whose server image is was (null: as
  // _ServerWrite); a changed primary key is located by its old value.
  bool _ServerUpdate(const uint8_t* was, bool strict);
  // A server delete of the record whose server image is was: the key it is found by comes from
  // was, the rest of the work buffer (its blob ids) goes as it is.
  bool _ServerDelete(const TqlRecEntry* entry, bool strict);
  // Whether the server's current record is the image (read again; the work buffer stays).
  bool _ServerStandsOn(const uint8_t* image);
  void _ClampPositions();
  // The common steps of the searches; select: load every fetched row, else the one found.
  bool _Search(const char* procedure, int line, bool select, unsigned char dir,
               unsigned char detailDir, const std::function<bool()>& server);
  void _RefuseSearch(const char* procedure, int line) const;
  // The matches of the field from start on in the list.
  std::vector<TqlRecEntry*> _LocateAll(TqlRecList& list, const std::string& field,
                                       const std::string& value, int start, bool first);
  // Removes the entries from the store with their detail records; positions follow (see Drop;
  // moveActive: the details of a new current record follow it).
  void _DropEntries(const std::vector<TqlRecEntry*>& victims, bool moveActive);
  // Removes the records of the groups of the master ids at every depth below.
  void _DropGroupsOf(const std::vector<int>& masterIds);
  // Removes the entries from the store; both positions follow their records, and when the
  // current record left, the one in its place becomes current (moveActive: the details follow).
  void _RemoveEntries(const std::vector<TqlRecEntry*>& victims, bool moveActive);
  // The same for the entries that were marked, in one pass.
  void _RemoveMarkedFollowing(bool moveActive);
  // After the current record left: the record now at its position becomes current.
  void _TakeTheNextRecord(bool moveActive);
  void _SortList(TqlRecList& list, const std::string& field, bool descending);
  std::string _DoAggregate(const std::string& field, unsigned char operation, TqlRecList& list,
                           int* position);
  // Master values: per relation detail field (and fixed key field) the texts of every master
  // entry, and the master ids.
  using RelValues = std::map<std::string, std::vector<std::string>>;
  int _GatherMasterValues(RelValues& values, std::vector<int>& ids);
  void _CollectColumn(const std::string& field, std::vector<std::string>& values,
                      std::vector<int>* ids);
  void _SetKeyFromValues(const RelValues& values, size_t i);
  // The refill of a detail in one search over the distinct key values of the master records;
  // false (the store as it was) when it cannot tell which records belong to which key.
  bool _RefillInOneSearch(const RelValues& values, const std::vector<int>& ids);
  // Whether the work buffer passes the filter pairs.
  bool _PassesFilter();

  // What a copy of the table takes over (CopyState), copied whole.
  struct State {
    TqlRecCache store;
    TqlRecCache snapshot;
    TqlWriteCache writeCache;
    // Cached deletes: the group each record left -> their ids, in the order of deleting.
    std::map<int, std::vector<int>> deletedGroups;
    // Records updated in the cache: id -> the image they had before (the server still has it).
    std::map<int, std::vector<uint8_t>> keptImages;
    int storePos = -1;
    int groupPos = -1;
    std::string orderField;
    int groupKey = -1;
    Pairs relPairs;
    std::string relKeyField;
    std::map<std::string, std::string> relFields;
    // The join filters go with the copy: a copied tree that searches again must keep them.
    Pairs relFilter;
    bool cachedWrites = false;
    bool dirty = false;
    bool groupMode = true;
    bool viewRoot = false;
  };

  int recLen_ = 0;
  State state_;
  TqlStoreTab* master_ = nullptr;
  DetailMap details_;  // every detail by alias, view roots included
  std::vector<std::unique_ptr<TqlStoreTab>> ownedDetails_;  // the details that are no view roots
  std::string alias_;
  RowFilter loadFilter_;
  TqlRecList emptyList_;  // the current list of a root that found nothing yet
  // The entry whose record a find left current at the server; -1 when not known.
  int serverEntry_ = -1;
};

// Keeps the current record of a store table across an operation that reorders or rebuilds its
// store, by the values of the primary key's fields; active only with option 2 on a table that
// stands on a record. Restore() finds the record again (or leaves the table before its first
// record); the destructor restores when nobody did and never raises.
class TqlStorePos {
 public:
  explicit TqlStorePos(TqlStoreTab* table);
  TqlStorePos(const TqlStorePos&) = delete;
  TqlStorePos& operator=(const TqlStorePos&) = delete;
  ~TqlStorePos();

  // Whether the keeper acted; its errors pass on.
  bool Restore();
  bool IsActive() const { return active_; }

 private:
  TqlStoreTab* table_;
  bool active_ = false;
  std::vector<std::string> names_;
  std::vector<std::string> values_;
};
