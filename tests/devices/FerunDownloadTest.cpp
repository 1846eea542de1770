// The cardiograph settings and the first family's download against a
// cardiograph module that answers from a table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "devices/CardiographSettings.h"
#include "devices/FerunDownload.h"

namespace talvesk::devices {
namespace {

// Uses EXPECT because ASSERT returns without a value and would not compile in a function that
// returns one.
IniFile iniOf(std::string_view text) {
  IniFile ini;
  EXPECT_TRUE(ini.parse(text));
  return ini;
}

// The accepted range is 0 to 70. Larger, negative and non-numeric values all give 0.
TEST(CardiographSettings, ReadsPortNumbersInRangeOnly) {
  struct Case {
    const char* stored;
    int port;
  };
  for (const Case c : {Case{"0", 0}, Case{"1", 1}, Case{"70", 70}, Case{"71", 0}, Case{"300", 0}, Case{"-5", 0},
                       Case{"x", 0}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ReadPortNum(iniOf(std::string("[Options]\nFerunPortNum=") + c.stored + "\n")), c.port);
  }
}

// A model counts as configured when it is switched on and has a port. If just one is, it replaces
// the choice; with two or none the choice stays, and the port returned is that of the resulting
// model.
TEST(CardiographSettings, SecondFamilyTakesTheOnlyConfiguredModelOrKeepsTheChoice) {
  struct Case {
    const char* ini;
    std::int16_t before, after;
    int port;
  };
  const Case cases[] = {
      {"[Options]\nferun06=1\nFerun06PortNum=5\n", 3, 1, 5},
      {"[Options]\nferun06=1\nFerun06PortNum=5\nbormu02=1\nBormu02PortNum=7\n", 2, 2, 7},
      {"[Options]\nferun06=1\nFerun06PortNum=5\nbormu02=1\nBormu02PortNum=7\n", 1, 1, 5},
      // Switched on without a port: not configured, the choice stays.
      {"[Options]\nbormu02=1\nFerun06TMPortNum=4\n", 3, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // Passed by reference and possibly changed, so each case starts from its own copy.
    std::int16_t model = c.before;
    EXPECT_EQ(ReadSecondFamilyPortNum(iniOf(c.ini), model), c.port);
    EXPECT_EQ(model, c.after);
  }
}

// Only COM2 is set in the file; the other three keep their defaults, COM1 being /dev/ttyS0.
TEST(CardiographSettings, MapsTheModulePortsToDevices) {
  const auto paths = ferunDevicePaths(iniOf("[FerunPorts]\nCOM2=/dev/ttyUSB0\n"));
  EXPECT_EQ(paths, (std::array<std::string, 4>{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS3"}));
}

// A module holding recordings with `blocks` blocks each; failing indices give 1.
class TableComm : public IFerunComm {
 public:
  std::int32_t link = 0;
  // Both bounds are included, so the default table holds five recordings, 3 to 7, and number 5
  // fails.
  std::uint32_t min = 3, max = 7, blocks = 40;
  std::vector<std::uint32_t> failing{5};
  std::vector<std::int32_t> reads;
  std::int32_t ReadFerunInfo(std::int32_t) override { return link; }
  std::uint32_t GetMaxIndex() override { return max; }
  std::uint32_t GetMinIndex() override { return min; }
  // Nine arrays of 16-bit values, one value per block in each: 18 bytes a block.
  std::uint32_t GetInspectionSize(std::int32_t) override { return blocks * 18; }
  std::int32_t GetInspectionData(std::int32_t n, std::uint8_t* data, std::uint32_t size) override {
    // Logged before the failure check, so refused reads are counted too.
    reads.push_back(n);
    if (std::find(failing.begin(), failing.end(), static_cast<std::uint32_t>(n)) != failing.end()) return 1;
    // The arrays lie one after another, so array 1 starts at value number `blocks`. 100 x n must
    // fit 16 bits: the largest index used here, 300, gives 30,000.
    auto* s = reinterpret_cast<std::int16_t*>(data);
    // Channel II (array 1) holds the index, so each record shows whose it is.
    for (std::uint32_t i = 0; i < blocks; ++i) s[blocks + i] = static_cast<std::int16_t>(100 * n);
    (void)size;
    return 0;
  }
};

// A failed link gives 0 even though the table reports a highest index of 7. With a good link, a
// highest index of 0 means empty. No module at all counts as no link.
TEST(FerunDownload, ConnectsAndTellsNoLinkFromAnEmptyCardiograph) {
  struct Case {
    std::int32_t link;
    std::uint32_t max;
    int result;
  };
  for (const Case c : {Case{1, 7, 0}, Case{0, 0, 1}, Case{0, 7, 2}}) {
    TableComm comm;
    comm.link = c.link;
    comm.max = c.max;
    FerunDownload d(&comm, 1);
    EXPECT_EQ(d.ConnectFerun(), c.result);
  }
  FerunDownload none(nullptr, 1);
  EXPECT_EQ(none.ConnectFerun(), 0);
}

TEST(FerunDownload, ListsEveryRecordingAndLeavesAFailedOneUnchecked) {
  TableComm comm;
  FerunDownload d(&comm, 1);
  ASSERT_EQ(d.ConnectFerun(), 2);
  EXPECT_EQ(d.countText(), "В кардиографе 5 ЭКГ. ");
  std::vector<std::string> statuses;
  // The second callback is null here, and other tests pass none at all; both are optional.
  const bool ok = d.download({[&](const std::string& s) { statuses.push_back(s); }, nullptr},
                             std::chrono::local_seconds{std::chrono::seconds{1'700'000'000}});
  ASSERT_TRUE(ok);
  ASSERT_EQ(d.entries().size(), 5u);
  EXPECT_EQ(statuses[2], "Чтение ЭКГ 5 (3 из 5)");
  EXPECT_EQ(d.finishedText(), "Загружено с кардиографа 5 ЭКГ");
  // The failed recording is asked for once and does not stop the ones after it.
  EXPECT_EQ(comm.reads, (std::vector<std::int32_t>{3, 4, 5, 6, 7}));
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(p);
    const FerunEntry& e = d.entries()[static_cast<std::size_t>(p)];
    EXPECT_EQ(e.text, std::to_string(3 + p) + ". <нет имени>");
    // Position 2 is recording 5, the one the table refuses. It keeps its place, text and record
    // but cannot be chosen.
    EXPECT_EQ(e.checked, p != 2);
    EXPECT_EQ(d.clickable(p), p != 2);
    EXPECT_EQ(e.record->FIO(), "<НЕТ ИМЕНИ>");  // the record keeps names upper-cased
    if (p != 2) {
      // For recording 3 the module gives 300 in channel II, and 300 x 0.26 = 78.
      EXPECT_EQ(e.record->MainSamples().lead(2)[0], static_cast<std::int16_t>(std::lround(100 * (3 + p) * 0.26)));
    }
  }
  // Half the 40 blocks.
  EXPECT_EQ(d.CardiographSampleCount, 20);
  // After the last position the search goes round to the first.
  EXPECT_EQ(d.nextPosition(4), 0);
}

TEST(FerunDownload, ManyEntriesKeepTheirOwnFailedFlag) {
  // Far more entries than a fixed set of 256 positions would cover.
  TableComm comm;
  comm.min = 1;
  comm.max = 300;
  comm.blocks = 4;
  // Indices start at 1, so these stand at positions 1 and 289, one on each side of 256.
  comm.failing = {2, 290};
  FerunDownload d(&comm, 1);
  ASSERT_TRUE(d.download({}, std::chrono::local_seconds{}));
  ASSERT_EQ(d.entries().size(), 300u);
  EXPECT_FALSE(d.clickable(1));
  EXPECT_FALSE(d.clickable(289));
  EXPECT_TRUE(d.clickable(288));
}

TEST(FerunDownload, StoringAnEntryRewritesItsText) {
  TableComm comm;
  FerunDownload d(&comm, 1);
  ASSERT_TRUE(d.download({}, std::chrono::local_seconds{}));
  // The callback edits the entry's record in place, and the text is then rebuilt from it as name,
  // sex and birth year.
  d.StoreListEntry(1, [](TPacientInfo& r) {
    r.setFIO("ИВАНОВ ИВАН ИВАНОВИЧ");
    r.setSex(TSex::sMale);
    r.setBirthYear(1960);
  });
  EXPECT_EQ(d.entries()[1].text, "ИВАНОВ ИВАН ИВАНОВИЧ;" + d.entries()[1].record->SexS() + ";1960");
  EXPECT_EQ(d.entries()[1].record->FIO(), "ИВАНОВ ИВАН ИВАНОВИЧ");
  // Five entries occupy positions 0 to 4, so 5 is the first one outside. The callback must not run
  // at all there.
  d.StoreListEntry(5, [](TPacientInfo&) { FAIL() << "no entry at 5"; });
  d.StoreListEntry(-1, [](TPacientInfo&) { FAIL() << "no entry at -1"; });
}

// The first download fills the list, so finding it empty later proves that the failed one cleared
// it.
TEST(FerunDownload, NoLinkAtDownloadLeavesAnEmptyList) {
  TableComm comm;
  FerunDownload d(&comm, 1);
  ASSERT_TRUE(d.download({}, std::chrono::local_seconds{}));
  comm.link = 1;
  EXPECT_FALSE(d.download({}, std::chrono::local_seconds{}));
  EXPECT_TRUE(d.entries().empty());
}

}  // namespace
}  // namespace talvesk::devices
