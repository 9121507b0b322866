// Field sets built and copied at run time, field access by position, and the forwarders of the
// console side's engine operations (locks, transactions, row blocks, options, compound keys).
#include "DbText.h"
#include "TqlTable.h"

namespace {

// Throws 2003 with no arguments at the table module's position; being noreturn, callers need no
// return after it.
[[noreturn]] void NoField(const char* procedure, int line) {
  throw DbDescError(kDbErrField, KavErrPos(kTqlTableModule, procedure, line), {});
}

}  // namespace

// ---- fields ----

TqlFld& TqlTable::operator[](short position) {
  const TqlTable& self = *this;
  // The non-const form reuses the const lookup, so both raise the same 2003 at the same positions.
  return const_cast<TqlFld&>(self[position]);
}

const TqlFld& TqlTable::operator[](short position) const {
  // Both sizes are checked because the name list can be longer than the field map: CopyFields
  // copies the other table's whole name list but skips names its map lacks.
  if (position < 0 || position >= GetFldCount() ||
      static_cast<size_t>(position) >= fieldNames_.size())
    NoField("TqlTable::operator []", __LINE__);
  auto it = fields_.find(fieldNames_[static_cast<size_t>(position)]);
  // A listed name with no field behind it raises 2003 like an out-of-range position.
  if (it == fields_.end()) NoField("TqlTable::operator []", __LINE__);
  return it->second;
}

void TqlTable::AddField(const TqlFld& field) {
  // Stored upper case, as operator[] looks names up.
  const std::string name = DbUpper(field.GetFldName());
  // With inFieldMap the test covers both aliases and field names, so the field set is still
  // untouched when 2003 is raised.
  if (IsAlias(name, true)) {
    throw DbDescError(kDbErrField, Pos("TqlTable::AddField", __LINE__),
                      StringVector(field.GetFldName()));
  }
  fields_.Insert(name, field);
  fieldNames_.push_back(name);
  // The identity alias lets lookups that go through the alias map find the new field by its own
  // name.
  aliases_.Insert(name, name);
  changed_ = true;
}

void TqlTable::SetFieldNames(const std::vector<std::string>& names) {
  // Built apart so that a bad name leaves the set as it was; a repeat keeps its first place.
  KaMap<std::string, TqlFld> fields;
  KaMap<std::string, std::string> aliases;
  std::vector<std::string> list;
  for (const std::string& given : names) {
    const std::string name = DbUpper(given);
    // A repeat is skipped, so {"a", "B", "A"} gives the list A, B with A in its first place.
    if (fields.count(name)) continue;
    // A name the dictionary lacks raises here, before any member of the table is replaced.
    fields.Insert(name, TqlFld(desc_, name_, name, false));
    aliases.Insert(name, name);
    list.push_back(name);
  }
  // Only now does the built set replace the old one, and the old aliases go with it.
  fields_ = std::move(fields);
  aliases_ = std::move(aliases);
  fieldNames_ = std::move(list);
  changed_ = true;
}

void TqlTable::CopyFields(const TqlTable& other) {
  KaMap<std::string, TqlFld> fields;
  for (const std::string& name : other.fieldNames_) {
    auto it = other.fields_.find(name);
    // A name missing from the source map, or met a second time, gets no field, yet the whole name
    // list is still copied below.
    if (it == other.fields_.end() || fields.count(name)) continue;
    const TqlFld& source = it->second;
    if (source.IsLocal()) {
      const FIELD_ENTRY_S entry = source.GetFieldEntry();
      // A local field is re-created empty; it counts as unsigned only when its flags equal
      // kFldFlagUnsigned exactly.
      fields.Insert(name, TqlFld(name_, source.GetFldName(), entry.type, entry.length,
                                 entry.flags == kFldFlagUnsigned));
    } else {
      // A bound field is rebound to this table's own description and name, not the source's.
      fields.Insert(name, TqlFld(desc_, name_, name, false));
    }
  }
  fields_ = std::move(fields);
  fieldNames_ = other.fieldNames_;
  // The aliases are copied as they stand, so a later SetAlias here does not touch the source
  // table.
  aliases_ = other.aliases_;
  changed_ = true;
}

// ---- engine forwarders ----

void TqlTable::GetFieldEntries(std::vector<FIELD_ENTRY_S>& out) {
  Validate(Pos("TqlTable::GetFieldEntries", __LINE__))->GetFieldEntries(name_, out, true);
}

bool TqlTable::LockRecord(int key, std::string* holder) {
  return Validate(Pos("TqlTable::LockRecord", __LINE__))->LockRecord(name_, key, holder);
}

bool TqlTable::UnlockRecord(int key) {
  return Validate(Pos("TqlTable::UnlockRecord", __LINE__))->UnlockRecord(name_, key);
}

bool TqlTable::WhoMadeLock(int key, std::string* holder) {
  return Validate(Pos("TqlTable::WhoMadeLock", __LINE__))->WhoMadeLock(name_, key, holder);
}

void TqlTable::TransactionBegin(std::string name) {
  Validate(Pos("TqlTable::TransactionBegin", __LINE__))->TransactionBegin(name, true);
}

void TqlTable::TransactionEnd(bool commit) {
  Validate(Pos("TqlTable::TransactionEnd", __LINE__))->TransactionEnd(commit);
}

void TqlTable::AppendBuffer() {
  Validate(Pos("TqlTable::AppendBuffer", __LINE__))->AppendBuffer(name_);
}

bool TqlTable::AppendBuffer(std::string field, const std::vector<std::string>& values) {
  return Validate(Pos("TqlTable::AppendBuffer", __LINE__))->AppendBuffer(name_, field, values);
}

bool TqlTable::AppendBuffer(const std::map<std::string, std::vector<std::string>>& values) {
  return Validate(Pos("TqlTable::AppendBuffer", __LINE__))->AppendBuffer(name_, values);
}

void TqlTable::StoreBuffer(const void* rows, int length) {
  Validate(Pos("TqlTable::StoreBuffer", __LINE__))->StoreBuffer(name_, rows, length);
}

void TqlTable::SetTableOptions(const TqlTableOptions& options) {
  Validate(Pos("TqlTable::SetTableOptions", __LINE__))->SetTableOptions(name_, options);
}

TqlTableOptions TqlTable::GetTableOptions() {
  return Validate(Pos("TqlTable::GetTableOptions", __LINE__))->GetTableOptions(name_);
}

bool TqlTable::HasTableOption(tagTqlTableOption option) const {
  // Validate is const, so this const query can still raise 2011 on an unbound table.
  return Validate(Pos("TqlTable::HasTableOption", __LINE__))->HasTableOption(name_, option);
}

void TqlTable::AddTableOption(tagTqlTableOption option) {
  Validate(Pos("TqlTable::AddTableOption", __LINE__))->AddTableOption(name_, option);
}

void TqlTable::DelTableOption(tagTqlTableOption option) {
  Validate(Pos("TqlTable::DelTableOption", __LINE__))->DelTableOption(name_, option);
}

std::string TqlTable::GetCompoundIndexName(const std::vector<std::string>& fields) {
  return Validate(Pos("TqlTable::GetCompoundIndexName", __LINE__))
      ->GetCompoundIndexName(name_, fields);
}
