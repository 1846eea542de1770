#pragma once
// What the creation of a monitor window takes from its caller and prepares
// before the window is shown: the single-instance lock, the caller's
// container and its recording fields, the leads of the caller's channels, the
// recording mode and the emptied long-lead file of the recording rate.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/W12ECGObj.h"
#include "monitor/MonitorVariant.h"
#include "platform/SingleInstance.h"

namespace talvesk::monitor {

// The text of the refusal when another monitor window exists.
inline constexpr const char* kAlreadyRunningText = "Программа уже запущена";

class MonitorSession {
 public:
  // Takes the monitor lock in `lockDir` (throws std::runtime_error with
  // kAlreadyRunningText while another window holds it, and std::invalid_argument
  // without a container), then reads the caller's fields and prepares the
  // long-lead folder and file below `programDir`.
  MonitorSession(const KvxVariant& variant, TW12ECGObj* callerEcg, std::uint8_t modelFlag,
                 std::filesystem::path programDir, std::filesystem::path lockDir = platform::runtimeDir());

  const KvxVariant& Variant() const { return m_variant; }
  TW12ECGObj* CallerECG() const { return m_callerEcg; }
  std::uint8_t ModelFlag() const { return m_modelFlag; }
  std::int32_t CallerLeadCount() const { return m_callerLeadCount; }
  std::uint16_t MonitorFrequency() const { return m_monitorFrequency; }
  std::int32_t CallerSamplesPerLead() const { return m_callerSamplesPerLead; }
  const std::filesystem::path& ProgramDir() const { return m_programDir; }
  // The long-lead work folder; the workstation reads the recording from it.
  const std::filesystem::path& LongLeadsDir() const { return m_longLeadsDir; }

  std::int8_t KVXMode() const { return m_kvxMode; }
  // Bit k set: some caller channel records lead k.
  std::uint32_t LeadSet() const { return m_leadSet; }
  // Entry n - 1: the lead of caller channel n; 0 beyond the lead count.
  const std::array<std::uint8_t, 12>& ChannelLeads() const { return m_channelLeads; }
  std::uint8_t NebCode() const { return m_nebCode; }

  // The long-lead file of a recording rate: "tqz.dta" for 200, "tqzn.dta" for
  // 250, none otherwise.
  static const char* LongLeadFileName(std::uint16_t rate);

 private:
  void PrepareLongLeads();

  KvxVariant m_variant;
  std::unique_ptr<platform::SingleInstanceLock> m_lock;
  TW12ECGObj* m_callerEcg;
  std::uint8_t m_modelFlag;
  std::int32_t m_callerLeadCount = 0;
  std::uint16_t m_monitorFrequency = 0;
  std::int32_t m_callerSamplesPerLead = 0;
  std::filesystem::path m_programDir;
  std::filesystem::path m_longLeadsDir;
  std::int8_t m_kvxMode = 0;
  std::uint32_t m_leadSet = 0;
  std::array<std::uint8_t, 12> m_channelLeads{};
  std::uint8_t m_nebCode = 0;
};

}  // namespace talvesk::monitor
