#pragma once
// A cardiograph's downloaded ECG becomes a study through the work place's own
// path: the patient, the study and the ECG row in one transaction (the
// registration's storing, with the ECG row of a downloaded recording), then
// the study selected in the work place — measured, concluded and its results
// stored — and left with "Закрыть": the statistics row, pos.dta and the copy
// into the city archive, where the cardiograph's save answers for a study
// the archive holds already. A second-family save then sends each study's
// measurement package to the consultation centre when the centre's port
// answers, SendECGToServer is set and SendECGOnConsulting is not; the work
// place's own sending at leaving stays off for these studies.

#include <QDateTime>

#include <functional>

#include "devices/CardiographSave.h"

namespace talvesk::workplace {

class WorkplaceModel;

class CardiographStudyStore : public devices::IDownloadedStudyStore {
 public:
  enum class Family { First, Second };
  explicit CardiographStudyStore(WorkplaceModel& model,
                                 std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); },
                                 Family family = Family::First)
      : m_model(model), m_now(std::move(now)), m_family(family) {}

  Result store(TPacientInfo& record, std::uint16_t sampleCount,
               const std::function<devices::DuplicateAction()>& duplicate, int* studyId, std::string* error) override;

 private:
  WorkplaceModel& m_model;
  std::function<QDateTime()> m_now;
  Family m_family;
};

}  // namespace talvesk::workplace
