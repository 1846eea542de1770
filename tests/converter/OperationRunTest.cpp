// The converter's operations on embedded databases made from the template and
// on small folders: sent marks, domain lists, dictionary files and merges,
// and the copy of studies by date range.

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "StoreFixture.h"
#include "converter/ConverterRun.h"
#include "converter/Dictionaries.h"
#include "converter/SendingCopy.h"
#include "core/CodePage.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;
using converter::MessageKind;
using converter::RunEnd;

// What an operation showed.
class RecordingUi final : public converter::IConverterUi {
 public:
  void message(const QString& text, MessageKind kind) override { messages.emplace_back(text, kind); }
  void caption(const QString& text) override { captions << text; }
  void progress(int position, int maximum) override { bar = {position, maximum}; }
  // Answers are taken from the front of the queue, one for each conflict. With the queue empty the
  // answer is Skip, so a conflict that a test did not expect cannot hang it; it shows up in asked
  // instead.
  copying::ConflictAnswer resolve(const copying::ConflictTexts& texts) override {
    ++asked;
    askedAbout << texts.patient + " " + texts.date;
    if (answers.empty()) return copying::ConflictAnswer::Skip;
    const auto a = answers.front();
    answers.pop_front();
    return a;
  }
  QStringList texts() const {
    QStringList t;
    for (const auto& m : messages) t << m.first;
    return t;
  }
  std::vector<std::pair<QString, MessageKind>> messages;
  QStringList captions;
  // The start value is one that no real progress report gives, so a test can tell an untouched bar
  // from a finished one.
  std::pair<int, int> bar{-1, -1};
  int asked = 0;
  QStringList askedAbout;
  std::deque<copying::ConflictAnswer> answers;
};

// The narrow path is read as UTF-8, so this holds for paths whose narrow form is UTF-8 or plain
// ASCII.
QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

// GoogleTest builds a new fixture for each test, so the program folder, the setup and the recorder
// start fresh and files written by one test cannot reach another.
class ConverterOperationRunTest : public ::testing::Test {
 protected:
  ConverterOperationRunTest() {
    useTestEngine();
    setup.programFolder = program.path();
    setup.templateDatabase = templateDatabase();
  }

  // Shorthand for operations that need only folders. An operation that uses one side gets an empty
  // string for the other, and the remaining inputs keep their defaults.
  converter::RunResult run(int number, const QString& from, const QString& to) {
    converter::OperationInput input;
    input.folders = {from, to};
    return run(number, input);
  }
  converter::RunResult run(int number, converter::OperationInput input) {
    // Messages, captions and the conflict count belong to one run, so they are emptied first. The
    // bar, askedAbout and answers are not: answers must survive because tests fill it before the
    // call, and an unused answer would carry over into the next run.
    ui.messages.clear();
    ui.captions.clear();
    ui.asked = 0;
    return converter::runOperation(number, input, setup, ui);
  }
  // Operations are given the folder that holds a database, not the database file itself.
  QString folderOf(TemplateCopy& db) { return str(db.folder()); }

  TempDir program;
  converter::ConverterSetup setup;
  RecordingUi ui;
};

// ---------------------------------------------------------------- sent marks

TEST_F(ConverterOperationRunTest, SentMarksSetEveryStudyThenClearThem) {
  TemplateCopy a;
  const int p = addPatient(a.db(), "ИВАНОВ");
  // The three studies start from 1, 0 and the column's default, so a count of 3 below shows that
  // the operation sets the mark whatever was there.
  addStudy(a.db(), p, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {{"SEND", 1}});
  addStudy(a.db(), p, QDateTime(QDate(2024, 1, 2), QTime(9, 0)), {{"SEND", 0}});
  addStudy(a.db(), p, QDateTime(QDate(2024, 1, 3), QTime(9, 0)));
  // The operation opens the database itself from its folder, so the test gives up its own
  // connection first and reopens it only to look at the result. The other tests here follow the
  // same order.
  a.close();

  EXPECT_EQ(run(13, "", folderOf(a)).end, RunEnd::Done);
  EXPECT_EQ(ui.texts(), QStringList{"Редактирование завершено!"});
  a.reopen();
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE send = 1"), 3);
  a.close();

  EXPECT_EQ(run(14, "", folderOf(a)).end, RunEnd::Done);
  EXPECT_EQ(ui.texts(), QStringList{"Редактирование завершено!"});
  a.reopen();
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE send = 0"), 3);
}

TEST_F(ConverterOperationRunTest, SentMarksWithoutADatabaseStopAndSaySo) {
  TempDir empty;
  // No path at all and an existing folder without a database end alike, with the same message.
  for (const QString& folder : {QString(), str(empty.path())}) {
    EXPECT_EQ(run(13, "", folder).end, RunEnd::Stopped);
    EXPECT_EQ(ui.texts(), QStringList{"Укажите путь к корректируемой базе!"});
  }
}

// ---------------------------------------------------------------- domains

