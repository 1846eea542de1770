#pragma once
// The one QApplication of a Qt test binary. It is made on first use and never
// destroyed: Qt's own globals may already be gone when statics are torn down.

#include <QApplication>

namespace talvesk::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "talvesk-test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace talvesk::test
