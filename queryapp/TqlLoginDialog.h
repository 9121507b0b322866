// The login dialog on Qt: shows the login model (TTqlLogin) as a small modal dialog (user,
// password, connection, OK and "Mégse") and feeds every edit back through the model, which holds
// the rules (upper case, 15 characters, when OK is enabled). The program installs one as the
// model's prompt at start. GUI thread only.
#pragma once
#include <QDialog>

#include "TqlLogin.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TqlLoginDialog : public QDialog, public TqlLoginPrompt {
  Q_OBJECT

 public:
  explicit TqlLoginDialog(QWidget* parent = nullptr);

  // Shows the model's values modally; true for OK. The model holds the values as entered.
  bool Run(TTqlLogin& dialog) override;

  QLineEdit* eUser;
  QLineEdit* ePassword;
  QComboBox* cbDatabase;
  QPushButton* bOk;
  QPushButton* bCancel;

 private:
  // The model's values and OK state into the controls.
  void ShowModel();

  TTqlLogin* model_ = nullptr;
};
