// Handle: everything a client handle holds: its binding to a data directory and service, its own
// SQLite connection (so its transaction is its own), the tablespaces it opened, and per (database,
// table) the defined key and the current record. Copies of a description on the client side share
// all of this, since it lives here, per handle. Handles are created and found through
// HandleRegistry; callers hold the registry's lock for the whole call.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Connection.h"
#include "Service.h"
#include "TableStore.h"

namespace kavdb {

class LockStore;

struct OpenDb {
  StoredTablespace ts;
  std::vector<std::unique_ptr<TableStore>> tables;  // by table index
};

struct TableState {
  int32_t keyField = 1;  // 1: no key, insertion order
  std::vector<int32_t> keyFields;
  std::optional<Position> current;
  Position next;  // where a step builds the new current position, in the room of an old one
  Row row;        // the row a step hands out, in the room of the last one
};

struct ServerCursor {
  int32_t dbId, type;
  std::vector<int32_t> keyFields;
  std::optional<Position> at;
};

struct Bookmark {
  int32_t dbId, type;
  std::optional<int64_t> rowid;
};

class Handle {
 public:
  explicit Handle(int32_t id);
  ~Handle();
  int32_t Id() const { return id_; }

  // Binding. BindService opens the service's file (10039 when missing, 10065 when foreign).
  void BindDirectory(const std::string& server);
  void BindService(const std::string& server, const std::string& service, const std::string& user,
                   int timeoutMs);
  const std::string& Directory() const;  // 10015 when unbound
  const std::string& ServiceName() const { return service_; }
  const std::string& User() const { return user_; }
  int TimeoutMs() const { return timeoutMs_; }
  Connection& Conn();  // 10015 unless bound to a service
  bool HasService() const { return conn_ != nullptr; }
  // At the start of every call: the kept read snapshot is ended when out of date, or begun
  // (Connection::Refresh); at its end the snapshot is settled (Connection::Settle); a snapshot
  // kept past its call and then left idle is ended by a background thread of the library.
  void Refresh();
  void SetCode(std::string code) { code_ = std::move(code); }

  // Tablespaces open on this handle.
  void Open(int32_t dbId, const std::string& name);
  const OpenDb& Db(int32_t dbId);  // 10004 when not open
  void ReloadOpenDbs();            // after a restore: stored dictionaries may differ

  struct Target {
    OpenDb& db;
    TableStore& store;
    const TableDef& def;
    int32_t tableIndex;
    TableState& state;
  };
  Target Resolve(int32_t dbId, int32_t type);  // 10004, 10012

  // Transactions: one per handle. A transaction widens the page cache (Connection::LargeCache);
  // when the cache grew past SQLite's default size, End replaces the connection by a fresh one
  // (Connection::CacheGrew), which reads as fast after another process's commit as any other.
  bool InTransaction() const { return inTransaction_; }
  void Begin();
  void End(bool commit);
  // A sequence row written inside the transaction, re-applied when it rolls back.
  void KeepOnRollback(int64_t rowid, std::string image) {
    pendingSequences_[rowid] = std::move(image);
  }

  std::map<int32_t, ServerCursor>& Cursors() { return cursors_; }
  std::map<int32_t, Bookmark>& Bookmarks() { return bookmarks_; }
  int32_t NewObjectId() { return nextObject_++; }
  LockStore& Locks();

 private:
  // The connection and the tables on it, in place of the old ones; on failure the old ones stay.
  void Reconnect() noexcept;
  int32_t id_;
  std::string dir_, service_, user_, code_;
  bool dirBound_ = false;
  int timeoutMs_ = 10000;
  std::unique_ptr<Connection> conn_;
  std::map<int32_t, OpenDb> open_;
  std::map<std::pair<int32_t, int32_t>, TableState> states_;
  bool inTransaction_ = false;
  bool closing_ = false;  // the destructor runs: a connection about to close is not replaced
  std::map<int64_t, std::string> pendingSequences_;
  std::map<int32_t, ServerCursor> cursors_;
  std::map<int32_t, Bookmark> bookmarks_;
  int32_t nextObject_ = 1;
  std::unique_ptr<LockStore> locks_;
};

// The process's handles. Never destroyed: a forked child that exits must not close its parent's
// files.
class HandleRegistry {
 public:
  static HandleRegistry& Instance();
  int32_t Create();
  Handle& Get(int32_t id);  // 10014 when unknown
  void Free(int32_t id);    // 10014 when unknown
  // Ends the snapshots of handles idle at least `idle`; true while some handle still keeps one.
  bool EndIdleSnapshots(CoarseClock::duration idle);
  // The handle a call works on is noted (Called) and its snapshot settled when the call ends
  // (EndCall, Connection::Settle), whatever the call's outcome; the thread that ends idle
  // snapshots is woken only for a snapshot kept past the call.
  void Called(int32_t id) { called_ = id; }
  void EndCall() noexcept;

 private:
  std::map<int32_t, std::unique_ptr<Handle>> handles_;
  int32_t next_ = 1;
  int32_t called_ = 0;  // 0: no handle in this call
};

// The rows of a sequence table live in SYSDB; advancing one is a write of the handle.
int32_t NextSequenceValue(Handle& h, const std::string& name);

}  // namespace kavdb
