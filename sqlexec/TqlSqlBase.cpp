/*
 * Shared parsing and resolution for SQL statements over the token range a statement holds. Dotted
 * table and field names are resolved against the per-tablespace descriptions_ and the FROM tables
 * in from_. A WHERE list of conditions joined by AND is parsed into joins and filters. Filters on
 * the main table become row filters: the record engine restricts the selection by at most one key,
 * and the rest are tested on each row as it loads into the view. ParseConditions must run before
 * KeyFilter, MainFilters, ApplyCondition and CheckMainConditions, which read its lists. SYSDATE
 * and NEXTVAL values come from the server through the first description's handle.
 */
#include "TqlSqlBase.h"

#include <algorithm>

#include "DbBytes.h"
#include "DbDescError.h"
#include "DbDescMap.h"
#include "DbText.h"
#include "FunctionLoader.h"
#include "TqlTable.h"
#include "TqlView.h"

namespace {

constexpr char kModule[] = "TqlSqlBase";

KavErrPos Pos(const char* procedure, int line) { return KavErrPos(kModule, procedure, line); }

// Never returns, so callers use it where a value or return would otherwise be needed.
[[noreturn]] void Raise(int code, const char* procedure, int line, const StringVector& args = {}) {
  throw DbDescError(code, Pos(procedure, line), args);
}

StringVector Args(std::initializer_list<std::string> texts) {
  StringVector args;
  for (const std::string& text : texts) args << text;
  return args;
}

bool IsNumericType(char type) {
  return type == kFldShort || type == kFldInt || type == kFldLong || type == kFldUnsigned ||
         type == kFldFloat || type == kFldDouble;
}

// Whether the text is a number as written for a field of the type: an optional sign and
// digits; for f and F also a fraction and an exponent. Nothing may follow it.
bool IsNumberText(char type, std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // For integer types, only a sign and digits up to the end pass: "-12" passes, while "12abc" and
  // "+" fail. For f and F, "1.", ".5" and "1e-3" pass, while ".", "1e" and "e5" fail.
  if (type != kFldFloat && type != kFldDouble) return digits() && i == text.size();
  bool mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Digits on either side of the point make a mantissa, so "5." and ".5" count but "." alone
    // does not.
    mantissa = digits() || mantissa;
  }
  if (!mantissa) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// An SQL pattern: "%" any run of characters, "_" exactly one; everything else as itself.
bool LikeMatch(std::string_view text, std::string_view pattern) {
  // Matches greedily with one point of return. starP and starT remember the last "%" and where the
  // text stood when it was met. On a mismatch, that "%" takes one more character and matching
  // resumes after it. For "abcd" against "a%d", "a" matches, "%" is recorded at t=1, and "d" fails
  // on b and c before it matches at t=3. Characters compare exactly, letter case included.
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '%') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

}  // namespace

std::string TqlSqlCondition::Text() const {
  // The operator is already upper-cased by ParseConditions. This text is the argument of
  // bad-condition errors.
  return DbUpper(left.token.text) + op + DbUpper(right.token.text);
}

std::string LikePrefix(const std::string& pattern) {
  // The text before the first wildcard: "AB%C" gives "AB", and a pattern starting with "%" or "_"
  // gives "".
  return pattern.substr(0, pattern.find_first_of("%_"));
}

TqlSqlBase::TqlSqlBase() = default;

TqlSqlBase::~TqlSqlBase() = default;

const TqlSqlToken& TqlSqlBase::TokenAt(size_t pos) const {
  // A position at or past the end is clamped to the last token before end_, and no tokens give a
  // default token. Reads past the statement therefore never leave the vector.
  static const TqlSqlToken none;
  if (!tokens_ || tokens_->empty()) return none;
  const size_t last = std::min(end_, tokens_->size()) - 1;
  return (*tokens_)[std::min(pos, last)];
}

// pos moves past the keyword only when it matches. True only when a token still follows it, so a
// keyword that ends the statement gives false even though pos moved.
bool TqlSqlBase::IsKeyword(size_t& pos, std::string_view keyword) {
  if (AtEnd(pos) || !TokenAt(pos).Is(keyword)) return false;
  ++pos;
  return !AtEnd(pos);
}

