// A database service for one test: a private directory under $KAV_TEST_TMP holding the registry
// file and the data directory (both set in this process's environment), the service "kavtest"
// made by the real client library from schema/ (SYSDB) and the test's own definitions, and the
// connection "KAVTEST" in the registry. Each test builds its own, so tests run in parallel.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DbDescMap.h"
#include "DbErrorOf.h"
#include "DictionaryBlock.h"
#include "FunctionLoader.h"
#include "KaCode.h"
#include "KaPassword.h"
#include "KavTestDir.h"
#include "Registry.h"
#include "SchemaCompiler.h"
#include "TqlTable.h"

namespace testsvc {

inline constexpr char kService[] = "kavtest";
inline constexpr char kConnection[] = "KAVTEST";
inline constexpr char kConnectionKey[] = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\KAVTEST";

// A test tablespace: customers with an alias-friendly set of fields and a compound key, and a
// table whose dictionary order differs from the byte order of its field names.
inline constexpr char kPartnerSchema[] = R"(tablespace PARTNER 20
version 3 1 4 15
table ugyfel
  field azon     l unique
  field irszam   c 8
  field nev      c 32 key
  field cim_nev  c 40 key
  key nevcim nev cim_nev
table hely
  field nev   c 16
  field cim   c 16
  field azon  l
)";

// The status of a client-library call that must succeed.
inline void Ok(int32_t code, const char* what) { ASSERT_EQ(code, 0) << what; }

class Service {
 public:
  // Makes the directory, the environment, the service with SYSDB and every given definition
  // (tablespace text), and the registry connection.
  explicit Service(const std::vector<std::string>& definitions = {kPartnerSchema}) {
    dir_ = kavtest::FreshTestDir("tables.");
    std::filesystem::create_directories(dir_ / "data");
    setenv("KAV_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    setenv("KAV_DATA_DIR", (dir_ / "data").c_str(), 1);

    const char* source = std::getenv("KAV_SOURCE_DIR");
    WriteDbd(kav::LoadSchemaFile(std::string(source ? source : ".") + "/schema/sysdb.tsd"));
    for (const std::string& text : definitions) {
      const kav::TablespaceSchema schema = kav::ParseSchema(text, "test.tsd");
      WriteDbd(schema);
      names_.push_back(schema.name);
    }

    int32_t h = 0;
    Ok(fncLoader.pfCreateDbHandler(&h), "CreateDbHandler");
    Ok(fncLoader.pfConnect(h, ""), "Connect");
    Ok(fncLoader.pfCreateDatabase(h, kService, "", ""), "CreateDatabase");
    fncLoader.pfFreeDbHandler(h);

    handle_ = OpenHandle();
    Ok(fncLoader.pfCreateTablespace(handle_, "SYSDB"), "CreateTablespace SYSDB");
    for (const std::string& name : names_) {
      Ok(fncLoader.pfCreateTablespace(handle_, name.c_str()), "CreateTablespace");
    }

    kav::Registry reg;
    reg.SetValue(kConnectionKey, "Service", kav::RegValue::Text(kService));
    reg.SetValue(kConnectionKey, "Server", kav::RegValue::Text(""));
    reg.SetValue(kConnectionKey, "Timeout", kav::RegValue::Dword(5));
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service() {
    if (handle_ != kNoDbHandle) fncLoader.pfFreeDbHandler(handle_);
  }

  // A new client handle bound to the service (caller frees it).
  int32_t OpenHandle() const {
    std::array<uint8_t, 211> block{};
    block[0] = 211;
    block[4] = 2;
    std::memcpy(block.data() + 104, kService, sizeof(kService));
    block[207] = 5;
    int32_t h = kNoDbHandle;
    EXPECT_EQ(fncLoader.pfCreateDbHandler(&h), 0);
    EXPECT_EQ(fncLoader.pfInitUserEx(h, reinterpret_cast<const char*>(block.data())), 0);
    return h;
  }
  // The handle the service was made with.
  int32_t Handle() const { return handle_; }

  // Appends a row to SYSDB's "dbuser": the name scrambled, the stored password as given (a hash
  // string, or the old scrambled form).
  void AddUser(const std::string& name, int32_t id, char enabled, const std::string& storedPsw) {
    DbDescMap map;
    map.SetDbHandler(handle_);
    ASSERT_TRUE(map.OpenTablespace("SYSDB", 19, 0, false));
    TqlTable users(&map["SYSDB"], "dbuser");
    std::string scrambled = name;
    SecurityCode().Encode(static_cast<int32_t>(scrambled.size()),
                          reinterpret_cast<unsigned char*>(scrambled.data()));
    users.ClearRecBuffer();
    users["name"] = scrambled;
    users["userid"] = static_cast<long>(id);
    users["type"] = '\0';
    users["enabled"] = enabled;
    users["psw"] = storedPsw;
    users.Append();
  }

  // Appends a row to SYSDB's "tablespace" (for a tablespace the service lacks).
  void ListTablespace(const std::string& name, int32_t id) {
    DbDescMap map;
    map.SetDbHandler(handle_);
    ASSERT_TRUE(map.OpenTablespace("SYSDB", 19, 0, false));
    TqlTable spaces(&map["SYSDB"], "tablespace");
    spaces.ClearRecBuffer();
    spaces["name"] = name;
    spaces["dbid"] = static_cast<long>(id);
    spaces.Append();
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  void WriteDbd(const kav::TablespaceSchema& schema) {
    std::ofstream out(dir_ / "data" / (schema.name + ".dbd"), std::ios::binary);
    const std::string block = kav::CompileDictionary(schema);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  std::filesystem::path dir_;
  std::vector<std::string> names_;
  int32_t handle_ = kNoDbHandle;
};

// The store-table tests' name for dbtest::CodeOf.
template <class F>
int ErrorOf(F&& f, StringVector* args = nullptr, KavErrPos* pos = nullptr) {
  return dbtest::CodeOf(std::forward<F>(f), args, pos);
}

}  // namespace testsvc
