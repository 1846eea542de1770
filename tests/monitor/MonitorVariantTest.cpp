// The differences of the two monitor libraries, row by row, as each build's
// variant holds them.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

#include "monitor/MonitorVariant.h"

using namespace talvesk::monitor;
using namespace std::chrono_literals;

namespace {

// One row of the comparison, checked against both variants.
struct Difference {
  // Serves as the failure text and, stripped to letters and digits, as the test's name.
  const char* row;
  // Returns whether v holds the value expected of its library; serial selects which one. For the
  // silence time-out that is 100 ms when true and 1000 ms when false.
  bool (*same)(const KvxVariant& v, bool serial);
};

class VariantDifferences : public ::testing::TestWithParam<Difference> {};

// Non-fatal checks, so a wrong USB value does not hide a wrong serial one.
TEST_P(VariantDifferences, EachLibraryHoldsItsOwnValue) {
  EXPECT_TRUE(GetParam().same(kUsbVariant, false)) << "USB: " << GetParam().row;
  EXPECT_TRUE(GetParam().same(kSerialVariant, true)) << "serial: " << GetParam().row;
}

// For the yes-or-no settings, a comparison with s expects true on the serial variant alone, and
// one with !s on the USB variant alone. The service buttons row checks two fields together: 3
// shown for serial, 5 not shown for USB.
INSTANTIATE_TEST_SUITE_P(
    Rows, VariantDifferences,
    ::testing::Values(
        Difference{"name", [](const KvxVariant& v, bool s) { return std::string(v.libraryName) == (s ? "KVX_STM" : "KVX_USB"); }},
        Difference{"silence time-out", [](const KvxVariant& v, bool s) { return v.silenceTimeout == (s ? 100ms : 1000ms); }},
        Difference{"range threshold", [](const KvxVariant& v, bool s) { return v.fixedRangeThreshold == (s ? 20000 : 0); }},
        Difference{"window sample scale", [](const KvxVariant& v, bool s) { return v.deviceScalesSamples == s; }},
        Difference{"restart wait", [](const KvxVariant& v, bool s) { return v.restartWait == (s ? 5000ms : 2000ms); }},
        Difference{"Ctrl restarts", [](const KvxVariant& v, bool s) { return v.ctrlRestarts == !s; }},
        Difference{"modes 24 and 25", [](const KvxVariant& v, bool s) { return v.modes24And25ShowLeads == !s; }},
        Difference{"status without provider", [](const KvxVariant& v, bool s) { return v.statusNeedsProvider == s; }},
        Difference{"bad-contact log line", [](const KvxVariant& v, bool s) { return v.logsBadContact == !s; }},
        Difference{"focus back to the monitor", [](const KvxVariant& v, bool s) { return v.focusBackToMonitor == !s; }},
        Difference{"service buttons",
                   [](const KvxVariant& v, bool s) { return v.serviceButtons == (s ? 3 : 5) && v.serviceButtonsShown == s; }},
        Difference{"stay on top", [](const KvxVariant& v, bool s) { return v.stayOnTop == !s; }},
        Difference{"model flag", [](const KvxVariant& v, bool s) { return v.usesModelFlag == !s; }},
        Difference{"long-lead errors", [](const KvxVariant& v, bool s) { return v.longLeadErrorsFailCreation == s; }},
        Difference{"empty container", [](const KvxVariant& v, bool s) { return v.formatsEmptyContainer == s; }}),
    [](const auto& info) {
      // GoogleTest rejects spaces and hyphens in parameter names, so "modes 24 and 25" becomes
      // "modes24and25". Names must also stay unique: two rows differing only in punctuation would
      // collide.
      std::string name;
      for (const char* c = info.param.row; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
