// The register query panel: the interval, the usage mode (or every mode in turn) and the start
// action. It collects the inputs, has ElsoRowBuilder turn the certificates of "zkknaplo" into
// report rows, steps the main window's progress bar per certificate read and shows each mode's
// report in the print preview. Created and initialised by the main window; GUI thread only.
#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "DbDesc.h"
#include "TqlVUtil.h"

class DbDescMap;
class KavDatePicker;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;
class TqlTable;

class TfraElso : public QWidget {
  Q_OBJECT

 public:
  // progress: the progress bar the query steps (the main window's); may be null.
  TfraElso(QWidget* owner, QProgressBar* progress);
  ~TfraElso() override;

  // Binds the panel to the registry: a copy of "zkknaplo", its four tables, today and today + 30
  // days as the interval, the usage modes in the combo box. Library errors (2000 without
  // "zkknaplo", a table or index missing) pass through as KavExceptBase.
  void Init(DbDescMap& registry);

  // The query over the certificate selection made by aStartExecute, for one usage mode: builds
  // the report over the interval the date fields hold (nothing runs when a typed date is
  // refused) and shows it in the print preview. Errors of the system's family are shown in
  // the standard error box here; any other (a damaged date: KavConvertError) passes to the caller.
  void RunQuery(const std::string& modeId, const std::string& modeName);

  QLabel* Label1;
  KavDatePicker* dtmBegin;
  KavDatePicker* dtmEnd;
  QComboBox* cbHasznalat;
  QCheckBox* cbAll;
  QToolButton* bStart;
  QLabel* Image1;
  QAction* aStart;
  QAction* BrowseURL1;

 public slots:
  void aStartExecute();
  void aStartUpdate();
  void cbAllClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Image1Click();

  QProgressBar* pbar_;
  DbDescription desc_;
  std::unique_ptr<TqlTable> tanusitvany_;
  std::unique_ptr<TqlTable> meresiEredmeny_;
  std::unique_ptr<TqlTable> gyariAdat_;
  std::unique_ptr<TqlTable> szolgHasz_;
  TqlVUtil vutil_;
};

// The register panel the main window created; null before.
extern TfraElso* fraElso;
