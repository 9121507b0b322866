// Test helpers: the one application object a test process needs for painting and widgets, and
// Qt text from the UTF-8 of the test sources.
#pragma once
#include <QApplication>
#include <QString>

namespace kavreport::testing {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "kavtest";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals are gone by the time static objects die.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace kavreport::testing
