#include "TqlSqlExec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "DbDescError.h"
#include "DbText.h"
#include "TqlSqlSelect.h"
#include "TqlTable.h"
#include "TqlView.h"

namespace {

constexpr char kModule[] = "TqlSqlExec";
constexpr char kTransactionName[] = "SQL";

[[noreturn]] void Raise(int code, const char* procedure, int line, const StringVector& args = {}) {
  throw DbDescError(code, KavErrPos(kModule, procedure, line), args);
}

bool IsGroupOrCompound(const FIELD_ENTRY_S& entry) {
  return entry.type == kFldGroup || entry.type == kFldCompound;
}

// The fields that locate one record by the primary key: its components, or the key itself.
std::vector<std::string> PrimaryKeyFields(DbDescription& description, const std::string& table,
                                          const std::string& key) {
  std::vector<std::string> fields;
  if (description.IsCompoundKey(table, key))
    description.GetCompoundKeyFldNames(table, key, fields);
  else
    fields.push_back(key);
  return fields;
}

// The runner's descriptions over the last statement's, in place where they name the same
// tablespaces, so their buffers' storage is reused. No statement leaves blob work waiting in them.
void AssignDescriptions(TqlSqlDescriptions& to, const TqlSqlDescriptions& from) {
  const bool same = std::equal(to.begin(), to.end(), from.begin(), from.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; });
  if (!same) {
    to = from;
    return;
  }
  auto it = to.begin();
  for (const auto& [name, description] : from) (it++)->second = description;
}

}  // namespace

TqlSqlExec::TqlSqlExec() = default;

TqlSqlExec::~TqlSqlExec() = default;

std::unique_ptr<TqlSqlExecutor> NewTqlSqlExecutor() { return std::make_unique<TqlSqlExec>(); }

void TqlSqlExec::Reset() {
  count_ = 0;
  result_.clear();
  kind_ = TqlSqlResultKind::kText;
  view_.reset();
  from_.clear();
  fromTokens_.clear();
  ClearConditions();
  mainTable_.clear();
  mainTablespace_.clear();
}

void TqlSqlExec::Refuse(const KavExceptBase& error) {
  Reset();
  result_ = error.what();
}

void TqlSqlExec::Execute(const TqlSqlDescriptions& descriptions, const TqlSqlTokens& statement) {
  Reset();
  // The statement's tokens are read where they are, never copied (they may hold a password).
  tokens_ = &statement;
  end_ = statement.size();
  try {
    AssignDescriptions(descriptions_, descriptions);
    if (descriptions_.empty()) Raise(kDbErrMissingItem, "TqlSqlExec::Execute", __LINE__);
    size_t pos = 0;
    while (pos < end_) {
      const size_t start = pos;
      if (IsKeyword(pos, "INSERT") && IsKeyword(pos, "INTO"))
        Insert(pos);
      else if (IsKeyword(pos, "DELETE") && IsKeyword(pos, "FROM"))
        Delete(pos);
      else if (IsKeyword(pos, "UPDATE"))
        Update(pos);
      else if (IsKeyword(pos, "COMMIT"))
        Commit(pos);
      else if (IsKeyword(pos, "ROLLBACK"))
        Rollback(pos);
      else if (IsKeyword(pos, "SELECT"))
        Select(pos);
      else if (IsKeyword(pos, "ORDER") && IsKeyword(pos, "BY"))
        OrderBy(pos);
      else if (IsKeyword(pos, "CREATE"))
        Create(pos);
      else if (IsKeyword(pos, "ALTER"))
        Alter(pos);
      else if (IsKeyword(pos, "DROP"))
        Drop(pos);
      else if (IsKeyword(pos, "DESCRIBE"))
        Describe(pos);
      else if (IsKeyword(pos, "DESC"))
        Describe(pos);
      else if (IsKeyword(pos, "GRANT"))
        Grant(pos);
      else if (IsKeyword(pos, "REVOKE"))
        Revoke(pos);
      else
        IsKeyword(pos, ";");
      if (pos == start)
        Raise(kDbErrUnknownToken, "TqlSqlExec::Execute", __LINE__, TokenAt(pos).text);
    }
    // A query's text, not overwritten by a later command of the statement, has rows under it.
    if (view_ && result_ == kSelectedText) kind_ = TqlSqlResultKind::kRows;
  } catch (const KavExceptBase& e) {
    result_ = e.what();
  }
  tokens_ = nullptr;
  end_ = 0;
}