// Raises when already at the end and also when the step reaches the end, so each call requires a
// further token after the new position.
void TqlSqlBase::Advance(size_t& pos) {
  if (AtEnd(pos)) Raise(kDbErrBadStatementEnd, "TqlSqlBase::Advance", __LINE__);
  ++pos;
  if (AtEnd(pos)) Raise(kDbErrBadStatementEnd, "TqlSqlBase::Advance", __LINE__);
}

// Returns limit when no token in [pos, limit) matches.
size_t TqlSqlBase::FindToken(size_t pos, size_t limit, std::string_view syntax) const {
  for (; pos < limit; ++pos)
    if (TokenAt(pos).Is(syntax)) return pos;
  return limit;
}

// Splits at dots, upper-cases each part and drops empty parts. "ts.tab.fld" gives {TS, TAB, FLD},
// "a..b" gives {A, B}, and "" gives none.
std::vector<std::string> TqlSqlBase::SplitName(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    if (dot > start) parts.push_back(DbUpper(name.substr(start, dot - start)));
    start = dot + 1;
  }
  return parts;
}

void TqlSqlBase::ResolveTable(const std::string& name, std::string& tablespace,
                              std::string& table) {
  static constexpr char kProc[] = "TqlSqlBase::ResolveTable";
  const std::vector<std::string> parts = SplitName(name);
  // A bare table name is looked for in every tablespace. Exactly one may hold it, and the first
  // found gives the tablespace; none or several raise.
  if (parts.size() == 1) {
    table = parts[0];
    int found = 0;
    for (const auto& [space, description] : descriptions_) {
      if (description.GetRecType(table) == -1) continue;
      if (++found == 1) tablespace = space;
    }
    if (found == 0) Raise(kDbErrTable, kProc, __LINE__, name);
    if (found > 1) Raise(kDbErrTable, kProc, __LINE__, Args({name, "Nem egyértelmű táblanév!"}));
    return;
  }
  if (parts.size() == 2) {
    tablespace = parts[0];
    table = parts[1];
    const auto it = descriptions_.find(tablespace);
    if (it == descriptions_.end()) Raise(kDbErrTablespace, kProc, __LINE__, tablespace);
    if (it->second.GetRecType(table) == -1)
      Raise(kDbErrTable, kProc, __LINE__, Args({tablespace, table}));
    return;
  }
  // Zero parts, or three and more, are no table name.
  Raise(kDbErrTable, kProc, __LINE__, "Empty from clausure!");
}

void TqlSqlBase::ResolveField(const std::string& name, std::string& tablespace, std::string& table,
                              std::string& field) {
  StringVector args;
  if (const int code = LookUpField(name, tablespace, table, field, args))
    Raise(code, "TqlSqlBase::ResolveField", __LINE__, args);
}

// Returns the error code instead of raising, so readSide can probe a token without failing. A bare
// field is looked for only in the FROM tables, table.field in every tablespace, and
// tablespace.table.field exactly. Each search must find exactly one match.
int TqlSqlBase::LookUpField(const std::string& name, std::string& tablespace, std::string& table,
                            std::string& field, StringVector& args) {
  const std::vector<std::string> parts = SplitName(name);
  if (parts.size() == 1) {
    field = parts[0];
    int found = 0;
    for (const auto& [space, name2] : from_) {
      const auto it = descriptions_.find(space);
      if (it == descriptions_.end() || it->second.GetFieldNumber(name2, field) == -1) continue;
      if (++found == 1) {
        tablespace = space;
        table = name2;
      }
    }
    if (found == 0) args = field;
    if (found > 1) args = Args({field, "Nem egyértelmű mezőnév!"});
    return found == 1 ? 0 : kDbErrField;
  }
  if (parts.size() == 2) {
    table = parts[0];
    field = parts[1];
    int found = 0;
    for (const auto& [space, description] : descriptions_) {
      if (description.GetFieldNumber(table, field) == -1) continue;
      if (++found == 1) tablespace = space;
    }
    if (found == 0) args = Args({table, field});
    if (found > 1) args = Args({field, "Nem egyértelmű mezőnév!"});
    return found == 1 ? 0 : kDbErrField;
  }
  if (parts.size() == 3) {
    tablespace = parts[0];
    table = parts[1];
    field = parts[2];
    const auto it = descriptions_.find(tablespace);
    if (it == descriptions_.end()) {
      args = tablespace;
      return kDbErrTablespace;
    }
    if (it->second.GetFieldNumber(table, field) != -1) return 0;
    args = Args({tablespace, table, field});
    return kDbErrField;
  }
  args = name;
  return kDbErrField;
}

