#pragma once
// The grades of another study's heart portrait: the study is opened in the
// work place and measured, its alternans analysed with the thresholds in
// force (which sets the session's alternans grades, as a new report does),
// and the open study is opened again whatever happens.

#include <optional>

#include "twa/AlternansSession.h"
#include "twa/AlternansWorkplace.h"

namespace talvesk::twa {

struct PortraitGrades {
  HeartRegionGrades heart{};
  AlternansGrades alternans{};
};

// Nothing when the other study has no cycles; throws what the visit throws
// (after the open study came back).
std::optional<PortraitGrades> otherStudyGrades(IAlternansWorkplace& workplace, AlternansSession& session, const OtherStudy& study);

}  // namespace talvesk::twa
