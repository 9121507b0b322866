// A fresh database service per test, built the way the admin tool builds one: the tablespace
// definitions compiled into dictionary blocks, the service and its tablespaces created through
// the client library that fncLoader bound, both tablespaces opened and their descriptions loaded.
// Each test process gets its own data directory ($KAV_DATA_DIR is set per test).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "DbErrorOf.h"
#include "DictionaryBlock.h"
#include "FunctionLoader.h"
#include "KavTestDir.h"
#include "SchemaCompiler.h"
#include "TqlFld.h"

namespace enginetest {

// The tablespace the record-engine tests work on.
inline constexpr char kEngineSchema[] = R"(
tablespace ENGINE 40
table item
  field id      l     unique
  field note    c 8
  field name    c 16  key
  field grp     l     key
  field score   s
  field amount  F
  field day     d     key
  field code    l     key
table doc
  field did     l     unique
  field name    c 16  key
  field body    l
  field extra   l
table plain
  field code    l     key
  field text    c 16
)";

inline constexpr int kEngineDbId = 20;  // the first tablespace after SYSDB

using dbtest::CodeOf;

// Puts a fake into one slot of the binding for the life of the object.
template <class Fn>
class SlotSwap {
 public:
  SlotSwap(Fn& slot, Fn fake) : slot_(slot), kept_(slot) { slot_ = fake; }
  SlotSwap(const SlotSwap&) = delete;
  SlotSwap& operator=(const SlotSwap&) = delete;
  ~SlotSwap() { slot_ = kept_; }
  Fn Real() const { return kept_; }

 private:
  Fn& slot_;
  Fn kept_;
};
template <class Fn>
SlotSwap(Fn&, Fn) -> SlotSwap<Fn>;

class EngineDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(fncLoader.pfCreateDbHandler, nullptr) << "the client library is not loaded";
    dir_ = kavtest::FreshTestDir("engine/").string();
    // The connection block's "Server" is short; empty means $KAV_DATA_DIR, private to this process.
    setenv("KAV_DATA_DIR", dir_.c_str(), 1);

    const char* source = std::getenv("KAV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    Write(dir_ + "/SYSDB.dbd",
          kav::CompileDictionary(kav::LoadSchemaFile(std::string(source) + "/schema/sysdb.tsd")));
    Write(dir_ + "/ENGINE.dbd", kav::CompileDictionary(kav::ParseSchema(kEngineSchema, "engine")));

    int32_t admin = 0;
    ASSERT_EQ(fncLoader.pfCreateDbHandler(&admin), 0);
    ASSERT_EQ(fncLoader.pfConnect(admin, dir_.c_str()), 0);
    ASSERT_EQ(fncLoader.pfCreateDatabase(admin, "svc", "", ""), 0);
    ASSERT_EQ(fncLoader.pfFreeDbHandler(admin), 0);

    h_ = NewHandle();
    ASSERT_EQ(fncLoader.pfCreateTablespace(h_, "SYSDB"), 0);
    ASSERT_EQ(fncLoader.pfCreateTablespace(h_, "ENGINE"), 0);
    Open(h_, sys_, 19, "SYSDB");
    Open(h_, db_, kEngineDbId, "ENGINE");
  }

  void TearDown() override {
    for (int32_t handle : handles_) fncLoader.pfFreeDbHandler(handle);
  }

  // A client handle bound to the service, logged in as the user.
  int32_t NewHandle(const std::string& user = "TESTER") {
    int32_t handle = kNoDbHandle;
    EXPECT_EQ(fncLoader.pfCreateDbHandler(&handle), 0);
    std::vector<char> block(211, 0);
    const int32_t length = 211, timeout = 5;
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 8, user.data(), std::min<size_t>(user.size(), 32));
    std::memcpy(block.data() + 104, "svc", 3);
    std::memcpy(block.data() + 207, &timeout, 4);
    EXPECT_EQ(fncLoader.pfInitUserEx(handle, block.data()), 0);
    handles_.push_back(handle);
    return handle;
  }

  // Opens a tablespace on the handle and loads its dictionary into the description.
  void Open(int32_t handle, DbDescription& d, int32_t id, const char* name) {
    ASSERT_EQ(fncLoader.pfOpenDbExA(handle, id, name, 0), 0);
    void* block = nullptr;
    int32_t bytes = 0;
    ASSERT_EQ(fncLoader.pfGetDbDescription(handle, id, &block, &bytes), 0);
    d.LoadDictionary(static_cast<const char*>(block), bytes, name, id);
    fncLoader.pfFreePtr(block);
    d.SetDbHandler(handle);
  }

  // Appends an item record through the work buffer.
  void AddItem(int id, const std::string& name, int grp = 0, short score = 0, double amount = 0,
               long day = 0, const std::string& note = "") {
    db_.ClearRecBuffer("ITEM");
    Set("ITEM", "ID", id);
    Set("ITEM", "NAME", name);
    Set("ITEM", "GRP", grp);
    Set("ITEM", "SCORE", std::to_string(score));
    Set("ITEM", "AMOUNT", std::to_string(amount));
    Set("ITEM", "DAY", static_cast<int>(day));
    Set("ITEM", "NOTE", note);
    db_.Append("ITEM");
  }

  void Set(const std::string& table, const std::string& field, int value) {
    TqlFld(&db_, table, field, false) = value;
  }
  void Set(const std::string& table, const std::string& field, const std::string& value) {
    TqlFld(&db_, table, field, false) = value;
  }
  std::string Get(const std::string& table, const std::string& field) {
    return db_.GetFieldValue(table, field);
  }
  int GetInt(const std::string& table, const std::string& field) {
    return std::atoi(Get(table, field).c_str());
  }

  // The field's values over the table's row list, read from a copy so nothing here moves.
  std::vector<std::string> Column(const std::string& table, const std::string& field) {
    DbDescription copy(db_);
    std::vector<std::string> out;
    for (int i = 0; i < copy.Size(table); ++i) {
      copy.SetCursorPos(table, i);
      out.push_back(copy.GetFieldValue(table, field));
    }
    return out;
  }
  std::vector<int> Ids() {
    std::vector<int> out;
    for (const std::string& v : Column("ITEM", "ID")) out.push_back(std::atoi(v.c_str()));
    return out;
  }

  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }

  std::string dir_;
  int32_t h_ = kNoDbHandle;
  std::vector<int32_t> handles_;
  DbDescription sys_;
  DbDescription db_;
};

}  // namespace enginetest
