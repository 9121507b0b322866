/*
 * Builds the name dialog: a one-line name field capped at DocTemplateStore::kMaxNameLength, a
 * description box inside a group, and buttons that accept or reject the dialog. The OK button
 * starts disabled and then follows the name field through eNevChange.
 */
#include "TfrmDocName.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DocTemplateStore.h"

TfrmDocName::TfrmDocName(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QString::fromUtf8("Dokumentum adatai"));
  eNev = new QLineEdit(this);
  // The cast is needed because setMaxLength takes an int.
  eNev->setMaxLength(static_cast<int>(DocTemplateStore::kMaxNameLength));
  auto* group = new QGroupBox(QString::fromUtf8("Leírás"), this);
  eLeiras = new QPlainTextEdit(group);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(eLeiras);
  bOk = new QPushButton(QString::fromUtf8("Rendben"), this);
  bOk->setDefault(true);
  // Disabled for the empty name. The textChanged connection below enables it again, also when a
  // caller fills the name with setText, as SaveExisting does.
  bOk->setEnabled(false);
  bCancel = new QPushButton(QString::fromUtf8("Mégse"), this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QString::fromUtf8("Név:"), this));
  nameRow->addWidget(eNev, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(nameRow);
  layout->addWidget(group, 1);
  layout->addLayout(buttons);

  connect(eNev, &QLineEdit::textChanged, this, &TfrmDocName::eNevChange);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDocName::eNevChange() { bOk->setEnabled(!eNev->text().isEmpty()); }
