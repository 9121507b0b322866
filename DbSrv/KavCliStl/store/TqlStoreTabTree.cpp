// The master-detail tree: structure, relations, filling details from their master, following
// the master's current record, clearing groups, the row walk and the walks over the tree.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DbText.h"
#include "TqlStoreTab.h"

namespace {

// Names are compared after DbUpper on both sides, so relation fields match whatever their case.
bool SameName(const std::string& a, const std::string& b) { return DbUpper(a) == DbUpper(b); }

// Puts a table's group mode flag back on every way out of the row walk.
class GroupModeGuard {
 public:
  // Remembers the mode the table had before forcing group mode on, so the destructor restores it
  // whether FetchTree returns normally or by an exception.
  GroupModeGuard(TqlStoreTab* table) : table_(table), kept_(table->GetGroupMode()) {
    table_->SetGroupMode(true);
  }
  // Not copyable: a copy would restore the flag a second time.
  GroupModeGuard(const GroupModeGuard&) = delete;
  GroupModeGuard& operator=(const GroupModeGuard&) = delete;
  ~GroupModeGuard() { table_->SetGroupMode(kept_); }

 private:
  TqlStoreTab* table_;
  bool kept_;
};

}  // namespace

// ---- structure ----

void TqlStoreTab::SetMaster(TqlStoreTab* master) {
  // The old master looks this table up under alias_, and the new one files it under the same
  // alias, because the empty alias passed to AddDetail falls back to alias_.
  if (master_) master_->RemoveDetail(alias_);
  master_ = master;
  if (master_) master_->AddDetail(this, "");
}

// A detail that is not a view root is also owned through ownedDetails_; view roots are only
// referred to, since they belong to their own view.
void TqlStoreTab::AddDetail(TqlStoreTab* detail, std::string alias) {
  if (alias.empty()) alias = detail->alias_;
  if (details_.count(alias))
    throw DbDescError(kDbErrDuplicateField, StorePos("TqlStoreTab::AddDetail", 147),
                      StringVector(alias));
  const bool owned = !detail->state_.viewRoot;
  // Reserving first means emplace_back cannot fail for room after the map holds the pointer, so
  // the map and the owned list stay in step.
  if (owned) ownedDetails_.reserve(ownedDetails_.size() + 1);  // nothing throws once it is filed
  details_[detail->alias_] = detail;
  if (owned) ownedDetails_.emplace_back(detail);
}

// An unknown alias throws before anything changes.
void TqlStoreTab::RemoveDetail(std::string alias) {
  auto it = details_.find(alias);
  if (it == details_.end())
    throw DbDescError(kDbErrBadAlias, StorePos("TqlStoreTab::RemoveDetail", 155),
                      StringVector(alias));
  const TqlStoreTab* detail = it->second;
  details_.erase(it);
  // The caller holds the detail from now on.
  auto owned = std::find_if(ownedDetails_.begin(), ownedDetails_.end(),
                            [&](const auto& mine) { return mine.get() == detail; });
  if (owned != ownedDetails_.end()) {
    // release() gives up ownership without deleting, so erasing the emptied unique_ptr leaves the
    // detail alive for whoever holds it now.
    static_cast<void>(owned->release());
    ownedDetails_.erase(owned);
  }
}

// Both names are checked before the map changes: an unknown old alias or a taken new one throws
// and leaves the entry where it was.
void TqlStoreTab::RenameDetail(std::string oldAlias, std::string newAlias) {
  auto it = details_.find(oldAlias);
  if (it == details_.end())
    throw DbDescError(kDbErrBadAlias, StorePos("TqlStoreTab::RenameDetail", 165),
                      StringVector(oldAlias));
  if (details_.count(newAlias))
    throw DbDescError(kDbErrDuplicateField, StorePos("TqlStoreTab::RenameDetail", 167),
                      StringVector(newAlias));
  TqlStoreTab* detail = it->second;
  details_.erase(it);
  details_[newAlias] = detail;
}

void TqlStoreTab::RenameAlias(std::string alias) {
  // The master's key follows the alias, so a later SetMaster, which removes by alias_, still finds
  // the entry.
  if (master_) master_->RenameDetail(alias_, alias);
  alias_ = std::move(alias);
}

