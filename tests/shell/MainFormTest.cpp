#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <thread>

#include "StartupFixture.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

bool mentions(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(MainForm, TheOneEcgContainerTellsItsRefusalsToTheUser) {
  StartupFixture f;
  bool started = false;
  f.options.started = [&](TFBase& base) {
    started = true;
    TW12ECGObj& ecg = base.CurrentECG();
    EXPECT_EQ(&ecg, &base.CurrentECG());
    EXPECT_TRUE(ecg.SetECGFormat(12, 10, 250));
    EXPECT_TRUE(f.messages.entries.empty());

    // A shape no record has is refused with a box on the main thread...
    EXPECT_FALSE(ecg.SetECGFormat(12, 65535, 65535));
    ASSERT_EQ(f.messages.entries.size(), 1u);
    EXPECT_EQ(f.messages.entries[0].kind, "error");
    EXPECT_NE(f.messages.entries[0].text.find("65535"), std::string::npos);

    // ...and in the error log from any other thread, where no box can show.
    std::thread([] {
      TW12ECGObj other;
      EXPECT_FALSE(other.SetECGFormat(12, 65535, 65535));
    }).join();
    EXPECT_EQ(f.messages.entries.size(), 1u);
    EXPECT_TRUE(mentions(f.errorLines(), "(TW12ECGObj)"));
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_TRUE(started);

  // Once the main form is gone nothing is told through it.
  const auto told = f.messages.entries.size();
  TW12ECGObj after;
  EXPECT_FALSE(after.SetECGFormat(12, 65535, 65535));
  EXPECT_EQ(f.messages.entries.size(), told);
}

// The main form reads the knowledge base of the US folder beside the program
// through the loader the program hands in, as the program does; a folder
// without rule files leaves it incomplete, naming the files. The band is
// titled with the program's own name.
TEST(MainForm, ReadsTheKnowledgeBaseAtCreation) {
  StartupFixture f;
  std::vector<std::filesystem::path> loads;
  f.options.knowledgeBase = [&loads](const std::filesystem::path& usDir) {
    loads.push_back(usDir);
    return KnowledgeBaseHandle::of(conclusion::LoadKnowledgeBase(usDir));
  };
  bool started = false;
  f.options.started = [&](TFBase& base) {
    started = true;
    // The band and the application carry the program's own title.
    EXPECT_EQ(base.windowTitle(), QStringLiteral("Талвеск-12"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Талвеск-12"));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], base.config().USDir);
    EXPECT_FALSE(base.knowledgeBase<conclusion::KnowledgeBase>().complete());
    EXPECT_TRUE(mentions(base.knowledgeBase<conclusion::KnowledgeBase>().errors, "us0.dta"));
    conclusion::KnowledgeBase kb;
    kb.changeRecords.resize(4);
    for (int i = 0; i < 4; ++i) kb.changeRecords[static_cast<std::size_t>(i)].number = static_cast<conclusion::i16>(i + 1);
    std::string error;
    ASSERT_TRUE(conclusion::writeKnowledgeBase(kb, f.prog / "US", &error)) << error;
    base.LoadKnowledgeBase();
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_TRUE(base.state().knowledgeBase<conclusion::KnowledgeBase>().complete());
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_TRUE(started);
}

// Without a loader the state holds no rules: a window that asks for them is
// told of the program's fault instead of concluding from an empty rule set.
TEST(MainForm, WithoutALoaderHoldsNoKnowledgeBase) {
  StartupFixture f;
  bool started = false;
  f.options.started = [&](TFBase& base) {
    started = true;
    EXPECT_THROW(base.knowledgeBase<conclusion::KnowledgeBase>(), std::logic_error);
    base.LoadKnowledgeBase();
    EXPECT_THROW(base.state().knowledgeBase<conclusion::KnowledgeBase>(), std::logic_error);
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_TRUE(started);
}

TEST(MainForm, DeviceProfileIsReadAgainBeforeLoggingIn) {
  StartupFixture f;
  const auto devices = f.prog / "Profile" / "Devices";
  test::writeFile(devices / "17" / "DATA.XML", "<ROOT><Name>dev17</Name><Zone>North</Zone></ROOT>");
  f.options.started = [&](TFBase& base) {
    EXPECT_EQ(base.config().device.DeviceLogin, "dev17");
    EXPECT_EQ(base.config().CurrentZone, "North");
    // The profile is changed while the program runs (a new device registered).
    test::writeFile(devices / "17" / "DATA.XML",
                    "<ROOT><Name>dev17</Name><Password>secret</Password><Zone>South</Zone></ROOT>");
    base.ReadDeviceProfile();
    EXPECT_EQ(base.config().device.DeviceFolder, "17");
    EXPECT_EQ(base.config().device.DevicePassword, "secret");
    EXPECT_EQ(base.config().device.DeviceZone, "South");
    EXPECT_EQ(base.config().CurrentZone, "South");
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
}

}  // namespace
}  // namespace talvesk::app
