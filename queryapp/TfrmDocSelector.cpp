/*
 * Lists the stored templates and lets the user pick one. SetDatabase copies the description, opens
 * the "doctemplates" table through TqlTable and fills the list with each row's doc_name keyed by
 * doc_id using TqlVUtil. ChosenId reads the selected item's id back through the same helper. A
 * double-click, or "Megnyit" once a selection enables it, accepts the dialog.
 */
#include "TfrmDocSelector.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "KavErrorBox.h"
#include "TqlTable.h"

TfrmDocSelector::TfrmDocSelector(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("Dokumentum választás"));
  lbDocs = new QListWidget(this);
  bOpen = new QPushButton(QString::fromUtf8("Megnyit"), this);
  bOpen->setDefault(true);
  bOpen->setEnabled(false);
  bCancel = new QPushButton(QString::fromUtf8("Mégse"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOpen);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbDocs, 1);
  layout->addLayout(buttons);
  connect(lbDocs, &QListWidget::itemSelectionChanged, this, &TfrmDocSelector::lbDocsClick);
  connect(lbDocs, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(bOpen, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where TqlTable is complete, because unique_ptr needs the full type to delete it.
TfrmDocSelector::~TfrmDocSelector() = default;

void TfrmDocSelector::SetDatabase(const DbDescription& description) {
  RunGuarded([&] {
    // The table gets a pointer to desc_, so desc_ must outlive templates_. Members are destroyed
    // in reverse order, so templates_ goes first.
    desc_ = description;
    templates_ = std::make_unique<TqlTable>(&desc_, "doctemplates");
    vutil_.FillList(lbDocs, *templates_, "doc_id", "doc_name", true);
  });
  // Runs after the guard whether filling succeeded or not, so the button matches the list's
  // selection either way.
  lbDocsClick();
}

int TfrmDocSelector::ChosenId() const { return vutil_.ListId(lbDocs); }

void TfrmDocSelector::lbDocsClick() { bOpen->setEnabled(!lbDocs->selectedItems().isEmpty()); }
