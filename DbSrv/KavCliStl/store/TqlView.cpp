// The view's lifetime (initialising, copying, dropping), building its tree and sub-views, and
// looking up tables, sub-views and descriptions.
#include "TqlView.h"

#include <memory>

#include "DbText.h"

TqlView::TqlView() = default;

// A default-constructed view holds no description copies, so the Init called here cannot answer
// false, and its result is dropped.
TqlView::TqlView(const DbDescMap& map, const std::string& name) : TqlView() { Init(map, name); }

// Starts from the empty state so that _CopyFrom fills empty maps and the copy starts with lock key
// -1 and no edit.
TqlView::TqlView(const TqlView& other) : TqlView() { _CopyFrom(other); }

TqlView& TqlView::operator=(const TqlView& other) {
  if (this == &other) return *this;
  // The copy is built before anything here changes, so a copy that raises leaves this view as it
  // was.
  TqlView copy(other);
  // This view's own lock must not outlive the tree it was taken for.
  _ReleaseLock();
  // After the swap the old tree sits in copy, which its destructor drops on return; its lock key
  // is already -1, so that destructor unlocks nothing.
  _Swap(copy);
  return *this;
}

TqlView::~TqlView() {
  _ReleaseLock();
  _Clear();
}

bool TqlView::Init(const DbDescMap& map, std::string name) {
  // Init does not reset a view that was already filled. It only answers false, and root and name
  // stay as they are.
  if (!descriptions_.empty()) return false;
  lockKey_ = -1;
  opened_ = false;
  name_ = DbUpper(name);
  prefix_.clear();
  dirty_ = true;
  // The registry's entries in its index order: ascending name.
  for (const auto& [key, description] : map.Descriptions()) {
    // Each registry description is copied and filed under the copy's own name. When two entries
    // share that name, try_emplace keeps the first.
    auto copy = std::make_unique<DbDescription>(description);
    const std::string tablespace = copy->GetName();
    descriptions_.try_emplace(tablespace, std::move(copy));
  }
  return true;
}

void TqlView::_ReleaseLock() noexcept {
  // -1 is the value for no lock held.
  if (lockKey_ == -1) return;
  const int key = lockKey_;
  // The key is forgotten before the unlock is tried, so an unlock that raises is not tried again
  // later.
  lockKey_ = -1;
  try {
    // Without a root there is nothing to unlock on, and only the key is dropped.
    if (root_) root_->UnlockRecord(key);
  } catch (...) {
    // A view going away cannot report a server that refused the unlock.
  }
}

void TqlView::_Clear() noexcept {
  // The tables refer to the copies: the root (with its details) goes first, then the sub-views
  // whose roots the tree no longer holds, then the copies.
  root_.reset();
  views_.clear();
  descriptions_.clear();
  // The table list and alias map point into the tree just dropped, so they go with it, together
  // with the column caches.
  tables_.clear();
  aliases_.clear();
  _DropColumns();
  dirty_ = true;
}

void TqlView::_CopyFrom(const TqlView& other) {
  name_ = other.name_;
  prefix_ = other.prefix_;
  opened_ = other.opened_;
  // The caches are not copied, so dirty makes the next lookup rebuild them on this view's own
  // tree.
  dirty_ = true;
  // The lock and the edit belong to the view that began it.
  lockKey_ = -1;
  editing_ = false;
  // Each description is copied into its own object under the source's key, so tables built below
  // bind to this view's copies.
  for (const auto& [tablespace, description] : other.descriptions_) {
    auto copy = std::make_unique<DbDescription>();
    *copy = *description;
    descriptions_.try_emplace(tablespace, std::move(copy));
  }
  if (other.root_) {
    const TqlStoreTab& source = *other.root_;
    // The root is rebuilt on this view's copy of its description, looked up by name. A name with
    // no copy raises 2000 at the operator = position.
    root_ = std::make_unique<TqlStoreTab>(
        nullptr, _Description(source.GetDescName(), Pos("TqlView::operator =", 0)),
        source.GetName(), source.GetAlias(), true);
    root_->CopyFields(source);
    root_->CopyState(source);
    // Tablespace to raw copy pointer, so that CloneDetails can bind every cloned detail to this
    // view's copies and not to the source's.
    KaMap<std::string, DbDescription*> copies;
    for (const auto& [tablespace, description] : descriptions_)
      copies.Insert(tablespace, description.get());
    TqlStoreTab::CloneDetails(source, root_.get(), copies);
    root_->SetTableOptions(other.root_->GetTableOptions());
  }
  // Each sub-view is copied through the copy constructor, recursively, so it gets its own
  // description copies and tree.
  for (const auto& [name, view] : other.views_) {
    auto copy = std::make_unique<TqlView>(*view);
    TqlView* sub = copy.get();
    views_.emplace(name, std::move(copy));
    // The copied sub-view root still names the source's master table. It is re-pointed to the
    // table of the same alias in this tree when one is found.
    const TqlStoreTab* master = view->root_ ? view->root_->GetMaster() : nullptr;
    if (!master || !root_ || !sub->root_) continue;
    if (TqlStoreTab* mine = root_->FindTable(master->GetAlias(), "")) sub->root_->SetMaster(mine);
  }
}

