// Documents written by WriteRtf and read back by ReadRtf keep their text, formats, tables,
// pictures, page breaks, fields and page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <map>
#include <vector>

#include "DataField.h"
#include "QtApp.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RichTestSupport.h"
#include "RtfModel.h"
#include "RtfReader.h"
#include "RtfWriter.h"

namespace kavrich {
namespace {

using testing::EnsureApp;

using kavreport::testing::U;

// Fixture for the tests below: each test builds its document in source_, then RoundTrip writes it
// with WriteRtf and reads the bytes back into read_, keeping the reader's result in result_ so
// page checks can look at it.
class RtfRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    source_.setDefaultFont(QFont("Arial", 12));
    // Only the source has data fields enabled here; any fields read_ holds come from ReadRtf
    // itself, so the tests also check that reading alone turns markers back into fields.
    EnableDataFields(&source_);
  }

  // Writes the source and reads it into `read_`; returns the RTF.
  QByteArray RoundTrip(const PageLayout& page = PageLayout()) {
    // The page layout defaults to a fresh PageLayout(); only the page test passes one of its own.
    const QByteArray rtf = WriteRtf(source_, page);
    result_ = ReadRtf(rtf, &read_);
    // Every round trip must read to the end; on failure the whole RTF is printed, so the bytes
    // that stopped the reader can be seen.
    EXPECT_TRUE(result_.complete) << rtf.toStdString();
    // The bytes are returned so a test can also search the written RTF for the control words it
    // expects.
    return rtf;
  }

  QTextDocument source_;
  QTextDocument read_;
  RtfReadResult result_;
};

// A format with only a family and a point size set; weight, style, colours and the rest stay unset
// until a caller adds them.
QTextCharFormat Chars(const QString& family, double size) {
  QTextCharFormat format;
  format.setFontFamilies({family});
  format.setFontPointSize(size);
  return format;
}

TEST_F(RtfRoundTrip, CharacterFormatsSurvive) {
  QTextCursor cursor(&source_);
  // The paragraph mark's own format (as Enter after bold red text leaves it) is no run's.
  QTextCharFormat mark;
  mark.setFontWeight(QFont::Bold);
  mark.setForeground(QColor(255, 0, 0));
  mark.setBackground(QColor(0, 0, 255));
  // The block's own char format is set before any text goes in. The cases without a colour or
  // highlight expect no brush at all after reading, so the mark's red and blue must not reach the
  // runs through the writer.
  cursor.setBlockCharFormat(mark);
  // An invalid QColor in a case means the run gets no foreground or background of its own.
  struct Case {
    const char* text;
    const char* family;
    double size;
    bool bold, italic, underline, strike;
    QColor color, highlight;
  } cases[] = {
      {"plain ", "Arial", 12, false, false, false, false, QColor(), QColor()},
      {"bold ", "Arial", 12, true, false, false, false, QColor(), QColor()},
      {"italic ", "Liberation Serif", 10.5, false, true, false, false, QColor(), QColor()},
      {"under ", "Arial", 14, false, false, true, false, QColor(Qt::blue), QColor()},
      {"strike ", "DejaVu Sans Mono", 8, false, false, false, true, QColor(128, 0, 0), QColor()},
      {"marked ", "Arial", 12, false, false, false, false, QColor(), QColor(255, 255, 0)},
      {"all", "Arial", 20, true, true, true, true, QColor(0, 128, 0), QColor(0, 255, 255)},
  };
  // Every run sets weight, italic, underline and strike-out explicitly, so each differs from its
  // neighbour and stays a fragment of its own.
  for (const Case& c : cases) {
    QTextCharFormat format = Chars(c.family, c.size);
    format.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(c.italic);
    format.setFontUnderline(c.underline);
    format.setFontStrikeOut(c.strike);
    // Colours are set only when valid; an unset foreground must read back as NoBrush, not as
    // black.
    if (c.color.isValid()) format.setForeground(c.color);
    if (c.highlight.isValid()) format.setBackground(c.highlight);
    cursor.insertText(c.text, format);
  }
  RoundTrip();
  const QTextBlock block = read_.firstBlock();
  size_t i = 0;
  // Walks the read paragraph fragment by fragment and expects exactly one fragment per case, in
  // order; the ASSERT stops the walk if the reader split or added runs.
  for (auto it = block.begin(); !it.atEnd(); ++it, ++i) {
    ASSERT_LT(i, std::size(cases));
    const Case& c = cases[i];
    const QTextCharFormat f = it.fragment().charFormat();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(it.fragment().text(), QString(c.text));
    EXPECT_EQ(f.fontFamilies().toStringList().value(0), QString(c.family));
    EXPECT_DOUBLE_EQ(f.fontPointSize(), c.size);
    // Weight is compared as at least bold, so any weight of bold or heavier passes for a bold
    // case.
    EXPECT_EQ(f.fontWeight() >= QFont::Bold, c.bold);
    EXPECT_EQ(f.fontItalic(), c.italic);
    EXPECT_EQ(f.fontUnderline(), c.underline);
    EXPECT_EQ(f.fontStrikeOut(), c.strike);
    if (c.color.isValid()) {
      EXPECT_EQ(f.foreground().color(), c.color);
    } else {
      EXPECT_EQ(f.foreground().style(), Qt::NoBrush);
    }
    // A highlight is present after reading exactly when the case set one; its colour is compared
    // only then.
    EXPECT_EQ(f.background().style() != Qt::NoBrush, c.highlight.isValid());
    if (c.highlight.isValid()) {
      EXPECT_EQ(f.background().color(), c.highlight);
    }
  }
  // Equal counts show no run was merged away or dropped at the end.
  EXPECT_EQ(i, std::size(cases));
}

