// Each store-table case (_Store) runs beside plain SQLite (_Plain) doing the same work on the same
// rows in the same order, in one run: the store table through the real client library on the
// service, SQLite on its own copy of the service file. Work on a loaded store pairs with the same
// work on the selected rows held by SQLite in an in-memory table (mem.rec: the image, the fields
// the cases read, in stored order). The ratio store/plain and each side's growth between a case's
// two sizes are printed at the end. Before the runs, the peak resident growth of a select of
// every row is reported for both, against rows x row length.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchService.h"
#include "DbDesc.h"
#include "FunctionLoader.h"
#include "KavBenchRatio.h"
#include "TqlStoreTab.h"

namespace {

using namespace storebench;

// A store table holding every record of the table, selected once.
std::map<std::string, std::unique_ptr<TqlStoreTab>> loaded;

TqlStoreTab& Load(const std::string& table) {
  std::unique_ptr<TqlStoreTab>& t = loaded[table];
  if (!t) {
    t = std::make_unique<TqlStoreTab>(nullptr, &svc->db, table, table, false);
    if (!t->Select("", DbDescription::kStepBeforeFirst)) std::abort();
  }
  return *t;
}

// mem.<table>: every record of the stored table in stored order, with the fields the cases read
// as columns of their own; made once.
std::string Held(const std::string& table) {
  static std::map<std::string, bool> made;
  const std::string name = "mem." + table;
  if (!made[table]) {
    const int amount = svc->db.GetFldOffset(table, "AMOUNT");
    svc->plain.Exec("CREATE TABLE " + name +
                    " AS SELECT img, k_id AS id, k_name AS name, k_score AS score, f64(img, " +
                    std::to_string(amount) + ") AS amount, k_half AS half FROM t20_" + table +
                    " ORDER BY id");
    made[table] = true;
  }
  return name;
}

// ---- select every record into the store / into one block ----

void BM_Select100k_Store(benchmark::State& st) {
  TqlStoreTab t(nullptr, &svc->db, "REC", "REC", false);
  for (auto _ : st) benchmark::DoNotOptimize(t.Select("", DbDescription::kStepBeforeFirst));
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_Select100k_Plain(benchmark::State& st) {
  sqlite3_stmt* s = svc->plain.Prepare("SELECT img FROM t20_rec ORDER BY id");
  for (auto _ : st) {
    Block rows;
    if (StepImages(s, &rows) != kRows) std::abort();
  }
  sqlite3_finalize(s);
  st.SetItemsProcessed(st.iterations() * kRows);
}

// ---- walking the held rows, each into a work buffer ----

void BM_FetchWalk_Store(benchmark::State& st) {
  TqlStoreTab& t = Load("REC");
  for (auto _ : st) {
    t.Step(-1, DbDescription::kStepBeforeFirst);
    int n = 0;
    while (t.Fetch()) ++n;
    if (n != kRows) std::abort();
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_FetchWalk_Plain(benchmark::State& st) {
  sqlite3_stmt* s = svc->plain.Prepare("SELECT img FROM " + Held("REC") + " ORDER BY rowid");
  for (auto _ : st)
    if (StepImages(s) != kRows) std::abort();
  sqlite3_finalize(s);
  st.SetItemsProcessed(st.iterations() * kRows);
}

std::vector<int> RandomPositions() {
  std::mt19937 random(11);
  std::vector<int> out(kRows);
  for (int& p : out) p = static_cast<int>(random() % kRows);
  return out;
}
void BM_RandomPositions_Store(benchmark::State& st) {
  TqlStoreTab& t = Load("REC");
  const std::vector<int> positions = RandomPositions();
  for (auto _ : st)
    for (int p : positions) benchmark::DoNotOptimize(t.SetCursorPos(p));
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_RandomPositions_Plain(benchmark::State& st) {
  sqlite3_stmt* s = svc->plain.Prepare("SELECT img FROM " + Held("REC") + " WHERE rowid=?1");
  const std::vector<int> positions = RandomPositions();
  for (auto _ : st) {
    for (int p : positions) {
      sqlite3_bind_int(s, 1, p + 1);
      if (StepImages(s) != 1) std::abort();
    }
  }
  sqlite3_finalize(s);
  st.SetItemsProcessed(st.iterations() * kRows);
}

// The id of the tenth record from the end, looked for from the first one on.
void BM_LocatePosNearEnd_Store(benchmark::State& st) {
  TqlStoreTab& t = Load("REC");
  const std::string id = std::to_string(kRows - 10);
  for (auto _ : st)
    if (t.LocatePos("ID", id, 0) != kRows - 10) std::abort();
}
void BM_LocatePosNearEnd_Plain(benchmark::State& st) {
  sqlite3_stmt* s = svc->plain.Prepare("SELECT rowid FROM " + Held("REC") +
                                       " WHERE id=?1 ORDER BY rowid LIMIT 1");
  sqlite3_bind_int(s, 1, kRows - 10);
  for (auto _ : st) {
    if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_int(s, 0) != kRows - 9) std::abort();
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

// ---- ordering: each iteration orders a fresh copy of the rows in their stored order (the
// store: ascending stable, descending its exact reverse; SQLite: the order of every row) ----

const char* OrderField(const benchmark::State& st) { return st.range(0) == 0 ? "NAME" : "SCORE"; }

void BM_OrderBy_Store(benchmark::State& st) {
  TqlStoreTab& loadedRec = Load("REC");
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(loadedRec);
    st.ResumeTiming();
    t.OrderBy(OrderField(st), st.range(1) != 0, true);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_OrderBy_Plain(benchmark::State& st) {
  const bool descending = st.range(1) != 0;
  const std::string order = std::string(OrderField(st)) + (descending ? " DESC" : "");
  sqlite3_stmt* s = svc->plain.Prepare("SELECT rowid FROM " + Held("REC") + " ORDER BY " + order +
                                       ", rowid" + (descending ? " DESC" : ""));
  for (auto _ : st) {
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_reset(s);
    if (n != kRows) std::abort();
  }
  sqlite3_finalize(s);
  st.SetItemsProcessed(st.iterations() * kRows);
}

// ---- aggregates over every held row ----

void BM_Aggregate_Store(benchmark::State& st) {
  TqlStoreTab& t = Load("REC");
  const auto operation = static_cast<unsigned char>(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(t.DoAggregate("AMOUNT", operation));
}
void BM_Aggregate_Plain(benchmark::State& st) {
  const char* function = st.range(0) == DbDescription::kAggSum ? "sum" : "max";
  sqlite3_stmt* s =
      svc->plain.Prepare(std::string("SELECT ") + function + "(amount) FROM " + Held("REC"));
  for (auto _ : st) {
    if (sqlite3_step(s) != SQLITE_ROW) std::abort();
    benchmark::DoNotOptimize(sqlite3_column_double(s, 0));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

// ---- dropping every other record of a fresh copy: 10k (SMALL) and 100k (REC) ----

const char* DropTable(const benchmark::State& st) {
  return st.range(0) == kSmallRows ? "SMALL" : "REC";
}

void BM_DropHalf_Store(benchmark::State& st) {
  TqlStoreTab& source = Load(DropTable(st));
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(source);
    st.ResumeTiming();
    t.LocateAndDropAll("HALF", "0", 0);
  }
}
void BM_DropHalf_Plain(benchmark::State& st) {
  const std::string held = Held(DropTable(st));
  for (auto _ : st) {
    st.PauseTiming();
    svc->plain.Exec("CREATE TABLE mem.copy AS SELECT * FROM " + held + " ORDER BY rowid");
    st.ResumeTiming();
    svc->plain.Exec("DELETE FROM mem.copy WHERE half=0");
    st.PauseTiming();
    svc->plain.Exec("DROP TABLE mem.copy");
    st.ResumeTiming();
  }
}

// ---- the first record dropped until none is left, on a fresh copy of the last N records ----

int Tail(const benchmark::State& st) { return static_cast<int>(st.range(0)); }

void BM_DropFirstUntilEmpty_Store(benchmark::State& st) {
  TqlStoreTab source(nullptr, &svc->db, "REC", "REC", false);
  source["ID"] = std::to_string(kRows - Tail(st));
  if (!source.SelectGe("ID", DbDescription::kStepBeforeFirst) || source.Size() != Tail(st))
    std::abort();
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(source);
    st.ResumeTiming();
    while (t.Drop(0)) {}
    if (t.Size() != 0) std::abort();
  }
  st.SetItemsProcessed(st.iterations() * Tail(st));
}
void BM_DropFirstUntilEmpty_Plain(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    svc->plain.Exec("CREATE TABLE mem.copy AS SELECT * FROM " + Held("REC") +
                    " WHERE id>=" + std::to_string(kRows - Tail(st)) + " ORDER BY id");
    sqlite3_stmt* s = svc->plain.Prepare("DELETE FROM mem.copy WHERE rowid=?1");
    st.ResumeTiming();
    for (int i = 1; i <= Tail(st); ++i) {
      sqlite3_bind_int(s, 1, i);
      if (sqlite3_step(s) != SQLITE_DONE) std::abort();
      sqlite3_reset(s);
    }
    st.PauseTiming();
    sqlite3_finalize(s);
    svc->plain.Exec("DROP TABLE mem.copy");
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * Tail(st));
}

// ---- a master-detail tree: 10k masters with 3-5 details each, one search per master, then
// every (master, detail) row ----

void BM_TreeRefillAndWalk_Store(benchmark::State& st) {
  TqlStoreTab root(nullptr, &svc->db, "MAST", "M", false);
  auto* part = new TqlStoreTab(&root, &svc->db, "PART", "P", false);
  part->AddRelation("MID", "MID", "MID");
  int rows = 0;
  for (auto _ : st) {
    root.Select("", DbDescription::kStepBeforeFirst);
    bool done = true;
    rows = 0;
    for (;;) {
      root.FetchTree(-1, &done);
      if (!done) break;
      ++rows;
    }
  }
  st.counters["rows"] = rows;
  if (rows != svc->treeRows) st.SkipWithError("the two sides gave different row counts");
}
// The masters in stored order, each one's details by a search on its id, every image read.
void BM_TreeRefillAndWalk_Plain(benchmark::State& st) {
  sqlite3_stmt* masters = svc->plain.Prepare("SELECT img, k_mid FROM t20_mast ORDER BY id");
  sqlite3_stmt* parts =
      svc->plain.Prepare("SELECT img FROM t20_part WHERE k_mid=?1 ORDER BY k_mid, id");
  int rows = 0;
  for (auto _ : st) {
    rows = 0;
    std::vector<unsigned char> buffer;
    while (sqlite3_step(masters) == SQLITE_ROW) {
      const auto* image = static_cast<const unsigned char*>(sqlite3_column_blob(masters, 0));
      buffer.assign(image, image + sqlite3_column_bytes(masters, 0));
      sqlite3_bind_int64(parts, 1, sqlite3_column_int64(masters, 1));
      rows += StepImages(parts);
    }
    sqlite3_reset(masters);
  }
  sqlite3_finalize(masters);
  sqlite3_finalize(parts);
  st.counters["rows"] = rows;
  if (rows != svc->treeRows) st.SkipWithError("the two sides gave different row counts");
}

BENCHMARK(BM_Select100k_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select100k_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchWalk_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchWalk_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPositions_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPositions_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocatePosNearEnd_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocatePosNearEnd_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy_Store)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy_Plain)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aggregate_Store)
    ->Arg(DbDescription::kAggSum)
    ->Arg(DbDescription::kAggMax)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aggregate_Plain)
    ->Arg(DbDescription::kAggSum)
    ->Arg(DbDescription::kAggMax)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropHalf_Store)->Arg(kSmallRows)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropHalf_Plain)->Arg(kSmallRows)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropFirstUntilEmpty_Store)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DropFirstUntilEmpty_Plain)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_TreeRefillAndWalk_Store)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TreeRefillAndWalk_Plain)->Unit(benchmark::kMillisecond)->Iterations(2);

