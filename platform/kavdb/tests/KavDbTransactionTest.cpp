// Transactions, blobs, sequences, and two handles or two processes on one service.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <utility>

#include "KavDbTestSupport.h"
#include "KavLogIndex.h"

namespace kavdbtest {
namespace {

class TransactionTest : public DbTest {
 protected:
  int32_t Count(int32_t handle) {
    int32_t n = -1;
    const int32_t rc = api.GetCount(handle, appId, kPersonType, &n);
    EXPECT_TRUE(rc == 0 || rc == KAVDB_NOT_FOUND);
    return n;
  }
  bool BlobExists(int32_t handle, int32_t id) {
    int32_t n = 0;
    void* data = nullptr;
    if (api.FindBlob(handle, id, &n, &data) != 0) return false;
    api.FreePtr(data);
    return true;
  }
};

TEST_F(TransactionTest, BeginEndOutcomes) {
  EXPECT_EQ(api.EndTransaction(h, 1), 0);  // nothing open
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  EXPECT_EQ(api.BeginTransaction(h, "T", 0, 0), KAVDB_TRANSACTION_ACTIVE);
  EXPECT_EQ(api.EndTransaction(h, 1), 0);
  EXPECT_EQ(api.EndTransaction(h, 0), 0);
  EXPECT_EQ(api.BeginTransaction(12345, "T", 0, 0), KAVDB_NO_USER);
}

TEST_F(TransactionTest, RollbackUndoesRecordsAndBlobsButNotSequences) {
  SeedSequence("APP_person_NextID", 10, 1, 0, false);
  Add(h, Person(1, "kept"));
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  Add(h, Person(2, "lost"));
  int32_t blob = 0, seq = 0;
  const char data[] = "blob";
  ASSERT_EQ(api.NewBlob(h, &blob, 4, data), 0);
  ASSERT_EQ(api.GetNextId(h, "app_PERSON_nextid", &seq), 0);
  EXPECT_EQ(seq, 10);
  ASSERT_EQ(api.EndTransaction(h, 0), 0);
  EXPECT_EQ(Count(h), 1);
  EXPECT_FALSE(BlobExists(h, blob));
  ASSERT_EQ(api.GetNextId(h, "APP_person_NextID", &seq), 0);
  EXPECT_EQ(seq, 11);
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  Add(h, Person(3, "committed"));
  ASSERT_EQ(api.NewBlob(h, &blob, 4, data), 0);
  ASSERT_EQ(api.EndTransaction(h, 1), 0);
  EXPECT_EQ(Count(h), 2);
  EXPECT_TRUE(BlobExists(h, blob));
}

TEST_F(TransactionTest, FreeDbHandlerRollsBackWhatIsOpen) {
  const int32_t other = NewHandle();
  OpenAll(other);
  ASSERT_EQ(api.BeginTransaction(other, "T", 0, 0), 0);
  Add(other, Person(1, "open"));
  ASSERT_EQ(api.FreeDbHandler(other), 0);
  handles.pop_back();
  EXPECT_EQ(Count(h), 0);
  Add(h, Person(1, "again"));  // the write lock went with the handle
}

TEST_F(TransactionTest, WritesOutsideATransactionCommitOnTheirOwn) {
  const int32_t other = NewHandle();
  OpenAll(other);
  Add(h, Person(1, "a"));
  EXPECT_EQ(Count(other), 1);
}

TEST_F(TransactionTest, BusyDatabaseWaitsForTheTimeoutThenGivesUp) {
  const int32_t other = NewHandle(1);
  OpenAll(other);
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  Add(h, Person(1, "a"));
  Image p = Person(2, "b");
  void* ptr = p.Ptr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(api.NewRec(other, appId, kPersonType, kPersonRow, &ptr), KAVDB_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(api.BeginTransaction(other, "T", 0, 0), KAVDB_TIMEOUT);
  EXPECT_EQ(Count(other), 0);  // readers are not blocked
  ASSERT_EQ(api.EndTransaction(h, 1), 0);
  EXPECT_EQ(api.NewRec(other, appId, kPersonType, kPersonRow, &ptr), 0);
}

// A handle keeps its read snapshot between calls, but not while it is left idle: the log must
// then be free to be checkpointed and truncated.
TEST_F(TransactionTest, AnIdleHandleLetsTheLogBeCheckpointed) {
  for (int i = 1; i <= 20; ++i) Add(h, Person(i, "n"));
  EXPECT_EQ(Count(h), 20);  // reads in a snapshot that the log's frames are part of
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &raw), SQLITE_OK);
  int busy = 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (busy != 0 && std::chrono::steady_clock::now() < until) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    busy = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_close(raw);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(Count(h), 20);
}

TEST_F(TransactionTest, BlobIdsStartAtOneAndLargeBlobsRoundTrip) {
  int32_t n = 0;
  void* data = nullptr;
  for (int32_t bad : {0, -1}) {
    EXPECT_EQ(api.FindBlob(h, bad, &n, &data), KAVDB_NOT_FOUND);
    EXPECT_EQ(api.DelBlob(h, bad), KAVDB_NOT_FOUND);
  }
  std::string big(5 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  int32_t first = 77, second = 77;
  ASSERT_EQ(api.NewBlob(h, &first, int32_t(big.size()), big.data()), 0);
  EXPECT_EQ(first, 1);
  ASSERT_EQ(api.NewBlob(h, &second, 3, "abc"), 0);  // an id passed in makes no difference
  EXPECT_EQ(second, 2);
  ASSERT_EQ(api.FindBlob(h, first, &n, &data), 0);
  ASSERT_EQ(n, int32_t(big.size()));
  EXPECT_EQ(std::memcmp(data, big.data(), big.size()), 0);
  api.FreePtr(data);
  int32_t empty = 0;
  ASSERT_EQ(api.NewBlob(h, &empty, 0, nullptr), 0);
  ASSERT_EQ(api.FindBlob(h, empty, &n, &data), 0);
  EXPECT_EQ(n, 0);
  api.FreePtr(data);
  EXPECT_EQ(api.DelBlob(h, first), 0);
  EXPECT_EQ(api.DelBlob(h, first), KAVDB_NOT_FOUND);
  EXPECT_EQ(api.FindBlob(h, first, &n, &data), KAVDB_NOT_FOUND);
}

// A sequence hands out 32-bit values between its minimum and maximum (0: none); past them it is
// used up (10061) or, with CYCLE, starts again at its minimum (its maximum going down), however
// large its step. It never wraps past 2^31 and never hands out a value outside its range.
TEST_F(TransactionTest, SequencesAdvanceCycleOrRunOut) {
  constexpr int32_t kTop = INT32_MAX, kBottom = INT32_MIN;
  struct Case {
    const char* name;
    int32_t start, step, max, min;
    bool cycle;
    std::vector<int32_t> values;
    int32_t then;  // the code of the call after the values
  };
  const std::vector<Case> cases = {
      {"plain", 1, 1, 0, 1, false, {1, 2, 3}, 0},
      {"tens", 10, 10, 30, 1, false, {10, 20, 30}, KAVDB_SEQUENCE_FAILED},
      {"wrap", 2, 1, 3, 1, true, {2, 3, 1, 2}, 0},
      {"top", kTop - 1, 1, 0, 0, false, {kTop - 1, kTop}, KAVDB_SEQUENCE_FAILED},
      {"top with a minimum", kTop - 1, 1, 0, 5, false, {kTop - 1, kTop}, KAVDB_SEQUENCE_FAILED},
      {"top stepped over", kTop - 99, 100, 0, 0, false, {kTop - 99}, KAVDB_SEQUENCE_FAILED},
      {"bottom", kBottom + 1, -1, 0, 0, false, {kBottom + 1, kBottom}, KAVDB_SEQUENCE_FAILED},
      {"cycle, large step", 1, 7, 10, 1, true, {1, 8, 1, 8}, 0},
      {"cycle down, large step", 10, -7, 10, 1, true, {10, 3, 10, 3}, 0},
      {"cycle past 2^31",
       2000000000,
       1000000000,
       0,
       1,
       true,
       {2000000000, 1, 1000000001, 2000000001, 1},
       0},
      {"below its minimum", 0, 1, 10, 5, false, {}, KAVDB_SEQUENCE_FAILED},
      {"below its minimum, cycling", 0, 1, 10, 5, true, {5, 6}, 0},
  };
  for (const Case& c : cases) SeedSequence(c.name, c.start, c.step, c.max, c.cycle, c.min);
  for (const Case& c : cases) {
    int32_t v = 0;
    for (int32_t expected : c.values) {
      ASSERT_EQ(api.GetNextId(h, c.name, &v), 0) << c.name;
      EXPECT_EQ(v, expected) << c.name;
    }
    for (int again = 0; again < 2 && c.then; ++again)
      EXPECT_EQ(api.GetNextId(h, c.name, &v), c.then) << c.name;
    if (!c.then) {
      EXPECT_EQ(api.GetNextId(h, c.name, &v), 0) << c.name;
    }
  }
  int32_t v = 0;
  EXPECT_EQ(api.GetNextId(h, "unknown", &v), KAVDB_SEQUENCE_FAILED);
}

// Sequences kept in float fields: numbers no integer holds, and a step that would overflow the
// next value, fail the sequence instead of converting out of range.
TEST_F(TransactionTest, FloatSequenceOutsideTheIntegersFails) {
  DictBuilder b;
  b.Table("tablespace");
  b.Field("name", 'c', 32, 'u');
  b.Field("dbid", 'l', 4);
  b.Table("sequencies");
  b.Field("seq_name", 'c', 32, 'u');
  b.Field("seq_id", 'F', 8);
  b.Field("seq_step", 'F', 8);
  b.Field("seq_max", 'F', 8);
  WriteFile(dir + "/SYSDB.dbd", b.Build());
  int32_t admin = 0;
  ASSERT_EQ(api.CreateDbHandler(&admin), 0);
  ASSERT_EQ(api.Connect(admin, dir.c_str()), 0);
  ASSERT_EQ(api.CreateDatabase(admin, "floats", "", ""), 0);
  ASSERT_EQ(api.FreeDbHandler(admin), 0);
  int32_t x = 0;
  ASSERT_EQ(api.CreateDbHandler(&x), 0);
  handles.push_back(x);
  auto block = ConnectionBlock("", "floats", "TESTER", 5);
  ASSERT_EQ(api.InitUserEx(x, block.data()), 0);
  ASSERT_EQ(api.CreateTablespace(x, "SYSDB"), 0);
  ASSERT_EQ(api.OpenDbExA(x, 19, "SYSDB", 0), 0);

  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double value, step, max;
    int32_t rc, got;
  };
  const Case cases[] = {
      {"PLAIN", 5, 2, 0, 0, 5},
      {"NAN", std::nan(""), 1, 0, KAVDB_SEQUENCE_FAILED, 0},
      {"HUGE", 1e30, 1, 0, KAVDB_SEQUENCE_FAILED, 0},
      {"TWO63", 9223372036854775808.0, 1, 0, KAVDB_SEQUENCE_FAILED, 0},
      {"NANMAX", 1, 1, std::nan(""), KAVDB_SEQUENCE_FAILED, 0},
      {"INFSTEP", 1, -inf, 0, KAVDB_SEQUENCE_FAILED, 0},
      {"BIGSTEP", 2147483647, 9.2e18, 0, KAVDB_SEQUENCE_FAILED, 0},
  };
  for (const Case& c : cases) {
    Image row(56);
    row.Text(0, c.name);
    row.F64(32, c.value);
    row.F64(40, c.step);
    row.F64(48, c.max);
    void* p = row.Ptr();
    ASSERT_EQ(api.NewRec(x, 19, 10001, 56, &p), 0) << c.name;
    int32_t v = 0;
    EXPECT_EQ(api.GetNextId(x, c.name, &v), c.rc) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(v, c.got) << c.name;
    }
  }
}

