// The editor widget offscreen: data fields as atomic objects (insert, backspace, undo, copy and
// paste), the page width on screen, fonts, the style sheet, tables, pictures, fills and the page's
// background, and printing a paginated copy to PDF.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <QTextTable>

#include "DataField.h"
#include "KavRichEdit.h"
#include "KavTestDir.h"
#include "RichFormats.h"
#include "RichPages.h"
#include "RichStyles.h"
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

// The paragraphs of `doc`, each in brackets, "#" before the text of one that asks for a break.
std::string Breaks(const QTextDocument& doc) {
  std::string s;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    s += "[" + std::string(AsksPageBreak(b) ? "#" : "") + b.text().toStdString() + "]";
  return s;
}

// Gives the editor the paragraphs `shape` shows ("[a][#b]", as Breaks writes them), with no undo
// history, and the caret (or a selection from `anchor`) at `position`.
void Fill(KavRichEdit& edit, const char* shape, int anchor, int position) {
  edit.ClearDocument();
  QTextDocument* doc = edit.document();
  QTextCursor cursor(doc);
  const QStringList paragraphs = QString(shape).mid(1).chopped(1).split("][");
  for (int i = 0; i < paragraphs.size(); ++i) {
    QString text = paragraphs[i];
    QTextBlockFormat format;
    if (text.startsWith('#')) {
      format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      text.remove(0, 1);
    }
    if (i > 0) cursor.insertBlock();
    cursor.setBlockFormat(format);
    cursor.insertText(text);
  }
  doc->clearUndoRedoStacks();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
}

// A page break goes only with what the user deletes of it: a selection that takes whole
// paragraphs up to another leaves that one its break, one that runs into another's text takes
// its break too, Backspace at a paragraph's start deletes the break before it (the joined
// paragraph keeps the one before's), Delete in an empty paragraph deletes that paragraph only.
// Qt alone would leave what remains the break of the last paragraph a selection reaches into, and
// Backspace after an empty paragraph the break of its own. Each is one undo step.
TEST_F(KavRichEditTest, APageBreakGoesOnlyWithWhatTheUserDeletesOfIt) {
  const struct {
    const char* doc;
    int anchor, position;
    Qt::Key key;  // Qt::Key_X types an x
    const char* after;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  } cases[] = {
      {"[x][a][#b][c]", 2, 4, Qt::Key_Delete, "[x][#b][c]"},    // a, whole
      {"[a][#b][c][#d]", 0, 2, Qt::Key_Delete, "[#b][c][#d]"},  // the first paragraph, whole
      {"[x][a][#bc][d]", 2, 5, Qt::Key_Delete, "[x][c][d]"},    // into b's text
      {"[x][a][#bc][d]", 2, 5, Qt::Key_X, "[x][xc][d]"},
      {"[x][a][#bc][d]", 3, 5, Qt::Key_Delete, "[x][ac][d]"},  // from inside a
      {"[a][#b][c][#d]", 0, 7, Qt::Key_Backspace, "[]"},       // all of it
      {"[a][#]", 0, 2, Qt::Key_Delete, "[]"},                  // to the end
      {"[a][][#b]", 3, 3, Qt::Key_Backspace, "[a][b]"},
      {"[a][#][b]", 3, 3, Qt::Key_Backspace, "[a][#b]"},
      {"[a][#b]", 2, 2, Qt::Key_Backspace, "[ab]"},
      {"[a][][#b]", 3, 3, Qt::Key_Backspace, "[a][b]", Qt::ShiftModifier},
      {"[a][#][b]", 3, 3, Qt::Key_Backspace, "[a][#b]", Qt::ShiftModifier},
      {"[a][][#b]", 2, 2, Qt::Key_Delete, "[a][#b]"},
      {"[][#b]", 0, 0, Qt::Key_Delete, "[#b]"},
  };
  QTextDocument* doc = edit_->document();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + std::to_string(c.anchor) + "-" +
                 std::to_string(c.position));
    Fill(*edit_, c.doc, c.anchor, c.position);
    if (c.key == Qt::Key_X) {
      QTest::keyClicks(edit_.get(), "x");
    } else {
      QTest::keyClick(edit_.get(), c.key, c.modifiers);
    }
    EXPECT_EQ(Breaks(*doc), c.after);
    edit_->undo();
    EXPECT_EQ(Breaks(*doc), c.doc) << "one undo step";
    EXPECT_FALSE(doc->isUndoAvailable());
  }
}

