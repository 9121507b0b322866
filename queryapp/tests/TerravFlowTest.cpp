// The program's road offscreen: start-up, the login dialog, the register query, the preview and
// printing to PDF; and start-up with a cancelled login, a wrong password, no rights database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "KavDatePicker.h"

#include "Cp1250.h"
#include "ElsoRowBuilder.h"
#include "KavServiceDamage.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "QtApp.h"
#include "Registry.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TerravFixture.h"
#include "TfraElso.h"
#include "TfraMasodik.h"
#include "TfrmAbout.h"
#include "TfrmElsoPrint.h"
#include "TfrmKavPreview.h"
#include "TfrmMain.h"
#include "TqlLoginDialog.h"

namespace {

using terravtest::Id;
using terravtest::kModeA;
using terravtest::ModalDriver;
using terravtest::TerravDb;

using kavreport::testing::U;

class TerravFlow : public terravtest::TerravFixture {
 protected:
  void QueueLogIn() override { LogInAs("demo", "titok"); }

  // Types into the login dialog as a user would, then presses OK. A dialog shown again keeps
  // what was typed before; the typing replaces it.
  void LogInAs(const char* user, const char* password, bool first = true) {
    driver_.Then([=](QWidget* w) {
      auto* d = qobject_cast<TqlLoginDialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->cbDatabase->currentText(), "VIMORKA");
      EXPECT_EQ(d->bOk->isEnabled(), !first);
      d->eUser->selectAll();
      QTest::keyClicks(d->eUser, user);
      d->ePassword->selectAll();
      QTest::keyClicks(d->ePassword, password);
      EXPECT_EQ(d->eUser->text(), QString::fromLatin1(user).toUpper());
      EXPECT_TRUE(d->bOk->isEnabled());
      d->bOk->click();
    });
  }
  // The standard error box, the window seen after the login dialog: its title and the line of
  // its code checked; its text (empty when no such box was seen).
  QString StandardErrorBox(int code) {
    const auto& seen = driver_.SeenWindows();
    EXPECT_EQ(seen.size(), 2u);
    if (seen.size() < 2) return {};
    EXPECT_EQ(seen[1].title, U("Hiba történt!"));
    EXPECT_TRUE(seen[1].text.contains(U("Hibakód:\t") + QString::number(code) + "\n"))
        << seen[1].text.toStdString();
    return seen[1].text;
  }
  void Cancel() {
    driver_.Then([](QWidget* w) {
      auto* d = qobject_cast<TqlLoginDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->bCancel->click();
    });
  }
};

TEST_F(TerravFlow, StartLogInRunTheRegisterQueryAndPrintThePreviewToPdf) {
  ASSERT_NO_FATAL_FAILURE(
      AddCertificates({{900001, 20900301, kModeA, "AAA-001"}, {900002, 20900320, 1, "OTHER-02"}}));
  db_.AddMeasurement(910001, 900001, kMtipBase, 1, 0, "1.5");
  db_.AddMeasurement(910002, 900001, kMtipRaised, 1, 0, "0.3");

  ASSERT_NO_FATAL_FAILURE(OpenMain());
  TfrmMain& main = *main_;
  EXPECT_TRUE(main.Login().IsConnected());
  EXPECT_TRUE(main.aEKH5_9->isEnabled());
  EXPECT_TRUE(main.Rights().IsLoaded());
  EXPECT_EQ(main.CurrentFrame(), fraElso);
  EXPECT_EQ(fraElso->dtmEnd->date(), QDate::currentDate().addDays(30));

  fraElso->dtmBegin->setDate(QDate(2090, 3, 1));
  fraElso->dtmEnd->setDate(QDate(2090, 3, 31));
  const int mode = fraElso->cbHasznalat->findText("Teszt A");
  ASSERT_GE(mode, 0);
  fraElso->cbHasznalat->setCurrentIndex(mode);
  ASSERT_TRUE(fraElso->aStart->isEnabled());

  // "ZK érvényes" shows the green-card panel and "5/2002.9" the register again, its inputs kept;
  // the about box shows the version.
  main.aZKLejar->trigger();
  ASSERT_NE(fraMasodik, nullptr);
  EXPECT_EQ(main.CurrentFrame(), fraMasodik);
  EXPECT_TRUE(fraElso->isHidden());
  main.aEKH5_9->trigger();
  EXPECT_EQ(main.CurrentFrame(), fraElso);
  EXPECT_EQ(fraElso->cbHasznalat->currentText(), "Teszt A");
  TfrmAbout about(&main);
  frmAbout = &about;
  QString version;
  driver_.Then([&](QWidget* w) {
    ASSERT_EQ(w, &about);
    version = about.Label3->text();
    about.bClose->click();
  });
  main.aNevjegy->trigger();
  frmAbout = nullptr;
  EXPECT_EQ(version, "2.5.0.7");

  const QString pdf = kavreport::testing::TestDir() + "/register.pdf";
  int highest = 0;  // the progress bar steps once per certificate read
  QObject::connect(main.pbar, &QProgressBar::valueChanged,
                   [&](int value) { highest = std::max(highest, value); });
  int maximum = -1;
  driver_.Then([&](QWidget* w) {
    auto* preview = qobject_cast<TfrmKavPreview*>(w);
    ASSERT_NE(preview, nullptr);
    maximum = main.pbar->maximum();
    preview->Printer().setOutputFormat(QPrinter::PdfFormat);
    preview->Printer().setOutputFileName(pdf);
    preview->aPrint->trigger();
  });
  fraElso->aStart->trigger();

  EXPECT_TRUE(driver_.AllHandled());
  for (const auto& seen : driver_.SeenWindows())
    EXPECT_FALSE(seen.unexpected) << seen.title.toStdString();
  EXPECT_EQ(maximum, 2);  // both certificates from the begin day on were read
  EXPECT_EQ(highest, 2);
  EXPECT_EQ(main.pbar->value(), 0);
  const QString text = kavreport::testing::PdfText(pdf);
  EXPECT_TRUE(text.contains("AAA-001")) << text.toStdString();
  EXPECT_TRUE(text.contains("1.5/0.3")) << text.toStdString();
  EXPECT_TRUE(text.contains("Teszt A"));
  EXPECT_FALSE(text.contains("OTHER-02"));
}

