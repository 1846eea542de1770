#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "WorkplaceFixture.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "analysis/ResultsRecord.h"
#include "database/Query.h"

namespace talvesk::workplace {
namespace {

using test::WorkplaceDb;
using test::openFromArchive;

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

// A fresh registration of a real ECG, selected in the work place.
int registration(WorkplaceDb& w, const std::string& csv, const std::string& fio, bool verification = false) {
  const int id = w.store(csv, fio, kWhen);
  w.flags.EntryKind = 1;
  w.flags.NewRegistration = true;
  w.flags.LegacyRecordMode = verification;
  w.model->SelectPacient(id, true);
  return id;
}

int statisticRows(db::Connection& c) { return test::count(c, "SELECT COUNT(*) FROM statistic"); }

// Open a stored real ECG, analyse it, close saving; a fresh work place that
// opens it again finds the same stored results, byte for byte.
TEST(WorkplaceModelTest, StoredRealEcgAnalysedClosedAndReopenedGivesTheSameResults) {
  WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
  openFromArchive(w, id);
  w.model->SelectPacient(id, true);
  EXPECT_FALSE(w.model->AnalysisFailed());
  const std::vector<QVariant> analysed = test::storedResults(w.c(), id);
  EXPECT_EQ(analysed[13].toByteArray().size(), 2824);  // tpr
  EXPECT_EQ(analysed[14].toByteArray().size(), 960);   // x6
  EXPECT_EQ(analysed[15].toByteArray().size(), 964);   // rr
  EXPECT_GT(analysed[16].toInt(), 5);                  // cycles of ten seconds of sinus rhythm
  EXPECT_FALSE(analysed[0].toString().trimmed().isEmpty());
  EXPECT_FALSE(w.model->protocolLines(0).empty());

  EXPECT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
  EXPECT_EQ(w.modes, std::vector<int>{6});
  w.model->FormClose();
  EXPECT_EQ(w.talv.Pacient().PacientNum, 0u);
  EXPECT_EQ(test::storedResults(w.c(), id), analysed);
  EXPECT_EQ(statisticRows(w.c()), 0);  // a stored study is not counted again

  w.remake({});
  openFromArchive(w, id);
  w.model->SelectPacient(id, true);
  EXPECT_EQ(test::storedResults(w.c(), id), analysed);
  EXPECT_EQ(w.talv.Pacient().ConclusionResult[0], static_cast<std::uint8_t>(analysed[1].toInt()));
}

TEST(WorkplaceModelTest, DamagedEcgBlobOpensWithAMessageAndWritesNothing) {
  WorkplaceDb w;
  const int id = w.store("cinc_E07501", "СИДОРОВА АННА ПЕТРОВНА", kWhen);
  test::run(w.c(), "UPDATE ecg SET ecgdata = :d WHERE study_id = :id",
            {{"d", QByteArray(37, '\x7f')}, {"id", id}});
  const std::vector<QVariant> before = test::storedResults(w.c(), id);
  openFromArchive(w, id);
  try {
    w.model->SelectPacient(id, true);
    FAIL() << "a damaged ECG was analysed";
  } catch (const TMyException& e) {
    EXPECT_EQ(e.Name(), "SelectPacient " + std::to_string(id));
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_EQ(test::storedResults(w.c(), id), before);
}

TEST(WorkplaceModelTest, ComparisonChosenFromTheCandidatesIsAnalysedFirst) {
  WorkplaceDb w;
  const int earlier = w.store("cinc_E07502", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ", kWhen.addDays(-30));
  const int later = w.store("cinc_E07503", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ", kWhen);
  ASSERT_EQ(test::scalar(w.c(), "SELECT COUNT(DISTINCT pacient_id) FROM study").toInt(), 1);
  w.chooser.list = {earlier};
  w.chooser.answer = earlier;
  openFromArchive(w, later);
  w.model->SelectPacient(later, true);
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(earlier));
  EXPECT_EQ(w.model->ComparisonState(), 2);
  EXPECT_TRUE(w.model->tabs().enabled[2]);
  EXPECT_TRUE(w.model->tabs().BtnDin);
  EXPECT_FALSE(w.model->tabs().BtnSelectDin);  // one candidate only
  // The comparison's dynamics block went to its own study.
  EXPECT_EQ(test::scalar(w.c(), "SELECT OCTET_LENGTH(din2) FROM study WHERE id = :id", {{"id", earlier}}).toInt(), 1155);
  EXPECT_EQ(w.numbers.CurrentStudyID, later);

  // Cancelled choice: no comparison.
  w.chooser.answer.reset();
  w.model->SelectPacient(later, true);
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, 0u);
  EXPECT_EQ(w.model->ComparisonState(), 0);
  EXPECT_FALSE(w.model->tabs().enabled[2]);
}

// The comparison text of tab "В динамике" after the current ECG was selected
// with `earlier` as its comparison.
std::vector<std::string> dynamicsLines(WorkplaceDb& w, int earlier, int current) {
  w.chooser.list = {earlier};
  w.chooser.answer = earlier;
  openFromArchive(w, current);
  w.model->SelectPacient(current, true);
  EXPECT_EQ(w.model->ComparisonState(), 2);
  std::vector<std::string> out;
  for (const auto& l : w.model->protocolLines(2)) out.push_back(l.text);
  return out;
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The comparison with an earlier ECG states the findings that appeared or
// went away, measured against what the earlier ECG itself was found to have.
// One ECG with a conduction disorder stored twice for one patient changes
// nothing; a normal ECG followed by that one states the disorder's appearance.
TEST(WorkplaceModelTest, ComparisonStatesOnlyFindingsThatChanged) {
  const std::string disorder = "Нарушение внутрижелудочковой проводимости";
  {
    WorkplaceDb w;
    const auto patient = test::realPatient("cinc_E07509", kWhen);
    const int earlier = w.store("cinc_E07509", "ГУСЕВ ПЁТР ПЕТРОВИЧ", kWhen.addDays(-30), patient);
    const int current = w.store("cinc_E07509", "ГУСЕВ ПЁТР ПЕТРОВИЧ", kWhen, patient);
    const auto lines = dynamicsLines(w, earlier, current);
    ASSERT_TRUE(anyLineHas(lines, "По сравнению с ЭКГ")) << joinedLines(lines);
    EXPECT_FALSE(anyLineHas(lines, "появление")) << joinedLines(lines);
    EXPECT_FALSE(anyLineHas(lines, "Не регистрируется")) << joinedLines(lines);
    EXPECT_TRUE(anyLineHas(lines, "без динамики")) << joinedLines(lines);
    // Both ECGs do have the disorder: the conclusion states it.
    EXPECT_TRUE(anyLineHas([&] {
      std::vector<std::string> z;
      for (const auto& l : w.model->protocolLines(0)) z.push_back(l.text);
      return z;
    }(), disorder));
  }
  {
    WorkplaceDb w;
    const auto patient = test::realPatient("cinc_E07509", kWhen);
    const int normal = w.store("cinc_E07512", "ЗАЙЦЕВ ИГОРЬ ИГОРЕВИЧ", kWhen.addDays(-30), patient);
    const int blocked = w.store("cinc_E07509", "ЗАЙЦЕВ ИГОРЬ ИГОРЕВИЧ", kWhen, patient);
    const auto lines = dynamicsLines(w, normal, blocked);
    // The appearance names the disorder in the genitive.
    EXPECT_TRUE(anyLineHas(lines, "появление нарушения внутрижелудочковой проводимости")) << joinedLines(lines);
    EXPECT_FALSE(anyLineHas(lines, "без динамики")) << joinedLines(lines);
  }
}

// Tab "Таблица" shows the parameter table of the study's own measurement:
// the values stored in its tpr, lead by lead, and the position line. The
// measurement's second text file is recreated empty on each run; nothing of
// the table comes from it.
TEST(WorkplaceModelTest, ParameterTableTabShowsTheStoredMeasurement) {
  WorkplaceDb w;
  const int id = w.store("cinc_E07504", "ОРЛОВ ОЛЕГ ОЛЕГОВИЧ", kWhen);
  {
    std::ofstream stale(w.data.path() / "t_dom.txt");
    stale << "a line of an earlier run\n";
  }
  openFromArchive(w, id);
  w.model->SelectPacient(id, true);
  ASSERT_FALSE(w.model->AnalysisFailed());
  EXPECT_TRUE(std::filesystem::exists(w.data.path() / "t_dom.txt"));
  EXPECT_EQ(std::filesystem::file_size(w.data.path() / "t_dom.txt"), 0u);
  ASSERT_EQ(tabContent(3, w.model->options().SerialAnalis), TabContent::ParameterTable);
  EXPECT_TRUE(w.model->protocolLines(3).empty());

  const QByteArray tpr = test::storedResults(w.c(), id)[13].toByteArray();
  const auto stored = analysis::parseResults(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(tpr.constData()), static_cast<std::size_t>(tpr.size())));
  ASSERT_TRUE(stored.has_value());
  const reports::ReportDocument doc = w.model->parameterTable();
  ASSERT_EQ(doc.itemCount(), 2);
  ASSERT_TRUE(doc.item(0).table);
  const reports::ReportTableItem& t = *doc.item(0).table;
  ASSERT_EQ(t.rows, 7);
  ASSERT_EQ(t.columns, 22);
  auto cell = [&](int r, int c) {
    const auto& items = t.at(r, c).items;
    return items.empty() || items[0].runs.empty() ? std::string() : items[0].runs[0].text;
  };
  EXPECT_EQ(cell(2, 0), "II");
  EXPECT_EQ(cell(1, 11), "V1");
  // Every lead's measured R, S and T in its place, as stored: leads I..aVF
  // on the left, V1..V6 on the right; columns 5 R, 7 S, 9 T+.
  int values = 0;
  for (int lead = 1; lead <= 12; ++lead)
    for (const auto& [column, parameter] : {std::pair{5, 5}, std::pair{7, 10}, std::pair{9, 13}}) {
      const double v = stored->TC(lead, parameter);
      const std::string text = cell(lead <= 6 ? lead : lead - 6, (lead <= 6 ? 0 : 11) + column);
      SCOPED_TRACE("lead " + std::to_string(lead) + " parameter " + std::to_string(parameter));
      if (v == 0) {
        EXPECT_EQ(text, "");
      } else {
        ++values;
        ASSERT_FALSE(text.empty());
        EXPECT_NEAR(std::stod(text), v, 0.006);
      }
    }
  EXPECT_GT(values, 12);
  EXPECT_NE(doc.item(1).text().find("Перех.Зона:V" + std::to_string(stored->SummaryCodes[15])), std::string::npos);

  // A verification run leaves lead III out and has no position line.
  w.flags.LegacyRecordMode = true;
  w.model->SelectPacient(id, true);
  const reports::ReportDocument checked = w.model->parameterTable();
  ASSERT_EQ(checked.itemCount(), 1);
  ASSERT_TRUE(checked.item(0).table);
  const reports::ReportTableItem& v = *checked.item(0).table;
  for (int c = 1; c <= 10; ++c) EXPECT_TRUE(v.at(3, c).items.empty() || v.at(3, c).items[0].text().empty()) << c;
  EXPECT_EQ(checked.sheet().style(7).colour, QColor(Qt::red));
}

TEST(WorkplaceModelTest, TabShownAfterSelection) {
  WorkplaceDb w;
  const int id = w.store("cinc_E07504", "ОРЛОВ ОЛЕГ ОЛЕГОВИЧ", kWhen);
  openFromArchive(w, id);
  w.model->TabDecisionChange(3);
  EXPECT_EQ(IniFile(w.data.path() / "ecg.ini").readInteger("options", "tabindex", -1), 3);
  w.model->SelectPacient(id, true);
  EXPECT_EQ(w.model->tabs().shown, 3);
  w.model->TabDecisionChange(2);  // the dynamics tab is off without a comparison
  w.model->SelectPacient(id, true);
  EXPECT_EQ(w.model->tabs().shown, 0);
  w.flags.LegacyRecordMode = true;
  w.model->SelectPacient(id, true);
  EXPECT_EQ(w.model->tabs().shown, 3);
}

TEST(WorkplaceModelTest, RegistrationClosingStoresOnceWithOneStatisticRow) {
  WorkplaceDb w;
  const int id = registration(w, "cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");
  // Next patient saves and counts; the later close neither counts again nor dials.
  EXPECT_EQ(w.model->BtnNextRecordClick(), WorkplaceModel::ExitResult::Closed);
  EXPECT_EQ(statisticRows(w.c()), 1);
  EXPECT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
  EXPECT_EQ(statisticRows(w.c()), 1);
  EXPECT_TRUE(std::filesystem::exists(w.data.path() / "pos.dta"));
  EXPECT_EQ(w.talv.LastNum(), static_cast<std::uint32_t>(id));
  EXPECT_EQ(w.modes, (std::vector<int>{1, 0}));  // the menu after a new registration
  w.model->FormClose();
  EXPECT_EQ(IniFile(w.settings.path() / "ecg.ini").readInteger("options", "ecgsend", 0), 1);
}

TEST(WorkplaceModelTest, VerificationRunStoresNothingEitherWay) {
  WorkplaceDb w;
  registration(w, "cinc_E07506", "ЗАЙЦЕВ ЮРИЙ ЮРЬЕВИЧ", true);
  w.model->BtnNextRecordClick();
  w.model->BtnExitClick();
  EXPECT_EQ(statisticRows(w.c()), 0);
  EXPECT_FALSE(std::filesystem::exists(w.data.path() / "pos.dta"));
}

TEST(WorkplaceModelTest, FailedSaveTellsTheUserKeepsTheWindowAndLosesNothing) {
  WorkplaceDb w;
  const int id = registration(w, "cinc_E07507", "ФРОЛОВ ИГОРЬ ИГОРЕВИЧ");
  const std::vector<QVariant> analysed = test::storedResults(w.c(), id);
  test::run(w.c(), "CREATE EXCEPTION e_full 'disk full'");
  test::run(w.c(), "CREATE TRIGGER t_full FOR statistic BEFORE INSERT AS BEGIN EXCEPTION e_full; END");
  EXPECT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::StaysOpen);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_TRUE(w.messages[0].startsWith(QStringLiteral("Исследование не сохранено: ")));
  EXPECT_TRUE(w.modes.empty());
  EXPECT_FALSE(std::filesystem::exists(w.data.path() / "pos.dta"));
  EXPECT_EQ(test::storedResults(w.c(), id), analysed);
  EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM study"), 1);
}

TEST(WorkplaceModelTest, NotSavingDropsOnlyTheFreshRegistration) {
  WorkplaceDb w;
  const int earlier = w.store("cinc_E07508", "ГУСЕВ ОЛЕГ ПЕТРОВИЧ", kWhen.addDays(-10));
  const int fresh = w.store("cinc_E07509", "ГУСЕВ ОЛЕГ ПЕТРОВИЧ", kWhen);
  w.chooser.list = {earlier};
  w.chooser.answer = earlier;
  w.flags.EntryKind = 1;
  w.flags.NewRegistration = true;
  w.model->SelectPacient(fresh, true);
  ASSERT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(earlier));
  w.answerYes = false;
  EXPECT_FALSE(w.model->BtnNotSaveClick());
  EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM study"), 2);
  w.answerYes = true;
  EXPECT_TRUE(w.model->BtnNotSaveClick());
  EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM study WHERE id = :id", {{"id", earlier}}), 1);
  EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM study WHERE id = :id", {{"id", fresh}}), 0);
  EXPECT_EQ(statisticRows(w.c()), 1);  // the examination is counted although dropped
  EXPECT_FALSE(w.flags.NewRegistration);
  EXPECT_EQ(w.modes, std::vector<int>{1});
}

TEST(WorkplaceModelTest, SendingAtExitFollowsTheSettings) {
  WorkplaceOptions o;
  o.ServerIP = "10.0.0.1";
  o.SendECGOnConsulting = true;
  WorkplaceDb w(o);
  const int id = w.store("cinc_E07510", "БЕЛОВ ИВАН ИВАНОВИЧ", kWhen);
  w.flags.EntryKind = 1;
  w.flags.NewRegistration = true;
  w.model->SelectPacient(id, true);
  w.model->BtnExitClick();
  // Unreachable: the study waits in the queue of unsent consultations.
  EXPECT_EQ(IniFile(w.data.path() / "NotSendedQueue.ini").readInteger(std::to_string(id), "NotSendedStatusCode", -1), 0);
  EXPECT_TRUE(w.centre.consultations.empty());

  WorkplaceOptions off;
  off.ServerIP = "10.0.0.1";
  off.SendECGToServer = false;
  w.remake(off);
  w.centre.up = true;
  w.flags.NewRegistration = true;
  w.model->SelectPacient(id, true);
  w.model->BtnExitClick();
  EXPECT_TRUE(w.centre.packages.empty() && w.centre.consultations.empty());

  w.remake(o);
  w.flags.NewRegistration = true;
  w.model->SelectPacient(id, true);
  w.model->BtnExitClick();
  EXPECT_EQ(w.centre.consultations, std::vector<int>{id});
}

TEST(WorkplaceModelTest, NextAndPreviousWalkOverEmptyStudiesAndStopAtTheEnds) {
  WorkplaceDb w;
  const int first = w.store("cinc_E07511", "ИВАНОВ ИВАН ИВАНОВИЧ", kWhen.addDays(-3));
  const int patient = test::scalar(w.c(), "SELECT pacient_id FROM study WHERE id = :id", {{"id", first}}).toInt();
  const int empty1 = test::addStudy(w.c(), patient, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
  const int empty2 = test::addStudy(w.c(), patient, QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  const int last = w.store("cinc_E07512", "ПЕТРОВ ПЁТР ПЕТРОВИЧ", kWhen);
  ASSERT_LT(empty2, last);
  ASSERT_GT(empty1, first);
  EXPECT_EQ(w.model->walkToStudy(first, true), last);
  EXPECT_EQ(w.model->walkToStudy(last, false), first);
  EXPECT_EQ(w.model->walkToStudy(last, true), last);
  EXPECT_EQ(w.model->walkToStudy(first, false), first);

  openFromArchive(w, first);
  w.model->SelectPacient(first, false);
  int mode = 6;
  ASSERT_TRUE(w.model->moveStudy(true, nullptr, mode));
  EXPECT_EQ(w.talv.Pacient().PacientNum, static_cast<std::uint32_t>(last));
  EXPECT_EQ(w.katalog.StudyNum, last);
  EXPECT_EQ(mode, 0);  // the comparison display does not follow
  EXPECT_FALSE(w.model->AnalysisFailed());

  // A filtered list is followed in its own order.
  const std::vector<int> list{last, first};
  EXPECT_EQ(w.model->studyToMoveTo(true, &list), first);
  EXPECT_FALSE(w.model->studyToMoveTo(false, &list).has_value());
  const std::vector<int> other{empty1, empty2};
  EXPECT_EQ(w.model->studyToMoveTo(true, &other), empty2);  // not listed: from the first row
  EXPECT_FALSE(w.model->studyToMoveTo(false, &other).has_value());
}

TEST(WorkplaceModelTest, EarlierAndLaterComparisonStayInsideThePatientsStudies) {
  WorkplaceOptions o;
  o.AutoLoadECGFromServer = true;
  WorkplaceDb w(o);
  const int a = w.store("cinc_E07513", "СОКОЛОВ ИВАН ИВАНОВИЧ", kWhen.addDays(-20));
  const int b = w.store("cinc_E07514", "СОКОЛОВ ИВАН ИВАНОВИЧ", kWhen.addDays(-10));
  const int c = w.store("cinc_E07515", "СОКОЛОВ ИВАН ИВАНОВИЧ", kWhen);
  w.chooser.list = {b, a};
  openFromArchive(w, c);
  w.model->SelectPacient(c, true);
  ASSERT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(b));  // the study before the current one
  EXPECT_EQ(w.model->ComparisonIndex(), 1);
  EXPECT_FALSE(w.model->ShowNextClick());  // the comparison just before the current study
  EXPECT_TRUE(w.model->ShowPredClick());
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(a));
  EXPECT_FALSE(w.model->ShowPredEnabled);
  EXPECT_FALSE(w.model->ShowPredClick());
  EXPECT_TRUE(w.model->ShowNextClick());
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(b));
  EXPECT_FALSE(w.model->ShowNextEnabled);
  // Analysed again against the new comparison, keeping the loaded record.
  AnalysisInput in = w.model->beginSelect(-1, false);
  ASSERT_TRUE(in.comparison.has_value());
  EXPECT_EQ(in.comparison->PacientNum, b);
}

