/*
 * Tests a container that keeps a multi-lead ECG both as 16-bit samples and as packed differences.
 * The usual path is SetECGFormat, which sets the shape and the buffers, then SetUnPackedECG and
 * WritePacked, and on a second object of the same format ReadPacked and GetSample. A packed step
 * has one sign bit and one magnitude byte, so a jump beyond 255 is spread over later samples, and
 * a lead normally comes back without its level. Expected values come from generated signals, a
 * reference model and recorded ECGs. GetSample counts leads and samples from 1, the vectors and
 * generators here from 0.
 */
#include "core/W12ECGObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>

#include "RealEcgCsv.h"
#include "TestSupport.h"
#include "W12Model.h"
#include "core/SystemHelpers.h"

namespace talvesk {
namespace {

using Signal = std::function<std::int16_t(int lead, int i)>;  // 0-based lead and sample

// A smooth ECG-like wave per lead with small steps (never clamped).
std::int16_t smoothWave(int lead, int i) {
  // Time in seconds at 250 samples per second, whatever rate the test's format has.
  const double t = i / 250.0;
  // One beat every 0.8 s, or 200 samples, peaking 0.3 s in. Its width (sigma 0.02 s, 5 samples)
  // keeps steps small: the tallest beat, 12 * 90 = 1080 in the last of 12 leads, changes by about
  // 131 per sample, well under 255.
  const double beat = std::exp(-std::pow(std::fmod(t, 0.8) - 0.3, 2) / 0.0008);
  return static_cast<std::int16_t>(40 * lead - 300 + 120 * std::sin(2 * M_PI * 0.3 * t) + (lead + 1) * 90 * beat);
}

// Takes its shape from the object's own buffers, so SetECGFormat must have succeeded before;
// without buffers the result is empty.
TUnPackedECG leadsFrom(const TW12ECGObj& ecg, const Signal& signal) {
  TUnPackedECG leads(ecg.UnPackedECG.size());
  for (std::size_t l = 0; l < leads.size(); ++l) {
    leads[l].resize(ecg.UnPackedECG[l].size());
    for (std::size_t i = 0; i < leads[l].size(); ++i) leads[l][i] = signal(int(l), int(i));
  }
  return leads;
}

// Runs format, fill and write on a fresh object. The checks are EXPECT because ASSERT returns
// without a value and cannot stand in a function that has a result.
std::vector<std::uint8_t> packedBlob(std::uint8_t leads, std::uint16_t seconds, std::uint16_t rate,
                                     const Signal& signal) {
  TW12ECGObj ecg;
  EXPECT_TRUE(ecg.SetECGFormat(leads, seconds, rate));
  EXPECT_TRUE(ecg.SetUnPackedECG(leadsFrom(ecg, signal)));
  std::vector<std::uint8_t> blob;
  ecg.WritePacked(blob);
  return blob;
}

// The state after a refused format or a failed read: the three lead sets and the two counts must
// be gone together, so that no count describes a buffer that no longer exists.
bool hasNoBuffers(const TW12ECGObj& ecg) {
  return ecg.PackedECG.empty() && ecg.UnPackedECG.empty() && ecg.FilteredECG.empty() && ecg.PackedSize == 0 &&
         ecg.SamplesCount == 0;
}

// Every stored lead comes back without its level: sample minus the first one.
Signal shapeOf(Signal s) {
  // Captures the signal by value, because the returned function outlives the argument in the
  // static case table. With kLevel500 sample 0 is 500 and sample 1 is 500 + 1 - 20 = 481, so the
  // shape there is -19.
  return [s](int l, int i) { return static_cast<std::int16_t>(s(l, i) - s(l, 0)); };
}

// ---------------------------------------------------------------------------
// The container's edge cases: format, write, (damaged) blob, read, samples.
struct EdgeCase {
  const char* name;
  std::uint8_t leads;
  std::uint16_t seconds;
  std::uint16_t rate;
  Signal signal;
  int blobDelta;         // bytes added to (negative: cut from) the written blob
  bool formatAccepted;
  // Seconds times the effective rate, or 0 when the format is refused.
  std::int32_t samplesCount;
  // Bytes for one stored lead: a magnitude byte per sample and a sign byte per started group of
  // eight. 2500 samples give 2500 + 313 = 2813.
  std::uint32_t packedSize;
  // Reading is all or nothing: the bytes of all stored leads, or 0.
  std::size_t bytesRead;
  Signal expected;       // sample after reading; empty: no buffers are left
};

// googletest finds this overload when it prints a parameter; without it a failure would show the
// struct as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

const Signal kStep700 = [](int, int i) -> std::int16_t { return i < 10 ? 0 : 700; };
const Signal kStepMinus700 = [](int, int i) -> std::int16_t { return i < 10 ? 0 : -700; };
// Goes 0, 255, 0, -255, 0. Each step is exactly 255, the largest a magnitude byte holds, so the
// lead must come back without any lag.
const Signal kJump255 = [](int, int i) -> std::int16_t { return i == 5 ? 255 : (i == 6 ? 0 : (i == 7 ? -255 : 0)); };
// The largest step is 59 (i % 40 falls by 39 while the other term falls by 20), so nothing is
// clamped and only the level 500 gets lost.
const Signal kLevel500 = [](int, int i) -> std::int16_t { return static_cast<std::int16_t>(500 + (i % 40) - 20 * (i % 3)); };
// A lead whose first sample sits on the negative rail, then a normal signal
// around 0: its samples lie more than 16 bits away from the first one.
const Signal kRailThenWave = [](int l, int i) -> std::int16_t {
  // The added terms cancel the wave's own offset of 40 * lead - 300, which leaves it around -50.
  // Packed from 0, the first sample reads back as -255; the second is -49, only 206 away, so a
  // single step catches up.
  return i == 0 ? std::int16_t{-32768} : static_cast<std::int16_t>(smoothWave(l, i) + 250 - 40 * l);
};
const Signal kTwelve = [](int l, int i) -> std::int16_t {
  // The constant works as a marker: if these two leads were stored or copied, 1234 or a flat line
  // would turn up instead of the derived wave.
  if (l == 2 || l == 4) return 1234;  // III and aVL: not stored, derived on reading
  return smoothWave(l, i);
};
// What a reader sees for kTwelve. By the standard limb lead relations III is II minus I, and aVL
// is minus the sum of aVR and aVF; both are formed from the leads as read, with their levels
// already removed.
const Signal kTwelveRead = [](int l, int i) -> std::int16_t {
  const auto s = shapeOf(kTwelve);
  if (l == 2) return static_cast<std::int16_t>(s(1, i) - s(0, i));
  if (l == 4) return static_cast<std::int16_t>(-s(3, i) - s(5, i));
  return s(l, i);
};

// Twelve leads are stored as ten, hence 10 * 2813 = 28130 bytes, while six leads are all stored.
// The length limit lies at 90000 samples per lead: 180 s at 500 pass, 181 s give 90500 and are
// refused. A nullptr signal makes an empty function, which the test takes as "no buffers left".
// Zero seconds is a valid format that simply holds no samples.
const EdgeCase kEdgeCases[] = {
    {"TwelveLeads10s", 12, 10, 250, kTwelve, 0, true, 2500, 2813, 28130, kTwelveRead},
    {"SixLeadsStoredInChannelOrder", 6, 10, 250, smoothWave, 0, true, 2500, 2813, 6 * 2813, shapeOf(smoothWave)},
    {"FirstSample500LosesTheLevel", 1, 2, 250, kLevel500, 0, true, 500, 563, 563, shapeOf(kLevel500)},
    {"Jump700TakesSteps255_255_190", 1, 1, 250, kStep700, 0, true, 250, 282, 282,
     [](int, int i) -> std::int16_t { return i < 10 ? 0 : (i == 10 ? 255 : (i == 11 ? 510 : 700)); }},
    {"JumpMinus700TakesThreeSteps", 1, 1, 250, kStepMinus700, 0, true, 250, 282, 282,
     [](int, int i) -> std::int16_t { return i < 10 ? 0 : (i == 10 ? -255 : (i == 11 ? -510 : -700)); }},
    {"Jumps255InOneStep", 1, 1, 250, kJump255, 0, true, 250, 282, 282, kJump255},
    {"Rate0Means250", 1, 2, 0, kLevel500, 0, true, 500, 563, 563, shapeOf(kLevel500)},
    {"LeadBeyond16BitsOfItsFirstSampleKeepsItsLevel", 2, 4, 250, kRailThenWave, 0, true, 1000, 1125, 2250,
     [](int l, int i) -> std::int16_t { return i == 0 ? std::int16_t{-255} : kRailThenWave(l, i); }},
    {"PartialLastGroup", 2, 1, 3, kLevel500, 0, true, 3, 4, 8, shapeOf(kLevel500)},
    {"BlobOneByteShort", 12, 10, 250, kTwelve, -1, true, 2500, 2813, 0, nullptr},
    {"LongerBlobExtraBytesIgnored", 12, 10, 250, kTwelve, 7, true, 2500, 2813, 28130, kTwelveRead},
    {"ZeroSeconds", 12, 0, 250, kTwelve, 0, true, 0, 0, 0, [](int, int) -> std::int16_t { return 0; }},
    {"ThirteenLeadsRefused", 13, 10, 250, kTwelve, 0, false, 0, 0, 0, nullptr},
    {"NoLeadsRefused", 0, 10, 250, kTwelve, 0, false, 0, 0, 0, nullptr},
    {"AbsurdLengthRefused", 12, 65535, 65535, kTwelve, 0, false, 0, 0, 0, nullptr},
    {"JustAboveTheLimitRefused", 1, 181, 500, kLevel500, 0, false, 0, 0, 0, nullptr},
    {"TheLimitItselfAccepted", 1, 180, 500, kLevel500, 0, true, 90000, 101250, 101250, shapeOf(kLevel500)},
};

class W12EdgeCase : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(W12EdgeCase, FormatWriteReadSamples) {
  const EdgeCase& c = GetParam();
  TW12ECGObj writer;
  ASSERT_EQ(writer.SetECGFormat(c.leads, c.seconds, c.rate), c.formatAccepted);
  EXPECT_EQ(writer.SamplesCount, c.samplesCount);
  EXPECT_EQ(writer.PackedSize, c.packedSize);
  // Stays as filler for refused formats: the readers then have plenty of bytes at hand and still
  // must take none.
  std::vector<std::uint8_t> blob(4096, 0x11);
  if (c.formatAccepted) {
    EXPECT_EQ(writer.Header.Frequency, c.rate == 0 ? 250 : c.rate);
    // Ten buffers for twelve leads, as III and aVL are derived; other counts have one buffer per
    // lead.
    EXPECT_EQ(writer.PackedECG.size(), c.leads == 12 ? 10u : c.leads);
    ASSERT_TRUE(writer.SetUnPackedECG(leadsFrom(writer, c.signal)));
    blob.clear();
    EXPECT_EQ(writer.WritePacked(blob), writer.PackedECG.size() * c.packedSize);
    EXPECT_EQ(blob.size(), writer.PackedECG.size() * c.packedSize);
  } else {
    EXPECT_TRUE(hasNoBuffers(writer));
    EXPECT_FALSE(writer.LastError().empty());
  }
  // Signed arithmetic, because the delta may be -1. Bytes added at the end are 0x22, so a reader
  // that wrongly used them would return other samples.
  blob.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(blob.size()) + c.blobDelta), 0x22);

