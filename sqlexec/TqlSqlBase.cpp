#include "TqlSqlBase.h"

#include <algorithm>
#include <cstdlib>

#include "DbDescError.h"
#include "DbDescMap.h"
#include "DbText.h"
#include "FunctionLoader.h"
#include "TqlTable.h"
#include "TqlView.h"

namespace {

constexpr char kModule[] = "TqlSqlBase";

KavErrPos Pos(const char* procedure, int line) { return KavErrPos(kModule, procedure, line); }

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
  if (type != kFldFloat && type != kFldDouble) return digits() && i == text.size();
  bool mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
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
  return DbUpper(left.token.text) + op + DbUpper(right.token.text);
}

std::string LikePrefix(const std::string& pattern) {
  return pattern.substr(0, pattern.find_first_of("%_"));
}

TqlSqlBase::TqlSqlBase() = default;

TqlSqlBase::~TqlSqlBase() = default;

const TqlSqlToken& TqlSqlBase::TokenAt(size_t pos) const {
  static const TqlSqlToken none;
  if (!tokens_ || tokens_->empty()) return none;
  const size_t last = std::min(end_, tokens_->size()) - 1;
  return (*tokens_)[std::min(pos, last)];
}

bool TqlSqlBase::IsKeyword(size_t& pos, std::string_view keyword) {
  if (AtEnd(pos) || !TokenAt(pos).Is(keyword)) return false;
  ++pos;
  return !AtEnd(pos);
}

void TqlSqlBase::Advance(size_t& pos) {
  if (AtEnd(pos)) Raise(kDbErrBadStatementEnd, "TqlSqlBase::Advance", __LINE__);
  ++pos;
  if (AtEnd(pos)) Raise(kDbErrBadStatementEnd, "TqlSqlBase::Advance", __LINE__);
}

size_t TqlSqlBase::FindToken(size_t pos, size_t limit, std::string_view syntax) const {
  for (; pos < limit; ++pos)
    if (TokenAt(pos).Is(syntax)) return pos;
  return limit;
}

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
  Raise(kDbErrTable, kProc, __LINE__, "Empty from clausure!");
}

void TqlSqlBase::ResolveField(const std::string& name, std::string& tablespace, std::string& table,
                              std::string& field) {
  static constexpr char kProc[] = "TqlSqlBase::ResolveField";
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
    if (found == 0) Raise(kDbErrField, kProc, __LINE__, field);
    if (found > 1) Raise(kDbErrField, kProc, __LINE__, Args({field, "Nem egyértelmű mezőnév!"}));
    return;
  }
  if (parts.size() == 2) {
    table = parts[0];
    field = parts[1];
    int found = 0;
    for (const auto& [space, description] : descriptions_) {
      if (description.GetFieldNumber(table, field) == -1) continue;
      if (++found == 1) tablespace = space;
    }
    if (found == 0) Raise(kDbErrField, kProc, __LINE__, Args({table, field}));
    if (found > 1) Raise(kDbErrField, kProc, __LINE__, Args({field, "Nem egyértelmű mezőnév!"}));
    return;
  }
  if (parts.size() == 3) {
    tablespace = parts[0];
    table = parts[1];
    field = parts[2];
    const auto it = descriptions_.find(tablespace);
    if (it == descriptions_.end()) Raise(kDbErrTablespace, kProc, __LINE__, tablespace);
    if (it->second.GetFieldNumber(table, field) == -1)
      Raise(kDbErrField, kProc, __LINE__, Args({tablespace, table, field}));
    return;
  }
  Raise(kDbErrField, kProc, __LINE__, name);
}

void TqlSqlBase::ParseConditions(size_t& pos, size_t end) {
  static constexpr char kProc[] = "TqlSqlBase::ParseConditions";
  conditions_.clear();
  joins_.clear();
  filters_.clear();
  // A side is a field when its token names one; a literal is only ever a value.
  auto readSide = [this](const TqlSqlToken& token, TqlSqlFieldRef& side) {
    side.token = token;
    side.isField = false;
    if (token.IsLiteral() || token.kind == TqlSqlTokenKind::kSeparator ||
        token.kind == TqlSqlTokenKind::kOperator)
      return;
    try {
      ResolveField(token.text, side.tablespace, side.table, side.field);
      side.isField = true;
    } catch (const DbDescError&) {
      // Not a field: the token is a value.
    }
  };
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
    if (!condition.left.isField && condition.right.isField)
      std::swap(condition.left, condition.right);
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
  for (const TqlSqlCondition& condition : conditions_)
    (condition.kind == TqlSqlCondition::Kind::kJoin ? joins_ : filters_).push_back(condition);
}

void TqlSqlBase::CheckConditionValue(const TqlSqlCondition& condition) {
  const TqlSqlToken& value = condition.right.token;
  if ((condition.op != "=" && condition.op != "<>") || IsSpecialValue(value)) return;
  const FIELD_ENTRY_S entry = Description(condition.left.tablespace)
                                  .GetFldEntry(condition.left.table, condition.left.field);
  // A number the field cannot hold, or one with characters after it, would match another value.
  if (IsNumericType(entry.type) &&
      (!IsNumberText(entry.type, value.text) ||
       !DbNumberFits(entry.type, entry.IsUnsigned(), value.text.c_str())))
    Raise(kDbErrBadConditionValue, "TqlSqlBase::ParseConditions", __LINE__, value.text);
}

