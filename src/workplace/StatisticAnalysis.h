#pragma once
// The work place's measurement of stored studies for the statistics rebuild:
// each study is loaded as the work place loads it (LoadStudy into a record of
// its own, its long-lead recordings and probes left out), measured and
// concluded by AnalisECG as a batch re-analysis measures (no comparison ECG),
// and stored by storeOutcome, so the rebuild leaves every study with the
// columns and values the work place leaves; the study's statistics row takes
// the values of its record, as the work place's row does.

#include <filesystem>
#include <memory>

#include "journal/StatisticRebuild.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk {
namespace app {
class WorkstationState;
}
namespace conclusion {
struct KnowledgeBase;
}
}  // namespace talvesk

namespace talvesk::workplace {

class WorkplaceStudyAnalyser final : public journal::IStudyAnalyser {
 public:
  // `kb` outlives the analyser; `options` are the work place's settings.
  WorkplaceStudyAnalyser(const conclusion::KnowledgeBase& kb, WorkplaceOptions options);
  std::unique_ptr<journal::IStudyMeasurement> load(db::Connection& c, int studyId, const std::filesystem::path& folder,
                                                   QString* error) override;

 private:
  const conclusion::KnowledgeBase& m_kb;
  WorkplaceOptions m_options;
};

// The statistics window's analyser in the program: the state's knowledge base
// and the work place's settings as ecg.ini holds them now.
std::unique_ptr<journal::IStudyAnalyser> statisticAnalyser(app::WorkstationState& state);

}  // namespace talvesk::workplace