  // Both readers, the byte buffer and the stream, behave alike.
  for (const bool fromStream : {false, true}) {
    SCOPED_TRACE(fromStream ? "stream" : "bytes");
    TW12ECGObj reader;
    reader.UseFiltered = false;
    // The result is left unchecked on purpose: after a refused format the reader must cope with a
    // caller that goes on regardless.
    reader.SetECGFormat(c.leads, c.seconds, c.rate);
    std::size_t got;
    if (fromStream) {
      std::istringstream in(std::string(blob.begin(), blob.end()));
      got = reader.ReadPacked(in);
    } else {
      got = reader.ReadPacked(blob);
    }
    EXPECT_EQ(got, c.bytesRead);
    // An empty function stands for a read that fails. It must leave nothing behind, not even the
    // buffers SetECGFormat had allocated before the blob turned out too short.
    if (!c.expected) {
      EXPECT_TRUE(hasNoBuffers(reader));
      // Leads 0 and 13 and the samples 0 and 2500 are included so that numbers around the edges
      // are asked of an object without buffers.
      for (int lead = 0; lead <= 13; ++lead)
        for (int i : {0, 1, 2, 100, 2500}) EXPECT_EQ(reader.GetSample(lead, i), 0);
      continue;
    }
    ASSERT_EQ(reader.SamplesCount, c.samplesCount);
    for (int lead = 1; lead <= c.leads; ++lead)
      for (int i = 1; i <= reader.SamplesCount; ++i)
        ASSERT_EQ(reader.GetSample(lead, i), c.expected(lead - 1, i - 1)) << "lead " << lead << " sample " << i;
    // The second lead set is cleared by unpacking.
    reader.UseFiltered = true;
    for (int lead = 1; lead <= c.leads; ++lead) EXPECT_EQ(reader.GetSample(lead, 1), 0);
  }
}

