#include "TfrmKavPreview.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../platform/report/tests/PdfText.h"
#include "../../platform/report/tests/QtApp.h"
#include "KavPreviewPane.h"
#include "QtPrinterList.h"
#include "TfrmElsoPrint.h"

namespace {

using kavreport::testing::EnsureApp;
using kavreport::testing::PdfInfo;
using kavreport::testing::PdfText;
using kavreport::testing::TestDir;

class TfrmKavPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }  // before the fixture's printer and widgets

  void SetUp() override {
    kavreport::InstallQtPrinterList();
    pdf_ = TestDir() + "/preview.pdf";
    preview_.Printer().setOutputFormat(QPrinter::PdfFormat);
    preview_.Printer().setOutputFileName(pdf_);
  }

  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      form_.cds.Append();
      form_.cds.SetInteger("NUM", i);
      form_.cds.SetText("RENDSZAM", "ABC-" + std::to_string(100 + i));
    }
  }

  // Runs `steps` once the preview is on screen, inside its modal loop.
  template <class Steps>
  bool PreviewWith(Steps steps) {
    QTimer::singleShot(0, &preview_, [this, steps] {
      EXPECT_TRUE(preview_.isVisible());
      steps();
      if (preview_.isVisible()) preview_.reject();  // never leave the loop hanging
    });
    return preview_.Preview(form_.QuickRep1);
  }

  QString Status0() const { return preview_.StatusPanel0->text(); }
  QString Status1() const { return preview_.StatusPanel1->text(); }

  TfrmElsoPrint form_;
  TfrmKavPreview preview_;
  QString pdf_;
};

TEST_F(TfrmKavPreviewTest, PagesZoomsAndPrintsAllPagesThenCloses) {
  AddRows(50);  // three pages
  form_.QuickRep1.Settings().copies = 1;
  const bool printed = PreviewWith([this] {
    EXPECT_EQ(preview_.windowTitle(), QString::fromUtf8("Nyomtatási kép"));
    EXPECT_FALSE(preview_.aPageSetup->isVisible());
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 3"));
    EXPECT_FALSE(preview_.aPrev->isEnabled());
    EXPECT_TRUE(preview_.aNext->isEnabled());

    preview_.aNext->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 2"));
    EXPECT_TRUE(preview_.aPrev->isEnabled());
    preview_.aLast->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 3"));
    EXPECT_FALSE(preview_.aNext->isEnabled());
    EXPECT_EQ(preview_.QRPreview->Page(), 3);

    for (int i = 0; i < 4; ++i) preview_.aZoomOut->trigger();
    EXPECT_EQ(preview_.QRPreview->Zoom(), 18);
    EXPECT_FALSE(preview_.aZoomOut->isEnabled());
    preview_.aZoomIn->trigger();
    EXPECT_EQ(preview_.QRPreview->Zoom(), 27);
    EXPECT_TRUE(preview_.aZoomOut->isEnabled());

    preview_.aFirst->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    preview_.aPrint->trigger();  // all pages; closes the preview
    EXPECT_FALSE(preview_.isVisible());
  });
  EXPECT_TRUE(printed);
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "3");
  EXPECT_TRUE(PdfText(pdf_, 3, 3).contains("ABC-150"));
  // The report's own settings are as they were.
  EXPECT_EQ(form_.QuickRep1.Settings().firstPage, 0);
  EXPECT_EQ(form_.QuickRep1.Settings().lastPage, 0);
  EXPECT_EQ(form_.QuickRep1.Settings().copies, 1);
}

TEST_F(TfrmKavPreviewTest, EscClosesAOnePageReportWithoutPrinting) {
  form_.AddEmptyRowIfNone();
  const bool printed = PreviewWith([this] {
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 1"));
    EXPECT_FALSE(preview_.aPrev->isEnabled());
    EXPECT_FALSE(preview_.aNext->isEnabled());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&preview_, &esc);
    EXPECT_FALSE(preview_.isVisible());
  });
  EXPECT_FALSE(printed);
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_FALSE(form_.QuickRep1.IsPrepared());
}

TEST_F(TfrmKavPreviewTest, PrinterSetupDialogKeepsTheReportsCopiesAndPrintsToTheChosenFile) {
  AddRows(30);  // two pages
  form_.QuickRep1.Settings().copies = 1;
  const bool printed = PreviewWith([this] {
    QTimer::singleShot(0, &preview_, [] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
      EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
      dialog->printer()->setCopyCount(4);  // what the user types; the report's copies win
      dialog->accept();
    });
    preview_.aPrintSetup->trigger();
    EXPECT_EQ(preview_.Control().Working().copies, 1);
    EXPECT_TRUE(preview_.Control().Working().printToFile);
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 2"));
    preview_.aPrint->trigger();
  });
  EXPECT_TRUE(printed);
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "2");
}

TEST_F(TfrmKavPreviewTest, SelectionRangeShowsTheErrorAndKeepsThePreviewOpen) {
  AddRows(3);
  const bool printed = PreviewWith([this] {
    preview_.Printer().setPrintRange(QPrinter::Selection);  // as the dialog would leave it
    preview_.Control().DialogToSettings(preview_.Printer());
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, &preview_, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    preview_.aPrint->trigger();
    EXPECT_EQ(title, QString::fromUtf8("Nyomtatási hiba"));
    EXPECT_EQ(text, QString::fromUtf8("A kiválasztott nyomtatási mód nem megfelelő!"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(preview_.isVisible());
  });
  EXPECT_FALSE(printed);
  EXPECT_FALSE(QFile::exists(pdf_));
}

}  // namespace
