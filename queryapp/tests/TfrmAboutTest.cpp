#include <gtest/gtest.h>

#include <QLabel>

#include "QtApp.h"
#include "TfrmAbout.h"

namespace {

// The test program carries the version table the build embeds (see CMakeLists.txt).
TEST(TfrmAbout, ShowsTheVersionEmbeddedAtBuildTime) {
  kavreport::testing::EnsureApp();
  TfrmAbout about;
  EXPECT_EQ(about.Label3->text(), QStringLiteral("2.5.0.7"));
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("Környezetvédelmi lekérdezések"));
}

}  // namespace