// Closing a fresh registration hands it to the city archive: copied when the
// archive answers, marked for the batch copy when it does not or when the
// copy fails, left alone when no archive is set up.
TEST(WorkplaceModelTest, ClosingCopiesAFreshRegistrationToTheCityArchiveOrMarksIt) {
  enum class Target { Open, Missing };
  struct Case {
    const char* name;
    bool viewServer, connected, answers;
    const char* address;
    Target target;
    int archiveStudies;  // studies in the city archive afterwards
    int ecgsend;         // [options] ecgsend afterwards (0 when never written)
    int sent;            // study.send of the registration
  };
  const Case cases[] = {
      {"archive answers", false, true, true, "", Target::Open, 1, 0, 1},
      {"view server", true, true, true, "", Target::Open, 0, 1, 0},
      {"not connected", false, false, false, "", Target::Open, 0, 1, 0},
      {"no answer, no address", false, true, false, "", Target::Open, 0, 0, 0},
      {"copy fails", false, true, true, "", Target::Missing, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkplaceDb w;
    test::TemplateCopy city;
    const int id = registration(w, "cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");
    ASSERT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
    WorkplaceContext& ctx = w.model->context();
    ctx.cityArchiveLink = [&] {
      archive::CityArchiveLink link;
      link.viewServer = c.viewServer;
      link.connected = c.connected;
      link.answers = [&] { return c.answers; };
      link.rereadAddress = [&] { return QString::fromUtf8(c.address); };
      link.reconnect = [](const QString&) { return false; };
      return link;
    };
    ctx.cityArchive = [&]() -> db::Connection* { return c.target == Target::Open ? &city.db() : nullptr; };
    ctx.cityCopy.workstationId = QStringLiteral("00:11:22:33:44:55:W12.fdb");
    w.model->FormClose();
    EXPECT_EQ(test::count(city.db(), "SELECT COUNT(*) FROM study"), c.archiveStudies);
    EXPECT_EQ(IniFile(w.settings.path() / "ecg.ini").readInteger("options", "ecgsend", 0), c.ecgsend);
    EXPECT_EQ(test::scalar(w.c(), "SELECT send FROM study WHERE id = :id", {{"id", id}}).toInt(), c.sent);
    EXPECT_FALSE(w.flags.NewRegistration);
  }
}

// Another workstation deleted the study while it was open: "Закрыть" tells the
// user and stores nothing of it (no study made again without its ECG rows, no
// statistics row, no record number, no city-archive mark), and the window goes.
TEST(WorkplaceModelTest, AStudyDeletedWhileOpenIsNotMadeAgainAtClosing) {
  struct Case {
    const char* name;
    bool registration;
    std::vector<int> modes;
  } const cases[] = {{"opened from the archive", false, {6}}, {"fresh registration", true, {0}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WorkplaceDb w;
    int id = 0;
    if (k.registration) {
      id = registration(w, "cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");
    } else {
      id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
      openFromArchive(w, id);
      w.model->SelectPacient(id, true);
    }
    const int patients = test::count(w.c(), "SELECT COUNT(*) FROM pacient");
    test::run(w.c(), "DELETE FROM study WHERE id = :id", {{"id", id}});

    EXPECT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], QStringLiteral("Исследование № %1 удалено из базы данных. Его данные не сохранены!").arg(id));
    EXPECT_EQ(w.modes, k.modes);
    w.model->FormClose();
    EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM study"), 0);
    EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM ecg"), 0);
    EXPECT_EQ(test::count(w.c(), "SELECT COUNT(*) FROM pacient"), patients);
    EXPECT_EQ(statisticRows(w.c()), 0);
    EXPECT_FALSE(std::filesystem::exists(w.data.path() / "pos.dta"));
    EXPECT_EQ(IniFile(w.settings.path() / "ecg.ini").readInteger("options", "ecgsend", 0), 0);
  }
}

