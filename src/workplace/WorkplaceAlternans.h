#pragma once
// The work place as the alternans window sees it: the open study's number,
// patient, date and input (the working samples and the usable complexes of
// the last measurement), the patient's other ordinary studies, and visiting
// another study through the work place's own selection.

#include <optional>

#include "twa/AlternansWorkplace.h"

namespace talvesk::workplace {

class WorkplaceModel;

// The open study's input; nothing when the first column has no cycles (or
// nothing was measured yet).
std::optional<twa::AlternansInput> alternansInput(WorkplaceModel& model);

class WorkplaceAlternans final : public twa::IAlternansWorkplace {
 public:
  explicit WorkplaceAlternans(WorkplaceModel& model) : m_model(model) {}
  int studyNumber() const override;
  std::string patientName() const override;
  std::string studyDateText() const override;
  std::filesystem::path settingsIni() const override;
  // "study.xml" of the program's current folder.
  std::filesystem::path studyDocument() const override;
  twa::AlternansInput currentInput() const override;
  // The conclusion of this system grades no heart regions: all 0, so the
  // portrait shows the alternans grades alone.
  twa::HeartRegionGrades heartRegionGrades() const override { return {}; }
  std::vector<twa::OtherStudy> otherStudies() override;
  std::optional<twa::AlternansInput> visitStudy(int id) override;
  void returnToStudy(int id) override;
  // Another study was opened meanwhile: the window's views show it again.
  bool visited() const { return m_visited; }

 private:
  WorkplaceModel& m_model;
  bool m_visited = false;
};

}  // namespace talvesk::workplace