// Text dragged to another place in the editor leaves and takes the page breaks as a cut and a
// paste do, in one undo step. Qt's own drop would leave what remains of a paragraph whose start
// was dragged away the break of the one the text reached into. A drag needs a window system: the
// case runs under a virtual X server (ctest's kavrichtext_drag_x11).
TEST_F(KavRichEditTest, TextMovedByDragTakesItsBreaksAsCutAndPasteDo) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "a drag needs an X server";
  const struct {
    const char* doc;
    int anchor, position;  // the text dragged
    int paragraph;         // where it is dropped: that paragraph's end, or its start
    bool atEnd;
    const char* after;
  } cases[] = {
      {"[aaaa][#bbbb][cccc][dddd]", 5, 10, 3, false, "[aaaa][cccc][#bbbb][dddd]"},  // b, whole
      {"[aaaa][#bbbb][cccc]", 5, 10, 0, false, "[#bbbb][aaaa][cccc]"},  // before the first
      {"[xx][aaaa][#bbbbcc][dddd]", 3, 12, 3, true, "[xx][cc][ddddaaaa][#bbbb]"},  // into b
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + std::to_string(c.anchor) + "-" +
                 std::to_string(c.position));
    // A window of its own for each drag: the drag takes the release, which the window it started
    // from never sees, and such a window starts no second drag.
    KavRichEdit edit;
    edit.resize(800, 600);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    Fill(edit, c.doc, c.anchor, c.position);
    QTextDocument* doc = edit.document();
    QWidget* viewport = edit.viewport();
    const auto at = [&](int position) {
      QTextCursor cursor(doc);
      cursor.setPosition(position);
      return edit.cursorRect(cursor).center();
    };
    // Pressed on the dragged text's first character; dropped at a paragraph's end, or at its
    // start a little inside the text, not on the window's edge.
    const QPoint from = (at(c.anchor) + at(c.anchor + 1)) / 2;
    const QTextBlock drop = doc->findBlockByNumber(c.paragraph);
    const int place = c.atEnd ? drop.position() + drop.length() - 1 : drop.position();
    const QPoint to = c.atEnd ? at(place) : (3 * at(place) + at(place + 1)) / 4;
    // The drag runs a loop of its own from the first move on: the rest comes from a timer.
    QTimer::singleShot(50, viewport, [&] {
      for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(viewport, from + (to - from) * step / 8);
        QTest::qWait(10);
      }
      QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    });
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 4, 0));
    EXPECT_EQ(Breaks(*doc), c.after);
    edit.undo();
    EXPECT_EQ(Breaks(*doc), c.doc) << "one undo step";
  }
}

// A first paragraph keeps its break (RichPages.h): it starts no page there, and text typed at the
// paragraph's start goes before it, so Enter there puts the paragraph's own text on a new page;
// Enter inside that text does not. Inserting a break right there does the same as Enter.
TEST_F(KavRichEditTest, TextTypedBeforeAFirstParagraphsBreakIsSplitOffByIt) {
  const struct {
    const char* keys;  // typed at the start; '|' is Enter, '>' Right, '#' InsertPageBreak
    const char* after;
    int pages;
  } cases[] = {
      {"new|", "[new][#bc]", 2},  {"|", "[][#bc]", 2},       {">|", "[#b][c]", 1},
      {"new>|", "[#newb][c]", 1}, {"new#", "[new][#bc]", 2},
  };
  QTextDocument* doc = edit_->document();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Fill(*edit_, "[a][#bc]", 0, 2);
    QTest::keyClick(edit_.get(), Qt::Key_Delete);
    ASSERT_EQ(Breaks(*doc), "[#bc]");
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '|') {
        QTest::keyClick(edit_.get(), Qt::Key_Return);
      } else if (*k == '>') {
        QTest::keyClick(edit_.get(), Qt::Key_Right);
      } else if (*k == '#') {
        edit_->InsertPageBreak();
      } else {
        QTest::keyClicks(edit_.get(), QString(QChar(*k)));
      }
    }
    EXPECT_EQ(Breaks(*doc), c.after);
    EXPECT_EQ(edit_->PagedCopy()->PageCount(), c.pages);
  }
}

