// The patients window's long-recording, batch and tool commands offscreen on
// a copy of the template database: the outside programs are logging scripts
// put in the program folder under their names, the dialogs answer from the
// test, and the subsystems above are handed in as fakes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <fstream>
#include <iterator>

#include "StudyRows.h"
#include "TestFiles.h"
#include "SyntheticKnowledge.h"
#include "WorkstationFixture.h"
#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/ui/PatientsDialogs.h"
#include "holter/ui/PatientsWindow.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using test::setStudy;

using test::bytesOf;
using test::lines;
using test::writeFile;

// A recording folder: Pacient.dta with the given [Common] lines and a uid.dta.
void writeRecording(const fs::path& folder, const std::string& police, const std::string& common) {
  // Both sections are written even when police is empty, so the file then holds a [Police] heading
  // without keys. The callers pass complete lines with their own "\r\n"; a missing line end in
  // police would run the last key into the [Common] heading.
  writeFile(folder / "Pacient.dta", "[Police]\r\n" + police + "[Common]\r\n" + common);
  UidRecord uid;
  // The number 5 and 1 June 2024 agree with the folder name SMIRNOV_2024_06_01_00005 used below. A
  // test that gives a folder another number or date and relies on the two agreeing has to change
  // this record too.
  uid.studyNumber = 5;
  uid.startDateTime = makeDateTime(2024, 6, 1, 9, 0);
  // A fatal assertion returns from this helper and not from the calling test, which goes on with
  // the failure recorded. It also forces the helper to return void.
  ASSERT_TRUE(writeUidFile(folder / "uid.dta", uid));
}

// Each test declares this fixture before its windows, because a window works on w.state and has to
// be destroyed first. A test sets its callbacks in dialogs and services, then calls make(), and
// reads through logged() what the started programs wrote.
struct Tools {
  Tools() {
    talvesk::test::qtApp();
    // The finding tree is built from the sample knowledge, so the window needs no knowledge base
    // in the program folder.
    dialogs.findingTree = [] { return BuildFindingTree(test::sampleKnowledge()); };
    for (const char* name : {"Quarnel", "Brenvik", "Tembrix"}) {
      std::string lower(name);
      // The cast to unsigned char is needed because std::tolower is undefined for negative char
      // values. "Quarnel" becomes "quarnel", so fake_quarnel.sh is copied to the program folder as
      // Quarnel, without an extension.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      fs::copy_file(fs::path(TALVESK_HOLTER_SCRIPTS) / ("fake_" + lower + ".sh"), w.prog / name);
    }
    // A started process inherits the environment of the test, so the variable has to be set before
    // any window starts a program.
    qputenv("HOLTER_PROGRAM_LOG", QByteArray::fromStdString(log.string()));
  }
  // The log lies in the scratch folder of this fixture. Without the reset, the variable would
  // still name that path for the tests that run later in the same process.
  ~Tools() { qunsetenv("HOLTER_PROGRAM_LOG"); }
  // The default options switch on the holter mode, while make({}) takes the options' own defaults.
  // A test that changes a callback between two steps calls this again and so works on a window
  // built after the change.
  std::unique_ptr<TfmPatients> make(PatientsWindowOptions o = {.holterMode = true}) {
    auto window = std::make_unique<TfmPatients>(w.state, nullptr, o, dialogs, services);
    window->resize(1200, 800);
    window->show();
    // Lets Qt deliver the pending show and layout events before the test clicks or reads
    // visibility.
    QApplication::processEvents();
    return window;
  }
  db::Connection& c() { return w.work(); }
  fs::path dlit() const { return w.prog.path() / "dlit"; }
  // Polls the log every 10 ms until it has the expected number of lines or 30 seconds have passed,
  // then returns whatever is there. A program that did not run thus appears as a difference
  // between two lists and not as a hang. The thread sleeps without running the event loop, so the
  // window's timers do not fire during the wait. A line written after the return goes unnoticed.
  std::vector<std::string> logged(std::size_t expected) const {
    QDeadlineTimer deadline(30000);
    while (lines(log).size() < expected && !deadline.hasExpired()) QThread::msleep(10);
    return lines(log);
  }

