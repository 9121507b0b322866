// Time and peak memory of the green-card query over demo databases of growing size, so that
// linear growth can be checked. Each size runs in a child process of its own, so its peak memory
// is its own:
//
//   greencard_bench [N ...]      (default 10000 100000 1000000)
//
// Each child makes `kavdb demo --certificates N` in a temporary directory, logs in and runs the
// query of the panel's default interval (14 to 28 days from today) as the panel does: the
// certificates expiring from the begin day on, in expiry order, up to the end day.
#include <unistd.h>

#include <QDate>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DbDescMap.h"
#include "KaConn.h"
#include "KavUtils.h"
#include "MasodikRowBuilder.h"
#include "TqlTable.h"

namespace {

// Resident and peak resident memory of this process in MiB (/proc/self/status).
double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  }
  return 0;
}

int RunOne(long certificates) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("greencard_bench." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  setenv("KAV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  setenv("KAV_DATA_DIR", (dir / "data").c_str(), 1);
  const fs::path bin = fs::path(GetModulePath(nullptr)).parent_path();
  const char* source = std::getenv("KAV_SOURCE_DIR");
  const std::string schema = source ? std::string(source) + "/schema" : std::string(KAV_SCHEMA_DIR);
  const std::string make = (bin / "kavdb").string() + " demo --schema \"" + schema +
                           "\" --certificates " + std::to_string(certificates) +
                           " --password bench > /dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "kavdb demo failed\n");
    return 1;
  }
  int selected = 0;
  size_t found = 0;
  double seconds = 0, before = 0;
  {
    TKaLogin login;
    if (!login.Login("VIMORKA", "DEMO", "bench", false, "")) {
      std::fprintf(stderr, "login refused\n");
      return 1;
    }
    DbDescMap registry;
    registry.SetDbHandler(login.GetHandle());
    registry.OpenAllTablespaces();
    DbDescription desc = registry["zkknaplo"];
    TqlTable cert(&desc, "tanusitvany");
    before = StatusMiB("VmRSS:");
    // Peak memory from here on: the login's password check is memory-hard and must not count.
    std::ofstream("/proc/self/clear_refs") << "5";
    const QDate begin = QDate::currentDate().addDays(14);
    const auto start = std::chrono::steady_clock::now();
    MasodikCustomers customers;
    MasodikRowBuilder builder(cert);
    builder.Build(begin, begin.addDays(14), customers, [&](int n) { selected = n; }, nullptr);
    found = customers.size();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf(
      "%9ld certificates: %8d selected from the begin day on, %6zu expiring in the interval, "
      "%7.3f s (%6.2f us per selected), peak RSS %7.1f MiB (%6.1f MiB before)\n",
      certificates, selected, found, seconds, selected ? seconds * 1e6 / selected : 0.0,
      StatusMiB("VmHWM:"), before);
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one") return RunOne(std::atol(argv[2]));
  std::vector<std::string> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(argv[i]);
  if (sizes.empty()) sizes = {"10000", "100000", "1000000"};
  int result = 0;
  for (const std::string& n : sizes) {
    const std::string child = "\"" + GetModulePath(nullptr) + "\" --one " + n;
    std::fflush(stdout);
    if (std::system(child.c_str()) != 0) result = 1;
  }
  return result;
}