TEST_F(TransactionTest, ServerTimeIsTodayAsYyyymmdd) {
  int32_t v = 0;
  ASSERT_EQ(api.GetServerTime(h, &v), 0);
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  EXPECT_EQ(v, (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

// A second process is a program of its own (kavdb_test_child), so no open file crosses a fork.
class ProcessTest : public TransactionTest {
 protected:
  // Starts the child; its stdout comes back through *out when asked for. `id` goes to mode "one".
  pid_t Start(const char* mode, int* out = nullptr, int32_t id = 25) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string program = std::string(std::getenv("KAV_BIN_DIR")) + "/kavdb_test_child";
    const std::string db = std::to_string(appId), record = std::to_string(id);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl(program.c_str(), program.c_str(), mode, db.c_str(), record.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (out)
      *out = fds[0];
    else
      close(fds[0]);
    return pid;
  }
  // A step of a walk along the handle's key (FirstRec, else NextRec): the person's id, or minus
  // the library's code.
  int32_t Step(int32_t handle, bool first) {
    void* row = nullptr;
    const int32_t rc = first ? api.FirstRec(handle, appId, kPersonType, kPersonRow, &row)
                             : api.NextRec(handle, appId, kPersonType, kPersonRow, &row);
    if (rc != 0) return -rc;
    const int32_t id = Ids(row, kPersonRow)[0];
    api.FreePtr(row);
    return id;
  }
  // FindRec of a person by id on the handle: 0 or the library's code.
  int32_t FindPerson(int32_t handle, int32_t id) {
    Image key(kPersonRow);
    key.I32(kPId, id);
    void* p = key.Ptr();
    return api.FindRec(handle, appId, kPersonType, kPersonRow, &p);
  }
};

TEST_F(ProcessTest, TwoProcessesWorkOnOneServiceAtOnce) {
  const pid_t child = Start("write");
  ASSERT_GT(child, 0);
  for (int i = 0; i < 50; ++i) {
    Add(h, Person(i + 1, "parent"));
    int32_t n = 0;
    void* rows = nullptr;
    ASSERT_EQ(api.GetAllRec(h, appId, kPersonType, &n, &rows), 0);
    EXPECT_EQ(n % kPersonRow, 0);
    api.FreePtr(rows);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Count(h), 250);
}

// A walk keeps its read position between calls; a commit that another process completed before a
// call must still be seen by that call, and so must the handle's own writes in its transaction.
TEST_F(ProcessTest, AWalkSeesWhatWasCommittedBeforeEachCall) {
  for (int i : {10, 20, 30}) Add(h, Person(i, "parent"));
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  auto step = [&](bool first) { return Step(h, first); };
  EXPECT_EQ(step(true), 10);
  EXPECT_EQ(step(false), 20);
  const pid_t child = Start("one");
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(step(false), 25);  // the child's record, committed between two calls
  EXPECT_EQ(Count(h), 4);

  // Another handle of this process, then the handle's own transaction.
  const int32_t other = NewHandle();
  OpenAll(other);
  Add(other, Person(27, "other"));
  EXPECT_EQ(step(false), 27);
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  Image gone(kPersonRow);
  gone.I32(kPId, 30);
  void* p = gone.Ptr();
  ASSERT_EQ(api.DelRec(h, appId, kPersonType, kPersonRow, &p), 0);  // the record after 27
  EXPECT_EQ(step(false), -KAVDB_NOT_FOUND);
  ASSERT_EQ(api.EndTransaction(h, 0), 0);
  EXPECT_EQ(step(true), 10);
  EXPECT_EQ(Count(other), 5);
}

// A reader keeps its snapshot between calls only while no commit has been made since; whatever
// lies beside the service file under the names a service's own files take (a file cut to
// nothing, deleted and made anew by the next process, one no process can open, a link
// elsewhere), a commit of another process is seen by the reader's next call, and nothing outside
// the data directory is written or created. The reader keeps calling while the other process
// works, so its snapshot is never left idle.
TEST_F(ProcessTest, ACommitOfAnotherProcessIsSeenWhateverLiesBesideTheService) {
  const std::string elsewhere = dir + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  WriteFile(elsewhere + "/victim", "0123456789abcdef");
  const std::string side = dir + "/svc.kdc";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"cut to nothing", [&] { truncate(side.c_str(), 0); }},
      {"deleted", [&] { unlink(side.c_str()); }},
      {"unopenable", [&] { unlink(side.c_str()), mkdir(side.c_str(), 0755); }},
      {"linked to a file elsewhere",
       [&] { rmdir(side.c_str()), symlink((elsewhere + "/victim").c_str(), side.c_str()); }},
      {"linked to nothing elsewhere",
       [&] { unlink(side.c_str()), symlink((elsewhere + "/new").c_str(), side.c_str()); }},
  };
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  int32_t id = 100;
  for (const Case& c : cases) {
    Add(h, Person(++id, "parent"));
    const int32_t before = Count(h);  // the handle reads in a snapshot of its own again
    c.make();
    const pid_t child = Start("one", nullptr, ++id);
    ASSERT_GT(child, 0);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) EXPECT_GE(Count(h), before) << c.what;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_EQ(FindPerson(h, id), 0) << c.what;
    EXPECT_EQ(Count(h), before + 1) << c.what;
  }
  std::ifstream victim(elsewhere + "/victim");
  std::string kept((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "0123456789abcdef");
  struct stat st;
  EXPECT_NE(lstat((elsewhere + "/new").c_str(), &st), 0);
}

// A service taken out of WAL mode (while nothing had it open) has no log index to watch: its
// readers keep no snapshot between calls and still see every commit of another process.
TEST_F(ProcessTest, AServiceOutsideWalModeKeepsNoSnapshot) {
  ASSERT_EQ(api.FreeDbHandler(h), 0);
  handles.erase(handles.begin());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  h = NewHandle();
  OpenAll(h);
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  Add(h, Person(1, "parent"));
  EXPECT_EQ(Count(h), 1);
  const pid_t child = Start("one", nullptr, 2);
  ASSERT_GT(child, 0);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) EXPECT_GE(Count(h), 1);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FindPerson(h, 2), 0);
  EXPECT_EQ(Count(h), 2);
  struct stat st;
  EXPECT_NE(stat((dir + "/svc.kdb-shm").c_str(), &st), 0);
}