std::string TqlSqlExec::GetResultText() const {
  int32_t count = count_;
  if (kind_ == TqlSqlResultKind::kRows) {
    count = 0;
    if (view_) {
      try {
        count = view_->CountRows();
      } catch (const KavExceptBase&) {
        count = 0;
      }
    }
  }
  return FillResultCount(result_, count);
}

void TqlSqlExec::PrepareTableView(size_t pos) {
  view_.reset();
  from_.clear();
  fromTokens_.clear();
  fromTokens_.push_back(TokenAt(pos).text);
  ResolveTable(TokenAt(pos).text, mainTablespace_, mainTable_);
  from_.emplace_back(mainTablespace_, mainTable_);
}

void TqlSqlExec::BeginTransaction(TqlTable& table) {
  if (transaction_) return;
  try {
    table.TransactionBegin(kTransactionName);
    transaction_ = true;
  } catch (const KavExceptBase& e) {
    transaction_ = e.GetCode() == kDbLibTransactionActive;
    throw;
  }
}

void TqlSqlExec::CommitOpenTransaction() {
  // The flag goes with the transaction, so a later ROLLBACK cannot report committed work as
  // aborted.
  transaction_ = false;
  FirstDescription().TransactionEnd(true);
}

void TqlSqlExec::Commit(size_t&) {
  if (!transaction_) return;
  transaction_ = false;
  FirstDescription().TransactionEnd(true);
  result_ = "Transaction commited.";
}

void TqlSqlExec::Rollback(size_t&) {
  if (!transaction_) return;
  transaction_ = false;
  FirstDescription().TransactionEnd(false);
  result_ = "Transaction aborted.";
}

void TqlSqlExec::Insert(size_t& pos) {
  static constexpr char kProc[] = "TqlSqlExec::Insert";
  PrepareTableView(pos);
  TqlTable table(&Description(mainTablespace_), mainTable_);
  BeginTransaction(table);
  table.ClearRecBuffer();
  Advance(pos);
  if (TokenAt(pos).Is("VALUES")) {
    Advance(pos);
    // The values' opening bracket; a literal there would be a value lost.
    if (!TokenAt(pos).Is("(")) Raise(kDbErrNoInsertValues, kProc, __LINE__);
    Advance(pos);
    std::vector<std::string> names;
    std::vector<FIELD_ENTRY_S> entries;
    table.GetDescription()->GetFieldNames(mainTable_, names, true);
    table.GetDescription()->GetFieldEntries(mainTable_, entries, true);
    size_t field = 0;
    // The walk ends at the statement's ";" too, never past it.
    while (field < names.size() && !IsGroupOrCompound(entries[field]) && !TokenAt(pos).Is(")") &&
           !TokenAt(pos).IsStatementEnd()) {
      const TqlSqlToken& value = TokenAt(pos);
      if (!value.Is(",")) {
        if (!value.Is("NULL")) StoreValue(table[names[field]], value);
        ++field;
      }
      Advance(pos);
    }
    const bool fieldsDone = field == names.size() || IsGroupOrCompound(entries[field]);
    if (!TokenAt(pos).Is(")") || !fieldsDone) Raise(kDbErrValueCount, kProc, __LINE__);
  } else {
    if (!IsKeyword(pos, "(")) Raise(kDbErrNoInsertValues, kProc, __LINE__);
    const size_t values = FindToken(pos, end_, "VALUES");
    const size_t fieldsClose = FindToken(pos, end_, ")");
    if (values >= end_ || values + 1 >= end_ || fieldsClose > values)
      Raise(kDbErrNoInsertValues, kProc, __LINE__);
    const size_t valuesClose = FindToken(values, end_, ")");
    if (valuesClose >= end_ || !TokenAt(values + 1).Is("("))
      Raise(kDbErrNoInsertValues, kProc, __LINE__);
    size_t f = pos;
    size_t v = values + 2;
    for (; f < fieldsClose && v < valuesClose; ++f, ++v) {
      const TqlSqlToken& name = TokenAt(f);
      const TqlSqlToken& value = TokenAt(v);
      // Names and values pair one to one, commas with commas.
      if (name.Is(",") != value.Is(",")) Raise(kDbErrValueCount, kProc, __LINE__);
      if (name.Is(",")) continue;
      if (name.IsLiteral()) Raise(kDbErrField, kProc, __LINE__, name.text);
      if (!value.Is("NULL")) StoreValue(table[name.text], value);
    }
    if (f != fieldsClose || v != valuesClose) Raise(kDbErrValueCount, kProc, __LINE__);
    pos = valuesClose;
  }
  table.Append();
  result_ = kInsertedText;
  count_ = 1;
  ++pos;  // past ")"
}

