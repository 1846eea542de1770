/*
 * Builds the temporary work place that the tests share: database, study loader, catalogue and
 * model, with the hooks for messages, questions and work mode answered from members of the
 * fixture. Real recordings are found by file name and stored as studies, which a test then selects
 * through the model. Failures in these helpers throw, so a test stops at the missing data and not
 * at a later comparison.
 */
#include "WorkplaceFixture.h"

#include <stdexcept>

#include "RealEcg.h"
#include "database/Query.h"

namespace talvesk::test {

workplace::SampleEcg realEcg(const std::string& name) {
  for (const auto& f : realEcgFiles())
    if (f.stem().string() == name) {
      std::string error;
      auto e = workplace::readEcgCsv(f, &error);
      if (!e) throw std::runtime_error(error);
      return *e;
    }
  throw std::runtime_error("no real ECG " + name);
}

// The birthday is put on 1 January of the year that gives the known age, so the age is right on
// any day of the recording's year: 60 years in 2024 gives 1964-01-01.
RealPatient realPatient(const std::string& name, const QDateTime& when) {
  for (const auto& f : realEcgFiles())
    if (f.stem().string() == name) {
      const auto p = loadRealEcgPatient(f);
      if (!p) throw std::runtime_error("no age and sex for " + name);
      return {std::chrono::year{when.date().year() - p->age} / 1 / 1, p->male ? TSex::sMale : TSex::sFemale};
    }
  throw std::runtime_error("no real ECG " + name);
}

// The model comes last because its context takes a reference to the loader, which must exist by
// then.
WorkplaceDb::WorkplaceDb(workplace::WorkplaceOptions options) : kb(conclusion::LoadKnowledgeBase(TALVESK_US_DIR)) {
  talv.SetDBPath(data.path());
  loader = std::make_unique<archive::StudyLoader>(katalog, talv.Pacient(), data.path());
  katalog.KatalogReady = true;
  remake(options);
}

// Replaces just the model, so stored studies, flags and collected messages survive a change of
// options. The hooks capture this, so the fixture must not be moved.
void WorkplaceDb::remake(const workplace::WorkplaceOptions& options) {
  workplace::WorkplaceContext ctx{[this] { return &c(); }, *loader, katalog, numbers, talv, ecg, flags, kb,
                                  data.path(), settings.path() / "ecg.ini"};
  ctx.chooser = &chooser;
  ctx.centre = &centre;
  ctx.setWorkMode = [this](int m) {
    // The history shows every change of mode, while modeNow is what the model reads back through
    // workMode.
    modes.push_back(m);
    modeNow = m;
  };
  ctx.message = [this](const QString& m) { messages.push_back(m); };
  ctx.askYesNo = [this](const QString&) { return answerYes; };
  ctx.workMode = [this] { return modeNow; };
  model = std::make_unique<workplace::WorkplaceModel>(std::move(ctx), options);
}

int WorkplaceDb::store(const std::string& csv, const std::string& fio, const QDateTime& when) {
  return store(csv, fio, when, RealPatient{std::chrono::year{1956} / 4 / 12, TSex::sMale});
}

int WorkplaceDb::store(const std::string& csv, const std::string& fio, const QDateTime& when, const RealPatient& patient) {
  workplace::SamplePatient p{fio, patient.birth, patient.sex, when};
  QString error;
  const int id = workplace::storeSampleStudy(c(), p, realEcg(csv), &error);
  // Id 0 means that nothing was stored.
  if (id == 0) throw std::runtime_error(error.toStdString());
  return id;
}

// Only prepares the flags and the catalogue's study number; selecting the study is left to the
// caller.
void openFromArchive(WorkplaceDb& w, int study) {
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  w.flags.NewRegistration = false;
  w.katalog.StudyNum = study;
}

std::vector<QVariant> storedResults(db::Connection& c, int studyId) {
  db::Query q(c.newQuery("SELECT comment, cito, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, zakl, tpr, x6, rr, cikl1, "
                         "cikl2 FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec() || !q.next()) throw std::runtime_error(q.error().toStdString());
  std::vector<QVariant> out;
  // The bound has to match the 18 columns of the query, and the values keep their order.
  for (int i = 0; i < 18; ++i) out.push_back(q.value(i));
  return out;
}

}  // namespace talvesk::test
