#pragma once
// The Qt application of the recording tests, made by the first test that
// needs one (test discovery runs the binary without a screen).

#include <QApplication>

namespace talvesk::test {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "test_devices_recording";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace talvesk::test
