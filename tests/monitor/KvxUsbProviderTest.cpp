/*
 * Tests the cardiomodule provider from the device search to its destruction, mostly against a
 * simulated FTDI bus that logs each call. Constructing a provider finds and opens a device,
 * identifies it, sets the rate, starts the stream and launches a reading thread; destroying it
 * ends the thread first, then stops and closes the device. Commands and electrode checks run on
 * the test's thread beside that reader, which is why results are polled or waited for. Whatever
 * the reader touches, such as the simulator, a Collector or a failure list, is declared before the
 * provider so that it lives longer.
 */
#include "monitor/KvxUsbProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FtdiDeviceSimulator.h"
#include "TestSupport.h"
#include "core/IniFile.h"

namespace talvesk::monitor {
namespace {

using talvesk::test::FtdiDeviceSimulator;
using talvesk::test::SimulatedFtdiDevice;

// Eight bytes, just what one identity read asks for, so both readings of a normal start agree.
const std::vector<std::uint8_t> kSerialWord = {1, 2, 3, 4, 5, 6, 7, 8};

SimulatedFtdiDevice cardiomodule(const std::string& description = "TALVESK-12D", const std::string& serial = "KM0001") {
  SimulatedFtdiDevice d;
  d.description = description;
  d.serial = serial;
  d.serialWord = kSerialWord;
  return d;
}

// The device search flag is global and would keep its value from the test before, so SetUp clears
// it. Each test has its own folder for CM.ini, where the provider and its sibling program record
// serials.
class KvxUsbProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { DeviceSearchDone.store(false); }

  KvxUsbOptions options(FtdiDeviceSimulator& sim, std::uint8_t modelFlag = 0) {
    KvxUsbOptions o;
    o.modelFlag = modelFlag;
    o.cmIni = dir / "CM.ini";
    o.descriptions.siblingKey = "Sibling";
    o.descriptions.siblingModel = "SIBLING-MODEL";
    // Waits go to the simulator, which logs them; this is how tests can count the 15 ms and 500 ms
    // pauses. The simulator is captured by reference and must outlive the options.
    o.sleep = [&sim](int ms) { sim.sleep(ms); };
    return o;
  }
  // The default text tells a missing entry from an empty one.
  std::string talvx() const { return IniFile(dir / "CM.ini").readString("CM", "Talvx", "<none>"); }
  void recordSibling(const std::string& serial) const { IniFile(dir / "CM.ini").writeString("CM", "Sibling", serial); }

  test::TempDir dir;
};

// Selections handed on by the providing thread, waited for.
struct Collector {
  std::mutex m;
  std::condition_variable cv;
  std::vector<TSelections> got;
  void attach(TSelectionsProvider& p) {
    p.OnSelections = [this](const TSelections& s) {
      std::lock_guard lock(m);
      got.push_back(s);
      cv.notify_all();
    };
    // Enabled is set last, when the callback is already in place.
    p.Enabled.store(true);
  }
  // Gives up after ten seconds and returns what has arrived, so callers that index the result
  // check its size first. It returns a copy because the reader may still be adding to got.
  std::vector<TSelections> waitFor(std::size_t n) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
    return got;
  }
};

// The expected log from opening to streaming. Byte 55 leads each command: 08 stops the stream, 07
// asks for the identity, 0A sets 500 selections a second and 09 starts the stream. The writes add
// up to 2 + 8 + 6 + 6 = 22, a number the test of refused bytes relies on.
std::vector<std::string> startSequenceLog() {
  std::vector<std::string> log = {"open KM0001", "reset", "purge"};
  for (int i = 0; i < 3; ++i) log.push_back("baud 230400");
  for (const char* s : {"8N1", "baud 230400", "8N1", "no flow control", "timeouts 500 500", "rts off", "dtr off"})
    log.push_back(s);
  for (const char* s : {"write 55", "write 08", "purge"}) log.push_back(s);
  for (int reading = 0; reading < 2; ++reading) {
    for (const char* s : {"write 55", "write 07", "write 55", "write 07", "read 8 -> 8"}) log.push_back(s);
  }
  for (int i = 0; i < 3; ++i) {
    log.push_back("write 55");
    log.push_back("write 0A");
  }
  for (int i = 0; i < 3; ++i)
    for (const char* s : {"write 55", "wait 15", "write 09", "wait 15"}) log.push_back(s);
  // The reading thread's own set-up follows.
  for (const char* s : {"baud 230400", "8N1", "baud 230400", "8N1", "no flow control", "timeouts 500 500", "rts off",
                        "dtr off", "timeouts 200 500", "latency 4"})
    log.push_back(s);
  return log;
}

