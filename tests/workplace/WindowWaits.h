#pragma once
// What the work place's window tests with the fake centre share: the first
// real ECG of the tests' data, and a bounded wait that keeps the event loop
// turning while the centre's threads answer.

#include <QApplication>
#include <QElapsedTimer>

#include <stdexcept>
#include <string>

#include "RealEcg.h"
#include "workplace/SampleStudies.h"

namespace talvesk::test {

inline workplace::SampleEcg firstRealEcg() {
  const auto files = realEcgFiles();
  if (files.empty()) throw std::runtime_error("no real ECGs");
  std::string error;
  const auto e = workplace::readEcgCsv(files.front(), &error);
  if (!e) throw std::runtime_error(error);
  return *e;
}

template <typename F>
bool eventually(F&& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

}  // namespace talvesk::test
