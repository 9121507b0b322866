// The template editor offscreen, driven as a user drives it: open the demo template, merge it
// with rows (with and without the row filter), print the letters to PDF, edit, save, open,
// delete, close; the page setup and the font boxes; and each fault the editor must not have.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "Cp1250.h"
#include "DocPageLayout.h"
#include "EditorFixture.h"
#include "KavPageSetupDialog.h"
#include "KavRichEdit.h"
#include "MasodikRowBuilder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "QtApp.h"
#include "TerravDb.h"
#include "TfrmDocName.h"
#include "TfrmDocSelector.h"
#include "TfrmEditor.h"
#include "TfrmKavPreview.h"
#include "TfrmKorlevelSel.h"

namespace {

using terravtest::Cp;
using terravtest::Row;
using terravtest::U;
using State = TfrmEditor::DocState;

class TfrmEditorTest : public terravtest::EditorFixture {};

TEST_F(TfrmEditorTest, MergesTheDemoTemplateAndPrintsOneClientPerPage) {
  DocTemplate original;
  ASSERT_TRUE(DocTemplateStore(db_.Registry()["appright"]).Load(1, original));
  E().show();
  OpenDemo();
  EXPECT_TRUE(E().aComplete->isEnabled());
  EXPECT_FALSE(E().aForward->isEnabled());
  EXPECT_EQ(E().TemplateText().find('\0'), std::string::npos);
  MergeAll();
  ASSERT_EQ(E().Letters().size(), 3u);
  EXPECT_TRUE(E().ShowsLetters());
  EXPECT_TRUE(E().aForward->isEnabled());
  EXPECT_FALSE(E().aSave->isEnabled());
  EXPECT_FALSE(E().aDel->isEnabled());

  const QString pdf = PrintToPdf("letters.pdf");
  ASSERT_EQ(kavreport::testing::PdfInfo(pdf, "Pages"), "3");
  const char* names[] = {"Kiss Ödön", "Nagy {B}\\A", "Tóth Éva"};
  const char* plates[] = {"ABC-123", "DEF-456", "GHI-789"};
  for (int page = 1; page <= 3; ++page) {
    const QString text = kavreport::testing::PdfText(pdf, page, page);
    EXPECT_TRUE(text.contains(U(names[page - 1]))) << page << text.toStdString();
    EXPECT_TRUE(text.contains(plates[page - 1])) << page;
    for (int other = 0; other < 3; ++other)
      if (other != page - 1) {
        EXPECT_FALSE(text.contains(plates[other])) << page;
      }
    EXPECT_FALSE(text.contains("<<")) << page << text.toStdString();
    EXPECT_TRUE(text.contains(U("Zöldút Kft."))) << page;
    EXPECT_TRUE(text.contains(U("Határ út 1/B"))) << page;
  }

  // The preview shows the same pages, the paginated copy on the template's paper.
  driver_.Then([](QWidget* w) {
    auto* preview = qobject_cast<TfrmKavPreview*>(w);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->StatusPanel1->text(), U("Oldalak száma: 3"));
    preview->aExit->trigger();
  });
  E().aPreview->trigger();

  // Again with the filter: the second row unchecked in the picker; the merge starts from the
  // template, not from the letters shown.
  ThenAnswer(QMessageBox::Yes);
  driver_.Then([](QWidget* w) {
    auto* picker = qobject_cast<TfrmKorlevelSel*>(w);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->clb->count(), 3);
    EXPECT_EQ(picker->clb->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(picker->clb->font().family(), "DejaVu Sans Mono");
    picker->clb->item(1)->setCheckState(Qt::Unchecked);
    picker->bOk->click();
  });
  E().aComplete->trigger();
  ASSERT_EQ(E().Letters().size(), 2u);
  const QString two = PrintToPdf("two.pdf");
  EXPECT_EQ(kavreport::testing::PdfInfo(two, "Pages"), "2");
  EXPECT_FALSE(kavreport::testing::PdfText(two).contains("DEF-456"));

  // The picker cancelled: nothing is merged.
  ThenAnswer(QMessageBox::Yes);
  driver_.Then([](QWidget* w) { qobject_cast<TfrmKorlevelSel*>(w)->bCancel->click(); });
  E().aComplete->trigger();
  EXPECT_EQ(E().Letters().size(), 2u);