class DomainListTest : public ConverterOperationRunTest {
 protected:
  // Makes server/kind/name. An empty xml leaves the folder without Data.xml, which is how a test
  // gets a device that has no description.
  void device(const char* kind, const char* name, const std::string& xml) {
    const fs::path d = server.path() / kind / name;
    fs::create_directories(d);
    if (!xml.empty()) writeFile(d / "Data.xml", xml);
  }
  // The text goes in as raw bytes, so it must already be in the Windows-1251 encoding that the XML
  // header declares.
  static std::string zone(const std::string& z) {
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>x</Name><Zone>" + z + "</Zone></ROOT>";
  }
  TempDir server;
};

TEST_F(DomainListTest, DevicesGiveOneSortedLineForEachExactDomain) {
  const std::string north = "\xD1\xC5\xC2\xC5\xD0";  // "СЕВЕР" in Windows-1251
  const std::string northLower = "\xF1\xE5\xE2\xE5\xF0";  // "север"
  device("Devices", "d1", zone("\xDE\xE3"));  // "Юг"
  device("Devices", "d2", zone(north));
  device("Devices", "d3", zone(north + " "));  // another text: kept
  device("Devices", "d4", zone(north));        // the same text: once
  device("Devices", "d5", zone(northLower));   // another case: kept, next to it
  device("Devices", "d6", "");                 // no Data.xml
  device("Devices", "d7", zone("  "));         // a blank zone
  device("Devices", "d8", "<ROOT><Zone>");     // not a document
  device("Experts", "e1", zone("\xC0\xE4"));   // "Ад"

  // The server folder is the source and there is no target: both lists are written to the program
  // folder.
  EXPECT_EQ(run(19, str(server.path()), "").end, RunEnd::Done);
  EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
  // Experts holds one device, so its full bar is 1 of 1. This also pins the order, since ending
  // with the eight devices would leave another maximum.
  EXPECT_EQ(ui.bar, std::make_pair(1, 1));  // the last list's bar stays full

  const std::string devices = readFile(program.path() / "deviceZones.txt");
  // The three northern texts stand together before "Юг", the blank one
  // beside its bare form.
  std::vector<std::string> lines;
  // Splits at CR LF and fails on a tail without one. For "a\r\nB\r\n" the first end is 1 and at
  // becomes 3, the second end is 4 and at becomes 6, which is the size, so the loop stops with two
  // lines.
  for (std::size_t at = 0; at < devices.size();) {
    const auto end = devices.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(devices.substr(at, end - at));
    at = end + 2;
  }
  // Of eight devices, d4 repeats d2, and d6, d7 and d8 give no domain, which leaves d1, d2, d3 and
  // d5. The check must stop the test on failure, because the lines below index up to 3.
  ASSERT_EQ(lines.size(), 4u) << devices;
  EXPECT_EQ(lines[3], "\xDE\xE3");
  // The order among the three northern texts is left open, so they are sorted by bytes before the
  // comparison. The bare form is a prefix of the one with the space and comes first; the lower
  // case starts with a higher byte and comes last.
  std::vector<std::string> northern(lines.begin(), lines.begin() + 3);
  std::sort(northern.begin(), northern.end());
  EXPECT_EQ(northern, (std::vector<std::string>{north, north + " ", northLower}));
  EXPECT_EQ(readFile(program.path() / "expertZones.txt"), "\xC0\xE4\r\n");
}

TEST_F(DomainListTest, AMissingFolderIsToldAndTheOtherListStillWritten) {
  device("Experts", "e1", zone("B"));
  device("Experts", "e2", zone("a"));
  writeFile(program.path() / "deviceZones.txt", "older\r\n");
  const QString r = str(server.path());

  // The blanks around the path are trimmed: the message names the bare path and Experts is still
  // found. A missing list folder does not stop the run, and the older list for it stays as it was.
  EXPECT_EQ(run(19, "  " + r + " ", "").end, RunEnd::Done);
  EXPECT_EQ(ui.texts(), QStringList{"Папка " + r + "\\Devices не найдена!"});
  EXPECT_EQ(readFile(program.path() / "deviceZones.txt"), "older\r\n");
  // "a" before "B" shows an order that ignores case; by byte value "B" would come first.
  EXPECT_EQ(readFile(program.path() / "expertZones.txt"), "a\r\nB\r\n");

  // A folder without devices gives an empty list.
  fs::create_directories(server.path() / "Devices");
  EXPECT_EQ(run(19, r, "").end, RunEnd::Done);
  // An existing but empty folder overwrites the older list, unlike the missing folder above.
  EXPECT_EQ(readFile(program.path() / "deviceZones.txt"), "");
}

// ---------------------------------------------------------------- dictionaries

