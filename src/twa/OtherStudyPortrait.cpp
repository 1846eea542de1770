#include "twa/OtherStudyPortrait.h"

namespace talvesk::twa {

std::optional<PortraitGrades> otherStudyGrades(IAlternansWorkplace& workplace, AlternansSession& session, const OtherStudy& study) {
  const std::string name = workplace.patientName();
  // The open study comes back even when the visit or its analysis fails.
  const StudyReturn back(workplace);
  const std::optional<AlternansInput> input = workplace.visitStudy(study.StudyID);
  if (!input) return std::nullopt;
  const AlternansRun run = processAll(*input, session.thresholds());
  buildReport(run, session.thresholds(), {study.StudyID, name, study.dateText}, session.grades);
  return PortraitGrades{workplace.heartRegionGrades(), session.grades};
}

}  // namespace talvesk::twa
