// The table the engine benchmarks share: its dictionary and rows, a service of the engine holding
// it, and the same table in a plain SQLite file (image column, one column per key, the same
// indexes, WAL). Each side lives in a temporary directory of its own, removed at the end.
#pragma once
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kavdbcli.h"

namespace kavbench {

// Names repeat with this period whatever the number of rows.
constexpr int kNameSpread = 100000;
constexpr int kDataOffset = 4;
// Row: id l u @0, name c16 d @4, score s d @20, amount F @22, city c24 @30, filler c10 @54.
constexpr int kRow = 64;
// Key numbers of DefineKey and the selects; 1 is the name field, but DefineKey reads 1 as "no key".
constexpr int32_t kType = 10000, kKeyId = 0, kKeyScore = 2, kNoKey = 1, kDb = 20;

// Ends the program naming the call that failed and its outcome code (a benchmark's abort says why).
[[noreturn]] inline void Failed(const char* call, long code) {
  std::fprintf(stderr, "%s failed: %ld\n", call, code);
  std::fflush(stderr);
  std::abort();
}

// A call of the client library that must succeed.
inline void Must(const char* call, int32_t rc) {
  if (rc != 0) Failed(call, rc);
}

inline void Put16(std::string& s, int v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}

inline std::string Dictionary(bool sys) {
  struct F {
    const char* name;
    char kind, type;
    int len;
  };
  std::vector<F> fields = sys ? std::vector<F>{{"name", 'u', 'c', 32}, {"dbid", 'n', 'l', 4}}
                              : std::vector<F>{{"id", 'u', 'l', 4},    {"name", 'd', 'c', 16},
                                               {"score", 'd', 's', 2}, {"amount", 'n', 'F', 8},
                                               {"city", 'n', 'c', 24}, {"filler", 'n', 'c', 10}};
  std::string out;
  for (int v : {1, 0, 0, 0}) Put16(out, v);
  for (int c : {1, 1, int(fields.size()), 0, 0, 0, 0}) Put16(out, c);
  out.append(60, '\0');
  int row = 0;
  for (const F& f : fields) row += f.len;
  for (int v : {0, kDataOffset + row, kDataOffset, 0, 0, 0}) Put16(out, v);
  int off = kDataOffset;
  for (const F& f : fields) {
    out.push_back(f.kind);
    out.push_back(f.type);
    Put16(out, f.len);
    out.append(10, '\0');
    Put16(out, off);
    Put16(out, 0);
    Put16(out, 0);
    off += f.len;
  }
  out += sys ? "tablespace\n" : "item\n";
  for (const F& f : fields) out += std::string(f.name) + "\n";
  return out;
}

inline std::vector<unsigned char> Image(int i) {
  std::vector<unsigned char> r(kRow, 0);
  const int32_t id = i;
  std::memcpy(r.data(), &id, 4);
  std::snprintf(reinterpret_cast<char*>(r.data() + 4), 16, "name%08d", (i * 7919) % kNameSpread);
  const int16_t score = int16_t(i % 1000);
  std::memcpy(r.data() + 20, &score, 2);
  const double amount = i * 1.5;
  std::memcpy(r.data() + 22, &amount, 8);
  std::snprintf(reinterpret_cast<char*>(r.data() + 30), 24, "city%d", i % 97);
  return r;
}

inline std::string NameKey(const unsigned char* row) {
  return std::string(reinterpret_cast<const char*>(row + 4));
}

// --- The engine

struct Engine {
  std::string dir;
  int32_t h = 0;

