#include "analysis/RecordLoading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Rows: the thirteen presets; columns: channel counts 1..12.
constexpr std::int16_t kIntPresets[11][12] = {
    {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3},          // MorphVoteLimit
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},          // Preset2
    {0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2},          // SparePositions
    {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3},          // ExclusionLimit
    {1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4},          // Preset5
    {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6},          // AnchorLeads
    {1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10},         // Preset7
    {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11},        // Preset8
    {4, 4, 5, 7, 8, 10, 12, 13, 15, 17, 18, 20},   // Preset11
    {5, 5, 6, 8, 10, 13, 15, 17, 19, 21, 23, 25},  // Preset12
    {6, 6, 9, 12, 15, 18, 21, 23, 26, 29, 33, 35}, // Preset13
};
constexpr float kPreset9[12] = {0.7f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f};
constexpr float kPreset10[12] = {0.1f, 0.2f, 0.3f, 0.5f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

constexpr const char* kLeadNameTable[kLeads] = {"I", "II", "III", "AVR", "AVL", "AVF",
                                                "V1", "V2", "V3", "V4", "V5", "V6"};

bool isPacedHeader(const RecordHeaderBlock& h) {
  return headerWord(h, header::DiagnosCode1) == kPacingDiagnosisCode ||
         headerWord(h, header::DiagnosCode2) == kPacingDiagnosisCode;
}

}  // namespace

DetectionPresetBlock detectionPresetsFor(int channelCount) {
  DetectionPresetBlock p;
  if (channelCount < 1 || channelCount > 12) return p;
  const int c = channelCount - 1;
  p.MorphVoteLimit = kIntPresets[0][c];
  p.Preset2 = kIntPresets[1][c];
  p.SparePositions = kIntPresets[2][c];
  p.ExclusionLimit = kIntPresets[3][c];
  p.Preset5 = kIntPresets[4][c];
  p.AnchorLeads = kIntPresets[5][c];
  p.Preset7 = kIntPresets[6][c];
  p.Preset8 = kIntPresets[7][c];
  p.Preset9 = kPreset9[c];
  p.Preset10 = kPreset10[c];
  p.Preset11 = kIntPresets[8][c];
  p.Preset12 = kIntPresets[9][c];
  p.Preset13 = kIntPresets[10][c];
  return p;
}

void SetLeadOrder(WorkArea& wa) {
  if (wa.RecordKind == 0) {
    for (int k = 1; k <= kLeads; ++k) wa.LeadOrder[k] = static_cast<std::int16_t>(k);
    if (wa.ChannelCount == 6) {
      for (int k = 4; k <= 6; ++k) {
        wa.LeadOrder[k] = static_cast<std::int16_t>(k + 3);
        wa.LeadOrder[k + 3] = static_cast<std::int16_t>(k);
      }
    }
  }
  const bool channelsValid = wa.ChannelCount >= 1 && wa.ChannelCount <= kLeads;
  if (wa.ChannelCount == 6 && wa.LeadOrder[7] > 0) {
    wa.ColumnCount = 2;
    wa.LeadCount = 12;
  } else {
    wa.ColumnCount = 1;
    // A channel count outside 1..12 gives no analysable lead at all.
    wa.LeadCount = channelsValid ? wa.ChannelCount : 0;
  }
  // Every position needs a lead of its own: the stages index their per-lead
  // tables through this order, and a lead named twice leaves another lead's
  // rows (lead 0 among them) unset.
  bool leadsValid = channelsValid;
  std::array<bool, kLeads + 1> seen{};
  for (int k = 1; k <= wa.LeadCount; ++k) {
    const int lead = wa.LeadOrder[k];
    if (lead < 1 || lead > kLeads || seen[static_cast<std::size_t>(lead)]) {
      leadsValid = false;
      break;
    }
    seen[static_cast<std::size_t>(lead)] = true;
  }
  wa.LeadLayoutValid = leadsValid ? 1 : 0;
  wa.LeadCountCopy = wa.LeadCount;
  for (int k = 1; k <= kLeads; ++k) wa.LeadNames[k] = kLeadNameTable[k - 1];
}

