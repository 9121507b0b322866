// Time and peak memory of building the register rows for one usage mode over demo databases of
// growing size, so that linear growth can be checked. Each size runs in a child process of its
// own, so its peak memory is its own:
//
//   terrav_bench [N ...]      (default 10000 100000)
//
// Each child makes `kavdb demo --certificates N` in a temporary directory, logs in, selects every
// certificate from 40 years back and builds the rows of the most common usage mode.
#include <unistd.h>

#include <QDate>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DbDescMap.h"
#include "ElsoRowBuilder.h"
#include "KaConn.h"
#include "KavDataSet.h"
#include "KavUtils.h"
#include "TfrmElsoPrint.h"
#include "TqlTable.h"
#include "TqlVUtil.h"

namespace {

using terravbench::StatusMiB;

int RunOne(long certificates) {
  const auto made = std::chrono::steady_clock::now();
  const std::filesystem::path dir = terravbench::MakeDemo("terrav_bench", certificates);
  if (dir.empty()) return 1;
  const double makeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();

  int rows = 0;
  int selected = 0;
  double seconds = 0;
  double before = 0;
  double after = 0;
  double cpuSeconds =
      0;  // on a busy machine the wall-clock time also counts waiting for a processor
  {
    TKaLogin login;
    DbDescMap registry;
    if (!terravbench::OpenDemo(login, registry)) return 1;
    DbDescription desc = registry["zkknaplo"];
    TqlTable cert(&desc, "tanusitvany");
    TqlTable meas(&desc, "meresi_eredmeny");
    TqlTable factory(&desc, "gyari_adat");
    meas.SetIndex("tan_mtip");
    factory.SetIndex("mee_adf");
    before = StatusMiB("VmRSS:");
    terravbench::ResetPeak();

    const QDate today = QDate::currentDate();
    const QDate begin = today.addYears(-40);
    const QDate end = today.addYears(40);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    cert["tan_kiallitas"] = static_cast<long>(TqlVUtil::DateToInt(begin));
    cert.SelectGe("tan_kiallitas", DbDescription::kStepBeforeFirst);
    selected = cert.Size();
    ElsoRowBuilder builder(cert, meas, factory);
    // The rows go where the panel puts them: into the report's row store.
    kavreport::KavDataSet cds = TfrmElsoPrint().cds;
    builder.Build(begin, end, "00000000000000000000001", nullptr,
                  [&](const ElsoRow& row) { ElsoRowBuilder::AppendRow(row, cds); });
    rows = cds.Count();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    after = StatusMiB("VmRSS:");  // the selected certificates and the report's rows, both held
  }
  std::printf(
      "%9ld certificates: %8d read, %7d rows of mode 1, %8.2f s (%7.1f us per certificate, "
      "%.2f s CPU), peak RSS %7.1f MiB (%7.1f MiB before, %7.1f MiB with the rows built); "
      "demo made in %.1f s\n",
      certificates, selected, rows, seconds, selected ? seconds * 1e6 / selected : 0.0, cpuSeconds,
      StatusMiB("VmHWM:"), before, after, makeSeconds);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one") return RunOne(std::atol(argv[2]));
  std::vector<std::string> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(argv[i]);
  if (sizes.empty()) sizes = {"10000", "100000"};
  return terravbench::RunEachInChild(sizes);
}