// This table matches on prefix plus alias, both upper-cased, while its details are searched by the
// bare upper-cased alias. For example, prefix "v." and alias "a" match an alias_ of "V.A".
TqlStoreTab* TqlStoreTab::FindTable(std::string alias, std::string prefix) {
  alias = DbUpper(alias);
  prefix = DbUpper(prefix);
  if (alias_ == prefix + alias) return this;
  return FindTableInDetails(alias);
}

// The search is depth first in map order and skips view roots and everything below them, so it
// never enters another view's tree. It returns null when nothing matches.
TqlStoreTab* TqlStoreTab::FindTableInDetails(const std::string& alias) {
  for (auto& [name, detail] : details_) {
    if (detail->state_.viewRoot) continue;
    if (detail->alias_ == alias) return detail;
    if (TqlStoreTab* found = detail->FindTableInDetails(alias)) return found;
  }
  return nullptr;
}

// Both containers are swapped out before anything is destroyed, so this table is already empty
// while its details go. The local owned vector deletes the owned details when it leaves scope, and
// details that are not owned are only unlinked.
void TqlStoreTab::DeleteDetails() {
  DetailMap details;
  details.swap(details_);
  std::vector<std::unique_ptr<TqlStoreTab>> owned;
  owned.swap(ownedDetails_);
  for (auto& entry : details) {
    TqlStoreTab* detail = entry.second;
    const bool mine = std::any_of(owned.begin(), owned.end(),
                                  [&](const auto& table) { return table.get() == detail; });
    if (!mine) detail->master_ = nullptr;  // it belongs to its own view and outlives this table
  }
}

// Rebuilds source's detail tree below parent, depth first and without view roots. Each clone takes
// its description from descriptions under the source detail's description name.
void TqlStoreTab::CloneDetails(const TqlStoreTab& source, TqlStoreTab* parent,
                               KaMap<std::string, DbDescription*>& descriptions) {
  for (const auto& [alias, detail] : source.details_) {
    if (detail->state_.viewRoot) continue;
    DbDescription* description = descriptions[detail->GetDescName()];
    auto clone = std::make_unique<TqlStoreTab>(nullptr, description, detail->GetName(),
                                               detail->alias_, false);
    clone->CopyState(*detail);
    clone->CopyFields(*detail);
    // Children are cloned while the unique_ptr still holds the clone, so a throw here or from
    // AddDetail frees it.
    CloneDetails(*detail, clone.get(), descriptions);
    parent->AddDetail(clone.get(), "");
    // AddDetail has filed the clone in ownedDetails_ by now, since a cloned detail is never a view
    // root, so release leaves a single owner.
    TqlStoreTab* child = clone.release();  // the parent owns it now
    // master_ is set directly rather than through SetMaster, which would file the clone with the
    // parent a second time.
    child->master_ = parent;
  }
}

// An alias already in out, from this table or one collected earlier, throws a duplicate-field
// error with the owner's table name, alias_ and the alias. The field name stored in aliases_ is
// upper-cased in place on the way.
void TqlStoreTab::GetFldList(std::map<std::string, TqlFld*>& out) {
  for (auto& [alias, field] : aliases_) {
    auto filed = out.find(alias);
    if (filed != out.end()) {
      StringVector args;
      args << filed->second->GetTableName() << alias_ << alias;
      throw DbDescError(kDbErrDuplicateField, StorePos("TqlStoreTab::GetFldList", 2482), args);
    }
    field = DbUpper(field);
    out[alias] = &fields_[field];
  }
}

// Collects this table's aliases first and then those of every detail, view roots included. A
// repeated alias stops the walk and leaves out partly filled.
void TqlStoreTab::GetFldListTree(std::map<std::string, TqlFld*>& out) {
  GetFldList(out);
  for (auto& [alias, detail] : details_) detail->GetFldListTree(out);
}

// Once the base table accepts the alias, each direct detail rewrites the master side of its
// relation pairs, so its relations keep naming the field.
bool TqlStoreTab::SetAlias(std::string alias, std::string field) {
  if (!TqlTable::SetAlias(alias, field)) return false;
  for (auto& [name, detail] : details_) detail->RenameRelField(alias, field);
  return true;
}

// ---- relations ----

