// What other word processors write, read by ReadRtf; and malformed, truncated or hostile RTF,
// which gives what could be read and never crashes (the sanitizers watch these).
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <ostream>
#include <random>

#include "DataField.h"
#include "NullTextLayout.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RichTestSupport.h"
#include "RtfReader.h"
#include "RtfWriter.h"

// A width as a failed check shows it: its kind (0 open, 1 fixed, 2 percent) and its value.
void PrintTo(const QTextLength& length, std::ostream* out) {
  *out << "QTextLength(" << length.type() << ", " << length.rawValue() << ")";
}

namespace kavrich {
namespace {

using testing::EnsureApp;
using testing::FieldCount;
using testing::Fixture;
using testing::TableRtf;

struct Read {
  QTextDocument doc;
  RtfReadResult result;
  explicit Read(QByteArrayView rtf) { result = ReadRtf(rtf, &doc); }
  QString Text() const { return PlainTextWithFields(doc); }
};

QTextTable* FirstTable(const QTextDocument& doc) {
  for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) return table;
  }
  return nullptr;
}

QTextCharFormat FormatAt(const QTextDocument& doc, const QString& text) {
  QTextCursor found = doc.find(text);
  if (found.isNull()) return QTextCharFormat();
  QTextCursor at(found);
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

QTextCharFormat FieldFormat(const QTextDocument& doc, const QString& name) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (DataFieldName(it.fragment().charFormat()) == name) return it.fragment().charFormat();
    }
  }
  return QTextCharFormat();
}

class RtfReader : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_F(RtfReader, ReadsTheSpellingsOfOtherWriters) {
  const struct {
    const char* name;
    QByteArray rtf;
    QString text;
  } cases[] = {
      {"\\uc2 skips two fallback bytes", "{\\rtf1\\ansi\\uc2\\u337??x}", QString::fromUtf8("őx")},
      {"\\uc0 skips none", "{\\rtf1\\ansi\\uc0\\u337 x}", QString::fromUtf8("őx")},
      {"\\uc is scoped to its group", "{\\rtf1\\ansi{\\uc0\\u337 }\\u369?}",
       QString::fromUtf8("őű")},
      {"fallback \\'hh counts as one", "{\\rtf1\\ansi\\u8364\\'80!}", QString::fromUtf8("€!")},
      {"surrogate pair", "{\\rtf1\\ansi\\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
      {"code page by font charset",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset238 B;}"
       "{\\f2\\fcharset204 C;}}\\f1\\'f5\\f0\\'f5\\f2\\'cf}",
       QString::fromUtf8("őõП")},
      {"\\ansi without a code page is 1252", "{\\rtf1\\ansi \\'80\\'f5}", QString::fromUtf8("€õ")},
      {"unknown starred group skipped", "{\\rtf1 a{\\*\\unknownthing b{c}}d}", "ad"},
      {"unknown word ignored, text kept", "{\\rtf1 a\\foo12 b\\bar c}", "abc"},
      {"\\bin bytes are no syntax", "{\\rtf1 a{\\*\\blob\\bin4 }}{\\}b}", "ab"},
      {"field result, instruction skipped", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}",
       "7"},
      {"field instruction without star", "{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 7}}}", "7"},
      {"hidden text dropped", "{\\rtf1 a{\\v b}c}", "ac"},
      {"escapes", "{\\rtf1 \\\\\\{\\}}", "\\{}"},
      {"line, tab, par", "{\\rtf1 a\\line b\\tab c\\par d}", "a\nb\tc\nd"},
      {"named characters",
       "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~.}",
       QString::fromUtf8("—–•‘’“”\u00a0.")},
      {"header and info are no text", "{\\rtf1{\\info{\\title T}}{\\header H\\par}body}", "body"},
      {"a NUL byte ends the input", QByteArray("{\\rtf1 ab\0cd}", 12), "ab"},
      {"text after the document's group is ignored", "{\\rtf1 ab}cd", "ab"},
  };
  for (const auto& c : cases) {
    Read read(c.rtf);
    EXPECT_EQ(read.Text(), c.text) << c.name;
  }
}

