#pragma once
// The results record of a measurement: a leading Integer, TC, LeadComplexFlags
// and SummaryCodes. It is stored whole with each study (the study column tpr),
// so its byte layout is fixed: 2,824 bytes, little-endian, fields back to back.
//
//   offset  size   content
//   0       4      the leading Integer (study number)
//   4       2392   TC[j, i] as IEEE floats, j = 0..12, i = 1..46: at 4 + 184 j + 4 (i - 1)
//   2396    360    LeadComplexFlags[n, i] as int16, n = 1..12, i = 1..15: at 2396 + 30 (n - 1) + 2 (i - 1)
//   2756    68     SummaryCodes[1..34] as int16

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

constexpr std::size_t kResultsRecordSize = 2824;
constexpr std::size_t kResultsTcOffset = 4;
constexpr std::size_t kResultsFlagsOffset = 2396;
constexpr std::size_t kResultsCodesOffset = 2756;

using ResultsRecord = WorkArea::Reference;
using ResultsBytes = std::array<std::uint8_t, kResultsRecordSize>;

ResultsBytes serializeResults(const ResultsRecord& r);
// nullopt when the block is not exactly 2,824 bytes.
std::optional<ResultsRecord> parseResults(std::span<const std::uint8_t> bytes);

// The current results of the work area (ResultStudyNumber, TC, LeadComplexFlags,
// SummaryCodes) as one record.
ResultsRecord currentResults(const WorkArea& wa);
void setCurrentResults(WorkArea& wa, const ResultsRecord& r);

// After a comparison ECG was measured successfully its results are kept as the
// reference TP: TC columns 1..39 of every row, all of LeadComplexFlags,
// SummaryCodes 1..33, and the current record's study number as the leading Integer.
void KeepComparisonResults(WorkArea& wa, std::int32_t currentStudyNumber);

// The cycle tables stored beside the results (study columns x6 and rr):
// X6[1..2, 1..240] and RR[1..2, 0..240] as int16, column by column.
constexpr std::size_t kX6Bytes = 960;
constexpr std::size_t kRRBytes = 964;
std::array<std::uint8_t, kX6Bytes> x6Bytes(const WorkArea& wa);
std::array<std::uint8_t, kRRBytes> rrBytes(const WorkArea& wa);

}  // namespace talvesk::analysis
