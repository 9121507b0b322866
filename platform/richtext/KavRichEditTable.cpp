// KavRichEdit's table operations: the table at the caret, its selected cells, rows and columns.
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextTable>
#include <algorithm>

#include "KavRichEdit.h"

namespace kavrich {
namespace {

constexpr double kGridWidth = 1;
// Caps that InsertColumn and InsertRow check before inserting; at the cap they do nothing.
constexpr int kMaxColumns = 63;
constexpr int kMaxRows = 1000;

// One undo step for the edits of its lifetime.
class EditStep {
 public:
  // The block opens in the constructor and closes in the destructor, so every return path ends it.
  // Copying is deleted so that no block is ended twice.
  explicit EditStep(QTextCursor cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
  ~EditStep() { cursor_.endEditBlock(); }
  EditStep(const EditStep&) = delete;
  EditStep& operator=(const EditStep&) = delete;

 private:
  QTextCursor cursor_;
};

// After columns came or went: percentage widths are scaled to fill the table again, keeping their
// proportions; widths of another kind, or as many as columns no more, become equal shares.
void KeepColumnWidths(QTextTable* table) {
  // For example, columns at 20/30/50 percent with the 30 deleted leave 20/50, summing to 70, which
  // become 28.57/71.43. A list whose size differs from the column count, or that holds any
  // non-percentage entry, gives equal shares: 4 columns become 25 each.
  QTextTableFormat format = table->format();
  QList<QTextLength> widths = format.columnWidthConstraints();
  const int columns = table->columns();
  double sum = 0;
  bool percentages = widths.size() == columns;
  for (const QTextLength& width : widths) {
    percentages = percentages && width.type() == QTextLength::PercentageLength;
    sum += width.rawValue();
  }
  // The sum > 0 test keeps the scaling from dividing by zero; a list of zeros gets equal shares
  // instead.
  if (percentages && sum > 0) {
    for (QTextLength& width : widths)
      width = QTextLength(QTextLength::PercentageLength, width.rawValue() * 100 / sum);
  } else {
    widths.clear();
    for (int c = 0; c < columns; ++c)
      widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / columns));
  }
  format.setColumnWidthConstraints(widths);
  table->setFormat(format);
}

}  // namespace

QTextTable* KavRichEdit::CurrentTable() const { return textCursor().currentTable(); }

bool KavRichEdit::ChangeSelectedCells(const std::function<void(QTextTableCellFormat&)>& change) {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return false;
  QTextTable* table = CurrentTable();
  // Every cell format set in the loop joins one edit block, so a single undo restores all the
  // cells.
  EditStep step(textCursor());
  for (int r = row; r < row + rows; ++r) {
    for (int c = column; c < column + columns; ++c) {
      QTextTableCell cell = table->cellAt(r, c);
      // A merged cell is changed once, at its own first row and column.
      if (cell.row() != r || cell.column() != c) continue;
      QTextTableCellFormat format = cell.format().toTableCellFormat();
      change(format);
      cell.setFormat(format);
    }
  }
  return true;
}

bool KavRichEdit::CellRange(int* row, int* rows, int* column, int* columns) const {
  const QTextCursor cursor = textCursor();
  QTextTable* table = cursor.currentTable();
  if (!table) return false;
  // A complex selection is a selection of table cells, and Qt reports their rectangle.
  if (cursor.hasComplexSelection()) {
    cursor.selectedTableCells(row, rows, column, columns);
    return true;
  }
  // Otherwise the caret's cell with its spans, so a merged cell covers its whole area. For
  // example, a cell at row 2, column 1 spanning two columns gives rows 1 and columns 2.
  const QTextTableCell cell = table->cellAt(cursor);
  *row = cell.row();
  *column = cell.column();
  *rows = cell.rowSpan();
  *columns = cell.columnSpan();
  return true;
}

