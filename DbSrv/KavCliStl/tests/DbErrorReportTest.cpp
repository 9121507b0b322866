/*
 * Installs CaptureReport as the reporter so the caption and text that DbReportError produces for a
 * table error can be compared with the standard error box text, then checks that an oversized
 * message is cut to a fixed length.
 */
#include "DbErrorReport.h"

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "DbDescError.h"
#include "Reporter.h"

namespace {

// Filled by CaptureReport on each report, so only the last report's caption and text are held.
std::string gCaption, gText;
void CaptureReport(const std::string& caption, const std::string& text) {
  gCaption = caption;
  gText = text;
}

TEST(DbErrorReportTest, TheDefaultReportIsTheStandardErrorBoxText) {
  kav::SetReporter(&CaptureReport);
  DbReportError(
      DbDescError(kDbErrTable, KavErrPos("DbDesc", "DbDescription::Go", 12), StringVector("T")));
  // Removed right after the one call, so later tests do not write into these globals.
  kav::SetReporter(nullptr);
  // The captured strings are CP1250 and are converted to UTF-8 to compare with the literals.
  EXPECT_EQ(kav::Cp1250ToUtf8(gCaption), "Hiba történt!");
  EXPECT_EQ(kav::Cp1250ToUtf8(gText),
            "Tábla nem elérhető!\n (T)\n-------------------------------------------------\n"
            "Kiegészítő információk:\nHibakód:\t2002\n"
            "Modul:\tDbDesc\nEljárás:\tDbDescription::Go\nSor:\t12");

  // A long message is cut, never overflowed.
  DbDescError big(kDbErrTable, KavErrPos(), StringVector(std::string(2000, 'x')));
  // A 2000-byte argument still yields text of exactly 511 bytes.
  EXPECT_EQ(DbStandardErrorText(big).size(), 511u);
}

}  // namespace