  talvesk::test::JournalWorkstation w;
  talvesk::test::TempDir scratch;
  // Initialised from scratch, so scratch has to stay declared above it: members are initialised in
  // the order of their declaration.
  fs::path log = scratch / "programs.log";
  PatientsWindowDialogs dialogs;
  PatientsWindowServices services;
};

// A patient with one long recording in dlit.
int longRecording(Tools& t, const std::string& common, fs::path* folder) {
  // Returns the study's id and hands the folder out through the pointer, which must not be null.
  // The folder is written before the study refers to it, since the long list skips a recording
  // whose folder is missing.
  const int p = talvesk::test::addPatient(t.c(), "ЯКОВЛЕВ");
  const int s = talvesk::test::addStudy(t.c(), p, {{2024, 4, 1}, {8, 0}});
  *folder = t.dlit() / "YAKOVLEV_2024_04_01_00005";
  writeRecording(*folder, "", common);
  // The tests that use this helper expect no value from the file, so its bytes can all be zero.
  writeFile(*folder / "hol.dta", std::string(1610, '\0'));
  // The dlit flag puts the study in the long list and keeps it out of lvStudies; refer holds the
  // folder that the commands pass on.
  setStudy(t.c(), s, {{"dlit", 1}, {"refer", QString::fromStdString(folder->string())}});
  return s;
}

TEST(PatientsTools, OpeningALongRecordingRunsTheProgramsAndChoosingStartsTheViewer) {
  Tools t;
  fs::path folder;
  // ECGAtRestFlag is absent from these lines, so the recording counts as not yet processed and the
  // first opening has to run all three programs.
  longRecording(t, "FreqMult=4\r\n", &folder);
  auto window = t.make();
  // Button 1 of the group switches from the short studies to the long recordings. lvStudiesDlit is
  // read after this click.
  window->ECGGroup->button(1)->click();
  ASSERT_EQ(window->lvStudiesDlit->topLevelItemCount(), 1);
  window->lvStudiesDlit->setCurrentItem(window->lvStudiesDlit->topLevelItem(0));
  window->openLongStudy();
  // The brackets belong to the log line and show exactly where the argument ends, so that a
  // missing or doubled separator makes the comparison fail.
  const std::string arg = "[" + folder.string() + "/]";
  // The order counts as well: for a folder X the log must read "Brenvik [X/]", "Quarnel [X/]",
  // "Tembrix [/pX/]", the viewer last and with /p joined to its path.
  EXPECT_EQ(t.logged(3), (std::vector<std::string>{"Brenvik " + arg, "Quarnel " + arg, "Tembrix [/p" + folder.string() + "/]"}));
  // The flag is read back from the file itself. It is what makes the second opening below skip the
  // two processing programs.
  EXPECT_TRUE(IniFile(folder / "Pacient.dta").readBool("Common", "ECGAtRestFlag", false));
  // The opening leaves this timer running; its handler picks up the fragment that the viewer hands
  // back, as the next test shows.
  EXPECT_TRUE(window->AddTvenTimer->isActive());
  EXPECT_TRUE(t.w.messages.entries.empty());

  // Processed now: the next opening starts the viewer only; "Выбрать" gives
  // the folder without its final separator.
  fs::remove(t.log);
  // The log was removed just before. With the three old lines still in it, logged(1) would return
  // at once and compare the previous opening.
  window->openLongStudy();
  EXPECT_EQ(t.logged(1), std::vector<std::string>{"Tembrix [/p" + folder.string() + "/]"});
  fs::remove(t.log);
  window->RzBitBtn1->click();
  EXPECT_EQ(t.logged(1), std::vector<std::string>{"Tembrix [/p" + folder.string() + "]"});
}

