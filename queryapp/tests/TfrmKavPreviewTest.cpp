#include "TfrmKavPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "KavPreviewPane.h"
#include "PdfText.h"
#include "QtApp.h"
#include "QtPrinterList.h"
#include "QtTranslation.h"
#include "TfrmElsoPrint.h"

namespace {

using kavreport::testing::EnsureApp;
using kavreport::testing::PdfInfo;
using kavreport::testing::PdfText;
using kavreport::testing::TestDir;

// Notes every text Qt asks the translators for and leaves the answer to them.
class TextRecorder : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (context && source && *source) seen_.insert({context, source});
    return QString();
  }
  bool isEmpty() const override { return false; }
  const std::set<std::pair<std::string, std::string>>& Seen() const { return seen_; }

 private:
  mutable std::set<std::pair<std::string, std::string>> seen_;
};

class TfrmKavPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureApp();  // before the fixture's printer and widgets
    kavreport::InstallQtHungarian(*qApp);
  }

  void SetUp() override {
    kavreport::InstallQtPrinterList();
    pdf_ = TestDir() + "/preview.pdf";
    preview_.Printer().setOutputFormat(QPrinter::PdfFormat);
    preview_.Printer().setOutputFileName(pdf_);
  }

  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      form_.cds.Append();
      form_.cds.SetInteger("NUM", i);
      form_.cds.SetText("RENDSZAM", "ABC-" + std::to_string(100 + i));
    }
  }

  // Runs `steps` once the preview is on screen, inside its modal loop.
  template <class Steps>
  bool PreviewWith(Steps steps) {
    QTimer::singleShot(0, &preview_, [this, steps] {
      EXPECT_TRUE(preview_.isVisible());
      steps();
      if (preview_.isVisible()) preview_.reject();  // never leave the loop hanging
    });
    return preview_.Preview(form_.QuickRep1);
  }

  QString Status0() const { return preview_.StatusPanel0->text(); }
  QString Status1() const { return preview_.StatusPanel1->text(); }

  TfrmElsoPrint form_;
  TfrmKavPreview preview_;
  QString pdf_;
};

TEST_F(TfrmKavPreviewTest, PagesZoomsAndPrintsAllPagesThenCloses) {
  AddRows(50);  // three pages
  form_.QuickRep1.Settings().copies = 1;
  const bool printed = PreviewWith([this] {
    EXPECT_EQ(preview_.windowTitle(), QString::fromUtf8("Nyomtatási kép"));
    EXPECT_FALSE(preview_.aPageSetup->isVisible());
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 3"));
    EXPECT_FALSE(preview_.aPrev->isEnabled());
    EXPECT_TRUE(preview_.aNext->isEnabled());

    preview_.aNext->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 2"));
    EXPECT_TRUE(preview_.aPrev->isEnabled());
    preview_.aLast->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 3"));
    EXPECT_FALSE(preview_.aNext->isEnabled());
    EXPECT_EQ(preview_.QRPreview->Page(), 3);

    for (int i = 0; i < 4; ++i) preview_.aZoomOut->trigger();
    EXPECT_EQ(preview_.QRPreview->Zoom(), 18);
    EXPECT_FALSE(preview_.aZoomOut->isEnabled());
    preview_.aZoomIn->trigger();
    EXPECT_EQ(preview_.QRPreview->Zoom(), 27);
    EXPECT_TRUE(preview_.aZoomOut->isEnabled());

    preview_.aFirst->trigger();
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    preview_.aPrint->trigger();  // all pages; closes the preview
    EXPECT_FALSE(preview_.isVisible());
  });
  EXPECT_TRUE(printed);
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "3");
  EXPECT_TRUE(PdfText(pdf_, 3, 3).contains("ABC-150"));
  // The report's own settings are as they were.
  EXPECT_EQ(form_.QuickRep1.Settings().firstPage, 0);
  EXPECT_EQ(form_.QuickRep1.Settings().lastPage, 0);
  EXPECT_EQ(form_.QuickRep1.Settings().copies, 1);
}

