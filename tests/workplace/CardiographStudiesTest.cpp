// ECGs downloaded from a cardiograph stored as studies through the work
// place: real ECGs played back as a second-family cardiograph's frames,
// converted as a download converts them, and saved by the cardiographs' save
// on a copy of the template database, with a city archive where one is asked.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "WorkplaceFixture.h"
#include "database/Query.h"
#include "devices/CardiographSave.h"
#include "devices/CardiographSettings.h"
#include "devices/ChannelConversion.h"
#include "workplace/CardiographStudies.h"

namespace talvesk::workplace {
namespace {

using devices::DuplicateChoice;
using devices::FerunEntry;
using devices::SaveOutcome;
using test::WorkplaceDb;

const QDateTime kRecorded(QDate(2025, 6, 2), QTime(9, 15, 0));
const QDateTime kSaved(QDate(2025, 6, 2), QTime(11, 0, 0));

std::chrono::local_seconds localOf(const QDateTime& t) {
  using namespace std::chrono;
  const QDate d = t.date();
  return local_days(year{d.year()} / static_cast<unsigned>(d.month()) / static_cast<unsigned>(d.day())) +
         seconds{t.time().msecsSinceStartOfDay() / 1000};
}

// The frames a Ферун-06 sends for the first `samples` samples of a real ECG:
// each 250 Hz sample twice, the channels I, II and V1..V6 referred to the
// limb leads' mean and scaled by the device's gain.
std::vector<std::int16_t> framesOf(const SampleEcg& ecg, int samples) {
  std::vector<std::int16_t> frames;
  for (int i = 0; i < samples; ++i) {
    const auto at = [&](int lead) { return static_cast<double>(ecg.leads[static_cast<std::size_t>(lead)][static_cast<std::size_t>(i)]); };
    const double c0 = at(0) / devices::kGainLow, c1 = at(1) / devices::kGainLow;
    std::int16_t frame[8] = {devices::roundSample(c0), devices::roundSample(c1)};
    for (int k = 0; k < 6; ++k) frame[2 + k] = devices::roundSample(at(6 + k) / devices::kGainLow + (c0 + c1) / 3.0);
    for (int twice = 0; twice < 2; ++twice) frames.insert(frames.end(), frame, frame + 8);
  }
  return frames;
}

// A downloaded entry as the user completed it: a real ECG's patient (the age
// and sex of its labels) under `fio`, recorded at `when`.
FerunEntry downloaded(const std::string& csv, const std::string& fio, const QDateTime& when, int samples) {
  FerunEntry e;
  e.record = std::make_unique<TPacientInfo>();
  const SampleEcg ecg = test::realEcg(csv);
  std::string error;
  EXPECT_TRUE(devices::LoadConverted(*e.record, devices::ConvertSecondFamily(framesOf(ecg, samples),
                                                                             static_cast<std::uint16_t>(samples),
                                                                             devices::kFerun06),
                                     &error))
      << error;
  const test::RealPatient p = test::realPatient(csv, when);
  e.record->setFIO(fio);
  e.record->setSex(p.sex);
  e.record->setBirthday(p.birth);
  e.record->setInputDate(localOf(when));
  e.sampleCount = static_cast<std::uint16_t>(samples);
  e.checked = true;
  return e;
}

std::vector<FerunEntry> threeEntries() {
  std::vector<FerunEntry> entries;
  entries.push_back(downloaded("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kRecorded, 2500));
  entries.push_back(downloaded("cinc_E07505", "СИДОРОВА АННА ПЕТРОВНА", kRecorded.addSecs(600), 1250));
  entries.push_back(downloaded("cinc_E07509", "КУЗНЕЦОВ ОЛЕГ ИГОРЕВИЧ", kRecorded.addSecs(1200), 1251));
  return entries;
}

int count(db::Connection& c, db::SqlText sql) { return test::count(c, sql); }

// With the study generator at 100 three checked ECGs become studies 101,
// 102 and 103, each with its own length class whatever was read last, a
// statistics row each, and pos.dta numbered with the last; each is measured
// and concluded as the work place does it.
TEST(CardiographStudiesTest, ThreeDownloadedEcgsBecomeMeasuredStudies) {
  WorkplaceDb w;
  test::run(w.c(), "ALTER SEQUENCE GEN_STUDY_ID RESTART WITH 100");
  std::vector<FerunEntry> entries = threeEntries();
  CardiographStudyStore store(*w.model, [] { return kSaved; });
  const SaveOutcome out = devices::SaveSelectedEcgs(entries, store, [] { return DuplicateChoice::Abort; });
  ASSERT_EQ(out.kind, SaveOutcome::Saved) << out.error;
  EXPECT_EQ(out.studyIds, (std::vector<int>{101, 102, 103}));

  struct Row {
    int type, seconds, bytes;
  } const expected[] = {{0, 10, 28130}, {13, 5, 14070}, {0, 10, 28130}};
  QByteArray leads;
  for (char k = 1; k <= 12; ++k) leads.append(k);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int id = 101 + i;
    const auto rows = test::select(w.c(),
                                   "SELECT \"TYPE\", lenghtsec, OCTET_LENGTH(ecgdata) AS bytes, leads_count, strok, "
                                   "leads, frequency, electrodescontrol, neb, qrscount, inputdatetime FROM ecg "
                                   "WHERE study_id = :id",
                                   {{"id", id}});
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r.at("TYPE").toInt(), expected[i].type);
    EXPECT_EQ(r.at("LENGHTSEC").toInt(), expected[i].seconds);
    EXPECT_EQ(r.at("BYTES").toInt(), expected[i].bytes);
    EXPECT_EQ(r.at("LEADS_COUNT").toInt(), 12);
    EXPECT_EQ(r.at("STROK").toInt(), 12);
    EXPECT_EQ(r.at("LEADS").toByteArray(), leads);
    EXPECT_EQ(r.at("FREQUENCY").toInt(), 250);
    EXPECT_EQ(r.at("ELECTRODESCONTROL").toInt(), 0);
    EXPECT_EQ(r.at("NEB").toInt(), 0);
    EXPECT_EQ(r.at("QRSCOUNT").toInt(), 0);
    EXPECT_EQ(r.at("INPUTDATETIME").toDateTime(), kSaved);  // the time of saving
    // The study keeps the recording's time and the results of its analysis.
    EXPECT_EQ(test::scalar(w.c(), "SELECT inputdatetime FROM study WHERE id = :id", {{"id", id}}).toDateTime(),
              kRecorded.addSecs(600 * i));
    EXPECT_FALSE(test::scalar(w.c(), "SELECT tpr FROM study WHERE id = :id", {{"id", id}}).isNull());
  }
  EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM statistic"), 3);
  EXPECT_TRUE(std::filesystem::exists(w.data.path() / "pos.dta"));
  EXPECT_EQ(w.talv.LastNum(), 103u);

  // Opened again in the work place, the ten-second studies are measured and concluded.
  for (int id : {101, 103}) {
    SCOPED_TRACE(id);
    w.flags.EntryKind = 3;
    w.model->SelectPacient(id, true);
    EXPECT_FALSE(w.model->lastOutcome().failed);
    EXPECT_FALSE(test::scalar(w.c(), "SELECT zakl FROM study WHERE id = :id", {{"id", id}}).toString().isEmpty());
    w.model->FormClose();
  }
}

// A record the check refuses stores nothing, not even the checked records
// before it. (The record holds a birth day and month in range whatever is
// typed, so only its name can be missing.)
TEST(CardiographStudiesTest, ARefusedRecordStoresNothing) {
  for (const char* name : {devices::kNoNameText, ""}) {
    SCOPED_TRACE(name);
    WorkplaceDb w;
    std::vector<FerunEntry> entries = threeEntries();
    entries[1].record->setFIO(name);
    const int studies = count(w.c(), "SELECT COUNT(*) FROM study");
    CardiographStudyStore store(*w.model, [] { return kSaved; });
    const SaveOutcome out = devices::SaveSelectedEcgs(entries, store, {});
    EXPECT_EQ(out.kind, SaveOutcome::Refused);
    EXPECT_EQ(out.check.position, 1);
    EXPECT_EQ(out.check.message, "Не введены ФИО пациента!");
    EXPECT_EQ(out.check.field, devices::EntryField::FIO);
    EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM study"), studies);
    EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM statistic"), 0);
    EXPECT_FALSE(std::filesystem::exists(w.data.path() / "pos.dta"));
  }
}

// The same three ECGs saved a second time: the work database finds their
// studies again, the city archive holds them already, and the answers to the
// duplicates decide what the archive keeps, which studies are marked as sent
// and where the save stops.
TEST(CardiographStudiesTest, TheAnswersToDuplicatesInTheCityArchive) {
  struct Case {
    const char* name;
    std::vector<DuplicateChoice> answers;
    int asked;
    SaveOutcome::Kind kind;
    std::vector<int> sent;  // the send mark of the three studies after the second save
    int newStatisticRows;
  } const cases[] = {
      {"replace all", {DuplicateChoice::ReplaceAll}, 1, SaveOutcome::Saved, {1, 1, 1}, 3},
      {"skip each", {DuplicateChoice::Skip, DuplicateChoice::Skip, DuplicateChoice::Skip}, 3, SaveOutcome::Saved,
       {1, 1, 1}, 3},
      {"skip all", {DuplicateChoice::SkipAll}, 1, SaveOutcome::Saved, {1, 1, 1}, 3},
      {"abort at the second", {DuplicateChoice::Replace, DuplicateChoice::Abort}, 2, SaveOutcome::Aborted, {1, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkplaceDb w;
    test::TemplateCopy city;
    WorkplaceContext& ctx = w.model->context();
    ctx.cityArchiveLink = [] {
      archive::CityArchiveLink link;
      link.connected = true;
      link.answers = [] { return true; };
      return link;
    };
    ctx.cityArchive = [&]() -> db::Connection* { return &city.db(); };
    ctx.cityCopy.workstationId = QStringLiteral("00:11:22:33:44:55:W12.fdb");
    CardiographStudyStore store(*w.model, [] { return kSaved; });

    std::vector<FerunEntry> first = threeEntries();
    int askedFirst = 0;
    SaveOutcome out = devices::SaveSelectedEcgs(first, store, [&] {
      ++askedFirst;
      return DuplicateChoice::Abort;
    });
    ASSERT_EQ(out.kind, SaveOutcome::Saved) << out.error;
    EXPECT_EQ(askedFirst, 0);
    const std::vector<int> ids = out.studyIds;
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(count(city.db(), "SELECT COUNT(*) FROM study"), 3);
    test::run(w.c(), "UPDATE study SET send = 0");
    test::run(city.db(), "UPDATE study SET comment = 'СТАРОЕ'");
    const int statistic = count(w.c(), "SELECT COUNT(*) FROM statistic");

    std::vector<FerunEntry> second = threeEntries();
    std::size_t next = 0;
    out = devices::SaveSelectedEcgs(second, store, [&] {
      return next < c.answers.size() ? c.answers[next++] : DuplicateChoice::Abort;
    });
    EXPECT_EQ(out.kind, c.kind) << out.error;
    EXPECT_EQ(static_cast<int>(next), c.asked);
    // The aborted ECG was stored before its copy stopped; the one after it was not.
    const std::size_t reached = c.kind == SaveOutcome::Aborted ? 2 : 3;
    EXPECT_EQ(out.studyIds, std::vector<int>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(reached)));
    EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM study"), 3);  // found again, not made twice
    EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM ecg"), 3);
    EXPECT_EQ(count(city.db(), "SELECT COUNT(*) FROM study"), 3);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(test::scalar(w.c(), "SELECT send FROM study WHERE id = :id", {{"id", ids[i]}}).toInt(), c.sent[i])
          << "study " << i;
    EXPECT_EQ(count(w.c(), "SELECT COUNT(*) FROM statistic"), statistic + c.newStatisticRows);
    // A replaced archive study takes the work study's row again.
    const int replaced = 3 - count(city.db(), "SELECT COUNT(*) FROM study WHERE comment = 'СТАРОЕ'");
    EXPECT_EQ(replaced, c.answers.front() == DuplicateChoice::ReplaceAll ? 3
                        : c.answers.front() == DuplicateChoice::Replace ? 1
                                                                        : 0);
  }
}

}  // namespace
}  // namespace talvesk::workplace

namespace talvesk::workplace {
namespace {

// A second-family save sends each stored study's package when the centre
// answers and the settings ask for it; a first-family save sends nothing, and
// neither sends through the work place's leaving.
TEST(CardiographStudiesTest, SecondFamilySendsEachStoredStudysPackage) {
  using Family = CardiographStudyStore::Family;
  struct Case {
    const char* what;
    Family family;
    bool up, onConsulting;
    bool sent;
  };
  const Case table[] = {
      {"second family, centre up", Family::Second, true, false, true},
      {"centre silent", Family::Second, false, false, false},
      {"sent on consulting instead", Family::Second, true, true, false},
      {"first family", Family::First, true, false, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    WorkplaceOptions o;
    o.ServerIP = "127.0.0.1";
    o.SendECGOnConsulting = c.onConsulting;
    WorkplaceDb w(o);
    w.centre.up = c.up;
    std::vector<FerunEntry> entries = threeEntries();
    entries[1].checked = entries[2].checked = false;
    CardiographStudyStore store(*w.model, [] { return kSaved; }, c.family);
    const SaveOutcome out = devices::SaveSelectedEcgs(entries, store, [] { return DuplicateChoice::Abort; });
    ASSERT_EQ(out.kind, SaveOutcome::Saved) << out.error;
    ASSERT_EQ(out.studyIds.size(), 1u);
    EXPECT_EQ(w.centre.packages, c.sent ? out.studyIds : std::vector<int>{});
    EXPECT_TRUE(w.centre.consultations.empty());
  }
}

}  // namespace
}  // namespace talvesk::workplace