// The caret into cell (row, column) of `table`; with `toRow`/`toColumn` a cell range selected.
void SelectCells(KavRichEdit& edit, QTextTable* table, int row, int column, int toRow = -1,
                 int toColumn = -1) {
  QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
  if (toRow >= 0) {
    cursor.setPosition(table->cellAt(toRow, toColumn).lastPosition(), QTextCursor::KeepAnchor);
  }
  edit.setTextCursor(cursor);
}

TEST_F(KavRichEditTest, TableOperationsWorkOnTheCaretsCellsAndStayOneUndoStepEach) {
  QTextTable* table = edit_->InsertTable(2, 2);
  ASSERT_NE(table, nullptr);
  SelectCells(*edit_, table, 0, 0);
  ASSERT_EQ(edit_->CurrentTable(), table);
  EXPECT_TRUE(edit_->HasTableGrid());

  edit_->InsertColumn(true);
  edit_->InsertRow(false);
  ASSERT_EQ(table->columns(), 3);
  ASSERT_EQ(table->rows(), 3);
  // A new column shares the width with the others.
  const auto widths = table->format().columnWidthConstraints();
  ASSERT_EQ(widths.size(), 3);
  for (const QTextLength& width : widths) EXPECT_NEAR(width.rawValue(), 100.0 / 3, 0.01);

  // Merging needs several selected cells; splitting, a merged cell at the caret.
  SelectCells(*edit_, table, 1, 0);
  EXPECT_FALSE(edit_->CanMergeCells());
  EXPECT_FALSE(edit_->CanSplitCell());
  SelectCells(*edit_, table, 1, 0, 2, 1);
  ASSERT_TRUE(edit_->CanMergeCells());
  edit_->MergeCells();
  EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 2);
  SelectCells(*edit_, table, 1, 0);
  ASSERT_TRUE(edit_->CanSplitCell());
  edit_->SplitCell();
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 1);
  edit_->undo();
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 2) << "the split is one step";

  // Row and column selections reach across the table.
  SelectCells(*edit_, table, 0, 2);
  edit_->SelectColumns();
  int row, rows, column, columns;
  edit_->textCursor().selectedTableCells(&row, &rows, &column, &columns);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 1);
  edit_->SelectRows();
  edit_->textCursor().selectedTableCells(&row, &rows, &column, &columns);
  EXPECT_EQ(rows, 3) << "the rows of the column selected";
  EXPECT_EQ(columns, 3);

  // Deleting the selected columns; deleting them all deletes the table.
  SelectCells(*edit_, table, 0, 2);
  edit_->SelectColumns();
  edit_->DeleteColumns();
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->format().columnWidthConstraints().size(), 2);
  SelectCells(*edit_, table, 0, 0);
  edit_->DeleteRows();
  EXPECT_EQ(table->rows(), 2);
  SelectCells(*edit_, table, 0, 0);
  edit_->SelectTable();
  edit_->DeleteRows();
  EXPECT_EQ(edit_->document()->rootFrame()->childFrames().size(), 0);
  EXPECT_EQ(edit_->CurrentTable(), nullptr);
}

