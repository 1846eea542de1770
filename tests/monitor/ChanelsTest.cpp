/*
 * Checks the ring buffer of a channel and the way TChanels objects pass selections along. The ring
 * holds 16-bit values, and its positions are byte offsets, so one value moves them by 2. Objects
 * attached to the same source share its OnSelections handler: a later one keeps the handler it
 * found and calls it before doing its own work. Attaching also copies the channel descriptions
 * down the chain, and UpdateChain repeats that after the head has changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/Chanels.h"

using namespace talvesk::monitor;

namespace {

struct BufferCase {
  const char* what;
  int capacity;
  int puts;
  // Only negative values mean no resize; 0 is a real resize that empties the ring.
  int newCapacity;  // -1: no resize after the puts
  int writePos;
  int count;
};

class BufferCases : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferCases, WritePosAndCountFollowTheRing) {
  const BufferCase& c = GetParam();
  TChanelCyclicBuffer b;
  b.SetCapacity(c.capacity);
  for (int i = 0; i < c.puts; ++i) b.Put(static_cast<std::int16_t>(i + 1));
  if (c.newCapacity >= 0) b.SetCapacity(c.newCapacity);
  EXPECT_EQ(b.WritePos(), c.writePos) << c.what;
  EXPECT_EQ(b.Count(), c.count) << c.what;
  EXPECT_EQ(b.ByteSize(), 2 * b.Capacity());
}

// WritePos is the byte offset modulo the ring's size: 1030 puts give 2060, less 2048 is 12.
// Shrinking from 10 to 4 after 7 puts takes 14 modulo 8 = 6 and cuts the count to 4. Growing to 10
// after 6 puts into 4 leaves 12 modulo 8 = 4 as it was.
INSTANTIATE_TEST_SUITE_P(
    Ring, BufferCases,
    ::testing::Values(BufferCase{"capacity 0 ignores every put", 0, 5, -1, 0, 0},
                      BufferCase{"SetCapacity(0) sets WritePos to 0", 8, 3, 0, 0, 0},
                      BufferCase{"first fill counts", 1024, 10, -1, 20, 10},
                      BufferCase{"a full lap stays full and WritePos is 0 again", 1024, 1024, -1, 0, 1024},
                      BufferCase{"more than a lap", 1024, 1030, -1, 12, 1024},
                      BufferCase{"shrinking wraps WritePos by the new byte size", 10, 7, 4, 6, 4},
                      BufferCase{"growing keeps WritePos", 4, 6, 10, 4, 4}));

TEST(ChanelCyclicBuffer, CountDoesNotGrowWhenTheFirstFillDidNotStartAtZero) {
  // After a resize the ring is not filled from offset 0 any more: the count
  // stays where it was until a write lands on Count * 2 again.
  TChanelCyclicBuffer b;
  // Two puts fill the ring and bring WritePos back to 0. With three places the next puts go to
  // offsets 0 and 2, over old values, so the count stays 2.
  b.SetCapacity(2);
  b.Put(1);
  b.Put(2);
  b.SetCapacity(3);  // WritePos 0, Count 2
  b.Put(3);
  EXPECT_EQ(b.Count(), 2);
  b.Put(4);
  EXPECT_EQ(b.Count(), 2);
  b.Put(5);  // written at offset 4 = Count * 2
  EXPECT_EQ(b.Count(), 3);
  // The history from WritePos in time order: 3, 4, 5.
  int pos = b.WritePos();
  std::vector<int> history;
  for (int i = 0; i < b.Count(); ++i, b.Advance(pos)) history.push_back(b.At(pos));
  EXPECT_EQ(history, (std::vector<int>{3, 4, 5}));
}

TEST(ChanelCyclicBuffer, AdvanceAndStepBackWrap) {
  TChanelCyclicBuffer b;
  b.SetCapacity(3);
  // Three values take 6 bytes, so the valid offsets are 0, 2 and 4, and 4 is the last one.
  int pos = 4;
  b.Advance(pos);
  EXPECT_EQ(pos, 0);
  b.StepBack(pos);
  EXPECT_EQ(pos, 4);
  b.StepBack(pos);
  EXPECT_EQ(pos, 2);
}

// A consumer that writes its name into a shared trace for every selection.
class Tracing : public TChanels {
 public:
  Tracing(TChanels* source, std::string name, std::vector<std::string>& trace)
      : TChanels(source), m_name(std::move(name)), m_trace(trace) {}
  // Calling the previous handler first is what puts earlier consumers ahead in the trace. The
  // values are not stored or handed on here, and at(0) needs at least one selection.
  void Put(const TSelections& values) override {
    CallPrevHandler(values);
    m_trace.push_back(m_name + ":" + std::to_string(values.at(0)));
  }

 private:
  std::string m_name;
  std::vector<std::string>& m_trace;
};

TEST(Chanels, TheConsumerAttachedFirstRunsFirstAndDetachingRestoresTheHandler) {
  TChanels hub;
  hub.SetChanelCount(2);
  std::vector<std::string> trace;
  Tracing first(&hub, "first", trace);
  {
    // Leaving the block destroys second, which must give the hub back the handler of first.
    Tracing second(&hub, "second", trace);
    hub.Put({7, 0});
    EXPECT_EQ(trace, (std::vector<std::string>{"first:7", "second:7"}));
  }
  trace.clear();
  hub.Put({8, 0});
  EXPECT_EQ(trace, (std::vector<std::string>{"first:8"}));
  first.SetSource(nullptr);
  trace.clear();
  hub.Put({9, 0});
  EXPECT_TRUE(trace.empty());
  // first found no handler when it attached, so detaching it leaves the hub with none.
  EXPECT_FALSE(hub.OnSelections);
}

TEST(Chanels, PutRunsPrevHandlerThenBeforePutThenStoresThenHandsOn) {
  TChanels head;
  head.SetChanelCount(1);
  std::vector<std::string> trace;
  // Set before stage is attached, so stage finds it and keeps it as its previous handler.
  head.OnSelections = [&](const TSelections&) { trace.push_back("earlier consumer"); };
  TChanels stage(&head);
  // A ring of capacity 0 ignores puts, so the stored count could not show the order without this.
  stage.SetBufferCapacity(4);
  stage.OnBeforePut = [&] { trace.push_back("before put, stored " + std::to_string(stage.Chanel(0).Buffer.Count())); };
  stage.OnSelections = [&](const TSelections&) { trace.push_back("out, stored " + std::to_string(stage.Chanel(0).Buffer.Count())); };
  head.Put({5});
  EXPECT_EQ(trace, (std::vector<std::string>{"earlier consumer", "before put, stored 0", "out, stored 1"}));
}

TEST(Chanels, AttachingAndUpdateChainCopyTheDescriptionsButNotShown) {
  TChanels head;
  head.SetChanelCount(2);
  head.Chanel(1).Name = "2";
  head.Chanel(1).Range = 480;
  head.Chanel(1).Offset = -3;
  head.Chanel(1).Active = false;
  head.Chanel(1).Shown = true;
  TChanels middle(&head);
  TChanels tail(&middle);
  EXPECT_EQ(tail.Count(), 2);
  EXPECT_EQ(tail.Chanel(1).Name, "2");
  EXPECT_FALSE(tail.Chanel(1).Shown);

  head.SetChanelCount(3);
  head.Chanel(2).Name = "3";
  head.Chanel(2).Range = 700;
  // Called at the tail, yet middle must be brought up to date too, since the tail's descriptions
  // come through it.
  tail.UpdateChain();
  ASSERT_EQ(middle.Count(), 3);
  ASSERT_EQ(tail.Count(), 3);
  EXPECT_EQ(tail.Chanel(2).Name, "3");
  EXPECT_EQ(tail.Chanel(2).Range, 700);
  // Channel 0 was never set, so it still has the defaults: range 1 and active.
  EXPECT_EQ(tail.Chanel(0).Range, 1);
  EXPECT_TRUE(tail.Chanel(0).Active);
}

}  // namespace