TEST_F(RtfRoundTrip, ParagraphAlignmentsIndentsAndBackgroundsSurvive) {
  QTextCursor cursor(&source_);
  const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                  Qt::AlignJustify};
  // Paragraphs 0 and 2 get no background, so a missing brush is checked as well as a kept colour.
  const QColor backgrounds[] = {QColor(), QColor(0, 255, 255), QColor(), QColor(250, 240, 200)};
  for (int i = 0; i < 4; ++i) {
    QTextBlockFormat format;
    format.setAlignment(aligns[i]);
    if (backgrounds[i].isValid()) format.setBackground(backgrounds[i]);
    // Every value grows with the paragraph's number: paragraph 0 has all of them zero, paragraph 3
    // has left 90, right 45, first-line indent -30, top 12 and bottom 18.
    format.setLeftMargin(30 * i);
    format.setRightMargin(15 * i);
    format.setTextIndent(-10 * i);
    format.setTopMargin(4 * i);
    format.setBottomMargin(6 * i);
    // The document already holds one empty block, so the first format goes onto it; later ones
    // start new blocks.
    if (i == 0) {
      cursor.setBlockFormat(format);
    } else {
      cursor.insertBlock(format);
    }
    cursor.insertText(QString("paragraph %1").arg(i));
  }
  RoundTrip();
  ASSERT_EQ(read_.blockCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const QTextBlockFormat f = read_.findBlockByNumber(i).blockFormat();
    SCOPED_TRACE(i);
    EXPECT_EQ(read_.findBlockByNumber(i).text(), QString("paragraph %1").arg(i));
    // Only the horizontal bits of the alignment are compared.
    EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, aligns[i]);
    EXPECT_DOUBLE_EQ(f.leftMargin(), 30 * i);
    EXPECT_DOUBLE_EQ(f.rightMargin(), 15 * i);
    EXPECT_DOUBLE_EQ(f.textIndent(), -10 * i);
    EXPECT_DOUBLE_EQ(f.topMargin(), 4 * i);
    EXPECT_DOUBLE_EQ(f.bottomMargin(), 6 * i);
    EXPECT_EQ(f.background().style() != Qt::NoBrush, backgrounds[i].isValid());
    if (backgrounds[i].isValid()) {
      EXPECT_EQ(f.background().color(), backgrounds[i]);
    }
  }
}

TEST_F(RtfRoundTrip, CodePageAndOtherCharactersSurvive) {
  // Hungarian (code page 1250), RTF's own specials, a tab, a line break, Cyrillic and Greek
  // (outside the code page), an emoji (outside the basic plane) and an empty paragraph.
  const QString lines[] = {
      QString::fromUtf8("árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"),
      QString::fromUtf8("back\\slash {braces} tab\there \u2028next line"),
      QString::fromUtf8("Привет αβγ € „idézet” – 😀"),
      QString(),
      QString::fromUtf8("nbsp\u00a0end"),
  };
  QTextCursor cursor(&source_);
  for (int i = 0; i < 5; ++i) {
    // A block starts before every line but the first, giving five paragraphs; the fourth stays
    // empty and must survive as an empty paragraph.
    if (i > 0) cursor.insertBlock();
    cursor.insertText(lines[i]);
  }
  const QByteArray rtf = RoundTrip();
  for (char c : rtf) EXPECT_GE(static_cast<unsigned char>(c), 0) << "raw byte";
  ASSERT_EQ(read_.blockCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read_.findBlockByNumber(i).text(), lines[i]) << i;
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250"));
  EXPECT_TRUE(rtf.contains("\\'e1rv\\'edzt\\'fbr\\'f5")) << "cp1250 bytes as \\'hh";
  // 1055 is the code of the capital П that starts the Cyrillic word.
  EXPECT_TRUE(rtf.contains("\\u1055?")) << "Cyrillic as \\uN?";
}

