/*
 * Feeds each selection of samples into the one work area, runs a QRS step when that is enabled,
 * and reports whether the displayed result changed. Change is detected by hashing the heart rate
 * and statement lines before and after the feed, so a caller copies state() only after a true
 * result. stop() resets the work area and then blanks the statements that state() would otherwise
 * still return.
 */
#include "monitor/analysis/MonitorLiveAnalysis.h"

#include <algorithm>

#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::monitor {

MonitorLiveAnalysis::MonitorLiveAnalysis(std::vector<int> analysedLeads)
    : m_leads(std::move(analysedLeads)), m_area(std::make_unique<MonitorWorkArea>()) {
  // Lead numbers serve as 1-based indexes later, so values outside 1..12 go first and the counts
  // below describe only usable leads.
  std::erase_if(m_leads, [](int l) { return l < 1 || l > 12; });
  if (m_leads.size() > 12) m_leads.resize(12);
  m_selection.resize(m_leads.size());
  m_area->CallerLeadCount = static_cast<std::int32_t>(m_leads.size());
  m_area->AnalysisLeadCount = static_cast<std::uint8_t>(m_leads.size());
}

bool MonitorLiveAnalysis::addLeadValues(std::span<const std::int16_t> twelveLeads) {
  for (std::size_t r = 0; r < m_leads.size(); ++r) {
    const auto i = static_cast<std::size_t>(m_leads[r] - 1);
    // A short input gives 0 for its absent leads: with leads {1, 7} and six samples, the second
    // slot becomes 0.
    m_selection[r] = i < twelveLeads.size() ? twelveLeads[i] : 0;
  }
  return addSelection(m_selection);
}

bool MonitorLiveAnalysis::addSelection(std::span<const std::int16_t> analysedSamples) {
  auto& a = *m_area;
  const std::uint64_t before = fingerprint();
  m_windowAnalysed = FeedMonitorSelection(a, analysedSamples);
  if (a.QrsStepEnabled != 0) MonitorQrsStep(a);
  return fingerprint() != before;
}

std::uint64_t MonitorLiveAnalysis::fingerprint() const {
  const auto& a = *m_area;
  // The text is hashed as well as the count, because a line can change while their number stays
  // the same.
  std::uint64_t h = static_cast<std::uint64_t>(heartRate()) * 1000003u + a.StatementCount;
  for (int i = 1; i <= 6; ++i)
    for (char c : MonitorStatementLine(a, i)) h = h * 131u + static_cast<unsigned char>(c);
  return h;
}

int MonitorLiveAnalysis::heartRate() const { return m_area->QrsStepEnabled != 0 ? m_area->HeartRate : 0; }

MonitorLiveState MonitorLiveAnalysis::state() const {
  const auto& a = *m_area;
  MonitorLiveState s;
  s.heartRate = heartRate();
  s.tracking = a.QrsStepEnabled != 0;
  s.rhythmCode = s.tracking ? a.RefSummaryCodes[6] : 0;
  s.beats = a.BeatCount;
  const int lines = std::min<int>(a.StatementCount, 6);
  for (int i = 1; i <= lines; ++i)
    if (!MonitorStatementLine(a, i).empty()) s.statements.emplace_back(MonitorStatementLine(a, i));
  return s;
}

void MonitorLiveAnalysis::stop() {
  StopMonitorAnalysis(*m_area);
  m_area->StatementCount = 0;
  for (int i = 1; i <= 6; ++i) m_area->StatementLines[i][0] = '\0';
}

}  // namespace talvesk::monitor
