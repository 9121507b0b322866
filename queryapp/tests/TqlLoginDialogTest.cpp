/*
 * Tests the login dialog installed as the prompt of a TTqlLogin model: it must show the model's
 * database list and values, and hand the user's entries back to the model. Each test queues
 * handlers on a ModalDriver, which act on the dialog once it is shown modally. It then calls
 * Execute on the model and checks the result and what the model holds. SetUp installs the dialog
 * before any test runs, and TearDown removes it so that no later code reaches a destroyed dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "QtApp.h"
#include "TqlLoginDialog.h"

namespace {

using terravtest::ModalDriver;

// The application object comes first: the dialog is a member.
struct WithApp {
  WithApp() { kavreport::testing::EnsureApp(); }
};

class TqlLoginDialogTest : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    TTqlLogin::SetPrompt(&dialog_);
    // The names are given in mixed case, and the current database matches none of them exactly.
    // The checks below expect the combo to hold MASIK, VIMORKA and VIMORKA2 in that order, with
    // VIMORKA current.
    model_.SetDatabaseList({"vimorka2", "VIMORKA", "masik"});
    model_.SetDatabase("vimorka");
  }
  void TearDown() override { TTqlLogin::SetPrompt(nullptr); }

  TTqlLogin model_;
  TqlLoginDialog dialog_;
  ModalDriver driver_;
};

// Ok stays disabled until both the user and the password are non-empty. Emptying the user disables
// it again.
TEST_F(TqlLoginDialogTest, ShowsTheModelAndEnablesOkOnlyWhenEverythingIsGiven) {
  driver_.Then([](QWidget* w) {
    auto* d = qobject_cast<TqlLoginDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Bejelentkezés"));
    EXPECT_EQ(d->bCancel->text(), QString::fromUtf8("Mégse"));
    ASSERT_EQ(d->cbDatabase->count(), 3);
    EXPECT_EQ(d->cbDatabase->itemText(0), "MASIK");
    EXPECT_EQ(d->cbDatabase->currentText(), "VIMORKA");
    EXPECT_FALSE(d->bOk->isEnabled());
    EXPECT_EQ(d->ePassword->echoMode(), QLineEdit::Password);

    QTest::keyClicks(d->eUser, "kovacs.bela.nagyon.hosszu");
    EXPECT_EQ(d->eUser->text(), "KOVACS.BELA.NAG");  // upper case, 15 characters
    EXPECT_FALSE(d->bOk->isEnabled());
    QTest::keyClicks(d->ePassword, "titok");
    EXPECT_TRUE(d->bOk->isEnabled());
    d->eUser->selectAll();
    QTest::keyClick(d->eUser, Qt::Key_Backspace);
    EXPECT_FALSE(d->bOk->isEnabled());
    QTest::keyClicks(d->eUser, "demo");
    EXPECT_TRUE(d->bOk->isEnabled());
    // With the items MASIK, VIMORKA and VIMORKA2, index 2 is VIMORKA2. activated is emitted by
    // hand because Qt emits it only on user interaction, not on setCurrentIndex.
    d->cbDatabase->setCurrentIndex(2);
    emit d->cbDatabase->activated(2);
    d->bOk->click();
  });
  // The queued handler fills the dialog and clicks Ok, so Execute returns true. The model then
  // holds the entries upper-cased: the typed "titok" comes back as "TITOK".
  ASSERT_TRUE(model_.Execute());
  EXPECT_EQ(model_.GetUser(), "DEMO");
  EXPECT_EQ(model_.GetPassword(), "TITOK");
  EXPECT_EQ(model_.GetDatabase(), "VIMORKA2");
  EXPECT_TRUE(driver_.AllHandled());
}

TEST_F(TqlLoginDialogTest, CancelAndEscapeGiveFalse) {
  // Two handlers are queued, one for each Execute below, and they are taken in order. One closes
  // by the Cancel button and the other by Escape, and both must make Execute return false.
  driver_.Then([](QWidget* w) { qobject_cast<TqlLoginDialog*>(w)->bCancel->click(); });
  driver_.Then([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_FALSE(model_.Execute());
  EXPECT_FALSE(model_.Execute());
  EXPECT_TRUE(driver_.AllHandled());
}

}  // namespace