// A certificate whose issue date names no day: a plain error box names it, no preview opens, and
// the program goes on.
TEST_F(TerravFlow, ABadDateInTheDataIsReportedAndTheProgramGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenPanel({.certificates = {{900001, 20900301, kModeA, "AAA-001"},
                                                      {900002, 20900345, kModeA, "BAD-002"}},
                                     .begin = QDate(2090, 3, 1),
                                     .end = QDate(2090, 4, 30),
                                     .mode = "Teszt A"}));
  driver_.ThenAccept();
  fraElso->aStart->trigger();
  ASSERT_EQ(driver_.SeenWindows().size(), 2u);
  const auto& box = driver_.SeenWindows()[1];
  EXPECT_EQ(box.title, U("Környezetvédelmi lekérdezések"));
  EXPECT_TRUE(box.text.contains(QString::fromStdString(Id(900002)))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("tan_kiallitas")) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("20900345")) << box.text.toStdString();

  // The next query, over an interval before the bad row, is previewed as usual.
  driver_.Then([](QWidget* w) {
    ASSERT_NE(qobject_cast<TfrmKavPreview*>(w), nullptr);
    static_cast<QDialog*>(w)->reject();
  });
  fraElso->dtmEnd->setDate(QDate(2090, 3, 2));
  fraElso->aStart->trigger();
  EXPECT_TRUE(driver_.AllHandled());
}

// With every mode asked for, a damaged date ends the whole action: one box, no further mode.
TEST_F(TerravFlow, ABadDateEndsAnAllModesRunWithOneBox) {
  ASSERT_NO_FATAL_FAILURE(OpenPanel({.certificates = {{900001, 20900345, 1, "BAD-001"}},
                                     .begin = QDate(2090, 3, 1),
                                     .end = QDate(2090, 4, 30),
                                     .addModeA = false}));
  ASSERT_GT(fraElso->cbHasznalat->count(), 1);
  fraElso->cbAll->click();
  driver_.ThenAccept();
  fraElso->aStart->trigger();
  ASSERT_EQ(driver_.SeenWindows().size(), 2u);  // the login and one box
  EXPECT_FALSE(driver_.SeenWindows()[1].unexpected);
  EXPECT_TRUE(driver_.SeenWindows()[1].text.contains("20900345"));
}

