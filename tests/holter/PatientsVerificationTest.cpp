// "Поверка" of the patients window with the simulated cardiomodule: the test
// monitor library (copied into a program folder's CommDll/) records a
// synthetic ECG or is cancelled. The scale coefficient of ecg.ini is checked
// before the recording and after the command, and a completed recording
// becomes the "ПОВЕРКА" record of 2,700 samples per lead.

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "devices/MonitorBinding.h"
#include "devices/ui/MonitorWindowRun.h"
#include "holter/PatientsVerification.h"
#include "shell/MainMenuModel.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// QApplication keeps a reference to argc and uses argv for as long as it lives, so all three
// variables are static. The object is created on the first call and not deleted, since the later
// cases in this process use it too.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "test_holter_verification";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

struct CoefCase {
  // GoogleTest finds this function by argument lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const CoefCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  int cardiomodule, firmware;
  std::optional<double> inFile;  // KVXScaleCoef before the command
  // The value afterwards depends on the device and need not be the one found in the file: the
  // first case starts with 0.77 and ends with 0.51.
  double during, after;
};

class VerificationCoef : public ::testing::TestWithParam<CoefCase> {};

TEST_P(VerificationCoef, LoweredForTheRecordingAndRestoredAfter) {
  const CoefCase& k = GetParam();
  ensureApplication();
  talvesk::test::TempDir program;
  fs::create_directories(program / devices::kMonitorLibraryFolder);
  // The library the recording loads for this device code.
  fs::copy_file(TALVESK_FAKE_KVX,
                program / devices::kMonitorLibraryFolder / devices::MonitorLibraryFile(k.cardiomodule));
  IniFile ini(program / "ecg.ini");
  ini.writeInteger("Options", "cardiomodule", k.cardiomodule);
  // Without a value the key stays absent, which is a case of its own.
  if (k.inFile) ini.writeFloat("Options", "KVXScaleCoef", *k.inFile);

  // Both passes use the same ecg.ini, so the second starts from what the first left. For
  // Usb_Firmware14 the completed pass goes from 0.77 through 0.48 to 0.51, and the cancelled one
  // from 0.51 through 0.48 back to 0.51.
  for (const char* result : {"1", "2"}) {
    ::setenv("FAKE_KVX_RESULT", result, 1);
    TPacientInfo record;
    record.setFIO("Иванов Иван");
    record.setBirthYear(1960);
    TW12ECGObj ecg;
    VerificationFlags flags;
    std::optional<double> beforeRecording;
    bool timerRunning = true, timerStoppedWhileRecording = false, workplaceShown = false;
    VerificationSteps steps;
    steps.queueTimer = [&timerRunning](bool on) { timerRunning = on; };
    steps.record = [&] {
      // Read through a new IniFile, since the coefficient must already be on the disk when the
      // recording begins.
      beforeRecording = IniFile(ini.path()).readFloat("Options", "KVXScaleCoef", -1.0);
      // All three conditions have to hold at the same moment: the timer is off and both flags are
      // set while the recording runs.
      timerStoppedWhileRecording = !timerRunning && flags.VerificationMode && flags.RecordingActive;
      devices::MonitorServices services;
      services.programDir = program.path();
      services.settings = &ini;
      services.readFirmwareNumber = [&k] { return k.firmware; };
      // The pauses of the recording are dropped to keep the test short.
      services.wait = [](int) {};
      services.runWindow = devices::runMonitorWindow;
      devices::RecordingGlobals globals;
      globals.VerificationMode = true;
      devices::RecordingRequest request;
      request.mode = 0;
      ecg.SetStrok(12);
      const devices::MonitorRun run = devices::RunKVXMonitor(services, request, globals, ecg, "0");
      // ecg outlives this lambda, so it must not keep a pointer to any of the lambda's locals.
      ecg.PatientNumRef = nullptr;
      return run.MonitorResult;
    };
    steps.showWorkplace = [&workplaceShown] { workplaceShown = true; };
    // A fixed date keeps the check of the record's input date independent of the clock.
    const local_days today{2026y / December / 29d};
    const int r = RunPatientsVerification(ini, k.cardiomodule, k.firmware, flags, record, ecg, steps, today);

    // Still empty if the recording step was not reached, so this has to stop the test before the
    // value is read.
    ASSERT_TRUE(beforeRecording) << result;
    EXPECT_NEAR(*beforeRecording, k.during, 1e-9) << result;
    EXPECT_NEAR(IniFile(ini.path()).readFloat("Options", "KVXScaleCoef", -1.0), k.after, 1e-9) << result;
    EXPECT_TRUE(timerStoppedWhileRecording) << result;
    EXPECT_TRUE(timerRunning) << result;
    EXPECT_FALSE(flags.VerificationMode) << result;
    EXPECT_EQ(flags.WorkEntryKind, 1);
    if (std::string(result) == "1") {
      EXPECT_EQ(r, 1);
      EXPECT_TRUE(workplaceShown);
      EXPECT_EQ(record.FIO(), "ПОВЕРКА");
      EXPECT_EQ(record.BirthYear2Digit(), 0);
      EXPECT_EQ(floor<days>(record.InputDate()), today);
      EXPECT_EQ(record.LeadList[0], 12);
      // A 10-second recording of 2,500 samples: the record's 2,700 take the
      // recording and zeros after it.
      ASSERT_EQ(ecg.SamplesCount, 2500);
      int nonZero = 0;
      for (int lead = 1; lead <= 12; ++lead)
        for (int i = 0; i < app::kVerificationSamples; ++i) {
          // GetSample counts leads and samples from 1, the record's samples from 0, hence i + 1.
          // Indices 2500 to 2699 lie past the recording, and both sides must give 0 there.
          const std::int16_t v = ecg.GetSample(static_cast<std::uint8_t>(lead), i + 1);
          ASSERT_EQ(record.MainSamples().at(lead, i), v) << lead << ":" << i;
          nonZero += v != 0;
        }
      // Two blocks of zeros would also match, so this count proves that a signal was there.
      EXPECT_GT(nonZero, 1000) << "the synthetic ECG was recorded";
      for (int lead = 1; lead <= 12; ++lead) EXPECT_EQ(record.MainSamples().at(lead, app::kVerificationSamples - 1), 0);
      // Nothing beyond the 2,700 samples is taken.
      EXPECT_EQ(record.MainSamples().at(1, app::kVerificationSamples), 0);
    } else {
      EXPECT_EQ(r, 2);
      EXPECT_FALSE(workplaceShown) << "a cancelled recording opens no work place";
      // setFIO stores the name in capitals, so the untouched record reads back in upper case.
      EXPECT_EQ(record.FIO(), "ИВАНОВ ИВАН") << "the record stays as it was";
    }
  }
  ::unsetenv("FAKE_KVX_RESULT");
}

// The firmware decides for device 2, where 14 gives 0.48 and 0.51 but 13 gives 0.97 and 1.0.
// Device 3 has 0.99 and 1.0 even with firmware 14. The names may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Settings, VerificationCoef,
    ::testing::Values(CoefCase{"Usb_Firmware14", 2, 14, 0.77, 0.48, 0.51},
                      CoefCase{"Usb_Firmware13", 2, 13, std::nullopt, 0.97, 1.0},
                      CoefCase{"Serial_FullScaleInFile", 3, 14, 1.0, 0.99, 1.0},
                      CoefCase{"Kind4_NothingInFile", 4, 14, std::nullopt, 0.48, 0.51}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvesk::holter