// Case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, W12EdgeCase, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
TEST(W12Packing, StepsAreClampedAgainstTheRunningValue) {
  // A jump of 700 and one of -700: steps 255, 255, 190 with the sign bits of
  // the falling steps set.
  const std::int16_t samples[] = {0, 700, 700, 700, 700, 0, 0, 0, -10};
  // Nine samples need two groups: a sign byte with eight magnitudes, then a sign byte with one, 11
  // bytes in all.
  std::uint8_t out[w12::PackedSizeFor(9)];
  w12::PackLead(samples, samples[0], out);
  // Bit k of a sign byte belongs to step k of its group. The fall from 700 to 0 covers steps 5, 6
  // and 7, which gives 0b1110'0000; the ninth sample starts the second group and sets its bit 0.
  const std::uint8_t expected[] = {0b1110'0000, 0, 255, 255, 190, 0, 255, 255, 190, 0b0000'0001, 10};
  ASSERT_EQ(sizeof out, sizeof expected);
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
}

TEST(W12Packing, RunningValueCanStartAtZero) {
  // Writers of fixed-level areas start from 0: the first step is the first
  // sample, clamped; a full-range jump neither wraps nor overflows.
  const std::int16_t samples[] = {300, 300, -32768, 32767};
  std::uint8_t out[w12::PackedSizeFor(4)];
  w12::PackLead(samples, 0, out);
  // From 0 the value goes to 255 and then, by 45, to 300. The drop towards -32768 manages only 255
  // and reaches 45, setting bit 2, and the last step climbs from there by 255 again.
  const std::uint8_t expected[] = {0b0000'0100, 255, 45, 255, 255};
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
}

TEST(W12Packing, VectorisedUnpackEqualsTheReference) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  // The lengths lie around multiples of 8 and 16, so full groups, partial groups and an empty lead
  // are all unpacked.
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 2500u, 15000u}) {
    std::vector<std::uint8_t> in(w12::PackedSizeFor(n));
    for (auto& b : in) b = static_cast<std::uint8_t>(byte(rng));  // wraps the 16-bit range freely
    // Different fill values, so a sample that both versions left unwritten would still make the
    // vectors differ.
    std::vector<std::int16_t> fast(n, 1), slow(n, 2);
    w12::UnPackLead(in, fast);
    w12::UnPackLeadScalar(in, slow);
    ASSERT_EQ(fast, slow) << n << " samples";
  }
}

