// The store table's write path beside plain SQLite making the same changes to the same rows in the
// same order on its own copy of the service file, each run in one transaction that is rolled back
// untimed so every run starts from the same rows:
// - 10k changes (5k appends, 3k updates, 2k deletes) on a master with one detail, held in the
//   write cache and sent (Cached) or sent one by one (Direct); SQLite writes each by primary key,
//   as the store table does;
// - every record of a 100k store deleted through the table, from the last or from the first;
// - a loop that reads the first record into a one-record store and deletes it, until the table
//   is empty (10k and 100k records), against SQLite reading the first row and deleting it;
// - the first record of a store in cached-writes mode deleted until none is left (20k and 80k),
//   against SQLite deleting the first row of rows it holds in memory and keeping its image.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchService.h"
#include "DbDesc.h"
#include "TqlStoreTab.h"

namespace {

using storebench::kRows;
using storebench::kWMasters;
using storebench::Numbered;
using storebench::svc;

constexpr int kUpdated = 1500;  // masters whose record and first part are updated
constexpr int kDeleted = 2000;  // masters whose second part is deleted
constexpr int kNewMasters = 1000;
constexpr int kNewParts = 4;  // per new master
static_assert(kDeleted <= kWMasters);

// The master M with its parts P filled from it (option 3 binds the parts' MID to the master).
struct Tree {
  TqlStoreTab root{nullptr, &svc->db, "WMAST", "M", false};
  TqlStoreTab* part;
  Tree() : part(new TqlStoreTab(&root, &svc->db, "WPART", "P", false)) {
    part->AddRelation("MID", "MID", "MID");
    part->AddTableOption(ttoFillRelation);
    root.Select("", DbDescription::kStepBeforeFirst);
  }
};

// The changes through the tree.
void ChangeTree(Tree& t) {
  for (int m = 0; m < kDeleted; ++m) {
    t.root.Step(m, DbDescription::kStepBeforeFirst);
    if (m < kUpdated) {
      t.root["NAME"] = Numbered("u", m);
      t.root.Update(true);
      t.part->Step(0, DbDescription::kStepBeforeFirst);
      (*t.part)["NAME"] = Numbered("v", m);
      t.part->Update(true);
    }
    t.part->Step(1, DbDescription::kStepBeforeFirst);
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

// The record images ChangeTree writes, built once with the tables' own field encoding.
struct Images {
  DbDescription d{svc->db};
  std::vector<std::string> masters, parts, newMasters, newParts;

  std::string Of(const char* table, const std::vector<std::pair<const char*, std::string>>& set) {
    d.ClearRecBuffer(table);
    for (const auto& [field, value] : set) TqlFld(&d, table, field, false) = value;
    void* image = nullptr;
    d.GetRecBuffer(&image, table);
    std::string out(static_cast<const char*>(image), static_cast<size_t>(d.GetRowLength(table)));
    delete[] static_cast<uint8_t*>(image);
    return out;
  }
  Images() {
    for (int m = 0; m < kUpdated; ++m) {
      masters.push_back(Of("WMAST", {{"MID", std::to_string(m)}, {"NAME", Numbered("u", m)}}));
      parts.push_back(Of("WPART", {{"PID", std::to_string(2 * m)},
                                   {"MID", std::to_string(m)},
                                   {"NAME", Numbered("v", m)}}));
    }
    for (int n = 0; n < kNewMasters; ++n) {
      const int mid = 100000 + n;
      newMasters.push_back(
          Of("WMAST", {{"MID", std::to_string(mid)}, {"NAME", Numbered("n", mid)}}));
      for (int k = 0; k < kNewParts; ++k) {
        const int pid = 100000 + kNewParts * n + k;
        newParts.push_back(Of("WPART", {{"PID", std::to_string(pid)},
                                        {"MID", std::to_string(mid)},
                                        {"NAME", Numbered("q", pid)}}));
      }
    }
  }
};

// Binds the values in order and runs the statement once.
void Run(sqlite3_stmt* s, const std::string& image, std::initializer_list<int64_t> keys) {
  sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
  int i = 2;
  for (int64_t key : keys) sqlite3_bind_int64(s, i++, key);
  if (sqlite3_step(s) != SQLITE_DONE) std::abort();
  sqlite3_reset(s);
}

void Apply10kPlain(benchmark::State& st) {
  static Images images;
  storebench::Plain& p = svc->plain;
  sqlite3_stmt* updateMaster = p.Prepare("UPDATE t20_wmast SET img=?1 WHERE k_mid=?2");
  sqlite3_stmt* updatePart = p.Prepare("UPDATE t20_wpart SET img=?1 WHERE k_pid=?2");
  sqlite3_stmt* deletePart = p.Prepare("DELETE FROM t20_wpart WHERE k_pid=?1");
  sqlite3_stmt* insertMaster = p.Prepare("INSERT INTO t20_wmast(img, k_mid) VALUES(?1, ?2)");
  sqlite3_stmt* insertPart =
      p.Prepare("INSERT INTO t20_wpart(img, k_pid, k_mid) VALUES(?1, ?2, ?3)");
  for (auto _ : st) {
    st.PauseTiming();
    p.Exec("BEGIN IMMEDIATE");
    st.ResumeTiming();
    for (int m = 0; m < kDeleted; ++m) {
      if (m < kUpdated) {
        Run(updateMaster, images.masters[m], {m});
        Run(updatePart, images.parts[m], {2 * m});
      }
      sqlite3_bind_int64(deletePart, 1, 2 * m + 1);
      if (sqlite3_step(deletePart) != SQLITE_DONE) std::abort();
      sqlite3_reset(deletePart);
    }
    for (int n = 0; n < kNewMasters; ++n) {
      const int mid = 100000 + n;
      Run(insertMaster, images.newMasters[n], {mid});
      for (int k = 0; k < kNewParts; ++k)
        Run(insertPart, images.newParts[kNewParts * n + k], {100000 + kNewParts * n + k, mid});
    }
    st.PauseTiming();
    p.Exec("ROLLBACK");
    st.ResumeTiming();
  }
  for (sqlite3_stmt* s : {updateMaster, updatePart, deletePart, insertMaster, insertPart})
    sqlite3_finalize(s);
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
    t->Select("", DbDescription::kStepBeforeFirst);
    t->Step(fromLast ? DbDescription::kStepLast : DbDescription::kStepFirst,
            DbDescription::kStepBeforeFirst);
    svc->db.TransactionBegin("D", true);
    st.ResumeTiming();
    while (t->Size() > 0) t->Delete(true);
    st.PauseTiming();
    svc->db.TransactionEnd(false);
    t.reset();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kRows);
}
// The ids are the stored order's; each row goes by its primary key.
void BM_DeleteAll100k_Plain(benchmark::State& st) {
  const bool fromLast = st.range(0) == 0;
  sqlite3_stmt* s = svc->plain.Prepare("DELETE FROM t20_rec WHERE k_id=?1");
  for (auto _ : st) {
    st.PauseTiming();
    svc->plain.Exec("BEGIN IMMEDIATE");
    st.ResumeTiming();
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int(s, 1, fromLast ? kRows - 1 - i : i);
      if (sqlite3_step(s) != SQLITE_DONE) std::abort();
      sqlite3_reset(s);
    }
    st.PauseTiming();
    svc->plain.Exec("ROLLBACK");
    st.ResumeTiming();
  }
  sqlite3_finalize(s);
  st.SetItemsProcessed(st.iterations() * kRows);
}

// ---- the first record read into a one-record store and deleted, until none is left: SMALL
// (10k) and REC (100k) ----

const char* LoopTable(const benchmark::State& st) {
  return st.range(0) == storebench::kSmallRows ? "SMALL" : "REC";
}

void BM_GoDeleteLoop_Store(benchmark::State& st) {
  const char* table = LoopTable(st);
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(nullptr, &svc->db, table, table, false);
    t.SetIndex("");
    svc->db.TransactionBegin("D", true);
    st.ResumeTiming();
    int deleted = 0;
    while (t.Go(0, DbDescription::kStepBeforeFirst) && t.Delete(false)) ++deleted;
    st.PauseTiming();
    svc->db.TransactionEnd(false);
    if (deleted != st.range(0)) std::abort();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
void BM_GoDeleteLoop_Plain(benchmark::State& st) {
  const std::string table = std::string("t20_") + LoopTable(st);
  sqlite3_stmt* first = svc->plain.Prepare("SELECT id, img FROM " + table + " ORDER BY id LIMIT 1");
  sqlite3_stmt* remove = svc->plain.Prepare("DELETE FROM " + table + " WHERE id=?1");
  std::vector<unsigned char> buffer;
  for (auto _ : st) {
    st.PauseTiming();
    svc->plain.Exec("BEGIN IMMEDIATE");
    st.ResumeTiming();
    int deleted = 0;
    while (sqlite3_step(first) == SQLITE_ROW) {
      const auto* image = static_cast<const unsigned char*>(sqlite3_column_blob(first, 1));
      buffer.assign(image, image + sqlite3_column_bytes(first, 1));
      sqlite3_bind_int64(remove, 1, sqlite3_column_int64(first, 0));
      sqlite3_reset(first);
      if (sqlite3_step(remove) != SQLITE_DONE) std::abort();
      sqlite3_reset(remove);
      ++deleted;
    }
    sqlite3_reset(first);
    st.PauseTiming();
    svc->plain.Exec("ROLLBACK");
    if (deleted != st.range(0)) std::abort();
    st.ResumeTiming();
  }
  sqlite3_finalize(first);
  sqlite3_finalize(remove);
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// ---- the first record of a store in cached-writes mode deleted until none is left, on the
// last N records of REC ----

int Tail(const benchmark::State& st) { return static_cast<int>(st.range(0)); }

void BM_CachedDeleteFirst_Store(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    TqlStoreTab t(nullptr, &svc->db, "REC", "REC", false);
    t["ID"] = std::to_string(kRows - Tail(st));
    if (!t.SelectGe("ID", DbDescription::kStepBeforeFirst) || t.Size() != Tail(st)) std::abort();
    t.SetCachedWrites(true);
    t.Step(DbDescription::kStepFirst, DbDescription::kStepBeforeFirst);
    st.ResumeTiming();
    while (t.Size() > 0) t.Delete(false);
    st.PauseTiming();
    t.EndChanges(false);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * Tail(st));
}
// The rows held in memory; each deleted row's image kept for sending later.
void BM_CachedDeleteFirst_Plain(benchmark::State& st) {
  storebench::Plain& p = svc->plain;
  sqlite3_stmt* take = nullptr;
  sqlite3_stmt* keep = nullptr;
  for (auto _ : st) {
    st.PauseTiming();
    p.Exec("CREATE TABLE mem.copy AS SELECT id, img FROM t20_rec WHERE k_id>=" +
           std::to_string(kRows - Tail(st)) + " ORDER BY k_id");
    p.Exec("CREATE TABLE mem.gone(id INTEGER PRIMARY KEY, img BLOB)");
    take = p.Prepare("DELETE FROM mem.copy WHERE rowid=?1 RETURNING id, img");
    keep = p.Prepare("INSERT INTO mem.gone(id, img) VALUES(?1, ?2)");
    st.ResumeTiming();
    for (int i = 1; i <= Tail(st); ++i) {
      sqlite3_bind_int(take, 1, i);
      if (sqlite3_step(take) != SQLITE_ROW) std::abort();
      sqlite3_bind_int64(keep, 1, sqlite3_column_int64(take, 0));
      sqlite3_bind_blob(keep, 2, sqlite3_column_blob(take, 1), sqlite3_column_bytes(take, 1),
                        SQLITE_TRANSIENT);
      while (sqlite3_step(take) == SQLITE_ROW) {}
      sqlite3_reset(take);
      if (sqlite3_step(keep) != SQLITE_DONE) std::abort();
      sqlite3_reset(keep);
    }
    st.PauseTiming();
    sqlite3_finalize(take);
    sqlite3_finalize(keep);
    p.Exec("DROP TABLE mem.copy");
    p.Exec("DROP TABLE mem.gone");
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * Tail(st));
}

BENCHMARK(BM_Apply10kCached_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kCached_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kDirect_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Apply10kDirect_Plain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAll100k_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeleteAll100k_Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GoDeleteLoop_Store)
    ->Arg(storebench::kSmallRows)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_GoDeleteLoop_Plain)
    ->Arg(storebench::kSmallRows)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CachedDeleteFirst_Store)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CachedDeleteFirst_Plain)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
