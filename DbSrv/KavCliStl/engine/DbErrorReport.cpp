#include "DbErrorReport.h"

#include <atomic>

#include "Cp1250.h"
#include "Reporter.h"

namespace {

// The standard error box formats into 512 characters; longer texts are cut, never overflowed.
constexpr size_t kMaxErrorText = 511;

void ReportToHook(const KavExceptBase& error) {
  kav::Report(kav::Utf8ToCp1250("Hiba történt!"), DbStandardErrorText(error));
}

std::atomic<DbErrorReportFn> gErrorReport{&ReportToHook};

}  // namespace

void SetDbErrorReporter(DbErrorReportFn fn) {
  gErrorReport.store(fn != nullptr ? fn : &ReportToHook);
}

void DbReportError(const KavExceptBase& error) {
  try {
    gErrorReport.load()(error);
  } catch (...) {
    // A report that fails must not turn a handled error into a new one.
  }
}

std::string DbStandardErrorText(const KavExceptBase& error) {
  static const std::string kPosFormat = kav::Utf8ToCp1250("Modul:\t%s\nEljárás:\t%s\nSor:\t%d");
  static const std::string kMiddle = kav::Utf8ToCp1250(
      "\n-------------------------------------------------\nKiegészítő információk:\nHibakód:\t");
  std::string text = error.what();
  text += kMiddle;
  text += std::to_string(error.GetCode());
  text += "\n";
  text += error.PosAsString(kPosFormat.c_str());
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  return text;
}