// One process commits a row at a time, first alone, then beside a reader that calls every few
// milliseconds: each find sees the last commit that had returned before it began, and the reader
// never keeps the write-ahead log from being checkpointed and started afresh: the log stays
// within twice the size it reaches with no reader.
TEST_F(ProcessTest, ABusyReaderSeesEveryCommitAndLetsTheLogRestart) {
  constexpr int32_t kCommits = 400;
  ASSERT_EQ(api.FreeDbHandler(h), 0);  // no reader at all in the first run
  handles.erase(handles.begin());
  auto run = [&](bool reading) {
    int out = -1;
    const pid_t child = Start("commits", &out, kCommits);
    if (child <= 0) return int64_t(-1);
    fcntl(out, F_SETFL, O_NONBLOCK);
    std::minstd_rand random(33);
    std::string lines;
    int32_t committed = 0, stale = 0;
    int64_t log = -1;
    for (bool open = true; open;) {
      char chunk[4096];
      ssize_t n;
      while ((n = read(out, chunk, sizeof chunk)) > 0) lines.append(chunk, size_t(n));
      open = n < 0 && errno == EAGAIN;
      for (size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
        if (lines[0] == 'c') committed = std::atoi(lines.c_str() + 2);
        if (lines[0] == 'w') log = std::atoll(lines.c_str() + 4);
      }
      if (reading && committed > 0 && FindPerson(h, committed) != 0) ++stale;
      std::this_thread::sleep_for(std::chrono::milliseconds(reading ? 1 + random() % 4 : 1));
    }
    close(out);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(stale, 0) << "finds that missed a commit made before they began";
    return log;
  };
  const int64_t alone = run(false);
  h = NewHandle();
  OpenAll(h);
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  const int64_t beside = run(true);
  ASSERT_GT(alone, 0);
  EXPECT_LE(beside, 2 * alone) << "log bytes with a busy reader; alone " << alone;
}

