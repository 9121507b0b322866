// The page setup of the template editor: paper, orientation and the four margins in millimetres
// of a template's page. Filled from the page fields, read back after OK. GUI thread only.
#pragma once
#include <QDialog>

#include "DocTemplateStore.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class KavPageSetupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit KavPageSetupDialog(QWidget* owner = nullptr);

  // Shows `page`: its paper (the first paper when its code is not known), its orientation
  // (portrait unless landscape) and margins.
  void SetPage(const DocPageFields& page);
  // `page` with the choices: the paper's code and size as it lies, the orientation code and
  // the margins.
  DocPageFields Page(const DocPageFields& page) const;

  QComboBox* cbPaper;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  QSpinBox* seTop;
  QSpinBox* seLeft;
  QSpinBox* seBottom;
  QSpinBox* seRight;
  QPushButton* bOk;
  QPushButton* bCancel;
};