void TqlSqlBase::ClearConditions() {
  conditions_.clear();
  joins_.clear();
  filters_.clear();
}

void TqlSqlBase::ParseConditions(size_t& pos, size_t end) {
  static constexpr char kProc[] = "TqlSqlBase::ParseConditions";
  ClearConditions();
  // A side is a field when its token names one; a literal is only ever a value.
  auto readSide = [this](const TqlSqlToken& token, TqlSqlFieldRef& side) {
    side.token = token;
    side.isField = false;
    if (token.IsLiteral() || token.kind == TqlSqlTokenKind::kSeparator ||
        token.kind == TqlSqlTokenKind::kOperator)
      return;
    // Not a field: the token is a value. Most values are numbers, so no error is raised here.
    StringVector unused;
    // A word naming no field of the FROM tables is taken as a value, such as a number.
    side.isField = LookUpField(token.text, side.tablespace, side.table, side.field, unused) == 0;
  };
  // Each condition is three tokens, field, operator and value or field, and a single AND lies
  // between conditions. "a = 1 AND t.x = u.y" gives a filter and a join.
  while (pos < end) {
    TqlSqlCondition condition;
    int sides = 0;
    readSide(TokenAt(pos), condition.left);
    ++sides;
    Advance(pos);
    if (pos < end) {
      condition.op = DbUpper(TokenAt(pos).text);
      ++sides;
      Advance(pos);
      if (pos < end) {
        readSide(TokenAt(pos), condition.right);
        ++sides;
        Advance(pos);
      }
    }
    // "cid =" or "cid" alone is no condition; it must not become a filter on an empty value.
    if (sides < 3) Raise(kDbErrBadStatementEnd, kProc, __LINE__);
    // "5 = cid" is turned round to "cid = 5", so the field is always on the left.
    if (!condition.left.isField && condition.right.isField)
      std::swap(condition.left, condition.right);
    // Two values with no field between them cannot be checked against any row.
    if (!condition.left.isField) Raise(kDbErrBadCondition, kProc, __LINE__, condition.Text());
    condition.kind =
        condition.right.isField ? TqlSqlCondition::Kind::kJoin : TqlSqlCondition::Kind::kFilter;
    if (condition.kind == TqlSqlCondition::Kind::kFilter) CheckConditionValue(condition);
    conditions_.push_back(condition);
    if (pos < end) {
      // Conditions are joined by AND only; another word would change what the list means.
      if (!TokenAt(pos).Is("AND")) Raise(kDbErrBadCondition, kProc, __LINE__, TokenAt(pos).text);
      ++pos;
      if (pos >= end) Raise(kDbErrBadStatementEnd, kProc, __LINE__);
    }
  }
  // conditions_ keeps the written order, and joins_ and filters_ get copies split by kind. Row
  // filters point into filters_, so filters_ must not change while they are in use.
  for (const TqlSqlCondition& condition : conditions_)
    (condition.kind == TqlSqlCondition::Kind::kJoin ? joins_ : filters_).push_back(condition);
}

void TqlSqlBase::CheckConditionValue(const TqlSqlCondition& condition) {
  const TqlSqlToken& value = condition.right.token;
  // Only "=" and "<>" are checked. A LIKE pattern, SYSDATE or NEXTVAL is no number text to check
  // here.
  if ((condition.op != "=" && condition.op != "<>") || IsSpecialValue(value)) return;
  const FIELD_ENTRY_S entry = Description(condition.left.tablespace)
                                  .GetFldEntry(condition.left.table, condition.left.field);
  // A number the field cannot hold, or one with characters after it, would match another value.
  if (IsNumericType(entry.type) &&
      (!IsNumberText(entry.type, value.text) ||
       !DbNumberFits(entry.type, entry.IsUnsigned(), value.text.c_str())))
    Raise(kDbErrBadConditionValue, "TqlSqlBase::ParseConditions", __LINE__, value.text);
}