void TqlStoreTab::AddRelation(std::string masterField, std::string detailField,
                              std::string keyField) {
  // Pairs accumulate, but the key field is replaced on each call, so the last call's key is the
  // one searched by.
  state_.relPairs.emplace_back(std::move(masterField), std::move(detailField));
  state_.relKeyField = std::move(keyField);
}

void TqlStoreTab::SetRelations(const Pairs& pairs, std::string keyField) {
  state_.relPairs = pairs;
  state_.relKeyField = std::move(keyField);
}

// Only the master side of a pair is renamed; the detail side names this table's own field.
void TqlStoreTab::RenameRelField(const std::string& alias, const std::string& field) {
  for (auto& pair : state_.relPairs)
    if (pair.first == alias) pair.first = field;
}

// Fixed values written into every record of a group; setting a field twice keeps the later value.
void TqlStoreTab::SetRelField(std::string field, std::string value) {
  state_.relFields[std::move(field)] = std::move(value);
}

void TqlStoreTab::RemoveRelField(std::string field) { state_.relFields.erase(field); }

// A linear search that returns the first entry for the field; relFilter keeps its entries in the
// order they were set.
TqlStoreTab::Pairs::const_iterator TqlStoreTab::FindRelFilter(const std::string& field) const {
  for (auto it = state_.relFilter.begin(); it != state_.relFilter.end(); ++it)
    if (it->first == field) return it;
  return state_.relFilter.end();
}

// An unset filter and a filter set to the empty text read alike here.
std::string TqlStoreTab::GetRelFilterValue(const std::string& field) const {
  auto it = FindRelFilter(field);
  return it == state_.relFilter.end() ? std::string() : it->second;
}

// Keeps one entry per field: an existing entry is overwritten in place, and a new one is appended
// at the end.
void TqlStoreTab::SetRelFilterValue(const std::string& field, const std::string& value) {
  for (auto& pair : state_.relFilter) {
    if (pair.first == field) {
      pair.second = value;
      return;
    }
  }
  state_.relFilter.emplace_back(field, value);
}

void TqlStoreTab::RemoveRelFilter(const std::string& field) {
  auto it = FindRelFilter(field);
  if (it != state_.relFilter.end()) state_.relFilter.erase(it);
}

// Matches either side of any own pair. With own false it also asks each master up the chain, so a
// field related anywhere above counts.
bool TqlStoreTab::IsRelField(const std::string& name, bool own) const {
  for (const auto& [masterField, detailField] : state_.relPairs)
    if (SameName(masterField, name) || SameName(detailField, name)) return true;
  return !own && master_ && master_->IsRelField(name, false);
}

// Copies each related master field, as text, from the master's work buffer into this table's
// buffer. Without a master it does nothing.
void TqlStoreTab::FillRelFields() {
  if (!master_) return;
  for (const auto& [masterField, detailField] : state_.relPairs)
    (*this)[detailField] = static_cast<std::string>((*master_)[masterField]);
  // The same rule as the refill's, so that a record written here is found by the next refill.
  for (const auto& [field, value] : state_.relFields)
    if (!IsRelField(field, true)) (*this)[field] = value;
}

// ---- collecting the master's values ----

void TqlStoreTab::_CollectColumn(const std::string& field, std::vector<std::string>& values,
                                 std::vector<int>* ids) {
  // Reads one field from every record image in store order and appends its text, and the record id
  // when ids is given, so values[i] and ids[i] describe the same master record.
  _ImageField column = _FieldOfImages(field);
  const TqlRecList& entries = state_.store.Entries();
  values.reserve(values.size() + entries.size());
  for (const TqlRecEntry* entry : entries) {
    _Load(column, entry);
    values.push_back(static_cast<std::string>(column.value));
    if (ids) ids->push_back(entry->id);
  }
}

// values[...] creates an empty column for every relation and fixed field first. Ids come only with
// the first pair, whose count becomes n. For example, three master records, the pair ID→ORDER_ID
// and the fixed STATUS="A" give three ORDER_ID texts, three ids, three copies of "A", and a return
// of 3.
int TqlStoreTab::_GatherMasterValues(RelValues& values, std::vector<int>& ids) {
  for (const auto& pair : state_.relPairs) values[pair.second];
  for (const auto& [field, value] : state_.relFields) values[field];
  size_t n = 1;
  for (size_t i = 0; i < state_.relPairs.size(); ++i) {
    const auto& [masterField, detailField] = state_.relPairs[i];
    master_->_CollectColumn(masterField, values[detailField], i == 0 ? &ids : nullptr);
    if (i == 0) n = ids.size();
  }
  for (const auto& [field, value] : state_.relFields)
    values[field].insert(values[field].end(), n, value);
  return static_cast<int>(n);
}

