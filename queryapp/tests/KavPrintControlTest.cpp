/*
 * Runs KavPrintControl through print jobs of a report whose data set holds 50 rows, laid out on
 * three pages. The QPrinter writes a PDF, so the printed page count can be read back. Begin
 * prepares the report and saves its settings, and SettingsToDialog and DialogToSettings carry them
 * to and from a print dialog. Print prints with the working settings, and End unprepares the
 * report and puts the saved settings back. Each test calls Begin first and End last.
 */
#include "KavPrintControl.h"

#include <QFile>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavPrintDialog.h"
#include "PdfText.h"
#include "QtApp.h"
#include "QtPrinterList.h"
#include "TfrmElsoPrint.h"

namespace {

using kavreport::testing::EnsureApp;
using kavreport::testing::PdfInfo;
using kavreport::testing::TestDir;

// A three-page register report and a printer that writes a PDF into the test's directory.
class KavPrintControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }  // before the fixture's printer and widgets

  void SetUp() override {
    kavreport::InstallQtPrinterList();
    // 50 rows lay out on the three pages the tests expect (Saved().pageCount is 3).
    for (int i = 1; i <= 50; ++i) {
      form_.cds.Append();
      form_.cds.SetInteger("NUM", i);
      form_.cds.SetText("RENDSZAM", "ABC-" + std::to_string(100 + i));
    }
    // The PDF goes into the test's own directory, so SelectionRangePrintsNothing can check that no
    // file appeared.
    pdf_ = TestDir() + "/out.pdf";
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(pdf_);
  }

  TfrmElsoPrint form_;
  QPrinter printer_{QPrinter::HighResolution};
  QString pdf_;
};

TEST_F(KavPrintControlTest, OpeningPreparesTheReportAndSavesItsSettings) {
  KavPrintControl control;
  EXPECT_EQ(control.Options(),
            (KavPrintOptions{kpoCloseAfterPrint, kpoCopiesFromReport, kpoHidePageSetup}));
  form_.QuickRep1.Settings().copies = 2;
  form_.QuickRep1.Settings().lastPage = 2;
  // Begin takes the report's settings as they are at this moment. The 2 copies and last page 2 set
  // just before show in Saved, and the copies also show in Working.
  control.Begin(form_.QuickRep1);
  EXPECT_TRUE(form_.QuickRep1.IsPrepared());
  // The title is compared as CP1250 bytes, the encoding the report's strings are held in.
  EXPECT_EQ(form_.QuickRep1.Settings().title, kav::Utf8ToCp1250("Nyomtatás"));
  EXPECT_EQ(control.Saved().pageCount, 3);
  EXPECT_EQ(control.Saved().copies, 2);
  EXPECT_EQ(control.Saved().lastPage, 2);
  EXPECT_EQ(control.Working().copies, 2);
  EXPECT_FALSE(control.Working().printed);
  // End undoes the preparation that Begin made.
  control.End();
  EXPECT_FALSE(form_.QuickRep1.IsPrepared());
}

TEST_F(KavPrintControlTest, PrintingAllPagesPrintsEveryPageAndPutsTheSettingsBackAtTheEnd) {
  // A copy taken before Begin, compared field by field after End.
  const kavreport::PrinterSettings before = form_.QuickRep1.Settings();
  KavPrintControl control;
  control.Begin(form_.QuickRep1);
  EXPECT_EQ(control.Print(printer_), KavPrintControl::PrintOutcome::kPrinted);
  EXPECT_TRUE(control.Working().printed);
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "3");
  // While the job runs, the report's settings hold the working range, the whole report. End then
  // restores the values saved by Begin.
  EXPECT_EQ(form_.QuickRep1.Settings().lastPage, 3);  // the print ran with the working range
  control.End();
  const kavreport::PrinterSettings& after = form_.QuickRep1.Settings();
  EXPECT_EQ(after.firstPage, before.firstPage);
  EXPECT_EQ(after.lastPage, before.lastPage);
  EXPECT_EQ(after.copies, before.copies);
  // The printer is checked by turning the old index into a name and back, so the restored index
  // names the same printer.
  EXPECT_EQ(after.printerIndex, GetPrinterIndex(GetPrinterName(before.printerIndex)));
}

TEST_F(KavPrintControlTest, DialogChoicesReachThePrintButCopiesComeFromTheReport) {
  KavPrintControl control;
  control.Begin(form_.QuickRep1);
  kavreport::KavPrintDialog dialog(&printer_);
  // SettingsToDialog gives the dialog page bounds 1 to 3 and sets the printer's range to the whole
  // report. It also turns off the page-range and selection options and sets landscape orientation.
  control.SettingsToDialog(printer_, dialog);
  EXPECT_EQ(dialog.minPage(), 1);
  EXPECT_EQ(dialog.maxPage(), 3);
  EXPECT_EQ(printer_.fromPage(), 1);
  EXPECT_EQ(printer_.toPage(), 3);
  EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));  // no page numbers option
  EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
  EXPECT_EQ(printer_.pageLayout().orientation(), QPageLayout::Landscape);

  // What a user does in the dialog: pages 2 to 3, five copies.
  printer_.setPrintRange(QPrinter::PageRange);
  printer_.setFromTo(2, 3);
  printer_.setCopyCount(5);
  // DialogToSettings takes pages 2 to 3 from the printer. The report's copies, 1 here, are kept
  // over the dialog's 5. With a printer that writes a file, printToFile turns true and
  // kpoPrintToFile joins the options.
  control.DialogToSettings(printer_);
  EXPECT_EQ(control.Working().copies, 1);  // the report's copies win
  EXPECT_EQ(control.Working().firstPage, 2);
  EXPECT_EQ(control.Working().lastPage, 3);
  EXPECT_TRUE(control.Working().printToFile);
  EXPECT_TRUE(control.Options().count(kpoPrintToFile));
  EXPECT_EQ(control.Print(printer_), KavPrintControl::PrintOutcome::kPrinted);
  // Pages 2 to 3 of the report give a two-page PDF.
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "2");
  control.End();
}

TEST_F(KavPrintControlTest, SelectionRangePrintsNothing) {
  KavPrintControl control;
  control.Begin(form_.QuickRep1);
  // Both ranges are refused with kBadRange. Nothing is marked printed, and no PDF is created for
  // either.
  for (QPrinter::PrintRange range : {QPrinter::Selection, QPrinter::CurrentPage}) {
    printer_.setPrintRange(range);
    control.DialogToSettings(printer_);
    EXPECT_EQ(control.Print(printer_), KavPrintControl::PrintOutcome::kBadRange);
    EXPECT_FALSE(control.Working().printed);
    EXPECT_FALSE(QFile::exists(pdf_));
  }
  control.End();
}

}  // namespace