// The first filter on a main-table field that is any kind of key. Its place in filters_ decides
// which key the engine selects by.
const TqlSqlCondition* TqlSqlBase::KeyFilter() {
  for (const TqlSqlCondition& condition : filters_) {
    if (!OnMainTable(condition.left)) continue;
    const FIELD_ENTRY_S entry =
        Description(mainTablespace_).GetFldEntry(mainTable_, condition.left.field);
    if (entry.keyKind != kKeyNone) return &condition;
  }
  return nullptr;
}

std::vector<TqlSqlRowFilter> TqlSqlBase::MainFilters() {
  static constexpr char kProc[] = "TqlSqlBase::ApplyCondition";
  std::vector<TqlSqlRowFilter> out;
  for (const TqlSqlCondition& condition : filters_) {
    if (!OnMainTable(condition.left)) continue;
    // Only these three operators can be tested on a row. Any other operator on a main-table filter
    // raises here, before any row is read.
    if (condition.op != "=" && condition.op != "<>" && condition.op != "LIKE")
      Raise(kDbErrUnknownOperator, kProc, __LINE__, condition.op);
    TqlSqlRowFilter filter;
    filter.condition = &condition;
    filter.op = condition.op == "="    ? TqlSqlRowFilter::Op::kEqual
                : condition.op == "<>" ? TqlSqlRowFilter::Op::kNotEqual
                                       : TqlSqlRowFilter::Op::kLike;
    out.push_back(filter);
  }
  DbDescription& description = Description(mainTablespace_);
  for (TqlSqlRowFilter& filter : out) {
    const std::string& field = filter.condition->left.field;
    filter.entry = description.GetFldEntry(mainTable_, field);
    filter.field = description.GetFieldNumber(mainTable_, field);
    filter.offset = description.GetFldOffset(mainTable_, field);
    // A dictionary whose field lies outside its row must not move a read off the row.
    const int width = DbDescription::FieldWidth(filter.entry);
    if (width > 0 &&
        (filter.offset < 0 || filter.offset + width > description.GetRowLength(mainTable_)))
      Raise(kDbErrField, kProc, __LINE__, field);
    filter.value = GetSpecialValue(filter.condition->right.token);
    // LIKE on a number field compares texts, so only "=" and "<>" compare numbers.
    filter.numeric = IsNumericType(filter.entry.type) && filter.op != TqlSqlRowFilter::Op::kLike;
    // The value is stored in the field's own format and read back, so it compares with rows
    // exactly as the engine holds them. A value the field's type rounds therefore still equals the
    // stored rows.
    if (filter.numeric) filter.number = StoredNumber(description, filter);
  }
  return out;
}

void TqlSqlBase::StoreNumber(const DbDescription& description, const FIELD_ENTRY_S& entry,
                             int field, const std::string& value, uint8_t* bytes) {
  // SYSDATE and a sequence's value have no check of their own before this.
  if (!DbNumberFits(entry.type, entry.IsUnsigned(), value.c_str()))
    Raise(kDbErrBadConditionValue, "TqlSqlBase::ApplyCondition", __LINE__, value);
  // Writes the value into bytes in the field's stored format.
  description.Str2Tql(value, entry, bytes, field);
}

double TqlSqlBase::StoredNumber(const DbDescription& description, const TqlSqlRowFilter& filter) {
  uint8_t bytes[sizeof(double)] = {};
  StoreNumber(description, filter.entry, filter.field, filter.value, bytes);
  double number = 0;
  DbDescription::FieldNumber(filter.entry, bytes, number);
  return number;
}

void TqlSqlBase::CheckStoredValue(const std::string& tablespace, const std::string& table,
                                  const std::string& field, const std::string& value) {
  const DbDescription& description = Description(tablespace);
  const FIELD_ENTRY_S entry = description.GetFldEntry(table, field);
  // Only number fields are checked. The converted bytes are dropped, since only the range check of
  // StoreNumber counts.
  if (!IsNumericType(entry.type)) return;
  uint8_t bytes[sizeof(double)] = {};
  StoreNumber(description, entry, description.GetFieldNumber(table, field), value, bytes);
}

