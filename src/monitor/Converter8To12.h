#pragma once
// The eight measured inputs (I, II and the six chest electrodes against the
// common reference) become the twelve standard leads I, II, III, aVR, aVL,
// aVF, V1..V6. On the way the converter blanks the leads of an electrode that
// is off, of an input that left the allowed range (held for 49 selections)
// and of an input that stays exactly zero, writes the newest values into the
// rings the live analysis reads, and raises the two analysis events.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "monitor/Chanels.h"

namespace talvesk::monitor {

// The rings and counters the converter fills and the window and the live
// analysis read (one set per monitor window).
struct MonitorRings {
  static constexpr int kRingLength = 22500;

  MonitorRings() : LeadRing(12 * kRingLength, 0), RawRing(8 * kRingLength, 0) {}

  // Row r (1-based) of the lead ring is the r-th lead of ShownLeadSet in the
  // converter's lead order; position p is 1-based.
  std::int16_t& Lead(int row, int pos) { return LeadRing[static_cast<std::size_t>((row - 1) * kRingLength + pos - 1)]; }
  std::int16_t& Raw(int input, int pos) { return RawRing[static_cast<std::size_t>(input * kRingLength + pos - 1)]; }

  std::vector<std::int16_t> LeadRing;
  std::vector<std::int16_t> RawRing;
  std::atomic<std::int64_t> RingWriteCount{0};
  std::atomic<int> RingPos{0};
  std::atomic<int> RingRow{0};
  std::atomic<std::int64_t> SelectionCount{0};
  std::atomic<std::int64_t> ConverterSampleCount{0};
  std::atomic<bool> BandControlUp{false};
  std::atomic<bool> NullControl{false};
  // Bit k set: lead k (1..12) goes into the lead ring.
  std::atomic<std::uint32_t> ShownLeadSet{0};
  std::atomic<int> RangeThreshold{960};
  // The device's last electrode status word.
  std::atomic<std::uint16_t> LastElectrodeStatus{0};
};

class TSelectionsConverter8To12 : public TChanels {
 public:
  static constexpr int kLeads = 12;
  static constexpr int kInputs = 8;
  static constexpr int kHoldSelections = 50;
  static constexpr int kZeroRunBlank = 250;
  static constexpr int kAnalysisWindow = 800;
  // Mark position p of the device's electrode marks belongs to input m[p].
  static constexpr std::array<int, 8> kDefaultMarkInputs = {3, 6, 4, 5, 7, 0, 2, 1};
  static constexpr std::array<int, 8> kIdentityMarkInputs = {0, 1, 2, 3, 4, 5, 6, 7};

  TSelectionsConverter8To12(TChanels* source, MonitorRings& rings);
  // The converter keeps its twelve lead channels whatever its source describes.
  void AssignChanels(const TChanels& list) override;
  void Put(const TSelections& values) override;

  // The device provider's electrode marks (mark 15 or more = electrode off),
  // its common-electrode flag and the window's electrode-control switch
  // (control runs while it reads 1). Unset, each is skipped.
  void SetProviderMarks(const std::array<std::atomic<std::int16_t>, 10>* marks) { m_marks = marks; }
  void SetCommonOffRef(const std::atomic<std::uint8_t>* flag) { m_commonOff = flag; }
  void SetCheckSwitch(const std::atomic<std::uint8_t>* flag) { m_checkSwitch = flag; }
  void SetMarkInputs(const std::array<int, 8>& inputs) { m_markInputs = inputs; }
  std::atomic<bool> BipolarMode{false};

  // True when the device reports the electrode of `input` off.
  bool ElectrodeReportedOff(int input) const;

  // Raised after each converted selection, once its ring write and counters
  // are done; and each time another 800 selections stand in the ring since the
  // count was last cleared (the window analysis clears it after a failure).
  std::function<void()> OnAnalyzeSelection;
  std::function<void()> OnAnalyzeWindow;

  const TSelections& LeadValues() const { return m_leadValues; }

 private:
  void Blank(int input);
  static std::int16_t ChestLead(const std::array<std::int16_t, 5>& x, int w);

  MonitorRings& m_rings;
  TSelections m_leadValues;
  std::array<std::array<std::int16_t, 5>, 8> m_inputHistory{};
  std::array<std::array<std::int16_t, 5>, 2> m_referenceHistory{};
  std::array<int, 8> m_holdCounters{};
  std::array<int, 8> m_zeroRunCounters{};
  std::array<int, 8> m_markInputs = kDefaultMarkInputs;
  const std::array<std::atomic<std::int16_t>, 10>* m_marks = nullptr;
  const std::atomic<std::uint8_t>* m_commonOff = nullptr;
  const std::atomic<std::uint8_t>* m_checkSwitch = nullptr;
};

}  // namespace talvesk::monitor