TEST_F(TfrmKavPreviewTest, EscClosesAOnePageReportWithoutPrinting) {
  form_.AddEmptyRowIfNone();
  const bool printed = PreviewWith([this] {
    EXPECT_EQ(Status0(), QString::fromUtf8("Aktuális oldal: 1"));
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 1"));
    EXPECT_FALSE(preview_.aPrev->isEnabled());
    EXPECT_FALSE(preview_.aNext->isEnabled());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&preview_, &esc);
    EXPECT_FALSE(preview_.isVisible());
  });
  EXPECT_FALSE(printed);
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_FALSE(form_.QuickRep1.IsPrepared());
}

TEST_F(TfrmKavPreviewTest, PrinterSetupDialogKeepsTheReportsCopiesAndPrintsToTheChosenFile) {
  AddRows(30);  // two pages
  form_.QuickRep1.Settings().copies = 1;
  const bool printed = PreviewWith([this] {
    QTimer::singleShot(0, &preview_, [] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
      EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
      dialog->printer()->setCopyCount(4);  // what the user types; the report's copies win
      dialog->accept();
    });
    preview_.aPrintSetup->trigger();
    EXPECT_EQ(preview_.Control().Working().copies, 1);
    EXPECT_TRUE(preview_.Control().Working().printToFile);
    EXPECT_EQ(Status1(), QString::fromUtf8("Oldalak száma: 2"));
    preview_.aPrint->trigger();
  });
  EXPECT_TRUE(printed);
  EXPECT_EQ(PdfInfo(pdf_, "Pages"), "2");
}

