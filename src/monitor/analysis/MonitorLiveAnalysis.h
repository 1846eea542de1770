#pragma once
// What the monitor window asks of the live analysis: hand it each converted
// selection, then read the heart rate, the rhythm of the reference window and
// the statement lines. One object per monitor window; it owns the work area.
// Every call runs on the thread that converts the selections (the providing
// thread, from the converter's OnAnalyzeSelection): when addLeadValues says
// something changed, take state() there and post the copy to the window's
// thread; the window never reads the object itself.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::monitor {

struct MonitorLiveState {
  // Heart rate per minute: the tracking's running rate, 0 until a window has
  // given the tracking its references.
  int heartRate = 0;
  // True once a window analysis succeeded and the beats are being followed.
  bool tracking = false;
  // Rhythm code of the window the tracking started from (0 sinus).
  int rhythmCode = 0;
  // Beats followed so far.
  int beats = 0;
  // The statement lines in order (at most six).
  std::vector<std::string> statements;
};

class MonitorLiveAnalysis {
 public:
  // analysedLeads: the lead numbers (1 I, 2 II, 3 III, 4 aVR, 5 aVL, 6 aVF,
  // 7..12 V1..V6) that go into the analysis, in the converter's order; one,
  // three or twelve of them.
  explicit MonitorLiveAnalysis(std::vector<int> analysedLeads);

  // One selection of all twelve leads as the converter hands them on
  // (LeadValues()): the analysed leads go into the ring, a due window is
  // analysed, and the tracking takes one step. True when the heart rate or
  // the statement lines changed.
  bool addLeadValues(std::span<const std::int16_t> twelveLeads);
  // The same for a selection of the analysed leads alone, in their order.
  bool addSelection(std::span<const std::int16_t> analysedSamples);

  // Whether the last selection completed a window analysis (the recording's
  // count of saved selections starts again after one).
  bool lastWindowAnalysed() const { return m_windowAnalysed; }

  MonitorLiveState state() const;
  int heartRate() const;
  // Stop of the acquisition: the next start begins on an empty ring.
  void stop();

  const MonitorWorkArea& workArea() const { return *m_area; }
  MonitorWorkArea& workArea() { return *m_area; }

 private:
  std::uint64_t fingerprint() const;

  std::vector<int> m_leads;
  std::vector<std::int16_t> m_selection;
  std::unique_ptr<MonitorWorkArea> m_area;
  bool m_windowAnalysed = false;
};

}  // namespace talvesk::monitor