TEST_F(ConverterOperationRunTest, DictionaryRecordsAreFixedAndCutToFiftyCharacters) {
  // Ten characters longer than a record can hold, so the cut is exercised.
  const QString longName = QString(60, QChar(u'Ж'));
  const std::string bytes = converter::dictionaryRecords({"О'НИЛ", longName, ""});
  // A record is one length byte and 50 bytes of text in Windows-1251, one byte a character. The
  // three records therefore start at 0, 51 and 102, and an empty name still takes a full record of
  // length 0.
  ASSERT_EQ(bytes.size(), 3u * 51);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 5);
  EXPECT_EQ(bytes.substr(1, 5), "\xCE'\xCD\xC8\xCB");
  EXPECT_EQ(static_cast<unsigned char>(bytes[51]), 50);
  EXPECT_EQ(bytes.substr(52, 50), std::string(50, '\xC6'));
  EXPECT_EQ(bytes[102], '\0');

  // Read back up to the last whole record; a length above 50 reads as 50.
  std::string file = bytes + std::string(20, 'x');
  // Offset 102 is the third record's length byte. The file is now 153 + 20 = 173 bytes, which
  // holds three whole records; the 20 left over are too few for a fourth and must be dropped.
  file[102] = static_cast<char>(200);
  const QStringList names = converter::readDictionaryRecords(file);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0], "О'НИЛ");
  EXPECT_EQ(names[1], longName.left(50));
  // The third name was written empty, but its false length makes the reader take the whole text
  // area, filler included.
  EXPECT_EQ(names[2].size(), 50);
}

TEST_F(ConverterOperationRunTest, DoctorsGoThroughTheFileIntoAnotherDatabaseOnce) {
  TemplateCopy a, b;
  const QList<QString> names{"ПЕТРОВА", "О'НИЛ", "СИДОРОВ"};
  // The apostrophe checks that a name passes through both databases and the file without breaking
  // a statement.
  for (const auto& n : names) execProc(a.db(), "INSDOCTOR", {{"NAME", n}});
  const int rowsA = count(a.db(), "SELECT COUNT(*) FROM doctor");
  execProc(b.db(), "INSDOCTOR", {{"NAME", "ПЕТРОВА"}});
  execProc(b.db(), "INSDOCTOR", {{"NAME", "сидоров"}});
  // Counted once before the import, so it is the base for both passes: the first adds the missing
  // names and the second must add nothing more.
  const int rowsB = count(b.db(), "SELECT COUNT(*) FROM doctor");
  a.close();
  b.close();
  TempDir files;

  // Export reads the database in the first folder and writes to the second; import below takes the
  // file's folder first and the database second.
  EXPECT_EQ(run(8, folderOf(a), str(files.path())).end, RunEnd::Done);
  EXPECT_TRUE(ui.messages.empty());
  // One record of 51 bytes for each row, with no header or trailer.
  EXPECT_EQ(fs::file_size(files.path() / "doctor.dta"), static_cast<std::uintmax_t>(rowsA) * 51);

  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(run(11, str(files.path()), folderOf(b)).end, RunEnd::Done);
    EXPECT_EQ(ui.texts(), QStringList{"Добавление завершено"});
    b.reopen();
    // "ПЕТРОВА" is there already; "сидоров" is another name than "СИДОРОВ".
    EXPECT_EQ(count(b.db(), "SELECT COUNT(*) FROM doctor"), rowsB + rowsA - 1) << "pass " << pass;
    EXPECT_EQ(count(b.db(), "SELECT COUNT(*) FROM doctor WHERE name = 'О''НИЛ'"), 1);
    EXPECT_EQ(count(b.db(), "SELECT COUNT(*) FROM doctor WHERE name = 'СИДОРОВ'"), 1);
    b.close();
  }
}

TEST_F(ConverterOperationRunTest, AnEmptyDictionaryLeavesAnOlderFileAlone) {
  TemplateCopy a;
  // The namespace must be spelled out: inside the fixture a plain run finds the member that starts
  // an operation and hides the function that executes SQL.
  test::run(a.db(), "DELETE FROM area");
  a.close();
  TempDir files;
  writeFile(files.path() / "area.dta", "older");
  EXPECT_EQ(run(9, folderOf(a), str(files.path())).end, RunEnd::Done);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(readFile(files.path() / "area.dta"), "older");
}

