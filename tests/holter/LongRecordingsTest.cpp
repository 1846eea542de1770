// Long recordings from the patients window: the hand-over to the outside
// processing and viewer programs (small scripts in their place log their
// arguments and order), the watch for the fragment the viewer hands back,
// adding a folder from elsewhere and the comment kept in its Pacient.dta.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#include <fstream>
#include <iterator>

#include "DatabaseTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/LongRecordingOpen.h"
#include "holter/LongStudyAdd.h"
#include "platform/ProgramLauncher.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;

// These stay at namespace scope because QCoreApplication keeps a reference to argc and uses argv
// for as long as it lives.
int argc = 1;
char name[] = "test_holter_long";
char* argv[] = {name, nullptr};

using test::bytesOf;
using test::lines;
using test::writeFile;

// Real child processes are started here, so what ran, in which order and with which argument is
// read back from a log file the scripts append to.
class OpenRecordingTest : public ::testing::Test {
 protected:
  OpenRecordingTest() {
    // Made once for the process and never deleted; later tests find the instance and reuse it.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    launcher.setProgramPath(kHolterProcessorProgram, TALVESK_HOLTER_SCRIPTS "/fake_quarnel.sh");
    launcher.setProgramPath(kFourFoldRateProgram, TALVESK_HOLTER_SCRIPTS "/fake_brenvik.sh");
    launcher.setProgramPath(kHolterViewer, TALVESK_HOLTER_SCRIPTS "/fake_tembrix.sh");
    // The scripts inherit the environment, and this is how they learn where to log.
    qputenv("HOLTER_PROGRAM_LOG", QByteArray::fromStdString(log.string()));
    // A value left by an earlier test that stopped halfway would make a script fail here too.
    for (const char* v : {"FAKE_QUARNEL_EXIT", "FAKE_BRENVIK_EXIT", "FAKE_TEMBRIX_EXIT"}) qunsetenv(v);
    fs::create_directories(folder);
  }
  // The viewer is left running: its line comes when it comes.
  std::vector<std::string> callsWhenViewerLogged(std::size_t expected) const {
    // After 30 s the lines so far are returned, so a viewer that never logs shows up as a short
    // list in the caller's check, not as a hang.
    QDeadlineTimer deadline(30000);
    while (lines(log).size() < expected && !deadline.hasExpired()) QThread::msleep(10);
    return lines(log);
  }
  // Replaces the whole file, and `common` must bring its own line ends.
  void pacient(const std::string& common) { writeFile(folder / "Pacient.dta", "[Common]\r\n" + common); }
  // The brackets are part of the logged line and make a final separator visible: a processor is
  // expected to get the folder with "/" at its end.
  std::string arg() const { return "[" + folder.string() + "/]"; }

  talvesk::test::TempDir scratch;
  fs::path log = scratch / "programs.log";
  fs::path program = scratch / "prog";
  fs::path folder = scratch / "dlit" / "IVANOV_2024_04_01_00012";
  platform::ProgramLauncher launcher;
  int imports = 0;
  LongRecordingOpener opener{launcher, program, [this](const fs::path& f, QString*) {
                               EXPECT_EQ(f, program / "dta");
                               ++imports;
                               return true;
                             }};
};

// `programs` sets both the order and the number of log lines to wait for. `name` becomes part of
// the test's name, so it has to be unique and made of letters and digits.
struct OpeningCase {
  const char* name;
  const char* common;  // [Common] of Pacient.dta; nullptr: no file
  std::vector<std::string> programs;  // names in the order they ran
  bool flagAfter;
};

class OpeningSequence : public OpenRecordingTest, public ::testing::WithParamInterface<OpeningCase> {};

// For FourFoldUnprocessed the log must read Brenvik, Quarnel, Tembrix. The first two get the
// folder with a final "/", the viewer gets the same behind "/p".
TEST_P(OpeningSequence, ProgramsRunInOrderAndTheFlagIsWritten) {
  const OpeningCase& k = GetParam();
  if (k.common) pacient(k.common);
  QString error;
  ASSERT_TRUE(opener.open(folder, &error)) << error.toStdString();
  const std::vector<std::string> calls = callsWhenViewerLogged(k.programs.size());
  // Stops the test on a wrong count, since the loop indexes `programs` by the number of calls.
  ASSERT_EQ(calls.size(), k.programs.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string expected =
        k.programs[i] == "Tembrix" ? "Tembrix [/p" + folder.string() + "/]" : k.programs[i] + " " + arg();
    EXPECT_EQ(calls[i], expected) << i;
  }
  // A missing key or file reads as false here. In the NoPatientFile case the true value therefore
  // also shows that the opening created Pacient.dta.
  EXPECT_EQ(IniFile(folder / "Pacient.dta").readBool("Common", "ECGAtRestFlag", false), k.flagAfter);
  EXPECT_TRUE(opener.watching());
}