  // Letters are no template: closing asks nothing, and the stored template is untouched.
  E().close();
  EXPECT_FALSE(E().isVisible());
  ExpectNoSurprises();
  DocTemplateStore store(db_.Registry()["appright"]);
  DocTemplate doc;
  ASSERT_TRUE(store.Load(1, doc));
  EXPECT_EQ(doc.rtf, original.rtf);
}

// The letters reach the widget's document as one change, so the widget lays them out once: a
// change per letter would lay the growing document out again after every letter (quadratic).
TEST_F(TfrmEditorTest, TheLettersReachTheShownDocumentInOneChange) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(Row(Cp("Kiss Ödön"), "P-" + std::to_string(i)));
  E().SetData(rows);
  OpenDemo();
  int changes = 0;
  QObject::connect(E().rvEdit->document(), &QTextDocument::contentsChange,
                   [&changes](int, int, int) { ++changes; });
  E().Merge(std::vector<bool>(rows.size(), true));
  ASSERT_EQ(E().Letters().size(), rows.size());
  EXPECT_LT(changes, 5);  // a few (clearing, the letters), whatever the number of letters
  EXPECT_NE(E().Letters()[39].find("P-39"), std::string::npos);
  EXPECT_EQ(E().rvEdit->PagedCopy()->PageCount(), 40);
}

// After "Új" the merge takes what the editor shows, not the template opened before; a changed
// template is offered for saving first, and Cancel there merges nothing.
TEST_F(TfrmEditorTest, TheMergeTakesTheTemplateTheEditorShows) {
  E().show();
  OpenDemo();
  E().aNew->trigger();
  EXPECT_EQ(E().State(), State::kNew);
  QTest::keyClicks(E().rvEdit, "Kedves ");
  emit E().cbFields->activated(0);  // UGYFEL_NEV
  QTest::keyClicks(E().rvEdit, "!");
  EXPECT_TRUE(E().rvEdit->PlainText().contains("Kedves <<UGYFEL_NEV>>!"));
  EXPECT_TRUE(E().IsModified());

  ThenAnswer(QMessageBox::Cancel, "Mentsük a változásokat?");
  E().aComplete->trigger();
  EXPECT_TRUE(E().Letters().empty());
  EXPECT_FALSE(E().ShowsLetters());

  ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
  MergeAll();
  ASSERT_EQ(E().Letters().size(), 3u);
  EXPECT_NE(E().Letters()[0].find(Cp("Kedves Kiss Ödön!")), std::string::npos) << E().Letters()[0];
  EXPECT_EQ(E().Letters()[0].find("Tisztelt"), std::string::npos);
  ExpectNoSurprises();
}

TEST_F(TfrmEditorTest, SavesOpensAndDeletesTemplates) {
  E().show();
  EXPECT_EQ(E().State(), State::kNone);
  EXPECT_FALSE(E().aSave->isEnabled());
  E().rvEdit->insertPlainText(U("Levél szövege"));
  EXPECT_EQ(E().State(), State::kNew);
  ASSERT_TRUE(E().aSave->isEnabled());

  // The name dialog cancelled: nothing is stored and the edit stays unsaved.
  ThenName("Teszt levél", false);
  E().aSave->trigger();
  EXPECT_TRUE(E().IsModified());
  EXPECT_EQ(E().State(), State::kNew);

  ThenName("Teszt levél");
  E().aSave->trigger();
  EXPECT_FALSE(E().IsModified());
  EXPECT_EQ(E().State(), State::kStored);
  EXPECT_EQ(E().TemplateId(), 2);

  // A second save shows the stored name and rewrites the same record.
  QTest::keyClicks(E().rvEdit, " folytatva");
  QString shown;
  ThenName(nullptr, true, &shown);
  E().aSave->trigger();
  EXPECT_EQ(shown, U("Teszt levél"));
  EXPECT_FALSE(E().IsModified());

  // Opening it again shows the saved text.
  E().aNew->trigger();
  ThenChoose("Teszt levél");
  E().aOpen->trigger();
  EXPECT_EQ(E().rvEdit->PlainText(), U("Levél szövege folytatva"));
  EXPECT_EQ(E().TemplateId(), 2);

  // Deleting asks first; No keeps it.
  ThenAnswer(QMessageBox::No);
  E().aDel->trigger();
  DocTemplateStore store(db_.Registry()["appright"]);
  DocTemplate doc;
  EXPECT_TRUE(store.Load(2, doc));
  ThenAnswer(QMessageBox::Yes);
  E().aDel->trigger();
  EXPECT_FALSE(store.Load(2, doc));
  EXPECT_EQ(E().State(), State::kNew);
  EXPECT_FALSE(E().aDel->isEnabled());
  // What is shown can be stored again, as a new template.
  QTest::keyClicks(E().rvEdit, "!");
  ThenName("Újra");
  E().aSave->trigger();
  EXPECT_EQ(E().State(), State::kStored);
  EXPECT_EQ(E().TemplateId(), 3);
  ExpectNoSurprises();
}

