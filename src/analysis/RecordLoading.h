#pragma once
// Loading a record into the work area, its lead layout and detection presets,
// and the 4-point smoothing of display excerpts.

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/Stages.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// What the measurement needs of one recorded study. The patient record fills it
// (its header copy, lead list, samples and the study's numbers); the analysis
// does not depend on the patient record class.
struct AnalysisRecord {
  RecordHeaderBlock Header{};  // the record's 616-byte header (HeaderCopy)
  // Word 0: number of recorded leads (its low byte is the channel count);
  // words 1..14: lead numbers in recording order; word 15: source-device code.
  std::array<std::int16_t, 16> LeadList{};
  // Samples of leads 1..12 (I, II, III, aVR, aVL, aVF, V1..V6), 15,200 per lead,
  // lead after lead; sample(lead, i) gives sample i (1-based) of a lead.
  std::vector<std::int16_t> MainSamples = std::vector<std::int16_t>(kLeads * kSampleRows, 0);
  // The prepared samples, written back by LoadAnalysisRecord in the same layout
  // (the record's working samples and their copy are set from it).
  std::vector<std::int16_t> WorkSamples;
  std::int32_t PacientNum = 0;
  double InputDate = 0;        // days since 1899-12-30
  std::int32_t RecordSeconds = 0;
  // Set by the caller for the record: the kind (0 an ordinary ECG) and, for
  // another kind, the lead of each processing position (0 = none).
  std::uint8_t RecordKind = 0;
  std::array<std::int16_t, kLeads> LeadOrder{};
  std::int16_t PatientAge = 0;             // input year minus birth year
  std::uint8_t ApmRecord = 0, PaceClass = 0;  // from the study's apmflag

  std::int16_t& sample(int lead, int i) { return MainSamples.at(index(lead, i)); }
  std::int16_t sample(int lead, int i) const { return MainSamples.at(index(lead, i)); }
  static std::size_t index(int lead, int i) {
    return static_cast<std::size_t>(lead - 1) * kSampleRows + static_cast<std::size_t>(i - 1);
  }
};

// Copies the record into the work area, sets its layout and presets, prepares
// the signals of every column when `prepare` is set, and writes the samples
// back into record.WorkSamples. `isComparison` marks the comparison record,
// whose number and date are kept as ComparisonNumber and ComparisonDate.
// The record's paced flag, kind and lead order are taken from this record
// alone; in verification mode its referral diagnosis codes are cleared first.
void LoadAnalysisRecord(WorkArea& wa, AnalysisRecord& record, bool prepare, bool isComparison,
                        const AnalysisStages& stages = defaultStages());

// Lead numbers per processing position and the columns; needs ChannelCount and
// RecordKind. The layout is valid when the channel count lies in 1..12 and
// every position names a different lead of 1..12.
void SetLeadOrder(WorkArea& wa);
// Resets the switches, checks two header words, sets the presets for the
// channel count and the sizes derived from AnalysisSampleCount, and the paced mode.
void SetDetectionPresets(WorkArea& wa);
// The preset block for a channel count of 1..12 (all zero otherwise).
DetectionPresetBlock detectionPresetsFor(int channelCount);

// 4-point moving average of leads 1..count over FilterSampleCount samples;
// for a paced record the inner part is the raw lead minus a period-4
// interference estimate instead.
void AverageLeadSamples4(WorkArea& wa, int count);

}  // namespace talvesk::analysis
