/*
 * Tests cp1250 conversion at the Qt boundary in both directions. It also checks that the Hungarian
 * catalogue is installed for Qt's own dialog texts.
 */
#include "QtText.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include "QtApp.h"
#include "QtTranslation.h"

namespace {

TEST(QtText, HungarianTextCrossesTheQtEdgeBothWays) {
  const std::string cp1250 = "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p";
  const QString text = Cp1250ToQString(cp1250);
  EXPECT_EQ(text, QString::fromUtf8("Árvíztűrő tükörfúrógép"));
  EXPECT_EQ(QStringToCp1250(text), cp1250);
  // A character that cp1250 cannot hold becomes '?'.
  EXPECT_EQ(QStringToCp1250(QString::fromUtf8("a日z")), "a?z");
  // The string_view length is used, so an embedded NUL is kept and the result has 3 characters.
  EXPECT_EQ(Cp1250ToQString(std::string_view("a\0b", 3)).size(), 3);
}

TEST(QtTranslation, QtDialogTextsTurnHungarian) {
  kavreport::testing::EnsureApp();
  ASSERT_TRUE(kavreport::InstallQtHungarian(*QCoreApplication::instance()));
  // The button box's Cancel text comes from Qt's own catalogue.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Mégse"));
}

}  // namespace
