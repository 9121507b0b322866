// TqlSqlExecutor: what the script runner needs of the statement executor, and the result-text
// rule they share. The runner owns one executor for a whole script, so the executor's
// transaction carries over from statement to statement. The executor the program links is
// made by NewTqlSqlExecutor. One thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "DbDesc.h"
#include "TqlSqlParser.h"

// The runner's copies of the open tablespaces' descriptions, by upper-case tablespace name.
using TqlSqlDescriptions = std::map<std::string, DbDescription>;

class TqlView;
class KavExceptBase;

// What a statement's result is: a text only, or a text and the rows of the result view (a
// query), which the console prints under it.
enum class TqlSqlResultKind : uint8_t { kText, kRows };

class TqlSqlExecutor {
 public:
  virtual ~TqlSqlExecutor() = default;

  // Executes one statement (its tokens, the last the separator ";") against the descriptions.
  // Raises no error of the system's own family: such an error becomes the result text.
  virtual void Execute(const TqlSqlDescriptions& descriptions, const TqlSqlTokens& statement) = 0;
  // Ends a statement that cannot run: its result text is the error's message, and nothing of
  // it runs (the transaction stays as it was).
  virtual void Refuse(const KavExceptBase& error) = 0;
  // The last statement's result text with its count filled in (FillResultCount).
  virtual std::string GetResultText() const = 0;
  // Whether the last statement left rows to print.
  virtual TqlSqlResultKind GetResultKind() const { return TqlSqlResultKind::kText; }
  // Whether the executor's transaction "SQL" is open; the runner rolls back one still open when
  // the script ends, by executing a ROLLBACK statement.
  virtual bool IsTransactionOpen() const = 0;
  // The last query's result view, whose rows the console prints; null when there is none.
  virtual TqlView* GetResultView() { return nullptr; }
};

// The executor of this build; a new one for each runner.
std::unique_ptr<TqlSqlExecutor> NewTqlSqlExecutor();

// The count texts of the statements, code page 1250.
inline constexpr char kInsertedText[] = "%i record inserted.";
inline constexpr char kDeletedText[] = "%i record deleted.";
inline constexpr char kUpdatedText[] = "%i record updated.";
inline constexpr char kSelectedText[] = "%i row selected.";

// The result text as printed: the count replaces the "%i" of the four count texts above, and
// any other text (an error message, a value a user wrote) is given unchanged, "%" included.
std::string FillResultCount(const std::string& text, int32_t count);
