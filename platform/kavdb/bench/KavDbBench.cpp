// Each engine case runs beside the same work done with plain prepared SQLite statements on a table
// of the same shape (BenchTable.h: image column, one column per key, the same indexes, WAL), in a
// file of its own, with synchronous=FULL as the engine sets it; the cases after another process's
// commit read the engine's own file on both sides, plain SQLite with its default settings.
// The ratio engine/plain is printed at the end. Memory: the peak resident growth of a select of N
// rows is reported against N times the row length.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "KavBenchRatio.h"
#include "KavLogIndex.h"

namespace {

using namespace kavbench;

constexpr int kRows = 100000;
constexpr int kFinds = 10000;

Engine* engine;
Plain* plain;

// Appending every row in one transaction, the same images in the same order on both sides.
void BM_Append_Engine(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    engine->Clear();
    st.ResumeTiming();
    engine->Fill(kRows);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}

void BM_Append_Plain(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    plain->Clear();
    st.ResumeTiming();
    plain->Fill(kRows);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}

// A select of the rows whose score is at least the argument, in score order (ties by insertion),
// into one block: >= 900 selects 10%, >= 0 all. Both sides use the score index.
void BM_FindGreater_Engine(benchmark::State& st) {
  std::vector<unsigned char> key(kRow, 0);
  const int16_t from = int16_t(st.range(0));
  std::memcpy(key.data() + 20, &from, 2);
  for (auto _ : st) {
    int32_t len = kRow;
    void* k = key.data();
    void* rows = nullptr;
    Must("FindGreater", FindGreater(engine->h, &len, &k, &rows, kDb, kType, kKeyScore));
    benchmark::DoNotOptimize(rows);
    FreePtr(rows);
  }
}

void BM_FindGreater_Plain(benchmark::State& st) {
  sqlite3_stmt* s = plain->S("SELECT img FROM t WHERE k_SCORE>=?1 ORDER BY k_SCORE,id");
  for (auto _ : st) {
    sqlite3_bind_int64(s, 1, st.range(0));
    benchmark::DoNotOptimize(plain->Collect(s));
  }
}

// Every row in insertion order into one block.
void BM_GetAllRec_Engine(benchmark::State& st) {
  for (auto _ : st) {
    int32_t len = 0;
    void* rows = nullptr;
    Must("GetAllRec", GetAllRec(engine->h, kDb, kType, &len, &rows));
    FreePtr(rows);
  }
}

void BM_GetAllRec_Plain(benchmark::State& st) {
  sqlite3_stmt* s = plain->S("SELECT img FROM t ORDER BY id");
  for (auto _ : st) benchmark::DoNotOptimize(plain->Collect(s));
}

// Ten thousand finds of one row by its unique id, the same ids in the same order on both sides.
// The engine keeps one read snapshot across the finds while nothing is committed, so the plain side
// runs its finds in one read transaction as well.
void BM_FindRec_Engine(benchmark::State& st) {
  DefineKey(engine->h, kDb, kType, kKeyId);
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    for (int i = 0; i < kFinds; ++i) {
      const int32_t id = (i * 7) % kRows;
      std::memcpy(img.data(), &id, 4);
      void* p = img.data();
      Must("FindRec", FindRec(engine->h, kDb, kType, kRow, &p));
    }
  }
  st.SetItemsProcessed(st.iterations() * kFinds);
}

void BM_FindRec_Plain(benchmark::State& st) {
  sqlite3_stmt* s = plain->S("SELECT id, img FROM t WHERE k_ID=?1 ORDER BY id LIMIT 1");
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    sqlite3_exec(plain->db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kFinds; ++i) {
      sqlite3_bind_int64(s, 1, (i * 7) % kRows);
      if (sqlite3_step(s) != SQLITE_ROW) Failed("plain find", sqlite3_extended_errcode(plain->db));
      std::memcpy(img.data(), sqlite3_column_blob(s, 1), kRow);
      sqlite3_reset(s);
    }
    sqlite3_exec(plain->db, "COMMIT", nullptr, nullptr, nullptr);
  }
  st.SetItemsProcessed(st.iterations() * kFinds);
}

// A walk record by record, each handed out in a block of its own, against plain SQLite stepping the
// same rows in the same order and copying each into a block of its own. The argument is the key:
// the id key (unique), the score key (1000 values, ties in insertion order) or 1, which names no
// key and walks in insertion order.
const char* WalkOrder(int64_t key) {
  switch (key) {
    case kKeyId: return "SELECT img FROM t ORDER BY k_ID,id";
    case kKeyScore: return "SELECT img FROM t ORDER BY k_SCORE,id";
    default: return "SELECT img FROM t ORDER BY id";
  }
}

