#pragma once
// Additional registrations of the ECG work place and the showing of stored
// probes. A registration (a probe on inspiration, the Nehb leads, the three
// passes of a hyperventilation test, a long lead, a Holter recording ...) is
// recorded through the monitor device into the ECG container, stored with
// the study, loaded back and shown in its display mode. A stored probe is
// read from its ecg row into the probe buffer and shown in mode 5. The
// dialogs, the chooser between repeats and the queue timer are handed in, so
// tests drive the whole sequence on a real database without a screen.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/PacientInfo.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
namespace platform {
class IMonitorDevice;
struct MonitorRequest;
}
namespace archive {
class StudyLoader;
struct KatalogState;
}  // namespace archive
namespace app {
struct WorkplaceFlags;
}
}  // namespace talvesk

namespace talvesk::workplace {

// Samples per channel of the probe buffers and of the samples a probe shows.
inline constexpr int kProbeBufferSamples = 15000;
inline constexpr int kProbeShownSamples = 1250;
// A probe sample is kept within ±1000 (10 mV).
inline constexpr std::int16_t kProbeSampleLimit = 1000;

// The ecg TYPE a probe of registration kind `kind` is stored with (6 -> 2,
// 13 -> 3 ...); nothing for kinds that are no probe.
std::optional<int> probeTypeOfKind(int kind);
// TestECGType of a probe kind (6 -> 1, 13 -> 7, 24 -> 24 ...).
std::optional<int> testEcgTypeOfKind(int kind);
bool isProbeKind(int kind);

// The leads of a long lead chosen as item `item` of the long-lead dialog
// (0 = I .. 11 = V6): I or II alone, any other lead with I and II.
std::uint16_t longLeadMask(int item);

// Lead masks of the work place's registrations.
namespace regmask {
inline constexpr std::uint16_t kStandard = 14;   // I, II, III
inline constexpr std::uint16_t kV1V3 = 896;      // V1, V2, V3
inline constexpr std::uint16_t kChest = 8064;    // V1..V6
inline constexpr std::uint16_t kAll = 8190;      // all twelve
inline constexpr std::uint16_t kIIV1V6 = 4228;   // II, V1, V6
inline constexpr std::uint16_t kIIIaVF = 70;     // I, II, aVF
}  // namespace regmask

// The dialogs a registration asks.
class IRegistrationDialogs {
 public:
  virtual ~IRegistrationDialogs() = default;
  // The long-lead dialog, opened with item `selected`; the chosen item (0..11)
  // or nothing when not confirmed.
  virtual std::optional<int> chooseLongLead(int selected) = 0;
  // The test-lead dialog for registration kind `kind` (kind 12 offers "F2. I,
  // II, aVF" and "F3. II, V1, V6"), its Nehb action enabled or not. Result 1
  // standard leads, 4 leads II, V1, V6, 5 the ticked leads (`mask`, at least
  // three), 6 the Nehb action; anything else cancels.
  struct TestLeads {
    int result = 0;
    std::uint16_t mask = 0;
  };
  virtual TestLeads chooseTestLeads(int kind, bool nehbEnabled) = 0;
  // The chooser between the passes of a test; true only for "Продолжить".
  virtual bool continueTest() = 0;
  // The progress window shown while a Holter recording is stored.
  virtual void showProgress(const QString& text) = 0;
  virtual void hideProgress() = 0;
};

struct RegistrationContext {
  std::function<db::Connection*()> work;  // the archive's work database connection
  archive::StudyLoader& loader;
  archive::KatalogState& katalog;
  TPacientInfo& current;
  TW12ECGObj& ecg;
  app::WorkplaceFlags& flags;
  std::filesystem::path dataPath;  // the long-lead work folders
  // What a recording needs: the long-lead filter of a long recording's save,
  // the cardiomodule's monitor and the dialogs. Without them only stored
  // probes can be shown.
  const platform::ProgramLauncher* launcher = nullptr;
  platform::IMonitorDevice* device = nullptr;
  IRegistrationDialogs* dialogs = nullptr;
  // The recording through the cardiomodule's monitor library, used instead
  // of `device` when set: fills the container for the request; false when
  // nothing was recorded, with the reason (empty when the operator cancelled).
  std::function<bool(const platform::MonitorRequest& request, TW12ECGObj& ecg, QString* error)> record{};
  // ecg.ini [options]: the test leads without the dialog, and TestLead1..n.
  bool UseLeadsMask = false;
  std::vector<int> TestLeads{1, 2, 3};
  // Option flag FORNEBUSEC1C2C3: the Nehb leads on the chest electrodes.
  std::function<bool()> nehbOnChest{};
  // The main form's queue timer: stopped while a recording runs.
  std::function<void(bool running)> queueTimer{};
  // Shows the study in a display mode of the work place.
  std::function<void(int mode)> showViewMode{};
};

class AdditionalRegistrations {
 public:
  explicit AdditionalRegistrations(RegistrationContext context);

  // Records registration kind `kind` (the menu item's tag) and shows it.
  // False (with the reason) when nothing can record; false when a dialog was not confirmed before anything was recorded, or
  // when the recording, the save or the load failed (the reason in `error`,
  // the passes made before it stay stored). A cancelled chooser between the
  // passes of a test keeps the passes made (true).
  bool BtnLong30sClick(int kind, QString* error = nullptr);
  // Shows the study's stored probe of ecg TYPE `type` in mode 5; false when
  // the study has none (nothing changes) or it cannot be read.
  bool BtnInspClick(int type, QString* error = nullptr);

  // The state the trace frame and the print read.
  int AdditRegType = 0;
  int TestRequestKind = 0;
  int TestLeadsCount = 3;
  int ProbeChannelCount = 0;
  // The probe shown in mode 5: 12 channels of kProbeBufferSamples.
  const LeadSamples& ProbeSamples() const { return m_probe; }
  // The probe buffer of pass j (1..3) of the last registration.
  const LeadSamples& ProbeBuffer(int pass) const { return m_buffers.at(static_cast<std::size_t>(pass - 1)); }
  // The lead mask and Nehb type the last recording was asked for.
  std::uint16_t lastMask() const { return m_lastMask; }
  int lastNehbType() const { return m_lastNehb; }

 private:
  struct Plan {
    std::uint16_t mask = regmask::kStandard;
    bool nehb = false;
    int visLead = -1;
  };
  std::optional<Plan> leadPlan(int kind);
  bool recordPass(int pass, int kind, const Plan& plan, int nehbType, QString* error);

  RegistrationContext m_ctx;
  LeadSamples m_probe;
  std::array<LeadSamples, 3> m_buffers;
  std::uint16_t m_lastMask = 0;
  int m_lastNehb = 0;
};

}  // namespace talvesk::workplace
