/*
 * Covers the choice of the office printer, from the stored duplex number and printer name to the
 * selection that printing uses. The mapping and the name matching are checked as tables on plain
 * values. The tests with the CurrentPrinter fixture go through the selection shared by the whole
 * process, which is why the fixture resets it, and read the error log to see when a fallback is
 * reported.
 */
#include "shell/OfficePrinter.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>

#include "OfficePrinterPrint.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "shell/PrinterMetrics.h"

namespace talvesk {
namespace {

// An empty mode stands for a stored number that names no duplex mode.
struct DuplexCase {
  int stored;
  std::optional<QPrinter::DuplexMode> mode;
};

class DuplexSetting : public ::testing::TestWithParam<DuplexCase> {};

TEST_P(DuplexSetting, MapsToTheModeAndBack) {
  const DuplexCase c = GetParam();
  EXPECT_EQ(duplexModeOf(c.stored), c.mode);
  // A stored value that names a mode is what the settings window writes back.
  if (c.mode) {
    // Checked just for numbers that name a mode, because the others have nothing to convert back.
    EXPECT_EQ(storedDuplexOf(*c.mode), c.stored);
  }
}

// The last row is 258, which would turn into 2 and pass for DuplexLongSide if the number were cut
// down to one byte.
INSTANTIATE_TEST_SUITE_P(Values, DuplexSetting,
                         ::testing::Values(DuplexCase{1, QPrinter::DuplexNone},
                                           DuplexCase{2, QPrinter::DuplexLongSide},
                                           DuplexCase{3, QPrinter::DuplexShortSide},
                                           DuplexCase{0, std::nullopt}, DuplexCase{4, std::nullopt},
                                           DuplexCase{-1, std::nullopt}, DuplexCase{256 + 2, std::nullopt}));

TEST(DuplexSetting, ThePrinterDecidingModeHasNoStoredNumber) {
  EXPECT_EQ(storedDuplexOf(QPrinter::DuplexAuto), std::nullopt);
}

struct ChoiceCase {
  const char* what;
  std::vector<std::string> installed;
  std::string name;
  std::string chosen;  // "" = the default printer
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }
};

// A name matches when it equals an installed one completely: "ward" does not find "Ward", and
// "Office" does not find "Office Ward 2". Anything else gives the empty name.
class PrinterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PrinterChoice, ExactNameAmongTheInstalledElseTheDefault) {
  const ChoiceCase& c = GetParam();
  // The duplex number 1 is just a valid filler here; the rows differ in names alone.
  EXPECT_EQ(chooseOfficePrinter(c.installed, c.name, 1).printerName, c.chosen) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChoice,
    ::testing::Values(ChoiceCase{"no setting", {"Office", "Ward"}, "", ""},
                      ChoiceCase{"installed", {"Office", "Ward"}, "Ward", "Ward"},
                      ChoiceCase{"Cyrillic name", {"Office", "Кабинет ЭКГ"}, "Кабинет ЭКГ", "Кабинет ЭКГ"},
                      ChoiceCase{"letter case differs", {"Office", "Ward"}, "ward", ""},
                      ChoiceCase{"part of a name", {"Office Ward 2"}, "Office", ""},
                      ChoiceCase{"trailing blank", {"Ward"}, "Ward ", ""},
                      ChoiceCase{"removed printer", {"Office"}, "Ward", ""},
                      ChoiceCase{"no printer installed", {}, "Ward", ""}));

class CurrentPrinter : public ::testing::Test {
 protected:
  // The Qt application is set up before anything asks for printers, and the log moves to this
  // test's own folder, so its lines come from this test alone.
  void SetUp() override {
    test::qtApp();
    MyExceptionLog().Open(dir.path() / "Errors.log");
  }
  // The current printer outlives a test, so it goes back to the default choice here; otherwise the
  // next test would start with this one's printer.
  void TearDown() override { SetCurrentOfficePrinter({}); }
  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    // The log keeps its lines in code page 1251, while the literals in the tests are UTF-8, so a
    // Cyrillic printer name could not be found without converting.
    for (const auto& l : MyExceptionLog().Lines()) out.push_back(cp::cp1251ToUtf8(l));
    return out;
  }
  test::TempDir dir;
};

TEST_F(CurrentPrinter, SelectionBecomesCurrentWithItsDuplex) {
  // The last argument supplies the installed names, which keeps the result independent of the
  // machine's real printers.
  const auto choice = SelectOfficePrinter("Ward", 3, [] { return std::vector<std::string>{"Office", "Ward"}; });
  EXPECT_EQ(choice, (OfficePrinterChoice{"Ward", QPrinter::DuplexShortSide}));
  EXPECT_EQ(CurrentOfficePrinter(), choice);
  EXPECT_TRUE(logLines().empty());
}

TEST_F(CurrentPrinter, NameNotInstalledFallsBackToTheDefaultAndIsLogged) {
  SetCurrentOfficePrinter({"Office", QPrinter::DuplexNone});
  // The duplex number is taken over even though the name is not: 2 still gives DuplexLongSide on
  // the default printer.
  const auto choice = SelectOfficePrinter("Кабинет 5", 2, [] { return std::vector<std::string>{"Office"}; });
  // The earlier choice does not survive: printing goes to the default printer.
  EXPECT_EQ(choice, (OfficePrinterChoice{"", QPrinter::DuplexLongSide}));
  EXPECT_EQ(CurrentOfficePrinter(), choice);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(PrinterName)"), std::string::npos);
  EXPECT_NE(lines[0].find("\"Кабинет 5\""), std::string::npos);
}

TEST_F(CurrentPrinter, OddDuplexValueLeavesThePrintersOwn) {
  const auto choice = SelectOfficePrinter("", 7, [] { return std::vector<std::string>{"Office"}; });
  EXPECT_EQ(choice, (OfficePrinterChoice{"", std::nullopt}));
  // An empty name means no setting, so falling back to the default printer is not reported, and
  // neither is the odd number.
  EXPECT_TRUE(logLines().empty());
}

// With no printer installed (as on the build machines) the start-up choice
// must neither fail nor leave printing without its fallbacks.
TEST_F(CurrentPrinter, ThisMachineWithNoPrinterInstalled) {
  if (!QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinterNames().isEmpty())
    GTEST_SKIP() << "a printer is installed here";
  EXPECT_TRUE(InstalledPrinterNames().empty());
  // Without a list function the machine's real printers are consulted, here none.
  const auto choice = SelectOfficePrinter("Кабинет 5", 2);
  EXPECT_EQ(choice.printerName, "");
  EXPECT_TRUE(CurrentPrinterInfo().isNull());
  QPrinter printer;
  const QString before = printer.printerName();
  // With no printer to apply, the call reports false and must leave the given QPrinter as it was.
  EXPECT_FALSE(ApplyCurrentOfficePrinter(printer));
  EXPECT_EQ(printer.printerName(), before);
  // The metrics still give usable numbers without a printer, so layout code can go on calculating.
  EXPECT_EQ(PrinterDpiX(), 600);
  EXPECT_DOUBLE_EQ(PrinterPageHeightMm(), 297.0);
}

}  // namespace
}  // namespace talvesk
