// The serial device provider against the cardiomodule simulator on a
// pseudo-terminal, and against a scripted link where the exact bytes and read
// lengths matter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RealEcg.h"
#include "SerialCardiomodule.h"
#include "TestSupport.h"
#include "monitor/Converter8To12.h"
#include "monitor/SelectionFilters.h"
#include "monitor/SerialSelectionsProvider.h"

using namespace talvesk;
using namespace talvesk::monitor;
using namespace std::chrono_literals;
using talvesk::tools::CardiomoduleOptions;
using talvesk::tools::DeviceChannels;
using talvesk::tools::SerialCardiomodule;

namespace {

// Log lines and handed-on selections, from whichever thread.
struct Capture {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  std::vector<TSelections> selections;

  SerialLogSink sink() {
    return [this](std::string_view where, std::string_view text) {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(where) + ", " + std::string(text));
    };
  }
  void attach(TSelectionsProvider& p) {
    p.OnSelections = [this](const TSelections& s) {
      {
        std::lock_guard lock(mutex);
        selections.push_back(s);
      }
      cv.notify_all();
    };
    p.Enabled = true;
  }
  bool waitSelections(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return selections.size() >= n; });
  }
  std::vector<std::string> linesStarting(const std::string& prefix) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

SerialLinkTimings fastTimings() {
  SerialLinkTimings t;
  t.readTimeoutMs = 300;
  t.settleMs = 0;
  t.stopWaitMs = 0;
  return t;
}

// Channel c plays (c + 1) * 1000 + i at device sample i, so every sample
// says which channel and which moment it is.
DeviceChannels rampChannels(int n) {
  DeviceChannels ch;
  for (int c = 0; c < 8; ++c)
    for (int i = 0; i < n; ++i) ch[static_cast<std::size_t>(c)].push_back((c + 1) * 1000 + i);
  return ch;
}

CardiomoduleOptions unitScale() {
  CardiomoduleOptions o;
  o.scale = 1e-5f;  // a device value is one sample unit
  return o;
}

// ---------------------------------------------------------------- simulator

TEST(SerialProvider, IdentifiesStartsAndHandsOnTheDevicesSamples) {
  CardiomoduleOptions o = unitScale();
  o.model = 7;
  SerialCardiomodule device(rampChannels(5000), o);
  Capture cap;
  {
    TKVXSerialSelectionsProvider provider(device.devicePath(), 100ms, cap.sink(), fastTimings());
    EXPECT_EQ(provider.Model(), 7);
    EXPECT_NEAR(provider.SerialScale(), 1.0, 1e-6);
    cap.attach(provider);
    ASSERT_TRUE(cap.waitSelections(200));
    // The identification, then the start exchange.
    EXPECT_EQ(device.commands(), (std::vector<int>{8, 15, 8, 7, 10, 9}));
    EXPECT_EQ(provider.GetLosses(), 0u);
  }
  ASSERT_EQ(cap.linesStarting("getSoftware correct").size(), 1u);
  const auto bytes = cap.linesStarting("getSoftware byteStr");
  ASSERT_EQ(bytes.size(), 1u);
  EXPECT_EQ(std::count(bytes[0].begin(), bytes[0].end(), ' '), 2 + 21);  // the name's, the comma's, one per byte
  EXPECT_EQ(bytes[0].rfind("getSoftware byteStr,  3 11 0 ", 0), 0u) << bytes[0];
  EXPECT_TRUE(cap.linesStarting("doOnBuffer, Error crc").empty());

  // Consecutive device samples, channel i at selection index i.
  std::lock_guard lock(cap.mutex);
  const int first = cap.selections.front()[0] - 1000;
  for (std::size_t k = 0; k < 200; ++k)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ(cap.selections[k][static_cast<std::size_t>(c)], (c + 1) * 1000 + first + static_cast<int>(k))
          << "selection " << k << " channel " << c;
}

TEST(SerialProvider, AnInvalidIdentificationIsLoggedDrainedAndRepeated) {
  CardiomoduleOptions o = unitScale();
  o.invalidIdentifications = 2;
  SerialCardiomodule device(rampChannels(100), o);
  Capture cap;
  TKVXSerialSelectionsProvider provider(device.devicePath(), 100ms, cap.sink(), fastTimings());
  EXPECT_EQ(cap.linesStarting("getSoftware incorrect").size(), 2u);
  EXPECT_EQ(cap.linesStarting("getSoftware correct").size(), 1u);
  EXPECT_EQ(device.commandCount(15), 3);
  EXPECT_EQ(provider.Model(), 3);
}

