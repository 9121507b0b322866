// The green-card query offscreen, as a user drives it: log in, open "ZK érvényes", list the
// cards expiring in the default interval of the demo database, print the list to PDF and read it
// back; and the panel's set-up failing half way.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "KavDatePicker.h"
#include "KavToolBar.h"

#include "ModalDriver.h"
#include "PdfText.h"
#include "QtApp.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TerravFixture.h"
#include "TfraMasodik.h"
#include "TfrmDocSelector.h"
#include "TfrmEditor.h"
#include "TfrmKavPreview.h"
#include "TfrmMain.h"
#include "TfrmMasodikPrint.h"
#include "TqlLoginDialog.h"

namespace {

using terravtest::ModalDriver;
using terravtest::TerravDb;
using terravtest::ThenLogIn;

using kavreport::testing::U;

using GreenCardFlow = terravtest::TerravFixture;

TEST_F(GreenCardFlow, ListTheExpiringCardsAndPrintTheListToPdf) {
  ASSERT_NO_FATAL_FAILURE(OpenMain());
  TfrmMain& main = *main_;
  main.aZKLejar->trigger();
  EXPECT_EQ(main.CurrentFrame(), fraMasodik);
  TfraMasodik& panel = *fraMasodik;
  const QDate today = QDate::currentDate();
  EXPECT_EQ(panel.dtmBegin->date(), today.addDays(14));
  EXPECT_EQ(panel.dtmEnd->date(), today.addDays(28));
  EXPECT_EQ(panel.eCeg->text(), U("Zöldút Autószerviz és Vizsgaállomás Kft."));
  EXPECT_EQ(panel.eUtca->text(), U("Bem tér"));
  EXPECT_EQ(panel.eSzam->text(), "5.");
  EXPECT_TRUE(panel.aStart->isEnabled());
  EXPECT_TRUE(panel.aDocEdit->isEnabled());
  EXPECT_FALSE(panel.aPrintList->isEnabled());  // nothing found yet
  EXPECT_FALSE(panel.aPrintDoc->isEnabled());

  // A begin after the end disables the query; equal days are an interval.
  panel.dtmBegin->setDate(today.addDays(29));
  EXPECT_FALSE(panel.aStart->isEnabled());
  panel.dtmBegin->setDate(today.addDays(28));
  EXPECT_TRUE(panel.aStart->isEnabled());
  panel.dtmBegin->setDate(today.addDays(14));

  int highest = 0;
  QObject::connect(main.pbar, &QProgressBar::valueChanged,
                   [&](int value) { highest = std::max(highest, value); });
  panel.aStart->trigger();
  EXPECT_EQ(main.pbar->value(), 0);
  const int found = static_cast<int>(panel.Customers().size());
  EXPECT_GE(found, 6);  // the demo's fixed cards in the interval, and what else expires there
  EXPECT_EQ(highest, found);
  EXPECT_TRUE(panel.aPrintList->isEnabled());
  EXPECT_TRUE(panel.aPrintDoc->isEnabled());

  const QString pdf = kavreport::testing::TestDir() + "/list.pdf";
  driver_.Then([&](QWidget* w) {
    auto* preview = qobject_cast<TfrmKavPreview*>(w);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(frmMasodikPrint, nullptr);
    EXPECT_EQ(frmMasodikPrint->cds.Count(), found);
    preview->Printer().setOutputFormat(QPrinter::PdfFormat);
    preview->Printer().setOutputFileName(pdf);
    preview->aPrint->trigger();
  });
  panel.aPrintList->trigger();
  EXPECT_TRUE(driver_.AllHandled());
  for (const auto& seen : driver_.SeenWindows())
    EXPECT_FALSE(seen.unexpected) << seen.title.toStdString();

  const QString text = kavreport::testing::PdfText(pdf);
  EXPECT_TRUE(text.contains(U("Lejáró zöldkártyák listája")));
  const QString interval = QString::fromStdString(kavreport::FormatDate(today.addDays(14))) +
                           " - " +
                           QString::fromStdString(kavreport::FormatDate(today.addDays(28))) +
                           U(" tartó intervallumban:");
  EXPECT_TRUE(text.contains(interval)) << text.toStdString();
  for (const char* header : {"Ügyfél neve", "Ügyfél címe", "Rendszám", "ZK lejár"})
    EXPECT_TRUE(text.contains(U(header))) << header;
  // Odd plates as split; the card a day after the end is not listed.
  for (const char* plate : {"KAVICS-", "AB--123", "-1ABC23", "ZSU-123", "XYZ-987", "END-280"})
    EXPECT_TRUE(text.contains(plate)) << plate;
  EXPECT_FALSE(text.contains("KES-029"));
  // A client with two cards is listed twice, the earlier expiry first; names in byte order put
  // the accented initials after the rest.
  const int kavics = text.indexOf("KAVICS-");
  const int ab = text.indexOf("AB--123");
  EXPECT_LT(kavics, ab);
  EXPECT_EQ(text.count(U("Ábrahám Ödön")), 2);
  EXPECT_LT(text.indexOf(U("Zala Ödönné")), text.indexOf(U("Ábrahám Ödön")));
  EXPECT_TRUE(text.contains(U("Készült a Quenor Környezetvédelmi lekérdező programjával")));

  // An interval without a card: nothing to print, no letters.
  panel.dtmBegin->setDate(QDate(2099, 1, 1));
  panel.dtmEnd->setDate(QDate(2099, 1, 2));
  panel.aStart->trigger();
  EXPECT_TRUE(panel.Customers().empty());
  EXPECT_FALSE(panel.aPrintList->isEnabled());
  EXPECT_FALSE(panel.aPrintDoc->isEnabled());
}

// At the main window's own size the panel shows its four buttons whole, none behind another or
// an overflow arrow, "Szerkesztés" on a row of its own; the company and date fields show whole.
TEST_F(GreenCardFlow, TheFourButtonsShowWholeAtTheMainWindowsSize) {
  ASSERT_NO_FATAL_FAILURE(OpenMain());
  TfrmMain& main = *main_;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.aZKLejar->trigger();
  TfraMasodik& panel = *fraMasodik;
  const QRect window = main.rect();
  auto shownWhole = [&](QWidget* w) {
    const QRect at(w->mapTo(&main, QPoint(0, 0)), w->size());
    return w->isVisible() && window.contains(at) && at.width() >= w->minimumSizeHint().width() &&
           at.height() >= w->minimumSizeHint().height();
  };
  std::vector<QRect> placed;
  for (QAction* action : {panel.aStart, panel.aPrintList, panel.aPrintDoc, panel.aDocEdit}) {
    QToolButton* button = panel.ToolBar1->ButtonFor(action);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(shownWhole(button) && button->width() >= button->sizeHint().width())
        << action->text().toStdString();
    const QRect at(button->mapTo(&main, QPoint(0, 0)), button->size());
    for (const QRect& other : placed)
      EXPECT_FALSE(at.intersects(other)) << action->text().toStdString();
    placed.push_back(at);
  }
  EXPECT_GE(placed[3].top(), placed[0].bottom());  // "Szerkesztés" below the first row
  for (QWidget* field :
       std::initializer_list<QWidget*>{panel.eCeg, panel.eIrszam, panel.eVaros, panel.eUtca,
                                       panel.eSzam, panel.dtmBegin, panel.dtmEnd})
    EXPECT_TRUE(shownWhole(field)) << field->metaObject()->className();
  // Usable: the editor button opens the editor.
  driver_.Then([](QWidget* w) {
    EXPECT_NE(qobject_cast<TfrmEditor*>(w), nullptr);
    w->close();
  });
  QTest::mouseClick(panel.ToolBar1->ButtonFor(panel.aDocEdit), Qt::LeftButton);
  EXPECT_TRUE(driver_.AllHandled());
}

// "Levelek nyomtatása": the editor opens in merge mode and offers the templates at once; the
// demo template merged with every client found gives one letter per client, printed to PDF one
// client per page with no marker left; the company edits as the user left them reach the letters.
TEST_F(GreenCardFlow, MergeTheLettersOfTheExpiringCardsAndPrintThem) {
  ASSERT_NO_FATAL_FAILURE(OpenMain());
  TfrmMain& main = *main_;
  main.aZKLejar->trigger();
  TfraMasodik& panel = *fraMasodik;
  panel.aStart->trigger();
  const size_t found = panel.Customers().size();
  ASSERT_GE(found, 6u);
  panel.eSzam->setText("7/A");

  const QString pdf = kavreport::testing::TestDir() + "/letters.pdf";
  size_t letters = 0;
  driver_.Then([&](QWidget* w) {
    auto* editor = qobject_cast<TfrmEditor*>(w);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor, frmEditor);
    // The chooser comes up by itself; the next handler picks the template.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->State() == TfrmEditor::DocState::kStored; }, 20000));
    driver_.Then([](QWidget* box) {
      static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();  // no filter
    });
    editor->aComplete->trigger();
    letters = editor->Letters().size();
    editor->Printer().setOutputFormat(QPrinter::PdfFormat);
    editor->Printer().setOutputFileName(pdf);
    editor->aQuickPrint->trigger();
    editor->aForward->trigger();
  });
  driver_.Then([](QWidget* w) {
    auto* chooser = qobject_cast<TfrmDocSelector*>(w);
    ASSERT_NE(chooser, nullptr);
    chooser->lbDocs->setCurrentRow(0);
    chooser->bOpen->click();
  });
  panel.aPrintDoc->trigger();
  EXPECT_EQ(frmEditor, nullptr);
  EXPECT_TRUE(driver_.AllHandled());
  for (const auto& seen : driver_.SeenWindows())
    EXPECT_FALSE(seen.unexpected) << seen.title.toStdString();
  EXPECT_EQ(letters, found);
  ASSERT_EQ(kavreport::testing::PdfInfo(pdf, "Pages"), QString::number(found));
  const QString all = kavreport::testing::PdfText(pdf);
  EXPECT_FALSE(all.contains("<<"));
  EXPECT_EQ(all.count(U("Bem tér 7/A")), static_cast<int>(found));
  // The client with two cards gets two letters, one per plate.
  int abrahamPages = 0;
  for (int page = 1; page <= static_cast<int>(found); ++page) {
    const QString text = kavreport::testing::PdfText(pdf, page, page);
    if (text.contains(U("Ábrahám Ödön"))) {
      ++abrahamPages;
      EXPECT_TRUE(text.contains("KAVICS-") != text.contains("AB--123")) << text.toStdString();
    }
  }
  EXPECT_EQ(abrahamPages, 2);
}

