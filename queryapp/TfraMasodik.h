// The green-card query panel: the clients whose green card expires in an interval, the own
// company's data for the letters, the list report and the letters by mail merge in the template
// editor. MasodikRowBuilder reads the database; the slots hand over to it and show the result.
// Created and initialised by the main window; GUI thread only.
#pragma once
#include <QWidget>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "KaContainers.h"
#include "MasodikRowBuilder.h"
#include "TqlVUtil.h"

class DbDescMap;
class KavDatePicker;
class KavToolBar;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class TqlTable;

class TfraMasodik : public QWidget {
  Q_OBJECT

 public:
  using tagCustomer = MasodikCustomer;

  // progress: the progress bar the query steps (the main window's); may be null.
  TfraMasodik(QWidget* owner, QProgressBar* progress);
  ~TfraMasodik() override;

  // Binds the panel: copies of "zkknaplo", "zkkalap" and "appright", their six tables, the
  // interval today + 14 to today + 28, the own company. Errors are shown in the standard error
  // box here; the actions stay disabled unless every table was set up.
  void Init(DbDescMap& registry);
  // Fills the company edits from the partner register.
  void LoadOwnCompany();
  // Rebuilds the merge rows from the customers and the company edits as they stand.
  void BuildMergeRows();

  const MasodikCustomers& Customers() const { return customers_; }
  const std::vector<std::vector<std::string>>& MergeRows() const { return mergeRows_; }
  // True once every table of the panel is set up.
  bool IsBound() const { return bound_; }

  KavToolBar* ToolBar1;
  QLineEdit* eCeg;
  QLineEdit* eIrszam;
  QLineEdit* eVaros;
  QLineEdit* eUtca;
  QLineEdit* eSzam;
  KavDatePicker* dtmBegin;
  KavDatePicker* dtmEnd;
  QLabel* Image1;
  QAction* aStart;
  QAction* aPrintList;
  QAction* aPrintDoc;
  QAction* aDocEdit;
  QAction* BrowseURL1;

 public slots:
  void aStartExecute();
  void aPrintListExecute();
  void aPrintDocExecute();
  void aDocEditExecute();
  // The four actions' enabled states.
  void UpdateActions();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the template editor on the "appright" copy; with `merge` it gets the merge rows.
  void RunEditor(bool merge);

  QProgressBar* pbar_;
  DbDescription naplo_;
  DbDescription alap_;
  DbDescription appright_;
  std::unique_ptr<TqlTable> tanusitvany_;
  std::unique_ptr<TqlTable> ugyfel_;
  std::unique_ptr<TqlTable> partner_;
  std::unique_ptr<TqlTable> cimek_;
  std::unique_ptr<TqlTable> gepjarmu_;
  std::unique_ptr<TqlTable> gepjUgyfel_;
  bool bound_ = false;
  MasodikCustomers customers_;
  KaVector<std::string> fieldNames_;
  std::set<std::string> pickerColumns_;
  std::vector<std::vector<std::string>> mergeRows_;
  TqlVUtil vutil_;
};

// The green-card panel the main window created; null before.
extern TfraMasodik* fraMasodik;