// A walk of every row along the handle's defined key, each row handed out and freed; the rows.
// Any outcome but a row or the end fails the program.
int WalkEngine(int32_t h) {
  int n = 0;
  void* row = nullptr;
  int32_t rc = FirstRec(h, kDb, kType, kRow, &row);
  for (; rc == 0; rc = NextRec(h, kDb, kType, kRow, &row)) {
    FreePtr(row);
    ++n;
  }
  if (rc != KAVDB_NOT_FOUND) Failed(n ? "NextRec" : "FirstRec", rc);
  return n;
}

// A walk that must give `rows` rows.
void WalkAll(int32_t h, int64_t rows) {
  const int n = WalkEngine(h);
  if (n != rows) Failed("walk: rows seen (as many as the table holds expected)", n);
}

// The same through a statement that gives the images in the walk's order: each row copied into
// a block of its own, as the engine hands it out. The statement must give `rows` rows.
void WalkPlain(sqlite3_stmt* s, int64_t rows) {
  int n = 0, rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    void* row = malloc(kRow);
    std::memcpy(row, sqlite3_column_blob(s, 0), kRow);
    free(row);
    ++n;
  }
  if (rc != SQLITE_DONE) Failed("plain walk", sqlite3_extended_errcode(sqlite3_db_handle(s)));
  sqlite3_reset(s);
  if (n != rows) Failed("plain walk: rows seen (as many as the table holds expected)", n);
}

void BM_NextRecWalk_Engine(benchmark::State& st) {
  DefineKey(engine->h, kDb, kType, int32_t(st.range(0)));
  for (auto _ : st) WalkAll(engine->h, kRows);
  st.SetItemsProcessed(st.iterations() * kRows);
}

void BM_NextRecWalk_Plain(benchmark::State& st) {
  sqlite3_stmt* s = plain->S(WalkOrder(st.range(0)));
  for (auto _ : st) WalkPlain(s, kRows);
  st.SetItemsProcessed(st.iterations() * kRows);
}

// The order a walk takes, checked once before timing: the first ids of each side must agree.
void CheckWalkOrders() {
  for (int32_t key : {kKeyId, kKeyScore, kNoKey}) {
    DefineKey(engine->h, kDb, kType, key);
    sqlite3_stmt* s = plain->S(WalkOrder(key));
    void* row = nullptr;
    for (int i = 0; i < 2000; ++i) {
      const int32_t rc = i ? NextRec(engine->h, kDb, kType, kRow, &row)
                           : FirstRec(engine->h, kDb, kType, kRow, &row);
      if (rc != 0 || sqlite3_step(s) != SQLITE_ROW ||
          std::memcmp(row, sqlite3_column_blob(s, 0), kRow) != 0) {
        std::fprintf(stderr, "walk along key %d differs from plain SQLite at row %d\n", key, i);
        Failed(i ? "NextRec" : "FirstRec", rc);
      }
      FreePtr(row);
    }
    sqlite3_reset(s);
  }
}

BENCHMARK(BM_Append_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindGreater_Engine)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindGreater_Plain)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllRec_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllRec_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRec_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRec_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecWalk_Engine)
    ->Arg(kKeyId)
    ->Arg(kKeyScore)
    ->Arg(kNoKey)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecWalk_Plain)
    ->Arg(kKeyId)
    ->Arg(kKeyScore)
    ->Arg(kNoKey)
    ->Unit(benchmark::kMillisecond);

// Peak resident growth of one FindGreater of every row, against N times the row length.
void ReportSelectMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = kavbench::ResidentKb("VmRSS:");
  std::vector<unsigned char> key(kRow, 0);
  int32_t len = kRow;
  void* k = key.data();
  void* rows = nullptr;
  Must("FindGreater", FindGreater(engine->h, &len, &k, &rows, kDb, kType, kKeyScore));
  const long peak = kavbench::ResidentKb("VmHWM:");
  FreePtr(rows);
  const double nl = double(kRows) * kRow / 1024.0;
  std::printf("select of %d rows: N*rowlength %.0f KiB, peak growth %ld KiB (%.2f x)\n", kRows, nl,
              peak - before, double(peak - before) / nl);
}

}  // namespace

