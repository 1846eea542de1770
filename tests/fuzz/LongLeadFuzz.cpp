// The long-lead exchange files tqz.dta (200 samples per second) and tqzn.dta
// (250 per second), whose 4-bit codes the outside filter program decodes.
//
// Input: a byte choosing the file, the predictor a tqzn.dta block starts
// from, then samples (16-bit, little-endian, repeated to fill the block).
// Properties: a reader adding the steps in 16 bits never jumps by more than
// the largest step (no wrap at the rails); inside the step table's range it
// stays within the step error of every sample (one step less than the table
// near a rail).

#include "FuzzSupport.h"
#include "LongLeadDecoder.h"
#include "core/LongLeadFiles.h"

using namespace talvesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool is250 = in.byte() % 2 == 1;
  std::int16_t predictor = is250 ? in.i16() : 0;
  const int start = predictor;
  const std::size_t count = is250 ? longlead::kBlockSamples250 : longlead::kBlockSamples200;
  const auto samples = fuzz::tiledSamples(in.rest(), count);
  std::vector<std::uint8_t> record(is250 ? longlead::kRecordSize250 : longlead::kRecordSize200);
  std::vector<int> decoded;
  if (is250) {
    longlead::EncodeRecord250(samples, predictor,
                              std::span<std::uint8_t, longlead::kRecordSize250>(record.data(), record.size()));
    decoded = test::decodeLongLead250(record, start);
  } else {
    longlead::EncodeRecord200(samples, predictor,
                              std::span<std::uint8_t, longlead::kRecordSize200>(record.data(), record.size()));
    decoded = test::decodeLongLead200(record, start);
  }
  FUZZ_CHECK(decoded.size() == count, "every sample is coded");
  FUZZ_CHECK(decoded.back() == predictor, "the encoder's predictor is the reader's last sample");
  // The largest step, the range of differences the table covers, and the
  // error allowed there (the gap to the next smaller step, taken at a rail).
  const int largest = is250 ? 160 : 70, covered = is250 ? 147 : 79, error = is250 ? 21 : 14;
  int prev = start;
  for (std::size_t i = 0; i < count; ++i) {
    const int d = samples[i] - prev;
    FUZZ_CHECK(std::abs(decoded[i] - prev) <= largest, "sample " + std::to_string(i) + " jumps from " +
                                                           std::to_string(prev) + " to " +
                                                           std::to_string(decoded[i]));
    if (std::abs(d) <= covered)
      FUZZ_CHECK(std::abs(samples[i] - decoded[i]) <= error, "sample " + std::to_string(i) + " is " +
                                                                 std::to_string(samples[i]) + ", read as " +
                                                                 std::to_string(decoded[i]));
    prev = decoded[i];
  }
  return 0;
}
