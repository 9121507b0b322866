// The write-ahead log beside a busy reader. Another process makes COMMITS commits of one row each
// through the engine (synchronous FULL, as the engine commits) into a service of the shared bench
// table (BenchTable.h, 10,000 rows), three times, each time into a fresh service: with no reader;
// beside a reader in this process that finds, every 1 to 50 ms, the row of the last commit that
// had returned (through the engine: a find that misses it is a stale read); and beside a plain
// SQLite reader doing the same every 1 ms. Prints the largest size the log file reached after a
// commit, the writer's time and the reader's finds.
//   kavdb_log_bench [COMMITS]
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchTable.h"

namespace {

using namespace kavbench;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr const char* kService = "bench";

enum class Reader { kNone, kEngine, kPlain };

// The writing process: `commits` rows from id `first` on, each its own commit. After each commit
// it prints "c <id>"; at the end "wal <largest log size in bytes> <seconds>".
int WriteLoop(int commits, int first) {
  const std::string log = std::string(std::getenv("KAV_DATA_DIR")) + "/" + kService + ".kdb-wal";
  std::vector<unsigned char> block(211, 0);
  const int32_t len = 211;
  std::memcpy(block.data(), &len, 4);
  std::memcpy(block.data() + 104, kService, std::strlen(kService));
  int32_t h = 0;
  if (CreateDbHandler(&h) || InitUserEx(h, block.data()) || OpenDbExA(h, kDb, "APP", 0)) return 1;
  long long largest = 0;
  const auto t0 = Clock::now();
  for (int id = first; id < first + commits; ++id) {
    auto r = Image(id);
    void* p = r.data();
    if (NewRec(h, kDb, kType, kRow, &p)) return 1;
    struct stat st;
    if (stat(log.c_str(), &st) == 0) largest = std::max<long long>(largest, st.st_size);
    std::printf("c %d\n", id);
    std::fflush(stdout);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("wal %lld %.3f\n", largest, seconds);
  std::fflush(stdout);
  return FreeDbHandler(h) ? 1 : 0;
}

struct Outcome {
  long long log = -1;
  double writerSeconds = 0;
  int finds = 0, stale = 0;
};

Outcome Run(Reader reader, int commits) {
  Engine engine;  // a fresh service; $KAV_DATA_DIR names its directory for the writer too
  engine.Fill(kRows);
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
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    const std::string n = std::to_string(commits), first = std::to_string(kRows);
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
      found = FindRec(engine.h, kDb, kType, kRow, &p) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    } else {
      sqlite3_bind_int64(find, 1, committed);
      found = sqlite3_step(find) == SQLITE_ROW;
      sqlite3_reset(find);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++out.finds;
    if (!found) ++out.stale;
  }
  close(from);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the writing process failed\n");
    std::abort();
  }
  sqlite3_finalize(find);
  sqlite3_close(plain);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write")
    return WriteLoop(std::atoi(argv[2]), std::atoi(argv[3]));
  const int commits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  std::printf("%d commits of one row each by another process through the engine, %d rows before\n",
              commits, kRows);
  std::printf("%-34s %10s %10s %8s %6s\n", "reader", "log MB", "writer s", "finds", "stale");
  const struct {
    Reader reader;
    const char* name;
  } runs[] = {{Reader::kNone, "none"},
              {Reader::kEngine, "engine, a find every 1-50 ms"},
              {Reader::kPlain, "plain SQLite, a find every 1 ms"}};
  for (const auto& r : runs) {
    const Outcome o = Run(r.reader, commits);
    std::printf("%-34s %10.2f %10.2f %8d %6d\n", r.name, double(o.log) / 1e6, o.writerSeconds,
                o.finds, o.stale);
    std::fflush(stdout);
  }
  return 0;
}