using kavtest::LogState;
using kavtest::ReadLogState;

// After a commit of more frames than a checkpoint waits for, whose checkpoint a plain SQLite reader
// in a transaction held back, a checkpoint is due. Whatever the reads of the engine's reader then,
// at the second with no commit between it runs that checkpoint itself, so the log is copied whole;
// and it holds nothing back between its calls: after a commit of another connection (which
// checkpoints nothing itself), its next call lets a passive checkpoint copy the whole log again.
// Meanwhile a walk, reading the rows ahead, still sees a row committed right ahead of it.
TEST_F(ProcessTest, WhileACheckpointIsDueNoReadHoldsTheLogBetweenCalls) {
  for (int32_t i = 1; i <= 40; ++i) Add(h, Person(i * 10, "walk"));
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  const int32_t writer = NewHandle(), walker = NewHandle();
  OpenAll(writer);
  OpenAll(walker);
  ASSERT_EQ(api.DefineKey(walker, appId, kPersonType, kKeyId), 0);
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= 40; ++i) ids.push_back(i * 10);
  const std::string blob(size_t(5) << 20, 'b');  // more than 1,000 pages in one commit
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &other), SQLITE_OK);
  sqlite3_wal_autocheckpoint(other, 0);
  int probes = 0;
  auto commitOther = [&] {
    const std::string sql =
        "PRAGMA synchronous=OFF; INSERT INTO kav_meta(key, value) VALUES('probe" +
        std::to_string(++probes) + "', '')";
    return sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  auto step = [&](bool first) { return Step(h, first); };
  struct Read {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Read> reads = {
      {"a count", [&] { EXPECT_EQ(Count(h), 40); }},
      {"a find", [&] { EXPECT_EQ(FindPerson(h, 200), 0); }},
      {"a select of every row",
       [&] {
         int32_t n = 0;
         void* rows = nullptr;
         EXPECT_EQ(api.GetAllRec(h, appId, kPersonType, &n, &rows), 0);
         api.FreePtr(rows);
       }},
      {"steps of a walk", [&] { EXPECT_GT(step(false), 0); }},
  };
  EXPECT_EQ(step(true), 10);
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    // The plain reader holds the log back while the writer commits, then lets go.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &plain), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(plain, "BEGIN; SELECT count(*) FROM kav_meta;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    int32_t id = 0;
    EXPECT_EQ(api.NewBlob(writer, &id, int32_t(blob.size()), blob.data()), 0);
    const LogState held = ReadLogState(dir + "/svc.kdb");
    EXPECT_GE(held.frames, 1000u);
    EXPECT_LT(held.copied, held.frames) << "the plain reader did not hold the log back";
    // While it still holds the log back, every read is a short one: walks both ways read their
    // rows ahead in blocks, across the blocks' ends.
    EXPECT_EQ(Walk(walker), ids);
    EXPECT_EQ(Walk(walker, false), std::vector<int32_t>(ids.rbegin(), ids.rend()));
    sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(plain);
    r.call();
    r.call();  // no commit since the call before: no writer is at work
    const LogState after = ReadLogState(dir + "/svc.kdb");
    EXPECT_EQ(after.copied, after.frames) << "the reader left the checkpoint that was due undone";
    ASSERT_TRUE(commitOther());
    r.call();  // ends the snapshot that the commit made stale
    int frames = -1, copied = -1;
    sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    EXPECT_EQ(copied, frames) << "the reader held the log back after its call";
  }
  // The walk goes on from where it stood, through rows it read ahead, and sees a row another
  // handle committed right ahead of it.
  const int32_t at = step(false);
  Add(writer, Person(at + 1, "ahead"));
  EXPECT_EQ(step(false), at + 1);
  EXPECT_EQ(step(false), at + 10);
  sqlite3_close(other);
}

