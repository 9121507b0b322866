// The row picker of the mail merge: one checkable line per data row showing the picker columns
// padded so they line up in a monospace font; every line starts checked. GUI thread only.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TfrmKorlevelSel : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKorlevelSel(QWidget* owner = nullptr);

  // The lines of `rows` (cp1250) showing the columns at `columns`: for each column a blank and
  // the value left-aligned in the column's width (its longest value) plus one. A row without a
  // column's value shows blanks there.
  static std::vector<std::string> Lines(const std::vector<std::vector<std::string>>& rows,
                                        const std::vector<size_t>& columns);

  // One checked line per row.
  void SetRows(const std::vector<std::vector<std::string>>& rows,
               const std::vector<size_t>& columns);
  // The check state of each line, in order.
  void GetSelection(std::vector<bool>& selection) const;

  QListWidget* clb;
  QPushButton* bSelAll;
  QPushButton* bClearAll;
  QPushButton* bOk;
  QPushButton* bCancel;

 private slots:
  void bSelAllClick();
  void bClearAllClick();

 private:
  void CheckAll(bool checked);
};
