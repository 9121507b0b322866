/*
 * Builds a SELECT into a TqlView from the statement's tokens. Run bounds the query at ORDER or ";"
 * and requires FROM. It calls ParseFromWhere before ParseSelectList, because the select list looks
 * its tables up in the view. A single FROM table is added alone. Several tables are linked by the
 * join conditions: FindMainTable picks the main table, and AddJoinedTables adds each detail under
 * its master, recursing down the chain. A detail that also has filters is keyed by an index that
 * FindJoinIndex chooses and SetJoinFields fills. The methods share from_, joins_, filters_ and
 * view_.
 */
#include "TqlSqlSelect.h"

#include <algorithm>
#include <map>

#include "DbDescError.h"
#include "DbText.h"
#include "TqlView.h"

namespace {

constexpr char kModule[] = "TqlSqlSelect";

[[noreturn]] void Raise(int code, const char* procedure, int line, const StringVector& args = {}) {
  throw DbDescError(code, KavErrPos(kModule, procedure, line), args);
}

bool SameName(const std::string& a, const std::string& b) { return DbUpper(a) == DbUpper(b); }

}  // namespace

TqlSqlSelect::TqlSqlSelect(const TqlSqlTokens* tokens, size_t end,
                           const TqlSqlDescriptions& descriptions, std::unique_ptr<TqlView> view) {
  tokens_ = tokens;
  end_ = end;
  descriptions_ = descriptions;
  view_ = std::move(view);
  result_.clear();
}

TqlSqlSelect::~TqlSqlSelect() = default;

void TqlSqlSelect::Run(size_t& pos) {
  start_ = pos;
  // A miss in FindToken returns its end argument, so with no ORDER the query runs to the ";". The
  // pos is left at ORDER or ";".
  size_t queryEnd = FindToken(pos, end_, "ORDER");
  if (queryEnd == end_) queryEnd = FindToken(pos, end_, ";");
  const size_t from = FindToken(pos, queryEnd, "FROM");
  if (from == queryEnd) Raise(kDbErrMissingFrom, "TqlSqlSelect::Run", __LINE__);
  // Without WHERE, where equals queryEnd, so the table list runs to the query's end and no
  // condition is parsed.
  const size_t where = FindToken(from + 1, queryEnd, "WHERE");
  ParseFromWhere(from + 1, where, where, queryEnd);
  ParseSelectList(start_, from);
  pos = queryEnd;
  result_ = kSelectedText;
}

void TqlSqlSelect::ParseFromWhere(size_t tables, size_t tablesEnd, size_t where, size_t queryEnd) {
  from_.clear();
  fromTokens_.clear();
  for (size_t i = tables; i < tablesEnd; ++i) {
    const TqlSqlToken& token = TokenAt(i);
    if (token.Is(",")) continue;
    TablePair pair;
    ResolveTable(token.text, pair.first, pair.second);
    from_.push_back(pair);
    fromTokens_.push_back(token.text);
  }
  const bool hasConditions = where < queryEnd;
  if (from_.size() > 1 && !hasConditions)
    Raise(kDbErrMissingCondition, "TqlSqlSelect::ParseFromWhere", __LINE__);
  if (from_.empty())
    Raise(kDbErrTable, "TqlSqlSelect::ParseFromWhere", __LINE__, "Empty from clausure!");
  // Skips the WHERE token itself.
  size_t pos = where + 1;
  if (from_.size() == 1) {
    std::tie(mainTablespace_, mainTable_) = from_.front();
    view_->AddTable("", mainTablespace_, mainTable_, "", "", "", "");
    if (hasConditions) ParseConditions(pos, queryEnd);
    ApplyCondition();
    return;
  }
  // The conditions are parsed before FindMainTable and AddJoinedTables, which read joins_ and
  // filters_.
  ParseConditions(pos, queryEnd);
  std::vector<TablePair> rest = from_;
  const TablePair main = FindMainTable(rest);
  std::tie(mainTablespace_, mainTable_) = main;
  view_->AddTable("", mainTablespace_, mainTable_, "", "", "", "");
  AddJoinedTables(main, rest);
  ApplyCondition();
}

TqlSqlBase::TablePair TqlSqlSelect::FindMainTable(std::vector<TablePair>& rest) {
  // Each join's left table is a detail, so the main table is the one FROM table left over.
  // Example: with one join whose left side is B and right side is A, only A remains.
  std::vector<TablePair> left = from_;
  for (const TqlSqlCondition& join : joins_) {
    const auto it =
        std::find(left.begin(), left.end(), TablePair(join.left.tablespace, join.left.table));
    if (it != left.end()) left.erase(it);
  }
  // No table left, or more than one, means there is no single main table.
  if (left.size() != 1) Raise(kDbErrNoMainTable, "TqlSqlSelect::FindMainTable", __LINE__);
  // rest, a copy of from_, then holds only the tables still to be added.
  rest.erase(std::find(rest.begin(), rest.end(), left.front()));
  return left.front();
}