// at() throws std::out_of_range for a missing column or a row past its end. Fixed values go only
// to fields that no own pair writes, so a pair's value is never overwritten.
void TqlStoreTab::_SetKeyFromValues(const RelValues& values, size_t i) {
  for (const auto& pair : state_.relPairs) (*this)[pair.second] = values.at(pair.second).at(i);
  for (const auto& [field, value] : state_.relFields)
    if (!IsRelField(field, true)) (*this)[field] = value;
}

// Every filter entry must hold for the work buffer, and an empty filter passes everything. Text
// fields are equal when DbFoldCompare returns 0.
bool TqlStoreTab::_PassesFilter() {
  for (const auto& [field, value] : state_.relFilter) {
    TqlFld& column = (*this)[field];
    // A number field holds the value when it holds the number the value becomes once written
    // there: the texts of two doubles can be alike in their 16 digits.
    const FIELD_ENTRY_S entry = column.GetFieldEntry();
    const std::string name = column.GetFldName();
    double stored = 0;
    // The wanted text is converted into a zeroed scratch buffer through Str2Tql and read back by
    // the same FieldNumber. A text like "1.10" then equals a stored 1.1, where a text compare
    // would fail.
    if (DbDescription::FieldNumber(
            entry, desc_->RecBuffer(name_) + desc_->GetFldOffset(name_, name), stored)) {
      uint8_t bytes[sizeof(double)] = {};
      desc_->Str2Tql(value, entry, bytes, desc_->GetFieldNumber(name_, DbUpper(name)));
      double wanted = 0;
      DbDescription::FieldNumber(entry, bytes, wanted);
      if (stored != wanted) return false;
      continue;
    }
    const std::string text = static_cast<std::string>(column);
    if (DbFoldCompare(text.c_str(), value.c_str()) != 0) return false;
  }
  return true;
}

// ---- filling ----

void TqlStoreTab::RefillDetails() {
  // The refill runs top down: each detail reads its master's store, so it must be refilled after
  // the master's store is new.
  if (master_) RefillFromMaster();
  for (auto& [alias, detail] : details_) detail->RefillDetails();
}

void TqlStoreTab::RefillFromMaster() {
  Validate(StorePos("TqlStoreTab::RefillFromMaster", __LINE__));
  // The store is emptied even when there is no relation, so a table without one ends empty.
  ClearStore();
  if (!master_ || state_.relPairs.empty())
    return;  // without a relation there is no group to file into
  RelValues values;
  std::vector<int> ids;
  const int n = _GatherMasterValues(values, ids);
  // The one-search path is tried only for two or more masters when the description supports it. It
  // returns false only before filing any record, so the per-master Select loop starts on an empty
  // store and files each hit under that master's id.
  if (n < 2 || !desc_->HasSelectOrList() || !_RefillInOneSearch(values, ids)) {
    for (int i = 0; i < n; ++i) {
      _SetKeyFromValues(values, static_cast<size_t>(i));
      if (TqlTable::Select(state_.relKeyField, DbDescription::kStepBeforeFirst))
        _AddSelected(ids[static_cast<size_t>(i)], true);
    }
  }
  // Leaves no key values from the last search in the work buffer.
  TqlTable::ClearRecBuffer();
}

namespace {

// Where the bytes of one component of a key lie in an image, and how the engine compares them.
struct KeyPart {
  // Byte offset of the component in a record image.
  int offset;
  // Width of the component in bytes; it is never zero or negative here, because _RefillInOneSearch
  // gives up before building such a part.
  int width;
  FIELD_ENTRY_S entry;
};

// The key value of an image as bytes that are equal exactly when the engine takes the two keys
// for equal: a text up to its first zero byte, a number by its value.
void KeyOfImage(const std::vector<KeyPart>& parts, const uint8_t* image, std::string& out) {
  // A text contributes its bytes followed by a zero separator, so "AB"+"C" and "A"+"BC" stay
  // distinct. A number contributes the bytes of its double.
  out.clear();
  for (const KeyPart& part : parts) {
    const uint8_t* p = image + part.offset;
    if (part.entry.type == kFldText) {
      const void* end = std::memchr(p, 0, static_cast<size_t>(part.width));
      const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - p)
                           : static_cast<size_t>(part.width);
      out.append(reinterpret_cast<const char*>(p), n);
      out.push_back('\0');
      continue;
    }
    double value = 0;
    DbDescription::FieldNumber(part.entry, p, value);
    if (value == 0) value = 0;  // -0 and 0 are one key
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
}

}  // namespace

