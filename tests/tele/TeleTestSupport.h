#pragma once
// What the tests of the centre's clients share: the Qt application object the
// network classes need, made once per program, and the text of the failure a
// call ends with.

#include <QCoreApplication>

#include <string>

#include "tele/CentreProtocol.h"

namespace talvesk::test {

inline void ensureCoreApplication() {
  static int argc = 1;
  static char name[] = "test_tele";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The CentreError's text `f` ends with, or "(no failure)".
template <typename F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const tele::CentreError& e) {
    return e.what();
  }
  return "(no failure)";
}

}  // namespace talvesk::test
