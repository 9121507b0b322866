// Every message box of the program leaves its caption room in a window manager's title bar,
// whoever builds the box: the libraries' reporter, the error boxes, the date fields, Qt itself.
#include "KavBoxWidth.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavErrorBox.h"
#include "QtApp.h"
#include "Reporter.h"
#include "TerravApp.h"

namespace {

// Shows a box by `show`, and returns its caption and width as it stood on the screen.
std::pair<QString, int> Shown(const std::function<void()>& show) {
  std::pair<QString, int> seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->width()};
    box->accept();
  });
  show();
  return seen;
}

TEST(KavBoxWidth, EveryMessageBoxLeavesItsCaptionRoom) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  const std::function<void()> boxes[] = {
      // A disabled user at log-in, through the libraries' reporter: the box that was cut.
      [] {
        kav::Report(kav::Utf8ToCp1250("Bejelentkezés"),
                    kav::Utf8ToCp1250("A felhasználó tiltott!"));
      },
      [] { ShowStandardError(KavExceptBase(8)); },
      [] { ShowPlainError("x"); },
      [] { QMessageBox::information(nullptr, QString::fromUtf8("Nyomtatási hiba"), "!"); },
  };
  QFont bold = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  for (const auto& show : boxes) {
    const auto [caption, width] = Shown(show);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_GE(width, CaptionRoom(caption)) << caption.toStdString();
    // The caption in bold, and beside it an icon and three buttons at least a line wide each.
    EXPECT_GE(width, metrics.horizontalAdvance(caption) + 4 * metrics.height())
        << caption.toStdString();
  }
}

}  // namespace
