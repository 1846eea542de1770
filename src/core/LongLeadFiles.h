#pragma once
// The files through which a long-lead recording goes to the outside long-lead
// filter program and its QRS list comes back. The samples travel in a compact
// format of 4 bits per sample with an adaptive step, in blocks of 30 seconds:
//
//  tqz.dta  (200 samples/s): records of 3750 bytes = 750 groups of 5 bytes for
//           8 samples. Byte 0 holds the large-step flags (bit 7 for sample 1);
//           bytes 1..4 hold one 4-bit code per sample, high nibble first; a
//           code is bit 3 = negative step, bits 2..0 = step index. Every
//           block's predictor starts at 0.
//  tqzn.dta (250 samples/s): records of 5625 bytes = 1875 groups of 3 bytes
//           for 4 samples. Byte 0 holds the large-step flags in bits 7..4 and
//           the sign flags (set = negative) in bits 3..0, sample 1 highest;
//           bytes 1..2 hold the 4-bit step indices, high nibble first. The
//           predictor of each lead carries on from one block to the next.
//
// Each file is a run of fixed-size records, one per written lead and block:
// the k-th written lead (from 0) of block b is record b * S + k, where S is 8
// for more than 3 channels and the channel count otherwise. The files have no
// header and must already exist; the outside program reads them as written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk {

namespace longlead {

// The sample block handed to the writers: 12 leads of 7500 samples, lead after
// lead (lead k starts at (k - 1) * 7500).
inline constexpr int kLeadStride = 7500;
inline constexpr int kBlockSamples200 = 6000;
inline constexpr int kRecordSize200 = 3750;
inline constexpr int kBlockSamples250 = 7500;
inline constexpr int kRecordSize250 = 5625;

// The leads (1..12) written for a channel count: 1..3 for 3 channels, else
// those of I, II, V1..V6 (1, 2, 7..12) not above the count. Empty for a count
// outside 1..12.
std::vector<int> SelectedLeads(int channelCount);
// Records per block: 8 for more than 3 channels, else the channel count.
int RecordsPerBlock(int channelCount);

// Encodes `samples` (at most one block) into one record, starting from and
// updating `predictor`. `record` is cleared first, so samples beyond the
// given ones stay 0. No step carries the predictor past the 16-bit range (a
// smaller one is taken near the rail), so a reader never wraps.
void EncodeRecord200(std::span<const std::int16_t> samples, std::int16_t& predictor,
                     std::span<std::uint8_t, kRecordSize200> record);
void EncodeRecord250(std::span<const std::int16_t> samples, std::int16_t& predictor,
                     std::span<std::uint8_t, kRecordSize250> record);

// Writes `record` as record number `recordIndex` of the existing file (one
// record size for the whole file); a write past the end extends it. 0 on
// success, else the error number.
int WriteRecord(const std::filesystem::path& file, std::int64_t recordIndex, std::span<const std::uint8_t> record);

}  // namespace longlead

// The predictors of the 250 samples/s file, one per lead, carried from one
// block to the next of the same recording. Writing block 0 resets them.
struct TLongLead250State {
  std::array<std::int16_t, 12> predictor{};
};

// Write block `block` of the selected leads into folder/fileName. `samples` is
// the 12 x 7500 block above; `count` is the samples per lead to write (at most
// 6000 or 7500). The result is 0 on success, else the error number (errno) of
// a failed lead; a lead whose record cannot be written is skipped and the
// others are still written. A channel count outside 1..12, a negative block or
// a sample block too small for the leads gives EINVAL and writes nothing.
int WriteLongLeadFile200(std::span<const std::int16_t> samples, const std::filesystem::path& folder,
                         std::string_view fileName, int count, int block, int channelCount);
int WriteLongLeadFile250(std::span<const std::int16_t> samples, const std::filesystem::path& folder,
                         std::string_view fileName, int count, int block, int channelCount,
                         TLongLead250State& state);

// The QRS list the filter program returns in "fanh.tmp": 56-byte records, kept
// as they are for the work place to interpret.
using TQRSRecord = std::array<std::uint8_t, 56>;
using TArQRS = std::vector<TQRSRecord>;

// Replaces `records` by every whole record of the file. False with the reason
// in `error` when the file cannot be read (then `records` is empty).
bool LoadArQRS(const std::filesystem::path& fileName, TArQRS& records, std::string* error = nullptr);

}  // namespace talvesk