TEST_F(RtfRoundTrip, DataFieldsComeBackAsObjectsAndAreUnbrokenInTheBytes) {
  QTextCursor cursor(&source_);
  QTextCharFormat bold = Chars("Arial", 12);
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("Tisztelt ", bold);
  // InsertDataField reports whether it inserted; lowercase names and names with a space are
  // refused below, as on reading.
  ASSERT_TRUE(InsertDataField(cursor, "UGYFEL_NEV"));
  cursor.insertText("!");
  cursor.insertBlock();
  ASSERT_TRUE(InsertDataField(cursor, "CIM"));
  // Two fields in a row, with nothing between them; each must still be written as a whole marker.
  ASSERT_TRUE(InsertDataField(cursor, "CIM"));
  EXPECT_FALSE(InsertDataField(cursor, "lower"));
  EXPECT_FALSE(InsertDataField(cursor, "A B"));
  const QByteArray rtf = RoundTrip();
  EXPECT_TRUE(rtf.contains("<<UGYFEL_NEV>>"));
  EXPECT_EQ(rtf.count("<<CIM>>"), 2);
  EXPECT_EQ(PlainTextWithFields(read_), QString("Tisztelt <<UGYFEL_NEV>>!\n<<CIM>><<CIM>>"));
  // Each marker is one object character.
  EXPECT_EQ(read_.firstBlock().text(), QString("Tisztelt \uFFFC!"));
  int fields = 0;
  for (QTextBlock b = read_.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (IsDataField(it.fragment().charFormat())) {
        // Adjacent fields with the same format may share one fragment, so the fragment's length,
        // not the number of fragments, counts the fields: two CIM objects in one fragment add 2.
        fields += static_cast<int>(it.fragment().length());
        if (DataFieldName(it.fragment().charFormat()) == "UGYFEL_NEV") {
          EXPECT_GE(it.fragment().charFormat().fontWeight(), QFont::Bold)
              << "keeps the text's format";
        }
      }
    }
  }
  EXPECT_EQ(fields, 3);
}

TEST_F(RtfRoundTrip, PageBreaksAndPageLayoutSurvive) {
  QTextCursor cursor(&source_);
  cursor.insertText("first page");
  QTextBlockFormat breakBefore;
  breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.insertBlock(breakBefore);
  cursor.insertText("second page");
  // A fresh block format, so the second paragraph on the second page does not inherit the break
  // from the one before.
  cursor.insertBlock(QTextBlockFormat());
  cursor.insertText("still second");
  // A break put in and taken out again, as the editor's two actions do.
  cursor.insertBlock(breakBefore);
  cursor.insertText("removed break");
  // The break is taken back by setting the policy to Auto rather than removing the property; this
  // paragraph must read back with no break.
  QTextBlockFormat removed = cursor.blockFormat();
  removed.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  cursor.setBlockFormat(removed);
  PageLayout page;
  // A landscape A3 page with four different margins, so a swapped width and height or a mixed-up
  // margin shows.
  page.paperWidthMm = 420;
  page.paperHeightMm = 297;
  page.landscape = true;
  page.topMm = 10;
  page.leftMm = 15;
  page.bottomMm = 12;
  page.rightMm = 25;
  const QByteArray rtf = RoundTrip(page);
  // 420 mm is 23811 twips and 297 mm is 16838 (1440 twips to the inch, 25.4 mm each), so the wider
  // side is written as the paper's width.
  EXPECT_TRUE(rtf.contains("\\paperw23811\\paperh16838")) << rtf.toStdString();
  EXPECT_TRUE(result_.hasPage);
  EXPECT_EQ(result_.page, page);
  ASSERT_EQ(read_.blockCount(), 4);
  const bool breaks[] = {false, true, false, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bool(read_.findBlockByNumber(i).blockFormat().pageBreakPolicy() &
                   QTextFormat::PageBreak_AlwaysBefore),
              breaks[i])
        << i;
  }
  // Only the break before the second paragraph starts a page, so the document has two pages.
  EXPECT_EQ(RichPages(read_, page).PageCount(), 2);
}

// A break asked before the first paragraph (as a document can hold one) starts no page, neither
// in the document nor in what is written and read back, and it is kept; the break before the
// second paragraph starts one.
TEST_F(RtfRoundTrip, ABreakBeforeTheFirstParagraphIsNoPageBeforeOrAfter) {
  QTextBlockFormat breakBefore;
  breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  QTextCursor cursor(&source_);
  // The very first paragraph asks for a break, which must start no page, as the page count of 2
  // below checks.
  cursor.setBlockFormat(breakBefore);
  cursor.insertText("first page");
  cursor.insertBlock(breakBefore);
  cursor.insertText("second page");
  const QByteArray rtf = RoundTrip();
  // Every \pagebb also contains \page, so a count of 2 for both means the writer put no bare \page
  // in, only the two \pagebb words.
  EXPECT_EQ(rtf.count("\\page"), 2) << rtf.toStdString();
  EXPECT_EQ(rtf.count("\\pagebb"), 2) << rtf.toStdString();
  EXPECT_EQ(RichPages(source_, PageLayout()).PageCount(), 2);
  EXPECT_EQ(RichPages(read_, PageLayout()).PageCount(), 2);
  // The first paragraph keeps its request for a break, yet StartsNewPage says it does not begin a
  // page; the last paragraph's break does.
  EXPECT_TRUE(AsksPageBreak(read_.firstBlock()));
  EXPECT_FALSE(StartsNewPage(read_.firstBlock()));
  EXPECT_TRUE(StartsNewPage(read_.lastBlock()));
}

