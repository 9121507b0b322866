/*
 * The mail merge row picker. SetRows turns the rows into padded lines with Lines, converts each
 * line from cp1250 and adds it as a checked, checkable item. The two buttons check or clear every
 * item. GetSelection reads back one flag per item in list order, so flag i answers row i of the
 * last SetRows.
 */
#include "TfrmKorlevelSel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "QtText.h"

TfrmKorlevelSel::TfrmKorlevelSel(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("Egyesítendő adatok leválogatása"));
  setMinimumWidth(500);
  clb = new QListWidget(this);
  // A monospace font, so the padded columns line up.
  QFont mono(QStringLiteral("DejaVu Sans Mono"), 12);
  mono.setStyleHint(QFont::Monospace);
  clb->setFont(mono);
  bSelAll = new QPushButton(QString::fromUtf8("Mindent kijelöl"), this);
  bClearAll = new QPushButton(QString::fromUtf8("Kijelölést megszüntet"), this);
  bOk = new QPushButton(QString::fromUtf8("Rendben"), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(QString::fromUtf8("Mégse"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bSelAll);
  buttons->addWidget(bClearAll);
  buttons->addStretch(1);
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(clb, 1);
  layout->addLayout(buttons);
  connect(bSelAll, &QPushButton::clicked, this, &TfrmKorlevelSel::bSelAllClick);
  connect(bClearAll, &QPushButton::clicked, this, &TfrmKorlevelSel::bClearAllClick);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> TfrmKorlevelSel::Lines(const std::vector<std::vector<std::string>>& rows,
                                                const std::vector<size_t>& columns) {
  // A row shorter than the requested column yields a reference to a static empty string. Such a
  // row therefore pads to blanks and is never indexed out of range.
  auto value = [](const std::vector<std::string>& row, size_t column) -> const std::string& {
    static const std::string none;
    return column < row.size() ? row[column] : none;
  };
  // Widths are counted in bytes of cp1250 text, which uses one byte per character, so the padding
  // lines up in the monospace font.
  std::vector<size_t> widths(columns.size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < columns.size(); ++c)
      widths[c] = std::max(widths[c], value(row, columns[c]).size());
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string& v = value(row, columns[c]);
      // Each column takes its width plus two characters. For example, with values "ab" and "abc"
      // the width is 3: "ab" becomes " ab  " (one blank, the value, then 3 + 1 - 2 = 2 blanks) and
      // "abc" becomes " abc ".
      line += ' ';
      line += v;
      line.append(widths[c] + 1 - v.size(), ' ');
    }
    lines.push_back(line);
  }
  return lines;
}

void TfrmKorlevelSel::SetRows(const std::vector<std::vector<std::string>>& rows,
                              const std::vector<size_t>& columns) {
  clb->clear();
  for (const std::string& line : Lines(rows, columns)) {
    auto* item = new QListWidgetItem(Cp1250ToQString(line), clb);
    // Items are made checkable and start checked, so confirming at once selects every row.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

void TfrmKorlevelSel::GetSelection(std::vector<bool>& selection) const {
  // assign resizes the vector to the item count and clears any earlier contents before the states
  // are read.
  selection.assign(static_cast<size_t>(clb->count()), false);
  for (int i = 0; i < clb->count(); ++i)
    selection[static_cast<size_t>(i)] = clb->item(i)->checkState() == Qt::Checked;
}

void TfrmKorlevelSel::CheckAll(bool checked) {
  for (int i = 0; i < clb->count(); ++i)
    clb->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmKorlevelSel::bSelAllClick() { CheckAll(true); }

void TfrmKorlevelSel::bClearAllClick() { CheckAll(false); }
