// The registration journal of one year in a database of 100,000 studies
// (20,000 patients, the studies spread evenly over five years, so the year
// holds about 20,000 of them): the query with the heart rates, the diagnosis
// texts and the formatted lines, in milliseconds. The goal is one second.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>

#include <filesystem>
#include <random>

#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/Query.h"
#include "journal/Journal.h"

namespace {

namespace fs = std::filesystem;
using namespace talvesk;

// Builds one large study database, then times how a year of it becomes journal text. The setup
// fills patients first, because each study needs a patient id the database has returned, and
// commits everything in a single transaction. The timed loop only reads: it loads the year's rows,
// looks up a diagnosis text for each and formats the lines, so its passes all work on the same
// data.
constexpr int kStudies = 100000;
constexpr int kPatients = 20000;

// Returns null with the text in error when the connection can't be opened; a failed patient or
// study insert throws instead.
std::unique_ptr<db::Connection> makeDatabase(const fs::path& dir, QString* error) {
  fs::create_directories(dir);
  fs::copy_file(TALVESK_TEMPLATE_DB, dir / "W12.fdb", fs::copy_options::overwrite_existing);
  db::ConnectionParams params;
  params.database = QString::fromStdString((dir / "W12.fdb").string());
  auto c = db::Connection::open(params, error);
  if (!c) return nullptr;
  db::Transaction t(*c);
  // The explicit length 10 keeps the zero bytes: without it QByteArray would stop at the first
  // zero and hold one byte.
  const QByteArray tpr(2824, '\x01'), kd("\x17\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10);
  std::vector<int> patients;
  for (int i = 0; i < kPatients; ++i) {
    db::Query p = c->newQuery(
        "insert into pacient (fam, name, pname, birth_date, gender, address, mip_id_num) "
        "values (:fam, :name, :pname, :birth, :gender, :address, :policy) returning id");
    p.bind("fam", QStringLiteral("ФАМИЛИЯ%1").arg(i)).bind("name", QStringLiteral("ИМЯ")).bind("pname", QStringLiteral("ОТЧЕСТВО"))
        .bind("birth", QDate(1940 + i % 60, 1 + i % 12, 1 + i % 28)).bind("gender", i % 2)
        .bind("address", QStringLiteral("ГОРОД, УЛИЦА %1").arg(i)).bind("policy", QString::number(1000000 + i));
    // The returning clause yields a row, so next() has to succeed before the new id can be read.
    if (!p.exec() || !p.next()) throw std::runtime_error(p.error().toStdString());
    patients.push_back(p.value(0).toInt());
  }
  const QDateTime first(QDate(2020, 1, 1), QTime(8, 0));
  for (int i = 0; i < kStudies; ++i) {
    db::Query s = c->newQuery(
        "insert into study (pacient_id, inputdatetime, comment, kd, tpr) values (:p, :t, :c, :kd, :tpr)");
    // The modulo gives each patient five studies: study 20,000 belongs to patient 0 again. Steps
    // of 1577 s spread 100,000 studies over about 1825 days, and 31,536,000 / 1577 puts close to
    // 20,000 into 2021.
    s.bind("p", patients[std::size_t(i % kPatients)]).bind("t", first.addSecs(qint64(i) * 1577))
        .bind("c", QStringLiteral("КОММЕНТАРИЙ")).bind("kd", kd).bind("tpr", tpr);
    if (!s.exec()) throw std::runtime_error(s.error().toStdString());
  }
  db::Query d = c->newQuery("insert into diagn (kd, name) values (23, 'ДИАГНОЗ')");
  d.exec();
  t.commit();
  return c;
}

void BM_JournalOfAYear(benchmark::State& state) {
  QString error;
  if (!db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("talvesk-journal-bench-" + std::to_string(std::random_device{}()));
  std::unique_ptr<db::Connection> c = makeDatabase(dir, &error);
  if (!c) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    std::vector<journal::JournalRow> rows;
    if (!journal::LoadJournalRows(*c, QDate(2021, 1, 1), QDate(2021, 12, 31), journal::JournalSort::ByName, true,
                                  &rows, &error)) {
      state.SkipWithError(error.toStdString().c_str());
      break;
    }
    // Made anew in each pass, so nothing it may hold carries over to the next one.
    journal::DiagnosisNames names(*c, [](int) { return QString(); });
    std::vector<QString> diagnoses;
    // A missing name becomes an empty string, which keeps diagnoses at one entry per row, in the
    // order of rows.
    for (const auto& r : rows) diagnoses.push_back(names.forKd(r.kd, &error).value_or(QString()));
    const journal::JournalText text = journal::buildJournalText("T", "O", QDate(2021, 1, 1), QDate(2021, 12, 31),
                                                                {true, true, true}, rows, diagnoses);
    lines = std::size_t(text.lines.size());
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = double(lines);
  // The connection is released before the folder with its database file is removed.
  c.reset();
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_JournalOfAYear)->Unit(benchmark::kMillisecond)->Iterations(3);