TEST_F(RtfReader, MarkersBecomeFieldsOnlyForFieldNames) {
  Read read(
      QByteArray("{\\rtf1 <<{\\b UGYFEL}_NEV>> <<lower>> <<A B>> <<<CIM>>> <<>> "
                 "<<\\'c1LLAPOT>>}"));
  EXPECT_EQ(FieldCount(read.doc), 3) << "across runs, inside extra brackets, accented";
  EXPECT_EQ(read.Text(),
            QString::fromUtf8("<<UGYFEL_NEV>> <<lower>> <<A B>> <<<CIM>>> <<>> <<ÁLLAPOT>>"));
  // A stray object character in the text stays no object.
  Read stray(QByteArray("{\\rtf1 a\\u65532?b}"));
  EXPECT_EQ(FieldCount(stray.doc), 0);
  EXPECT_EQ(stray.doc.toPlainText(), QString::fromUtf8("a\uFFFDb"));
}

TEST_F(RtfReader, SmallEditorFixture) {
  Read read(Fixture("editor-small.rtf"));
  EXPECT_TRUE(read.result.complete);
  EXPECT_FALSE(read.result.hasPage);
  EXPECT_EQ(read.Text(), QString::fromUtf8("Kedves <<UGYFEL_NEV>>!\n"
                                           "A zöld kártyája lejár: <<LEJARAT>>.\n"
                                           "Aláírás\t€100\n"));
  EXPECT_EQ(FieldCount(read.doc), 2);
  const QTextBlock first = read.doc.firstBlock();
  EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const QTextCharFormat kedves = FormatAt(read.doc, "Kedves");
  EXPECT_GE(kedves.fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(kedves.fontPointSize(), 14);
  EXPECT_EQ(kedves.fontFamilies().toStringList().value(0), QString("Calibri"));
  EXPECT_EQ(FormatAt(read.doc, QString::fromUtf8("lejár")).foreground().color(), QColor(255, 0, 0));
  const QTextCharFormat signature = FormatAt(read.doc, QString::fromUtf8("Aláírás"));
  EXPECT_TRUE(signature.fontUnderline());
  EXPECT_EQ(signature.foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(FormatAt(read.doc, QString::fromUtf8("€100")).fontFamilies().toStringList().value(0),
            QString("Arial"));
  EXPECT_EQ(read.doc.findBlockByNumber(1).blockFormat().lineHeightType(),
            QTextBlockFormat::ProportionalHeight);
}

TEST_F(RtfReader, LargeWordProcessorFixture) {
  Read read(Fixture("wordproc-table.rtf"));
  EXPECT_TRUE(read.result.complete);
  EXPECT_EQ(read.Text(), QString::fromUtf8("Értesítés\nTisztelt <<UGYFEL_NEV>>!\n„idézet”\n"
                                           "Rendszám\nLejárat\n<<LEJARAT>>\nhonlap: \n"));
  EXPECT_TRUE(read.result.hasPage);
  EXPECT_EQ(read.result.page.paperWidthMm, 210);
  EXPECT_EQ(read.result.page.paperHeightMm, 297);
  EXPECT_EQ(read.result.page.leftMm, 25);
  EXPECT_GE(FieldFormat(read.doc, "UGYFEL_NEV").fontWeight(), QFont::Bold);

  QTextTable* table = FirstTable(read.doc);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(0, 0).rowSpan(), 2) << "vertically merged";
  const QTextTableCellFormat shaded = table->cellAt(0, 1).format().toTableCellFormat();
  EXPECT_EQ(shaded.verticalAlignment(), QTextCharFormat::AlignMiddle);
  EXPECT_EQ(shaded.background().color(), QColor(217, 217, 217));
  EXPECT_NEAR(shaded.topBorder(), 10 / 15.0, 1e-9);
  EXPECT_EQ(table->cellAt(1, 1).format().verticalAlignment(), QTextCharFormat::AlignBottom);
  // The cell's own width (\clwWidth): its edge at 4423 counts from the row's start at -108.
  EXPECT_NEAR(table->format().columnWidthConstraints().value(0).rawValue(), 4531 / 15.0, 1e-9);

  // The picture of \shppict, not its metafile twin, sized by its goal.
  int pictures = 0;
  for (QTextBlock b = read.doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      ++pictures;
      EXPECT_DOUBLE_EQ(f.toImageFormat().width(), 4);
      EXPECT_EQ(ImageOf(read.doc, f.toImageFormat().name()).pixel(0, 0), qRgb(0, 128, 255));
    }
  }
  EXPECT_EQ(pictures, 1);
  const QTextCharFormat link = FormatAt(read.doc, "honlap");
  EXPECT_TRUE(link.fontUnderline());
}