TEST(SerialProvider, ADeviceThatNeverIdentifiesFailsTheCreationInBoundedTime) {
  CardiomoduleOptions o = unitScale();
  o.invalidIdentifications = 1000;
  SerialCardiomodule device(rampChannels(100), o);
  Capture cap;
  SerialLinkTimings t = fastTimings();
  t.identifyAttempts = 3;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(TKVXSerialSelectionsProvider(device.devicePath(), 100ms, cap.sink(), t), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(device.commandCount(15), 3);
  EXPECT_EQ(cap.linesStarting("getSoftware incorrect").size(), 3u);
  EXPECT_FALSE(device.streaming());
}

TEST(SerialProvider, APortThatCannotBeOpenedFailsWithItsName) {
  try {
    TKVXSerialSelectionsProvider provider("/nonexistent/ttyACM9", 100ms, {}, fastTimings());
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot open comm port /nonexistent/ttyACM9: ", 0), 0u) << e.what();
  }
}

TEST(SerialProvider, CounterGapsAndBadChecksumsAreLoggedAndCounted) {
  CardiomoduleOptions o = unitScale();
  o.badCrcEvery = 50;
  o.counterGapAfter = 120;
  SerialCardiomodule device(rampChannels(5000), o);
  Capture cap;
  {
    TKVXSerialSelectionsProvider provider(device.devicePath(), 100ms, cap.sink(), fastTimings());
    cap.attach(provider);
    ASSERT_TRUE(cap.waitSelections(300));
    EXPECT_GE(provider.GetLosses(), 1u + 4u);
  }
  // The simulator spoils byte 43 (CRC byte j=1) of every 50th frame.
  const auto crc = cap.linesStarting("doOnBuffer, Error crc j=1 c[");
  EXPECT_GE(crc.size(), 4u);
  EXPECT_TRUE(cap.linesStarting("doOnBuffer, Error crc j=0").empty());
  // The reader starts in the middle of the stream (one line for the first
  // frame it decodes), then the gap after frame 120.
  const auto gaps = cap.linesStarting("doOnBuffer, Error packet num c[");
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[1], "doOnBuffer, Error packet num c[120] r[121]");
  // A damaged frame's samples never go on: every selection is a sample the
  // device played.
  std::lock_guard lock(cap.mutex);
  for (const auto& s : cap.selections)
    for (int c = 0; c < 8; ++c) ASSERT_EQ(s[static_cast<std::size_t>(c)] - (c + 1) * 1000, s[0] - 1000);
}

TEST(SerialProvider, DestructionStopsTheDeviceAndDoesNotWaitForASilentLink) {
  CardiomoduleOptions o = unitScale();
  o.silenceAfterFrames = 20;
  SerialCardiomodule device(rampChannels(100), o);
  SerialLinkTimings t = fastTimings();
  t.readTimeoutMs = 2000;
  Capture cap;
  auto provider = std::make_unique<TKVXSerialSelectionsProvider>(device.devicePath(), 100ms, cap.sink(), t);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device.commandCount(8), 2);
  const auto start = std::chrono::steady_clock::now();
  provider.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  for (int i = 0; i < 100 && device.commandCount(8) < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(device.commandCount(8), 3);
  EXPECT_EQ(device.commands().back(), 8);
  EXPECT_FALSE(device.streaming());
}

TEST(SerialProvider, TheRateButtonsSendShortFramesAndTheCommandsTheirFrames) {
  SerialCardiomodule device(rampChannels(100), unitScale());
  Capture cap;
  TKVXSerialSelectionsProvider provider(device.devicePath(), 100ms, cap.sink(), fastTimings());
  for (int i = 0; i < 200 && !device.streaming(); ++i) std::this_thread::sleep_for(10ms);
  const std::size_t before = device.commands().size();
  ASSERT_EQ(before, 6u);
  provider.SetRate1000();
  provider.SetNormalizing(true);
  EXPECT_TRUE(provider.NormalizingOn);
  provider.SetUspokoenie(false);
  provider.SendCommand13();
  provider.SetRate2000();
  provider.SetRate500();
  std::vector<int> got;
  for (int i = 0; i < 200; ++i) {
    const auto all = device.commands();
    got.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    if (got.size() >= 12) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, (std::vector<int>{8, 11, 9, 3, 6, 13, 8, 12, 9, 8, 10, 9}));
  EXPECT_EQ(device.rate(), 500);
}

