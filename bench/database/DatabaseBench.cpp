// Registration speed of the embedded database: 10,000 patients, each with a
// study and a 10-second 12-lead ECG row, one transaction per patient, into a
// fresh copy of the empty template. Reports rows (patient + study + ECG) per
// second.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <random>

#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/Query.h"

namespace {
namespace fs = std::filesystem;
using namespace talvesk::db;

// Times three linked stored procedure calls per patient. Every pass copies and opens a new
// database file, then runs kPatients transactions; inside one, the id returned by the patient
// insert goes into the study and the study's id into the ECG row, which fixes their order.
// Copying, opening and closing run with the timer paused, so the rates leave them out.
constexpr int kPatients = 10000;

// Throws with the procedure's error text on failure, so a failed insert never hands an id to the
// row that depends on it.
int call(StoredProc& p) {
  if (!p.execute()) throw std::runtime_error(p.error().toStdString());
  return p.value(QStringLiteral("OUT_ID")).toInt();
}

void BM_RegisterPatientStudyEcg(benchmark::State& state) {
  QString error;
  if (!useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("talvesk-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // 14,070 bytes: the size of a packed 5-second record of 12 leads.
  QByteArray samples(14070, '\0');
  for (int i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>((i * 31) & 0x7F);
  const QByteArray leads("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);

  for (auto _ : state) {
    state.PauseTiming();
    // copy_file without an overwrite option fails if the target exists, so the previous pass's
    // file must go first. On the first pass remove finds nothing and returns false.
    fs::remove(dir / "W12.fdb");
    fs::copy_file(TALVESK_TEMPLATE_DB, dir / "W12.fdb");
    ConnectionParams params;
    params.database = QString::fromStdString((dir / "W12.fdb").string());
    auto c = Connection::open(params, &error);
    if (!c) {
      state.SkipWithError(error.toStdString().c_str());
      break;
    }
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    state.ResumeTiming();
    for (int i = 0; i < kPatients; ++i) {
      Transaction t(*c);
      StoredProc p(*c, QStringLiteral("INSPACIENT"));
      // Days stop at 28, so every month gives a valid date: i = 59 gives 4 December 1959.
      p.set(QStringLiteral("FAM"), QStringLiteral("ПАЦИЕНТОВ%1").arg(i))
          .set(QStringLiteral("NAME"), QStringLiteral("ИВАН"))
          .set(QStringLiteral("PNAME"), QStringLiteral("ПЕТРОВИЧ"))
          .set(QStringLiteral("BIRTH_DATE"), QDate(1950 + i % 50, 1 + i % 12, 1 + i % 28))
          .set(QStringLiteral("GENDER"), i % 2);
      const int patient = call(p);
      StoredProc s(*c, QStringLiteral("INSSTUDY"));
      s.set(QStringLiteral("PACIENT_ID"), patient).set(QStringLiteral("INPUTDATETIME"), start.addSecs(i * 60));
      const int study = call(s);
      StoredProc e(*c, QStringLiteral("INSECG"));
      e.set(QStringLiteral("STUDY_ID"), study)
          .set(QStringLiteral("TYPE1"), 0)
          .set(QStringLiteral("LEADS_COUNT"), 12)
          .set(QStringLiteral("LENGHTSEC"), 5)
          .set(QStringLiteral("FREQUENCY"), 250)
          .set(QStringLiteral("LEADS"), leads)
          .set(QStringLiteral("ECGDATA"), samples);
      call(e);
      if (!t.commit()) throw std::runtime_error(t.error().toStdString());
    }
    state.PauseTiming();
    // Released before the file is deleted, either by the next pass or by the final remove_all.
    c.reset();
    state.ResumeTiming();
  }
  fs::remove_all(dir);
  // One pass counts 3 x 10,000 = 30,000 rows; kIsRate divides that by the measured time.
  state.counters["rows_per_second"] =
      benchmark::Counter(3.0 * kPatients * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["registrations_per_second"] =
      benchmark::Counter(double(kPatients) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegisterPatientStudyEcg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
