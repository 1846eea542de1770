// The long-lead (7, 8) and Holter (12, 18) display modes on a copy of the
// template database, with small scripts in place of the outside filter,
// processing and viewer programs: each logs its name and arguments and
// leaves the files the real one would.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <fstream>
#include <iterator>

#include "ArchiveFixture.h"
#include "LongLeadDecoder.h"
#include "archive/EcgSaver.h"
#include "archive/LongLeadFolder.h"
#include "platform/ProgramLauncher.h"
#include "core/IniFile.h"
#include "workplace/LongLeadModes.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;
using workplace::LongLeadModes;

// These live at namespace scope because QCoreApplication keeps a reference to argc and the one
// instance serves all tests of the process.
int argc = 1;
char name[] = "test_workplace_holter";
char* argv[] = {name, nullptr};

// A file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<std::uint8_t> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fileText(const fs::path& p) {
  const auto b = fileBytes(p);
  return {b.begin(), b.end()};
}

// A missing file gives an empty list, which is how calls() reports that no program has run.
std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A slow wave whose steps the exchange format carries exactly.
std::int16_t wave(int i) { return static_cast<std::int16_t>(std::lrint(60.0 * std::sin(i * 2.0 * M_PI / 500.0)) + i % 2); }

// Gives each test its own database, scratch folder and program log. A test adds ECG rows and
// files, runs a mode, and compares the logged program calls, the folder and the tmpfiles table
// with what it expects.
class LongLeadModesTest : public ::testing::Test {
 protected:
  LongLeadModesTest() {
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    launcher.setProgramPath(archive::kLongLeadFilterProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_lumivar.sh");
    launcher.setProgramPath(workplace::kHolterProcessingProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_quarnel.sh");
    launcher.setProgramPath(workplace::kHolterViewerProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_tembrix.sh");
    qputenv("FAKE_PROGRAM_LOG", QByteArray::fromStdString(log.string()));
    // The environment belongs to the whole process, so values set by an earlier test are cleared
    // here and the log path above is set anew.
    qunsetenv("FAKE_QUARNEL_EXIT");
    qunsetenv("FAKE_TEMBRIX_TEXT");
    const int patient = test::addPatient(c(), "СИДОРОВ", "ПЁТР", "ИЛЬИЧ", 1, QDate(1950, 2, 3),
                                         {{"WORK_PLACE", "Завод"}});
    study = test::addStudy(c(), patient);
    w.current.PacientNum = static_cast<std::uint32_t>(study);
    // Both long leads get the same wave by sample index, so a test can work out the expected value
    // at any position from wave(i) alone.
    for (int k = 0; k < 2; ++k)
      for (std::size_t i = 0; i < w.current.LongLeads(k).Recorded.size(); ++i)
        w.current.LongLeads(k).Recorded[i] = wave(static_cast<int>(i));
  }
  db::Connection& c() { return w.c(); }
  // The recording time and the lead numbers 5, 8 and 11 come back in hol.dta, where the folder
  // test looks for them; changing them here breaks those checks. Returns the row's ID.
  int longRow(int seconds, int rate, int channels = 1) {
    return test::addEcgRow(c(), study, 1, channels, seconds, rate,
                           {{"VISLEAD", 2}, {"INPUTDATETIME", QDateTime(QDate(2024, 3, 5), QTime(9, 41, 7))},
                            {"LEADS", test::leadBytes({5, 8, 11})}});
  }
  // The folder is named after its lead count, 3 or 12. Modes 7 and 8 use folder 3 too, although
  // their row has one channel.
  fs::path F(int leads = 3) const { return w.data.path() / archive::kLongLeadsFolder / std::to_string(leads); }
  std::vector<std::string> calls() const { return lines(log); }
  // Counts over the rows of all recordings, so 0 means the file was stored nowhere; storedData
  // looks at one recording.
  int stored(const QString& file) {
    return test::scalar(c(), "SELECT COUNT(*) FROM tmpfiles WHERE filename = :n", {{"n", file}}).toInt();
  }
  QByteArray storedData(int rowId, const QString& file) {
    return test::scalar(c(), "SELECT filedata FROM tmpfiles WHERE id_ecg = :e AND filename = :n",
                        {{"e", rowId}, {"n", file}})
        .toByteArray();
  }
  // The folder argument as the scripts log it: in brackets and with the closing slash the programs
  // are given.
  std::string arg(int leads = 3) const { return "[" + F(leads).string() + "/]"; }

  test::ArchiveDb w;
  test::TempDir scratch;
  fs::path log = scratch / "programs.log";
  platform::ProgramLauncher launcher;
  TArQRS qrs;
  // modes works on w, launcher and qrs of this fixture, so it is declared after them and destroyed
  // before them. The connection is fetched through a callback at the time of use.
  LongLeadModes modes{{[this] { return &c(); }, w.state, w.data.path(), scratch.path(), launcher, qrs}};
  int study = 0;
};

// recordSize is the bytes of one 30-second block and blocks their number in the file. At 200
// samples a second a block holds 6000 samples in 3750 bytes, five bits a sample; at 250 it holds
// 7500 in 5625 bytes, six bits a sample.
struct LongLeadCase {
  const char* name;
  int mode, rate;
  const char* exchange;
  std::size_t recordSize;
  int blocks;
  bool registrator250;
};

class LongLeadFolderCase : public LongLeadModesTest, public ::testing::WithParamInterface<LongLeadCase> {};

// Follows one mode from the database row to the finished folder: header files, patient file,
// packed samples, then the two program calls. The row of the wrong length is added first, so
// taking simply the first row would fail.
TEST_P(LongLeadFolderCase, FolderFilesSamplesAndProgramsOfTheMode) {
  const LongLeadCase& k = GetParam();
  longRow(k.mode == 8 ? 30 : 60, k.rate);  // a row of the other length is not taken
  longRow(k.mode == 8 ? 60 : 30, k.rate);
  fs::create_directories(F());
  std::ofstream(F() / "stale.dta") << "old";  // the folder is built from nothing

  QString error;
  ASSERT_TRUE(modes.prepareLongLead(w.current, k.mode, &error)) << error.toStdString();

  EXPECT_FALSE(fs::exists(F() / "stale.dta"));
  EXPECT_EQ(w.current.LongLeadUnits, k.rate);
  const auto hol = fileBytes(F() / "hol.dta");
  ASSERT_EQ(hol.size(), archive::kHolRecordSize);
  // Bytes 0 and 1 are the hour and minute of the row's recording time, 09:41.
  EXPECT_EQ(hol[0], 9);
  EXPECT_EQ(hol[1], 41);
  // The block count is stored low byte first; a one-minute recording gives 2.
  EXPECT_EQ(hol[4] | hol[5] << 8, k.blocks);
  EXPECT_EQ(hol[1606], 5);
  EXPECT_EQ(hol[1607], 8);
  EXPECT_EQ(hol[1608], 11);
  EXPECT_EQ(hol[1609], 1);
  const auto uid = fileBytes(F() / "uid.dta");
  ASSERT_EQ(uid.size(), archive::kUidRecordSize);
  // Two bytes are compared with the whole study ID, which works for IDs up to 65535.
  EXPECT_EQ(uid[2] | uid[3] << 8, study);

  IniFile patient(F() / "Pacient.dta");
  EXPECT_EQ(patient.readString("Police", "Fam", ""), "СИДОРОВ");
  EXPECT_EQ(patient.readString("Police", "BirthDate", ""), "03.02.1950");
  EXPECT_EQ(patient.readInteger("Common", "LeadsCount", 0), 1);
  EXPECT_EQ(patient.readInteger("Common", "RegistratorType", 0), k.registrator250 ? 11 : 0);
  EXPECT_EQ(patient.readInteger("Common", "RegistratorClass", 0), k.registrator250 ? 1 : 0);

  // The exchange file holds the long lead in 30-second blocks.
  const auto bytes = fileBytes(F() / k.exchange);
  // The slices below are cut at multiples of recordSize, so a shorter file has to stop the test
  // before the iterators run past its end.
  ASSERT_EQ(bytes.size(), k.recordSize * static_cast<std::size_t>(k.blocks));
  // At 250 a block is decoded starting from the last sample of the block before it, and the first
  // one from 0. The decoder for 200 takes no such start value.
  int predictor = 0;
  for (int b = 0; b < k.blocks; ++b) {
    const std::vector<std::uint8_t> rec(bytes.begin() + static_cast<std::ptrdiff_t>(b * k.recordSize),
                                        bytes.begin() + static_cast<std::ptrdiff_t>((b + 1) * k.recordSize));
    const auto decoded = k.rate == 200 ? test::decodeLongLead200(rec) : test::decodeLongLead250(rec, predictor);
    ASSERT_EQ(static_cast<int>(decoded.size()), k.rate * 30);
    // Every 997th sample is compared, with the index counted over the whole recording: at 250, i =
    // 997 of the second block is checked against wave(8497).
    for (int i = 0; i < k.rate * 30; i += 997) EXPECT_EQ(decoded[static_cast<std::size_t>(i)], wave(b * k.rate * 30 + i)) << i;
    predictor = decoded.back();
  }
  // The rate picks the file's name, so a file under the other name must not appear.
  EXPECT_FALSE(fs::exists(F() / (k.rate == 200 ? "tqzn.dta" : "tqz.dta")));

  // The order matters: the processing works on what the filter left in the folder.
  EXPECT_EQ(calls(), (std::vector<std::string>{"Lumivar " + arg(), "Quarnel " + arg()}));
  EXPECT_EQ(qrs.size(), 2u);  // fanh.tmp of the processing
}

INSTANTIATE_TEST_SUITE_P(Modes, LongLeadFolderCase,
                         ::testing::Values(LongLeadCase{"ThirtySecondsAt200", 7, 200, "tqz.dta", 3750, 1, false},
                                           LongLeadCase{"OneMinuteAt250", 8, 250, "tqzn.dta", 5625, 2, true},
                                           LongLeadCase{"OneMinuteAt200", 8, 200, "tqz.dta", 3750, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongLeadModesTest, WithoutALongLeadRowTheFolderIsBuiltWithoutSamples) {
  longRow(30, 250);  // mode 8 wants a minute
  // One entry is already in the list, so a reading that appended the two new ones would leave
  // three.
  qrs.push_back({});
  QString error;
  ASSERT_TRUE(modes.prepareLongLead(w.current, 8, &error)) << error.toStdString();
  EXPECT_EQ(w.current.LongLeadUnits, 0);
  EXPECT_FALSE(fs::exists(F() / "tqz.dta"));
  EXPECT_FALSE(fs::exists(F() / "tqzn.dta"));
  const auto hol = fileBytes(F() / "hol.dta");
  // The block count follows the mode, so it is 2 even without a row, while the lead number below
  // stays 0. Both programs still run.
  EXPECT_EQ(hol[4], 2);
  EXPECT_EQ(hol[1606], 0);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(qrs.size(), 2u);  // the list is read again, not added to
}

TEST_F(LongLeadModesTest, AProgramThatCannotStartEndsTheModeWithItsReason) {
  longRow(30, 200);
  // The path points to a file that does not exist, and the test expects that name in the error
  // text.
  launcher.setProgramPath(archive::kLongLeadFilterProgram, QString::fromStdString((scratch / "missing").string()));
  QString error;
  EXPECT_FALSE(modes.prepareLongLead(w.current, 7, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("missing"))) << error.toStdString();
  EXPECT_TRUE(calls().empty());  // the processing never ran on an unfiltered folder
}

TEST_F(LongLeadModesTest, TheLongLeadIsSmoothedOnceAndAlwaysFromTheRecordedSamples) {
  w.current.LongLeadUnits = 250;
  modes.smoothLongLead(w.current, 7);
  EXPECT_EQ(w.current.LongLeadType(), 0);
  // Kept as a copy, since the later calls rewrite Processed and are compared with this first
  // result.
  const std::vector<std::int16_t> fresh7 = w.current.LongLeads(0).Processed;
  // Four-point mean of the samples as recorded.
  for (int i : {10, 1000, 2400}) {
    // The mean of samples i-3 to i is expected at position i-1: for i = 10, samples 7 to 10 give
    // Processed[9]. The tolerance of 0.5 covers rounding to a whole number.
    const double mean = (wave(i - 3) + wave(i - 2) + wave(i - 1) + wave(i)) / 4.0;
    EXPECT_NEAR(fresh7[static_cast<std::size_t>(i - 1)], mean, 0.5) << i;
  }
  EXPECT_NE(fresh7, w.current.LongLeads(0).Recorded);

  // Showing mode 7 again smooths nothing more.
  w.current.LongLeads(0).Recorded[1000] = 3000;
  modes.smoothLongLead(w.current, 7);
  EXPECT_EQ(w.current.LongLeads(0).Processed, fresh7);
  w.current.LongLeads(0).Recorded[1000] = wave(1000);

  // 7 -> 8 -> 7 shows what a fresh 7 shows.
  modes.smoothLongLead(w.current, 8);
  EXPECT_EQ(w.current.LongLeadType(), 1);
  EXPECT_EQ(modes.LastLongLeadMode, 8);
  // Smoothing the processed samples a second time would flatten them further and miss fresh7; the
  // match shows that the work starts from Recorded.
  modes.smoothLongLead(w.current, 7);
  EXPECT_EQ(w.current.LongLeads(0).Processed, fresh7);

  // A new showing of the window smooths again.
  modes.resetView();
  // The same spike now has to show, because resetView() makes the next call smooth even though the
  // mode is still 7.
  w.current.LongLeads(0).Recorded[1000] = 3000;
  modes.smoothLongLead(w.current, 7);
  EXPECT_NE(w.current.LongLeads(0).Processed, fresh7);
}

TEST_F(LongLeadModesTest, ModeEightNeedsItsOwnLongLead) {
  w.current.setLongLeadReg(0);
  w.current.LongLeadReg60 = 0;
  EXPECT_FALSE(LongLeadModes::hasLongLead(w.current, 7));
  EXPECT_FALSE(LongLeadModes::hasLongLead(w.current, 8));
  // Setting the one-minute field makes mode 8 available and must leave mode 7 without a lead.
  w.current.LongLeadReg60 = 2;
  EXPECT_FALSE(LongLeadModes::hasLongLead(w.current, 7));
  EXPECT_TRUE(LongLeadModes::hasLongLead(w.current, 8));
}

// The folder holds samples but no tmf.dta, so the full chain runs: filter, processing, viewer,
// then the storing of the files.
TEST_F(LongLeadModesTest, AnUnprocessedRecordingIsFilteredProcessedViewedAndItsFilesStored) {
  const int row = longRow(60, 200, 3);
  w.state.LongLead3EcgID = row;
  fs::create_directories(F());
  std::ofstream(F() / "tqz.dta") << "samples";
  std::ofstream(F() / "tqzn.dta") << "samples";
  std::ofstream(F() / "old.tmp") << "scratch";
  // Makes the fake processing end with code 3, which has to reach the viewer as the extra "/h"
  // argument.
  qputenv("FAKE_QUARNEL_EXIT", "3");

  QString error;
  ASSERT_TRUE(modes.showHolter(12, &error)) << error.toStdString();
  EXPECT_EQ(modes.LongLeadFolderShown, 3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"Lumivar " + arg(), "Quarnel " + arg(),
                                               "Tembrix [/p" + F().string() + "/] [/h]"}));
  EXPECT_EQ(IniFile(F() / "Pacient.dta").readInteger("Common", "ECGAtRestFlag", 0), 1);
  EXPECT_FALSE(fs::exists(F() / "old.tmp"));

  // What the viewer left is stored with the long-lead row; the exchange file
  // (in either spelling) and the viewer's sub-folder are not.
  EXPECT_EQ(storedData(row, "view.dat"), QByteArray("viewed"));
  EXPECT_EQ(storedData(row, "hol_res.dta"), QByteArray("processed"));
  EXPECT_EQ(storedData(row, "tmf.dta"), QByteArray("filtered-200"));
  // The exchange file is asked for under both names and in capitals, so a copy stored in a
  // different spelling is noticed too.
  EXPECT_EQ(stored("tqz.dta"), 0);
  EXPECT_EQ(stored("tqzn.dta"), 0);
  EXPECT_EQ(stored("TQZ.DTA"), 0);
  EXPECT_EQ(stored("1.dat"), 0);
  EXPECT_EQ(test::scalar(c(), "SELECT filesize FROM tmpfiles WHERE filename = 'view.dat'").toInt(), 6);
}

TEST_F(LongLeadModesTest, AFilteredFolderIsOnlyProcessedAndAZeroExitOpensTheViewerPlainly) {
  w.state.LongLead3EcgID = longRow(60, 250, 3);
  fs::create_directories(F());
  // The capitals are deliberate: the filtered file has to be recognised whatever its case, and the
  // filter is then skipped.
  std::ofstream(F() / "TMF.DTA") << "filtered before";
  QString error;
  ASSERT_TRUE(modes.showHolter(12, &error)) << error.toStdString();
  EXPECT_EQ(calls(), (std::vector<std::string>{"Quarnel " + arg(), "Tembrix [/p" + F().string() + "/]"}));
}

TEST_F(LongLeadModesTest, AStoredRecordingIsRestoredViewedAndItsChangedFilesStoredBack) {
  const int row = longRow(60, 200, 3);
  // A second recording with a file of the same name shows that restoring and storing keep to the
  // selected row.
  const int other = longRow(60, 200, 3);
  w.state.LongLead3EcgID = row;
  // The name with "../" would land beside the folder if it were joined to the path as it stands;
  // the test expects no such file there.
  for (const auto& [file, data] : std::vector<std::pair<QString, QByteArray>>{
           {"view.dat", "first view"}, {"Pacient.dta", "[Common]\r\nLeadsCount=3\r\n"}, {"../escape.dta", "x"}})
    test::run(c(), "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, :n, :d, :s)",
              {{"e", row}, {"n", file}, {"d", data}, {"s", static_cast<int>(data.size())}});
  test::run(c(), "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, 'view.dat', 'other', 5)",
            {{"e", other}});
  fs::create_directories(F());
  std::ofstream(F() / "leftover.dta") << "from another study";
  std::ofstream(F() / "hol.dta") << "hol";
  // Should the processing run by mistake, this code would add "/h" to the viewer's arguments and
  // break the comparison below.
  qputenv("FAKE_QUARNEL_EXIT", "3");
  qputenv("FAKE_TEMBRIX_TEXT", "second view");

  QString error;
  ASSERT_TRUE(modes.showHolter(12, &error)) << error.toStdString();
  // Neither the filter nor the processing runs, and the viewer gets no "/h".
  EXPECT_EQ(calls(), (std::vector<std::string>{"Tembrix [/p" + F().string() + "/]"}));
  EXPECT_FALSE(fs::exists(F() / "leftover.dta"));
  EXPECT_FALSE(fs::exists(F().parent_path() / "escape.dta"));
  EXPECT_EQ(fileText(F() / "Pacient.dta"), "[Common]\r\nLeadsCount=3\r\n");

  EXPECT_EQ(storedData(row, "view.dat"), QByteArray("second view"));
  // The changed file replaces its row; an added one would make the count 2.
  EXPECT_EQ(test::scalar(c(), "SELECT COUNT(*) FROM tmpfiles WHERE id_ecg = :e AND filename = 'view.dat'", {{"e", row}})
                .toInt(),
            1);
  // hol.dta was in the folder but not in the database. It survives the clearing that removes
  // leftover.dta and is stored with the rest.
  EXPECT_EQ(storedData(row, "hol.dta"), QByteArray("hol"));
  EXPECT_EQ(storedData(other, "view.dat"), QByteArray("other"));
}

TEST_F(LongLeadModesTest, TheTwelveLeadModeWorksOnItsOwnFolderAndRow) {
  const int row3 = longRow(60, 200, 3);
  const int row12 = longRow(60, 200, 12);
  w.state.LongLead3EcgID = row3;
  w.state.LongLead12EcgID = row12;
  // Placed in the scratch folder that modes was given, the file must turn up in the 12-lead
  // folder, which the mode creates itself.
  std::ofstream(scratch / "StructCheck.tmp") << "check";
  QString error;
  ASSERT_TRUE(modes.showHolter(18, &error)) << error.toStdString();
  EXPECT_EQ(modes.LongLeadFolderShown, 12);
  EXPECT_EQ(calls().back(), "Tembrix [/p" + F(12).string() + "/]");
  EXPECT_EQ(fileText(F(12) / "StructCheck.tmp"), "check");
  EXPECT_EQ(storedData(row12, "view.dat"), QByteArray("viewed"));
  // The 3-lead row is selected as well, so files stored under the wrong recording would show here.
  EXPECT_EQ(test::scalar(c(), "SELECT COUNT(*) FROM tmpfiles WHERE id_ecg = :e", {{"e", row3}}).toInt(), 0);
}

// Storing needs both conditions: the program that ended is the viewer, and a folder is marked as
// shown. The first two calls each miss one of them, and they still return true, as having nothing
// to store is no error.
TEST_F(LongLeadModesTest, OnlyTheEndOfTheViewerOnAShownFolderStoresFiles) {
  const int row = longRow(60, 200, 3);
  w.state.LongLead3EcgID = row;
  fs::create_directories(F());
  std::ofstream(F() / "view.dat") << "v";
  QString error;
  modes.LongLeadFolderShown = 3;
  EXPECT_TRUE(modes.ExecFileFinished(archive::kLongLeadFilterProgram, &error));
  EXPECT_EQ(stored("view.dat"), 0);
  modes.LongLeadFolderShown = 0;
  EXPECT_TRUE(modes.ExecFileFinished(workplace::kHolterViewerProgram, &error));
  EXPECT_EQ(stored("view.dat"), 0);
  modes.LongLeadFolderShown = 3;
  EXPECT_TRUE(modes.ExecFileFinished(workplace::kHolterViewerProgram, &error)) << error.toStdString();
  EXPECT_EQ(stored("view.dat"), 1);
}

}  // namespace
}  // namespace talvesk