bool TqlStoreTab::_RefillInOneSearch(const RelValues& values, const std::vector<int>& ids) {
  // One search over every distinct key value gives, key after key in the order asked, the records
  // that a search per master record would give; each master record takes the run of its key.
  std::vector<std::string> names;
  // Any key component with no positive width sends the refill back to the per-master search before
  // anything reaches the engine.
  FieldsInKey(state_.relKeyField, names);
  std::vector<KeyPart> parts;
  for (const std::string& name : names) {
    const FIELD_ENTRY_S entry = desc_->GetFldEntry(name_, DbUpper(name));
    const int width = DbDescription::FieldWidth(entry);
    if (width <= 0) return false;
    parts.push_back({desc_->GetFldOffset(name_, name), width, entry});
  }
  const size_t n = ids.size();
  const size_t length = static_cast<size_t>(recLen_);
  // Maps key bytes to the index in which the key was first seen. keys points at the map's own key
  // strings, which stay put across rehashing.
  std::unordered_map<std::string, size_t> distinct;
  distinct.reserve(n);
  std::vector<const std::string*> keys;  // in the order asked
  // Masters with keys A, B, A give keys [A, B], keyOf [0, 1, 0], and two images in keyRows.
  std::vector<size_t> keyOf(n);
  std::vector<uint8_t> keyRows;  // the work buffer of each distinct key, as the search's rows
  keyRows.reserve(n * length);
  std::string key;
  for (size_t i = 0; i < n; ++i) {
    _SetKeyFromValues(values, i);
    const uint8_t* image = desc_->RecBuffer(name_);
    KeyOfImage(parts, image, key);
    auto [it, added] = distinct.try_emplace(key, keys.size());
    if (added) {
      keys.push_back(&it->first);
      // One whole work-buffer image of recLen_ bytes is kept per distinct key.
      keyRows.insert(keyRows.end(), image, image + length);
    }
    keyOf[i] = it->second;
  }
  desc_->GiveRows(name_, std::move(keyRows));
  // When SelectOr finds nothing, no master gets a record and the store stays empty.
  if (!TqlTable::SelectOr(state_.relKeyField, DbDescription::kStepBeforeFirst))
    return true;  // nothing for any of them
  int count = 0;
  const uint8_t* rows = desc_->RowsOf(name_, &count);
  std::vector<std::pair<size_t, size_t>> runOf(keys.size());
  size_t r = 0;
  // The result rows are walked once, and each key's run is the contiguous rows whose key bytes
  // equal it. For example, keys [A, B] and rows A, A, B give the runs [0,2) and [2,3), with r
  // ending at count. A key without rows gets an empty run.
  for (size_t k = 0; k < keys.size(); ++k) {
    runOf[k].first = r;
    for (; r < static_cast<size_t>(count); ++r) {
      KeyOfImage(parts, rows + r * length, key);
      if (key != *keys[k]) break;
    }
    runOf[k].second = r;
  }
  // A record that no key claims: the engine compared otherwise; search per master record.
  if (r != static_cast<size_t>(count)) return false;
  // Each key asked once and no filter: the engine's rows become the store as they lie.
  if (keys.size() == n && state_.relFilter.empty()) {
    TqlRecCache::Runs runs;
    runs.reserve(n);
    for (size_t i = 0; i < n; ++i)
      runs.emplace_back(ids[i], runOf[keyOf[i]].second - runOf[keyOf[i]].first);
    state_.store.AddRows(desc_->TakeRows(name_), runs);
    return true;
  }
  // Each master copies its key's run, so a key shared by two masters files its rows under both.
  // With a filter, each row is loaded into the work buffer and tested first.
  for (size_t i = 0; i < n; ++i) {
    for (size_t at = runOf[keyOf[i]].first; at < runOf[keyOf[i]].second; ++at) {
      const uint8_t* row = rows + at * length;
      if (!state_.relFilter.empty()) {
        desc_->SetRecBuffer(row, name_);
        if (!_PassesFilter()) continue;
      }
      state_.store.Add(ids[i], row);
    }
  }
  return true;
}