// --- After another process's commit, with and without a checkpoint held back
// ----------------------------------------------------------------------------------------------
// Another process commits kAppended rows through the engine (one transaction) while a reader holds
// the write-ahead log back, so the writer's checkpoint is left undone; then the reader lets go and
// nobody commits any more. The reader is a plain SQLite reader in a transaction (blocker 0) or
// another process of the engine that has just found a row (blocker 1, stopped so that it keeps
// its snapshot until it is killed); with blocker 2 there is none, and the writer's checkpoint runs
// at its commit unless the reader's own connection holds it back. Blocker 3 is blocker 0 with the
// engine's reader making two finds while the log is still held back (so it tried the checkpoint
// then), before the plain reader lets go: against blocker 0 it shows what a reader that tried
// pays against a fresh one in the same state. Then, in that state, the first
// reads of connections opened before the commit: a walk of every row along the id key, or
// kBlockedFinds finds of one row by id, through the engine against plain SQLite statements on the
// same file (a connection of its own reading the engine's stored table: the walk one statement,
// the finds in one read transaction as in BM_FindRec). Every iteration copies the same filled file
// and builds the state anew, untimed. Plain SQLite never runs the checkpoint that is due; the
// engine's reader runs it at its second call with no commit between, within the timed reads. The
// last argument is the size: the rows after the commit. These cases alone, medians of five:
//   kavdb_bench --benchmark_filter=HeldBack --benchmark_repetitions=5
//               --benchmark_enable_random_interleaving=true
namespace {

constexpr int kAppended = 30000;
constexpr int kBlockedFinds = 10000;
constexpr const char* kStoredTable = "\"t20_ITEM\"";

std::vector<unsigned char> ServiceBlock() {
  std::vector<unsigned char> block(211, 0);
  const int32_t len = 211;
  std::memcpy(block.data(), &len, 4);
  std::memcpy(block.data() + 104, "bench", 5);
  return block;
}

// A handle on the service "bench" of $KAV_DATA_DIR, the bench table open. `who` names the
// process in a failure.
int32_t OpenBench(const std::string& who) {
  auto block = ServiceBlock();
  int32_t h = 0;
  Must((who + ": CreateDbHandler").c_str(), CreateDbHandler(&h));
  Must((who + ": InitUserEx").c_str(), InitUserEx(h, block.data()));
  Must((who + ": OpenDbExA").c_str(), OpenDbExA(h, kDb, "APP", 0));
  return h;
}

// One byte to or from the parent; a closed pipe ends the process.
void Tell(char byte) {
  if (write(1, &byte, 1) != 1) Failed("write to the parent", errno);
}
void Listen() {
  char byte;
  if (read(0, &byte, 1) != 1) Failed("read from the parent", errno);
}

// The writing process: appends `n` rows from id `first` on in one transaction, says "r", commits
// when it reads a byte, says "c" and ends.
int AppendWhenTold(int first, int n) {
  const int32_t h = OpenBench("writer");
  Must("writer: BeginTransaction", BeginTransaction(h, "append", 0, 0));
  for (int id = first; id < first + n; ++id) {
    auto r = Image(id);
    void* p = r.data();
    Must("writer: NewRec", NewRec(h, kDb, kType, kRow, &p));
  }
  Tell('r');
  Listen();
  Must("writer: EndTransaction (commit)", EndTransaction(h, 1));
  Tell('c');
  return 0;
}

// The committing process of the cases with a commit between reads: opens the service file
// `service` through plain SQLite (synchronous OFF: its commits are not what is measured), says
// "o", then for every byte read appends one row from id `first` on to the engine's stored table,
// each its own commit, and says "c"; ends when its input does.
int CommitEach(const std::string& service, int first) {
  sqlite3* db = nullptr;
  if (sqlite3_open(service.c_str(), &db) != SQLITE_OK)
    Failed("committer: open", sqlite3_extended_errcode(db));
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("INSERT INTO ") + kStoredTable +
                          "(img, k_ID, k_NAME, k_SCORE) VALUES(?1,?2,?3,?4)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    Failed("committer: prepare", sqlite3_extended_errcode(db));
  Tell('o');
  char byte;
  for (int id = first; read(0, &byte, 1) == 1; ++id) {
    auto r = Image(id);
    const std::string name = NameKey(r.data());
    int16_t score;
    std::memcpy(&score, r.data() + 20, 2);
    sqlite3_bind_blob(s, 1, r.data(), kRow, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, id);
    sqlite3_bind_blob(s, 3, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, score);
    if (sqlite3_step(s) != SQLITE_DONE) Failed("committer: insert", sqlite3_extended_errcode(db));
    sqlite3_reset(s);
    Tell('c');
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return 0;
}

// The blocking process of the engine: finds row 1, says "f" and waits to be killed (the snapshot of
// its find is kept between calls, as any reader's is).
int FindAndWait() {
  const int32_t h = OpenBench("blocker");
  std::vector<unsigned char> img(kRow, 0);
  void* p = img.data();
  Must("blocker: DefineKey", DefineKey(h, kDb, kType, kKeyId));
  Must("blocker: FindRec", FindRec(h, kDb, kType, kRow, &p));
  Tell('f');
  pause();
  return 0;
}

// A process started from this program, spoken to through its standard input and output.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int down[2], up[2];
    // Closed on exec: a process started later must not hold this one's pipes open.
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) Failed("pipe", errno);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(down[0], 0);
      dup2(up[1], 1);
      close(down[1]);
      close(up[0]);
      std::vector<char*> argv{const_cast<char*>("kavdb_bench")};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~Child() { End(); }
  // Waits for the byte; a process that ends instead fails this one with how it ended (its own
  // failure is on the standard error before).
  void Expect(char said) {
    char byte = 0;
    if (read(from_, &byte, 1) == 1 && byte == said) return;
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::fprintf(stderr, "the other process ended while awaited to say '%c'\n", said);
    Failed(WIFSIGNALED(status) ? "the other process (killed by signal)"
                               : "the other process (exit status)",
           WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  void Say() {
    const char byte = 1;
    if (write(to_, &byte, 1) != 1) Failed("write to the other process", errno);
  }
  void Signal(int sig) { kill(pid_, sig); }
  void End() {
    if (pid_ <= 0) return;
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// Services filled with the bench table's first rows, one per number of rows, made once; each
// iteration of a case reads a fresh copy.
class FilledCopies {
 public:
  // A copy of the service of `rows` rows as the service "bench" of `dir`, which $KAV_DATA_DIR now
  // names (any log and index of an earlier copy removed); its path. Nothing of this process may
  // have the earlier copy open: the copy takes its place, and SQLite would share the open file's
  // log index with the new one.
  std::string Copy(int rows, const std::string& dir) {
    auto& filled = filled_[rows];
    if (!filled) {
      filled = std::make_unique<Engine>();
      filled->Fill(rows);
      FreeDbHandler(filled->h);  // the last connection: the log is copied in and removed
      filled->h = 0;
    }
    const std::string service = dir + "/bench.kdb";
    for (const char* end : {"-wal", "-shm"}) std::filesystem::remove(service + end);
    std::filesystem::copy_file(filled->dir + "/bench.kdb", service,
                               std::filesystem::copy_options::overwrite_existing);
    setenv("KAV_DATA_DIR", dir.c_str(), 1);
    return service;
  }

 private:
  std::map<int, std::unique_ptr<Engine>> filled_;
};

// A temporary directory, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kavdb_held.XXXXXX";
    if (!mkdtemp(tmpl)) Failed("mkdtemp", errno);
    path_ = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

FilledCopies* filledCopies;

// Blockers of the writer's checkpoint: a plain reader, a stopped process of the engine, none.
constexpr int kPlainBlocker = 0, kEngineBlocker = 1, kNoBlocker = 2, kPlainBlockerTried = 3;

// The two readers of a state that a case builds: a handle of the engine with the id key defined,
// and a plain SQLite connection on the same file with a walk (or a step) and a find of its own.
class Readers {
 public:
  void Open(const std::string& service, const std::string& walk) {
    reader_ = OpenBench("reader");
    Must("reader: DefineKey", DefineKey(reader_, kDb, kType, kKeyId));
    if (sqlite3_open(service.c_str(), &plain_) != SQLITE_OK)
      Failed("plain open", sqlite3_extended_errcode(plain_));
    walk_ = Prepare(walk);
    find_ = Prepare("SELECT id, img FROM " + std::string(kStoredTable) +
                    " WHERE \"k_ID\"=?1 ORDER BY id LIMIT 1");
  }
  void Close() {
    if (reader_) FreeDbHandler(reader_);
    reader_ = 0;
    sqlite3_finalize(walk_);
    sqlite3_finalize(find_);
    walk_ = find_ = nullptr;
    sqlite3_close(plain_);
    plain_ = nullptr;
  }
  ~Readers() { Close(); }
  int32_t Reader() const { return reader_; }
  sqlite3_stmt* Walk() const { return walk_; }
  sqlite3_stmt* Find() const { return find_; }
  sqlite3* Plain() const { return plain_; }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(plain_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK)
      Failed("plain prepare", sqlite3_extended_errcode(plain_));
    return s;
  }
  int32_t reader_ = 0;
  sqlite3* plain_ = nullptr;
  sqlite3_stmt *walk_ = nullptr, *find_ = nullptr;
};

class HeldBack {
 public:
  // The state after the commit, in a fresh copy; false when a blocker was asked for and the
  // writer's checkpoint was not held back after all.
  bool Build(int blocker, int rows) {
    Close();
    service_ = filledCopies->Copy(rows - kAppended, dir_.Path());
    reads_.Open(service_, "SELECT img FROM " + std::string(kStoredTable) + " ORDER BY \"k_ID\",id");

    Child writer({"--append", std::to_string(rows - kAppended), std::to_string(kAppended)});
    writer.Expect('r');
    sqlite3* holder = nullptr;
    std::unique_ptr<Child> finder;
    if (blocker == kPlainBlocker || blocker == kPlainBlockerTried) {
      sqlite3_open(service_.c_str(), &holder);
      // The read transaction stays open after the select.
      sqlite3_exec(holder, "BEGIN; SELECT count(*) FROM kav_meta;", nullptr, nullptr, nullptr);
    } else if (blocker == kEngineBlocker) {
      finder = std::make_unique<Child>(std::vector<std::string>{"--find"});
      finder->Expect('f');
      finder->Signal(SIGSTOP);  // its library's thread cannot end the snapshot as left idle
    }
    writer.Say();
    writer.Expect('c');
    writer.End();
    if (blocker == kPlainBlockerTried) {
      // Two calls with no commit between: the second tries the checkpoint, held back.
      std::vector<unsigned char> img(kRow, 0);
      for (int i = 0; i < 2; ++i) {
        void* p = img.data();
        Must("reader: FindRec (held back)", FindRec(reads_.Reader(), kDb, kType, kRow, &p));
      }
    }
    if (holder) {
      sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    } else if (finder) {
      finder->Signal(SIGKILL);
      finder->End();
    } else {
      return true;
    }
    const kavtest::LogState s = kavtest::ReadLogState(service_);
    return s.frames >= 1000 && s.copied < s.frames;
  }
  int32_t Reader() const { return reads_.Reader(); }
  sqlite3_stmt* Walk() const { return reads_.Walk(); }
  sqlite3_stmt* Find() const { return reads_.Find(); }
  sqlite3* Plain() const { return reads_.Plain(); }
  void Close() { reads_.Close(); }

 private:
  TempDir dir_;
  std::string service_;
  Readers reads_;
};

HeldBack* heldBack;

// Builds the state untimed; false (the case skipped) when it could not be built.
bool HeldBackState(benchmark::State& st) {
  st.PauseTiming();
  const bool built = heldBack->Build(int(st.range(0)), int(st.range(1)));
  st.ResumeTiming();
  if (!built) st.SkipWithError("the writer's checkpoint was not held back");
  return built;
}

void BM_HeldBackWalk_Engine(benchmark::State& st) {
  for (auto _ : st) {
    if (!HeldBackState(st)) break;
    WalkAll(heldBack->Reader(), st.range(1));
  }
  heldBack->Close();
  st.SetItemsProcessed(st.iterations() * st.range(1));
}

void BM_HeldBackWalk_Plain(benchmark::State& st) {
  for (auto _ : st) {
    if (!HeldBackState(st)) break;
    WalkPlain(heldBack->Walk(), st.range(1));
  }
  heldBack->Close();
  st.SetItemsProcessed(st.iterations() * st.range(1));
}

void BM_HeldBackFind_Engine(benchmark::State& st) {
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    if (!HeldBackState(st)) break;
    const int32_t h = heldBack->Reader();
    for (int i = 0; i < kBlockedFinds; ++i) {
      const int32_t id = int32_t((int64_t(i) * 7919) % st.range(1));
      std::memcpy(img.data(), &id, 4);
      void* p = img.data();
      Must("FindRec", FindRec(h, kDb, kType, kRow, &p));
    }
  }
  heldBack->Close();
  st.SetItemsProcessed(st.iterations() * kBlockedFinds);
}

void BM_HeldBackFind_Plain(benchmark::State& st) {
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    if (!HeldBackState(st)) break;
    sqlite3* db = heldBack->Plain();
    sqlite3_stmt* s = heldBack->Find();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kBlockedFinds; ++i) {
      sqlite3_bind_int64(s, 1, (int64_t(i) * 7919) % st.range(1));
      if (sqlite3_step(s) != SQLITE_ROW) Failed("plain find", sqlite3_extended_errcode(db));
      std::memcpy(img.data(), sqlite3_column_blob(s, 1), kRow);
      sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  heldBack->Close();
  st.SetItemsProcessed(st.iterations() * kBlockedFinds);
}

void HeldBackArgs(benchmark::internal::Benchmark* b) {
  for (int blocker : {kPlainBlocker, kEngineBlocker, kNoBlocker, kPlainBlockerTried})
    for (int rows : {65000, 130000}) b->Args({blocker, rows});
  b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_HeldBackWalk_Engine)->Apply(HeldBackArgs);
BENCHMARK(BM_HeldBackWalk_Plain)->Apply(HeldBackArgs);
BENCHMARK(BM_HeldBackFind_Engine)->Apply(HeldBackArgs);
BENCHMARK(BM_HeldBackFind_Plain)->Apply(HeldBackArgs);

// --- Another process's commit before every read
// ----------------------------------------------------------------------------------------------
// A fresh copy of a service of N rows (the last argument) for every iteration, a reader of the
// engine and a plain SQLite connection (SQLite's default settings) opened on it, and another
// process (CommitEach) that appends one row whenever told; all untimed. With the first argument 1
// each reader has first run a transaction that read every record (the engine: BeginTransaction,
// GetAllRec, EndTransaction; plain SQLite: BEGIN, a select of every image, COMMIT), untimed too,
// as a program that filled or scanned the table in a transaction has; with 0 they are fresh.
// Then kCommitSteps steps of a walk along the id key, or kCommitFinds finds of one row by id,
// each read preceded by one commit of the other process: only the reads are timed (manual time;
// the cpu ratio printed also counts the untimed work). Both sides see every commit before their
// next read: the engine's step or find after a foreign commit reads afresh, and plain SQLite reads
// each step or find in autocommit, in a read transaction of its own (a step is the row after the
// last key, one statement). The rows appended get ids past the table's, so the steps give ids
// 0, 1, ... on both sides, checked.
//   kavdb_bench --benchmark_filter=CommitBetween --benchmark_repetitions=5
constexpr int kCommitFinds = 2000;
constexpr int kCommitSteps = 10000;

class CommitBetween {
 public:
  void Build(int rows, bool ranTransaction) {
    Close();
    const std::string service = filledCopies->Copy(rows, dir_.Path());
    reads_.Open(service, "SELECT img FROM " + std::string(kStoredTable) +
                             " WHERE \"k_ID\">?1 ORDER BY \"k_ID\" LIMIT 1");
    if (ranTransaction) ReadAllInTransactions(rows);
    committer_ = std::make_unique<Child>(
        std::vector<std::string>{"--commit-each", service, std::to_string(rows)});
    committer_->Expect('o');
  }
  // One commit of the other process, complete when this returns.
  void Commit() {
    committer_->Say();
    committer_->Expect('c');
  }
  int32_t Reader() const { return reads_.Reader(); }
  sqlite3_stmt* Next() const { return reads_.Walk(); }
  sqlite3_stmt* Find() const { return reads_.Find(); }
  void Close() {
    committer_.reset();
    reads_.Close();
  }
  ~CommitBetween() { Close(); }

 private:
  // Each reader reads every record in a transaction of its own; both must see all `rows`.
  void ReadAllInTransactions(int rows) {
    const int32_t h = reads_.Reader();
    Must("BeginTransaction (read all)", BeginTransaction(h, "read all", 0, 0));
    int32_t bytes = 0;
    void* all = nullptr;
    Must("GetAllRec (read all)", GetAllRec(h, kDb, kType, &bytes, &all));
    FreePtr(all);
    Must("EndTransaction (read all)", EndTransaction(h, 1));
    if (bytes != rows * kRow) Failed("GetAllRec (read all): bytes", bytes);
    sqlite3* db = reads_.Plain();
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT img FROM " + std::string(kStoredTable);
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      Failed("plain read all", sqlite3_extended_errcode(db));
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (n != rows) Failed("plain read all: rows", n);
  }
  TempDir dir_;
  std::unique_ptr<Child> committer_;
  Readers reads_;
};

CommitBetween* commitBetween;

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

// The id of a row image.
int32_t IdOf(const void* row) {
  int32_t id;
  std::memcpy(&id, row, 4);
  return id;
}

void BM_CommitBetweenWalk_Engine(benchmark::State& st) {
  for (auto _ : st) {
    commitBetween->Build(int(st.range(1)), st.range(0) != 0);
    const int32_t h = commitBetween->Reader();
    Clock::duration spent{};
    for (int i = 0; i < kCommitSteps; ++i) {
      commitBetween->Commit();
      void* row = nullptr;
      const auto t0 = Clock::now();
      const int32_t rc =
          i ? NextRec(h, kDb, kType, kRow, &row) : FirstRec(h, kDb, kType, kRow, &row);
      int32_t id = -1;
      if (rc == 0) {
        id = IdOf(row);
        FreePtr(row);  // timed, as in the walks above
      }
      spent += Clock::now() - t0;
      if (rc != 0) Failed(i ? "NextRec" : "FirstRec", rc);
      if (id != i) {
        std::fprintf(stderr, "step %d of the walk gave the row of id %d\n", i, id);
        Failed("NextRec: the row's id", id);
      }
    }
    st.SetIterationTime(Seconds(spent).count());
  }
  commitBetween->Close();
  st.SetItemsProcessed(st.iterations() * kCommitSteps);
}

void BM_CommitBetweenWalk_Plain(benchmark::State& st) {
  for (auto _ : st) {
    commitBetween->Build(int(st.range(1)), st.range(0) != 0);
    sqlite3_stmt* s = commitBetween->Next();
    Clock::duration spent{};
    int64_t last = -1;
    for (int i = 0; i < kCommitSteps; ++i) {
      commitBetween->Commit();
      const auto t0 = Clock::now();
      sqlite3_bind_int64(s, 1, last);
      const int rc = sqlite3_step(s);
      void* row = nullptr;
      if (rc == SQLITE_ROW) {
        row = malloc(kRow);
        std::memcpy(row, sqlite3_column_blob(s, 0), kRow);
        last = IdOf(row);
        free(row);
      }
      sqlite3_reset(s);  // ends the statement's read transaction
      spent += Clock::now() - t0;
      if (rc != SQLITE_ROW) Failed("plain step", sqlite3_extended_errcode(sqlite3_db_handle(s)));
      if (last != i) {
        std::fprintf(stderr, "step %d of the plain walk gave the row of id %lld\n", i,
                     (long long)last);
        Failed("plain step: the row's id", long(last));
      }
    }
    st.SetIterationTime(Seconds(spent).count());
  }
  commitBetween->Close();
  st.SetItemsProcessed(st.iterations() * kCommitSteps);
}

void BM_CommitBetweenFind_Engine(benchmark::State& st) {
  const int rows = int(st.range(1));
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    commitBetween->Build(rows, st.range(0) != 0);
    const int32_t h = commitBetween->Reader();
    Clock::duration spent{};
    for (int i = 0; i < kCommitFinds; ++i) {
      commitBetween->Commit();
      const int32_t id = int32_t((int64_t(i) * 7919) % rows);
      std::memcpy(img.data(), &id, 4);
      void* p = img.data();
      const auto t0 = Clock::now();
      const int32_t rc = FindRec(h, kDb, kType, kRow, &p);
      spent += Clock::now() - t0;
      if (rc != 0) Failed("FindRec", rc);
    }
    st.SetIterationTime(Seconds(spent).count());
  }
  commitBetween->Close();
  st.SetItemsProcessed(st.iterations() * kCommitFinds);
}

void BM_CommitBetweenFind_Plain(benchmark::State& st) {
  const int rows = int(st.range(1));
  std::vector<unsigned char> img(kRow, 0);
  for (auto _ : st) {
    commitBetween->Build(rows, st.range(0) != 0);
    sqlite3_stmt* s = commitBetween->Find();
    Clock::duration spent{};
    for (int i = 0; i < kCommitFinds; ++i) {
      commitBetween->Commit();
      const auto t0 = Clock::now();
      sqlite3_bind_int64(s, 1, (int64_t(i) * 7919) % rows);
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) std::memcpy(img.data(), sqlite3_column_blob(s, 1), kRow);
      sqlite3_reset(s);  // ends the statement's read transaction
      spent += Clock::now() - t0;
      if (rc != SQLITE_ROW) Failed("plain find", sqlite3_extended_errcode(sqlite3_db_handle(s)));
    }
    st.SetIterationTime(Seconds(spent).count());
  }
  commitBetween->Close();
  st.SetItemsProcessed(st.iterations() * kCommitFinds);
}

