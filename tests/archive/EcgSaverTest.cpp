/*
 * Checks how EcgSaver turns a recording into a row of the ecg table and when it replaces a row
 * instead of adding one. fill() prepares the ECG object, save() passes it on with the current
 * record and the fixture's study, and row() and rows() read back what was stored. The sources
 * differ: samples of the ECG object, packed leads of the current record when CardiographRecord is
 * set, or the output of an outside filter for a long multi-channel recording. The last test is
 * about clearing the long-lead work folder and saves nothing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ArchiveFixture.h"
#include "archive/EcgSaver.h"
#include "archive/LongLeadFolder.h"
#include "platform/ProgramLauncher.h"
#include "archive/StudyLoader.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;
using archive::EcgSaver;
using archive::SaveEcgRequest;
using archive::SaveEcgResult;

// These stay at namespace level because QCoreApplication refers to them for as long as it exists.
int argc = 1;
char name[] = "test_archive";
char* argv[] = {name, nullptr};

class EcgSaverTest : public ::testing::Test {
 protected:
  EcgSaverTest() {
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // A script takes the place of the long-lead filter for the whole fixture, so the real program
    // is not needed to run these tests.
    launcher.setProgramPath(archive::kLongLeadFilterProgram, TALVESK_ARCHIVE_SCRIPTS "/fake_lumivar.sh");
    const int patient = test::addPatient(c(), "ОРЛОВ");
    study = test::addStudy(c(), patient);
    // Despite its name, PacientNum carries the id of the study here, not that of the patient.
    w.current.PacientNum = static_cast<std::uint32_t>(study);
  }
  db::Connection& c() { return w.c(); }
  void fill(int channels, int seconds, int type) {
    // The format comes first, since it sizes the sample arrays that the loops below fill. Channels
    // and samples are numbered from 1 in fixtureSample(), so UnPackedECG[6][9] holds
    // fixtureSample(7, 10).
    ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(seconds), 250);
    for (std::size_t ch = 0; ch < ecg.UnPackedECG.size(); ++ch)
      for (std::size_t i = 0; i < ecg.UnPackedECG[ch].size(); ++i)
        ecg.UnPackedECG[ch][i] = test::fixtureSample(static_cast<int>(ch) + 1, static_cast<int>(i) + 1);
    // The samples were written straight into the arrays, so the object has to be told that they
    // are not packed yet.
    ecg.PackPending = true;
    ecg.SetECGType(static_cast<std::uint8_t>(type));
    for (std::uint8_t k = 1; k <= channels; ++k) ecg.SetChannelLead(k, k);
  }
  bool save(SaveEcgRequest r, SaveEcgResult* result, QString* error = nullptr) {
    // The request is a copy, and its study is always overwritten with the fixture's. A caller that
    // passes no error pointer has the text put into a local and lost.
    r.currentStudyId = study;
    QString e;
    return saver.SaveECG(c(), w.current, ecg, r, result, error ? error : &e);
  }
  test::Values row(int ecgId) {
    return test::select(c(), "SELECT * FROM ecg WHERE id = :id", {{"id", ecgId}}).at(0);
  }
  int rows() { return test::count(c(), "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", study}}); }

  test::ArchiveDb w;
  platform::ProgramLauncher launcher;
  // Members are built in the order of declaration: the loader needs `w`, and the saver needs the
  // loader and the launcher, so this order must stay. The saver's clock is fixed at 11:00, which
  // makes the saved times repeatable.
  archive::StudyLoader loader{w.state, w.current, w.data.path()};
  EcgSaver saver{w.state, loader, launcher, [] { return QDateTime(QDate(2024, 3, 5), QTime(11, 0)); }};
  TW12ECGObj ecg;
  int study = 0;
};

TEST_F(EcgSaverTest, ACardiomoduleEcgIsInsertedOnceAndReplacedOnTheSecondSave) {
  fill(12, 10, 0);
  SaveEcgResult first, second;
  QString error;
  ASSERT_TRUE(save({}, &first, &error)) << error.toStdString();
  EXPECT_TRUE(first.inserted);
  // Puts values into two columns that the second save is expected to empty: a comment and QRS data
  // made for the old samples must not stay with the new ones.
  test::run(c(), "UPDATE ecg SET comment = 'старое', qrsdata = :q WHERE id = :id", {{"q", QByteArray(28, 'x')}, {"id", first.ecgId}});
  // The reload took the saved ECG into the record.
  EXPECT_EQ(w.current.MainSamples().at(7, 9), test::fixtureSample(7, 10));

  fill(12, 10, 15);
  ASSERT_TRUE(save({}, &second, &error)) << error.toStdString();
  EXPECT_FALSE(second.inserted);
  EXPECT_EQ(second.ecgId, first.ecgId);
  EXPECT_EQ(rows(), 1);
  const auto r = row(first.ecgId);
  EXPECT_EQ(r.at("TYPE").toInt(), 15);
  EXPECT_TRUE(r.at("COMMENT").isNull());
  EXPECT_TRUE(r.at("QRSDATA").isNull());
  EXPECT_EQ(r.at("LEADS").toByteArray(), test::leadBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(EcgSaverTest, CardiographRecordsByLengthAndOneMainRowPerStudy) {
  w.state.CardiographRecord = true;
  auto packed = w.current.PackedLeads();
  // 251 is prime and divides neither 2813 nor 1407, so bytes taken from a wrong offset show up as
  // wrong values.
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<std::uint8_t>(i % 251);
  struct Case {
    int samples, type, seconds, bytes;
  };
  int ecgId = 0;
  // Short, long and short again, so the one row has to grow and then shrink. 1250 samples give 5
  // seconds and 2500 give 10, that is 250 a second.
  for (const Case k : {Case{1250, 13, 5, 14070}, Case{2500, 0, 10, 28130}, Case{1250, 13, 5, 14070}}) {
    SaveEcgRequest r;
    r.cardiographSamples = k.samples;
    r.reload = false;
    SaveEcgResult result;
    QString error;
    ASSERT_TRUE(save(r, &result, &error)) << error.toStdString();
    if (ecgId) {
      EXPECT_EQ(result.ecgId, ecgId) << "a second save replaces the main row";
    }
    ecgId = result.ecgId;
    const auto v = row(ecgId);
    EXPECT_EQ(v.at("TYPE").toInt(), k.type);
    EXPECT_EQ(v.at("LENGHTSEC").toInt(), k.seconds);
    EXPECT_EQ(v.at("STROK").toInt(), 12);
    const QByteArray data = v.at("ECGDATA").toByteArray();
    ASSERT_EQ(data.size(), k.bytes);
    // The data is ten slots long, 1407 bytes each for 5 seconds and 2813 for 10. The expected byte
    // is (2813 + 5) % 251 = 57 in both cases: the record keeps lead 2 at 2813 even for a short
    // recording, and saving moves it up to 1407. A plain copy of the first 14070 bytes would give
    // 1412 % 251 = 157.
    const int slot = k.bytes / 10;
    EXPECT_EQ(static_cast<std::uint8_t>(data[slot + 5]), (2813 + 5) % 251);  // lead 2 starts at its slot
  }
  EXPECT_EQ(rows(), 1);
}

TEST_F(EcgSaverTest, ALongLeadKeepsItsIndexAndPacking) {
  fill(1, 30, 1);
  ecg.VisLead = 2;
  SaveEcgRequest r;
  r.reload = false;
  SaveEcgResult result;
  ASSERT_TRUE(save(r, &result));
  const auto v = row(result.ecgId);
  // The object counts leads from 0 and the column from 1, so index 2 is stored as 3.
  EXPECT_EQ(v.at("VISLEAD").toInt(), 3);
  EXPECT_EQ(v.at("STUDY_ID").toInt(), study);  // the record's study
  EXPECT_TRUE(result.inserted);
}

TEST_F(EcgSaverTest, ALongMultiChannelRecordingIsStoredAsTheFilterOutput) {
  const fs::path folder = w.data.path() / archive::kLongLeadsFolder;
  struct Case {
    int rate;
    int exchangeBytes;
    const char* exchange;
    int seconds;
    const char* output;
  };
  // The sampling rate decides which exchange file is read: tqz.dta at 200, tqzn.dta at 250.
  for (const Case k : {Case{200, 33750, "tqz.dta", 90, "filtered-200"}, Case{250, 50000, "tqzn.dta", 60, "filtered-250"}}) {
    SCOPED_TRACE(k.rate);
    fs::remove_all(folder);
    fs::create_directories(folder);
    test::writeFile(folder / k.exchange, std::string(static_cast<std::size_t>(k.exchangeBytes), 'q'));
    // The format says 10 seconds, but 90 and 60 are expected in the row: the length is not taken
    // from the ECG object.
    ecg.SetECGFormat(3, 10, static_cast<std::uint16_t>(k.rate));
    ecg.SetECGType(1);
    ecg.VisLead = -1;
    SaveEcgRequest r;
    r.reload = false;
    r.recordingStart = QDateTime(QDate(2024, 3, 5), QTime(8, 45));
    SaveEcgResult result;
    QString error;
    ASSERT_TRUE(save(r, &result, &error)) << error.toStdString();
    const auto v = row(result.ecgId);
    EXPECT_EQ(v.at("LENGHTSEC").toInt(), k.seconds);
    EXPECT_EQ(v.at("ECGDATA").toByteArray(), QByteArray(k.output));
    const std::string hol = test::readFile(folder / "hol.dta");
    // The size must hold before single bytes are looked at, as the checks below reach up to byte
    // 1609.
    ASSERT_EQ(hol.size(), archive::kHolRecordSize);
    EXPECT_EQ(hol[0], 8);
    EXPECT_EQ(hol[1], 45);
    // The length is written in units of 30 seconds: 90 gives 3 and 60 gives 2.
    EXPECT_EQ(hol[4], k.seconds / 30);
    EXPECT_EQ(hol[1609], 0);
    // The filter gets one argument, the folder with a slash at its end.
    EXPECT_EQ(test::readFile(folder / "argv.log"), folder.string() + "/\n");
  }
  // No exchange file: nothing is written.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The object still has the rate 250 from the last case, so tqzn.dta is the file that the error
  // must name.
  const int before = rows();
  SaveEcgResult result;
  QString error;
  SaveEcgRequest r;
  r.reload = false;
  EXPECT_FALSE(save(r, &result, &error));
  EXPECT_TRUE(error.contains("tqzn.dta")) << error.toStdString();
  EXPECT_EQ(rows(), before);
}

TEST_F(EcgSaverTest, ClearingTheWorkFolderKeepsTheRecordingFiles) {
  const fs::path folder = w.data.path() / "f";
  fs::create_directories(folder / "sub");
  // hol.dta and HOL.DTA are two files only where the file system tells upper and lower case apart,
  // which this test relies on.
  for (const char* f : {"hol.dta", "HOL.DTA", "uid.dta", "tqz.dta", "tqzn.dta", "tmf.dta", "a.tmp", "fanh.tmp", "x.dat"})
    test::writeFile(folder / f, "1");
  archive::ClearLongLeadsTmpFiles(folder);
  EXPECT_FALSE(fs::exists(folder / "a.tmp"));
  EXPECT_FALSE(fs::exists(folder / "tmf.dta"));
  EXPECT_TRUE(fs::exists(folder / "x.dat"));
  // The first call removed temporary files and spared x.dat; this one removes that too and keeps
  // just the recording's own files, in either case of letters, and the subfolder.
  archive::ClearLongLeadsFolder(folder);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, hence the sort; capitals come before small letters,
  // which puts HOL.DTA first.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HOL.DTA", "hol.dta", "sub", "tqz.dta", "tqzn.dta", "uid.dta"}));
}

}  // namespace
}  // namespace talvesk
