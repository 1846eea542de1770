// The work place's alternans input and its other studies: every real ECG,
// stored as the program stores it with its patient's age and sex and
// measured by the work place, runs through the whole alternans analysis; the
// list of other studies holds only the patient's ordinary concluded studies.
#include <gtest/gtest.h>

#include <algorithm>

#include "RealEcg.h"
#include "WorkplaceFixture.h"
#include "database/Query.h"
#include "twa/AlternansReport.h"
#include "workplace/SampleStudies.h"
#include "workplace/WorkplaceAlternans.h"
#include "workplace/WorkplaceCommands.h"

namespace talvesk::workplace {
namespace {

namespace fs = std::filesystem;
using test::WorkplaceDb;
using test::openFromArchive;

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

int storeFile(WorkplaceDb& w, const fs::path& csv, const QDateTime& when) {
  std::string error;
  const auto e = readEcgCsv(csv, &error);
  if (!e) throw std::runtime_error(error);
  const auto p = test::loadRealEcgPatient(csv);
  if (!p) throw std::runtime_error("no age and sex for " + csv.string());
  SamplePatient patient{"ПАЦИЕНТ " + csv.stem().string(), std::chrono::year{when.date().year() - p->age} / 1 / 1,
                        p->male ? TSex::sMale : TSex::sFemale, when};
  QString why;
  const int id = storeSampleStudy(w.c(), patient, *e, &why);
  if (id == 0) throw std::runtime_error(why.toStdString());
  return id;
}

TEST(WorkplaceAlternansTest, EveryRealEcgRunsThroughTheAnalysisFromTheWorkPlace) {
  WorkplaceDb w;
  auto files = test::realEcgFiles();
  for (const auto& f : test::annotatedEcgFiles()) files.push_back(f);
  ASSERT_GE(files.size(), 80u);
  int analysed = 0, withSeries = 0;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const int id = storeFile(w, f, kWhen);
    openFromArchive(w, id);
    w.model->SelectPacient(id, true);
    WorkplaceAlternans link(*w.model);
    EXPECT_EQ(link.studyNumber(), id);
    EXPECT_EQ(link.studyDateText(), "05.03.2024 10:30:00");
    const auto input = alternansInput(*w.model);
    if (!input) continue;  // no cycles: the button shows nothing
    ++analysed;
    ASSERT_EQ(input->leads.size(), 12u);
    for (const auto& lead : input->leads) EXPECT_EQ(lead.size(), 2500u);
    ASSERT_GE(input->complexes.size(), 128u);
    const twa::AlternansRun run = twa::processAll(*input, {});
    twa::AlternansGrades grades{};
    const twa::AlternansReport report = twa::buildReport(run, {}, {id, link.patientName(), link.studyDateText()}, grades);
    for (const auto& table : report.waves) ASSERT_EQ(table.rows[0].size(), 13u);
    for (const twa::TLeadAlternans& l : run.T) {
      EXPECT_GE(l.ARCount, 0);
      EXPECT_LE(l.EARCount, l.ARCount);
      if (l.ARCount > 0) ++withSeries;
    }
    for (std::size_t g = 1; g < grades.size(); ++g) EXPECT_LE(grades[g], 7);
  }
  RecordProperty("analysed", analysed);
  RecordProperty("leads_with_t_series", withSeries);
  EXPECT_GE(analysed, static_cast<int>(files.size()) / 2) << "most real ECGs have measured cycles";
  EXPECT_GT(withSeries, 0) << "some leads of some ECGs give a T-wave series";
}

// Ten usable complexes fill one series: 1 to 8 thirteen times, 9 and 10 twelve
// times; every lead gets one series per wave, none once a single complex of
// the ten cannot give its wave.
TEST(WorkplaceAlternansTest, TenUsableComplexesMakeOneSeriesPerLeadAndWave) {
  std::vector<AlternansCycle> cycles;
  for (int k = 0; k < 10; ++k) {
    AlternansCycle c;
    const int base = 100 + 240 * k;
    c.keyPoints[4] = base + 20;
    c.keyPoints[6] = base + 50;
    c.keyPoints[9] = base + 60;
    c.keyPoints[13] = base + 100;
    c.keyPoints[18] = base + 200;
    cycles.push_back(c);
  }
  const std::array<float, 5> tc{9, 1, 1, 1, 1};  // QRS apex at point 9
  auto complexes = alternansComplexes(cycles, tc);
  ASSERT_EQ(complexes.size(), 128u);
  for (int k = 0; k < 10; ++k) {
    const auto n = std::count(complexes.begin(), complexes.end(), complexes[static_cast<std::size_t>(k)]);
    EXPECT_EQ(n, k < 8 ? 13 : 12) << k;
  }
  twa::AlternansInput in;
  in.complexes = complexes;
  in.leads.assign(2, twa::TLeadSamples(2600, 0));
  std::uint32_t seed = 7;
  for (auto& lead : in.leads)
    for (auto& v : lead) v = static_cast<std::int32_t>((seed = seed * 1103515245u + 12345u) >> 20) % 200;
  const twa::AlternansRun run = twa::processAll(in, {});
  for (const auto* w : {&run.T, &run.P, &run.QRS})
    for (const auto& l : *w) EXPECT_EQ(l.ARCount, 1) << l.LeadName;
  in.complexes[5].PApex = 0;
  const twa::AlternansRun broken = twa::processAll(in, {});
  for (const auto& l : broken.P) EXPECT_EQ(l.ARCount, 0) << l.LeadName;
  for (const auto& l : broken.T) EXPECT_EQ(l.ARCount, 1) << l.LeadName;
}

TEST(WorkplaceAlternansTest, OtherStudiesAreThePatientsOrdinaryConcludedOnesOldestFirst) {
  WorkplaceDb w;
  const fs::path csv = test::realEcgFiles().front();
  std::vector<int> ids;
  for (int day = 1; day <= 7; ++day) ids.push_back(storeFile(w, csv, QDateTime(QDate(2024, 3, 10 - day), QTime(9, 0))));
  const int stranger = w.store(csv.stem().string(), "ДРУГОЙ ПАЦИЕНТ", kWhen);
  auto exec = [&](db::SqlText sql, int id) {
    db::Query q(w.c().newQuery(sql));
    q.bind(QStringLiteral("id"), id);
    ASSERT_TRUE(q.exec()) << q.error().toStdString();
  };
  // One patient; every study concluded but the ones made otherwise below.
  db::Query p(w.c().newQuery("SELECT pacient_id FROM study WHERE id = :id"));
  p.bind(QStringLiteral("id"), ids[0]);
  ASSERT_TRUE(p.exec() && p.next());
  for (const int id : ids) {
    db::Query q(w.c().newQuery("UPDATE study SET pacient_id = :p, z1 = 5, dlit = NULL, holtertype = NULL WHERE id = :id"));
    q.bind(QStringLiteral("p"), p.value(0));
    q.bind(QStringLiteral("id"), id);
    ASSERT_TRUE(q.exec()) << q.error().toStdString();
  }
  exec("UPDATE study SET z1 = 5 WHERE id = :id", stranger);
  exec("UPDATE study SET z1 = 0 WHERE id = :id", ids[1]);
  exec("UPDATE study SET dlit = 1 WHERE id = :id", ids[2]);
  exec("UPDATE study SET holtertype = 1 WHERE id = :id", ids[3]);
  exec("UPDATE study SET holtertype = 2 WHERE id = :id", ids[4]);
  exec("UPDATE study SET holtertype = 3, dlit = 0 WHERE id = :id", ids[5]);
  openFromArchive(w, ids[0]);
  w.model->SelectPacient(ids[0], true);
  WorkplaceAlternans link(*w.model);
  const std::vector<twa::OtherStudy> others = link.otherStudies();
  // ids[6] is a day older than ids[5].
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].StudyID, ids[6]);
  EXPECT_EQ(others[0].dateText, "03.03.2024 09:00:00");
  EXPECT_EQ(others[1].StudyID, ids[5]);

  // A visit opens the other study in the work place; the way back opens the first again.
  const auto visited = link.visitStudy(ids[6]);
  EXPECT_EQ(static_cast<int>(w.model->current().PacientNum), ids[6]);
  EXPECT_TRUE(link.visited());
  ASSERT_TRUE(visited.has_value());
  EXPECT_EQ(visited->leads.size(), 12u);
  link.returnToStudy(ids[0]);
  EXPECT_EQ(static_cast<int>(w.model->current().PacientNum), ids[0]);
}

}  // namespace
}  // namespace talvesk::workplace
