/*
 * Checks how a record's samples are packed into ten fixed areas, how a stored image is loaded back
 * into a record, and how the temporary file of a record is deleted. The packing tests fill the
 * leads from a computed wave, pack them and compare the unpacked samples with the same formula, so
 * no recorded data is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "core/W12ECGObj.h"
#include "database/store/RecordPacking.h"

namespace talvesk {
namespace {

constexpr int kArea = kPackedLeadBytes;

// Lead l (1..12) of a recording: a slow wave of its own phase around 0.
std::int16_t sampleOf(int lead, int i) {
  // The phase differs by lead, so a lead packed into the wrong area shows. Neighbouring samples
  // differ by at most 4 and the first is within 180, below the step limit of 255, so packing loses
  // nothing.
  return static_cast<std::int16_t>(std::lrint(180.0 * std::sin(0.02 * i + 0.4 * lead)));
}

// The sample count is set before the leads are handed over. A failing ASSERT leaves only this
// helper, not the test that called it.
void fillLeads(TPacientInfo& r, int samples) {
  ASSERT_TRUE(r.setSamplesPerLead(samples));
  LeadSamples s;
  for (int lead = 1; lead <= kRecordLeads; ++lead)
    for (int i = 0; i < samples; ++i) s.at(lead, i) = sampleOf(lead, i);
  r.SetLeads(s);
}

std::vector<std::int16_t> unpackArea(const TPacientInfo& r, int area, int samples) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
  // Areas count from 0 and start kArea bytes apart, however short the recording is. Only the bytes
  // that the wanted samples need are passed on.
  w12::UnPackLead(r.PackedLeads().subspan(static_cast<std::size_t>(area * kArea), w12::PackedSizeFor(out.size())), out);
  return out;
}

TEST(PackEcgTest, TenAreasHoldLeadsIIV1ToV6AvrAvfFromALevelOfZero) {
  TPacientInfo r;
  fillLeads(r, 2500);
  ASSERT_TRUE(store::PackECG(r));
  // Lead number held by each area in turn; area 8 holds lead 4 and area 9 holds lead 6. Leads 3
  // and 5 have no area.
  const int leads[] = {1, 2, 7, 8, 9, 10, 11, 12, 4, 6};
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const auto unpacked = unpackArea(r, k, 2500);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(unpacked[static_cast<std::size_t>(i)], sampleOf(leads[k], i)) << i;
  }
}

TEST(PackEcgTest, FirstStepIsTheFirstSampleClampedTo255) {
  TPacientInfo r;
  ASSERT_TRUE(r.setSamplesPerLead(2500));
  LeadSamples s;
  // The level before the first sample is 0, so this is a step down of 300. The size has one byte
  // and stops at 255; the direction is kept apart as a sign bit.
  s.at(1, 0) = -300;
  s.at(2, 0) = 40;
  r.SetLeads(s);
  ASSERT_TRUE(store::PackECG(r));
  const auto p = r.PackedLeads();
  EXPECT_EQ(p[0] & 1, 1);    // sign bit of step 1 of lead I
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[kArea] & 1, 0);  // lead II steps up by 40
  EXPECT_EQ(p[kArea + 1], 40);
}

TEST(PackEcgTest, ShortRecordingLeavesTheRestOfEachAreaZero) {
  TPacientInfo r;
  // Filled with a non-zero byte first, so that the zeros found after packing must have been
  // written.
  for (auto& b : r.PackedLeads()) b = 0xAA;
  fillLeads(r, 1000);
  ASSERT_TRUE(store::PackECG(r));
  const std::size_t used = w12::PackedSizeFor(1000);
  for (int k = 0; k < 10; ++k)
    for (std::size_t i = used; i < static_cast<std::size_t>(kArea); ++i)
      ASSERT_EQ(r.PackedLeads()[static_cast<std::size_t>(k * kArea) + i], 0) << k << " " << i;
  EXPECT_EQ(unpackArea(r, 9, 1000)[999], sampleOf(6, 999));
}

TEST(PackEcgTest, LongerRecordingPacksWhatAnAreaHoldsAndSaysSo) {
  TPacientInfo r;
  fillLeads(r, 3000);
  std::string error;
  // False here does not mean that nothing was packed: the first 2,500 of the 3,000 samples are in
  // place.
  EXPECT_FALSE(store::PackECG(r, &error));
  EXPECT_NE(error.find("2500"), std::string::npos) << error;
  // Each area holds its own lead's first 2,500 samples; none spills into the next.
  EXPECT_EQ(unpackArea(r, 0, 2500)[2499], sampleOf(1, 2499));
  EXPECT_EQ(unpackArea(r, 1, 2500)[0], sampleOf(2, 0));
}

TEST(LoadRecordImageTest, TakesSamplesLeadCountAndSourceDevice) {
  RecordImageArea image;
  for (int lead = 1; lead <= kRecordLeads; ++lead)
    for (int i = 0; i < 2500; ++i) image.WorkSamplesCopy.at(lead, i) = sampleOf(lead, i);
  image.SourceDevice = 1;
  image.Extra[RecordImageArea::kLeadCountInExtra] = 8;
  const std::vector<std::uint8_t> bytes = image.serialize();

  TPacientInfo r;
  ASSERT_TRUE(store::LoadRecordImage(r, bytes));
  EXPECT_EQ(r.LeadList[0], 8);
  EXPECT_EQ(r.LeadList[15], 1);
  EXPECT_TRUE(r.Ferun());
  EXPECT_EQ(r.MainSamples(), image.WorkSamplesCopy);
  EXPECT_EQ(r.WorkSamples(), image.WorkSamplesCopy);
  // The envelope is computed again from the samples: window 1 of lead 3.
  std::int16_t lo = 32767, hi = -32768;
  // Window 1 covers samples 0 to 24: windows count from 1, samples from 0.
  for (int i = 0; i < 25; ++i) {
    lo = std::min(lo, sampleOf(3, i));
    hi = std::max(hi, sampleOf(3, i));
  }
  EXPECT_EQ(r.ImageArea().windowMin(3, 1), lo);
  EXPECT_EQ(r.ImageArea().windowMax(3, 1), hi);
}

TEST(LoadRecordImageTest, ImageOfAnotherSizeChangesNothing) {
  TPacientInfo r;
  r.LeadList[0] = 12;
  // One byte short is enough to refuse the image, and the record must keep its lead count and
  // samples.
  std::vector<std::uint8_t> bytes(RecordImageArea::kSize - 1, 0x11);
  std::string error;
  EXPECT_FALSE(store::LoadRecordImage(r, bytes, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(r.LeadList[0], 12);
  EXPECT_EQ(r.MainSamples(), LeadSamples());
}

TEST(DeleteTempFileTest, RemovesTheRecordsFileAndEmptiesTheDocument) {
  test::TempDir dir;
  TPacientInfo r;
  ASSERT_TRUE(r.SetDanPath(dir.path()));
  r.PacientNum = 42;
  test::writeFile(dir / "d42.dta", "x");
  // A neighbour's file, which must survive: the name is built from PacientNum, here 42.
  test::writeFile(dir / "d43.dta", "y");
  r.ConclusionDocument = "doc";
  EXPECT_TRUE(store::DeleteTempFile(r));
  EXPECT_FALSE(std::filesystem::exists(dir / "d42.dta"));
  EXPECT_TRUE(std::filesystem::exists(dir / "d43.dta"));
  EXPECT_TRUE(r.ConclusionDocument.empty());
  r.ConclusionDocument = "doc";
  EXPECT_TRUE(store::DeleteTempFile(r));  // no file: nothing to do
  EXPECT_TRUE(r.ConclusionDocument.empty());
}

}  // namespace
}  // namespace talvesk
