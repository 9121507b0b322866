// Connection: one SQLite connection with a cache of prepared statements. Every statement the engine
// runs goes through Prepare with bound parameters; Stmt resets its statement when it goes out of scope
// so no read snapshot outlives a call.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "Dictionary.h"

namespace kavdb {

class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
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
  // Opens an existing file (create=false: 10039 when missing) or creates one. Busy waits up to
  // timeoutMs and then fails with 10054.
  static std::unique_ptr<Connection> Open(const std::string& path, bool create, int timeoutMs);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Stmt Prepare(const std::string& sql);
  void Exec(const char* sql);  // statements without parameters or results
  void DropCachedStatements();
  sqlite3* Raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A write that must be atomic on its own: BEGIN IMMEDIATE unless the caller is inside a transaction,
// COMMIT on Commit(), ROLLBACK when left without it.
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
