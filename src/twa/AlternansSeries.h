#pragma once
// The alternans analysis of one study without a screen: the leads and the
// usable complexes the work place hands over, cut per lead and per wave into
// series of 128 beat vectors (only 128 usable complexes in a row form a
// series; series do not overlap), each series measured by the wave's analyser
// and the results summed per lead.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "twa/Analysers.h"

namespace talvesk::twa {

inline constexpr int kSeriesBeats = 128;

// One complex: positions are sample numbers of the leads.
struct TQRSParam {
  std::int32_t RefPos = 0;       // key point 6
  std::int32_t TSearchFrom = 0;  // key point 13
  std::int32_t TSearchTo = 0;    // key point 18 (the search ends one sample before it)
  std::uint8_t Excluded = 0;     // nonzero: never used
  std::int32_t PApex = 0;        // key point 4
  std::int32_t QRSApex = 0;      // key point 9..12
  bool operator==(const TQRSParam&) const = default;
};

// Lead samples; only their low 16 bits are used.
using TLeadSamples = std::vector<std::int32_t>;
using TLeads = std::vector<TLeadSamples>;
using TQRSParams = std::vector<TQRSParam>;

// What one study gives the analysis.
struct AlternansInput {
  TLeads leads;
  TQRSParams complexes;
};

// The per-lead sums of one wave.
struct TLeadAlternans {
  std::string LeadName;
  long double ARSum = 0;
  int ARCount = 0;
  long double EARSum = 0;
  int EARCount = 0;  // series whose EAR, RI and S are all valid
  int SPathologyCount = 0;
};
using WaveAlternans = std::vector<TLeadAlternans>;

// The thresholds of [AlternanceAnalisys], kept as double values.
struct AlternansSettings {
  double AR_Threshold = 6;
  double AR_MinPatologyProcentage = 10;
  double EAR_Threshold = 6;
  double RI_Threshold = 24;
  double S_Threshold = 7.3;
  double EAR_MinPatologyProcentage = 10;
  AnalysisThresholds analysis() const { return {AR_Threshold, EAR_Threshold, RI_Threshold, S_Threshold}; }
  bool operator==(const AlternansSettings&) const = default;
};
// Reads the six values; a missing or unreadable one gives its default.
AlternansSettings ReadAlternansSettings(const std::filesystem::path& ecgIni);
// Writes all six in their order; false (and `error`) when the file refuses.
bool WriteAlternansSettings(const std::filesystem::path& ecgIni, const AlternansSettings& s, std::string* error = nullptr);
// "Вернуть пороги по умолчанию": the defaults of the four edited thresholds.
AlternansSettings revertedThresholds(AlternansSettings s);

// "I" .. "aVf" for six leads, these and "V1" .. "V6" otherwise; lead L of the list.
std::vector<std::string> alternansLeadNames(std::size_t leadCount);

// The middle of the first and the last position of the highest value of
// sample h - sample TSearchTo over h = TSearchFrom .. TSearchTo - 1; -1 when
// no position is taken (or the range leaves the lead).
int findTApex(const TLeadSamples& lead, const TQRSParam& c);
// The wave's vector centre of a usable complex in `lead`, -1 when the complex
// is not usable for the wave (also when its vector would leave the lead).
int waveCentre(Wave wave, const TLeadSamples& lead, const TQRSParam& c);

// One wave over all leads; `progress` gets 0 .. 100 as the leads are done.
WaveAlternans processWave(Wave wave, const AlternansInput& in, const AlternansSettings& thresholds,
                          const std::function<void(int percent)>& progress = {});

// The three waves of one run.
struct AlternansRun {
  WaveAlternans T, P, QRS;
};
AlternansRun processAll(const AlternansInput& in, const AlternansSettings& thresholds,
                        const std::function<void(int percent)>& progress = {});

}  // namespace talvesk::twa