void KavRichEdit::DeleteTable() {
  QTextTable* table = CurrentTable();
  if (!table) return;
  QTextCursor cursor = textCursor();
  EditStep step(cursor);
  // The position just before the table is taken while the table still exists, since removing it
  // ends the table.
  const int before = table->firstPosition() - 1;
  table->removeRows(0, table->rows());  // removing every row removes the table
  // Clamped to the last valid position, in case the removal left the document shorter than that.
  cursor.setPosition(std::min(before, document()->characterCount() - 1));
  setTextCursor(cursor);
}

KavRichEdit::TableProperties KavRichEdit::GetTableProperties() const {
  TableProperties properties;
  QTextTable* table = CurrentTable();
  if (!table) return properties;
  const QTextTableFormat format = table->format();
  const QTextLength width = format.width();
  if (width.type() == QTextLength::PercentageLength) {
    properties.widthPercent = width.rawValue();
  } else if (width.type() == QTextLength::FixedLength) {
    // A fixed width is turned into a percentage of the page's text width. For example, 300 px on a
    // 600 px text width gives 50. Widths of other kinds keep the default 100.
    const double text = MmToPx(page_.TextWidthMm());
    properties.widthPercent = std::clamp(width.rawValue() * 100 / text, 1.0, 100.0);
  }
  properties.padding = format.cellPadding();
  properties.spacing = format.cellSpacing();
  return properties;
}

void KavRichEdit::SetTableProperties(const TableProperties& properties) {
  QTextTable* table = CurrentTable();
  if (!table) return;
  QTextTableFormat format = table->format();
  format.setWidth(
      QTextLength(QTextLength::PercentageLength, std::clamp(properties.widthPercent, 1.0, 100.0)));
  format.setCellPadding(std::clamp(properties.padding, 0.0, 100.0));
  const double spacing = std::clamp(properties.spacing, 0.0, 100.0);
  format.setCellSpacing(spacing);
  // Cells apart each draw the table's border; touching cells share one line (and may have
  // borders of their own).
  format.setBorderCollapse(spacing == 0);
  table->setFormat(format);
}

bool KavRichEdit::HasTableGrid() const {
  QTextTable* table = CurrentTable();
  return table && table->format().border() > 0;
}

void KavRichEdit::SetTableGrid(bool on) {
  QTextTable* table = CurrentTable();
  if (!table) return;
  QTextTableFormat format = table->format();
  // Style and brush are set each time, so a table that came in with other border settings also
  // shows a solid black grid; a width of 0 turns the grid off.
  format.setBorder(on ? kGridWidth : 0);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderBrush(Qt::black);
  table->setFormat(format);
}

void KavRichEdit::SetCellBorders(int sides, double width) {
  QTextTable* table = CurrentTable();
  if (!table) return;
  // The width is clamped to 0-20 px. A width of 0 gives style None on the named sides.
  width = std::clamp(width, 0.0, 20.0);
  // The table's format change and each cell's change form one undo step. ChangeSelectedCells' own
  // block nests inside this one.
  EditStep step(textCursor());
  QTextTableFormat tableFormat = table->format();
  if (!tableFormat.borderCollapse()) {  // cells' own borders are drawn only where cells touch
    tableFormat.setBorderCollapse(true);
    tableFormat.setCellSpacing(0);
    table->setFormat(tableFormat);
  }
  ChangeSelectedCells([&](QTextTableCellFormat& format) {
    // `sides` is a bit mask: for example, 5 (kTopSide | kBottomSide) sets only the top and bottom.
    // Each side's width, style and brush setters are reached through member pointers.
    const auto side = [&](int which, auto setWidth, auto setStyle, auto setBrush) {
      if (!(sides & which)) return;
      (format.*setWidth)(width);
      (format.*setStyle)(width > 0 ? QTextFrameFormat::BorderStyle_Solid
                                   : QTextFrameFormat::BorderStyle_None);
      (format.*setBrush)(QBrush(Qt::black));
    };
    side(kTopSide, &QTextTableCellFormat::setTopBorder, &QTextTableCellFormat::setTopBorderStyle,
         &QTextTableCellFormat::setTopBorderBrush);
    side(kLeftSide, &QTextTableCellFormat::setLeftBorder, &QTextTableCellFormat::setLeftBorderStyle,
         &QTextTableCellFormat::setLeftBorderBrush);
    side(kBottomSide, &QTextTableCellFormat::setBottomBorder,
         &QTextTableCellFormat::setBottomBorderStyle, &QTextTableCellFormat::setBottomBorderBrush);
    side(kRightSide, &QTextTableCellFormat::setRightBorder,
         &QTextTableCellFormat::setRightBorderStyle, &QTextTableCellFormat::setRightBorderBrush);
  });
}

