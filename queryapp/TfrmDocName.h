// The name dialog of the template editor: a template's name (at most 30 characters, required)
// and free description. The editor fills it before a save and reads it back after "Rendben".
// GUI thread only.
#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmDocName : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDocName(QWidget* owner = nullptr);

  QLineEdit* eNev;
  QPlainTextEdit* eLeiras;
  QPushButton* bOk;
  QPushButton* bCancel;

 private slots:
  // "Rendben" is enabled exactly while the name is not empty.
  void eNevChange();
};
