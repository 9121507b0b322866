#include "Connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "IntegrityRow.h"
#include "LogFiles.h"
#include "Status.h"

namespace kavdb {
namespace {

// The log index (the "-shm" file beside a file in WAL mode) is mapped by every connection of every
// process in regions of this size; its header opens the first one.
constexpr int kLogIndexRegion = 32768;
// In the log index, as SQLite lays it out (native byte order): the number of frames in the log,
// in the header, and the number of them copied into the database file, after the header's two
// copies.
constexpr size_t kFramesAt = 16, kCheckpointedAt = 96;
// A writer checkpoints the log once it holds this many frames (SQLite's default, which the engine
// keeps); a log that has been checkpointed whole is started afresh by the next writer.
constexpr uint32_t kCheckpointFrames = 1000;
// A reader's try of a due checkpoint that another reader held back is made again after this long:
// a try that finds nothing it may copy costs a few lock calls, so it is cheap but not free.
constexpr auto kCheckpointRetry = std::chrono::milliseconds(2);
// SQLite's default page cache, 2,000 KiB ("PRAGMA cache_size=-2000").
constexpr int kDefaultCacheBytes = 2000 * 1024;

uint32_t U32At(const unsigned char* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

constexpr const char* kControlSql[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};

// A -wal or -shm narrower than the file fails every write (LogFiles.h): this user's own is given
// the file's mode again. Another user's cannot be; it stays in the way until its owner's next
// program opens the service (`kavdb check` names it).
void WidenLogFiles(const std::string& path, const struct stat& file) {
  for (const LogFile& log : NarrowLogFiles(path, file)) {
    if (log.st.st_uid != geteuid()) continue;
    // Never through a link: a file planted in its place keeps its mode. Refused, the writes fail
    // as they would have.
    (void)fchmodat(AT_FDCWD, log.path.c_str(), file.st_mode & 0777, AT_SYMLINK_NOFOLLOW);
  }
}

}  // namespace

CoarseClock::time_point CoarseClock::now() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

int32_t CodeOfSqlite(int rc) {
  switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: return KAVDB_READ_ERROR;
    case SQLITE_IOERR_NOMEM: return KAVDB_NO_MEMORY;
    // The -wal or -shm beside the file cannot be made or opened there.
    case SQLITE_READONLY_DIRECTORY: return KAVDB_NO_DIRECTORY;
    default: break;
  }
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return KAVDB_TIMEOUT;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return KAVDB_DAMAGED;
    case SQLITE_CONSTRAINT: return KAVDB_DUPLICATE;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG: return KAVDB_NO_MEMORY;
    // After the file itself was opened (Open tells its own failures apart): a -wal, -shm or
    // temporary file that cannot be made or opened in its directory.
    case SQLITE_CANTOPEN: return KAVDB_NO_DIRECTORY;
    case SQLITE_FULL:  // no room: the library has no code of its own for it
    case SQLITE_IOERR:
    case SQLITE_READONLY: return KAVDB_WRITE_ERROR;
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
  if (!create) WidenLogFiles(path, st);
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  std::string target = path;
  if (create) {
    // A file the engine may make is never made through a link planted where it goes. The
    // directory's own links are resolved first: SQLite refuses a link anywhere in the path.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) Fail(KAVDB_NO_DIRECTORY);
    target = std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(real);
    flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
  }
  const int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    // A file that is there but cannot be opened, for want of rights, is no missing service.
    if ((rc & 0xff) == SQLITE_CANTOPEN)
      Fail(create                ? KAVDB_WRITE_ERROR
           : S_ISREG(st.st_mode) ? KAVDB_READ_ERROR
                                 : KAVDB_NO_SUCH_SERVICE);
    Fail(CodeOfSqlite(rc));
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
  for (sqlite3_stmt* s : control_) sqlite3_finalize(s);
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

void Connection::WatchCommits() {
  sqlite3_stmt* s = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    wal = mode && std::strcmp(mode, "wal") == 0;
  }
  sqlite3_finalize(s);
  // In WAL mode the connection keeps a shared lock on the file, so no other process can take the
  // file out of that mode while this connection is open, and the mapping of the log index made
  // for it stays where it is until the connection closes.
  sqlite3_file* file = nullptr;
  void volatile* region = nullptr;
  if (!wal || sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  // Never extended here: a log index too short to hold its header gives null.
  if (file->pMethods->xShmMap(file, 0, kLogIndexRegion, 0, &region) == SQLITE_OK)
    logIndex_ = const_cast<const unsigned char*>(static_cast<volatile unsigned char*>(region));
}

void Connection::ReadMark(CommitMark& out) const {
  // A commit writes the header's second copy, then this one; a read torn by a commit in progress
  // differs from every header, so it only costs a fresh snapshot.
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  std::memcpy(out.data(), logIndex_, out.size());
}

void Connection::Refresh() {
  lastUse_ = CoarseClock::now();
  if (reading_) {
    CommitMark now;
    ReadMark(now);
    if (now != seen_) EndRead();
  }
  if (reading_ || !logIndex_ || !sqlite3_get_autocommit(db_)) return;
  // Read before the snapshot begins: a commit that lands after this read may or may not be in the
  // snapshot, and either way the next call finds the header moved and begins a new one.
  ReadMark(seen_);
  const bool quiet = seen_ == lastSeen_;  // nothing committed since the call before
  lastSeen_ = seen_;
  const uint32_t frames = U32At(seen_.data(), kFramesAt);
  wholeAtStart_ = CheckpointedFrames() >= frames;
  if (!wholeAtStart_ && frames >= kCheckpointFrames) {
    // A checkpoint is due that the writer could not finish (another reader held it back), and
    // no writer is at work that would try again at its next commit: the reader runs it, passive,
    // so that from now on it reads the database file alone and keeps its snapshot. A try that
    // copied less than the whole log (held back still) is made again once the retry interval has
    // passed, so the checkpoint runs soon after the last reader in its way lets go; meanwhile
    // the reads of the call are short ones.
    if (!quiet || (seen_ == triedAt_ && lastUse_ - triedWhen_ < kCheckpointRetry)) return;
    triedAt_ = seen_;
    triedWhen_ = lastUse_;
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    wholeAtStart_ = CheckpointedFrames() >= frames;
    if (!wholeAtStart_) return;
  }
  Run(Control::kBegin);
  reading_ = true;
}

uint32_t Connection::CheckpointedFrames() const {
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return U32At(logIndex_, kCheckpointedAt);
}

std::optional<Connection::CommitMark> Connection::Mark() const {
  if (!logIndex_) return std::nullopt;
  CommitMark mark;
  ReadMark(mark);
  return mark;
}

bool Connection::Settle() {
  if (!reading_) return false;
  CommitMark now;
  ReadMark(now);
  const uint32_t frames = U32At(seen_.data(), kFramesAt);
  if (now != seen_ || (CheckpointedFrames() >= frames && !wholeAtStart_)) {
    EndRead();  // stale, or keeping a log copied whole from starting afresh
    return false;
  }
  return true;
}

void Connection::EndRead() {
  if (!reading_) return;
  reading_ = false;
  ResetRunning();
  if (!Try(Control::kCommit)) Try(Control::kRollback);
}

int Connection::Step(Control what) {
  sqlite3_stmt*& s = control_[size_t(what)];
  if (!s) {
    const int rc = sqlite3_prepare_v3(db_, kControlSql[size_t(what)], -1, SQLITE_PREPARE_PERSISTENT,
                                      &s, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(s);
      s = nullptr;
      return rc;
    }
  }
  const int rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
  sqlite3_reset(s);
  return rc;
}

void Connection::Run(Control what) {
  const int rc = Step(what);
  if (rc != SQLITE_OK) FailSqlite(rc);
}

bool Connection::Try(Control what) { return Step(what) == SQLITE_OK; }

void Connection::LargeCache(bool on) {
  // Applied when the pragma is prepared, so it cannot be prepared once and stepped again.
  Exec(on ? "PRAGMA cache_size=-65536" : "PRAGMA cache_size=-2000");
}

bool Connection::CacheGrew() const {
  int used = 0, highest = 0;
  sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return used > kDefaultCacheBytes;
}

void Connection::CheckTable(const std::string& storedName) {
  if (checked_.count(storedName)) return;
  // Stored names are quoted identifiers; the check takes the bare name.
  const bool quoted = storedName.size() >= 2 && storedName.front() == '"';
  const std::string bare = quoted ? storedName.substr(1, storedName.size() - 2) : storedName;
  sqlite3_stmt* s = nullptr;
  int rc =
      sqlite3_prepare_v2(db_, "SELECT quick_check FROM pragma_quick_check(?1)", -1, &s, nullptr);
  bool sound = false;
  int unreadable = 0;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, bare.c_str(), int(bare.size()), SQLITE_TRANSIENT);
    // The first row is "ok", or the first of the faults found.
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sound = text && std::strcmp(text, "ok") == 0;
      if (text) unreadable = UnreadablePageCode(text);
    } else if (rc != SQLITE_DONE) {
      rc = sqlite3_extended_errcode(db_);
    }
  }
  sqlite3_finalize(s);
  if (sound) {
    checked_.insert(storedName);
    return;
  }
  if ((rc & 0xff) == SQLITE_ERROR) Fail(KAVDB_DICT_MISMATCH);  // no such stored table
  // A busy or unreadable file is not a damaged one, nor is a page the check could not read.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && CodeOfSqlite(rc) != KAVDB_DAMAGED) FailSqlite(rc);
  if (unreadable && CodeOfSqlite(unreadable) != KAVDB_DAMAGED) FailSqlite(unreadable);
  Fail(KAVDB_DAMAGED);
}

void Connection::ResetRunning() {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
  ++epoch_;
}

bool Connection::EndReadIfIdle(CoarseClock::duration idle) {
  if (!reading_ || CoarseClock::now() - lastUse_ < idle) return reading_;
  EndRead();
  return false;
}

void Connection::Exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) FailSqlite(sqlite3_extended_errcode(db_));
}

WriteScope::WriteScope(Connection& c, bool inTransaction) : c_(c), own_(!inTransaction) {
  if (!own_) return;
  c_.EndRead();
  c_.Run(Connection::Control::kBeginImmediate);
}

WriteScope::~WriteScope() {
  if (own_) c_.Try(Connection::Control::kRollback);
}

void WriteScope::Commit() {
  if (!own_) return;
  c_.Run(Connection::Control::kCommit);
  own_ = false;
}

}  // namespace kavdb