// An empty last paragraph that starts a page (after text or a table) is written ended by its own
// \par, as word processors keep only such a one, and reads back as the last paragraph; an empty
// paragraph after it, or text in it, is written as every last paragraph is.
TEST_F(RtfRoundTrip, AnEmptyLastParagraphThatStartsAPageIsEndedByItsPar) {
  const struct {
    const char* name;
    bool table;
    std::vector<const char*> after;  // the paragraphs after "a" (or the table); "#": a break
    bool endedByPar;
  } cases[] = {
      {"a break at the end", false, {"#"}, true},
      {"after a table", true, {"#"}, true},
      {"an empty paragraph after it", false, {"#", ""}, false},
      {"text after it", false, {"#b"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The one source document is cleared and rebuilt for each case.
    source_.clear();
    QTextCursor cursor(&source_);
    cursor.insertText("a");
    if (c.table) {
      // The table follows the first paragraph; moving to the end puts the cursor in the empty
      // block Qt keeps after a table, which becomes the first paragraph after it.
      cursor.insertTable(1, 2);
      cursor.movePosition(QTextCursor::End);
    }
    for (size_t i = 0; i < c.after.size(); ++i) {
      QString text = c.after[i];
      QTextBlockFormat format;
      // A leading '#' asks for a page break before the paragraph and is then removed, so "#b" is a
      // paragraph "b" with a break and "#" an empty one with a break.
      if (text.startsWith('#')) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        text.remove(0, 1);
      }
      // After a table the first paragraph already exists, so a block is inserted only for later
      // paragraphs or when there is no table.
      if (i > 0 || !c.table) cursor.insertBlock();
      cursor.setBlockFormat(format);
      cursor.insertText(text);
    }
    const QByteArray rtf = RoundTrip();
    // From the last \pard to the end of the RTF: the written last paragraph.
    const QByteArray last = rtf.mid(rtf.lastIndexOf("\\pard"));
    // Matches when that paragraph ends with \par and then only the document's closing brace, as
    // "\pard\pagebb\par}" does; "\pard\pagebb b}" does not.
    EXPECT_EQ(QRegularExpression("\\\\par\\s*\\}\\s*$").match(QString::fromLatin1(last)).hasMatch(),
              c.endedByPar)
        << last.toStdString();
    ASSERT_EQ(read_.blockCount(), source_.blockCount());
    // Source and read blocks are walked side by side; the block counts are asserted equal first,
    // so the walk cannot run past either document.
    for (QTextBlock s = source_.begin(), r = read_.begin(); s.isValid();
         s = s.next(), r = r.next()) {
      EXPECT_EQ(r.text(), s.text());
      EXPECT_EQ(AsksPageBreak(r), AsksPageBreak(s)) << s.text().toStdString();
    }
    EXPECT_EQ(RichPages(read_, PageLayout()).PageCount(), 2);
  }
}

TEST_F(RtfRoundTrip, TablesKeepMergesBordersAndVerticalAlignment) {
  QTextCursor cursor(&source_);
  cursor.insertText("before");
  QTextTableFormat format;
  format.setBorder(1);
  format.setBorderCollapse(true);
  // Three fixed column widths, so a wrong order or a dropped column shows in the widths read back.
  format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                    QTextLength(QTextLength::FixedLength, 150),
                                    QTextLength(QTextLength::FixedLength, 200)});
  QTextTable* table = cursor.insertTable(3, 3, format);
  // The first row's first two cells become one; the last column's two lower cells become one.
  table->mergeCells(0, 0, 1, 2);  // across
  table->mergeCells(1, 2, 2, 1);  // down
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      // cellAt on a position covered by a merge gives the merged cell, whose row or column
      // differs, so each cell gets its text only once, at its origin.
      if (cell.row() != r || cell.column() != c) continue;
      cell.firstCursorPosition().insertText(QString("r%1c%2").arg(r).arg(c));
    }
  }
  QTextTableCell middle = table->cellAt(2, 1);
  QTextTableCellFormat cellFormat = middle.format().toTableCellFormat();
  cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  middle.setFormat(cellFormat);
  // A second paragraph in cell (2, 0), so a cell's paragraph break has to survive inside the
  // table.
  QTextCursor inCell = table->cellAt(2, 0).lastCursorPosition();
  inCell.insertBlock();
  inCell.insertText("second line");
  cursor.movePosition(QTextCursor::End);
  cursor.insertText("after");

  RoundTrip();
  // The loop keeps the last table in the root frame; this document holds only one.
  QTextTable* read = nullptr;
  for (auto it = read_.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) read = t;
  }
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->rows(), 3);
  ASSERT_EQ(read->columns(), 3);
  EXPECT_EQ(read->cellAt(0, 0).columnSpan(), 2);
  // Position (0, 1) lies under the merged cell, which starts at column 0.
  EXPECT_EQ(read->cellAt(0, 1).column(), 0) << "covered by the merged cell";
  EXPECT_EQ(read->cellAt(1, 2).rowSpan(), 2);
  EXPECT_EQ(read->cellAt(2, 2).row(), 1);
  const auto text = [&](int r, int c) {
    QTextCursor sel = read->cellAt(r, c).firstCursorPosition();
    sel.setPosition(read->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // selectedText joins paragraphs with U+2029, replaced by a newline for the comparison.
    return sel.selectedText().replace(QChar::ParagraphSeparator, u'\n');
  };
  EXPECT_EQ(text(0, 0), QString("r0c0"));
  EXPECT_EQ(text(1, 2), QString("r1c2"));
  EXPECT_EQ(text(2, 0), QString("r2c0\nsecond line"));
  EXPECT_EQ(text(2, 1), QString("r2c1"));
  EXPECT_EQ(read->cellAt(2, 1).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
  EXPECT_FALSE(read->cellAt(0, 0).format().hasProperty(QTextFormat::TableCellTopBorder))
      << "a cell without a border of its own takes the table's";
  EXPECT_EQ(read->format().border(), 1);
  const QList<QTextLength> widths = read->format().columnWidthConstraints();
  ASSERT_EQ(widths.size(), 3);
  EXPECT_DOUBLE_EQ(widths[0].rawValue(), 100);
  EXPECT_DOUBLE_EQ(widths[2].rawValue(), 200);
  EXPECT_EQ(read_.firstBlock().text(), QString("before"));
  EXPECT_EQ(read_.lastBlock().text(), QString("after"));
}

// Returns the table at the given index among the root frame's direct child frames, counted from 0,
// or nullptr when there are fewer tables.
QTextTable* TableAt(const QTextDocument& doc, int index) {
  int seen = 0;
  for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
      if (seen++ == index) return t;
    }
  }
  return nullptr;
}

