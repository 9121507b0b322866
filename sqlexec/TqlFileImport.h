// TqlFileImport: runs an SQL script file. It loads the whole file (UTF-8 when it is valid UTF-8,
// else code page 1250; CR LF and LF line ends alike), splits it into statements with its
// tokenizer, executes them one by one with its one statement executor and, after each, calls the
// per-statement callback through which the console prints the result. It works on its own
// copies of the open tablespaces' descriptions. One thread.
#pragma once
#include <memory>
#include <string>

#include "DbDescMap.h"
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

  // Runs the file: loads it (DbDescError 10011 when it cannot be read or is empty), copies the
  // registry's descriptions and, with an empty import table name, parses the whole script
  // (the tokenizer's 2018, 2019 and 2033 pass on, and then no statement runs) and executes its
  // statements in order. A statement's failure is its result text and never stops the script.
  // A transaction the script leaves open is rolled back by a ROLLBACK statement of the runner's,
  // reported through the callback like the script's own.
  void Run(const std::string& fileName, DbDescMap& registry, const std::string& importTable);

  // The last statement's result text, as the executor gives it.
  std::string GetResultText() const { return executor_->GetResultText(); }
  // The executor, whose result the console prints.
  TqlSqlExecutor& GetExecutor() { return *executor_; }
  // The script text as loaded, in code page 1250.
  const std::string& GetText() const { return text_; }

 private:
  bool LoadFile(const std::string& fileName);
  void ParseScript();
  void ExecuteStatements();
  void ExecuteOne(const TqlSqlTokens& statement);

  TqlSqlDescriptions descriptions_;
  std::string text_;
  std::string fileName_;
  std::string importTable_;
  TqlSqlStatements statements_;
  TqlSqlParser parser_;
  std::unique_ptr<TqlSqlExecutor> executor_;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
};
