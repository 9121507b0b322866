// Test helper: the one application object a test process needs for painting and widgets.
#pragma once
#include <QApplication>

namespace kavreport::testing {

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
