// The write-ahead log beside busy readers, in two parts.
//
// One writer, one reader: another process makes COMMITS commits of one row each through the
// client library (synchronous FULL, as the engine commits) into a service of the shared bench table
// (BenchTable.h, ROWS rows), three times, each time into a fresh service: with no reader; beside a
// reader in this process that finds, every 1 to 50 ms, the row of the last commit that had
// returned (through the library: a find that misses it is a stale read); and beside a plain SQLite
// reader doing the same every 1 ms. Prints the largest size the log file reached after a commit,
// the writer's time and the reader's finds.
//
// Several writers and readers, every one a process of its own through the client library: W
// writers each commit TXNS small transactions (BeginTransaction; find a row by id and change it
// with ModRec; add one row with NewRec; EndTransaction) as fast as they can, beside R readers:
// walkers (FirstRec/NextRec along the id key, 0.5 ms between calls, starting again at the end) and
// finders (a find every 1 ms of the row a writer committed last, taken in turn from each writer; a
// miss is a stale read). Of R readers, R/3 rounded up find and the others walk. Then one writer
// committing one row (NewRec) every 2 ms beside R readers. Each case runs RUNS times, each time
// into a fresh service; printed are the median and the range of the largest log size after a
// commit, the median against the same writers with no reader (the ratio), the writers' time, the
// readers' work and the stale finds (which must be 0: the program then exits with 1). What counts
// is how long the readers are busy beside the writers: on a fast disk (a commit well under 1 ms)
// give the writers more transactions.
//   kavdb_log_bench [COMMITS] [--part one|busy|all] [--rows N] [--txns N] [--paced N]
//                   [--writers 1,4] [--readers 0,1,3,9] [--paced-readers 0,3,9] [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchTable.h"