bool TqlSqlRowFilter::Passes(const DbDescription& description, const uint8_t* row) const {
  const uint8_t* field = row + offset;
  bool equal = false;
  if (numeric) {
    double stored = 0;
    // The usual number field read here, without a call for every row.
    if (entry.type == kFldLong && !entry.IsUnsigned())
      stored = static_cast<int32_t>(DbGetU32(field));
    else
      DbDescription::FieldNumber(entry, field, stored);
    equal = stored == number;
  } else {
    const std::string stored =
        DbDescription::FieldWidth(entry) == 0 ? std::string() : description.Tql2Str(entry, field);
    // LIKE passes or fails on the pattern alone.
    if (op == Op::kLike) return LikeMatch(stored, value);
    equal = stored == value;
  }
  // For "=" the row passes when the values are equal, and for "<>" when they are not.
  return equal == (op == Op::kEqual);
}

// Returns whether the rows the engine gives must still be tested against the filters. A single "="
// on a key leaves the whole work to the engine and gives false. A key LIKE "AB%C" selects from
// "AB" on with SelectGe and gives true, because rows past the prefix and rows not matching the
// pattern come along.
bool TqlSqlBase::SelectMain(TqlTable& table, const std::vector<TqlSqlRowFilter>& filters,
                            const std::function<void(bool)>& beforeSelect) {
  // The record engine restricts by one key; a condition on a field that is no key, and every
  // further one, is matched on the rows it gives.
  const TqlSqlCondition* condition = KeyFilter();
  auto key = std::find_if(filters.begin(), filters.end(),
                          [&](const TqlSqlRowFilter& f) { return f.condition == condition; });
  // The engine's "<>" compares the values' texts, which a double's 16 digits do not tell apart:
  // a number key takes every record, in the same order, and is matched by the number stored.
  if (key != filters.end() && key->op == TqlSqlRowFilter::Op::kNotEqual && key->numeric)
    key = filters.end();
  // Without a key, the rows must be tested whenever any filter exists.
  const bool rest = key == filters.end()
                        ? !filters.empty()
                        : filters.size() > 1 || key->op == TqlSqlRowFilter::Op::kLike;
  // Called before Select, so a load filter is in place before the first row is read.
  if (beforeSelect) beforeSelect(rest);
  if (key == filters.end()) {
    // An empty field name selects every record.
    table.Select("", DbDescription::kStepBeforeFirst);
    return rest;
  }
  const std::string& field = condition->left.field;
  if (key->op == TqlSqlRowFilter::Op::kEqual) {
    table[field] = key->value;
    table.Select(field, DbDescription::kStepBeforeFirst);
  } else if (key->op == TqlSqlRowFilter::Op::kLike) {
    // The rows from the pattern's literal prefix on; the pattern itself is matched afterwards.
    table[field] = LikePrefix(key->value);
    table.SelectGe(field, DbDescription::kStepBeforeFirst);
  } else {
    table[field] = key->value;
    table.SelectNe(field, DbDescription::kStepBeforeFirst);
  }
  return rest;
}

void TqlSqlBase::ApplyCondition() {
  if (!view_) Raise(kDbErrNotInitialised, "TqlSqlBase::ApplyCondition", __LINE__);
  TqlStoreTab* main = view_->TableByName(mainTable_);
  const std::vector<TqlSqlRowFilter> filters = MainFilters();
  const DbDescription& description = *main->GetDescription();
  // Rows that fail a condition never enter the view, so no row outside the conditions is shown
  // and none is copied only to be dropped.
  struct Unset {
    TqlStoreTab* table;
    // The load filter refers to filters and description, which are locals here. Clearing it
    // whenever this function leaves, by return or by exception, keeps the filter from outliving
    // them.
    ~Unset() { table->SetLoadFilter({}); }
  } unset{main};
  SelectMain(*main, filters, [&](bool rest) {
    if (rest)
      main->SetLoadFilter(
          [&](const uint8_t* row) { return RowPassesMainFilters(description, row, filters); });
  });
}