TEST_F(KavRichEditTest, TablePropertiesGridBordersAlignmentAndFillsGoToTheirFormats) {
  QTextTable* table = edit_->InsertTable(2, 3);
  SelectCells(*edit_, table, 0, 0);
  KavRichEdit::TableProperties properties;
  properties.widthPercent = 80;
  properties.padding = 6;
  properties.spacing = 2;
  edit_->SetTableProperties(properties);
  const auto read = edit_->GetTableProperties();
  EXPECT_DOUBLE_EQ(read.widthPercent, 80);
  EXPECT_DOUBLE_EQ(read.padding, 6);
  EXPECT_DOUBLE_EQ(read.spacing, 2);
  EXPECT_FALSE(table->format().borderCollapse()) << "cells apart";
  EXPECT_EQ(table->format().width(), QTextLength(QTextLength::PercentageLength, 80));

  edit_->SetTableGrid(false);
  EXPECT_FALSE(edit_->HasTableGrid());
  SelectCells(*edit_, table, 1, 0, 1, 1);
  edit_->SetCellBorders(KavRichEdit::kBottomSide | KavRichEdit::kTopSide, 2);
  EXPECT_TRUE(table->format().borderCollapse()) << "cells' own borders need touching cells";
  EXPECT_EQ(edit_->GetTableProperties().spacing, 0);
  edit_->SetCellVerticalAlignment(QTextCharFormat::AlignBottom);
  edit_->ApplyFillColor(QColor(255, 255, 0));
  for (int c = 0; c < 3; ++c) {
    const QTextTableCellFormat cell = table->cellAt(1, c).format().toTableCellFormat();
    const bool selected = c < 2;
    EXPECT_EQ(cell.bottomBorder(), selected ? 2 : 0) << c;
    EXPECT_EQ(cell.topBorder(), selected ? 2 : 0) << c;
    EXPECT_EQ(cell.leftBorder(), 0) << c;
    EXPECT_EQ(cell.verticalAlignment(),
              selected ? QTextCharFormat::AlignBottom : QTextCharFormat::AlignNormal)
        << c;
    EXPECT_EQ(cell.background().color(), selected ? QColor(255, 255, 0) : QColor(Qt::black)) << c;
  }
  SelectCells(*edit_, table, 1, 1);
  EXPECT_EQ(edit_->CellVerticalAlignment(), QTextCharFormat::AlignBottom);
  EXPECT_EQ(edit_->FillColor(), QColor(255, 255, 0));
  edit_->ApplyFillColor(QColor());
  EXPECT_FALSE(edit_->FillColor().isValid()) << "an invalid colour removes the fill";

  // Outside a table the fill is the paragraphs'.
  edit_->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit_.get(), "after");
  EXPECT_EQ(edit_->CurrentTable(), nullptr);
  edit_->ApplyFillColor(QColor(0, 255, 255));
  EXPECT_EQ(edit_->textCursor().blockFormat().background().color(), QColor(0, 255, 255));
}

// The right edges (\cellx) of the first row of the first table in `rtf`.
std::vector<int> FirstRowEdges(const QByteArray& rtf, int columns) {
  std::vector<int> edges;
  static const QRegularExpression kEdge("\\\\cellx(-?\\d+)");
  for (auto it = kEdge.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
    edges.push_back(it.next().captured(1).toInt());
    if (static_cast<int>(edges.size()) == columns) break;
  }
  return edges;
}

