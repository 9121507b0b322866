// The view's columns, the joined row walk, the searches and settings forwarded to its tables,
// bookmarks and cursors of the root, and the writes a view refuses.
#include <map>

#include "DbText.h"
#include "TqlView.h"

// ---- columns ----

void TqlView::_OwnTables(std::vector<TqlStoreTab*>& out) const {
  // Pre-order, details in alias order; a view-root detail belongs to its sub-view.
  std::vector<TqlStoreTab*> pending{root_.get()};
  // Appends to out without clearing it. A stack walk that pushes each table's details in reverse
  // so the first alias pops first, giving pre-order with details in alias order. A detail that is
  // a view root is never pushed, so neither it nor anything under it is listed.
  while (!pending.empty()) {
    TqlStoreTab* table = pending.back();
    pending.pop_back();
    out.push_back(table);
    const TqlStoreTab::DetailMap& details = table->GetDetails();
    for (auto it = details.rbegin(); it != details.rend(); ++it)
      if (!it->second->IsViewRoot()) pending.push_back(it->second);
  }
}

// Empties both caches and lowers both built flags, so the next _Columns or _ColumnMap rebuilds
// from the current tree.
void TqlView::_DropColumns() const {
  columns_.clear();
  columnMap_.clear();
  ambiguous_.clear();
  columnsBuilt_ = false;
  columnMapBuilt_ = false;
}

void TqlView::_Columns() const {
  _Tables();
  // A changed tree drops the column list and the name map together, and the flag is lowered so the
  // same change is not handled twice. This must run before the built check below, or a stale list
  // would be kept.
  if (root_->IsChangedTree()) {
    _DropColumns();
    root_->SetChangedTree(false);
  }
  if (columnsBuilt_) return;
  std::vector<TqlStoreTab*> tables;
  _OwnTables(tables);
  for (TqlStoreTab* table : tables) {
    const short count = static_cast<short>(table->GetFieldNames().size());
    // Column positions follow the walk order, then each table's own field order. Example: a root
    // with 3 fields and one detail with 2 gives positions 0–2 for the root and 3–4 for the detail.
    for (short i = 0; i < count; ++i) columns_.push_back(&(*table)[i]);
  }
  columnsBuilt_ = true;
}

void TqlView::_ColumnMap() const {
  // Going through _Columns first is what makes a changed tree drop this map as well.
  _Columns();
  if (columnMapBuilt_) return;
  std::vector<TqlStoreTab*> tables;
  _OwnTables(tables);
  std::map<std::string, TqlFld*> map;
  std::map<std::string, StringVector> ambiguous;
  for (TqlStoreTab* table : tables) {
    std::map<std::string, TqlFld*> own;
    table->GetFldList(own);
    for (const auto& [name, field] : own) {
      auto [it, added] = map.emplace(name, field);
      // The first table in walk order keeps the name, and each later table bringing it is noted
      // once only. Example: the root and detail "L" both have "ID": the map keeps the root's field
      // and the ambiguity args are {root's table name, "L", "ID"}.
      if (added || ambiguous.count(name)) continue;
      // Named as the table's own check names it: the table filed first, this alias, the column.
      StringVector args;
      args << it->second->GetTableName() << table->GetAlias() << name;
      ambiguous.emplace(name, args);
    }
  }
  // The members are replaced only after the whole walk has succeeded, and the built flag is set
  // last.
  columnMap_ = std::move(map);
  ambiguous_ = std::move(ambiguous);
  columnMapBuilt_ = true;
}

void TqlView::GetFldList(std::vector<std::string>& out) {
  _Root(kDbErrMissingItem, Pos("TqlView::GetFldList", 0));
  // Lowering opened_ makes the next Fetch go through Open again. Find, FindNext and Go do the
  // same; the Select calls do not.
  opened_ = false;
  std::vector<TqlStoreTab*> tables;
  _OwnTables(tables);
  // The names come out in the same order as the positions of FldByPos.
  for (TqlStoreTab* table : tables)
    out.insert(out.end(), table->GetFieldNames().begin(), table->GetFieldNames().end());
}

void TqlView::GetFieldEntries(std::vector<FIELD_ENTRY_S>& out) {
  _Root(kDbErrMissingItem, Pos("TqlView::GetFieldEntries", 0))->GetFieldEntriesTree(out);
  opened_ = false;
}

int TqlView::GetFldCount() {
  _Root(kDbErrMissingItem, Pos("TqlView::GetFldCount", 0));
  _Columns();
  return static_cast<int>(columns_.size());
}

TqlFld& TqlView::FldByPos(unsigned index) {
  const TqlView& self = *this;
  // The non-const overloads delegate to the const ones and cast the constness away.
  return const_cast<TqlFld&>(self.FldByPos(index));
}

const TqlFld& TqlView::FldByPos(unsigned index) const {
  const KavErrPos pos = Pos("TqlView::FldByPos", 0);
  _Root(kDbErrNotInitialised, pos);
  _Columns();
  if (index >= columns_.size()) {
    StringVector more;
    more << index;
    // An index past the last column raises kDbErrField with the index as its argument.
    _Raise(kDbErrField, pos, more);
  }
  return *columns_[index];
}

