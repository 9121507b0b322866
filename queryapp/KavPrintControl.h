// The print side of the print preview: the report's printer settings saved on opening and put
// back on closing, the user's choices collected between, the print dialog filled from them and
// read back, and the print itself. Plain code over a report and a QPrinter (the printer the
// dialogs set up), so it runs without a screen. One object per preview; GUI thread.
#pragma once
#include <QPrinter>

#include <string>

#include "KavPrintOption.h"
#include "PagedDocument.h"

namespace kavreport {
class KavPrintDialog;
}

// One set of a report's print settings.
struct _KavPrintResult {
  bool printed = false;  // the report was printed from the preview
  int firstPage = 0;     // 0: not set
  int lastPage = 0;      // 0: not set
  int pageCount = 0;     // pages of the prepared report
  int copies = 0;
  std::string printerName;  // cp1250; empty: the current printer
  bool collate = false;
  bool printToFile = false;
};

class KavPrintControl {
 public:
  enum class PrintOutcome { kPrinted, kBadRange };

  // Options 0, 1 and 2 (close after printing, copies from the report, no page set-up) and the
  // print dialog's stored options (none); the job title "Nyomtatás"; the range all pages.
  KavPrintControl();
  KavPrintControl(const KavPrintControl&) = delete;
  KavPrintControl& operator=(const KavPrintControl&) = delete;

  // Opening: empty working settings, the report prepared (ReportError when it cannot be), the job
  // title given to a report without one, and the report's settings saved twice: to put back at
  // the end and to start the working settings from.
  void Begin(kavreport::PagedDocument& report);
  // Closing: the saved settings back into the report, its pages dropped. Begin must have run.
  void End();

  // The report's pages, copies, printer and collation into `record` / back from it.
  void SaveSettings(_KavPrintResult& record) const;
  void RestoreSettings(const _KavPrintResult& record);

  // Fills the printer and the dialog from the working settings before the dialog opens. The
  // dialog offers what the options allow: a page range only with the page numbers option, the
  // selection only with its option, the copies fixed when they come from the report.
  void SettingsToDialog(QPrinter& printer, kavreport::KavPrintDialog& dialog) const;
  // Reads a confirmed dialog's choices (left in `printer`) into the working settings; lays the
  // report out again when another printer was chosen.
  void DialogToSettings(QPrinter& printer);

  // Prints the working range on `printer`: all pages, or the page numbers the dialog set. Any
  // other range prints nothing and gives kBadRange. Printer failures raise ReportError.
  PrintOutcome Print(QPrinter& printer);
  // After printing, close the preview (option 0).
  bool CloseAfterPrint() const { return options_.count(kpoCloseAfterPrint) > 0; }
  bool HidePageSetup() const { return options_.count(kpoHidePageSetup) > 0; }

  KavPrintOptions& Options() { return options_; }
  const _KavPrintResult& Working() const { return working_; }
  const _KavPrintResult& Saved() const { return saved_; }
  QPrinter::PrintRange Range() const { return range_; }
  kavreport::PagedDocument* Report() const { return report_; }

 private:
  void RePrepare();
  // The report's printer as an index of the printer list (-1 resolved to the current one).
  int ReportPrinterIndex() const;

  kavreport::PagedDocument* report_ = nullptr;
  KavPrintOptions options_;
  _KavPrintResult saved_;
  _KavPrintResult working_;
  std::string jobTitle_;
  QPrinter::PrintRange range_ = QPrinter::AllPages;
};