// A real ECG played by the simulator, through the link, the averager and the
// 8-to-12 conversion, comes out as the file's twelve leads: the eight inputs
// exactly as the device sent them, and every lead within what the
// conversion's smoothing can make of the file's samples around that moment.
TEST(SerialProvider, ARealEcgThroughTheLinkAndThePipelineGivesItsTwelveLeads) {
  const auto files = test::realEcgFiles();
  ASSERT_FALSE(files.empty());
  tools::EcgFile ecg;
  std::string error;
  ASSERT_TRUE(tools::readEcgCsv(files.front().string(), ecg, error)) << error;
  const float replyScale = 1e-6f;
  const DeviceChannels device = tools::deviceChannels(tools::measuredInputs(ecg), 2, replyScale);
  CardiomoduleOptions o;
  o.scale = replyScale;
  SerialCardiomodule sim(device, o);

  Capture cap;
  TKVXSerialSelectionsProvider provider(sim.devicePath(), 100ms, cap.sink(), fastTimings());
  cap.attach(provider);  // before the averager, which then hands to it first
  TAverager averager(&provider, 2);
  averager.SetRecordingRate(250);
  MonitorRings rings;
  rings.RangeThreshold = 20000;
  rings.ShownLeadSet = 0x1FFE;
  TSelectionsConverter8To12 converter(&averager, rings);
  std::mutex mutex;
  std::vector<TSelections> leads;
  converter.OnSelections = [&](const TSelections& s) {
    std::lock_guard lock(mutex);
    leads.push_back(s);
  };
  const std::size_t wanted = 2000;  // 4 s at the device rate
  ASSERT_TRUE(cap.waitSelections(wanted));
  provider.Enabled = false;
  std::this_thread::sleep_for(50ms);

  std::lock_guard capLock(cap.mutex);
  std::lock_guard leadLock(mutex);
  // Where in the played channels the first selection stands.
  const long length = static_cast<long>(device[0].size());
  long k = -1;
  for (long start = 0; start < length && k < 0; ++start) {
    bool same = true;
    for (long j = 0; j < 40 && same; ++j)
      for (int c = 0; c < 8 && same; ++c)
        same = ScaleSerialSample(device[static_cast<std::size_t>(c)][static_cast<std::size_t>((start + j) % length)],
                                 provider.SerialScale(), 0) == cap.selections[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)];
    if (same) k = start;
  }
  ASSERT_GE(k, 0) << "the selections are not the played samples";
  for (std::size_t j = 0; j < wanted; ++j)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ(cap.selections[j][static_cast<std::size_t>(c)],
                ScaleSerialSample(device[static_cast<std::size_t>(c)][static_cast<std::size_t>((k + static_cast<long>(j)) % length)],
                                  provider.SerialScale(), 0))
          << "selection " << j << " input " << c;

  // Converted selection n stands two selections back, at the averaged pair
  // n - 2, which covers device samples k + 2(n - 2) and the next: the file's
  // sample (k + 2(n - 2)) / 2.
  auto file = [&](int lead, long i) {
    const auto& v = ecg.leads[static_cast<std::size_t>(lead)];
    return v[static_cast<std::size_t>(((i % ecg.samples) + ecg.samples) % ecg.samples)];
  };
  ASSERT_GE(leads.size(), 990u);
  for (std::size_t n = 10; n < 990; ++n) {
    const long m = (k + 2 * (static_cast<long>(n) - 2)) / 2;
    for (int lead = 0; lead < 12; ++lead) {
      // The limb leads are I and II and their sums; the chest leads are
      // smoothed over a few samples, with the reference's smoothing taken off.
      int lo = file(lead, m), hi = lo;
      int refLo = 0, refHi = 0;
      const int span = lead < 6 ? 1 : 3;
      for (long i = m - span; i <= m + span; ++i) {
        lo = std::min(lo, file(lead, i));
        hi = std::max(hi, file(lead, i));
        const int ref = (file(0, i) + file(1, i)) / 3;
        if (i == m - span) refLo = refHi = ref;
        refLo = std::min(refLo, ref);
        refHi = std::max(refHi, ref);
      }
      const int slack = 2 + (lead < 6 ? 0 : refHi - refLo);
      const int got = leads[n][static_cast<std::size_t>(lead)];
      ASSERT_GE(got, lo - slack) << "selection " << n << " lead " << lead;
      ASSERT_LE(got, hi + slack) << "selection " << n << " lead " << lead;
    }
  }
}

