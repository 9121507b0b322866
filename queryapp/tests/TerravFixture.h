// Test helper: the fixture of the program's flows offscreen. It owns the demo database, the login
// dialog the program prompts with, the driver of the modal windows and the main window, and opens
// a panel as a user reaches it: the test's certificates written, the login answered, the main
// window made, the register panel's interval and usage mode set.
#pragma once
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <memory>
#include <string>
#include <vector>

#include "KavDatePicker.h"
#include "ModalDriver.h"
#include "QtApp.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TfraElso.h"
#include "TfraMasodik.h"
#include "TfrmMain.h"
#include "TqlLoginDialog.h"

namespace terravtest {

// The usage mode "Teszt A" a panel's test adds of its own.
inline constexpr long kModeA = 99;

// A certificate of the register's kind: its id, issue day (yyyymmdd), usage mode and plate.
struct Certificate {
  long id;
  int issued;
  long mode;
  std::string plate;
};

// What a panel opens over, and where its register query stands when the test takes over.
struct PanelSetup {
  std::vector<Certificate> certificates{};
  QDate begin{}, end{};        // the register's interval; null: as the panel opens
  const char* mode = nullptr;  // the register's usage mode, picked by name; null: none picked
  bool addModeA = true;        // add "Teszt A" before the certificates
};

// The application comes first: the login dialog is a member.
struct WithApp {
  WithApp() { kavreport::testing::EnsureApp(); }
};

class TerravFixture : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    InitTerrav(*qApp);
    TTqlLogin::SetPrompt(&dialog_);
  }
  void TearDown() override {
    main_.reset();
    TTqlLogin::SetPrompt(nullptr);
  }

  // Queues the answer to the login dialog; the demo user types name and password.
  virtual void QueueLogIn() { ThenLogIn(driver_); }

  // Opens the database and writes "Teszt A" (when `addModeA`) and the certificates.
  void AddCertificates(const std::vector<Certificate>& certificates, bool addModeA = true) {
    ASSERT_NO_FATAL_FAILURE(db_.Open());
    if (addModeA)
      db_.Add("ZKKNAPLO", "szolg_hasz", {{"szh_id", Id(kModeA)}, {"szh_nev", "Teszt A"}});
    for (const Certificate& c : certificates)
      db_.AddCertificate(c.id, c.issued, Id(c.mode), c.plate);
  }

  // Answers the login and makes the main window, which makes both panels and shows the register.
  void OpenMain() {
    QueueLogIn();
    main_ = std::make_unique<TfrmMain>();
    ASSERT_NE(fraElso, nullptr);
    ASSERT_NE(fraMasodik, nullptr);
  }

  // The register panel over the setup's certificates, its interval and usage mode set.
  void OpenPanel(const PanelSetup& setup) {
    ASSERT_NO_FATAL_FAILURE(AddCertificates(setup.certificates, setup.addModeA));
    ASSERT_NO_FATAL_FAILURE(OpenMain());
    if (setup.begin.isValid()) fraElso->dtmBegin->setDate(setup.begin);
    if (setup.end.isValid()) fraElso->dtmEnd->setDate(setup.end);
    if (setup.mode) {
      const int mode = fraElso->cbHasznalat->findText(QString::fromUtf8(setup.mode));
      ASSERT_GE(mode, 0) << setup.mode;
      fraElso->cbHasznalat->setCurrentIndex(mode);
    }
  }

  TerravDb db_;
  TqlLoginDialog dialog_;
  ModalDriver driver_;
  std::unique_ptr<TfrmMain> main_;
};

}  // namespace terravtest
