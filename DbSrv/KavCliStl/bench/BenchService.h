// What the store-table benchmarks share: the bench tablespace (records of 100k and 10k rows, a
// master-detail tree, and the write benchmarks' own master and detail) in a service of a fresh
// directory, made once by main() and reached through svc; and the plain side, SQLite alone on a
// page-for-page copy of the filled service file. One thread.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "DictionaryBlock.h"
#include "FunctionLoader.h"
#include "SchemaCompiler.h"
#include "TqlFld.h"
#include "TqlStoreTab.h"

namespace storebench {

inline constexpr int kRows = 100000;
inline constexpr int kSmallRows = 10000;
inline constexpr int kMasters = 10000;
inline constexpr int kWMasters = 2500;  // the write benchmarks' masters

// REC and SMALL have the same shape: 100k and 10k rows.
inline std::string Schema() {
  std::string text = "tablespace BENCH 20\n";
  for (const char* table : {"rec", "small"}) {
    text.append("table ").append(table).append("\n");
    text += "  field id l unique\n  field city c 24\n  field name c 16 key\n";
    text += "  field score s key\n  field amount F\n  field half l key\n";
  }
  text += "table mast\n  field mid l unique\n  field name c 16\n";
  text += "table part\n  field pid l unique\n  field mid l key\n  field name c 16\n";
  // The write benchmarks' own master and detail, changed and put back by each run.
  text += "table wmast\n  field mid l unique\n  field name c 16\n";
  text += "table wpart\n  field pid l unique\n  field mid l key\n  field name c 16\n";
  return text;
}

// prefix followed by the number (appended, so the compiler sees no overlapping copy).
inline std::string Numbered(const char* prefix, long number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

inline void Check(int32_t code, const char* what) {
  if (code != 0) {
    std::fprintf(stderr, "%s failed: %d\n", what, code);
    std::exit(1);
  }
}

// The plain side: SQLite alone on its own copy of the service file (so it takes its own locks and
// never rides on the engine's read snapshot of the original), with an in-memory database "mem"
// attached for the results it holds in memory. Stored tables are "t20_" + table, with the record
// image in img, one column per key field ("k_" + field) and the insertion order in id.
struct Plain {
  sqlite3* db = nullptr;

  ~Plain() {
    if (db) sqlite3_close(db);
  }
  void Open(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("the copy does not open");
    Exec("PRAGMA synchronous=FULL");  // the engine's setting
    Exec("ATTACH ':memory:' AS mem");
    // f64(image, offset): the little-endian double at the offset of a record image.
    sqlite3_create_function(
        db, "f64", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value** v) {
          const auto* image = static_cast<const unsigned char*>(sqlite3_value_blob(v[0]));
          const int offset = sqlite3_value_int(v[1]);
          double value = 0;
          if (image && offset >= 0 && offset + 8 <= sqlite3_value_bytes(v[0]))
            std::memcpy(&value, image + offset, 8);
          sqlite3_result_double(c, value);
        },
        nullptr, nullptr);
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(sqlite3_errmsg(db));
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
    return s;
  }
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "plain side: %s\n", what);
    std::exit(1);
  }
};

// Record images end to end in one block that grows by doubling in place where it can, as the
// client library builds the blocks it hands out.
class Block {
 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(data_); }
  void Append(const void* bytes, size_t n) {
    if (used_ + n > capacity_) {
      size_t next = capacity_ ? capacity_ * 2 : 64 * 1024;
      while (next < used_ + n) next *= 2;
      void* grown = std::realloc(data_, next);
      if (!grown) std::abort();
      data_ = static_cast<unsigned char*>(grown);
      capacity_ = next;
    }
    std::memcpy(data_ + used_, bytes, n);
    used_ += n;
  }
  size_t Size() const { return used_; }

 private:
  unsigned char* data_ = nullptr;
  size_t used_ = 0, capacity_ = 0;
};

// The rows of a statement whose first column is a record image, each read into a work buffer (as
// a table reads a record into its work buffer); with keep, every image is also appended to one
// growing block. The statement is reset, not finalised.
inline int StepImages(sqlite3_stmt* s, Block* keep = nullptr) {
  std::vector<unsigned char> buffer;
  int rows = 0;
  unsigned sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto* image = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(s, 0));
    buffer.assign(image, image + bytes);
    sum += bytes ? buffer[0] : 0;
    if (keep) keep->Append(image, bytes);
    ++rows;
  }
  sqlite3_reset(s);
  benchmark::DoNotOptimize(sum);
  return rows;
}

// A service in a fresh directory with the bench tablespace filled.
struct Service {
  std::string dir;
  int32_t handle = kNoDbHandle;
  DbDescription db;
  Plain plain;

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
    if (plain.db) sqlite3_close(plain.db);
    plain.db = nullptr;
    fncLoader.pfFreeDbHandler(handle);
    std::filesystem::remove_all(dir);
  }

  // The plain side's copy, taken once every table is filled.
  void OpenPlainCopy() {
    const std::string copy = dir + "/plain.db";
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    if (sqlite3_open_v2((dir + "/svc.kdb").c_str(), &source, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        sqlite3_open(copy.c_str(), &target) != SQLITE_OK)
      Plain::Fail("the service file does not open");
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE) Plain::Fail("the copy failed");
    sqlite3_backup_finish(backup);
    sqlite3_close(source);
    sqlite3_close(target);
    plain.Open(copy);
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
  // Masters with 3 to 5 parts each; treeRows counts the parts.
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
    treeRows = part;
    db.TransactionEnd(true);
  }
  // The write benchmarks' masters, each with the parts 2m and 2m+1.
  void FillWrite() {
    db.TransactionBegin("FILL", true);
    for (int m = 0; m < kWMasters; ++m) {
      db.ClearRecBuffer("WMAST");
      Set("WMAST", "MID", std::to_string(m));
      Set("WMAST", "NAME", Numbered("m", m));
      db.Append("WMAST");
      for (int k = 0; k < 2; ++k) {
        db.ClearRecBuffer("WPART");
        Set("WPART", "PID", std::to_string(2 * m + k));
        Set("WPART", "MID", std::to_string(m));
        Set("WPART", "NAME", Numbered("p", 2 * m + k));
        db.Append("WPART");
      }
    }
    db.TransactionEnd(true);
  }

  int treeRows = 0;
};

inline Service* svc = nullptr;

}  // namespace storebench
