// Each engine case runs beside the same work done with plain prepared SQLite statements on a table
// of the same shape (BenchTable.h: image column, one column per key, the same indexes, WAL), in a
// file of its own, with synchronous=FULL as the engine sets it.
// The ratio engine/plain is printed at the end. Memory: the peak resident growth of a select of N
// rows is reported against N times the row length.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "KavBenchRatio.h"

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
    if (FindGreater(engine->h, &len, &k, &rows, kDb, kType, kKeyScore)) std::abort();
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
    if (GetAllRec(engine->h, kDb, kType, &len, &rows)) std::abort();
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
      if (FindRec(engine->h, kDb, kType, kRow, &p)) std::abort();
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
      if (sqlite3_step(s) != SQLITE_ROW) std::abort();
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

void BM_NextRecWalk_Engine(benchmark::State& st) {
  DefineKey(engine->h, kDb, kType, int32_t(st.range(0)));
  for (auto _ : st) {
    int n = 0;
    void* row = nullptr;
    for (int32_t rc = FirstRec(engine->h, kDb, kType, kRow, &row); rc == 0;
         rc = NextRec(engine->h, kDb, kType, kRow, &row)) {
      FreePtr(row);
      ++n;
    }
    if (n != kRows) std::abort();
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}

void BM_NextRecWalk_Plain(benchmark::State& st) {
  sqlite3_stmt* s = plain->S(WalkOrder(st.range(0)));
  for (auto _ : st) {
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      void* row = malloc(kRow);
      std::memcpy(row, sqlite3_column_blob(s, 0), kRow);
      free(row);
      ++n;
    }
    sqlite3_reset(s);
    if (n != kRows) std::abort();
  }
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
        std::abort();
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
  if (FindGreater(engine->h, &len, &k, &rows, kDb, kType, kKeyScore)) std::abort();
  const long peak = kavbench::ResidentKb("VmHWM:");
  FreePtr(rows);
  const double nl = double(kRows) * kRow / 1024.0;
  std::printf("select of %d rows: N*rowlength %.0f KiB, peak growth %ld KiB (%.2f x)\n", kRows, nl,
              peak - before, double(peak - before) / nl);
}

}  // namespace

int main(int argc, char** argv) {
  engine = new Engine;
  plain = new Plain;
  sqlite3_exec(plain->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  engine->Fill(kRows);
  plain->Fill(kRows);
  CheckWalkOrders();
  ReportSelectMemory();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Engine", "_Plain");
  benchmark::RunSpecifiedBenchmarks(&reporter);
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
      if (BeginTransaction(engine->h, "one", 0, 0) || NewRec(engine->h, kDb, kType, kRow, &p) ||
          EndTransaction(engine->h, 1))
        std::abort();
    }
    st.PauseTiming();
    for (int i = 0; i < kCommits; ++i) {
      auto r = Image(kRows + i);
      void* p = r.data();
      if (FindRec(engine->h, kDb, kType, kRow, &p) || DelRec(engine->h, kDb, kType, kRow, &p))
        std::abort();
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
      if (sqlite3_step(s) != SQLITE_DONE) std::abort();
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
