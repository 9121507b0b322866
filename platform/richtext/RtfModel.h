// What the RTF parser hands to the document builder: paragraphs and tables with their formats in
// RTF units (twips, half points, table indexes), already within the reader's limits.
// Internal to the reader (and the writer, which shares the border style words).
#pragma once
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextFrameFormat>
#include <array>
#include <map>
#include <variant>
#include <vector>

#include "RichPage.h"

class QTextCursor;

namespace kavrich::rtf {

inline constexpr int kMaxGroupDepth = 200;
inline constexpr int kMaxColumns = 63;
inline constexpr int kMaxTableCells = 5'000;  // grid positions per table
inline constexpr int kMaxTabStops = 64;
inline constexpr int kMaxTableEntries = 4096;  // fonts, colours, styles
inline constexpr int kMaxTwips = 31680 * 2;    // 44 inches: larger lengths are clamped
// A cell's right edge (\cellx) may lie further: LibreOffice writes edges past 65,000 twips for a
// table as wide as the text. A row of cells at their least width still ends below kMaxTwips * 2.
inline constexpr int kMaxCellEdgeTwips = kMaxTwips * 3 / 2;

enum class Script { kNormal, kSuper, kSub };
enum class TabKind { kLeft, kRight, kCenter, kDecimal };
enum class ParaAlign { kLeft, kRight, kCenter, kJustify };
enum class CellAlign { kTop, kMiddle, kBottom };
enum class RowAlign { kLeft, kRight, kCenter };
// How a width is given (\trftsWidth, \clftsWidth): as the RTF numbers them.
enum class WidthUnit { kNone = 0, kAuto = 1, kPercent = 2, kTwips = 3 };

struct CharState {
  int font = -1;  // font number (\fN); -1: the default font
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false, strike = false, hidden = false;
  int foreground = 0, background = 0;  // colour table indexes, 0: automatic
  Script script = Script::kNormal;
  int style = 0;  // character style number (\csN), 0: none

  bool operator==(const CharState&) const = default;
};

struct TabStop {
  int twips = 0;
  TabKind kind = TabKind::kLeft;

  bool operator==(const TabStop&) const = default;
};

struct ParaState {
  ParaAlign align = ParaAlign::kLeft;
  int left = 0, right = 0, first = 0, before = 0, after = 0;
  int lineSpacing = 0;  // \sl
  bool lineMultiple = false;
  std::vector<TabStop> tabs;
  TabKind pendingTabKind = TabKind::kLeft;
  bool inTable = false;
  bool pageBreakBefore = false;
  int shading = 0;  // background colour index (\cbpat), 0: none
  int style = 0;    // paragraph style number (\sN), 0: the default

  bool operator==(const ParaState&) const = default;
};

struct Run {
  QString text;      // text runs
  QByteArray image;  // picture runs: the encoded bytes
  int widthTwips = 0, heightTwips = 0;
  CharState chars;
};

struct Para {
  ParaState props;
  CharState mark;  // the character format of the paragraph mark
  std::vector<Run> runs;
  bool pageBreakBefore = false;
};

struct Cell {
  std::vector<Para> paras;
};

// One side of a cell or of a table. `set`: a border was named for this side (\clbrdrt, \trbrdrt).
struct Border {
  bool set = false;
  int width = -1;  // twips; -1: not given (a line of the style's default width)
  QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
  int color = 0;  // colour table index, 0: automatic

  bool operator==(const Border&) const = default;
};

enum Side { kTop, kLeft, kBottom, kRight, kInsideH, kInsideV };

// A table cell's own border on one side, as QTextTableCellFormat properties, and the RTF word
// that names the side; in the order of CellDef::borders.
inline constexpr struct {
  const char* word;
  int width, style, brush;
} kCellSides[] = {
    {"\\clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
     QTextFormat::TableCellTopBorderBrush},
    {"\\clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
     QTextFormat::TableCellLeftBorderBrush},
    {"\\clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
     QTextFormat::TableCellBottomBorderBrush},
    {"\\clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
     QTextFormat::TableCellRightBorderBrush},
};

// The border styles both ways; a word not here that starts with "brdr" reads as solid.
inline constexpr struct {
  const char* word;
  QTextFrameFormat::BorderStyle style;
} kBorderStyles[] = {
    {"brdrnone", QTextFrameFormat::BorderStyle_None},
    {"brdrs", QTextFrameFormat::BorderStyle_Solid},
    {"brdrdot", QTextFrameFormat::BorderStyle_Dotted},
    {"brdrdash", QTextFrameFormat::BorderStyle_Dashed},
    {"brdrdb", QTextFrameFormat::BorderStyle_Double},
    {"brdrdashd", QTextFrameFormat::BorderStyle_DotDash},
    {"brdrdashdd", QTextFrameFormat::BorderStyle_DotDotDash},
    {"brdrengrave", QTextFrameFormat::BorderStyle_Groove},
    {"brdremboss", QTextFrameFormat::BorderStyle_Ridge},
    {"brdrinset", QTextFrameFormat::BorderStyle_Inset},
    {"brdroutset", QTextFrameFormat::BorderStyle_Outset},
    // Read only: the closest style Qt draws.
    {"brdrnil", QTextFrameFormat::BorderStyle_None},
    {"brdrdashsm", QTextFrameFormat::BorderStyle_Dashed},
    {"brdrtriple", QTextFrameFormat::BorderStyle_Double},
};

struct CellDef {
  int right = 0;
  bool mergeFirst = false, merged = false, vmergeFirst = false, vmerged = false;
  CellAlign verticalAlign = CellAlign::kTop;
  std::array<Border, 4> borders;  // top, left, bottom, right
  int shading = 0;
  int width = 0;  // \clwWidth, in the unit below
  WidthUnit widthUnit = WidthUnit::kNone;
};

struct Row {
  std::vector<CellDef> defs;
  std::vector<Cell> cells;
  int gap = 108;
  int padding = -1;  // \trpaddl in twips (\trpaddfl3); -1: none given
  int spacing = -1;  // between cells: \trspdl + \trspdr in twips; -1: none (borders collapse)
  RowAlign align = RowAlign::kLeft;
  std::array<Border, 6> borders;  // the table's: top, left, bottom, right, inside H and V
  int width = 0;                  // \trwWidth, in the unit below
  WidthUnit widthUnit = WidthUnit::kNone;
};

struct Table {
  std::vector<Row> rows;
};

struct Font {
  int number = 0;  // \fN
  QString name;
  int codePage = 0;  // 0: the document's
};

struct Document {
  std::vector<std::variant<Para, Table>> body;
  std::vector<Font> fonts;
  std::vector<QColor> colors;                     // index 0 is automatic (invalid colour)
  std::map<int, QString> paraStyles, charStyles;  // \sN and \csN of the style sheet
  int defaultFont = 0;
  int paperWidth = 0, paperHeight = 0;  // twips, 0 when not named
  int margins[4] = {-1, -1, -1, -1};    // top, left, bottom, right
  bool landscape = false;
  QColor pageColor;      // \background: invalid when none
  QByteArray pageImage;  // \background: the encoded picture, empty when none
  bool complete = true;
};

// Parses the bytes into the model; never throws.
Document Parse(QByteArrayView rtf);

// Writes the model at the cursor, which must stand at the end of an empty paragraph. Returns the
// names of the pictures the text shows (resources of the cursor's document).
QStringList Build(const Document& model, QTextCursor& cursor);

}  // namespace kavrich::rtf