// The master's work buffer must hold the record whose id is masterId, because FillRelFields reads
// its fields. The old group and its details' groups go before the new search.
bool TqlStoreTab::RefillGroup(int masterId) {
  ClearGroup(masterId, true, true);
  FillRelFields();
  // Nothing found leaves the group removed and the details untouched below it.
  if (!TqlTable::Select(state_.relKeyField, DbDescription::kStepBeforeFirst)) return false;
  // Filtered as the full refill is, so a re-read group holds the same kind of records.
  _AddSelected(masterId, true);
  bool result = true;
  if (TqlRecGroup* group = state_.store.FindGroup(masterId)) {
    for (const TqlRecEntry* entry : group->entries) {
      _SetRecBuffer(entry);
      // Each new record is loaded before its details refill, since their relation fields come from
      // this buffer.
      for (auto& [alias, detail] : details_) result = detail->RefillGroup(entry->id);
    }
  }
  return result;
}

void TqlStoreTab::SyncDetails() {
  Validate(StorePos("TqlStoreTab::SyncDetails", __LINE__));
  TqlTable::ClearBuffer();
  // Emptied as the other refill does: filling twice must not double the groups.
  ClearStore();
  if (!master_ || state_.relPairs.empty()) return;
  RelValues values;
  std::vector<int> ids;
  const int n = _GatherMasterValues(values, ids);
  std::vector<std::string> keyNames;
  // A compound key is split into its fields; otherwise the key field alone is compared.
  if (IsCompoundKey(state_.relKeyField))
    FieldsInKey(state_.relKeyField, keyNames);
  else
    keyNames.push_back(state_.relKeyField);
  // Exact texts, as the engine matches keys: a value asked by several masters is searched once
  // and every found record goes to each of them, however often the server returns the value.
  std::map<std::vector<std::string>, std::vector<int>> masters;
  std::vector<std::string> key;
  for (int i = 0; i < n; ++i) {
    _SetKeyFromValues(values, static_cast<size_t>(i));
    GetFieldValues(keyNames, key);
    auto [it, added] = masters.try_emplace(key);
    it->second.push_back(ids[static_cast<size_t>(i)]);
    // AppendBuffer runs once per distinct key text, so the search carries each value once.
    if (added) TqlTable::AppendBuffer();
  }
  // Without masters there is no search.
  if (!masters.empty() && TqlTable::SelectOr(state_.relKeyField, DbDescription::kStepBeforeFirst)) {
    while (TqlTable::Fetch()) {
      // The filter is applied before matching, and a fetched record whose key texts no master
      // asked for is dropped.
      if (!_PassesFilter()) continue;
      GetFieldValues(keyNames, key);
      auto it = masters.find(key);
      if (it == masters.end()) continue;
      for (int master : it->second) _AddFromBuffer(master);
    }
  }
  TqlTable::ClearRecBuffer();
}

// ---- following the master ----

bool TqlStoreTab::SetChilds(unsigned char dir, int masterId) {
  // Only kStepFirst and kStepBeforeFirst are accepted. Each group-mode detail is pointed at
  // masterId's group before its first record and stepped, while other details keep their position.
  if (dir != DbDescription::kStepFirst && dir != DbDescription::kStepBeforeFirst)
    _Raise(kDbErrDirection, "TqlStoreTab::SetChilds", 1076);
  for (auto& [alias, detail] : details_) {
    if (!detail->state_.groupMode) continue;
    detail->state_.groupKey = masterId;
    detail->state_.groupPos = -1;
    detail->Step(dir, dir);
  }
  return true;
}

// ---- clearing groups ----

void TqlStoreTab::ClearGroup(int masterId, bool remove, bool details) {
  // Nothing happens outside group mode or when masterId has no group.
  if (!state_.groupMode) return;
  TqlRecGroup* group = state_.store.FindGroup(masterId);
  if (!group) return;
  FClearByThisBuffer(group->entries, remove, details);
  if (remove) state_.store.Groups().erase(masterId);
}

