#include "monitor/MonitorSession.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/Paths.h"

namespace talvesk::monitor {

MonitorSession::MonitorSession(const KvxVariant& variant, TW12ECGObj* callerEcg, std::uint8_t modelFlag,
                               std::filesystem::path programDir, std::filesystem::path lockDir)
    : m_variant(variant), m_callerEcg(callerEcg), m_modelFlag(modelFlag), m_programDir(std::move(programDir)) {
  if (!callerEcg) throw std::invalid_argument("no ECG container was given to the monitor");
  m_lock = std::make_unique<platform::SingleInstanceLock>(kMonitorLockName, std::move(lockDir));
  if (m_lock->anotherInstanceRuns()) throw std::runtime_error(kAlreadyRunningText);

  const TW12ECGObj& ecg = *callerEcg;
  m_callerLeadCount = ecg.Header.LeadsCount;
  PrepareLongLeads();
  for (int n = 1; n <= m_callerLeadCount && n <= 12; ++n) {
    const std::uint8_t lead = ecg.LeadOfChannel(static_cast<std::uint8_t>(n));
    m_leadSet |= 1u << lead;
    m_channelLeads[static_cast<std::size_t>(n - 1)] = lead;
  }
  m_nebCode = ecg.Header.Neb;
  m_kvxMode = static_cast<std::int8_t>(ecg.Header.ECGType);
  m_monitorFrequency = ecg.Header.Frequency;
  m_callerSamplesPerLead = ecg.SamplesCount;
}

const char* MonitorSession::LongLeadFileName(std::uint16_t rate) {
  if (rate == 200) return "tqz.dta";
  if (rate == 250) return "tqzn.dta";
  return nullptr;
}

void MonitorSession::PrepareLongLeads() {
  // The workstation reads the recording from its data folder's long-lead
  // folder; an existing folder of either spelling is that one. Only the last
  // folder is ever made, never its parents.
  const std::filesystem::path data = paths::findNoCase(m_programDir, "dtaFB").value_or(m_programDir / "DTAFB");
  m_longLeadsDir = paths::findNoCase(data, "LongLeads").value_or(data / "Longleads");
  std::error_code ec;
  if (!std::filesystem::is_directory(m_longLeadsDir, ec)) std::filesystem::create_directory(m_longLeadsDir, ec);
  // A folder or file that cannot be made is not an error here: the recording
  // that needs it reports it.
  if (const char* name = LongLeadFileName(m_callerEcg->Header.Frequency)) {
    std::ofstream truncate(m_longLeadsDir / name, std::ios::binary | std::ios::trunc);
  }
}

}  // namespace talvesk::monitor