// A table far wider than the paper, as LibreOffice writes one: on screen every column lies inside
// the text, whatever the page; every column's text is printed; it is saved as shown and reads back
// the same. A table that fits keeps its widths.
TEST_F(KavRichEditTest, AWideTableIsShownPrintedAndSavedInsideTheText) {
  const std::vector<int> written = {13151, 27970, 49045, 65533};
  const std::vector<QByteArray> texts = {"Alfa egy", "Beta ketto", "Gamma harom", "Delta negy"};
  edit_->LoadRtf(testing::WideTableRtf(written, {texts, {"a2", "b2", "c2", "d2"}}));
  auto* table = qobject_cast<QTextTable*>(edit_->document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->columns(), 4);
  QAbstractTextDocumentLayout* layout = edit_->document()->documentLayout();
  const auto cellRect = [&](int row, int column) {
    return layout->blockBoundingRect(table->cellAt(row, column).firstCursorPosition().block());
  };
  const auto expectInside = [&](const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    const double text = MmToPx(edit_->GetPageLayout().TextWidthMm());
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 4; ++column) {
        const QRectF rect = cellRect(row, column);
        EXPECT_GT(rect.width(), 20) << row << "," << column;
        EXPECT_GE(rect.left(), 0) << row << "," << column;
        EXPECT_LE(rect.right(), text + 1) << row << "," << column;
      }
    }
    EXPECT_EQ(edit_->horizontalScrollBar()->maximum(), 0) << "nothing beside the page";
  };
  expectInside("loaded");

  const QString dir = QString::fromStdString(kavtest::FreshTestDir("rich").string());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir + "/wide.pdf");
  ASSERT_TRUE(edit_->Print(&printer));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {dir + "/wide.pdf", "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
  for (const char* text : {"Alfa egy", "Beta ketto", "Gamma harom", "Delta negy", "a2", "d2"})
    EXPECT_TRUE(printed.contains(text)) << text << "\n" << printed.toStdString();

  // Saved as shown: each edge where its column ends on screen, in the written proportions.
  const QByteArray saved = edit_->SaveRtf();
  const std::vector<int> edges = FirstRowEdges(saved, 4);
  ASSERT_EQ(edges.size(), 4u) << saved.toStdString();
  for (int column = 0; column < 4; ++column) {
    EXPECT_NEAR(edges[column] / kTwipsPerPx, cellRect(0, column).right(), 3) << column;
    EXPECT_NEAR(edges[column] * 1.0 / edges[3], written[column] * 1.0 / written[3], 0.001);
  }
  edit_->LoadRtf(saved);
  table = qobject_cast<QTextTable*>(edit_->document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  expectInside("read back");
  EXPECT_EQ(edit_->SaveRtf(), saved);

  PageLayout narrow;
  narrow.leftMm = narrow.rightMm = 50;
  edit_->SetPageLayout(narrow);
  expectInside("on a narrower page");

  edit_->SetPageLayout(PageLayout());
  edit_->LoadRtf(testing::TableRtf(1, false));
  EXPECT_EQ(FirstRowEdges(edit_->SaveRtf(), 4), (std::vector<int>{2000, 4000, 6000, 8000}));
}

// A cell merged down as word processors write it (its text in the first row, the rows below empty)
// stays one cell however tall: in the editor; in print, where the table is as long as the same rows
// unmerged (no row stretched to hold the cell's text); and saved, as one merge read back whole.
TEST_F(KavRichEditTest, ACellMergedDownStaysOneCellOnScreenInPrintAndSaved) {
  const auto firstTable = [](const QTextDocument& doc) {
    const QList<QTextFrame*> frames = doc.rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames.front());
  };
  const auto tableHeight = [&](const QTextDocument& doc) {
    return doc.documentLayout()->frameBoundingRect(firstTable(doc)).height();
  };
  const struct { int paras, rows; } cases[] = {{1, 1000}, {30, 40}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.paras << " paragraphs down " << c.rows << " rows");
    edit_->LoadRtf(testing::MergedDownRtf(c.rows, c.paras));
    QTextTable* table = firstTable(*edit_->document());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), c.rows);
    const QTextTableCell cell = table->cellAt(0, 0);
    EXPECT_EQ(cell.rowSpan(), c.rows);
    QStringList text;
    for (QTextBlock b = cell.firstCursorPosition().block();
         b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
      text << b.text();
    }
    ASSERT_EQ(text.size(), c.paras);
    EXPECT_EQ(text.back(), QString("bekezdes %1").arg(c.paras - 1));

    const std::unique_ptr<RichPages> printed = edit_->PagedCopy();
    EXPECT_EQ(firstTable(printed->Document())->cellAt(0, 0).rowSpan(), c.rows);
    QTextDocument rows;
    ReadRtf(testing::MergedDownRtf(c.rows, 0, false), &rows);
    const RichPages unmerged(rows, edit_->GetPageLayout());
    EXPECT_NEAR(tableHeight(printed->Document()), tableHeight(unmerged.Document()), 1.0);
    EXPECT_EQ(printed->PageCount(), unmerged.PageCount());

    const QByteArray saved = edit_->SaveRtf();
    EXPECT_EQ(saved.count("\\clvmgf"), 1);
    EXPECT_EQ(saved.count("\\clvmrg"), c.rows - 1);
    QTextDocument reread;
    ReadRtf(saved, &reread);
    ASSERT_NE(firstTable(reread), nullptr);
    EXPECT_EQ(firstTable(reread)->cellAt(0, 0).rowSpan(), c.rows);
  }
}

