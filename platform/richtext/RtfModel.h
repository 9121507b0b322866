// What the RTF parser hands to the document builder: paragraphs and tables with their formats in
// RTF units (twips, half points, table indexes), already within the reader's limits.
// Internal to the reader.
#pragma once
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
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

enum class Script { kNormal, kSuper, kSub };
enum class TabKind { kLeft, kRight, kCenter, kDecimal };
enum class ParaAlign { kLeft, kRight, kCenter, kJustify };
enum class CellAlign { kTop, kMiddle, kBottom };
enum class RowAlign { kLeft, kRight, kCenter };

struct CharState {
  int font = -1;  // font number (\fN); -1: the default font
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false, strike = false, hidden = false;
  int foreground = 0, background = 0;  // colour table indexes, 0: automatic
  Script script = Script::kNormal;

  bool operator==(const CharState&) const = default;
};

struct TabStop {
  int twips = 0;
  TabKind kind = TabKind::kLeft;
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

struct CellDef {
  int right = 0;
  bool mergeFirst = false, merged = false, vmergeFirst = false, vmerged = false;
  CellAlign verticalAlign = CellAlign::kTop;
  std::array<int, 4> borders{{0, 0, 0, 0}};  // top, left, bottom, right width in twips; 0 none
  int shading = 0;
};

struct Row {
  std::vector<CellDef> defs;
  std::vector<Cell> cells;
  int gap = 108;
  RowAlign align = RowAlign::kLeft;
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
  std::vector<QColor> colors;  // index 0 is automatic (invalid colour)
  int defaultFont = 0;
  int paperWidth = 0, paperHeight = 0;  // twips, 0 when not named
  int margins[4] = {-1, -1, -1, -1};    // top, left, bottom, right
  bool landscape = false;
  bool complete = true;
};

// Parses the bytes into the model; never throws.
Document Parse(QByteArrayView rtf);

// Writes the model at the cursor, which must stand at the end of an empty paragraph.
void Build(const Document& model, QTextCursor& cursor);

}  // namespace kavrich::rtf
