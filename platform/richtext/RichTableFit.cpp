#include "RichTableFit.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <functional>

#include "RichPage.h"

namespace kavrich {
namespace {

constexpr double kSlackPx = 20 / kTwipsPerPx;

// Calls `visit` on each table under `frame`, outer before inner, until it returns false.
bool EachTable(QTextFrame* frame, const std::function<bool(QTextTable*)>& visit) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child); table && !visit(table)) return false;
    if (!EachTable(child, visit)) return false;
  }
  return true;
}

}  // namespace

bool FitTableFormat(QTextTableFormat* format, double textWidthPx) {
  const double text = textWidthPx;
  bool changed = false;
  const QTextLength given = format->width();
  double base = text;  // what the columns' percentages are of
  if (given.type() != QTextLength::VariableLength) {
    base = given.value(text);
    if (base > text + kSlackPx) {
      format->setWidth(QTextLength(QTextLength::PercentageLength, 100));
      changed = true;
    }
  }
  QList<QTextLength> widths = format->columnWidthConstraints();
  double total = 0;
  for (const QTextLength& width : widths) {
    if (width.type() != QTextLength::VariableLength) total += width.value(base);
  }
  if (total <= text + kSlackPx) return changed;
  // Rounded at the edges so that they add up to the whole: what is saved reads back the same.
  double done = 0;
  long previous = 0;
  for (QTextLength& width : widths) {
    if (width.type() == QTextLength::VariableLength) continue;
    done += width.value(base);
    const long edge = std::max(previous + 1, std::lround(done / total * 5000));
    width = QTextLength(QTextLength::PercentageLength, (edge - previous) / 50.0);
    previous = edge;
  }
  format->setColumnWidthConstraints(widths);
  return true;
}

bool FitTables(QTextDocument* document, double textWidthPx) {
  // The tables first, then their formats: a new format may not change the frames walked.
  QList<QTextTable*> tables;
  EachTable(document->rootFrame(), [&](QTextTable* table) {
    tables.append(table);
    return true;
  });
  bool changed = false;
  for (QTextTable* table : tables) {
    QTextTableFormat format = table->format();
    if (!FitTableFormat(&format, textWidthPx)) continue;
    table->setFormat(format);
    changed = true;
  }
  return changed;
}

bool TablesFit(const QTextDocument& document, double textWidthPx) {
  return EachTable(document.rootFrame(), [&](QTextTable* table) {
    QTextTableFormat format = table->format();
    return !FitTableFormat(&format, textWidthPx);
  });
}

}  // namespace kavrich
