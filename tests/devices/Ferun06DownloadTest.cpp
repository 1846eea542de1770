// The second family's download without a screen, against a simulated
// control object: the list, the chosen ECGs, the models' numbering and
// gains, a read that fails once or twice, the erase, and the link closed
// after every operation.

#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeFerun06Control.h"
#include "devices/CardiographSettings.h"
#include "devices/Ferun06Download.h"

namespace talvesk::devices {
namespace {

using test::FakeFerun06Control;

constexpr double kJune2 = 45810.0;  // 2 June 2025
// Passed to download() as the current time. It lies a month after the stored recordings, so an
// entry's date shows which of the two times it took.
const std::chrono::local_seconds kNow =
    std::chrono::local_days(std::chrono::year{2025} / 7 / 1) + std::chrono::hours{12};

// All controls made by one rig work on the same state, which is how counts of opens, closes and
// reads outlive a single control. The factory captures the rig's address, so the rig must stay in
// place for as long as a download holds the factory; the tests declare it first.
struct Rig {
  FakeFerun06Control::State state;
  int made = 0;
  Ferun06Factory factory() {
    return [this](const std::string& classId) {
      ++made;
      state.classes.push_back(classId);
      auto c = std::make_unique<FakeFerun06Control>(state);
      // Set for this class only. It goes with the numbering test below, where kBormu02 reads
      // number 3 for the chosen ECG 2.
      if (classId == kBormu02ClassId) c->offset = 1;
      return c;
    };
  }
  // ECGs numbered from `first`, a minute apart from 9:00 on 2 June 2025,
  // 2,500 frames (5 s) of constant channels.
  void store(int count, int first = 1) {
    // A day has 1,440 minutes, so the ECG with i = 4 is at (540 + 4) / 1440 of the day, 09:04.
    for (int i = 0; i < count; ++i)
      state.ecgs.push_back({first + i, kJune2 + (9 * 60 + i) / 1440.0,
                            test::constantFrames(2500, {100, 200, 300, 400, 500, 600, 700, 800})});
  }
};

// The counters are checked before the second download is built, because it shares the rig and
// would add its own class, open and close.
TEST(Ferun06DownloadTest, ListsTheStoredEcgsWithTheirTimes) {
  Rig rig;
  rig.store(5);
  Ferun06Download d(rig.factory(), kFerun06, 3);
  ASSERT_EQ(d.ConnectFerun06(), 2);
  ASSERT_EQ(d.list().size(), 5u);
  EXPECT_EQ(d.listText(d.list()[0]), "1. 02.06.2025 09:00:00");
  EXPECT_EQ(d.listText(d.list()[4]), "5. 02.06.2025 09:04:00");
  EXPECT_EQ(d.countText(), "В кардиографе 5 ЭКГ. ");
  EXPECT_EQ(rig.state.classes, std::vector<std::string>{kFerun06ClassId});
  EXPECT_EQ(rig.state.opens, 1);
  EXPECT_EQ(rig.state.closes, 1);
  // Борму-02 lists numbers only, from the other class.
  Ferun06Download b(rig.factory(), kBormu02, 3);
  ASSERT_EQ(b.ConnectFerun06(), 2);
  EXPECT_EQ(b.listText(b.list()[1]), "2. ");
  EXPECT_EQ(rig.state.classes.back(), kBormu02ClassId);
}

// Connecting gives 0 when no list could be had, 1 when the list is empty or absent, and 2 when it
// holds ECGs. A refused open is still followed by a close; only a factory that throws leaves
// nothing to close.
TEST(Ferun06DownloadTest, ConnectResults) {
  struct Case {
    const char* name;
    int stored;
    std::int32_t openResult, listResult;
    bool noArray, factoryThrows;
    int result, closes;
  } const cases[] = {
      {"listed", 2, 0, 0, false, false, 2, 1},
      {"empty list", 0, 0, 0, false, false, 1, 1},
      {"no array", 3, 0, 0, true, false, 1, 1},
      {"open refused", 2, 5, 0, false, false, 0, 1},
      {"open negative", 2, -1, 0, false, false, 0, 1},
      {"list fails", 2, 0, 7, false, false, 0, 1},
      {"no control object", 2, 0, 0, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.store(c.stored);
    rig.state.openResult = c.openResult;
    rig.state.listResult = c.listResult;
    rig.state.noArray = c.noArray;
    // A copy is taken so that the throwing case can replace it. The rig's own factory is then
    // never called and its counters stay at zero.
    Ferun06Factory factory = rig.factory();
    if (c.factoryThrows)
      factory = [](const std::string&) -> std::unique_ptr<IFerun06Control> { throw std::runtime_error("class not registered"); };
    Ferun06Download d(factory, kFerun06, 1);
    EXPECT_EQ(d.ConnectFerun06(), c.result);
    EXPECT_EQ(rig.state.closes, c.closes);
    // Holds in the throwing case too, as 0 equals 0.
    EXPECT_EQ(rig.state.opens, rig.state.closes);
    if (c.factoryThrows) {
      EXPECT_EQ(d.error(), "class not registered");
    }
  }
}

// Five ECGs are listed and two chosen by their numbers, not by their positions in the list.
TEST(Ferun06DownloadTest, LoadsOnlyTheChosenEcgs) {
  Rig rig;
  rig.store(5);
  Ferun06Download d(rig.factory(), kFerun06, 1);
  ASSERT_EQ(d.ConnectFerun06(), 2);
  std::vector<std::string> status;
  std::vector<int> positions;
  Ferun06Download::Progress progress;
  // Called for every listed ECG, chosen or not: five texts for two loads. The first number is the
  // list position from 0, and the bracketed count rises only after a chosen ECG.
  progress.status = [&](const std::string& s) { status.push_back(s); };
  progress.entryRead = [&](const FerunEntry&, int p, bool failed) {
    positions.push_back(p);
    EXPECT_FALSE(failed);
  };
  ASSERT_EQ(d.download({2, 4}, progress, kNow), Ferun06Download::Result::Loaded);
  ASSERT_EQ(d.entries().size(), 2u);
  // Positions count the loaded entries, so ECGs 2 and 4 report 0 and 1 although they stand at 1
  // and 3 in the device's list.
  EXPECT_EQ(positions, (std::vector<int>{0, 1}));
  EXPECT_EQ(status, (std::vector<std::string>{"Чтение ЭКГ 0 (1 из 2)", "Чтение ЭКГ 1 (1 из 2)", "Чтение ЭКГ 2 (2 из 2)",
                                              "Чтение ЭКГ 3 (2 из 2)", "Чтение ЭКГ 4 (3 из 2)"}));
  EXPECT_EQ(d.finishedText(), "Загружено с кардиографа 2 ЭКГ");
  EXPECT_EQ(d.entries()[0].text, "2. <нет имени>");
  // The entry keeps the device's own number, whatever its position among the loaded ones.
  EXPECT_EQ(d.entries()[1].index, 4u);
  EXPECT_TRUE(d.entries()[0].checked);
  EXPECT_EQ(d.entries()[0].record->FIO(), "<НЕТ ИМЕНИ>");  // the record keeps names in capitals
  // One open for connecting and one for the whole download, not one for each ECG.
  EXPECT_EQ(rig.state.opens, 2);
  EXPECT_EQ(rig.state.closes, 2);
}

// Which number each model reads, its gain and chest reference, and the time
// its entries take: the recording's for models 1 and 3, the download's for 0 and 2.
TEST(Ferun06DownloadTest, TheModelsNumberingGainAndTime) {
  struct Case {
    std::int16_t model;
    std::int32_t readNumber;
    std::int16_t leadI, leadV1;
    bool recordingTime;
  } const cases[] = {
      // I = 100 x gain; V1 = (300 - (100 + 200)/3) x 0.26 when referred, 300 x 0.51 when not.
      {kFerun06, 2, 26, 52, true},
      {kFerun06TM, 2, 26, 52, true},
      {kBormu02, 3, 51, 153, false},
      {kFerun03, 3, 51, 153, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Rig rig;
    rig.store(3);
    Ferun06Download d(rig.factory(), c.model, 1);
    ASSERT_EQ(d.ConnectFerun06(), 2);
    ASSERT_EQ(d.download({2}, {}, kNow), Ferun06Download::Result::Loaded);
    EXPECT_EQ(rig.state.reads, std::vector<std::int32_t>{c.readNumber});
    ASSERT_EQ(d.entries().size(), 1u);
    const FerunEntry& e = d.entries()[0];
    ASSERT_FALSE(e.failed);
    // The 5 s recording is kept at 250 samples a second, half the device's rate: 5 x 250 = 1,250.
    EXPECT_EQ(e.sampleCount, 1250);  // 2,500 frames at 500 Hz
    EXPECT_EQ(d.CardiographSampleCount, 1250);
    // The stored channels are constant, so index 100 has no special meaning.
    EXPECT_EQ(e.record->MainSamples().lead(1)[100], c.leadI);
    EXPECT_EQ(e.record->MainSamples().lead(7)[100], c.leadV1);
    // ECG 2 is the second one stored, one minute after 9:00.
    const auto recorded = std::chrono::local_days(std::chrono::year{2025} / 6 / 2) + std::chrono::hours{9} +
                          std::chrono::minutes{1};
    EXPECT_EQ(e.record->InputDate(), c.recordingTime ? recorded : kNow);
  }
}

// One failed read is followed by exactly one more attempt. Both ways of failing, by result and by
// flag, must lead to the retry.
TEST(Ferun06DownloadTest, AFailedReadIsTriedOnceMore) {
  struct Case {
    const char* name;
    int failures;
    bool byFlag;
    bool loaded;
    int reads;
  } const cases[] = {
      {"fails once by result", 1, false, true, 2},
      {"fails once by flag", 1, true, true, 2},
      {"fails twice", 2, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.store(3);
    rig.state.readFailures[2] = c.failures;
    rig.state.failByFlag = c.byFlag;
    Ferun06Download d(rig.factory(), kFerun06, 1);
    ASSERT_EQ(d.ConnectFerun06(), 2);
    std::vector<bool> failed;
    Ferun06Download::Progress progress;
    progress.entryRead = [&](const FerunEntry&, int, bool f) { failed.push_back(f); };
    // Still Loaded when an ECG fails twice: the failure belongs to its entry, and the loop goes on
    // to ECG 3.
    ASSERT_EQ(d.download({2, 3}, progress, kNow), Ferun06Download::Result::Loaded);
    // Counts the reads of number 2 only, since the read of ECG 3 is in the same log.
    EXPECT_EQ(static_cast<int>(std::count(rig.state.reads.begin(), rig.state.reads.end(), 2)), c.reads);
    ASSERT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(failed, (std::vector<bool>{!c.loaded, false}));
    // A recording that could not be read stays listed but is not stored.
    EXPECT_EQ(d.entries()[0].checked, c.loaded);
    EXPECT_EQ(d.entries()[0].failed, !c.loaded);
    EXPECT_TRUE(d.entries()[1].checked);
  }
}

// The link is spoiled only after a good connect, so the failures come from download() itself,
// which opens the link and reads the list again.
TEST(Ferun06DownloadTest, TheDownloadsLinkFailures) {
  Rig rig;
  rig.store(3);
  Ferun06Download d(rig.factory(), kFerun06, 1);
  ASSERT_EQ(d.ConnectFerun06(), 2);
  rig.state.openResult = 4;
  EXPECT_EQ(d.download({1}, {}, kNow), Ferun06Download::Result::NoLink);
  // The open has to succeed again, or the failing list would never be reached.
  rig.state.openResult = 0;
  rig.state.listResult = 1;
  EXPECT_EQ(d.download({1}, {}, kNow), Ferun06Download::Result::ListFailed);
  EXPECT_EQ(d.error(), kListFailedText);
  EXPECT_TRUE(rig.state.reads.empty());
  EXPECT_EQ(rig.state.opens, rig.state.closes);
}

// Erasing needs no earlier connect, as it opens the link itself. A refused open returns false
// before anything is erased.
TEST(Ferun06DownloadTest, EraseOpensErasesAndCloses) {
  Rig rig;
  rig.store(3);
  Ferun06Download d(rig.factory(), kFerun06, 1);
  rig.state.openResult = 2;
  EXPECT_FALSE(d.eraseAll());
  EXPECT_EQ(rig.state.erases, 0);
  rig.state.openResult = 0;
  EXPECT_TRUE(d.eraseAll());
  EXPECT_EQ(rig.state.erases, 1);
  EXPECT_EQ(rig.state.opens, rig.state.closes);
  // Connecting after the erase finds an empty list, hence 1 and not 2.
  EXPECT_EQ(d.ConnectFerun06(), 1);
}

TEST(Ferun06DownloadTest, ListRecordsAreTwelveBytesEach) {
  // 27 bytes: two whole records of a signed 4-byte number and an 8-byte time, then three bytes too
  // few for a third, which are dropped.
  const std::uint8_t bytes[] = {7, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x5E, 0xE6, 0x40,  // 7, 45810.0
                                0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  const auto list = parseFerun06List(bytes);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].number, 7);
  EXPECT_DOUBLE_EQ(list[0].when, 45810.0);
  EXPECT_EQ(list[1].number, -1);
  EXPECT_EQ(ferun06TimeText(45810.75), "02.06.2025 18:00:00");
}

}  // namespace
}  // namespace talvesk::devices
