#include "FileCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

#include "DbClient.h"
#include "LogFiles.h"
#include "ServiceFormat.h"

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

// Why a read-only connection could not read the file, for an error after the file itself was
// opened; null for any other error.
const char* WritingNeeded(int rc) {
  if (rc == SQLITE_READONLY_ROLLBACK)
    return "an unfinished transaction in its -journal would first be rolled back into it";
  if ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN)
    return "it is read through its -wal and -shm beside it, which this user cannot open or make "
           "(a read-only directory or files)";
  return nullptr;
}

// A file the check had to make or grow beside the service (the log's index, made or rebuilt by
// the first reader; a temporary file) that could not be written: no room, most often. The
// programs report the same as 10006.
bool WriteFailed(int rc) {
  return rc == SQLITE_IOERR_SHMSIZE || rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_TRUNCATE ||
         (rc & 0xff) == SQLITE_FULL;
}

DbToolError CannotCheck(const std::string& file, const std::string& why) {
  return DbToolError("the service " + file + " cannot be checked without writing: " + why +
                         "; nothing was changed",
                     KAVDB_READ_ERROR);
}

}  // namespace

ServiceFileCheck CheckServiceFile(const std::string& file) {
  // SQLite deletes the -wal of an empty file on opening it, even read-only; that log may hold
  // every commit the file has.
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && st.st_size == 0 && stat((file + "-wal").c_str(), &st) == 0)
    throw CannotCheck(file, "the file is empty and its -wal would be deleted");
  sqlite3* raw = nullptr;
  // Read-only, never created: such a connection never copies the log into the file and never
  // deletes it, and a hot journal it would have to roll back stops it.
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw, &sqlite3_close);
  auto fail = [&](int rc) -> std::vector<std::string> {
    const std::string message = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    if (IsDamage(rc)) return {message};
    if (WriteFailed(rc))
      throw DbToolError("the service " + file + " could not be checked (" +
                            StatusText(KAVDB_WRITE_ERROR) + "); nothing was changed",
                        KAVDB_WRITE_ERROR);
    if (const char* why = opened == SQLITE_OK ? WritingNeeded(rc) : nullptr)
      throw CannotCheck(file, std::string(why) + " (" + message + ")");
    throw DbToolError("the service " + file + " could not be checked: " + message,
                      KAVDB_READ_ERROR);
  };
  ServiceFileCheck result;
  if (opened != SQLITE_OK) {
    result.faults = fail(opened);
    return result;
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &s, nullptr);
  Statement check(s, &sqlite3_finalize);
  if (rc != SQLITE_OK) {
    result.faults = fail(rc);
    return result;
  }
  std::vector<std::string>& faults = result.faults;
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
  if (!faults.empty()) return result;

  // A sound database of another program has no catalogue.
  rc = sqlite3_prepare_v2(db.get(), "SELECT value FROM kav_meta WHERE key='format'", -1, &s,
                          nullptr);
  Statement format(s, &sqlite3_finalize);
  if ((rc & 0xff) == SQLITE_ERROR) return result;  // no such table
  if (rc == SQLITE_OK) rc = sqlite3_step(format.get());
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(format.get(), 0));
    result.holdsService = text != nullptr && std::string(text) == kavdb::kServiceFormat;
  } else if (rc != SQLITE_DONE) {
    faults = fail(rc);
  }
  return result;
}

std::vector<NarrowLogFile> NarrowLogFiles(const std::string& file) {
  std::vector<NarrowLogFile> narrow;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return narrow;
  for (const kavdb::LogFile& log : kavdb::NarrowLogFiles(file, st))
    narrow.push_back({log.path, unsigned(log.st.st_mode & 0777), unsigned(log.st.st_uid),
                      unsigned(st.st_mode & 0777)});
  return narrow;
}

}  // namespace kav
