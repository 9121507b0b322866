// TqlFileImport: runs an SQL script file. It reads the file as a stream (UTF-8 when it is valid
// UTF-8, else code page 1250; CR LF and LF line ends alike): a first reading only tokenizes, so a
// token error stops the script before anything runs; the second hands out one statement at a
// time to its one statement executor and, after each, calls the per-statement callback through
// which the console prints the result. It works on its own copies of the open tablespaces'
// descriptions. One thread.
#pragma once
#include <memory>
#include <string>

#include "DbDescMap.h"
#include "TqlScriptFile.h"
#include "TqlSqlExecutor.h"
#include "TqlSqlParser.h"

class TqlFileImport {
 public:
  // Called after every statement with the user value given to SetCallback.
  using Callback = void (*)(void* user);

  // No callback, empty buffers, the build's executor (NewTqlSqlExecutor).
  TqlFileImport();
  // The same with the given executor (not null).
  explicit TqlFileImport(std::unique_ptr<TqlSqlExecutor> executor);
  TqlFileImport(const TqlFileImport&) = delete;
  TqlFileImport& operator=(const TqlFileImport&) = delete;
  virtual ~TqlFileImport() = default;

  // Registers the per-statement callback; null removes it.
  void SetCallback(void* user, Callback callback);

  // Runs the file: opens it (DbDescError 10011 when it cannot be read or is empty), copies the
  // registry's descriptions and, with an empty import table name, tokenizes the whole script
  // (the tokenizer's 2018, 2019 and 2033 pass on, and then no statement runs) and executes its
  // statements in order. A statement's failure is its result text and never stops the script;
  // a statement holding a character that code page 1250 cannot hold is refused (2004, naming
  // the character and its line) without running. The tokens of each statement are wiped once
  // it has run. A transaction the script leaves open is rolled back by a ROLLBACK statement of
  // the runner's, reported through the callback like the script's own.
  void Run(const std::string& fileName, DbDescMap& registry, const std::string& importTable);

  // The last statement's result text and kind, as the executor gives them.
  std::string GetResultText() const { return executor_->GetResultText(); }
  TqlSqlResultKind GetResultKind() const { return executor_->GetResultKind(); }
  // The executor, whose result the console prints.
  TqlSqlExecutor& GetExecutor() { return *executor_; }

 private:
  void ExecuteStatements(TqlScriptFile& script);
  void ExecuteOne(const TqlSqlTokens& statement);
  void RefuseOne(const TqlSqlUnstorable& character);
  void Report();

  TqlSqlDescriptions descriptions_;
  std::string fileName_;
  std::string importTable_;
  TqlSqlParser parser_;
  std::unique_ptr<TqlSqlExecutor> executor_;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
};
