/*
 * Checks the dialogue that stops a recorder, against a fake one at the other end of a socket. A
 * run asks for the battery, then the mode, and sends the stop command if the mode says that it
 * records; the texts shown, the bytes sent and the pauses are gathered for comparison. Other tests
 * cover replies that come in pieces, late or cut off, and the reading of the recorder's address
 * and battery value.
 */
#include <gtest/gtest.h>

#include "FakeRecorder.h"
#include "TestSupport.h"
#include "holter/RecorderLink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace talvesk::holter {
namespace {

using test::FakeRecorder;
using namespace std::chrono_literals;

// What one run left behind. The error text is filled in when a RecorderLinkError was caught, so a
// test can look at the texts shown before the failure as well.
struct StopRun {
  std::vector<std::string> shown;
  std::vector<std::uint8_t> requests;
  std::string error;
  int pauses = 0;
};

StopRun stopWith(FakeRecorder::Script script, std::chrono::milliseconds timeout = 5000ms) {
  StopRun run;
  FakeRecorder recorder(std::move(script));
  {
    // The link lives in a block of its own and is gone before the requests are fetched, so nothing
    // more can be sent by then.
    SocketRecorderLink link(recorder.takeHostEnd(), timeout);
    try {
      StopRecording(link, [&](const std::string& s) { run.shown.push_back(s); }, [&] { ++run.pauses; });
    } catch (const RecorderLinkError& e) {
      run.error = e.what();
    }
  }
  run.requests = recorder.received();
  return run;
}

// A request is three bytes with the command code in the middle: 14 for the battery, 4 for the
// mode, 10 for the stop.
const std::vector<std::uint8_t> kBattery{0x2A, 14, 0}, kMode{0x2A, 4, 0}, kStop{0x2A, 10, 0};

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RecorderLinkTest, StopsARecorderThatRecords) {
  FakeRecorder::Script s;
  // Mode 0x41 is shown as 65 and counts as recording, 0x01 as 1 and does not; the two differ in
  // bit 0x40.
  s.modes = {0x41};
  s.modeAfterStop = 0x01;
  const StopRun run = stopWith(s);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.requests, join({kBattery, kMode, kStop}));
  EXPECT_EQ(run.shown, (std::vector<std::string>{"заряд батареи 0.42 mV", "текущий режим 65",
                                                 "режим после остановки записи 1", "запись остановлена"}));
  EXPECT_EQ(run.pauses, 2) << "a pause before the battery and the mode replies, none before the stop's";
}

TEST(RecorderLinkTest, SendsNoStopToARecorderThatDoesNotRecord) {
  FakeRecorder::Script s;
  s.modes = {0x01};
  const StopRun run = stopWith(s);
  EXPECT_EQ(run.requests, join({kBattery, kMode}));
  EXPECT_EQ(run.shown, (std::vector<std::string>{"заряд батареи 0.42 mV", "текущий режим 1", "запись остановлена"}));
}

TEST(RecorderLinkTest, ARecorderStillRecordingAfterTheStopIsNotReportedStopped) {
  FakeRecorder::Script s;
  s.modes = {0x41};
  s.modeAfterStop = 0x41;
  // The reply to the stop is again 65. The mode is still shown, but the closing text that reports
  // the stop must not follow.
  const StopRun run = stopWith(s);
  EXPECT_EQ(run.shown.back(), "режим после остановки записи 65");
  EXPECT_EQ(std::count(run.shown.begin(), run.shown.end(), "запись остановлена"), 0);
}

TEST(RecorderLinkTest, JoinsARepliesPieces) {
  FakeRecorder::Script s;
  s.battery = 250;
  // The replies arrive in parts, so a single read may return less than a whole reply. The battery
  // value of 250 hundredths comes out as 2.5 if the parts were joined properly.
  s.splitReplies = true;
  const StopRun run = stopWith(s);
  EXPECT_EQ(run.error, "");
  ASSERT_FALSE(run.shown.empty());
  EXPECT_EQ(run.shown[0], "заряд батареи 2.5 mV");
}

TEST(RecorderLinkTest, ASilentRecorderEndsTheCommandWithinTheTimeLimit) {
  FakeRecorder::Script s;
  // Code 4 is the mode request, so the battery reply still arrives and its text is shown before
  // the wait fails.
  s.silentOnCode = 4;
  const auto began = std::chrono::steady_clock::now();
  const StopRun run = stopWith(s, 300ms);
  EXPECT_EQ(run.error, kReceiveFailedText);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"заряд батареи 0.42 mV"}));
  // The bound is far above the 300 ms limit, so that a slow machine does not fail the test while
  // an endless wait would.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
}

TEST(RecorderLinkTest, ALinkClosedMidReplyFails) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Two bytes of the four asked for. They stay readable after the other end is closed, then the
  // stream ends, which must be an error and not a short reply.
  const std::uint8_t part[2] = {0x2A, 14};
  ASSERT_EQ(::send(fds[1], part, 2, 0), 2);
  ::close(fds[1]);
  SocketRecorderLink link(fds[0], 5000ms);
  std::uint8_t reply[4];
  EXPECT_THROW(link.receiveBytes(reply), RecorderLinkError);
}

TEST(RecorderLinkTest, ReadsTheRecordersAddress) {
  // Twelve hexadecimal digits in either case, with or without colons. A digit out of range, no
  // text or a seventh pair gives no address.
  EXPECT_EQ(parseRecorderAddress("00:1A:7D:DA:71:13"), std::optional<std::uint64_t>(0x001A7DDA7113ULL));
  EXPECT_EQ(parseRecorderAddress("001a7dda7113"), std::optional<std::uint64_t>(0x001A7DDA7113ULL));
  EXPECT_FALSE(parseRecorderAddress("00:1A:7D:DA:71:1G"));
  EXPECT_FALSE(parseRecorderAddress(""));
  EXPECT_FALSE(parseRecorderAddress("00:11:22:33:44:55:66"));

  test::TempDir dir;
  EXPECT_THROW(readRecorderAddress(dir.path()), RecorderLinkError);
  // The address is on the first line and the channel on the second; the carriage returns must not
  // get into either. The temporary stream closes at the end of the statement, so the file is
  // complete before it is read.
  std::ofstream(dir / "PortName.ini") << "00:1A:7D:DA:71:13\r\n5\r\n";
  const RecorderAddress a = readRecorderAddress(dir.path());
  EXPECT_EQ(parseRecorderAddress(a.address), std::optional<std::uint64_t>(0x001A7DDA7113ULL));
  EXPECT_EQ(a.channel, 5);
}

TEST(RecorderLinkTest, ShowsTheBatteryInHundredths) {
  EXPECT_EQ(batteryText(42), "0.42");
  EXPECT_EQ(batteryText(42, ','), "0,42");
  EXPECT_EQ(batteryText(100), "1");
  // Zeros at the end are dropped, as with 100 giving 1, but the one in 2.05 has to stay.
  EXPECT_EQ(batteryText(205), "2.05");
  EXPECT_EQ(batteryText(0), "0");
}

}  // namespace
}  // namespace talvesk::holter