TEST_F(ConverterOperationRunTest, DictionaryChecksComeInTheirOrder) {
  TemplateCopy a;
  a.close();
  TempDir files, none;
  // The file exists but is empty, so the cases for operation 10 get past the file check and reach
  // the database checks. No doctor.dta is made, which is what the case for operation 11 relies on.
  writeFile(files.path() / "diagn.dta", "");
  struct Case {
    int op;
    QString from, to, text;
  };
  // Each row breaks one condition and meets the others, so its message can come from one check
  // only. Operations 7 to 9 export and take the database first; 10 and 11 import and take the
  // file's folder first.
  const std::vector<Case> cases{
      {7, folderOf(a), "", "Укажите путь к файлу диагнозов!"},
      {8, "", str(files.path()), "Укажите путь к базе!"},
      {9, str(none.path()), str(files.path()), "База данных в указанном каталоге не существует!"},
      {10, "", folderOf(a), "Укажите путь к файлу диагнозов!"},
      {11, str(files.path()), folderOf(a), "Файла врачей в указанном каталоге не существует!"},
      {10, str(files.path()), "", "Укажите путь к базе!"},
      {10, str(files.path()), str(none.path()), "База данных в указанном каталоге не существует!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.op, c.from, c.to).end, RunEnd::Stopped) << c.text.toStdString();
    EXPECT_EQ(ui.texts(), QStringList{c.text});
  }
  // An empty file adds nothing and still ends as done.
  EXPECT_EQ(run(10, str(files.path()), folderOf(a)).end, RunEnd::Done);
  EXPECT_EQ(ui.texts(), QStringList{"Добавление завершено"});
}

TEST_F(ConverterOperationRunTest, MergedDoctorsLeaveTheFirstWithEveryStudyAndStatistic) {
  TemplateCopy a;
  const int ad = execProc(a.db(), "INSDOCTOR", {{"NAME", "АНДРЕЕВ"}});
  const int bd = execProc(a.db(), "INSDOCTOR", {{"NAME", "АНДРЕЕВ А."}});
  const int cd = execProc(a.db(), "INSDOCTOR", {{"NAME", "АНДРЕЕВ А.А."}});
  const int other = execProc(a.db(), "INSDOCTOR", {{"NAME", "БОРИСОВ"}});
  const int p = addPatient(a.db(), "ИВАНОВ");
  int day = 1;
  for (int d : {ad, bd, cd, other}) {
    // Each doctor gets one study and one statistic row, so the counts after the merge show
    // directly how many rows moved.
    addStudy(a.db(), p, QDateTime(QDate(2024, 1, day++), QTime(9, 0)), {{"DOCTOR_ID", d}});
    test::run(a.db(), "INSERT INTO statistic (doctorcode, areacode) VALUES (:d, 0)", {{"d", d}});
  }
  QList<converter::DictionaryEntry> list;
  QString error;
  ASSERT_TRUE(converter::mergeEntries(a.db(), converter::MergeKind::Doctors, &list, &error)) << error.toStdString();
  QList<int> ticked;
  // Only the three variants of one surname are ticked. БОРИСОВ stays out and serves as the control
  // that a merge leaves other doctors' studies alone.
  for (const auto& e : list)
    if (e.name.startsWith("АНДРЕЕВ")) ticked << e.id;
  ASSERT_EQ(ticked, (QList<int>{ad, bd, cd}));  // in name order

  // The first id in the list survives and the order of the list decides which that is. The final
  // name is a separate argument, so the survivor can take the spelling of an entry that is
  // deleted.
  ASSERT_TRUE(converter::mergeDictionaryEntries(a.db(), converter::MergeKind::Doctors, ticked, "АНДРЕЕВ А.А.", &error))
      << error.toStdString();
  // The survivor's own study plus one from each of the two merged doctors; the statistic rows add
  // up the same way.
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE doctor_id = :d", {{"d", ad}}), 3);
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM statistic WHERE doctorcode = :d", {{"d", ad}}), 3);
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE doctor_id = :d", {{"d", other}}), 1);
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM doctor WHERE id IN (:b, :c)", {{"b", bd}, {"c", cd}}), 0);
  EXPECT_EQ(scalar(a.db(), "SELECT name FROM doctor WHERE id = :d", {{"d", ad}}).toString(), "АНДРЕЕВ А.А.");

  // One ticked entry is only renamed; none changes nothing.
  ASSERT_TRUE(converter::mergeDictionaryEntries(a.db(), converter::MergeKind::Doctors, {other}, "", &error));
  // An empty name is accepted and stored as given, and the entry keeps its study.
  EXPECT_EQ(scalar(a.db(), "SELECT name FROM doctor WHERE id = :d", {{"d", other}}).toString(), "");
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE doctor_id = :d", {{"d", other}}), 1);
  ASSERT_TRUE(converter::mergeDictionaryEntries(a.db(), converter::MergeKind::Doctors, {}, "X", &error));
}

TEST_F(ConverterOperationRunTest, MergeListHasThirtyNamesAColumn) {
  // The column count is rounded up, so the pairs sit on both sides of each limit: 30 names still
  // fit one column, 31 open a second, and 61 a third.
  for (const auto& [n, columns] : std::vector<std::pair<int, int>>{{1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}})
    EXPECT_EQ(converter::mergeListColumns(n), columns) << n;
}

// ---------------------------------------------------------------- copy by date range

class DateRangeCopyTest : public ConverterOperationRunTest {
 protected:
  DateRangeCopyTest() {
    dia = execProc(src.db(), "INSDIAGN", {{"NAME", "ГИПЕРТОНИЯ"}});
    area = execProc(src.db(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    patient = addPatient(src.db(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17), {{"CARD", "К-1"}});
    // Three days, the last one twice at different times.
    for (const QDateTime& t : {QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)), QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                               QDateTime(QDate(2024, 3, 6), QTime(0, 0)), QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59))}) {
      // The second word of KD is a key of the source's diagnosis dictionary, and AREA_ID a key of
      // its areas. Neither means the same in the target, so the copy has to translate both.
      const int s = addStudy(src.db(), patient, t, {{"KD", words({22, dia, 0, 0, 0})}, {"AREA_ID", area}});
      QByteArray ecg(30000, '\0');
      // The study's id shifts the pattern, so neighbouring studies carry different bytes: the
      // first byte is the low byte of s, the next is 7 higher, wrapping at 256.
      for (int i = 0; i < ecg.size(); ++i) ecg[i] = static_cast<char>((i * 7 + s) & 0xFF);
      addEcg(src.db(), s, 0, {{"ECGDATA", ecg}});
    }
    // The target knows other diagnoses and areas first, so its keys differ.
    for (const char* n : {"СТЕНОКАРДИЯ", "ОЖИРЕНИЕ"}) execProc(dst.db(), "INSDIAGN", {{"NAME", n}});
    execProc(dst.db(), "INSAREA", {{"NAME", "УЧАСТОК 1"}});
    src.close();
    dst.close();
  }

  // Runs operation 6 from src. An empty target stands for dst, so a test that needs an empty
  // target path must build its input itself.
  converter::RunResult copy(QDate from, QDate till, bool all = false, const QString& to = {}) {
    converter::OperationInput input;
    input.folders = {str(src.folder()), to.isEmpty() ? str(dst.folder()) : to};
    input.allStudies = all;
    input.fromDate = from;
    input.tillDate = till;
    return run(6, input);
  }
  // Opens the target only for the query and closes it again, so that a test can run another copy
  // straight afterwards.
  std::vector<QDateTime> copiedTimes() {
    dst.reopen();
    std::vector<QDateTime> t;
    for (const auto& r : select(dst.db(), "SELECT inputdatetime FROM study ORDER BY inputdatetime"))
      t.push_back(r.at("INPUTDATETIME").toDateTime());
    dst.close();
    return t;
  }

  // Members of a derived class are built after the base constructor has run, so the test engine is
  // already selected when these copies are made, and both are ready when this class's constructor
  // body fills them.
  TemplateCopy src, dst;
  int dia = 0, area = 0, patient = 0;
};

