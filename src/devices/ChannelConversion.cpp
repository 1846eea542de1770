/*
 * Turns the eight raw channels of a downloaded recording into a twelve-lead image.
 * ConvertFirstFamily and ConvertSecondFamily hide their buffer layouts behind an accessor
 * x(channel, sample) and share convert, which averages sample pairs, derives the leads, applies
 * the gain, pads short input and filters spikes if the family asks for it. LoadConverted then puts
 * a finished image into a patient record.
 */
#include "devices/ChannelConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "database/store/RecordPacking.h"

namespace talvesk::devices {
namespace {

struct Family {
  double gain;
  bool chestReferred;  // Vk − (I + II)/3, else the channel alone
  std::int16_t mode;
  bool spikeFilter;
};

constexpr int kSpikeLimit = 800;

RecordImageArea convert(const std::function<std::int16_t(int, int)>& x, int cIn, const Family& f) {
  RecordImageArea image;
  const int n = std::min(cIn, kConvertedSamples);
  const double g = f.gain;
  for (int j = 0; j < n; ++j) {
    int c[8];
    for (int k = 0; k < 8; ++k) c[k] = (int{x(k, 2 * j)} + int{x(k, 2 * j + 1)}) / 2;  // truncates toward zero
    const double limbMean = (c[0] + c[1]) / 3.0;
    const std::int16_t leads[12] = {roundSample(c[0] * g),
                                    roundSample(c[1] * g),
                                    roundSample((c[1] - c[0]) * g),
                                    roundSample((-(c[0] + c[1]) / 2.0) * g),
                                    roundSample((c[0] - c[1] / 2.0) * g),
                                    roundSample((c[1] - c[0] / 2.0) * g),
                                    roundSample((c[2] - (f.chestReferred ? limbMean : 0.0)) * g),
                                    roundSample((c[3] - (f.chestReferred ? limbMean : 0.0)) * g),
                                    roundSample((c[4] - (f.chestReferred ? limbMean : 0.0)) * g),
                                    roundSample((c[5] - (f.chestReferred ? limbMean : 0.0)) * g),
                                    roundSample((c[6] - (f.chestReferred ? limbMean : 0.0)) * g),
                                    roundSample((c[7] - (f.chestReferred ? limbMean : 0.0)) * g)};
    for (int l = 0; l < 12; ++l) image.WorkSamplesCopy.lead(l + 1)[static_cast<std::size_t>(j)] = leads[l];
  }
  image.SourceDevice = f.mode;
  // Lead codes stay 0; the lead count is 12.
  image.Extra[RecordImageArea::kLeadCountInExtra] = 12;
  // A short recording goes on to 10 s with its own last sample, not with a
  // sample from further in that would make a step and a false flat line.
  if (n > 0 && n < kConvertedSamples)
    for (int l = 1; l <= 12; ++l) {
      auto lead = image.WorkSamplesCopy.lead(l);
      std::fill(lead.begin() + n, lead.begin() + kConvertedSamples, lead[static_cast<std::size_t>(n - 1)]);
    }
  if (f.spikeFilter)
    for (int l = 1; l <= 12; ++l) {
      auto lead = image.WorkSamplesCopy.lead(l);
      // Works in place and after the padding, so a run of spikes takes the last value before it:
      // 100, 900, 950, 120 becomes 100, 100, 100, 120. Sample 0 has no predecessor and is not
      // tested.
      for (std::size_t k = 1; k < kConvertedSamples; ++k)
        if (std::abs(int{lead[k]}) > kSpikeLimit) lead[k] = lead[k - 1];
    }
  return image;
}

}  // namespace

std::int16_t roundSample(double v) {
  // Halves go to the even neighbour in the default rounding mode, 2.5 to 2 and 3.5 to 4. The clamp
  // comes before the cast, since a double outside the 16-bit range has no defined conversion:
  // 40000 becomes 32767.
  const double r = std::nearbyint(v);
  return static_cast<std::int16_t>(std::clamp(r, double{std::numeric_limits<std::int16_t>::min()},
                                              double{std::numeric_limits<std::int16_t>::max()}));
}

RecordImageArea ConvertFirstFamily(std::span<const std::int16_t> buffer, std::uint32_t m, std::uint16_t cIn) {
  // Never read past a channel or the buffer, whatever the caller computed.
  const std::size_t channels = std::min<std::size_t>(m, buffer.size() / 8);
  const int pairs = static_cast<int>(std::min<std::size_t>(cIn, channels / 2));
  // Channels lie one after another, m samples apart, unlike the interleaved frames of the second
  // family.
  auto x = [&](int k, int i) { return buffer[static_cast<std::size_t>(k) * m + static_cast<std::size_t>(i)]; };
  return convert(x, pairs, {kGainLow, true, 2, false});
}

RecordImageArea ConvertSecondFamily(std::span<const std::int16_t> frames, std::uint16_t cIn, std::int16_t model) {
  const int pairs = static_cast<int>(std::min<std::size_t>(cIn, frames.size() / 16));
  auto x = [&](int k, int i) { return frames[8 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)]; };
  const bool family06 = model == 1 || model == 3;
  // Chosen by the count the caller passed, not by the limited pairs: 1,300 gives 2, 1,301 gives 1.
  const std::int16_t mode = cIn <= 1300 ? 2 : 1;
  return convert(x, pairs, {family06 ? kGainLow : kGainHigh, family06, mode, true});
}

bool LoadConverted(TPacientInfo& target, const RecordImageArea& image, std::string* error) {
  // The image leaves its lead codes at 0, so the record's list is filled here; it stays filled
  // even when the load returns false.
  for (int k = 1; k <= kRecordLeads; ++k) target.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
  return store::LoadRecordImage(target, image.serialize(), error);
}

}  // namespace talvesk::devices