TEST_F(KvxUsbProviderTest, StartSequenceWritesExactlyTheDeviceBytesAndStreams) {
  FtdiDeviceSimulator sim({cardiomodule()});
  TKVXSelectionsProvider provider(sim, options(sim));
  const auto expected = startSequenceLog();
  std::vector<std::string> log;
  // The constructor returns before the reader has logged its set-up and first block, so the log is
  // polled for at most 2.5 seconds.
  for (int i = 0; i < 500 && log.size() < expected.size() + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    log = sim.logCopy();
  }
  ASSERT_GT(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);
  // The entry right after the set-up is a full block of 100 bytes, which shows that nothing else
  // is sent between the start and the first read.
  EXPECT_EQ(log[expected.size()], "read 100 -> 100");
  EXPECT_TRUE(sim.streaming());
  EXPECT_EQ(sim.rate(), 500);
  EXPECT_EQ(provider.OpenedSerial(), "KM0001");
  EXPECT_EQ(talvx(), "KM0001");
  EXPECT_TRUE(DeviceSearchDone.load());
  EXPECT_EQ(provider.Count(), 8);
  EXPECT_EQ(provider.Chanel(7).Name, "8");
  EXPECT_EQ(provider.Chanel(0).Range, 1000);
}

TEST_F(KvxUsbProviderTest, DestructionStopsTheStreamAfterTheReaderAndClosesTheDevice) {
  FtdiDeviceSimulator sim({cardiomodule()});
  {
    TKVXSelectionsProvider provider(sim, options(sim));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto log = sim.logCopy();
  std::vector<std::string> tail;
  // Stopping at the end takes three bytes a time, with a trailing 00 that the stop at the start of
  // the sequence does not have. Reset and close follow, giving eleven entries in all.
  for (int i = 0; i < 3; ++i)
    for (const char* s : {"write 55", "write 08", "write 00"}) tail.push_back(s);
  tail.push_back("reset");
  tail.push_back("close");
  ASSERT_GE(log.size(), tail.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(tail.size()), log.end()), tail);
  // The entry before the tail is still one of the reader's, and the tail compared above has no
  // read in it. If the stop were sent before the thread had ended, reads would appear among the
  // writes.
  EXPECT_EQ(log[log.size() - tail.size() - 1].rfind("read 100", 0), 0u);  // no read after the stop
  EXPECT_FALSE(sim.streaming());
  EXPECT_EQ(sim.openPorts(), 0);
}

// Readings that never agree: a 12-byte answer puts other bytes at 4..7 of
// the second reading than of the first.
TEST_F(KvxUsbProviderTest, DisagreeingIdentityIsAskedTenTimesAndTheStartGoesOn) {
  auto device = cardiomodule();
  device.serialWord = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  FtdiDeviceSimulator sim({device}, FtdiDeviceSimulator::Timing::Virtual);
  TKVXSelectionsProvider provider(sim, options(sim));
  const auto commands = sim.commands();
  // Ten attempts, each with two readings that send the request twice, make 10 x 2 x 2 = 40. Each
  // attempt begins with one stop command, hence the ten codes 8, while the rate and start commands
  // are still sent three times each.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 7), 40);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 8), 10);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 10), 3);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 9), 3);
}