// One side of a cell as the editor sets it: nothing (the table's), or width, style and maybe a
// colour.
struct Side {
  // When own is false the side carries none of its own properties and takes the table's border.
  bool own;
  double width;
  QTextFrameFormat::BorderStyle style;
  QColor color;
};

// The side's index picks its property ids from rtf::kCellSides; width and style are always set for
// an own side, the brush only when a colour is valid.
void SetSide(QTextTableCellFormat* format, int side, const Side& s) {
  if (!s.own) return;
  format->setProperty(rtf::kCellSides[side].width, s.width);
  format->setProperty(rtf::kCellSides[side].style, static_cast<int>(s.style));
  if (s.color.isValid()) format->setProperty(rtf::kCellSides[side].brush, QBrush(s.color));
}

void ExpectSide(const QTextTableCellFormat& format, int side, const Side& s) {
  SCOPED_TRACE(side);
  // Whether a side is its own is read from the presence of the width property alone; an own side
  // without a colour must come back with no brush property.
  ASSERT_EQ(format.hasProperty(rtf::kCellSides[side].width), s.own);
  if (!s.own) return;
  EXPECT_DOUBLE_EQ(format.doubleProperty(rtf::kCellSides[side].width), s.width);
  EXPECT_EQ(format.intProperty(rtf::kCellSides[side].style), static_cast<int>(s.style));
  if (s.color.isValid()) {
    EXPECT_EQ(format.brushProperty(rtf::kCellSides[side].brush).color(), s.color);
  } else {
    EXPECT_FALSE(format.hasProperty(rtf::kCellSides[side].brush));
  }
}