TEST_F(DateRangeCopyTest, TheRangeTakesItsEndDayWholeAndASecondRunAddsNothing) {
  for (int pass = 0; pass < 2; ++pass) {
    // The study of 4 March at 23:59:59 misses the range by one second. The one of 6 March at
    // 23:59:59 must be in it, which comparing times with the bare end date would lose, since that
    // means midnight at the day's start.
    ASSERT_EQ(copy(QDate(2024, 3, 5), QDate(2024, 3, 6)).end, RunEnd::Done) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.asked, 0);  // a study the target holds is skipped without asking
    // The total counts the studies in the range, not those written, so the second pass shows the
    // same caption while it adds nothing.
    EXPECT_EQ(ui.captions.last(), "3 из 3");
    EXPECT_EQ(copiedTimes(), (std::vector<QDateTime>{QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                                                     QDateTime(QDate(2024, 3, 6), QTime(0, 0)),
                                                     QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59))}))
        << "pass " << pass;
  }
  dst.reopen();
  // Three studies of one person share one patient row: the later ones find the patient that the
  // first added.
  EXPECT_EQ(count(dst.db(), "SELECT COUNT(*) FROM pacient"), 1);
  EXPECT_EQ(count(dst.db(), "SELECT COUNT(*) FROM ecg"), 3);
  // Diagnosis 22 stays; the dictionary's own code and the area go by name.
  const int targetDia = count(dst.db(), "SELECT kd FROM diagn WHERE name = 'ГИПЕРТОНИЯ'");
  // Guards the check below: with equal keys a copy that did not translate the code would pass as
  // well.
  EXPECT_NE(targetDia, dia);
  const QByteArray kd = scalar(dst.db(), "SELECT FIRST 1 kd FROM study").toByteArray();
  // Each word takes two bytes, so the first four are the untouched 22 and the translated key.
  EXPECT_EQ(kd.left(4), words({22, targetDia}));
  EXPECT_EQ(count(dst.db(), "SELECT COUNT(*) FROM study s JOIN area a ON a.id = s.area_id WHERE a.name = 'УЧАСТОК 7'"), 3);
}

TEST_F(DateRangeCopyTest, EmptyDatesReachFromTheStartAndThroughToday) {
  struct Case {
    QDate from, till;
    bool all;
    std::size_t studies;
  };
  // The target is not emptied between the cases, so the figures are running totals. The first
  // takes 4 March, the second adds both studies of 6 March, the third adds none, and the last
  // brings in the one of 5 March that was left.
  const std::vector<Case> cases{
      {{}, QDate(2024, 3, 4), false, 1},   // nothing before the end day is left out
      {QDate(2024, 3, 6), {}, false, 3},   // through today: two more
      {QDate(2030, 1, 1), {}, false, 3},   // a start in the future copies nothing, unreported
      {QDate(2030, 1, 1), QDate(2030, 1, 2), true, 4},  // every study, whatever the dates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(copy(c.from, c.till, c.all).end, RunEnd::Done);
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(copiedTimes().size(), c.studies) << c.from.toString().toStdString();
  }
}