// Member-wise swap of everything, caches included, so that the two views never share a cache that
// points into the other's tree.
void TqlView::_Swap(TqlView& other) noexcept {
  std::swap(name_, other.name_);
  std::swap(prefix_, other.prefix_);
  std::swap(root_, other.root_);
  std::swap(descriptions_, other.descriptions_);
  std::swap(savedOptions_, other.savedOptions_);
  std::swap(opened_, other.opened_);
  std::swap(editing_, other.editing_);
  std::swap(dirty_, other.dirty_);
  std::swap(lockKey_, other.lockKey_);
  std::swap(views_, other.views_);
  std::swap(columnMap_, other.columnMap_);
  std::swap(ambiguous_, other.ambiguous_);
  std::swap(columnMapBuilt_, other.columnMapBuilt_);
  std::swap(columns_, other.columns_);
  std::swap(columnsBuilt_, other.columnsBuilt_);
  std::swap(tables_, other.tables_);
  std::swap(aliases_, other.aliases_);
}

// ---- errors and lookups ----

void TqlView::_Raise(int code, const KavErrPos& pos, const StringVector& more) const {
  // The view's name always comes first. For example, view SALES raising 2002 with (ORD) reports
  // the arguments (SALES, ORD).
  StringVector args(name_);
  for (const std::string& arg : more) args << arg;
  throw DbDescError(code, pos, args);
}

TqlStoreTab* TqlView::_Root(int code, const KavErrPos& pos) const {
  // _Raise never returns, so get() is reached only when a root exists.
  if (!root_) _Raise(code, pos);
  return root_.get();
}

TqlStoreTab* TqlView::_Table(const std::string& alias, const KavErrPos& pos) const {
  // The lookup uses the view's prefix, so sub-view names apply.
  TqlStoreTab* table = root_ ? root_->FindTable(alias, prefix_) : nullptr;
  if (!table) _Raise(kDbErrTable, pos, StringVector(alias));
  return table;
}

DbDescription* TqlView::_Description(const std::string& tablespace, const KavErrPos& pos) const {
  // Keys are looked up upper-cased. The error carries the tablespace as the caller gave it,
  // without the view's name.
  auto it = descriptions_.find(DbUpper(tablespace));
  if (it == descriptions_.end()) throw DbDescError(kDbErrTablespace, pos, StringVector(tablespace));
  return it->second.get();
}

// ---- building the tree ----

void TqlView::AddTable(std::string alias, std::string tablespace, std::string table,
                       std::string detailField, std::string masterAlias, std::string masterField,
                       std::string keyName) {
  const KavErrPos pos = Pos("TqlView::AddTable", 0);
  // Once a root exists, every later table needs a master.
  if (root_ && masterAlias.empty()) _Raise(kDbErrTable, pos);
  if (alias.empty()) alias = table;
  if (keyName.empty()) keyName = detailField;
  tablespace = DbUpper(tablespace);
  if (!root_) {
    // The first table becomes the root, and detailField, masterAlias, masterField and keyName are
    // not used.
    root_ =
        std::make_unique<TqlStoreTab>(nullptr, _Description(tablespace, pos), table, alias, true);
    dirty_ = true;
    return;
  }
  // Master and alias lookups here use no prefix, unlike _Table.
  TqlStoreTab* master = root_->FindTable(masterAlias, "");
  if (!master) _Raise(kDbErrTable, pos, StringVector(masterAlias));
  // Aliases are unique over the whole tree.
  if (root_->FindTable(alias, "")) _Raise(kDbErrTable, pos, StringVector(alias));
  // Filed in its master, which owns it.
  auto* detail = new TqlStoreTab(master, _Description(tablespace, pos), table, alias, false);
  dirty_ = true;
  detail->AddRelation(masterField, detailField, keyName);
}

