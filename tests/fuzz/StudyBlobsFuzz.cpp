// A stored study's pacemaker spike table (the qrsdata blob of its main ECG
// row) as the study loader parses it and adds it to leads I..III.
//
// Input: a 16-bit sample count of the ECG (taken modulo a little more than
// the lead buffer, so counts past the buffer are tried too), then the blob.
// Properties: every whole 28-byte record is parsed and a shorter tail is not;
// the spikes change nothing outside the first samples of the three leads and
// of the marks (nor past the buffers, which end in guard cells here); every
// mark set is a sample whose lead value changed or a spike whose amplitudes
// cancelled, and lies at offset -1..+1 of a record's position 3..count - 3.

#include <algorithm>
#include <array>
#include <vector>

#include "FuzzSupport.h"
#include "archive/StudyLoader.h"

using namespace talvesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kBuffer = kLeadBufferSamples;
  constexpr std::size_t kGuard = 64;
  constexpr std::int16_t kFill = 7;
  fuzz::Input in(data, size);
  const int samples = in.inRange(0, kBuffer + 200);
  const auto blob = in.rest();

  const std::vector<archive::SpikeRecord> spikes = archive::parseSpikeRecords(blob);
  FUZZ_CHECK(spikes.size() == blob.size() / archive::kSpikeRecordSize, "every whole record and only those");

  std::array<std::vector<std::int16_t>, 3> leads;
  for (auto& lead : leads) lead.assign(kBuffer + kGuard, kFill);
  std::vector<std::uint8_t> marks(kBuffer + kGuard, 0);
  archive::addPacemakerSpikes(spikes, samples,
                              {std::span<std::int16_t>(leads[0].data(), kBuffer), std::span<std::int16_t>(leads[1].data(), kBuffer),
                               std::span<std::int16_t>(leads[2].data(), kBuffer)},
                              std::span<std::uint8_t>(marks.data(), kBuffer));

  const std::size_t inside = static_cast<std::size_t>(std::min(samples, kBuffer));
  for (std::size_t i = inside; i < marks.size(); ++i) {
    FUZZ_CHECK(marks[i] == 0, "no mark past the samples: " + std::to_string(i));
    for (const auto& lead : leads) FUZZ_CHECK(lead[i] == kFill, "no sample past the samples: " + std::to_string(i));
  }
  // Where a record may reach: 0-based p - 2 .. p for a position 3 .. inside - 3.
  std::vector<bool> reachable(inside, false);
  for (const archive::SpikeRecord& s : spikes)
    if (s.position > 2 && static_cast<long long>(s.position) + 2 < static_cast<long long>(inside))
      for (int r = 0; r < 3; ++r) reachable[static_cast<std::size_t>(s.position - 2 + r)] = true;
  for (std::size_t i = 0; i < inside; ++i) {
    const bool changed = leads[0][i] != kFill || leads[1][i] != kFill || leads[2][i] != kFill;
    if (changed) FUZZ_CHECK(marks[i] == 1, "a changed sample is marked: " + std::to_string(i));
    if (marks[i] != 0) FUZZ_CHECK(reachable[i], "a mark lies beside a record's position: " + std::to_string(i));
  }
  return 0;
}
