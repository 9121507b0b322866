// A view over the demo's certificates and their measurements (10k and 100k certificates, built by
// `kavdb demo` beside this program) against plain SQLite doing the same work: the same rows
// (every certificate with its measurements) in the same order (certificates in stored order, each
// one's measurements in stored order), each row's two record images read into a buffer. Each view
// case (_Store) is paired with its SQLite case (_Plain); the ratios and each side's growth from
// 10k to 100k are printed at the end of the run.
//
// SQLite works on a page-for-page copy of the service file, so it takes its own locks and never
// rides on the read snapshot the engine keeps on the service file in this process. The cases
// that start from a selected view pair it with the join's result held in an in-memory table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchService.h"
#include "DbDescMap.h"
#include "KaConn.h"
#include "KavUtils.h"
#include "TqlView.h"

namespace {

// The join the view makes, in the view's order. Identifiers are the stored table of each
// dictionary table ("t" + database id + "_" + name) and a column per key field ("k_" + name).
constexpr char kJoin[] =
    "SELECT t.img, m.img FROM t20_tanusitvany t JOIN t20_meresi_eredmeny m "
    "ON m.k_tan_id = t.k_tan_id ORDER BY t.id, m.id";

// One demo service with a login, its registry of descriptions and a view selected once; and the
// SQLite copy with the join's result held in memory (mem.j, in the view's row order).
struct Demo {
  std::filesystem::path dir;
  TKaLogin login;
  DbDescMap registry;
  std::unique_ptr<TqlView> view;
  sqlite3* plain = nullptr;
  int rows = 0;

  ~Demo() {
    view.reset();
    if (plain) sqlite3_close(plain);
    login.Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

void Fail(const char* what) {
  std::fprintf(stderr, "view bench: %s\n", what);
  std::exit(1);
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(sqlite3_errmsg(db));
}

// The certificates as the root, their measurements by certificate id under it.
std::unique_ptr<TqlView> NewView(const DbDescMap& registry) {
  auto view = std::make_unique<TqlView>(registry, "BENCH");
  view->AddTable("T", "ZKKNAPLO", "tanusitvany", "", "", "", "");
  view->AddTable("M", "ZKKNAPLO", "meresi_eredmeny", "TAN_ID", "T", "TAN_ID", "");
  return view;
}

// A page-for-page copy of the service file, taken before the engine opens it in this process.
void CopyServiceFile(const std::string& from, const std::string& to) {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_open(to.c_str(), &target) != SQLITE_OK)
    Fail("the service file does not open");
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE) Fail("the copy failed");
  sqlite3_backup_finish(backup);
  sqlite3_close(source);
  sqlite3_close(target);
}

// `kavdb demo` with that many certificates in a directory of this process, logged in (demo
// password "bench") and every tablespace opened. Built once per size, outside the timings.
Demo& DemoOf(int certificates) {
  static std::map<int, std::unique_ptr<Demo>> demos;
  std::unique_ptr<Demo>& slot = demos[certificates];
  if (slot) return *slot;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kavclistl_view." + std::to_string(getpid()) +
                                                    "." + std::to_string(certificates));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The store-table benchmark's service keeps its own directory; the demo gets this one.
  const std::string keptData = std::getenv("KAV_DATA_DIR") ? std::getenv("KAV_DATA_DIR") : "";
  setenv("KAV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  setenv("KAV_DATA_DIR", (dir / "data").c_str(), 1);
  const fs::path bin = fs::path(GetModulePath(nullptr)).parent_path();
  const std::string make = "echo bench | \"" + (bin / "kavdb").string() + "\" demo --schema \"" +
                           KAV_SOURCE_DIR + "/schema\" --certificates " +
                           std::to_string(certificates) + " --password-stdin > /dev/null";
  if (std::system(make.c_str()) != 0) Fail("kavdb demo failed");
  auto demo = std::make_unique<Demo>();
  demo->dir = dir;
  const std::string copy = (dir / "plain.db").string();
  CopyServiceFile((dir / "data" / "vimorka.kdb").string(), copy);
  if (!demo->login.Login("VIMORKA", "DEMO", "bench", false, "")) Fail("login refused");
  setenv("KAV_DATA_DIR", keptData.c_str(), 1);
  demo->registry.SetDbHandler(demo->login.GetHandle());
  demo->registry.OpenAllTablespaces();
  if (sqlite3_open(copy.c_str(), &demo->plain) != SQLITE_OK) Fail("the copy does not open");
  Exec(demo->plain, "ATTACH ':memory:' AS mem");
  Exec(demo->plain, std::string("CREATE TABLE mem.j AS ") + kJoin);
  demo->view = NewView(demo->registry);
  if (!demo->view->Select("", DbDescription::kStepBeforeFirst)) Fail("the view selects nothing");
  while (demo->view->Fetch()) ++demo->rows;
  slot = std::move(demo);
  return *slot;
}

// Every row of the view from its first; the images stand in the tables' work buffers.
int WalkView(TqlView& view) {
  view.Close();
  int rows = 0;
  while (view.Fetch()) ++rows;
  return rows;
}

// The rows of a statement whose two columns are record images, each image read into a work
// buffer of its table as the view reads it into its tables' buffers; with keep, the images are
// also appended to one growing block, a certificate's once (as the view holds it once, however
// many measurements it has; the join repeats it on each of their rows).
int WalkImages(sqlite3* db, const std::string& sql, storebench::Block* keep) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
  std::vector<char> buffers[2];
  int rows = 0;
  unsigned sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < 2; ++c) {
      const auto* image = static_cast<const char*>(sqlite3_column_blob(s, c));
      const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(s, c));
      const bool repeated = keep && c == 0 && rows > 0 && buffers[c].size() == bytes &&
                            std::memcmp(buffers[c].data(), image, bytes) == 0;
      buffers[c].assign(image, image + bytes);
      sum += bytes ? static_cast<unsigned char>(buffers[c][0]) : 0;
      if (keep && !repeated) keep->Append(image, bytes);
    }
    ++rows;
  }
  sqlite3_finalize(s);
  benchmark::DoNotOptimize(sum);
  return rows;
}

