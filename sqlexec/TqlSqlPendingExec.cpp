// The executor of this build while the statement classes are not part of it: every statement is
// reported as its result text and nothing is changed. It opens no transaction.
#include "TqlSqlExecutor.h"

namespace {

class TqlSqlPendingExec : public TqlSqlExecutor {
 public:
  void Execute(const TqlSqlDescriptions&, const TqlSqlTokens& statement) override {
    // A statement of ";" alone does nothing, as in the full executor.
    result_.clear();
    if (statement.empty() || statement.front().IsStatementEnd()) return;
    result_ = "Not available in this build: " + statement.front().text;
  }
  std::string GetResultText() const override { return result_; }
  bool IsTransactionOpen() const override { return false; }

 private:
  std::string result_;
};

}  // namespace

std::unique_ptr<TqlSqlExecutor> NewTqlSqlExecutor() {
  return std::make_unique<TqlSqlPendingExec>();
}