// ---------------------------------------------------------------- scripted link

// A link whose input is a script of bytes; reads take what is there (a short
// read once it runs out), and every read length asked is kept.
class ScriptedLink final : public platform::ISerialLink {
 public:
  explicit ScriptedLink(std::vector<std::uint8_t> input) : m_input(input.begin(), input.end()) {}
  bool open(const std::string&, std::string&) override { return true; }
  bool configure(int, int, std::string&) override { return true; }
  bool write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(m_mutex);
    written.insert(written.end(), bytes.begin(), bytes.end());
    return true;
  }
  int read(std::uint8_t* buffer, int count) override {
    std::unique_lock lock(m_mutex);
    if (m_input.empty()) {
      m_cv.wait_for(lock, 20ms, [&] { return m_interrupted || !m_input.empty(); });
      if (m_input.empty()) return 0;
    }
    reads.push_back(count);  // the reads that got bytes, with what they asked for
    int n = 0;
    while (n < count && !m_input.empty()) {
      buffer[n++] = m_input.front();
      m_input.pop_front();
    }
    return n;
  }
  // More input, as a device sends it later.
  void feed(const std::vector<std::uint8_t>& bytes) {
    {
      std::lock_guard lock(m_mutex);
      m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    }
    m_cv.notify_all();
  }
  void flushOutput() override {}
  void close() override {}
  void interruptReads() override {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    m_cv.notify_all();
  }
  bool drained() {
    std::lock_guard lock(m_mutex);
    return m_input.empty();
  }

  std::mutex m_mutex;
  std::vector<std::uint8_t> written;
  std::vector<int> reads;

 private:
  std::condition_variable m_cv;
  std::deque<std::uint8_t> m_input;
  bool m_interrupted = false;
};

std::vector<std::uint8_t> identificationAndStartReplies(float scale) {
  std::vector<std::uint8_t> in(13, 0xAA);  // the stop reply
  const auto sw = SerialCardiomodule::softwareReply(5, scale);
  in.insert(in.end(), sw.begin(), sw.end());
  in.insert(in.end(), 16, 0xBB);  // the start exchange's two 8-byte reads
  return in;
}

void append(std::vector<std::uint8_t>& v, const std::array<std::uint8_t, 47>& f) { v.insert(v.end(), f.begin(), f.end()); }

std::array<std::int32_t, 8> values(std::int32_t base) {
  std::array<std::int32_t, 8> v{};
  for (int c = 0; c < 8; ++c) v[static_cast<std::size_t>(c)] = base + c;
  return v;
}

struct ScriptedRun {
  Capture cap;
  ScriptedLink* link = nullptr;
  std::uint64_t losses = 0;
  std::vector<int> readsAfterStart;
};

// Creates a provider on the script, lets it read everything and destroys it.
void run(ScriptedRun& r, std::vector<std::uint8_t> stream, std::size_t expectSelections) {
  const std::size_t startReads = 4;  // 13 and 21 of the identification, 8 and 8 of the start
  auto owned = std::make_unique<ScriptedLink>(identificationAndStartReplies(1e-5f));
  r.link = owned.get();
  {
    // The scripts end in silence, and these tests count what the stream
    // gives: a silence time-out long past the test's own waits keeps a slow,
    // loaded machine from adding the silent link's zeros to the count.
    TKVXSerialSelectionsProvider provider("scripted", 60s, r.cap.sink(), fastTimings(), std::move(owned));
    r.cap.attach(provider);
    // The stream comes once the provider takes selections: a provider that
    // is not enabled yet gives up what it reads.
    r.link->feed(stream);
    for (int i = 0; i < 500 && !r.link->drained(); ++i) std::this_thread::sleep_for(5ms);
    if (expectSelections > 0) {
      EXPECT_TRUE(r.cap.waitSelections(expectSelections));
    }
    std::this_thread::sleep_for(30ms);
    r.losses = provider.GetLosses();
    std::lock_guard lock(r.link->m_mutex);
    r.readsAfterStart.assign(r.link->reads.begin() + startReads, r.link->reads.end());
  }
}

