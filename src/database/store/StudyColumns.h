#pragma once
// Readers and writers of single columns of one row of table study, the list of
// a patient's studies that most of them index, the loader of a study's patient
// header and the text of the difference between two conclusion code sets.
//
// Every operation runs one statement whose only value is the study id (or
// index), in its own short transaction unless the caller's is active on the
// connection. Blob columns move whole with the exact size of their record
// (StudyBlobs.h): a reader whose column is null or shorter than the record
// fails and leaves the caller's buffer as it was; a longer column gives its
// first bytes.
//
// Failures are returned as false (or no value) with the reason; nothing throws.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/StudyBlobs.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::store {

// The name of an answer code (UTF-8), as the conclusion engine's answer table gives it.
using AnswerNames = std::function<std::string(int code)>;

// " - name..." for the codes of `oldSet` missing from `newSet`, then " + name..."
// for the codes of `newSet` missing from `oldSet`; empty for equal sets.
std::string ZaklCodesDiff(const CodeSet& newSet, const CodeSet& oldSet, const AnswerNames& names);

// ---- by study id ----
// parusxmlfilename of the study; empty when there is no row.
std::optional<QString> GetParusXmlFileName(db::Connection& c, int studyId, QString* error);
// Writes it: the name of the study's hospital-system exchange file, without
// its folder. A name longer than the column is refused (a cut name would
// point at another file).
bool SetParusXmlFileName(db::Connection& c, int studyId, const QString& name, QString* error);
// True when the study exists and its comment is neither "отказ" nor "ОТКАЗ".
std::optional<bool> IsStudyNotRefused(db::Connection& c, int studyId, QString* error);
// pacient_id of the study; 0 when there is no row.
std::optional<int> GetStudyPacientID(db::Connection& c, int studyId, QString* error);
// Name of an area; empty when there is no row.
std::optional<QString> GetAreaName(db::Connection& c, int areaId, QString* error);
bool LoadStudyTprByID(db::Connection& c, int studyId, std::span<std::uint8_t, kTprBytes> out, QString* error);
bool LoadStudyDin2ByID(db::Connection& c, int studyId, std::span<std::uint8_t, kDin2Bytes> out, QString* error);
bool SaveStudyDin2ByID(db::Connection& c, int studyId, std::span<const std::uint8_t, kDin2Bytes> in, QString* error);
bool SaveStudyDoctorCodes(db::Connection& c, int studyId, std::int16_t code1, std::int16_t code2, QString* error);
// base of the study: the id of its series' reference ECG; 0 when none is
// stored or there is no row.
std::optional<int> GetStudyBase(db::Connection& c, int studyId, QString* error);
// The protocol as the doctor edited it (rtfzakl, RTF bytes); empty when none
// is stored or there is no row.
std::optional<std::string> LoadStoredProtocol(db::Connection& c, int studyId, QString* error);
// Stores the edited protocol of the study; a study that is not there fails.
bool SaveStoredProtocol(db::Connection& c, int studyId, const std::string& rtf, QString* error);

// What LoadDan tells the analysis of a study recorded with a pacing device.
struct LoadDanResult {
  bool ApmRecord = false;
  std::optional<int> PaceClass;  // none: the flag leaves it as it was
  QDate BirthDate;               // the patient's birth date (invalid when none is stored)
  std::string Doctor;            // the study's referring doctor (wrac), upper case; empty when none
};

// Fills the record's patient header from the procedure LoadDan for the study
// (and apmflag from the study row), then copies it into HeaderCopy. Also the
// record's fields kept beside the header: department, card, source, server id,
// the second work-place text and the long-recording presence flags. The birth
// day and month and the referring doctor are not touched: they come back in
// the result for the study loader. False with the reason for a study without
// a header (no row, or a Holter study).
bool LoadDan(db::Connection& c, TPacientInfo& record, int studyId, LoadDanResult* result, QString* error);

// ---- the patient's study list, and the operations by its index ----
class PacientStudies {
 public:
  // Studies of the list, in increasing input time; indices from 0.
  int PacientStudyCount() const { return static_cast<int>(PacientStudyIDs.size()); }
  std::vector<int> PacientStudyIDs;
  std::vector<QDateTime> PacientStudyDates;
  std::vector<std::string> PacientStudyTexts;   // DDMMYYHHNNSS
  int BaseStudyIndex = -1;                      // the last study whose base is 1; kept when none is
  std::vector<std::int16_t> PacientStudyGrades; // -1 when the reference file has none
  std::vector<std::string> PacientStudyDiffs;   // difference to the reference file, at most 100 characters

