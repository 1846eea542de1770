/*
 * Writes a fragment with a known signal to a card image, converts it and compares the study files
 * with results worked out separately. codedChannels() makes the coded signal, place() lays it out
 * on the card and returns its list entry, and convert() fills the study folder from it. place()
 * has to come first, because it opens the card and sets the length that convert() uses.
 * expectedSamples() derives the sample file from the same coded channels, and batteryOf() and
 * markersOf() serve both for writing the sectors and for checking the output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CardImage.h"
#include "TestSupport.h"
#include "core/IniFile.h"
#include "holter/CardFragment.h"
#include "holter/LongRecordingFiles.h"

namespace talvesk::holter {
namespace {

namespace card = test::card;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// The ring of data sectors starts at 1024 and holds 6000.
constexpr std::uint32_t kCapacity = 1024 + 6000;
// 1875 groups of 3 bytes. A group codes 4 samples, so a block holds 7500 samples of one channel.
constexpr std::size_t kBlock = 5625;

// Groups of each channel in one sector: 165 shared among the channels and rounded down, so 4
// channels get 41 and 8 get 20.
int groupsOf(int channels) { return channels == 1 ? 165 : channels == 3 ? 55 : channels == 4 ? 41 : 20; }

// The leads a unit holds, as the case table of the conversion gives them.
enum class Rule { Channels, Four, Three, ThreeFourFold };
// With Rule::Channels the coded blocks are copied byte for byte; the other rules decode the
// channels, compute leads and code them again.
struct Leads {
  Rule rule;
  std::vector<int> items;  // channels from 1, or the computed leads' numbers
};

// In the default rounding mode halves go to the even number: 2.5 gives 2 and 7.5 gives 8.
// std::lround would give 3 for the first and break the byte comparison.
std::int16_t rounded(double x) { return static_cast<std::int16_t>(std::nearbyint(x)); }

// Computes lead n, counted from 1, for sample i. Three channels are read whatever the rule, and
// Rule::Four needs a fourth.
std::int16_t lead(Rule rule, int n, const std::vector<Samples>& c, std::size_t i) {
  const double c1 = c[0][i], c2 = c[1][i], c3 = c[2][i];
  if (rule == Rule::Four) {
    const int values[4] = {rounded(1.25 * c1), c[3][i] - c[2][i], rounded(0.75 * c2), c[1][i] - c[0][i]};
    return static_cast<std::int16_t>(values[n - 1]);
  }
  if (rule == Rule::Three) {
    // The last lead is rounded once, from the unrounded terms. With c1 = c3 = 2 it is 1.5 - 2.5 =
    // -1, while the difference of the rounded leads would be 2 - 2 = 0.
    const int values[4] = {rounded(1.25 * c1), rounded(1.35 * c2), rounded(0.75 * c3), rounded(0.75 * c3 - 1.25 * c1)};
    return static_cast<std::int16_t>(values[n - 1]);
  }
  // Here channel 2 goes in unscaled, not times 1.35 as under Rule::Three.
  const int values[3] = {c[1][i], rounded(0.75 * c3), rounded(0.75 * c3 - 1.25 * c1)};
  return static_cast<std::int16_t>(values[n - 1]);
}

// The sample file a fragment of these coded channels must give: its channels'
// groups cut into blocks of 1875 (the last padded with zero bytes), then per
// unit the blocks of the case, computed leads coded by the reference coder.
Bytes expectedSamples(const std::vector<Bytes>& coded, const Leads& leads, std::vector<Samples>* decodedLeads = nullptr) {
  // The + 1 holds even when the data end on a block boundary: 11 full blocks give 12 units, the
  // last all zero bytes.
  const std::size_t units = coded[0].size() / kBlock + 1;
  // One coder per channel and per lead for the whole fragment: the code carries its running value
  // from block to block, so a new coder per unit would start again from 0.
  std::vector<card::RefCoder> decoders(coded.size()), encoders(leads.items.size());
  Bytes out;
  for (std::size_t u = 0; u < units; ++u) {
    std::vector<Bytes> blocks;
    for (const Bytes& c : coded) {
      Bytes b(kBlock, 0);
      const std::size_t from = u * kBlock;
      // False for the extra unit after a full last block, which then stays zero.
      if (from < c.size()) std::copy(c.begin() + static_cast<std::ptrdiff_t>(from),
                                     c.begin() + static_cast<std::ptrdiff_t>(std::min(c.size(), from + kBlock)), b.begin());
      blocks.push_back(b);
    }
    if (leads.rule == Rule::Channels) {
      for (int ch : leads.items) out.insert(out.end(), blocks[static_cast<std::size_t>(ch - 1)].begin(), blocks[static_cast<std::size_t>(ch - 1)].end());
      // Nothing is decoded in this case, so decodedLeads stays as it was passed in.
      continue;
    }
    std::vector<Samples> c;
    // The zero padding of the last block is decoded like data, so the computed leads run on to the
    // end of the unit.
    for (std::size_t ch = 0; ch < blocks.size(); ++ch) c.push_back(decoders[ch].decode(blocks[ch]));
    for (std::size_t k = 0; k < leads.items.size(); ++k) {
      Samples l(7500);
      for (std::size_t i = 0; i < l.size(); ++i) l[i] = lead(leads.rule, leads.items[k], c, i);
      if (decodedLeads) {
        decodedLeads->resize(leads.items.size());
        (*decodedLeads)[k].insert((*decodedLeads)[k].end(), l.begin(), l.end());
      }
      const Bytes e = encoders[k].encode(l);
      out.insert(out.end(), e.begin(), e.end());
    }
  }
  return out;
}

// Four samples per group make the signal fill its sectors exactly. Each channel has its own seed,
// so that swapped channels show up in the comparison.
std::vector<Bytes> codedChannels(int channels, std::size_t sectors, unsigned seed) {
  std::vector<Bytes> coded;
  for (int ch = 0; ch < channels; ++ch)
    coded.push_back(card::RefCoder{}.encode(card::testSignal(sectors * static_cast<std::size_t>(groupsOf(channels)) * 4,
                                                             seed + static_cast<unsigned>(ch))));
  return coded;
}

// Neighbouring sectors differ and values repeat only after 251 sectors, so a lost or swapped
// sector is noticed.
std::uint8_t batteryOf(std::size_t s) { return static_cast<std::uint8_t>((s * 7 + 3) % 251); }
// A first-kind marker on every sector, a second-kind one on sectors 3 and 7.
std::uint8_t markersOf(std::size_t s) { return static_cast<std::uint8_t>(0x01 | ((s == 3 || s == 7) ? 0x80 : 0)); }

class CardFragmentTest : public ::testing::Test {
 protected:
  // Writes the fragment's data sectors from `start` along the ring and its
  // entry in slot 0.
  FragmentEntry place(std::uint16_t flags, std::uint16_t variant, const std::vector<Bytes>& coded, std::uint32_t start,
                      std::uint8_t singleLead = 0) {
    // All channels must have the same length, since the first alone gives the number of sectors.
    const int G = groupsOf(static_cast<int>(coded.size()));
    const std::size_t sectors = coded[0].size() / 3 / static_cast<std::size_t>(G);
    card::Image image(dir / "card.img", kCapacity);
    card::Header h;
    h.listLength = 8;
    h.capacityField = kCapacity;
    h.variant = variant;
    image.header(h);
    for (std::size_t s = 0; s < sectors; ++s) {
      Bytes payload;
      for (std::size_t g = 0; g < static_cast<std::size_t>(G); ++g)
        for (const Bytes& c : coded) {
          // Groups are interleaved: group 0 of each channel, then group 1 of each. With 55 groups
          // per sector, group 5 of sector 2 starts at byte (2 × 55 + 5) × 3 = 345 of its channel.
          const std::size_t at = (s * static_cast<std::size_t>(G) + g) * 3;
          payload.insert(payload.end(), c.begin() + static_cast<std::ptrdiff_t>(at), c.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
      const std::uint64_t p = start + s;
      // Past the end the ring goes on at its start: position 7024 becomes sector 1024 and 7030
      // becomes 1030. One subtraction is enough as long as the fragment is shorter than the ring.
      image.dataSector(p < kCapacity ? p : 1024 + (p - kCapacity), 5, batteryOf(s), markersOf(s), payload);
    }
    card::Entry e;
    e.number = 5;
    e.start = start;
    e.end = static_cast<std::uint32_t>(start + sectors);
    e.flags = flags;
    e.singleLead = singleLead;
    image.entry(0, e);
    // Opened only after header, sectors and entry are written, so that the list read next contains
    // the entry.
    m_card = std::make_unique<RecorderCard>(openCardVolume(image.path()));
    const auto list = m_card->readFragmentList();
    m_sectors = static_cast<std::uint32_t>(sectors);
    return list.at(0);
  }
  ConversionResult convert(const FragmentEntry& e) {
    std::filesystem::create_directories(folder);
    return ConvertFragment(*m_card, e, m_sectors, folder, program.path());
  }

  // The order of these members matters: folder is built from dir, and m_card is destroyed before
  // dir, so the card is closed while its folder still exists.
  test::TempDir dir, program;
  std::filesystem::path folder = dir.path() / "study";
  std::unique_ptr<RecorderCard> m_card;
  std::uint32_t m_sectors = 0;
};

// The values a layout must give. leadsCount is what Pacient.dta states and can differ from the
// leads stored: the 8-channel cases store 8 and state 12.
struct LayoutCase {
  const char* name;
  std::uint16_t flags, variant;
  int channels;
  Leads leads;
  int leadsCount, freqMult;
  std::array<std::uint8_t, 4> leadCodes;
};

TEST_F(CardFragmentTest, ConvertsEveryChannelLayout) {
  const LayoutCase cases[] = {
      {"1 channel", 0x0000, 0, 1, {Rule::Channels, {1}}, 1, 1, {8, 0, 0, 0}},
      {"1 channel, four-fold", 0x0001, 0, 1, {Rule::Channels, {1}}, 1, 4, {8, 0, 0, 0}},
      {"3 channels", 0x0002, 0, 3, {Rule::Three, {1, 2, 3, 4}}, 4, 1, {0, 0, 0, 0}},
      {"3 channels, four-fold", 0x0003, 0, 3, {Rule::ThreeFourFold, {1, 2, 3}}, 3, 4, {8, 11, 6, 0}},
      {"3 channels of variant 11", 0x0001, 11, 3, {Rule::Channels, {1, 2, 3}}, 3, 4, {8, 11, 6, 0}},
      {"4 channels", 0x2002, 0, 4, {Rule::Four, {1, 2, 3, 4}}, 4, 1, {0, 0, 0, 0}},
      {"4 channels, four-fold", 0x2003, 0, 4, {Rule::Four, {2, 3, 4}}, 3, 4, {8, 11, 6, 0}},
      {"4 channels of variant 10", 0x0000, 10, 4, {Rule::Channels, {1, 2, 3, 4}}, 4, 1, {0, 0, 0, 0}},
      {"4 channels of variant 10, four-fold", 0x0001, 10, 4, {Rule::Channels, {2, 3, 4}}, 3, 4, {8, 11, 6, 0}},
      {"8 channels", 0x0022, 0, 8, {Rule::Channels, {1, 2, 3, 4, 5, 6, 7, 8}}, 12, 1, {0, 0, 0, 0}},
      {"8 channels of variant 9, four-fold", 0x0011, 9, 8, {Rule::Channels, {1, 2, 3, 4, 5, 6, 7, 8}}, 12, 1, {0, 0, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample file's name depends on the case, so files left by the previous one could be taken
    // for this one's.
    std::filesystem::remove_all(folder);
    const int G = groupsOf(c.channels);
    // Two whole units and part of a third.
    const std::size_t sectors = (2 * 1875 + 700) / static_cast<std::size_t>(G) + 1;
    const std::vector<Bytes> coded = codedChannels(c.channels, sectors, 11);
    // The single lead 2 is what the one-channel cases find again as lead code 8; the header test
    // below places 1 and expects 11.
    const FragmentEntry e = place(c.flags, c.variant, coded, 2000, 2);
    const ConversionResult r = convert(e);
    const bool fourFold = c.flags & 1;
    EXPECT_EQ(r.layout.channels, c.channels);
    // With 3 channels, 4450 / 55 + 1 = 81 sectors hold 4455 groups, which is two units of 1875 and
    // 705 groups of a third.
    EXPECT_EQ(r.units, 3);

    std::vector<Samples> leads;
    const Bytes want = expectedSamples(coded, c.leads, &leads);
    const std::string file = test::readFile(folder / (fourFold ? "Tqz_hi2n.dta" : "tqzn.dta"));
    EXPECT_EQ(file.size(), 3 * c.leads.items.size() * kBlock);
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(file == std::string(want.begin(), want.end())) << "sample file differs";
    if (c.leads.rule != Rule::Channels) {
      // The file's leads decode to the formulas within the code's tracking.
      for (std::size_t k = 0; k < leads.size(); ++k) {
        card::RefCoder d;
        Bytes blocks;
        for (std::size_t u = 0; u < 3; ++u) {
          // Blocks are ordered by unit, then by lead: with 4 leads, lead index 2 of unit 1 starts
          // at (4 + 2) × 5625 = 33750.
          const std::size_t at = (u * c.leads.items.size() + k) * kBlock;
          blocks.insert(blocks.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + kBlock));
        }
        const Samples back = d.decode(blocks);
        int worst = 0, prev = 0;
        for (std::size_t i = 0; i < back.size(); ++i) {
          // Past a step the code follows in one sample (not the slew from 0 at the start).
          if (std::abs(leads[k][i] - prev) <= 160) worst = std::max(worst, std::abs(back[i] - leads[k][i]));
          // Keeps the decoded value, not the wanted one, so samples stay out of the comparison
          // until the code has come within 160 of the signal.
          prev = back[i];
        }
        EXPECT_LE(worst, 12) << "lead " << k;
      }
    }

    IniFile ini(folder / "Pacient.dta");
    EXPECT_EQ(ini.readInteger("Common", "LeadsCount", -1), c.leadsCount);
    // Four-fold layouts state 4 here except the 8-channel one, which keeps 1 although its bit 0 is
    // set.
    EXPECT_EQ(ini.readInteger("Common", "FreqMult", -1), c.freqMult);
    EXPECT_EQ(ini.readInteger("Common", "RegistratorType", -1), 11);
    EXPECT_EQ(ini.readInteger("Common", "RegistratorClass", -1), 1);
    EXPECT_EQ(ini.readInteger("Common", "APMFlag", -1), fourFold ? 1 : 0);
    EXPECT_EQ(ini.readInteger("Common", "kd1", -1), fourFold ? 21 : 0);
    EXPECT_EQ(ini.readInteger("Common", "FilterType", -1), 1);

    const auto hol = readHolFile(folder / "hol.dta");
    ASSERT_TRUE(hol);
    // 6 bytes of header, two marker tables of 800 bytes each and 4 lead codes.
    EXPECT_EQ(std::filesystem::file_size(folder / "hol.dta"), 1610u);
    // A four-fold fragment stores 0 units here, although the conversion itself reports 3.
    EXPECT_EQ(hol->units, fourFold ? 0 : 3);
    EXPECT_EQ(hol->leadCodes, c.leadCodes);
    // Marker positions count from 1 and use the step already rounded: with 3 channels 440 / 3
    // gives 147, so the marker of sector 3 is at 3 × 147 + 1 = 442.
    const int R = static_cast<int>(std::lround(8.0 * G / c.channels));
    EXPECT_EQ(hol->secondMarkers, (std::vector<std::int32_t>{3 * R + 1, 7 * R + 1}));
    // The 8-channel cases have 223 sectors and reach the limit of 200; the others stay below it.
    ASSERT_EQ(hol->firstMarkers.size(), std::min<std::size_t>(sectors, 200));
    EXPECT_EQ(hol->firstMarkers[10], 10 * R + 1);

    const std::string battery = test::readFile(folder / "Ubat1.dat");
    ASSERT_EQ(battery.size(), sectors);
    // ASSERT stops at the first wrong byte instead of reporting each sector after it.
    for (std::size_t s = 0; s < sectors; ++s) ASSERT_EQ(static_cast<std::uint8_t>(battery[s]), batteryOf(s));
  }
}

TEST_F(CardFragmentTest, TheHeaderBytesAndTheMarkerLimit) {
  // 330 sectors of 1 channel, a first-kind marker on each: 200 kept.
  const std::vector<Bytes> coded = codedChannels(1, 330, 3);
  convert(place(0, 0, coded, 1500, 1));
  const std::string hol = test::readFile(folder / "hol.dta");
  ASSERT_EQ(hol.size(), 1610u);
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  EXPECT_EQ(hol.substr(0, 4), std::string("\x06\x00\x04\x05", 4));
  const auto h = decodeHol(reinterpret_cast<const std::uint8_t*>(hol.data()));
  ASSERT_EQ(h.firstMarkers.size(), 200u);
  EXPECT_EQ(h.firstMarkers[199], 199 * 1320 + 1);
  // Markers are stored low byte first: 199 × 1320 + 1 = 262681 is 0x40219, so 0x19 is expected at
  // offset 802.
  EXPECT_EQ(static_cast<std::uint8_t>(hol[6 + 4 * 199]), static_cast<std::uint8_t>((199 * 1320 + 1) & 0xFF));
  // Sectors 3 and 7 fill the first two places of the second table, bytes 806 to 813, so the third
  // place must be 0.
  EXPECT_EQ(std::string(hol.data() + 806 + 8, 4), std::string(4, '\0')) << "0 after the last second-kind marker";
  EXPECT_EQ(static_cast<std::uint8_t>(hol[1606]), 11) << "lead code of entry byte 1";
}

TEST_F(CardFragmentTest, AFragmentEndingOnAUnitBoundaryGetsAZeroUnit) {
  // 125 sectors of 165 groups are exactly 11 blocks of 1875 groups.
  const std::vector<Bytes> coded = codedChannels(1, 125, 5);
  const ConversionResult r = convert(place(0, 0, coded, 1500));
  EXPECT_EQ(r.units, 12);
  const std::string file = test::readFile(folder / "tqzn.dta");
  ASSERT_EQ(file.size(), 12 * kBlock);
  EXPECT_EQ(file.substr(0, 11 * kBlock), std::string(coded[0].begin(), coded[0].end()));
  EXPECT_EQ(file.substr(11 * kBlock), std::string(kBlock, '\0'));
}

// From sector 6724 the fragment has 300 sectors up to the ring's end and 2300 from 1024 on. The
// same data placed at 1100 do not wrap, so both conversions must give equal files.
TEST_F(CardFragmentTest, AFragmentAcrossTheRingEndReadsOnFromTheRingStart) {
  const std::size_t sectors = 2600;  // more than one chunk of 2000 as well
  const std::vector<Bytes> coded = codedChannels(3, sectors, 9);
  convert(place(0x0002, 0, coded, kCapacity - 300));
  const std::string wrapped = test::readFile(folder / "tqzn.dta");
  const std::string battery = test::readFile(folder / "Ubat1.dat");
  // Without this the second comparison could read the files of the first conversion.
  std::filesystem::remove_all(folder);
  convert(place(0x0002, 0, coded, 1100));
  EXPECT_TRUE(wrapped == test::readFile(folder / "tqzn.dta"));
  EXPECT_EQ(battery, test::readFile(folder / "Ubat1.dat"));
}

TEST_F(CardFragmentTest, ADecodedValueLeavingTheRangeIsZeroBeforeTheLeadsAreComputed) {
  // Channel 1 climbs by long steps of 160 until the decoder drops it to 0.
  const std::size_t sectors = 40;
  std::vector<Bytes> coded = codedChannels(3, sectors, 21);
  // The 93rd step reaches 93 × 160 = 14880 at index 92; the next would be 15040, which leaves the
  // range and gives 0.
  for (std::size_t g = 0; g < coded[0].size(); g += 3) {
    coded[0][g] = 0xF0;
    coded[0][g + 1] = 0xFF;
    coded[0][g + 2] = 0xFF;
  }
  convert(place(0x0002, 0, coded, 1500));
  std::vector<Samples> leads;
  const Bytes want = expectedSamples(coded, {Rule::Three, {1, 2, 3, 4}}, &leads);
  EXPECT_TRUE(test::readFile(folder / "tqzn.dta") == std::string(want.begin(), want.end()));
  // L1 = 1.25 × c1 rises to 18,600 and falls to 0 with c1.
  EXPECT_EQ(leads[0][92], rounded(1.25 * 14880));
  EXPECT_EQ(leads[0][93], 0);
}

TEST_F(CardFragmentTest, AFragmentLongerThanTheRingOrOutsideItIsRefused) {
  const std::vector<Bytes> coded = codedChannels(1, 20, 4);
  const FragmentEntry e = place(0, 0, coded, 1500);
  std::filesystem::create_directories(folder);
  // The ring holds 6000 sectors, so 6001 is the shortest length that must be refused.
  EXPECT_THROW(ConvertFragment(*m_card, e, kCapacity - 1024 + 1, folder, program.path()), RecorderCardError);
  FragmentEntry outside = e;
  // Overwrites the start sector, stored low byte first in bytes 2 to 5 of the entry, with 100,
  // which lies before the ring's start at 1024.
  for (int i = 0; i < 4; ++i) outside.raw[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 >> (8 * i));
  EXPECT_THROW(ConvertFragment(*m_card, outside, 20, folder, program.path()), RecorderCardError);
  // The unchanged entry converts, so the two refusals come from the changed length and start and
  // not from the card.
  EXPECT_NO_THROW(ConvertFragment(*m_card, e, 20, folder, program.path()));
}

// Bit 0 of the flags leaves the step alone: variant 10 gives 82 with and without it. Flag 0x0020
// outweighs 0x2000, so 0x2022 means 8 channels, and variant 12 with 0x0002 gives the same 3
// channels as variant 0.
TEST(CardFragmentLayoutTest, ChannelsAndMarkerSteps) {
  struct Case {
    std::uint16_t flags, variant;
    int channels, step;
  } cases[] = {
      {0x0000, 0, 1, 1320}, {0x0002, 0, 3, 147}, {0x2002, 0, 4, 82}, {0x0022, 0, 8, 20}, {0x2022, 0, 8, 20},
      {0x0000, 10, 4, 82},  {0x0010, 11, 8, 20}, {0x0001, 11, 3, 147}, {0x0001, 10, 4, 82}, {0x0002, 12, 3, 147},
  };
  for (const Case& c : cases) {
    const FragmentLayout l = fragmentLayout(c.flags, c.variant);
    EXPECT_EQ(l.channels, c.channels) << c.flags << "/" << c.variant;
    EXPECT_EQ(markerStep(l), c.step) << c.flags << "/" << c.variant;
  }
}

}  // namespace
}  // namespace talvesk::holter
