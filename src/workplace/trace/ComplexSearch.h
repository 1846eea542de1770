#pragma once
// The display filter's complex detector. FindComplexes walks one lead looking
// for steep descents, delineates a complex around each (onset, peak, trough,
// end) and decides by fixed shape rules whether a candidate is a new complex,
// a better replacement of the one before, or nothing. DetectComplexes runs it
// over every lead of a lead group (an amplitude pass for the lead's typical
// size, then the main pass), ranks the leads, merges the complexes of the two
// best leads into beats confirmed by the votes of the others, and gives every
// lead of a multi-lead group one complex per beat: complexes of no beat are
// dropped and a missing one is searched again in a window around the beat.
//
// Positions are indices into Signal: Signal[j] is sample j - 1 of the lead, so
// a position is the 1-based sample number. Positions are 32-bit (the filter
// takes records longer than a 16-bit position reaches). No Qt.

#include <array>
#include <cstdint>
#include <vector>

#include "tracedraw/Filterer.h"

namespace talvesk::trace {

class ComplexSearch final : public IComplexDetector {
 public:
  static constexpr int kLeads = Filterer::kLeads;
  static constexpr int kMaxComplexes = Filterer::kMaxComplexes;
  static constexpr int kMaxBeats = 1200;
  static constexpr int kMatchTolerance = 40;

  enum Kind : int { kMainPass = 0, kAmplitudePass = 1, kRedetection = 2 };

  // The complex table of one lead; complex k at index k (1..1200), index 0 unused.
  struct LeadComplexes {
    std::array<std::int32_t, kMaxComplexes + 1> Onset{}, Peak{}, Trough{}, End{};
    std::array<std::int32_t, kMaxComplexes + 1> RiseAmp{}, Amplitude{}, FallAmp{}, Width{}, BeatNo{};
    void clear(int k) { Onset[k] = Peak[k] = Trough[k] = End[k] = RiseAmp[k] = Amplitude[k] = FallAmp[k] = Width[k] = BeatNo[k] = 0; }
  };

  ComplexSearch();

  void DetectComplexes(Filterer& f, int group) override;

  // One pass over the lead Lead whose samples are in Signal (Signal[0] the
  // search limit). Kinds 0 and 1 start at position 20 with an empty table; a
  // re-detection (kind 2) starts at `from` and writes every accepted
  // candidate into RedetectSlot, leaving ComplexCount as it is.
  void FindComplexes(int kind, int from = 20);
  // Signal[1..SignalLength] := the first seconds x rate samples of `samples`, 0 beyond.
  void LoadSignal(const std::vector<std::int16_t>& samples, int signalLength, int sampleLimit);

  // ---- state (read and written by the tests) ----
  std::vector<std::int32_t> Signal;  // [0] the search limit
  int Lead = 1;                      // the lead being searched
  int GroupLeads = 1;                // leads of the group being detected
  std::int32_t MeanInterval = 0;     // single-lead groups: the mean regular beat interval
  std::int32_t RedetectBeat = 0;     // re-detection: the beat position T
  int RedetectSlot = 0;              // re-detection: the complex to fill

  std::array<LeadComplexes, kLeads + 1> Complexes;  // leads 1..12
  std::array<std::int32_t, kMaxComplexes + 1> Swing{};  // of the lead being searched
  std::array<std::int32_t, kLeads + 1> ComplexCount{}, SecondAmp{}, RefAmplitude{}, RiseRef{}, FallRef{};
  std::array<std::array<std::int32_t, kLeads + 1>, 4> LeadRank{};  // [group][place]
  std::array<std::int32_t, kMaxBeats + 1> GroupBeats{};
  std::array<std::int32_t, 4> GroupBeatCount{};
  int ReferenceA = 0, ReferenceB = 0;  // the two reference leads of the last group

 private:
  struct Candidate;
  std::int32_t s(long long j) const;
  double curvature(int j) const;
  int fallStep(int j) const;
  int riseStep(int j) const;
  bool delineate(Candidate& c, int trigger, int guard, int count, bool prevExists) const;
  void shapeMeasures(Candidate& c, int kind, int count, bool prevExists, bool& rejected) const;
  int decide(Candidate& c, int kind, int count, bool prevExists, int& resume, int prevScan) const;

  void amplitudePass(const Filterer& f, int L);
  void rhythmTest(int L);
  void rankLeads(const std::vector<int>& leads, int g);
  bool chooseReferenceLeads(int g, int groupLeads);
  void mergeBeats(const Filterer& f, const std::vector<int>& leads, int g);
  void completeBeats(const Filterer& f, const std::vector<int>& leads, int g);
  void insertComplex(int L, int at);
  void eraseComplex(int L, int at);
  int referencePoint(int L, int k) const;
  int votingPoint(int L, int k) const;
  int matchingComplex(int u, int T, int next, bool lastOfSource) const;

  std::array<std::int32_t, kMaxBeats + 1> m_gap{};
  std::int32_t m_meanGap = 0;
};

}  // namespace talvesk::trace
