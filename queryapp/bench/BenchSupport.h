// What the query program's benchmarks share: a demo database made by the kavdb tool in a private
// temporary directory, the process's memory figures, and running each case in a child process of
// its own so its peak memory is its own. One thread.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DbDescMap.h"
#include "KaConn.h"
#include "KavUtils.h"

namespace terravbench {

// Resident and peak resident memory of this process in MiB (/proc/self/status).
inline double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  }
  return 0;
}

// Peak memory counts from here on (the login's password check is memory-hard).
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A directory of its own for this process, with the registry and data directory set there,
// holding `kavdb demo --certificates N` (the demo user's password "bench"). Empty on failure.
inline std::filesystem::path MakeDemo(const char* name, long certificates) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  setenv("KAV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  setenv("KAV_DATA_DIR", (dir / "data").c_str(), 1);
  const fs::path bin = fs::path(GetModulePath(nullptr)).parent_path();
  const char* source = std::getenv("KAV_SOURCE_DIR");
  const std::string schema = source ? std::string(source) + "/schema" : std::string(KAV_SCHEMA_DIR);
  const std::string make = "echo bench | " + (bin / "kavdb").string() + " demo --schema \"" +
                           schema + "\" --certificates " + std::to_string(certificates) +
                           " --password-stdin > /dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "kavdb demo failed\n");
    return {};
  }
  return dir;
}

// Runs this program once per case as `program --one CASE`; 1 when any child failed.
inline int RunEachInChild(const std::vector<std::string>& cases) {
  int result = 0;
  for (const std::string& c : cases) {
    const std::string child = "\"" + GetModulePath(nullptr) + "\" --one " + c;
    std::fflush(stdout);
    if (std::system(child.c_str()) != 0) result = 1;
  }
  return result;
}

// Logs in to the demo made by MakeDemo and opens every tablespace on the login's handle; false
// (with a line on standard error) when the login is refused.
inline bool OpenDemo(TKaLogin& login, DbDescMap& registry) {
  if (!login.Login("VIMORKA", "DEMO", "bench", false, "")) {
    std::fprintf(stderr, "login refused\n");
    return false;
  }
  registry.SetDbHandler(login.GetHandle());
  registry.OpenAllTablespaces();
  return true;
}

}  // namespace terravbench
