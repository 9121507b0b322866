// A tool bar whose buttons wrap into rows as narrow as its parent makes it, so that no button
// hides behind an overflow arrow; a separator may also start a new row. The buttons show their
// action's text, are flat and take no focus (a click leaves the focus where it was), as in Qt's
// own tool bar. Owns its buttons and separators; GUI thread only.
#pragma once
#include <QWidget>
#include <vector>

class QAction;
class QToolButton;

class KavToolBar : public QWidget {
  Q_OBJECT

 public:
  explicit KavToolBar(QWidget* parent = nullptr);

  // Adds a button for the action at the end; returns it.
  QToolButton* AddAction(QAction* action);
  // Adds a separator; with `newRow` the buttons after it start a new row.
  void AddSeparator(bool newRow = false);
  // The button of an action added here; null for any other.
  QToolButton* ButtonFor(const QAction* action) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Item {
    QWidget* widget;
    bool separator;
    bool newRow;
  };

  // Lays the items out in rows no wider than `width` (a button wider than that gets a row of
  // its own); moves them there when `place` is set. Returns the widest row's width and the
  // height of all rows.
  QSize Arrange(int width, bool place) const;

  std::vector<Item> items_;
};