// For statements on one table: every condition must be a filter on the main table, and a join or a
// filter on another table raises.
void TqlSqlBase::CheckMainConditions() const {
  static constexpr char kProc[] = "TqlSqlBase::CheckMainConditions";
  for (const TqlSqlCondition& condition : conditions_) {
    const bool applicable =
        condition.kind == TqlSqlCondition::Kind::kFilter && OnMainTable(condition.left);
    if (!applicable) Raise(kDbErrBadCondition, kProc, __LINE__, condition.Text());
  }
}

bool TqlSqlBase::RowPassesMainFilters(const DbDescription& description, const uint8_t* row,
                                      const std::vector<TqlSqlRowFilter>& filters) {
  for (const TqlSqlRowFilter& filter : filters)
    if (!filter.Passes(description, row)) return false;
  return true;
}

bool TqlSqlBase::IsSpecialValue(const TqlSqlToken& token) {
  if (token.Is("SYSDATE")) return true;
  if (token.kind != TqlSqlTokenKind::kWord) return false;
  const size_t dot = token.text.find('.');
  // A word whose text after the first dot is NEXTVAL in any case, such as "seq.nextval", names a
  // sequence's next value. "a.b" does not.
  return dot != std::string::npos && DbUpper(token.text.substr(dot + 1)) == "NEXTVAL";
}

void TqlSqlBase::StoreValue(TqlFld& field, const TqlSqlToken& token) {
  // A special value is fetched first, so SYSDATE becomes the server time as a number before the
  // check.
  const std::string value = GetSpecialValue(token);
  const char type = field.GetFieldEntry().type;
  // "12abc" would be stored as 12, "abc" as 0.
  if (IsNumericType(type) && !IsNumberText(type, value))
    Raise(kDbErrFieldValue, "TqlSqlBase::StoreValue", __LINE__,
          Args({mainTable_, DbUpper(field.GetFldName()), value}));
  field = value;
}

std::string TqlSqlBase::GetSpecialValue(const TqlSqlToken& token) {
  static constexpr char kProc[] = "TqlSqlBase::GetSpecialValue";
  // A literal is a value as written, whatever it spells.
  if (token.IsLiteral() || token.kind == TqlSqlTokenKind::kQuotedName) return token.text;
  // The handle comes from the first description, or is kNoDbHandle when there is none.
  const int32_t handle =
      descriptions_.empty() ? kNoDbHandle : descriptions_.begin()->second.GetDbHandler();
  // Right after "(" or "," the tokenizer gives SYSDATE as a word; in any letter case it is the
  // date all the same.
  if (token.Is("SYSDATE")) {
    int32_t value = 0;
    const int rc = DbBound(DB_SLOT(GetServerTime), Pos(kProc, __LINE__))(handle, &value);
    if (rc != kDbOk) Raise(rc, kProc, __LINE__);
    return std::to_string(value);
  }
  if (IsSpecialValue(token)) {
    const size_t dot = token.text.find('.');
    int32_t value = 0;
    // The sequence name is the text before the dot, passed as written without upper-casing.
    const std::string sequence = token.text.substr(0, dot);
    const int rc =
        DbBound(DB_SLOT(GetNextId), Pos(kProc, __LINE__))(handle, sequence.c_str(), &value);
    if (rc != kDbOk) Raise(rc, kProc, __LINE__);
    return std::to_string(value);
  }
  return token.text;
}

// An unknown tablespace raises instead of adding an entry to the map.
DbDescription& TqlSqlBase::Description(const std::string& tablespace) {
  const auto it = descriptions_.find(tablespace);
  if (it == descriptions_.end())
    Raise(kDbErrTablespace, "TqlSqlBase::Description", __LINE__, tablespace);
  return it->second;
}

// The first description in the map's order. Raises when no tablespace is open.
DbDescription& TqlSqlBase::FirstDescription() {
  if (descriptions_.empty()) Raise(kDbErrMissingItem, "TqlSqlBase::FirstDescription", __LINE__);
  return descriptions_.begin()->second;
}

void TqlSqlBase::FillRegistry(DbDescMap& registry) {
  // The handle comes from the first description, and every description is then set into the
  // registry.
  registry.SetDbHandler(FirstDescription().GetDbHandler());
  for (const auto& [name, description] : descriptions_) registry.SetDescriptor(description);
}