TEST_F(RtfReader, OfficeSuiteFixture) {
  Read read(Fixture("office-landscape.rtf"));
  EXPECT_TRUE(read.result.complete);
  EXPECT_EQ(read.Text(), QString::fromUtf8("Tőbb sor:\nmásodik\tfűl Привет\nOldal: 1\n"
                                           "„Marker <<RENDSZAM>>”  <<kisbetus>> <<HIBAS NEV>>\n"));
  EXPECT_EQ(FieldCount(read.doc), 1);
  PageLayout landscape;
  landscape.paperWidthMm = 297;
  landscape.paperHeightMm = 210;
  landscape.topMm = landscape.leftMm = landscape.bottomMm = landscape.rightMm = 20;
  landscape.landscape = true;
  EXPECT_EQ(read.result.page, landscape);
  EXPECT_EQ(FormatAt(read.doc, "Tőbb").fontFamilies().toStringList().value(0),
            QString("Liberation Serif"));
  const QTextBlock heading = read.doc.findBlockByNumber(1);
  EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_GE(FormatAt(read.doc, "Oldal").fontWeight(), QFont::Bold);
  EXPECT_TRUE(read.doc.findBlockByNumber(2).blockFormat().pageBreakPolicy() &
              QTextFormat::PageBreak_AlwaysBefore);
}