// The template was deleted under the editor (by another user): the save fails, says so, and the
// editor keeps the edit unsaved; "Yes" at closing then keeps the editor open.
TEST_F(TfrmEditorTest, AFailedSaveKeepsTheEditAndTheEditorOpen) {
  E().show();
  OpenDemo();
  QTest::keyClicks(E().rvEdit, "x");
  {
    DocTemplateStore other(db_.Registry()["appright"]);
    other.Delete(1);
  }
  driver_.ThenAccept();  // the standard error box
  E().aSave->trigger();
  ASSERT_GE(driver_.SeenWindows().size(), 2u);
  EXPECT_EQ(driver_.SeenWindows().back().title, U("Hiba történt!"));
  EXPECT_TRUE(E().IsModified());
  EXPECT_EQ(E().State(), State::kStored);

  ThenAnswer(QMessageBox::Yes, "Mentsük a változásokat?");
  driver_.ThenAccept();  // the save fails again
  E().close();
  EXPECT_TRUE(E().isVisible());
  EXPECT_EQ(driver_.SeenWindows()[driver_.SeenWindows().size() - 2].title,
            U("Dokumnetum - szerkesztő"));
  // Cancel at closing keeps it open too; No closes.
  ThenAnswer(QMessageBox::Cancel);
  E().close();
  EXPECT_TRUE(E().isVisible());
  ThenAnswer(QMessageBox::No);
  E().close();
  EXPECT_FALSE(E().isVisible());
  ExpectNoSurprises();
}

// A record without its text clears the editor instead of showing the template opened before.
TEST_F(TfrmEditorTest, ATemplateWithoutTextOpensEmpty) {
  db_.Add("APPRIGHT", "doctemplates",
          {{"doc_id", "9"}, {"doc_name", "Ures"}, {"doc_doc", "-1"}, {"doc_describe", "-1"}});
  E().show();
  OpenDemo();
  EXPECT_FALSE(E().rvEdit->PlainText().isEmpty());
  ThenChoose("Ures");
  E().aOpen->trigger();
  EXPECT_EQ(E().TemplateId(), 9);
  EXPECT_TRUE(E().rvEdit->PlainText().isEmpty());
  ExpectNoSurprises();
}

TEST_F(TfrmEditorTest, TooManyRowsAreRefusedNamingTheLimit) {
  E().SetData(
      std::vector<std::vector<std::string>>(TfrmEditor::kMaxLetters + 1, Row("A", "AAA-111")));
  E().show();
  OpenDemo();
  ThenAnswer(QMessageBox::No);
  driver_.Then([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QString::number(TfrmEditor::kMaxLetters)))
        << box->text().toStdString();
    box->accept();
  });
  E().aComplete->trigger();
  EXPECT_TRUE(E().Letters().empty());
  EXPECT_FALSE(E().ShowsLetters());
  ExpectNoSurprises();
}

