/*
 * Checks how RecorderCard lists, closes and measures fragments, and how the delta codec packs four
 * samples into a group of three bytes. The card tests write an image file under the fixture's
 * temporary directory, open that same file as a card volume and compare the answers with slot
 * lists or lengths worked out by hand. The image needs its header and entries before the list is
 * read, and a later change to it shows after another readFragmentList. The codec tests need no
 * card: they use hand-worked groups and a reference coder, with a running value carried from
 * sample to sample.
 */
#include <gtest/gtest.h>

#include <random>

#include "CardImage.h"
#include "TestSupport.h"
#include "holter/RecorderCard.h"
#include "holter/RecorderCodec.h"

namespace talvesk::holter {
namespace {

namespace card = test::card;

// The ring begins at sector 1024 and holds 4000 sectors, so its last sector is 5023 and sector
// 5024 is already outside it.
constexpr std::uint32_t kSmallCapacity = 1024 + 4000;

class RecorderCardTest : public ::testing::Test {
 protected:
  // Writes a fresh card.img with a header and no entries. The capacity in the header and the real
  // size of the image are separate arguments, so a test can make them differ, as the one for a
  // capacity of zero does.
  card::Image makeImage(std::uint32_t listLength, std::uint32_t capacityField = kSmallCapacity,
                        std::uint64_t sectors = kSmallCapacity) {
    card::Image image(dir / "card.img", sectors);
    card::Header h;
    h.listLength = listLength;
    h.capacityField = capacityField;
    image.header(h);
    return image;
  }
  RecorderCard open() { return RecorderCard(openCardVolume(dir / "card.img")); }
  static std::vector<std::size_t> slots(const std::vector<FragmentEntry>& list) {
    std::vector<std::size_t> out;
    for (const auto& e : list) out.push_back(e.slot);
    return out;
  }
  static std::vector<std::size_t> range(std::size_t from, std::size_t to) {  // from..to inclusive
    std::vector<std::size_t> out;
    for (std::size_t k = from; k <= to; ++k) out.push_back(k);
    return out;
  }
  // Writes a closed entry: the end has to differ from the start, because an entry with both equal
  // can be taken for the fragment still being recorded. The entries share sectors 1024 to 1030,
  // which does no harm in tests that look at slots and numbers and read no data.
  void used(card::Image& image, std::size_t slot, std::uint16_t number, bool dead = false) {
    card::Entry e;
    e.number = number;
    e.start = e.end = 1024;
    e.end = 1030;
    e.dead = dead;
    image.entry(slot, e);
  }

