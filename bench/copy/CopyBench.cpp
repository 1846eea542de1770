// Copying studies between two embedded databases: a source of 1,000 studies
// of 100 patients, each study with a main ECG of 10 s at 500 Hz as stored
// (30,000 bytes), a probe row and an attached file, copied one by one into an
// empty copy of the template, then once more into the same target, where
// every study is found held and skipped. Prints studies per second of both.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "copy/StudyCopy.h"
#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/Query.h"

namespace {
namespace fs = std::filesystem;
using namespace talvesk;

// Must be a multiple of kPatients: fill makes kStudies / kPatients studies per patient in whole
// numbers, here 10, and a remainder would be dropped while the printed total kept it.
constexpr int kStudies = 1000;
constexpr int kPatients = 100;

// Runs an insert procedure and returns the new row's id. A failure throws, so fill doesn't go on
// to attach rows to an id that was not created.
int outId(db::StoredProc& p) {
  if (!p.execute()) throw std::runtime_error(p.error().toStdString());
  return p.value(QStringLiteral("OUT_ID")).toInt();
}

// All rows go in under one transaction, committed at the end. The returned ids, in order of
// insertion, are the work list for both copy passes.
std::vector<int> fill(db::Connection& c) {
  std::vector<int> studies;
  db::Transaction t(c.newTransaction());
  // The fixed seed gives the same signal bytes in every run, so results can be compared between
  // runs.
  std::mt19937 random(7);
  QByteArray main(30000, '\0');
  for (int p = 0; p < kPatients; ++p) {
    db::StoredProc ip(c.newStoredProc(QStringLiteral("INSPACIENT")));
    ip.set(QStringLiteral("FAM"), QStringLiteral("ФАМ%1").arg(p))
        .set(QStringLiteral("NAME"), QStringLiteral("ИМЯ"))
        .set(QStringLiteral("PNAME"), QStringLiteral("ОТЧЕСТВО"))
        .set(QStringLiteral("GENDER"), p % 2)
        .set(QStringLiteral("BIRTH_DATE"), QDate(1940, 1, 1).addDays(p * 97));
    const int patient = outId(ip);
    for (int s = 0; s < kStudies / kPatients; ++s) {
      db::StoredProc is(c.newStoredProc(QStringLiteral("INSSTUDY")));
      is.set(QStringLiteral("PACIENT_ID"), patient)
          .set(QStringLiteral("INPUTDATETIME"), QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(3600 * s))
          .set(QStringLiteral("COMMENT"), QStringLiteral("НОРМА"))
          .set(QStringLiteral("ZAKL"), QByteArray(400, 'z'));
      const int study = outId(is);
      // Fresh bytes for each study, since one buffer serves them all. Writing through the
      // non-const iterator detaches the array first if a value bound earlier still shares its
      // data.
      for (char& b : main) b = static_cast<char>(random());
      db::StoredProc ie(c.newStoredProc(QStringLiteral("INSECG")));
      ie.set(QStringLiteral("STUDY_ID"), study).set(QStringLiteral("TYPE1"), 0).set(QStringLiteral("ECGDATA"), main);
      const int ecg = outId(ie);
      // The probe row differs from the main ECG by TYPE1 3 instead of 0 and takes the first 6,000
      // bytes of the same signal. Its id is dropped, because the attached file below belongs to
      // the main ECG.
      db::StoredProc probe(c.newStoredProc(QStringLiteral("INSECG")));
      probe.set(QStringLiteral("STUDY_ID"), study).set(QStringLiteral("TYPE1"), 3).set(QStringLiteral("ECGDATA"),
                                                                                        main.first(6000));
      outId(probe);
      // The literal filesize has to agree with the length of the data bound in the next statement.
      db::Query f(c.newQuery("INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, 'a.dta', :d, 2000)"));
      f.bind(QStringLiteral("e"), ecg).bind(QStringLiteral("d"), QByteArray(2000, 'f'));
      if (!f.exec()) throw std::runtime_error(f.error().toStdString());
      studies.push_back(study);
    }
  }
  if (!t.commit()) throw std::runtime_error(t.error().toStdString());
  return studies;
}

// Also creates the missing parent folder, so the first call makes the benchmark's own folder.
// Copying throws if the database file is already there. The caller owns the connection.
std::unique_ptr<db::Connection> openCopy(const fs::path& dir) {
  fs::create_directories(dir);
  fs::copy_file(TALVESK_TEMPLATE_DB, dir / "W12.fdb");
  db::ConnectionParams p;
  p.database = QString::fromStdString((dir / "W12.fdb").string());
  QString error;
  auto c = db::Connection::open(p, &error);
  if (!c) throw std::runtime_error(error.toStdString());
  return c;
}

// Copies every study in one run; studies per second and the outcome count.
double copyAll(db::Connection& source, db::Connection& target, const std::vector<int>& studies,
               copying::CopyOutcome expected) {
  copying::StudyCopyOptions options;
  // Both passes use Skip: with an empty target it has nothing to skip, and in the second pass it
  // is what gives the Skipped outcome.
  options.duplicates = copying::Duplicates::Skip;
  options.copyVisLead = true;
  // One run object serves all studies of a pass; the next pass starts with a new one.
  copying::StudyCopyRun run;
  QElapsedTimer t;
  t.start();
  for (int id : studies) {
    copying::StudyCopyResult r;
    copying::CopyStudyToDatabase(source, target, id, options, run, &r);
    // An unexpected outcome stops the benchmark, since a study skipped in the first pass or
    // inserted in the second would falsify the rate.
    if (r.outcome != expected) throw std::runtime_error("study " + std::to_string(id) + ": " + r.error.toStdString());
  }
  // Nanoseconds become seconds first: 1,000 studies in 4 s give 250.
  return static_cast<double>(studies.size()) / (static_cast<double>(t.nsecsElapsed()) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString error;
  if (!db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error)) {
    std::fprintf(stderr, "%s\n", error.toStdString().c_str());
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("talvesk-copy-bench-" + std::to_string(std::random_device{}()));
  // The connections are locals of this block, so on success and on an exception alike they are
  // closed before the folder with their files is removed.
  try {
    auto source = openCopy(dir / "source");
    auto target = openCopy(dir / "target");
    const std::vector<int> studies = fill(*source);
    // This pass must come first: it fills the target with the studies that the second pass has to
    // find held.
    const double inserted = copyAll(*source, *target, studies, copying::CopyOutcome::Inserted);
    const double skipped = copyAll(*source, *target, studies, copying::CopyOutcome::Skipped);
    std::printf("copy of %d studies (%d patients) into an empty database: %.1f studies/s\n", kStudies, kPatients,
                inserted);
    std::printf("the same studies again, each found held and skipped: %.1f studies/s\n", skipped);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fs::remove_all(dir);
    return 2;
  }
  fs::remove_all(dir);
  return 0;
}