TqlFld& TqlView::FldByName(std::string name) {
  const TqlView& self = *this;
  return const_cast<TqlFld&>(self.FldByName(std::move(name)));
}

const TqlFld& TqlView::FldByName(std::string name) const {
  const KavErrPos pos = Pos("TqlView::FldByName", 0);
  _Root(kDbErrNotInitialised, pos);
  _ColumnMap();
  // The lookup ignores case through DbUpper. The ambiguity check comes first because the map holds
  // the first table's field and would otherwise return it silently. FldByPos still reaches both
  // fields.
  const std::string key = DbUpper(name);
  // A name two tables bring is ambiguous only when looked up by name.
  auto twice = ambiguous_.find(key);
  if (twice != ambiguous_.end()) throw DbDescError(kDbErrDuplicateField, pos, twice->second);
  auto it = columnMap_.find(key);
  if (it == columnMap_.end()) _Raise(kDbErrField, pos, StringVector(name));
  return *it->second;
}

// ---- reading ----

bool TqlView::Fetch() {
  // Without a root there is no row. Otherwise the view is opened if needed and the tree fetched
  // once, and the flag FetchTree sets is returned. CountRows counts each true as one row.
  if (!root_) return false;
  if (!opened_) Open();
  bool done = false;
  root_->FetchTree(-1, &done);
  return done;
}

int TqlView::CountRows() {
  TqlStoreTab* root = _Root(kDbErrNotInitialised, Pos("TqlView::CountRows", 0));
  std::map<std::string, TqlStoreTab::Position> positions;
  // Every table's position is saved, and the view is counted from a fresh Open. Positions and
  // opened_ are put back on both the normal and the throwing path, so an open view resumes its
  // walk where it was.
  root->SavePositions(positions);
  const bool wasOpened = opened_;
  opened_ = false;
  int count = 0;
  try {
    while (Fetch()) ++count;
  } catch (...) {
    root->RestorePositions(positions);
    opened_ = wasOpened;
    throw;
  }
  root->RestorePositions(positions);
  opened_ = wasOpened;
  return count;
}

void TqlView::Open() {
  if (opened_ || !root_) return;
  // Group mode is switched on over the whole tree, which steps to the first record. Then root and
  // details step back before first, so the first Fetch yields the first joined row.
  opened_ = true;
  SetGroupModeAll(true);
  root_->Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst);
}

void TqlView::Close() {
  if (!opened_ || !root_) return;
  opened_ = false;
  // Steps back before first and lowers the flag, so the next Fetch reopens the view.
  root_->Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst);
}

bool TqlView::Find(std::string keyField, unsigned char detailDir) {
  opened_ = false;
  return _Root(kDbErrMissingItem, Pos("TqlView::Find", 0))->Find(std::move(keyField), detailDir);
}

bool TqlView::Find(unsigned char detailDir) {
  opened_ = false;
  return _Root(kDbErrMissingItem, Pos("TqlView::Find", 1))->Find(detailDir);
}

bool TqlView::FindNext(std::string keyField, unsigned char detailDir) {
  opened_ = false;
  return _Root(kDbErrMissingItem, Pos("TqlView::FindNext", 0))
      ->FindNext(std::move(keyField), detailDir);
}

bool TqlView::FindNext(unsigned char detailDir) {
  opened_ = false;
  return _Root(kDbErrMissingItem, Pos("TqlView::FindNext", 1))->FindNext(detailDir);
}

bool TqlView::Go(unsigned char dir, unsigned char detailDir) {
  opened_ = false;
  return _Root(kDbErrMissingItem, Pos("TqlView::Go", 0))->Go(dir, detailDir);
}

bool TqlView::Select(std::string field, unsigned char dir) {
  return _Root(kDbErrMissingItem, Pos("TqlView::Select", 0))->Select(std::move(field), dir);
}

bool TqlView::SelectOr(std::string field, unsigned char dir) {
  return _Root(kDbErrMissingItem, Pos("TqlView::SelectOr", 0))->SelectOr(std::move(field), dir);
}

bool TqlView::SelectGe(std::string field, unsigned char dir) {
  return _Root(kDbErrMissingItem, Pos("TqlView::SelectGe", 0))->SelectGe(std::move(field), dir);
}

bool TqlView::SelectNe(std::string field, unsigned char dir) {
  return _Root(kDbErrMissingItem, Pos("TqlView::SelectNe", 0))->SelectNe(std::move(field), dir);
}

bool TqlView::GetGroupMode(std::string alias) {
  const KavErrPos pos = Pos("TqlView::GetGroupMode", 0);
  _Root(kDbErrNotInitialised, pos);
  // The root is checked first, then the alias is looked up with the same error position.
  return _Table(alias, pos)->GetGroupMode();
}

void TqlView::SetGroupMode(std::string alias, bool on) {
  const KavErrPos pos = Pos("TqlView::SetGroupMode", 0);
  _Root(kDbErrNotInitialised, pos);
  _Table(alias, pos)->SetGroupMode(on);
}

