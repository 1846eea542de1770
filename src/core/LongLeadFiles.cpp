/*
 * Packs 16-bit lead samples into fixed-size records of 4-bit difference codes, writes them into an
 * existing file, and loads QRS lists. Each block write picks the leads to store, encodes them one
 * by one into a shared buffer and puts each record at a position worked out from block and lead
 * order. The encoders follow the value a reader will have rebuilt, not the true sample. One format
 * starts each block from 0; the other carries that value on in the caller's state, so its blocks
 * must be written in order from block 0.
 */
#include "core/LongLeadFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace talvesk {
namespace longlead {
namespace {

// `index` is what gets stored, `large` tells which step table it refers to, and `size` is how far
// the predictor really moves.
struct Step {
  unsigned index;
  bool large;
  int size;
};

// Large steps: the least |d| of each index and the step it gives.
constexpr std::array<int, 8> kLower200 = {9, 12, 16, 22, 30, 40, 52, 66};
constexpr std::array<int, 8> kStep200 = {10, 13, 18, 24, 33, 43, 56, 70};
constexpr std::array<int, 16> kLower250 = {17, 20, 23, 26, 31, 36, 43, 50, 59, 68, 79, 90, 103, 116, 131, 148};
constexpr std::array<int, 16> kStep250 = {18, 21, 24, 28, 33, 39, 46, 54, 63, 73, 84, 96, 109, 123, 139, 160};

// Small steps follow |d| exactly up to `smallMax`, whose step is one less
// (the index has no room for it); above it the large table applies. A large
// step may overshoot |d|; near the 16-bit rail it must not carry the
// predictor past `room`, or a reader adding it in 16 bits would wrap to the
// other rail: the largest step that stays inside is taken instead. |d| never
// exceeds the room, so the small steps always fit.
template <std::size_t N>
Step quantize(int magnitude, int room, int smallMax, const std::array<int, N>& lower,
              const std::array<int, N>& steps) {
  if (magnitude <= smallMax) {
    const int index = std::min(magnitude, smallMax - 1);
    return {static_cast<unsigned>(index), false, index};
  }
  // Only magnitudes above `smallMax` get here, and both tables start at `smallMax` + 1, so the
  // search ends at index 0 at the latest. In the first table 14 stops at 12, index 1, which gives
  // step 13.
  std::size_t i = N - 1;
  while (lower[i] > magnitude) --i;
  // With the predictor at 32755 and the sample at 32767 the room is 12: step 13 is too long, so 10
  // is taken. With room 9 even 10 is too long, and the largest small step, 7, is used.
  while (steps[i] > room) {
    if (i == 0) return {static_cast<unsigned>(smallMax - 1), false, smallMax - 1};
    --i;
  }
  return {static_cast<unsigned>(i), true, steps[i]};
}

// How far the predictor may move towards the sample before it leaves 16 bits.
int roomToRail(std::int16_t predictor, int d) { return d >= 0 ? INT16_MAX - predictor : predictor - INT16_MIN; }

void advance(std::int16_t& predictor, int d, int step) {
  predictor = static_cast<std::int16_t>(d >= 0 ? predictor + step : predictor - step);
}

template <typename Encode>
int writeBlock(std::span<const std::int16_t> samples, const std::filesystem::path& folder, std::string_view fileName,
               int count, int block, int channelCount, int blockSamples, std::size_t recordSize, Encode encode) {
  const std::vector<int> leads = SelectedLeads(channelCount);
  if (leads.empty() || block < 0) return EINVAL;
  // A count out of range is cut, not refused; at 0 the records still go out, filled with zeros.
  count = std::clamp(count, 0, blockSamples);
  // The lead list is ascending, so its last entry reaches furthest into `samples`. That lead needs
  // only `count` samples, not a full stride.
  const std::size_t needed = static_cast<std::size_t>(leads.back() - 1) * kLeadStride + static_cast<std::size_t>(count);
  if (samples.size() < needed) return EINVAL;

  const std::filesystem::path file = folder / std::filesystem::path(std::string(fileName));
  const int perBlock = RecordsPerBlock(channelCount);
  std::vector<std::uint8_t> record(recordSize);
  int result = 0;
  for (std::size_t k = 0; k < leads.size(); ++k) {
    const int lead = leads[k];
    // Samples are found by lead number but records by place in the list: with 12 channels lead 7
    // is third, so in block 3 it goes to record 3 * 8 + 2 = 26.
    encode(lead, samples.subspan(static_cast<std::size_t>(lead - 1) * kLeadStride, static_cast<std::size_t>(count)),
           record);
    // A failed lead is reported even when a later one succeeds.
    if (const int err = WriteRecord(file, std::int64_t{block} * perBlock + static_cast<std::int64_t>(k), record))
      result = err;
  }
  return result;
}

}  // namespace

std::vector<int> SelectedLeads(int channelCount) {
  if (channelCount < 1 || channelCount > 12) return {};
  // The general rule below would leave lead 3 out.
  if (channelCount == 3) return {1, 2, 3};
  std::vector<int> leads;
  for (const int lead : {1, 2, 7, 8, 9, 10, 11, 12})
    if (lead <= channelCount) leads.push_back(lead);
  return leads;
}

int WriteRecord(const std::filesystem::path& file, std::int64_t recordIndex, std::span<const std::uint8_t> record) {
  // The file is not created here: a missing one gives ENOENT.
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = 0;
  std::size_t done = 0;
  // The position follows from the record's own length, so all records of one file must have the
  // same size.
  const off_t base = static_cast<off_t>(recordIndex) * static_cast<off_t>(record.size());
  while (done < record.size()) {
    const ssize_t n = ::pwrite(fd, record.data() + done, record.size() - done, base + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      break;
    }
    // Without progress the loop would never end, so this counts as an I/O error.
    if (n == 0) {
      result = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && result == 0) result = errno;
  return result;
}

// Must not be less than the number of selected leads, or blocks would overlap. It can be more:
// with 7 channels leads 1, 2 and 7 take the first three of 8 places and the rest are not written.
int RecordsPerBlock(int channelCount) { return channelCount > 3 ? 8 : channelCount; }

// Eight samples take five bytes: one of large-step flags, first sample in the top bit, then four
// holding two codes each, the earlier in the upper half. A code is the sign (8) plus a 3-bit
// index. From predictor 0 a first sample of -14 sets flag 0x80 and code 9, so the second byte gets
// 0x90 and the predictor becomes -13.
void EncodeRecord200(std::span<const std::int16_t> samples, std::int16_t& predictor,
                     std::span<std::uint8_t, kRecordSize200> record) {
  // The codes are ORed in and the caller reuses the buffer for the next lead, so old bits must go
  // first. Places past the last sample stay 0, which means a step of 0.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  const std::size_t n = std::min<std::size_t>(samples.size(), kBlockSamples200);
  for (std::size_t j = 0; j < n; ++j) {
    // Measured from the rebuilt value, so a rounding error is made up by later steps instead of
    // adding up: samples 14, 14 from 0 give steps 13 and 1.
    const int d = int{samples[j]} - int{predictor};
    const Step q = quantize(d < 0 ? -d : d, roomToRail(predictor, d), 8, kLower200, kStep200);
    advance(predictor, d, q.size);
    std::uint8_t* group = record.data() + (j / 8) * 5;
    const unsigned s = j % 8;
    if (q.large) group[0] |= static_cast<std::uint8_t>(0x80u >> s);
    const unsigned code = q.index | (d < 0 ? 8u : 0u);
    group[1 + s / 2] |= static_cast<std::uint8_t>(s % 2 == 0 ? code << 4 : code);
  }
}

// Four samples take three bytes: large-step flags in the upper half of the first, signs in its
// lower half, then two indexes per byte. Keeping signs apart leaves all four bits for an index of
// 0 to 15. A first sample of -21 from 0 gives 0x88 and index 1, so the second byte gets 0x10.
void EncodeRecord250(std::span<const std::int16_t> samples, std::int16_t& predictor,
                     std::span<std::uint8_t, kRecordSize250> record) {
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  const std::size_t n = std::min<std::size_t>(samples.size(), kBlockSamples250);
  for (std::size_t j = 0; j < n; ++j) {
    const int d = int{samples[j]} - int{predictor};
    const Step q = quantize(d < 0 ? -d : d, roomToRail(predictor, d), 16, kLower250, kStep250);
    advance(predictor, d, q.size);
    std::uint8_t* group = record.data() + (j / 4) * 3;
    const unsigned s = j % 4;
    if (q.large) group[0] |= static_cast<std::uint8_t>(0x80u >> s);
    if (d < 0) group[0] |= static_cast<std::uint8_t>(0x08u >> s);
    group[1 + s / 2] |= static_cast<std::uint8_t>(s % 2 == 0 ? q.index << 4 : q.index);
  }
}

}  // namespace longlead

int WriteLongLeadFile200(std::span<const std::int16_t> samples, const std::filesystem::path& folder,
                         std::string_view fileName, int count, int block, int channelCount) {
  using namespace longlead;
  return writeBlock(samples, folder, fileName, count, block, channelCount, kBlockSamples200, kRecordSize200,
                    [](int, std::span<const std::int16_t> lead, std::vector<std::uint8_t>& record) {
                      std::int16_t predictor = 0;  // every block of this file starts from 0
                      EncodeRecord200(lead, predictor, std::span<std::uint8_t, kRecordSize200>(record.data(), kRecordSize200));
                    });
}

int WriteLongLeadFile250(std::span<const std::int16_t> samples, const std::filesystem::path& folder,
                         std::string_view fileName, int count, int block, int channelCount,
                         TLongLead250State& state) {
  using namespace longlead;
  if (block == 0) state.predictor.fill(0);
  return writeBlock(samples, folder, fileName, count, block, channelCount, kBlockSamples250, kRecordSize250,
                    [&state](int lead, std::span<const std::int16_t> leadSamples, std::vector<std::uint8_t>& record) {
                      // The predictor is kept by lead number and moves on during encoding, before
                      // the record is written, so it advances even when that write fails.
                      EncodeRecord250(leadSamples, state.predictor[static_cast<std::size_t>(lead - 1)],
                                      std::span<std::uint8_t, kRecordSize250>(record.data(), kRecordSize250));
                    });
}

// On failure `records` is left empty; `error` may be null and is not touched on success. An empty
// file is a valid, empty list.
bool LoadArQRS(const std::filesystem::path& fileName, TArQRS& records, std::string* error) {
  records.clear();
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) {
    if (error) *error = "Cannot open the QRS list " + fileName.string();
    return false;
  }
  // The stream was opened at its end, so this position is the file size.
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size < 0 || !in) {
    if (error) *error = "Cannot read the QRS list " + fileName.string();
    return false;
  }
  // The division drops a tail shorter than one record.
  records.resize(static_cast<std::size_t>(size) / std::tuple_size_v<TQRSRecord>);
  for (auto& rec : records) {
    in.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    if (!in) {
      records.clear();
      if (error) *error = "Cannot read the QRS list " + fileName.string();
      return false;
    }
  }
  return true;
}

}  // namespace talvesk
