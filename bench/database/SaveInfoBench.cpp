// Time of one registration saved into an embedded study database: the
// patient search and insert, the study with its reference names, one main ECG
// row, and the commit. Each iteration is a new patient, so the patient table
// grows as it does in use. Prints the median of the single saves.

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/store/PatientStore.h"

namespace {

using namespace talvesk;
namespace fs = std::filesystem;

// A copy of the template in a folder of its own, removed at the end.
class Scratch {
 public:
  Scratch() {
    m_dir = fs::temp_directory_path() / ("talvesk-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(m_dir);
    fs::copy_file(TALVESK_TEMPLATE_DB, m_dir / "W12.fdb");
    fs::permissions(m_dir / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  QString file() const { return QString::fromStdString((m_dir / "W12.fdb").string()); }

 private:
  fs::path m_dir;
};

store::EcgRow mainEcgRow(const QDateTime& when) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, 10, 250);
  for (std::size_t lead = 0; lead < ecg.UnPackedECG.size(); ++lead)
    for (std::size_t i = 0; i < ecg.UnPackedECG[lead].size(); ++i)
      ecg.UnPackedECG[lead][i] = static_cast<std::int16_t>(std::lrint(400.0 * std::sin(0.03 * (i + 11 * lead))));
  store::EcgRow row;
  QString error;
  if (!store::ecgRowOf(ecg, 0, when, &row, &error)) throw std::runtime_error(error.toStdString());
  return row;
}

void SaveRegistration(benchmark::State& state) {
  QString error;
  if (!db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    state.SkipWithError(error.toUtf8().constData());
    return;
  }
  Scratch scratch;
  db::ConnectionParams params;
  params.database = scratch.file();
  auto connection = db::Connection::open(params, &error);
  if (!connection) {
    state.SkipWithError(error.toUtf8().constData());
    return;
  }
  store::StoreSettings settings;
  settings.InstitutionName = QStringLiteral("ГКБ №1");
  TPacientInfo record;
  const QDateTime start(QDate(2024, 3, 5), QTime(8, 0));
  const store::EcgRow row = mainEcgRow(start);
  std::vector<double> millis;
  int n = 0;
  for (auto _ : state) {
    ++n;
    record.Clear();
    record.setFIO("ПАЦИЕНТОВ" + std::to_string(n) + " ИВАН ПЕТРОВИЧ");
    record.setBirthday(std::chrono::year{1940 + n % 60} / 5 / 17);
    record.setSex(n % 2 ? TSex::sMale : TSex::sFemale);
    record.setArea("Участок " + std::to_string(n % 20));
    record.setDoctor("Врач " + std::to_string(n % 7));
    record.setInputDate(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + std::chrono::minutes{n});
    const store::EcgRow rows[] = {row};
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = store::SaveRegistration(*connection, record, {}, settings,
                                            store::insertRowsForNewStudy(*connection, rows), nullptr, nullptr, &error);
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!ok) {
      state.SkipWithError(error.toUtf8().constData());
      break;
    }
  }
  if (millis.empty()) return;
  std::sort(millis.begin(), millis.end());
  state.counters["median_ms"] = millis[millis.size() / 2];
  state.counters["p90_ms"] = millis[millis.size() * 9 / 10];
}

BENCHMARK(SaveRegistration)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