  test::TempDir dir;
};

TEST_F(RecorderCardTest, RefusesWrongHeaders) {
  struct Case {
    const char* name;
    std::string signature;
    std::uint16_t version;
    std::uint32_t listLength;
    std::uint32_t capacity;
    const char* text;
  } cases[] = {
      {"other signature", "NOTADISK!!", 1, 16, kSmallCapacity, kBadSignatureText},
      {"version 2", "ZVNDISKSIG", 2, 16, kSmallCapacity, kBadVersionText},
      {"version 0", "ZVNDISKSIG", 0, 16, kSmallCapacity, kBadVersionText},
      // A damaged header would ask for more than the card holds.
      {"list past the card", "ZVNDISKSIG", 1, 100000, kSmallCapacity, kBadLayoutText},
      {"ring past the card", "ZVNDISKSIG", 1, 16, kSmallCapacity + 1, kBadLayoutText},
      {"ring without data", "ZVNDISKSIG", 1, 16, 1024, kBadLayoutText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card::Image image(dir / "card.img", kSmallCapacity);
    card::Header h;
    h.signature = c.signature;
    h.version = c.version;
    h.listLength = c.listLength;
    h.capacityField = c.capacity;
    image.header(h);
    // Opening stands outside the try, so a bad header must not throw here. The refusal is expected
    // from readFragmentList, with the text that belongs to the case.
    RecorderCard reader = open();
    try {
      reader.readFragmentList();
      ADD_FAILURE() << "accepted";
    } catch (const RecorderCardError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST_F(RecorderCardTest, RefusesAFullList) {
  card::Image image = makeImage(20);
  // All 20 slots are taken, so there is no free slot to tell where the newest fragment ends, and
  // the list is refused as a whole.
  for (std::size_t k = 0; k < 20; ++k) used(image, k, static_cast<std::uint16_t>(k + 1));
  RecorderCard reader = open();
  try {
    reader.readFragmentList();
    FAIL() << "accepted";
  } catch (const RecorderCardError& e) {
    EXPECT_STREQ(e.what(), kListFullText);
  }
}

TEST_F(RecorderCardTest, ListsTheLast1024SlotsBeforeTheFirstFreeOne) {
  card::Image image = makeImage(1100);
  // Slots 0 to 1049 are used and slot 1050 is the first free one. Counting 1024 slots back from it
  // gives 1050 - 1024 = 26, whose number is 27 because numbers here are the slot plus one.
  for (std::size_t k = 0; k < 1050; ++k) used(image, k, static_cast<std::uint16_t>(k + 1));
  RecorderCard reader = open();
  const auto list = reader.readFragmentList();
  EXPECT_EQ(slots(list), range(26, 1049));
  EXPECT_EQ(list.front().number(), 27);
}

TEST_F(RecorderCardTest, AWrappedListRunsFromTheFreeSlotRoundToIt) {
  card::Image image = makeImage(1024);
  // Slots 11 to 1023 carry 1011 to 2023 and slots 0 to 9 carry 2000 to 2009, so the number falls
  // from 2023 to 2000 where the list goes round. The slots after the fall must still be listed.
  // Slots 3 and 500 are dead and drop out without shifting the others.
  for (std::size_t k = 0; k < 1024; ++k)
    if (k != 10) used(image, k, static_cast<std::uint16_t>(k < 10 ? 2000 + k : 1000 + k), k == 500 || k == 3);
  RecorderCard reader = open();
  std::vector<std::size_t> want = range(11, 1023);  // the free slot 10 is no fragment
  std::erase(want, 500);
  for (std::size_t k = 0; k < 10; ++k)
    if (k != 3) want.push_back(k);
  EXPECT_EQ(slots(reader.readFragmentList()), want);
}

TEST_F(RecorderCardTest, AShortWrappedListSkipsPositionsBeforeItsStart) {
  card::Image image = makeImage(100);
  for (std::size_t k = 0; k < 100; ++k)
    if (k != 40) used(image, k, static_cast<std::uint16_t>(k + 1));
  RecorderCard reader = open();
  // Of the 100 slots 99 are used: 41 to 99 come first as the older part, then 0 to 39. With fewer
  // than 1024 slots, looking 1024 back would pass the start of the list, and those positions must
  // yield nothing, neither a repeat nor an error.
  std::vector<std::size_t> want = range(41, 99);
  for (std::size_t k = 0; k < 40; ++k) want.push_back(k);
  EXPECT_EQ(slots(reader.readFragmentList()), want);
}

TEST_F(RecorderCardTest, AnUnwrappedListTakesRisingNumbersAndWritesNothing) {
  card::Image image = makeImage(16);
  used(image, 0, 1);
  used(image, 1, 2);
  // This free slot does not end the list, since number 5 in slot 3 is still expected. Number 3 in
  // slot 4 is left out because it is lower than the 5 before it.
  image.freeSlot(2, 0xFFFF);
  used(image, 3, 5);
  used(image, 4, 3);
  image.freeSlot(5);
  const auto before = test::readFile(image.path());
  RecorderCard reader = open();
  const auto list = reader.readFragmentList();
  std::vector<int> numbers;
  for (const auto& e : list) numbers.push_back(e.number());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 5}));
  // The slot numbered 3 stays on the card: after the numbers wrap it may
  // be the newest fragment.
  EXPECT_EQ(test::readFile(image.path()), before);
}

TEST_F(RecorderCardTest, DeadEntriesAreNeverListed) {
  card::Image image = makeImage(16);
  used(image, 0, 1);
  used(image, 1, 2, true);
  used(image, 2, 3);
  RecorderCard reader = open();
  // A dead entry between two live ones is passed over and does not end the list: slot 2 still
  // follows slot 0.
  EXPECT_EQ(slots(reader.readFragmentList()), (std::vector<std::size_t>{0, 2}));
}

TEST_F(RecorderCardTest, TheOpenSlotIsTheOneBeforeTheFreeSlotWhileItsEndIsItsStart) {
  card::Image image = makeImage(16);
  used(image, 0, 1);
  card::Entry open{};
  open.number = 2;
  open.start = open.end = 2000;
  image.entry(1, open);
  // The local entry named open hides the fixture's method, hence the explicit this.
  RecorderCard reader = this->open();
  const auto list = reader.readFragmentList();
  ASSERT_EQ(reader.openSlot(), std::optional<std::size_t>(1));
  EXPECT_FALSE(reader.writeOpenEntry(list[0])) << "an entry of another slot";
  // The entry is changed in a copy from the list and then handed back. writeOpenEntry takes it
  // because its slot is the open one; the entry of slot 0 was turned down just before.
  FragmentEntry closed = list[1];
  closed.setEndSector(2238);
  EXPECT_TRUE(reader.writeOpenEntry(closed));
  // Slot 1 lies in sector 2 of the card, with the start at byte 2 and the end at byte 6. The start
  // is checked too, so that closing the entry is seen to leave it alone.
  const auto written = image.sectorBytes(2);
  EXPECT_EQ(readU32(&written[6]), 2238u);
  EXPECT_EQ(readU32(&written[2]), 2000u);

  used(image, 1, 2);  // closed by the recorder
  // The open slot is worked out anew by each reading of the list. Slot 1 now ends at 1030 and
  // starts at 1024, so no slot is open any more.
  reader.readFragmentList();
  EXPECT_FALSE(reader.openSlot());
}

TEST_F(RecorderCardTest, ACapacityOfZeroIsTheDefaultRing) {
  // A sparse image as large as the default ring.
  makeImage(16, 0, kDefaultCapacity);
  RecorderCard reader = open();
  EXPECT_EQ(reader.capacity(), 3899391u);
}

TEST_F(RecorderCardTest, ProbesTheLengthOfAnOpenFragment) {
  // The length is found from the sectors that carry the fragment's number, as the entry of an open
  // fragment has no end yet. Across the ring's end, the start is 4974: 50 sectors up to 5023 and
  // 30 more from 1024 give 80. With the whole ring filled, the probe must stop after 4000 sectors
  // and not go round again.
  struct Case {
    const char* name;
    std::uint32_t start;
    std::uint64_t length;  // sectors carrying the number
    std::uint32_t want;
  } cases[] = {
      {"238 sectors", 1500, 238, 238},
      {"a round hundred", 1500, 300, 300},
      {"one sector", 1500, 1, 1},
      {"across the ring's end", kSmallCapacity - 50, 80, 80},
      {"the whole ring", 1024, kSmallCapacity - 1024, kSmallCapacity - 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card::Image image = makeImage(16);
    image.fragmentSectors(7, c.start, c.length, kSmallCapacity);
    RecorderCard reader = open();
    EXPECT_EQ(reader.probeFragmentLength(7, c.start), c.want);
  }
  card::Image image = makeImage(16);
  image.fragmentSectors(8, 1500, 10, kSmallCapacity);
  RecorderCard reader = open();
  EXPECT_EQ(reader.probeFragmentLength(7, 1500), 0u) << "a start sector of another fragment";
}

TEST_F(RecorderCardTest, AProbeAcrossTheRingEndReadsOnFromTheRingStart) {
  card::Image image = makeImage(16);
  // The image ends at the ring's end, so a read of sector C would fail; the
  // sectors after the fragment's 30 from 1024 on carry another number.
  image.fragmentSectors(9, kSmallCapacity - 50, 80, kSmallCapacity);
  for (std::uint64_t s = 1054; s < 1100; ++s) image.dataSector(s, 3);
  RecorderCard reader = open();
  EXPECT_EQ(reader.probeFragmentLength(9, kSmallCapacity - 50), 80u);
}

// Hand-worked groups: the flags byte 0b1010'0101 makes samples 1 and 3 long
// steps and samples 2 and 4 negative.
TEST(RecorderCodecTest, DecodesHandWorkedGroups) {
  // The high half of the flags byte marks long steps and the low half negative ones, the top bit
  // of each half standing for the first sample. The next two bytes hold four step codes. In the
  // first row the codes 1, 2, 3 and 15 are short and positive, so the sums are 1, 3, 6 and 21.
  struct Case {
    std::vector<std::uint8_t> groups;
    std::vector<std::int16_t> samples;
  } cases[] = {
      {{0x00, 0x12, 0x3F}, {1, 3, 6, 21}},
      {{0x0F, 0x12, 0x3F}, {-1, -3, -6, -21}},
      {{0xA5, 0x00, 0xF1}, {18, 18, 178, 177}},           // T[0] = 18, T[15] = 160
      {{0xF0, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF}, {160, 320, 480, 640, 800, 960, 1120, 1280}},
  };
  for (const Case& c : cases) {
    DeltaDecoder d;
    std::vector<std::int16_t> out(c.samples.size());
    d.decode(c.groups, out);
    EXPECT_EQ(out, c.samples);
  }
}

TEST(RecorderCodecTest, ADecodedValueBeyond15000BecomesZero) {
  // 94 long steps of 160 up: 15,040 on the 94th sample, which drops to 0.
  std::vector<std::uint8_t> groups;
  for (int g = 0; g < 24; ++g) groups.insert(groups.end(), {0xF0, 0xFF, 0xFF});
  DeltaDecoder d;
  std::vector<std::int16_t> out(96);
  d.decode(groups, out);
  // Sample 93 is 93 * 160 = 14880, still within the limit. The sample after the drop is 160, which
  // shows that the running value itself was set to 0 and not just the value put out.
  EXPECT_EQ(out[92], 14880);
  EXPECT_EQ(out[93], 0);
  EXPECT_EQ(out[94], 160);
}

TEST(RecorderCodecTest, EncodesAsTheReferenceAndDecodesBackWithinItsSteps) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 20; ++trial) {
    std::uniform_int_distribution<int> jump(-200, 200);
    std::vector<std::int16_t> x(kBlockSamples * 2);
    int v = 0;
    // A random walk with steps of up to 200, 100, 66 or 50, depending on the trial. The first kind
    // can outrun the largest step of 160, and the gentler ones test the small steps. The fixed
    // seed makes a failing run repeatable.
    for (auto& s : x) {
      v = std::clamp(v + jump(rng) / (trial % 4 + 1), -16000, 16000);  // past the limits too
      s = static_cast<std::int16_t>(v);
    }
    std::vector<std::uint8_t> coded(kBlockBytes * 2);
    DeltaEncoder e;
    // Two blocks, the running value carried over.
    e.encode(std::span(x).first(kBlockSamples), std::span(coded).first(kBlockBytes));
    // The same encoder goes on with the second block. A new one would start again from its initial
    // value, and the result would differ from the reference, which codes both blocks in one go.
    e.encode(std::span(x).subspan(kBlockSamples), std::span(coded).subspan(kBlockBytes));
    card::RefCoder ref;
    EXPECT_EQ(coded, ref.encode(x)) << "trial " << trial;
    std::vector<std::int16_t> back(x.size());
    DeltaDecoder d;
    d.decode(coded, back);
    // The encoder has to follow the value the decoder will reach, not the true sample; otherwise
    // the rounding of each step would add up along the recording.
    EXPECT_EQ(d.value(), e.value()) << "encoder and decoder agree";
    int worst = 0, prev = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const int target = std::clamp<int>(x[i], -kEncodeLimit, kEncodeLimit);
      // A step the code cannot follow in one sample leaves the rest behind.
      if (std::abs(target - prev) <= 160) worst = std::max(worst, std::abs(back[i] - target));
      prev = back[i];
    }
    EXPECT_LE(worst, 12) << "trial " << trial;
  }
}

}  // namespace
}  // namespace talvesk::holter