// The serial noted under the sibling's key marks a device as the other program's. With a second
// one present it is passed over without being opened, and the chosen serial is written under
// Talvx.
TEST_F(KvxUsbProviderTest, OfTwoCardiomodulesTheOneNotRecordedByTheSiblingIsOpened) {
  recordSibling("KM0001");
  FtdiDeviceSimulator sim({cardiomodule("TALVESK-12D", "KM0001"), cardiomodule("TALVESK-PC", "KM0002")});
  TKVXSelectionsProvider provider(sim, options(sim));
  EXPECT_EQ(provider.OpenedSerial(), "KM0002");
  EXPECT_EQ(talvx(), "KM0002");
  EXPECT_EQ(sim.count("open KM0001"), 0);
}

// With no other device to choose, the sibling's mark does not prevent opening. The serial is then
// left out of Talvx, so the entry stays missing.
TEST_F(KvxUsbProviderTest, TheOnlyCardiomoduleIsOpenedEvenWhenTheSiblingRecordedItButNotRecorded) {
  recordSibling("KM0001");
  FtdiDeviceSimulator sim({cardiomodule("TALVESK-12D", "KM0001")});
  TKVXSelectionsProvider provider(sim, options(sim));
  EXPECT_EQ(provider.OpenedSerial(), "KM0001");
  EXPECT_EQ(talvx(), "<none>");
}

TEST_F(KvxUsbProviderTest, AnUnrecognisedDeviceCostsTenReadsAndWaitsPerPassAndIsNeverOpened) {
  auto gadget = cardiomodule("Gadget", "G1");
  FtdiDeviceSimulator sim({gadget, cardiomodule()});
  TKVXSelectionsProvider provider(sim, options(sim));
  // Two passes (counting, opening) over the gadget.
  EXPECT_EQ(sim.count("wait 500"), 20);
  EXPECT_EQ(sim.count("open G1"), 0);
  EXPECT_EQ(provider.OpenedSerial(), "KM0001");
}

// An empty or unknown description is read again after 500 ms. The third read gives the real one,
// so two waits are enough, and the later opening pass needs none.
TEST_F(KvxUsbProviderTest, AWakingDeviceIsReadAgainUntilItsDescriptionIsRecognised) {
  auto waking = cardiomodule();
  waking.earlyDescriptions = {"", "???"};
  FtdiDeviceSimulator sim({waking});
  TKVXSelectionsProvider provider(sim, options(sim));
  EXPECT_EQ(sim.count("wait 500"), 2);
  EXPECT_EQ(provider.OpenedSerial(), "KM0001");
}

// Recognised means the description is known and need not be read again; accepted means the device
// may be opened. The model flag affects only the second: in this table it changes nothing but
// TALVESK-12X, which merely begins with the model name. A printer is recognised but not accepted
// under either flag.
TEST(KvxUsbDescriptions, RecognisedAndAcceptedSetsFollowTheModelFlag) {
  KvxUsbDescriptions d;
  d.siblingModel = "SIBLING-MODEL";
  d.others = {"OTHER-DEVICE"};
  struct Case {
    const char* description;
    bool recognised;
    bool accepted0;
    bool accepted1;
  };
  for (const Case& c : {Case{"TALVESK-12", true, true, true}, Case{"TALVESK-12D", true, true, true},
                        Case{"TALVESK-12D-2", true, true, true}, Case{"TALVESK-12X", true, false, true},
                        Case{"TALVESK-PC", true, true, true}, Case{"TERMOPRINTER", true, false, false},
                        Case{"TERMOPRINTER_2", true, true, true}, Case{"SIBLING-MODEL", true, true, true},
                        Case{"OTHER-DEVICE", true, false, false}, Case{"USB <-> Serial", true, false, false},
                        Case{"FT232R USB UART", true, false, false}, Case{"Gadget", false, false, false},
                        Case{"", false, false, false}}) {
    EXPECT_EQ(IsRecognisedDescription(c.description, 0, d), c.recognised) << c.description;
    EXPECT_EQ(IsRecognisedDescription(c.description, 1, d), c.recognised) << c.description;
    EXPECT_EQ(IsAcceptedDescription(c.description, 0, d), c.accepted0) << c.description;
    EXPECT_EQ(IsAcceptedDescription(c.description, 1, d), c.accepted1) << c.description;
  }
}

