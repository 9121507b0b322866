// Construction, field lookup and the forwarders of navigation, keys, find, select, aggregates and
// writing. The line numbers of the error positions are the table class's fixed ones.
#include "TqlTable.h"

#include "DbText.h"

TqlTable::TqlTable() = default;

// Rejects a null description and an unknown table (kDbErrTable with the description and table
// names) before any member is set.
TqlTable::TqlTable(DbDescription* description, std::string table) {
  if (!description) throw DbDescError(kDbErrNotInitialised, Pos("TqlTable::TqlTable", 93), {});
  const int recType = description->GetRecType(table);
  if (recType < 0) {
    StringVector args;
    args << description->GetName() << table;
    throw DbDescError(kDbErrTable, Pos("TqlTable::TqlTable", 93), args);
  }
  // desc_ must be set before GetDescName below, which goes through Validate.
  desc_ = description;
  name_ = table;
  // Built from the table name as given, before upper-casing: description SHOP and table orders
  // give SHOP_orders_NextID.
  nextIdKey_ = std::string(GetDescName()) + "_" + table + "_NextID";
  // From here on every engine call names the table in upper case.
  name_ = DbUpper(name_);
  recEntry_ = desc_->GetRecEntry(recType);

  std::vector<FIELD_ENTRY_S> entries;
  desc_->GetFieldEntries(recType, entries, false);
  desc_->GetFieldNames(recType, fieldNames_, false);
  // Pairs entries and names by index and stops at the shorter list. Each field gets a TqlFld and
  // an alias of its own name, so every field starts out reachable by name through aliases_.
  for (size_t i = 0; i < entries.size() && i < fieldNames_.size(); ++i) {
    const std::string& field = fieldNames_[i];
    fields_.Insert(field, TqlFld(desc_, name_, field, false));
    aliases_.Insert(field, field);
  }
  // Marks the alias set as changed; SetAlias sets it again.
  changed_ = true;
}

// Members start default-made and are then filled by assignment.
TqlTable::TqlTable(const TqlTable& other) { *this = other; }

// The bookmark and cursor maps are assigned, and copies of their entries share the other's server
// data. A server bookmark therefore lives until the last table copy lets go of it.
TqlTable& TqlTable::operator=(const TqlTable& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  desc_ = other.desc_;
  fields_ = other.fields_;
  fieldNames_ = other.fieldNames_;
  recEntry_ = other.recEntry_;
  nextIdKey_ = other.nextIdKey_;
  aliases_ = other.aliases_;
  bookmarks_ = other.bookmarks_;
  cursors_ = other.cursors_;
  return *this;
}

TqlTable::~TqlTable() = default;

// Goes alias, then field: the upper-cased name must be a key of aliases_, and its target a key of
// fields_. A KaMapExcept from either lookup becomes kDbErrField with the upper-cased name.
TqlFld& TqlTable::operator[](std::string name) {
  name = DbUpper(name);
  try {
    return fields_[aliases_[name]];
  } catch (const KaMapExcept&) {
    throw DbDescError(kDbErrField, Pos("TqlTable::operator []", 139), StringVector(name));
  }
}

// The position is the caller's, so the error names the method that needed the description.
DbDescription* TqlTable::Validate(const KavErrPos& pos) const {
  if (!desc_) throw DbDescError(kDbErrNotInitialised, pos, {});
  return desc_;
}

const char* TqlTable::GetDescName() const {
  return Validate(Pos("TqlTable::GetDescName", 556))->GetName();
}

// A renamed field's own name is no longer an alias key, so it counts only when inFieldMap is true.
bool TqlTable::IsAlias(std::string name, bool inFieldMap) const {
  name = DbUpper(name);
  if (aliases_.count(name)) return true;
  return inFieldMap && fields_.count(name) != 0;
}

// Unknown names pass through unchanged and are not upper-cased, so key and index names that are
// not aliases reach the engine as given. _Lookup below throws kDbErrField for such names instead.
std::string TqlTable::_Resolve(const std::string& name) const {
  auto it = aliases_.find(DbUpper(name));
  return it == aliases_.end() ? name : it->second;
}

std::string TqlTable::_Lookup(const std::string& name) { return (*this)[name].GetFldName(); }

// ---- navigation and keys ----

bool TqlTable::Go(unsigned char dir, unsigned char) {
  return Validate(Pos("TqlTable::Go", 196))->Go(dir, name_);
}

bool TqlTable::Step(unsigned char dir, unsigned char) {
  return Validate(Pos("TqlTable::Step", 479))->Step(dir, name_);
}

// An absolute position: the move is done by SetCursorPos.
bool TqlTable::Step(int position, unsigned char) { return SetCursorPos(position); }

void TqlTable::SetIndex(std::string field) {
  const std::string key = _Resolve(field);
  Validate(Pos("TqlTable::SetIndex", 203))->SetIndex(name_, key);
}

std::string TqlTable::GetIndex() {
  const std::string key = Validate(Pos("TqlTable::GetIndex", 210))->GetIndex(name_);
  // The engine's key is mapped back only when it is itself an alias name, through the first alias
  // in map order that targets it. A renamed field's key comes back as the field name.
  if (key.empty()) return key;
  if (!aliases_.count(key)) return key;
  return AliasByName(key, false);
}

std::string TqlTable::GetPrimaryIndex() {
  return Validate(Pos("TqlTable::GetPrimaryIndex", 218))->GetPrimaryIndex(name_);
}

