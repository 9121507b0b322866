#include "RtfWriter.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Cp1250.h"
#include "DataField.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RtfModel.h"

namespace kavrich {
namespace {

int Twips(double px) { return static_cast<int>(std::lround(PxToTwips(px))); }

class Writer {
 public:
  Writer(const QTextDocument& document, const PageLayout& page) : doc_(document), page_(page) {
    defaultFormat_.setFont(document.defaultFont());
    if (defaultFormat_.fontPointSize() <= 0) defaultFormat_.setFontPointSize(12);
    FontIndex(document.defaultFont().family());
  }

  QByteArray Write() {
    WriteFrame(doc_.rootFrame());
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1038\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset238 ";
      AppendText(&out, fonts_[i]);
      out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (QRgb rgb : colors_) {
      out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
             "\\blue" + QByteArray::number(qBlue(rgb)) + ";";
    }
    out += "}\r\n";
    out += StyleSheet();
    out += "\\paperw" + QByteArray::number(MmToTwips(page_.paperWidthMm)) + "\\paperh" +
           QByteArray::number(MmToTwips(page_.paperHeightMm)) + "\\margl" +
           QByteArray::number(MmToTwips(page_.leftMm)) + "\\margr" +
           QByteArray::number(MmToTwips(page_.rightMm)) + "\\margt" +
           QByteArray::number(MmToTwips(page_.topMm)) + "\\margb" +
           QByteArray::number(MmToTwips(page_.bottomMm));
    if (page_.landscape) out += "\\landscape";
    out += "\\viewkind4";
    out += PageBackground();
    out += "\r\n";
    out += body_;
    out += "}\r\n";
    return out;
  }