// Under flag 0 the failure must come before the device is touched, so no open may be logged. The
// second simulator starts afresh with the same description, and only the flag differs.
TEST_F(KvxUsbProviderTest, ADescriptionOnlyBeginningTheModelNameIsOpenedOnlyUnderModelFlagOne) {
  {
    FtdiDeviceSimulator sim({cardiomodule("TALVESK-12X")});
    try {
      TKVXSelectionsProvider provider(sim, options(sim, 0));
      FAIL() << "opened";
    } catch (const KvxDeviceError& e) {
      EXPECT_STREQ(e.what(), kInitErrorText);
    }
    EXPECT_EQ(sim.count("open KM0001"), 0);
  }
  FtdiDeviceSimulator sim({cardiomodule("TALVESK-12X")});
  TKVXSelectionsProvider provider(sim, options(sim, 1));
  EXPECT_EQ(provider.OpenedSerial(), "KM0001");
}

// The text for the user is the same for each failure, and cause() tells them apart. The last two
// cases fail after the port was opened. A constructor that throws does not run its class's
// destructor, so the port must be closed on the way out, which the count of open ports checks.
TEST_F(KvxUsbProviderTest, CreationFailuresAllShowTheInitialisationErrorWithTheirCause) {
  struct Case {
    const char* name;
    std::vector<SimulatedFtdiDevice> devices;
    std::string cause;
  };
  auto noReset = cardiomodule();
  noReset.failReset = true;
  auto noBaud = cardiomodule();
  noBaud.failBaud = true;
  const std::vector<Case> cases = {
      {"no device", {}, "no cardiomodule among the FTDI devices"},
      {"only a printer", {cardiomodule("TERMOPRINTER")}, "no cardiomodule among the FTDI devices"},
      {"reset refused", {noReset}, kResetErrorText},
      {"baud refused", {noBaud}, kBaudErrorText},
  };
  for (const Case& c : cases) {
    FtdiDeviceSimulator sim(c.devices);
    try {
      TKVXSelectionsProvider provider(sim, options(sim));
      ADD_FAILURE() << c.name << ": created";
    } catch (const KvxDeviceError& e) {
      EXPECT_STREQ(e.what(), kInitErrorText) << c.name;
      EXPECT_EQ(e.cause(), c.cause) << c.name;
    }
    EXPECT_EQ(sim.openPorts(), 0) << c.name;
  }
}

// The second device is free, so the refusal comes from the limit of one open cardiomodule per
// library and not from a lack of devices. The failed attempt must leave the first provider's port
// open.
TEST_F(KvxUsbProviderTest, ASecondProviderWhileTheFirstHoldsItsDeviceFailsClearly) {
  FtdiDeviceSimulator sim({cardiomodule(), cardiomodule("TALVESK-PC", "KM0002")});
  TKVXSelectionsProvider first(sim, options(sim));
  try {
    TKVXSelectionsProvider second(sim, options(sim));
    FAIL() << "a second device was taken";
  } catch (const KvxDeviceError& e) {
    EXPECT_STREQ(e.what(), kInitErrorText);
    EXPECT_EQ(e.cause(), "a cardiomodule is still open in this library");
  }
  EXPECT_EQ(sim.openPorts(), 1);
}

// Runs on the real bus and is skipped when a device is attached, since a start would then send it
// commands. A failed search must not create CM.ini.
TEST_F(KvxUsbProviderTest, TheLibftdiBackendReportsNoDeviceCleanly) {
  platform::LibFtdiDevices bus;
  if (bus.deviceCount() > 0) GTEST_SKIP() << "an FTDI device is attached";
  KvxUsbOptions o;
  o.cmIni = dir / "CM.ini";
  o.sleep = [](int) {};
  try {
    TKVXSelectionsProvider provider(bus, o);
    FAIL() << "created";
  } catch (const KvxDeviceError& e) {
    EXPECT_STREQ(e.what(), kInitErrorText);
    EXPECT_EQ(e.cause(), "no cardiomodule among the FTDI devices");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "CM.ini"));
}