// With every mode asked for, each usage mode gets its own report and preview, one after the
// other, in the order of the modes' table; each reads every selected certificate.
TEST_F(TerravFlow, EveryUsageModeGetsItsOwnPreviewInTurn) {
  ASSERT_NO_FATAL_FAILURE(OpenPanel(
      {.certificates = {{900001, 20900301, 1, "ELSO-001"}, {900002, 20900302, kModeA, "TESZT-02"}},
       .begin = QDate(2090, 3, 1),
       .end = QDate(2090, 3, 1)}));
  EXPECT_FALSE(fraElso->aStart->isEnabled());  // begin and end on the same day
  fraElso->dtmEnd->setDate(QDate(2090, 3, 31));
  fraElso->cbAll->click();
  EXPECT_FALSE(fraElso->cbHasznalat->isEnabled());
  ASSERT_TRUE(fraElso->aStart->isEnabled());

  struct Report {
    std::string mode, firstPlate;
    int rows;
  };
  std::vector<Report> reports;
  for (int i = 0; i < 6; ++i) {
    driver_.Then([&reports](QWidget* w) {
      ASSERT_NE(qobject_cast<TfrmKavPreview*>(w), nullptr);
      ASSERT_NE(frmElsoPrint, nullptr);
      frmElsoPrint->cds.First();
      reports.push_back({frmElsoPrint->QuickRep1.FindItem("qrlHmod")->text,
                         frmElsoPrint->cds.AsText("RENDSZAM"), frmElsoPrint->cds.Count()});
      QTest::keyClick(w, Qt::Key_Escape);
    });
  }
  fraElso->aStart->trigger();
  EXPECT_TRUE(driver_.AllHandled());
  ASSERT_EQ(reports.size(), 6u);  // the demo's five modes and the test's own
  EXPECT_EQ(reports[0].firstPlate, "ELSO-001");
  EXPECT_EQ(reports[0].rows, 1);
  EXPECT_EQ(reports[5].mode, "Teszt A");
  EXPECT_EQ(reports[5].firstPlate, "TESZT-02");
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(reports[i].rows, 1) << reports[i].mode;  // the one numbered empty line
    EXPECT_EQ(reports[i].firstPlate, "") << reports[i].mode;
  }
}

// The usage modes in the order a Hungarian reader expects: accents and case do not push a name
// to the end, and "cs" and "zs" are letters of their own.
TEST_F(TerravFlow, UsageModesAreListedInHungarianOrder) {
  db_.Open();
  const char* names[] = {"zsák", "Zöld mód", "alma", "Csiga", "zebra", "Állami", "Cukor"};
  long id = 90;
  for (const char* name : names)
    db_.Add("ZKKNAPLO", "szolg_hasz", {{"szh_id", Id(id++)}, {"szh_nev", kav::Utf8ToCp1250(name)}});
  ASSERT_NO_FATAL_FAILURE(OpenMain());
  QStringList listed;
  for (int i = 0; i < fraElso->cbHasznalat->count(); ++i) {
    const QString text = fraElso->cbHasznalat->itemText(i);
    for (const char* name : names)
      if (text == U(name)) listed << text;
  }
  EXPECT_EQ(listed, (QStringList{U("Állami"), U("alma"), U("Cukor"), U("Csiga"), U("zebra"),
                                 U("Zöld mód"), U("zsák")}));
  EXPECT_EQ(fraElso->cbHasznalat->currentIndex(), -1);
}

// The proposed connection is not in the registry: nothing is preselected, and once the user
// confirms anyway the login's error (10039, naming the connection) is shown in the standard
// error box; the window opens without a login.
TEST_F(TerravFlow, AConnectionMissingFromTheRegistryIsReportedInTheStandardErrorBox) {
  kav::Registry().DeleteKey("HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA");
  driver_.Then([](QWidget* w) {
    auto* d = qobject_cast<TqlLoginDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cbDatabase->count(), 0);
    QTest::keyClicks(d->eUser, "demo");
    QTest::keyClicks(d->ePassword, "titok");
    d->bOk->click();
  });
  driver_.ThenAccept();
  TfrmMain main;
  const QString box = StandardErrorBox(10039);
  EXPECT_TRUE(box.contains("VIMORKA")) << box.toStdString();
  EXPECT_FALSE(main.Login().IsConnected());
  EXPECT_FALSE(main.aEKH5_9->isEnabled());
  EXPECT_EQ(fraElso, nullptr);
}

// A damaged page in the service's catalogue of tablespaces: the system tablespace cannot be opened,
// and the standard error box says the database is damaged (10065), not that it is closed.
TEST_F(TerravFlow, ADamagedCatalogueIsReportedAsDamagedInTheStandardErrorBox) {
  ASSERT_NO_FATAL_FAILURE(
      kavtest::ZeroFirstLeaf((db_.Dir() / "data" / "vimorka.kdb").string(), "kav\\_tablespace"));
  LogInAs("demo", "titok");
  driver_.ThenAccept();  // the standard error box
  TfrmMain main;
  const QString box = StandardErrorBox(10065);
  EXPECT_TRUE(box.startsWith(U("Az adatbázis megsérült, nem használható."))) << box.toStdString();
  EXPECT_FALSE(main.Login().IsConnected());
  EXPECT_EQ(fraElso, nullptr);
}