TEST_F(DateRangeCopyTest, AStartAfterTheEndIsRefusedBeforeAnyDatabaseIsOpened) {
  TempDir nowhere;
  const QString missing = str(nowhere.path() / "none");
  EXPECT_EQ(copy(QDate(2024, 3, 6), QDate(2024, 3, 5), false, missing).end, RunEnd::Stopped);
  EXPECT_EQ(ui.texts(), QStringList{"Начальная дата не должна быть больше конечной"});
  // A copy prepares a new target folder when it needs one, so the absence of this folder shows
  // that the dates were checked before that step.
  EXPECT_FALSE(fs::exists(nowhere.path() / "none"));
}

TEST_F(DateRangeCopyTest, ANewTargetFolderGetsTheTemplateAndAFoundPatientTheSourceCard) {
  TempDir fresh;
  ASSERT_EQ(copy({}, {}, true, str(fresh.path())).end, RunEnd::Done) << ui.texts().join('|').toStdString();
  auto c = openDatabase(str(fresh.path() / "W12.fdb"));
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM study"), 4);
  EXPECT_EQ(scalar(*c, "SELECT card FROM pacient").toString(), "К-1");
  // Makes the stored card differ from the source, so the second copy has something to put back
  // even though it has no study to add.
  test::run(*c, "UPDATE pacient SET card = 'СТАРАЯ'");
  // Releases the connection before the next copy opens the same file.
  c.reset();
  // The studies are there already; the card still follows the source.
  ASSERT_EQ(copy({}, {}, true, str(fresh.path())).end, RunEnd::Done);
  c = openDatabase(str(fresh.path() / "W12.fdb"));
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM study"), 4);
  EXPECT_EQ(scalar(*c, "SELECT card FROM pacient").toString(), "К-1");
}

TEST_F(DateRangeCopyTest, AMissingSourceIsTold) {
  TempDir empty;
  // The input is built by hand because copy() ties the source to src.
  converter::OperationInput input;
  input.folders = {str(empty.path()), str(dst.folder())};
  EXPECT_EQ(run(6, input).end, RunEnd::Stopped);
  EXPECT_EQ(ui.texts(), QStringList{"База данных в указанном каталоге не существует"});
}

// ---------------------------------------------------------------- identical patients

