/*
 * Runs the archive's controller against test databases and checks what the user would meet: the
 * lists, searches, pick lists, findings menu, opening and editing of studies, and the choice of a
 * study for comparison. The fixture's katalog() opens the connections and builds the controller on
 * its first call, so a test puts its settings in place before that. Controller, loader and test
 * then work on the same state, current record and study numbers, and the tests read results from
 * there as well as from the list model. Messages and mode changes are collected instead of shown.
 * The last tests take the connections and the port probe on their own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <functional>

#include "ArchiveFixture.h"
#include "archive/KatalogController.h"
#include "archive/PatientForm.h"
#include "database/store/PatientStore.h"

namespace talvesk::archive {
namespace {

// QCoreApplication keeps references to argc and argv for its whole life, so these have to outlive
// it and cannot be locals of the code that creates it.
int argc = 1;
char appName[] = "test_archive";
char* argv[] = {appName, nullptr};

// A knowledge base of a few answers: part 1 has answer 3 and group 2 (12, 14,
// 15); answer 20 has kind 2; group 5 has members in parts 1 and 6; 41 is
// "Норма" in part 6.
class FixtureKnowledge : public IFindingsKnowledge {
 public:
  // Positions count from 1, and 0 marks a position outside the list. Codes 14 and 15 come after
  // those of group 5, yet the menu test expects a single entry for group 2, in the place where 12
  // first brings it up.
  int orderCode(int position) const override {
    static const int order[] = {3, 12, 20, 41, 50, 51, 14, 15};
    return position >= 1 && position <= 8 ? order[position - 1] : 0;
  }
  // The values are text, short form, kind, part and group, with group 0 for an answer that stands
  // alone. Answer 12 has a short form, which the menu adds in brackets.
  Answer answer(int code) const override {
    switch (code) {
      case 3: return {"Синусовая тахикардия", "", 0, 1, 0};
      case 12: return {"Экстрасистолия", "ЭС", 0, 1, 2};
      case 14: return {"Бигеминия", "", 0, 1, 2};
      case 15: return {"Тригеминия", "", 0, 1, 2};
      case 20: return {"Служебный", "", 2, 1, 0};
      case 41: return {"Норма", "", 0, 6, 0};
      case 50: return {"Смешанный А", "", 0, 1, 5};
      case 51: return {"Смешанный Б", "", 0, 6, 5};
      default: return {};
    }
  }
  // The zeros after 15 are empty places, not answers: choosing the whole group must give exactly
  // the codes 12, 14 and 15.
  Group group(int number) const override {
    if (number == 2) return {"Экстрасистолы", {12, 14, 15, 0, 0, 0, 0, 0}};
    if (number == 5) return {"Смешанная группа", {50, 51}};
    return {};
  }
};

class KatalogTest : public ::testing::Test {
 protected:
  // The application object is created once and shared by the tests that run after it in the same
  // process, as Qt allows one at a time.
  KatalogTest() {
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    settings.DataPath = QString::fromStdString(w.base.folder().string());
  }
  db::Connection& c() { return w.c(); }
  // Builds the connections and the controller on first use and returns the same controller
  // afterwards. A change of Address, CONNECTION or ViewArchive has to come before the first call,
  // because the databases are opened here.
  KatalogController& katalog() {
    if (!controller) {
      // The probe reports every port as closed, so a city archive used through this fixture has to
      // be given as a folder.
      connections = std::make_unique<ArchiveConnections>(settings, [this](const QString& m) { messages << m; },
                                                         [](const QString&, quint16) { return false; });
      QString error;
      // ASSERT_TRUE returns without a value and does not compile in a function that returns a
      // reference. A failure here is recorded and the test runs on.
      EXPECT_TRUE(connections->openWork(&error)) << error.toStdString();
      // This follows openWork because the copy target can fall back to the work database, which
      // must be open by then.
      connections->openCopyTarget();
      KatalogContext k{*connections, w.state, numbers, w.current, comparison, ecg, loader,
                       [this](const QString& m) { messages << m; }, [this](int m) { mode = m; }, [] {}};
      // The year is fixed so that what the controller derives from it does not depend on the day
      // of the run.
      k.currentYear = [] { return 2024; };
      controller = std::make_unique<KatalogController>(k, &kb);
    }
    return *controller;
  }
  // Adds a patient together with the study and returns the study's id. The card is the first three
  // letters of the surname, so ПЕТРОВ gets ПЕТ, and the birth date is the same for all, which the
  // searches by card and birth year rely on.
  int study(const QString& fam, QDateTime when, const test::Values& more = {}, const QString& name = "ИВАН",
            int gender = 1) {
    const int p = test::addPatient(c(), fam, name, "ИВАНОВИЧ", gender, QDate(1960, 5, 17), {{"CARD", fam.left(3)}});
    return test::addStudy(c(), p, when, more);
  }
  // Ids come in the order shown and repeats are kept, so a comparison with this list also checks
  // sorting and duplicates.
  std::vector<int> listed() {
    std::vector<int> ids;
    for (int r = 0; r < katalog().model().rowCount(); ++r) ids.push_back(katalog().model().studyIdAt(r));
    return ids;
  }
  // Replaces the filter alone. CardFilter, OnlyConsult, Talvesk3Only and the chosen findings lie
  // beside it in the conditions and stay in force, so a test must reset them itself.
  std::vector<int> search(const TFilter& f) {
    katalog().conditions().filter = f;
    EXPECT_TRUE(katalog().search());
    return listed();
  }

  // Members are initialised from top to bottom, and loader is built from w, so w has to stay above
  // it.
  test::ArchiveDb w;
  ConnectionSettings settings;
  FixtureKnowledge kb;
  store::StudyNumbers numbers;
  TPacientInfo comparison;
  TW12ECGObj ecg;
  StudyLoader loader{w.state, w.current, w.data.path()};
  std::unique_ptr<ArchiveConnections> connections;
  // Declared after the connections it is built on, and therefore destroyed before them.
  std::unique_ptr<KatalogController> controller;
  QStringList messages;
  // -1 means that no change of mode was asked for. Opening a study sets 7 and returning to the
  // menu sets 0.
  int mode = -1;
};

TEST_F(KatalogTest, TheListOfAllStudiesComesFromTheGeneratorAndReadsOnlyShownRows) {
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  EXPECT_EQ(katalog().model().rowCount(), 0);
  EXPECT_EQ(katalog().countLine(), QStringLiteral("Список пациентов. Найдено записей - 0   Локальная база"));
  EXPECT_EQ(w.state.StudyNum, 0);

  for (int i = 1; i <= 120; ++i) study(QStringLiteral("Ф%1").arg(i), QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(60 * i));
  // The two deleted studies leave gaps in the numbering. The plain list still has 120 rows, as its
  // length comes from the last number given out and not from the records present.
  test::run(c(), "DELETE FROM study WHERE id IN (5, 6)");
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  auto& m = katalog().model();
  EXPECT_EQ(m.rowCount(), 120);
  EXPECT_EQ(w.state.StudyNum, 120);
  EXPECT_EQ(numbers.CurrentStudyID, 120);
  // In the plain list the number is the row index plus 1, so row 4 is the deleted study 5: it
  // keeps its number and shows an empty name.
  EXPECT_EQ(m.data(m.index(4, 0), Qt::DisplayRole).toInt(), 5);
  EXPECT_EQ(m.data(m.index(4, 1), Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(m.data(m.index(6, 1), Qt::DisplayRole).toString(), QStringLiteral("Ф7 ИВАН ИВАНОВИЧ"));
  EXPECT_EQ(m.data(m.index(6, 2), Qt::DisplayRole).toString(), QStringLiteral("01.01.2024"));
  EXPECT_EQ(m.data(m.index(6, 4), Qt::DisplayRole).toString(), QStringLiteral("М"));
  EXPECT_EQ(m.data(m.index(6, 5), Qt::DisplayRole).toString(), QStringLiteral("-"));
  EXPECT_EQ(m.queriesRun(), 1);  // the first block holds rows 1..64
  // Row 119 is number 120, beyond the first block of 64, and costs one further query. Reading
  // several cells of row 6 before cost one query in all.
  m.data(m.index(119, 1), Qt::DisplayRole);
  EXPECT_EQ(m.queriesRun(), 2);
  // Rows not ready: only numbers, no reading.
  m.setRowsReady(false);
  EXPECT_FALSE(m.data(m.index(70, 1), Qt::DisplayRole).isValid());
  EXPECT_EQ(m.queriesRun(), 2);

  // Now the rows come from existing records, 120 - 2 = 118, so a row index no longer gives the
  // study number.
  katalog().hideEmptyRecords = true;
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  EXPECT_EQ(m.rowCount(), 118);
  katalog().columnClicked(1);  // no effect in mode 0
  EXPECT_EQ(katalog().model().studyIdAt(0), 1);
}

// After a close of the work place or a save of patient data the list is
// built again and stays on the study the user came from; the last row only
// when there is none or the list no longer holds it.
TEST_F(KatalogTest, ARebuildStaysOnTheStudyTheUserCameFrom) {
  for (int i = 1; i <= 9; ++i) study(QStringLiteral("Ф%1").arg(i), QDateTime(QDate(2024, 1, 1), QTime(8, i)));
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  EXPECT_EQ(w.state.StudyNum, 9);  // no study yet: the last one
  katalog().setStudyNumber(4);
  // The rebuilds run one after another on the same controller, so a later case also starts from
  // what the earlier one left behind.
  struct Case {
    const char* name;
    std::function<bool()> rebuild;
  } const cases[] = {
      {"the list of all studies", [this] { return katalog().RefreshStudyList(0); }},
      {"a patient's data saved", [this] { return katalog().refreshUnderConditions(); }},
      {"the comparison choice left", [this] { return katalog().SetDynamicsSelectMode(false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.rebuild());
    EXPECT_EQ(w.state.StudyNum, 4);
    // PacientNum holds the number of the study, not the patient's id; the comparison tests below
    // set it from a study id too.
    EXPECT_EQ(w.current.PacientNum, 4u);
  }
  // The patient data dialog's whole road: the edited study is loaded again.
  ASSERT_TRUE(katalog().prepareStudyEdit());
  ASSERT_TRUE(katalog().refreshUnderConditions());
  // Called after the rebuild, which has to keep number 4 for the right study to end up in the
  // record.
  ASSERT_TRUE(katalog().studyEdited());
  EXPECT_EQ(w.state.StudyNum, 4);
  EXPECT_EQ(w.current.FIO(), "Ф4 ИВАН ИВАНОВИЧ");
  // The program hands in no study (its record was cleared): the archive keeps its own.
  katalog().setStudyInWork(0);
  EXPECT_EQ(w.state.StudyNum, 4);
  katalog().setStudyInWork(6);
  EXPECT_EQ(w.state.StudyNum, 6);
  // A number the list does not hold: the last row.
  katalog().setStudyNumber(500);
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  EXPECT_EQ(w.state.StudyNum, 9);
  // This setting builds the rows in another way, so the kept number is checked for that list as
  // well.
  katalog().hideEmptyRecords = true;
  katalog().setStudyNumber(3);
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  EXPECT_EQ(w.state.StudyNum, 3);
}

TEST_F(KatalogTest, SearchConditionsSelectTheirStudies) {
  const int doctor = test::execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", "ВРАЧ"}});
  // The four times lie on the edges of days: the first and the last second of 1 March, the first
  // of 2 March and the last minute of 29 February. A date condition that is off by one at either
  // end changes the result.
  const int a = study("СИДОРОВ", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), {{"DOCTOR_ID", doctor}});
  const int b = study("СИДОРОВ", QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)), {}, "ПАВЕЛ");
  const int c1 = study("СИДОРЕНКО", QDateTime(QDate(2024, 3, 2), QTime(0, 0)), {{"CONSULTING", 1}}, "ИРИНА", 0);
  const int d = study("ПЕТРОВ", QDateTime(QDate(2024, 2, 29), QTime(23, 59)), {}, "ИВАН");

  TFilter f;
  // The dates take effect through these switches; the later searches leave them at their defaults.
  f.StartOn = f.EndOn = 1;
  f.StartDate = f.EndDate = QDate(2024, 3, 1);
  EXPECT_EQ(search(f), (std::vector<int>{a, b}));  // the whole first of March
  f = {};
  // Letter case does not matter, and the text after the surname is matched against the start of
  // the first name: ИВАН fits "и", ПАВЕЛ does not. The patronymic starts with И in all four
  // studies and must not count.
  f.Name = "сидоров и";
  EXPECT_EQ(search(f), (std::vector<int>{a}));
  f.Name = "СИДОР";
  EXPECT_EQ(search(f), (std::vector<int>{a, b, c1}));
  katalog().columnClicked(1);  // by name: СИДОРЕНКО first
  EXPECT_EQ(listed(), (std::vector<int>{c1, a, b}));
  // Goes back to the order by number, so the sorting by name does not carry over into the searches
  // that follow.
  katalog().columnClicked(0);
  f = {};
  // 0 is a real value here, the one ИРИНА was added with, so it must not be read as "no
  // condition".
  f.Gender = 0;
  EXPECT_EQ(search(f), (std::vector<int>{c1}));
  f = {};
  f.DoctorId = doctor;
  EXPECT_EQ(search(f), (std::vector<int>{a}));
  f.DoctorId = -2;  // a typed name that is no list entry
  EXPECT_TRUE(search(f).empty());
  f = {};
  f.BirthYear = 1960;
  EXPECT_EQ(search(f).size(), 4u);
  f.BirthYear = 1961;
  EXPECT_TRUE(search(f).empty());
  f = {};
  // This condition is not part of TFilter, so a fresh filter does not reset it and it is cleared
  // by hand below.
  katalog().conditions().CardFilter = "ПЕТ";
  EXPECT_EQ(search(f), (std::vector<int>{d}));
  katalog().conditions().CardFilter.clear();
  katalog().conditions().OnlyConsult = true;
  f.Name = "СИДОР";
  EXPECT_EQ(search(f), (std::vector<int>{c1}));
  katalog().conditions().OnlyConsult = false;
  // Text that looks like SQL is only a value.
  f.Name = "X' OR '1'='1";
  EXPECT_TRUE(search(f).empty());
  EXPECT_EQ(katalog().countLine(), QStringLiteral("Список пациентов. Найдено записей - 0   Локальная база"));
}

TEST_F(KatalogTest, PickListsAndTheirConditions) {
  // ПЕТРОВА is entered before АБРАМОВ, so a list in order of entry would fail the check for order
  // by name.
  const int petrova = test::execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", "ПЕТРОВА"}});
  const int abramov = test::execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", "АБРАМОВ"}});
  const int area = test::execProc(c(), "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 3"}});
  const int otdel = test::execProc(c(), "GET_OTDEL_ID", {{"IN_NAME", "КАРДИОЛОГИЯ"}});
  const int a = study("АНДРЕЕВ", QDateTime(QDate(2024, 3, 1), QTime(9, 0)),
                      {{"DOCTOR_ID", petrova}, {"AREA_ID", area}, {"OTDEL_ID", otdel}});
  const int b = study("БОРИСОВ", QDateTime(QDate(2024, 3, 2), QTime(9, 0)), {{"DOCTOR_ID", abramov}});
  // Reference 0 is the empty row, which the entry "-" stands for; choosing "-" finds this study.
  const int none = study("ВЛАСОВ", QDateTime(QDate(2024, 3, 3), QTime(9, 0)), {{"DOCTOR_ID", 0}, {"AREA_ID", 0}});
  ASSERT_TRUE(katalog().LoadFilterLists());
  EXPECT_EQ(katalog().listMode(), 0);
  EXPECT_EQ(katalog().model().rowCount(), 3);
  using P = KatalogController::PickList;
  auto names = [this](P list) {
    QStringList n;
    for (const auto& e : katalog().pickList(list)) n << QStringLiteral("%1 %2").arg(e.id).arg(e.name);
    return n;
  };
  // "-" first, then the rows by name; the empty reference row 0 is never listed twice.
  EXPECT_EQ(names(P::Doctor), (QStringList{"0 -", QStringLiteral("%1 АБРАМОВ").arg(abramov),
                                           QStringLiteral("%1 ПЕТРОВА").arg(petrova)}));
  EXPECT_EQ(names(P::Area), (QStringList{"0 -", QStringLiteral("%1 УЧАСТОК 3").arg(area)}));
  EXPECT_EQ(names(P::Otdel), (QStringList{"0 -", QStringLiteral("%1 КАРДИОЛОГИЯ").arg(otdel)}));

  // index is the chosen entry and shown the text in the box at that moment; id is the value
  // expected in the filter and rows the studies a search must then find.
  struct Case {
    const char* name;
    P list;
    int index;
    const char* shown;
    int id;
    std::vector<int> rows;
  };
  // The text decides over the index. "ПЕТРОВ" with entry 2 still chosen is not ПЕТРОВА and gives
  // -2, which matches no study. An emptied text gives -1, no condition at all, while 0 asks for
  // studies without a doctor.
  const Case cases[] = {
      {"a doctor chosen", P::Doctor, 2, "ПЕТРОВА", petrova, {a}},
      {"the entry -", P::Doctor, 0, "-", 0, {none}},
      {"a name that is no entry", P::Doctor, 2, "ПЕТРОВ", -2, {}},
      {"text typed with no entry chosen", P::Doctor, -1, "ИВАНОВ", -2, {}},
      {"text emptied", P::Doctor, 2, "", -1, {a, b, none}},
      {"an area chosen", P::Area, 1, "УЧАСТОК 3", area, {a}},
      {"a department chosen", P::Otdel, 1, "КАРДИОЛОГИЯ", otdel, {a}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Without this reset the doctor set by an earlier case would go on narrowing the area and
    // department cases.
    katalog().conditions().filter = {};
    katalog().pickListChanged(k.list, k.index, QString::fromUtf8(k.shown));
    const TFilter& f = katalog().conditions().filter;
    EXPECT_EQ(k.list == P::Doctor ? f.DoctorId : k.list == P::Area ? f.AreaId : f.OtdelId, k.id);
    ASSERT_TRUE(katalog().search());
    EXPECT_EQ(listed(), k.rows);
  }
}

TEST_F(KatalogTest, Talvesk3ListsAStudyOncePerSixLeadRow) {
  const int s = study("ОРЛОВ", QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
  study("ОРЛОВА", QDateTime(QDate(2024, 3, 5), QTime(9, 5)));
  // Two of the three rows carry 14, and the study is listed twice. The row with 0 adds nothing,
  // and the second study, which has no rows, is left out. Code that reads this list cannot take
  // its ids as unique.
  test::addEcg(c(), s, 14);
  test::addEcg(c(), s, 14);
  test::addEcg(c(), s, 0);
  katalog().conditions().Talvesk3Only = true;
  EXPECT_EQ(search({}), (std::vector<int>{s, s}));
}

TEST_F(KatalogTest, FindingsMenuAndItsConditionRows) {
  const FindingsMenu& menu = katalog().findingsMenu();
  // "все" and six parts, so the index of an entry is the number of its part.
  ASSERT_EQ(menu.top.size(), 7u);
  EXPECT_EQ(menu.top[0].caption, QStringLiteral("все"));
  const FindingsMenuEntry& rhythm = menu.top[1];
  EXPECT_EQ(rhythm.caption, QStringLiteral("Нарушения ритма"));
  QStringList captions;
  for (const auto& e : rhythm.children) captions << e.caption;
  // The kind-2 answer is not offered; the mixed group sits under part 1 only.
  EXPECT_EQ(captions, (QStringList{"<все>", "Синусовая тахикардия", "Экстрасистолы", "Смешанная группа"}));
  const FindingsMenuEntry& group = rhythm.children[2];
  // "<все>" comes first, then the three members of the group.
  ASSERT_EQ(group.children.size(), 4u);
  EXPECT_EQ(group.children[1].caption, QStringLiteral("Экстрасистолия (ЭС)"));
  QStringList other;
  for (const auto& e : menu.top[6].children) other << e.caption;
  // The knowledge base offers "Норма" once, as answer 41. The entry at index 2 is stricter: it
  // finds a study whose single finding is 41 and leaves out one that has 3 as well.
  EXPECT_EQ(other, (QStringList{"<все>", "Норма", "Норма", "Отказ"}));

  // Fills Z1 to Z10 in full and sets the unused ones to 0. An empty list gives ten zeros, which
  // the search for "Отказ" below has to find.
  auto zakl = [](std::initializer_list<int> z) {
    test::Values v;
    int k = 1;
    for (int code : z) v[QStringLiteral("Z%1").arg(k++)] = code;
    for (; k <= 10; ++k) v[QStringLiteral("Z%1").arg(k)] = 0;
    return v;
  };
  const int withGroup = study("А", QDateTime(QDate(2024, 3, 5), QTime(9, 0)), zakl({3, 14}));
  const int norm = study("Б", QDateTime(QDate(2024, 3, 5), QTime(9, 1)), zakl({41}));
  const int normPlus = study("В", QDateTime(QDate(2024, 3, 5), QTime(9, 2)), zakl({41, 3}));
  const int refused = study("Г", QDateTime(QDate(2024, 3, 5), QTime(9, 3)), zakl({}));

  // For a "<все>" entry the label shows the caption of its parent, passed as the second argument,
  // and the codes are those of all members. The first study is found through its 14.
  katalog().findingsClicked(group.children[0], group.caption);
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Экстрасистолы"));
  EXPECT_EQ(katalog().conditions().findings.ResultFilterCodes, (std::vector<int>{12, 14, 15}));
  EXPECT_EQ(katalog().conditions().findings.ResultFilterGroup, 15);
  EXPECT_EQ(katalog().Cat().Codes().count(), 3u);
  EXPECT_EQ(search({}), (std::vector<int>{withGroup}));

  katalog().findingsClicked(rhythm.children[1], rhythm.caption);
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Синусовая тахикардия"));
  EXPECT_EQ(search({}), (std::vector<int>{withGroup, normPlus}));

  katalog().findingsClicked(rhythm.children[0], rhythm.caption);
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Нарушения ритма"));
  // Answer 51 belongs to part 6 but comes in with its group, which sits under part 1. Answer 20
  // stays out, as it is not offered in the menu.
  EXPECT_EQ(katalog().conditions().findings.ResultFilterCodes, (std::vector<int>{3, 12, 14, 15, 50, 51}));

  katalog().findingsClicked(menu.top[6].children[2], menu.top[6].caption);
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Норма"));
  EXPECT_EQ(search({}), (std::vector<int>{norm}));
  ASSERT_TRUE(katalog().showAtLeast(1));
  EXPECT_EQ(listed(), (std::vector<int>{norm}));

  katalog().findingsClicked(menu.top[6].children[3], menu.top[6].caption);
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Отказ"));
  EXPECT_EQ(search({}), (std::vector<int>{refused}));

  // Clears the findings, puts the label back to "Все" and returns to the list of all studies, mode
  // 0.
  ASSERT_TRUE(katalog().clearAll());
  EXPECT_EQ(katalog().findingsLabel(), QStringLiteral("Все"));
  EXPECT_TRUE(katalog().conditions().findings.ResultFilterCodes.empty());
  EXPECT_EQ(katalog().listMode(), 0);
}

TEST_F(KatalogTest, OpeningAStudy) {
  // This study exists but has no ECG row, and opening it must give the same message as number 999,
  // which does not exist.
  const int empty = study("ПУСТОВ", QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
  const int good = study("ПОЛНОВ", QDateTime(QDate(2024, 3, 5), QTime(9, 5)));
  test::addEcgRow(c(), good, 0, 12, 10, 250);
  const int damaged = study("БИТОВ", QDateTime(QDate(2024, 3, 5), QTime(9, 10)));
  // 100 bytes of 1 take the place of the recording, so the row is found but its data cannot be
  // read.
  test::addEcgRow(c(), damaged, 0, 12, 10, 250, {{"ECGDATA", QByteArray(100, '\x01')}});
  // Counted before the failed openings and compared after them: a refused study must not lose or
  // gain ECG rows.
  const int before = test::count(c(), "SELECT COUNT(*) FROM ecg");

  using R = KatalogController::OpenResult;
  EXPECT_EQ(katalog().openStudy(empty), R::Failed);
  // takeLast also removes the message, so the next check cannot pass on an old one.
  EXPECT_EQ(messages.takeLast(), QStringLiteral("Указанного исследования не существует!"));
  EXPECT_EQ(katalog().openStudy(999), R::Failed);
  EXPECT_EQ(messages.takeLast(), QStringLiteral("Указанного исследования не существует!"));
  EXPECT_EQ(katalog().openStudy(0), R::Failed);
  EXPECT_EQ(messages.takeLast(), QStringLiteral("Номер пациента должен быть от 1 "));
  EXPECT_EQ(katalog().openStudy(damaged), R::Failed);
  EXPECT_TRUE(messages.takeLast().contains(QStringLiteral("повреждена")));
  EXPECT_EQ(mode, -1);  // the archive stays open
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM ecg"), before);

  EXPECT_EQ(katalog().openStudy(good), R::OpenedInWorkPlace);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(w.current.FIO(), "ПОЛНОВ ИВАН ИВАНОВИЧ");
  EXPECT_EQ(numbers.CurrentStudyID, good);
  EXPECT_EQ(katalog().cancel(), KatalogController::CancelResult::ToMenu);
  EXPECT_EQ(mode, 0);
}

// "Доп. операции -> Изменить данные исследования -> OK": the study loaded
// into the record brings its own referring doctor (the protocol's
// "направил:"), and the dialog's data stored back leave each study's doctor as
// it was, whichever study was loaded before.
TEST_F(KatalogTest, EditingAStudysDataKeepsItsOwnReferringDoctor) {
  const QString smirnov = QStringLiteral("СМИРНОВ С.С."), orlova = QStringLiteral("ОРЛОВА О.О.");
  const int smirnovId = test::execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", smirnov}});
  const int orlovaId = test::execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", orlova}});
  const QDateTime t(QDate(2024, 3, 5), QTime(9, 0));
  struct Study {
    int id;
    QString doctor;
  } const studies[] = {
      {study("ПЕРВОВ", t, {{"DOCTOR_ID", smirnovId}}), smirnov},
      {study("ВТОРОВ", t.addSecs(300), {{"DOCTOR_ID", orlovaId}}), orlova},
      {study("ТРЕТЬЕВ", t.addSecs(600)), QString()},  // sent by no doctor
  };
  // Reads the doctor straight from the database, past the record in memory. A study without a
  // doctor gives an empty string, the same value the table above holds for it.
  auto doctorOf = [this](int id) {
    return test::scalar(c(), "SELECT COALESCE(d.name, '') FROM study s LEFT JOIN doctor d ON d.id = s.doctor_id "
                             "WHERE s.id = :id",
                        {{"id", id}})
        .toString();
  };
  StoreOptions o;
  // The date and year are fixed, so storing does not depend on the clock.
  o.inputFromEdits = true;
  o.now = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
  o.currentYear = 2024;
  // The second round loads ПЕРВОВ right after the study without a doctor and reads back what the
  // first round stored. A doctor left in the record from the study before would show up in either
  // round.
  for (int round = 0; round < 2; ++round)
    for (const Study& s : studies) {
      SCOPED_TRACE(s.id);
      katalog().setStudyNumber(s.id);
      ASSERT_TRUE(katalog().prepareStudyEdit());
      EXPECT_EQ(QString::fromStdString(w.current.Doctor()), s.doctor);
      // The dialog shows the record and stores what it shows on OK.
      QString error;
      // Two steps store the data: storePacient brings the dialog's values into the record, then
      // UpdateInfo writes the record to the study. A wrong doctor in the record would thus reach
      // the database.
      ASSERT_TRUE(storePacient(showPacient(w.current, false, false), w.current, c(), o, &error)) << error.toStdString();
      ASSERT_TRUE(store::UpdateInfo(c(), w.current, s.id, test::testSettings(), &error)) << error.toStdString();
      EXPECT_EQ(doctorOf(s.id), s.doctor);
    }
}

TEST_F(KatalogTest, TheComparisonChooserOffersEarlierStudiesOnly) {
  const int p = test::addPatient(c(), "ДИНАМОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1950, 2, 3));
  const QDateTime t0(QDate(2024, 3, 5), QTime(10, 0));
  const int current = test::addStudy(c(), p, t0);
  // This study has the same time as the one in work and so is not earlier; both the chooser and
  // the search for the previous study must pass it over.
  const int sameTime = test::addStudy(c(), p, t0);
  const int refused = test::addStudy(c(), p, t0.addDays(-10), {{"COMMENT", "ОТКАЗ"}});
  const int older = test::addStudy(c(), p, t0.addDays(-30));
  const int oldest = test::addStudy(c(), p, t0.addDays(-60));
  // All five get a recording, so a study absent from the chooser was left out for its time or its
  // comment, not for lack of an ECG.
  for (int s : {current, sameTime, refused, older, oldest}) test::addEcgRow(c(), s, 0, 12, 10, 250);
  ASSERT_TRUE(katalog().RefreshStudyList(0));
  w.current.PacientNum = current;
  numbers.CurrentStudyID = current;
  ASSERT_TRUE(loader.LoadStudy(c(), w.current, current, ecg, nullptr));

  ASSERT_TRUE(katalog().SetDynamicsSelectMode(true));
  // The latest comes first. The refused study, ten days back, is not offered because of its
  // comment.
  EXPECT_EQ(listed(), (std::vector<int>{older, oldest}));
  // In this mode opening fills the comparison record and leaves the study in work alone.
  EXPECT_EQ(katalog().openStudy(older), KatalogController::OpenResult::ChosenForComparison);
  EXPECT_EQ(comparison.PacientNum, static_cast<std::uint32_t>(older));
  EXPECT_EQ(numbers.CurrentStudyID, current);  // the study in work stays the current one
  ASSERT_TRUE(katalog().SetDynamicsSelectMode(true));
  EXPECT_EQ(listed(), (std::vector<int>{oldest}));  // the chosen one is not offered again
  ASSERT_TRUE(katalog().SetDynamicsSelectMode(false));

  comparison.PacientNum = 0;
  w.current.PacientNum = current;
  ASSERT_TRUE(katalog().LoadPreviousStudy());
  // The refused study is accepted here although the chooser hides it: this search takes the
  // nearest earlier time, 10 days back, and not 30.
  EXPECT_EQ(katalog().PrevStudyID(), refused);  // strictly earlier; the same time is skipped
  EXPECT_EQ(comparison.FIO(), "ДИНАМОВ ИВАН ИВАНОВИЧ");

  w.current.PacientNum = oldest;  // no earlier study
  // 77 is an arbitrary mark that shows the comparison record is left as it was when nothing is
  // found.
  comparison.PacientNum = 77;
  EXPECT_FALSE(katalog().LoadPreviousStudy());
  EXPECT_EQ(comparison.PacientNum, 77u);
}

// The one-patient list with the box "Сервер": the patient's local studies,
// then the measurements kept at the centre, last first, with no number; a
// number of 0 with such a row selected loads it from the centre and opens the
// study it became.
TEST_F(KatalogTest, OnePatientListShowsTheCentresStudiesAndOpensThemByLoading) {
  const int local = study("СЕРВЕРОВ", QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
  test::addEcgRow(c(), local, 0, 12, 10, 250);
  const int patient = test::scalar(c(), "SELECT pacient_id FROM study WHERE id = :id", {{"id", local}}).toInt();
  std::vector<int> asked;
  std::vector<std::string> loaded;
  int imported = 0;
  katalog();  // the connections
  // The hooks are the program's; the controller is made anew with them.
  KatalogContext ctx{*connections, w.state, numbers, w.current, comparison, ecg, loader,
                     [this](const QString& m) { messages << m; }, [this](int m) { mode = m; }, [] {}};
  // A name is read as day, month, year and time: 020224083000 becomes 2 February 2024, 8:30. "bad"
  // does not fit and is dropped, so one local study and two names make three rows.
  ctx.centreStudyNames = [&asked](int id) -> std::optional<std::vector<std::string>> {
    asked.push_back(id);
    return std::vector<std::string>{"010224080000", "020224083000", "bad"};
  };
  // Acts out the loading by adding a local study and returning its id, which the controller must
  // then open.
  ctx.loadCentreStudy = [&](const std::string& name) {
    loaded.push_back(name);
    imported = study("СЕРВЕРОВ", QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    test::addEcgRow(c(), imported, 0, 12, 10, 250);
    return imported;
  };
  // Replaces the fixture's controller, and the connections opened by the call above stay in use.
  controller = std::make_unique<KatalogController>(ctx, &kb);
  controller->conditions().ListPacientID = patient;
  controller->conditions().ServerSearch = true;
  ASSERT_TRUE(controller->RefreshStudyList(3));
  EXPECT_EQ(asked, std::vector<int>{patient});
  StudyListModel& m = controller->model();
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.studyIdAt(0), local);
  EXPECT_EQ(m.rowAt(1)->input, QDateTime(QDate(2024, 2, 2), QTime(8, 30)));
  EXPECT_EQ(m.rowAt(2)->input, QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
  EXPECT_EQ(m.rowAt(2)->comment, QStringLiteral("на сервере"));
  EXPECT_EQ(m.rowAt(2)->fam, QStringLiteral("СЕРВЕРОВ"));
  EXPECT_EQ(m.cellText(*m.rowAt(2), 0), QString());
  EXPECT_EQ(w.state.StudyNum, local) << "the current study stays a local one";

  using R = KatalogController::OpenResult;
  // The second argument is the selected row. Row 0 is a local study, so the number 0 is refused
  // and the centre is not asked for anything.
  EXPECT_EQ(controller->openStudy(0, 0), R::Failed) << "a local row needs its number";
  EXPECT_EQ(messages.takeLast(), QStringLiteral("Номер пациента должен быть от 1 "));
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(controller->openStudy(0, 2), R::OpenedInWorkPlace);
  // Row 2 holds the earlier measurement although its name came first in the answer, so the row
  // must keep its own name through the sorting.
  EXPECT_EQ(loaded, std::vector<std::string>{"010224080000"});
  EXPECT_EQ(numbers.CurrentStudyID, imported);
  EXPECT_EQ(mode, 7);

  // Without the box the list is the local one alone.
  controller->conditions().ServerSearch = false;
  // Emptied so that the check after the rebuild proves the centre was not asked again.
  asked.clear();
  ASSERT_TRUE(controller->RefreshStudyList(3));
  EXPECT_TRUE(asked.empty());
}

TEST_F(KatalogTest, TheCityArchiveAddsItsStudiesTheWorkDatabaseLacks) {
  test::TemplateCopy city;
  // Set before the first call of katalog(), which opens this folder as the copy target.
  settings.Address = QString::fromStdString(city.folder().string());
  settings.CONNECTION = 1;
  const QDateTime t0(QDate(2024, 3, 5), QTime(10, 0));
  const int p = test::addPatient(c(), "АРХИПОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1950, 2, 3));
  const int current = test::addStudy(c(), p, t0);
  // The lower-case comment counts as a refusal just as "ОТКАЗ" does in the test before.
  const int localOld = test::addStudy(c(), p, t0.addDays(-30), {{"COMMENT", "отказ"}});
  for (int s : {current, localOld}) test::addEcgRow(c(), s, 0, 12, 10, 250);
  // The patient is entered anew in the second database with the same name, sex and birth date; ids
  // there are given independently of the work database.
  const int ap = test::addPatient(city.db(), "АРХИПОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1950, 2, 3));
  const int doctor = test::execProc(city.db(), "GET_DOCTOR_ID", {{"IN_NAME", "ГОРОДСКОЙ"}});
  test::addStudy(city.db(), ap, t0);                                    // this study itself
  test::addStudy(city.db(), ap, t0.addDays(-30));                       // already local
  // The two studies above match local ones in time and must not be offered again. This one, 90
  // days back, exists in the city archive alone.
  const int onlyThere = test::addStudy(city.db(), ap, t0.addDays(-90), {{"DOCTOR_ID", doctor}, {"COMMENT", "старое"}});
  test::addEcgRow(city.db(), onlyThere, 0, 12, 10, 250);

  ASSERT_TRUE(katalog().RefreshStudyList(0));
  ASSERT_TRUE(connections->copyTargetIsDistinct());
  w.current.PacientNum = current;
  ASSERT_TRUE(loader.LoadStudy(c(), w.current, current, ecg, nullptr));
  ASSERT_TRUE(katalog().SetDynamicsSelectMode(true));
  EXPECT_TRUE(listed().empty());  // the refused local study is not offered here either
  ASSERT_EQ(katalog().ArchiveStudyRows().size(), 1u);
  const TArchiveStudyRow& row = katalog().ArchiveStudyRows()[0];
  EXPECT_EQ(row.id, onlyThere);
  // The doctor's id belongs to the city archive, so the name has to be looked up there and not in
  // the work database.
  EXPECT_EQ(row.doctor, QStringLiteral("ГОРОДСКОЙ"));
  EXPECT_EQ(row.birthYear, 1950);
  EXPECT_EQ(row.sex, QStringLiteral("М"));
  ASSERT_TRUE(katalog().chooseArchiveStudy(onlyThere));
  // The comment was stored as "старое" and is expected in capitals in the comparison record.
  EXPECT_EQ(comparison.Comment(), "СТАРОЕ");
}

TEST_F(KatalogTest, ConnectionsEndOnTheLocalDatabaseWithTheirMessages) {
  settings.ViewArchive = 1;
  // Browsing is asked for without an address: the work database must still open, on the local base
  // and with a single message.
  settings.Address.clear();
  katalog();
  EXPECT_TRUE(connections->workIsLocal());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Нет соединения с городским архивом!")));

  messages.clear();
  ConnectionSettings s = settings;
  // Host and folder share one string, parted at the first colon; the colon after the drive letter
  // belongs to the folder, to which the database's file name is added.
  s.Address = "10.0.0.5:C:\\base";
  QStringList probed;
  ArchiveConnections unreachable(s, [&](const QString& m) { messages << m; },
                                 [&](const QString& host, quint16 port) {
                                   probed << host + ":" + QString::number(port);
                                   return false;
                                 });
  QString error;
  // A closed port is not an error of openWork. It returns true with the local database open and
  // tells the user through the message.
  ASSERT_TRUE(unreachable.openWork(&error));
  EXPECT_EQ(unreachable.cityArchiveName(), QStringLiteral("10.0.0.5:C:\\base\\W12.fdb"));
  EXPECT_EQ(probed, QStringList{"10.0.0.5:3050"});
  EXPECT_TRUE(unreachable.workIsLocal());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("закрыт порт 3050")));

  // The copy target falls back to the work database: it is not a target then.
  s.ViewArchive = 0;
  s.CONNECTION = 1;
  ArchiveConnections fallback(s, [](const QString&) {}, [](const QString&, quint16) { return false; });
  ASSERT_TRUE(fallback.openWork(&error));
  fallback.openCopyTarget();
  // The pointer is set even after the fallback, so code that copies has to ask
  // copyTargetIsDistinct and not test for null.
  ASSERT_NE(fallback.cityArchive(), nullptr);
  EXPECT_FALSE(fallback.copyTargetIsDistinct());

  // Browsing a city archive in a folder of its own.
  test::TemplateCopy city;
  s.ViewArchive = 1;
  s.Address = QString::fromStdString(city.folder().string());
  // The probe says "closed" here as well, yet the folder opens: a path without a host does not
  // depend on the port.
  ArchiveConnections browsing(s, [](const QString&) {}, [](const QString&, quint16) { return false; });
  ASSERT_TRUE(browsing.openWork(&error));
  EXPECT_FALSE(browsing.workIsLocal());
  ASSERT_TRUE(browsing.returnToLocal(&error));
  EXPECT_TRUE(browsing.workIsLocal());
}

TEST(ProbeServerPortTest, AnswersWithinTheTimeOutAndNeverThrows) {
  // This test has no fixture and may be run by itself, so it makes sure of the application object
  // on its own.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  QTcpServer server;
  // No port is given, so the system picks a free one and the test cannot clash with a running
  // service.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  EXPECT_TRUE(ProbeServerPort("127.0.0.1", server.serverPort(), 5000));
  EXPECT_TRUE(ProbeServerPort("localhost", server.serverPort(), 5000));  // names are resolved
  // Saved before close, because a server that no longer listens reports port 0.
  const quint16 port = server.serverPort();
  server.close();
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(ProbeServerPort("127.0.0.1", port, 5000));
  // Allows half a second above the time-out of 5000 ms for the call's own work.
  EXPECT_LT(t.elapsed(), 5500);
  EXPECT_FALSE(ProbeServerPort("", port, 100));
  // Names under .invalid are reserved and do not resolve, so this reaches the failed look-up,
  // which must come back as false and not as an exception.
  EXPECT_FALSE(ProbeServerPort("no-such-host.invalid", port, 2000));
}

}  // namespace
}  // namespace talvesk::archive