  // Position of a study id in the list, -1 when absent.
  int IndexOfStudy(int studyId) const;

  // Lists the patient's studies: the current one and every study that is
  // neither a long-lead (dlit 1) nor a Holter study (holtertype 1). When
  // `referenceFile` names an existing file, each listed study it covers takes
  // the grade and the code difference against it.
  bool LoadPacientStudies(db::Connection& c, int patientId, int currentStudyId,
                          const std::optional<std::filesystem::path>& referenceFile, const AnswerNames& names,
                          QString* error);

  bool LoadStudyTpr(db::Connection& c, int i, std::span<std::uint8_t, kTprBytes> out, QString* error) const;
  bool LoadStudyCycles(db::Connection& c, int i, std::span<std::uint8_t, kX6Bytes> x6,
                       std::span<std::uint8_t, kRRBytes> rr, std::uint8_t* cikl1, std::uint8_t* cikl2,
                       QString* error) const;
  bool LoadStudyStat(db::Connection& c, int i, std::span<std::uint8_t, kStatBytes> out, QString* error) const;
  // consulting of the study; 1 without reading in serial analysis mode 2.
  std::optional<std::uint8_t> LoadStudyConsulting(db::Connection& c, int i, int serialAnalysisMode,
                                                  QString* error) const;
  // The lead layout of the study's main ECG row.
  bool LoadOtv(db::Connection& c, int i, std::uint8_t* strok1, std::array<std::int16_t, 12>* leads,
               std::uint8_t* ecgType, QString* error) const;
  bool LoadStudyZakl(db::Connection& c, int i, std::span<std::uint8_t, kZaklBytes> out, QString* error) const;
  // z_d1..z_d10 into bytes 1..10; byte 0 the tactic (takt, less 8 from 3 on).
  bool LoadStudyDinZakl(db::Connection& c, int i, CodeSet* codes, QString* error) const;
  bool LoadStudyDin2(db::Connection& c, int i, std::span<std::uint8_t, kDin2Bytes> out, QString* error) const;
  bool LoadStudyRezdin(db::Connection& c, int i, std::span<std::uint8_t, kRezdinBytes> out, QString* error) const;
  bool LoadStudyRezdinOp(db::Connection& c, int i, std::span<std::uint8_t, kRezdinBytes> out,
                         QString* error) const;

  // cito := byte 0, z1..z10 := bytes 1..10.
  bool SaveStudyZCodes(db::Connection& c, int i, const CodeSet& codes, QString* error) const;
  bool SaveStudyTpr(db::Connection& c, int i, std::span<const std::uint8_t, kTprBytes> in, QString* error) const;
  bool SaveStudyCycles(db::Connection& c, int i, std::span<const std::uint8_t, kX6Bytes> x6,
                       std::span<const std::uint8_t, kRRBytes> rr, std::uint8_t cikl1, std::uint8_t cikl2,
                       QString* error) const;
  bool SaveStudyStat(db::Connection& c, int i, std::span<const std::uint8_t, kStatBytes> in, QString* error) const;
  bool SaveStudyDin2(db::Connection& c, int i, std::span<const std::uint8_t, kDin2Bytes> in, QString* error) const;
  // takt, Comment_din and z_d1..z_d10 (bytes 1..10 of `codes`); with
  // `withDoctorCode` also doctorcode := takt.
  bool SaveStudyDinZakl(db::Connection& c, int i, int takt, const QString& comment, const CodeSet& codes,
                        bool withDoctorCode, QString* error) const;
  bool SaveStudyComment(db::Connection& c, int i, const QString& text, QString* error) const;
  bool SaveStudyRezdin(db::Connection& c, int i, std::span<const std::uint8_t, kRezdinBytes> in,
                       QString* error) const;
  bool SaveStudyRezdinOp(db::Connection& c, int i, std::span<const std::uint8_t, kRezdinBytes> in,
                         QString* error) const;
  // base of study i := the id of study j (0 when j is not in the list), only
  // when study i belongs to patient `selectedPacientId`.
  bool SetStudyBase(db::Connection& c, int i, int j, int selectedPacientId, QString* error) const;

 private:
  std::optional<int> idAt(int i, QString* error) const;
};

}  // namespace talvesk::store
