/*
 * These tests drive JournalModel against the temporary workstation of JournalWorkstation. A model
 * takes its switches and dates in load(), and after that every setter rebuilds the journal text,
 * so the tests read text() straight after a change. Switch changes also go into the ini file,
 * where a second model finds them, while the policy column depends on a word of the settings
 * record read at the build. The last two tests break the ini folder and the database connection to
 * separate failures the model ignores from those it reports.
 */
#include <gtest/gtest.h>

#include "WorkstationFixture.h"
#include "core/IniFile.h"
#include "journal/JournalModel.h"

namespace talvesk::journal {
namespace {

using test::JournalWorkstation;

struct LoadCase {
  const char* name;
  // A null ini means that no file is written for the case, which differs from a file that lacks
  // the keys.
  const char* ini;
  JournalSort sort;
  bool address, diagnosis;
};

TEST(JournalModelLoad, TheSwitchesComeFromEcgIniWithTheirDefaults) {
  const LoadCase cases[] = {
      {"no file", nullptr, JournalSort::ByName, true, true},
      {"all set", "[options]\r\nJournalSort=1\r\nJournalVyvodAddress=0\r\nJournalVyvodDiagnose=0\r\n",
       JournalSort::ByNumber, false, false},
      {"any other sort value orders by number", "[Options]\r\njournalsort=7\r\n", JournalSort::ByNumber, true, true},
      {"a bad number gives the default", "[options]\r\nJournalSort=x\r\nJournalVyvodAddress=2\r\n",
       JournalSort::ByName, true, true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own workstation, so the ini file of one case cannot supply values to the
    // next.
    JournalWorkstation w;
    if (c.ini) test::writeFile(w.ini(), c.ini);
    JournalModel m(w.state);
    m.load();
    EXPECT_EQ(m.sort(), c.sort);
    EXPECT_EQ(m.showAddress(), c.address);
    EXPECT_EQ(m.showDiagnosis(), c.diagnosis);
  }
}

TEST(JournalModelLoad, BothDatesAreTheDateOfTheDaysRunningNumber) {
  JournalWorkstation w;
  JournalModel m(w.state);
  m.load();
  const auto d = w.state.Talv_DB().LastNumDate();
  // The parts of the date are converted explicitly because QDate takes plain integers.
  const QDate expected(int(d.year()), unsigned(d.month()), unsigned(d.day()));
  EXPECT_EQ(m.startDate(), expected);
  EXPECT_EQ(m.endDate(), expected);
  EXPECT_FALSE(std::filesystem::exists(w.ini()));  // loading writes nothing back
}

TEST(JournalModel, EveryChangeIsWrittenToEcgIniAndRebuildsTheJournal) {
  JournalWorkstation w;
  const int p = test::addPatient(w.work(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 1},
                                 {{"ADDRESS", QStringLiteral("УЛ. САДОВАЯ")}});
  test::addStudy(w.work(), p, {{2024, 3, 5}, {10, 0}});
  JournalModel m(w.state);
  m.load();
  // The setter builds the text itself, so no build() call is needed before error() and text() are
  // read.
  m.setDates({2024, 3, 1}, {2024, 3, 31});
  ASSERT_TRUE(m.error().isEmpty()) << m.error().toStdString();
  // One study gives two lines here: its own and the rule that closes the journal.
  ASSERT_EQ(m.text().lines.size(), 2);
  EXPECT_TRUE(m.text().lines[0].contains("УЛ. САДОВАЯ"));

  m.setShowAddress(false);
  EXPECT_FALSE(m.text().lines[0].contains("УЛ. САДОВАЯ"));
  m.setShowDiagnosis(false);
  EXPECT_FALSE(m.text().lines[0].contains("ОБСЛЕДОВАНИЕ"));
  m.setSort(JournalSort::ByNumber);
  const IniFile ini(w.ini());
  EXPECT_EQ(ini.readString("options", "JournalVyvodAddress", ""), "0");
  EXPECT_EQ(ini.readString("options", "JournalVyvodDiagnose", ""), "0");
  EXPECT_EQ(ini.readString("options", "JournalSort", ""), "1");
  m.setShowAddress(true);
  EXPECT_EQ(IniFile(w.ini()).readString("options", "JournalVyvodAddress", ""), "1");

  JournalModel again(w.state);  // a later opening starts from what was written
  again.load();
  EXPECT_EQ(again.sort(), JournalSort::ByNumber);
  EXPECT_TRUE(again.showAddress());
  EXPECT_FALSE(again.showDiagnosis());
}

TEST(JournalModel, ThePolicyColumnFollowsTheSettingsFlagAtEveryBuild) {
  JournalWorkstation w;
  const int p = test::addPatient(w.work(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 1},
                                 {{"MIP_ID_NUM", QStringLiteral("77001122")}});
  test::addStudy(w.work(), p, {{2024, 3, 5}, {10, 0}});
  JournalModel m(w.state);
  m.load();
  m.setDates({2024, 3, 5}, {2024, 3, 5});
  EXPECT_FALSE(m.text().header[3].contains("№ полиса"));
  EXPECT_FALSE(m.text().lines[0].contains("77001122"));
  // Writing the settings word changes nothing in the text already built; the column appears only
  // after the following build(). Both caption and rows must switch together, otherwise the columns
  // no longer match.
  w.state.Talv_DB().SettingsRecord().setWord(251, 1);  // POLICYNUM
  ASSERT_TRUE(m.build());
  EXPECT_TRUE(m.text().header[3].contains("№ полиса"));
  EXPECT_TRUE(m.text().lines[0].contains("77001122"));
}

TEST(JournalModel, AFailingIniWriteIsIgnoredAndTheJournalIsRebuilt) {
  JournalWorkstation w;
  const int p = test::addPatient(w.work(), "ИВАНОВ");
  test::addStudy(w.work(), p, {{2024, 3, 5}, {10, 0}});
  JournalModel m(w.state);
  m.load();
  m.setDates({2024, 3, 5}, {2024, 3, 5});
  // With a plain file in place of the DTAFB folder nothing below that path can be created, so the
  // write of the switch fails while the database stays usable.
  std::filesystem::remove_all(w.prog.path() / "DTAFB");
  test::writeFile(w.prog.path() / "DTAFB", "a file where the folder was");
  m.setShowAddress(false);
  EXPECT_TRUE(m.error().isEmpty());
  EXPECT_EQ(m.text().lines.size(), 2);
  EXPECT_TRUE(w.messages.entries.empty());
}

TEST(JournalModel, ADatabaseFailureIsReportedAndKeepsTheLastText) {
  JournalWorkstation w;
  // This connection source stands in for the database: it hands its message out through the
  // pointer and returns null, and the model must pass that message on unchanged.
  JournalModel m(w.state, [](QString* error) -> db::Connection* {
    *error = QStringLiteral("нет базы");
    return nullptr;
  });
  m.load();
  EXPECT_FALSE(m.build());
  EXPECT_EQ(m.error(), "нет базы");
  EXPECT_TRUE(m.exportWorkbook().empty());
}

}  // namespace
}  // namespace talvesk::journal
