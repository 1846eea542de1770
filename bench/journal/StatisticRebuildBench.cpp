// The recalculating statistics rebuild ("Пересчет всей статистики") over
// 1,000 generated studies in an embedded database. The real ECGs of
// tests/data/real-ecg are cycled over 1,000 patients of the records' own sex
// and age (their birth days spread over the year). Every study is first opened in the work place
// (WorkplaceModel::SelectPacient, as the archive opens it), which stores its
// measurement and conclusion; then the rebuild measures them all again with
// the work place's analysis on every processor. Printed: the studies per
// second against the goal of the 1,000 studies in 10 s. The run fails when a
// study's stored conclusion, results or comment differ from what the work
// place stored, or a statistics row is missing.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "RealEcg.h"
#include "TestSupport.h"
#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "conclusion/KnowledgeBase.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/Query.h"
#include "database/store/StoreContext.h"
#include "database/store/TalveskEcgDb.h"
#include "journal/StatisticRebuild.h"
#include "shell/WorkstationState.h"
#include "workplace/SampleStudies.h"
#include "workplace/StatisticAnalysis.h"
#include "workplace/WorkplaceModel.h"

namespace {

namespace fs = std::filesystem;
using namespace talvesk;

constexpr int kStudies = 1000;
constexpr double kGoalSeconds = 10.0;

struct Record {
  test::RealEcg ecg;
  int age = 60;
  TSex sex = TSex::sMale;
};

// The real ECGs with the age and sex of their labels.
std::vector<Record> realRecords(std::string* error) {
  std::vector<Record> out;
  for (const fs::path& csv : test::realEcgFiles()) {
    auto ecg = test::loadRealEcgCsv(csv, error);
    if (!ecg) return {};
    Record r{std::move(*ecg)};
    if (const auto patient = test::loadRealEcgPatient(csv)) {
      r.age = patient->age;
      r.sex = patient->male ? TSex::sMale : TSex::sFemale;
    }
    out.push_back(std::move(r));
  }
  if (out.empty() && error) *error = "no real ECGs in " + test::realEcgDir().string();
  return out;
}

// Study i: the real ECG i mod n, a patient of its own of the record's sex and
// age, recorded on one of the days of 2024, stored as the sample studies are.
int storeStudy(db::Connection& c, int i, const Record& rec, QString* error) {
  static const char* const surnames[] = {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ", "КУЗНЕЦОВ", "СМИРНОВ", "ПОПОВ", "ВАСИЛЬЕВ"};
  static const char* const names[] = {"АЛЕКСАНДР", "СЕРГЕЙ", "ОЛЬГА", "НАТАЛЬЯ", "ДМИТРИЙ", "ЕЛЕНА"};
  const bool female = rec.sex == TSex::sFemale;
  workplace::SamplePatient patient;
  patient.fio = std::string(surnames[i % 7]) + (female ? "А" : "") + std::to_string(i) + " " + names[(i / 7) % 6] + " " +
                (female ? "ИВАНОВНА" : "ИВАНОВИЧ");
  patient.recorded = QDateTime(QDate(2024, 1, 1).addDays(i % 366), QTime(8 + i % 10, (i * 7) % 60, i % 60));
  const QDate birth = patient.recorded.date().addYears(-rec.age).addDays(-(i * 37) % 365);
  patient.birth = std::chrono::year{birth.year()} / birth.month() / birth.day();
  patient.sex = rec.sex;
  workplace::SampleEcg ecg;
  ecg.leads = rec.ecg.leads;
  ecg.samples = rec.ecg.samples;
  return workplace::storeSampleStudy(c, patient, ecg, error);
}

// What a study keeps of its measurement.
using Stored = std::map<int, std::vector<QVariant>>;
Stored storedConclusions(db::Connection& c) {
  db::Query q(c.newQuery(
      "SELECT id, comment, cito, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, zakl, tpr, x6, rr, cikl1, cikl2, din2 "
      "FROM study ORDER BY id"));
  Stored out;
  if (!q.exec()) return out;
  while (q.next()) {
    std::vector<QVariant>& v = out[q.value(0).toInt()];
    for (int k = 1; k < 20; ++k) v.push_back(q.value(k));
  }
  return out;
}

// The work place, as the fixture of its tests builds it, without a window.
struct WorkPlace {
  WorkPlace(db::Connection& c, const fs::path& data, const conclusion::KnowledgeBase& kb) : kb(kb) {
    talv.SetDBPath(data);
    loader = std::make_unique<archive::StudyLoader>(katalog, talv.Pacient(), data);
    katalog.KatalogReady = true;
    workplace::WorkplaceContext ctx{[&c] { return &c; },
                                    *loader,
                                    katalog,
                                    numbers,
                                    talv,
                                    ecg,
                                    flags,
                                    kb,
                                    data,
                                    data / "ecg.ini",
                                    nullptr,  // no comparison chooser: no earlier ECG is chosen
                                    nullptr,
                                    [](int) {},
                                    [](const QString&) {},
                                    [](const QString&) { return false; },
                                    {},
                                    false,
                                    [] { return 7; },
                                    {},
                                    {},
                                    {},
                                    {}};
    model = std::make_unique<workplace::WorkplaceModel>(std::move(ctx), workplace::WorkplaceOptions{});
  }
  void open(int id) {
    flags.EntryKind = 3;
    flags.OpenedFromArchive = true;
    flags.NewRegistration = false;
    katalog.StudyNum = id;
    model->SelectPacient(id, true);
  }
  const conclusion::KnowledgeBase& kb;
  archive::KatalogState katalog;
  store::StudyNumbers numbers;
  store::TTalveskECG_DB talv;
  TW12ECGObj ecg;
  app::WorkplaceFlags flags;
  std::unique_ptr<archive::StudyLoader> loader;
  std::unique_ptr<workplace::WorkplaceModel> model;
};

void BM_RebuildAllStatistics(benchmark::State& state) {
  QString error;
  if (!db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  std::string why;
  const std::vector<Record> records = realRecords(&why);
  if (records.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("talvesk-rebuild-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "data");
  fs::copy_file(TALVESK_TEMPLATE_DB, dir / "W12.fdb", fs::copy_options::overwrite_existing);
  db::ConnectionParams params;
  params.database = QString::fromStdString((dir / "W12.fdb").string());
  std::unique_ptr<db::Connection> c = db::Connection::open(params, &error);
  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  std::vector<int> ids;
  for (int i = 0; c && i < kStudies; ++i) {
    const int id = storeStudy(*c, i, records[std::size_t(i) % records.size()], &error);
    if (id == 0) break;
    ids.push_back(id);
  }
  if (int(ids.size()) != kStudies) {
    state.SkipWithError(("generating the studies: " + error.toStdString()).c_str());
    return;
  }
  WorkPlace place(*c, dir / "data", kb);
  for (int id : ids) place.open(id);
  const Stored before = storedConclusions(*c);

  journal::RebuildResult result;
  workplace::WorkplaceStudyAnalyser analyser(kb, place.model->options());
  journal::RebuildOptions options;
  options.archiveOnly = false;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = journal::RebuildStatistics(*c, journal::RebuildScope::all(), options, &analyser, {});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!result.ok) {
    state.SkipWithError(("the rebuild failed: " + result.error.toStdString()).c_str());
    return;
  }
  const Stored after = storedConclusions(*c);
  int differing = 0;
  for (const auto& [id, v] : before)
    if (after.count(id) == 0 || after.at(id) != v) ++differing;
  db::Query rows(c->newQuery("SELECT COUNT(*) FROM statistic"));
  const int statisticRows = rows.exec() && rows.next() ? rows.value(0).toInt() : -1;
  int refused = 0;
  for (const auto& [id, v] : before) refused += v[0].toString() == QStringLiteral("отказ");

  state.counters["studies"] = double(result.studies);
  state.counters["studies_per_second"] = double(result.studies) / seconds;
  state.counters["refused"] = double(refused);
  std::printf("rebuild of %d studies on %u threads: %.2f s, %.1f studies per second (goal: %d in %.0f s, %.0f per "
              "second); %d refused as the work place refused them; %d studies stored other than the work place "
              "stored them; %d statistics rows\n",
              result.studies, std::thread::hardware_concurrency(), seconds, double(result.studies) / seconds,
              kStudies, kGoalSeconds, kStudies / kGoalSeconds, refused, differing, statisticRows);
  if (differing > 0 || statisticRows != kStudies)
    state.SkipWithError("the rebuild did not leave every study as the work place stored it");
  c.reset();
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_RebuildAllStatistics)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