void CommitBetweenArgs(benchmark::internal::Benchmark* b) {
  for (int ran : {0, 1})
    for (int rows : {100000, 400000}) b->Args({ran, rows});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_CommitBetweenWalk_Engine)->Apply(CommitBetweenArgs);
BENCHMARK(BM_CommitBetweenWalk_Plain)->Apply(CommitBetweenArgs);
BENCHMARK(BM_CommitBetweenFind_Engine)->Apply(CommitBetweenArgs);
BENCHMARK(BM_CommitBetweenFind_Plain)->Apply(CommitBetweenArgs);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--append")
    return AppendWhenTold(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 2 && std::string(argv[1]) == "--find") return FindAndWait();
  if (argc == 4 && std::string(argv[1]) == "--commit-each")
    return CommitEach(argv[2], std::atoi(argv[3]));
  engine = new Engine;
  plain = new Plain;
  sqlite3_exec(plain->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  engine->Fill(kRows);
  plain->Fill(kRows);
  CheckWalkOrders();
  ReportSelectMemory();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Engine", "_Plain");
  filledCopies = new FilledCopies;
  heldBack = new HeldBack;
  commitBetween = new CommitBetween;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  delete commitBetween;
  delete heldBack;
  delete filledCopies;
  delete plain;
  delete engine;
  return 0;
}

