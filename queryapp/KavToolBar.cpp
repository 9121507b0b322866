/*
 * Keeps buttons and separators in items_ in insertion order and lays them out itself. Arrange both
 * measures and places: sizeHint, heightForWidth and minimumSizeHint call it only to measure, and
 * resizeEvent calls it to move the widgets to the current width.
 */
#include "KavToolBar.h"

#include <QAction>
#include <QFrame>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

KavToolBar::KavToolBar(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets the parent layout ask heightForWidth, so wrapped rows get the height they need.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QToolButton* KavToolBar::AddAction(QAction* action) {
  auto* button = new QToolButton(this);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  items_.push_back({button, false, false});
  // Invalidates the cached size hint so the parent layout measures again.
  updateGeometry();
  return button;
}

void KavToolBar::AddSeparator(bool newRow) {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  items_.push_back({line, true, newRow});
  updateGeometry();
}

QToolButton* KavToolBar::ButtonFor(const QAction* action) const {
  for (const Item& item : items_) {
    auto* button = qobject_cast<QToolButton*>(item.widget);
    if (button && button->defaultAction() == action) return button;
  }
  return nullptr;
}

QSize KavToolBar::Arrange(int width, bool place) const {
  const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
  const int separatorWidth = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this);
  int x = 0, y = 0, rowHeight = 0, widest = 0;
  bool rowEmpty = true;
  auto newRow = [&] {
    // An empty row does not advance y, so several new-row separators in a row leave no blank rows.
    if (rowEmpty) return;
    // x ends with one spacing after the last button, which is not part of the row's width.
    widest = std::max(widest, x - spacing);
    y += rowHeight + spacing;
    x = 0;
    rowHeight = 0;
    rowEmpty = true;
  };
  const Item* pending = nullptr;  // a separator, shown only between two buttons of a row
  for (const Item& item : items_) {
    if (item.separator) {
      // Every separator is hidden first; it is shown only when a button follows it on the same
      // row.
      if (place) item.widget->setVisible(false);
      if (item.newRow) newRow();
      // A separator at the start of a row, or one that starts a new row, is dropped. A later
      // separator replaces an earlier pending one.
      pending = item.newRow || rowEmpty ? nullptr : &item;
      continue;
    }
    const QSize size = item.widget->sizeHint();
    const int before = pending ? separatorWidth + spacing : 0;
    // A row's first button is placed even when wider than `width`. Wrapping here drops the pending
    // separator, so no row starts with one.
    if (!rowEmpty && x + before + size.width() > width) {
      newRow();
    } else if (pending) {
      if (place) {
        pending->widget->setGeometry(x, y, separatorWidth, size.height());
        pending->widget->setVisible(true);
      }
      x += before;
    }
    pending = nullptr;
    if (place) item.widget->setGeometry(x, y, size.width(), size.height());
    x += size.width() + spacing;
    rowHeight = std::max(rowHeight, size.height());
    rowEmpty = false;
  }
  // After a trailing new-row separator, the last spacing is left out of the height; with no
  // buttons the size is 0 by 0.
  if (rowEmpty) return QSize(widest, std::max(y - spacing, 0));
  return QSize(std::max(widest, x - spacing), y + rowHeight);
}

int KavToolBar::heightForWidth(int width) const { return Arrange(width, false).height(); }

// Unbounded width gives one row, broken only by new-row separators.
QSize KavToolBar::sizeHint() const { return Arrange(QWIDGETSIZE_MAX, false); }

QSize KavToolBar::minimumSizeHint() const {
  int width = 0;
  for (const Item& item : items_)
    if (!item.separator) width = std::max(width, item.widget->sizeHint().width());
  // At the widest button's width, each button still fits on some row.
  return QSize(width, heightForWidth(width));
}

void KavToolBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange(width(), true);
}
