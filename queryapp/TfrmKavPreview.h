// The print preview: shows a prepared document (a report, letters) page by page, zooms, pages,
// lets the user choose a printer and a range, and prints. The caller creates it, calls Preview
// once and frees it; the document's printer settings are put back as they were when the preview
// closes.
// The rules live in KavPreviewRules (zoom, paging, status) and KavPrintControl (settings, print);
// the slots only hand over to them. GUI thread only.
#pragma once
#include <QDialog>
#include <QPrinter>

#include "KavPreviewRules.h"
#include "KavPrintControl.h"

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;

namespace kavreport {
class PagedDocument;
class KavPreviewPane;
}  // namespace kavreport

class TfrmKavPreview : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKavPreview(QWidget* owner = nullptr);
  ~TfrmKavPreview() override;

  // Prepares `report` and shows it modally. True when the preview closed after printing.
  // Raises ReportError when the report cannot be prepared.
  bool Preview(kavreport::PagedDocument& report);

  // The printer the dialogs set up and the report prints on; a caller may point it at a file.
  QPrinter& Printer() { return printer_; }
  const KavPreviewRules& Rules() const { return rules_; }
  KavPrintControl& Control() { return control_; }

  kavreport::KavPreviewPane* QRPreview;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;  // current page
  QLabel* StatusPanel1;  // page count
  QToolBar* ToolBar;
  QAction* aZoomIn;
  QAction* aZoomOut;
  QAction* aExit;
  QAction* aPrint;
  QAction* aFirst;
  QAction* aPrev;
  QAction* aNext;
  QAction* aLast;
  QAction* aPrintSetup;
  QAction* aPageSetup;

 protected:
  void showEvent(QShowEvent* event) override;     // FormShow
  void keyPressEvent(QKeyEvent* event) override;  // FormKeyPress: Esc closes

 private slots:
  void aZoomInExecute();
  void aZoomOutExecute();
  void aExitExecute();
  void aPrintExecute();
  void aFirstExecute();
  void aPrevExecute();
  void aNextExecute();
  void aLastExecute();
  void aPrintSetupExecute();
  void aPageSetupExecute();

 private:
  QAction* MakeAction(const char* caption, const char* hint, void (TfrmKavPreview::*slot)());
  void UpdateStatus();   // status panels and the page shown
  void UpdateActions();  // enabled states from the rules

  KavPreviewRules rules_;
  KavPrintControl control_;
  QPrinter printer_;
};
