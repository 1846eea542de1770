/*
 * Loads a stored study, analyses it and stores the outcome, as three separate steps.
 * WorkplaceStudyAnalyser::load reads the study on the calling side and packs record, input and
 * settings into a StoredStudy. That object is then measured or refused, and its store writes
 * whichever outcome was left. The knowledge base is held by reference along the whole path, so it
 * must outlive the analyser and each study loaded by it.
 */
#include "workplace/StatisticAnalysis.h"

#include <exception>
#include <string>

#include "analysis/WorkArea.h"
#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "conclusion/KnowledgeBase.h"
#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "database/store/TalveskEcgDb.h"
#include "shell/WorkstationState.h"

namespace talvesk::workplace {

namespace {

// Owns all that one study needs between loading and storing, so measure takes no database
// connection. Either measure or refuse has to run before store, which writes m_out as it stands.
class StoredStudy final : public journal::IStudyMeasurement {
 public:
  StoredStudy(int id, std::unique_ptr<TPacientInfo> record, AnalysisInput in, const conclusion::KnowledgeBase& kb,
              store::StoreSettings settings)
      : m_id(id), m_record(std::move(record)), m_in(std::move(in)), m_kb(kb), m_settings(std::move(settings)) {}

  void measure(analysis::WorkArea& wa) override {
    // The folder comes from the work area passed for this run; load leaves it unset.
    m_in.settings.dataPath = wa.DataPath;
    try {
      m_out = AnalisECG(wa, m_in, m_kb);
    } catch (const std::exception& e) {
      // An exception ends as a refused outcome, so store still has a result to write and the
      // caller sees it through refused().
      MyExceptionLog().Add("(AnalisECG " + std::to_string(m_id) + ") " + e.what());
      m_out = refusedOutcome();
    }
    m_in = {};  // the samples are no longer needed
  }
  void refuse() override { m_out = refusedOutcome(); }
  bool refused() const override { return m_out.failed; }

  bool store(db::Connection& c, journal::Examination* exam, QString* error) override {
    // `exam` is assigned only after the outcome is stored; on failure it keeps what the caller had
    // in it.
    if (!storeOutcome(c, m_id, 0, *m_record, m_out, m_settings, error)) return false;
    *exam = journal::examinationOf(*m_record);
    return true;
  }

 private:
  int m_id;
  std::unique_ptr<TPacientInfo> m_record;
  AnalysisInput m_in;
  AnalysisOutcome m_out;
  const conclusion::KnowledgeBase& m_kb;
  store::StoreSettings m_settings;
};

}  // namespace

WorkplaceStudyAnalyser::WorkplaceStudyAnalyser(const conclusion::KnowledgeBase& kb, WorkplaceOptions options)
    : m_kb(kb), m_options(std::move(options)) {}

std::unique_ptr<journal::IStudyMeasurement> WorkplaceStudyAnalyser::load(db::Connection& c, int studyId,
                                                                         const std::filesystem::path& folder,
                                                                         QString* error) {
  auto record = std::make_unique<TPacientInfo>();
  record->GroupeLoad = true;  // the long-lead recordings and probes play no part in the measurement
  record->PacientNum = static_cast<std::uint32_t>(studyId);
  // A loader, state and container of its own: the archive's current study
  // and the work place's record stay as they are.
  archive::KatalogState state;
  state.KatalogReady = true;
  archive::StudyLoader loader(state, *record, folder);
  TW12ECGObj ecg;
  if (!loader.LoadStudy(c, *record, studyId, ecg, error)) {
    // Supplies a reason only where the loader gave none, so its own message is never overwritten.
    if (error && error->isEmpty()) *error = QStringLiteral("ЭКГ %1 не загружена").arg(studyId);
    return nullptr;
  }
  if (loader.layout().MainChannels == 0) return nullptr;  // no ECG: the work place never opens such a study

  AnalysisInput in;
  // The input has to be built here, while `record` still owns the data: the pointer is moved into
  // the StoredStudy at the end.
  in.current = analysisRecordOf(*record);
  in.settings.comparisonDue = false;  // a batch re-analysis compares with no earlier ECG
  in.settings.UseCode = m_options.UseCode;
  in.settings.LegacyRecordMode = false;
  in.settings.SerialAnalis = m_options.SerialAnalis;
  in.settings.ShowNorma = m_options.ShowNorma;
  store::StoreSettings settings;
  settings.SerialAnalis = m_options.SerialAnalis;
  settings.InstitutionName = m_options.InstitutionName;
  return std::make_unique<StoredStudy>(studyId, std::move(record), std::move(in), m_kb, std::move(settings));
}

std::unique_ptr<journal::IStudyAnalyser> statisticAnalyser(app::WorkstationState& state) {
  WorkplaceOptions options = readWorkplaceOptions(state.Settings(), state.config().SettingsDir / "ecg.ini");
  // Set after the options are read, so the name held by the database object replaces whatever the
  // options carried.
  options.InstitutionName = QString::fromStdString(state.Talv_DB().OwnerOrganization());
  return std::make_unique<WorkplaceStudyAnalyser>(state.knowledgeBase<conclusion::KnowledgeBase>(), std::move(options));
}

}  // namespace talvesk::workplace