int Certificates(const benchmark::State& st) { return static_cast<int>(st.range(0)); }

void CheckRows(benchmark::State& st, int rows, const Demo& demo) {
  st.counters["rows"] = rows;
  if (rows != demo.rows) st.SkipWithError("the two sides gave different row counts");
}

// ---- select: the server search that loads the tree / the join's result kept in memory ----

void BM_ViewSelect_Store(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  std::unique_ptr<TqlView> view = NewView(demo.registry);
  for (auto _ : st) benchmark::DoNotOptimize(view->Select("", DbDescription::kStepBeforeFirst));
  CheckRows(st, WalkView(*view), demo);
}
void BM_ViewSelect_Plain(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) {
    storebench::Block images;
    rows = WalkImages(demo.plain, kJoin, &images);
  }
  CheckRows(st, rows, demo);
}

// ---- the full query: select and every row / the join stepped through ----

void BM_ViewSelectFetch_Store(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  std::unique_ptr<TqlView> view = NewView(demo.registry);
  int rows = 0;
  for (auto _ : st) {
    view->Select("", DbDescription::kStepBeforeFirst);
    rows = WalkView(*view);
  }
  CheckRows(st, rows, demo);
}
void BM_ViewSelectFetch_Plain(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) rows = WalkImages(demo.plain, kJoin, nullptr);
  CheckRows(st, rows, demo);
}

// ---- every row of a selected view / of the join's result held in memory ----

void BM_ViewFetch_Store(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) rows = WalkView(*demo.view);
  CheckRows(st, rows, demo);
}
void BM_ViewFetch_Plain(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) rows = WalkImages(demo.plain, "SELECT * FROM mem.j ORDER BY rowid", nullptr);
  CheckRows(st, rows, demo);
}

// ---- counting the rows of a selected view / of the join's result held in memory, both by
// stepping through every row (the view counts by fetching) ----

void BM_ViewCount_Store(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) rows = demo.view->CountRows();
  CheckRows(st, rows, demo);
}
void BM_ViewCount_Plain(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(demo.plain, "SELECT rowid FROM mem.j ORDER BY rowid", -1, &s, nullptr) !=
      SQLITE_OK)
    Fail(sqlite3_errmsg(demo.plain));
  int rows = 0;
  for (auto _ : st) {
    rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++rows;
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  CheckRows(st, rows, demo);
}

// ---- a copy of the selected view and every row of it, then the copy dropped / the same with a
// copy of the join's result held in memory ----

void BM_ViewCopyFetch_Store(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) {
    TqlView copy(*demo.view);
    rows = WalkView(copy);
  }
  CheckRows(st, rows, demo);
}
void BM_ViewCopyFetch_Plain(benchmark::State& st) {
  Demo& demo = DemoOf(Certificates(st));
  int rows = 0;
  for (auto _ : st) {
    Exec(demo.plain, "CREATE TABLE mem.j2 AS SELECT * FROM mem.j ORDER BY rowid");
    rows = WalkImages(demo.plain, "SELECT * FROM mem.j2 ORDER BY rowid", nullptr);
    Exec(demo.plain, "DROP TABLE mem.j2");
  }
  CheckRows(st, rows, demo);
}

#define KAV_VIEW_CASE(name)                                                  \
  BENCHMARK(name)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK(name)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)

KAV_VIEW_CASE(BM_ViewSelect_Store);
KAV_VIEW_CASE(BM_ViewSelect_Plain);
KAV_VIEW_CASE(BM_ViewSelectFetch_Store);
KAV_VIEW_CASE(BM_ViewSelectFetch_Plain);
KAV_VIEW_CASE(BM_ViewFetch_Store);
KAV_VIEW_CASE(BM_ViewFetch_Plain);
KAV_VIEW_CASE(BM_ViewCount_Store);
KAV_VIEW_CASE(BM_ViewCount_Plain);
KAV_VIEW_CASE(BM_ViewCopyFetch_Store);
KAV_VIEW_CASE(BM_ViewCopyFetch_Plain);

}  // namespace
