#include "KavPrintDialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kavreport {

namespace {

void Hide(QWidget* parent, const char* name) {
  if (!parent) return;
  if (auto* w = parent->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(false);
}

}  // namespace

KavPrintDialog::KavPrintDialog(QPrinter* printer, QWidget* parent)
    : QPrintDialog(printer, parent) {}

void KavPrintDialog::setVisible(bool visible) {
  QPrintDialog::setVisible(visible);  // lays the widgets out from the options
  if (visible) Restrict();
}

void KavPrintDialog::Restrict() {
  // The widget names are those of Qt's own dialog; a widget not found is simply not there.
  auto* range = findChild<QWidget*>(QStringLiteral("gbPrintRange"));
  const bool pages = testOption(PrintPageRange);
  if (!pages && !testOption(PrintSelection) && !testOption(PrintCurrentPage)) {
    Hide(this, "gbPrintRange");
  } else if (!pages) {
    for (const char* name : {"printRange", "from", "label_3", "to"}) Hide(range, name);
  }
  // Page lists for the print server: the report prints its own range.
  for (const char* name : {"pagesRadioButton", "pagesLineEdit"}) Hide(range, name);
  // Paper size and orientation: the report prints on its own page.
  Hide(this, "properties");
  if (copiesFixed_) {
    if (auto* copies = findChild<QWidget*>(QStringLiteral("copies"))) copies->setEnabled(false);
  }
  if (setupOnly_) {
    setWindowTitle(QString::fromUtf8("Nyomtatóbeállítás"));
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
      if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
        ok->setText(QString::fromUtf8("Beállítás"));
    }
  }
}

}  // namespace kavreport