TEST(PatientsTools, TheHandedBackFragmentIsImportedAndTheListRefreshed) {
  Tools t;
  fs::path folder;
  // With the flag already set, the opening goes straight to the viewer, and this test can leave
  // the processing aside.
  longRecording(t, "ECGAtRestFlag=1\r\n", &folder);
  // longRecording returns the study's id and not the patient's. The copied database starts without
  // patients, so the smallest id is the one just added.
  const int patient = talvesk::test::scalar(t.c(), "SELECT MIN(id) FROM pacient").toInt();
  std::vector<fs::path> imported;
  int made = 0;
  // The import stores the fragment as a short study of the patient.
  t.services.importTven = [&](app::WorkstationState&, const fs::path& f, int* study, QString*) {
    imported.push_back(f);
    made = talvesk::test::addStudy(t.c(), patient, {{2024, 4, 1}, {9, 0}});
    // The short list has one line for each ECG of a study, so the new study gets one to be listed
    // by.
    talvesk::test::addEcg(t.c(), made, 0);
    *study = made;
    return true;
  };
  auto window = t.make();
  window->ECGGroup->button(1)->click();
  window->lvStudiesDlit->setCurrentItem(window->lvStudiesDlit->topLevelItem(0));
  window->openLongStudy();
  // The fake import does not read the file, so any content will do; its presence and time are what
  // matter here.
  writeFile(t.w.prog / "dta" / "tven.dta", "fragment");
  // The time is set one minute ahead so that the file is clearly newer than the opening of the
  // recording. Written within the same tick of the file clock, it could not be told from an older
  // file.
  fs::last_write_time(t.w.prog / "dta" / "tven.dta", fs::file_time_type::clock::now() + std::chrono::minutes(1));
  // The long study does not appear among the short ones, so the line found after the import can
  // come only from the fragment.
  EXPECT_EQ(window->lvStudies->topLevelItemCount(), 0);
  // The handler is called directly instead of waiting for the interval. Four calls must lead to
  // one import, so a fragment already taken is not imported again on a later tick.
  for (int i = 0; i < 4; ++i) window->AddTvenTimerTimer();
  // The import receives the folder dta, not the path of tven.dta in it.
  EXPECT_EQ(imported, std::vector<fs::path>{t.w.prog / "dta"});
  // Started without parameters: the list shows the new study, the window stays.
  ASSERT_EQ(window->lvStudies->topLevelItemCount(), 1);
  EXPECT_EQ(window->lvStudies->topLevelItem(0)->text(0), QString::number(made));
  EXPECT_NE(t.w.state.TalveskWorkMode(), app::TTalveskWorkMode::twmECGWork);
}

