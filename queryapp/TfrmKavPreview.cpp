/*
 * A maximized print preview whose toolbar actions hand over to KavPreviewRules for paging and
 * zoom, or to KavPrintControl for printer settings and printing. After each hand-over the slot
 * refreshes the status panels and the enabled states. Preview begins the control on the document,
 * sizes the rules by its page count and runs the dialog modally. When the dialog closes, Preview
 * ends the control and detaches the pane. Showing the window moves to the first page, and that is
 * what fills the status bar for the first time.
 */
#include "TfrmKavPreview.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "KavErrorBox.h"
#include "KavPreviewPane.h"
#include "KavPrintDialog.h"
#include "PagedDocument.h"

// printer_ is created in high resolution; both the print setup dialog and printing use this one
// printer.
TfrmKavPreview::TfrmKavPreview(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      printer_(QPrinter::HighResolution) {
  setWindowTitle(QString::fromUtf8("Nyomtatási kép"));
  setWindowState(Qt::WindowMaximized);

  // Captions and hints are UTF-8 literals, and MakeAction converts them.
  aExit = MakeAction("Bezár", "Bezár (Esc)", &TfrmKavPreview::aExitExecute);
  aFirst = MakeAction("Első", "Első oldal", &TfrmKavPreview::aFirstExecute);
  aPrev = MakeAction("Előző", "Előző oldal", &TfrmKavPreview::aPrevExecute);
  aNext = MakeAction("Következő", "Következő oldal", &TfrmKavPreview::aNextExecute);
  aLast = MakeAction("Utolsó", "Utolsó oldal", &TfrmKavPreview::aLastExecute);
  aPrint = MakeAction("Nyomtat", "Nyomtat", &TfrmKavPreview::aPrintExecute);
  // Ctrl+P is the only key shortcut given to an action; Esc is handled in keyPressEvent instead.
  aPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  aPrintSetup =
      MakeAction("Nyomtatóbeállítás", "Nyomtatóbeállítás", &TfrmKavPreview::aPrintSetupExecute);
  aPageSetup =
      MakeAction("Oldalbeállítások", "Oldalbeállítások", &TfrmKavPreview::aPageSetupExecute);
  aZoomIn = MakeAction("Nagyítás", "Nagyítás", &TfrmKavPreview::aZoomInExecute);
  aZoomOut = MakeAction("Kicsinyítés", "Kicsinyítés", &TfrmKavPreview::aZoomOutExecute);

  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar->addAction(aExit);
  ToolBar->addSeparator();
  for (QAction* a : {aFirst, aPrev, aNext, aLast}) ToolBar->addAction(a);
  ToolBar->addSeparator();
  for (QAction* a : {aPrint, aPrintSetup, aPageSetup}) ToolBar->addAction(a);
  ToolBar->addSeparator();
  for (QAction* a : {aZoomIn, aZoomOut}) ToolBar->addAction(a);

  QRPreview = new kavreport::KavPreviewPane(this);
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar);
  StatusPanel0->setMinimumWidth(200);
  StatusPanel1 = new QLabel(StatusBar);
  StatusPanel1->setMinimumWidth(100);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(QRPreview, 1);
  layout->addWidget(StatusBar);
}

TfrmKavPreview::~TfrmKavPreview() = default;

QAction* TfrmKavPreview::MakeAction(const char* caption, const char* hint,
                                    void (TfrmKavPreview::*slot)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setToolTip(QString::fromUtf8(hint));
  connect(action, &QAction::triggered, this, slot);
  addAction(action);  // shortcuts work wherever the focus is in the form
  return action;
}

// The control must begin on the report before the rules are rebuilt from its page count, and the
// pane gets the new zoom before exec. After exec the control is ended and the pane is detached, so
// the pane no longer refers to a report the caller may free. The result is true only after
// accept(), which only aPrintExecute calls; Esc and Bezár both reject.
bool TfrmKavPreview::Preview(kavreport::PagedDocument& report) {
  control_.Begin(report);
  rules_ = KavPreviewRules(report.PageCount());
  QRPreview->SetReport(&report);
  QRPreview->SetZoom(rules_.Zoom());
  const bool ok = exec() == QDialog::Accepted;
  control_.End();
  QRPreview->SetReport(nullptr);
  return ok;
}

void TfrmKavPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Page setup visibility is decided each time the window is shown. Triggering aFirst goes to page
  // 1 and fills the status panels, which Preview itself does not do.
  aPageSetup->setVisible(!control_.HidePageSetup());
  aFirst->trigger();
}

void TfrmKavPreview::keyPressEvent(QKeyEvent* event) {
  // Esc goes through aExit, so closing by key and closing by button run the same slot.
  if (event->key() == Qt::Key_Escape) {
    aExit->trigger();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Used after every page change; the zoom slots call only UpdateActions, because the page does not
// change.
void TfrmKavPreview::UpdateStatus() {
  StatusPanel0->setText(rules_.PageText());
  StatusPanel1->setText(rules_.CountText());
  QRPreview->SetPage(rules_.Page());
  UpdateActions();
}

// First and Last are never disabled here; only zoom, Prev and Next follow the rules.
void TfrmKavPreview::UpdateActions() {
  aZoomIn->setEnabled(rules_.CanZoomIn());
  aZoomOut->setEnabled(rules_.CanZoomOut());
  aPrev->setEnabled(rules_.CanPrev());
  aNext->setEnabled(rules_.CanNext());
}

void TfrmKavPreview::aZoomInExecute() {
  RunGuarded([&] {
    rules_.ZoomIn();
    QRPreview->SetZoom(rules_.Zoom());
    UpdateActions();
  });
}

void TfrmKavPreview::aZoomOutExecute() {
  RunGuarded([&] {
    rules_.ZoomOut();
    QRPreview->SetZoom(rules_.Zoom());
    UpdateActions();
  });
}

void TfrmKavPreview::aExitExecute() { reject(); }

void TfrmKavPreview::aFirstExecute() {
  RunGuarded([&] {
    rules_.First();
    UpdateStatus();
  });
}

void TfrmKavPreview::aPrevExecute() {
  RunGuarded([&] {
    rules_.Prev();
    UpdateStatus();
  });
}

void TfrmKavPreview::aNextExecute() {
  RunGuarded([&] {
    rules_.Next();
    UpdateStatus();
  });
}

void TfrmKavPreview::aLastExecute() {
  RunGuarded([&] {
    rules_.Last();
    UpdateStatus();
  });
}

void TfrmKavPreview::aPrintSetupExecute() {
  RunGuarded([&] {
    kavreport::KavPrintDialog dialog(&printer_, this);
    dialog.SetSetupOnly(true);  // printing is the preview's own action
    control_.SettingsToDialog(printer_, dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // Once the settings are taken over, the page count is read again because the new settings may
    // change it. The rules are resized and the status refreshed, but only when the control holds a
    // report.
    control_.DialogToSettings(printer_);
    if (control_.Report()) rules_.SetPageCount(control_.Report()->PageCount());
    UpdateStatus();
  });
}

void TfrmKavPreview::aPageSetupExecute() {
  RunGuarded([&] {
    QPageSetupDialog dialog(&printer_, this);
    dialog.exec();  // its result is not used
  });
}

void TfrmKavPreview::aPrintExecute() {
  RunGuarded([&] {
    // A bad range shows an error box kept on top and leaves the preview open. Otherwise the window
    // closes with accept() when CloseAfterPrint is set, which makes Preview return true.
    if (control_.Print(printer_) == KavPrintControl::PrintOutcome::kBadRange) {
      QMessageBox box(QMessageBox::Critical, QString::fromUtf8("Nyomtatási hiba"),
                      QString::fromUtf8("A kiválasztott nyomtatási mód nem megfelelő!"),
                      QMessageBox::Ok, this);
      box.setWindowFlag(Qt::WindowStaysOnTopHint);
      box.exec();
      return;
    }
    if (control_.CloseAfterPrint()) accept();
  });
}
