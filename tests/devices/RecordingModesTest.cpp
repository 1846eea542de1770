/*
 * Checks how a recording is prepared and which device library serves it, and how the last
 * examination number is kept on disk. PrepareRecording turns a mode, a lead mask and the shared
 * RecordingGlobals into the type, shape, layout and channels of a TW12ECGObj, and may change the
 * test lead counts in those globals. The device and lead choices go through an ini file, which the
 * tests reopen to see what was really stored. The lastnum.dta tests work on raw bytes, on failing
 * writes and on two processes at once.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "devices/LastNumFile.h"
#include "devices/LeadChoice.h"
#include "devices/MonitorBinding.h"
#include "devices/RecordingModes.h"

namespace talvesk::devices {
namespace {

// One expected outcome of PrepareRecording. In the mask, bit n selects lead n: 0x1806 has bits 1,
// 2, 11 and 12 and so gives channels {1, 2, 11, 12}. Some modes ignore the mask; 8 and 9 get 4 and
// still record leads 7 to 9.
struct ModeRow {
  int mode;
  std::uint16_t callerMask;
  // Counts from 0, so item 4 is lead 5 and item 11 is lead 12.
  int longLeadItem;
  int ecgType;   // -1: unchanged
  int leads;     // -1: unchanged
  // Also -1 where the mode leaves the length as it was.
  int seconds;
  int strok;     // -1: as the caller set it (7 here)
  std::vector<int> channels;  // lead code of channel 1..n
};

// Bits 1, 2 and 3.
constexpr std::uint16_t kI_II_III = 14;
// Bits 7, 8 and 9.
constexpr std::uint16_t kV7V9 = 896;

// The whole table, with ECGDlitelnost 20, a test lead count of 4 and the
// caller's layout 7, so that a mode that keeps the layout shows it.
const ModeRow kModes[] = {
    {0, 4, 1, 0, 12, 20, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {1, 4, 1, 0, 6, 20, 7, {1, 2, 3, 7, 8, 9}},
    {2, 4, 1, 0, 6, 20, 7, {4, 5, 6, 10, 11, 12}},
    {3, 4, 1, 1, 1, 30, 7, {2}},                 // long lead II alone
    {3, 38, 4, 1, 3, 30, 7, {1, 2, 5}},          // aVL with I and II
    {4, 2, 0, 1, 1, 60, 7, {1}},
    {4, 4102, 11, 1, 3, 60, 7, {1, 2, 12}},
    {5, 4, 1, 1, 1, 180, 7, {2}},
    {6, 0x1806, 1, 2, 4, 5, 7, {1, 2, 11, 12}},
    {7, kI_II_III, 1, 4, 3, 5, 7, {1, 2, 3}},
    {8, 4, 1, 5, 3, 5, 7, {7, 8, 9}},
    {9, 4, 1, 6, 3, 5, 7, {7, 8, 9}},
    {10, 0x1806, 1, 7, 4, 5, 7, {1, 2, 11, 12}},
    {11, 0x1806, 1, 10, 4, 5, 7, {1, 2, 11, 12}},
    {12, 70, 1, 1, 3, 90, 7, {1, 2, 6}},
    {13, 0x1806, 1, 3, 4, 5, 7, {1, 2, 11, 12}},
    {14, 0x1806, 1, 8, 4, 5, 7, {1, 2, 11, 12}},
    {15, 0x1806, 1, 9, 4, 5, 7, {1, 2, 11, 12}},
    {16, 0x1806, 1, 11, 4, 5, 7, {1, 2, 11, 12}},
    {17, 0x1806, 1, 12, 4, 5, 7, {1, 2, 11, 12}},
    {18, 8190, 1, 1, 12, 90, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {19, 4, 1, 15, 6, 20, 6, {1, 2, 3, 4, 5, 6}},
    {20, kV7V9, 1, 16, 3, 5, 7, {7, 8, 9}},
    {21, 8064, 1, 17, 6, 5, 7, {7, 8, 9, 10, 11, 12}},
    {22, kI_II_III, 1, -1, -1, -1, 7, {1, 2, 3}},
    {23, 6, 1, -1, -1, -1, 7, {1, 2}},
    {24, 0x1806, 1, 24, 4, 5, 7, {1, 2, 11, 12}},
    {25, 0x1806, 1, 25, 4, 5, 7, {1, 2, 11, 12}},
};

TEST(RecordingModesTest, EveryModePreparesItsTypeShapeLayoutAndChannels) {
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " mask " << row.callerMask);
    TW12ECGObj ecg;
    // A shape the modes 22 and 23 must keep.
    ASSERT_TRUE(ecg.SetECGFormat(4, 7, 250));
    // Type 99, layout 7 and the breath mark 555 are values that no row expects from a mode that
    // sets them itself, so a field left alone can be told from one that was set.
    ecg.SetECGType(99);
    ecg.SetStrok(7);
    ecg.BreathMark = 555;
    RecordingGlobals g;
    g.ECGDlitelnost = 20;
    g.TestLeadsCount = 4;
    RecordingRequest r;
    r.mode = row.mode;
    r.leadMask = row.callerMask;
    r.longLeadItem = row.longLeadItem;
    const auto regLeads = PrepareRecording(ecg, r, g);
    ASSERT_TRUE(regLeads);
    EXPECT_EQ(ecg.Header.ECGType, row.ecgType < 0 ? 99 : row.ecgType);
    EXPECT_EQ(ecg.Header.LeadsCount, row.leads < 0 ? 4 : row.leads);
    EXPECT_EQ(ecg.Header.LenghtSec, row.seconds < 0 ? 7 : row.seconds);
    EXPECT_EQ(ecg.Header.Frequency, 250);
    // The sample count has to follow the length: 20 seconds at 250 per second make 5000.
    EXPECT_EQ(ecg.SamplesCount, (row.seconds < 0 ? 7 : row.seconds) * 250);
    EXPECT_EQ(ecg.Header.Strok, row.strok);
    // Channels without a lead are left out. Modes 22 and 23 keep the four channels of the old
    // shape but fill three and two of them.
    std::vector<int> channels;
    for (std::uint8_t ch = 1; ch <= ecg.Header.LeadsCount; ++ch)
      if (ecg.Header.ChannelLeads[ch - 1u] != 0) channels.push_back(ecg.Header.ChannelLeads[ch - 1u]);
    EXPECT_EQ(channels, row.channels);
    EXPECT_EQ(ecg.BreathMark, 0);
    // Modes 3 and 4 pass the long lead item on; the other modes must reset it to -1.
    EXPECT_EQ(ecg.VisLead, row.mode == 3 || row.mode == 4 ? row.longLeadItem : -1);
  }
}

TEST(RecordingModesTest, TestLeadCountsAreRaisedOrSetByTheType) {
  struct Case {
    int mode, count, leadsAfter, countAfter, probeAfter;
  };
  // Modes 6, 13 and 24 raise a count below three to three, keep a larger one such as 5, and leave
  // the probe count at 0. Modes 7, 20 and 21 set both counts to their own number whatever was
  // there: 8 becomes 3 in mode 7, and 2 becomes 6 in mode 21.
  for (const Case c : {Case{6, 1, 3, 3, 0}, Case{13, 2, 3, 3, 0}, Case{24, 5, 5, 5, 0}, Case{7, 8, 3, 3, 3},
                       Case{20, 1, 3, 3, 3}, Case{21, 2, 6, 6, 6}}) {
    SCOPED_TRACE(c.mode);
    TW12ECGObj ecg;
    RecordingGlobals g;
    g.TestLeadsCount = c.count;
    PrepareRecording(ecg, {c.mode, 14, 0, 1, false}, g);
    EXPECT_EQ(ecg.Header.LeadsCount, c.leadsAfter);
    EXPECT_EQ(g.TestLeadsCount, c.countAfter);
    EXPECT_EQ(g.ProbeLeadCount, c.probeAfter);
  }
}

TEST(RecordingModesTest, VerificationAlwaysRecordsTenSecondsAndNehbAndPacemakerReachTheContainer) {
  TW12ECGObj ecg;
  RecordingGlobals g;
  g.ECGDlitelnost = 60;
  g.VerificationMode = true;
  // Without verification mode 0 would take its length from ECGDlitelnost, here 60.
  PrepareRecording(ecg, {0, 0, 0, 1, true}, g);
  EXPECT_EQ(ecg.Header.LenghtSec, 10);
  EXPECT_TRUE(ecg.Pacemaker);
  // The same container is used again, so this also shows that an earlier pacemaker flag is cleared
  // and not just left standing.
  PrepareRecording(ecg, {7, 14, 2, 1, false}, g);
  EXPECT_EQ(ecg.Header.Neb, 2);
  EXPECT_FALSE(ecg.Pacemaker);
  // 26 is one past the last mode in the table and must be refused.
  EXPECT_FALSE(PrepareRecording(ecg, {26, 14, 0, 1, false}, g));
  EXPECT_TRUE(PacemakerOf(0, 21, false));
  EXPECT_TRUE(PacemakerOf(0, 0, true));
  EXPECT_FALSE(PacemakerOf(20, 22, false));
}

// The coefficient is not a simple threshold on the number: 3 gives 1.0 as 13 does, while 12 gives
// 0.51. An unread firmware, -1, is treated like 12.
TEST(RecordingModesTest, ScaleCoefficientFollowsTheFirmware) {
  EXPECT_DOUBLE_EQ(KVXScaleCoefFor(13), 1.0);
  EXPECT_DOUBLE_EQ(KVXScaleCoefFor(12), 0.51);
  EXPECT_DOUBLE_EQ(KVXScaleCoefFor(-1), 0.51);
  EXPECT_DOUBLE_EQ(KVXScaleCoefFor(3), 1.0);
}

TEST(RecordingModesTest, DetectedDeviceChoosesTheLibraryAndOnlyTheUsbOneWritesTheScale) {
  test::TempDir dir;
  IniFile ini(dir.path() / "ecg.ini");
  ini.writeInteger("options", "cardiomodule", 2);
  // A detected code of 0 leaves the stored code 2 in force, and the scale is written for the
  // firmware passed in.
  EXPECT_EQ(ChooseDeviceCode(ini, 0, 13), 2);
  EXPECT_DOUBLE_EQ(IniFile(dir.path() / "ecg.ini").readFloat("Options", "KVXScaleCoef", 0), 1.0);
  EXPECT_EQ(ChooseDeviceCode(ini, 0, 12), 2);
  EXPECT_DOUBLE_EQ(IniFile(dir.path() / "ecg.ini").readFloat("Options", "KVXScaleCoef", 0), 0.51);
  // A cardiomodule found on a virtual serial port wins over the stored USB code.
  ini.writeFloat("Options", "KVXScaleCoef", 0.77);
  EXPECT_EQ(ChooseDeviceCode(ini, 4, 13), 4);
  const IniFile after(dir.path() / "ecg.ini");
  EXPECT_EQ(after.readInteger("options", "cardiomodule", 0), 4);
  // 0.77 is a value that no firmware yields, so finding it again proves that code 4 did not write
  // the scale.
  EXPECT_DOUBLE_EQ(after.readFloat("Options", "KVXScaleCoef", 0), 0.77);
  EXPECT_EQ(MonitorLibraryFile(2), "libKVX_USB.so");
  EXPECT_EQ(MonitorLibraryFile(4), "libKVX_STM.so");
}

TEST(RecordingModesTest, AnUnreadFirmwareIsReadAgainAfterWakingTheCardiomodule) {
  // Only -1 counts as unread. The second read would return 13, so the result 12 shows that a valid
  // first answer is taken without another read.
  for (int first : {-1, 12}) {
    std::vector<std::string> steps;
    int reads = 0;
    MonitorServices s;
    s.readFirmwareNumber = [&] {
      steps.push_back("firmware");
      return ++reads == 1 ? first : 13;
    };
    s.readCardiomoduleNumber = [&] { steps.push_back("number"); };
    s.wait = [&](int ms) { steps.push_back("wait " + std::to_string(ms)); };
    s.operationsLog = [&](const std::string& kind, const std::string&) { steps.push_back("log " + kind); };
    const int firmware = ReadFirmwareWithRetry(s);
    if (first == -1) {
      EXPECT_EQ(firmware, 13);
      // The order matters: the module gets three seconds, then the number request, then a short
      // pause before the firmware is asked again.
      EXPECT_EQ(steps, (std::vector<std::string>{"firmware", "wait 3000", "number", "log GetNum", "wait 100", "firmware"}));
    } else {
      EXPECT_EQ(firmware, 12);
      EXPECT_EQ(steps, std::vector<std::string>{"firmware"});
    }
  }
}

TEST(LeadChoiceTest, StoredTestLeadsOpenTheDialogAndAnF4ChoiceIsKeptInLeadOrder) {
  test::TempDir dir;
  IniFile ini(dir.path() / "ecg.ini");
  EXPECT_EQ(LoadTestLeads(ini), kI_II_III);
  // A leftover from a longer, earlier choice. The count decides how many of the numbered keys are
  // read.
  ini.writeInteger("options", "TestLead5", 3);
  int count = 3, probe = 0;
  // V1, V3, V5 and aVF.
  const std::uint16_t ticked = (1u << 7) | (1u << 9) | (1u << 11) | (1u << 6);
  EXPECT_TRUE(StoreTestLeads(ini, ticked, count, probe));
  const IniFile stored(dir.path() / "ecg.ini");
  EXPECT_EQ(stored.readInteger("options", "TestLeadsCount", 0), 4);
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(stored.readInteger("options", "TestLead" + std::to_string(n), 0), std::vector<int>({6, 7, 9, 11})[n - 1u]);
  EXPECT_EQ(stored.readInteger("options", "TestLead5", 0), 3);  // left, but not read
  EXPECT_EQ(LoadTestLeads(stored), ticked);
  EXPECT_EQ(count, 4);
  // A stored choice sets the probe count along with the test lead count.
  EXPECT_EQ(probe, 4);

  // Two leads: nothing written, the count stays.
  EXPECT_FALSE(StoreTestLeads(ini, (1u << 1) | (1u << 2), count, probe));
  EXPECT_EQ(IniFile(dir.path() / "ecg.ini").readInteger("options", "TestLeadsCount", 0), 4);
  EXPECT_EQ(count, 4);

  ini.writeInteger("options", "TestLeadsCount", 2);
  ini.writeInteger("options", "TestLead1", 13);
  ini.writeInteger("options", "TestLead2", 0);
  // The result is an empty mask, not the default I, II, III that a file without these keys gives.
  EXPECT_EQ(LoadTestLeads(ini), 0);  // leads outside 1..12 tick nothing
}

// ---- lastnum.dta ----

std::vector<char> fileBytes(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LastNumFileTest, MissingAndShortFilesGiveTwoAndStayAsTheyWere) {
  test::TempDir dir;
  TLastNumRecord r;
  EXPECT_EQ(ReadLastNum(dir.path(), r), 2);
  EXPECT_EQ(IncLastNum(dir.path(), r), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kLastNumFile));
  {
    // The inner block closes the stream, so the bytes are on disk before the read. 13 bytes are
    // one short of a record.
    std::ofstream out(dir.path() / kLastNumFile, std::ios::binary);
    out << std::string(13, '\x01');
  }
  EXPECT_EQ(ReadLastNum(dir.path(), r), 2);
  EXPECT_EQ(IncLastNum(dir.path(), r), 2);
  EXPECT_EQ(fileBytes(dir.path() / kLastNumFile), std::vector<char>(13, '\x01'));
}

TEST(LastNumFileTest, AdvancingFortyOneWritesFortyTwoAsOneLittleEndianRecord) {
  test::TempDir dir;
  TLastNumRecord r;
  ASSERT_EQ(WriteLastNum(dir.path(), 41, r), 0);
  EXPECT_EQ(r.Number, 41);
  ASSERT_EQ(IncLastNum(dir.path(), r), 0);
  EXPECT_EQ(r.Number, 42);
  const std::vector<char> bytes = fileBytes(dir.path() / kLastNumFile);
  ASSERT_EQ(bytes.size(), kLastNumRecordSize);
  // The device field takes bytes 0 and 1, and the number starts at byte 2 with its low byte first.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 42);
  EXPECT_EQ(bytes[3], 0);
  // The time is today's (days since 30.12.1899, after 2020).
  EXPECT_GT(r.WriteTime, 43831.0);
  TLastNumRecord again;
  ASSERT_EQ(ReadLastNum(dir.path(), again), 0);
  EXPECT_EQ(again.Number, 42);
  // Exact comparison is right here, since the time is stored as the same binary value and not as
  // text.
  EXPECT_EQ(again.WriteTime, r.WriteTime);
}

TEST(LastNumFileTest, ADeviceFieldOfAnotherProgramIsReadAndAdvancingWritesZero) {
  test::TempDir dir;
  {
    std::ofstream out(dir.path() / kLastNumFile, std::ios::binary);
    const char rec[14] = {7, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.write(rec, sizeof rec);
  }
  TLastNumRecord r;
  ASSERT_EQ(ReadLastNum(dir.path(), r), 0);
  EXPECT_EQ(r.Device, 7);
  EXPECT_EQ(r.Number, 10);
  ASSERT_EQ(IncLastNum(dir.path(), r), 0);
  EXPECT_EQ(r.Device, 0);
  EXPECT_EQ(r.Number, 11);
}

TEST(LastNumFileTest, AReadOnlyFolderKeepsTheOldNumber) {
  // Root is not held back by folder permissions, so the write would succeed and prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test::TempDir dir;
  TLastNumRecord r;
  ASSERT_EQ(WriteLastNum(dir.path(), 5, r), 0);
  // Write permission is taken from the folder alone; lastnum.dta keeps its own.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const int result = WriteLastNum(dir.path(), 6, r);
  // Permissions come back before the checks, so that the temporary folder can be removed even if
  // one fails.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(result, 1);
  // After the failed write the record must show the number still in force, not the 6 that was
  // asked for.
  EXPECT_EQ(r.Number, 5);
}

// Each advance reads the number, adds one and writes it back. If two processes could interleave in
// that, both would write the same number and the total would fall below 200.
TEST(LastNumFileTest, TwoProcessesAdvancingAHundredTimesEachGiveTwoHundred) {
  test::TempDir dir;
  TLastNumRecord r;
  ASSERT_EQ(WriteLastNum(dir.path(), 0, r), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has to end with _exit inside this block. Returning would run the destructor of its
    // copy of dir, which would delete the folder under the other process, and would go on with the
    // remaining tests.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < 100; ++i) {
        TLastNumRecord own;
        if (IncLastNum(dir.path(), own) != 0) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Both children must have ended before the number is read, and their exit status is the way a
  // failed advance reaches this process.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(ReadLastNum(dir.path(), r), 0);
  EXPECT_EQ(r.Number, 200);
}

}  // namespace
}  // namespace talvesk::devices
