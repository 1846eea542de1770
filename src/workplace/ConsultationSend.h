#pragma once
// Sending the study in work for consultation, once the priority and the
// experts are chosen: the patient filed at the centre (command 10), the
// study's consultation package written as Temp/<TimeID>.zip with a kept copy
// under sendECGs/<study id>_<name>_<n>, and the upload thread started with
// the package, the priority and the experts. The caller owns the upload and
// has connected its signals before Start; a failure throws with the centre's
// text, and what was written stays.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "exchange/MeasurementPackage.h"
#include "tele/ConsultationQueueFiles.h"
#include "tele/ConsultationUpload.h"
#include "workplace/CentrePackageUpload.h"

namespace talvesk::workplace {

struct ConsultationRequest {
  std::string patientRequestXml;  // Windows-1251 bytes of command 10
  int priority = 0;               // 0 planned, 3 important
  std::string expertsId;          // empty: the centre distributes
  std::string operatorPhone;      // the chosen operator's entry
  std::string citoComment;
  int kind = 1;                   // the record's ECG kind
  bool sixShownAsSix = false;
  std::string constitutionName;
  std::optional<package::HospitalFile> hospitalFile;
  // The study's exchange file name before and after the look-up of its
  // referral: the first and last lines of the kept copy's sendLog.log.
  std::string hospitalFileOnEntry, hospitalFileFound;
  std::optional<std::string> probesXml;  // Probes.xml of the study, when it has probes
  std::function<void(const std::string&)> hint;  // the progress window's line at each step
  int syncNumber = 0, syncCount = 0;  // the synchronisation's study of its run, both above 0
};

// "Данная ЭКГ устарела! Произвести отправку?" is asked of a study entered
// more than five days before `now`; five days exactly is not old yet.
inline constexpr const char* kOldStudyQuestion = "Данная ЭКГ устарела! Произвести отправку?";
bool StudyIsOld(std::chrono::local_seconds input, std::chrono::local_seconds now);

// The question of a study already at the centre, by its queue entry:
// "ЭКГ на сервер уже доставлена. ", the state of the entry, " Повторить
// отправку?".
std::string AlreadyDeliveredQuestion(const tele::QueuePlace& place);

// What a started send left behind.
struct ConsultationSent {
  std::int32_t serverPatientId = 0;
  std::vector<int> earlierSent;      // earlier studies the centre took
  std::filesystem::path package;     // Temp/<TimeID>.zip
  std::filesystem::path keptCopy;    // sendECGs/<study id>_<name>_<n>
};

// Files the patient, sends the patient's earlier unsent studies when there
// is a work database (marking those the centre took), writes the package and
// starts `upload`; the record is read, not changed.
ConsultationSent SendECGToCenter(const std::filesystem::path& programDir, const TPacientInfo& record,
                                 const CurrentStudyFacts& facts, const ConsultationRequest& request,
                                 tele::ConsultationUpload& upload, db::Connection* work = nullptr);

}  // namespace talvesk::workplace
