// TqlSqlBase: what the statement classes share: the token cursor over one statement, the
// resolution of table and field names against the open tablespaces, the WHERE conditions, the
// special values SYSDATE and a sequence's next value, and the working view "SQLEXEC" whose rows
// a query leaves for the console. One statement object per thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TqlSqlExecutor.h"
#include "TqlSqlParser.h"

class TqlView;
class TqlTable;
class TqlFld;
class DbDescMap;

// A side of a condition: a field (tablespace, table and field, upper case) or a value, whose
// token is kept whole so that a literal stays a value.
struct TqlSqlFieldRef {
  std::string tablespace;
  std::string table;
  std::string field;
  TqlSqlToken token;
  bool isField = false;
};

// A condition of a WHERE list: a join compares a field with a field, a filter a field (always on
// the left) with a value.
struct TqlSqlCondition {
  enum class Kind : uint8_t { kJoin, kFilter };
  Kind kind = Kind::kFilter;
  TqlSqlFieldRef left;
  std::string op;  // "=", "<>" or "LIKE", upper case
  TqlSqlFieldRef right;
  // The condition as written, for error messages.
  std::string Text() const;
};

// A filter condition on the main table made ready for testing many rows: its value is worked
// out once for the statement, and the field's place in a row image is known.
struct TqlSqlRowFilter {
  enum class Op : uint8_t { kEqual, kNotEqual, kLike };
  const TqlSqlCondition* condition = nullptr;
  Op op = Op::kEqual;
  FIELD_ENTRY_S entry{};
  int field = -1;        // the field's number
  int offset = 0;        // of the field's bytes in a row image
  bool numeric = false;  // "=" or "<>" on a number field: compared as the numbers stored
  std::string value;     // the condition's value (a pattern for LIKE)
  double number = 0;     // numeric: the value as the field holds it once written
  // Whether a row image of the table passes; a field compared as text is read through the
  // description.
  bool Passes(const DbDescription& description, const uint8_t* row) const;
};

// The literal start of an SQL pattern: the text before its first "%" or "_".
std::string LikePrefix(const std::string& pattern);

class TqlSqlBase {
 public:
  using TablePair = std::pair<std::string, std::string>;  // tablespace, table

  TqlSqlBase();
  TqlSqlBase(const TqlSqlBase&) = delete;
  TqlSqlBase& operator=(const TqlSqlBase&) = delete;
  virtual ~TqlSqlBase();

  // When the token at pos is the keyword (a literal or quoted name never is): advances pos and
  // tells whether pos is still before the statement end. False, pos unchanged, otherwise.
  virtual bool IsKeyword(size_t& pos, std::string_view keyword);
  // Advances pos by one; 2020 when pos is at the statement end or reaches it.
  virtual void Advance(size_t& pos);
  // The parts of a dotted name, upper case, empty parts dropped.
  virtual std::vector<std::string> SplitName(const std::string& name);
  // The tablespace and table a table token names: 2000, 2002 as the name fails.
  virtual void ResolveTable(const std::string& name, std::string& tablespace, std::string& table);
  // The tablespace, table and field a field token names: 2000, 2003 as the name fails. The out
  // texts carry the parts found so far when it fails.
  virtual void ResolveField(const std::string& name, std::string& tablespace, std::string& table,
                            std::string& field);
  // ResolveField without raising: the code it would raise (0 when the name resolves) and its
  // arguments in args.
  int LookUpField(const std::string& name, std::string& tablespace, std::string& table,
                  std::string& field, StringVector& args);

  // Reads the conditions from pos up to end into the condition lists; pos ends at end.
  void ParseConditions(size_t& pos, size_t end);
  // Empties the condition lists: none of an earlier command of the statement applies.
  void ClearConditions();
  // Restricts the main table of the working view by its filter conditions: the record engine
  // by one on a key (every record without), the others on the rows it gives.
  void ApplyCondition();
  // The value of a value token: SYSDATE and seq.nextval (words, not literals) become their
  // numbers, anything else its own text.
  std::string GetSpecialValue(const TqlSqlToken& token);
  // Whether GetSpecialValue gives the token a value of its own (SYSDATE, seq.nextval).
  static bool IsSpecialValue(const TqlSqlToken& token);
  // Stores the value of a value token (GetSpecialValue) into a field of the main table. A
  // numeric field takes a number as written only (sign and digits; f and F also a fraction and
  // an exponent), else 2004 (table, field, value), as for a number the field cannot hold. The
  // field keeps its value then.
  void StoreValue(TqlFld& field, const TqlSqlToken& token);

