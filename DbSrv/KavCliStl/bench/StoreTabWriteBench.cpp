// The store table's write path beside the plain record engine, on the same rows in the same
// order, in one transaction that is rolled back untimed so every run starts from the same server
// rows: 10k changes (5k appends, 3k updates, 2k deletes) on a master with one detail, held in the
// write cache and sent (Cached) or sent one by one (Direct), each against the same loop of plain
// DbDescription writes; and every record of a 100k store deleted through the table against a
// plain delete loop. The plain side writes by primary key (option 0), as the store table does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchService.h"
#include "DbDesc.h"
#include "TqlStoreTab.h"

namespace {

using storebench::kBefore;
using storebench::Numbered;
using storebench::svc;

constexpr int kWMasters = 2500;  // each with the parts 2m and 2m+1
constexpr int kUpdated = 1500;   // masters whose record and first part are updated
constexpr int kDeleted = 2000;   // masters whose second part is deleted
constexpr int kNewMasters = 1000;
constexpr int kNewParts = 4;  // per new master

void FillWrite() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  DbDescription& db = svc->db;
  db.TransactionBegin("FILL", true);
  for (int m = 0; m < kWMasters; ++m) {
    db.ClearRecBuffer("WMAST");
    svc->Set("WMAST", "MID", std::to_string(m));
    svc->Set("WMAST", "NAME", Numbered("m", m));
    db.Append("WMAST");
    for (int k = 0; k < 2; ++k) {
      db.ClearRecBuffer("WPART");
      svc->Set("WPART", "PID", std::to_string(2 * m + k));
      svc->Set("WPART", "MID", std::to_string(m));
      svc->Set("WPART", "NAME", Numbered("p", 2 * m + k));
      db.Append("WPART");
    }
  }
  db.TransactionEnd(true);
}

// The master M with its parts P filled from it (option 3 binds the parts' MID to the master).
struct Tree {
  TqlStoreTab root{nullptr, &svc->db, "WMAST", "M", false};
  TqlStoreTab* part;
  Tree() : part(new TqlStoreTab(&root, &svc->db, "WPART", "P", false)) {
    part->AddRelation("MID", "MID", "MID");
    part->AddTableOption(ttoFillRelation);
    root.Select("", kBefore);
  }
};

// The changes through the tree, in the order the plain loop makes them.
void ChangeTree(Tree& t) {
  for (int m = 0; m < kDeleted; ++m) {
    t.root.Step(m, kBefore);
    if (m < kUpdated) {
      t.root["NAME"] = Numbered("u", m);
      t.root.Update(true);
      t.part->Step(0, kBefore);
      (*t.part)["NAME"] = Numbered("v", m);
      t.part->Update(true);
    }
    t.part->Step(1, kBefore);
    t.part->Delete(true);
  }
  for (int n = 0; n < kNewMasters; ++n) {
    const int mid = 100000 + n;
    t.root.ClearRecBuffer();
    t.root["MID"] = std::to_string(mid);
    t.root["NAME"] = Numbered("n", mid);
    t.root.Append();
    for (int k = 0; k < kNewParts; ++k) {
      const int pid = 100000 + kNewParts * n + k;
      t.part->ClearRecBuffer();
      (*t.part)["PID"] = std::to_string(pid);
      (*t.part)["NAME"] = Numbered("q", pid);
      t.part->Append();
    }
  }
}

