#pragma once
// The widget application the window tests of the consultation need, made
// once per program.

#include <QApplication>

namespace talvesk::test {

inline void ensureWidgetApplication() {
  static int argc = 1;
  static char name[] = "test_tele_ui";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace talvesk::test
