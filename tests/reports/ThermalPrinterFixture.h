/*
 * Wires a real printer client to the simulated bus through callbacks that write into the fixture's
 * own vectors and counters. A test sets the bus state and flags, runs the printer, then reads back
 * what was recorded. Pauses return at once, so long retry sequences take no time. Nothing here is
 * locked, so read the records only once a worker thread has finished.
 */
#pragma once
// A thermal printer client wired to the simulated printer, with the pauses,
// logs and messages recorded instead of waited for or shown.

#include <chrono>
#include <string>
#include <vector>

#include "ThermalPrinterSimulator.h"
#include "reports/ThermalPrinter.h"
#include "TestSupport.h"

namespace talvesk::test {

struct ThermalPrinterFixture {
  SimFtdiBus bus;
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> logs;
  std::vector<std::pair<std::string, std::string>> errors;
  std::vector<std::string> messages;
  std::vector<long long> pauses;  // milliseconds
  bool resetAllowed = false;
  long long wakeSeconds = 0;
  int converterRestarts = 0;
  // Must stay the last member: its initializer calls environment(), which reads dir and captures
  // this.
  reports::ThermalPrinter printer{bus, environment()};

  reports::ThermalEnvironment environment() {
    reports::ThermalEnvironment env;
    env.sleep = [this](std::chrono::milliseconds ms) { pauses.push_back(ms.count()); };
    env.log = [this](const std::string& k, const std::string& t) { logs.emplace_back(k, t); };
    env.errorLog = [this](const std::string& n, const std::string& m) { errors.emplace_back(n, m); };
    env.nowText = [] { return std::string("05.01.2010 8:07:00"); };
    env.message = [this](const std::string& t) { messages.push_back(t); };
    env.resetAvailable = [this] { return resetAllowed; };
    env.secondsSinceWakeUp = [this] { return wakeSeconds; };
    // Taking the permission uses it up, so each grant allows one reset.
    env.takeResetPermission = [this] { resetAllowed = false; };
    env.restartConverter = [this] { ++converterRestarts; };
    env.logFolder = dir.path();
    env.localTime = [](int& h, int& m, int& s, double& t) {
      h = 8, m = 7, s = 5;
      t = 40183.25;
    };
    return env;
  }
  long long pausesOf(long long ms) const {
    long long n = 0;
    for (long long p : pauses) n += p == ms;
    return n;
  }
  int logsOf(const std::string& kind) const {
    int n = 0;
    for (const auto& l : logs) n += l.first == kind;
    return n;
  }
};

}  // namespace talvesk::test