// A table 100 % wide on a landscape page, as a word processor writes it, fits its own page but
// not a portrait one. However it comes into a portrait editor it is fitted to that page, its
// columns in their proportions, on screen and in the print copy; a paste takes its fit with it
// into one undo step, and no undo brings back what a narrower page fitted; a table that fits
// keeps its widths.
TEST_F(KavRichEditTest, ATableFromAWiderPageIsFittedToThePageItIsShownOn) {
  enum class Arrival { kLoaded, kPasted, kPastedAsHtml, kPageNarrowed };
  const struct {
    const char* name;
    Arrival arrival;
    int columns;
  } cases[] = {
      {"loaded", Arrival::kLoaded, 4},
      {"pasted with Ctrl+V", Arrival::kPasted, 4},
      {"pasted with Ctrl+V, 8 columns", Arrival::kPasted, 8},
      {"pasted as HTML", Arrival::kPastedAsHtml, 4},
      {"page narrowed under it", Arrival::kPageNarrowed, 8},
  };
  PageLayout landscape;
  landscape.paperWidthMm = 297;
  landscape.paperHeightMm = 210;
  landscape.landscape = true;
  const PageLayout portrait;
  const double text = MmToPx(portrait.TextWidthMm());
  const auto paste = [&](const char* type, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(edit_.get(), Qt::Key_V, Qt::ControlModifier);
  };
  const auto firstTable = [&] {
    return qobject_cast<QTextTable*>(edit_->document()->rootFrame()->childFrames().value(0));
  };
  const auto expectFitted = [&](int columns, const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    QTextTable* table = firstTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns(), columns);
    EXPECT_EQ(testing::CellsOutside(*edit_->document(), 0, text), "");
    EXPECT_EQ(edit_->horizontalScrollBar()->maximum(), 0) << "nothing beside the page";
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    for (const QTextLength& width : widths) {
      EXPECT_EQ(width.type(), QTextLength::PercentageLength);
      EXPECT_NEAR(width.rawValue(), 100.0 / columns, 0.05) << "in proportion";
    }
    const std::unique_ptr<RichPages> copy = edit_->PagedCopy();
    const double left = MmToPx(portrait.leftMm);
    EXPECT_EQ(testing::CellsOutside(copy->Document(), left, left + text), "");
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit_->SetPageLayout(portrait);
    edit_->ClearDocument();
    const QByteArray rtf = testing::LandscapeTableRtf(c.columns, 3);
    switch (c.arrival) {
      case Arrival::kLoaded: edit_->LoadRtf(rtf); break;
      case Arrival::kPasted: paste("text/rtf", rtf); break;
      case Arrival::kPastedAsHtml: {
        QByteArray html = "<table border=1 width=970><tr>";
        for (int column = 1; column <= c.columns; ++column)
          html += "<td width=" + QByteArray::number(970 / c.columns) + ">s1o" +
                  QByteArray::number(column) + "</td>";
        paste("text/html", html + "</tr></table>");
        break;
      }
      case Arrival::kPageNarrowed:
        edit_->SetPageLayout(landscape);
        paste("text/rtf", rtf);
        edit_->SetModified(false);
        ASSERT_NE(firstTable(), nullptr);
        EXPECT_EQ(firstTable()->format().columnWidthConstraints().value(0).type(),
                  QTextLength::FixedLength)
            << "it fits the landscape page as written";
        edit_->SetPageLayout(portrait);
        EXPECT_FALSE(edit_->IsModified()) << "a new page is no edit";
        break;
    }
    expectFitted(c.columns, "arrived");
    if (c.arrival == Arrival::kPasted) {
      edit_->undo();
      EXPECT_EQ(firstTable(), nullptr) << "the paste and its fit undone together";
      edit_->redo();
      expectFitted(c.columns, "redone");
    }
    if (c.arrival == Arrival::kPageNarrowed) {
      edit_->undo();
      expectFitted(c.columns, "no undo brings the table back wider than the page");
    }
  }

  // A table narrower than the page keeps the widths it was written with.
  edit_->ClearDocument();
  paste("text/rtf", testing::TableRtf(1, false));
  EXPECT_EQ(FirstRowEdges(edit_->SaveRtf(), 4), (std::vector<int>{2000, 4000, 6000, 8000}));
}