TEST(W12Packing, PackUnpackPackReproducesTheBytes) {
  // A random walk with jumps well beyond 255, so clamped steps occur.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> step(-900, 900);
  TW12ECGObj a;
  ASSERT_TRUE(a.SetECGFormat(12, 10, 250));
  // Kept within +-10000 so that no unpacked sample (level removed) leaves the
  // 16-bit range, the condition for the bytes to come back unchanged.
  int v = 0;
  TUnPackedECG leads = a.UnPackedECG;
  for (auto& lead : leads)
    for (auto& s : lead) {
      // Small moves reach at most 900 / 20 = 45. The large value is used only when beyond 750, for
      // about one sample in six, and then needs three or four steps of 255 to catch up.
      const int big = step(rng), small = step(rng) / 20;
      v = std::clamp(v + (std::abs(big) > 750 ? big : small), -10000, 10000);
      s = static_cast<std::int16_t>(v);
    }
  ASSERT_TRUE(a.SetUnPackedECG(leads));
  std::vector<std::uint8_t> first;
  ASSERT_EQ(a.WritePacked(first), 28130u);

  TW12ECGObj b;
  b.SetECGFormat(12, 10, 250);
  ASSERT_EQ(b.ReadPacked(first), 28130u);
  // Forces a new packing from the samples just read, so the comparison covers the packer and not
  // merely a copy of the bytes that came in.
  b.PackPending = true;
  std::vector<std::uint8_t> second;
  ASSERT_EQ(b.WritePacked(second), 28130u);
  EXPECT_EQ(first, second);
}

using test::followedLead;
using test::expectedPackStart;

TEST(W12Packing, EveryLeadReadsBackWithoutWrapping) {
  std::mt19937 rng(5);
  // The sum is formed in int and clamped before the cast, so a walk that reaches a rail stays
  // there instead of wrapping to the other one.
  auto walk = [&](std::int32_t first, int maxStep) {
    std::uniform_int_distribution<int> step(-maxStep, maxStep);
    std::vector<std::int16_t> s{static_cast<std::int16_t>(first)};
    while (s.size() < 2500) s.push_back(static_cast<std::int16_t>(std::clamp(s.back() + step(rng), -32768, 32767)));
    return s;
  };
  std::vector<std::vector<std::int16_t>> leads = {walk(0, 40), walk(-32768, 255), walk(32767, 255),
                                                  walk(-32768, 2000), walk(30000, 900)};
  // A rail-to-rail square wave and a lead that drifts from one rail to the other.
  std::vector<std::int16_t> square(2500), drift(2500);
  for (int i = 0; i < 2500; ++i) {
    // A flip is a jump of 65535, which takes 65535 / 255 = 257 samples to follow. With 300 samples
    // between flips the packed track just arrives before the next one.
    square[i] = static_cast<std::int16_t>((i / 300) % 2 ? 32767 : -32768);
    // Ends at -32768 + 2499 * 26 = 32206, still within 16 bits. The steps of 26 need no clamping;
    // what is tested is the distance covered from the first sample.
    drift[i] = static_cast<std::int16_t>(-32768 + i * 26);
  }
  leads.push_back(square);
  leads.push_back(drift);
  for (std::size_t k = 0; k < leads.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& s = leads[k];
    TW12ECGObj a;
    ASSERT_TRUE(a.SetECGFormat(1, 10, 250));
    ASSERT_TRUE(a.SetUnPackedECG({s}));
    std::vector<std::uint8_t> blob;
    ASSERT_EQ(a.WritePacked(blob), 2813u);
    TW12ECGObj b;
    b.SetECGFormat(1, 10, 250);
    ASSERT_EQ(b.ReadPacked(blob), 2813u);
    // The comparison is not with the input but with the track the packer can follow: from the
    // given starting value it moves towards each sample by at most 255.
    const auto expected = followedLead(s, expectedPackStart(s));
    for (int i = 1; i <= 2500; ++i) ASSERT_EQ(b.GetSample(1, i), expected[i - 1]) << "sample " << i;
  }
}

