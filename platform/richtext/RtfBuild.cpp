// The second half of the reader: the parsed model into a QTextDocument through a cursor.
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "DataField.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichPage.h"
#include "RichTableFit.h"
#include "RtfModel.h"

namespace kavrich::rtf {
namespace {

double Px(int twips) { return TwipsToPx(twips); }

// Cell edges of different rows this close are one column edge; a cell is at least twice as wide,
// so the edges of one row never fall together.
constexpr int kEdgeSnapTwips = 20;
constexpr int kMinCellTwips = 2 * kEdgeSnapTwips + 1;
// Qt sizes a table's columns by laying each cell out once for every row it spans, so a cell merged
// down costs its rows times its paragraphs. Word processors put a merged cell's text in its first
// row and leave the rows below empty: such a cell stays whole up to kMaxSpanWork, far beyond any
// letter (a 100-paragraph cell down 100 rows costs 10,000; the limit takes seconds to lay out).
// Text in the rows below, which the reader keeps in the merged cell, makes the cost grow with the
// square of the rows: that merge stops where it would pass kMaxJoinedSpanWork (64 rows holding a
// paragraph each), and the rows below begin a merged cell of their own, their text kept in order.
constexpr size_t kMaxSpanWork = size_t{1} << 18;
constexpr size_t kMaxJoinedSpanWork = 4096;

class Builder {
 public:
  Builder(const Document& model, QTextCursor& cursor) : model_(model), cursor_(cursor) {}

  const QStringList& Pictures() const { return pictures_; }

  void WriteAll() {
    bool fresh = true;  // the cursor stands in an empty paragraph nobody has used yet
    for (const auto& item : model_.body) {
      if (const Para* para = std::get_if<Para>(&item)) {
        WriteParagraph(*para, fresh, cursor_);
        fresh = false;
      } else {
        fresh = WriteTable(std::get<Table>(item), fresh);
      }
    }
  }

 private:
  QString FontName(int number) const {
    const int wanted = number >= 0 ? number : model_.defaultFont;
    for (const Font& font : model_.fonts) {
      if (font.number == wanted) return font.name;
    }
    for (const Font& font : model_.fonts) {
      if (font.number == model_.defaultFont) return font.name;
    }
    return QStringLiteral("Arial");
  }

  QColor Color(int index) const {
    if (index <= 0 || index >= static_cast<int>(model_.colors.size())) return QColor();
    return model_.colors[index];
  }

  // Consecutive runs and paragraphs mostly share their formats: the last one made is kept, and
  // handing the document the same format again spares it hashing a new one.
  QTextCharFormat CharFormat(const CharState& chars) const {
    if (lastChars_ && *lastChars_ == chars) return lastCharFormat_;
    lastChars_ = chars;
    lastCharFormat_ = MakeCharFormat(chars);
    return lastCharFormat_;
  }

  QTextCharFormat MakeCharFormat(const CharState& chars) const {
    QTextCharFormat format;
    format.setFontFamilies({FontName(chars.font)});
    format.setFontPointSize(chars.halfPoints / 2.0);
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    if (const QColor color = Color(chars.foreground); color.isValid()) format.setForeground(color);
    if (const QColor color = Color(chars.background); color.isValid()) format.setBackground(color);
    if (const auto style = model_.charStyles.find(chars.style); style != model_.charStyles.end()) {
      format.setProperty(kTextStyleProperty, style->second);
    }
    if (chars.script == Script::kSuper)
      format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (chars.script == Script::kSub) format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return format;
  }

  QTextBlockFormat BlockFormat(const Para& para) const {
    if (lastPara_ && lastPara_->first == para.props && lastPara_->second == para.pageBreakBefore) {
      return lastBlockFormat_;
    }
    lastPara_ = {para.props, para.pageBreakBefore};
    lastBlockFormat_ = MakeBlockFormat(para);
    return lastBlockFormat_;
  }