// When details is true, each entry's detail groups are removed recursively before the entry
// itself, so the deepest records go first.
void TqlStoreTab::FClearByThisBuffer(TqlRecList& list, bool remove, bool details) {
  // Records must not leave while their detail records stay.
  if (remove && !details) _Raise(kDbErrNotAllowed, "TqlStoreTab::FClearByThisBuffer", 257);
  if (details)
    for (const TqlRecEntry* entry : list) ClearDetailGroups(entry->id);
  // Copied: the list may be the group the entries leave.
  if (remove && !list.empty())
    _RemoveEntries(std::vector<TqlRecEntry*>(list.begin(), list.end()), false);
}

void TqlStoreTab::ClearDetailGroups(int entryId) {
  for (auto& [alias, detail] : details_) detail->ClearGroup(entryId, true, true);
}

// Does nothing when the active list is missing or its position is -1 or past the end.
void TqlStoreTab::ClearCurrentDetails() {
  int* position;
  TqlRecList* list = _List(&position);
  if (list && *position >= 0 && *position < static_cast<int>(list->size()))
    ClearDetailGroups((*list)[static_cast<size_t>(*position)]->id);
}

// ---- the row walk ----

void TqlStoreTab::FetchTree(int masterId, bool* done) {
  GroupModeGuard guard(this);
  if (state_.groupKey != masterId) {
    state_.groupKey = masterId;
    state_.groupPos = -1;
  }
  TqlRecGroup* group = state_.store.FindGroup(masterId);
  if (!group) {
    *done = false;
    return;
  }
  if (state_.groupPos == -1) {
    *done = FetchInGroup(group->entries);
    return;
  }
  // The details under the current record turn like the digits of a counter: the first detail that
  // still yields a row ends the call. An exhausted detail goes back to its first record, and only
  // when all are spent does this table move on.
  const int current = group->entries[static_cast<size_t>(state_.groupPos)]->id;
  *done = false;
  for (auto& [alias, detail] : details_) {
    detail->FetchTree(current, done);
    if (*done) return;
    detail->Step(DbDescription::kStepFirst, DbDescription::kStepFirst);
  }
  *done = FetchInGroup(group->entries);
}

// The list argument is not read, since Fetch moves through the active list. Every detail is asked
// for the new record, even after one has failed, so each detail's cursor is set for it. Fetch
// running out returns false.
bool TqlStoreTab::FetchInGroup(TqlRecList&) {
  const bool keepLonely = HasTableOption(ttoKeepLonelyMasters);
  for (;;) {
    if (!Fetch()) return false;
    int* position;
    TqlRecList* list = _List(&position);
    const int current = (*list)[static_cast<size_t>(*position)]->id;
    // A row needs a record of every detail, whatever their order; option 4 keeps it anyway.
    bool every = true;
    for (auto& [alias, detail] : details_) {
      bool produced = false;
      detail->FetchTree(current, &produced);
      every = every && produced;
    }
    if (every || keepLonely) return true;
  }
}

// ---- walks over the tree ----

void TqlStoreTab::AddTableOptionTree(tagTqlTableOption option) {
  // The option reaches every table below, view roots included.
  AddTableOption(option);
  for (auto& [alias, detail] : details_) detail->AddTableOptionTree(option);
}

void TqlStoreTab::DelTableOptionTree(tagTqlTableOption option) {
  DelTableOption(option);
  for (auto& [alias, detail] : details_) detail->DelTableOptionTree(option);
}

void TqlStoreTab::SetTableOptionsTree(const TqlTableOptions& options) {
  SetTableOptions(options);
  for (auto& [alias, detail] : details_) detail->SetTableOptionsTree(options);
}

// Entries are keyed by alias_, so a later table with the same alias overwrites an earlier one.
void TqlStoreTab::GetTableOptionsTree(std::map<std::string, TqlTableOptions>& out) {
  out[alias_] = GetTableOptions();
  for (auto& [alias, detail] : details_) detail->GetTableOptionsTree(out);
}

// A table whose alias is not in options keeps its own options.
void TqlStoreTab::RestoreTableOptionsTree(const std::map<std::string, TqlTableOptions>& options) {
  auto it = options.find(alias_);
  if (it != options.end()) SetTableOptions(it->second);
  for (auto& [alias, detail] : details_) detail->RestoreTableOptionsTree(options);
}

