// Connection: one SQLite connection with a cache of prepared statements. Every statement the engine
// runs goes through Prepare with bound parameters; Stmt resets its statement when it goes out of
// scope. Outside the handle's own transaction no read snapshot outlives a call: each statement
// reads in a short transaction of its own, so no reader ever holds the write-ahead log back
// between its calls. What a reader keeps between calls instead (a walk's rows read ahead) is
// kept only while the commit mark (Mark) shows that no commit was made since it was read.
#pragma once
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Dictionary.h"

namespace kavdb {

class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() {
    if (!s_) return;
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  // Leaves the statement running, positioned and bound, when this wrapper goes.
  void KeepRunning() { s_ = nullptr; }
  sqlite3_stmt* Raw() const { return s_; }
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, const KeyValue& v);
  Stmt& BindBlob(int i, const void* p, int n);  // the bytes must outlive the step
  Stmt& BindText(int i, const std::string& s);
  // Binds the tuple to ?first.. in order; returns the next free index.
  int BindTuple(int first, const KeyTuple& t);
  bool Step();  // true: a row is ready; false: done; throws DbFailure on error
  int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
  const void* Blob(int col) const { return sqlite3_column_blob(s_, col); }
  int Bytes(int col) const { return sqlite3_column_bytes(s_, col); }
  std::string Text(int col) const;

 private:
  sqlite3_stmt* s_;
};

class Connection {
 public:
  // Opens an existing file (create=false: 10039 when missing) or creates one (never through a
  // link in the file's own name: 10006). Busy waits up to timeoutMs and then fails with 10054.
  static std::unique_ptr<Connection> Open(const std::string& path, bool create, int timeoutMs);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A statement that writes moves the epoch on (Epoch).
  Stmt Prepare(const std::string& sql);
  void Exec(const char* sql);   // statements without parameters or results
  void DropCachedStatements();  // moves the epoch on
  sqlite3* Raw() const { return db_; }

  // The first copy of the log index header: SQLite rewrites it at the end of every commit of any
  // connection to the file, in any process.
  using CommitMark = std::array<unsigned char, 48>;
  // Maps the log index, so that Mark can read it. Call once, after a first read has opened the
  // log. A file in another journal mode has no log index.
  void WatchCommits();
  // The commit mark now, or nothing when the file has no log index. Invariant for what a reader
  // keeps between calls: read before the statement that reads the data, an equal mark read later
  // means that no commit completed in between, so the data is still the newest; a mark torn by a
  // commit in progress equals none and only costs a fresh read.
  std::optional<CommitMark> Mark() const;
  bool Watching() const { return logIndex_ != nullptr; }
  // BEGIN, BEGIN IMMEDIATE, COMMIT and ROLLBACK, each prepared once. Run fails like Exec; Try
  // returns false instead.
  enum class Control { kBegin, kBeginImmediate, kCommit, kRollback };
  void Run(Control what);
  bool Try(Control what);
  // The page cache for a transaction of the handle: up to 64 MiB, so that a table its statements
  // read again and again is read from the file once (no other process can commit meanwhile and
  // throw the cache away); SQLite's default of 2 MiB otherwise, since another process's commit
  // empties the cache and a large one is then filled again page by page, each page allocated.
  void LargeCache(bool on);
  // 10065 unless the stored table and its indexes pass SQLite's quick check; each table is checked
  // once per connection (ForgetChecks starts over, after the file's content was replaced).
  void CheckTable(const std::string& storedName);
  void ForgetChecks() { checked_.clear(); }
  // Resets every running statement (their read positions are lost) and moves the epoch on.
  void ResetRunning();
  // True inside the handle's transaction, where reads run in a transaction that outlasts the call,
  // so a statement may be left running between calls.
  bool Pinned() const { return !sqlite3_get_autocommit(db_); }
  // Changes whenever running statements were reset or this connection wrote or began or ended a
  // transaction: what a call leaves for the next (a running statement, rows read ahead) is used
  // again only in the epoch it was made in.
  uint64_t Epoch() const { return epoch_; }
  // The row id of the last row a statement of this connection inserted, updated or deleted.
  int64_t LastChangedRowid() const { return lastChanged_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  int Step(Control what);  // SQLITE_OK or the extended error code
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::array<sqlite3_stmt*, 4> control_{};   // by Control
  const unsigned char* logIndex_ = nullptr;  // SQLite's shared mapping; null: no log index
  uint64_t epoch_ = 0;
  int64_t lastChanged_ = 0;
  std::unordered_set<std::string> checked_;  // stored tables that passed CheckTable
};

// A write that must be atomic on its own: BEGIN IMMEDIATE unless the caller is inside a
// transaction, COMMIT on Commit(), ROLLBACK when left without it.
class WriteScope {
 public:
  WriteScope(Connection& c, bool inTransaction);
  ~WriteScope();
  void Commit();

 private:
  Connection& c_;
  bool own_;
};

}  // namespace kavdb
