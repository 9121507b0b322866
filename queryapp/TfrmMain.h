// The main window of Terrav: holds the login, the tablespace registry and the rights objects for
// the whole run, logs in when it is created, and hosts the query panels (a tool bar on the left
// switches them) above the progress bar the queries share. GUI thread only.
//
// States, fixed at creation: not logged in (both query actions disabled), logged in without
// panels (actions enabled, doing nothing), running (the register panel exists and is shown).
#pragma once
#include <QWidget>

#include "AppRightClass.h"
#include "DbDescMap.h"
#include "KaConn.h"
#include "RightMap.h"

class QAction;
class QProgressBar;
class QToolBar;
class QVBoxLayout;
class TfraElso;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate: the login dialog, the tablespaces, the rights and the
  // panels. Errors on the way are shown in their boxes; the window then opens in the state
  // reached.
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Hides the current panel (when there is one), makes `frame` current and shows it.
  void ShowFrame(QWidget* frame);

  TKaLogin& Login() { return login_; }
  DbDescMap& Registry() { return registry_; }
  const AppRightClass& Rights() const { return rights_; }
  const RightMap& Paths() const { return paths_; }
  QWidget* CurrentFrame() const { return current_; }

  QToolBar* ToolBar1;
  QProgressBar* pbar;
  QAction* aEKH5_9;
  QAction* aZKLejar;
  QAction* aNevjegy;

 public slots:
  void aEKH5_9Execute();
  void aZKLejarExecute();
  void aNevjegyExecute();
  void aEKH5_9Update();
  void aZKLejarUpdate();

 private:
  void FormCreate();
  void CreateFrames();
  // F1 opens the help at this context.
  int HelpContext() const;

  TKaLogin login_;
  DbDescMap registry_;
  AppRightClass rights_;
  RightMap paths_;
  QWidget* current_ = nullptr;
  QWidget* panelArea_;
  QVBoxLayout* panelLayout_;
};

// The main window the entry point creates; null until then.
extern TfrmMain* frmMain;
