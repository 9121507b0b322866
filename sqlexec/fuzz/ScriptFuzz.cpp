// A whole TqlSql script through the program's own runner and executor, logged in to a scratch
// service: any script runs to its end, printing its results and errors, and never crashes. The
// service (the system's tablespaces with a few demo rows and the user FUZZ) is built once per
// process in a temporary directory and archived; every script starts from that archive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DbErrorReport.h"
#include "DemoData.h"
#include "FunctionLoader.h"
#include "KaConn.h"
#include "KavFuzzDir.h"
#include "Registry.h"
#include "Reporter.h"
#include "SchemaCompiler.h"
#include "ServiceBuilder.h"
#include "TqlSqlApp.h"
#include "TqlSqlConsole.h"

namespace {

constexpr char kService[] = "fuzz";
constexpr char kConnection[] = "FUZZ";
constexpr char kUser[] = "FUZZ";
constexpr char kPassword[] = "FUZZ";

void Discard(const std::string&, const std::string&) {}
void DiscardError(const KavExceptBase&) {}

[[noreturn]] void SetupFailed(const std::string& what) {
  std::fprintf(stderr, "scratch service: %s\n", what.c_str());
  std::abort();
}

// The scratch service, its login and the console every script prints to.
struct Scratch {
  std::string dir;
  std::string script;
  TKaLogin login;
  std::FILE* out = nullptr;

  Scratch() {
    dir = kavtest::FuzzScratchDir("tqlsql-fuzz");
    script = dir + "script.sql";
    setenv("KAV_REGISTRY", (dir + "registry.reg").c_str(), 1);
    setenv("KAV_DATA_DIR", (dir + "data").c_str(), 1);
    kav::SetReporter(&Discard);
    SetDbErrorReporter(&DiscardError);
    try {
      kav::DemoOptions demo;
      demo.certificates = 12;
      demo.userName = kUser;
      demo.password = kPassword;
      demo.today = 20240615;
      kav::BuildService(dir + "data", kService, kav::LoadSchemaDir(KAV_FUZZ_SCHEMA_DIR), true,
                        [&](kav::ServiceTables& tables) { kav::FillDemo(tables, demo); });
    } catch (const std::exception& e) {
      SetupFailed(e.what());
    }
    // An empty "Server": the data directory of this process.
    kav::Registry reg;
    const std::string key = std::string(kConnectionsKey) + kConnection;
    if (reg.SetValue(key, "Service", kav::RegValue::Text(kService)) != kav::kRegOk ||
        reg.SetValue(key, "Server", kav::RegValue::Text("")) != kav::kRegOk)
      SetupFailed(reg.LastError());
    if (!login.Login(kConnection, kUser, kPassword, false, "")) SetupFailed("login refused");
    login.CreateArchive();
    out = std::fopen("/dev/null", "w");
    if (out == nullptr) SetupFailed("no /dev/null");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch* scratch = new Scratch;
  kavtest::WriteFuzzInput(scratch->script, data, size);
  {
    TqlSqlConsole console(scratch->out);
    RunGuarded(console,
               [&] { return RunScript(console, scratch->script, scratch->login.GetHandle()); });
    console.Flush();
  }
  // Whatever the script left (a transaction, rows, users, sequences), the next one starts anew.
  fncLoader.pfEndTransaction(scratch->login.GetHandle(), 0);
  scratch->login.RestoreArchive(0);
  return 0;
}