// Stored studies and peers rely on the packed bytes: every lead that reads
// back right (as its shape) keeps exactly the bytes packing from its first
// sample has always given. The digest is that of the 40 records' blobs as
// the packing wrote them before leads beyond 16 bits were packed from 0.
TEST(W12Packing, RealRecordsKeepTheirPackedBytes) {
  std::uint64_t digest = 1469598103934665603ull;  // FNV-1a over every blob in name order
  int records = 0;
  // The digest runs on from record to record, so the number of records and their order enter it as
  // much as their bytes do.
  for (const auto& path : test::realEcgFiles()) {
    SCOPED_TRACE(path.filename().string());
    TUnPackedECG leads = test::readRealEcgCsv(path);
    TW12ECGObj a;
    ASSERT_TRUE(a.SetECGFormat(12, static_cast<std::uint16_t>(leads[0].size() / 250), 250));
    // Cuts the samples beyond the last whole second; SetUnPackedECG refuses leads whose length
    // differs from SamplesCount.
    for (auto& lead : leads) lead.resize(static_cast<std::size_t>(a.SamplesCount));
    // The record itself, and the record with a first sample on the rail in
    // lead I (which reads back wrapped when packed from it).
    for (const bool railed : {false, true}) {
      if (railed) leads[0][0] = -32768;
      ASSERT_TRUE(a.SetUnPackedECG(leads));
      std::vector<std::uint8_t> blob;
      ASSERT_EQ(a.WritePacked(blob), 10u * a.PackedSize);
      if (!railed) {
        for (auto byte : blob) digest = (digest ^ byte) * 1099511628211ull;
      }
      for (std::size_t k = 0; k < 10; ++k) {
        // Maps the number of a stored buffer to the 0-based lead it holds; with twelve leads the
        // two differ from the third buffer on.
        const auto& lead = leads[w12::LeadOfStoredBuffer(12, k)];
        std::vector<std::uint8_t> before(a.PackedSize);
        // The reference packing, started from the lead's first sample. Unpacking it starts at 0,
        // so a lead that fits comes back as its shape.
        w12::PackLead(lead, lead.front(), before);
        std::vector<std::int16_t> read(lead.size());
        w12::UnPackLead(before, read);
        const auto shape = followedLead(lead, lead.front());
        const bool readRight = std::equal(read.begin(), read.end(), shape.begin(), shape.end());
        const std::vector<std::uint8_t> now(blob.begin() + static_cast<std::ptrdiff_t>(k * a.PackedSize),
                                            blob.begin() + static_cast<std::ptrdiff_t>((k + 1) * a.PackedSize));
        EXPECT_EQ(readRight, !(railed && k == 0)) << "buffer " << k;
        if (readRight) {
          EXPECT_EQ(now, before) << "buffer " << k;
        } else {
          std::vector<std::int16_t> again(lead.size());
          w12::UnPackLead(now, again);
          // Such a lead is packed from 0 instead, so what comes back is the track from 0 with the
          // level kept.
          const auto followed = followedLead(lead, 0);
          EXPECT_TRUE(std::equal(again.begin(), again.end(), followed.begin(), followed.end())) << "buffer " << k;
        }
      }
    }
    ++records;
  }
  EXPECT_EQ(records, 40);
  EXPECT_EQ(digest, 0x31896008786497a0ull);
}

TEST(W12Packing, RealRecordsSurviveTheRoundTrip) {
  int records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::realEcgDir())) {
    if (entry.path().extension() != ".csv") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TUnPackedECG leads = test::readRealEcgCsv(entry.path());
    const auto seconds = static_cast<std::uint16_t>(leads[0].size() / 250);
    TW12ECGObj a;
    ASSERT_TRUE(a.SetECGFormat(12, seconds, 250));
    for (auto& lead : leads) lead.resize(static_cast<std::size_t>(a.SamplesCount));
    ASSERT_TRUE(a.SetUnPackedECG(leads));
    std::vector<std::uint8_t> blob;
    ASSERT_EQ(a.WritePacked(blob), 10u * a.PackedSize);

    TW12ECGObj b;
    b.SetECGFormat(12, seconds, 250);
    ASSERT_EQ(b.ReadPacked(blob), blob.size());
    // Six of the ten stored leads. III and aVL, numbers 3 and 5, have no bytes of their own and
    // are checked below.
    for (int lead : {1, 2, 4, 6, 7, 12}) {
      const auto& src = leads[static_cast<std::size_t>(lead - 1)];
      bool clamped = false;
      // After a step beyond 255 the unpacked lead lags behind its source for some samples, so an
      // exact comparison makes sense only for leads without one.
      for (std::size_t i = 1; i < src.size(); ++i) clamped |= std::abs(src[i] - src[i - 1]) > 255;
      if (clamped) continue;
      for (int i = 1; i <= b.SamplesCount; ++i)
        ASSERT_EQ(b.GetSample(static_cast<std::uint8_t>(lead), i), src[std::size_t(i) - 1] - src[0]);
    }
    for (int i = 1; i <= b.SamplesCount; ++i) {
      // Holds for every record, clamped or not, because the relation is between leads as read. The
      // cast matches a result kept in 16 bits.
      ASSERT_EQ(b.GetSample(3, i), static_cast<std::int16_t>(b.GetSample(2, i) - b.GetSample(1, i)));
      ASSERT_EQ(b.GetSample(5, i), static_cast<std::int16_t>(-b.GetSample(4, i) - b.GetSample(6, i)));
    }
    // Repacking the samples that were read must give the blob again, so reading and saving a study
    // does not change it.
    b.PackPending = true;
    std::vector<std::uint8_t> again;
    b.WritePacked(again);
    EXPECT_EQ(again, blob);
    ++records;
  }
  EXPECT_GT(records, 0);
}

