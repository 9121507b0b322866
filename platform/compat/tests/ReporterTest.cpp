/*
 * Tests that Report by default writes "caption: text" and a newline to standard error, with the
 * text's single bytes turned into UTF-8, while a reporter set with SetReporter gets the unchanged
 * bytes instead, and setting null brings the default back.
 */
#include "Reporter.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

// The last caption and text that Record received, joined by a bar.
std::string gSeen;

void Record(const std::string& caption, const std::string& text) { gSeen = caption + "|" + text; }

TEST(Reporter, DefaultPrintsUtf8ToStandardError) {
  ::testing::internal::CaptureStderr();
  Report("Figyelem!", "Kritikus programhiba t\xF6rt\xE9nt! 100%");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Figyelem!: Kritikus programhiba történt! 100%\n");
}

TEST(Reporter, InstalledReporterGetsTheBytesAndNullRestoresTheDefault) {
  SetReporter(&Record);
  ::testing::internal::CaptureStderr();
  Report("C\xE9m", "sz\xF6veg");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gSeen, "C\xE9m|sz\xF6veg");

  SetReporter(nullptr);
  ::testing::internal::CaptureStderr();
  Report("a", "b");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a: b\n");
}

}  // namespace
}  // namespace kav