void KavRichEdit::InsertColumn(bool after) {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  if (table->columns() >= kMaxColumns) return;
  EditStep step(textCursor());
  // `after` inserts past the last selected or spanned column, otherwise before the first. For
  // example, a cell at column 2 spanning 2 inserts at 4 or at 2.
  table->insertColumns(after ? column + columns : column, 1);
  // The new column count needs fresh width constraints, which KeepColumnWidths sets.
  KeepColumnWidths(table);
}

void KavRichEdit::DeleteColumns() {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  // Deleting all of the columns would leave an empty table, so the whole table goes instead.
  if (columns >= table->columns()) {
    DeleteTable();
    return;
  }
  EditStep step(textCursor());
  table->removeColumns(column, columns);
  // The remaining columns are widened to fill the table again.
  KeepColumnWidths(table);
}

void KavRichEdit::InsertRow(bool after) {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  if (table->rows() >= kMaxRows) return;
  // As with columns: past the last selected or spanned row, or before the first.
  table->insertRows(after ? row + rows : row, 1);
}

void KavRichEdit::DeleteRows() {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  // When every row is selected, the table itself is removed.
  if (rows >= table->rows()) {
    DeleteTable();
    return;
  }
  table->removeRows(row, rows);
}

void KavRichEdit::SetCellVerticalAlignment(QTextCharFormat::VerticalAlignment alignment) {
  // Inside a table, all selected cells change as one undo step; outside one, nothing happens.
  ChangeSelectedCells(
      [&](QTextTableCellFormat& format) { format.setVerticalAlignment(alignment); });
}

QTextCharFormat::VerticalAlignment KavRichEdit::CellVerticalAlignment() const {
  QTextTable* table = CurrentTable();
  if (!table) return QTextCharFormat::AlignTop;
  const auto alignment = table->cellAt(textCursor()).format().verticalAlignment();
  // A cell without an alignment of its own is reported as top.
  return alignment == QTextCharFormat::AlignNormal ? QTextCharFormat::AlignTop : alignment;
}