namespace {

using namespace kavbench;
using Clock = std::chrono::steady_clock;

constexpr const char* kService = "bench";

struct Options {
  int rows = 10000;
  int commits = 5000;  // one writer, one reader
  int txns = 500;      // per writer, several writers
  int paced = 1000;    // rows of the writer committing every 2 ms
  int runs = 3;
  std::vector<int> writers{1, 4}, readers{0, 1, 3, 9}, pacedReaders{0, 3, 9};
  std::string part = "all";
};

std::string LogPath() {
  return std::string(std::getenv("KAV_DATA_DIR")) + "/" + kService + ".kdb-wal";
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A handle on the bench service of $KAV_DATA_DIR with its table open and the id key defined.
int32_t OpenBench(const char* who) {
  std::vector<unsigned char> block(211, 0);
  const int32_t len = 211;
  std::memcpy(block.data(), &len, 4);
  std::memcpy(block.data() + 104, kService, std::strlen(kService));
  int32_t h = 0;
  const std::string w = who;
  Must((w + ": CreateDbHandler").c_str(), CreateDbHandler(&h));
  Must((w + ": InitUserEx").c_str(), InitUserEx(h, block.data()));
  Must((w + ": OpenDbExA").c_str(), OpenDbExA(h, kDb, "APP", 0));
  Must((w + ": DefineKey").c_str(), DefineKey(h, kDb, kType, kKeyId));
  return h;
}

// --- One writer, one reader

// The writing process: `commits` rows from id `first` on, each its own commit. After each commit
// it prints "c <id>"; at the end "wal <largest log size in bytes> <seconds>".
int WriteLoop(int commits, int first) {
  const std::string log = LogPath();
  const int32_t h = OpenBench("writer");
  long long largest = 0;
  const auto t0 = Clock::now();
  for (int id = first; id < first + commits; ++id) {
    auto r = Image(id);
    void* p = r.data();
    Must("writer: NewRec", NewRec(h, kDb, kType, kRow, &p));
    largest = std::max(largest, FileSize(log));
    std::printf("c %d\n", id);
    std::fflush(stdout);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("wal %lld %.3f\n", largest, seconds);
  std::fflush(stdout);
  return FreeDbHandler(h) ? 1 : 0;
}

enum class Reader { kNone, kEngine, kPlain };

struct Outcome {
  long long log = -1;
  double writerSeconds = 0;
  int finds = 0, stale = 0;
};

// The status of a child that must have ended well; anything else ends this program.
void Reap(pid_t pid, const char* who) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const std::string what = std::string(who) + " process (" +
                           (WIFSIGNALED(status) ? "killed by signal" : "exit status") + ")";
  Failed(what.c_str(), WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
}

Outcome RunOne(Reader reader, int rows, int commits) {
  Engine engine;  // a fresh service; $KAV_DATA_DIR names its directory for the writer too
  engine.Fill(rows);
  DefineKey(engine.h, kDb, kType, kKeyId);
  sqlite3* plain = nullptr;
  sqlite3_stmt* find = nullptr;
  if (reader == Reader::kPlain) {
    sqlite3_open((engine.dir + "/" + kService + ".kdb").c_str(), &plain);
    sqlite3_busy_timeout(plain, 10000);
    sqlite3_prepare_v2(plain, "SELECT img FROM \"t20_ITEM\" WHERE \"k_ID\"=?1", -1, &find, nullptr);
  }
  // The library ends a snapshot left idle this long: the fill leaves none behind.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  int fds[2];
  if (pipe(fds) != 0) Failed("pipe", errno);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    const std::string n = std::to_string(commits), first = std::to_string(rows);
    execl("/proc/self/exe", "kavdb_log_bench", "--write", n.c_str(), first.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  const int from = fds[0];
  fcntl(from, F_SETFL, O_NONBLOCK);
  std::mt19937 random(33);
  std::uniform_int_distribution<int> pause(1, 50);
  Outcome out;
  std::string lines;
  int committed = -1;
  for (bool open = true; open;) {
    if (reader == Reader::kNone) {
      pollfd p{from, POLLIN, 0};
      poll(&p, 1, -1);
    }
    char chunk[4096];
    ssize_t n;
    while ((n = read(from, chunk, sizeof chunk)) > 0) lines.append(chunk, size_t(n));
    open = n < 0 && errno == EAGAIN;
    for (size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
      if (lines[0] == 'c') committed = std::atoi(lines.c_str() + 2);
      if (lines[0] == 'w') std::sscanf(lines.c_str(), "wal %lld %lf", &out.log, &out.writerSeconds);
    }
    if (reader == Reader::kNone || committed < 0) continue;
    std::vector<unsigned char> img(kRow, 0);
    std::memcpy(img.data(), &committed, 4);
    bool found = false;
    if (reader == Reader::kEngine) {
      void* p = img.data();
      const int32_t rc = FindRec(engine.h, kDb, kType, kRow, &p);
      if (rc != 0 && rc != KAVDB_NOT_FOUND) Failed("reader: FindRec", rc);
      found = rc == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    } else {
      sqlite3_bind_int64(find, 1, committed);
      const int rc = sqlite3_step(find);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Failed("plain find", sqlite3_extended_errcode(plain));
      found = rc == SQLITE_ROW;
      sqlite3_reset(find);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++out.finds;
    if (!found) ++out.stale;
  }
  close(from);
  Reap(pid, "the writing");
  sqlite3_finalize(find);
  sqlite3_close(plain);
  return out;
}

// The stale finds of the readers of the library.
long long PartOne(const Options& o) {
  std::printf("%d commits of one row each by another process through the engine, %d rows before\n",
              o.commits, o.rows);
  std::printf("%-34s %10s %10s %8s %6s\n", "reader", "log MB", "writer s", "finds", "stale");
  long long stale = 0;
  const struct {
    Reader reader;
    const char* name;
  } runs[] = {{Reader::kNone, "none"},
              {Reader::kEngine, "engine, a find every 1-50 ms"},
              {Reader::kPlain, "plain SQLite, a find every 1 ms"}};
  for (const auto& r : runs) {
    const Outcome out = RunOne(r.reader, o.rows, o.commits);
    std::printf("%-34s %10.2f %10.2f %8d %6d\n", r.name, double(out.log) / 1e6, out.writerSeconds,
                out.finds, out.stale);
    std::fflush(stdout);
    if (r.reader == Reader::kEngine) stale += out.stale;
  }
  return stale;
}

// --- Several writers and readers

constexpr int kMaxWriters = 64;

// Shared by every process of a case through a small file beside the service: the id each writer
// committed last (published once its EndTransaction or NewRec returned) and the word to stop.
struct Board {
  std::atomic<int32_t> stop;
  std::atomic<int32_t> writers;
  std::atomic<int64_t> last[kMaxWriters];
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the board is shared between processes");

std::string BoardPath() { return std::string(std::getenv("KAV_DATA_DIR")) + "/board"; }

Board* MapBoard(bool create) {
  const std::string path = BoardPath();
  const int fd = open(path.c_str(), create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0600);
  if (fd < 0) Failed("open of the board", errno);
  if (create && ftruncate(fd, sizeof(Board)) != 0) Failed("ftruncate of the board", errno);
  void* p = mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) Failed("mmap of the board", errno);
  return static_cast<Board*>(p);
}

// A writer of the busy cases: `txns` transactions, `paceMs` apart (0: at once), each either the
// small transaction (mode "txn") or one NewRec (mode "row"). Its new rows take ids from `first`
// on. Prints "wal <largest log size> <seconds>" at the end.
int BusyWriter(int index, int txns, int first, int rows, int paceMs, const std::string& mode) {
  Board* board = MapBoard(false);
  const std::string log = LogPath();
  const int32_t h = OpenBench("writer");
  long long largest = 0;
  const auto t0 = Clock::now();
  auto next = t0;
  for (int i = 0; i < txns; ++i) {
    if (paceMs > 0) {
      next += std::chrono::milliseconds(paceMs);
      std::this_thread::sleep_until(next);
    }
    const int32_t id = first + i;
    if (mode == "txn") {
      Must("writer: BeginTransaction", BeginTransaction(h, "busy", 0, 0));
      // Rows of the filled table, each writer its own sequence through them.
      std::vector<unsigned char> img(kRow, 0);
      const int32_t old = int32_t((int64_t(i) * 7919 + index * 104729) % rows);
      std::memcpy(img.data(), &old, 4);
      void* p = img.data();
      Must("writer: FindRec", FindRec(h, kDb, kType, kRow, &p));
      double amount;
      std::memcpy(&amount, img.data() + 22, 8);
      amount += 1;
      std::memcpy(img.data() + 22, &amount, 8);
      Must("writer: ModRec", ModRec(h, kDb, kType, kRow, &p));
      auto r = Image(id);
      void* n = r.data();
      Must("writer: NewRec", NewRec(h, kDb, kType, kRow, &n));
      Must("writer: EndTransaction", EndTransaction(h, 1));
    } else {
      auto r = Image(id);
      void* n = r.data();
      Must("writer: NewRec", NewRec(h, kDb, kType, kRow, &n));
    }
    board->last[index].store(id, std::memory_order_release);
    largest = std::max(largest, FileSize(log));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("wal %lld %.3f\n", largest, seconds);
  std::fflush(stdout);
  return FreeDbHandler(h) ? 1 : 0;
}

// A reader of the busy cases, "walk" or "find", until the board says stop. Says "ready" after its
// first call; at the end prints "<calls> <walks or finds> <stale>".
int BusyReader(const std::string& kind, int index) {
  Board* board = MapBoard(false);
  const int32_t h = OpenBench(kind == "walk" ? "walker" : "finder");
  long long calls = 0, done = 0, stale = 0;
  void* row = nullptr;
  bool walking = false;
  bool ready = false;
  std::vector<unsigned char> img(kRow, 0);
  for (int turn = index; !board->stop.load(std::memory_order_acquire); ++turn) {
    if (kind == "walk") {
      const int32_t rc =
          walking ? NextRec(h, kDb, kType, kRow, &row) : FirstRec(h, kDb, kType, kRow, &row);
      if (rc == 0) {
        FreePtr(row);
        walking = true;
      } else if (rc == KAVDB_NOT_FOUND && walking) {
        walking = false;  // at the end: start again
        ++done;
      } else {
        Failed(walking ? "walker: NextRec" : "walker: FirstRec", rc);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else {
      const int writers = board->writers.load();
      const int64_t id = writers ? board->last[turn % writers].load(std::memory_order_acquire) : -1;
      if (id >= 0) {
        const int32_t key = int32_t(id);
        std::memcpy(img.data(), &key, 4);
        void* p = img.data();
        const int32_t rc = FindRec(h, kDb, kType, kRow, &p);
        if (rc == KAVDB_NOT_FOUND) {
          ++stale;
        } else if (rc != 0) {
          Failed("finder: FindRec", rc);
        }
        ++done;
      } else {
        // Nothing committed yet: a find of a row of the filled table keeps the reader busy.
        const int32_t key = 0;
        std::memcpy(img.data(), &key, 4);
        void* p = img.data();
        Must("finder: FindRec", FindRec(h, kDb, kType, kRow, &p));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++calls;
    if (!ready) {
      std::printf("ready\n");
      std::fflush(stdout);
      ready = true;
    }
  }
  std::printf("%lld %lld %lld\n", calls, done, stale);
  std::fflush(stdout);
  return FreeDbHandler(h) ? 1 : 0;
}

// A child process of this program; its standard output comes through a pipe.
struct Proc {
  pid_t pid = -1;
  FILE* out = nullptr;
  std::string who;

  Proc(std::string name, const std::vector<std::string>& args) : who(std::move(name)) {
    int fds[2];
    // Closed on exec: a process started later must not hold this one's pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) Failed("pipe", errno);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      std::vector<char*> argv{const_cast<char*>("kavdb_log_bench")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  std::string Line() {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, out)) {
      fclose(out);
      out = nullptr;
      Reap(pid, who.c_str());
      Failed((who + " process: its output ended early").c_str(), 0);
    }
    return buf;
  }
  void End() {
    fclose(out);
    Reap(pid, who.c_str());
  }
};

struct BusyOutcome {
  long long log = 0;
  double writerSeconds = 0;  // the slowest writer's
  long long steps = 0, walks = 0, finds = 0, stale = 0;
};

BusyOutcome RunBusy(const Options& o, int writers, int readers, int txns, int paceMs,
                    const char* mode) {
  Engine engine;  // a fresh service; $KAV_DATA_DIR names its directory for the children too
  engine.Fill(o.rows);
  // The last connection goes: the log is copied in and removed, and this process reads nothing.
  FreeDbHandler(engine.h);
  engine.h = 0;
  Board* board = MapBoard(true);
  board->writers.store(writers);
  for (auto& l : board->last) l.store(-1);

  const int finders = (readers + 2) / 3;
  std::vector<std::unique_ptr<Proc>> readerProcs, writerProcs;
  for (int r = 0; r < readers; ++r) {
    const bool find = r < finders;
    readerProcs.push_back(std::make_unique<Proc>(
        find ? "a finder" : "a walker",
        std::vector<std::string>{"--read", find ? "find" : "walk", std::to_string(r)}));
  }
  for (auto& p : readerProcs) p->Line();  // ready
  for (int w = 0; w < writers; ++w)
    writerProcs.push_back(std::make_unique<Proc>(
        "a writer",
        std::vector<std::string>{"--busy-write", std::to_string(w), std::to_string(txns),
                                 std::to_string(o.rows + w * txns), std::to_string(o.rows),
                                 std::to_string(paceMs), mode}));
  BusyOutcome out;
  for (auto& p : writerProcs) {
    long long log = 0;
    double seconds = 0;
    if (std::sscanf(p->Line().c_str(), "wal %lld %lf", &log, &seconds) != 2)
      Failed("a writer's report", 0);
    out.log = std::max(out.log, log);
    out.writerSeconds = std::max(out.writerSeconds, seconds);
    p->End();
  }
  board->stop.store(1, std::memory_order_release);
  for (int r = 0; r < readers; ++r) {
    long long calls = 0, done = 0, stale = 0;
    if (std::sscanf(readerProcs[size_t(r)]->Line().c_str(), "%lld %lld %lld", &calls, &done,
                    &stale) != 3)
      Failed("a reader's report", 0);
    readerProcs[size_t(r)]->End();
    if (r < finders) {
      out.finds += done;
      out.stale += stale;
    } else {
      out.steps += calls;
      out.walks += done;
    }
  }
  munmap(board, sizeof(Board));
  return out;
}

template <class T>
T MedianOf(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct BusyCase {
  int writers, readers, txns, paceMs;
  const char* mode;
};

// The stale finds.
long long PartBusy(const Options& o) {
  long long staleFinds = 0;
  std::vector<BusyCase> cases;
  for (int w : o.writers)
    for (int r : o.readers) cases.push_back({w, r, o.txns, 0, "txn"});
  for (int r : o.pacedReaders) cases.push_back({1, r, o.paced, 2, "row"});
  std::printf(
      "\nthe log beside busy readers: %d rows before; writers commit %d transactions each (find, "
      "ModRec, NewRec) at once, or %d rows one every 2 ms; readers walk (0.5 ms between calls) or "
      "find the last committed row (every 1 ms), R/3 rounded up of them find; median of %d runs\n",
      o.rows, o.txns, o.paced, o.runs);
  std::printf("%-24s %8s %8s %15s %7s %9s %9s %7s %8s %6s\n", "case", "readers", "log MB",
              "range MB", "ratio", "writer s", "steps", "walks", "finds", "stale");
  // The no-reader log of each kind of writers: (writers, pace).
  std::map<std::pair<int, int>, long long> baselines;
  for (const BusyCase& c : cases) {
    std::vector<BusyOutcome> runs;
    for (int i = 0; i < o.runs; ++i)
      runs.push_back(RunBusy(o, c.writers, c.readers, c.txns, c.paceMs, c.mode));
    std::vector<long long> logs;
    std::vector<double> seconds;
    long long steps = 0, walks = 0, finds = 0, stale = 0;
    for (const BusyOutcome& r : runs) {
      logs.push_back(r.log);
      seconds.push_back(r.writerSeconds);
      steps += r.steps;
      walks += r.walks;
      finds += r.finds;
      stale += r.stale;
    }
    staleFinds += stale;
    const long long median = MedianOf(logs);
    if (c.readers == 0) baselines[{c.writers, c.paceMs}] = median;
    const long long baseline = baselines[{c.writers, c.paceMs}];
    std::ostringstream name;
    if (c.paceMs)
      name << "1 writer, a row/" << c.paceMs << " ms";
    else
      name << c.writers << (c.writers == 1 ? " writer" : " writers");
    const int finders = (c.readers + 2) / 3;
    char range[32], readers[32];
    std::snprintf(range, sizeof range, "%.2f-%.2f",
                  double(*std::min_element(logs.begin(), logs.end())) / 1e6,
                  double(*std::max_element(logs.begin(), logs.end())) / 1e6);
    std::snprintf(readers, sizeof readers, "%dw+%df", c.readers - finders, finders);
    // No ratio without a case of the same writers and no reader.
    char ratio[16] = "-";
    if (baseline) std::snprintf(ratio, sizeof ratio, "%.2fx", double(median) / double(baseline));
    // Readers' work and stale finds: totals over the runs.
    std::printf("%-24s %8s %8.2f %15s %7s %9.2f %9lld %7lld %8lld %6lld\n", name.str().c_str(),
                readers, double(median) / 1e6, range, ratio, MedianOf(seconds), steps, walks, finds,
                stale);
    std::fflush(stdout);
  }
  std::printf(
      "ratio: the median against the same writers with no reader; steps, walks, finds and stale: "
      "totals over the runs\n");
  return staleFinds;
}

std::vector<int> IntList(const char* s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write")
    return WriteLoop(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 8 && std::string(argv[1]) == "--busy-write")
    return BusyWriter(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                      std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
  if (argc == 4 && std::string(argv[1]) == "--read") return BusyReader(argv[2], std::atoi(argv[3]));
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--part")
      o.part = v;
    else if (a == "--rows")
      o.rows = std::max(1000, std::atoi(v));
    else if (a == "--txns")
      o.txns = std::max(1, std::atoi(v));
    else if (a == "--paced")
      o.paced = std::max(1, std::atoi(v));
    else if (a == "--runs")
      o.runs = std::max(1, std::atoi(v));
    else if (a == "--writers")
      o.writers = IntList(v);
    else if (a == "--readers")
      o.readers = IntList(v);
    else if (a == "--paced-readers")
      o.pacedReaders = IntList(v);
    else if (i == 1 && std::atoi(a.c_str()) > 0) {
      o.commits = std::atoi(a.c_str());
      continue;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
    ++i;
  }
  for (int w : o.writers)
    if (w < 1 || w > kMaxWriters) {
      std::fprintf(stderr, "writers: 1 to %d\n", kMaxWriters);
      return 2;
    }
  // A reader process that stops early must not end this one through a closed pipe.
  signal(SIGPIPE, SIG_IGN);
  long long stale = 0;
  if (o.part == "one" || o.part == "all") stale += PartOne(o);
  if (o.part == "busy" || o.part == "all") stale += PartBusy(o);
  // A stale find is a wrong result, not a slow one.
  if (stale) std::fprintf(stderr, "%lld stale finds through the library\n", stale);
  return stale ? 1 : 0;
}
