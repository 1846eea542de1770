// talvesk_samples <program folder> <folder of the real ECGs>: gives a new
// program folder its sample studies. Each record of the sample set is
// registered as a recording would register it and then taken through the
// work place as the fresh registration it is (measured, concluded, stored
// with its statistics row), with the folder's own database, settings and
// knowledge base: DTAFB/W12.fdb, DTAFB/ecg.ini and US/.

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "conclusion/KnowledgeBase.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/store/TalveskEcgDb.h"
#include "shell/WorkstationState.h"
#include "workplace/SampleStudies.h"
#include "workplace/WorkplaceModel.h"

namespace fs = std::filesystem;
using namespace talvesk;

namespace {

int failed(const QString& why) {
  std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: talvesk_samples <program folder> <folder of the real ECGs>\n");
    return 2;
  }
  const fs::path prog = argv[1];
  const fs::path data = prog / "DTAFB";
  QString error;
  const auto plan = workplace::planSampleSet(argv[2], QDateTime::currentDateTime(), &error);
  if (!plan) return failed(error);

  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(prog / "US");
  if (!kb.complete()) return failed(QString::fromStdString(kb.errors.front()));
  // The folder's own engine root, as the workstation uses it.
  if (!db::useEmbeddedEngine(prog / "firebird", &error)) return failed(error);
  db::ConnectionParams params;
  params.database = QString::fromStdString((data / "W12.fdb").string());
  auto c = db::Connection::open(params, &error);
  if (!c) return failed(error);

  archive::KatalogState katalog;
  katalog.KatalogReady = true;
  store::StudyNumbers numbers;
  store::TTalveskECG_DB talv;
  talv.SetDBPath(data);
  TW12ECGObj ecg;
  app::WorkplaceFlags flags;
  archive::StudyLoader loader(katalog, talv.Pacient(), data);
  // No comparison chooser, centre or city archive: nobody is there to choose,
  // and a registration closed without a city archive waits for its batch copy.
  workplace::WorkplaceContext ctx{[&c] { return c.get(); }, loader, katalog, numbers, talv, ecg, flags, kb, data,
                                  data / "ecg.ini", nullptr, nullptr, {},
                                  [](const QString& m) { std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData()); },
                                  {}, {}, false, {}, {}, {}, {}, {}};
  // The run folder's settings, read as the program reads them.
  settings::EcgSettings running;
  running.load(settings::SettingsFiles(data, data, data));
  workplace::WorkplaceOptions options = workplace::readWorkplaceOptions(running, data / "ecg.ini");
  options.InstitutionName = QString::fromStdString(talv.OwnerOrganization());
  workplace::WorkplaceModel model(std::move(ctx), options);

  std::vector<int> ids;
  const bool ok = workplace::prepareSampleStudies(model, *plan, &ids, &error);
  std::printf("%zu sample studies stored\n", ids.size());
  return ok ? 0 : failed(error);
}