bool TqlTable::SetPrimaryIndex() {
  return Validate(Pos("TqlTable::SetPrimaryIndex", 225))->SetPrimaryIndex(name_);
}

bool TqlTable::InPrimaryIndex(std::string field) {
  // A field argument: unknown names throw kDbErrField here, unlike IsUniqueIndex's key argument.
  const std::string name = _Lookup(field);
  return Validate(Pos("TqlTable::InPrimaryIndex", 230))->InPrimaryIndex(name_, name);
}

bool TqlTable::IsUniqueIndex(std::string field) {
  const std::string name = _Resolve(field);
  return Validate(Pos("TqlTable::IsUniqueIndex", 237))->IsUniqueIndex(name_, name);
}

// ---- finds ----

bool TqlTable::Find(std::string keyField, unsigned char) {
  // Each keyed find and select resolves the key through aliases first, then names the table by its
  // upper-cased name. The direction is passed on unchanged.
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Find", 244))->Find(name_, key);
}

bool TqlTable::Find(unsigned char) { return Validate(Pos("TqlTable::Find", 251))->Find(name_); }

bool TqlTable::FindNext(std::string keyField, unsigned char) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::FindNext", 507))->FindNext(name_, key);
}

bool TqlTable::FindNext(unsigned char) {
  return Validate(Pos("TqlTable::FindNext", 514))->FindNext(name_);
}

bool TqlTable::Add_Find(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_Find", 258))->Add_Find(name_, key);
}

bool TqlTable::Add_Find() { return Validate(Pos("TqlTable::Add_Find", 265))->Add_Find(name_); }

bool TqlTable::Add_FindNext(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_FindNext", 521))->Add_FindNext(name_, key);
}

bool TqlTable::Add_FindNext() {
  return Validate(Pos("TqlTable::Add_FindNext", 528))->Add_FindNext(name_);
}

// ---- selects ----

bool TqlTable::Select(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Select", 272))->Select(name_, key, dir);
}

bool TqlTable::SelectOr(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::SelectOr", 279))->SelectOr(name_, key, dir);
}

bool TqlTable::SelectGe(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::SelectGe", 293))->SelectGe(name_, key, dir);
}

bool TqlTable::SelectLe(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::SelectLe", 300))->SelectLe(name_, key, dir);
}

bool TqlTable::SelectNe(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::SelectNe", 286))->SelectNe(name_, key, dir);
}

bool TqlTable::SelectBetween(std::string keyField, unsigned char dir) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::SelectBetween", 307))->SelectBetween(name_, key, dir);
}

bool TqlTable::Add_Select(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_Select", 314))->Add_Select(name_, key);
}

bool TqlTable::Add_SelectOr(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_SelectOr", 321))->Add_SelectOr(name_, key);
}

bool TqlTable::Add_SelectGe(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_SelectGe", 328))->Add_SelectGe(name_, key);
}

bool TqlTable::Add_SelectLe(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_SelectLe", 335))->Add_SelectLe(name_, key);
}

bool TqlTable::Add_SelectNe(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_SelectNe", 342))->Add_SelectNe(name_, key);
}

bool TqlTable::Add_SelectBetween(std::string keyField) {
  const std::string key = _Resolve(keyField);
  return Validate(Pos("TqlTable::Add_SelectBetween", 349))->Add_SelectBetween(name_, key);
}

// ---- rows, aggregates, writing ----

bool TqlTable::Fetch() { return Validate(Pos("TqlTable::Fetch", 356))->Fetch(name_); }

std::string TqlTable::DoAggregate(std::string field, unsigned char operation) {
  // _Lookup throws for an unknown field before the engine is called; the operation code is passed
  // through unchanged.
  const std::string name = _Lookup(field);
  return Validate(Pos("TqlTable::DoAggregate", 395))->DoAggregate(name_, name, operation);
}

void TqlTable::Append() { Validate(Pos("TqlTable::Append", 423))->Append(name_); }

bool TqlTable::Update(bool strict) {
  return Validate(Pos("TqlTable::Update", 430))->Update(name_, strict);
}

bool TqlTable::Delete(bool strict) {
  return Validate(Pos("TqlTable::Delete", 437))->Delete(name_, strict);
}

bool TqlTable::UpdateBuffer(bool strict) {
  return Validate(Pos("TqlTable::UpdateBuffer", 465))->UpdateBuffer(name_, strict);
}

bool TqlTable::DeleteBuffer() {
  return Validate(Pos("TqlTable::DeleteBuffer", 472))->DeleteBuffer(name_);
}

int TqlTable::GetCursorPos() {
  return Validate(Pos("TqlTable::GetCursorPos", 493))->GetCursorPos(name_);
}

bool TqlTable::SetCursorPos(int position) {
  return Validate(Pos("TqlTable::SetCursorPos", 500))->SetCursorPos(name_, position);
}

bool TqlTable::ClearRecBuffer() {
  return Validate(Pos("TqlTable::ClearRecBuffer", 535))->ClearRecBuffer(name_);
}

bool TqlTable::ClearBuffer() {
  return Validate(Pos("TqlTable::ClearBuffer", 542))->ClearBuffer(name_);
}

bool TqlTable::ReRead(bool strict) {
  return Validate(Pos("TqlTable::ReRead", 600))->ReRead(name_, strict);
}

bool TqlTable::WriteCache() {
  // Always throws kDbLibFunctionUnavailable; it never returns.
  throw DbDescError(kDbLibFunctionUnavailable, Pos("TqlTable::WriteCache", 890), {});
}
