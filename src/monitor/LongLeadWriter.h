#pragma once
// The monitor's writer of a long-lead recording: each 30-second block of the
// stored leads goes into tqz.dta (200 Hz) or tqzn.dta (250 Hz) as one record
// per lead, in the workstation's record format (core/LongLeadFiles.h). A
// 3-lead recording stores rows 1..3 of the block (the shown leads), a 12-lead
// one rows 1..8 (the measured I, II, V1..V6); lead k of block b is record
// b x L + (k - 1) with L = 3 or 8. At 250 Hz the running value of every
// stored lead goes on from one block of the recording into the next; at
// 200 Hz every block starts from 0, as the workstation's own writer of the
// same file does, so one reader decodes the file whoever wrote it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace talvesk::monitor {

// The block the recording collects: rows 1..12 of kLongBlockRowLength
// samples, row r starting at (r - 1) x kLongBlockRowLength.
inline constexpr int kLongBlockRows = 12;
inline constexpr int kLongBlockRowLength = 7500;

class TLongLeadWriter {
 public:
  // 200 or 250 samples a second (anything but 250 writes the 200 Hz format).
  explicit TLongLeadWriter(int rate) : m_rate(rate) {}

  // Encodes the first 6000 (200 Hz) or 7500 (250 Hz) positions of each stored
  // row whatever `collected` says (the caller zeroes an unfilled tail) and
  // writes them as block `blockNumber` of folder/fileName, which must exist.
  // Block 0 (and at 200 Hz every block) starts the running values at 0. At 250 Hz nothing is written when
  // nothing was collected. 0 on success, else the error number of a failed
  // record (the other records are still written); EINVAL for a negative block
  // or a block too small for the stored rows.
  int WriteBlock(std::span<const std::int16_t> longBlock, const std::filesystem::path& folder,
                 std::string_view fileName, int collected, int blockNumber, int analysisLeadCount);

  // The value a reader rebuilds for the last position written of stored lead k (1-based).
  std::int16_t RunningValue(int lead) const { return m_values[static_cast<std::size_t>(lead - 1)]; }
  static int StoredLeads(int analysisLeadCount) { return analysisLeadCount == 3 ? 3 : 8; }

 private:
  int m_rate;
  std::array<std::int16_t, 8> m_values{};
};

}  // namespace talvesk::monitor
