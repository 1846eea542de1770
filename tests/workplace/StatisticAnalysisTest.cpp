#include <gtest/gtest.h>

#include "WorkplaceFixture.h"
#include "core/W12ECGObj.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "journal/StatisticRebuild.h"
#include "workplace/StatisticAnalysis.h"

namespace talvesk::workplace {
namespace {

using test::WorkplaceDb;

struct Patient {
  const char* csv;
  const char* fio;
  std::chrono::year_month_day birth;
  TSex sex;
  QDateTime recorded;
};

// Real ECGs of patients of both sexes, some recorded before their birthday in
// the year (their age in full years is one less than the years between).
const Patient kPatients[] = {
    {"cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", std::chrono::year{1946} / 11 / 20, TSex::sMale, {{2024, 3, 5}, {10, 30}}},
    {"cinc_E07501", "СИДОРОВА АННА ПЕТРОВНА", std::chrono::year{1971} / 2 / 1, TSex::sFemale, {{2024, 3, 6}, {9, 15}}},
    {"cinc_E07502", "СИДОРОВА АННА ПЕТРОВНА", std::chrono::year{1971} / 2 / 1, TSex::sFemale, {{2024, 7, 1}, {12, 0}}},
    {"cinc_E07503", "КУЗНЕЦОВ ОЛЕГ ПАВЛОВИЧ", std::chrono::year{1990} / 12 / 31, TSex::sMale, {{2023, 12, 31}, {23, 59}}},
};

int storePatient(WorkplaceDb& w, const Patient& p) {
  QString error;
  const int id = storeSampleStudy(w.c(), {p.fio, p.birth, p.sex, p.recorded}, test::realEcg(p.csv), &error);
  if (id == 0) throw std::runtime_error(error.toStdString());
  return id;
}

// The real ECG `csv` stored as a study of `channels` channels with these
// lead codes (channel k holds lead codes[k - 1]).
int storeChannels(WorkplaceDb& w, const Patient& p, const std::vector<std::uint8_t>& codes) {
  const SampleEcg sample = test::realEcg(p.csv);
  TW12ECGObj ecg;
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(codes.size()), static_cast<std::uint16_t>(sample.samples / 250), 250))
    throw std::runtime_error("format");
  for (std::size_t ch = 0; ch < codes.size(); ++ch) {
    ecg.SetChannelLead(static_cast<std::uint8_t>(ch + 1), codes[ch]);
    const auto& lead = sample.leads[codes[ch] - 1u];
    std::copy_n(lead.begin(), std::min(lead.size(), ecg.UnPackedECG[ch].size()), ecg.UnPackedECG[ch].begin());
  }
  TPacientInfo record;
  record.setFIO(p.fio);
  record.setBirthday(p.birth);
  record.setSex(p.sex);
  const QDate d = p.recorded.date();
  record.setInputDate(std::chrono::local_days(std::chrono::year{d.year()} / d.month() / d.day()) +
                      std::chrono::hours(p.recorded.time().hour()) + std::chrono::minutes(p.recorded.time().minute()));
  store::EcgRow row;
  QString error;
  if (!store::ecgRowOf(ecg, 0, p.recorded, &row, &error)) throw std::runtime_error(error.toStdString());
  const std::vector<store::EcgRow> rows{row};
  store::SaveInfoResult result;
  if (!store::SaveRegistration(w.c(), record, {}, store::StoreSettings{}, store::insertRowsForNewStudy(w.c(), rows),
                               nullptr, &result, &error))
    throw std::runtime_error(error.toStdString());
  return result.studyId;
}

// A packed container of `channels` channels of `seconds` of the real ECG.
QByteArray packed(const char* csv, int channels, int seconds) {
  const SampleEcg sample = test::realEcg(csv);
  TW12ECGObj ecg;
  ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(seconds), 250);
  for (int ch = 0; ch < channels; ++ch)
    for (std::size_t i = 0; i < ecg.UnPackedECG[std::size_t(ch)].size(); ++i)
      ecg.UnPackedECG[std::size_t(ch)][i] = sample.leads[std::size_t(ch)][i % std::size_t(sample.samples)];
  std::vector<std::uint8_t> blob;
  ecg.WritePacked(blob);
  return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// The analysis columns of a study and its comparison block.