  Engine() {
    char tmpl[] = "/tmp/kavdb_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("KAV_DATA_DIR", dir.c_str(), 1);
    std::ofstream(dir + "/SYSDB.dbd", std::ios::binary) << Dictionary(true);
    std::ofstream(dir + "/APP.dbd", std::ios::binary) << Dictionary(false);
    int32_t admin = 0;
    CreateDbHandler(&admin);
    Connect(admin, dir.c_str());
    CreateDatabase(admin, "bench", "", "");
    FreeDbHandler(admin);
    std::vector<unsigned char> block(211, 0);
    const int32_t len = 211;
    std::memcpy(block.data(), &len, 4);
    std::memcpy(block.data() + 104, "bench", 5);
    CreateDbHandler(&h);
    Must("InitUserEx", InitUserEx(h, block.data()));
    Must("CreateTablespace SYSDB", CreateTablespace(h, "SYSDB"));
    Must("CreateTablespace APP", CreateTablespace(h, "APP"));
    Must("OpenDbExA", OpenDbExA(h, kDb, "APP", 0));
  }
  ~Engine() {
    FreeDbHandler(h);
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str())) {}
  }
  void Fill(int rows) {
    Must("BeginTransaction (fill)", BeginTransaction(h, "fill", 0, 0));
    for (int i = 0; i < rows; ++i) {
      auto r = Image(i);
      void* p = r.data();
      Must("NewRec (fill)", NewRec(h, kDb, kType, kRow, &p));
    }
    Must("EndTransaction (fill)", EndTransaction(h, 1));
  }
  void Clear() {
    BeginTransaction(h, "clear", 0, 0);
    DefineKey(h, kDb, kType, 1);
    std::vector<unsigned char> any(kRow);
    void* p = nullptr;
    while (FirstRec(h, kDb, kType, kRow, &p) == 0) {
      FreePtr(p);
      void* a = any.data();
      DelRec(h, kDb, kType, kRow, &a);
    }
    EndTransaction(h, 1);
  }
};

// --- Plain SQLite

struct Plain {
  sqlite3* db = nullptr;
  std::string path;
  std::map<std::string, sqlite3_stmt*> cache;

  Plain() {
    char tmpl[] = "/tmp/kavdb_plain.XXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/plain.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE t(id INTEGER PRIMARY KEY, img BLOB NOT NULL, k_ID NOT NULL, k_NAME NOT NULL,"
        " k_SCORE NOT NULL);"
        "CREATE UNIQUE INDEX x_id ON t(k_ID); CREATE INDEX x_name ON t(k_NAME);"
        "CREATE INDEX x_score ON t(k_SCORE);",
        nullptr, nullptr, nullptr);
  }
  ~Plain() {
    for (auto& [s, st] : cache) sqlite3_finalize(st);
    sqlite3_close(db);
    std::string cmd = "rm -rf '" + path.substr(0, path.rfind('/')) + "'";
    if (std::system(cmd.c_str())) {}
  }
  sqlite3_stmt* S(const char* sql) {
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    cache[sql] = s;
    return s;
  }
  void Fill(int rows) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = S("INSERT INTO t(img, k_ID, k_NAME, k_SCORE) VALUES(?1,?2,?3,?4)");
    for (int i = 0; i < rows; ++i) {
      auto r = Image(i);
      const std::string name = NameKey(r.data());
      int16_t score;
      std::memcpy(&score, r.data() + 20, 2);
      sqlite3_bind_blob(s, 1, r.data(), kRow, SQLITE_STATIC);
      sqlite3_bind_int64(s, 2, i);
      sqlite3_bind_blob(s, 3, name.data(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 4, score);
      if (sqlite3_step(s) != SQLITE_DONE)
        Failed("plain insert (fill)", sqlite3_extended_errcode(db));
      sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  void Clear() { sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr); }
  // Rows of a statement into one malloc'd block, as a client library hands them out.
  size_t Collect(sqlite3_stmt* s) {
    size_t used = 0, cap = 0;
    unsigned char* block = nullptr;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const int n = sqlite3_column_bytes(s, 0);
      if (used + size_t(n) > cap) {
        cap = cap ? cap * 2 : size_t(kRow) * 64;
        block = static_cast<unsigned char*>(realloc(block, cap));
      }
      std::memcpy(block + used, sqlite3_column_blob(s, 0), size_t(n));
      used += size_t(n);
    }
    sqlite3_reset(s);
    free(block);
    return used;
  }
};

}  // namespace kavbench
