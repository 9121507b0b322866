/*
 * Shows the login model in a modal dialog. Each user edit goes into the model, and ShowModel
 * writes back what the model made of it, such as the upper-cased or cut text and the OK state. Run
 * binds the model only while exec runs, and every handler returns early when no model is bound.
 */
#include "TqlLoginDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "QtText.h"

TqlLoginDialog::TqlLoginDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Cp1250ToQString(TTqlLogin::Title()));
  // Kept above other windows, without the title bar's help button.
  setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  eUser = new QLineEdit(this);
  ePassword = new QLineEdit(this);
  ePassword->setEchoMode(QLineEdit::Password);
  for (QLineEdit* edit : {eUser, ePassword}) {
    // The same limit as the model's, so the edit does not take text the model would cut.
    edit->setMaxLength(static_cast<int>(TTqlLogin::kMaxText));
  }
  cbDatabase = new QComboBox(this);
  bOk = new QPushButton(Cp1250ToQString(TTqlLogin::OkText()), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(Cp1250ToQString(TTqlLogin::CancelText()), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(Cp1250ToQString(TTqlLogin::UserLabel()), this), 0, 0);
  grid->addWidget(eUser, 0, 1);
  grid->addWidget(new QLabel(Cp1250ToQString(TTqlLogin::PasswordLabel()), this), 1, 0);
  grid->addWidget(ePassword, 1, 1);
  grid->addWidget(new QLabel(Cp1250ToQString(TTqlLogin::DatabaseLabel()), this), 2, 0);
  grid->addWidget(cbDatabase, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  buttons->addStretch();
  grid->addLayout(buttons, 3, 0, 1, 2);

  // textEdited fires only on the user's typing, not on setText, so ShowModel writing the text back
  // does not come round here again.
  connect(eUser, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!model_) return;
    model_->EditUser(QStringToCp1250(text));
    ShowModel();
  });
  connect(ePassword, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!model_) return;
    model_->EditPassword(QStringToCp1250(text));
    ShowModel();
  });
  connect(cbDatabase, &QComboBox::activated, this, [this](int index) {
    if (!model_) return;
    model_->SelectDatabase(index);
    ShowModel();
  });
  connect(bOk, &QPushButton::clicked, this, [this] {
    // Accepts only while the model allows OK, so neither a click nor the default button's Enter
    // gets past its rules.
    if (model_ && model_->IsOkEnabled()) accept();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TqlLoginDialog::Run(TTqlLogin& dialog) {
  model_ = &dialog;
  {
    // Silences the box's signals while its list is rebuilt, so clearing and adding items reaches
    // no handler.
    const QSignalBlocker blocker(cbDatabase);
    cbDatabase->clear();
    for (const std::string& name : dialog.GetComboList())
      cbDatabase->addItem(Cp1250ToQString(name));
  }
  // Cleared so that ShowModel writes in the model's values, as it only rewrites an edit whose text
  // differs.
  eUser->clear();
  ePassword->clear();
  ShowModel();
  (dialog.GetUser().empty() ? eUser : ePassword)->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // Unbound here, so that signals after the dialog closes find no model and do nothing.
  model_ = nullptr;
  ePassword->clear();  // the password stays in the model only
  return ok;
}

void TqlLoginDialog::ShowModel() {
  // Rewrites an edit only when the model changed its text (upper case, cut), keeping the cursor.
  auto show = [](QLineEdit* edit, const std::string& value) {
    const QString text = Cp1250ToQString(value);
    if (edit->text() == text) return;
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    // The cursor is clamped to the new length: with the cursor at 16 and the text cut to 15
    // characters, it goes to 15.
    edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
  };
  show(eUser, model_->GetUser());
  show(ePassword, model_->GetPassword());
  {
    const QSignalBlocker blocker(cbDatabase);
    // Blocked so that setting the index from the model raises no index-change signal.
    cbDatabase->setCurrentIndex(model_->GetSelection());
  }
  bOk->setEnabled(model_->IsOkEnabled());
}
