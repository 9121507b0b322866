// The table's operations on rows already fetched, key and value questions, counts, next ids and
// aliases.
#include "DbText.h"
#include "TqlTable.h"

// ---- rows already fetched ----

int TqlTable::Size() { return Validate(Pos("TqlTable::Size", 744))->Size(name_); }

bool TqlTable::IsEmpty() { return Size() == 0; }

void TqlTable::OrderBy(std::string field, bool descending, bool) {
  const std::string name = _Lookup(field);
  Validate(Pos("TqlTable::OrderBy", 691))->OrderBy(name_, name, descending);
}

std::string TqlTable::Order() { return Validate(Pos("TqlTable::Order", 698))->Order(name_); }

bool TqlTable::Locate(std::string field, std::string value, int start) {
  const std::string name = _Lookup(field);
  return Validate(Pos("TqlTable::Locate", 363))->Locate(name_, name, value, start);
}

int TqlTable::LocatePos(std::string field, std::string value, int start) {
  const std::string name = _Lookup(field);
  return Validate(Pos("TqlTable::LocatePos", 379))->LocatePos(name_, name, value, start);
}

// Each field is resolved in order, and one unknown name throws kDbErrField before the engine is
// called. Values pass unchanged.
bool TqlTable::Locate(const FieldValuePairs& pairs, int start) {
  FieldValuePairs resolved;
  resolved.reserve(pairs.size());
  for (const auto& [field, value] : pairs) resolved.emplace_back(_Lookup(field), value);
  return Validate(Pos("TqlTable::Locate", 372))->Locate(name_, resolved, start);
}

int TqlTable::LocatePos(const FieldValuePairs& pairs, int start) {
  FieldValuePairs resolved;
  resolved.reserve(pairs.size());
  for (const auto& [field, value] : pairs) resolved.emplace_back(_Lookup(field), value);
  return Validate(Pos("TqlTable::LocatePos", 388))->LocatePos(name_, resolved, start);
}

bool TqlTable::Drop(int position) {
  return Validate(Pos("TqlTable::Drop", 402))->Drop(name_, position);
}

int TqlTable::LocateAndDrop(std::string field, std::string value, int start) {
  const std::string name = _Lookup(field);
  return Validate(Pos("TqlTable::LocateAndDrop", 409))->LocateAndDrop(name_, name, value, start);
}

void TqlTable::LocateAndDropAll(std::string field, std::string value, int start) {
  const std::string name = _Lookup(field);
  Validate(Pos("TqlTable::LocateAndDropAll", 416))->LocateAndDropAll(name_, name, value, start);
}

// ---- keys and values ----

bool TqlTable::IsCompoundKey(std::string field) {
  const std::string name = _Resolve(field);
  return Validate(Pos("TqlTable::IsCompoundKey", 705))->IsCompoundKey(name_, name);
}

bool TqlTable::InCompoundKey(std::string keyField, std::string component) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::InCompoundKey", 712))->InCompoundKey(name_, key, component);
}

void TqlTable::FieldsInKey(std::string keyField, std::vector<std::string>& out) {
  const std::string key = _Resolve(keyField);
  Validate(Pos("TqlTable::FieldsInKey", 719))->FieldsInKey(name_, key, out);
  // The engine's names are mapped back to aliases; a field without one throws kDbErrField with the
  // table's name.
  for (std::string& name : out) name = AliasByName(name, true);
}

void TqlTable::GetCompoundKeyFldNames(std::string keyField, std::vector<std::string>& out) {
  const std::string key = _Resolve(keyField);
  Validate(Pos("TqlTable::GetCompoundKeyFldNames", 736))->GetCompoundKeyFldNames(name_, key, out);
  for (std::string& name : out) name = AliasByName(name, true);
}

void TqlTable::GetFieldValues(const std::vector<std::string>& fields,
                              std::vector<std::string>& values) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  // Every name must be a known field or alias; the engine reads the values for the resolved names.
  for (const std::string& field : fields) names.push_back(_Lookup(field));
  Validate(Pos("TqlTable::GetFieldValues", 729))->GetFieldValues(name_, names, values);
}

// ---- counts and ids ----

void TqlTable::SetNextIdKey(std::string key) { nextIdKey_ = std::move(key); }

// Uses nextIdKey_, not the table: by default the key the constructor built, otherwise the one
// SetNextIdKey stored.
int32_t TqlTable::GetNextId() {
  return Validate(Pos("TqlTable::GetNextId", 809))->GetNextId(nextIdKey_);
}

int32_t TqlTable::GetRecCount() {
  return Validate(Pos("TqlTable::GetRecCount", 816))->GetRecCount(name_);
}

// ---- aliases ----

bool TqlTable::SetAlias(std::string alias, std::string field) {
  // Both are upper-cased, so SetAlias("cid", "CUST_ID") and SetAlias("CID", "cust_id") are the
  // same call.
  alias = DbUpper(alias);
  field = DbUpper(field);
  if (alias == field) return true;
  auto taken = aliases_.find(alias);
  if (taken != aliases_.end()) {
    // Re-setting an existing mapping is accepted; an alias that already points at another field is
    // not.
    if (taken->second == field) return true;
    throw DbDescError(kDbErrBadAlias, Pos("TqlTable::SetAlias", 837), StringVector(alias));
  }
  // The field is looked up as an alias key, which exists only while the field still carries its
  // own name. With field ID, SetAlias("NUM", "ID") replaces ID→ID by NUM→ID; after that,
  // SetAlias("KEY", "ID") throws kDbErrField.
  auto entry = aliases_.find(field);
  if (entry == aliases_.end()) {
    throw DbDescError(kDbErrField, Pos("TqlTable::SetAlias", 841), StringVector(field));
  }
  aliases_.erase(entry);
  const bool inserted = aliases_.Insert(alias, field);
  changed_ = true;
  return inserted;
}

// Pairs are (alias, field). The loop stops after the first false, and a throw leaves the aliases
// set before it in place.
bool TqlTable::SetAliases(const FieldValuePairs& pairs) {
  bool result = true;
  for (const auto& [alias, field] : pairs) {
    if (!result) break;
    result = SetAlias(alias, field);
  }
  return result;
}

std::string TqlTable::AliasByName(std::string field, bool mustExist) {
  field = DbUpper(field);
  // A linear scan that returns the first alias in map order whose target is the upper-cased field.
  for (const auto& [alias, target] : aliases_) {
    if (target == field) return alias;
  }
  // Empty when the field has no alias and mustExist is false.
  if (!mustExist) return std::string();
  StringVector args;
  args << name_ << field;
  throw DbDescError(kDbErrField, Pos("TqlTable::AliasByName", 873), args);
}

void TqlTable::GetAliases(KaMap<std::string, std::string>& out) {
  // Inverts aliases_ into out as field to alias; out is added to, not cleared.
  for (const auto& [alias, field] : aliases_) out.Insert(field, alias);
}

short TqlTable::GetFldPos(std::string field) {
  field = DbUpper(field);
  auto alias = aliases_.find(field);
  if (alias == aliases_.end()) {
    throw DbDescError(kDbErrField, Pos("TqlTable::GetFldPos", 950), StringVector(field));
  }
  short position = 0;
  // The position is the zero-based index of the alias's field in fields_'s iteration order: fields
  // A, B, C with alias X on B give 1.
  for (const auto& entry : fields_) {
    if (entry.first == alias->second) return position;
    ++position;
  }
  // Reached when the alias targets a name missing from fields_; the error then names that target.
  throw DbDescError(kDbErrField, Pos("TqlTable::GetFldPos", 946), StringVector(alias->second));
}
