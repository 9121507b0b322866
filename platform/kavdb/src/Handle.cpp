#include "Handle.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "ApiSupport.h"
#include "Locks.h"
#include "Status.h"

namespace kavdb {
namespace {

// A kept snapshot left this long without a call is ended, so an idle program never holds back the
// checkpoints of the write-ahead log. While snapshots are kept the reaper looks every tick.
constexpr auto kIdleSnapshot = std::chrono::milliseconds(200);
constexpr auto kReaperTick = std::chrono::milliseconds(100);

std::condition_variable& ReaperWake() {
  static auto* wake = new std::condition_variable;
  return *wake;
}

// Guarded by the library lock. Asleep: waiting until woken, with no snapshot to watch.
bool reaperRunning = false, reaperAsleep = false;

void ReapIdleSnapshots() {
  std::unique_lock<std::mutex> lock(ApiMutex());
  for (;;) {
    if (HandleRegistry::Instance().EndIdleSnapshots(kIdleSnapshot)) {
      ReaperWake().wait_for(lock, kReaperTick);
    } else {
      reaperAsleep = true;
      ReaperWake().wait(lock);
      reaperAsleep = false;
    }
  }
}

// Called with the library lock held, when a handle keeps a snapshot past its call.
void WakeReaper() {
  if (!reaperRunning) {
    static bool forkHandlers = false;
    if (!forkHandlers) {
      // A fork never copies the lock held by the reaper; the child has no reaper until it needs
      // one.
      pthread_atfork([] { ApiMutex().lock(); }, [] { ApiMutex().unlock(); },
                     [] {
                       reaperRunning = reaperAsleep = false;
                       ApiMutex().unlock();
                     });
      forkHandlers = true;
    }
    std::thread(ReapIdleSnapshots).detach();
    reaperRunning = true;
  }
  // A reaper that ticks finds the new snapshot on its own; waking it costs a thread switch.
  if (reaperAsleep) ReaperWake().notify_one();
}

// A connection to the service file, ready for a handle's calls: the catalogue checked (its read
// opens the write-ahead log and holds the file open), configured, the row collector registered and
// the commits watched.
std::unique_ptr<Connection> OpenService(const std::string& path, int timeoutMs) {
  auto conn = Connection::Open(path, false, timeoutMs);
  CheckCatalogue(*conn);
  ConfigureConnection(*conn);
  TableStore::Prepare(*conn);
  conn->WatchCommits();
  return conn;
}

}  // namespace

Handle::Handle(int32_t id) : id_(id) {}

Handle::~Handle() {
  closing_ = true;
  if (inTransaction_) {
    try {
      End(false);
    } catch (...) {
      // Closing the connection rolls back whatever is left.
    }
  }
  if (locks_) {
    try {
      locks_->ReleaseAll();
    } catch (...) {}
  }
  open_.clear();  // statements of the tables go before the connection
}

void Handle::BindDirectory(const std::string& server) {
  dir_ = DataDirectory(server);
  dirBound_ = true;
}

void Handle::BindService(const std::string& server, const std::string& service,
                         const std::string& user, int timeoutMs) {
  if (conn_) Fail(KAVDB_ALREADY_OPEN);
  if (!IsServiceName(service)) Fail(KAVDB_NO_SUCH_SERVICE);
  const std::string dir = DataDirectory(server);
  auto conn = OpenService(ServicePath(dir, service), timeoutMs);
  dir_ = dir;
  dirBound_ = true;
  service_ = service;
  user_ = user;
  timeoutMs_ = timeoutMs;
  conn_ = std::move(conn);
}

const std::string& Handle::Directory() const {
  if (!dirBound_) Fail(KAVDB_BAD_CONNECTION);
  return dir_;
}

void Handle::Refresh() {
  if (conn_) conn_->Refresh();
}

Connection& Handle::Conn() {
  if (!conn_) Fail(KAVDB_BAD_CONNECTION);
  return *conn_;
}

void Handle::Open(int32_t dbId, const std::string& name) {
  Connection& c = Conn();
  if (open_.count(dbId)) Fail(KAVDB_ALREADY_OPEN);
  auto ts = FindTablespace(c, Upper(name));
  if (!ts) Fail(KAVDB_NO_SUCH_TABLESPACE);
  if (ts->id != dbId) Fail(KAVDB_BAD_DB_ID);
  CheckTablespace(c, *ts);
  OpenDb db;
  db.ts = std::move(*ts);
  for (size_t t = 0; t < db.ts.dict->TableCount(); ++t)
    db.tables.push_back(
        std::make_unique<TableStore>(c, dbId, *db.ts.dict->Table(int32_t(kFirstRecordType + t))));
  open_.emplace(dbId, std::move(db));
}

const OpenDb& Handle::Db(int32_t dbId) {
  auto it = open_.find(dbId);
  if (it == open_.end()) Fail(KAVDB_DB_CLOSED);
  return it->second;
}

void Handle::ReloadOpenDbs() {
  std::vector<std::pair<int32_t, std::string>> was;
  for (auto& [id, db] : open_) was.emplace_back(id, db.ts.name);
  open_.clear();
  states_.clear();
  cursors_.clear();
  bookmarks_.clear();
  conn_->DropCachedStatements();
  for (auto& [id, name] : was) {
    try {
      Open(id, name);
    } catch (const DbFailure&) {
      // Not in the restored service: the database is closed on this handle now.
    }
  }
}

Handle::Target Handle::Resolve(int32_t dbId, int32_t type) {
  auto it = open_.find(dbId);
  if (it == open_.end()) Fail(KAVDB_DB_CLOSED);
  OpenDb& db = it->second;
  const TableDef* def = db.ts.dict->Table(type);
  if (!def) Fail(KAVDB_BAD_TABLE);
  const int32_t index = type - kFirstRecordType;
  return Target{db, *db.tables[size_t(index)], *def, index, states_[{dbId, type}]};
}

void Handle::Begin() {
  Connection& c = Conn();
  if (inTransaction_) Fail(KAVDB_TRANSACTION_ACTIVE);
  c.EndRead();
  c.Run(Connection::Control::kBeginImmediate);
  try {
    c.Exec("SAVEPOINT kav_user");
    c.LargeCache(true);
  } catch (...) {
    c.Try(Connection::Control::kRollback);
    throw;
  }
  inTransaction_ = true;
  pendingSequences_.clear();
}

void Handle::End(bool commit) {
  if (!inTransaction_) return;
  bool grew = false;
  {
    Connection& c = Conn();
    inTransaction_ = false;
    auto sequences = std::move(pendingSequences_);
    pendingSequences_.clear();
    // A blob handle open for writing would keep the transaction from ending.
    for (auto& [id, db] : open_)
      for (auto& table : db.tables) table->CloseBlob();
    c.ResetRunning();  // statements left running along a key end with the transaction
    // Read while the transaction's pages are all still in the cache.
    grew = c.CacheGrew();
    struct DefaultCache {
      Connection& c;
      ~DefaultCache() {
        try {
          c.LargeCache(false);
        } catch (...) {
          // A cache left large costs memory only, never a result.
        }
      }
    } cache{c};
    try {
      if (commit) {
        c.Exec("RELEASE kav_user");
      } else {
        c.Exec("ROLLBACK TO kav_user");
        c.Exec("RELEASE kav_user");
        // Sequence values handed out stay handed out.
        if (!sequences.empty()) {
          auto sys = FindTablespace(c, kSysDbId);
          const int32_t t = sys ? sys->dict->FindTable("SEQUENCIES") : -1;
          if (t >= 0) {
            TableStore store(c, kSysDbId, *sys->dict->Table(kFirstRecordType + t));
            for (auto& [rowid, image] : sequences)
              if (store.Read(rowid))
                store.Update(rowid, reinterpret_cast<const unsigned char*>(image.data()));
          }
        }
      }
      c.Run(Connection::Control::kCommit);
    } catch (...) {
      c.Try(Connection::Control::kRollback);
      throw;
    }
  }
  if (grew && !closing_) Reconnect();
}

void Handle::Reconnect() noexcept {
  try {
    // Opened while the old connection is still open, so that closing that one is never the close
    // of the file's last connection, which would checkpoint the log and remove it.
    std::unique_ptr<Connection> fresh = OpenService(ServicePath(dir_, service_), timeoutMs_);
    fresh->KeepChecks(*conn_);
    std::vector<std::vector<std::unique_ptr<TableStore>>> tables;
    for (auto& [id, db] : open_) {
      tables.emplace_back();
      for (size_t t = 0; t < db.tables.size(); ++t)
        tables.back().push_back(std::make_unique<TableStore>(
            *fresh, id, *db.ts.dict->Table(int32_t(kFirstRecordType + t))));
    }
    // Nothing throws from here on. The old tables go before the old connection.
    auto table = tables.begin();
    for (auto& [id, db] : open_) db.tables.swap(*table++);
    conn_.swap(fresh);
    tables.clear();
  } catch (...) {
    // The old connection serves on; only its reads after another process's commit cost more.
  }
}

LockStore& Handle::Locks() {
  if (!locks_)
    locks_ =
        std::make_unique<LockStore>(ServicePath(Directory(), service_), timeoutMs_, id_, user_);
  return *locks_;
}

HandleRegistry& HandleRegistry::Instance() {
  static HandleRegistry* registry = new HandleRegistry;
  return *registry;
}

int32_t HandleRegistry::Create() {
  // 10014 is the callers' "no handle"; never hand it out.
  while (next_ <= 0 || next_ == KAVDB_NO_USER || handles_.count(next_))
    next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  const int32_t id = next_;
  next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  handles_.emplace(id, std::make_unique<Handle>(id));
  return id;
}

Handle& HandleRegistry::Get(int32_t id) {
  auto it = handles_.find(id);
  if (it == handles_.end()) Fail(KAVDB_NO_USER);
  return *it->second;
}

bool HandleRegistry::EndIdleSnapshots(CoarseClock::duration idle) {
  bool kept = false;
  for (auto& [id, h] : handles_)
    if (h->HasService() && h->Conn().EndReadIfIdle(idle)) kept = true;
  return kept;
}

void HandleRegistry::EndCall() noexcept {
  const int32_t id = called_;
  called_ = 0;
  auto it = id ? handles_.find(id) : handles_.end();
  if (it == handles_.end() || !it->second->HasService()) return;
  Connection& c = it->second->Conn();
  if (!c.Settle()) return;
  try {
    WakeReaper();
  } catch (...) {
    c.EndRead();  // no thread would end the snapshot when it is left idle
  }
}

void HandleRegistry::Free(int32_t id) {
  auto it = handles_.find(id);
  if (it == handles_.end()) Fail(KAVDB_NO_USER);
  handles_.erase(it);
}

namespace {

// A stored number no integer holds (NaN, past 2^63) fails the sequence.
int64_t NumberField(const TableDef& t, int32_t f, const unsigned char* row, int64_t fallback) {
  if (f < 0) return fallback;
  const FieldDef& field = t.fields[size_t(f)];
  int64_t v = 0;
  if (field.type == 'c' && field.length > 1) {
    v = std::strtoll(ReadText(field, row).c_str(), nullptr, 10);
  } else {
    try {
      v = ReadNumber(field, row);
    } catch (const DbFailure&) {
      Fail(KAVDB_SEQUENCE_FAILED);
    }
  }
  return v;
}

void SetNumberField(const TableDef& t, int32_t f, unsigned char* row, int64_t v) {
  const FieldDef& field = t.fields[size_t(f)];
  if (field.type == 'c' && field.length > 1)
    WriteText(field, row, std::to_string(v));
  else
    WriteNumber(field, row, v);
}

// True when the field stores v exactly (a 32-bit field wraps 2^31, a short text cuts digits).
bool Holds(const TableDef& t, int32_t f, const unsigned char* row, int64_t v) {
  std::string scratch(reinterpret_cast<const char*>(row), size_t(t.rowLength));
  auto* copy = reinterpret_cast<unsigned char*>(scratch.data());
  SetNumberField(t, f, copy, v);
  return NumberField(t, f, copy, 0) == v;
}

}  // namespace

// A sequence hands out the 32-bit values from its minimum to its maximum (0: none), its stored
// value being the next one to hand out. A stored value outside that range means the sequence is
// used up: 10061, or with CYCLE it starts again at its minimum going up (its maximum going
// down). An unknown sequence gives 10061 as well.
int32_t NextSequenceValue(Handle& h, const std::string& name) {
  Connection& c = h.Conn();
  WriteScope w(c, h.InTransaction());
  auto sys = FindTablespace(c, kSysDbId);
  if (!sys) Fail(KAVDB_SEQUENCE_FAILED);
  const int32_t t = sys->dict->FindTable("SEQUENCIES");
  if (t < 0) Fail(KAVDB_SEQUENCE_FAILED);
  const TableDef& def = *sys->dict->Table(kFirstRecordType + t);
  const int32_t fName = FieldIndex(def, "SEQ_NAME"), fValue = FieldIndex(def, "SEQ_ID");
  const int32_t fMax = FieldIndex(def, "SEQ_MAX"), fMin = FieldIndex(def, "SEQ_MIN");
  if (fName < 0 || fValue < 0) Fail(KAVDB_SEQUENCE_FAILED);
  TableStore store(c, kSysDbId, def);
  const std::string wanted = Upper(name);
  int64_t rowid = 0;
  std::string image;
  store.ForEach([&](int64_t id, const unsigned char* row, int bytes) {
    if (rowid == 0 && bytes == def.rowLength &&
        Upper(ReadText(def.fields[size_t(fName)], row)) == wanted) {
      rowid = id;
      image.assign(reinterpret_cast<const char*>(row), size_t(bytes));
    }
  });
  if (rowid == 0) Fail(KAVDB_SEQUENCE_FAILED);
  auto* row = reinterpret_cast<unsigned char*>(image.data());
  int64_t step = NumberField(def, FieldIndex(def, "SEQ_STEP"), row, 1);
  if (step == 0) step = 1;
  // The values count in 32 bits, so a step within them cannot overflow the next value.
  if (step < INT32_MIN || step > INT32_MAX) Fail(KAVDB_SEQUENCE_FAILED);
  const int64_t max = NumberField(def, fMax, row, 0), min = NumberField(def, fMin, row, 0);
  const bool cycle = NumberField(def, FieldIndex(def, "SEQ_RECYCLE"), row, 0) == 1;
  const int64_t low = min != 0 ? std::max<int64_t>(min, INT32_MIN) : INT32_MIN;
  const int64_t high = max != 0 ? std::min<int64_t>(max, INT32_MAX) : INT32_MAX;
  auto within = [&](int64_t v) { return low <= v && v <= high; };
  const int64_t restart = step > 0 ? min : max;
  int64_t value = NumberField(def, fValue, row, 1);
  if (!within(value)) {
    if (!cycle || !within(restart)) Fail(KAVDB_SEQUENCE_FAILED);
    value = restart;
  }
  int64_t next = value + step;
  if (!within(next) && cycle) next = restart;
  if (!within(next) && !cycle && !Holds(def, fValue, row, next)) {
    // Used up, and the field cannot hold the value past the end: some other value outside the
    // range is stored. With no such value left (no bound on the other side either), that bound
    // moves in by one to make room.
    if (Holds(def, fValue, row, high + 1)) {
      next = high + 1;
    } else if (Holds(def, fValue, row, low - 1)) {
      next = low - 1;
    } else {
      const int32_t bound = step > 0 ? fMin : fMax;
      const int64_t moved = step > 0 ? low + 1 : high - 1;
      if (bound < 0 || !Holds(def, bound, row, moved)) Fail(KAVDB_SEQUENCE_FAILED);
      SetNumberField(def, bound, row, moved);
      next = step > 0 ? low : high;
    }
  }
  SetNumberField(def, fValue, row, next);
  store.Update(rowid, row);
  if (h.InTransaction()) h.KeepOnRollback(rowid, image);
  w.Commit();
  return int32_t(value);
}

}  // namespace kavdb