void TqlSqlExec::WriteSelectedRows(size_t& pos, size_t semi, TqlTable& table,
                                   const std::string& key,
                                   const std::function<bool(const uint8_t* row)>& write) {
  std::vector<TqlSqlRowFilter> filters;
  if (pos == semi) {
    ClearConditions();  // no WHERE
  } else {
    Advance(pos);  // past WHERE
    ParseConditions(pos, semi);
    CheckMainConditions();
    filters = MainFilters();
  }
  const bool filter = SelectMain(table, filters);
  DbDescription& description = *table.GetDescription();
  // The rows leave the table's list without a copy: a write may select again and replace the
  // list, never these rows. Each row is decided and written in the one pass.
  const std::shared_ptr<DbRows> rows = description.TakeRows(mainTable_);
  // Each write finds its record by the primary key held in the row.
  table.SetIndex(key);
  const size_t length = static_cast<size_t>(rows->RowLength());
  const uint8_t* block = rows->Data();
  for (int i = 0; i < rows->Count(); ++i) {
    const uint8_t* row = block + static_cast<size_t>(i) * length;
    if (filter && !RowPassesMainFilters(description, row, filters)) continue;
    if (!write(row)) return;
  }
}

bool TqlSqlExec::UpdateMovedKey(TqlTable& table, const std::string& key, const uint8_t* before) {
  DbDescription& description = *table.GetDescription();
  void* copy = nullptr;
  description.GetRecBuffer(&copy, mainTable_);
  const std::unique_ptr<uint8_t[]> updated(static_cast<uint8_t*>(copy));
  // The record found by its old key is the server's current one, and without a key the write
  // goes to that record; a key taken already is refused (10005).
  description.SetRecBuffer(before, mainTable_);
  if (!table.Find(key, DbDescription::kStepBeforeFirst)) return false;
  description.SetRecBuffer(updated.get(), mainTable_);
  table.SetIndex("");
  bool written = false;
  try {
    written = table.Update(false);
  } catch (...) {
    table.SetIndex(key);
    throw;
  }
  table.SetIndex(key);
  return written;
}

std::string TqlSqlExec::RequirePrimaryKey(DbDescription& description) {
  const std::string key = description.GetPrimaryIndex(mainTable_);
  // Without a unique key a record cannot be told from the others.
  if (key.empty()) Raise(kDbLibNoUniqueKey, "TqlSqlExec::RequirePrimaryKey", __LINE__, mainTable_);
  return key;
}

void TqlSqlExec::Delete(size_t& pos) {
  PrepareTableView(pos);
  Advance(pos);
  TqlTable table(&Description(mainTablespace_), mainTable_);
  BeginTransaction(table);
  result_ = kDeletedText;
  const size_t semi = FindToken(pos, end_, ";");
  const size_t where = FindToken(pos, semi, "WHERE");
  if (where == semi && table.GetDescription()->GetPrimaryIndex(mainTable_).empty()) {
    // Without a unique key a record is told from the others only by where the walk stands.
    table.SetIndex("");
    while (table.Go(DbDescription::kGoFirst, DbDescription::kStepBeforeFirst) &&
           table.Delete(false))
      ++count_;
  } else {
    // Every record (no WHERE) or those the conditions select, in one select, each deleted by its
    // primary key.
    pos = where;
    const std::string key = RequirePrimaryKey(*table.GetDescription());
    WriteSelectedRows(pos, semi, table, key, [&](const uint8_t* row) {
      table.GetDescription()->SetRecBuffer(row, mainTable_);
      if (!table.Delete(false)) return false;
      ++count_;
      return true;
    });
  }
  pos = semi;
}

