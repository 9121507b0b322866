// Login, main window, preview, printer set-up and the template editor with each of its menus as a
// user sees them: every caption is the window's own, as the window system shows it (under X, read
// back from the server), and with KAV_SCREENSHOT_DIR set a picture of each window is saved there.
// ctest runs this offscreen and, when xvfb-run and xprop are there, once more under a virtual X
// server (scripts/screenshots.sh).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "KavDatePicker.h"
#include "KavRichEdit.h"
#include "MasodikRowBuilder.h"
#include "ModalDriver.h"
#include "QtApp.h"
#include "QtText.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TfraElso.h"
#include "TfrmEditor.h"
#include "TfrmKavPreview.h"
#include "TfrmMain.h"
#include "TqlLoginDialog.h"

namespace {

using terravtest::ModalDriver;
using terravtest::TerravDb;

using kavreport::testing::U;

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

// Saves a picture of the window when KAV_SCREENSHOT_DIR names a directory, with the pop-up
// windows (open menus) drawn where they stand over it.
void Snap(QWidget* window, const QString& name, const std::vector<QWidget*>& popups = {}) {
  const QString dir = qEnvironmentVariable("KAV_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(100);
  QPixmap picture = window->grab();
  QPainter painter(&picture);
  for (QWidget* popup : popups)
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                       popup->grab());
  painter.end();
  EXPECT_TRUE(picture.save(dir + "/" + name + ".png")) << name.toStdString();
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

// The editor opens maximised with the page centred on the desk, its tool bars show icons, and
// each of its menus and sub-menus opens with Hungarian captions.
TEST(TerravScreens, TheEditorOpensMaximisedWithItsPageCentredAndEveryMenu) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TerravDb db;
  db.Open();
  TfrmEditor editor;
  editor.SetDatabase(db.Registry()["appright"]);
  editor.SetFields(MasodikRowBuilder::FieldNames());
  ASSERT_TRUE(editor.OpenTemplate(1));
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  QTest::qWait(200);
  EXPECT_TRUE(editor.isMaximized());
  EXPECT_GE(editor.width(), editor.screen()->availableGeometry().width() - 20);
  EXPECT_EQ(ShownCaption(&editor), U("Dokumentum szerkesztő"));
  // The page lies centred on the desk with grey on both sides, where the screen is wide enough
  // for it (the virtual X server's is; the offscreen one is narrower than A4).
  const QRect page = editor.rvEdit->geometry();
  const int desk = editor.Desk->viewport()->width();
  if (page.width() < desk) {
    EXPECT_GT(page.left(), 0);
    EXPECT_LE(std::abs(page.left() - (desk - page.right() - 1)), 2) << page.left() << " " << desk;
  }
  for (QToolBar* bar : {editor.ToolBar1, editor.ToolBar2, editor.ToolBar3}) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator() || qobject_cast<QWidgetAction*>(action)) continue;
      EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
      EXPECT_FALSE(action->toolTip().isEmpty()) << action->text().toStdString();
    }
  }
  Snap(&editor, "6-editor");

  // The caret in a table with two cells selected, so that the table commands show enabled.
  editor.rvEdit->moveCursor(QTextCursor::End);
  editor.rvEdit->InsertTable(2, 3);
  editor.rvEdit->moveCursor(QTextCursor::NextCell, QTextCursor::KeepAnchor);
  int shot = 0;
  for (QAction* top : editor.menuBar()->actions()) {
    QMenu* menu = top->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(editor.menuBar()->mapToGlobal(editor.menuBar()->actionGeometry(top).bottomLeft()));
    QTest::qWait(50);
    ASSERT_TRUE(menu->isVisible()) << top->text().toStdString();
    Snap(&editor, QString("7-menu-%1").arg(++shot, 2, 10, QChar('0')), {menu});
    for (QAction* item : menu->actions()) {
      if (!item->menu()) continue;
      QMenu* sub = item->menu();
      sub->popup(menu->mapToGlobal(menu->actionGeometry(item).topRight()));
      QTest::qWait(50);
      Snap(&editor, QString("7-menu-%1").arg(++shot, 2, 10, QChar('0')), {menu, sub});
      sub->hide();
    }
    menu->hide();
  }
  editor.PopupMenu1->popup(editor.rvEdit->mapToGlobal(QPoint(100, 100)));
  QTest::qWait(50);
  Snap(&editor, "8-popup", {editor.PopupMenu1});
  editor.PopupMenu1->hide();

  // An A3 landscape page is wider than the screen: it scrolls on the desk.
  kavrich::PageLayout a3;
  a3.paperWidthMm = 420;
  a3.paperHeightMm = 297;
  a3.landscape = true;
  const int width = editor.width();
  editor.rvEdit->SetPageLayout(a3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor.Desk->horizontalScrollBar()->maximum() > 0; }));
  EXPECT_LE(editor.width(), width);
  Snap(&editor, "9-editor-a3");
  editor.hide();
}

}  // namespace
