// Test helpers of the rich-text layer: the application object, field counts, pictures, the
// committed RTF fixtures and a template holding every kind of content the editor makes.
#pragma once
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <string>
#include <vector>

#include "DataField.h"
#include "QtApp.h"
#include "RichFormats.h"
#include "RichImages.h"

namespace kavrich::testing {

using kavreport::testing::EnsureApp;

// Data-field characters in the document.
inline int FieldCount(const QTextDocument& doc) {
  int count = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (IsDataField(it.fragment().charFormat())) count += it.fragment().length();
    }
  }
  return count;
}

// The image encoded in `format` ("PNG", "JPEG", "BMP"; "GIF", which Qt cannot write, gives a
// 16 x 8 green picture made elsewhere).
inline QByteArray Encoded(const QImage& image, const char* format) {
  if (QByteArray(format) == "GIF") {
    return QByteArray::fromHex(
        "47494638396110000800f0000014a03c00000021f90400000000002c000000001000080000020a848fa9cb"
        "ed0fa39cac00003b");
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QByteArray PngOf(int width, int height, QRgb color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return Encoded(image, "PNG");
}

inline QByteArray Fixture(const char* name) {
  QFile file(qEnvironmentVariable("KAV_RICHTEXT_FIXTURES") + "/" + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// RTF of one table of `rows` rows of four cells with a line of text each. Merged: in every row
// the first two cells are one (\clmgf, \clmrg), and the third cells of all rows are one cell
// (\clvmgf, then \clvmrg), each row's text kept in it.
inline QByteArray TableRtf(int rows, bool merged) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
  for (int r = 0; r < rows; ++r) {
    rtf += "\\trowd\\trgaph108";
    const char* merges[4] = {"", "", "", ""};
    if (merged) {
      merges[0] = "\\clmgf";
      merges[1] = "\\clmrg";
      merges[2] = r == 0 ? "\\clvmgf" : "\\clvmrg";
    }
    for (int c = 0; c < 4; ++c) {
      rtf += merges[c];
      rtf += "\\cellx" + QByteArray::number(2000 * (c + 1));
    }
    rtf += "\r\n";
    for (int c = 0; c < 4; ++c) {
      rtf += "\\pard\\intbl sor " + QByteArray::number(r) + " cella " + QByteArray::number(c) +
             "\\cell ";
    }
    rtf += "\\row\r\n";
  }
  rtf += "\\pard vege\\par}";
  return rtf;
}

// RTF of one table of `rows` rows of two cells, as word processors write a cell merged down: the
// first row's first cell holds `paras` paragraphs and starts the merge (\clvmgf), the first cells
// of the rows below continue it (\clvmrg) and hold an empty paragraph each; every second cell has a
// line of text. Unmerged: the same cells without the merge flags.
inline QByteArray MergedDownRtf(int rows, int paras, bool merged = true) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
  for (int r = 0; r < rows; ++r) {
    rtf +=
        "\\trowd\\trgaph108\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10"
        "\\trbrdrb\\brdrs\\brdrw10\\trbrdrr\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10"
        "\\trbrdrv\\brdrs\\brdrw10";
    if (merged) rtf += r == 0 ? "\\clvmgf" : "\\clvmrg";
    rtf += "\\cellx3000\\cellx6000\r\n\\pard\\intbl ";
    if (r == 0) {
      for (int p = 0; p < paras; ++p) {
        if (p > 0) rtf += "\\par ";
        rtf += "bekezdes " + QByteArray::number(p);
      }
    }
    rtf += "\\cell \\pard\\intbl sor " + QByteArray::number(r) + "\\cell \\row\r\n";
  }
  rtf += "\\pard vege\\par}";
  return rtf;
}

// What EveryKindOfContent puts where, for the checks of its readers.
struct EveryKind {
  static constexpr int kPictures = 3;  // PNG logo, JPEG in a cell, BMP at the end
  static constexpr QRgb kLogo = qRgb(200, 30, 30);
  // The marker of each field, as often as the template holds it.
  static inline const char* const kFields[] = {"<<UGYFEL_NEV>>", "<<UGYFEL_NEV>>",  "<<RENDSZAM>>",
                                               "<<RENDSZAM>>",   "<<ZK_ERVENYES>>", "<<CEG_NEV>>",
                                               "<<CEG_VAROS>>"};
};

// A letter template with every kind of content the editor makes, on two pages: styles, fonts,
// colours, highlight, bold/italic/underline/strike-out, the four alignments, a paragraph
// background, fields (bold and red, green next to a picture, highlighted, in table cells, and one
// typed as text with its second half bold), a table (borders of its own and of cells, merged
// cells, cell colours, vertical alignment, a picture in a cell), pictures, a removed page break,
// a page break, and the page's colour and picture.
inline void EveryKindOfContent(QTextDocument* doc) {
  doc->setDefaultFont(QFont("Arial", 12));
  EnableDataFields(doc);
  QTextCursor cursor(doc);
  const auto chars = [](auto&& set) {
    QTextCharFormat format;
    set(format);
    return format;
  };
  const auto block = [](Qt::Alignment align, QColor background = QColor()) {
    QTextBlockFormat format;
    format.setAlignment(align);
    if (background.isValid()) format.setBackground(background);
    return format;
  };

  QTextBlockFormat title = block(Qt::AlignHCenter, QColor(255, 250, 205));
  title.setProperty(kParagraphStyleProperty, QString("Centered"));
  cursor.setBlockFormat(title);
  cursor.insertText(QString::fromUtf8("Értesítés"), chars([](QTextCharFormat& f) {
                      f.setFontFamilies({QString("Liberation Serif")});
                      f.setFontPointSize(18);
                      f.setFontWeight(QFont::Bold);
                      f.setForeground(QColor(0, 0, 255));
                      f.setProperty(kTextStyleProperty, QString("Heading"));
                    }));

  cursor.insertBlock(block(Qt::AlignLeft));
  cursor.insertText("Kedves ", QTextCharFormat());
  cursor.setCharFormat(chars([](QTextCharFormat& f) {
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(255, 0, 0));
    f.setProperty(kTextStyleProperty, QString("Datafield"));
  }));
  InsertDataField(cursor, "UGYFEL_NEV");
  cursor.insertText("! ", QTextCharFormat());
  cursor.insertText("dolt ", chars([](QTextCharFormat& f) { f.setFontItalic(true); }));
  cursor.insertText(QString::fromUtf8("aláhúzott "),
                    chars([](QTextCharFormat& f) { f.setFontUnderline(true); }));
  cursor.insertText(QString::fromUtf8("áthúzott "),
                    chars([](QTextCharFormat& f) { f.setFontStrikeOut(true); }));
  const QTextCharFormat marked =
      chars([](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); });
  cursor.insertText(QString::fromUtf8("lejár: "), marked);
  cursor.setCharFormat(marked);
  InsertDataField(cursor, "ZK_ERVENYES");

  cursor.insertBlock(block(Qt::AlignRight));
  cursor.insertText(QString::fromUtf8("Rendszám: "), QTextCharFormat());
  cursor.setCharFormat(chars([](QTextCharFormat& f) { f.setForeground(QColor(0, 128, 0)); }));
  InsertDataField(cursor, "RENDSZAM");
  QTextImageFormat logo;
  logo.setName(AddImage(doc, PngOf(40, 20, EveryKind::kLogo)));
  logo.setWidth(120);
  logo.setHeight(60);
  cursor.insertImage(logo);

  cursor.insertBlock(block(Qt::AlignJustify));
  cursor.insertText(QString::fromUtf8("Sorkizárt bekezdés, szöveg a táblázat előtt, "),
                    chars([](QTextCharFormat& f) {
                      f.setFontFamilies({QString("DejaVu Sans")});
                      f.setFontPointSize(10);
                    }));
  cursor.insertText("<<CEG_", QTextCharFormat());
  cursor.insertText("VAROS>>", chars([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }));

  QTextTableFormat tableFormat;
  tableFormat.setBorderCollapse(true);
  tableFormat.setBorder(1);
  tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tableFormat.setBorderBrush(Qt::black);
  tableFormat.setCellPadding(4);
  tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 40),
                                         QTextLength(QTextLength::PercentageLength, 30),
                                         QTextLength(QTextLength::PercentageLength, 30)});
  QTextTable* table = cursor.insertTable(2, 3, tableFormat);
  table->mergeCells(0, 1, 1, 2);
  const auto cell = [&](int r, int c, auto&& set) {
    QTextTableCell at = table->cellAt(r, c);
    QTextTableCellFormat format = at.format().toTableCellFormat();
    set(format);
    at.setFormat(format);
    return at.firstCursorPosition();
  };
  cell(0, 0, [](QTextTableCellFormat& f) {
    f.setBackground(QColor(217, 217, 217));
  }).insertText(QString::fromUtf8("Ügyfél"));
  cell(0, 1, [](QTextTableCellFormat& f) {
    f.setBackground(QColor(200, 220, 255));
  }).insertText(QString::fromUtf8("Jármű"));
  QTextCursor inCell = cell(1, 0, [](QTextTableCellFormat& f) {
    f.setLeftBorder(0);
    f.setLeftBorderStyle(QTextFrameFormat::BorderStyle_None);
  });
  InsertDataField(inCell, "UGYFEL_NEV");
  inCell = cell(1, 1, [](QTextTableCellFormat& f) {
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    f.setBottomBorder(2);
    f.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
    f.setBottomBorderBrush(QColor(255, 0, 0));
  });
  InsertDataField(inCell, "RENDSZAM");
  inCell = cell(
      1, 2, [](QTextTableCellFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignBottom); });
  QImage photo(24, 24, QImage::Format_RGB32);
  photo.fill(qRgb(30, 90, 200));
  QTextImageFormat jpeg;
  jpeg.setName(AddImage(doc, Encoded(photo, "JPEG")));
  jpeg.setWidth(24);
  jpeg.setHeight(24);
  inCell.insertImage(jpeg);

  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat unbroken = block(Qt::AlignLeft);
  unbroken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.setBlockFormat(unbroken);
  unbroken.setPageBreakPolicy(QTextFormat::PageBreak_Auto);  // put in and taken out again
  cursor.setBlockFormat(unbroken);
  cursor.insertText(QString::fromUtf8("Üdvözlettel: a táblázat után, ugyanazon az oldalon"));

  QTextBlockFormat secondPage = block(Qt::AlignLeft);
  secondPage.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.insertBlock(secondPage);
  cursor.insertText(QString::fromUtf8("Második oldal: "), QTextCharFormat());
  InsertDataField(cursor, "CEG_NEV");
  QImage bitmap(10, 10, QImage::Format_RGB32);
  bitmap.fill(qRgb(250, 200, 0));
  QTextImageFormat bmp;
  bmp.setName(AddImage(doc, Encoded(bitmap, "BMP")));
  cursor.insertImage(bmp);

  QTextFrameFormat root = doc->rootFrame()->frameFormat();
  root.setBackground(QColor(255, 255, 240));
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(qRgb(255, 255, 255));
  tile.setPixel(0, 0, qRgb(230, 230, 230));
  root.setProperty(kPageBackgroundImageProperty, AddImage(doc, Encoded(tile, "PNG")));
  doc->rootFrame()->setFrameFormat(root);
}