void TqlView::AddTable(std::string alias, std::string tablespace, std::string table,
                       std::string masterAlias, const Pairs& pairs, std::string keyName) {
  const KavErrPos pos = Pos("TqlView::AddTable", 1);
  if (!root_) _Raise(kDbErrNotInitialised, pos);
  if (masterAlias.empty()) _Raise(kDbErrTable, pos, StringVector(alias));
  if (pairs.empty()) _Raise(kDbErrField, pos, StringVector(alias));
  if (keyName.empty()) _Raise(kDbLibNoKey, pos, StringVector(alias));
  // The alias defaults only after the checks, so error arguments carry the alias as given, which
  // may be empty.
  if (alias.empty()) alias = table;
  TqlStoreTab* master = root_->FindTable(masterAlias, "");
  if (!master) _Raise(kDbErrTable, pos, StringVector(masterAlias));
  if (root_->FindTable(alias, "")) _Raise(kDbErrTable, pos, StringVector(alias));
  // Filed in its master, which owns it.
  auto* detail = new TqlStoreTab(master, _Description(tablespace, pos), table, alias, false);
  dirty_ = true;
  detail->SetRelations(pairs, keyName);
}

void TqlView::_HangView(const TqlView& view, TqlStoreTab* master, const std::string& viewName,
                        const Pairs& pairs, const std::string& keyName) {
  // The deep copy is made first. Renaming and relating touch only the copy, never the caller's
  // view.
  auto copy = std::make_unique<TqlView>(view);
  // Named before it is hung, so that the master checks the name the table will carry.
  copy->prefix_ = viewName;
  TqlStoreTab* root = copy->root_.get();
  // For example, viewName ADDR with a root alias CUST gives ADDRCUST.
  root->RenameAlias(viewName + root->GetAlias());
  root->SetRelations(pairs, keyName);
  root->SetMaster(master);
  // Callers have already checked that viewName is free.
  views_.emplace(viewName, std::move(copy));
  dirty_ = true;
}

bool TqlView::AddView(const TqlView& view, std::string detailField, std::string masterAlias,
                      std::string masterField, std::string keyName, std::string viewName,
                      bool mustBeNew) {
  const KavErrPos pos = Pos("TqlView::AddView", 0);
  if (viewName.empty()) viewName = view.name_;
  // Upper-cased so that FindView, which upper-cases too, finds it.
  viewName = DbUpper(viewName);
  if (!root_) _Raise(kDbErrNotInitialised, pos);
  if (!view.root_) throw DbDescError(kDbErrBadView, pos, {});
  if (!view.root_->IsAlias(detailField, true)) {
    StringVector more(view.root_->GetAlias());
    more << detailField;
    _Raise(kDbErrField, pos, more);
  }
  // The name check comes before the master checks, so a taken name answers false even when the
  // master alias is unknown.
  if (views_.count(viewName)) {
    if (mustBeNew) _Raise(kDbLibUniqueExists, pos, StringVector(viewName));
    return false;
  }
  // An empty master alias leaves master null and raises 2002 with an empty alias.
  TqlStoreTab* master = masterAlias.empty() ? nullptr : root_->FindTable(masterAlias, "");
  if (!master) _Raise(kDbErrTable, pos, StringVector(masterAlias));
  if (!master->IsAlias(masterField, true)) {
    StringVector more(masterAlias);
    more << masterField;
    _Raise(kDbErrField, pos, more);
  }
  if (keyName.empty()) keyName = detailField;
  _HangView(view, master, viewName, {{masterField, detailField}}, keyName);
  return true;
}

bool TqlView::AddView(const TqlView& view, std::string masterAlias, const Pairs& pairs,
                      std::string keyName, std::string viewName, bool mustBeNew) {
  const KavErrPos pos = Pos("TqlView::AddView", 1);
  if (!root_ || masterAlias.empty()) _Raise(kDbErrTable, pos, StringVector(masterAlias));
  if (pairs.empty()) _Raise(kDbErrField, pos);
  if (keyName.empty()) _Raise(kDbLibNoKey, pos);
  if (!view.root_) throw DbDescError(kDbErrBadView, pos, {});
  // Only one pair is taken, although the argument is a list.
  if (pairs.size() > 1) _Raise(kDbLibNoKey, pos);
  const auto& [masterField, detailField] = pairs.front();
  // The master field is checked on this view's root, not on the table of masterAlias.
  if (!root_->IsAlias(masterField, true)) _Raise(kDbErrField, pos, StringVector(masterField));
  if (!view.root_->IsAlias(detailField, true)) _Raise(kDbErrField, pos, StringVector(detailField));
  if (viewName.empty()) viewName = view.name_;
  viewName = DbUpper(viewName);
  if (views_.count(viewName)) {
    // Thrown directly, so the arguments lack the view's name.
    if (mustBeNew) throw DbDescError(kDbLibUniqueExists, pos, StringVector(viewName));
    return false;
  }
  TqlStoreTab* master = root_->FindTable(masterAlias, "");
  if (!master) throw DbDescError(kDbErrTable, pos, StringVector(masterAlias));
  _HangView(view, master, viewName, pairs, keyName);
  return true;
}