TEST(SerialProviderScripted, AStreamStartingInTheMiddleOfAFrameIsAlignedOnTheHeader) {
  std::vector<std::uint8_t> stream;
  const auto partial = SerialCardiomodule::dataFrame(9, values(9000), 0);
  stream.insert(stream.end(), partial.begin() + 30, partial.end());  // 17 bytes of a frame's tail
  for (int k = 0; k < 6; ++k) append(stream, SerialCardiomodule::dataFrame(static_cast<std::uint16_t>(k), values(100 * k), 0));
  ScriptedRun r;
  // The first 94 bytes only align: the header stands at 17, so 17 bytes are
  // skipped, and from then on every read is one whole frame. The frame the
  // search ran through (k = 0) and the one after it in the block are gone;
  // frames 2..5 are handed on.
  run(r, stream, 4);
  ASSERT_GE(r.readsAfterStart.size(), 6u);
  EXPECT_EQ(std::vector<int>(r.readsAfterStart.begin(), r.readsAfterStart.begin() + 6),
            (std::vector<int>{94, 17, 47, 47, 47, 47}));
  std::lock_guard lock(r.cap.mutex);
  ASSERT_EQ(r.cap.selections.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.cap.selections[static_cast<std::size_t>(k)][3], 100 * (k + 2) + 3);
}

TEST(SerialProviderScripted, CounterWrapIsNoGapAndAGapIsOneLineWithTheNextExpected) {
  std::vector<std::uint8_t> stream;
  stream.assign(47, 0x00);
  for (std::uint16_t c : {65534, 65535, 0, 1, 5, 7, 8})
    append(stream, SerialCardiomodule::dataFrame(c, values(c), 0));
  ScriptedRun r;
  run(r, stream, 6);
  const auto gaps = r.cap.linesStarting("doOnBuffer, Error packet num");
  EXPECT_EQ(gaps, (std::vector<std::string>{"doOnBuffer, Error packet num c[0] r[65535]",
                                            "doOnBuffer, Error packet num c[2] r[5]",
                                            "doOnBuffer, Error packet num c[6] r[7]"}));
}

TEST(SerialProviderScripted, ABadChecksumLogsEachWrongByteAndRepeatsTheLastGoodSelection) {
  // The frame after the filler is the one the alignment finds and skips.
  std::vector<std::uint8_t> stream(47, 0x00);
  append(stream, SerialCardiomodule::dataFrame(65535, values(0), 0));
  append(stream, SerialCardiomodule::dataFrame(0, values(10), 0));
  auto bad = SerialCardiomodule::dataFrame(1, values(20000), 0);
  bad[42] ^= 0x01;
  bad[45] ^= 0x80;
  append(stream, bad);
  append(stream, SerialCardiomodule::dataFrame(2, values(30), 0));
  ScriptedRun r;
  run(r, stream, 3);
  const auto crc = r.cap.linesStarting("doOnBuffer, Error crc");
  ASSERT_EQ(crc.size(), 2u);
  EXPECT_EQ(crc[0].rfind("doOnBuffer, Error crc j=0 c[", 0), 0u);
  EXPECT_EQ(crc[1].rfind("doOnBuffer, Error crc j=3 c[", 0), 0u);
  std::lock_guard lock(r.cap.mutex);
  ASSERT_EQ(r.cap.selections.size(), 3u);
  EXPECT_EQ(r.cap.selections[0][2], 12);
  EXPECT_EQ(r.cap.selections[1][2], 12);  // not 20002
  EXPECT_EQ(r.cap.selections[2][2], 32);
  EXPECT_EQ(r.losses, 1u);
}