void SetDetectionPresets(WorkArea& wa) {
  wa.CallerContext = 1;
  wa.AnalysisFailed = 0;
  wa.ConclusionSwitch = 0;
  wa.StageTraceLevels.fill(0);
  wa.RuleTraceSwitch = 0;
  wa.TraceStudyNumber = wa.AnalysedStudyNumber;

  if (headerWord(wa.RecordHeader, header::DaysAfterInfarct) > 90) setHeaderWord(wa.RecordHeader, header::DaysAfterInfarct, 0);
  const auto constitution = headerWord(wa.RecordHeader, header::Constitution);
  if (constitution < 0 || constitution > 2) setHeaderWord(wa.RecordHeader, header::Constitution, 0);

  // An invalid channel count gets no presets rather than the previous record's;
  // the driver refuses such a record.
  wa.DetectionPresets = detectionPresetsFor(wa.ChannelCount);

  if (wa.AnalysisSampleCount > kMaxSamples) wa.AnalysisSampleCount = kMaxSamples;
  wa.SampleBufLen = static_cast<std::int16_t>(wa.AnalysisSampleCount <= 2500 ? 2500 : wa.AnalysisSampleCount);
  wa.SampleBufEnd = static_cast<std::int16_t>(wa.SampleBufLen + 200);
  wa.WindowCount = static_cast<float>(wa.AnalysisSampleCount / 2500.0);

  if (isPacedHeader(wa.RecordHeader) || wa.PacedMode > 0) {
    wa.PacedMode = 1;
    wa.PacingWindow.fill(0);
  }
}

void LoadAnalysisRecord(WorkArea& wa, AnalysisRecord& record, bool prepare, bool isComparison,
                        const AnalysisStages& stages) {
  wa.RecordHeader = record.Header;
  wa.RecordLeadList = record.LeadList;
  const std::size_t n = std::min<std::size_t>(record.MainSamples.size(), SampleTable::count);
  std::copy_n(record.MainSamples.begin(), n, wa.EcgSamples.data());
  std::fill(wa.EcgSamples.data() + n, wa.EcgSamples.data() + SampleTable::count, std::int16_t{0});

  if (isComparison) {
    wa.ComparisonNumber = record.PacientNum;
    wa.ComparisonDate = record.InputDate;
  }
  wa.ChannelCount = static_cast<std::uint8_t>(record.LeadList[0] & 0xFF);

  std::int64_t samples = record.RecordSeconds > 0 ? std::int64_t{record.RecordSeconds} * kSamplesPerSecond : 0;
  if (samples == 0) {
    const auto device = record.LeadList[15];
    samples = device == 2 ? 1300 : (device == 3 ? 1250 : 2500);
  }
  wa.AnalysisSampleCount = static_cast<std::int32_t>(std::min<std::int64_t>(samples, 1'000'000));

  // Everything that depends on the record is taken from this record alone, so
  // nothing of the previously loaded one carries over.
  wa.RecordKind = record.RecordKind;
  if (wa.RecordKind != 0)
    for (int k = 1; k <= kLeads; ++k) wa.LeadOrder[k] = record.LeadOrder[static_cast<std::size_t>(k - 1)];
  wa.PatientAge = record.PatientAge;
  wa.ApmRecord = record.ApmRecord;
  wa.PaceClass = record.PaceClass;
  wa.AnalysedStudyNumber = record.PacientNum;
  // Test recordings of a verification run are measured as ordinary records:
  // their referral codes (the pacing code in particular) are dropped before the
  // presets and the preparation see them.
  if (wa.VerificationMode == 1) {
    setHeaderWord(wa.RecordHeader, header::DiagnosCode1, 0);
    setHeaderWord(wa.RecordHeader, header::DiagnosCode2, 0);
  }
  wa.PacedMode = isPacedHeader(wa.RecordHeader) ? 1 : 0;

  SetLeadOrder(wa);
  SetDetectionPresets(wa);

  if (prepare && wa.LeadLayoutValid && stages.PrepareColumnSignals)
    for (int column = 1; column <= wa.ColumnCount; ++column) stages.PrepareColumnSignals(wa, column);

  record.WorkSamples.assign(wa.EcgSamples.data(), wa.EcgSamples.data() + SampleTable::count);
}

