/*
 * Runs an SQL script file against copies of the open tablespaces' descriptions. Run opens the
 * script, copies the registry's descriptions and tokenizes the whole script once as a check. It
 * then reads the script again statement by statement, handing each to the owned executor or
 * refusing it, and calls the optional callback after each. parser_ keeps its state between Start
 * and Stop, which the reading guard pairs.
 */
#include "TqlFileImport.h"

#include <cstdio>
#include <optional>

#include "Cp1250.h"
#include "DbDescError.h"

namespace {

constexpr char kModule[] = "TqlFileImport";

}  // namespace

// Delegates with the executor that NewTqlSqlExecutor builds.
TqlFileImport::TqlFileImport() : TqlFileImport(NewTqlSqlExecutor()) {}

TqlFileImport::TqlFileImport(std::unique_ptr<TqlSqlExecutor> executor)
    : executor_(std::move(executor)) {}

void TqlFileImport::SetCallback(void* user, Callback callback) {
  user_ = user;
  callback_ = callback;
}

void TqlFileImport::Run(const std::string& fileName, DbDescMap& registry,
                        const std::string& importTable) {
  TqlScriptFile script;
  if (!script.Open(fileName))
    throw DbDescError(kDbLibFileRead, KavErrPos(kModule, "TqlFileImport::Run", __LINE__),
                      StringVector());
  fileName_ = fileName;
  importTable_ = importTable;
  descriptions_.clear();
  for (const auto& [name, description] : registry.Descriptions()) descriptions_[name] = description;
  if (!importTable_.empty()) return;
  // A token error anywhere stops the script before any statement runs.
  {
    // The block frees this first text source before ExecuteStatements opens a second one over the
    // same file.
    const std::unique_ptr<TqlSqlSource> text = script.Text();
    parser_.Check(*text);
  }
  ExecuteStatements(script);
}

void TqlFileImport::ExecuteStatements(TqlScriptFile& script) {
  const std::unique_ptr<TqlSqlSource> text = script.Text();
  TqlSqlTokens statement;
  // The reading ends and what it held is wiped however the loop ends.
  struct Reading {
    TqlSqlParser& parser;
    TqlSqlTokens& statement;
    ~Reading() {
      parser.Stop();
      WipeTokens(statement);
    }
  } reading{parser_, statement};
  parser_.Start(*text);
  // Next sets this for a statement holding a character the code page cannot hold. The statement is
  // then refused instead of run.
  std::optional<TqlSqlUnstorable> unstorable;
  while (parser_.Next(statement, &unstorable)) {
    if (unstorable)
      RefuseOne(*unstorable);
    else
      ExecuteOne(statement);
    // Each statement's tokens are wiped as soon as it has run. The guard above covers the last one
    // when Next or the executor throws.
    WipeTokens(statement);
  }
  if (executor_->IsTransactionOpen()) {
    // The ROLLBACK is built as tokens and goes through ExecuteOne, so it runs and reports through
    // the callback like any statement of the script.
    const TqlSqlTokens rollback = {{TqlSqlTokenKind::kKeyword, "ROLLBACK"},
                                   {TqlSqlTokenKind::kSeparator, ";"}};
    ExecuteOne(rollback);
  }
}

void TqlFileImport::ExecuteOne(const TqlSqlTokens& statement) {
  executor_->Execute(descriptions_, statement);
  Report();
}

void TqlFileImport::RefuseOne(const TqlSqlUnstorable& character) {
  // The character cannot be shown in the code page either: its code point names it.
  char code[16];
  // The code point is printed in hexadecimal, padded to four digits: 0xE9 gives U+00E9 and 0x1F600
  // gives U+1F600.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character.code));
  StringVector args;
  args << std::string(code) + kav::Utf8ToCp1250(" nem tárolható karakter")
       << std::to_string(character.line) + ". sor";
  // Refuse makes the error the statement's result without running it. Report then lets the
  // callback print it like any other result.
  executor_->Refuse(
      DbDescError(kDbErrFieldValue, KavErrPos(kModule, "TqlFileImport::Run", __LINE__), args));
  Report();
}

void TqlFileImport::Report() {
  // Without a callback registered, nothing is reported.
  if (!callback_) return;
  try {
    callback_(user_);
  } catch (...) {
    // The printer's trouble never stops the script.
  }
}