TEST(PatientsTools, AddingCommentingAndCopyingLongRecordings) {
  Tools t;
  const fs::path source = t.scratch / "card" / "SMIRNOV_2024_06_01_00005";
  // "СМИРНОВ" in Windows-1251.
  writeRecording(source, "Fam=\xd1\xcc\xc8\xd0\xcd\xce\xc2\r\nName=PETR\r\nPName=IVANOVICH\r\nBirthDate=21916\r\n", "Comment=old\r\n");
  // The lambda holds a reference to source and has to be used while this test's locals are alive.
  t.dialogs.chooseAddFolder = [&source] { return source; };
  auto window = t.make();
  // The first call copies the recording into dlit and adds its patient. The second gets the same
  // folder from the dialog and must recognise the recording, so the list still has one patient
  // afterwards.
  window->N8Click();
  window->N8Click();
  EXPECT_EQ(t.w.messages.texts("information"),
            (std::vector<std::string>{"Добавление завершено!", "Исследование уже присутствует в базе!"}));
  ASSERT_EQ(window->lvPatients->topLevelItemCount(), 1);
  // The name is joined from Fam, Name and PName of the file, with the Windows-1251 bytes of the
  // surname turned into Unicode.
  EXPECT_EQ(window->lvPatients->topLevelItem(0)->text(1), QStringLiteral("СМИРНОВ PETR IVANOVICH"));
  // The recording keeps its folder name when it is copied from the card to dlit.
  const fs::path target = t.dlit() / "SMIRNOV_2024_06_01_00005";
  EXPECT_TRUE(fs::exists(target / "uid.dta"));

  window->ECGGroup->button(1)->click();
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  // Qt emits no change signal when the item set is already the current one, so the handler is
  // called directly to fill the long list for this patient.
  window->lvPatientsChange();
  ASSERT_EQ(window->lvStudiesDlit->topLevelItemCount(), 1);
  EXPECT_EQ(window->lvStudiesDlit->topLevelItem(0)->text(3), QStringLiteral("old"));

  // A cancelled comment leaves the file as it was; OK writes it and refills the list.
  const std::string before = bytesOf(target / "Pacient.dta");
  // Empty stands for a cancelled dialog. The callback below reads it by reference, so the
  // assignment further down changes the answer within the same window.
  std::optional<QString> answer;
  std::vector<QString> shown;
  t.dialogs.editComment = [&](const QString& c) {
    shown.push_back(c);
    return answer;
  };
  // The new window is built before the assignment destroys the old one, so for a moment both work
  // on the same state.
  window = t.make();
  window->ECGGroup->button(1)->click();
  window->lvStudiesDlit->setCurrentItem(window->lvStudiesDlit->topLevelItem(0));
  window->N9Click();
  // The whole file is compared byte for byte, so a rewrite with the same comment but another
  // layout would also be noticed.
  EXPECT_EQ(bytesOf(target / "Pacient.dta"), before);
  answer = QStringLiteral("Суточная");
  window->N9Click();
  // The dialog opened with "old" both times, so the cancelled call changed neither the file nor
  // the text offered next.
  EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("old"), QStringLiteral("old")}));
  EXPECT_EQ(window->lvStudiesDlit->topLevelItem(0)->text(3), QStringLiteral("Суточная"));
  // The comment is stored in Windows-1251, one byte for each letter: the eight letters of
  // "Суточная" become the eight bytes D1 to FF given here. UTF-8 would take sixteen.
  EXPECT_NE(bytesOf(target / "Pacient.dta").find("Comment=\xd1\xf3\xf2\xee\xf7\xed\xe0\xff"), std::string::npos);

  // The copy hands the recording's folder to the copy dialog.
  std::vector<fs::path> copied;
  t.dialogs.copyLongStudy = [&copied](const fs::path& f) { copied.push_back(f); };
  window = t.make();
  window->ECGGroup->button(1)->click();
  // Clears any selection the window made itself, so that the first call really meets an empty one.
  window->lvStudiesDlit->setCurrentItem(nullptr);
  window->N7Click();
  EXPECT_TRUE(copied.empty()) << "nothing without a selection";
  window->lvStudiesDlit->setCurrentItem(window->lvStudiesDlit->topLevelItem(0));
  window->N7Click();
  // The path is that of the copy in dlit, not the card folder the recording was added from.
  EXPECT_EQ(copied, std::vector<fs::path>{target});
}