// The bytes written so far; the next write is number written() + 1.
int written(const FtdiDeviceSimulator& sim) {
  const auto log = sim.logCopy();
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("write ", 0) == 0; }));
}

TEST_F(KvxUsbProviderTest, CommandsSendTheirCodesThreeTimesAndSwitchTheDevice) {
  FtdiDeviceSimulator sim({cardiomodule()});
  TKVXSelectionsProvider provider(sim, options(sim));
  // Commands sent during the start are counted first and left out of the comparison below.
  const auto before = sim.commands().size();
  provider.SetNormalizing(true);
  EXPECT_TRUE(sim.normalizing());
  EXPECT_TRUE(provider.NormalizingOn.load());
  // Switching normalizing on withdraws the good-signal flag as well, since the selections handed
  // on from then on are zeros.
  EXPECT_FALSE(provider.SignalGood.load());
  provider.SetUspokoenie(true);
  EXPECT_TRUE(sim.calming());
  provider.SetUspokoenie(false);
  EXPECT_FALSE(sim.calming());
  provider.SetNormalizing(false);
  EXPECT_FALSE(sim.normalizing());
  provider.SetRate1000();
  EXPECT_EQ(sim.rate(), 1000);
  provider.SetRate2000();
  provider.SetRate500();
  provider.SendCommand13();
  provider.SendCommand14();
  const auto all = sim.commands();
  const std::vector<int> sent(all.begin() + static_cast<long>(before), all.end());
  std::vector<int> expected;
  // The codes in the order of the calls above: 3 and 4 switch normalizing on and off, 5 and 6 do
  // the same for calming, and 11, 12 and 10 choose 1000, 2000 and 500 selections a second.
  for (int code : {3, 5, 6, 4, 11, 12, 10, 13, 14})
    for (int i = 0; i < 3; ++i) expected.push_back(code);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(sim.count("stray 00"), 0);  // calming's trailing 0 is where the device expects it
}

// A normalizing command is two bytes long, so byte 6 ends its third repeat. Calming adds a
// trailing zero and takes three, so byte 3 is the first zero and byte 5 the code of the second
// repeat.
TEST_F(KvxUsbProviderTest, ARefusedCommandByteGivesTheCommandsOwnMessageAndChangesNothing) {
  struct Case {
    const char* name;
    int refusedByte;  // counted from the command's first byte
    std::function<void(TKVXSelectionsProvider&)> command;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"normalizing on, first byte", 1, [](auto& p) { p.SetNormalizing(true); }, kNormalizingErrorText},
      {"normalizing off, third repeat", 6, [](auto& p) { p.SetNormalizing(false); }, kNormalizingErrorText},
      {"calming on, trailing zero", 3, [](auto& p) { p.SetUspokoenie(true); }, kCalmingErrorText},
      {"calming off, second repeat", 5, [](auto& p) { p.SetUspokoenie(false); }, kCalmingErrorText},
  };
  for (const Case& c : cases) {
    FtdiDeviceSimulator sim({cardiomodule()});
    TKVXSelectionsProvider provider(sim, options(sim));
    // Refusals are numbered over all writes of the simulator. After the 22 of the start, refusing
    // byte 5 of a command means write number 27, and 26 stay in the log.
    sim.devices[0].refusedWrites = {written(sim) + c.refusedByte};
    try {
      c.command(provider);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const KvxDeviceError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_FALSE(provider.NormalizingOn.load()) << c.name;
    EXPECT_EQ(written(sim), 22 + c.refusedByte - 1) << c.name;  // nothing after the refused byte
    // The lock was given back: a command still goes through.
    provider.SetRate1000();
    EXPECT_EQ(sim.rate(), 1000) << c.name;
  }
}

