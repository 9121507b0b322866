#include "KavBoxWidth.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Beside the caption a title bar holds the window's icon and its minimise, maximise and close
// buttons, each about a line and a half wide, with some padding between them.
constexpr int kTitleBarLines = 7;

constexpr char kWidened[] = "kavCaptionRoom";

void Widen(QMessageBox* box) {
  if (box->property(kWidened).isValid()) return;
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (!grid) return;
  box->setProperty(kWidened, true);
  const QMargins margins = grid->contentsMargins();
  const int width = CaptionRoom(box->windowTitle()) - margins.left() - margins.right();
  // The box works out its fixed size from its layout's minimum width each time it is shown: a
  // row that is only this wide makes the layout at least as wide.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

class BoxWidthFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Before the box's own show handler, which fixes its size.
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) Widen(box);
    }
    return false;
  }
};

}  // namespace

int CaptionRoom(const QString& caption) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(caption) + kTitleBarLines * metrics.height();
}

void InstallMessageBoxWidth(QApplication& app) {
  static BoxWidthFilter* installed = nullptr;
  if (installed) return;  // InitTerrav may run more than once (the tests)
  installed = new BoxWidthFilter(&app);
  app.installEventFilter(installed);
}