 private:
  // A flow of blocks and frames (the root frame or a frame that is no table).
  void WriteFrame(QTextFrame* frame) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
          WriteTable(table);
        } else {
          WriteFrame(child);
        }
      } else {
        WriteParagraph(it.currentBlock(), false);
      }
    }
  }

  // Paragraphs end with \par except the document's last one, so N blocks read back as N; an
  // empty last one that starts a page ends with its \par too, as word processors drop an empty
  // last paragraph and its break (the reader takes nothing after that \par for a paragraph).
  // A page break is the paragraph's own \pagebb, not a \page before it: word processors drop a
  // \page that stands between a table and the next paragraph. The first paragraph's is written
  // too: it starts no page there (word processors show none either), and is kept (RichPages.h).
  void WriteParagraph(const QTextBlock& block, bool inTable) {
    body_ += "\\pard";
    if (inTable) body_ += "\\intbl";
    if (!inTable && AsksPageBreak(block)) body_ += "\\pagebb";
    body_ += ParagraphProps(block.blockFormat());
    // The runs' groups start from plain characters; the paragraph mark's format, which is no
    // run's, comes after them, where the \par (or \cell) takes it.
    body_ += "\\plain ";
    std::vector<QTextFragment> fragments;
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (!it.fragment().isValid()) continue;
      fragments.push_back(it.fragment());
      text += it.fragment().text();
    }
    WriteRuns(fragments, text);
    body_ += CharProps(block.charFormat()) + " ";
    if (inTable) return;  // the caller ends the cell's paragraphs
    if (block.next().isValid() || (StartsNewPage(block) && block.text().isEmpty())) {
      body_ += "\\par\r\n";
    }
  }

  // A paragraph's fragments (`text`: theirs, joined). A "<<NAME>>" typed as text goes in as one
  // run in the format of its first character, however its characters are formatted, so that a
  // merge finds it in the bytes.
  void WriteRuns(const std::vector<QTextFragment>& fragments, const QString& text) {
    static const QRegularExpression kMarker(QStringLiteral("<<([^<>]{1,64})>>"));
    std::vector<std::pair<qsizetype, qsizetype>> markers;  // [start, end) in `text`
    for (auto it = kMarker.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      if (IsDataFieldName(match.captured(1))) {
        markers.emplace_back(match.capturedStart(), match.capturedEnd());
      }
    }
    size_t next = 0;
    qsizetype pos = 0, end = 0;
    for (const QTextFragment& fragment : fragments) {
      end += fragment.length();
      while (pos < end) {
        if (next < markers.size() && markers[next].first == pos) {
          WriteMarker(fragment.charFormat(), text.mid(pos, markers[next].second - pos));
          pos = markers[next++].second;
          continue;
        }
        const qsizetype stop = next < markers.size() ? std::min(end, markers[next].first) : end;
        WriteText(fragment.charFormat(), text.mid(pos, stop - pos));
        pos = stop;
      }
    }
  }

  // The marker goes in unbroken, as raw bytes: a merge replaces it in the stored RTF.
  void WriteMarker(const QTextCharFormat& format, const QString& marker) {
    body_ += "{" + CharProps(format) + " ";
    body_ += QByteArray::fromStdString(kav::Utf8ToCp1250(marker.toStdString()));
    body_ += "}";
  }

  // Text of one format; an object character is its field's marker or its picture.
  void WriteText(const QTextCharFormat& format, const QString& text) {
    if (!text.contains(QChar::ObjectReplacementCharacter)) {
      body_ += "{" + CharProps(format) + " ";
      AppendText(&body_, text);
      body_ += "}";
      return;
    }
    for (QChar c : text) {
      if (c != QChar::ObjectReplacementCharacter) {
        body_ += "{" + CharProps(format) + " ";
        AppendText(&body_, QString(c));
        body_ += "}";
      } else if (IsDataField(format)) {
        WriteMarker(format, DataFieldMarker(DataFieldName(format)));
      } else if (format.isImageFormat()) {
        WritePicture(format.toImageFormat());
      }
    }
  }

  // The page's colour and tiled picture as a word processor's background shape (fill type 2:
  // a picture tiled; the colour as 0x00BBGGRR).
  QByteArray PageBackground() const {
    const QTextFrameFormat root = doc_.rootFrame()->frameFormat();
    const QBrush color = root.background();
    const QString image = root.stringProperty(kPageBackgroundImageProperty);
    const QByteArray picture = image.isEmpty() ? QByteArray() : Picture(image, 0, 0);
    if (color.style() == Qt::NoBrush && picture.isEmpty()) return QByteArray();
    const auto property = [](const char* name, const QByteArray& value) {
      return "{\\sp{\\sn " + QByteArray(name) + "}{\\sv " + value + "}}";
    };
    QByteArray out = "\\viewbksp1\r\n{\\*\\background{\\shp{\\*\\shpinst";
    out += property("shapeType", "1");
    out += property("fFilled", "1");
    if (color.style() != Qt::NoBrush) {
      const QColor c = color.color();
      out += property("fillColor", QByteArray::number(c.red() | c.green() << 8 | c.blue() << 16));
    }
    if (!picture.isEmpty()) {
      out += property("fillType", "2");
      out += property("fillBlip", picture);
    }
    return out + "}}}";
  }

  void WritePicture(const QTextImageFormat& format) {
    body_ += Picture(format.name(), format.width(), format.height());
  }

  // The picture `name` as a \pict group shown at the size given (0: its own); empty when the
  // document has no such picture.
  QByteArray Picture(const QString& name, double width, double height) const {
    const EncodedImage encoded = ImageBytes(doc_, name);
    if (encoded.bytes.isEmpty()) return QByteArray();
    const QImage image = ImageOf(doc_, name);
    if (width <= 0) width = image.width();
    if (height <= 0) height = image.height();
    QByteArray out = QByteArray(encoded.jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip") +
                     "\\picw" + QByteArray::number(image.width()) + "\\pich" +
                     QByteArray::number(image.height()) + "\\picwgoal" +
                     QByteArray::number(Twips(width)) + "\\pichgoal" +
                     QByteArray::number(Twips(height)) + "\r\n";
    const QByteArray hex = encoded.bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) out += hex.mid(i, 128) + "\r\n";
    return out + "}";
  }

  // Every grid position is one RTF cell; covered positions carry the merge flags and no text.
  void WriteTable(QTextTable* table) {
    const QTextTableFormat tableFormat = table->format();
    const int columns = table->columns();
    const std::vector<int> rights = ColumnRights(tableFormat, columns);
    const QByteArray rowProps = RowProps(tableFormat);
    for (int r = 0; r < table->rows(); ++r) {
      body_ += rowProps;
      for (int c = 0; c < columns; ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        body_ +=
            CellProps(tableFormat, cell, r, c) + "\\cellx" + QByteArray::number(rights[c]) + "\r\n";
      }
      for (int c = 0; c < columns; ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.row() == r && cell.column() == c) {
          bool first = true;
          for (auto it = cell.begin(); !it.atEnd(); ++it) {
            if (!first) body_ += "\\par\r\n";
            first = false;
            if (QTextFrame* inner = it.currentFrame()) {
              WriteFlattened(inner);
            } else {
              WriteParagraph(it.currentBlock(), true);
            }
          }
        } else {
          body_ += "\\pard\\intbl\\plain" + CharProps(QTextCharFormat()) + " ";
        }
        body_ += "\\cell\r\n";
      }
      body_ += "\\row\r\n";
    }
    // The paragraph after a table starts afresh: \pard ends the table's \intbl.
  }

  // What every row of the table repeats: padding, spacing (only when the borders do not
  // collapse: collapsed borders have none), width, alignment and the table's borders, which a
  // cell side without its own border takes.
  QByteArray RowProps(const QTextTableFormat& format) {
    const QByteArray padding = QByteArray::number(Twips(format.cellPadding()));
    QByteArray out = "\\trowd\\trgaph" + padding;
    if (format.alignment() & Qt::AlignHCenter) out += "\\trqc";
    if (format.alignment() & Qt::AlignRight) out += "\\trqr";
    for (const char* side : {"l", "t", "b", "r"}) out += "\\trpadd" + QByteArray(side) + padding;
    out += "\\trpaddfl3\\trpaddft3\\trpaddfb3\\trpaddfr3";
    if (!format.borderCollapse()) {
      // The space between two cells is the right spacing of one plus the left of the next.
      const int spacing = Twips(format.cellSpacing());
      const QByteArray first = QByteArray::number(spacing / 2);
      const QByteArray second = QByteArray::number(spacing - spacing / 2);
      out += "\\trspdl" + first + "\\trspdt" + first + "\\trspdr" + second + "\\trspdb" + second +
             "\\trspdfl3\\trspdft3\\trspdfr3\\trspdfb3";
    }
    out += WidthWords("\\trftsWidth", "\\trwWidth", format.width());
    const QByteArray border =
        BorderWords(format.borderStyle(), format.border(), format.borderBrush());
    for (const char* side : {"t", "l", "b", "r", "h", "v"}) {
      out += "\\trbrdr" + QByteArray(side) + border;
    }
    return out + "\r\n";
  }

  // A width as RTF gives it: \xxftsWidth2 in fiftieths of a percent, 3 in twips, 1 automatic.
  static QByteArray WidthWords(const char* unitWord, const char* widthWord,
                               const QTextLength& length) {
    switch (length.type()) {
      case QTextLength::PercentageLength:
        return unitWord + QByteArray("2") + widthWord +
               QByteArray::number(std::lround(length.rawValue() * 50));
      case QTextLength::FixedLength:
        return unitWord + QByteArray("3") + widthWord +
               QByteArray::number(Twips(length.rawValue()));
      default: return unitWord + QByteArray("1");
    }
  }

  // A border: style, width and colour (\brdrcf; none for an empty brush).
  QByteArray BorderWords(QTextFrameFormat::BorderStyle style, double width, const QBrush& brush) {
    QByteArray out = "\\brdrs";
    for (const auto& known : rtf::kBorderStyles) {
      if (known.style == style) {
        out = "\\" + QByteArray(known.word);
        break;
      }
    }
    out += "\\brdrw" + QByteArray::number(Twips(width));
    if (brush.style() != Qt::NoBrush)
      out += "\\brdrcf" + QByteArray::number(ColorIndex(brush.color()));
    return out;
  }

  // A table inside a cell: its paragraphs in the cell, one after another.
  void WriteFlattened(QTextFrame* frame) {
    bool first = true;
    auto block = frame->firstCursorPosition().block();
    const int end = frame->lastPosition();
    while (block.isValid() && block.position() <= end) {
      if (!first) body_ += "\\par\r\n";
      first = false;
      WriteParagraph(block, true);
      block = block.next();
    }
  }

  std::vector<int> ColumnRights(const QTextTableFormat& format, int columns) const {
    const double textWidthPx = MmToPx(page_.TextWidthMm());
    const QTextLength tableWidth = format.width();
    const double widthPx = tableWidth.type() == QTextLength::VariableLength
                               ? textWidthPx
                               : tableWidth.value(textWidthPx);
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    std::vector<double> widths(columns, 0);
    double fixed = 0;
    int open = 0;
    for (int c = 0; c < columns; ++c) {
      const QTextLength length = c < constraints.size() ? constraints[c] : QTextLength();
      if (length.type() == QTextLength::VariableLength) {
        ++open;
        continue;
      }
      widths[c] = length.value(widthPx);
      fixed += widths[c];
    }
    const double share = open > 0 ? std::max(20.0, (widthPx - fixed) / open) : 0;
    std::vector<int> rights(columns);
    double right = 0;
    for (int c = 0; c < columns; ++c) {
      right += widths[c] > 0 ? widths[c] : share;
      rights[c] = Twips(right);
    }
    return rights;
  }

  QByteArray CellProps(const QTextTableFormat& table, const QTextTableCell& cell, int r, int c) {
    QByteArray out;
    if (cell.column() == c) {
      if (cell.columnSpan() > 1) out += "\\clmgf";
    } else {
      out += "\\clmrg";
    }
    if (cell.row() == r) {
      if (cell.rowSpan() > 1) out += "\\clvmgf";
    } else {
      out += "\\clvmrg";
    }
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    switch (format.verticalAlignment()) {
      case QTextCharFormat::AlignMiddle: out += "\\clvertalc"; break;
      case QTextCharFormat::AlignBottom: out += "\\clvertalb"; break;
      default: out += "\\clvertalt"; break;
    }
    // Only the sides with a border of their own: the others take the table's (\trbrdr).
    for (const auto& side : rtf::kCellSides) {
      if (!format.hasProperty(side.width) && !format.hasProperty(side.style) &&
          !format.hasProperty(side.brush)) {
        continue;
      }
      const double width =
          format.hasProperty(side.width) ? format.doubleProperty(side.width) : table.border();
      const auto style =
          format.hasProperty(side.style)
              ? static_cast<QTextFrameFormat::BorderStyle>(format.intProperty(side.style))
              : table.borderStyle();
      const QBrush brush =
          format.hasProperty(side.brush) ? format.brushProperty(side.brush) : QBrush();
      out += side.word + BorderWords(style, width, brush);
    }
    const QBrush background = format.background();
    if (background.style() != Qt::NoBrush) {
      out += "\\clcbpat" + QByteArray::number(ColorIndex(background.color()));
    }
    const QList<QTextLength> widths = table.columnWidthConstraints();
    out += WidthWords("\\clftsWidth", "\\clwWidth", c < widths.size() ? widths[c] : QTextLength());
    return out;
  }

  QByteArray ParagraphProps(const QTextBlockFormat& format) {
    QByteArray out;
    if (const QString style = format.stringProperty(kParagraphStyleProperty); !style.isEmpty()) {
      out += "\\s" + QByteArray::number(StyleNumber(style, false));
    }
    const Qt::Alignment align = format.alignment();
    if (align & Qt::AlignHCenter) {
      out += "\\qc";
    } else if (align & Qt::AlignJustify) {
      out += "\\qj";
    } else if (align & Qt::AlignRight) {
      out += "\\qr";
    } else {
      out += "\\ql";
    }
    const auto number = [&](const char* word, double px) {
      const int twips = Twips(px);
      if (twips != 0) out += QByteArray(word) + QByteArray::number(twips);
    };
    number("\\li", format.leftMargin() + format.indent() * doc_.indentWidth());
    number("\\ri", format.rightMargin());
    number("\\fi", format.textIndent());
    number("\\sb", format.topMargin());
    number("\\sa", format.bottomMargin());
    switch (format.lineHeightType()) {
      case QTextBlockFormat::ProportionalHeight:
        out += "\\sl" + QByteArray::number(std::lround(format.lineHeight() * 2.4)) + "\\slmult1";
        break;
      case QTextBlockFormat::FixedHeight:
        out += "\\sl-" + QByteArray::number(Twips(format.lineHeight())) + "\\slmult0";
        break;
      case QTextBlockFormat::MinimumHeight:
        out += "\\sl" + QByteArray::number(Twips(format.lineHeight())) + "\\slmult0";
        break;
      default: break;
    }
    if (format.background().style() != Qt::NoBrush) {
      out += "\\cbpat" + QByteArray::number(ColorIndex(format.background().color()));
    }
    for (const QTextOption::Tab& tab : format.tabPositions()) {
      if (tab.type == QTextOption::RightTab) out += "\\tqr";
      if (tab.type == QTextOption::CenterTab) out += "\\tqc";
      if (tab.type == QTextOption::DelimiterTab) out += "\\tqdec";
      out += "\\tx" + QByteArray::number(Twips(tab.position));
    }
    return out;
  }

  QByteArray CharProps(const QTextCharFormat& own) {
    QTextCharFormat format = defaultFormat_;
    format.merge(own);
    const QFont font = format.font();
    QByteArray out = "\\f" + QByteArray::number(FontIndex(font.family()));
    if (const QString style = format.stringProperty(kTextStyleProperty); !style.isEmpty()) {
      out += "\\cs" + QByteArray::number(StyleNumber(style, true));
    }
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : 12;
    out += "\\fs" + QByteArray::number(std::lround(points * 2));
    if (format.fontWeight() >= QFont::DemiBold) out += "\\b";
    if (format.fontItalic()) out += "\\i";
    if (format.fontUnderline()) out += "\\ul";
    if (format.fontStrikeOut()) out += "\\strike";
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) out += "\\super";
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) out += "\\sub";
    if (format.foreground().style() != Qt::NoBrush) {
      out += "\\cf" + QByteArray::number(ColorIndex(format.foreground().color()));
    }
    if (format.background().style() != Qt::NoBrush) {
      out += "\\highlight" + QByteArray::number(ColorIndex(format.background().color()));
    }
    return out;
  }

  // The styles the text names, numbered from 1 in order of use (\s0 is the default paragraph
  // style, which names none). Paragraph and character styles share the numbers.
  int StyleNumber(const QString& name, bool character) {
    const Style style{name, character};
    auto it = std::find(styles_.begin(), styles_.end(), style);
    if (it == styles_.end()) it = styles_.insert(styles_.end(), style);
    return static_cast<int>(it - styles_.begin()) + 1;
  }

  QByteArray StyleSheet() const {
    if (styles_.empty()) return QByteArray();
    QByteArray out = "{\\stylesheet{\\s0 Normal;}";
    for (size_t i = 0; i < styles_.size(); ++i) {
      const QByteArray number = QByteArray::number(static_cast<int>(i) + 1);
      out += styles_[i].character ? "{\\*\\cs" + number + " \\additive " : "{\\s" + number + " ";
      // The name ends at ';': one inside it goes as \'3b.
      QByteArray name;
      AppendText(&name, styles_[i].name);
      out += name.replace(";", "\\'3b") + ";}";
    }
    return out + "}\r\n";
  }

  int FontIndex(const QString& family) {
    const QString name = family.isEmpty() ? QStringLiteral("Arial") : family;
    int index = static_cast<int>(fonts_.indexOf(name));
    if (index < 0) {
      fonts_.append(name);
      index = static_cast<int>(fonts_.size() - 1);
    }
    return index;
  }

  // 1-based: index 0 of the table is the automatic colour.
  int ColorIndex(const QColor& color) {
    const QRgb rgb = color.rgb() & 0xffffff;
    auto it = std::find(colors_.begin(), colors_.end(), rgb);
    if (it == colors_.end()) {
      colors_.push_back(rgb);
      return static_cast<int>(colors_.size());
    }
    return static_cast<int>(it - colors_.begin()) + 1;
  }

  static void AppendText(QByteArray* out, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      char32_t cp = text[i].unicode();
      if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        // Outside the basic plane: the two surrogates, each as \uN?.
        AppendUnicode(out, cp);
        AppendUnicode(out, text[++i].unicode());
        continue;
      }
      switch (cp) {
        case u'\\': *out += "\\\\"; continue;
        case u'{': *out += "\\{"; continue;
        case u'}': *out += "\\}"; continue;
        case u'\t': *out += "\\tab "; continue;
        case 0x2028: *out += "\\line "; continue;
        case 0x00A0: *out += "\\~"; continue;
        case 0x00AD: *out += "\\-"; continue;
        case 0x2011: *out += "\\_"; continue;
        default: break;
      }
      if (cp >= 0x20 && cp < 0x7f) {
        *out += static_cast<char>(cp);
      } else if (cp < 0x20 || cp == 0x7f) {
        continue;
      } else if (const int byte = kav::UnicodeToCp1250(cp); byte >= 0x80) {
        static const char kHex[] = "0123456789abcdef";
        *out += "\\'";
        *out += kHex[byte >> 4];
        *out += kHex[byte & 15];
      } else {
        AppendUnicode(out, cp);
      }
    }
  }

  static void AppendUnicode(QByteArray* out, char32_t unit) {
    *out += "\\u" + QByteArray::number(static_cast<int16_t>(static_cast<uint16_t>(unit))) + "?";
  }

  const QTextDocument& doc_;
  const PageLayout page_;
  QTextCharFormat defaultFormat_;
  struct Style {
    QString name;
    bool character;
    bool operator==(const Style&) const = default;
  };
  std::vector<Style> styles_;
  QStringList fonts_;
  std::vector<QRgb> colors_;
  QByteArray body_;
};

}  // namespace

QByteArray WriteRtf(const QTextDocument& document, const PageLayout& page) {
  return Writer(document, page).Write();
}

}  // namespace kavrich