  QTextBlockFormat MakeBlockFormat(const Para& para) const {
    const ParaState& p = para.props;
    QTextBlockFormat format;
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                               Qt::AlignJustify};
    format.setAlignment(kAlign[static_cast<int>(p.align)]);
    if (p.left != 0) format.setLeftMargin(Px(p.left));
    if (p.right != 0) format.setRightMargin(Px(p.right));
    if (p.first != 0) format.setTextIndent(Px(p.first));
    if (p.before != 0) format.setTopMargin(Px(p.before));
    if (p.after != 0) format.setBottomMargin(Px(p.after));
    if (p.lineSpacing != 0) {
      if (p.lineMultiple) {
        format.setLineHeight(std::clamp(p.lineSpacing * 100.0 / 240.0, 10.0, 1000.0),
                             QTextBlockFormat::ProportionalHeight);
      } else if (p.lineSpacing > 0) {
        format.setLineHeight(Px(p.lineSpacing), QTextBlockFormat::MinimumHeight);
      } else {
        format.setLineHeight(Px(-p.lineSpacing), QTextBlockFormat::FixedHeight);
      }
    }
    if (!p.tabs.empty()) {
      QList<QTextOption::Tab> tabs;
      static constexpr QTextOption::TabType kTab[] = {QTextOption::LeftTab, QTextOption::RightTab,
                                                      QTextOption::CenterTab,
                                                      QTextOption::DelimiterTab};
      for (const TabStop& tab : p.tabs) {
        tabs.append(QTextOption::Tab(Px(tab.twips), kTab[static_cast<int>(tab.kind)],
                                     tab.kind == TabKind::kDecimal ? QChar(u'.') : QChar()));
      }
      format.setTabPositions(tabs);
    }
    if (para.pageBreakBefore) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (const QColor color = Color(p.shading); color.isValid()) format.setBackground(color);
    if (const auto style = model_.paraStyles.find(p.style); style != model_.paraStyles.end()) {
      format.setProperty(kParagraphStyleProperty, style->second);
    }
    return format;
  }

  void WriteParagraph(const Para& para, bool fresh, QTextCursor& cursor) {
    const QTextBlockFormat block = BlockFormat(para);
    const QTextCharFormat mark = CharFormat(para.mark);
    if (fresh) {
      cursor.setBlockFormat(block);
      // Merged: the first mark of a table cell holds the cell's own format (spans, borders).
      cursor.mergeBlockCharFormat(mark);
    } else {
      cursor.insertBlock(block, mark);
    }
    WriteRuns(para.runs, cursor);
  }

  void WriteRuns(const std::vector<Run>& runs, QTextCursor& cursor) {
    size_t i = 0;
    while (i < runs.size()) {
      if (!runs[i].image.isEmpty()) {
        WriteImage(runs[i], cursor);
        ++i;
        continue;
      }
      // A stretch of text runs: markers may cross run boundaries.
      QString text;
      std::vector<size_t> owner;
      size_t j = i;
      for (; j < runs.size() && runs[j].image.isEmpty(); ++j) {
        text += runs[j].text;
        owner.insert(owner.end(), static_cast<size_t>(runs[j].text.size()), j);
      }
      WriteText(text, owner, runs, cursor);
      i = j;
    }
  }