// Everything the table actions set: the table's border, style and colour, padding, spacing (only
// where borders do not collapse), width fixed or in percent, column widths of each kind,
// alignment, merged cells, each cell side's own border or none, cell colours and vertical
// alignment.
TEST_F(RtfRoundTrip, TablesKeepEveryFormatTheEditorSets) {
  using BS = QTextFrameFormat;
  const struct {
    const char* name;
    bool collapse;
    double border, padding, spacing;
    BS::BorderStyle style;
    QColor brush;
    QTextLength width;
    QList<QTextLength> columns;
    Qt::Alignment align;
  } tables[] = {
      {"separate borders, fixed",
       false,
       2,
       6,
       4,
       BS::BorderStyle_Double,
       QColor(0, 0, 255),
       QTextLength(QTextLength::FixedLength, 400),
       {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 150),
        QTextLength(QTextLength::FixedLength, 150)},
       Qt::AlignHCenter},
      {"collapsed, in percent",
       true,
       1,
       4,
       0,
       BS::BorderStyle_Solid,
       QColor(Qt::black),
       QTextLength(QTextLength::PercentageLength, 80),
       {QTextLength(QTextLength::PercentageLength, 25),
        QTextLength(QTextLength::PercentageLength, 75), QTextLength()},
       Qt::AlignLeft},
      {"no border, open width",
       false,
       0,
       0,
       3,
       BS::BorderStyle_Dotted,
       QColor(10, 20, 30),
       QTextLength(),
       {QTextLength(), QTextLength(), QTextLength(QTextLength::FixedLength, 60)},
       Qt::AlignRight},
  };
  const Side none{false, 0, BS::BorderStyle_None, QColor()};
  // Own sides of width 0 and style None, unlike none: an explicit "no border here" that must not
  // read back as the table's.
  const Side cleared{true, 0, BS::BorderStyle_None, QColor()};
  const Side dashed{true, 3, BS::BorderStyle_Dashed, QColor(255, 0, 0)};
  const Side outset{true, 1, BS::BorderStyle_Outset, QColor()};
  const struct {
    int row, column;
    Side sides[4];
    QColor background;
    QTextCharFormat::VerticalAlignment vertical;
  } cells[] = {
      {0, 0, {none, none, none, none}, QColor(), QTextCharFormat::AlignTop},
      {0, 2, {dashed, cleared, none, outset}, QColor(255, 255, 0), QTextCharFormat::AlignBottom},
      {1,
       0,
       {cleared, cleared, cleared, cleared},
       QColor(200, 200, 255),
       QTextCharFormat::AlignMiddle},
      {2, 1, {none, dashed, none, none}, QColor(), QTextCharFormat::AlignMiddle},
  };

  QTextCursor cursor(&source_);
  for (const auto& t : tables) {
    cursor.insertText(t.name);
    QTextTableFormat format;
    format.setBorderCollapse(t.collapse);
    format.setBorder(t.border);
    format.setBorderStyle(t.style);
    format.setBorderBrush(t.brush);
    format.setCellPadding(t.padding);
    format.setCellSpacing(t.spacing);
    format.setWidth(t.width);
    format.setColumnWidthConstraints(t.columns);
    format.setAlignment(t.align);
    QTextTable* table = cursor.insertTable(3, 3, format);
    // The same merges as in the earlier table test, applied to each of the three tables.
    table->mergeCells(0, 0, 1, 2);
    table->mergeCells(1, 2, 2, 1);
    for (const auto& c : cells) {
      QTextTableCell cell = table->cellAt(c.row, c.column);
      QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
      for (int side = 0; side < 4; ++side) SetSide(&cellFormat, side, c.sides[side]);
      if (c.background.isValid()) cellFormat.setBackground(c.background);
      cellFormat.setVerticalAlignment(c.vertical);
      cell.setFormat(cellFormat);
      cell.firstCursorPosition().insertText(QString("r%1c%2").arg(c.row).arg(c.column));
    }
    // The cursor goes past the table, so the next table's name lands in the paragraph after it.
    cursor.movePosition(QTextCursor::End);
  }

  const QByteArray rtf = RoundTrip();
  for (int i = 0; i < static_cast<int>(std::size(tables)); ++i) {
    const auto& t = tables[i];
    SCOPED_TRACE(t.name);
    QTextTable* read = TableAt(read_, i);
    ASSERT_NE(read, nullptr);
    const QTextTableFormat f = read->format();
    EXPECT_EQ(f.borderCollapse(), t.collapse);
    EXPECT_DOUBLE_EQ(f.border(), t.border);
    EXPECT_EQ(f.borderStyle(), t.style);
    EXPECT_EQ(f.borderBrush().color(), t.brush);
    EXPECT_DOUBLE_EQ(f.cellPadding(), t.padding);
    // Spacing is compared only where borders do not collapse.
    if (!t.collapse) {
      EXPECT_DOUBLE_EQ(f.cellSpacing(), t.spacing);  // collapsed: none
    }
    EXPECT_EQ(f.width(), t.width);
    EXPECT_EQ(f.columnWidthConstraints(), t.columns);
    EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, t.align);
    EXPECT_EQ(read->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(read->cellAt(1, 2).rowSpan(), 2);
    for (const auto& c : cells) {
      SCOPED_TRACE(QString("cell %1,%2").arg(c.row).arg(c.column).toStdString());
      const QTextTableCell cell = read->cellAt(c.row, c.column);
      const QTextTableCellFormat cf = cell.format().toTableCellFormat();
      for (int side = 0; side < 4; ++side) ExpectSide(cf, side, c.sides[side]);
      EXPECT_EQ(cf.background().style() != Qt::NoBrush, c.background.isValid());
      if (c.background.isValid()) {
        EXPECT_EQ(cf.background().color(), c.background);
      }
      EXPECT_EQ(cf.verticalAlignment(), c.vertical);
      QTextCursor text = cell.firstCursorPosition();
      text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      EXPECT_EQ(text.selectedText(), QString("r%1c%2").arg(c.row).arg(c.column));
    }
  }
  // The first table's double border of 2 px is written for other readers as 30 twips, at 15 twips
  // to a pixel.
  EXPECT_TRUE(rtf.contains("\\trbrdrt\\brdrdb\\brdrw30")) << "the table's border for others";
  EXPECT_TRUE(rtf.contains("\\trspdl30\\trspdt30\\trspdr30\\trspdb30"));
}