// Bits of the word do not follow the electrode numbers: 0x0021 stands for 0 and 1, and the full
// low byte lists 0, 4, 5, 6, 3, 1, 7, 2. That full byte also adds electrode 8 while the common
// flag stays 0; the flag is set only in the two cases whose word contains 0x0100.
TEST_F(KvxUsbProviderTest, StatusWordsGiveTheElectrodesOffAndTheirMarks) {
  auto device = cardiomodule();
  device.stream.statusEvery = 0;  // the table below sets the word itself
  FtdiDeviceSimulator sim({device});
  TKVXSelectionsProvider provider(sim, options(sim));
  struct Case {
    std::uint16_t word;
    std::vector<int> list;
    std::uint8_t common;
  };
  for (const Case& c : {Case{0x00FF, {0, 4, 5, 6, 3, 1, 7, 2, 8}, 0}, Case{0x0100, {8}, 1}, Case{0x0200, {9}, 0},
                        Case{0x0021, {0, 1}, 0}, Case{0x0380, {2, 8, 9}, 1}, Case{0, {}, 0}}) {
    provider.ElectrodeStatus.store(c.word);
    // The list starts with a number no electrode has, so a result that was appended instead of
    // replaced would be noticed.
    TInvalidChanels list{42};
    provider.GetInvalidChanels(list);
    EXPECT_EQ(list, c.list) << c.word;
    EXPECT_EQ(provider.CommonElectrodeOff.load(), c.common) << c.word;
    // The marks are checked for all ten electrodes, so one left over from the word before would
    // fail here.
    for (int n = 0; n < 10; ++n) {
      const bool off = std::find(c.list.begin(), c.list.end(), n) != c.list.end();
      EXPECT_EQ(provider.ElectrodeMarks[static_cast<std::size_t>(n)].load(), off ? kElectrodeOffMark : 0) << c.word << " " << n;
    }
  }
  EXPECT_EQ(provider.LastElectrodeStatus.load(), 0x0380);  // a zero word keeps the last nonzero one
}

// Electrode 4 belongs to the channel switched off and is ignored, while 8 and 9 count whatever the
// channels' state. Normalizing is requested only once a fault that counted has gone, so the flag
// is still false after the ignored one.
TEST_F(KvxUsbProviderTest, ElectrodeFaultsCountOnlyForActiveChannelsAndCommonElectrodes) {
  auto device = cardiomodule();
  device.stream.statusEvery = 0;
  FtdiDeviceSimulator sim({device});
  TKVXSelectionsProvider provider(sim, options(sim));
  {
    // The reading thread uses the channels too, so they are changed only under the provider's
    // lock.
    std::lock_guard lock(provider.Lock());
    provider.Chanel(4).Active = false;
  }
  provider.ElectrodeStatus.store(test::electrodeStatusWord({4}));
  EXPECT_FALSE(provider.HasInvalidEnabledChannel());
  EXPECT_FALSE(provider.ElectrodeFault.load());
  EXPECT_FALSE(provider.NormalizeRequested.load());
  for (int common : {8, 9}) {
    provider.ElectrodeStatus.store(test::electrodeStatusWord({common}));
    EXPECT_TRUE(provider.HasInvalidEnabledChannel()) << common;
  }
  provider.ElectrodeStatus.store(test::electrodeStatusWord({3}));
  EXPECT_TRUE(provider.HasInvalidEnabledChannel());
  EXPECT_TRUE(provider.ElectrodeFault.load());
  provider.ElectrodeStatus.store(0);
  EXPECT_FALSE(provider.HasInvalidEnabledChannel());
  EXPECT_TRUE(provider.NormalizeRequested.load());
}

// The restored flag marks the change from a nonzero word to zero, not the state of zero itself.
// The second update with the same zero word takes it back, so a caller has to look at it between
// two updates.
TEST_F(KvxUsbProviderTest, ElectrodesRestoredHoldsForOneUpdateAfterTheStatusClears) {
  auto device = cardiomodule();
  device.stream.statusEvery = 0;
  FtdiDeviceSimulator sim({device});
  TKVXSelectionsProvider provider(sim, options(sim));
  provider.ElectrodeStatus.store(0x0004);
  provider.UpdateElectrodes();
  EXPECT_EQ(provider.ElectrodeState.load(), 1);
  EXPECT_FALSE(provider.ElectrodesRestored.load());
  provider.ElectrodeStatus.store(0);
  provider.UpdateElectrodes();
  EXPECT_TRUE(provider.ElectrodesRestored.load());
  EXPECT_EQ(provider.ElectrodeState.load(), 0);
  provider.UpdateElectrodes();
  EXPECT_FALSE(provider.ElectrodesRestored.load());
}

