#pragma once
// The Qt application object the network classes need, made once per program.

#include <QCoreApplication>

namespace talvesk::test {

inline void ensureCoreApplication() {
  static int argc = 1;
  static char name[] = "test_tele";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace talvesk::test
