/*
 * Builds the page setup form: a combo of five papers keyed by their codes, portrait and landscape
 * radio buttons, and four millimetre spin boxes, laid out as a form above an OK/Cancel row.
 * SetPage loads a page's fields into the widgets before the dialog runs. After it is accepted,
 * Page copies the given fields and overwrites the paper, orientation, paper size and margins from
 * the widgets.
 */
#include "KavPageSetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DocPageLayout.h"

namespace {

// The papers offered, by their codes.
constexpr int kPaperCodes[] = {9, 8, 11, 1, 5};
// Upper bound of every margin box; QSpinBox clamps a value given to SetPage into 0..200.
constexpr int kMaxMarginMm = 200;

QSpinBox* MarginBox(QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(0, kMaxMarginMm);
  box->setSuffix(QStringLiteral(" mm"));
  return box;
}

}  // namespace

KavPageSetupDialog::KavPageSetupDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("Oldalbeállítás"));
  cbPaper = new QComboBox(this);
  for (const int code : kPaperCodes)
    cbPaper->addItem(QPageSize(docpage::PaperOfCode(code)).name(), code);
  rbPortrait = new QRadioButton(QString::fromUtf8("Álló"), this);
  rbLandscape = new QRadioButton(QString::fromUtf8("Fekvő"), this);
  // One of the two buttons is always on: they share a parent, so they are auto-exclusive, and
  // portrait starts checked.
  rbPortrait->setChecked(true);
  seTop = MarginBox(this);
  seLeft = MarginBox(this);
  seBottom = MarginBox(this);
  seRight = MarginBox(this);
  bOk = new QPushButton(QString::fromUtf8("Rendben"), this);
  // As the default button, OK is pressed by Enter anywhere in the dialog.
  bOk->setDefault(true);
  bCancel = new QPushButton(QString::fromUtf8("Mégse"), this);

  auto* orientation = new QHBoxLayout;
  orientation->addWidget(rbPortrait);
  orientation->addWidget(rbLandscape);
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("Papírméret:"), cbPaper);
  form->addRow(QString::fromUtf8("Tájolás:"), orientation);
  form->addRow(QString::fromUtf8("Felső margó:"), seTop);
  form->addRow(QString::fromUtf8("Bal margó:"), seLeft);
  form->addRow(QString::fromUtf8("Alsó margó:"), seBottom);
  form->addRow(QString::fromUtf8("Jobb margó:"), seRight);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void KavPageSetupDialog::SetPage(const DocPageFields& page) {
  const int index = cbPaper->findData(page.paperId);
  // An unknown paperId (findData gives -1) selects the first paper rather than leaving the combo
  // with no selection.
  cbPaper->setCurrentIndex(index >= 0 ? index : 0);
  (page.orientation == docpage::kLandscape ? rbLandscape : rbPortrait)->setChecked(true);
  seTop->setValue(page.top);
  seLeft->setValue(page.left);
  seBottom->setValue(page.bottom);
  seRight->setValue(page.right);
}

DocPageFields KavPageSetupDialog::Page(const DocPageFields& page) const {
  // Fields the dialog does not edit pass through from `page` unchanged.
  DocPageFields out = page;
  out.paperId = cbPaper->currentData().toInt();
  out.orientation = rbLandscape->isChecked() ? docpage::kLandscape : docpage::kPortrait;
  const QSizeF size = QPageSize(docpage::PaperOfCode(out.paperId)).size(QPageSize::Millimeter);
  const bool landscape = out.orientation == docpage::kLandscape;
  // Landscape swaps Qt's portrait width and height. The 1e-6 keeps a size stored as, say,
  // 296.99999 mm from truncating to 296.
  out.paperWidth = static_cast<int>((landscape ? size.height() : size.width()) + 1e-6);
  out.paperHeight = static_cast<int>((landscape ? size.width() : size.height()) + 1e-6);
  out.top = seTop->value();
  out.left = seLeft->value();
  out.bottom = seBottom->value();
  out.right = seRight->value();
  return out;
}
