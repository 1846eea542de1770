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

  TW12ECGObj& ecg = *callerEcg;
  // A container handed over without samples gets the shape its header asks
  // for, and that becomes the length of an ordinary recording.
  if (variant.formatsEmptyContainer && ecg.SamplesCount == 0)
    ecg.SetECGFormat(ecg.Header.LeadsCount, ecg.Header.LenghtSec, ecg.Header.Frequency);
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
  // A folder or file that cannot be made fails the creation in one library;
  // in the other the recording that needs it reports it.
  const bool fail = m_variant.longLeadErrorsFailCreation;
  std::error_code ec;
  if (!std::filesystem::is_directory(m_longLeadsDir, ec)) {
    std::filesystem::create_directory(m_longLeadsDir, ec);
    if (ec && fail) throw std::filesystem::filesystem_error("cannot create the long-lead folder", m_longLeadsDir, ec);
  }
  if (const char* name = LongLeadFileName(m_callerEcg->Header.Frequency)) {
    const std::filesystem::path file = m_longLeadsDir / name;
    std::ofstream truncate(file, std::ios::binary | std::ios::trunc);
    if (truncate.is_open()) truncate.close();
    if (fail && (!truncate || !std::filesystem::is_regular_file(file, ec)))
      throw std::filesystem::filesystem_error("cannot create the long-lead file", file,
                                              std::make_error_code(std::errc::io_error));
  }
}

}  // namespace talvesk::monitor
