// Finds while another process commits between every two of them: the engine's FindRec against a
// plain SQLite find in autocommit mode (each find a read transaction of its own), the same ids in
// the same order on the same table (BenchTable.h). Before each find a second process appends one
// row to the file that side reads and answers once its commit is complete; only the finds are
// timed. The committing process is the same program on both sides: plain SQLite with synchronous
// OFF (its commits are not what is measured); with "engine" the engine's side is written through
// the library instead (the engine's own commits, synchronous FULL: slow, so give fewer finds) and
// the plain side's commits are made durable too, so both readers wait as long between finds.
// Two sizes; at each, five rounds with the two sides interleaved (the order alternates), medians
// compared.
//   kavdb_commit_bench [FINDS [sql|engine]]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTable.h"

namespace {

using namespace kavbench;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kSizes[] = {100000, 400000};
constexpr const char* kEngineTable = "\"t20_ITEM\"";

// The committing process: one row per byte read from standard input, each answered with a byte
// once its commit is complete. Rows get ids from firstId on, past the table's own.
int CommitLoop(const std::string& how, const std::string& where, int firstId,
               const std::string& synchronous) {
  char byte = 0;
  int id = firstId;
  if (how == "engine") {
    // `where` is the engine's data directory.
    setenv("KAV_DATA_DIR", where.c_str(), 1);
    std::vector<unsigned char> block(211, 0);
    const int32_t len = 211;
    std::memcpy(block.data(), &len, 4);
    std::memcpy(block.data() + 104, "bench", 5);
    int32_t h = 0;
    if (CreateDbHandler(&h) || InitUserEx(h, block.data()) || OpenDbExA(h, kDb, "APP", 0)) return 1;
    while (read(0, &byte, 1) == 1) {
      auto r = Image(id++);
      void* p = r.data();
      if (NewRec(h, kDb, kType, kRow, &p) || write(1, &byte, 1) != 1) return 1;
    }
    return 0;
  }
  // `how` is the table, `where` the file.
  sqlite3* db = nullptr;
  if (sqlite3_open(where.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, ("PRAGMA synchronous=" + synchronous).c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  const std::string sql = "INSERT INTO " + how + "(img, k_ID, k_NAME, k_SCORE) VALUES(?1,?2,?3,?4)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return 1;
  while (read(0, &byte, 1) == 1) {
    auto r = Image(id);
    const std::string name = NameKey(r.data());
    int16_t score;
    std::memcpy(&score, r.data() + 20, 2);
    sqlite3_bind_blob(s, 1, r.data(), kRow, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, id++);
    sqlite3_bind_blob(s, 3, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, score);
    if (sqlite3_step(s) != SQLITE_DONE) return 1;
    sqlite3_reset(s);
    if (write(1, &byte, 1) != 1) return 1;
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return 0;
}

// The other process, started from this program.
class Committer {
 public:
  Committer(const std::string& how, const std::string& where, int firstId,
            const char* synchronous) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(down[0], 0);
      dup2(up[1], 1);
      close(down[1]);
      close(up[0]);
      const std::string first = std::to_string(firstId);
      execl("/proc/self/exe", "kavdb_commit_bench", "--commit", how.c_str(), where.c_str(),
            first.c_str(), synchronous, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~Committer() {
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  void Commit() {
    char byte = 1;
    if (write(to_, &byte, 1) != 1 || read(from_, &byte, 1) != 1) {
      std::fprintf(stderr, "the committing process failed\n");
      std::abort();
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double EngineFinds(Engine& e, Committer& other, int rows, int finds) {
  DefineKey(e.h, kDb, kType, kKeyId);
  std::vector<unsigned char> img(kRow, 0);
  Clock::duration spent{};
  for (int i = 0; i < finds; ++i) {
    other.Commit();
    const int32_t id = (i * 7) % rows;
    std::memcpy(img.data(), &id, 4);
    void* p = img.data();
    const auto t0 = Clock::now();
    const int32_t rc = FindRec(e.h, kDb, kType, kRow, &p);
    spent += Clock::now() - t0;
    if (rc != 0) std::abort();
  }
  return Ms(spent);
}

double PlainFinds(Plain& plain, Committer& other, int rows, int finds) {
  sqlite3_stmt* s = plain.S("SELECT id, img FROM t WHERE k_ID=?1 ORDER BY id LIMIT 1");
  std::vector<unsigned char> img(kRow, 0);
  Clock::duration spent{};
  for (int i = 0; i < finds; ++i) {
    other.Commit();
    const auto t0 = Clock::now();
    sqlite3_bind_int64(s, 1, (i * 7) % rows);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) std::memcpy(img.data(), sqlite3_column_blob(s, 1), kRow);
    sqlite3_reset(s);  // ends the statement's read transaction
    spent += Clock::now() - t0;
    if (rc != SQLITE_ROW) std::abort();
  }
  return Ms(spent);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--commit")
    return CommitLoop(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  const int finds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const bool engineChild = argc > 2 && std::string(argv[2]) == "engine";
  std::printf(
      "finds while another process commits between every two: %d finds per round, "
      "median of %d rounds (ms); engine side committed through %s\n",
      finds, kRounds, engineChild ? "the engine" : "plain SQLite");
  std::printf("%10s %10s %10s %8s\n", "rows", "engine", "plain", "ratio");
  std::vector<double> engineAt, plainAt;
  for (int rows : kSizes) {
    Engine engine;
    Plain plain;
    engine.Fill(rows);
    plain.Fill(rows);
    const char* synchronous = engineChild ? "FULL" : "OFF";
    Committer toEngine(engineChild ? "engine" : kEngineTable,
                       engineChild ? engine.dir : engine.dir + "/bench.kdb", rows, synchronous);
    Committer toPlain("t", plain.path, rows, synchronous);
    std::vector<double> e, p;
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        e.push_back(EngineFinds(engine, toEngine, rows, finds));
        p.push_back(PlainFinds(plain, toPlain, rows, finds));
      } else {
        p.push_back(PlainFinds(plain, toPlain, rows, finds));
        e.push_back(EngineFinds(engine, toEngine, rows, finds));
      }
    }
    engineAt.push_back(Median(e));
    plainAt.push_back(Median(p));
    std::printf("%10d %10.2f %10.2f %8.2f\n", rows, engineAt.back(), plainAt.back(),
                engineAt.back() / plainAt.back());
  }
  std::printf("growth %d -> %d rows: engine %.2fx, plain %.2fx\n", kSizes[0], kSizes[1],
              engineAt[1] / engineAt[0], plainAt[1] / plainAt[0]);
  return 0;
}