// The stream of the device reaches the chain in selection order, scaled, with
// the device's electrode word; a stray lead-in byte makes the codes straddle
// the reader's blocks.
TEST_F(KvxUsbProviderTest, TheDeviceStreamArrivesScaledWithItsElectrodeWord) {
  auto device = cardiomodule();
  // The channels carry -350 to 350 in steps of 100. Scaled by 2.5 they become -875 to 875, so each
  // index has its own value and a misplaced sample is seen.
  for (std::size_t i = 0; i < 8; ++i) device.stream.channels[i] = {static_cast<int>(i) * 100 - 350};
  const std::uint16_t word = test::electrodeStatusWord({1, 6, 9});
  device.stream.statusFrom = {{0, word}};
  device.faults.leadIn = {0x40};
  FtdiDeviceSimulator sim({device});
  auto o = options(sim);
  o.sampleScale = 2.5;
  Collector got;
  TKVXSelectionsProvider provider(sim, o);
  got.attach(provider);
  const auto selections = got.waitFor(60);
  ASSERT_GE(selections.size(), 60u);
  // The identity answers the start sequence left unread come first and make
  // the stream's first code of channel code 0 look like a status word: the
  // first selection lacks that sample. Every later one is whole.
  for (std::size_t s = 1; s < selections.size(); ++s)
    for (std::size_t i = 0; i < 8; ++i)
      ASSERT_EQ(selections[s][i], KvxUsbDecoder::Scaled(static_cast<int>(i) * 100 - 350, 2.5)) << s << " " << i;
  TInvalidChanels list;
  provider.GetInvalidChanels(list);
  // Electrodes are listed in the order of their bits, which puts 6 before 1, so the list is sorted
  // before comparing.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (TInvalidChanels{1, 6, 9}));
  EXPECT_TRUE(provider.ReaderFailure().empty());
}

// The counter on channel 0 makes lost selections visible as a jump. The third read returns 99
// bytes instead of 100, and using any of them would shorten the gap. About 99 / 16 = 6 selections
// go missing, and exactly one jump may occur.
TEST_F(KvxUsbProviderTest, AShortBlockIsDroppedWhole) {
  auto device = cardiomodule();
  for (int s = 0; s < 1000; ++s) device.stream.channels[0].push_back(s);  // lead I counts the selections
  device.stream.channels[4] = {77};
  device.stream.statusEvery = 0;
  device.faults.shortReads = {{3, 99}};
  FtdiDeviceSimulator sim({device});
  Collector got;
  TKVXSelectionsProvider provider(sim, options(sim));
  got.attach(provider);
  const auto selections = got.waitFor(40);
  ASSERT_GE(selections.size(), 40u);
  EXPECT_EQ(sim.count("read 100 -> 99"), 1);
  // 200 bytes of 16-byte selections before the drop: 12 whole ones, counting from 0.
  EXPECT_EQ(selections[11][0], 11);
  int jumps = 0;
  for (std::size_t s = 1; s < selections.size(); ++s) {
    const int step = selections[s][0] - selections[s - 1][0];
    ASSERT_GE(step, 0) << s;
    if (step > 1) {
      ++jumps;
      EXPECT_GE(step, 6) << "the dropped 99 bytes held six codes of lead I";
    }
    // The constant on index 4 shows that samples return to their places after the gap instead of
    // sliding to a neighbouring channel.
    EXPECT_EQ(selections[s][4], 77) << s;
  }
  EXPECT_EQ(jumps, 1);
}