// A new editor leaves the printer's paper as it is (the fresh page fields hold no codes) and
// shows it; a confirmed page setup is an edit that is stored with the template.
TEST_F(TfrmEditorTest, PageSetupReachesThePrinterTheScreenAndTheStore) {
  E().Printer().setPageSize(QPageSize(QPageSize::A5));
  E().Printer().setPageOrientation(QPageLayout::Landscape);
  E().show();
  EXPECT_EQ(E().StatusPanel0->text(), U("Papírméret: 210 x 148"));
  EXPECT_EQ(E().PageFields().paperId, 11);
  EXPECT_EQ(E().PageFields().orientation, 2);
  EXPECT_FALSE(E().IsModified());

  driver_.Then([](QWidget* w) {
    auto* d = qobject_cast<KavPageSetupDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->cbPaper->setCurrentIndex(d->cbPaper->findData(8));  // A3
    d->rbLandscape->setChecked(true);
    d->seLeft->setValue(25);
    d->seRight->setValue(15);
    d->bOk->click();
  });
  E().rvActionPageSetup1->trigger();
  EXPECT_EQ(E().StatusPanel0->text(), U("Papírméret: 420 x 297"));
  EXPECT_TRUE(E().IsModified());
  EXPECT_EQ(E().State(), State::kNew);
  // Lines break on screen as on paper: the text is as wide as the paper's text.
  EXPECT_EQ(E().rvEdit->GetPageLayout().TextWidthMm(), 420 - 25 - 15);

  QTest::keyClicks(E().rvEdit, "Margin");
  const QString pdf = PrintToPdf("a3.pdf");
  EXPECT_TRUE(kavreport::testing::PdfInfo(pdf, "Page size").startsWith("1191 x 842 pts"))
      << kavreport::testing::PdfInfo(pdf, "Page size").toStdString();
  // The margin reaches the paper: the text starts 25 mm (71 points) from the left edge.
  QProcess bbox;
  bbox.start("pdftotext", {"-bbox", pdf, "-"});
  ASSERT_TRUE(bbox.waitForFinished(30000));
  const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
  const int at = html.indexOf("xMin=\"");
  ASSERT_GE(at, 0) << html.toStdString();
  const double xMin = html.mid(at + 6, 8).section('"', 0, 0).toDouble();
  EXPECT_NEAR(xMin, 25 * 72 / 25.4, 3.0) << html.toStdString();

  ThenName("A3 fekvő");
  E().aSave->trigger();
  DocTemplateStore store(db_.Registry()["appright"]);
  DocTemplate doc;
  ASSERT_TRUE(store.Load(E().TemplateId(), doc));
  EXPECT_EQ(doc.page.paperId, 8);
  EXPECT_EQ(doc.page.orientation, 2);
  EXPECT_EQ(doc.page.left, 25);
  EXPECT_EQ(doc.page.right, 15);
  ExpectNoSurprises();
}

TEST_F(TfrmEditorTest, FontBoxesApplyKnownFontsAndSizesAndFollowTheCaret) {
  E().show();
  QTest::keyClicks(E().rvEdit, "abc");
  E().rvEdit->selectAll();
  const QString before = E().rvEdit->CurrentFontFamily();
  const struct {
    const char* typed;
    bool font;  // the font box, else the size box
    bool applied;
  } cases[] = {
      {"NoSuchFontAnywhere", true, false},
      {"Arial", true, true},
      {"10.5", false, true},
      {"", false, false},
      {"tíz", false, false},
  };
  for (const auto& c : cases) {
    QComboBox* box = c.font ? E().cmbFont : E().cmbFontSize;
    const QString family = E().rvEdit->CurrentFontFamily();
    const double size = E().rvEdit->CurrentFontSize();
    box->setCurrentText(U(c.typed));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    E().rvEdit->selectAll();
    if (c.font) {
      EXPECT_EQ(E().rvEdit->CurrentFontFamily() == U(c.typed), c.applied) << c.typed;
      if (!c.applied) {
        EXPECT_EQ(E().rvEdit->CurrentFontFamily(), family) << c.typed;
      }
    } else {
      EXPECT_EQ(E().rvEdit->CurrentFontSize() != size, c.applied) << c.typed;
    }
  }
  EXPECT_EQ(E().rvEdit->CurrentFontSize(), 10.5);
  EXPECT_NE(before, QString());
  // The caret in other text: the boxes follow it without changing the text.
  E().rvEdit->moveCursor(QTextCursor::End);
  QTest::keyClicks(E().rvEdit, "d");
  E().rvEdit->moveCursor(QTextCursor::Start);
  EXPECT_EQ(E().cmbFont->currentText(), E().rvEdit->CurrentFontFamily());
  ExpectNoSurprises();
}

TEST(TfrmKorlevelSel, LinesPadEachColumnToItsLongestValue) {
  const std::vector<std::vector<std::string>> rows = {
      {"Kiss", "A", "ABC-123"}, {"Nagy Anna", "B", "X-1"}, {"Z"}};  // a short row
  const auto lines = TfrmKorlevelSel::Lines(rows, {0, 2});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Kiss       ABC-123 ");
  EXPECT_EQ(lines[1], " Nagy Anna  X-1     ");
  EXPECT_EQ(lines[2], " Z                  ");
}

}  // namespace
