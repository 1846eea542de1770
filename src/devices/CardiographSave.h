#pragma once
// Storing the ECGs downloaded from a cardiograph, either family: the check of
// the checked records before anything is stored, the ECG row of a downloaded
// recording, the answers to a study the city archive holds already, and the
// walk over the checked entries that hands each record to the work place's
// storing (behind IDownloadedStudyStore, which the program supplies).

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/PatientStore.h"
#include "devices/FerunDownload.h"

namespace talvesk::devices {

// The entry frame's field a refused record sends the user to.
enum class EntryField { FIO, BirthDay, BirthMonth };

struct RecordCheck {
  enum Kind { Passed, NothingChecked, Refused } kind = NothingChecked;
  int position = -1;    // the refused entry
  std::string message;  // the warning shown for it
  EntryField field = EntryField::FIO;
};
// Walks the checked entries from the first and refuses at the first record
// without a name (empty or "<нет имени>"), a birth day outside 1..31 or a
// birth month outside 1..12.
RecordCheck CheckSelectedRecords(const std::vector<FerunEntry>& entries);

// The main ECG row of a downloaded recording of `sampleCount` samples per
// lead at 250 Hz: the record's ten stored leads packed (the first 1,407 bytes
// of each for the 5-second class of up to 1,250 samples, TYPE 13; all 2,813
// for 10 seconds, TYPE 0), twelve leads 1..12, stored at `savedAt`. False when
// the record's samples cannot be packed.
bool cardiographEcgRow(TPacientInfo& record, std::uint16_t sampleCount, const QDateTime& savedAt, store::EcgRow* row,
                       std::string* error);

// The answers of the conflict dialog, by its one-byte code.
enum class DuplicateChoice : std::uint8_t { Replace = 0, ReplaceAll = 1, Skip = 2, Abort = 3, SkipAll = 4 };
enum class DuplicateAction { Replace, Skip, Abort };

// The answers of one save: the user is asked at every duplicate until an
// answer for all of them was given, which then holds for the rest of the
// save (both "Заменить все" and "Пропустить все").
class DuplicateAnswers {
 public:
  explicit DuplicateAnswers(std::function<DuplicateChoice()> ask) : m_ask(std::move(ask)) {}
  DuplicateAction next();
  int asked() const { return m_asked; }

 private:
  std::function<DuplicateChoice()> m_ask;
  bool m_forAll = false;
  DuplicateAction m_all = DuplicateAction::Skip;
  int m_asked = 0;
};

// Stores one downloaded record as a study: patient, study and ECG row, its
// measurement and conclusion, its statistics row, pos.dta and the copy into
// the city archive, where `duplicate` answers for a study the archive holds.
class IDownloadedStudyStore {
 public:
  enum class Result { Stored, Aborted, Failed };
  virtual ~IDownloadedStudyStore() = default;
  virtual Result store(TPacientInfo& record, std::uint16_t sampleCount,
                       const std::function<DuplicateAction()>& duplicate, int* studyId, std::string* error) = 0;
};

struct SaveOutcome {
  enum Kind { NothingChecked, Refused, Saved, Aborted, Failed } kind = NothingChecked;
  RecordCheck check;
  std::vector<int> studyIds;  // in list order, the aborted one included
  std::string error;
};

// The save of the checked entries: nothing when the check refuses a record;
// else every checked entry in list order until the last, an abort at a
// duplicate or a failure.
SaveOutcome SaveSelectedEcgs(std::vector<FerunEntry>& entries, IDownloadedStudyStore& store,
                             const std::function<DuplicateChoice()>& askDuplicate);

}  // namespace talvesk::devices
