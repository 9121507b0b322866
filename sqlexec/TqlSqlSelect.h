// TqlSqlSelect: one query. It builds the working view of the query's tables, joined as master
// and detail along the join conditions, restricts the main table by its conditions and makes the
// select list the visible fields. The executor then takes over its result and view. One thread.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TqlSqlBase.h"

class TqlSqlSelect : public TqlSqlBase {
 public:
  // The query of the statement's tokens (up to end) on the descriptions, building into view.
  TqlSqlSelect(const TqlSqlTokens* tokens, size_t end, const TqlSqlDescriptions& descriptions,
               std::unique_ptr<TqlView> view);
  ~TqlSqlSelect() override;

  // Runs the query from pos (just after SELECT); pos ends at ORDER or at ";".
  void Run(size_t& pos);
  std::unique_ptr<TqlView> TakeView() { return std::move(view_); }

 private:
  using Column = std::pair<std::string, std::string>;  // field, value ("" for the join field)

  void ParseFromWhere(size_t tables, size_t tablesEnd, size_t where, size_t queryEnd);
  TablePair FindMainTable(std::vector<TablePair>& rest);
  void AddJoinedTables(const TablePair& master, std::vector<TablePair>& rest);
  std::string FindJoinIndex(const TablePair& detail, const std::string& detailField,
                            const std::vector<Column>& columns);
  void SetJoinFields(const TablePair& detail, const std::string& index,
                     const std::string& detailField, std::vector<Column> columns);
  void ParseSelectList(size_t start, size_t from);

  size_t start_ = 0;
};
