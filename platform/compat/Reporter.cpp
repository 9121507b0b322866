/*
 * Report calls one atomic function pointer that any thread may swap; by default the caption and
 * text become one UTF-8 line on standard error.
 */
#include "Reporter.h"

#include <atomic>
#include <cstdio>

#include "Cp1250.h"

namespace kav {
namespace {

void ReportToStderr(const std::string& caption, const std::string& text) {
  std::string line = Cp1250ToUtf8(caption) + ": " + Cp1250ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::atomic<ReportFn> gReporter{&ReportToStderr};

}  // namespace

void SetReporter(ReportFn fn) { gReporter.store(fn != nullptr ? fn : &ReportToStderr); }

void Report(const std::string& caption, const std::string& text) {
  gReporter.load()(caption, text);
}

}  // namespace kav