TEST_F(TerravFlow, CancelledLoginLeavesTheQueriesDisabled) {
  Cancel();
  TfrmMain main;
  EXPECT_FALSE(main.Login().IsConnected());
  EXPECT_FALSE(main.aEKH5_9->isEnabled());
  EXPECT_FALSE(main.aZKLejar->isEnabled());
  EXPECT_TRUE(main.aNevjegy->isEnabled());
  EXPECT_EQ(fraElso, nullptr);
  EXPECT_TRUE(driver_.AllHandled());
  EXPECT_EQ(driver_.SeenWindows().size(), 1u);
}

TEST_F(TerravFlow, WrongPasswordIsRefusedAndTheDialogComesBack) {
  LogInAs("demo", "rossz");
  driver_.ThenAccept();  // the refusal
  LogInAs("demo", "titok", false);
  TfrmMain main;
  EXPECT_TRUE(main.Login().IsConnected());
  ASSERT_EQ(driver_.SeenWindows().size(), 3u);
  EXPECT_EQ(driver_.SeenWindows()[1].title, U("Bejelentkezés"));
  EXPECT_EQ(driver_.SeenWindows()[1].text, U("Ismeretlen a felhasználónév vagy hibás a jelszó!"));
  EXPECT_NE(fraElso, nullptr);
}

TEST_F(TerravFlow, WithoutTheRightsDatabaseTheStandardErrorBoxNamesItAndNoPanelIsMade) {
  db_.Open();
  db_.Unlist("APPRIGHT");
  LogInAs("demo", "titok");
  driver_.ThenAccept();  // the standard error box
  TfrmMain main;
  const QString box = StandardErrorBox(2000);
  EXPECT_TRUE(box.contains("APPRIGHT")) << box.toStdString();
  EXPECT_TRUE(main.aEKH5_9->isEnabled());
  EXPECT_EQ(fraElso, nullptr);
  main.aEKH5_9->trigger();  // does nothing
  EXPECT_EQ(main.CurrentFrame(), nullptr);
}

// A rights database without its "userlink" table: the rights cannot be read.
TEST(TerravStart, DamagedRightsDatabaseShowsTheRightsMessageAndNoPanel) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  const std::filesystem::path schema = terravtest::TestPath("schema");
  for (const char* name : {"sysdb.tsd", "zkknaplo.tsd", "zkkalap.tsd", "appright.tsd"}) {
    std::filesystem::copy_file(terravtest::SchemaDir() / name, schema / name);
  }
  {
    std::ifstream in(schema / "appright.tsd");
    std::stringstream text;
    text << in.rdbuf();
    std::string definition = text.str();
    const size_t from = definition.find("table userlink");
    const size_t to = definition.find("table appsys");
    ASSERT_NE(from, std::string::npos);
    definition.erase(from, to - from);
    std::ofstream(schema / "appright.tsd") << definition;
  }
  TerravDb db(TerravDb::Empty{}, schema);
  TqlLoginDialog dialog;
  TTqlLogin::SetPrompt(&dialog);
  ModalDriver driver;
  terravtest::ThenLogIn(driver);
  driver.ThenAccept();
  {
    TfrmMain main;
    TTqlLogin::SetPrompt(nullptr);
    ASSERT_EQ(driver.SeenWindows().size(), 2u);
    EXPECT_EQ(driver.SeenWindows()[1].text,
              U("A jogosultsági rendszer megsérült!\nLépjen kapcsolatba a program készítőjével!"));
    EXPECT_EQ(driver.SeenWindows()[1].title, U("Környezetvédelmi lekérdezések"));
    EXPECT_TRUE(main.aEKH5_9->isEnabled());
    EXPECT_EQ(fraElso, nullptr);
  }
}

// A database with its tablespaces and no rows but the user: the register panel comes up with no
// usage mode; with every mode asked for, the query has nothing to run and nothing breaks.
TEST(TerravStart, EmptyDatabaseGivesAPanelWithNothingToQuery) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TerravDb db(TerravDb::Empty{}, terravtest::SchemaDir());
  TqlLoginDialog dialog;
  TTqlLogin::SetPrompt(&dialog);
  ModalDriver driver;
  terravtest::ThenLogIn(driver);
  TfrmMain main;
  TTqlLogin::SetPrompt(nullptr);
  ASSERT_NE(fraElso, nullptr);
  EXPECT_EQ(fraElso->cbHasznalat->count(), 0);
  EXPECT_FALSE(fraElso->aStart->isEnabled());
  fraElso->cbAll->click();
  EXPECT_TRUE(fraElso->aStart->isEnabled());
  fraElso->aStart->trigger();
  EXPECT_EQ(driver.SeenWindows().size(), 1u);  // the login only
}

}  // namespace
