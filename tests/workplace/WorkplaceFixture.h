#pragma once
// A work place on a fresh copy of the template database: the archive's state
// and loader, the database object, the knowledge base the build made, a fake
// comparison chooser and centre, and real ECGs stored as studies.

#include <QDateTime>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "TestSupport.h"
#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "conclusion/KnowledgeBase.h"
#include "core/W12ECGObj.h"
#include "database/store/TalveskEcgDb.h"
#include "workplace/SampleStudies.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::test {

class FakeChooser : public workplace::IComparisonChooser {
 public:
  std::vector<int> list;
  std::optional<int> answer;
  int leaves = 0;
  std::vector<int> candidates() override { return list; }
  std::optional<int> choose() override { return answer; }
  void leave() override { ++leaves; }
};

class FakeCentre : public workplace::ICentreLink {
 public:
  bool up = false;
  std::vector<int> packages, consultations;
  bool reachable(const std::string&, int) override { return up; }
  bool sendPackage(int id) override {
    packages.push_back(id);
    return true;
  }
  bool sendForConsultation(int id) override {
    consultations.push_back(id);
    return true;
  }
};

// A real ECG of tests/data/real-ecg by file name.
workplace::SampleEcg realEcg(const std::string& name);

// The patient of a real ECG as its labels give them: born on 1 January of
// the year that makes the labelled age at `when`, of the labelled sex.
struct RealPatient {
  std::chrono::year_month_day birth;
  TSex sex = TSex::sMale;
};
RealPatient realPatient(const std::string& name, const QDateTime& when);

struct WorkplaceDb {
  explicit WorkplaceDb(workplace::WorkplaceOptions options = {});
  TemplateCopy base;
  TempDir data, settings;
  archive::KatalogState katalog;
  store::StudyNumbers numbers;
  store::TTalveskECG_DB talv;
  TW12ECGObj ecg;
  app::WorkplaceFlags flags;
  conclusion::KnowledgeBase kb;
  std::unique_ptr<archive::StudyLoader> loader;
  FakeChooser chooser;
  FakeCentre centre;
  std::vector<int> modes;
  std::vector<QString> messages;
  bool answerYes = true;
  int modeNow = 7;
  std::unique_ptr<workplace::WorkplaceModel> model;
  // The work database when it is not the template copy (one on a server).
  db::Connection* work = nullptr;

  db::Connection& c() { return work ? *work : base.db(); }
  // Stores a real ECG as a study of patient `fio` recorded at `when`.
  int store(const std::string& csv, const std::string& fio, const QDateTime& when);
  // The same, for a patient of this birth date and sex.
  int store(const std::string& csv, const std::string& fio, const QDateTime& when, const RealPatient& patient);
  // Makes a new model with these options (the old one goes).
  void remake(const workplace::WorkplaceOptions& options);
};

// The work place's way in from the archive list for `study`.
void openFromArchive(WorkplaceDb& w, int study);

// The analysis columns of a study row, for byte comparisons.
std::vector<QVariant> storedResults(db::Connection& c, int studyId);

}  // namespace talvesk::test
