// The single-record start ("-S <folder>") end to end on a workstation with its
// real study database: the record folder is written by the program's own old
// record archive writer, the start stores and loads its study, shows the work
// place and hands the doctor's conclusion back as d1.dta.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "DatabaseTestSupport.h"
#include "StartupFixture.h"
#include "exchange/OldArchive.h"
#include "shell/MainForm.h"
#include "core/CodePage.h"
#include "workplace/MobileSender.h"
#include "workplace/RecordFolderStart.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;
using app::TTalveskWorkMode;

// Lead k: a sine of its own period, so a lead swapped or shifted on the way
// shows in its samples.
oldarchive::Lead lead(int k) {
  oldarchive::Lead s(oldarchive::kLeadSamples);
  for (std::size_t j = 0; j < s.size(); ++j)
    s[j] = static_cast<std::int16_t>(std::lround(80.0 * std::sin(6.283185307179586 * static_cast<double>(j) / (120.0 + 7 * k))));
  return s;
}

void writeRecordFolder(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  oldarchive::OldRecordSet r;
  r.dan.fullName = name;
  r.dan.birthYear = 58;
  r.dan.sex = "Ж";
  std::array<oldarchive::Lead, 12> leads;
  for (int k = 0; k < 12; ++k) leads[static_cast<std::size_t>(k)] = lead(k);
  r.ekg2 = oldarchive::PackOldLeads(leads);
  r.otv.layout = 12;
  for (int k = 0; k < 12; ++k) r.otv.leads[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k + 1);
  r.otv.format = 1;
  r.kat = {24, 5, 17};
  oldarchive::OldArchiveWriter writer(folder, oldarchive::PosRecord{2024, 5, 17, 1});
  writer.write(r);
  ASSERT_TRUE(writer.ok());
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RecordFolderStartTest : public ::testing::Test {
 protected:
  RecordFolderStartTest() {
    test::useTestEngine();
    folder = f.dir.path() / "mobile";
    fs::create_directories(folder);
    f.options.database = nullptr;  // the main form's own connection
    // A debug build takes the record folder as its data folder; the database
    // stands in both, and the run says which one it used.
    for (const fs::path& dir : {f.prog / "DTAFB", folder}) {
      fs::remove(dir / "W12.fdb");
      fs::copy_file(test::templateDatabase(), dir / "W12.fdb");
      fs::permissions(dir / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
    }
    f.options.openRecordFolder = workplace::OpenRecordFolderStudy;
    // The work place stands in as a dialog: its modal run notes what the
    // record holds and writes a conclusion as the doctor would.
    f.windows.registerWorkWindow(app::WorkWindow::ECGWork, [](app::WorkstationState&, QWidget* parent) {
      auto* d = new QDialog(parent);
      d->setWindowTitle("ECGWork");
      return d;
    });
  }
  void runWithConclusion(const std::string& conclusion) {
    f.options.baseCreated = [this, conclusion](app::TFBase& base) {
      f.windows.setModalRunner([this, &base, conclusion](QDialog& d) {
        workShown = d.windowTitle() == "ECGWork";
        TPacientInfo& r = base.state().Talv_DB().Pacient();
        shownName = r.FIO();
        shownStudy = base.state().workplace().OpenStudyID;
        const auto v1 = r.MainSamples().lead(7);
        leadV1.assign(v1.begin(), v1.begin() + 100);
        dataPath = base.config().DataPath;
        r.ConclusionDocument = conclusion;
        return int{QDialog::Accepted};
      });
      f.options.started = [this](app::TFBase& b) { closedAtEnd = !b.isVisible(); };
    };
    ASSERT_EQ(f.run({"-S", folder.string()}), app::RunOutcome::Finished);
  }

  test::StartupFixture f;
  fs::path folder;
  bool workShown = false, closedAtEnd = false;
  std::string shownName;
  int shownStudy = 0;
  std::vector<std::int16_t> leadV1;
  fs::path dataPath;
};

TEST_F(RecordFolderStartTest, StoresAndShowsTheFolderStudyAndWritesTheConclusionBack) {
  writeRecordFolder(folder, "Орлова Вера Ивановна");
  runWithConclusion("Ритм синусовый.");
  for (const auto& m : f.messages.entries) ADD_FAILURE() << m.text;
  ASSERT_TRUE(workShown);
  EXPECT_EQ(shownName, "ОРЛОВА ВЕРА ИВАНОВНА");
  auto c = test::openDatabase(QString::fromStdString((dataPath / "W12.fdb").string()));
  EXPECT_EQ(test::scalar(*c, "SELECT COUNT(*) FROM study").toInt(), 1);
  EXPECT_EQ(shownStudy, test::scalar(*c, "SELECT MAX(id) FROM study").toInt());
  // V1 (lead 7) arrives unchanged from the folder's packed leads.
  const oldarchive::Lead v1 = lead(6);
  ASSERT_GE(leadV1.size(), 100u);
  for (std::size_t j = 0; j < 100; ++j) ASSERT_EQ(leadV1[j], v1[j]) << j;
  EXPECT_EQ(readAll(folder / "d1.dta"), "Ритм синусовый.");
  EXPECT_TRUE(closedAtEnd);
}

TEST_F(RecordFolderStartTest, WritesNoConclusionFileWhenTheDoctorWroteNone) {
  writeRecordFolder(folder, "Орлова Вера Ивановна");
  runWithConclusion("");
  EXPECT_TRUE(workShown);
  EXPECT_FALSE(fs::exists(folder / "d1.dta"));
}

TEST_F(RecordFolderStartTest, AFolderWithoutARecordTellsWhyAndShowsNoWorkPlace) {
  runWithConclusion("не должно быть записано");
  EXPECT_FALSE(workShown);
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_FALSE(fs::exists(folder / "d1.dta"));
  EXPECT_TRUE(closedAtEnd);
}

}  // namespace
}  // namespace talvesk

namespace talvesk::workplace {
namespace {

// The sender's file of a single-record start: each named value on its line
// under "Принята ЭКГ от:"; a file naming nobody, or none, says nothing.
TEST(MobileSenderInfo, NamesTheSenderOfTheRecord) {
  test::TempDir data;
  EXPECT_FALSE(mobileSenderInfo(data.path(), 3));
  test::writeFile(data.path() / "Mobile3.dta",
                  cp::utf8ToCp1251("[Settings]\r\nFIO=Смирнова А.А.\r\nTelNum=\r\nClinicName=ФАП Озёрный\r\n"));
  EXPECT_EQ(mobileSenderInfo(data.path(), 3), "Принята ЭКГ от:\nФ.И.О. врача: Смирнова А.А.\nМед. учреждение: ФАП Озёрный");
  EXPECT_FALSE(mobileSenderInfo(data.path(), 4)) << "another record's file";
  test::writeFile(data.path() / "Mobile5.dta", "[Settings]\r\nFIO=\r\n");
  EXPECT_FALSE(mobileSenderInfo(data.path(), 5));
}

}  // namespace
}  // namespace talvesk::workplace
