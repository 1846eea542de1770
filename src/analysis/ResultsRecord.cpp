/*
 * Moves measurement results between the work area, a record value and a fixed block of bytes.
 * Serializing and parsing walk the same offsets with the same loops, so a change to one has to be
 * made in the other. The current results are copied out and back whole, while the comparison
 * reference TP takes over a smaller part of them. The cycle tables are written by two separate
 * functions with the same byte order.
 */
#include "analysis/ResultsRecord.h"

#include <bit>
#include <cstring>

namespace talvesk::analysis {

namespace {

// Shifting the value keeps the order little-endian on every host: 2824 (0x0B08) becomes 08 0B 00
// 00.
void put32(ResultsBytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}
// The unsigned copy keeps the bit pattern of a negative value, so -2 is written as FE FF and get16
// reads it back as -2.
void put16(ResultsBytes& b, std::size_t at, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  b[at] = static_cast<std::uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(u >> 8);
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(k)]) << (8 * k);
  return v;
}
std::int16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

}  // namespace

ResultsBytes serializeResults(const ResultsRecord& r) {
  ResultsBytes b{};
  put32(b, 0, static_cast<std::uint32_t>(r.StudyNumber));
  // A row is 46 floats of 4 bytes, hence the step of 184. The last one (j = 12, i = 46) starts at
  // 2392 and ends at 2396, where the flags begin.
  for (int j = 0; j <= kLeads; ++j)
    for (int i = 1; i <= 46; ++i)
      put32(b, kResultsTcOffset + 184 * static_cast<std::size_t>(j) + 4 * static_cast<std::size_t>(i - 1),
            std::bit_cast<std::uint32_t>(r.TC(j, i)));
  for (int n = 1; n <= kLeads; ++n)
    for (int i = 1; i <= 15; ++i)
      put16(b, kResultsFlagsOffset + 30 * static_cast<std::size_t>(n - 1) + 2 * static_cast<std::size_t>(i - 1),
            r.LeadComplexFlags(n, i));
  for (int k = 1; k <= 34; ++k) put16(b, kResultsCodesOffset + 2 * static_cast<std::size_t>(k - 1), r.SummaryCodes[k]);
  return b;
}

std::optional<ResultsRecord> parseResults(std::span<const std::uint8_t> b) {
  // This test guards every read below, since get32 and get16 check no bounds.
  if (b.size() != kResultsRecordSize) return std::nullopt;
  ResultsRecord r;
  r.StudyNumber = static_cast<std::int32_t>(get32(b, 0));
  for (int j = 0; j <= kLeads; ++j)
    for (int i = 1; i <= 46; ++i)
      r.TC(j, i) = std::bit_cast<float>(
          get32(b, kResultsTcOffset + 184 * static_cast<std::size_t>(j) + 4 * static_cast<std::size_t>(i - 1)));
  for (int n = 1; n <= kLeads; ++n)
    for (int i = 1; i <= 15; ++i)
      r.LeadComplexFlags(n, i) =
          get16(b, kResultsFlagsOffset + 30 * static_cast<std::size_t>(n - 1) + 2 * static_cast<std::size_t>(i - 1));
  for (int k = 1; k <= 34; ++k) r.SummaryCodes[k] = get16(b, kResultsCodesOffset + 2 * static_cast<std::size_t>(k - 1));
  return r;
}

ResultsRecord currentResults(const WorkArea& wa) {
  ResultsRecord r;
  r.StudyNumber = wa.ResultStudyNumber;
  r.TC = wa.TC;
  r.LeadComplexFlags = wa.LeadComplexFlags;
  r.SummaryCodes = wa.SummaryCodes;
  return r;
}

void setCurrentResults(WorkArea& wa, const ResultsRecord& r) {
  wa.ResultStudyNumber = r.StudyNumber;
  wa.TC = r.TC;
  wa.LeadComplexFlags = r.LeadComplexFlags;
  wa.SummaryCodes = r.SummaryCodes;
}

void KeepComparisonResults(WorkArea& wa, std::int32_t currentStudyNumber) {
  // Columns 40 to 46 of TP, and its summary code 34 further down, keep the values they had.
  for (int j = 0; j <= kLeads; ++j)
    for (int i = 1; i <= 39; ++i) wa.TP.TC(j, i) = wa.TC(j, i);
  wa.TP.LeadComplexFlags = wa.LeadComplexFlags;
  for (int k = 1; k <= 33; ++k) wa.TP.SummaryCodes[k] = wa.SummaryCodes[k];
  wa.TP.StudyNumber = currentStudyNumber;
}

namespace {
void putCycleWord(std::uint8_t* p, std::int16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}
}  // namespace

std::array<std::uint8_t, kX6Bytes> x6Bytes(const WorkArea& wa) {
  std::array<std::uint8_t, kX6Bytes> out{};
  std::size_t at = 0;
  for (int c = 1; c <= 2; ++c)
    for (int i = 1; i <= kMaxCycles; ++i, at += 2) putCycleWord(&out[at], wa.X6(c, i));
  return out;
}

std::array<std::uint8_t, kRRBytes> rrBytes(const WorkArea& wa) {
  std::array<std::uint8_t, kRRBytes> out{};
  std::size_t at = 0;
  // RR starts at index 0, the interval before the first cycle, so each column has 241 values and
  // the table 2 * 241 * 2 = 964 bytes.
  for (int c = 1; c <= 2; ++c)
    for (int i = 0; i <= kMaxCycles; ++i, at += 2) putCycleWord(&out[at], wa.RR(c, i));
  return out;
}

}  // namespace talvesk::analysis
