// Test helper: the template editor on a fresh demo database, bound to it with the panel's fields
// and three rows, and the answers to its dialogs (chooser, message boxes, name dialog) for the
// modal driver.
#pragma once
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "Cp1250.h"
#include "MasodikRowBuilder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "QtApp.h"
#include "TerravDb.h"
#include "TfrmDocName.h"
#include "TfrmDocSelector.h"
#include "TfrmEditor.h"

namespace terravtest {

using State = TfrmEditor::DocState;

using kavreport::testing::U;
inline std::string Cp(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

// A merge row in the panel's field order.
inline std::vector<std::string> Row(const std::string& name, const std::string& plate) {
  return {name,
          "4026",
          "Debrecen",
          Cp("Bem tér 5."),
          plate,
          "2090.03.10.",
          Cp("Zöldút Kft."),
          "4031",
          "Debrecen",
          Cp("Határ út 1/B")};
}

class EditorFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kavreport::testing::EnsureApp(); }

  void SetUp() override {
    db_.Open();
    editor_ = std::make_unique<TfrmEditor>();
    editor_->SetDatabase(db_.Registry()["appright"]);
    editor_->SetFields(MasodikRowBuilder::FieldNames());
    editor_->SetData({Row(Cp("Kiss Ödön"), "ABC-123"), Row("Nagy {B}\\A", "DEF-456"),
                      Row(Cp("Tóth Éva"), "GHI-789")});
    std::set<std::string> picker(MasodikRowBuilder::PickerColumns().begin(),
                                 MasodikRowBuilder::PickerColumns().end());
    editor_->SetPickerColumns(picker);
    dir_ = kavreport::testing::TestDir();
  }

  TfrmEditor& E() { return *editor_; }

  // The next modal window is the chooser: picks the template by name.
  void ThenChoose(const char* name) {
    driver_.Then([name](QWidget* w) {
      auto* chooser = qobject_cast<TfrmDocSelector*>(w);
      ASSERT_NE(chooser, nullptr);
      EXPECT_FALSE(chooser->bOpen->isEnabled());
      const auto found = chooser->lbDocs->findItems(U(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
      chooser->lbDocs->setCurrentItem(found[0]);
      ASSERT_TRUE(chooser->bOpen->isEnabled());
      chooser->bOpen->click();
    });
  }
  // The next modal window is a message box: presses its button.
  void ThenAnswer(QMessageBox::StandardButton button, const char* text = nullptr) {
    driver_.Then([button, text](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      if (text) {
        EXPECT_EQ(box->text(), U(text));
      }
      box->button(button)->click();
    });
  }
  // The next modal window is the name dialog: types the name (when given) and confirms it, or
  // cancels it.
  void ThenName(const char* name, bool ok = true, QString* shown = nullptr) {
    driver_.Then([name, ok, shown](QWidget* w) {
      auto* d = qobject_cast<TfrmDocName*>(w);
      ASSERT_NE(d, nullptr);
      if (shown) *shown = d->eNev->text();
      if (name) {
        d->eNev->setText(U(name));  // typed as a whole: the names hold accented letters
      }
      (ok ? d->bOk : d->bCancel)->click();
    });
  }

  void OpenDemo() {
    ThenChoose("Értesítés ZK lejáratról");
    E().aOpen->trigger();
    ASSERT_EQ(E().State(), State::kStored);
  }

  // Merges with the filter question answered No.
  void MergeAll() {
    ThenAnswer(QMessageBox::No, "Szeretné tovább szűrni az egyesítendő adatokat?");
    E().aComplete->trigger();
  }

  QString PrintToPdf(const char* name) {
    const QString pdf = dir_ + "/" + name;
    E().Printer().setOutputFormat(QPrinter::PdfFormat);
    E().Printer().setOutputFileName(pdf);
    E().aQuickPrint->trigger();
    return pdf;
  }

  void ExpectNoSurprises() {
    EXPECT_TRUE(driver_.AllHandled());
    for (const auto& seen : driver_.SeenWindows())
      EXPECT_FALSE(seen.unexpected) << seen.title.toStdString() << ": " << seen.text.toStdString();
  }

  TerravDb db_;
  ModalDriver driver_;
  std::unique_ptr<TfrmEditor> editor_;
  QString dir_;
};

}  // namespace terravtest
