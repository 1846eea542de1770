// The archive on a large database: a copy of the template filled with 100,000
// studies of 50,000 patients (surnames of 5,000 kinds), then
//  - opening: the connection, the list of all studies and its first page
//    (the 40 newest rows, where the current study is shown);
//  - a surname search ("surname name" as typed in the conditions panel).
// Each is timed over several runs; the best time and the targets (200 ms and
// 100 ms) are printed. Exit code 1 when a target is missed.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <random>

#include "archive/ArchiveConnections.h"
#include "archive/KatalogController.h"
#include "core/W12ECGObj.h"
#include "database/FirebirdEngine.h"

namespace {
namespace fs = std::filesystem;
using namespace talvesk;

// Two studies for each of the 50,000 patients. The patient count is a literal in the SQL of fill,
// so changing this constant alone changes only the printed number, not the data.
constexpr int kStudies = 100000;
// Used twice: as the number of rows read from the end of the list on opening, and as the upper
// limit of rows read after a search.
constexpr int kPageRows = 40;

// Fills the database inside the engine: one statement, no values from outside.
void fill(db::Connection& c) {
  QString error;
  // Patient i gets surname i mod 5000 and name i mod 37: i = 6234 becomes ФАМ1234 ИМЯ18. The
  // second study starts 60,000 minutes (41 days 16 hours) into its own year, so the second studies
  // all lie later than the first ones, although the two kinds are inserted alternately.
  const bool ok = c.execute(
      "EXECUTE BLOCK AS "
      "DECLARE i INTEGER = 0; DECLARE p INTEGER; DECLARE d INTEGER; DECLARE a INTEGER; "
      "BEGIN "
      "  INSERT INTO doctor (name) VALUES ('ВРАЧ') RETURNING id INTO :d; "
      "  INSERT INTO area (name) VALUES ('УЧАСТОК') RETURNING id INTO :a; "
      "  WHILE (i < 50000) DO BEGIN "
      "    INSERT INTO pacient (fam, name, pname, gender, birth_date, only_birth_year) "
      "    VALUES ('ФАМ' || MOD(:i, 5000), 'ИМЯ' || MOD(:i, 37), 'ОТЧЕСТВО', MOD(:i, 2), "
      "            DATEADD(MOD(:i, 20000) DAY TO DATE '1930-01-01'), 0) RETURNING id INTO :p; "
      "    INSERT INTO study (pacient_id, inputdatetime, doctor_id, area_id, comment) "
      "    VALUES (:p, DATEADD(:i MINUTE TO TIMESTAMP '2015-01-01 08:00:00'), :d, :a, 'НОРМА'); "
      "    INSERT INTO study (pacient_id, inputdatetime, doctor_id, area_id, comment) "
      "    VALUES (:p, DATEADD(:i + 60000 MINUTE TO TIMESTAMP '2016-01-01 08:00:00'), :d, :a, 'НОРМА'); "
      "    i = i + 1; "
      "  END "
      "END",
      &error);
  if (!ok) throw std::runtime_error(error.toStdString());
}

// Keeps the fastest run, so a cold first run or a pause caused by other processes doesn't decide
// the result. With runs = 0 the start value 1e9 comes back, which misses both targets.
template <class F>
double bestMs(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString error;
  // The engine has to be chosen before the first connection is opened. Exit code 2 keeps a failed
  // setup apart from a missed target, which gives 1.
  if (!db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    std::fprintf(stderr, "%s\n", error.toStdString().c_str());
    return 2;
  }
  // The random suffix keeps two runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("talvesk-archive-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::copy_file(TALVESK_TEMPLATE_DB, dir / "W12.fdb");
  {
    // The filling connection lives only in this block. It is closed before the archive opens its
    // own, so the timed openings don't run beside it.
    db::ConnectionParams p;
    p.database = QString::fromStdString((dir / "W12.fdb").string());
    auto c = db::Connection::open(p, &error);
    if (!c) throw std::runtime_error(error.toStdString());
    QElapsedTimer t;
    t.start();
    fill(*c);
    std::printf("generated %d studies in %.1f s\n", kStudies, t.elapsed() / 1000.0);
  }

  archive::ConnectionSettings settings;
  settings.DataPath = QString::fromStdString(dir.string());
  // These objects outlive the timed runs and are shared by every controller below; only the
  // connections and the controller are built anew in a run.
  archive::KatalogState state;
  TPacientInfo current, comparison;
  TW12ECGObj ecg;
  store::StudyNumbers numbers;
  archive::StudyLoader loader(state, current, dir);
  int shown = 0;

  // Closing is timed too: the controller and the connections are destroyed before the lambda
  // returns.
  const double open = bestMs(5, [&] {
    archive::ArchiveConnections connections(settings, [](const QString&) {});
    if (!connections.openWork(&error)) throw std::runtime_error(error.toStdString());
    // The message callback throws, so an error reported by the controller ends the program instead
    // of passing as a quick run.
    archive::KatalogController k({connections, state, numbers, current, comparison, ecg, loader,
                                  [](const QString& m) { throw std::runtime_error(m.toStdString()); }, [](int) {},
                                  [] {}});
    k.RefreshStudyList(0);
    auto& m = k.model();
    // Reset in each run, so the printed count is that of the last run and not the sum of five.
    shown = 0;
    // The newest rows stand at the end of the list. The start index needs at least kPageRows rows,
    // or it would be negative. Reading the display text makes the model deliver the cells as a
    // view would.
    for (int r = m.rowCount() - kPageRows; r < m.rowCount(); ++r)
      for (int col = 0; col < archive::kListColumns; ++col)
        shown += m.data(m.index(r, col), Qt::DisplayRole).toString().isEmpty() ? 0 : 1;
  });

  // The searches share one open connection and a loaded list, both prepared outside the timing.
  archive::ArchiveConnections connections(settings, [](const QString&) {});
  connections.openWork(&error);
  archive::KatalogController k({connections, state, numbers, current, comparison, ecg, loader,
                                [](const QString& m) { throw std::runtime_error(m.toStdString()); }, [](int) {}, [] {}});
  k.RefreshStudyList(0);
  int found = 0;
  int n = 0;
  const double search = bestMs(5, [&] {
    k.conditions().filter = {};
    // Each run asks for another person: ФАМ1234 ИМЯ13, then ФАМ1251 ИМЯ30. The name number must be
    // the surname number mod 37 to match a generated patient. As 5000 and 37 have no common factor
    // and their product exceeds 50,000, one generated patient with two studies fits each pair.
    k.conditions().filter.Name = QStringLiteral("ФАМ%1 ИМЯ%2").arg(1234 + 17 * n).arg((1234 + 17 * n) % 37);
    ++n;
    k.search();
    found = k.model().rowCount();
    for (int r = 0; r < std::min(found, kPageRows); ++r) k.model().data(k.model().index(r, 1), Qt::DisplayRole);
  });

  std::printf("archive opening, first page of %d rows (%d cells filled): %.1f ms (target 200 ms)\n", kPageRows, shown,
              open);
  std::printf("surname search, %d studies found: %.1f ms (target 100 ms)\n", found, search);
  fs::remove_all(dir);
  // A time exactly on its target still passes.
  return open <= 200 && search <= 100 ? 0 : 1;
}
