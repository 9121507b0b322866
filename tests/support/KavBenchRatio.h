// What the benchmarks share: a console reporter that pairs the two sides of each case by name and
// prints their times, their ratio and each side's growth between the case's two sizes at the end,
// and the process's resident memory figures.
//
// On a machine others load, run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true: the repetitions of all cases are then run in a
// shuffled order and the summary takes each case's median.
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
// time (on a busy machine the wall-clock time also counts waiting for a processor). A case whose
// last argument takes two values (its two sizes) also gets each side's growth from the smaller
// to the larger size, beside the growth of the size itself.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string first, std::string second)
      : first_(std::move(first)), second_(std::move(second)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // With repetitions the median stands for the case; a single run stands for itself.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      std::string name = r.run_name.str();
      const size_t fixed = name.find("/iterations:");
      if (fixed != std::string::npos) name.erase(fixed);
      const size_t repeats = name.find("/repeats:");
      if (repeats != std::string::npos) name.erase(repeats);
      for (const std::string* side : {&first_, &second_}) {
        const size_t at = name.find(*side);
        if (at == std::string::npos) continue;
        const std::string key = name.substr(0, at) + name.substr(at + side->size());
        Times& slot = (side == &first_ ? a_ : b_)[key];
        if (median || !slot.median)
          slot = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), median};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %12s %12s %8s %8s\n", "case (ms)", Label(first_).c_str(),
                Label(second_).c_str(), "ratio", "cpu");
    for (auto& [key, a] : a_) {
      if (!b_.count(key)) continue;
      const Times b = b_[key];
      std::printf("%-36s %12.3f %12.3f %8.2f %8.2f\n", key.c_str(), a.real, b.real, a.real / b.real,
                  a.cpu / b.cpu);
    }
    PrintGrowth();
  }

 private:
  struct Times {
    double real = 0, cpu = 0;
    bool median = false;
  };

  // "_Engine" -> "engine"
  static std::string Label(const std::string& side) {
    std::string out;
    for (char c : side)
      if (c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
  }

  // The case's name without its last argument, and that argument; false when it has none.
  static bool SplitSize(const std::string& key, std::string* base, double* size) {
    const size_t slash = key.rfind('/');
    if (slash == std::string::npos) return false;
    char* end = nullptr;
    const std::string arg = key.substr(slash + 1);
    *size = std::strtod(arg.c_str(), &end);
    if (arg.empty() || *end != '\0') return false;
    *base = key.substr(0, slash);
    return true;
  }

  void PrintGrowth() {
    // base -> (size -> key), over the cases both sides ran.
    std::map<std::string, std::map<double, std::string>> sizes;
    for (const auto& [key, a] : a_) {
      std::string base;
      double size = 0;
      if (b_.count(key) && SplitSize(key, &base, &size)) sizes[base][size] = key;
    }
    bool header = false;
    for (const auto& [base, bySize] : sizes) {
      if (bySize.size() != 2) continue;
      if (!header) {
        std::printf("\n%-36s %12s %12s %12s\n", "growth, smaller to larger size", "size",
                    Label(first_).c_str(), Label(second_).c_str());
        header = true;
      }
      const auto& [small, smallKey] = *bySize.begin();
      const auto& [large, largeKey] = *bySize.rbegin();
      std::printf("%-36s %11.2fx %11.2fx %11.2fx\n", base.c_str(), large / small,
                  a_[largeKey].real / a_[smallKey].real, b_[largeKey].real / b_[smallKey].real);
    }
  }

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