// ---------------------------------------------------------------------------
TEST(W12ECGObj, CreatedEmpty) {
  TW12ECGObj ecg;
  EXPECT_EQ(ecg.Header.ECGType, 255);
  EXPECT_EQ(ecg.Header.LeadsCount, 0);
  EXPECT_FALSE(ecg.PackPending);
  EXPECT_TRUE(hasNoBuffers(ecg));
  EXPECT_TRUE(ecg.QRSList.empty());
  std::vector<std::uint8_t> blob;
  // Without a format both directions do nothing, return 0 and leave the caller's vector as it was.
  EXPECT_EQ(ecg.ReadPacked(blob), 0u);
  EXPECT_EQ(ecg.WritePacked(blob), 0u);
  EXPECT_TRUE(blob.empty());
}

TEST(W12ECGObj, RefusedShapeIsToldOnceAndAllocatesNothing) {
  std::vector<std::string> told;
  // The handler is shared by the class and refers to the local vector, so it has to be removed
  // before this test ends.
  TW12ECGObj::SetMessageHandler([&](const std::string& m) { told.push_back(m); });
  TW12ECGObj ecg;
  // An accepted format comes first, so the refusal below has real buffers to release.
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 250));
  const auto good = packedBlob(12, 10, 250, smoothWave);

  // 65535 s at 65535 samples/s would be tens of gigabytes: refused by shape,
  // not by a failed allocation.
  EXPECT_FALSE(ecg.SetECGFormat(12, 65535, 65535));
  EXPECT_TRUE(hasNoBuffers(ecg));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].find("GetMemError"), std::string::npos);
  // The message has to name the refused value, which sets it apart from a failed allocation.
  EXPECT_NE(told[0].find("65535"), std::string::npos);

  // A caller that ignores the refusal reads nothing with the earlier shape.
  EXPECT_EQ(ecg.ReadPacked(good), 0u);
  EXPECT_TRUE(hasNoBuffers(ecg));
  EXPECT_EQ(told.size(), 1u);

  // A header taken from a damaged file is checked the same way.
  std::array<std::uint8_t, TECGHeader::kSize> bytes = TECGHeader{}.ToBytes();
  // Byte 9 holds LeadsCount, after eight bytes of date and one of type, so this header claims 200
  // leads. FromBytes takes it as it is; the refusal comes from AllocBuffers.
  bytes[9] = 200;
  ecg.Header = TECGHeader::FromBytes(bytes);
  EXPECT_FALSE(ecg.AllocBuffers());
  EXPECT_TRUE(hasNoBuffers(ecg));
  EXPECT_EQ(told.size(), 2u);
  TW12ECGObj::SetMessageHandler(nullptr);
}

TEST(W12ECGObj, HeaderIsLittleEndianFieldByField) {
  TECGHeader h;
  // 1.5 is exact in binary, 0x3FF8000000000000, which gives six zero bytes, then F8 and 3F.
  h.RecordDateTime = 1.5;
  h.ECGType = 4;
  h.LeadsCount = 12;
  h.Strok = 3;
  for (std::uint8_t c = 0; c < 12; ++c) h.ChannelLeads[c] = static_cast<std::uint8_t>(c + 1);
  h.LenghtSec = 0x0102;
  h.Frequency = 250;
  h.ElectrodesControl = 1;
  h.Neb = 7;
  h.QRSCount = -2;
  const auto b = h.ToBytes();
  // The fields follow each other without padding: 8 + 1 + 1 + 1 + 12 + 2 + 2 + 1 + 1 + 4 = 33
  // bytes. 0x0102 appears as 02 01 and -2 as FE FF FF FF, so a swapped byte order would show.
  const std::array<std::uint8_t, 33> expected = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 4, 12, 3, 1, 2, 3, 4, 5, 6,
                                                 7, 8, 9, 10, 11, 12, 0x02, 0x01, 250, 0, 1, 7, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(b, expected);
  const TECGHeader back = TECGHeader::FromBytes(b);
  EXPECT_EQ(back.ToBytes(), b);
  EXPECT_EQ(back.RecordDateTime, 1.5);
  EXPECT_EQ(back.QRSCount, -2);
}

TEST(W12ECGObj, BlobHoldsTheStoredLeadsInTheirOrder) {
  // Lead with code c rises by c at its second sample, so the second byte of
  // each packed buffer names the lead stored there. A 12-lead blob keeps
  // I, II, V1..V6, aVR, aVF; other counts keep the channels in order.
  struct Case {
    std::uint8_t leads;
    std::vector<std::uint8_t> codes;
  };
  const Case cases[] = {
      {12, {1, 2, 7, 8, 9, 10, 11, 12, 4, 6}},
      {6, {1, 2, 3, 4, 5, 6}},
      {3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.leads});
    TW12ECGObj ecg;
    // One second at 8 samples per second fills exactly one group, so each stored buffer has 1 + 8
    // = 9 bytes.
    ASSERT_TRUE(ecg.SetECGFormat(c.leads, 1, 8));
    TUnPackedECG leads = ecg.UnPackedECG;
    for (std::size_t l = 0; l < leads.size(); ++l)
      for (std::size_t i = 1; i < leads[l].size(); ++i) leads[l][i] = static_cast<std::int16_t>(l + 1);
    ASSERT_TRUE(ecg.SetUnPackedECG(leads));
    std::vector<std::uint8_t> blob;
    ASSERT_EQ(ecg.WritePacked(blob), c.codes.size() * 9);
    for (std::size_t k = 0; k < c.codes.size(); ++k) {
      EXPECT_EQ(blob[k * 9], 0) << "buffer " << k;      // sign byte
      EXPECT_EQ(blob[k * 9 + 1], 0) << "buffer " << k;  // first step
      EXPECT_EQ(blob[k * 9 + 2], c.codes[k]) << "buffer " << k;
    }
  }
}