TEST(PatientsTools, BatchRunsOfThePatientAndOfAGroup) {
  Tools t;
  const int p = talvesk::test::addPatient(t.c(), "ПЕТРОВ");
  const int s1 = talvesk::test::addStudy(t.c(), p, {{2024, 1, 1}, {9, 0}});
  const int s2 = talvesk::test::addStudy(t.c(), p, {{2024, 1, 2}, {9, 0}});
  for (int s : {s1, s2}) talvesk::test::addEcg(t.c(), s, 0);
  std::vector<int> processed;
  // The fake stores results as real processing would. The cito value 3 is expected again in the
  // run file, so the run has to read the study after this call and not before it.
  t.services.processStudy = [&processed](app::WorkstationState&, db::Connection& c, int id, QString*) {
    processed.push_back(id);
    setStudy(c, id, {{"takt", 1}, {"cito", 3}});
    return true;
  };
  auto window = t.make({.holterMode = true, .researchMode = true});
  // Before any run the difference commands refuse, in their order of tests.
  window->RzBitBtn3Click();
  window->RzBitBtn4Click();
  EXPECT_EQ(t.w.messages.texts("information"),
            (std::vector<std::string>{"Выберите файл предыдущей обработки!", "Неизвестен файл последней обработки!"}));

  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  window->RzButton2->click();
  // One click processes both studies of the selected patient, in ascending order of their ids.
  EXPECT_EQ(processed, (std::vector<int>{s1, s2}));
  ASSERT_FALSE(window->batchState().LastRunFile.isEmpty());
  // LastRunFile is a bare file name and has to be joined to DataPath before use.
  const auto file = ReadRunFile(t.w.state.config().DataPath / window->batchState().LastRunFile.toStdString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->firstId, s1);
  EXPECT_EQ(file->lastId, s2);
  ASSERT_EQ(file->records.size(), 2u);
  // Records follow the order of processing, so index 1 belongs to s2 and its first conclusion is
  // the 3 stored by the fake.
  EXPECT_EQ(file->records[1].conclusion[0], 3);
  // The button and the BatchProcessing flag have to return to their idle state after a run, or the
  // next run could not be started.
  EXPECT_TRUE(window->RzButton2->isEnabled());
  EXPECT_FALSE(window->batchState().BatchProcessing);

  // A cancelled group dialog starts nothing.
  const QString last = window->batchState().LastRunFile;
  t.dialogs.groupRange = [] { return std::nullopt; };
  window = t.make({.holterMode = true, .researchMode = true});
  processed.clear();
  window->Button3Click();
  EXPECT_TRUE(processed.empty());
  EXPECT_FALSE(window->batchState().OverwriteDoctorCodes);
  // A new window starts with its own batch state, so the name from the earlier run is gone and a
  // cancelled dialog must not bring in another.
  EXPECT_TRUE(window->batchState().LastRunFile.isEmpty());
  // A group over every patient shows the time it took.
  t.dialogs.groupRange = [] { return PatientsWindowDialogs::GroupRange{0, 0, false}; };
  window = t.make({.holterMode = true, .researchMode = true});
  // Drops the messages of the earlier steps, so that the single one counted below belongs to this
  // run.
  t.w.messages.entries.clear();
  window->Button3Click();
  EXPECT_EQ(processed, (std::vector<int>{s1, s2}));
  EXPECT_EQ(t.w.messages.texts("information").size(), 1u);
  EXPECT_TRUE(window->Button3->isEnabled());
}

