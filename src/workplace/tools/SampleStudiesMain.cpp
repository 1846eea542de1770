// talvesk_samples <database file> <folder of CSV ECGs>: stores every CSV ECG
// of the folder as the study of a sample patient through the program's own
// registration storing, so a fresh run folder has real traces to open.

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "workplace/SampleStudies.h"

namespace fs = std::filesystem;
using namespace talvesk;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: talvesk_samples <W12.fdb> <folder of CSV ECGs>\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(argv[2]))
    if (e.path().extension() == ".csv") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // The run folder's own engine root, as the workstation uses it.
  QString error;
  if (const char* home = std::getenv("TALVESK_HOME"); home && *home && !db::useEmbeddedEngine(fs::path(home) / "firebird", &error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
  }
  db::ConnectionParams params;
  params.database = QString::fromLocal8Bit(argv[1]);
  auto c = db::Connection::open(params, &error);
  if (!c) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
  }
  const char* surnames[] = {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ", "КУЗНЕЦОВ", "СМИРНОВ", "ПОПОВ", "ВАСИЛЬЕВ", "СОКОЛОВ"};
  const char* names[] = {"ИВАН", "ПЁТР", "СЕРГЕЙ", "АЛЕКСЕЙ", "НИКОЛАЙ"};
  const QDateTime first(QDate(2024, 3, 1), QTime(9, 0));
  int stored = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string why;
    const auto ecg = workplace::readEcgCsv(files[i], &why);
    if (!ecg) {
      std::fprintf(stderr, "%s\n", why.c_str());
      continue;
    }
    workplace::SamplePatient p;
    p.fio = std::string(surnames[i % 8]) + " " + names[i % 5] + " ОБРАЗЦОВ";
    p.birth = std::chrono::year{1940 + static_cast<int>(i % 50)} / std::chrono::month{static_cast<unsigned>(1 + i % 12)} /
              std::chrono::day{static_cast<unsigned>(1 + i % 28)};
    p.sex = TSex::sMale;
    p.recorded = first.addSecs(static_cast<qint64>(i) * 3600);
    if (workplace::storeSampleStudy(*c, p, *ecg, &error) == 0) {
      std::fprintf(stderr, "%s: %s\n", files[i].string().c_str(), error.toLocal8Bit().constData());
      continue;
    }
    ++stored;
  }
  std::printf("%d sample studies stored\n", stored);
  return stored > 0 ? 0 : 1;
}