const TqlSqlCondition* TqlSqlBase::KeyFilter() {
  for (const TqlSqlCondition& condition : filters_) {
    if (!OnMainTable(condition.left)) continue;
    const FIELD_ENTRY_S entry =
        Description(mainTablespace_).GetFldEntry(mainTable_, condition.left.field);
    if (entry.keyKind != kKeyNone) return &condition;
  }
  return nullptr;
}

bool TqlSqlBase::SelectMain(TqlTable& table) {
  static constexpr char kProc[] = "TqlSqlBase::ApplyCondition";
  int onMain = 0;
  for (const TqlSqlCondition& filter : filters_) {
    if (!OnMainTable(filter.left)) continue;
    ++onMain;
    if (filter.op != "=" && filter.op != "<>" && filter.op != "LIKE")
      Raise(kDbErrUnknownOperator, kProc, __LINE__, filter.op);
  }
  // The record engine restricts by one key; a condition on a field that is no key, and every
  // further one, is matched on the rows it gives.
  const TqlSqlCondition* condition = KeyFilter();
  if (!condition) {
    table.Select("", 5);
    return onMain > 0;
  }
  const std::string& field = condition->left.field;
  const std::string value = GetSpecialValue(condition->right.token);
  if (condition->op == "=") {
    table[field] = value;
    table.Select(field, 5);
  } else if (condition->op == "LIKE") {
    // The rows from the pattern's literal prefix on; the pattern itself is matched afterwards.
    table[field] = LikePrefix(value);
    table.SelectGe(field, 5);
  } else {
    table[field] = value;
    table.SelectNe(field, 5);
  }
  return onMain > 1 || condition->op == "LIKE";
}

void TqlSqlBase::ApplyCondition() {
  if (!view_) Raise(kDbErrNotInitialised, "TqlSqlBase::ApplyCondition", __LINE__);
  TqlStoreTab* main = view_->TableByName(mainTable_);
  if (!SelectMain(*main)) return;
  // Rows that fail a condition leave the view, so no row outside the conditions is shown.
  for (int i = main->Size() - 1; i >= 0; --i) {
    main->Step(i, TqlStoreTab::kBeforeFirst);
    if (!PassesMainFilters(*main)) main->Drop(i);
  }
  main->Step(TqlStoreTab::kBeforeFirst, TqlStoreTab::kBeforeFirst);
}

void TqlSqlBase::CheckMainConditions() const {
  static constexpr char kProc[] = "TqlSqlBase::CheckMainConditions";
  for (const TqlSqlCondition& condition : conditions_) {
    const bool applicable =
        condition.kind == TqlSqlCondition::Kind::kFilter && OnMainTable(condition.left);
    if (!applicable) Raise(kDbErrBadCondition, kProc, __LINE__, condition.Text());
  }
}

bool TqlSqlBase::PassesMainFilters(TqlTable& table) {
  for (const TqlSqlCondition& condition : filters_) {
    if (!OnMainTable(condition.left)) continue;
    TqlFld& field = table[condition.left.field];
    const FIELD_ENTRY_S entry = field.GetFieldEntry();
    const std::string value = GetSpecialValue(condition.right.token);
    const std::string stored = static_cast<std::string>(field);
    bool pass = false;
    if (condition.op == "LIKE") {
      pass = LikeMatch(stored, value);
    } else {
      bool equal = false;
      if (IsNumericType(entry.type)) {
        // The value as the field would store it, so that "1.0" equals 1.
        TqlFld probe("", condition.left.field, entry.type, entry.length, entry.IsUnsigned());
        probe = value;
        equal = static_cast<double>(probe) == static_cast<double>(field);
      } else if (entry.type == kFldText) {
        TqlFld probe("", condition.left.field, entry.type, entry.length, entry.IsUnsigned());
        probe = value;
        equal = static_cast<std::string>(probe) == stored;
      } else {
        equal = stored == value;
      }
      pass = condition.op == "=" ? equal : !equal;
    }
    if (!pass) return false;
  }
  return true;
}

bool TqlSqlBase::IsSpecialValue(const TqlSqlToken& token) {
  if (token.Is("SYSDATE")) return true;
  if (token.kind != TqlSqlTokenKind::kWord) return false;
  const size_t dot = token.text.find('.');
  return dot != std::string::npos && DbUpper(token.text.substr(dot + 1)) == "NEXTVAL";
}

void TqlSqlBase::StoreValue(TqlFld& field, const TqlSqlToken& token) {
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
    const std::string sequence = token.text.substr(0, dot);
    const int rc =
        DbBound(DB_SLOT(GetNextId), Pos(kProc, __LINE__))(handle, sequence.c_str(), &value);
    if (rc != kDbOk) Raise(rc, kProc, __LINE__);
    return std::to_string(value);
  }
  return token.text;
}

DbDescription& TqlSqlBase::Description(const std::string& tablespace) {
  const auto it = descriptions_.find(tablespace);
  if (it == descriptions_.end())
    Raise(kDbErrTablespace, "TqlSqlBase::Description", __LINE__, tablespace);
  return it->second;
}

DbDescription& TqlSqlBase::FirstDescription() {
  if (descriptions_.empty()) Raise(kDbErrMissingItem, "TqlSqlBase::FirstDescription", __LINE__);
  return descriptions_.begin()->second;
}

void TqlSqlBase::FillRegistry(DbDescMap& registry) {
  registry.SetDbHandler(FirstDescription().GetDbHandler());
  for (const auto& [name, description] : descriptions_) registry.SetDescriptor(description);
}
