// Connection: one SQLite connection with a cache of prepared statements. Every statement the engine
// runs goes through Prepare with bound parameters; Stmt resets its statement when it goes out of
// scope. A connection may keep its read snapshot (an open read transaction) from one call to the
// next, so a run of reads costs no lock round trip, but only while the snapshot holds back no
// checkpoint or restart of the write-ahead log; see Refresh and Settle.
#pragma once
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Dictionary.h"

namespace kavdb {

// The monotonic clock to the kernel's tick (a few milliseconds): every call notes its time, and
// reading it costs a fraction of a precise read, which in a virtual machine may leave the process.
// Enough for the idle times it measures, of 100 ms and more.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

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

  // A statement that writes ends a kept snapshot first, so the write commits on its own (or in the
  // caller's transaction), never inside a read snapshot.
  Stmt Prepare(const std::string& sql);
  void Exec(const char* sql);   // statements without parameters or results
  void DropCachedStatements();  // moves the epoch on
  sqlite3* Raw() const { return db_; }

  // Lets snapshots be kept between calls: from now on every commit of any connection to the file
  // is seen in the header of its write-ahead log index, which every connection maps. Call once,
  // after a first read has opened the log. A file in another journal mode keeps no snapshots.
  void WatchCommits();
  // Called at the start of every call of the connection's handle. Invariant: a kept snapshot is
  // read only while the log index header still holds the bytes read before the snapshot began, so
  // every commit (of any process) that completed before this call started is visible to it. A
  // stale snapshot is ended here. When none is open and no transaction is, one is begun (lazily:
  // its read lock comes with the first read), unless a checkpoint of the log is due (it holds more
  // frames than a writer's checkpoint waits for, not all copied back). Found due at two calls with
  // no commit between (no writer at work), the checkpoint is run by the reader itself, passive,
  // and tried again every few milliseconds while another reader holds it back. While one is due,
  // each statement of the call reads in a short transaction of its own, so that no reader holds the
  // checkpoint back, whatever the number of readers. Unless commits are watched, no snapshot
  // outlives a call.
  void Refresh();
  // Called at the end of every call of the connection's handle; true while a snapshot is kept past
  // the call. A snapshot is kept only while no commit was made since it began (a stale one pins
  // frames a checkpoint could copy) and it holds back nothing due: it began while no checkpoint
  // was due, and the log was not checkpointed whole since (then the snapshot ends, so that the
  // next one reads the database file alone and a writer may start the log afresh beside it).
  bool Settle();
  // The first copy of the log index header: SQLite rewrites it at the end of every commit of any
  // connection to the file, in any process.
  using CommitMark = std::array<unsigned char, 48>;
  // The commit mark now, or nothing when commits are not watched. Read before the statement that
  // reads some data, an equal mark read later means that no commit completed in between, so the
  // data is still the newest; a mark torn by a commit in progress equals none and only costs a
  // fresh read.
  std::optional<CommitMark> Mark() const;
  bool Watching() const { return logIndex_ != nullptr; }
  // Ends a kept snapshot: running statements are reset and the read transaction closed.
  void EndRead();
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
  // True when the page cache holds more than SQLite's default size allows. Its hash table has then
  // grown past the default's, and SQLite never makes it smaller, not even once the cache is back
  // to its default size: each commit of another process empties the cache through every slot of
  // it, so the connection is best replaced (Handle::End).
  bool CacheGrew() const;
  // 10065 unless the stored table and its indexes pass SQLite's quick check; each table is checked
  // once per connection (ForgetChecks starts over, after the file's content was replaced).
  void CheckTable(const std::string& storedName);
  void ForgetChecks() { checked_.clear(); }
  // The tables another connection to the same file found sound count as checked here too.
  void KeepChecks(const Connection& from) { checked_ = from.checked_; }
  // Resets every running statement (their read positions are lost) and moves the epoch on.
  void ResetRunning();
  // True when reads run in a transaction that outlasts the call (a kept snapshot or the handle's
  // own transaction), so a statement may be left running between calls.
  bool Pinned() const { return !sqlite3_get_autocommit(db_); }
  // Changes whenever running statements were reset or this connection wrote: a statement left
  // running is continued only in the epoch it began in.
  uint64_t Epoch() const { return epoch_; }
  // Ends the snapshot when the connection was left idle at least `idle`; true while a snapshot is
  // kept.
  bool EndReadIfIdle(CoarseClock::duration idle);
  // The row id of the last row a statement of this connection inserted, updated or deleted.
  int64_t LastChangedRowid() const { return lastChanged_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void Writing();  // a writing statement is about to run
  void ReadMark(CommitMark& out) const;
  uint32_t CheckpointedFrames() const;  // frames of the log copied into the database file
  int Step(Control what);               // SQLITE_OK or the extended error code
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::array<sqlite3_stmt*, 4> control_{};   // by Control
  const unsigned char* logIndex_ = nullptr;  // SQLite's shared mapping; null: no snapshots
  bool reading_ = false;                     // a kept snapshot is open (BEGIN without a write)
  CommitMark seen_{};                        // the header read before that snapshot began
  bool wholeAtStart_ = false;                // the log was checkpointed whole when it began
  CommitMark lastSeen_{};                    // the header at the start of the call before
  CommitMark triedAt_{};                     // the header when this reader last checkpointed
  CoarseClock::time_point triedWhen_;        // and when
  uint64_t epoch_ = 0;
  int64_t lastChanged_ = 0;
  CoarseClock::time_point lastUse_;
  std::unordered_set<std::string> checked_;  // stored tables that passed CheckTable
};

// A write that must be atomic on its own: BEGIN IMMEDIATE unless the caller is inside a
// transaction, COMMIT on Commit(), ROLLBACK when left without it. A kept snapshot is ended first.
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