TEST_F(KvxUsbProviderTest, NormalizingHandsOnZerosWhileTheElectrodeWordStillFollows) {
  auto device = cardiomodule();
  device.stream.channels = {{{500}, {-500}, {1}, {2}, {3}, {4}, {5}, {6}}};
  // The electrode word changes at selection 300, long after normalizing is on, so seeing it proves
  // that the reader still decodes the stream behind the zeros.
  device.stream.statusFrom = {{0, 0}, {300, test::electrodeStatusWord({0})}};
  FtdiDeviceSimulator sim({device});
  Collector got;  // outlives the provider, whose thread hands it selections
  TKVXSelectionsProvider provider(sim, options(sim));
  // Switched on before the Collector is attached, so that not even the first selection collected
  // carries the real samples.
  provider.SetNormalizing(true);
  got.attach(provider);
  const auto selections = got.waitFor(20);
  for (const auto& s : selections) ASSERT_EQ(s, TSelections(8, 0));
  // The word may arrive well after the twenty selections waited for, so it is polled for up to two
  // seconds.
  for (int i = 0; i < 200 && provider.ElectrodeStatus.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(provider.ElectrodeStatus.load(), test::electrodeStatusWord({0}));
}

// The limit itself is still in range: 1000 passes, while 1001 and -1001 are flagged. An inactive
// channel is left out of the test even at 1001.
TEST_F(KvxUsbProviderTest, RangeTestFlagsValuesBeyondTheActiveChannelsRange) {
  struct Case {
    int value;
    bool active;
    bool out;
  };
  for (const Case& c : {Case{1000, true, false}, Case{1001, true, true}, Case{-1001, true, true},
                        Case{1001, false, false}}) {
    auto device = cardiomodule();
    device.stream.channels[5] = {c.value};
    FtdiDeviceSimulator sim({device});
    Collector got;  // outlives the provider, whose thread hands it selections
    TKVXSelectionsProvider provider(sim, options(sim));
    {
      std::lock_guard lock(provider.Lock());
      provider.Chanel(5).Active = c.active;
    }
    // Attaching comes after the channel is set, so the selections handed on were all tested with
    // the intended state.
    got.attach(provider);
    got.waitFor(20);
    EXPECT_EQ(provider.OutOfRange.load(), c.out) << c.value;
    EXPECT_EQ(provider.SignalGood.load(), !c.out) << c.value;
  }
}

// A silent device makes each read last its full 200 ms time-out, the worst case for the
// destructor, which has to wait for the read in progress. The limit of 600 ms leaves room for the
// stop commands that follow.
TEST_F(KvxUsbProviderTest, TheReadingThreadStopsWithinOneReadSlice) {
  auto device = cardiomodule();
  device.faults.silenceAfterSelections = 0;  // every read runs into its time-out
  FtdiDeviceSimulator sim({device});
  auto provider = std::make_unique<TKVXSelectionsProvider>(sim, options(sim));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto t0 = std::chrono::steady_clock::now();
  provider.reset();
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(600));
  EXPECT_EQ(sim.openPorts(), 0);
}

// The failure callback runs on the reading thread, hence the mutex. The list is compared whole, so
// the cause must be reported exactly once, and ReaderFailure must give the same text after the
// thread has ended.
TEST_F(KvxUsbProviderTest, AVanishingDeviceEndsTheReadingThreadWithItsCause) {
  auto device = cardiomodule();
  device.faults.vanishAfterReads = 5;
  FtdiDeviceSimulator sim({device});
  auto o = options(sim);
  std::mutex m;
  std::vector<std::string> reasons;
  o.onReaderFailure = [&](const std::string& why) {
    std::lock_guard lock(m);
    reasons.push_back(why);
  };
  TKVXSelectionsProvider provider(sim, o);
  for (int i = 0; i < 300 && provider.ReaderRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(provider.ReaderRunning());
  EXPECT_EQ(provider.ReaderFailure(), "the cardiomodule's link failed");
  std::lock_guard lock(m);
  EXPECT_EQ(reasons, std::vector<std::string>{"the cardiomodule's link failed"});
}

}  // namespace
}  // namespace talvesk::monitor