void TqlView::SetGroupModeAll(bool on) {
  TqlStoreTab* root = _Root(kDbErrNotInitialised, Pos("TqlView::SetGroupModeAll", 0));
  root->SetGroupModeTree(on);
  // Root and details are stepped to their first records after the mode changes; Open relies on
  // this.
  root->Step(DbDescription::kStepFirst, DbDescription::kStepFirst);
}

// ---- relation settings of one table ----

void TqlView::SetRelField(std::string table, std::string field, std::string value) {
  // Each relation setting goes to the one table TableByName returns, with that lookup's own
  // errors.
  TableByName(table)->SetRelField(std::move(field), std::move(value));
}

void TqlView::RemoveRelField(std::string table, std::string field) {
  TableByName(table)->RemoveRelField(std::move(field));
}

void TqlView::SetRelFilter(std::string table, const Pairs& pairs) {
  TableByName(table)->SetRelFilter(pairs);
}

TqlView::Pairs TqlView::GetRelFilter(std::string table) {
  return TableByName(table)->GetRelFilter();
}

void TqlView::SetRelFilterValue(std::string table, std::string field, std::string value) {
  TableByName(table)->SetRelFilterValue(field, value);
}

std::string TqlView::GetRelFilterValue(std::string table, std::string field) {
  return TableByName(table)->GetRelFilterValue(field);
}

void TqlView::RemoveRelFilter(std::string table, std::string field) {
  TableByName(table)->RemoveRelFilter(field);
}

void TqlView::ClearRelFilter(std::string table) { TableByName(table)->ClearRelFilter(); }

bool TqlView::IsRelField(std::string table, std::string field, bool own) {
  return TableByName(table)->IsRelField(field, own);
}

// ---- options of every table ----

void TqlView::SetTableOptions(const TqlTableOptions& options) {
  // The option calls do nothing without a root, whereas AddTableOption and DelTableOption raise
  // kDbErrNotInitialised.
  if (root_) root_->SetTableOptionsTree(options);
}

void TqlView::SaveTableOptions(OptionsMap& out) {
  if (root_) root_->GetTableOptionsTree(out);
}

void TqlView::RestoreTableOptions(const OptionsMap& options) {
  if (root_) root_->RestoreTableOptionsTree(options);
}

void TqlView::AddTableOption(tagTqlTableOption option) {
  _Root(kDbErrNotInitialised, Pos("TqlView::AddTableOption", 0))->AddTableOptionTree(option);
}

void TqlView::DelTableOption(tagTqlTableOption option) {
  _Root(kDbErrNotInitialised, Pos("TqlView::DelTableOption", 0))->DelTableOptionTree(option);
}

// ---- root bookmarks and cursors ----

void TqlView::CreateBookmark(std::string name) { GetRoot()->CreateBookmark(std::move(name)); }

void TqlView::DropBookmark(std::string name) { GetRoot()->DropBookmark(std::move(name)); }

bool TqlView::GotoBookmark(std::string name) {
  // Bookmarks and cursors belong to the root only; its details are stepped to their first records
  // after a jump.
  return GetRoot()->GotoBookmark(std::move(name), DbDescription::kStepFirst);
}

bool TqlView::GotoBookmarkAgain(std::string name) {
  return GetRoot()->GotoBookmarkAgain(std::move(name), DbDescription::kStepFirst);
}

bool TqlView::CreateCursor(std::string name, std::string index) {
  return GetRoot()->CreateCursor(std::move(name), std::move(index));
}

void TqlView::DropCursor(std::string name) { GetRoot()->DropCursor(std::move(name)); }

bool TqlView::GoCursor(std::string name, unsigned char direction) {
  return GetRoot()->GoCursor(std::move(name), direction, DbDescription::kStepFirst);
}

void TqlView::ClearBuffer() {
  // Does nothing without a root.
  if (root_) root_->ClearAll();
}

// ---- refused writes: records change only through the edit cycle ----

namespace {

[[noreturn]] void Refuse(const char* procedure) {
  // Always throws kDbLibFunctionUnavailable at the view's module position with no arguments. Being
  // [[noreturn]] lets the bool writes below end without a return.
  throw DbDescError(kDbLibFunctionUnavailable, KavErrPos(kTqlViewModule, procedure, 0), {});
}

}  // namespace

bool TqlView::AppendRow(std::string, const std::vector<std::string>&) {
  Refuse("TqlView::AppendRow");
}

bool TqlView::AppendRow(std::string, std::string, const std::vector<std::string>&) {
  Refuse("TqlView::AppendRow");
}

bool TqlView::UpdateRow(std::string, bool) { Refuse("TqlView::UpdateRow"); }

bool TqlView::UpdateRow(std::string, std::string, bool) { Refuse("TqlView::UpdateRow"); }

bool TqlView::DeleteRow(std::string, bool) { Refuse("TqlView::DeleteRow"); }

bool TqlView::DeleteRow(std::string, std::string, bool) { Refuse("TqlView::DeleteRow"); }
