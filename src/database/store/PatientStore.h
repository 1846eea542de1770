#pragma once
// Storing a patient and study record in the study database.
//
// SaveInfo keeps one patient row per person across every path that creates a
// study: it finds the patient by gender, surname, full name and birth date (or
// birth year when only the year is known), updates or inserts it, then finds
// the study of that patient within one second of the record's input time or
// inserts it. UpdateInfo rewrites both rows after the patient data were
// edited; SaveStudyZakl writes the results of an analysis into the study row.
//
// Rows that belong together are written in one transaction. Each routine runs
// inside the caller's transaction when one is active on the connection (the
// caller then commits or rolls back), otherwise in one of its own that is
// committed at its end and rolled back on any failure. SaveRegistration
// writes the patient, the study and the ECG rows of one registration that way:
// after a failure at any step none of them stays.
//
// Failures are returned as false with the reason; nothing throws.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/PacientInfo.h"
#include "database/store/StoreContext.h"
#include "database/store/StudyBlobs.h"

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::store {

// The values storing derives from a record before any statement runs. Texts
// are already cut to the widths of their columns.
struct PatientValues {
  QString surname, name, patronymic;
  int gender = 1;              // 0 female ("Ж"), 1 male
  int birthYear = 0;           // four digits
  QDate birthDate;
  bool onlyBirthYear = false;  // birth day and month both unknown (1 or less)
  QString policySeries;        // first 4 characters of the policy number
  QString policyNumber;        // the characters from the fifth on
  QString policyWhole;         // the whole policy number
};

// Derives the values from the record as it is; `currentYear` decides the
// century of a two-digit birth year.
PatientValues derivePatientValues(const TPacientInfo& record, int currentYear);

// The 10-byte code blobs: five little-endian 16-bit words.
QByteArray patientKdBlob(const TPacientInfo& record);    // HeaderCopy words 396 and 398
QByteArray studyKdBlob(const TPacientInfo& record);      // DiagnosCode1, DiagnosCode2
QByteArray studyMedikBlob(const TPacientInfo& record);   // MedicamentCode
QByteArray conclusionCodesBlob(const TPacientInfo& record);  // ConclusionResult bytes 1..10

struct SaveInfoOptions {
  bool storeStudy = true;    // also find or insert the study
  bool updateNames = false;  // a found patient takes the record's names and gender
  // The study is stored already (the work place saves the study it opened):
  // with storeStudy it is this one, neither looked for by its time nor
  // inserted. When it no longer exists (another workstation deleted it) the
  // save fails before anything is written, with studyMissing set.
  int existingStudyId = 0;
};

struct SaveInfoResult {
  int pacientId = 0;
  int studyId = 0;  // 0 when the study was not asked for
  bool patientInserted = false;
  bool studyInserted = false;
  bool studyMissing = false;  // the existing study is gone; the only field set on that failure
};

// Finds or inserts the patient of `record` and, with storeStudy, its study.
// The record's FIO loses its dots (they become blanks) and is stored again
// through setFIO; nothing else of the record changes. `numbers`, when given,
// receives CurrentPacientID and, with storeStudy, CurrentStudyID and
// SelectedStudyID.
bool SaveInfo(db::Connection& connection, TPacientInfo& record, const SaveInfoOptions& options,
              const StoreSettings& settings, StudyNumbers* numbers, SaveInfoResult* result, QString* error);

// The patient SaveInfo would store `record` into (the same search, the FIO's
// dots taken as blanks), 0 in `pacientId` when there is none. Writes nothing.
bool FindPatientOf(db::Connection& connection, const TPacientInfo& record, const StoreSettings& settings,
                   int* pacientId, QString* error);

// Rewrites the patient row of study `studyId` and the study row from the
// record. Whether only the birth year is known is taken from this record.
bool UpdateInfo(db::Connection& connection, const TPacientInfo& record, int studyId, const StoreSettings& settings,
                QString* error);

// Writes the comment, the urgency grade, the ten conclusion codes (as z1..z10
// and the zakl blob), the analysis parameters `tpr` and the dynamics record
// `din2` into study `studyId`. din2 is written only in the modes that compare
// with earlier ECGs (ProjectType 0 or SerialAnalis above 0) and when given;
// otherwise the column becomes null.
bool SaveStudyZakl(db::Connection& connection, int studyId, const TPacientInfo& record,
                   std::span<const std::uint8_t, kTprBytes> tpr,
                   std::optional<std::span<const std::uint8_t, kDin2Bytes>> din2, const StoreSettings& settings,
                   QString* error);

// One row of table ecg as the procedure INSECG takes it.
struct EcgRow {
  int type = 0;                  // 0 the rest ECG
  QDateTime inputDateTime;
  int leadsCount = 12;
  int strok = 0;
  QByteArray leads;              // lead code per channel, one byte each
  int lenghtSec = 10;
  int frequency = 250;
  int electrodesControl = 0;
  int neb = 0;
  QString comment;
  QByteArray ecgData;            // the W12 packing of the stored leads
  int qrsCount = 0;
  QByteArray qrsData;
  std::optional<int> visLead;    // null when not given
};

// The main ECG row of a container: its header fields, the packed leads and
// the channel lead codes, with the given type and input time. False when the
// container's samples cannot be packed.
bool ecgRowOf(TW12ECGObj& ecg, int type, const QDateTime& inputDateTime, EcgRow* row, QString* error);

// Inserts one ECG row of study `studyId`; `ecgId` receives its key.
bool InsertEcgRow(db::Connection& connection, int studyId, const EcgRow& row, int* ecgId, QString* error);

// Writes the ECG rows of a registration once its study is known: called with
// the study id and whether the study was inserted by this save.
using EcgRowWriter = std::function<bool(int studyId, bool studyInserted, QString* error)>;

// Stores one registration in a single transaction: SaveInfo with the study,
// then `writeEcgRows`. A failure of any step rolls all of it back, and
// `numbers` is left as it was.
bool SaveRegistration(db::Connection& connection, TPacientInfo& record, const SaveInfoOptions& options,
                      const StoreSettings& settings, const EcgRowWriter& writeEcgRows, StudyNumbers* numbers,
                      SaveInfoResult* result, QString* error);

// Inserts `rows` for a study this save inserted; a study that was already
// stored keeps its rows (saving a registration again adds nothing).
EcgRowWriter insertRowsForNewStudy(db::Connection& connection, std::span<const EcgRow> rows);

// The centre files a patient whose first or second patient code (column kd of
// pacient, as the long-recording list keeps them) is 21, a pacemaker, as a
// long-recording patient. False when the patient cannot be read.
bool PatientCodesCarryIvr(db::Connection& connection, int patientId);

}  // namespace talvesk::store