// Peak resident growth of a select of every record into a fresh table object / one block.
template <class F>
long PeakGrowthKb(F&& select) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = kavbench::ResidentKb("VmRSS:");
  select();
  return kavbench::ResidentKb("VmHWM:") - before;
}

void ReportSelectMemory() {
  const int rowLength = svc->db.GetRowLength("REC");
  const double nl = double(kRows) * rowLength / 1024.0;
  const long plain = PeakGrowthKb([] {
    sqlite3_stmt* s = svc->plain.Prepare("SELECT img FROM t20_rec ORDER BY id");
    Block rows;
    StepImages(s, &rows);
    sqlite3_finalize(s);
  });
  const long store = PeakGrowthKb([] {
    TqlStoreTab t(nullptr, &svc->db, "REC", "REC", false);
    t.Select("", DbDescription::kStepBeforeFirst);
  });
  std::printf("select of %d rows of %d bytes: rows x row length %.0f KiB\n", kRows, rowLength, nl);
  std::printf("  peak growth: plain %ld KiB (%.2f x), store %ld KiB (%.2f x)\n", plain,
              double(plain) / nl, store, double(store) / nl);
}

}  // namespace

int main(int argc, char** argv) {
  if (!fncLoader.pfCreateDbHandler) {
    std::fprintf(stderr, "the client library is not loaded (set KAV_DBCLI)\n");
    return 1;
  }
  svc = new Service;
  svc->FillRecords("REC", kRows);
  svc->FillRecords("SMALL", kSmallRows);
  svc->FillTree();
  svc->FillWrite();
  svc->OpenPlainCopy();
  ReportSelectMemory();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Store", "_Plain");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  loaded.clear();
  delete svc;
  return 0;
}
