/*
 * Checks how the provider carries selections from the thread that calls Put to its own thread,
 * which calls OnSelections and OnProvided. ProviderRig replaces the provider's wait with a
 * VirtualWake, so silence is produced by Elapse instead of real time. Tests put or elapse, call
 * WaitIdle so that the provider's thread has caught up, and only then look at results. The last
 * test uses the real event instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VirtualWake.h"
#include "monitor/SelectionsProvider.h"

using namespace talvesk::monitor;
using talvesk::test::VirtualWake;
using namespace std::chrono_literals;

namespace {

constexpr int kChannels = 8;

// Channel numbers stay below 10, so each n and channel gives a distinct value: n = 3, channel 2 is
// 32. The largest n used here, 1953, gives at most 19537 and fits 16 bits.
TSelections selectionOf(int n) {
  TSelections s(kChannels);
  for (int c = 0; c < kChannels; ++c) s[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(n * 10 + c);
  return s;
}

// A provider on a virtual clock with a consumer that keeps what it receives.
struct ProviderRig {
  explicit ProviderRig(std::chrono::milliseconds timeout = kUsbVariant.silenceTimeout) {
    auto w = std::make_unique<VirtualWake>();
    // The provider takes ownership of the wake below, so this raw pointer is good only while the
    // provider lives.
    wake = w.get();
    provider = std::make_unique<TSelectionsProvider>(kChannels, timeout, std::move(w));
    provider->OnSelections = [this](const TSelections& s) {
      std::lock_guard lock(mutex);
      received.push_back(s);
    };
    provider->OnProvided = [this](TSelectionsProvider&) { ++provided; };
    provider->Enabled = true;
  }
  // OutputPaused is shared by all providers; resetting it here keeps a paused test from turning
  // the next test's output into zeros, even when an assertion ends it early.
  ~ProviderRig() { OutputPaused = false; }

  std::vector<TSelections> Received() {
    std::lock_guard lock(mutex);
    return received;
  }

  VirtualWake* wake = nullptr;
  std::unique_ptr<TSelectionsProvider> provider;
  std::mutex mutex;
  std::vector<TSelections> received;
  std::atomic<int> provided{0};
};

TEST(SelectionsProvider, BurstsFromADeviceThreadArriveWholeAndInOrder) {
  ProviderRig rig;
  std::thread device([&] {
    int n = 0;
    for (int burst : {1, 700, 3, 1000, 250}) {
      for (int k = 0; k < burst; ++k) rig.provider->Put(selectionOf(n++));
      // Letting the thread catch up after each burst keeps losses at zero: the provider holds 1024
      // waiting selections, as the overrun test shows, and the largest burst is 1000. A failed
      // assertion leaves only this lambda, and the size check after the join then fails too.
      ASSERT_TRUE(rig.wake->WaitIdle());
    }
  });
  device.join();
  const auto got = rig.Received();
  ASSERT_EQ(got.size(), 1954u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], selectionOf(static_cast<int>(i))) << i;
  EXPECT_EQ(rig.provider->GetLosses(), 0u);
}

TEST(SelectionsProvider, SilenceHandsOnOneSelectionOfZerosPerTimeOut) {
  ProviderRig rig;
  // The default time-out is 1000 ms, so 2500 ms holds two whole ones, and the remaining 500 ms
  // hand on nothing.
  rig.wake->Elapse(2500ms);
  ASSERT_TRUE(rig.wake->WaitIdle());
  const auto got = rig.Received();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& s : got) EXPECT_EQ(s, TSelections(kChannels, 0));
  EXPECT_EQ(rig.provided.load(), 2);
  EXPECT_TRUE(rig.provider->NoSignal.load());
  EXPECT_FALSE(rig.provider->SignalGood.load());

  rig.provider->Put(selectionOf(3));
  ASSERT_TRUE(rig.wake->WaitIdle());
  EXPECT_FALSE(rig.provider->NoSignal.load());
  EXPECT_EQ(rig.Received().back(), selectionOf(3));
}

TEST(SelectionsProvider, ADisabledProviderStoresNothingAndStaysQuietInSilence) {
  ProviderRig rig;
  rig.provider->Enabled = false;
  rig.provider->Put(selectionOf(1));
  rig.wake->Elapse(3000ms);
  ASSERT_TRUE(rig.wake->WaitIdle());
  EXPECT_TRUE(rig.Received().empty());
  EXPECT_EQ(rig.provided.load(), 0);
  EXPECT_FALSE(rig.provider->NoSignal.load());
}

TEST(SelectionsProvider, PausedOutputKeepsTheRateWithZeros) {
  ProviderRig rig;
  OutputPaused = true;
  for (int n = 1; n <= 5; ++n) rig.provider->Put(selectionOf(n));
  ASSERT_TRUE(rig.wake->WaitIdle());
  const auto got = rig.Received();
  ASSERT_EQ(got.size(), 5u);
  for (const auto& s : got) EXPECT_EQ(s, TSelections(kChannels, 0));
}

TEST(SelectionsProvider, OnProvidedFiresEveryNotifyIntervalAcrossWaits) {
  ProviderRig rig;
  rig.provider->SetNotifyInterval(250);
  int n = 0;
  // The count must carry over from one wait to the next: 200 + 200 + 99 = 499 passes 250 once, and
  // the single selection after it reaches 500.
  for (int burst : {200, 200, 99}) {
    for (int k = 0; k < burst; ++k) rig.provider->Put(selectionOf(n++));
    ASSERT_TRUE(rig.wake->WaitIdle());
  }
  EXPECT_EQ(rig.provided.load(), 1);
  rig.provider->Put(selectionOf(n++));
  ASSERT_TRUE(rig.wake->WaitIdle());
  EXPECT_EQ(rig.provided.load(), 2);
}

TEST(SelectionsProvider, AFailingStageCostsOnlyItsSelection) {
  ProviderRig rig;
  std::atomic<int> seen{0};
  rig.provider->OnSelections = [&](const TSelections&) {
    ++seen;
    // An exception that left the provider's thread would end the process, so the provider has to
    // catch it and go on. Three puts and one selection of zeros after 1000 ms of silence make four
    // calls.
    throw std::runtime_error("stage failed");
  };
  rig.provider->OnProvided = [](TSelectionsProvider&) { throw std::runtime_error("status failed"); };
  for (int n = 0; n < 3; ++n) rig.provider->Put(selectionOf(n));
  ASSERT_TRUE(rig.wake->WaitIdle());
  rig.wake->Elapse(1000ms);
  ASSERT_TRUE(rig.wake->WaitIdle());
  EXPECT_EQ(seen.load(), 4);
}

TEST(SelectionsProvider, AnOverrunGivesUpTheOldestSelectionsAndCountsThem) {
  ProviderRig rig;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  std::vector<TSelections> got;
  rig.provider->OnSelections = [&](const TSelections& s) {
    std::unique_lock lock(m);
    got.push_back(s);
    if (got.size() == 1) {
      entered = true;
      cv.notify_all();
      // Waiting releases m, so the test can see entered while the provider's thread stays blocked
      // in its callback.
      cv.wait(lock, [&] { return release; });
    }
  };
  rig.provider->Put(selectionOf(0));
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return entered; }));
  }
  // The thread is held inside the chain while the device stores 1034 more.
  for (int n = 1; n <= 1034; ++n) rig.provider->Put(selectionOf(n));
  // Selection 0 has already been taken out, so 1034 puts meet room for 1024 and the oldest ten, 1
  // to 10, are given up. Put must not wait for the held thread, or the loop above would never end.
  EXPECT_EQ(rig.provider->GetLosses(), 10u);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(rig.wake->WaitIdle());
  std::lock_guard lock(m);
  ASSERT_EQ(got.size(), 1025u);
  EXPECT_EQ(got[0], selectionOf(0));
  // After selection 0 the survivors are 11 to 1034, so got[1] is selection 11 and the total is 1 +
  // 1024.
  for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], selectionOf(static_cast<int>(i) + 10)) << i;
}

TEST(SelectionsProvider, TheThreadStopsWhileWaiting) {
  auto rig = std::make_unique<ProviderRig>();
  // Makes sure the thread has reached its wait, so that destruction has to wake it from there.
  ASSERT_TRUE(rig->wake->WaitIdle());
  rig.reset();  // joins; a thread that did not stop would hang here
  SUCCEED();
}

struct TimeoutCase {
  KvxVariant variant;
  std::chrono::milliseconds expected;
  // Selections of zeros a link that stops for 250 ms sends down.
  std::size_t zerosIn250ms;
};

// The case by its library, so the test names stay the same from run to run.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.variant.libraryName; }

class SilenceTimeouts : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(SilenceTimeouts, TheThreadWaitsTheVariantsSilenceTimeOut) {
  ProviderRig rig(GetParam().variant.silenceTimeout);
  ASSERT_TRUE(rig.wake->WaitIdle());
  // Read only after WaitIdle, since the wake knows the time-out once the thread has asked it to
  // wait.
  EXPECT_EQ(rig.wake->LastTimeout(), GetParam().expected);
  EXPECT_EQ(rig.provider->SilenceTimeout(), GetParam().expected);
}

TEST_P(SilenceTimeouts, AQuarterSecondOfSilenceSendsTheVariantsZeros) {
  ProviderRig rig(GetParam().variant.silenceTimeout);
  rig.provider->Put(selectionOf(1));
  ASSERT_TRUE(rig.wake->WaitIdle());
  rig.wake->Elapse(250ms);
  ASSERT_TRUE(rig.wake->WaitIdle());
  const auto got = rig.Received();
  // Only whole time-outs count: 250 ms hold two of 100 ms and none of 1000 ms, and in the latter
  // case NoSignal must stay false.
  ASSERT_EQ(got.size(), 1 + GetParam().zerosIn250ms);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], TSelections(kChannels, 0));
  EXPECT_EQ(rig.provider->NoSignal.load(), GetParam().zerosIn250ms > 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, SilenceTimeouts,
                         ::testing::Values(TimeoutCase{kUsbVariant, 1000ms, 0}, TimeoutCase{kSerialVariant, 100ms, 2}),
                         [](const auto& info) { return std::string(info.param.variant.libraryName); });

TEST(SelectionsProvider, TheRealEventTimesOutAndWakes) {
  SteadyProviderWake wake;
  EXPECT_FALSE(wake.Wait(1ms));
  // The signal comes before the wait, so the event has to remember it. An interrupt is answered
  // with false, the same as a time-out.
  wake.Signal();
  EXPECT_TRUE(wake.Wait(10s));
  wake.Interrupt();
  EXPECT_FALSE(wake.Wait(10s));
}

}  // namespace
