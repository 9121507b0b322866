// Every read path of the library run after every other one on one handle, in each state of the
// write-ahead log, inside a transaction and across the fresh connection a handle is given after a
// transaction that grew its page cache, against what plain SQLite reads from the same file. A
// handle keeps statements, read-ahead blocks and snapshots from call to call, so a read may only
// be right whatever ran on its handle before.
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <ostream>

#include "KavDbTestSupport.h"
#include "KavLogIndex.h"

namespace kavdbtest {
namespace {

// What a read gave: the code it ended with and the rows it handed out, in their order (a count:
// the number alone, in ids).
struct Reading {
  int32_t rc = 0;
  std::vector<int32_t> ids;  // person ids
  std::string images;        // the rows' bytes end to end

  void Add(const void* rows, int32_t bytes) {
    images.append(static_cast<const char*>(rows), size_t(bytes));
    for (int32_t off = 0; off + kPersonRow <= bytes; off += kPersonRow) {
      int32_t id;
      std::memcpy(&id, static_cast<const char*>(rows) + off + kPId, 4);
      ids.push_back(id);
    }
  }
  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os) {
  *os << "code " << r.rc << ", " << r.ids.size() << " ids {";
  for (int32_t id : r.ids) *os << ' ' << id;
  *os << " }, " << r.images.size() << " bytes hashed " << std::hash<std::string>()(r.images);
}

// Plain SQLite on the service file, reading the stored person table directly: each query a short
// read of its own, so it never holds the log back, and it never checkpoints.
class PlainReader {
 public:
  PlainReader(const std::string& file, int32_t dbId)
      : table_("\"t" + std::to_string(dbId) + "_PERSON\"") {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  ~PlainReader() { sqlite3_close(db_); }
  PlainReader(const PlainReader&) = delete;
  PlainReader& operator=(const PlainReader&) = delete;

  enum class End { kSelect, kWalk };
  // The images of the rows `tail` (WHERE and ORDER BY over the key columns) gives, the names bound
  // as the engine stores a text key (its bytes); ended as a select ends (10002 when none) or as a
  // walk or a run of finds ends (always 10002).
  Reading Rows(const std::string& tail, const std::vector<std::string>& names, End end) {
    Reading r;
    sqlite3_stmt* s = Prepare("SELECT img FROM " + table_ + " " + tail);
    for (size_t i = 0; i < names.size(); ++i)
      sqlite3_bind_blob(s, int(i) + 1, names[i].data(), int(names[i].size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
      r.Add(sqlite3_column_blob(s, 0), sqlite3_column_bytes(s, 0));
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    r.rc = end == End::kWalk || r.ids.empty() ? KAVDB_NOT_FOUND : 0;
    return r;
  }
  Reading Count() {
    Reading r;
    sqlite3_stmt* s = Prepare("SELECT count(*) FROM " + table_);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW) << sqlite3_errmsg(db_);
    r.ids = {sqlite3_column_int(s, 0)};
    sqlite3_finalize(s);
    r.rc = r.ids[0] == 0 ? KAVDB_NOT_FOUND : 0;
    return r;
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    return s;
  }
  sqlite3* db_ = nullptr;
  std::string table_;
};

// A read path: what the library gives on a handle, and what plain SQLite reads for it.
struct ReadPath {
  const char* name;
  std::function<Reading(int32_t handle)> engine;
  std::function<Reading(PlainReader&)> plain;
};

class ReadPathsTest : public DbTest {
 protected:
  static constexpr int32_t kNoKey = 1;
  static constexpr int kMostSteps = 1000;  // a walk that goes round in circles ends here

  // A handle with the person table's tablespace open.
  int32_t Opened() {
    const int32_t x = NewHandle();
    EXPECT_EQ(api.OpenDbExA(x, appId, "app", 0), 0);
    return x;
  }
  // A select's code and rows; its block is freed.
  Reading Selected(int32_t rc, void* rows, int32_t bytes) {
    Reading r;
    r.rc = rc;
    if (rc != 0) return r;
    r.Add(rows, bytes);
    api.FreePtr(rows);
    return r;
  }
  Reading Walked(int32_t handle, int32_t key, bool forward) {
    Reading r;
    if ((r.rc = api.DefineKey(handle, appId, kPersonType, key)) != 0) return r;
    auto first = forward ? api.FirstRec : api.LastRec;
    auto next = forward ? api.NextRec : api.PrevRec;
    void* row = nullptr;
    r.rc = first(handle, appId, kPersonType, kPersonRow, &row);
    for (int steps = 0; r.rc == 0 && steps < kMostSteps; ++steps) {
      r.Add(row, kPersonRow);
      api.FreePtr(row);
      r.rc = next(handle, appId, kPersonType, kPersonRow, &row);
    }
    return r;
  }
  // FindRec of the name, then FindRecNext along its duplicates.
  Reading Found(int32_t handle, const std::string& name) {
    Reading r;
    if ((r.rc = api.DefineKey(handle, appId, kPersonType, kKeyName)) != 0) return r;
    Image key = Person(0, name);
    void* p = key.Ptr();
    r.rc = api.FindRec(handle, appId, kPersonType, kPersonRow, &p);
    for (int steps = 0; r.rc == 0 && steps < kMostSteps; ++steps) {
      r.Add(key.Ptr(), kPersonRow);
      r.rc = api.FindRecNext(handle, appId, kPersonType, kPersonRow, &p);
    }
    return r;
  }
  // A server cursor of its own from one end to the other (operations 0 and 2, or 3 and 1).
  Reading Cursor(int32_t handle, int32_t key, bool forward) {
    Reading r;
    int32_t cursor = 0;
    if ((r.rc = api.CursorCreate(handle, appId, kPersonType, key, &cursor)) != 0) return r;
    Image row(kPersonRow);
    r.rc = api.CursorOperation(handle, cursor, forward ? 0 : 3, kPersonRow, row.Ptr());
    for (int steps = 0; r.rc == 0 && steps < kMostSteps; ++steps) {
      r.Add(row.Ptr(), kPersonRow);
      r.rc = api.CursorOperation(handle, cursor, forward ? 2 : 1, kPersonRow, row.Ptr());
    }
    EXPECT_EQ(api.CursorDrop(handle, cursor), 0);
    return r;
  }
  Reading ByName(int32_t handle, const std::string& name, decltype(&::FindList) select) {
    Image key = Person(0, name);
    void* k = key.Ptr();
    void* rows = nullptr;
    int32_t n = kPersonRow;
    const int32_t rc = select(handle, &n, &k, &rows, appId, kPersonType, kKeyName);
    return Selected(rc, rows, n);
  }

  // Text keys compare as their bytes: the names are bound as blobs, as the engine binds them.
  std::vector<ReadPath> Paths() {
    using End = PlainReader::End;
    const std::string byName = "ORDER BY \"k_NAME\", id";
    const std::string byNameDown = "ORDER BY \"k_NAME\" DESC, id DESC";
    return {
        {"FindRec and FindRecNext", [this](int32_t x) { return Found(x, "c"); },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\"=?1 ORDER BY id", {"c"}, End::kWalk);
         }},
        {"FindList", [this](int32_t x) { return ByName(x, "c", api.FindList); },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\"=?1 ORDER BY id", {"c"}, End::kSelect);
         }},
        {"FindListOr",
         [this](int32_t x) {
           std::string keys;
           for (const char* name : {"d", "a", "d"})
             keys.append(reinterpret_cast<const char*>(Person(0, name).Ptr()), kPersonRow);
           void* k = keys.data();
           void* rows = nullptr;
           int32_t n = int32_t(keys.size());
           const int32_t rc = api.FindListOr(x, &n, &k, &rows, appId, kPersonType, kKeyName);
           return Selected(rc, rows, n);
         },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\" IN (?1, ?2) ORDER BY \"k_NAME\"=?1 DESC, id", {"d", "a"},
                         End::kSelect);
         }},
        {"FindGreater", [this](int32_t x) { return ByName(x, "c", api.FindGreater); },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\">=?1 " + byName, {"c"}, End::kSelect);
         }},
        {"FindLess", [this](int32_t x) { return ByName(x, "b", api.FindLess); },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\"<=?1 " + byName, {"b"}, End::kSelect);
         }},
        {"FindBetween",
         [this](int32_t x) {
           Image low = Person(0, "b"), high = Person(0, "d");
           void* rows = nullptr;
           int32_t n = kPersonRow;
           const int32_t rc =
               api.FindBetween(x, appId, kPersonType, low.Ptr(), high.Ptr(), &rows, kKeyName, &n);
           return Selected(rc, rows, n);
         },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\" BETWEEN ?1 AND ?2 " + byName, {"b", "d"}, End::kSelect);
         }},
        {"FindGreater of none", [this](int32_t x) { return ByName(x, "zz", api.FindGreater); },
         [=](PlainReader& p) {
           return p.Rows("WHERE \"k_NAME\">=?1 " + byName, {"zz"}, End::kSelect);
         }},
        {"GetAllRec",
         [this](int32_t x) {
           void* rows = nullptr;
           int32_t n = 0;
           const int32_t rc = api.GetAllRec(x, appId, kPersonType, &n, &rows);
           return Selected(rc, rows, n);
         },
         [=](PlainReader& p) { return p.Rows("ORDER BY id", {}, End::kSelect); }},
        {"walk along the name key", [this](int32_t x) { return Walked(x, kKeyName, true); },
         [=](PlainReader& p) { return p.Rows(byName, {}, End::kWalk); }},
        {"walk back along the name key", [this](int32_t x) { return Walked(x, kKeyName, false); },
         [=](PlainReader& p) { return p.Rows(byNameDown, {}, End::kWalk); }},
        {"walk in insertion order", [this](int32_t x) { return Walked(x, kNoKey, true); },
         [=](PlainReader& p) { return p.Rows("ORDER BY id", {}, End::kWalk); }},
        {"walk back in insertion order", [this](int32_t x) { return Walked(x, kNoKey, false); },
         [=](PlainReader& p) { return p.Rows("ORDER BY id DESC", {}, End::kWalk); }},
        {"cursor along the name key", [this](int32_t x) { return Cursor(x, kKeyName, true); },
         [=](PlainReader& p) { return p.Rows(byName, {}, End::kWalk); }},
        {"cursor back in insertion order", [this](int32_t x) { return Cursor(x, kNoKey, false); },
         [=](PlainReader& p) { return p.Rows("ORDER BY id DESC", {}, End::kWalk); }},
        {"GetCount",
         [this](int32_t x) {
           Reading r;
           int32_t n = -1;
           r.rc = api.GetCount(x, appId, kPersonType, &n);
           r.ids = {n};
           return r;
         },
         [=](PlainReader& p) { return p.Count(); }},
    };
  }

  // What runs around a pair on its handle: nothing; a transaction around both reads; or a
  // transaction around the first that grows the page cache past SQLite's default (it reads a
  // blob larger than that), so that the handle reads the second on the fresh connection it is
  // given when that transaction ends.
  enum class Around { kNothing, kTransaction, kCacheGrown };

  // Runs each ordered pair of paths, A then B, on a handle of its own and compares both readings
  // with plain SQLite's. The first run opens the pairs' handles; the runs after it carry them on,
  // as a program's handle lives through the states of the log. Nothing is written meanwhile:
  // plain SQLite reads each path once.
  void RunPairs(const std::string& state, Around around) {
    std::vector<Reading> want;
    for (const ReadPath& p : paths_) want.push_back(p.plain(*plain_));
    const bool open = pairHandles_.empty();
    size_t pair = 0;
    for (size_t a = 0; a < paths_.size(); ++a) {
      for (size_t b = 0; b < paths_.size(); ++b, ++pair) {
        SCOPED_TRACE(state + ": " + paths_[a].name + ", then " + paths_[b].name);
        if (open) pairHandles_.push_back(Opened());
        const int32_t x = pairHandles_[pair];
        if (around != Around::kNothing) {
          ASSERT_EQ(api.BeginTransaction(x, "T", 0, 0), 0);
        }
        if (around == Around::kCacheGrown) ReadBlob(x);
        EXPECT_EQ(paths_[a].engine(x), want[a]) << "first: " << paths_[a].name;
        if (around == Around::kCacheGrown) {
          ASSERT_EQ(api.EndTransaction(x, 0), 0);
        }
        EXPECT_EQ(paths_[b].engine(x), want[b]) << "then: " << paths_[b].name;
        if (around == Around::kTransaction) {
          ASSERT_EQ(api.EndTransaction(x, 0), 0);
        }
      }
    }
  }
  void ReadBlob(int32_t x) {
    int32_t length = 0;
    void* data = nullptr;
    ASSERT_EQ(api.FindBlob(x, grownBlob_, &length, &data), 0);
    EXPECT_EQ(size_t(length), kGrownBytes);
    api.FreePtr(data);
  }

  // A little more than SQLite's default cache of 2,000 KiB holds, in pages with their headers.
  static constexpr size_t kGrownBytes = size_t(9) << 18;
  int32_t grownBlob_ = 0;
  std::vector<ReadPath> paths_ = Paths();
  std::unique_ptr<PlainReader> plain_;
  std::vector<int32_t> pairHandles_;
};