TEST_F(RtfRoundTrip, PicturesTravelAsPngAndShareOneResource) {
  const QByteArray png = testing::PngOf(40, 20, qRgb(200, 10, 10));
  QTextCursor cursor(&source_);
  // AddImage returns the resource's name, empty if the bytes are refused.
  const QString name = AddImage(&source_, png);
  ASSERT_FALSE(name.isEmpty());
  QTextImageFormat image;
  image.setName(name);
  // Shown at 80 x 40, twice the picture's 40 x 20 pixels, so a display size that fell back to the
  // pixel size shows.
  image.setWidth(80);
  image.setHeight(40);
  cursor.insertText("logo: ");
  cursor.insertImage(image);
  const QByteArray rtf = RoundTrip();
  EXPECT_TRUE(rtf.contains("\\pngblip"));
  QTextImageFormat read;
  for (auto it = read_.firstBlock().begin(); !it.atEnd(); ++it) {
    if (it.fragment().charFormat().isImageFormat())
      read = it.fragment().charFormat().toImageFormat();
  }
  ASSERT_TRUE(read.isValid());
  // The name read back equals the one AddImage gave, so the same bytes end up under the same name.
  EXPECT_EQ(read.name(), name) << "the name is the content's";
  EXPECT_DOUBLE_EQ(read.width(), 80);
  EXPECT_DOUBLE_EQ(read.height(), 40);
  EXPECT_EQ(ImageOf(read_, read.name()).pixel(5, 5), qRgb(200, 10, 10));

  // Two letters appended into one document refer to the same single resource.
  QTextDocument letters;
  // The same RTF appended twice into one empty document; both pictures must use the one name and
  // resource.
  AppendRtf(rtf, &letters, false);
  AppendRtf(rtf, &letters, true);
  int pictures = 0;
  for (QTextBlock b = letters.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isImageFormat()) {
        ++pictures;
        EXPECT_EQ(it.fragment().charFormat().toImageFormat().name(), name);
      }
    }
  }
  EXPECT_EQ(pictures, 2);
  // The stored bytes are the very PNG given to AddImage, not a new encoding of it.
  EXPECT_EQ(ImageBytes(letters, name).bytes, png) << "the original bytes are kept";
}

// A picture of each kind the editor inserts, at a display size of its own, comes back at that
// size with its pixels; JPEG keeps its own bytes, the others travel as PNG.
TEST_F(RtfRoundTrip, PicturesOfEveryKindKeepTheirSize) {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(qRgb(20, 160, 60));
  const struct {
    const char* format;
    double width, height;
    const char* blip;
  } cases[] = {
      {"PNG", 32, 16, "\\pngblip"},
      {"JPEG", 160, 80, "\\jpegblip"},
      {"BMP", 16, 8, "\\pngblip"},
      {"GIF", 8.5, 4.25, "\\pngblip"},
  };
  QTextCursor cursor(&source_);
  for (const auto& c : cases) {
    const QByteArray bytes = testing::Encoded(image, c.format);
    const QString name = AddImage(&source_, bytes);
    ASSERT_FALSE(name.isEmpty()) << c.format;
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(c.width);
    format.setHeight(c.height);
    cursor.insertText(QString(c.format) + " ");
    cursor.insertImage(format);
    cursor.insertBlock();
  }
  const QByteArray rtf = RoundTrip();
  // One JPEG kept as such; PNG, BMP and GIF all go as PNG.
  EXPECT_EQ(rtf.count("\\jpegblip"), 1);
  EXPECT_EQ(rtf.count("\\pngblip"), 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.format);
    const QTextBlock block = read_.findBlockByNumber(static_cast<int>(i));
    // The paragraph's last character is the picture's object character; the rest is the label.
    EXPECT_EQ(block.text().left(block.text().size() - 1), QString(c.format) + " ");
    QTextImageFormat read;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isImageFormat())
        read = it.fragment().charFormat().toImageFormat();
    }
    ASSERT_TRUE(read.isValid());
    // Sizes travel in whole twips (1/15 px).
    EXPECT_NEAR(read.width(), c.width, 1 / 15.0);
    EXPECT_NEAR(read.height(), c.height, 1 / 15.0);
    const QImage back = ImageOf(read_, read.name());
    ASSERT_EQ(back.size(), image.size());
    const QColor pixel = back.pixelColor(8, 4);
    // A tolerance of 8 for each channel allows for JPEG's lossy encoding of the solid colour.
    EXPECT_NEAR(pixel.green(), 160, 8);
    EXPECT_NEAR(pixel.red(), 20, 8);
    // For JPEG the stored bytes must equal the JPEG encoding given, not a PNG made from it.
    if (QByteArray(c.format) == "JPEG") {
      EXPECT_EQ(ImageBytes(read_, read.name()).bytes, testing::Encoded(image, "JPEG"));
    }
  }
}

