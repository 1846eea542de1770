#pragma once
// What the alternans window asks of the work place it was opened from: the
// open study's number, patient and input, the patient's other studies, and
// visiting another study (the work place loads and measures it) and coming
// back to the open one.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "twa/AlternansSeries.h"
#include "twa/HeartPortrait.h"

namespace talvesk::twa {

struct OtherStudy {
  int StudyID = 0;
  std::string dateText;  // its date and time, formatted for the list and the report's header
  bool operator==(const OtherStudy&) const = default;
};

class IAlternansWorkplace {
 public:
  virtual ~IAlternansWorkplace() = default;
  // The open study's number, patient name and formatted date and time.
  virtual int studyNumber() const = 0;
  virtual std::string patientName() const = 0;
  virtual std::string studyDateText() const = 0;
  // The ecg.ini of the alternans thresholds, and the decision document the
  // report is stored in when it holds the report's node.
  virtual std::filesystem::path settingsIni() const = 0;
  virtual std::filesystem::path studyDocument() const = 0;
  // The open study's leads and complexes as the last measurement left them.
  virtual AlternansInput currentInput() const = 0;
  // The conclusion's grades of the heart regions for the open study.
  virtual HeartRegionGrades heartRegionGrades() const = 0;
  // The other ordinary studies of the open study's patient, oldest first.
  // Throws on a database failure.
  virtual std::vector<OtherStudy> otherStudies() = 0;
  // Opens study `id` in the work place (loaded and measured) and gives its
  // input; nothing when it has no cycles. Throws when it cannot be opened.
  virtual std::optional<AlternansInput> visitStudy(int id) = 0;
  // Opens study `id` again after a visit.
  virtual void returnToStudy(int id) = 0;
};

// Opens the work place's open study again when it leaves its scope, also
// after a failure of a visit; a failure of the way back is logged.
class StudyReturn {
 public:
  explicit StudyReturn(IAlternansWorkplace& workplace) : m_workplace(workplace), m_study(workplace.studyNumber()) {}
  ~StudyReturn();
  StudyReturn(const StudyReturn&) = delete;
  StudyReturn& operator=(const StudyReturn&) = delete;

 private:
  IAlternansWorkplace& m_workplace;
  int m_study;
};

}  // namespace talvesk::twa
