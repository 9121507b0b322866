// TqlSqlExec: executes one statement of a script: INSERT, DELETE, UPDATE, COMMIT, ROLLBACK,
// queries with ORDER BY, DESCRIBE, and the administration statements (sequences, users, roles,
// privileges). Every error of the system's own family becomes the result text. The script runner
// keeps one executor for a whole script, so its transaction "SQL" carries over. One thread.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqlSqlBase.h"
#include "TqlSqlExecutor.h"

class TqlTable;

class TqlSqlExec : public TqlSqlBase, public TqlSqlExecutor {
 public:
  TqlSqlExec();
  ~TqlSqlExec() override;

  void Execute(const TqlSqlDescriptions& descriptions, const TqlSqlTokens& statement) override;
  void Refuse(const KavExceptBase& error) override;
  std::string GetResultText() const override;
  TqlSqlResultKind GetResultKind() const override { return kind_; }
  bool IsTransactionOpen() const override { return transaction_; }
  TqlView* GetResultView() override { return view_.get(); }

 protected:
  // Data changes and transactions.
  void Insert(size_t& pos);
  void Delete(size_t& pos);
  void Update(size_t& pos);
  void Commit(size_t& pos);
  void Rollback(size_t& pos);
  // One "field = value" after SET.
  struct Assignment {
    TqlFld* field;
    const TqlSqlToken* value;
  };
  // The assignments after SET, each checked and stored into its field (so into the table's work
  // buffer) in order.
  std::vector<Assignment> ParseAssignments(size_t pos, TqlTable& table);
  // Their values into the fields (so into the table's work buffer), in order.
  void StoreAssignments(const std::vector<Assignment>& assignments);
  // The bytes that StoreAssignments writes into a record image, as (offset, bytes) runs, when
  // they are the same for every record (each value a constant); nothing when a value is read
  // again for each record (SYSDATE, a sequence's NEXTVAL). Leaves the work buffer as it found it.
  using ImageRuns = std::vector<std::pair<size_t, std::vector<uint8_t>>>;
  std::optional<ImageRuns> ConstantWrites(const std::vector<Assignment>& assignments);
  // Opens the transaction "SQL" unless it is open. INSERT, DELETE and UPDATE call it as soon as
  // their table is known, so each of them leaves the transaction open, also when it then fails
  // or matches no row.
  void BeginTransaction(TqlTable& table);
  // Ends an open transaction with commit, as the administration statements do before they
  // write; the transaction then counts as closed.
  void CommitOpenTransaction();
  // The table token at pos becomes the main table.
  void PrepareTableView(size_t pos);
  // The primary key of the main table; 10028 when it has no unique key.
  std::string RequirePrimaryKey(DbDescription& description);
  // From WHERE at pos: the conditions, every one of them applied to the main table's records
  // (selected through table), or every record in insertion order when pos is semi (no WHERE);
  // then, with the table's index set to key, write on the image of each record that passes, in
  // the order selected, until it returns false. pos ends at semi. The images stay where they are
  // while write writes records and selects again.
  void WriteSelectedRows(size_t& pos, size_t semi, TqlTable& table, const std::string& key,
                         const std::function<bool(const uint8_t* row)>& write);
  // Writes the work buffer, whose primary key differs from the record's, to the record stored as
  // before; false when that record is gone.
  bool UpdateMovedKey(TqlTable& table, const std::string& key, const uint8_t* before);

  // Queries and descriptions.
  void Select(size_t& pos);
  void OrderBy(size_t& pos);
  void Describe(size_t& pos);
  void PrepareSelectView();

  // Sequences, users, roles and privileges.
  void Create(size_t& pos);
  void Alter(size_t& pos);
  void Drop(size_t& pos);
  void CreateSequence(size_t& pos);
  void AlterSequence(size_t& pos);
  void DropSequence(size_t& pos);
  void ParseSequenceOptions(size_t& pos, TqlTable& sequences);
  void CreateUser(size_t& pos, bool role);
  void DropUser(size_t& pos, bool role);
  int32_t FindUser(TqlTable& users, const std::string& name);
  void Grant(size_t& pos);
  void Revoke(size_t& pos);

  // Clears what the last statement left.
  void Reset();

  TqlSqlResultKind kind_ = TqlSqlResultKind::kText;
  bool transaction_ = false;
};