void KavRichEdit::SelectTable() {
  QTextTable* table = CurrentTable();
  if (!table) return;
  QTextCursor cursor = textCursor();
  // The selection runs from the first cell's start to the last cell's end; spanning cells this way
  // makes it a selection of table cells.
  cursor.setPosition(table->cellAt(0, 0).firstPosition());
  cursor.setPosition(table->cellAt(table->rows() - 1, table->columns() - 1).lastPosition(),
                     QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void KavRichEdit::SelectCell() {
  QTextTable* table = CurrentTable();
  if (!table) return;
  QTextCursor cursor = textCursor();
  // The cell holding the selection's start is the one selected.
  const QTextTableCell cell = table->cellAt(cursor.selectionStart());
  cursor.setPosition(cell.firstPosition());
  cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  // A text cursor selects one cell's text at most, none of an empty cell: the cell itself is
  // painted selected.
  selectedCell_ = {cell.firstPosition(), cursor.anchor(), cursor.position()};
  viewport()->update();
}

void KavRichEdit::ForgetSelectedCell() {
  if (selectedCell_.first < 0) return;
  const QTextCursor caret = textCursor();
  // While the caret stands exactly as SelectCell left it, the highlight stays.
  if (caret.anchor() == selectedCell_.anchor && caret.position() == selectedCell_.position) return;
  selectedCell_ = {};
  // Repainted so that the highlight disappears once the record is cleared.
  viewport()->update();
}

void KavRichEdit::PaintSelectedCell() {
  if (selectedCell_.first < 0) return;
  QTextCursor at(document());
  // Clamped, since the document may have become shorter than the recorded position.
  at.setPosition(std::min(selectedCell_.first, document()->characterCount() - 1));
  QTextTable* table = at.currentTable();
  // When no table stands there any more, nothing is painted.
  if (!table) return;
  const QTextTableCell cell = table->cellAt(at);
  // The cell's paragraphs as laid out, widened by the cell's padding.
  QRectF area;
  for (QTextBlock block = cell.firstCursorPosition().block();
       block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
    // The union of the cell's paragraph rectangles, in document coordinates.
    area |= document()->documentLayout()->blockBoundingRect(block);
  }
  const QTextCharFormat format = cell.format();
  const double padding = table->format().cellPadding();
  const auto side = [&](int property) {
    // A padding side the cell sets itself overrides the table's cell padding.
    return format.hasProperty(property) ? format.doubleProperty(property) : padding;
  };
  area.adjust(-side(QTextFormat::TableCellLeftPadding), -side(QTextFormat::TableCellTopPadding),
              side(QTextFormat::TableCellRightPadding), side(QTextFormat::TableCellBottomPadding));
  // From document to viewport coordinates: the scroll positions come off.
  area.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  QColor color = palette().color(QPalette::Highlight);
  // Translucent, so the cell's text stays readable under the highlight.
  color.setAlphaF(0.4);
  QPainter(viewport()).fillRect(area, color);
}

void KavRichEdit::SelectColumns() {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  QTextCursor cursor = textCursor();
  // From row 0 of the first column to the last row of the last one. For example, columns 1-2 of a
  // 3-row table run from cell (0,1) to cell (2,2).
  cursor.setPosition(table->cellAt(0, column).firstPosition());
  cursor.setPosition(table->cellAt(table->rows() - 1, column + columns - 1).lastPosition(),
                     QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void KavRichEdit::SelectRows() {
  int row, rows, column, columns;
  if (!CellRange(&row, &rows, &column, &columns)) return;
  QTextTable* table = CurrentTable();
  QTextCursor cursor = textCursor();
  // From column 0 of the first row to the last column of the last row.
  cursor.setPosition(table->cellAt(row, 0).firstPosition());
  cursor.setPosition(table->cellAt(row + rows - 1, table->columns() - 1).lastPosition(),
                     QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

bool KavRichEdit::CanMergeCells() const {
  const QTextCursor cursor = textCursor();
  if (!cursor.currentTable() || !cursor.hasComplexSelection()) return false;
  int row, rows, column, columns;
  cursor.selectedTableCells(&row, &rows, &column, &columns);
  // The selected cells must number more than one: a 1x1 cell selection cannot merge.
  return rows * columns > 1;
}

void KavRichEdit::MergeCells() {
  if (!CanMergeCells()) return;
  // Qt merges the rectangle of cells that the text cursor selects.
  CurrentTable()->mergeCells(textCursor());
}

bool KavRichEdit::CanSplitCell() const {
  QTextTable* table = CurrentTable();
  // Only with a caret, not a cell selection, and only in a cell spanning more than one row or
  // column.
  if (!table || textCursor().hasComplexSelection()) return false;
  const QTextTableCell cell = table->cellAt(textCursor());
  return cell.rowSpan() > 1 || cell.columnSpan() > 1;
}

void KavRichEdit::SplitCell() {
  if (!CanSplitCell()) return;
  QTextTable* table = CurrentTable();
  const QTextTableCell cell = table->cellAt(textCursor());
  // Back to spans of 1x1, so every cell the merged one covered stands alone again.
  table->splitCell(cell.row(), cell.column(), 1, 1);
}

}  // namespace kavrich