// The window's close box leaves as "Закрыть" does: the study is saved with
// its statistics row, or the window stays when that refuses. A close the
// program makes (a working-mode switch) saves nothing.
TEST(WorkplaceModelTest, TheCloseBoxSavesAsClosingDoes) {
  WorkplaceDb w;
  registration(w, "cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");
  EXPECT_TRUE(w.model->FormCloseQuery(false));
  EXPECT_EQ(statisticRows(w.c()), 0);
  EXPECT_TRUE(w.modes.empty());

  // Extreme mode: the patient data must be confirmed first.
  w.model->context().editPatientData = [] { return false; };
  EXPECT_FALSE(w.model->FormCloseQuery(true));
  EXPECT_EQ(w.messages, std::vector<QString>{QStringLiteral("Необходимо отредактировать данные!")});
  EXPECT_EQ(statisticRows(w.c()), 0);

  w.model->context().editPatientData = [] { return true; };
  EXPECT_TRUE(w.model->FormCloseQuery(true));
  EXPECT_EQ(statisticRows(w.c()), 1);
  EXPECT_TRUE(std::filesystem::exists(w.data.path() / "pos.dta"));
  EXPECT_EQ(w.modes, std::vector<int>{0});
  // The close that follows the switch saves nothing more.
  EXPECT_TRUE(w.model->FormCloseQuery(true));
  EXPECT_EQ(statisticRows(w.c()), 1);
  EXPECT_EQ(w.modes, std::vector<int>{0});
}


// "Повт.рег." asks for working mode 2, and the close that follows keeps both
// records for the new recording of the same patient; any other mode clears them.
TEST(WorkplaceModelTest, RegisteringAgainKeepsThePatientForTheNextRecording) {
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "Повт.рег." : "Закрыть");
    WorkplaceDb w;
    registration(w, "cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");
    if (again) {
      w.model->BtnReregisterEcgClick();
      EXPECT_EQ(w.modes, std::vector<int>{2});
      EXPECT_TRUE(w.model->FormCloseQuery(true));  // the close box asks nothing more
    } else {
      ASSERT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
    }
    w.model->FormClose();
    EXPECT_EQ(w.model->current().FIO() == "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", again);
    EXPECT_EQ(w.model->current().PacientNum != 0, again);
  }
}

}  // namespace
}  // namespace talvesk::workplace