TEST_F(TfrmKavPreviewTest, SelectionRangeShowsTheErrorAndKeepsThePreviewOpen) {
  AddRows(3);
  const bool printed = PreviewWith([this] {
    preview_.Printer().setPrintRange(QPrinter::Selection);  // as the dialog would leave it
    preview_.Control().DialogToSettings(preview_.Printer());
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, &preview_, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    preview_.aPrint->trigger();
    EXPECT_EQ(title, QString::fromUtf8("Nyomtatási hiba"));
    EXPECT_EQ(text, QString::fromUtf8("A kiválasztott nyomtatási mód nem megfelelő!"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(preview_.isVisible());
  });
  EXPECT_FALSE(printed);
  EXPECT_FALSE(QFile::exists(pdf_));
}

// The texts of the widgets a user sees in `window`: captions, titles, items and tips.
QStringList ShownTexts(QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    texts << w->toolTip();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
  }
  texts.removeAll(QString());
  return texts;
}

// The printer set-up dialog as a user meets it: Hungarian texts only, a confirm button that says
// it stores the settings, no page range (the options offer none) and the report's copies shown
// but fixed. Every choice it does offer reaches the print: here last page first, collated
// copies and another file.
TEST_F(TfrmKavPreviewTest, PrinterSetupOffersOnlyChoicesThatTakeEffect) {
  AddRows(50);  // three pages
  form_.QuickRep1.Settings().copies = 2;
  const QString chosen = QFileInfo(pdf_).absolutePath() + "/chosen.pdf";
  TextRecorder recorder;
  QCoreApplication::installTranslator(&recorder);
  QString title, confirm;
  QStringList unfold;  // the unfold button's text, closed and open
  QStringList shown;   // every text the dialog shows, on each of its tabs
  const bool printed = PreviewWith([&] {
    QTimer::singleShot(0, &preview_, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      title = dialog->windowTitle();
      confirm = buttons->button(QDialogButtonBox::Ok)->text();
      for (QPushButton* b : buttons->findChildren<QPushButton*>()) {
        if (!b->text().contains(">>")) continue;
        unfold << b->text();
        b->click();  // the options part, as a user opens it
        unfold << b->text();
      }
      for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
          tabs->setCurrentIndex(i);
          shown << tabs->tabText(i) << ShownTexts(dialog);
        }
        tabs->setCurrentIndex(0);  // the copies
      }
      auto offered = [dialog](const char* name) {
        auto* w = dialog->findChild<QWidget*>(name);
        return w && w->isVisibleTo(dialog) && w->isEnabled();
      };
      for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit",
                               "printSelection", "printCurrentPage", "properties", "copies"})
        EXPECT_FALSE(offered(name)) << name;
      for (const char* name : {"printers", "filename", "reverse", "collate"})
        EXPECT_TRUE(offered(name)) << name;
      EXPECT_EQ(dialog->findChild<QSpinBox*>("copies")->value(), 2);
      dialog->findChild<QCheckBox*>("reverse")->click();
      if (!dialog->findChild<QCheckBox*>("collate")->isChecked())
        dialog->findChild<QCheckBox*>("collate")->click();
      auto* file = dialog->findChild<QLineEdit*>("filename");
      file->selectAll();
      file->insert(chosen);
      buttons->button(QDialogButtonBox::Ok)->click();
    });
    preview_.aPrintSetup->trigger();
    preview_.aPrint->trigger();
  });
  QCoreApplication::removeTranslator(&recorder);
  EXPECT_TRUE(printed);
  EXPECT_EQ(title, QString::fromUtf8("Nyomtatóbeállítás"));
  EXPECT_EQ(confirm, QString::fromUtf8("Beállítás"));
  // The unfold button names what it unfolds, not the word of the tab beside it and the confirm
  // button; the tab keeps Qt's own text.
  EXPECT_TRUE(shown.contains(QString::fromUtf8("Beállítások")));
  EXPECT_EQ(unfold, QStringList({QString::fromUtf8("&Másolatok és nyomtatási mód >>"),
                                 QString::fromUtf8("&Másolatok és nyomtatási mód <<")}));

  // No text the dialog shows is one that stayed English ("OK" reads the same in Hungarian).
  ASSERT_FALSE(recorder.Seen().empty());
  ASSERT_FALSE(shown.isEmpty());
  for (const auto& [context, source] : recorder.Seen()) {
    const QString english = QString::fromUtf8(source);
    if (english == "OK" || QCoreApplication::translate(context.c_str(), source.c_str()) != english)
      continue;
    EXPECT_FALSE(shown.contains(english)) << context << ": " << source;
  }

  // Two collated copies, last page first, in the file chosen in the dialog.
  EXPECT_FALSE(QFile::exists(pdf_));
  ASSERT_EQ(PdfInfo(chosen, "Pages"), "6");
  const int expected[] = {3, 2, 1, 3, 2, 1};
  for (int sheet = 1; sheet <= 6; ++sheet) {
    const QString last = PdfText(chosen, sheet, sheet).trimmed().split('\n').last().trimmed();
    EXPECT_EQ(last, QString::number(expected[sheet - 1])) << "sheet " << sheet;
  }
}

// With the page numbers option the range is offered, and the pages chosen are the ones printed.
TEST_F(TfrmKavPreviewTest, APageRangeOfferedIsTheOnePrinted) {
  AddRows(50);  // three pages
  preview_.Control().Options().insert(kpoPageNums);
  const bool printed = PreviewWith([&] {
    QTimer::singleShot(0, &preview_, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* range = dialog->findChild<QAbstractButton*>("printRange");
      ASSERT_NE(range, nullptr);
      EXPECT_TRUE(range->isEnabled());
      range->click();
      dialog->findChild<QSpinBox*>("from")->setValue(2);
      dialog->findChild<QSpinBox*>("to")->setValue(3);
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    preview_.aPrintSetup->trigger();
    preview_.aPrint->trigger();
  });
  EXPECT_TRUE(printed);
  ASSERT_EQ(PdfInfo(pdf_, "Pages"), "2");
  EXPECT_TRUE(PdfText(pdf_, 1, 1).contains("ABC-122"));
}

}  // namespace