void TqlSqlSelect::AddJoinedTables(const TablePair& master, std::vector<TablePair>& rest) {
  while (!rest.empty()) {
    // A join whose right side is the master names a detail table on its left side.
    const auto join = std::find_if(joins_.begin(), joins_.end(), [&](const TqlSqlCondition& c) {
      return c.right.tablespace == master.first && c.right.table == master.second;
    });
    if (join == joins_.end()) return;
    const TablePair detail(join->left.tablespace, join->left.table);
    const std::string detailField = join->left.field;
    const std::string masterField = join->right.field;
    // The join field leads the columns with an empty value. FindJoinIndex counts from it, so a
    // chosen key must hold the join field.
    std::vector<Column> columns{{detailField, ""}};
    for (const TqlSqlCondition& filter : filters_) {
      if (filter.left.tablespace != detail.first || filter.left.table != detail.second) continue;
      // A detail's filter joins as an equal value; another operator would be read as one.
      if (filter.op != "=")
        Raise(kDbErrBadCondition, "TqlSqlSelect::AddJoinedTables", __LINE__, filter.Text());
      columns.emplace_back(filter.left.field, GetSpecialValue(filter.right.token));
    }
    // With no filter on the detail, it is keyed by its join field alone.
    if (columns.size() == 1) {
      view_->AddTable("", detail.first, detail.second, detailField, master.second, masterField,
                      detailField);
    } else {
      joinIndex_ = FindJoinIndex(detail, detailField, columns);
      view_->AddTable("", detail.first, detail.second, detailField, master.second, masterField,
                      joinIndex_);
      SetJoinFields(detail, joinIndex_, detailField, columns);
    }
    // The used join is erased before recursing, so it adds its detail only once. The loop then
    // looks for the master's next detail.
    joins_.erase(join);
    const auto it = std::find(rest.begin(), rest.end(), detail);
    if (it != rest.end()) rest.erase(it);
    // Tables joined below the detail are added before the master's next detail.
    AddJoinedTables(detail, rest);
  }
}

std::string TqlSqlSelect::FindJoinIndex(const TablePair& detail, const std::string& detailField,
                                        const std::vector<Column>& columns) {
  DbDescription& description = Description(detail.first);
  std::vector<std::string> names;
  std::vector<FIELD_ENTRY_S> entries;
  description.GetFieldNames(detail.second, names, true);
  description.GetFieldEntries(detail.second, entries, true);
  std::string best;
  size_t bestCount = 0;
  for (size_t i = 0; i < names.size() && i < entries.size(); ++i) {
    // A plain field that is one of the columns becomes a one-column candidate, but only while no
    // key has matched more.
    if (entries[i].type != kFldCompound) {
      const bool joined = std::any_of(columns.begin(), columns.end(),
                                      [&](const Column& c) { return SameName(c.first, names[i]); });
      if (joined && bestCount <= 1) {
        best = names[i];
        bestCount = 1;
      }
      continue;
    }
    std::vector<std::string> components;
    description.GetCompoundKeyFldNames(detail.second, names[i], components);
    // A key with more components than there are columns cannot be filled and is skipped.
    if (components.size() > columns.size()) continue;
    size_t count = 0;
    // count is the run of columns, in order, found among the key's components. It stops at the
    // first one missing, so a key without the join field scores 0.
    for (const Column& column : columns) {
      const bool in = std::any_of(components.begin(), components.end(),
                                  [&](const std::string& c) { return SameName(c, column.first); });
      if (!in) break;
      ++count;
    }
    if (count == 0) continue;
    // Among equal counts, the later key wins.
    if (count >= bestCount) {
      best = names[i];
      bestCount = count;
    }
    // Example: with columns CUST_ID (the join field) and REGION, a key of (CUST_ID, REGION) scores
    // 2, which equals both sizes, so it is returned at once.
    if (count == columns.size() && count == components.size()) return names[i];
  }
  // When no key covers more than one column, the join field itself serves as the index.
  return bestCount <= 1 ? detailField : best;
}

void TqlSqlSelect::SetJoinFields(const TablePair& detail, const std::string& index,
                                 const std::string& detailField, std::vector<Column> columns) {
  TqlStoreTab* table = view_->TableByName(detail.second);
  DbDescription& description = Description(detail.first);
  std::vector<std::string> components;
  if (description.IsCompoundKey(detail.second, index))
    description.GetCompoundKeyFldNames(detail.second, index, components);
  else
    components.push_back(index);
  for (const std::string& component : components) {
    const auto column = std::find_if(columns.begin(), columns.end(),
                                     [&](const Column& c) { return SameName(c.first, component); });
    if (column == columns.end())
      Raise(kDbErrBadCondition, "TqlSqlSelect::SetJoinFields", __LINE__, component);
    // The join field is linked to the master by AddTable, so only the other components get a fixed
    // relation value.
    if (!SameName(component, detailField)) table->SetRelField(component, column->second);
    // columns is the caller's list copied by value. Erasing leaves only the columns that no index
    // component takes.
    columns.erase(column);
  }
  // The store compares each value left with a record's field, a number as the field holds it
  // once written.
  for (const Column& column : columns)
    CheckStoredValue(detail.first, detail.second, column.first, column.second);
  // Example: a key of (CUST_ID, REGION) leaves nothing to filter. With the join field as the
  // index, REGION stays here and becomes a filter.
  table->SetRelFilter(TqlStoreTab::Pairs(columns.begin(), columns.end()));
}

void TqlSqlSelect::ParseSelectList(size_t start, size_t from) {
  // A lone "*" leaves every table's field list as it is.
  if (TokenAt(start).text == "*" && start + 1 == from) return;
  std::map<std::string, std::vector<std::string>> fields;
  for (size_t i = start; i < from; ++i) {
    const TqlSqlToken& token = TokenAt(i);
    if (token.Is(",")) continue;
    if (token.IsLiteral())
      Raise(kDbErrField, "TqlSqlSelect::ParseSelectList", __LINE__, token.text);
    std::string tablespace, table, field;
    ResolveField(token.text, tablespace, table, field);
    // Fields are grouped by table name, so a table named several times gets one list in token
    // order.
    fields[table].push_back(field);
  }
  const int tables = view_->GetTableCount();
  // Every table's field list is reset first, and then the named tables get theirs.
  for (int i = 0; i < tables; ++i) view_->TableByPos(static_cast<unsigned>(i))->SetFieldNames({});
  for (const auto& [table, names] : fields) view_->TableByName(table)->SetFieldNames(names);
}