TEST(W12ECGObj, GetSampleOutsideTheRecordIsZero) {
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(3, 1, 10));
  // The two lead sets get different values, 5 and 9, so the result tells which of them GetSample
  // read.
  for (auto& lead : ecg.UnPackedECG) std::fill(lead.begin(), lead.end(), std::int16_t{5});
  for (auto& lead : ecg.FilteredECG) std::fill(lead.begin(), lead.end(), std::int16_t{9});
  EXPECT_EQ(ecg.GetSample(1, 1), 5);
  EXPECT_EQ(ecg.GetSample(3, 10), 5);
  EXPECT_EQ(ecg.GetSample(0, 1), 0);
  EXPECT_EQ(ecg.GetSample(4, 1), 0);
  EXPECT_EQ(ecg.GetSample(1, 0), 0);
  EXPECT_EQ(ecg.GetSample(1, 11), 0);
  EXPECT_EQ(ecg.GetSample(1, -1), 0);
  ecg.UseFiltered = true;
  EXPECT_EQ(ecg.GetSample(2, 2), 9);
}

TEST(W12ECGObj, SetUnPackedECGNeedsTheSameShape) {
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(2, 1, 4));
  // Cleared by hand, so the check after the two refused calls can show that they leave the flag
  // alone.
  ecg.PackPending = false;
  EXPECT_FALSE(ecg.SetUnPackedECG(TUnPackedECG(3, PUnPackedECGLead(4, 1))));
  // Each lead is checked by itself: the first fits, the second is one sample too long, and neither
  // is taken over.
  EXPECT_FALSE(ecg.SetUnPackedECG({PUnPackedECGLead(4, 1), PUnPackedECGLead(5, 1)}));
  EXPECT_FALSE(ecg.PackPending);
  EXPECT_EQ(ecg.GetSample(1, 1), 0);
  EXPECT_TRUE(ecg.SetUnPackedECG({PUnPackedECGLead(4, 1), PUnPackedECGLead(4, 2)}));
  EXPECT_TRUE(ecg.PackPending);
  EXPECT_EQ(ecg.GetSample(2, 4), 2);
}

TEST(W12ECGObj, WritingRepacksWhileTheFlagStaysSet) {
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(1, 1, 8));
  std::vector<std::uint8_t> first;
  ecg.WritePacked(first);
  // Writing leaves the flag set. Code that changes samples directly, without any call that reports
  // it, therefore still gets its changes into the next blob.
  EXPECT_TRUE(ecg.PackPending);
  ecg.UnPackedECG[0][1] = 3;  // as a monitor library writes into the leads
  std::vector<std::uint8_t> second;
  ecg.WritePacked(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(second[2], 3);
  // Samples whose shape no longer fits the header are not packed.
  ecg.UnPackedECG[0].pop_back();
  std::vector<std::uint8_t> third;
  EXPECT_EQ(ecg.WritePacked(third), 0u);
}

// A stream that takes at most `room` bytes.
class ShortBuf : public std::streambuf {
 public:
  explicit ShortBuf(std::size_t room) : m_room(room) {}

 protected:
  // Takes what fits and returns the short count, which makes std::ostream::write set badbit. This
  // is how a full disk looks to the caller.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(m_room));
    m_room -= static_cast<std::size_t>(taken);
    return taken;
  }
  // There is no put area, so single characters end up here and are refused as well.
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t m_room;
};

TEST(W12ECGObj, WriteToAStreamThatRefusesBytesReturnsZero) {
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 250));
  // One byte less than the 10 * 2813 = 28130 a full record needs, so only the very last byte is
  // refused.
  ShortBuf buf(28129);
  std::ostream out(&buf);
  EXPECT_EQ(ecg.WritePacked(out), 0u);
  ShortBuf enough(28130);
  std::ostream ok(&enough);
  EXPECT_EQ(ecg.WritePacked(ok), 28130u);
}

// One call of SetChannelLead followed by one read of LeadOfChannel. The preset goes straight into
// the header, since it must also hold codes the setter refuses.
struct ChannelCase {
  const char* name;
  std::uint8_t ecgType;
  std::uint8_t neb;
  std::uint8_t setChannel;
  std::uint8_t setCode;
  std::uint8_t presetEntry;  // ChannelLeads[probe - 1] before the call
  std::uint8_t probe;
  std::uint8_t expected;
};