// RTF as LibreOffice writes a table 100 % wide (from HTML): an A4 page with 180 mm of text
// (\margl1134, \margr567) and rows of cells whose right edges are `edges` (twips; LibreOffice
// writes 13151, 27970, 49045 and 65533 for four cells, far past the paper), with double borders
// and padding in its words. `rows` holds each row's cell texts (RTF text).
inline QByteArray WideTableRtf(const std::vector<int>& edges,
                               const std::vector<std::vector<QByteArray>>& rows) {
  QByteArray rtf =
      "{\\rtf1\\ansi\\deff4\\adeflang1025\r\n"
      "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f4\\fswiss\\fprq2\\fcharset0 "
      "Liberation Sans;}}\r\n{\\colortbl;\\red0\\green0\\blue0;\\red128\\green128\\blue128;}\r\n"
      "{\\stylesheet{\\s0\\snext0\\ql\\widctlpar\\hyphpar0\\ltrpar\\loch\\f4\\fs24 Normal;}}\r\n"
      "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr567\\margt567\\margb567\\sectd"
      "\\sbknone\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn567\\margtsxn567\\margbsxn567"
      "\\pgndec\\pard\\plain \\s0\\ql\\ltrpar{\\loch Elotte}\r\n\\par ";
  for (const auto& texts : rows) {
    rtf +=
        "\\trowd\\trql\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0"
        "\\trpaddfr3\\trpaddr0";
    for (int edge : edges) {
      rtf +=
          "\\clbrdrt\\brdrdb\\brdrw5\\brdrcf2\\clpadfl3\\clpadl28\\clbrdrl\\brdrdb\\brdrw5"
          "\\brdrcf2\\clbrdrb\\brdrdb\\brdrw1\\brdrcf2\\clbrdrr\\brdrdb\\brdrw5\\brdrcf2"
          "\\clvertalc\\cellx" +
          QByteArray::number(edge);
    }
    rtf += "\r\n";
    for (const QByteArray& text : texts) {
      rtf +=
          "\\pard\\plain \\s0\\loch\\nowidctlpar\\intbl\\ql\\ltrpar{\\loch\r\n" + text + "}\\cell";
    }
    rtf += "\\row\\pard";
  }
  rtf += "\\pard\\plain \\s0\\ql\\ltrpar{\\loch Utana}\r\n\\par }";
  return rtf;
}

