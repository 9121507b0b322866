/*
 * Runs one preview's printing over a PagedDocument. Begin prepares the report and snapshots its
 * printer settings into saved_ and working_. SettingsToDialog and DialogToSettings move the
 * working settings into and out of a QPrinter and the print dialog. Print writes them into the
 * report and prints, and End puts saved_ back and unprepares. report_ is set only between Begin
 * and End, and only End checks it for null, so Begin must run before the other report methods.
 */
#include "KavPrintControl.h"

#include <QPageLayout>

#include "Cp1250.h"
#include "KavPrintDialog.h"
#include "QtText.h"

namespace {

QPageLayout::Orientation QtOrientation(const kavreport::PagedDocument& report) {
  return report.IsLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

// The report's settings hold cp1250 text, so the title is converted once here.
KavPrintControl::KavPrintControl() : jobTitle_(kav::Utf8ToCp1250("Nyomtatás")) {
  // Starts from the options a default KavDialogOptions maps to, then adds the three below.
  DialogOptionsToPrintOptions(KavDialogOptions(), options_);
  options_.insert(kpoCloseAfterPrint);
  options_.insert(kpoCopiesFromReport);
  options_.insert(kpoHidePageSetup);
}

void KavPrintControl::Begin(kavreport::PagedDocument& report) {
  // Clears the printed flag and any choices left from an earlier opening.
  working_ = _KavPrintResult();
  report_ = &report;
  report.Prepare();
  if (report.Settings().title.empty()) report.Settings().title = jobTitle_;
  // Both snapshots are taken after Prepare, so pageCount is the prepared report's.
  SaveSettings(saved_);
  SaveSettings(working_);
}

void KavPrintControl::End() {
  if (!report_) return;
  // Undoes whatever Print wrote into the report's settings.
  RestoreSettings(saved_);
  report_->Unprepare();
  report_ = nullptr;
}

void KavPrintControl::SaveSettings(_KavPrintResult& record) const {
  const kavreport::PrinterSettings& s = report_->Settings();
  record.firstPage = s.firstPage;
  record.lastPage = s.lastPage;
  record.copies = s.copies;
  record.collate = s.collate;
  record.pageCount = report_->PageCount();
  // The printer is kept by name; RestoreSettings turns it back into an index with GetPrinterIndex.
  record.printerName = GetPrinterName(s.printerIndex);
}

void KavPrintControl::RestoreSettings(const _KavPrintResult& record) {
  kavreport::PrinterSettings& s = report_->Settings();
  s.firstPage = record.firstPage;
  s.lastPage = record.lastPage;
  s.copies = record.copies;
  s.collate = record.collate;
  s.printerIndex = GetPrinterIndex(record.printerName);
}

int KavPrintControl::ReportPrinterIndex() const {
  const int index = report_->Settings().printerIndex;
  // -1 means the current printer. It is resolved through that printer's name, so it compares with
  // the index DialogToSettings derives from the chosen name.
  return index == -1 ? GetPrinterIndex(GetPrinterName(-1)) : index;
}

void KavPrintControl::SettingsToDialog(QPrinter& printer, kavreport::KavPrintDialog& dialog) const {
  const std::string name = GetPrinterName(report_->Settings().printerIndex);
  // Only native output gets the report's printer; a printer set up for another output format keeps
  // it.
  if (!name.empty() && printer.outputFormat() == QPrinter::NativeFormat)
    printer.setPrinterName(Cp1250ToQString(name));
  printer.setPageOrientation(QtOrientation(*report_));

  const int count = report_->PageCount();
  dialog.setMinMax(1, count);  // turns the page range on: the options below decide it
  // The file output stays offered as a printer of its own unless the options disable it.
  const KavDialogOptions wanted = PrintOptionsToDialogOptions(options_);
  QAbstractPrintDialog::PrintDialogOptions qt = QAbstractPrintDialog::PrintCollateCopies;
  if (!wanted.Has(KavDialogOptions::kDisablePrintToFile)) qt |= QAbstractPrintDialog::PrintToFile;
  if (wanted.Has(KavDialogOptions::kPageNums)) qt |= QAbstractPrintDialog::PrintPageRange;
  if (wanted.Has(KavDialogOptions::kSelection)) qt |= QAbstractPrintDialog::PrintSelection;
  dialog.setOptions(qt);
  dialog.SetCopiesFixed(options_.count(kpoCopiesFromReport) > 0);

  // Unset values get defaults: copies 0 becomes 1, and first/last 0/0 with 12 pages becomes 1 to
  // 12.
  printer.setCopyCount(working_.copies > 0 ? working_.copies : 1);
  printer.setFromTo(working_.firstPage > 0 ? working_.firstPage : 1,
                    working_.lastPage > 0 ? working_.lastPage : count);
  printer.setPrintRange(range_);
}

void KavPrintControl::DialogToSettings(QPrinter& printer) {
  const int chosen = GetPrinterIndex(QStringToCp1250(printer.printerName()));
  // Compares resolved indices, so a report on -1 and an explicit choice of the current printer
  // count as the same.
  const bool changed = chosen != ReportPrinterIndex();
  const bool toFile = !printer.outputFileName().isEmpty();

  // Round trip through the dialog options so only the print-to-file flag changes in options_.
  KavDialogOptions dialog = PrintOptionsToDialogOptions(options_);
  dialog.Set(KavDialogOptions::kPrintToFile, toFile);
  DialogOptionsToPrintOptions(dialog, options_);

  const int copies =
      options_.count(kpoCopiesFromReport) ? report_->Settings().copies : printer.copyCount();
  printer.setPageOrientation(QtOrientation(*report_));  // the report's orientation wins

  working_.copies = copies;
  working_.firstPage = printer.fromPage();
  working_.lastPage = printer.toPage();
  working_.printerName = GetPrinterName(chosen);
  working_.printToFile = toFile;
  working_.collate = printer.collateCopies();
  range_ = printer.printRange();
  // A new printer can change the layout; RePrepare also refreshes working_.pageCount.
  if (changed) RePrepare();
}

void KavPrintControl::RePrepare() {
  report_->Prepare();
  working_.pageCount = report_->PageCount();
}

KavPrintControl::PrintOutcome KavPrintControl::Print(QPrinter& printer) {
  // All pages overwrites the working bounds with 1..PageCount. A page range keeps the dialog's
  // from/to. Selection or current page returns kBadRange before anything is written to the report.
  if (range_ == QPrinter::AllPages) {
    working_.firstPage = 1;
    working_.lastPage = report_->PageCount();
  } else if (range_ != QPrinter::PageRange) {
    return PrintOutcome::kBadRange;
  }
  // The report prints with the working settings; End later restores saved_.
  RestoreSettings(working_);
  report_->Print(printer);
  // Set only after report_->Print returns, so an exception leaves printed false.
  working_.printed = true;
  return PrintOutcome::kPrinted;
}