std::vector<QVariant> columns(db::Connection& c, int id) {
  std::vector<QVariant> v = test::storedResults(c, id);
  db::Query q(c.newQuery("SELECT din2 FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), id);
  if (!q.exec() || !q.next()) throw std::runtime_error(q.error().toStdString());
  v.push_back(q.value(0));
  return v;
}

void forgetResults(db::Connection& c) {
  test::run(c,
            "UPDATE study SET comment = '', cito = 0, z1 = 0, z2 = 0, z3 = 0, z4 = 0, z5 = 0, z6 = 0, z7 = 0, z8 = 0, "
            "z9 = 0, z10 = 0, zakl = NULL, tpr = NULL, x6 = NULL, rr = NULL, cikl1 = 0, cikl2 = 0, din2 = NULL");
}

journal::RebuildResult rebuild(WorkplaceDb& w, int threads) {
  WorkplaceStudyAnalyser analyser(w.kb, w.model->options());
  journal::RebuildOptions options;
  options.archiveOnly = false;
  options.threads = threads;
  return journal::RebuildStatistics(w.c(), journal::RebuildScope::all(), options, &analyser, {});
}

// Each study opened in the work place, then every study measured again by the
// rebuild: the rebuild stores what the work place stored, byte for byte, and
// its statistics rows carry the work place's record values and codes.
TEST(StatisticAnalysis, TheRebuildStoresWhatTheWorkPlaceStoresForEveryStudy) {
  WorkplaceDb w;
  std::vector<int> ids;
  for (const Patient& p : kPatients) ids.push_back(storePatient(w, p));
  // A study with a probe and a 30-second long lead beside its ECG, which the
  // work place loads and the rebuild leaves out; and one recorded as eight
  // channels (I, II, V1..V6), whose leads come from its stored lead codes.
  test::addEcg(w.c(), ids[0], 2,
               {{"ECGDATA", packed("cinc_E07504", 12, 10)}, {"LENGHTSEC", 10}, {"FREQUENCY", 250},
                {"LEADS_COUNT", 12}, {"LEADS", test::bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}});
  test::addEcg(w.c(), ids[0], 1,
               {{"ECGDATA", packed("cinc_E07505", 3, 30)}, {"LENGHTSEC", 30}, {"FREQUENCY", 250}, {"LEADS_COUNT", 3},
                {"VISLEAD", 2}, {"LEADS", test::bytes({1, 2, 7})}});
  const Patient eight{"cinc_E07506", "ВОСЕМЬ КАНАЛОВ ИВАНОВНА", std::chrono::year{1980} / 6 / 15, TSex::sFemale,
                      {{2024, 5, 5}, {11, 0}}};
  ids.push_back(storeChannels(w, eight, {1, 2, 7, 8, 9, 10, 11, 12}));
  std::vector<Patient> patients(std::begin(kPatients), std::end(kPatients));
  patients.push_back(eight);
  std::vector<std::vector<QVariant>> opened;
  for (int id : ids) {
    w.flags.EntryKind = 3;
    w.flags.OpenedFromArchive = true;
    w.flags.NewRegistration = false;
    w.model->SelectPacient(id, true);
    opened.push_back(columns(w.c(), id));
    if (id == ids.back()) {
      // Without the limb leads the work place refuses the eight channels.
      EXPECT_TRUE(w.model->AnalysisFailed());
      EXPECT_EQ(opened.back()[0].toString(), "отказ");
    } else {
      ASSERT_FALSE(w.model->AnalysisFailed()) << id;
      EXPECT_NE(opened.back()[12].toByteArray(), QByteArray(10, '\0')) << "a conclusion with codes";
    }
  }

  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    forgetResults(w.c());
    const journal::RebuildResult r = rebuild(w, threads);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.studies, int(ids.size()));
    EXPECT_EQ(r.refused, 1);
    for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(columns(w.c(), ids[k]), opened[k]) << patients[k].csv;

    const auto rows = test::select(w.c(),
                                   "SELECT s.birthyear, s.gender, s.examdate, s.yearof, s.resultcodes FROM statistic s "
                                   "ORDER BY s.id");
    ASSERT_EQ(rows.size(), ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const Patient& p = patients[k];
      EXPECT_EQ(rows[k].at("BIRTHYEAR").toInt(), int(p.birth.year()));
      EXPECT_EQ(rows[k].at("GENDER").toInt(), p.sex == TSex::sMale ? 1 : 0);
      EXPECT_EQ(rows[k].at("EXAMDATE").toInt(), journal::dayNumber(p.recorded.date()));
      EXPECT_EQ(rows[k].at("YEAROF").toInt(), p.recorded.date().year());
      EXPECT_EQ(rows[k].at("RESULTCODES").toByteArray(), opened[k][12].toByteArray());  // the study's zakl
    }
  }
}

// A study the measurement refuses is stored as the work place stores a
// refusal: "отказ" with no codes; the run goes on.
TEST(StatisticAnalysis, ARefusedStudyIsStoredAsRefusedWithoutCodes) {
  WorkplaceDb w;
  const int good = storePatient(w, kPatients[0]);
  workplace::SampleEcg flat;
  flat.samples = 2500;
  for (auto& lead : flat.leads) lead.assign(2500, 0);
  QString error;
  const int refused = storeSampleStudy(w.c(), {"НУЛЕВА ЛИНИЯ ИВАНОВНА", std::chrono::year{1960} / 1 / 1,
                                              TSex::sFemale, {{2024, 3, 7}, {8, 0}}},
                                       flat, &error);
  ASSERT_GT(refused, 0) << error.toStdString();
  test::run(w.c(), "UPDATE study SET z1 = 9, zakl = :zakl, comment = 'СТАРОЕ' WHERE id = :id",
            {{"zakl", test::bytes({9, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, {"id", refused}});
  const journal::RebuildResult r = rebuild(w, 2);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.studies, 2);
  EXPECT_EQ(r.refused, 1);
  const std::vector<QVariant> v = columns(w.c(), refused);
  EXPECT_EQ(v[0].toString(), "отказ");
  EXPECT_EQ(v[2].toInt(), 0);
  EXPECT_EQ(test::scalar(w.c(), "SELECT resultcodes FROM statistic ORDER BY id DESC ROWS 1").toByteArray(),
            QByteArray(10, '\0'));
  EXPECT_NE(columns(w.c(), good)[12].toByteArray(), QByteArray(10, '\0'));
}

}  // namespace
}  // namespace talvesk::workplace