void Apply10k(benchmark::State& st, bool cached) {
  FillWrite();
  for (auto _ : st) {
    st.PauseTiming();
    Tree t;
    t.root.SetCachedWrites(cached);
    svc->db.TransactionBegin("W", true);
    st.ResumeTiming();
    ChangeTree(t);
    if (cached && !t.root.WriteCache()) std::abort();
    st.PauseTiming();
    svc->db.TransactionEnd(false);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
void BM_Apply10kCached_Store(benchmark::State& st) { Apply10k(st, true); }
void BM_Apply10kDirect_Store(benchmark::State& st) { Apply10k(st, false); }

// The same writes as ChangeTree, key and changed fields set in the work buffer.
void ChangePlain(DbDescription& d) {
  auto set = [&](const char* table, const char* field, const std::string& value) {
    TqlFld(&d, table, field, false) = value;
  };
  for (int m = 0; m < kDeleted; ++m) {
    if (m < kUpdated) {
      d.ClearRecBuffer("WMAST");
      set("WMAST", "MID", std::to_string(m));
      set("WMAST", "NAME", Numbered("u", m));
      d.Update("WMAST", true);
      d.ClearRecBuffer("WPART");
      set("WPART", "PID", std::to_string(2 * m));
      set("WPART", "MID", std::to_string(m));
      set("WPART", "NAME", Numbered("v", m));
      d.Update("WPART", true);
    }
    d.ClearRecBuffer("WPART");
    set("WPART", "PID", std::to_string(2 * m + 1));
    d.Delete("WPART", true);
  }
  for (int n = 0; n < kNewMasters; ++n) {
    const int mid = 100000 + n;
    d.ClearRecBuffer("WMAST");
    set("WMAST", "MID", std::to_string(mid));
    set("WMAST", "NAME", Numbered("n", mid));
    d.Append("WMAST");
    for (int k = 0; k < kNewParts; ++k) {
      const int pid = 100000 + kNewParts * n + k;
      d.ClearRecBuffer("WPART");
      set("WPART", "PID", std::to_string(pid));
      set("WPART", "MID", std::to_string(mid));
      set("WPART", "NAME", Numbered("q", pid));
      d.Append("WPART");
    }
  }
}

void Apply10kPlain(benchmark::State& st) {
  FillWrite();
  DbDescription d(svc->db);
  d.AddTableOption("WMAST", ttoPrimaryKeyWrite);
  d.AddTableOption("WPART", ttoPrimaryKeyWrite);
  for (auto _ : st) {
    st.PauseTiming();
    d.TransactionBegin("W", true);
    st.ResumeTiming();
    ChangePlain(d);
    st.PauseTiming();
    d.TransactionEnd(false);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
// One plain loop, reported under both store cases' names so each gets its ratio.
void BM_Apply10kCached_Plain(benchmark::State& st) { Apply10kPlain(st); }
void BM_Apply10kDirect_Plain(benchmark::State& st) { Apply10kPlain(st); }

// ---- every record of REC deleted, from the last one back (each delete leaves the previous
// record current), or from the first one on ----

void BM_DeleteAll100k_Store(benchmark::State& st) {
  const bool fromLast = st.range(0) == 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto t = std::make_unique<TqlStoreTab>(nullptr, &svc->db, "REC", "REC", false);
    t->Select("", kBefore);
    t->Step(fromLast ? TqlStoreTab::kLast : TqlStoreTab::kFirst, kBefore);
    svc->db.TransactionBegin("D", true);
    st.ResumeTiming();
    while (t->Size() > 0) t->Delete(true);
    st.PauseTiming();
    svc->db.TransactionEnd(false);
    t.reset();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * storebench::kRows);
}
void BM_DeleteAll100k_Plain(benchmark::State& st) {
  const bool fromLast = st.range(0) == 0;
  DbDescription d(svc->db);
  d.AddTableOption("REC", ttoPrimaryKeyWrite);
  for (auto _ : st) {
    st.PauseTiming();
    d.Select("REC", "", kBefore);
    const int rows = d.Size("REC");
    d.TransactionBegin("D", true);
    st.ResumeTiming();
    // The row list is the store's rows in the same order; each row goes by its primary key.
    for (int i = 0; i < rows; ++i) {
      d.SetCursorPos("REC", fromLast ? rows - 1 - i : i);
      d.Delete("REC", true);
    }
    st.PauseTiming();
    d.TransactionEnd(false);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * storebench::kRows);
}

BENCHMARK(BM_Apply10kCached_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kCached_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kDirect_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kDirect_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAll100k_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeleteAll100k_Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
