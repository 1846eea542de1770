// The ECG container's blob (the ECGData column, ten stored leads of the W12
// delta packing) and the packing itself.
//
// Input: a mode byte, the lead count, seconds and rate bytes, then
//  mode 0: a blob, read as the container reads a stored ECG;
//  mode 1: samples (16-bit, little-endian, repeated to fill every lead),
//          packed and read back.
// Properties: both readers (bytes and stream) agree; III and aVL of a 12-lead
// record are derived in 16 bits; every lead, whatever its samples, reads back
// as the packing followed it, never wrapped.

#include <sstream>

#include "FuzzSupport.h"
#include "W12Model.h"
#include "core/W12ECGObj.h"

using namespace talvesk;

namespace {

constexpr std::uint16_t kRates[] = {250, 500, 1, 3};

// Packs the record's own leads again and checks what a reader gets back.
void checkPackedFollowsEveryLead(TW12ECGObj& ecg) {
  ecg.PackPending = true;
  std::vector<std::uint8_t> blob;
  FUZZ_CHECK(ecg.WritePacked(blob) == ecg.StoredLeadCount() * ecg.PackedSize, "the whole record is written");
  TW12ECGObj reader;
  reader.SetECGFormat(ecg.Header.LeadsCount, ecg.Header.LenghtSec, ecg.Header.Frequency);
  FUZZ_CHECK(reader.ReadPacked(blob) == blob.size(), "the written blob reads whole");
  for (std::size_t k = 0; k < ecg.StoredLeadCount(); ++k) {
    const std::size_t lead = w12::LeadOfStoredBuffer(ecg.Header.LeadsCount, k);
    const auto& s = ecg.UnPackedECG[lead];
    const auto expected = test::followedLead(s, test::expectedPackStart(s));
    const auto& got = reader.UnPackedECG[lead];
    for (std::size_t i = 0; i < s.size(); ++i)
      FUZZ_CHECK(got[i] == expected[i], "lead " + std::to_string(lead + 1) + " sample " + std::to_string(i + 1) +
                                            " reads " + std::to_string(got[i]) + ", the packing followed it to " +
                                            std::to_string(expected[i]));
  }
  if (reader.Header.LeadsCount == 12)
    for (std::size_t i = 0; i < reader.UnPackedECG[0].size(); ++i) {
      const auto& u = reader.UnPackedECG;
      FUZZ_CHECK(u[2][i] == static_cast<std::int16_t>(u[1][i] - u[0][i]), "III is II - I");
      FUZZ_CHECK(u[4][i] == static_cast<std::int16_t>(-u[3][i] - u[5][i]), "aVL is -aVR - aVF");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int mode = in.byte() % 2;
  const auto leads = static_cast<std::uint8_t>(in.byte() % 14);  // 0 and 13 are refused
  const auto seconds = static_cast<std::uint16_t>(in.byte() % 5);
  const std::uint16_t rate = kRates[in.byte() % 4];
  const auto rest = in.rest();

  TW12ECGObj ecg;
  const bool accepted = ecg.SetECGFormat(leads, seconds, rate);
  FUZZ_CHECK(accepted == (leads >= 1 && leads <= 12), "the lead count decides the format");
  if (mode == 0) {
    const std::size_t got = ecg.ReadPacked(rest);
    TW12ECGObj fromStream;
    fromStream.SetECGFormat(leads, seconds, rate);
    std::istringstream stream(std::string(rest.begin(), rest.end()));
    FUZZ_CHECK(fromStream.ReadPacked(stream) == got, "both readers take the same bytes");
    FUZZ_CHECK(fromStream.UnPackedECG == ecg.UnPackedECG, "both readers give the same samples");
    if (got == 0) return 0;
    FUZZ_CHECK(got == ecg.StoredLeadCount() * ecg.PackedSize, "a blob is read whole or not at all");
  } else {
    if (!accepted) return 0;
    TUnPackedECG samples = ecg.UnPackedECG;
    const auto all = fuzz::tiledSamples(rest, samples.size() * static_cast<std::size_t>(ecg.SamplesCount));
    for (std::size_t l = 0; l < samples.size(); ++l)
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(l * samples[l].size()), samples[l].size(),
                  samples[l].begin());
    FUZZ_CHECK(ecg.SetUnPackedECG(samples), "samples of the record's shape are taken");
  }
  checkPackedFollowsEveryLead(ecg);
  return 0;
}
