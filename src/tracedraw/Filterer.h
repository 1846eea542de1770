#pragma once
// The display filter: cleans a short excerpt of up to twelve leads before it
// is shown or printed as a filtered trace. It removes 50 Hz interference (a
// five-sample period at 250 samples per second) by a five-point average and
// 62.5 Hz (four samples) by a four-point average when that is found; rebuilds
// each QRS complex from the unsmoothed signal less the interference so the
// complexes keep their steep edges; smooths once more by the noise measured
// between the complexes; and replaces isolated one-sample spikes.
//
// The complexes come from a detector (IComplexDetector); without one, no
// complexes are found and a lead is only averaged and cleaned of spikes.
// Samples are 16-bit, positions 32-bit. No Qt.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talvesk::trace {

class Filterer;

// One complex of a lead: sample positions, 0 = not found.
struct FilterComplex {
  std::int32_t Onset = 0, Peak = 0, End = 0;
};

// Finds the complexes of every lead of group g: fills Complexes[L] (complex h
// at index h - 1) and GroupBeatCount[g], or sets NoComplexes when no lead of
// the group has usable complexes.
class IComplexDetector {
 public:
  virtual ~IComplexDetector() = default;
  virtual void DetectComplexes(Filterer& f, int group) = 0;
};

class Filterer {
 public:
  static constexpr int kLeads = 12;
  static constexpr int kInputSamples = 15000;  // per lead of the client's buffer
  static constexpr int kMaxComplexes = 1200;

  explicit Filterer(IComplexDetector* detector = nullptr) : m_detector(detector) {}

  // Set by the client before LoadLeads.
  std::int32_t LeadCount = 0;   // 1..12
  std::int32_t Seconds = 0;
  std::int32_t Rate = 0;
  std::int32_t GroupLeads = 0;

  // `buffer`: 12 x 15000 samples, lead after lead. Only what the buffer
  // holds is read: samples past 15000 per lead stay zero.
  void LoadLeads(std::span<const std::int16_t> buffer);
  void SetMode(std::int32_t mode, std::int32_t variant = 0, std::uint8_t variantFlag = 0);
  void Execute();
  // LeadCount arrays of SampleCount samples each.
  std::vector<std::vector<std::int16_t>> GetResult() const;

  // ---- state (read and written by the detector and the tests) ----
  std::int32_t Mode = 0, Variant = 0;
  std::uint8_t VariantFlag = 0;
  std::int32_t GroupCount = 0, CoveredLeads = 0;
  std::array<std::int32_t, kLeads + 1> Order{};  // 1-based
  std::int32_t SampleCount = 0, SignalLength = 0;
  double LengthUnits = 0;
  std::int32_t MinVotes = 0, ScanLeads = 0;
  std::int32_t NoComplexes = 0;
  // Leads 1..12 (index 0 unused).
  std::array<std::vector<std::int16_t>, kLeads + 1> Samples, Raw, Result;
  std::array<std::vector<FilterComplex>, kLeads + 1> Complexes;
  std::array<std::int32_t, 4> GroupBeatCount{};  // groups 1..3
  std::array<std::vector<std::int16_t>, kLeads + 1> GapNoise, GapLength;  // gap h at index h

  // The loaded leads of group g in group order; nullopt when the group
  // reaches outside the lead order.
  std::optional<std::vector<int>> GroupLeadList(int g) const;

  // The steps, public for the tests.
  void BuildLeadGroups();
  void SetupConstants();
  void FilterGroup(int g);
  void RemoveSpikes();
  int GapNoiseLevel(int from, int to, int lead) const;
  int NextTrough(const std::vector<std::int16_t>& x, int i, int to) const;
  int NextPeak(const std::vector<std::int16_t>& x, int i, int to) const;
  // The period-four test sum of one averaged lead.
  long long PeriodFourSum(const std::vector<std::int16_t>& x) const;

 private:
  void averageLead(std::vector<std::int16_t>& x, int points);
  void restoreComplexes(int lead, int g);
  int gapLevel(int lead, int g);
  void adaptiveSmoothing(int lead, int level);

  IComplexDetector* m_detector;
  std::vector<std::int16_t> m_input = std::vector<std::int16_t>(static_cast<std::size_t>(kLeads) * kInputSamples, 0);
  std::vector<std::int32_t> m_smooth;
};

// The client's run: filters the first `seconds` x 250 samples of `leadCount`
// leads of `buffer` (12 x 15000, lead after lead) in mode 1 and writes the
// first 1250 filtered samples of each lead back.
void FilterPrintLeads(int leadCount, std::span<std::int16_t> buffer, IComplexDetector* detector = nullptr,
                      int seconds = 5);

}  // namespace talvesk::trace