void AverageLeadSamples4(WorkArea& wa, int count) {
  const int m = std::min<int>(wa.FilterSampleCount, kSampleRows);
  if (m < 5) return;  // nothing between the edges to smooth
  count = std::clamp(count, 0, kLeads);
  const bool paced = isPacedHeader(wa.RecordHeader);
  for (int lead = 1; lead <= count; ++lead) {
    auto x = [&](int i) { return static_cast<double>(wa.EcgSamples(lead, i)); };
    for (int i = 3; i <= m - 2; ++i)
      wa.LeadWorkA[i] = roundToSmallInt((x(i - 2) + x(i - 1) + x(i) + x(i + 1)) * 0.25);
    wa.LeadWorkA[1] = wa.LeadWorkA[2] = wa.LeadWorkA[3];
    wa.LeadWorkA[m - 1] = wa.LeadWorkA[m] = wa.LeadWorkA[m - 2];

    if (!paced) {
      std::copy_n(wa.LeadWorkA.at(1), m, wa.EcgSamples.at(lead, 1));
      continue;
    }
    std::copy_n(wa.EcgSamples.at(lead, 1), m, wa.EcgSamplesRaw.at(lead, 1));
    std::copy_n(wa.LeadWorkA.at(1), m, wa.EcgSamples.at(lead, 1));

    // Period-4 interference: 7 blocks of 4 phase residuals raw - smoothed, a
    // trimmed mean per phase, refreshed block by block as the output position
    // follows the fill position at a distance of about 10 samples.
    int table[8][5] = {};  // [block 1..7][phase 1..4]
    int estimate[5] = {};
    auto residual = [&](int i) { return wa.EcgSamplesRaw(lead, i) - wa.LeadWorkA[i]; };
    int i = 3;
    for (int b = 1; b <= 7; ++b)
      for (int p = 1; p <= 4; ++p) table[b][p] = residual(i++);
    auto recompute = [&] {
      for (int p = 1; p <= 4; ++p) {
        int sum = 0;
        for (int b = 1; b <= 7; ++b) sum += table[b][p];
        const long mean = roundHalfEven(sum / 7.0);
        bool dropped[8] = {};
        for (int drop = 0; drop < 2; ++drop) {
          int far = 0;
          long farDist = -1;
          for (int b = 1; b <= 7; ++b) {
            if (dropped[b]) continue;
            const long dist = std::labs(table[b][p] - mean);
            if (dist >= farDist) {  // a later block wins a tie
              farDist = dist;
              far = b;
            }
          }
          dropped[far] = true;
        }
        int kept = 0;
        for (int b = 1; b <= 7; ++b)
          if (!dropped[b]) kept += table[b][p];
        estimate[p] = static_cast<int>(roundHalfEven(kept / 5.0));
      }
    };
    int q = 3, block = 1, phase = 1;
    while (i < m - 2) {
      if (q > i - 10) {
        for (int p = 1; p <= 4 && i < m - 2; ++p) table[block][p] = residual(i++);
        block = block % 7 + 1;
        recompute();
      } else if (q == 3) {
        recompute();
      }
      wa.EcgSamples(lead, q) = clampToSmallInt(long{wa.EcgSamplesRaw(lead, q)} - estimate[phase]);
      ++q;
      phase = phase % 4 + 1;
    }
  }
}

}  // namespace talvesk::analysis