// The definitions with "gj_aktiv" no key: setting the panel's last index fails after all three
// copies were bound. The standard error box says so, and the panel's actions stay disabled.
TEST(GreenCardStart, APanelThatCouldNotBeSetUpKeepsItsActionsDisabled) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  const std::filesystem::path schema = terravtest::TestPath("schema");
  for (const char* name : {"sysdb.tsd", "zkknaplo.tsd", "zkkalap.tsd", "appright.tsd"})
    std::filesystem::copy_file(terravtest::SchemaDir() / name, schema / name);
  {
    std::ifstream in(schema / "zkknaplo.tsd");
    std::stringstream text;
    text << in.rdbuf();
    std::string definition = text.str();
    const std::string key = "field gj_aktiv  c 1   key";
    const size_t at = definition.find(key);
    ASSERT_NE(at, std::string::npos);
    definition.replace(at, key.size(), "field gj_aktiv  c 1");
    std::ofstream(schema / "zkknaplo.tsd") << definition;
  }
  TerravDb db(40, schema);
  TqlLoginDialog dialog;
  TTqlLogin::SetPrompt(&dialog);
  ModalDriver driver;
  ThenLogIn(driver);
  driver.ThenAccept();  // the standard error box
  {
    TfrmMain main;
    TTqlLogin::SetPrompt(nullptr);
    ASSERT_EQ(driver.SeenWindows().size(), 2u);
    const auto& box = driver.SeenWindows()[1];
    EXPECT_EQ(box.title, U("Hiba történt!"));
    EXPECT_TRUE(box.text.contains("gj_aktiv", Qt::CaseInsensitive)) << box.text.toStdString();
    ASSERT_NE(fraMasodik, nullptr);
    EXPECT_FALSE(fraMasodik->IsBound());
    EXPECT_FALSE(fraMasodik->aStart->isEnabled());
    EXPECT_FALSE(fraMasodik->aDocEdit->isEnabled());
    fraMasodik->aStart->trigger();  // does nothing
    EXPECT_TRUE(fraMasodik->Customers().empty());
    EXPECT_EQ(driver.SeenWindows().size(), 2u);
  }
}

}  // namespace
