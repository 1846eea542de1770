#pragma once
// The serial analysis of stored studies: a study of a patient's series is
// loaded from the database, measured again from its signal and processed as
// an ECG of its series — compared with the ECG before it and with its base
// ECG, its results, statistics and dynamics stored with it. The work place
// runs it for the study it opens while the serial analysis is on; the
// archive runs it for every study of its list.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "conclusion/series/SerialProcessing.h"

namespace talvesk {
namespace app {
class WorkstationState;
}
namespace db {
class Connection;
}
namespace conclusion {
struct KnowledgeBase;
}
}  // namespace talvesk

namespace talvesk::workplace {

// Measures stored studies with the whole measurement driver. Each study and
// its ECG are loaded into a record, a container and a loader of their own, so
// the records the windows show and the archive's current study stay as they
// are; long-lead files go to `dataPath`. A study that cannot be loaded
// is a failure with the reason; anything the measurement throws refuses the
// record (and is logged), like a refusal by a stage.
conclusion::MeasureStudy storedStudyMeasurement(db::Connection& c, std::filesystem::path dataPath);

struct SerialStudyResult {
  bool processed = false;                     // the study belongs to a series of resting ECGs
  std::array<std::uint8_t, 11> conclusion{};  // urgency grade and ten answer codes
  std::string summary;                        // the summary text (UTF-8)
};

// Processes study `studyId` as an ECG of its patient's series, the series
// built with it current (earlier studies never processed are processed
// first). `serialMode` is the serial analysis setting; t_zakl.txt and
// t_takt.txt are written in `dataPath`. False with the reason on a database
// error or a study that cannot be loaded.
bool ProcessSerialStudy(db::Connection& c, const conclusion::KnowledgeBase& kb,
                        int serialMode, const std::filesystem::path& dataPath, int studyId, SerialStudyResult* result,
                        QString* error);

// The archive list's processing in the program: ProcessSerialStudy of study
// `studyId` of `work` with the state's knowledge base, its serial analysis
// setting and its data folder.
bool ProcessListedStudy(app::WorkstationState& state, db::Connection& work, int studyId, QString* error);

}  // namespace talvesk::workplace
