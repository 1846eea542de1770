// The "-L" and "-TV" starts on a workstation with its real study database:
// the command-line timer imports the folder and opens the last study.

#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "OldArchiveGenerator.h"
#include "StartupFixture.h"
#include "core/IniFile.h"
#include "exchange/OldRecordStarts.h"
#include "shell/MainForm.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;
namespace gen = test::oldgen;
using app::TTalveskWorkMode;

// Runs the whole program start through the startup fixture, with a real database file in its
// program folder. The hooks set in the constructor must be in place before f.run.
class OldRecordStartTest : public ::testing::Test {
 protected:
  OldRecordStartTest() {
    test::useTestEngine();
    f.options.database = nullptr;  // the main form's own connection
    // copy_file refuses to overwrite by default, so the fixture's own file has to go first.
    fs::remove(f.prog / "DTAFB" / "W12.fdb");
    fs::copy_file(test::templateDatabase(), f.prog / "DTAFB" / "W12.fdb");
    // The copy can inherit read-only permissions from the template, and the import needs to write.
    fs::permissions(f.prog / "DTAFB" / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
    // The form is created before the command line is handled, so this hook keeps its address for
    // the import hook below. While none is known, that hook answers false.
    f.options.baseCreated = [this](app::TFBase& base) { m_base = &base; };
    f.options.commandLineImport = [this](const app::CommandLine& cl) {
      return m_base != nullptr && exchange::RunOldRecordStart(*m_base, cl);
    };
  }
  // A separate connection to the same file, so the checks see what was really committed and not
  // the main form's own view.
  std::unique_ptr<db::Connection> database() {
    return test::openDatabase(QString::fromStdString((f.prog / "DTAFB" / "W12.fdb").string()));
  }
  static gen::Study study(const std::string& name, int seed) {
    gen::Study s;
    s.fullName = name;
    s.birthYear = 61;
    for (std::size_t k = 0; k < 10; ++k) s.stored[k] = gen::wave(2500, seed + static_cast<int>(k));
    return s;
  }

  test::StartupFixture f;
  app::TFBase* m_base = nullptr;
};

TEST_F(OldRecordStartTest, ArchiveSwitchImportsTheFolderAndOpensTheLastStudy) {
  // The folder's name in another case is found too.
  gen::writeArchive(f.prog / "DTA", {study("Смирнов Олег", 1), study("Козлова Нина", 2)});
  int opened = 0;
  TTalveskWorkMode mode = TTalveskWorkMode::twmMainMenu;
  // The timer handler is called by hand instead of waiting for it. Mode and open study are copied
  // out here, while the form is at hand; the checks run after f.run has returned.
  f.options.started = [&](app::TFBase& base) {
    base.Timer1Timer();
    mode = base.TalveskWorkMode();
    opened = base.state().workplace().OpenStudyID;
  };
  EXPECT_EQ(f.run({"-l"}), app::RunOutcome::Finished);
  EXPECT_TRUE(f.messages.entries.empty());
  EXPECT_EQ(mode, TTalveskWorkMode::twmECGWork);
  auto c = database();
  EXPECT_EQ(test::scalar(*c, "SELECT COUNT(*) FROM study").toInt(), 2);
  // Козлова is second in the archive, so hers must be the study opened, looked up by name and not
  // by the highest id.
  EXPECT_EQ(opened, test::scalar(*c, "SELECT s.id FROM study s JOIN pacient p ON p.id = s.pacient_id WHERE p.fam = 'КОЗЛОВА'").toInt());
}

TEST_F(OldRecordStartTest, ArchiveSwitchWithADamagedFileTellsItsNameAndOpensNothing) {
  gen::writeArchive(f.prog / "dta", {study("Смирнов Олег", 1)});
  fs::remove(f.prog / "dta" / "kat.dta");
  // Starts with the opposite of the expected mode, so the check cannot pass if the hook never ran.
  TTalveskWorkMode mode = TTalveskWorkMode::twmECGWork;
  f.options.started = [&](app::TFBase& base) {
    base.Timer1Timer();
    mode = base.TalveskWorkMode();
  };
  EXPECT_EQ(f.run({"-L"}), app::RunOutcome::Finished);
  EXPECT_EQ(mode, TTalveskWorkMode::twmMainMenu);
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_NE(f.messages.entries[0].text.find("kat.dta"), std::string::npos);
  EXPECT_EQ(test::scalar(*database(), "SELECT COUNT(*) FROM study").toInt(), 0);
}

TEST_F(OldRecordStartTest, LongRecordingSwitchReadsTheFolderGivenAndOpensItsStudy) {
  const fs::path folder = f.dir.path() / "holter";
  fs::create_directories(folder);
  {
    // The inner block ends the IniFile's life before the program reads the file. LeadsCount is
    // left out, which goes with the three records written below.
    IniFile ini(folder / "Pacient.dta");
    ini.setAutoSave(false);
    ini.writeString("Police", "Fam", "Орлов");
    ini.writeString("Police", "Name", "Пётр");
    ini.writeString("Police", "BirthDate", "02.02.1950");
    ini.writeString("Common", "TVENEditTime", "01.06.2024 09:00:00");
    ASSERT_TRUE(ini.save());
  }
  std::vector<gen::Samples> leads;
  for (int k = 0; k < 3; ++k) leads.push_back(gen::wave(2500, 60 + k));
  gen::writeFile(folder / "tven.dta", gen::tvenFile(leads));
  int opened = 0;
  TTalveskWorkMode mode = TTalveskWorkMode::twmMainMenu;
  f.options.started = [&](app::TFBase& base) {
    base.Timer1Timer();
    mode = base.TalveskWorkMode();
    opened = base.state().workplace().OpenStudyID;
  };
  // The blanks around the path are deliberate: the switch's argument has to be trimmed before it
  // is used as a folder.
  EXPECT_EQ(f.run({"-TV", " " + folder.string() + " "}), app::RunOutcome::Finished);
  EXPECT_TRUE(f.messages.entries.empty());
  EXPECT_EQ(mode, TTalveskWorkMode::twmECGWork);
  EXPECT_EQ(opened, test::scalar(*database(), "SELECT MAX(id) FROM study").toInt());
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace talvesk
