/*
 * Checks how the decoder turns the cardiomodule's two-byte codes into selections of eight scaled
 * samples and separate status words. Codes made by the simulator's helpers go through Decode, and
 * Recorder, the decoder's sink, keeps what comes out in order. The decoder carries state from call
 * to call, namely the first byte still waiting for its partner, the last channel and the samples
 * so far, so each test starts with a new one. Channel codes are not selection indexes, and channel
 * code 7 completes a selection.
 */
#include "monitor/KvxUsbDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "FtdiDeviceSimulator.h"

namespace talvesk::monitor {
namespace {

using talvesk::test::cardiomoduleCode;
using talvesk::test::cardiomoduleSelectionBytes;

// Keeps a copy of each selection, since the decoder hands it over by reference for the length of
// the call.
struct Recorder : KvxUsbDecoder::Sink {
  std::vector<TSelections> selections;
  std::vector<std::uint16_t> statuses;
  void OnStatus(std::uint16_t word) override { statuses.push_back(word); }
  void OnSelection(TSelections& s) override { selections.push_back(s); }
};

void feed(KvxUsbDecoder& d, Recorder& r, std::initializer_list<std::array<std::uint8_t, 2>> codes) {
  for (const auto& c : codes) d.Decode(c, r);
}

// Value is static and tells the number alone; going through Decode as well shows where it lands.
// The code for channel 5 comes first so that LastChannel has to change to 0, and the codes up to 7
// are needed before the sink gets a selection.
TEST(KvxUsbDecoder, WorkedExampleGivesMinus895AtSelectionIndexOne) {
  KvxUsbDecoder d;
  Recorder r;
  feed(d, r, {cardiomoduleCode(5, 11)});
  const std::array<std::uint8_t, 2> example{0x12, 0x03};
  d.Decode(example, r);
  EXPECT_EQ(KvxUsbDecoder::Value(0x12, 0x03), -895);
  EXPECT_EQ(d.LastChannel(), 0);
  for (int c = 1; c < 8; ++c) feed(d, r, {cardiomoduleCode(c, 0)});
  ASSERT_EQ(r.selections.size(), 1u);
  EXPECT_EQ(r.selections[0][1], -895);
  EXPECT_TRUE(r.statuses.empty());
}

// The values run from one end of the signed eleven-bit range to the other, -1024 to 1023, with
// neighbours on both sides of 0, 128 and -128. Channel and value share the first byte, so each
// pair is checked for both.
TEST(KvxUsbDecoder, EveryValueAndChannelCodeComesBackFromItsCode) {
  for (int channel = 0; channel < 8; ++channel)
    for (int value : {-1024, -895, -129, -128, -1, 0, 1, 127, 128, 1023}) {
      const auto code = cardiomoduleCode(channel, value);
      EXPECT_EQ(KvxUsbDecoder::Value(code[0], code[1]), value) << channel;
      EXPECT_EQ(KvxUsbDecoder::ChannelCode(code[0]), channel) << value;
    }
}

TEST(KvxUsbDecoder, ScalingRoundsHalvesToEvenWithinSixteenBits) {
  struct Case {
    int value;
    double scale;
    int expected;
  };
  for (const Case& c : {Case{1, 2.5, 2}, Case{3, 2.5, 8}, Case{-1, 2.5, -2}, Case{5, 0.5, 2}, Case{7, 0.5, 4},
                        Case{-895, 1.0, -895}, Case{1023, 100.0, 32767}, Case{-1024, 100.0, -32768},
                        Case{100, 0.0, 0}})
    EXPECT_EQ(KvxUsbDecoder::Scaled(c.value, c.scale), c.expected) << c.value << " x " << c.scale;
}

// A generated stream in 100-byte blocks, started one byte off so that codes
// straddle the blocks, gives every selection and status word in order.
TEST(KvxUsbDecoder, StreamSplitIntoBlocksGivesTheScaledSelectionsAndStatusWords) {
  std::vector<std::uint8_t> stream{0x40};  // a stray first byte: the next first byte replaces it
  std::vector<std::array<int, 8>> sent;
  std::vector<std::uint16_t> words;
  for (int s = 0; s < 60; ++s) {
    std::array<int, 8> sel{};
    // The remainder less 1024 keeps each sample within -1024 to 1023 and makes it differ between
    // channels and neighbouring selections, so a swapped or shifted sample is noticed.
    for (int i = 0; i < 8; ++i) sel[static_cast<std::size_t>(i)] = (s * 37 + i * 101) % 2048 - 1024;
    std::optional<std::uint16_t> status;
    if (s % 4 == 0) {
      status = static_cast<std::uint16_t>(s * 13 % 1024);
      words.push_back(*status);
    }
    const auto bytes = cardiomoduleSelectionBytes(sel, status);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    sent.push_back(sel);
  }
  KvxUsbDecoder d;
  d.SetScale(1.5);
  Recorder r;
  // Codes start at odd offsets after the stray byte, so bytes 99 and 100 form one code and fall
  // into different blocks. The decoder has to keep the first byte between the calls.
  for (std::size_t at = 0; at < stream.size(); at += 100)
    d.Decode(std::span(stream).subspan(at, std::min<std::size_t>(100, stream.size() - at)), r);
  ASSERT_EQ(r.selections.size(), sent.size());
  for (std::size_t s = 0; s < sent.size(); ++s)
    for (std::size_t i = 0; i < 8; ++i)
      ASSERT_EQ(r.selections[s][i], KvxUsbDecoder::Scaled(sent[s][i], 1.5)) << s << " " << i;
  EXPECT_EQ(r.statuses, words);
}

// The second code of channel 7 must neither change nor repeat the finished selection; its value
// goes to OnStatus. The next round ends with a single code 7 and adds no status word.
TEST(KvxUsbDecoder, RepeatedChannelSevenCarriesTheStatusAndChannelZeroStartsTheNextSelection) {
  KvxUsbDecoder d;
  Recorder r;
  for (int c = 0; c < 8; ++c) feed(d, r, {cardiomoduleCode(c, 10 + c)});
  feed(d, r, {cardiomoduleCode(7, 0x2A1)});
  ASSERT_EQ(r.selections.size(), 1u);
  ASSERT_EQ(r.statuses, std::vector<std::uint16_t>{0x2A1});
  for (int c = 0; c < 8; ++c) feed(d, r, {cardiomoduleCode(c, 20 + c)});
  ASSERT_EQ(r.selections.size(), 2u);
  EXPECT_EQ(r.selections[1][1], 20);  // channel code 0 is selection index 1
  EXPECT_EQ(r.statuses.size(), 1u);
}

// A block the reader drops leaves the decoder as it was: the next second
// byte pairs with the first byte kept from before the dropped block.
TEST(KvxUsbDecoder, CodeSplitAcrossADroppedBlockPairsWithTheKeptFirstByte) {
  KvxUsbDecoder d;
  Recorder r;
  feed(d, r, {cardiomoduleCode(3, 5)});
  const auto kept = cardiomoduleCode(6, -300);
  d.Decode(std::span(kept).first(1), r);
  // (the dropped block is never given to the decoder)
  EXPECT_EQ(d.PendingFirstByte(), kept[0]);
  d.Decode(std::span(kept).last(1), r);
  EXPECT_EQ(d.LastChannel(), 6);
  // Code 7 completes the selection although only the codes 3, 6 and 7 ever arrived.
  feed(d, r, {cardiomoduleCode(7, 0)});
  ASSERT_EQ(r.selections.size(), 1u);
  EXPECT_EQ(r.selections[0][3], -300);  // channel code 6 is selection index 3
}

// The first byte of channel 4 loses its partner and is replaced by that of channel 2. Had it been
// kept, the second byte would have completed a wrong value for channel 4.
TEST(KvxUsbDecoder, OfTwoFirstBytesInARowTheLaterOneCounts) {
  KvxUsbDecoder d;
  Recorder r;
  feed(d, r, {cardiomoduleCode(1, 1)});
  const auto early = cardiomoduleCode(4, 900);
  const auto later = cardiomoduleCode(2, -7);
  const std::array<std::uint8_t, 3> bytes{early[0], later[0], later[1]};
  d.Decode(bytes, r);
  EXPECT_EQ(d.LastChannel(), 2);
  for (int c : {3, 5, 6, 7}) feed(d, r, {cardiomoduleCode(c, 0)});
  ASSERT_EQ(r.selections.size(), 1u);
  EXPECT_EQ(r.selections[0][0], -7);  // channel code 2 is selection index 0
  EXPECT_EQ(r.selections[0][2], 0);   // channel code 4's value 900 never arrived
}

}  // namespace
}  // namespace talvesk::monitor