TEST(PatientsTools, TheRunsDialogChoosesThePreviousAndTheLastRunAndDeletes) {
  Tools t;
  const int p = talvesk::test::addPatient(t.c(), "ПЕТРОВ");
  talvesk::test::addStudy(t.c(), p);
  // The fake reports success without storing anything; a run file is expected all the same.
  t.services.processStudy = [](app::WorkstationState&, db::Connection&, int, QString*) { return true; };
  auto window = t.make({.holterMode = true, .researchMode = true});
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  window->RzButton2Click();
  const QString run = window->batchState().LastRunFile;
  ASSERT_FALSE(run.isEmpty());
  // A reference and not a copy: the dialog changes the same object the window reads.
  BatchState& state = window->batchState();
  // Emptied so that chooseLast() has something to fill in. Otherwise the comparison with run would
  // hold even if it did nothing.
  state.LastRunFile.clear();
  TFSelectResult dialog(t.w.state.config().DataPath, state);
  ASSERT_EQ(dialog.lvObrRes->topLevelItemCount(), 1);
  dialog.choosePrevious();
  EXPECT_TRUE(state.PredzFile.isEmpty()) << "nothing selected";
  dialog.lvObrRes->setCurrentItem(dialog.lvObrRes->topLevelItem(0));
  dialog.choosePrevious();
  // The same run is taken as previous and as last, so that one deletion below has to clear both
  // names.
  dialog.chooseLast();
  EXPECT_EQ(state.PredzFile, run);
  EXPECT_EQ(state.LastRunFile, run);
  const IniFile ini(t.w.state.config().DataPath / "ecg.ini");
  // A new IniFile on the same path reads what reached the disk, which shows that the choice
  // outlives the dialog.
  EXPECT_EQ(QString::fromStdString(IniFile(ini.path()).readString("options", "predzfile")), run);
  dialog.deleteSelected();
  EXPECT_EQ(dialog.lvObrRes->topLevelItemCount(), 0);
  // Deleting removes the run file as well as its line. Both names are cleared with it, so no later
  // command looks for a file that is gone.
  EXPECT_FALSE(fs::exists(t.w.state.config().DataPath / run.toStdString()));
  EXPECT_TRUE(state.PredzFile.isEmpty());
  EXPECT_TRUE(state.LastRunFile.isEmpty());
}

TEST(PatientsTools, SymptomsNeedASelectedShortStudy) {
  Tools t;
  const int p = talvesk::test::addPatient(t.c(), "ПЕТРОВ");
  const int s = talvesk::test::addStudy(t.c(), p, QDateTime::currentDateTime().addDays(-1));
  talvesk::test::addEcg(t.c(), s, 0);
  int shown = 0;
  t.dialogs.editSymptoms = [&shown](int, int) -> std::optional<std::pair<int, int>> {
    ++shown;
    return std::pair{2, 4};
  };
  auto window = t.make();
  // The window can select the newest study by itself, so the selection is cleared to test the
  // refusal.
  window->lvStudies->setCurrentItem(nullptr);
  window->BtnAnamnezClick();
  EXPECT_EQ(shown, 0);
  window->lvStudies->setCurrentItem(window->lvStudies->topLevelItem(0));
  window->BtnAnamnezClick();
  EXPECT_EQ(shown, 1);
  const auto row = talvesk::test::select(t.c(), "SELECT anam1, anam2 FROM study WHERE id = :id", {{"id", s}});
  ASSERT_EQ(row.size(), 1u);
  // The query names the columns in lower case, but the returned row is keyed by the upper-case
  // names.
  EXPECT_EQ(row[0].at("ANAM1").toInt(), 2);
  EXPECT_EQ(row[0].at("ANAM2").toInt(), 4);
}

TEST(PatientsTools, AStudyOpenedDuringTheComparisonChoiceBecomesTheComparisonStudy) {
  Tools t;
  const int p = talvesk::test::addPatient(t.c(), "ПЕТРОВ");
  const int s = talvesk::test::addStudy(t.c(), p);
  talvesk::test::addEcg(t.c(), s, 0);
  bool choosing = true;
  // The lambda reads choosing at every call, so clearing the variable later ends the choice
  // without a new window.
  t.services.comparisonChoice = [&choosing] { return choosing; };
  t.w.state.Talv_DB().Pacient4Di().AutoLoadInfo = false;
  t.w.state.Talv_DB().Pacient().AutoLoadInfo = false;
  auto window = t.make();
  window->lvStudies->setCurrentItem(window->lvStudies->topLevelItem(0));
  const app::TTalveskWorkMode before = t.w.state.TalveskWorkMode();
  window->RzBitBtn1Click();
  // PacientNum is unsigned; the cast keeps the comparison free of mixed signs.
  EXPECT_EQ(t.w.state.Talv_DB().Pacient4Di().PacientNum, static_cast<std::uint32_t>(s));
  EXPECT_EQ(t.w.state.TalveskWorkMode(), before) << "the window stays";
  choosing = false;
  // The same command on the same study now fills Pacient, resets the comparison record to 0 and
  // switches to the ECG work mode.
  window->RzBitBtn1Click();
  EXPECT_EQ(t.w.state.Talv_DB().Pacient().PacientNum, static_cast<std::uint32_t>(s));
  EXPECT_EQ(t.w.state.Talv_DB().Pacient4Di().PacientNum, 0u);
  EXPECT_EQ(t.w.state.TalveskWorkMode(), app::TTalveskWorkMode::twmECGWork);
}

