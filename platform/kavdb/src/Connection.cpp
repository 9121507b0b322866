#include "Connection.h"

#include <sys/stat.h>

#include "ChangeCounter.h"
#include "Status.h"

namespace kavdb {
namespace {

// SQLite's own default: a passive checkpoint once the log holds this many frames after a commit.
constexpr int kAutoCheckpointFrames = 1000;

// Runs after each commit of a counting connection, once the commit is complete and its write lock
// released, so a reader that sees the new count also sees the commit.
int AfterCommit(void* counter, sqlite3* db, const char* schema, int frames) {
  static_cast<ChangeCounter*>(counter)->Bump();
  if (frames >= kAutoCheckpointFrames)
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

}  // namespace

int32_t CodeOfSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return KAVDB_TIMEOUT;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return KAVDB_DAMAGED;
    case SQLITE_CONSTRAINT: return KAVDB_DUPLICATE;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG: return KAVDB_NO_MEMORY;
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN: return KAVDB_WRITE_ERROR;
    default: return KAVDB_INTERNAL;
  }
}

void FailSqlite(int rc) { Fail(CodeOfSqlite(rc)); }

Stmt& Stmt::Bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

Stmt& Stmt::Bind(int i, const KeyValue& v) {
  if (const auto* n = std::get_if<int64_t>(&v)) {
    sqlite3_bind_int64(s_, i, *n);
  } else if (const auto* d = std::get_if<double>(&v)) {
    sqlite3_bind_double(s_, i, *d);
  } else {
    const std::string& s = std::get<std::string>(v);
    sqlite3_bind_blob(s_, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

Stmt& Stmt::BindBlob(int i, const void* p, int n) {
  sqlite3_bind_blob(s_, i, p ? p : "", n, SQLITE_STATIC);
  return *this;
}

Stmt& Stmt::BindText(int i, const std::string& s) {
  sqlite3_bind_text(s_, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
  return *this;
}

int Stmt::BindTuple(int first, const KeyTuple& t) {
  for (const KeyValue& v : t) Bind(first++, v);
  return first;
}

bool Stmt::Step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  FailSqlite(sqlite3_extended_errcode(sqlite3_db_handle(s_)));
}

std::string Stmt::Text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, col));
  return p ? std::string(p, size_t(sqlite3_column_bytes(s_, col))) : std::string();
}

std::unique_ptr<Connection> Connection::Open(const std::string& path, bool create, int timeoutMs) {
  struct stat st;
  if (!create && stat(path.c_str(), &st) != 0) Fail(KAVDB_NO_SUCH_SERVICE);
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    Fail(rc == SQLITE_CANTOPEN ? KAVDB_NO_SUCH_SERVICE : CodeOfSqlite(rc));
  }
  std::unique_ptr<Connection> c(new Connection(db));
  // A double-quoted name that matches no column must be an error, never a string.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_busy_timeout(db, timeoutMs);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_update_hook(
      db,
      [](void* self, int, const char*, const char*, sqlite3_int64 rowid) {
        static_cast<Connection*>(self)->lastChanged_ = rowid;
      },
      c.get());
  return c;
}

Connection::~Connection() {
  DropCachedStatements();
  sqlite3_close_v2(db_);
}

void Connection::DropCachedStatements() {
  for (auto& [sql, s] : cache_) sqlite3_finalize(s);
  cache_.clear();
  ++epoch_;
}

Stmt Connection::Prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    if (!sqlite3_stmt_readonly(it->second)) Writing();
    return Stmt(it->second);
  }
  sqlite3_stmt* s = nullptr;
  const int rc =
      sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    // A missing table or column means the stored tables do not match the dictionary.
    Fail(rc == SQLITE_ERROR ? KAVDB_DICT_MISMATCH : CodeOfSqlite(rc));
  }
  cache_.emplace(sql, s);
  if (!sqlite3_stmt_readonly(s)) Writing();
  return Stmt(s);
}

void Connection::Writing() {
  EndRead();
  ++epoch_;
}

void Connection::CountCommits(ChangeCounter* counter) {
  counter_ = counter;
  if (counter) sqlite3_wal_hook(db_, AfterCommit, counter);
}

bool Connection::Refresh() {
  lastUse_ = std::chrono::steady_clock::now();
  if (reading_ && counter_->Load() != seen_) EndRead();
  if (reading_ || !counter_ || !sqlite3_get_autocommit(db_)) return false;
  // Loaded before the snapshot begins: a commit counted after this load may or may not be in the
  // snapshot, and either way the next call sees the counter moved and begins a new one.
  seen_ = counter_->Load();
  Exec("BEGIN");
  reading_ = true;
  return true;
}

void Connection::CountCommit() {
  if (counter_) counter_->Bump();
}

void Connection::EndRead() {
  if (!reading_) return;
  reading_ = false;
  ResetRunning();
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::ResetRunning() {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
  ++epoch_;
}

bool Connection::EndReadIfIdle(std::chrono::steady_clock::duration idle) {
  if (reading_ && std::chrono::steady_clock::now() - lastUse_ >= idle) EndRead();
  return reading_;
}

void Connection::Exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) FailSqlite(sqlite3_extended_errcode(db_));
}

WriteScope::WriteScope(Connection& c, bool inTransaction) : c_(c), own_(!inTransaction) {
  if (!own_) return;
  c_.EndRead();
  c_.Exec("BEGIN IMMEDIATE");
}

WriteScope::~WriteScope() {
  if (own_) sqlite3_exec(c_.Raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteScope::Commit() {
  if (!own_) return;
  c_.Exec("COMMIT");
  own_ = false;
}

}  // namespace kavdb