// A table wider than the page's text (the page the RTF names, else a new template's: 170 mm)
// becomes as wide as the text, its columns shares of it in their proportions, in fiftieths of a
// percent as RTF keeps them; a table that fits keeps the widths it was written with.
TEST_F(RtfReader, ATableWiderThanTheTextFitsItInProportion) {
  const auto share = [](double percent) {
    return QTextLength(QTextLength::PercentageLength, percent);
  };
  const QTextLength open;  // no width given
  const auto twips = [](int width) { return QTextLength(QTextLength::FixedLength, width / 15.0); };
  const auto row = [](const QByteArray& words) {
    return "{\\rtf1\\ansi " + words +
           "\\pard\\intbl a\\cell\\pard\\intbl b\\cell\\row\\pard x\\par}";
  };
  const struct {
    const char* name;
    QByteArray rtf;
    QList<QTextLength> columns;
    QTextLength width;
  } cases[] = {
      {"LibreOffice's 115 cm on 180 mm",
       testing::WideTableRtf({13151, 27970, 49045, 65533}, {{"a", "b", "c", "d"}}),
       {share(20.06), share(22.62), share(32.16), share(25.16)},
       open},
      {"fits: as written", row("\\trowd\\cellx2000\\cellx9000"), {twips(2000), twips(7000)}, open},
      {"wider by a writer's rounding: as written",
       row("\\trowd\\cellx4819\\cellx9650"),
       {twips(4819), twips(4831)},
       open},
      {"fits a page of its own",
       row("\\paperw16838\\paperh11906\\trowd\\cellx4000\\cellx14000"),
       {twips(4000), twips(10000)},
       open},
      {"no page named: 170 mm",
       row("\\trowd\\cellx5000\\cellx12000"),
       {share(41.66), share(58.34)},
       open},
      {"the page's margins count",
       row("\\margl3000\\margr3000\\trowd\\cellx3000\\cellx6000"),
       {share(50), share(50)},
       open},
      {"cells' own widths in twips",
       row("\\trowd\\clftsWidth3\\clwWidth30000\\cellx2000\\clftsWidth3\\clwWidth10000\\cellx4000"),
       {share(75), share(25)},
       open},
      {"cells' own widths past 100 %",
       row("\\trowd\\clftsWidth2\\clwWidth10000\\cellx2000\\clftsWidth2\\clwWidth5000\\cellx4000"),
       {share(66.66), share(33.34)},
       open},
      {"the table's own width past the text",
       row("\\trowd\\trftsWidth3\\trwWidth20000\\cellx2000\\cellx4000"),
       {twips(2000), twips(2000)},
       share(100)},
      {"an open column stays open",
       row("\\trowd\\cellx12000\\clftsWidth1\\cellx13000"),
       {share(100), open},
       open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read(c.rtf);
    QTextTable* table = FirstTable(read.doc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->format().columnWidthConstraints(), c.columns);
    EXPECT_EQ(table->format().width(), c.width);
    // Laid out on the text width, every cell's text stays inside it.
    read.doc.setDocumentMargin(0);
    const double text = MmToPx(read.result.page.TextWidthMm());
    read.doc.setTextWidth(text);
    for (int column = 0; column < table->columns(); ++column) {
      const QTextBlock block = table->cellAt(0, column).firstCursorPosition().block();
      EXPECT_LE(read.doc.documentLayout()->blockBoundingRect(block).right(), text + 1) << column;
    }
  }
}

// Inputs that end early, nest too deep, overflow numbers or tables, or carry junk.
TEST_F(RtfReader, MalformedInputGivesWhatCouldBeRead) {
  QByteArray deep = "{\\rtf1 a";
  deep += QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "b}";
  QByteArray wide = "{\\rtf1 \\trowd";
  for (int i = 1; i <= 1000; ++i) wide += "\\cellx" + QByteArray::number(i * 100);
  wide += "\\intbl a\\cell b\\cell\\row}";
  QByteArray tall = "{\\rtf1 ";
  for (int r = 0; r < 200; ++r) {
    tall += "\\trowd";
    for (int c = 1; c <= 40; ++c) tall += "\\cellx" + QByteArray::number(c * 200);
    tall += "\\pard\\intbl r" + QByteArray::number(r) + "\\cell\\row ";
  }
  tall += "\\pard end}";
  const struct {
    const char* name;
    QByteArray rtf;
    QString text;
    bool complete;
  } cases[] = {
      {"empty", "", "", false},
      {"no RTF", "plain words", "plain words", false},
      {"unclosed group", "{\\rtf1 abc{\\b def", "abcdef", false},
      {"stray closing braces", "{\\rtf1 abc}}}}", "abc", true},
      {"truncated hex escape", "{\\rtf1 a\\'4", "a4", false},
      {"bad hex escape", "{\\rtf1 a\\'zzb}", "azzb", true},
      {"lone backslash at the end", "{\\rtf1 a\\", "a", false},
      {"truncated unicode", "{\\rtf1 a\\u", "a", false},
      {"huge numbers", "{\\rtf1 \\u99999999999999999999999?x\\fs-99999999999999 y}",
       QString::fromUtf8("\uFFFDxy"), true},
      {"lone low surrogate", "{\\rtf1 \\u-8704?}", QString(QChar(0xFFFD)), true},
      {"lone high surrogate", "{\\rtf1 \\u-10179?a}", "a", true},
      {"\\bin past the end", "{\\rtf1 ab\\bin999999 cd}", "ab", false},
      {"negative \\bin", "{\\rtf1 ab\\bin-5 cd}", "abcd", true},
      {"deep nesting", deep, "ab", false},
      // A table in a document always follows a paragraph, here an empty one.
      {"cells without a table", "{\\rtf1 a\\cell b\\row c\\nestcell d}", "\na\nb\nc\nd", true},
      {"table cut off in a cell", "{\\rtf1 \\trowd\\cellx100\\intbl abc", "\nabc\n", false},
      {"decreasing cell edges",
       "{\\rtf1 \\trowd\\cellx500\\cellx100\\cellx-4\\intbl a\\cell b\\cell "
       "c\\cell\\row}",
       "\na\nb\nc\n", true},
      {"more cells than definitions", "{\\rtf1 \\trowd\\cellx100\\intbl a\\cell b\\cell\\row}",
       "\na\nb\n", true},
      {"merge flags with nothing to merge",
       "{\\rtf1 \\trowd\\clmrg\\clvmrg\\cellx100\\intbl a\\cell"
       "\\row}",
       "\na\n", true},
      {"font table junk", "{\\rtf1{\\fonttbl{\\f0\\fcharset238;}{\\f1 {\\b x}}\\f2}a}", "a", true},
      {"colour table junk", "{\\rtf1{\\colortbl\\red999;;\\blue-5}\\cf2 a\\cf99999 b}", "ab", true},
      {"picture without data", "{\\rtf1 a{\\pict\\pngblip}b}", "ab", true},
      {"picture of garbage", "{\\rtf1 a{\\pict\\pngblip 0123456789abcdef}b}", "ab", true},
      {"unfinished picture", "{\\rtf1 a{\\pict\\pngblip 89504e47", "a", false},
  };
  for (const auto& c : cases) {
    Read read(c.rtf);
    EXPECT_EQ(read.Text(), c.text) << c.name;
    EXPECT_EQ(read.result.complete, c.complete) << c.name;
  }
  Read w(wide);
  ASSERT_NE(FirstTable(w.doc), nullptr);
  EXPECT_LE(FirstTable(w.doc)->columns(), 63);
  EXPECT_FALSE(w.result.complete);
  Read t(tall);
  ASSERT_NE(FirstTable(t.doc), nullptr);
  EXPECT_EQ(FirstTable(t.doc)->rows(), 125) << "5000 grid positions at 40 columns";
  EXPECT_TRUE(t.Text().contains("\nr199\nend")) << "later rows kept as paragraphs";
}

TEST_F(RtfReader, RefusesPicturesBeyondTheLimits) {
  // A valid PNG header claiming 100000 x 100000 pixels.
  QByteArray png = testing::PngOf(2, 2, qRgb(1, 2, 3));
  // Width and height are the first two fields of the IHDR chunk (offset 16).
  const char huge[] = {0x00, 0x01, static_cast<char>(0x86), static_cast<char>(0xa0)};
  png.replace(16, 4, QByteArray(huge, 4));
  png.replace(20, 4, QByteArray(huge, 4));
  Read read("{\\rtf1 a{\\pict\\pngblip " + png.toHex() + "}b}");
  EXPECT_EQ(read.Text(), QString("ab"));
  QTextDocument doc;
  EXPECT_TRUE(AddImage(&doc, png).isEmpty());
}

// Every prefix of a rich document, and random damage to a foreign one, reads without a fault.
TEST_F(RtfReader, TruncatedAndDamagedDocumentsNeverCrash) {
  QTextDocument source;
  QTextCursor cursor(&source);
  cursor.insertText(QString::fromUtf8("Kedves ű € Привет "));
  InsertDataField(cursor, "NEV");
  QTextTable* table = cursor.insertTable(2, 3);
  table->mergeCells(0, 0, 2, 2);
  table->cellAt(0, 2).firstCursorPosition().insertText("x");
  cursor.movePosition(QTextCursor::End);
  QTextImageFormat image;
  image.setName(AddImage(&source, testing::PngOf(3, 3, qRgb(9, 9, 9))));
  cursor.insertImage(image);
  const QByteArray full = WriteRtf(source, PageLayout());
  for (qsizetype n = 0; n <= full.size(); n += (n < 400 ? 1 : 5)) {
    Read read(full.first(n));
    (void)read;
  }
  Read whole(full);
  EXPECT_TRUE(whole.result.complete);

  const QByteArray foreign = Fixture("wordproc-table.rtf");
  ASSERT_FALSE(foreign.isEmpty());
  std::mt19937 random(15);
  const char alphabet[] = "{}\\'*0123456789-abcxyz \r\n";
  for (int round = 0; round < 300; ++round) {
    QByteArray damaged = foreign;
    for (int k = 0; k < 8; ++k) {
      const auto at = static_cast<qsizetype>(random() % damaged.size());
      damaged[at] = alphabet[random() % (sizeof(alphabet) - 1)];
    }
    Read read(damaged);
    (void)read;
  }
}

// A word processor's style sheet: the names of the styles the text uses arrive on its formats;
// its default paragraph style (\s0, named or not) is no name; styles of other kinds are skipped.
TEST_F(RtfReader, StyleSheetNamesReachTheFormats) {
  Read read(QByteArray(
      "{\\rtf1\\ansi\\ansicpg1250{\\stylesheet{\\ql\\f0\\fs24 Normal;}{\\s1\\b\\fs32 "
      "\\sbasedon0 \\snext0 heading 1;}{\\*\\cs10 \\additive Default Paragraph Font;}"
      "{\\*\\cs15 \\additive\\b {\\*\\keycode \\shift\\ctrl b}Strong;}{\\*\\ts11 Table Grid;}"
      "{\\s2 C\\'edmsor;}}"
      "\\pard\\s1 Title\\par\\pard Body {\\cs15\\b bold} text\\par\\pard\\s2 "
      "accented\\par\\pard\\s9 "
      "unknown}"));
  EXPECT_TRUE(read.result.complete);
  EXPECT_EQ(read.Text(), QString("Title\nBody bold text\naccented\nunknown"));
  const auto paragraph = [&](int n) {
    return read.doc.findBlockByNumber(n).blockFormat().stringProperty(kParagraphStyleProperty);
  };
  EXPECT_EQ(paragraph(0), QString("heading 1"));
  EXPECT_EQ(paragraph(1), QString());
  EXPECT_EQ(paragraph(2), QString::fromUtf8("Címsor"));
  EXPECT_EQ(paragraph(3), QString()) << "a style the sheet does not name";
  EXPECT_EQ(FormatAt(read.doc, "bold").stringProperty(kTextStyleProperty), QString("Strong"));
  EXPECT_GE(FormatAt(read.doc, "bold").fontWeight(), QFont::Bold);
  EXPECT_FALSE(FormatAt(read.doc, "Body").hasProperty(kTextStyleProperty));
}

// The paragraph opened by the last \par holds nothing: it must not carry the page break of the
// paragraph before it onto a page of its own. One it asks for itself (\page, its own \pagebb)
// it keeps. An empty paragraph with a break ended by the last \par, the properties still in
// force, is the last one: as the editor writes it, and as word processors read it.
TEST_F(RtfReader, AnEmptyLastParagraphStartsNoPage) {
  const struct {
    const char* name;
    QByteArray rtf;
    int pages, paragraphs;
  } cases[] = {
      {"break before the last paragraph", "{\\rtf1\\ansi a\\par\\pard\\pagebb b\\par}", 2, 3},
      {"and nothing after it", "{\\rtf1\\ansi a\\par\\pard\\pagebb b}", 2, 2},
      {"a page break asked for at the end", "{\\rtf1\\ansi a\\page}", 2, 2},
      {"or by the last paragraph itself", "{\\rtf1\\ansi a\\par\\pard\\pagebb}", 2, 2},
      {"and taken back there", "{\\rtf1\\ansi a\\par\\pard\\pagebb\\pagebb0}", 1, 2},
      {"ended by its own \\par", "{\\rtf1\\ansi a\\par\\pard\\pagebb\\par}", 2, 2},
      {"and a paragraph of its own after it", "{\\rtf1\\ansi a\\par\\pard\\pagebb\\par\\pard}", 2,
       3},
      {"an empty paragraph that is no last one", "{\\rtf1\\ansi a\\par\\pard\\pagebb\\par\\pard b}",
       2, 3},
  };
  for (const auto& c : cases) {
    Read read(c.rtf);
    EXPECT_EQ(RichPages(read.doc, PageLayout()).PageCount(), c.pages) << c.name;
    EXPECT_EQ(read.doc.blockCount(), c.paragraphs) << c.name;
  }
}

// A break asked before the first paragraph (\pagebb on it, \page before any text) starts no page;
// read whole, the paragraph keeps it (RichPages.h); appended to an empty document as the merge
// does, the first letter starts without one. A break before a later paragraph stays.
TEST_F(RtfReader, ABreakBeforeTheFirstParagraphStartsNoPage) {
  const struct {
    const char* name;
    QByteArray rtf;
    int pages;
  } cases[] = {
      {"\\pagebb on the first paragraph", "{\\rtf1\\ansi\\pard\\pagebb a\\par\\pard b}", 1},
      {"\\page before any text", "{\\rtf1\\ansi\\page a\\par b}", 1},
      {"\\page, then an empty paragraph", "{\\rtf1\\ansi\\page\\par a}", 1},
      {"a later break stays", "{\\rtf1\\ansi\\page a\\par\\pard\\pagebb b}", 2},
  };
  for (const auto& c : cases) {
    Read read(c.rtf);
    EXPECT_TRUE(AsksPageBreak(read.doc.firstBlock())) << c.name;
    EXPECT_EQ(RichPages(read.doc, PageLayout()).PageCount(), c.pages) << c.name;
    QTextDocument appended;
    AppendRtf(c.rtf, &appended, false);
    EXPECT_FALSE(AsksPageBreak(appended.firstBlock())) << c.name;
    EXPECT_EQ(RichPages(appended, PageLayout()).PageCount(), c.pages) << c.name;
  }
}

// No page starts inside a table cell: word processors show a cell's text whole, so a \pagebb or
// \page in a cell (on its second paragraph, on a row's first, on the table's very first) is read
// as no break, whole or pasted into a cell. One after the table stays.
TEST_F(RtfReader, NoPageStartsInsideATableCell) {
  const auto row = [](const char* first, const char* second) {
    return QByteArray("\\trowd\\cellx3000\\cellx6000 \\pard\\intbl ") + first +
           "\\cell\\pard\\intbl " + second + "\\cell\\row ";
  };
  const struct {
    const char* name;
    QByteArray table;
  } cases[] = {
      {"a cell's second paragraph", row("x\\par\\pard\\intbl\\pagebb y", "z") + row("c", "d")},
      {"a \\page in a cell", row("x\\page y", "z") + row("c", "d")},
      {"a later row's first paragraph", row("x", "z") + row("\\pagebb c", "d")},
      {"the table's first paragraph", row("\\pagebb x", "z") + row("c", "d")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read("{\\rtf1\\ansi before\\par " + c.table + "\\pard after}");
    ASSERT_NE(FirstTable(read.doc), nullptr);
    for (QTextBlock b = read.doc.begin(); b.isValid(); b = b.next())
      EXPECT_FALSE(AsksPageBreak(b)) << b.text().toStdString();
    EXPECT_EQ(RichPages(read.doc, PageLayout()).PageCount(), 1);
    Read after("{\\rtf1\\ansi before\\par " + c.table + "\\pard\\pagebb after}");
    EXPECT_EQ(RichPages(after.doc, PageLayout()).PageCount(), 2);
  }

  // Paragraphs with breaks of their own pasted into a cell come without them.
  QTextDocument doc;
  QTextCursor cursor = QTextCursor(&doc).insertTable(1, 1)->cellAt(0, 0).firstCursorPosition();
  InsertRtf("{\\rtf1\\ansi p\\par\\pard\\pagebb q\\par\\pard\\pagebb r}", cursor);
  EXPECT_EQ(FirstTable(doc)->cellAt(0, 0).lastCursorPosition().block().text(), "r");
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    EXPECT_FALSE(AsksPageBreak(b)) << "pasted: " << b.text().toStdString();
}

// The paragraphs Qt lays out to size a table's columns: each cell's paragraphs once for every row
// the cell spans. Reading time grows with it.
long ColumnSizingWork(const QTextTable& table) {
  long work = 0;
  for (int r = 0; r < table.rows(); ++r) {
    for (int c = 0; c < table.columns(); ++c) {
      const QTextTableCell cell = table.cellAt(r, c);
      if (cell.column() != c) continue;
      work +=
          cell.lastCursorPosition().blockNumber() - cell.firstCursorPosition().blockNumber() + 1;
    }
  }
  return work;
}

// A table whose third column is one merged cell down all its rows, each row's text kept in it (no
// word processor writes text there): as one cell, its rows times its paragraphs grow with the
// square of the rows. The reader cuts such a merge into merged cells of a few dozen rows each, so
// the work per row stays the same at any length (counted, not timed: rtf_reader_bench times it),
// and every row's text stays, in order. Read without layout: the structure is what counts here.
TEST_F(RtfReader, AMergedTableCostsTheSameWorkPerRowAtAnyLength) {
  const auto read = [](QTextDocument* doc, int rows) {
    doc->setDocumentLayout(new NullTextLayout(doc));
    return ReadRtf(TableRtf(rows, true), doc);
  };
  QTextDocument shortDoc, doc;
  read(&shortDoc, 200);
  constexpr int kRows = 800;
  const RtfReadResult result = read(&doc, kRows);
  QTextTable* shortTable = FirstTable(shortDoc);
  QTextTable* table = FirstTable(doc);
  ASSERT_TRUE(shortTable && table);
  const double shortWork = static_cast<double>(ColumnSizingWork(*shortTable)) / 200;
  const double longWork = static_cast<double>(ColumnSizingWork(*table)) / kRows;
  EXPECT_LT(longWork, 1.2 * shortWork) << "work per row: " << shortWork << ", " << longWork;

  EXPECT_TRUE(result.complete);
  EXPECT_EQ(table->rows(), kRows);
  EXPECT_EQ(table->columns(), 4);
  EXPECT_EQ(table->cellAt(kRows - 1, 0).columnSpan(), 2);
  EXPECT_GT(table->cellAt(0, 2).rowSpan(), 1) << "still merged, in parts";
  const QTextTableCell last = table->cellAt(kRows - 1, 2);
  EXPECT_GT(last.rowSpan(), 1);
  EXPECT_EQ(last.row() + last.rowSpan(), kRows);
  EXPECT_EQ(PlainTextWithFields(doc).count("cella"), 4 * kRows) << "no row's text is lost";
  QStringList column;  // the merged cells' text, top to bottom
  for (int r = 0; r < kRows; r = table->cellAt(r, 2).row() + table->cellAt(r, 2).rowSpan()) {
    const QTextTableCell cell = table->cellAt(r, 2);
    for (QTextBlock b = cell.firstCursorPosition().block();
         b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
      column << b.text();
    }
  }
  ASSERT_EQ(column.size(), kRows);
  for (int r = 0; r < kRows; ++r) EXPECT_EQ(column[r], QString("sor %1 cella 2").arg(r));
}

// Work per paragraph stays the same however long the document is: a reader that is quadratic
// anywhere does not finish this within the test's time limit.
TEST(RtfReaderLong, ReadsThreeHundredThousandParagraphs) {
  EnsureApp();
  QByteArray rtf = "{\\rtf1\\ansi ";
  for (int i = 0; i < 300'000; ++i) rtf += i % 1000 == 0 ? "x\\par " : "\\par ";
  rtf += "end}";
  Read read(rtf);
  EXPECT_TRUE(read.result.complete);
  EXPECT_EQ(read.doc.blockCount(), 300'001);
  EXPECT_EQ(read.doc.lastBlock().text(), QString("end"));
}

}  // namespace
}  // namespace kavrich
