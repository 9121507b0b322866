// What the benchmarks share: a console reporter that pairs the two sides of each case by name and
// prints their times and ratio at the end, and the process's resident memory figures.
#pragma once
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavbench {

// Pairs "BM_Case<first>/args" with "BM_Case<second>/args" (a fixed iteration count does not
// split a pair) and prints first/second per case after the runs, by wall-clock time and by CPU
// time (on a busy machine the wall-clock time also counts waiting for a processor).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string first, std::string second)
      : first_(std::move(first)), second_(std::move(second)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      const size_t fixed = name.find("/iterations:");
      if (fixed != std::string::npos) name.erase(fixed);
      for (const std::string* side : {&first_, &second_}) {
        const size_t at = name.find(*side);
        if (at == std::string::npos) continue;
        const std::string key = name.substr(0, at) + name.substr(at + side->size());
        (side == &first_ ? a_ : b_)[key] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-32s %12s %12s %8s %8s\n", "case (ms)", Label(first_).c_str(),
                Label(second_).c_str(), "ratio", "cpu");
    for (auto& [key, a] : a_) {
      if (!b_.count(key)) continue;
      const Times b = b_[key];
      std::printf("%-32s %12.3f %12.3f %8.2f %8.2f\n", key.c_str(), a.real, b.real, a.real / b.real,
                  a.cpu / b.cpu);
    }
  }

 private:
  // "_Engine" -> "engine"
  static std::string Label(const std::string& side) {
    std::string out;
    for (char c : side)
      if (c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
  }

  struct Times {
    double real = 0, cpu = 0;
  };
  std::string first_, second_;
  std::map<std::string, Times> a_, b_;
};

// A "Vm...:" figure of /proc/self/status in KiB, -1 when absent.
inline long ResidentKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

}  // namespace kavbench
