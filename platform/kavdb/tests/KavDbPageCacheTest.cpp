// The page cache a handle reads through after another process's commit. Each such commit empties
// the cache, and emptying visits every slot of the cache's hash table, which SQLite sizes by the
// most pages the cache ever held and never makes smaller: a cache that once grew costs that visit
// at every read after a commit. This program watches SQLite's own page cache (wrapped before SQLite
// starts, never replaced) and counts the caches emptied after they grew past their size.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>

#include "KavDbTestSupport.h"

namespace kavdbtest {
namespace {

sqlite3_pcache_methods2 inner;  // SQLite's own page cache

struct Watched {
  sqlite3_pcache* cache;
  unsigned most = 0;  // the most pages it held
  int size = 0;       // the pages it may hold now
};

// Caches emptied after they held more than twice the pages they may hold now: their hash table
// is larger than that of a cache of their size that never grew.
unsigned grownEmptied = 0;

Watched* W(sqlite3_pcache* p) { return reinterpret_cast<Watched*>(p); }

int Init(void* arg) { return inner.xInit ? inner.xInit(arg) : SQLITE_OK; }
void Shutdown(void* arg) {
  if (inner.xShutdown) inner.xShutdown(arg);
}
sqlite3_pcache* Create(int page, int extra, int purgeable) {
  sqlite3_pcache* c = inner.xCreate(page, extra, purgeable);
  return c ? reinterpret_cast<sqlite3_pcache*>(new Watched{c}) : nullptr;
}
void Cachesize(sqlite3_pcache* p, int n) {
  W(p)->size = n;
  inner.xCachesize(W(p)->cache, n);
}
int Pagecount(sqlite3_pcache* p) { return inner.xPagecount(W(p)->cache); }
sqlite3_pcache_page* Fetch(sqlite3_pcache* p, unsigned key, int create) {
  sqlite3_pcache_page* page = inner.xFetch(W(p)->cache, key, create);
  W(p)->most = std::max(W(p)->most, unsigned(inner.xPagecount(W(p)->cache)));
  return page;
}
void Unpin(sqlite3_pcache* p, sqlite3_pcache_page* page, int discard) {
  inner.xUnpin(W(p)->cache, page, discard);
}
void Rekey(sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned from, unsigned to) {
  inner.xRekey(W(p)->cache, page, from, to);
}
void Truncate(sqlite3_pcache* p, unsigned limit) {
  // A limit of 1 empties the cache: what a commit of another connection leads to.
  if (limit <= 1 && W(p)->most > 2 * unsigned(std::max(W(p)->size, 0))) ++grownEmptied;
  inner.xTruncate(W(p)->cache, limit);
}
void Destroy(sqlite3_pcache* p) {
  inner.xDestroy(W(p)->cache);
  delete W(p);
}
void Shrink(sqlite3_pcache* p) { inner.xShrink(W(p)->cache); }

class PageCacheTest : public DbTest {
 protected:
  // Another connection's commit, complete when this returns.
  void CommitOther() {
    const std::string sql =
        "INSERT INTO kav_meta(key, value) VALUES('probe" + std::to_string(++probes_) + "', '')";
    ASSERT_EQ(sqlite3_exec(other_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &other_), SQLITE_OK);
    sqlite3_exec(other_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    sqlite3_close(other_);
    DbTest::TearDown();
  }

  sqlite3* other_ = nullptr;
  int probes_ = 0;
};

// A handle that filled a table in a transaction, and one that read every record of it in one,
// read afterwards through a cache no larger than a fresh handle's: finds and steps of a walk, each
// after another connection's commit, empty no cache that grew in the transaction.
TEST_F(PageCacheTest, ReadsAfterATransactionEmptyNoGrownCache) {
  constexpr int32_t kRows = 60000;  // about 2,200 pages, the indexes included
  ASSERT_EQ(api.BeginTransaction(h, "fill", 0, 0), 0);
  for (int32_t id = 0; id < kRows; ++id)
    Add(h, Person(id, "n" + std::to_string(id * 7919 % kRows), "c" + std::to_string(id % 97),
                  int16_t(id % 1000), uint32_t(id)));
  ASSERT_EQ(api.EndTransaction(h, 1), 0);
  const int32_t reader = NewHandle();
  OpenAll(reader);
  // A walk begun before the transaction goes on after it, and the handle still writes.
  ASSERT_EQ(api.DefineKey(reader, appId, kPersonType, kKeyId), 0);
  void* row = nullptr;
  ASSERT_EQ(api.FirstRec(reader, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  ASSERT_EQ(api.BeginTransaction(reader, "read all", 0, 0), 0);
  int32_t bytes = 0;
  void* all = nullptr;
  ASSERT_EQ(api.GetAllRec(reader, appId, kPersonType, &bytes, &all), 0);
  api.FreePtr(all);
  ASSERT_EQ(bytes, kRows * kPersonRow);
  ASSERT_EQ(api.EndTransaction(reader, 1), 0);
  ASSERT_EQ(api.NextRec(reader, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow), std::vector<int32_t>{1});
  api.FreePtr(row);
  Add(reader, Person(kRows, "after"));

  struct Case {
    const char* what;
    int32_t handle;
  };
  for (const Case& c : {Case{"the handle that filled the table", h},
                        Case{"the handle that read every record", reader}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(api.DefineKey(c.handle, appId, kPersonType, kKeyId), 0);
    grownEmptied = 0;
    for (int i = 0; i < 50; ++i) {
      CommitOther();
      Image key(kPersonRow);
      key.I32(kPId, (i * 7919) % kRows);
      void* p = key.Ptr();
      ASSERT_EQ(api.FindRec(c.handle, appId, kPersonType, kPersonRow, &p), 0);
    }
    for (int i = 0; i < 50; ++i) {
      CommitOther();
      void* row = nullptr;
      ASSERT_EQ(i ? api.NextRec(c.handle, appId, kPersonType, kPersonRow, &row)
                  : api.FirstRec(c.handle, appId, kPersonType, kPersonRow, &row),
                0);
      EXPECT_EQ(Ids(row, kPersonRow), std::vector<int32_t>{i});
      api.FreePtr(row);
    }
    EXPECT_EQ(grownEmptied, 0u) << "reads after another connection's commit emptied a cache that "
                                   "had grown past its size in the transaction";
  }
}

}  // namespace
}  // namespace kavdbtest

int main(int argc, char** argv) {
  // Before SQLite starts: the library this program loads shares this process's SQLite.
  if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &kavdbtest::inner) != SQLITE_OK) return 1;
  static sqlite3_pcache_methods2 watched = kavdbtest::inner;
  watched.xInit = kavdbtest::Init;
  watched.xShutdown = kavdbtest::Shutdown;
  watched.xCreate = kavdbtest::Create;
  watched.xCachesize = kavdbtest::Cachesize;
  watched.xPagecount = kavdbtest::Pagecount;
  watched.xFetch = kavdbtest::Fetch;
  watched.xUnpin = kavdbtest::Unpin;
  watched.xRekey = kavdbtest::Rekey;
  watched.xTruncate = kavdbtest::Truncate;
  watched.xDestroy = kavdbtest::Destroy;
  watched.xShrink = kavdbtest::Shrink;
  watched.pArg = kavdbtest::inner.pArg;
  if (sqlite3_config(SQLITE_CONFIG_PCACHE2, &watched) != SQLITE_OK) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
