// Sequences, users, roles and privileges: not part of this build yet. Each statement is
// reported as its result text and nothing is changed.
#include "TqlSqlExec.h"

namespace {

constexpr char kNotAvailable[] = "Not available in this build: ";

}  // namespace

void TqlSqlExec::Create(size_t& pos) {
  result_ = std::string(kNotAvailable) + "CREATE";
  pos = end_;
}

void TqlSqlExec::Alter(size_t& pos) {
  result_ = std::string(kNotAvailable) + "ALTER";
  pos = end_;
}

void TqlSqlExec::Drop(size_t& pos) {
  result_ = std::string(kNotAvailable) + "DROP";
  pos = end_;
}

void TqlSqlExec::CreateSequence(size_t& pos) {
  result_ = std::string(kNotAvailable) + "CREATE";
  pos = end_;
}

void TqlSqlExec::AlterSequence(size_t& pos) {
  result_ = std::string(kNotAvailable) + "ALTER";
  pos = end_;
}

void TqlSqlExec::DropSequence(size_t& pos) {
  result_ = std::string(kNotAvailable) + "DROP";
  pos = end_;
}

void TqlSqlExec::ParseSequenceOptions(size_t& pos, TqlTable&) { pos = end_; }

void TqlSqlExec::CreateUser(size_t& pos, bool) {
  result_ = std::string(kNotAvailable) + "CREATE";
  pos = end_;
}

void TqlSqlExec::DropUser(size_t& pos, bool) {
  result_ = std::string(kNotAvailable) + "DROP";
  pos = end_;
}

int32_t TqlSqlExec::FindUser(TqlTable&, const std::string&) { return 0; }

void TqlSqlExec::Grant(size_t& pos) {
  result_ = std::string(kNotAvailable) + "GRANT";
  pos = end_;
}

void TqlSqlExec::Revoke(size_t& pos) {
  result_ = std::string(kNotAvailable) + "REVOKE";
  pos = end_;
}