void TqlView::AddField(std::string alias, std::string field, char type, short length,
                       bool isUnsigned) {
  const KavErrPos pos = Pos("TqlView::AddField", 0);
  // Called only for its 2008. The alias lookup below raises 2002 when the alias is missing.
  _Root(kDbErrMissingItem, pos);
  _Table(alias, pos)->AddLocalField(std::move(field), type, length, isUnsigned);
}

// ---- looking things up ----

TqlStoreTab* TqlView::TableByName(std::string name, const KavErrPos* pos) {
  // The non-const form reuses the const lookup. The table found belongs to this non-const view's
  // tree.
  const TqlView& self = *this;
  return const_cast<TqlStoreTab*>(self.TableByName(std::move(name), pos));
}

const TqlStoreTab* TqlView::TableByName(std::string name, const KavErrPos* pos) const {
  // A caller's position is used for both possible errors.
  const KavErrPos at = pos ? *pos : Pos("TqlView::TableByName", 0);
  _Root(kDbErrNotInitialised, at);
  return _Table(name, at);
}

bool TqlView::HasTable(std::string alias) const {
  // Answers false without a root instead of raising.
  return root_ && root_->FindTable(alias, prefix_);
}

bool TqlView::HasField(std::string alias, std::string field) const {
  TqlStoreTab* table = root_ ? root_->FindTable(alias, prefix_) : nullptr;
  return table && table->IsAlias(field, true);
}

int TqlView::GetTableCount() const {
  int n = 0;
  // CountTables adds the tree's tables into n, which starts at zero.
  _Root(kDbErrNotInitialised, Pos("TqlView::GetTableCount", 0))->CountTables(n);
  return n;
}

TqlStoreTab* TqlView::TableByPos(unsigned index) {
  const TqlView& self = *this;
  return const_cast<TqlStoreTab*>(self.TableByPos(index));
}

const TqlStoreTab* TqlView::TableByPos(unsigned index) const {
  const KavErrPos pos = Pos("TqlView::TableByPos", 0);
  _Root(kDbErrNotInitialised, pos);
  // The table list is rebuilt first when the tree changed.
  _Tables();
  // For example, three tables and index 3 raise 2002 with (name, "3").
  if (index >= tables_.size()) {
    StringVector more;
    more << index;
    _Raise(kDbErrTable, pos, more);
  }
  return tables_[index];
}

std::string TqlView::AliasOfTable(std::string table, bool mustExist) const {
  _Tables();
  // The alias map is keyed by upper-cased table name.
  auto it = aliases_.find(DbUpper(table));
  if (it != aliases_.end()) return it->second;
  if (mustExist) _Raise(kDbErrBadAlias, Pos("TqlView::AliasOfTable", 0), StringVector(table));
  return {};
}

TqlView* TqlView::FindView(std::string name) {
  auto it = views_.find(DbUpper(name));
  return it == views_.end() ? nullptr : it->second.get();
}

TqlView& TqlView::ViewByName(std::string name) {
  TqlView* view = FindView(name);
  if (!view) throw DbDescError(kDbErrBadView, Pos("TqlView::ViewByName", 0), StringVector(name));
  return *view;
}

std::string TqlView::TablespaceById(int dbId) const {
  // A linear scan in key order, where the first copy with that database id wins.
  for (const auto& [tablespace, description] : descriptions_)
    if (description->GetDbId() == dbId) return tablespace;
  return {};
}

void TqlView::SetPrefix(std::string prefix) {
  prefix_ = DbUpper(prefix);
  // For example, prefix p is stored as P and root CUST becomes PCUST.
  if (root_) root_->RenameAlias(prefix_ + root_->GetAlias());
  dirty_ = true;
}

TqlStoreTab* TqlView::GetRoot() const {
  return _Root(kDbErrNotInitialised, Pos("TqlView::GetRoot", 0));
}

void TqlView::_Tables() const {
  // Any change to the tree drops the table list, the alias map and the column caches together.
  if (dirty_) {
    tables_.clear();
    aliases_.clear();
    _DropColumns();
    dirty_ = false;
  }
  if (!root_) return;
  // Each list is filled only when it is empty, so it is built once per change.
  if (tables_.empty()) root_->CollectTables(tables_);
  if (aliases_.empty()) root_->CollectTableNames(aliases_);
}