TEST(SerialProviderScripted, ElectrodeBitsOfTheLastFrameAreTheStatus) {
  std::vector<std::uint8_t> stream(47, 0x00);
  append(stream, SerialCardiomodule::dataFrame(0, values(0), 0x00));
  append(stream, SerialCardiomodule::dataFrame(1, values(0), 0x85));
  std::vector<std::uint8_t> in = identificationAndStartReplies(1e-5f);
  in.insert(in.end(), stream.begin(), stream.end());
  auto owned = std::make_unique<ScriptedLink>(in);
  ScriptedLink* link = owned.get();
  Capture cap;
  TKVXSerialSelectionsProvider provider("scripted", 100ms, cap.sink(), fastTimings(), std::move(owned));
  cap.attach(provider);
  ASSERT_TRUE(cap.waitSelections(2));
  for (int i = 0; i < 100 && provider.ElectrodeStatus() != 0x85; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(provider.ElectrodeStatus(), 0x85);
  EXPECT_TRUE(link->drained());
}

// ---------------------------------------------------------------- pure parts

TEST(SerialSample, FieldsDecodeToSignedTwentyFourBitValues) {
  struct Case {
    std::array<std::uint8_t, 4> field;
    std::int32_t value;
    bool electrodeOff;
  };
  for (const Case& c : {Case{{0x02, 0x00, 0x00, 0x80}, 1, true}, Case{{0x00, 0x00, 0x00, 0x02}, -8388608, false},
                        Case{{0xFE, 0xFF, 0xFF, 0x00}, 8388607, false}, Case{{0xFE, 0xFF, 0xFF, 0x02}, -1, false},
                        Case{{0x01, 0x00, 0x00, 0x7D}, 0, false}, Case{{0x00, 0x01, 0x00, 0x00}, 128, false},
                        Case{{0x00, 0x00, 0x01, 0x00}, 32768, false}}) {
    EXPECT_EQ(DecodeSerialSample(c.field.data()), c.value);
    EXPECT_EQ(SerialElectrodeOff(c.field.data()), c.electrodeOff);
  }
}

TEST(SerialSample, ScaledValuesRoundHalfToEvenAndClamp) {
  struct Case {
    std::int32_t value;
    double scale;
    std::int16_t previous;
    std::int16_t sample;
  };
  const double nan = std::nan("");
  for (const Case& c : {Case{40000, 1.0, 0, 32767}, Case{32768, 1.0, 0, 32767}, Case{32767, 1.0, 0, 32767},
                        Case{-40000, 1.0, 0, -32767}, Case{-32768, 1.0, 0, -32767}, Case{5, 0.5, 0, 2},
                        Case{7, 0.5, 0, 4}, Case{-5, 0.5, 0, -2}, Case{1000, 0.1, 0, 100}, Case{3, nan, 17, 17},
                        Case{8388607, 1e300 * 1e10, -3, -3}}) {
    EXPECT_EQ(ScaleSerialSample(c.value, c.scale, c.previous), c.sample) << c.value << " x " << c.scale;
  }
}

TEST(SerialLinkFrames, CommandAndShortFramesAsTheDeviceReadsThem) {
  EXPECT_EQ(SerialShortFrame(10), (std::array<std::uint8_t, 8>{0x03, 0x02, 0x00, 10, 0x55, 0x11, 0x22, 0x04}));
}

TEST(SerialPortPath, ThePortOfTheSettings) {
  struct Case {
    const char* ini;
    const char* path;
  };
  for (const Case& c : {Case{"", "/dev/ttyACM1"}, Case{"[options]\nPort=0\n", "/dev/ttyACM0"},
                        Case{"[Options]\nport=4\n", "/dev/ttyACM4"},
                        Case{"[options]\nPort=3\nPortDevice=/tmp/sim/ttyKVX\n", "/tmp/sim/ttyKVX"}}) {
    test::TempDir dir;
    const auto ini = dir.path() / "ecg.ini";
    std::ofstream(ini) << c.ini;
    EXPECT_EQ(SerialPortPath(ini), c.path) << c.ini;
  }
  EXPECT_EQ(SerialPortPath("/nonexistent/ecg.ini"), "/dev/ttyACM1");
}

}  // namespace
