// Each store-table case (_Store) runs beside the plain record engine (_Plain, the DbDescription
// row list of the same table) doing the same work on the same rows in the same order, in one run,
// through the real client library; the ratio store/plain is printed at the end. Before the runs,
// the peak resident growth of a select of every row is reported for both, against rows x row
// length.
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

// A loaded store table and a description whose row list holds the same rows, for each table.
struct Loaded {
  std::unique_ptr<TqlStoreTab> store;
  DbDescription plain;
};
std::map<std::string, Loaded> loaded;

Loaded& Load(const std::string& table) {
  Loaded& l = loaded[table];
  if (!l.store) {
    l.store = std::make_unique<TqlStoreTab>(nullptr, &svc->db, table, table, false);
    if (!l.store->Select("", kBefore)) std::abort();
    l.plain = svc->db;
    if (!l.plain.Select(table, "", kBefore)) std::abort();
  }
  return l;
}

// ---- select into the store / into the row list ----

void BM_Select100k_Store(benchmark::State& st) {
  TqlStoreTab t(nullptr, &svc->db, "REC", "REC", false);
  for (auto _ : st) benchmark::DoNotOptimize(t.Select("", kBefore));
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_Select100k_Plain(benchmark::State& st) {
  DbDescription d(svc->db);
  for (auto _ : st) benchmark::DoNotOptimize(d.Select("REC", "", kBefore));
  st.SetItemsProcessed(st.iterations() * kRows);
}

// ---- walking ----

void BM_FetchWalk_Store(benchmark::State& st) {
  TqlStoreTab& t = *Load("REC").store;
  for (auto _ : st) {
    t.Step(-1, kBefore);
    int n = 0;
    while (t.Fetch()) ++n;
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_FetchWalk_Plain(benchmark::State& st) {
  DbDescription& d = Load("REC").plain;
  for (auto _ : st) {
    d.SetCursorPos("REC", -1);
    int n = 0;
    while (d.Fetch("REC")) ++n;
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}

std::vector<int> RandomPositions() {
  std::mt19937 random(11);
  std::vector<int> out(kRows);
  for (int& p : out) p = static_cast<int>(random() % kRows);
  return out;
}
void BM_RandomPositions_Store(benchmark::State& st) {
  TqlStoreTab& t = *Load("REC").store;
  const std::vector<int> positions = RandomPositions();
  for (auto _ : st)
    for (int p : positions) benchmark::DoNotOptimize(t.SetCursorPos(p));
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_RandomPositions_Plain(benchmark::State& st) {
  DbDescription& d = Load("REC").plain;
  const std::vector<int> positions = RandomPositions();
  for (auto _ : st)
    for (int p : positions) benchmark::DoNotOptimize(d.SetCursorPos("REC", p));
  st.SetItemsProcessed(st.iterations() * kRows);
}

// The id of the tenth record from the end, located from the start.
void BM_LocatePosNearEnd_Store(benchmark::State& st) {
  TqlStoreTab& t = *Load("REC").store;
  const std::string id = std::to_string(kRows - 10);
  for (auto _ : st) benchmark::DoNotOptimize(t.LocatePos("ID", id, 0));
}
void BM_LocatePosNearEnd_Plain(benchmark::State& st) {
  DbDescription& d = Load("REC").plain;
  const std::string id = std::to_string(kRows - 10);
  for (auto _ : st) benchmark::DoNotOptimize(d.LocatePos("REC", "ID", id, 0));
}

// ---- ordering: each iteration orders a fresh copy of the rows in their stored order ----

const char* OrderField(const benchmark::State& st) { return st.range(0) == 0 ? "NAME" : "SCORE"; }

void BM_OrderBy_Store(benchmark::State& st) {
  Loaded& l = Load("REC");
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(*l.store);
    st.ResumeTiming();
    t.OrderBy(OrderField(st), st.range(1) != 0, true);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}
void BM_OrderBy_Plain(benchmark::State& st) {
  Loaded& l = Load("REC");
  for (auto _ : st) {
    st.PauseTiming();
    DbDescription d(l.plain);
    st.ResumeTiming();
    d.OrderBy("REC", OrderField(st), st.range(1) != 0);
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}

// ---- aggregates ----

void BM_Aggregate_Store(benchmark::State& st) {
  TqlStoreTab& t = *Load("REC").store;
  const auto operation = static_cast<unsigned char>(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(t.DoAggregate("AMOUNT", operation));
}
void BM_Aggregate_Plain(benchmark::State& st) {
  DbDescription& d = Load("REC").plain;
  const auto operation = static_cast<unsigned char>(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(d.DoAggregate("REC", "AMOUNT", operation));
}

// ---- dropping every other record: 10k (SMALL) and 100k (REC) ----

const char* DropTable(const benchmark::State& st) { return st.range(0) == 0 ? "SMALL" : "REC"; }

void BM_DropHalf_Store(benchmark::State& st) {
  Loaded& l = Load(DropTable(st));
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(*l.store);
    st.ResumeTiming();
    t.LocateAndDropAll("HALF", "0", 0);
  }
}
void BM_DropHalf_Plain(benchmark::State& st) {
  Loaded& l = Load(DropTable(st));
  const std::string table = DropTable(st);
  for (auto _ : st) {
    st.PauseTiming();
    DbDescription d(l.plain);
    st.ResumeTiming();
    d.LocateAndDropAll(table, "HALF", "0", 0);
  }
}

// ---- a master-detail tree: refill 10k masters with 3-5 details each, then every row ----

void BM_TreeRefillAndWalk_Store(benchmark::State& st) {
  TqlStoreTab root(nullptr, &svc->db, "MAST", "M", false);
  auto* part = new TqlStoreTab(&root, &svc->db, "PART", "P", false);
  part->AddRelation("MID", "MID", "MID");
  int rows = 0;
  for (auto _ : st) {
    root.Select("", kBefore);
    bool done = true;
    rows = 0;
    for (;;) {
      root.FetchTree(-1, &done);
      if (!done) break;
      ++rows;
    }
  }
  st.counters["rows"] = rows;
}
// The same server searches (one per master) and the same walk over every detail row.
void BM_TreeRefillAndWalk_Plain(benchmark::State& st) {
  DbDescription d(svc->db);
  int rows = 0;
  for (auto _ : st) {
    d.Select("MAST", "", kBefore);
    rows = 0;
    const int masters = d.Size("MAST");
    for (int i = 0; i < masters; ++i) {
      d.SetCursorPos("MAST", i);
      d.ClearRecBuffer("PART");
      d.SetFieldValue(d.GetFieldValue("MAST", "MID"), d.GetFieldNumber("PART", "MID"));
      if (!d.Select("PART", "MID", kBefore)) continue;
      while (d.Fetch("PART")) ++rows;
    }
  }
  st.counters["rows"] = rows;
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
BENCHMARK(BM_DropHalf_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The plain engine drops one row at a time from a contiguous list: one run is enough.
BENCHMARK(BM_DropHalf_Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeRefillAndWalk_Store)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TreeRefillAndWalk_Plain)->Unit(benchmark::kMillisecond)->Iterations(2);

// Peak resident growth of a select of every record into a fresh table object.
template <class F>
long PeakGrowthKb(F&& select) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = kavbench::ResidentKb("VmRSS:");
  select();
  return kavbench::ResidentKb("VmHWM:") - before;
}

void ReportSelectMemory() {
  const int rowLength = svc->db.GetRecEntry(svc->db.GetRecType("REC")).recordLength -
                        svc->db.GetRecEntry(svc->db.GetRecType("REC")).dataOffset;
  const double nl = double(kRows) * rowLength / 1024.0;
  const long plain = PeakGrowthKb([] {
    DbDescription d(svc->db);
    d.Select("REC", "", kBefore);
  });
  const long store = PeakGrowthKb([] {
    TqlStoreTab t(nullptr, &svc->db, "REC", "REC", false);
    t.Select("", kBefore);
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
  ReportSelectMemory();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Store", "_Plain");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  loaded.clear();
  delete svc;
  return 0;
}
