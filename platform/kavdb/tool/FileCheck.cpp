#include "FileCheck.h"

#include <sqlite3.h>

#include <memory>

#include "DbClient.h"

namespace kav {
namespace {

constexpr int kBusyTimeoutMs = 10000;

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Damage shows as one of these while the check reads; anything else stops the check.
bool IsDamage(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_FORMAT;
}

}  // namespace

std::vector<std::string> IntegrityFaults(const std::string& file) {
  sqlite3* raw = nullptr;
  // Opened as the engine opens a service (never created); query_only keeps the check from writing.
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw, &sqlite3_close);
  auto fail = [&](int rc) -> std::vector<std::string> {
    const std::string message = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    if (IsDamage(rc)) return {message};
    throw DbToolError("the service " + file + " could not be checked: " + message,
                      KAVDB_READ_ERROR);
  };
  if (opened != SQLITE_OK) return fail(opened);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  int rc = sqlite3_exec(db.get(), "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &s, nullptr);
  Statement check(s, &sqlite3_finalize);
  if (rc != SQLITE_OK) return fail(rc);
  std::vector<std::string> faults;
  while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    const std::string row = text ? text : "";
    if (row == "ok") continue;
    // A row may hold several lines (the database's name, then its faults): one fault a line.
    size_t from = 0;
    for (size_t end; (end = row.find('\n', from)) != std::string::npos; from = end + 1)
      faults.push_back(row.substr(from, end - from));
    faults.push_back(row.substr(from));
  }
  if (rc != SQLITE_DONE) {
    std::vector<std::string> more = fail(rc);
    faults.insert(faults.end(), more.begin(), more.end());
  }
  return faults;
}

}  // namespace kav