// Insertion order, id order and name order all differ; each name has duplicates, and a walk of
// the 25 rows crosses the ends of the blocks it reads ahead (8 rows, then 16, ...). The pairs'
// handles are opened while a checkpoint is due, so that there each pair runs on a handle that read
// nothing before it, and live on through the log's states after it.
TEST_F(ReadPathsTest, EachReadAfterEachOtherOnOneHandleReadsWhatSqliteReads) {
  for (int32_t i = 0; i < 20; ++i)
    Add(h, Person((i * 7) % 20 + 1, std::string(1, "abcde"[(i * 2) % 5])));
  const std::string file = dir + "/svc.kdb";
  plain_ = std::make_unique<PlainReader>(file, appId);

  // A plain reader in a transaction holds the log back while another handle commits more pages
  // than a checkpoint waits for, and rows with them.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> blocker(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM kav_meta;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const int32_t writer = Opened();
  ASSERT_EQ(api.BeginTransaction(writer, "T", 0, 0), 0);
  for (int32_t id = 21; id <= 25; ++id) Add(writer, Person(id, std::string(1, "caecb"[id % 5])));
  const std::string blob(kGrownBytes, 'b');
  int32_t pushed = 0;  // the two blobs, one to be read, push the log past 1,000 pages
  ASSERT_EQ(api.NewBlob(writer, &pushed, int32_t(blob.size()), blob.data()), 0);
  ASSERT_EQ(api.NewBlob(writer, &grownBlob_, int32_t(blob.size()), blob.data()), 0);
  ASSERT_EQ(api.EndTransaction(writer, 1), 0);
  const auto heldBack = [&] {
    const kavtest::LogState log = kavtest::ReadLogState(file);
    return log.frames >= 1000 && log.copied < log.frames;
  };
  ASSERT_TRUE(heldBack()) << "the plain reader did not hold the log back";

  RunPairs("a checkpoint due, held back", Around::kNothing);
  RunPairs("inside a transaction, a checkpoint due, held back", Around::kTransaction);
  // Each pair's handle is given a fresh connection here and reads through it in the states after.
  RunPairs("across a transaction that grew the cache, a checkpoint due, held back",
           Around::kCacheGrown);
  EXPECT_TRUE(heldBack()) << "the states above were not the ones they are named for";

  blocker.reset();  // its transaction ends with it
  RunPairs("after the blocker let go", Around::kNothing);
  // A reader that finds the checkpoint due at two calls with no commit between runs it.
  const int32_t reader = Opened();
  int32_t count = 0;
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(api.GetCount(reader, appId, kPersonType, &count), 0);
  const kavtest::LogState log = kavtest::ReadLogState(file);
  ASSERT_EQ(log.copied, log.frames) << "the checkpoint that was due did not run";
  RunPairs("no checkpoint due, after it ran", Around::kNothing);
  RunPairs("inside a transaction, no checkpoint due", Around::kTransaction);
}

}  // namespace
}  // namespace kavdbtest