TEST(W12ECGObj, LeadOfChannel) {
  // Codes up to 15 are stored and 0 reads back as "not set". An entry of 16 or more means the
  // default: the channel's own number, or 12 plus the number for channels 1 to 3 when the type or
  // the flag says Nehb, so channel 2 gives 14.
  const ChannelCase cases[] = {
      {"never set", 0, 0, 0, 0, 0, 2, 0},
      {"set code", 0, 0, 2, 11, 0, 2, 11},
      {"code 16 refused", 0, 0, 2, 16, 5, 2, 5},
      {"channel 0 refused", 0, 0, 0, 7, 5, 1, 5},
      {"channel above lead count refused", 0, 0, 7, 3, 0, 7, 0},
      {"channel above lead count reads 0", 0, 0, 0, 0, 4, 7, 0},
      {"default: own number", 0, 0, 0, 0, 16, 5, 5},
      {"default of a Nehb type", 4, 0, 0, 0, 20, 2, 14},
      {"default of a Nehb flag", 0, 1, 0, 0, 255, 3, 15},
      {"Nehb default only on channels 1..3", 4, 1, 0, 0, 16, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TW12ECGObj ecg;
    ASSERT_TRUE(ecg.SetECGFormat(6, 1, 10));
    ecg.SetECGType(c.ecgType);
    ecg.SetNeb(c.neb);
    // Must precede the call below, because both may address the same entry: a refused call has to
    // leave the preset in place.
    ecg.Header.ChannelLeads[c.probe - 1] = c.presetEntry;
    ecg.SetChannelLead(c.setChannel, c.setCode);
    EXPECT_EQ(ecg.LeadOfChannel(c.probe), c.expected);
  }
}

TEST(W12ECGObj, QRSListOwnsItsItems) {
  TW12ECGObj ecg;
  ecg.QRSList.push_back(std::make_unique<TQRSItem>());
  ecg.QRSList.push_back(std::make_unique<TQRSItem>());
  // Indexes count from 0, so with two items 2 lies just past the end; both calls are ignored.
  ecg.DeleteQRSItem(2);
  ecg.DeleteQRSItem(-1);
  EXPECT_EQ(ecg.QRSList.size(), 2u);
  ecg.DeleteQRSItem(0);
  EXPECT_EQ(ecg.QRSList.size(), 1u);
  ecg.ClearQRSList();
  EXPECT_TRUE(ecg.QRSList.empty());
}

TEST(W12ECGObj, ECGTypesOfTheRecordingModes) {
  EXPECT_EQ(ECGTypeOfRecordingMode(0), 0);
  EXPECT_EQ(ECGTypeOfRecordingMode(2), 0);
  for (int mode : {3, 4, 5, 12, 18}) EXPECT_EQ(ECGTypeOfRecordingMode(mode), kLongLeadECGType) << mode;
  EXPECT_EQ(ECGTypeOfRecordingMode(6), 2);
  EXPECT_EQ(ECGTypeOfRecordingMode(13), 3);
  EXPECT_EQ(ECGTypeOfRecordingMode(17), 12);
  EXPECT_EQ(ECGTypeOfRecordingMode(19), 15);
  EXPECT_EQ(ECGTypeOfRecordingMode(25), 25);
  // An empty result is not the same as type 0, which modes 0 and 2 really have.
  EXPECT_FALSE(ECGTypeOfRecordingMode(22));
  EXPECT_FALSE(ECGTypeOfRecordingMode(23));
  EXPECT_FALSE(ECGTypeOfRecordingMode(26));
  // The argument here is a type, not a mode: 2 is what mode 6 yields, while mode 2 has type 0.
  EXPECT_EQ(ECGTypeName(2), "На вдохе");
  EXPECT_EQ(ECGTypeName(9), "После гипервентиляционной пробы");
  EXPECT_EQ(ECGTypeName(24), "После физ.нагрузки");
  EXPECT_EQ(ECGTypeName(0), "");
  EXPECT_EQ(ECGTypeName(1), "");
  EXPECT_EQ(ECGTypeName(15), "");
  EXPECT_EQ(ECGTypeName(255), "");
}

TEST(W12ECGObj, EveryRecordingModeHasItsTypeAndName) {
  // -1: the mode assigns no type. The name shown for a type is the test
  // recording name of its mode.
  constexpr int kType[26] = {0, 0, 0, 1, 1, 1, 2, 4, 5, 6, 7, 10, 1, 3, 8, 9, 11, 12, 1, 15, 16, 17, -1, -1, 24, 25};
  // The mode is the index into the table, 0 to 25; mode 26, the first one beyond it, is covered by
  // the test above.
  for (int mode = 0; mode < 26; ++mode) {
    SCOPED_TRACE(mode);
    const auto type = ECGTypeOfRecordingMode(mode);
    if (kType[mode] < 0) {
      EXPECT_FALSE(type);
      continue;
    }
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, kType[mode]);
    // Type 1 is shared by modes 3, 4, 5, 12 and 18, so the check works only because all of these
    // have the same recording name, the empty one. A name given to one of them would break it.
    EXPECT_EQ(ECGTypeName(*type), TestRecordName(mode));
  }
}

}  // namespace
}  // namespace talvesk
