// What the store-table benchmarks share: the bench tablespace (records of 100k and 10k rows, a
// master-detail tree, and the write benchmarks' own master and detail) in a service of a fresh
// directory, made once by main() and reached through svc. One thread.
#pragma once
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
inline constexpr unsigned char kBefore = TqlStoreTab::kBeforeFirst;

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

inline Service* svc = nullptr;

}  // namespace storebench