// --- Many small transactions
// ----------------------------------------------------------------------------------------------
// What durable commits cost: kCommits single-row transactions, each committed on its own, into
// the filled table of each side's own file. Both sides commit with synchronous=FULL; the extra
// plain case with NORMAL shows what FULL costs against the old setting. Same rows, same order on
// every side; the rows get ids past the filled table's and are deleted again after the timing.
namespace {

constexpr int kCommits = 200;

void BM_SmallCommits_Engine(benchmark::State& st) {
  DefineKey(engine->h, kDb, kType, kKeyId);
  for (auto _ : st) {
    for (int i = 0; i < kCommits; ++i) {
      auto r = Image(kRows + i);
      void* p = r.data();
      Must("BeginTransaction", BeginTransaction(engine->h, "one", 0, 0));
      Must("NewRec", NewRec(engine->h, kDb, kType, kRow, &p));
      Must("EndTransaction", EndTransaction(engine->h, 1));
    }
    st.PauseTiming();
    for (int i = 0; i < kCommits; ++i) {
      auto r = Image(kRows + i);
      void* p = r.data();
      Must("FindRec", FindRec(engine->h, kDb, kType, kRow, &p));
      Must("DelRec", DelRec(engine->h, kDb, kType, kRow, &p));
    }
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kCommits);
}

void SmallCommitsPlain(benchmark::State& st, const char* synchronous) {
  sqlite3* db = plain->db;
  sqlite3_exec(db, (std::string("PRAGMA synchronous=") + synchronous).c_str(), nullptr, nullptr,
               nullptr);
  sqlite3_stmt* s = plain->S("INSERT INTO t(img, k_ID, k_NAME, k_SCORE) VALUES(?1,?2,?3,?4)");
  for (auto _ : st) {
    for (int i = 0; i < kCommits; ++i) {
      auto r = Image(kRows + i);
      const std::string name = NameKey(r.data());
      int16_t score;
      std::memcpy(&score, r.data() + 20, 2);
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_blob(s, 1, r.data(), kRow, SQLITE_STATIC);
      sqlite3_bind_int64(s, 2, kRows + i);
      sqlite3_bind_blob(s, 3, name.data(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 4, score);
      if (sqlite3_step(s) != SQLITE_DONE) Failed("plain insert", sqlite3_extended_errcode(db));
      sqlite3_reset(s);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    st.PauseTiming();
    const std::string drop = "DELETE FROM t WHERE k_ID>=" + std::to_string(kRows);
    sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kCommits);
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

void BM_SmallCommits_Plain(benchmark::State& st) { SmallCommitsPlain(st, "FULL"); }
void BM_SmallCommitsNormalSync(benchmark::State& st) { SmallCommitsPlain(st, "NORMAL"); }

BENCHMARK(BM_SmallCommits_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallCommits_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallCommitsNormalSync)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
