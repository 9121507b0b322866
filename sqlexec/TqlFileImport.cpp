#include "TqlFileImport.h"

#include "Cp1250.h"
#include "DbDescError.h"
#include "FILE.h"

namespace {

constexpr char kModule[] = "TqlFileImport";
// Some editors start a UTF-8 file with a byte-order mark; it is no part of the script.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace

TqlFileImport::TqlFileImport() : TqlFileImport(NewTqlSqlExecutor()) {}

TqlFileImport::TqlFileImport(std::unique_ptr<TqlSqlExecutor> executor)
    : executor_(std::move(executor)) {}

void TqlFileImport::SetCallback(void* user, Callback callback) {
  user_ = user;
  callback_ = callback;
}

void TqlFileImport::Run(const std::string& fileName, DbDescMap& registry,
                        const std::string& importTable) {
  if (!LoadFile(fileName))
    throw DbDescError(kDbLibFileRead, KavErrPos(kModule, "TqlFileImport::Run", __LINE__),
                      StringVector());
  fileName_ = fileName;
  importTable_ = importTable;
  descriptions_.clear();
  for (const auto& [name, description] : registry.Descriptions()) descriptions_[name] = description;
  if (!importTable_.empty()) return;
  ParseScript();
  ExecuteStatements();
}

bool TqlFileImport::LoadFile(const std::string& fileName) {
  Files file;
  if (!file.Open(fileName.c_str(), 'r')) return false;
  const uint32_t size = file.GetSize();
  std::string bytes(size, '\0');
  uint32_t done = 0;
  while (done < size) {
    const uint32_t read = file.ReadAt(bytes.data() + done, size - done, done);
    if (read == 0) break;
    done += read;
  }
  if (done == 0) return false;
  bytes.resize(done);
  if (bytes.starts_with(kUtf8Bom)) bytes.erase(0, sizeof kUtf8Bom - 1);
  text_ = kav::ExternalToCp1250(bytes);
  return true;
}

void TqlFileImport::ParseScript() {
  statements_.clear();
  parser_.Parse(text_.data(), text_.size(), statements_);
}

void TqlFileImport::ExecuteStatements() {
  for (const TqlSqlTokens& statement : statements_) ExecuteOne(statement);
  if (executor_->IsTransactionOpen()) {
    const TqlSqlTokens rollback = {{TqlSqlTokenKind::kKeyword, "ROLLBACK"},
                                   {TqlSqlTokenKind::kSeparator, ";"}};
    ExecuteOne(rollback);
  }
}

void TqlFileImport::ExecuteOne(const TqlSqlTokens& statement) {
  executor_->Execute(descriptions_, statement);
  if (!callback_) return;
  try {
    callback_(user_);
  } catch (...) {
    // The printer's trouble never stops the script.
  }
}