  const std::string& GetResult() const { return result_; }
  const std::string& GetMainTable() const { return mainTable_; }
  const std::string& GetMainTablespace() const { return mainTablespace_; }
  TqlView* GetView() const { return view_.get(); }

 protected:
  // The token at pos (the last token when pos is at or past the end).
  const TqlSqlToken& TokenAt(size_t pos) const;
  bool AtEnd(size_t pos) const { return pos >= end_; }
  // The first token from pos on (before limit) that is the syntax, or limit.
  size_t FindToken(size_t pos, size_t limit, std::string_view syntax) const;
  // The description of the tablespace: 2000 (name) when it is not open.
  DbDescription& Description(const std::string& tablespace);
  // The description of the first open tablespace, whose handle is the login's: 2008 when none.
  DbDescription& FirstDescription();
  // A registry over every description, with the login's handle, for a view.
  void FillRegistry(DbDescMap& registry);

  // A filter's value compared ("=", "<>") with a numeric field must be a number the field holds,
  // written without anything after it: 2022 (the value) otherwise.
  void CheckConditionValue(const TqlSqlCondition& condition);
  // Conditions on the main table past the first filter one, which the record engine cannot
  // apply: each must be a filter with an operator known here, else 2021 (its text).
  void CheckMainConditions() const;
  // The filter conditions on the main table, ready for rows; 2024 (operator) for an operator
  // other than "=", "<>" and "LIKE", before any value is worked out.
  std::vector<TqlSqlRowFilter> MainFilters();
  // A number value written into bytes of the field as an INSERT writes it (0.1 into a float
  // field: the float nearest 0.1); 2022 (the value) for a number the field cannot hold.
  static void StoreNumber(const DbDescription& description, const FIELD_ENTRY_S& entry, int field,
                          const std::string& value, uint8_t* bytes);
  // The value of a numeric filter as its field holds it once written; 2022 as StoreNumber.
  static double StoredNumber(const DbDescription& description, const TqlSqlRowFilter& filter);
  // A value for a number field must be one the field can hold: 2022 as StoreNumber (SYSDATE
  // and a sequence's value included). Any other field takes any value.
  void CheckStoredValue(const std::string& tablespace, const std::string& table,
                        const std::string& field, const std::string& value);
  // Whether a row image of the main table passes every filter.
  static bool RowPassesMainFilters(const DbDescription& description, const uint8_t* row,
                                   const std::vector<TqlSqlRowFilter>& filters);
  // Restricts the table by the first filter condition on a key of the main table (every record
  // without one, or when it is "<>" on a number key); tells whether the rows still need the
  // filters, and tells beforeSelect the same before the engine is asked.
  bool SelectMain(TqlTable& table, const std::vector<TqlSqlRowFilter>& filters,
                  const std::function<void(bool)>& beforeSelect = {});
  // The first filter condition on a key field of the main table, or null.
  const TqlSqlCondition* KeyFilter();
  bool OnMainTable(const TqlSqlFieldRef& side) const {
    return side.tablespace == mainTablespace_ && side.table == mainTable_;
  }

  const TqlSqlTokens* tokens_ = nullptr;
  size_t end_ = 0;  // just past the statement's last token
  TqlSqlDescriptions descriptions_;
  std::vector<TablePair> from_;
  std::vector<std::string> fromTokens_;
  std::vector<TqlSqlCondition> conditions_;
  std::vector<TqlSqlCondition> joins_;
  std::vector<TqlSqlCondition> filters_;
  std::unique_ptr<TqlView> view_;
  std::string result_;
  std::string mainTable_;
  std::string mainTablespace_;
  int32_t count_ = 0;
  std::string joinIndex_;
};