  // The text with every "<<NAME>>" of a field name made a data-field object.
  void WriteText(const QString& text, const std::vector<size_t>& owner,
                 const std::vector<Run>& runs, QTextCursor& cursor) {
    static const QRegularExpression kMarker(QStringLiteral("<<([^<>]{1,64})>>"));
    qsizetype done = 0;
    auto it = kMarker.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch match = it.next();
      if (!IsDataFieldName(match.captured(1))) continue;
      WritePlain(text, owner, runs, done, match.capturedStart(), cursor);
      const QTextCharFormat base = CharFormat(runs[owner[match.capturedStart()]].chars);
      cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                        DataFieldFormat(base, match.captured(1)));
      done = match.capturedEnd();
    }
    WritePlain(text, owner, runs, done, text.size(), cursor);
  }

  void WritePlain(const QString& text, const std::vector<size_t>& owner,
                  const std::vector<Run>& runs, qsizetype from, qsizetype to, QTextCursor& cursor) {
    while (from < to) {
      qsizetype end = from;
      while (end < to && owner[end] == owner[from]) ++end;
      QString piece = text.mid(from, end - from);
      // A stray object character would become an object of nothing.
      piece.replace(QChar::ObjectReplacementCharacter, QChar::ReplacementCharacter);
      cursor.insertText(piece, CharFormat(runs[owner[from]].chars));
      from = end;
    }
  }

  void WriteImage(const Run& run, QTextCursor& cursor) {
    const QString name = AddImage(cursor.document(), run.image);
    if (name.isEmpty()) return;
    if (!seen_.contains(name)) {
      seen_.insert(name);
      pictures_.append(name);
    }
    QTextImageFormat format;
    format.merge(CharFormat(run.chars));
    format.setName(name);
    if (run.widthTwips > 0) format.setWidth(Px(run.widthTwips));
    if (run.heightTwips > 0) format.setHeight(Px(run.heightTwips));
    cursor.insertImage(format);
  }

  static inline const CellDef kNoDef{};

  struct Owner {
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    const CellDef* def = nullptr;
    std::vector<const Para*> paras;
    bool textBelow = false;  // holds text of rows below its first
  };

  // Returns whether the cursor stands in an unused paragraph afterwards (the one after the table).
  bool WriteTable(const Table& table, bool freshBefore) {
    // Column edges: every cell's right edge over all rows, near ones joined.
    std::vector<std::vector<CellDef>> defs;
    std::vector<int> edges;
    for (const Row& row : table.rows) {
      std::vector<CellDef> rowDefs = row.defs;
      const size_t count =
          std::min<size_t>(std::max(rowDefs.size(), row.cells.size()), kMaxColumns);
      rowDefs.resize(count);
      int previous = 0;
      for (size_t c = 0; c < count; ++c) {
        if (c >= row.defs.size()) rowDefs[c].right = previous + 1440;
        rowDefs[c].right = std::clamp(rowDefs[c].right, previous + kMinCellTwips, kMaxTwips * 2);
        previous = rowDefs[c].right;
        edges.push_back(previous);
      }
      defs.push_back(std::move(rowDefs));
    }
    std::sort(edges.begin(), edges.end());
    std::vector<int> columns;
    for (int edge : edges) {
      if (columns.empty() || edge - columns.back() > kEdgeSnapTwips) columns.push_back(edge);
    }
    if (columns.size() > kMaxColumns) columns.resize(kMaxColumns);
    if (columns.empty()) columns.push_back(1440);
    const int columnCount = static_cast<int>(columns.size());
    const auto columnOf = [&](int right) {
      const auto it = std::lower_bound(columns.begin(), columns.end(), right - kEdgeSnapTwips);
      return it == columns.end() ? columnCount - 1 : static_cast<int>(it - columns.begin());
    };

    int rowCount = static_cast<int>(table.rows.size());
    if (static_cast<long long>(rowCount) * columnCount > kMaxTableCells) {
      rowCount = kMaxTableCells / columnCount;
    }
    if (rowCount <= 0) return freshBefore;

    std::vector<Owner> owners;
    // The text of a cell merged into `owner`, from row `r`.
    const auto join = [](Owner& owner, const std::vector<Para>* paras, int r) {
      AddParas(&owner, paras, true);
      if (r != owner.row && HasText(paras)) owner.textBelow = true;
    };
    std::vector<int> grid(static_cast<size_t>(rowCount) * columnCount, -1);  // owner per spot
    int maxBorder = 0;  // the table's border when its rows name none
    for (int r = 0; r < rowCount; ++r) {
      const Row& row = table.rows[r];
      int nextColumn = 0;
      int last = -1;  // owner of the previous cell in this row
      for (size_t c = 0; c < defs[r].size(); ++c) {
        const CellDef& def = defs[r][c];
        const std::vector<Para>* paras = c < row.cells.size() ? &row.cells[c].paras : nullptr;
        for (const Border& border : def.borders) maxBorder = std::max(maxBorder, Width(border));
        const int end = std::max(columnOf(def.right), nextColumn);
        if (nextColumn >= columnCount || (def.merged && last >= 0)) {
          // No room left, or merged into its left neighbour: its text joins that cell.
          if (last >= 0) {
            Owner& left = owners[last];
            if (nextColumn < columnCount) {
              for (int k = nextColumn; k <= std::min(end, columnCount - 1); ++k) {
                grid[static_cast<size_t>(r) * columnCount + k] = last;
              }
              left.columnSpan = std::min(end, columnCount - 1) - left.column + 1;
              nextColumn = end + 1;
            }
            join(left, paras, r);
          }
          continue;
        }
        // Vertically merged into the cell above when that one covers the same columns.
        if (def.vmerged && r > 0) {
          const int above = grid[static_cast<size_t>(r - 1) * columnCount + nextColumn];
          if (above >= 0 && owners[above].column == nextColumn &&
              owners[above].column + owners[above].columnSpan - 1 == end &&
              owners[above].row + owners[above].rowSpan == r && MayGrowDown(owners[above], paras)) {
            owners[above].rowSpan++;
            for (int k = nextColumn; k <= end; ++k)
              grid[static_cast<size_t>(r) * columnCount + k] = above;
            join(owners[above], paras, r);
            last = above;
            nextColumn = end + 1;
            continue;
          }
        }
        Owner owner;
        owner.row = r;
        owner.column = nextColumn;
        owner.columnSpan = end - nextColumn + 1;
        owner.def = &def;
        AddParas(&owner, paras, false);
        owners.push_back(std::move(owner));
        last = static_cast<int>(owners.size() - 1);
        for (int k = nextColumn; k <= end; ++k)
          grid[static_cast<size_t>(r) * columnCount + k] = last;
        nextColumn = end + 1;
      }
      // Cells past the definitions: their text joins the row's last cell.
      for (size_t c = defs[r].size(); c < row.cells.size() && last >= 0; ++c) {
        join(owners[last], &row.cells[c].paras, r);
      }
    }

    const QTextTableFormat format =
        TableFormat(table, defs, rowCount, columns, columnOf, maxBorder);
    QTextTable* qtable = cursor_.insertTable(rowCount, columnCount, format);
    // Rows that name the table's borders (our writer, most word processors): a cell side without
    // its own border is drawn with the table's. Rows without: every cell side is its own.
    const auto& rowBorders = table.rows.front().borders;
    const bool inheritBorders =
        std::any_of(rowBorders.begin(), rowBorders.end(), [](const Border& b) { return b.set; });

    // Merging leaves the table's grid up to date: merges cost as the cells they join, unlimited.
    for (const Owner& owner : owners) {
      if (owner.rowSpan > 1 || owner.columnSpan > 1) {
        qtable->mergeCells(owner.row, owner.column, owner.rowSpan, owner.columnSpan);
      }
    }
    // The cells are taken once, while the table's grid is clean: a cell looked up after an edit
    // makes the table rebuild its grid, which over a whole table is quadratic.
    std::vector<QTextTableCell> cells;
    cells.reserve(owners.size());
    for (const Owner& owner : owners) cells.push_back(qtable->cellAt(owner.row, owner.column));
    for (size_t i = 0; i < owners.size(); ++i) {
      QTextCursor cellCursor = cells[i].firstCursorPosition();
      bool fresh = true;
      for (const Para* para : owners[i].paras) {
        WriteParagraph(*para, fresh, cellCursor);
        fresh = false;
      }
      // After the text: a cell's format is the format of its first paragraph's mark.
      SetCellFormat(cells[i], owners[i].def ? *owners[i].def : kNoDef, inheritBorders);
    }
    cursor_.setPosition(qtable->lastPosition() + 1);

    // Rows beyond the limit keep their text as paragraphs after the table.
    bool fresh = true;
    for (size_t r = static_cast<size_t>(rowCount); r < table.rows.size(); ++r) {
      for (const Cell& cell : table.rows[r].cells) {
        for (const Para& para : cell.paras) {
          WriteParagraph(para, fresh, cursor_);
          fresh = false;
        }
      }
    }
    return fresh;
  }

  // A border's width in twips: a style without a width is the thinnest line.
  static int Width(const Border& border) {
    if (border.width >= 0) return border.width;
    return border.style == QTextFrameFormat::BorderStyle_None ? 0 : 15;
  }

  // The table's format from its first row; the column widths from the cell edges, or as given
  // (\clwWidth) by the first row whose cell covers just that column.
  template <class ColumnOf>
  QTextTableFormat TableFormat(const Table& table, const std::vector<std::vector<CellDef>>& defs,
                               int rowCount, const std::vector<int>& columns,
                               const ColumnOf& columnOf, int maxBorder) const {
    const Row& first = table.rows.front();
    QTextTableFormat format;
    // Without cell spacing the borders collapse, as they do in a word processor.
    format.setBorderCollapse(first.spacing < 0);
    format.setCellSpacing(first.spacing < 0 ? 0 : Px(first.spacing));
    format.setCellPadding(Px(first.padding >= 0 ? first.padding : first.gap));
    const auto named = std::find_if(first.borders.begin(), first.borders.end(),
                                    [](const Border& b) { return b.set; });
    if (named != first.borders.end()) {
      format.setBorder(Px(Width(*named)));
      format.setBorderStyle(named->style);
      const QColor color = Color(named->color);
      format.setBorderBrush(color.isValid() ? color : QColor(Qt::black));
    } else {
      format.setBorder(Px(maxBorder));
      format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      format.setBorderBrush(Qt::black);
    }
    format.setAlignment(first.align == RowAlign::kCenter  ? Qt::AlignHCenter
                        : first.align == RowAlign::kRight ? Qt::AlignRight
                                                          : Qt::AlignLeft);
    if (first.widthUnit == WidthUnit::kPercent) {
      format.setWidth(QTextLength(QTextLength::PercentageLength, first.width / 50.0));
    } else if (first.widthUnit == WidthUnit::kTwips && first.width > 0) {
      format.setWidth(QTextLength(QTextLength::FixedLength, Px(first.width)));
    }

    QList<QTextLength> widths;
    int previous = 0;
    for (int edge : columns) {
      widths.append(QTextLength(QTextLength::FixedLength, Px(edge - previous)));
      previous = edge;
    }
    std::vector<bool> given(columns.size(), false);
    for (int r = 0; r < rowCount; ++r) {
      int next = 0;
      for (const CellDef& def : defs[r]) {
        const int end = std::max(columnOf(def.right), next);
        if (end == next && end < static_cast<int>(columns.size()) && !given[end]) {
          given[end] = true;
          switch (def.widthUnit) {
            case WidthUnit::kPercent:
              widths[end] = QTextLength(QTextLength::PercentageLength, def.width / 50.0);
              break;
            case WidthUnit::kTwips:
              if (def.width > 0) widths[end] = QTextLength(QTextLength::FixedLength, Px(def.width));
              break;
            case WidthUnit::kAuto: widths[end] = QTextLength(); break;
            case WidthUnit::kNone: given[end] = false; break;
          }
        }
        next = end + 1;
      }
    }
    format.setColumnWidthConstraints(widths);
    // Fitted to the page the RTF names here; the editor and the print copy fit it again to the
    // page it is laid out on.
    FitTableFormat(&format, TextWidthPx());
    return format;
  }

  // The text width of the page the RTF names, of a new template's page where it names none
  // (the reader's result names the same page).
  double TextWidthPx() const {
    const PageLayout page;
    const int paper = model_.paperWidth > 0 && model_.paperHeight > 0
                          ? model_.paperWidth
                          : MmToTwips(page.paperWidthMm);
    const int left = model_.margins[1] >= 0 ? model_.margins[1] : MmToTwips(page.leftMm);
    const int right = model_.margins[3] >= 0 ? model_.margins[3] : MmToTwips(page.rightMm);
    return Px(std::max(paper - left - right, MmToTwips(10)));
  }

  void SetCellFormat(QTextTableCell cell, const CellDef& def, bool inheritBorders) const {
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    static constexpr QTextCharFormat::VerticalAlignment kVertical[] = {
        QTextCharFormat::AlignTop, QTextCharFormat::AlignMiddle, QTextCharFormat::AlignBottom};
    format.setVerticalAlignment(kVertical[static_cast<int>(def.verticalAlign)]);
    for (size_t i = 0; i < 4; ++i) {
      const Border& border = def.borders[i];
      if (!border.set && inheritBorders) continue;
      format.setProperty(kCellSides[i].width, Px(Width(border)));
      format.setProperty(kCellSides[i].style, static_cast<int>(border.style));
      if (const QColor color = Color(border.color); color.isValid()) {
        format.setProperty(kCellSides[i].brush, QBrush(color));
      }
    }
    if (const QColor color = Color(def.shading); color.isValid()) format.setBackground(color);
    cell.setFormat(format);
  }

  // How many of `paras` AddParas(owner, paras, true) would add.
  static size_t Joined(const Owner& owner, const std::vector<Para>* paras) {
    if (paras == nullptr) return 0;
    size_t count = 0;
    bool any = !owner.paras.empty();
    for (const Para& para : *paras) {
      if (any && para.runs.empty()) continue;
      ++count;
      any = true;
    }
    return count;
  }

  // Whether a merged cell may take in the row below it, whose cell holds `paras`.
  static bool MayGrowDown(const Owner& owner, const std::vector<Para>* paras) {
    const size_t limit = owner.textBelow || HasText(paras) ? kMaxJoinedSpanWork : kMaxSpanWork;
    return static_cast<size_t>(owner.rowSpan + 1) * (owner.paras.size() + Joined(owner, paras)) <=
           limit;
  }

  static bool HasText(const std::vector<Para>* paras) {
    return paras != nullptr &&
           std::any_of(paras->begin(), paras->end(), [](const Para& p) { return !p.runs.empty(); });
  }

  // `joining`: the paragraphs of a cell merged into `owner`, whose empty ones add nothing.
  static void AddParas(Owner* owner, const std::vector<Para>* paras, bool joining) {
    if (paras == nullptr) return;
    for (const Para& para : *paras) {
      if (joining && !owner->paras.empty() && para.runs.empty()) continue;
      owner->paras.push_back(&para);
    }
  }

  const Document& model_;
  QTextCursor& cursor_;
  QStringList pictures_;
  QSet<QString> seen_;
  mutable std::optional<CharState> lastChars_;
  mutable QTextCharFormat lastCharFormat_;
  mutable std::optional<std::pair<ParaState, bool>> lastPara_;
  mutable QTextBlockFormat lastBlockFormat_;
};

}  // namespace

QStringList Build(const Document& model, QTextCursor& cursor) {
  Builder builder(model, cursor);
  builder.WriteAll();
  return builder.Pictures();
}

}  // namespace kavrich::rtf