TEST_F(ConverterOperationRunTest, IdenticalPatientsMergeIntoTheFirstWithTheirReport) {
  setup.reportFolder = program.path();
  TemplateCopy a;
  const QDate born(1960, 5, 17);
  // The zones of this patient and of p3 differ on purpose: a zone does not count when patients are
  // compared, and the report shows each one's own.
  const int p1 = addPatient(a.db(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, born, {{"ZONE", "А"}});
  const int p2 = addPatient(a.db(), "О'НИЛ", "АННА", "", 2, born);
  const int p3 = addPatient(a.db(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, born, {{"ZONE", "Б"}});
  const int p4 = addPatient(a.db(), "ИВАНОВ", "ИВАН", "ПЕТРОВИЧ", 1, born);        // another patronymic
  const int p5 = addPatient(a.db(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, born.addDays(1));  // another birth date
  const int p6 = addPatient(a.db(), "ИВАНОВ", "%", "ИВАНОВИЧ", 1, born);          // a pattern for any name
  // Equal to p2 down to the empty patronymic, so an empty field matches an empty one. Neither has
  // studies, which gives the report a merge with no study numbers.
  const int p7 = addPatient(a.db(), "О'НИЛ", "АННА", "", 2, born);
  const QDateTime t1(QDate(2024, 3, 5), QTime(9, 0)), t3(QDate(2024, 3, 6), QTime(10, 1, 2));
  const int s1 = addStudy(a.db(), p1, t1);
  const int s3a = addStudy(a.db(), p3, t3);
  const int s3b = addStudy(a.db(), p3, t3.addDays(1));
  // Same time as s1 but under a patient who must stay apart, so it shows that studies move by
  // patient and not by date.
  const int s4 = addStudy(a.db(), p4, t1);
  a.close();

  EXPECT_EQ(run(15, "", folderOf(a)).end, RunEnd::Done);
  EXPECT_EQ(ui.texts(), QStringList{"Редактирование завершено!"});
  // The progress runs over all seven patients read at the start, including the three that are
  // removed on the way.
  EXPECT_EQ(ui.captions.last(), QStringLiteral("Объединение одинаковых пациентов 7 из 7"));
  a.reopen();
  // p1's own study and the two of p3; p6 had none to give.
  EXPECT_EQ(count(a.db(), "SELECT COUNT(*) FROM study WHERE pacient_id = :p", {{"p", p1}}), 3);
  EXPECT_EQ(scalar(a.db(), "SELECT pacient_id FROM study WHERE id = :s", {{"s", s4}}).toInt(), p4);
  QStringList left;
  for (const auto& r : select(a.db(), "SELECT id FROM pacient ORDER BY id")) left << r.at("ID").toString();
  EXPECT_EQ(left, (QStringList{QString::number(p1), QString::number(p2), QString::number(p4), QString::number(p5)}));

  // Each arg() fills the lowest marker still left, in all its places, so the order of the chain
  // matters: %1 is p1, %2 is s1, %3 is p3, %4 and %5 are its studies, %6 is p6, %7 is p2 and %8 is
  // p7. The patient stored with "%" is expected under the name ИВАН.
  const QString expected = QStringLiteral(
      "Совпадение № 1\r\n"
      "%1 ИВАНОВ ИВАН ИВАНОВИЧ 17.05.1960 М  А\r\n"
      "№ %2 %1 Дата 05.03.2024 9:00:00\r\n"
      "%3 ИВАНОВ ИВАН ИВАНОВИЧ 17.05.1960 М  Б\r\n"
      "№ %4 %3 Дата 06.03.2024 10:01:02\r\n"
      "№ %5 %3 Дата 07.03.2024 10:01:02\r\n"
      "Изменение у исследований с номерами %4 %5  идентификатора пациента c %3 на %1\r\n"
      " Удаление пациента c номером %3\r\n"
      "%6 ИВАНОВ ИВАН ИВАНОВИЧ 17.05.1960 М  \r\n"
      "Изменение у исследований с номерами  идентификатора пациента c %6 на %1\r\n"
      " Удаление пациента c номером %6\r\n"
      "\r\n\r\n"
      "Совпадение № 2\r\n"
      "%7 О'НИЛ АННА  17.05.1960 Ж  \r\n"
      "%8 О'НИЛ АННА  17.05.1960 Ж  \r\n"
      "Изменение у исследований с номерами  идентификатора пациента c %8 на %7\r\n"
      " Удаление пациента c номером %8\r\n"
      "\r\n\r\n")
      .arg(p1).arg(s1).arg(p3).arg(s3a).arg(s3b).arg(p6).arg(p2).arg(p7);
  // The report is compared byte for byte in Windows-1251, so blanks, CR LF and the hour without a
  // leading zero all count.
  EXPECT_EQ(readFile(program.path() / "PatientUnited.txt"), cp::utf8ToCp1251(expected.toStdString()));
}

TEST_F(ConverterOperationRunTest, IdenticalPatientsOfAnEmptyDatabaseGiveAnEmptyReport) {
  setup.reportFolder = program.path();
  TempDir none;
  EXPECT_EQ(run(15, "", str(none.path())).end, RunEnd::Stopped);
  EXPECT_EQ(ui.texts(), QStringList{"Укажите путь к корректируемой базе!"});
  // A run that stops early must not leave a report behind.
  EXPECT_FALSE(fs::exists(program.path() / "PatientUnited.txt"));
  TemplateCopy a;
  a.close();
  writeFile(program.path() / "PatientUnited.txt", "older");
  EXPECT_EQ(run(15, "", folderOf(a)).end, RunEnd::Done);
  // With no patients the older report is replaced by an empty one, whereas an empty dictionary
  // leaves its older file alone.
  EXPECT_EQ(readFile(program.path() / "PatientUnited.txt"), "");
}

// ---------------------------------------------------------------- city archive

class SendingCopyTest : public ConverterOperationRunTest {
 protected:
  SendingCopyTest() {
    fs::create_directories(program.path() / "dtafb");
    setup.dataFolder = str(program.path() / "dtafb");
    // The target of operation 18 comes from Address in ecg.ini in the data folder, not from the
    // operation's input. Tests redirect it by rewriting this file.
    writeFile(program.path() / "dtafb" / "ecg.ini", "[Common]\r\nAddress=" + archive.folder().string() + "\r\n");
    // Must come before the addSent calls, which store this key in each study.
    area = execProc(src.db(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    const int p = addPatient(src.db(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17));
    const int q = addPatient(src.db(), "ПЕТРОВ", "ПЁТР", "ПЕТРОВИЧ", 1, QDate(1950, 1, 1));
    // Studies of 5, 6 and 7 March, all with sending 5. The middle one belongs to the second
    // patient, so the third has to find a patient that was added two studies earlier.
    for (int i = 0; i < 3; ++i) studies.push_back(addSent(i == 1 ? q : p, QDateTime(QDate(2024, 3, 5 + i), QTime(9, 0)), 5));
    // Sending 0 is left out of studies: it must appear in the list of sendings but not in a copy
    // of sending 5.
    addSent(p, QDateTime(QDate(2024, 2, 1), QTime(9, 0)), 0);
    // The tests read and update this row, so it has to exist before the first copy.
    test::run(src.db(), "INSERT INTO LastRecord (LastID) VALUES (0)");
    execProc(archive.db(), "INSAREA", {{"NAME", "УЧАСТОК 1"}});
    src.close();
    archive.close();
  }
  int addSent(int patient, const QDateTime& t, int sending) {
    const int s = addStudy(src.db(), patient, t, {{"AREA_ID", area}, {"ZAKL", QByteArray(20, 'z')}});
    test::run(src.db(), "UPDATE study SET sendingn = :n WHERE id = :s", {{"n", sending}, {"s", s}});
    addEcg(src.db(), s, 0, {{"ECGDATA", QByteArray(30000, static_cast<char>(s))}});
    return s;
  }
  converter::RunResult copy(std::optional<int> sending) {
    converter::OperationInput input;
    input.folders.from = str(src.folder());
    input.sending = sending;
    return run(18, input);
  }
  // Reads the mark through a connection of its own and closes it, so it must not be called while a
  // test holds src open. archiveCount does the same with the archive.
  int lastRecord() {
    src.reopen();
    const int v = scalar(src.db(), "SELECT LastID FROM LastRecord").toInt();
    src.close();
    return v;
  }
  int archiveCount(db::SqlText sql) {
    archive.reopen();
    const int v = count(archive.db(), sql);
    archive.close();
    return v;
  }

  TemplateCopy src, archive;
  int area = 0;
  std::vector<int> studies;
};

TEST_F(SendingCopyTest, TheSendingsAreListedInOrder) {
  QList<int> numbers;
  ASSERT_TRUE(converter::sendingNumbers(str(src.folder()), setup, &numbers, ui));
  // Three studies share sending 5 and it is listed once.
  EXPECT_EQ(numbers, (QList<int>{0, 5}));
  TempDir none;
  EXPECT_FALSE(converter::sendingNumbers(str(none.path()), setup, &numbers, ui));
  // A failed call empties the list, which still held 0 and 5 from the call before.
  EXPECT_TRUE(numbers.isEmpty());
  // These calls bypass run(), so messages are not cleared in between; a single text shows that the
  // successful call said nothing.
  EXPECT_EQ(ui.texts(), QStringList{"База данных в указанном каталоге не существует"});
}

TEST_F(SendingCopyTest, ASecondCopyAsksAndReplaceAllOrAbortDecide) {
  ASSERT_EQ(copy(5).end, RunEnd::Done) << ui.texts().join('|').toStdString();
  EXPECT_EQ(ui.asked, 0);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM pacient"), 2);  // the first study adds Иванов, the third finds him
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM statistic"), 3);
  // The second study's patient has another birth year, and the third shares both years with the
  // first, so examdate is what narrows this to one row.
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM statistic WHERE examdate = 45356 AND yearof = 2024 AND birthyear = 1960"), 1);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study s JOIN area a ON a.id = s.area_id WHERE a.name = 'УЧАСТОК 7'"), 3);
  EXPECT_EQ(lastRecord(), studies[2]);

  // "Заменить все" at the first: the others are replaced without asking.
  ui.answers = {copying::ConflictAnswer::ReplaceAll};
  ASSERT_EQ(copy(5).end, RunEnd::Done);
  // The answer given at the first conflict covers the other two. The unchanged counts below show
  // that studies and statistics were replaced, not added again.
  EXPECT_EQ(ui.asked, 1);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM statistic"), 3);

  // "Пропустить" at the first, "Прервать" at the second: the run stops there.
  src.reopen();
  // The earlier copies left the last study's id here. Starting from 0 shows how far the stopped
  // run itself moves the mark.
  test::run(src.db(), "UPDATE LastRecord SET LastID = 0");
  src.close();
  ui.answers = {copying::ConflictAnswer::Skip, copying::ConflictAnswer::Abort};
  EXPECT_EQ(copy(5).end, RunEnd::Stopped);
  // The third study is not reached: a further conflict would have been answered Skip and counted
  // as a third question.
  EXPECT_EQ(ui.asked, 2);
  // A skipped study moves the mark and the aborted one does not, so it stands at the first.
  EXPECT_EQ(lastRecord(), studies[0]);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study"), 3);
}

TEST_F(SendingCopyTest, NoSendingOrNoArchiveStopsBeforeAnyStudy) {
  EXPECT_EQ(copy(std::nullopt).end, RunEnd::Stopped);
  EXPECT_EQ(ui.texts().size(), 1);
  writeFile(program.path() / "dtafb" / "ecg.ini", "[Common]\r\nAddress=\r\n");
  EXPECT_EQ(copy(5).end, RunEnd::Stopped);
  // An empty address is reported as a missing database, while a folder without one, below, is
  // reported as no connection.
  EXPECT_EQ(ui.texts(), QStringList{"База данных в указанном каталоге не существует"});
  TempDir none;
  writeFile(program.path() / "dtafb" / "ecg.ini", "[Common]\r\nAddress=" + none.path().string() + "\r\n");
  EXPECT_EQ(copy(5).end, RunEnd::Stopped);
  EXPECT_EQ(ui.texts(), QStringList{"нет соединения"});
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study"), 0);
  // A sending without studies writes nothing and is done.
  writeFile(program.path() / "dtafb" / "ecg.ini", "[Common]\r\nAddress=" + archive.folder().string() + "\r\n");
  EXPECT_EQ(copy(9).end, RunEnd::Done);
  EXPECT_EQ(archiveCount("SELECT COUNT(*) FROM study"), 0);
  // The mark stays at its start value when there is no study to copy.
  EXPECT_EQ(lastRecord(), 0);
}

}  // namespace
}  // namespace talvesk::test