// Only FreqMult=4 brings in Brenvik; 1 and 2 go straight to Quarnel. A set ECGAtRestFlag skips
// both, even at FreqMult=4, and a folder without the file counts as unprocessed and not fourfold.
INSTANTIATE_TEST_SUITE_P(
    Recordings, OpeningSequence,
    ::testing::Values(
        OpeningCase{"FourFoldUnprocessed", "FreqMult=4\r\n", {"Brenvik", "Quarnel", "Tembrix"}, true},
        OpeningCase{"SingleRateUnprocessed", "FreqMult=1\r\nECGAtRestFlag=0\r\n", {"Quarnel", "Tembrix"}, true},
        OpeningCase{"DoubleRateUnprocessed", "FreqMult=2\r\n", {"Quarnel", "Tembrix"}, true},
        OpeningCase{"ProcessedFourFold", "FreqMult=4\r\nECGAtRestFlag=1\r\n", {"Tembrix"}, true},
        OpeningCase{"NoPatientFile", nullptr, {"Quarnel", "Tembrix"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenRecordingTest, AFailingProcessorLeavesTheRecordingUnprocessedAndStartsNoViewer) {
  pacient("FreqMult=4\r\n");
  // The first round stops at Brenvik. In the second Brenvik ends well and Quarnel fails, so the
  // flag must wait for both and not be written after the first.
  for (const char* failing : {"FAKE_BRENVIK_EXIT", "FAKE_QUARNEL_EXIT"}) {
    // Each round looks at its own calls only.
    fs::remove(log);
    qputenv(failing, "3");
    QString error;
    EXPECT_FALSE(opener.open(folder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(IniFile(folder / "Pacient.dta").readBool("Common", "ECGAtRestFlag", false)) << failing;
    for (const std::string& l : lines(log)) EXPECT_EQ(l.find("Tembrix"), std::string::npos) << failing;
    // Cleared before the next round; otherwise Brenvik would fail again and Quarnel's failure
    // would never be reached.
    qunsetenv(failing);
  }
  // Once both end well the next opening processes the recording.
  QString error;
  ASSERT_TRUE(opener.open(folder, &error)) << error.toStdString();
  EXPECT_TRUE(IniFile(folder / "Pacient.dta").readBool("Common", "ECGAtRestFlag", false));
}

TEST_F(OpenRecordingTest, AProcessorThatCannotStartEndsTheOpening) {
  // A path with nothing behind it: the process can't start at all, unlike a script that runs and
  // returns 3.
  launcher.setProgramPath(kHolterProcessorProgram, QString::fromStdString((scratch / "missing").string()));
  pacient("FreqMult=1\r\n");
  QString error;
  EXPECT_FALSE(opener.open(folder, &error));
  EXPECT_FALSE(error.isEmpty());
  // A failed opening must not leave the watch for the fragment running.
  EXPECT_FALSE(opener.watching());
  EXPECT_TRUE(lines(log).empty());
}

// FreqMult=4 without the flag would make open() run all three programs. view() runs the viewer
// alone, starts no watch and leaves the flag unwritten.
TEST_F(OpenRecordingTest, ChoosingStartsTheViewerAloneWithoutTheFinalSeparator) {
  pacient("FreqMult=4\r\n");
  QString error;
  ASSERT_TRUE(opener.view(folder, &error)) << error.toStdString();
  EXPECT_EQ(callsWhenViewerLogged(1), std::vector<std::string>{"Tembrix [/p" + folder.string() + "]"});
  EXPECT_FALSE(opener.watching());
  EXPECT_FALSE(IniFile(folder / "Pacient.dta").readBool("Common", "ECGAtRestFlag", false));
}

// The flag is already set, so each opening logs just the viewer's line, and two lines mean two
// viewers.
TEST_F(OpenRecordingTest, ASecondOpeningStartsASecondViewer) {
  pacient("ECGAtRestFlag=1\r\n");
  QString error;
  ASSERT_TRUE(opener.open(folder, &error));
  ASSERT_TRUE(opener.open(folder, &error));
  EXPECT_EQ(callsWhenViewerLogged(2).size(), 2u);
}

// The watch compares the file's time with the opening and with the tick before. A new time is only
// noted at first; the import comes when the next tick finds it unchanged.
TEST_F(OpenRecordingTest, TheFragmentIsImportedOnceForEachLaterRewriteWhenItHasSettled) {
  const fs::path tven = program / "dta" / "tven.dta";
  writeFile(tven, "old");
  // Set an hour back so that it is older than the opening beyond doubt, whatever the resolution of
  // file times.
  fs::last_write_time(tven, fs::file_time_type::clock::now() - std::chrono::hours(1));
  pacient("ECGAtRestFlag=1\r\n");
  QString error;
  EXPECT_FALSE(opener.tick(&error));  // nothing opened yet: no watch
  ASSERT_TRUE(opener.open(folder, &error));
  // Several ticks, because an old file also looks settled from the second one on and still must
  // not be imported.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(opener.tick(&error));
  EXPECT_EQ(imports, 0) << "a file older than the opening is not imported";

  for (int rewrite = 1; rewrite <= 2; ++rewrite) {
    writeFile(tven, "fragment" + std::to_string(rewrite));
    // The times are set one and two minutes ahead, so each rewrite is later than the opening and
    // than the one before, even if all of them happen within one clock step.
    fs::last_write_time(tven, fs::file_time_type::clock::now() + std::chrono::minutes(rewrite));
    EXPECT_FALSE(opener.tick(&error)) << "seen for the first time: it may still be written";
    EXPECT_TRUE(opener.tick(&error)) << error.toStdString();
    // A settled fragment is taken once; a third tick on the same time does nothing.
    EXPECT_FALSE(opener.tick(&error));
    EXPECT_EQ(imports, rewrite);
  }
}

// The separator is added where it is missing, not doubled where it is there, and taken off when
// not wanted.
TEST(RecordingFolderArgument, FinalSeparatorOnlyWhereAsked) {
  EXPECT_EQ(recordingFolderArgument("/rec/12", true), QStringLiteral("/rec/12/"));
  EXPECT_EQ(recordingFolderArgument("/rec/12/", true), QStringLiteral("/rec/12/"));
  EXPECT_EQ(recordingFolderArgument("/rec/12/", false), QStringLiteral("/rec/12"));
}

// ---- adding and commenting ----

// "[Police]" and "[Common]" of a recording's Pacient.dta, as Windows-1251 bytes.
std::string patientFile(const std::string& police, const std::string& common = {}) {
  // Both arguments must end each line with "\r\n"; without it "[Common]" would stick to the last
  // line of the first section.
  return "[Police]\r\n" + police + "[Common]\r\n" + common;
}

// Writes the three files of a recording. It returns void because a failed ASSERT leaves by a plain
// return, and that ends this helper only, not the calling test.
void writeRecording(const fs::path& folder, const std::string& pacientBytes, double start) {
  writeFile(folder / "Pacient.dta", pacientBytes);
  UidRecord uid;
  // The same number for every recording, so two of them differ in uid.dta by their start time
  // alone.
  uid.studyNumber = 17;
  uid.startDateTime = start;
  ASSERT_TRUE(writeUidFile(folder / "uid.dta", uid));
  // Filler whose only use is to be compared byte for byte with the copy.
  writeFile(folder / "tqzn.dta", std::string(5625, '\x11'));
}

class AddRecordingTest : public ::testing::Test {
 protected:
  db::Connection& c() { return w.db(); }
  int studies() { return talvesk::test::scalar(c(), "SELECT COUNT(*) FROM study WHERE dlit = 1").toInt(); }
  talvesk::test::TemplateCopy w;
  talvesk::test::TempDir scratch;
  // Not created here: adding a recording has to make the folder itself.
  fs::path dlit = scratch / "prog" / "dlit";
};

// "ПЕТРОВ ИВАН СЕРГЕЕВИЧ" and "ПЕТРОВ" in Windows-1251.
const std::string kPetrovFull = "\xcf\xc5\xd2\xd0\xce\xc2 \xc8\xc2\xc0\xcd \xd1\xc5\xd0\xc3\xc5\xc5\xc2\xc8\xd7";
// A single word, unlike the full name above: this is the case where the other name parts come from
// their own keys.
const std::string kPetrov = "\xcf\xc5\xd2\xd0\xce\xc2";

// The second call must find the first one's copy, add neither a study nor a patient, and still
// return the patient's id.
TEST_F(AddRecordingTest, AddingTheSameFolderTwiceIsRefusedTheSecondTime) {
  const fs::path source = scratch / "card" / "PETROV_2024_05_06_00017";
  // 6 May 2024 08:30 as days since 30.12.1899.
  writeRecording(source, patientFile("Fam=" + kPetrovFull + "\r\nBirthDate=21916\r\nGender=1\r\n", "kd1=23\r\n"),
                 makeDateTime(2024, 5, 6, 8, 30));
  const AddLongStudyResult first = AddLongStudy(c(), source, dlit);
  ASSERT_EQ(first.kind, AddLongStudyResult::Added) << first.error.toStdString();
  EXPECT_EQ(first.target, dlit / "PETROV_2024_05_06_00017");
  EXPECT_EQ(bytesOf(first.target / "tqzn.dta"), bytesOf(source / "tqzn.dta"));
  const auto rows = talvesk::test::select(c(), "SELECT pacient_id, inputdatetime, refer FROM study WHERE dlit = 1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("PACIENT_ID").toInt(), first.patientId);
  // The study's time comes from the start written to uid.dta, not from the moment of adding.
  EXPECT_EQ(rows[0].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
  // The row points at the copy under dlit, so the source may be taken away afterwards.
  EXPECT_EQ(rows[0].at("REFER").toString().toStdString(), first.target.string());
  const auto patient = talvesk::test::select(c(), "SELECT fam, name, pname, gender, kd FROM pacient WHERE id = :id",
                                             {{"id", first.patientId}});
  ASSERT_EQ(patient.size(), 1u);
  EXPECT_EQ(patient[0].at("FAM").toString(), QStringLiteral("ПЕТРОВ"));
  EXPECT_EQ(patient[0].at("NAME").toString(), QStringLiteral("ИВАН"));
  EXPECT_EQ(patient[0].at("PNAME").toString(), QStringLiteral("СЕРГЕЕВИЧ"));
  // Only kd1 is in the file; the four words after it are filled with zeros.
  EXPECT_EQ(patient[0].at("KD").toByteArray(), talvesk::test::words({23, 0, 0, 0, 0}));

  const AddLongStudyResult second = AddLongStudy(c(), source, dlit);
  EXPECT_EQ(second.kind, AddLongStudyResult::AlreadyPresent);
  EXPECT_EQ(second.patientId, first.patientId);
  EXPECT_EQ(studies(), 1);
  EXPECT_EQ(talvesk::test::scalar(c(), "SELECT COUNT(*) FROM pacient").toInt(), 1);
}

// Both sources are called REC but start a day apart. The first takes REC, so the second goes to
// REC_2.
TEST_F(AddRecordingTest, AnotherRecordingOfTheSameFolderNameGetsAFreeName) {
  const fs::path a = scratch / "a" / "REC";
  const fs::path b = scratch / "b" / "REC";
  writeRecording(a, patientFile("Fam=" + kPetrovFull + "\r\nBirthDate=21916\r\n"), makeDateTime(2024, 5, 6));
  writeRecording(b, patientFile("Fam=" + kPetrov + "\r\nName=OLGA\r\nGender=0\r\nBirthDate=25000\r\n"),
                 makeDateTime(2024, 5, 7));
  ASSERT_EQ(AddLongStudy(c(), a, dlit).kind, AddLongStudyResult::Added);
  const AddLongStudyResult r = AddLongStudy(c(), b, dlit);
  ASSERT_EQ(r.kind, AddLongStudyResult::Added) << r.error.toStdString();
  EXPECT_EQ(r.target, dlit / "REC_2");
  EXPECT_EQ(studies(), 2);
  // Each is present under its own name when added again.
  EXPECT_EQ(AddLongStudy(c(), b, dlit).kind, AddLongStudyResult::AlreadyPresent);
  // For b the name REC leads to the other recording, so its copy has to be recognised under REC_2
  // by content, not by folder name.
  EXPECT_EQ(AddLongStudy(c(), a, dlit).kind, AddLongStudyResult::AlreadyPresent);
  EXPECT_EQ(studies(), 2);
}

TEST_F(AddRecordingTest, AFolderWithoutPatientFileIsIgnoredAndAFolderNameCannotLeaveDlit) {
  fs::create_directories(scratch / "empty");
  EXPECT_EQ(AddLongStudy(c(), scratch / "empty", dlit).kind, AddLongStudyResult::NoPatientFile);
  EXPECT_EQ(studies(), 0);
  // Taken as it is, ".." would place the copy in the parent of dlit, so a fixed name is used
  // instead.
  EXPECT_EQ(SafeFolderName(".."), "study");
  // Each character not fit for a file name becomes one underscore, while Cyrillic letters stay as
  // they are.
  EXPECT_EQ(SafeFolderName("a:b*c"), "a_b_c");
  EXPECT_EQ(SafeFolderName("ПЕТРОВ_1"), "ПЕТРОВ_1");
}

TEST_F(AddRecordingTest, ACopyThatFailsLeavesNoStudyRow) {
  const fs::path source = scratch / "src" / "REC";
  writeRecording(source, patientFile("Fam=" + kPetrovFull + "\r\n"), makeDateTime(2024, 5, 6));
  fs::create_directories(dlit.parent_path());
  // A plain file at this path keeps the folder from being created, so the copy fails whatever
  // rights the test runs with.
  writeFile(dlit, "a file where the dlit folder should be");
  const AddLongStudyResult r = AddLongStudy(c(), source, dlit);
  EXPECT_EQ(r.kind, AddLongStudyResult::Failed);
  EXPECT_EQ(studies(), 0);
}

// Three words in Fam win over the Name and PName keys, so X and Y are ignored. With one word in
// Fam those keys are used.
TEST(ReadFolderPatient, NamePartsFromTheSplitOrFromTheirOwnKeys) {
  talvesk::test::TempDir d;
  writeFile(d / "whole.dta", patientFile("Fam=" + kPetrovFull + "\r\nName=X\r\nPName=Y\r\nGender=0\r\n", "Kons=2\r\n"));
  const auto whole = ReadFolderPatient(d / "whole.dta");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->fam, QStringLiteral("ПЕТРОВ"));
  EXPECT_EQ(whole->name, QStringLiteral("ИВАН"));
  EXPECT_EQ(whole->pname, QStringLiteral("СЕРГЕЕВИЧ"));
  EXPECT_FALSE(whole->male);
  EXPECT_EQ(whole->constitution, 2);
  writeFile(d / "parts.dta", patientFile("Fam=" + kPetrov + "\r\nName=IVAN\r\nPName=PETR\r\n"));
  const auto parts = ReadFolderPatient(d / "parts.dta");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->name, QStringLiteral("IVAN"));
  EXPECT_EQ(parts->pname, QStringLiteral("PETR"));
  // parts.dta has no Gender key, and that reads as male; only the explicit 0 in whole.dta gives
  // false.
  EXPECT_TRUE(parts->male);
  // A missing file gives an empty result, not a patient with blank names.
  EXPECT_FALSE(ReadFolderPatient(d / "none.dta"));
}

// The bytes on disk are checked as well as the text read back, since a wrong encoding used both
// ways would still read back correctly.
TEST(RecordingComment, RoundTripInWindows1251KeepingTheOtherLines) {
  talvesk::test::TempDir d;
  writeFile(d / "Pacient.dta", "[Police]\r\nFam=" + kPetrov + "\r\n[Common]\r\nFreqMult=4\r\nComment=old\r\n");
  EXPECT_EQ(ReadRecordingComment(d.path()), QStringLiteral("old"));
  QString error;
  ASSERT_TRUE(WriteRecordingComment(d.path(), QStringLiteral("Суточная запись"), &error)) << error.toStdString();
  const std::string bytes = bytesOf(d / "Pacient.dta");
  EXPECT_NE(bytes.find("Comment=\xd1\xf3\xf2\xee\xf7\xed\xe0\xff \xe7\xe0\xef\xe8\xf1\xfc\r\n"), std::string::npos)
      << "stored as Windows-1251";
  // The lines before the comment, in its own section and in the other, must survive the rewrite
  // byte for byte.
  EXPECT_NE(bytes.find("Fam=" + kPetrov + "\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("FreqMult=4\r\n"), std::string::npos);
  EXPECT_EQ(ReadRecordingComment(d.path()), QStringLiteral("Суточная запись"));
}

}  // namespace
}  // namespace talvesk::holter
