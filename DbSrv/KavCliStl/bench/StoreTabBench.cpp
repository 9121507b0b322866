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

#include "DbDesc.h"
#include "DictionaryBlock.h"
#include "FunctionLoader.h"
#include "KavBenchRatio.h"
#include "SchemaCompiler.h"
#include "TqlFld.h"
#include "TqlStoreTab.h"

namespace {

constexpr int kRows = 100000;
constexpr int kSmallRows = 10000;
constexpr int kMasters = 10000;
constexpr unsigned char kBefore = TqlStoreTab::kBeforeFirst;

// REC and SMALL have the same shape: 100k and 10k rows.
std::string Schema() {
  std::string text = "tablespace BENCH 20\n";
  for (const char* table : {"rec", "small"}) {
    text.append("table ").append(table).append("\n");
    text += "  field id l unique\n  field city c 24\n  field name c 16 key\n";
    text += "  field score s key\n  field amount F\n  field half l key\n";
  }
  text += "table mast\n  field mid l unique\n  field name c 16\n";
  text += "table part\n  field pid l unique\n  field mid l key\n  field name c 16\n";
  return text;
}

// prefix followed by the number (appended, so the compiler sees no overlapping copy).
std::string Numbered(const char* prefix, long number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

void Check(int32_t code, const char* what) {
  if (code != 0) {
    std::fprintf(stderr, "%s failed: %d\n", what, code);
    std::exit(1);
  }
}

// A service in a fresh directory with the bench tablespace filled.
struct Service {
  std::string dir;
  int32_t handle = kNoDbHandle;
  DbDescription db;

  Service() {
    char pattern[] = "/tmp/kavclistl_bench.XXXXXX";
    dir = mkdtemp(pattern);
    setenv("KAV_DATA_DIR", dir.c_str(), 1);
    Write(dir + "/SYSDB.dbd", kav::CompileDictionary(kav::LoadSchemaFile(
                                  std::string(KAV_SOURCE_DIR) + "/schema/sysdb.tsd")));
    Write(dir + "/BENCH.dbd", kav::CompileDictionary(kav::ParseSchema(Schema(), "bench")));
    int32_t admin = 0;
    Check(fncLoader.pfCreateDbHandler(&admin), "CreateDbHandler");
    Check(fncLoader.pfConnect(admin, dir.c_str()), "Connect");
    Check(fncLoader.pfCreateDatabase(admin, "svc", "", ""), "CreateDatabase");
    fncLoader.pfFreeDbHandler(admin);

    Check(fncLoader.pfCreateDbHandler(&handle), "CreateDbHandler");
    std::vector<char> block(211, 0);
    const int32_t length = 211, timeout = 5;
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 8, "BENCH", 5);
    std::memcpy(block.data() + 104, "svc", 3);
    std::memcpy(block.data() + 207, &timeout, 4);
    Check(fncLoader.pfInitUserEx(handle, block.data()), "InitUserEx");
    Check(fncLoader.pfCreateTablespace(handle, "SYSDB"), "CreateTablespace SYSDB");
    Check(fncLoader.pfCreateTablespace(handle, "BENCH"), "CreateTablespace BENCH");
    Check(fncLoader.pfOpenDbExA(handle, 20, "BENCH", 0), "OpenDbExA");
    void* dictionary = nullptr;
    int32_t bytes = 0;
    Check(fncLoader.pfGetDbDescription(handle, 20, &dictionary, &bytes), "GetDbDescription");
    db.LoadDictionary(static_cast<const char*>(dictionary), bytes, "BENCH", 20);
    fncLoader.pfFreePtr(dictionary);
    db.SetDbHandler(handle);
  }
  ~Service() {
    fncLoader.pfFreeDbHandler(handle);
    std::filesystem::remove_all(dir);
  }

  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  void Set(const char* table, const char* field, const std::string& value) {
    TqlFld(&db, table, field, false) = value;
  }

  // Rows in a scattered order of names and scores; half is id % 2.
  void FillRecords(const char* table, int rows) {
    std::mt19937 random(7);
    db.TransactionBegin("FILL", true);
    for (int i = 0; i < rows; ++i) {
      db.ClearRecBuffer(table);
      Set(table, "ID", std::to_string(i));
      Set(table, "NAME", Numbered("n", static_cast<long>(random() % 1000000)));
      Set(table, "SCORE", std::to_string(static_cast<int>(random() % 20000) - 10000));
      Set(table, "AMOUNT", std::to_string((random() % 100000) / 100.0));
      Set(table, "CITY", Numbered("city", i % 97));
      Set(table, "HALF", std::to_string(i % 2));
      db.Append(table);
    }
    db.TransactionEnd(true);
  }
  // Masters with 3 to 5 parts each.
  void FillTree() {
    db.TransactionBegin("FILL", true);
    int part = 0;
    for (int m = 0; m < kMasters; ++m) {
      db.ClearRecBuffer("MAST");
      Set("MAST", "MID", std::to_string(m));
      Set("MAST", "NAME", Numbered("m", m));
      db.Append("MAST");
      for (int k = 0; k < 3 + m % 3; ++k) {
        db.ClearRecBuffer("PART");
        Set("PART", "PID", std::to_string(part++));
        Set("PART", "MID", std::to_string(m));
        Set("PART", "NAME", Numbered("p", part));
        db.Append("PART");
      }
    }
    db.TransactionEnd(true);
  }
};

Service* svc = nullptr;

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
