// The editor widget offscreen: data fields as atomic objects (insert, backspace, undo, copy and
// paste), the page width on screen, fonts, and printing a paginated copy to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "DataField.h"
#include "KavRichEdit.h"
#include "KavTestDir.h"
#include "RichTestSupport.h"

namespace kavrich {
namespace {

using testing::EnsureApp;
using testing::FieldCount;

class KavRichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    edit_ = std::make_unique<KavRichEdit>();
    edit_->show();
    edit_->setFocus();
  }

  std::unique_ptr<KavRichEdit> edit_;
};

TEST_F(KavRichEditTest, FieldIsOneObjectThatBackspaceRemovesAndUndoRestores) {
  QTest::keyClicks(edit_.get(), "Dear ");
  ASSERT_TRUE(edit_->InsertDataField("UGYFEL_NEV"));
  QTest::keyClicks(edit_.get(), ",");
  EXPECT_EQ(edit_->PlainText(), QString("Dear <<UGYFEL_NEV>>,"));
  EXPECT_EQ(FieldCount(*edit_->document()), 1) << "typed text after a field is no field";
  EXPECT_TRUE(edit_->IsModified());

  QTest::keyClick(edit_.get(), Qt::Key_Backspace);  // the comma
  QTest::keyClick(edit_.get(), Qt::Key_Backspace);  // the whole field
  EXPECT_EQ(edit_->PlainText(), QString("Dear "));
  edit_->undo();
  EXPECT_EQ(edit_->PlainText(), QString("Dear <<UGYFEL_NEV>>"));
  EXPECT_EQ(FieldCount(*edit_->document()), 1);

  EXPECT_FALSE(edit_->InsertDataField("not a field"));
  EXPECT_EQ(edit_->PlainText(), QString("Dear <<UGYFEL_NEV>>"));
}

TEST_F(KavRichEditTest, CopyAndPasteKeepFieldsThroughOwnClipboardData) {
  QTest::keyClicks(edit_.get(), "To: ");
  edit_->InsertDataField("CIM");
  edit_->selectAll();
  edit_->copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasFormat(kRichTextMimeType));
  EXPECT_TRUE(data->data(kRichTextMimeType).contains("<<CIM>>"));
  EXPECT_EQ(data->text(), QString("To: <<CIM>>"));

  edit_->moveCursor(QTextCursor::End);
  QTest::keyClick(edit_.get(), Qt::Key_Return);
  edit_->paste();
  EXPECT_EQ(edit_->PlainText(), QString("To: <<CIM>>\nTo: <<CIM>>"));
  EXPECT_EQ(FieldCount(*edit_->document()), 2);
  edit_->undo();  // the paste is one step
  EXPECT_EQ(edit_->PlainText(), QString("To: <<CIM>>\n"));
}

TEST_F(KavRichEditTest, LoadAndSaveKeepFieldsAndLeaveTheDocumentUnmodified) {
  QByteArray stored =
      "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 "
      "Kedves <<UGYFEL_NEV>>!\\par \\'c1rv\\'edz}";
  stored.append('\0');  // a stored template carries its closing zero
  const RtfReadResult result = edit_->LoadRtf(stored);
  EXPECT_TRUE(result.complete);
  EXPECT_FALSE(edit_->IsModified());
  EXPECT_FALSE(edit_->document()->isUndoAvailable());
  EXPECT_EQ(edit_->PlainText(), QString::fromUtf8("Kedves <<UGYFEL_NEV>>!\nÁrvíz"));
  const QByteArray saved = edit_->SaveRtf();
  EXPECT_TRUE(saved.contains("<<UGYFEL_NEV>>"));
  EXPECT_FALSE(saved.contains('\0'));
}

TEST_F(KavRichEditTest, ScreenTextWidthIsThePapersTextWidth) {
  PageLayout page;
  page.paperWidthMm = 297;
  page.paperHeightMm = 210;
  page.landscape = true;
  page.leftMm = 30;
  page.rightMm = 17;
  edit_->SetPageLayout(page);
  EXPECT_EQ(edit_->GetPageLayout(), page);
  EXPECT_NEAR(edit_->document()->textWidth(), MmToPx(250), 1.0);
  EXPECT_FALSE(edit_->IsModified()) << "a page layout alone is no edit of the text";
}

TEST_F(KavRichEditTest, FontOperationsApplyToTheSelection) {
  QTest::keyClicks(edit_.get(), "abc");
  edit_->selectAll();
  EXPECT_TRUE(edit_->ApplyFontFamily("Arial"));
  EXPECT_FALSE(edit_->ApplyFontFamily("No Such Font Family"));
  EXPECT_TRUE(edit_->ApplyFontSize(10.5));
  EXPECT_FALSE(edit_->ApplyFontSize(0));
  edit_->ApplyBold(true);
  edit_->ApplyStrikeOut(true);
  edit_->ApplyAlignment(Qt::AlignHCenter);
  EXPECT_EQ(edit_->CurrentFontFamily(), QString("Arial")) << "keeps the name it was given";
  EXPECT_DOUBLE_EQ(edit_->CurrentFontSize(), 10.5);
  const QTextCharFormat format = edit_->document()->firstBlock().begin().fragment().charFormat();
  EXPECT_GE(format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(format.fontStrikeOut());
  EXPECT_EQ(edit_->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  // Arial is drawn with its metric twin.
  EXPECT_EQ(QFontInfo(QFont("Arial", 12)).family(), QString("Liberation Sans"));
}

TEST(ParseFontSize, IsLenient) {
  const struct {
    const char* text;
    std::optional<double> size;
  } cases[] = {{"12", 12},           {" 10.5 ", 10.5},        {"10,5", 10.5},
               {"", std::nullopt},   {"abc", std::nullopt},   {"0", std::nullopt},
               {"-3", std::nullopt}, {"99999", std::nullopt}, {"nan", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseFontSize(c.text), c.size) << c.text;
}

TEST_F(KavRichEditTest, PrintsAPaginatedCopyOnThePagesPaper) {
  const QString dir = QString::fromStdString(kavtest::FreshTestDir("rich").string());
  PageLayout page;
  page.paperWidthMm = 420;
  page.paperHeightMm = 297;
  page.landscape = true;
  edit_->SetPageLayout(page);
  QTest::keyClicks(edit_.get(), "first letter ");
  edit_->InsertDataField("NEV");
  edit_->InsertPageBreak();
  QTest::keyClicks(edit_.get(), "second letter");
  const QString before = edit_->document()->toPlainText();

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir + "/out.pdf");
  ASSERT_TRUE(edit_->Print(&printer));
  EXPECT_EQ(edit_->document()->toPlainText(), before) << "the editor's document is untouched";
  EXPECT_EQ(edit_->document()->pageSize().height(), -1) << "and stays unpaginated";

  QProcess info;
  info.start("pdfinfo", {dir + "/out.pdf"});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString facts = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(facts.contains(QRegularExpression("Pages:\\s+2\\n"))) << facts.toStdString();
  EXPECT_TRUE(
      facts.contains(QRegularExpression("Page size:\\s+119[01](\\.\\d+)? x 84[12](\\.\\d+)? pts")))
      << facts.toStdString();
  QProcess text;
  text.start("pdftotext", {dir + "/out.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains("first letter <<NEV>>")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("second letter"));
}

}  // namespace
}  // namespace kavrich
