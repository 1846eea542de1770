#pragma once
// The one copy of a stored study from one study database into another of the
// same structure, used by every command that copies studies: the patient is
// found in the target by surname, first name, patronymic, birth date and sex
// with the target's own check (and inserted when it is not there), the study
// row follows with its department, area, doctor, consultant and two first
// diagnoses turned into the target's keys of the same names, then every ECG
// row with its attached files. A study the target already holds (the same
// patient, input date and time and main ECG) is asked about, skipped or
// replaced.
//
// Everything one study writes into the target is one transaction: a failure
// at any statement leaves the target as it was before that study, and the
// studies of a run copied before it stay whole. The source is only read.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace talvesk::db {
class Connection;
}

namespace talvesk::copying {

// Bytes of the main ECG the duplicate test compares.
inline constexpr int kDuplicateCompareBytes = 28130;
// Diagnosis codes up to this one are the same in every database; higher
// codes are keys of the database's own diagnosis dictionary.
inline constexpr int kBuiltInDiagnoses = 22;

enum class Duplicates { Ask, Skip, Replace };

enum class Consultant {
  None,    // the study gets no consultant value
  Fixed,   // the consultant key `consultantId`, on insert and on replacement
  ByName,  // the source consultant's name turned into the target's key
};

struct InsertedStudy;

struct StudyCopyOptions {
  // The new study takes the source study's number when the target has it free.
  bool keepNumbers = false;
  Duplicates duplicates = Duplicates::Ask;
  // z1 to z10 on insert, and on replacement unless `conclusionCodesOnInsertOnly`.
  bool copyConclusionCodes = false;
  bool conclusionCodesOnInsertOnly = false;
  // doctorcode, doctorcode2, takt and (unless `withoutConsulting`) consulting on insert.
  bool copyDoctorCodes = false;
  bool withoutConsulting = false;
  // Each ECG row's vislead when the source has one.
  bool copyVisLead = false;
  Consultant consultant = Consultant::None;
  int consultantId = 0;
  // The city archive's columns: wheredate (now), fromip (the workstation's
  // origin), idfrom (the source study's id), cons 0, cikl1, cikl2, tpr, rr, x6.
  bool cityArchiveValues = false;
  QString origin;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  // The patient's card number goes with a new patient as well.
  bool passCard = false;
  // A new study is written as sent, in this batch of the target.
  std::optional<int> targetSendingN;
  // Runs inside the new study's transaction, after its ECG rows: a false
  // answer (with the reason) undoes the whole study.
  std::function<bool(db::Connection& target, const InsertedStudy& study, QString* error)> onInserted;
};

// What a study the copy has just inserted is in the target.
struct InsertedStudy {
  int studyId = 0;
  int patientId = 0;
  int areaId = 0, doctorId = 0;  // the target's keys the study took
  QDateTime inputDateTime;
  QDate birthDate;
  int gender = 0;
  QString institution;
  QByteArray zakl;
};

// The conflict dialog's answers, with the codes the dialog gives them.
enum class ConflictAnswer {
  Replace = 0,
  ReplaceAll = 1,
  Skip = 2,
  Abort = 3,
  SkipAll = 4,
};

// What the conflict dialog names: the patient, the study's input date and
// time in the program's format, and the year of birth.
struct ConflictTexts {
  QString patient;
  QString date;
  QString birthYear;
};

// Asks what to do with a study the target already holds.
class IConflictResolver {
 public:
  virtual ~IConflictResolver() = default;
  virtual ConflictAnswer resolve(const ConflictTexts& texts) = 0;
};

enum class HeldAnswer { None, ReplaceAll, SkipAll };

// What lasts over one command's pass over its studies.
struct StudyCopyRun {
  HeldAnswer held = HeldAnswer::None;
  IConflictResolver* resolver = nullptr;  // needed for Duplicates::Ask
  // Runs once after every study, whatever became of it, so the caller's
  // window repaints between studies.
  std::function<void()> afterStudy;
};

enum class CopyOutcome {
  Inserted,         // a new study in the target (with a new patient when `newPatient`)
  Replaced,         // the target's study took the source values
  Skipped,          // the target's study stays as it was
  Aborted,          // the user ended the run; nothing written for this study
  PatientRefused,   // the target's patient check gave a negative answer: nothing copied
  LongRecording,    // a long recording, whose samples live in its folder: not copied
  Failed,           // a database error; the target is as it was before this study
};

struct StudyCopyResult {
  CopyOutcome outcome = CopyOutcome::Failed;
  int targetStudyId = 0;     // inserted or replaced study
  int targetPatientId = 0;
  bool newPatient = false;
  bool duplicate = false;    // the target held the study already
  QString error;             // with Failed
};

// Copies study `studyId` of `source` into `target`. False only when the run
// must end: the user answered "Прервать" (Aborted) or a database error
// (Failed, with the reason in the result).
bool CopyStudyToDatabase(db::Connection& source, db::Connection& target, int studyId,
                         const StudyCopyOptions& options, StudyCopyRun& run, StudyCopyResult* result = nullptr);

// The text of an input date and time in the program's format.
QString programDateTime(const QDateTime& t);

// The duplicate test on two main ECGs: equal over the first
// kDuplicateCompareBytes bytes; a recording shorter than that is compared
// whole and must have the other's length. A missing main ECG matches nothing.
bool sameMainEcg(const QByteArray& a, const QByteArray& b);

// The five codes of a diagnosis blob (bytes it lacks count as zero).
void kdCodes(const QByteArray& kd, int codes[5]);

}  // namespace talvesk::copying
