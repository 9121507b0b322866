// Time and peak memory of the green-card query over demo databases of growing size, so that
// linear growth can be checked. Each size runs in a child process of its own, so its peak memory
// is its own:
//
//   greencard_bench [N ...]      (default 10000 100000 1000000)
//
// Each child makes `kavdb demo --certificates N` in a temporary directory, logs in and runs the
// query of the panel's default interval (14 to 28 days from today) as the panel does: the
// certificates expiring from the begin day on, in expiry order, up to the end day.
#include <QDate>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DbDescMap.h"
#include "KaConn.h"
#include "MasodikRowBuilder.h"
#include "TqlTable.h"

namespace {

using terravbench::StatusMiB;

int RunOne(long certificates) {
  const std::filesystem::path dir = terravbench::MakeDemo("greencard_bench", certificates);
  if (dir.empty()) return 1;
  int selected = 0;
  size_t found = 0;
  double seconds = 0, before = 0;
  {
    TKaLogin login;
    DbDescMap registry;
    if (!terravbench::OpenDemo(login, registry)) return 1;
    DbDescription desc = registry["zkknaplo"];
    TqlTable cert(&desc, "tanusitvany");
    before = StatusMiB("VmRSS:");
    terravbench::ResetPeak();
    const QDate begin = QDate::currentDate().addDays(14);
    const auto start = std::chrono::steady_clock::now();
    MasodikCustomers customers;
    MasodikRowBuilder builder(cert);
    builder.Build(
        begin, begin.addDays(14), customers, [&](int n) { selected = n; }, nullptr);
    found = customers.size();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf(
      "%9ld certificates: %8d selected from the begin day on, %6zu expiring in the interval, "
      "%7.3f s (%6.2f us per selected), peak RSS %7.1f MiB (%6.1f MiB before)\n",
      certificates, selected, found, seconds, selected ? seconds * 1e6 / selected : 0.0,
      StatusMiB("VmHWM:"), before);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one") return RunOne(std::atol(argv[2]));
  std::vector<std::string> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(argv[i]);
  if (sizes.empty()) sizes = {"10000", "100000", "1000000"};
  return terravbench::RunEachInChild(sizes);
}