TEST_F(KavRichEditTest, StylesGiveTheirLookAndNameAndFieldsStayFields) {
  QTest::keyClicks(edit_.get(), "Kedves ");
  ASSERT_TRUE(edit_->InsertDataField("NEV"));
  QTest::keyClicks(edit_.get(), "!");
  // The field takes the data-field style; the text after it does not.
  QTextCursor probe(edit_->document());
  probe.setPosition(8);
  EXPECT_EQ(TextStyleName(probe.charFormat()), QString(kDataFieldStyle));
  probe.setPosition(9);
  EXPECT_EQ(TextStyleName(probe.charFormat()), QString());

  edit_->selectAll();
  ASSERT_TRUE(edit_->ApplyTextStyle("Heading"));
  EXPECT_EQ(edit_->CurrentTextStyle(), QString("Heading"));
  for (int at : {1, 8, 9}) {
    probe.setPosition(at);
    const QTextCharFormat format = probe.charFormat();
    EXPECT_GE(format.fontWeight(), QFont::Bold) << at;
    EXPECT_EQ(format.foreground().color(), QColor(Qt::blue)) << at;
    EXPECT_EQ(TextStyleName(format), QString("Heading")) << at;
  }
  EXPECT_EQ(edit_->PlainText(), QString("Kedves <<NEV>>!"));
  EXPECT_EQ(FieldCount(*edit_->document()), 1);

  ASSERT_TRUE(edit_->ApplyTextStyle(kNormalTextStyle));
  probe.setPosition(1);
  EXPECT_FALSE(probe.charFormat().hasProperty(kTextStyleProperty)) << "the default is no name";
  EXPECT_LT(probe.charFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(edit_->ApplyTextStyle(kDataFieldStyle)) << "fields only";
  EXPECT_FALSE(edit_->ApplyTextStyle("No such style"));

  ASSERT_TRUE(edit_->ApplyParagraphStyle("Error"));
  EXPECT_EQ(edit_->textCursor().blockFormat().background().color(), QColor(0, 255, 255));
  EXPECT_EQ(edit_->CurrentParagraphStyle(), QString("Error"));
  ASSERT_TRUE(edit_->ApplyParagraphStyle("Centered"));
  EXPECT_EQ(edit_->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_EQ(edit_->textCursor().blockFormat().background().style(), Qt::NoBrush);
  ASSERT_TRUE(edit_->ApplyParagraphStyle(kNormalParagraphStyle));
  EXPECT_FALSE(edit_->textCursor().blockFormat().hasProperty(kParagraphStyleProperty));
  EXPECT_EQ(edit_->CurrentParagraphStyle(), QString(kNormalParagraphStyle));
}

TEST_F(KavRichEditTest, PicturesAreSizedAndThePageGetsItsBackground) {
  QTest::keyClicks(edit_.get(), "logo:");
  EXPECT_TRUE(edit_->PictureAtCaret().isNull());
  ASSERT_TRUE(edit_->InsertImage(testing::PngOf(2000, 100, qRgb(200, 0, 0))));
  // Wider than the text: scaled down to the text width, in proportion.
  const double text = MmToPx(edit_->GetPageLayout().TextWidthMm());
  ASSERT_FALSE(edit_->PictureAtCaret().isNull()) << "the picture just before the caret";
  EXPECT_NEAR(edit_->PictureSize().width(), text, 0.5);
  EXPECT_NEAR(edit_->PictureSize().height(), 100 * text / 2000, 0.5);
  EXPECT_TRUE(edit_->SetPictureSize(QSizeF(120, 30)));
  EXPECT_EQ(edit_->PictureSize(), QSizeF(120, 30));
  EXPECT_FALSE(edit_->SetPictureSize(QSizeF(0, 30)));
  EXPECT_FALSE(edit_->InsertImage("no picture"));

  EXPECT_FALSE(edit_->PageColor().isValid());
  edit_->SetPageColor(QColor(255, 255, 200));
  EXPECT_EQ(edit_->PageColor(), QColor(255, 255, 200));
  EXPECT_EQ(edit_->palette().color(QPalette::Base), QColor(255, 255, 200)) << "shown as paper";
  EXPECT_TRUE(edit_->IsModified());
  ASSERT_TRUE(edit_->SetPageImage(testing::PngOf(8, 8, qRgb(0, 0, 255))));
  EXPECT_EQ(edit_->PageImage().size(), QSize(8, 8));
  const QString name =
      edit_->document()->rootFrame()->frameFormat().stringProperty(kPageBackgroundImageProperty);
  EXPECT_TRUE(name.startsWith("kavimg:")) << name.toStdString();
  EXPECT_FALSE(edit_->SetPageImage("no picture"));
  // The picture is drawn under the text, over the page's colour: a blank spot is dark blue.
  const QImage shown = edit_->grab().toImage();
  EXPECT_EQ(shown.pixelColor(edit_->width() / 2, edit_->height() - 20), QColor(0, 0, 200));
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(0, 0, 200)) << "the margins too";
  edit_->ClearPageImage();
  EXPECT_TRUE(edit_->PageImage().isNull());
  edit_->undo();
  EXPECT_FALSE(edit_->PageImage().isNull()) << "undo brings the picture back";
  edit_->SetPageColor(QColor());
  EXPECT_FALSE(edit_->PageColor().isValid());
}

}  // namespace
}  // namespace kavrich