// A reader that found the due checkpoint held back by another reader and tried it then runs it
// once that reader lets go, within its next calls, though no writer commits any more: the log is
// copied whole and the reader keeps its snapshot of the file alone again.
TEST_F(ProcessTest, AReaderThatTriedTheDueCheckpointRunsItOnceTheBlockerLetsGo) {
  for (int32_t i = 1; i <= 20; ++i) Add(h, Person(i, "held"));
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyId), 0);
  const int32_t writer = NewHandle();
  OpenAll(writer);
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &plain), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "BEGIN; SELECT count(*) FROM kav_meta;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string blob(size_t(5) << 20, 'b');  // more than 1,000 pages in one commit
  int32_t id = 0;
  ASSERT_EQ(api.NewBlob(writer, &id, int32_t(blob.size()), blob.data()), 0);
  // Two calls with no commit between: the reader tries the checkpoint, which the plain reader
  // holds back.
  EXPECT_EQ(FindPerson(h, 5), 0);
  EXPECT_EQ(FindPerson(h, 6), 0);
  const LogState held = ReadLogState(dir + "/svc.kdb");
  ASSERT_GE(held.frames, 1000u);
  ASSERT_LT(held.copied, held.frames) << "the plain reader did not hold the log back";
  sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(plain);
  // The reader goes on calling, every millisecond, for at most a second.
  LogState after = ReadLogState(dir + "/svc.kdb");
  for (int call = 0; call < 1000 && after.copied < after.frames; ++call) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(FindPerson(h, 1 + call % 20), 0);
    after = ReadLogState(dir + "/svc.kdb");
  }
  EXPECT_EQ(after.copied, after.frames) << "the reader never ran the checkpoint once free to";
}

TEST_F(ProcessTest, AProcessKilledInATransactionLosesOnlyThatTransaction) {
  Add(h, Person(1, "before"));
  int out = -1;
  const pid_t child = Start("hold", &out);
  ASSERT_GT(child, 0);
  char line[32] = {0};
  ASSERT_GT(read(out, line, sizeof line - 1), 0);
  close(out);
  EXPECT_EQ(std::atoi(line), 0);
  EXPECT_EQ(api.LockRecord(h, appId, kPersonType, 1), KAVDB_DUPLICATE);
  char holder[32];
  ASSERT_EQ(api.WhoMadeLock(h, appId, kPersonType, 1, holder), 0);
  EXPECT_STREQ(holder, "CHILD");
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const int32_t fresh = NewHandle();
  OpenAll(fresh);
  EXPECT_EQ(Count(fresh), 1);
  Add(fresh, Person(2, "after"));
  EXPECT_EQ(api.LockRecord(h, appId, kPersonType, 1), 0);  // the dead holder's lock is gone
}

}  // namespace
}  // namespace kavdbtest