// The page's colour and picture, each alone, both, and neither: reading replaces what the
// document had.
TEST_F(RtfRoundTrip, PageBackgroundColourAndPictureSurvive) {
  QImage tile(3, 2, QImage::Format_RGB32);
  tile.fill(qRgb(240, 230, 200));
  // One pixel differs from the rest, so a tile read back turned or shifted fails the check at (1,
  // 1).
  tile.setPixel(1, 1, qRgb(90, 60, 30));
  const QByteArray png = testing::Encoded(tile, "PNG");
  const struct {
    const char* name;
    QColor color;
    bool picture;
  } cases[] = {
      {"colour", QColor(255, 250, 205), false},
      {"picture", QColor(), true},
      {"both", QColor(10, 20, 250), true},
      {"neither", QColor(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh source for each case, so no background from an earlier case is written again.
    QTextDocument source;
    QTextCursor(&source).insertText("text");
    QTextFrameFormat root = source.rootFrame()->frameFormat();
    if (c.color.isValid()) root.setBackground(c.color);
    // The page picture is kept as the name of an image resource in a property of the root frame's
    // format.
    if (c.picture) root.setProperty(kPageBackgroundImageProperty, AddImage(&source, png));
    source.rootFrame()->setFrameFormat(root);
    const QByteArray rtf = WriteRtf(source, PageLayout());
    // A background group is written only when there is a colour, a picture or both.
    EXPECT_EQ(rtf.contains("{\\*\\background"), c.color.isValid() || c.picture);
    ReadRtf(rtf, &read_);  // read_ keeps the last case's background: each read replaces it
    const QTextFrameFormat back = read_.rootFrame()->frameFormat();
    // After reading, a colour is present exactly when the case had one, even though read_ held the
    // previous case's background.
    EXPECT_EQ(back.background().style() != Qt::NoBrush, c.color.isValid());
    if (c.color.isValid()) {
      EXPECT_EQ(back.background().color(), c.color);
    }
    const QString name = back.stringProperty(kPageBackgroundImageProperty);
    EXPECT_EQ(!name.isEmpty(), c.picture);
    if (c.picture) {
      EXPECT_EQ(ImageOf(read_, name).pixel(1, 1), qRgb(90, 60, 30));
    }
    EXPECT_EQ(read_.toPlainText(), QString("text"));
  }
}

// Style names of paragraphs and of characters (a field's too) come back on the same text; text
// without a style has none. Names may hold accents and the entry's own terminator ';'.
TEST_F(RtfRoundTrip, StyleNamesSurvive) {
  const struct {
    const char* paragraph;  // nullptr: none
    const char* text;
    const char* textStyle;
  } lines[] = {
      {nullptr, "plain", nullptr},      {"Centered", "heading", "Heading"},
      {"Error", "keyword", "Keywords"}, {"Címsor; első", "jump", "Jump 1"},
      {"Centered", "again", "Heading"},
  };
  QTextCursor cursor(&source_);
  for (size_t i = 0; i < std::size(lines); ++i) {
    QTextBlockFormat block;
    if (lines[i].paragraph) block.setProperty(kParagraphStyleProperty, U(lines[i].paragraph));
    if (i == 0) {
      cursor.setBlockFormat(block);
    } else {
      cursor.insertBlock(block);
    }
    QTextCharFormat chars;
    if (lines[i].textStyle) chars.setProperty(kTextStyleProperty, U(lines[i].textStyle));
    cursor.insertText(lines[i].text, chars);
  }
  // The field's character style is set on the cursor before it is inserted, so the field object
  // takes it.
  QTextCharFormat field;
  field.setProperty(kTextStyleProperty, QString("Datafield"));
  cursor.setCharFormat(field);
  ASSERT_TRUE(InsertDataField(cursor, "UGYFEL_NEV"));

  const QByteArray rtf = RoundTrip();
  // The style sheet starts with \s0 Normal; the reader treats \s0 as no name, so unstyled
  // paragraphs read back with none.
  EXPECT_TRUE(rtf.contains("{\\stylesheet{\\s0 Normal;}")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("<<UGYFEL_NEV>>"));
  ASSERT_EQ(read_.blockCount(), static_cast<int>(std::size(lines)));
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].text);
    const QTextBlock block = read_.findBlockByNumber(static_cast<int>(i));
    EXPECT_EQ(block.blockFormat().stringProperty(kParagraphStyleProperty),
              lines[i].paragraph ? U(lines[i].paragraph) : QString());
    // Only the paragraph's first fragment is checked; each line has one run of text.
    const QTextCharFormat chars = block.begin().fragment().charFormat();
    EXPECT_EQ(chars.stringProperty(kTextStyleProperty),
              lines[i].textStyle ? U(lines[i].textStyle) : QString());
  }
  bool seen = false;
  // The field was inserted into the last paragraph; it must be found there and carry its own
  // style.
  for (auto it = read_.lastBlock().begin(); !it.atEnd(); ++it) {
    if (!IsDataField(it.fragment().charFormat())) continue;
    seen = true;
    EXPECT_EQ(it.fragment().charFormat().stringProperty(kTextStyleProperty), QString("Datafield"));
  }
  EXPECT_TRUE(seen);
}

// The template with every kind of content: each field stays one whole marker in the bytes (also
// the one typed as text with half of it bold), the text reads back the same, and saving what was
// read gives the same bytes again.
TEST_F(RtfRoundTrip, EveryKindOfContentKeepsEachFieldOneMarker) {
  testing::EveryKindOfContent(&source_);
  const QByteArray rtf = RoundTrip();
  // Counts how often each marker is expected, since a field name may occur more than once in
  // kFields.
  std::map<QByteArray, int> expected;
  for (const char* marker : testing::EveryKind::kFields) ++expected[marker];
  for (const auto& [marker, count] : expected) {
    EXPECT_EQ(rtf.count(marker), count) << marker.toStdString();
  }
  EXPECT_EQ(testing::FieldCount(read_), static_cast<int>(std::size(testing::EveryKind::kFields)));
  EXPECT_EQ(PlainTextWithFields(read_), PlainTextWithFields(source_));
  // Writing what was read gives the same bytes again, so reading and writing add or lose nothing
  // on a second pass.
  EXPECT_EQ(WriteRtf(read_, PageLayout()), rtf);
}

}  // namespace
}  // namespace kavrich
