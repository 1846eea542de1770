/*
 * Creates monitor sessions over temporary program and lock folders and checks what construction
 * alone does: reading mode, leads and rate from the caller's container, emptying a long-lead file,
 * and refusing a second window or a missing container. Table rows are turned into containers by a
 * helper and handed to a session, and a second suite repeats the creation with the USB and the
 * serial variant. A live session holds the lock of its lock folder, so a test that makes several
 * in one folder must end one before the next can succeed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "monitor/MonitorSession.h"

using namespace talvesk;
using namespace talvesk::monitor;
namespace fs = std::filesystem;

namespace {

// One container and what the session must derive from it. Bit n of leadSet stands for lead number
// n, so leads 1, 2 and 7 give 2 + 4 + 128 = 134; channelLeads lists the leads in channel order
// without the padding zeros.
struct ContainerCase {
  const char* what;
  std::uint8_t ecgType;
  std::uint8_t leads;
  std::uint16_t rate;
  std::uint8_t neb;
  std::vector<std::uint8_t> channelMap;
  std::int8_t kvxMode;
  std::uint32_t leadSet;
  std::vector<std::uint8_t> channelLeads;
  const char* longLeadFile;  // the file that must exist empty, or null for none
};

std::unique_ptr<TW12ECGObj> container(const ContainerCase& c) {
  auto ecg = std::make_unique<TW12ECGObj>();
  if (c.leads > 0) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(ecg->SetECGFormat(c.leads, 10, c.rate));
  } else {
    ecg->Header.LeadsCount = 0;
    ecg->Header.Frequency = c.rate;
  }
  ecg->SetECGType(c.ecgType);
  ecg->SetNeb(c.neb);
  // Written straight into the header, so codes that are no lead number, such as 16 or 200, reach
  // the session as given.
  for (std::size_t i = 0; i < c.channelMap.size(); ++i) ecg->Header.ChannelLeads[i] = c.channelMap[i];
  return ecg;
}

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, GiveTheModeLeadsAndLongLeadFile) {
  const ContainerCase& c = GetParam();
  test::TempDir home;
  test::TempDir locks;
  fs::create_directories(home / "DTAFB" / "Longleads");
  // Long-lead files of an earlier recording.
  test::writeFile(home.path() / "DTAFB" / "Longleads" / "tqz.dta", "old200");
  // Both old contents are six bytes long, so below a size of 6 means untouched and 0 means
  // emptied.
  test::writeFile(home.path() / "DTAFB" / "Longleads" / "tqzn.dta", "old250");
  auto ecg = container(c);
  MonitorSession session(kUsbVariant, ecg.get(), 1, home.path(), locks.path());

  EXPECT_EQ(session.KVXMode(), c.kvxMode) << c.what;
  EXPECT_EQ(session.LeadSet(), c.leadSet) << c.what;
  std::vector<std::uint8_t> leads(session.ChannelLeads().begin(), session.ChannelLeads().end());
  std::vector<std::uint8_t> want = c.channelLeads;
  // The session reports twelve channels whatever the container holds; unused ones read 0.
  want.resize(12, 0);
  EXPECT_EQ(leads, want) << c.what;
  EXPECT_EQ(session.CallerLeadCount(), c.leads);
  EXPECT_EQ(session.MonitorFrequency(), c.rate);
  // The helper formats 10 seconds, so 200 Hz gives 2000 samples per lead. Without leads nothing
  // was formatted and the count stays 0.
  EXPECT_EQ(session.CallerSamplesPerLead(), c.leads > 0 ? 10 * c.rate : 0);
  EXPECT_EQ(session.NebCode(), c.neb);
  EXPECT_EQ(session.ModelFlag(), 1);
  for (const char* name : {"tqz.dta", "tqzn.dta"}) {
    const fs::path f = home.path() / "DTAFB" / "Longleads" / name;
    // The null test must come first, since comparing a std::string with a null pointer is
    // undefined.
    const bool emptied = c.longLeadFile && std::string(name) == c.longLeadFile;
    EXPECT_EQ(fs::file_size(f), emptied ? 0u : 6u) << c.what << " " << name;
  }
}

// The rate picks the file: 200 Hz empties tqz.dta, 250 Hz tqzn.dta, 500 Hz neither. Type 255 comes
// back as mode -1. In the default rows a channel code of 16 or more falls back to the channel's
// own number, or to 13, 14, 15 for the first three channels when the Nehb code is 2 or the type is
// 4; the 9 in the type 4 row is kept.
INSTANTIATE_TEST_SUITE_P(
    W1, Containers,
    ::testing::Values(
        ContainerCase{"12 leads at 200 Hz", 0, 12, 200, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, 0x1FFE,
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "tqz.dta"},
        ContainerCase{"no ECG type at 250 Hz", 255, 3, 250, 0, {1, 2, 7}, -1, (1u << 1) | (1u << 2) | (1u << 7), {1, 2, 7}, "tqzn.dta"},
        ContainerCase{"another rate empties no file", 1, 1, 500, 0, {2}, 1, 1u << 2, {2}, nullptr},
        ContainerCase{"no channels", 3, 0, 250, 0, {}, 3, 0, {}, "tqzn.dta"},
        ContainerCase{"channel defaults with Nehb leads", 0, 3, 200, 2, {16, 17, 200}, 0, (1u << 13) | (1u << 14) | (1u << 15),
                      {13, 14, 15}, "tqz.dta"},
        ContainerCase{"channel defaults of type 4", 4, 6, 200, 0, {16, 16, 16, 16, 16, 9}, 4,
                      (1u << 13) | (1u << 14) | (1u << 15) | (1u << 4) | (1u << 5) | (1u << 9), {13, 14, 15, 4, 5, 9}, "tqz.dta"},
        ContainerCase{"channel defaults without Nehb leads", 2, 3, 250, 0, {16, 31, 16}, 2, (1u << 1) | (1u << 2) | (1u << 3),
                      {1, 2, 3}, "tqzn.dta"}));

TEST(MonitorSession, MakesTheLongLeadFolderButNoParents) {
  test::TempDir home;
  test::TempDir locks;
  auto ecg = std::make_unique<TW12ECGObj>();
  ASSERT_TRUE(ecg->SetECGFormat(12, 10, 200));
  {
    // The inner scope ends this session and frees its lock; otherwise the next creation in the
    // same lock folder would be refused.
    MonitorSession session(kUsbVariant, ecg.get(), 0, home.path(), locks.path());
    EXPECT_FALSE(fs::exists(home / "DTAFB"));
  }
  fs::create_directory(home / "DTAFB");
  {
    MonitorSession session(kUsbVariant, ecg.get(), 0, home.path(), locks.path());
    EXPECT_EQ(session.LongLeadsDir(), home.path() / "DTAFB" / "Longleads");
    EXPECT_TRUE(fs::exists(home.path() / "DTAFB" / "Longleads" / "tqz.dta"));
  }
  // A folder of another spelling is the same folder.
  fs::remove_all(home / "DTAFB");
  fs::create_directories(home.path() / "dtaFB" / "LongLeads");
  MonitorSession session(kUsbVariant, ecg.get(), 0, home.path(), locks.path());
  EXPECT_EQ(session.LongLeadsDir(), home.path() / "dtaFB" / "LongLeads");
  EXPECT_TRUE(fs::exists(home.path() / "dtaFB" / "LongLeads" / "tqz.dta"));
  // A single entry proves that no second folder was made beside the differently spelled one.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1);
}

TEST(MonitorSession, ASecondWindowIsRefusedWhileTheFirstLives) {
  test::TempDir home;
  test::TempDir locks;
  TW12ECGObj ecg;
  // The serial variant fails creation without this folder, and filesystem_error is also a
  // runtime_error, so leaving it out could blur the lock check.
  fs::create_directory(home / "DTAFB");
  auto first = std::make_unique<MonitorSession>(kUsbVariant, &ecg, 0, home.path(), locks.path());
  // The lock is shared by both variants: a USB window also keeps a serial one out.
  for (const KvxVariant* v : {&kUsbVariant, &kSerialVariant}) {
    try {
      MonitorSession second(*v, &ecg, 0, home.path(), locks.path());
      FAIL() << "a second window was made";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Программа уже запущена");
    }
  }
  first.reset();
  EXPECT_NO_THROW(MonitorSession(kSerialVariant, &ecg, 0, home.path(), locks.path()));
}

TEST(MonitorSession, NoContainerIsRefusedBeforeTheLockIsTaken) {
  test::TempDir home;
  test::TempDir locks;
  EXPECT_THROW(MonitorSession(kUsbVariant, nullptr, 0, home.path(), locks.path()), std::invalid_argument);
  TW12ECGObj ecg;
  // Uses the same lock folder, so a lock left behind by the refused creation would make this one
  // throw.
  EXPECT_NO_THROW(MonitorSession(kUsbVariant, &ecg, 0, home.path(), locks.path()));
}

// What the creation does differently in the two libraries.
struct CreationCase {
  const KvxVariant* variant;
  bool formatsEmptyContainer;
  bool longLeadErrorsFail;
};

class VariantCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(VariantCreation, AnEmptyContainerIsFormattedOnlyWhereTheLibraryDoesSo) {
  test::TempDir home;
  test::TempDir locks;
  fs::create_directory(home / "DTAFB");
  TW12ECGObj ecg;
  // Header fields are set directly, without SetECGFormat, so the container announces 12 leads of
  // 10 s at 250 Hz but has no samples. Formatting it gives 10 x 250 = 2500 per lead.
  ecg.Header.LeadsCount = 12;
  ecg.Header.LenghtSec = 10;
  ecg.Header.Frequency = 250;
  MonitorSession session(*GetParam().variant, &ecg, 0, home.path(), locks.path());
  const int expected = GetParam().formatsEmptyContainer ? 2500 : 0;
  EXPECT_EQ(ecg.SamplesCount, expected);
  EXPECT_EQ(session.CallerSamplesPerLead(), expected);
}

TEST_P(VariantCreation, ALongLeadFolderOrFileThatCannotBeMadeFailsOnlyWhereTheLibrarySaysSo) {
  struct Home {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*prepare)(const fs::path& home);
  };
  for (const Home& h : {Home{"no data folder", [](const fs::path&) {}},
                        Home{"the file's name taken by a folder", [](const fs::path& home) {
                               // At 200 Hz the session needs tqz.dta as a file, and a folder of
                               // that name prevents it.
                               fs::create_directories(home / "DTAFB" / "Longleads" / "tqz.dta");
                             }}}) {
    test::TempDir home;
    test::TempDir locks;
    h.prepare(home.path());
    auto ecg = std::make_unique<TW12ECGObj>();
    ASSERT_TRUE(ecg->SetECGFormat(12, 10, 200));
    if (GetParam().longLeadErrorsFail) {
      EXPECT_THROW(MonitorSession(*GetParam().variant, ecg.get(), 0, home.path(), locks.path()),
                   std::filesystem::filesystem_error)
          << h.what;
    } else {
      EXPECT_NO_THROW(MonitorSession(*GetParam().variant, ecg.get(), 0, home.path(), locks.path())) << h.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, VariantCreation,
                         ::testing::Values(CreationCase{&kUsbVariant, false, false}, CreationCase{&kSerialVariant, true, true}),
                         [](const auto& info) { return std::string(info.param.variant->libraryName); });

}  // namespace
