// Login, main window, preview and printer set-up as a user sees them: every caption is the
// window's own, as the window system shows it (under X, read back from the server), and with
// KAV_SCREENSHOT_DIR set a picture of each window is saved there. ctest runs this offscreen and,
// when xvfb-run and xprop are there, once more under a virtual X server (scripts/screenshots.sh).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include "KavDatePicker.h"

#include "../../platform/report/tests/QtApp.h"
#include "ModalDriver.h"
#include "QtText.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TfraElso.h"
#include "TfrmKavPreview.h"
#include "TfrmMain.h"
#include "TqlLoginDialog.h"

namespace {

using terravtest::ModalDriver;
using terravtest::TerravDb;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The caption the window system shows for a window: under X the server's _NET_WM_NAME, elsewhere
// the title Qt holds.
QString ShownCaption(QWidget* window) {
  if (QGuiApplication::platformName() != "xcb") return window->windowTitle();
  QTest::qWait(50);  // let the window system take the title
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_WM_NAME"});
  if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
    ADD_FAILURE() << "xprop failed";
    return QString();
  }
  // _NET_WM_NAME(UTF8_STRING) = "caption"
  const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  const qsizetype quote = out.indexOf('"');
  return quote < 0 ? out : out.mid(quote + 1).chopped(1);
}

// Saves a picture of the window when KAV_SCREENSHOT_DIR names a directory.
void Snap(QWidget* window, const char* name) {
  const QString dir = qEnvironmentVariable("KAV_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(100);
  EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png")) << name;
}

TEST(TerravScreens, LoginMainWindowPreviewAndPrinterSetupShowTheirOwnCaptions) {
  kavreport::testing::EnsureApp();
  if (QGuiApplication::platformName() == "xcb") {
    ASSERT_FALSE(QStandardPaths::findExecutable("xprop").isEmpty());
  }
  InitTerrav(*qApp);
  TerravDb db;
  TqlLoginDialog dialog;
  TTqlLogin::SetPrompt(&dialog);
  ModalDriver driver;
  std::vector<std::pair<QString, QString>> captions;  // shown, expected

  driver.Then([&](QWidget* w) {
    auto* d = qobject_cast<TqlLoginDialog*>(w);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->eUser, "demo");
    QTest::keyClicks(d->ePassword, "titok");
    Snap(d, "1-login");
    captions.emplace_back(ShownCaption(d), U("Bejelentkezés"));
    d->bOk->click();
  });
  TfrmMain main;
  TTqlLogin::SetPrompt(nullptr);
  ASSERT_NE(fraElso, nullptr);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  fraElso->cbHasznalat->setCurrentIndex(0);
  Snap(&main, "2-main");
  captions.emplace_back(ShownCaption(&main), U("Környezetvédelmi lekérdező program"));

  fraElso->dtmBegin->setDate(QDate::currentDate().addDays(-400));
  fraElso->dtmEnd->setDate(QDate::currentDate().addDays(30));
  driver.Then([&](QWidget* w) {
    auto* preview = qobject_cast<TfrmKavPreview*>(w);
    ASSERT_NE(preview, nullptr);
    Snap(preview, "3-preview");
    captions.emplace_back(ShownCaption(preview), U("Nyomtatási kép"));
    driver.Then([&](QWidget* w) {
      auto* setup = qobject_cast<QPrintDialog*>(w);
      ASSERT_NE(setup, nullptr);
      for (QPushButton* b : setup->findChildren<QPushButton*>())
        if (b->text().contains(">>")) b->click();
      Snap(setup, "4-printer-setup");
      if (auto* tabs = setup->findChild<QTabWidget*>()) {
        tabs->setCurrentIndex(1);
        Snap(setup, "5-printer-setup-options");
      }
      captions.emplace_back(ShownCaption(setup), U("Nyomtatóbeállítás"));
      setup->reject();
    });
    preview->aPrintSetup->trigger();
    preview->reject();
  });
  fraElso->aStart->trigger();
  EXPECT_TRUE(driver.AllHandled());
  for (const auto& seen : driver.SeenWindows())
    EXPECT_FALSE(seen.unexpected) << seen.title.toStdString();
  ASSERT_EQ(captions.size(), 4u);
  for (const auto& [shown, expected] : captions)
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
}

}  // namespace
