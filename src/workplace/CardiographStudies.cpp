#include "workplace/CardiographStudies.h"

#include <vector>

#include "database/store/PatientStore.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::workplace {

CardiographStudyStore::Result CardiographStudyStore::store(TPacientInfo& record, std::uint16_t sampleCount,
                                                           const std::function<devices::DuplicateAction()>& duplicate,
                                                           int* studyId, std::string* error) {
  auto failed = [error](const std::string& why) {
    if (error) *error = why;
    return Result::Failed;
  };
  WorkplaceContext& ctx = m_model.context();
  db::Connection& c = m_model.connection();
  store::EcgRow row;
  std::string why;
  if (!devices::cardiographEcgRow(record, sampleCount, m_now(), &row, &why)) return failed(why);

  store::StoreSettings settings;
  settings.SerialAnalis = m_model.options().SerialAnalis;
  settings.InstitutionName = m_model.options().InstitutionName;
  const std::vector<store::EcgRow> rows{row};
  store::SaveInfoResult saved;
  QString qwhy;
  // The same recording stored again finds its study (same patient, same
  // recording time) and adds no second ECG row to it.
  if (!store::SaveRegistration(c, record, {}, settings, store::insertRowsForNewStudy(c, rows), &ctx.numbers, &saved,
                               &qwhy))
    return failed(qwhy.toStdString());
  if (studyId) *studyId = saved.studyId;

  // The work place takes the study as the fresh registration it is, without
  // a comparison ECG.
  m_model.comparison().Clear();
  ctx.flags.EntryKind = 1;
  ctx.flags.NewRegistration = true;
  ctx.flags.OpenedFromArchive = false;
  ctx.flags.LegacyRecordMode = false;
  try {
    m_model.SelectPacient(saved.studyId, true);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  // The save sends the study itself, after its city-archive copy.
  m_model.SendsAtLeaving = false;
  const WorkplaceModel::ExitResult left = m_model.BtnExitClick();
  m_model.SendsAtLeaving = true;
  if (left != WorkplaceModel::ExitResult::Closed)
    return failed("исследование " + std::to_string(saved.studyId) + " не сохранено");

  // The copy into the city archive asks the save's answers at a duplicate.
  const auto plainAnswer = ctx.cityCopy.onDuplicate;
  ctx.cityCopy.onDuplicate = [&duplicate] {
    switch (duplicate ? duplicate() : devices::DuplicateAction::Skip) {
      case devices::DuplicateAction::Replace:
        return archive::DuplicateAnswer::Replace;
      case devices::DuplicateAction::Abort:
        return archive::DuplicateAnswer::Abort;
      case devices::DuplicateAction::Skip:
        break;
    }
    return archive::DuplicateAnswer::Skip;
  };
  const int stored = saved.studyId;
  m_model.afterCityArchiveCopy = [this, &ctx, stored] {
    if (m_family != Family::Second || m_model.CityCopyAborted || !ctx.centre) return;
    // The centre is asked for every ECG whatever the settings; the send's
    // outcome is not examined: a study not taken stays unsent.
    const WorkplaceOptions& o = m_model.options();
    if (ctx.centre->reachable(o.ServerIP, o.ServerPort) && o.SendECGToServer && !o.SendECGOnConsulting)
      ctx.centre->sendPackage(stored);
  };
  m_model.FormClose();
  m_model.afterCityArchiveCopy = nullptr;
  ctx.cityCopy.onDuplicate = plainAnswer;
  return m_model.CityCopyAborted ? Result::Aborted : Result::Stored;
}

}  // namespace talvesk::workplace