TEST(PatientsTools, VerificationRestoresTheCoefficientWhateverTheRecording) {
  Tools t;
  IniFile ini(t.w.state.config().DataPath / "ecg.ini");
  ini.writeInteger("Options", "cardiomodule", 3);
  ini.writeFloat("Options", "KVXScaleCoef", 1.0);
  std::vector<double> during;
  int result = 2;
  // Takes the place of the recording and notes the coefficient valid at that moment. It opens the
  // file anew on each call, so it sees what the command has written and not a value held by ini.
  t.services.verificationRecording = [&](app::WorkstationState& state) {
    during.push_back(IniFile(state.config().DataPath / "ecg.ini").readFloat("Options", "KVXScaleCoef", -1));
    return result;
  };
  auto window = t.make();
  window->RzBitBtn7->click();
  result = 1;
  window->RzBitBtn7->click();
  ASSERT_EQ(during.size(), 2u);
  // The second run also starts from the restored 1.0 and sees 0.99, although the first one ended
  // with result 2.
  EXPECT_NEAR(during[0], 0.99, 1e-9);
  EXPECT_NEAR(during[1], 0.99, 1e-9);
  EXPECT_NEAR(IniFile(ini.path()).readFloat("Options", "KVXScaleCoef", -1), 1.0, 1e-9);
  // These three checks come after the completed recording, result 1, which is the one that opens
  // the work place.
  EXPECT_EQ(t.w.state.Talv_DB().Pacient().FIO(), "ПОВЕРКА");
  EXPECT_EQ(t.w.state.TalveskWorkMode(), app::TTalveskWorkMode::twmECGWork);
  EXPECT_EQ(t.w.state.workplace().EntryKind, 1);
}

TEST(PatientsTools, TheModesComeFromTheSettings) {
  settings::EcgSettings s;
  EXPECT_FALSE(PatientsModesOf(s).holterMode);
  s.HolterMode = true;
  s.ResearchMode = true;
  EXPECT_TRUE(PatientsModesOf(s).holterMode);
  EXPECT_TRUE(PatientsModesOf(s).researchMode);
  Tools t;
  auto standard = t.make({});
  // isVisibleTo tells whether the control would be seen if its window were shown, so the answer
  // does not depend on the state of the window itself.
  EXPECT_FALSE(standard->BtnSDCard->isVisibleTo(standard.get()));
  EXPECT_FALSE(standard->Button3->isVisibleTo(standard.get()));
  EXPECT_TRUE(standard->RzButton2->isVisibleTo(standard.get()));
  auto holter = t.make({.holterMode = true, .researchMode = true});
  EXPECT_TRUE(holter->BtnSDCard->isVisibleTo(holter.get()));
  EXPECT_TRUE(holter->Button3->isVisibleTo(holter.get()));
  // A separator would also count as an action, so the size check fixes the exact layout of the
  // menu before its items are indexed.
  const QList<QAction*> items = holter->PMSDCard->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Начать запись"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Остановить запись"));
  EXPECT_EQ(items[2]->text(), QStringLiteral("Считать запись"));
  const QList<QAction*> copy = holter->PMCopyStudy->actions();
  ASSERT_EQ(copy.size(), 3);
  EXPECT_EQ(copy[1]->text(), QStringLiteral("Добавить исследование"));
}

}  // namespace
}  // namespace talvesk::holter