void TqlSqlExec::Update(size_t& pos) {
  static constexpr char kProc[] = "TqlSqlExec::Update";
  PrepareTableView(pos);
  TqlTable table(&Description(mainTablespace_), mainTable_);
  BeginTransaction(table);
  Advance(pos);
  if (!IsKeyword(pos, "SET")) Raise(kDbErrMissingSet, kProc, __LINE__);
  const size_t assignments = pos;
  result_ = kUpdatedText;
  const size_t semi = FindToken(pos, end_, ";");
  const size_t where = FindToken(pos, semi, "WHERE");
  DbDescription& description = *table.GetDescription();
  // The SET list is read at the first record, so a statement that matches none raises nothing.
  std::optional<std::vector<Assignment>> sets;
  if (where == semi && description.GetPrimaryIndex(mainTable_).empty()) {
    // Without a unique key a record is told from the others only by where the walk stands.
    table.SetIndex("");
    unsigned char dir = DbDescription::kGoFirst;
    while (table.Go(dir, DbDescription::kStepBeforeFirst)) {
      if (sets)
        StoreAssignments(*sets);
      else
        sets = ParseAssignments(assignments, table);
      if (!table.Update(false)) break;
      ++count_;
      dir = DbDescription::kGoNext;
    }
  } else {
    // Every record (no WHERE) or those the conditions select, in one select, each written back
    // by its primary key.
    pos = where;
    const std::string key = RequirePrimaryKey(description);
    // Where the primary key's fields lie in a record image.
    std::vector<std::pair<size_t, size_t>> keyBytes;
    for (const std::string& name : PrimaryKeyFields(description, mainTable_, key))
      keyBytes.emplace_back(static_cast<size_t>(description.GetFldOffset(mainTable_, name)),
                            static_cast<size_t>(DbDescription::FieldWidth(
                                description.GetFldEntry(mainTable_, name))));
    std::optional<ImageRuns> constant;
    std::vector<uint8_t> image;
    WriteSelectedRows(pos, semi, table, key, [&](const uint8_t* row) {
      const bool patched = constant.has_value();
      if (patched) {
        image.assign(row, row + image.size());
        for (const auto& [at, bytes] : *constant)
          std::memcpy(image.data() + at, bytes.data(), bytes.size());
        description.SetRecBuffer(image.data(), mainTable_);
      } else {
        description.SetRecBuffer(row, mainTable_);
        if (sets) {
          StoreAssignments(*sets);
        } else {
          sets = ParseAssignments(assignments, table);
          constant = ConstantWrites(*sets);
          image.resize(static_cast<size_t>(description.GetRowLength(mainTable_)));
        }
      }
      // A patched image is what the work buffer holds.
      const uint8_t* updated = patched ? image.data() : description.RecBuffer(mainTable_);
      const bool sameKey = std::all_of(keyBytes.begin(), keyBytes.end(), [&](const auto& at) {
        return std::memcmp(updated + at.first, row + at.first, at.second) == 0;
      });
      // The table's own checks hold for the whole statement: the description writes directly.
      const bool written =
          sameKey ? description.Update(mainTable_, false) : UpdateMovedKey(table, key, row);
      if (written) ++count_;
      return written;
    });
  }
  pos = semi;
}

std::vector<TqlSqlExec::Assignment> TqlSqlExec::ParseAssignments(size_t pos, TqlTable& table) {
  static constexpr char kProc[] = "TqlSqlExec::ParseAssignments";
  std::vector<Assignment> assignments;
  while (true) {
    const TqlSqlToken& name = TokenAt(pos);
    if (name.IsLiteral() || name.kind == TqlSqlTokenKind::kSeparator)
      Raise(kDbErrValueNotSettable, kProc, __LINE__);
    Advance(pos);
    if (!IsKeyword(pos, "=")) Raise(kDbErrValueNotSettable, kProc, __LINE__);
    assignments.push_back({&table[name.text], &TokenAt(pos)});
    StoreAssignments({assignments.back()});
    Advance(pos);
    if (!IsKeyword(pos, ",")) break;
  }
  return assignments;
}

