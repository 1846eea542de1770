#include "monitor/LongLeadWriter.h"

#include <cerrno>
#include <string>
#include <vector>

#include "core/LongLeadFiles.h"

namespace talvesk::monitor {

int TLongLeadWriter::WriteBlock(std::span<const std::int16_t> longBlock, const std::filesystem::path& folder,
                                std::string_view fileName, int collected, int blockNumber, int analysisLeadCount) {
  const bool fast = m_rate == 250;
  const int stored = StoredLeads(analysisLeadCount);
  const auto samples = static_cast<std::size_t>(fast ? longlead::kBlockSamples250 : longlead::kBlockSamples200);
  if (blockNumber < 0 || longBlock.size() < static_cast<std::size_t>(stored - 1) * kLongBlockRowLength + samples)
    return EINVAL;
  if (fast && collected == 0) return 0;
  // The 250 Hz file carries each lead's running value from block to block;
  // every block of the 200 Hz file starts from 0, as the workstation's own
  // writer and the outside long-lead program that reads both files have it.
  if (blockNumber == 0 || !fast) m_values.fill(0);

  const std::filesystem::path file = folder / std::filesystem::path(std::string(fileName));
  std::vector<std::uint8_t> record(fast ? longlead::kRecordSize250 : longlead::kRecordSize200);
  int result = 0;
  for (int k = 1; k <= stored; ++k) {
    const auto row = longBlock.subspan(static_cast<std::size_t>(k - 1) * kLongBlockRowLength, samples);
    auto& value = m_values[static_cast<std::size_t>(k - 1)];
    if (fast)
      longlead::EncodeRecord250(row, value, std::span<std::uint8_t, longlead::kRecordSize250>(record));
    else
      longlead::EncodeRecord200(row, value, std::span<std::uint8_t, longlead::kRecordSize200>(record));
    const std::int64_t r = std::int64_t{blockNumber} * stored + (k - 1);
    if (const int err = longlead::WriteRecord(file, r, record)) result = err;
  }
  return result;
}

}  // namespace talvesk::monitor