void TqlStoreTab::SetGroupModeTree(bool on) {
  SetGroupMode(on);
  for (auto& [alias, detail] : details_) detail->SetGroupModeTree(on);
}

// Adds this table and every descendant to n, view roots included, without resetting n.
void TqlStoreTab::CountTables(int& n) {
  ++n;
  for (auto& [alias, detail] : details_) detail->CountTables(n);
}

void TqlStoreTab::CollectTables(std::vector<TqlStoreTab*>& out) {
  out.push_back(this);
  for (auto& [alias, detail] : details_) detail->CollectTables(out);
}

TqlStoreTab::Position TqlStoreTab::GetPosition() {
  return {state_.storePos, state_.groupPos, state_.groupMode};
}

// groupMode is set first so Step moves in the right list. Only the active position is stepped,
// which loads the work buffer, and the other is written back directly.
void TqlStoreTab::SetPosition(const Position& position) {
  state_.groupMode = position.groupMode;
  if (state_.groupMode) {
    Step(position.groupPos, DbDescription::kStepBeforeFirst);
    state_.storePos = position.storePos;
  } else {
    Step(position.storePos, DbDescription::kStepBeforeFirst);
    state_.groupPos = position.groupPos;
  }
}

// Uses the same alias keys as SavePositions and RestorePositions.
void TqlStoreTab::SavePositions(std::map<std::string, Position>& out) {
  out[alias_] = GetPosition();
  for (auto& [alias, detail] : details_) detail->SavePositions(out);
}

void TqlStoreTab::RestorePositions(const std::map<std::string, Position>& positions) {
  auto it = positions.find(alias_);
  if (it != positions.end()) SetPosition(it->second);
  for (auto& [alias, detail] : details_) detail->RestorePositions(positions);
}

// Unlike the option walks, the field walks below skip view roots and their subtrees.
void TqlStoreTab::GetFieldNamesTree(std::vector<std::string>& out) {
  out.insert(out.end(), fieldNames_.begin(), fieldNames_.end());
  for (auto& [alias, detail] : details_)
    if (!detail->state_.viewRoot) detail->GetFieldNamesTree(out);
}

void TqlStoreTab::GetFieldEntriesTree(std::vector<FIELD_ENTRY_S>& out) {
  std::vector<FIELD_ENTRY_S> entries;
  GetFieldEntries(entries);
  out.insert(out.end(), entries.begin(), entries.end());
  for (auto& [alias, detail] : details_)
    if (!detail->state_.viewRoot) detail->GetFieldEntriesTree(out);
}

void TqlStoreTab::GetFldCountTree(int& n) {
  n += GetFldCount();
  for (auto& [alias, detail] : details_)
    if (!detail->state_.viewRoot) detail->GetFldCountTree(n);
}

void TqlStoreTab::GetAliasesTree(KaMap<std::string, std::string>& out) {
  GetAliases(out);
  for (auto& [alias, detail] : details_)
    if (!detail->state_.viewRoot) detail->GetAliasesTree(out);
}

// emplace keeps the first alias seen for a table name.
void TqlStoreTab::CollectTableNames(std::map<std::string, std::string>& out) {
  out.emplace(name_, alias_);
  for (auto& [alias, detail] : details_)
    if (!detail->state_.viewRoot) detail->CollectTableNames(out);
}

// Stops at the first changed table, depth first.
bool TqlStoreTab::IsChangedTree() {
  if (changed_) return true;
  for (auto& [alias, detail] : details_)
    if (detail->IsChangedTree()) return true;
  return false;
}

void TqlStoreTab::SetChangedTree(bool changed) {
  changed_ = changed;
  for (auto& [alias, detail] : details_) detail->SetChangedTree(changed);
}

// Unlike GetFldList, this checks for no duplicates and uses the field names as they are stored.
void TqlStoreTab::CollectFields(std::vector<TqlFld*>& out) {
  for (const auto& [alias, field] : aliases_) out.push_back(&fields_[field]);
}

void TqlStoreTab::CollectFieldsTree(std::vector<TqlFld*>& out) {
  CollectFields(out);
  for (auto& [alias, detail] : details_) detail->CollectFieldsTree(out);
}