// RTF as a word processor writes an A4 landscape page (\landscape, \paperw16838, 20 mm margins:
// 14570 twips of text) holding one table 100 % wide of `columns` equal columns: the cell edges
// share out the landscape text, so the table fits its own page and no portrait one. Cell (r, c),
// 1-based, holds "s<r>o<c>"; a paragraph "Fekvo lap" goes before the table and "Vege" after it.
inline QByteArray LandscapeTableRtf(int columns, int rows) {
  QByteArray rtf =
      "{\\rtf1\\ansi\\deff3\\adeflang1025\r\n"
      "{\\fonttbl{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}\r\n"
      "\\formshade\\landscape\\paperh11906\\paperw16838\\margl1134\\margr1134\\margt1134\\margb1134"
      "\\sectd\\sbknone\\pgndec\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\marglsxn1134\\margrsxn1134"
      "\\margtsxn1134\\margbsxn1134\r\n\\pgndec\\pard\\plain "
      "\\s0\\f3\\fs24\\ql\\ltrpar{\\loch\r\nFekvo lap}\r\n\\par ";
  for (int r = 1; r <= rows; ++r) {
    rtf +=
        "\\trowd\\trql\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0"
        "\\trpaddfr3\\trpaddr0";
    for (int c = 1; c <= columns; ++c) {
      const int edge = c == columns ? 14570 : 14570 * c / columns;
      rtf += "\\cellx" + QByteArray::number(edge);
    }
    for (int c = 1; c <= columns; ++c) {
      rtf += "\\pard\\plain \\s0\\f3\\fs24\\intbl\\ql\\ltrpar{\\loch\r\ns" + QByteArray::number(r) +
             "o" + QByteArray::number(c) + "}\\cell";
    }
    rtf += "\\row\\pard";
  }
  rtf += "\\pard\\plain \\s0\\f3\\fs24\\ql\\ltrpar{\\loch\r\nVege}\r\n\\par }";
  return rtf;
}

// The texts of the table cells of `doc` that are laid out beyond [left, right] (document pixels),
// nested tables' too, one blank between them: what runs off the text ("" when nothing does). Two
// pixels are allowed: Qt lays a table 100 % wide out a pixel or so wider than its text, as it does
// the editor's own tables.
inline std::string CellsOutside(const QTextDocument& doc, double left, double right) {
  QStringList outside;
  QList<QTextFrame*> frames = doc.rootFrame()->childFrames();
  while (!frames.isEmpty()) {
    QTextFrame* frame = frames.takeFirst();
    frames.append(frame->childFrames());
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        const QRectF rect =
            doc.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block());
        if (rect.left() < left - 2 || rect.right() > right + 2)
          outside.append(cell.firstCursorPosition().block().text());
      }
    }
  }
  return outside.join(u' ').toStdString();
}

}  // namespace kavrich::testing