void TqlSqlExec::StoreAssignments(const std::vector<Assignment>& assignments) {
  for (const Assignment& set : assignments) {
    if (set.value->Is("NULL")) {
      // NULL empties the field: no text, or the number 0.
      const char type = set.field->GetFieldEntry().type;
      *set.field = std::string(type == kFldText ? "" : "0");
    } else {
      // Each record gets its own value: SYSDATE and a sequence's NEXTVAL are read again.
      StoreValue(*set.field, *set.value);
    }
  }
}

std::optional<TqlSqlExec::ImageRuns> TqlSqlExec::ConstantWrites(
    const std::vector<Assignment>& assignments) {
  for (const Assignment& set : assignments)
    if (IsSpecialValue(*set.value)) return std::nullopt;
  DbDescription& description = Description(mainTablespace_);
  const size_t length = static_cast<size_t>(description.GetRowLength(mainTable_));
  const std::vector<uint8_t> kept(description.RecBuffer(mainTable_),
                                  description.RecBuffer(mainTable_) + length);
  // Stored over all zeros and over all ones: a byte the values write comes out the same in both,
  // a byte they keep does not.
  std::vector<uint8_t> over[2];
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> base(length, i == 0 ? 0x00 : 0xff);
    description.SetRecBuffer(base.data(), mainTable_);
    StoreAssignments(assignments);
    over[i].assign(description.RecBuffer(mainTable_), description.RecBuffer(mainTable_) + length);
  }
  description.SetRecBuffer(kept.data(), mainTable_);
  ImageRuns runs;
  for (size_t at = 0; at < length;) {
    if (over[0][at] != over[1][at]) {
      ++at;
      continue;
    }
    const size_t from = at;
    while (at < length && over[0][at] == over[1][at]) ++at;
    runs.emplace_back(from, std::vector<uint8_t>(over[0].begin() + static_cast<ptrdiff_t>(from),
                                                 over[0].begin() + static_cast<ptrdiff_t>(at)));
  }
  return runs;
}

void TqlSqlExec::Select(size_t& pos) {
  PrepareSelectView();
  TqlSqlSelect select(tokens_, end_, descriptions_, std::move(view_));
  select.Run(pos);
  result_ = select.GetResult();
  mainTable_ = select.GetMainTable();
  mainTablespace_ = select.GetMainTablespace();
  view_ = select.TakeView();
}

void TqlSqlExec::PrepareSelectView() {
  view_.reset();
  DbDescMap registry;
  FillRegistry(registry);
  view_ = std::make_unique<TqlView>(registry, "SQLEXEC");
}

void TqlSqlExec::OrderBy(size_t& pos) {
  if (!view_) Raise(kDbErrNotInitialised, "TqlSqlExec::OrderBy", __LINE__, "SQLEXEC");
  const std::vector<std::string> parts = SplitName(TokenAt(pos).text);
  const std::string field = parts.empty() ? TokenAt(pos).text : parts.back();
  view_->TableByName(mainTable_)->OrderBy(field, false, true);
  Advance(pos);
}

void TqlSqlExec::Describe(size_t& pos) {
  PrepareTableView(pos);
  TqlTable table(&Description(mainTablespace_), mainTable_);
  Advance(pos);
  const std::vector<std::string>& names = table.GetFieldNames();
  std::string text = "create table " + mainTable_ + "(\r\n";
  for (size_t i = 0; i < names.size(); ++i) {
    const FIELD_ENTRY_S entry = table[names[i]].GetFieldEntry();
    std::string type;
    switch (entry.type) {
      case kFldDouble: type = " NUMBER(20,10)"; break;
      case kFldFloat: type = " NUMBER(10,5)"; break;
      case kFldInt:
      case kFldLong: type = " NUMBER(10)"; break;
      case kFldShort: type = " NUMBER(5)"; break;
      case kFldText: type = " VARCHAR2(" + std::to_string(entry.length) + ")"; break;
      case kFldGroup:
      case kFldCompound: break;
      default: type = "invalid field"; break;
    }
    text += "  " + names[i] + " " + type + (i + 1 < names.size() ? ",\r\n" : ");\r\n");
  }
  result_ = text;
}
