#pragma once
// The patients window's work on the work database without a screen: the
// patient list (optionally narrowed by a finding search), the selected
// patient's short studies (one row per ECG row of the listed kinds) and long
// recordings (rows whose folder exists), the patient commands, the study
// deletions, the consultation flag, the selection kept over reloads and the
// heart-rate trend's studies. Every statement takes its values as parameters.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

#include "database/store/StudyColumns.h"
#include "holter/FindingSearch.h"
#include "holter/HeartRateTrend.h"
#include "holter/LongStudyFolder.h"
#include "holter/StudyMarks.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

struct PatientRow {
  int id = 0;
  QString fam, name, pname, address;
  QDate birthDate;
  int gender = 0;  // 1 male
  QString fullName() const;
  QString birthText() const { return birthDate.toString(QStringLiteral("dd/MM/yyyy")); }
  QString genderText() const { return gender == 1 ? QStringLiteral("М") : QStringLiteral("Ж"); }
};

struct ShortStudyRow {
  int studyId = 0;
  QDateTime input;
  QString comment, commentDin, fromIp;
  int areaId = 0, anam1 = 0, anam2 = 0, leadsCount = 0, ecgType = 0;
  QByteArray leads;
  StudyRowInfo info;
};

struct LongStudyRow {
  int studyId = 0;
  QString folder;  // study.refer, at most 230 characters
  QDateTime input;
  LongFolderValues values;
};

// "DD/MM/YY   HH:MM".
QString listDateTime(const QDateTime& t);
// Days since 30 December 1899, with the time as the fraction.
double dayNumber(const QDateTime& t);

// The patient card of a patient: what the card dialog edits and a new
// registration starts from.
struct PatientCardValues {
  QString fam, name, pname, address;
  QDate birthDate;
  bool male = true;
  int constitution = 0;  // pacient.kons
  int diagn1 = 0, diagn2 = 0;
};

struct PatientsSettings {
  std::filesystem::path longRoot;  // the program's dlit folder: the only place a deletion removes folders
  std::optional<std::filesystem::path> previousRunFile;  // the previous processing run's file, when set
};

class PatientsModel {
 public:
  PatientsModel(db::Connection& work, PatientsSettings settings);

  db::Connection& work() { return m_work; }

  // The searches the lists are narrowed by (none: unfiltered).
  void setPatientSearch(const FindingSearch* s) { m_patientSearch = s; }
  void setEcgSearch(const FindingSearch* s) { m_ecgSearch = s; }

  // LoadPatientList: every patient by name, or those having a study with a
  // searched finding, each once. False with the reason.
  bool loadPatients(QString* error);
  const std::vector<PatientRow>& patients() const { return m_patients; }
  int patientIndex(int patientId) const;

  // The selected patient (the list's row; SelectedPatientID is the window's
  // to set): its study list and short and long studies.
  // A patient id below 1 clears the lists.
  bool selectPatient(int patientId, QString* error);
  int currentPatient() const { return m_current; }
  bool fillShortStudies(QString* error);
  bool fillLongStudies(QString* error);
  const std::vector<ShortStudyRow>& shortStudies() const { return m_short; }
  const std::vector<LongStudyRow>& longStudies() const { return m_long; }
  const store::PacientStudies& series() const { return m_series; }

  // The selection kept over every reload.
  int SelectedPatientID = -1;
  int SelectedStudyID = -1;
  int LongListPatientID = 0;
  // Row indices RestoreSelection selects: the patient, and the study in the
  // visible list (short by study id, long by the row's study id); -1 none.
  int restorePatientRow() const;
  int restoreStudyRow(bool longList) const;

  // The patient of a study (the research layout's number field); none when the study is gone.
  std::optional<int> studyPatient(int studyId, QString* error);
  // The first listed patient whose name column starts with the text (trimmed); -1 none.
  int patientStartingWith(const QString& text) const;

  // Patient commands.
  std::optional<PatientCardValues> loadCard(int patientId, QString* error);
  // INSPACIENT: the new patient's id, which becomes the selected patient.
  std::optional<int> createPatient(const PatientCardValues& card, QString* error);
  bool updatePatient(int patientId, const PatientCardValues& card, QString* error);
  bool deletePatient(int patientId, QString* error);

  // Study commands.
  bool deleteShortStudy(int studyId, QString* error);
  // The study row, then its folder when it lies inside the dlit folder (a
  // folder elsewhere stays). `folderRemoved` tells which.
  bool deleteLongStudy(const LongStudyRow& row, bool* folderRemoved, QString* error);
  // "Изм. консультацию": 0 becomes 1, anything else 0. The value written.
  std::optional<int> toggleConsultation(int studyId, QString* error);
  // "Изм. конс.": 1 unless it is 1, then 0.
  std::optional<int> switchConsultation(int studyId, QString* error);

  // The symptoms buttons: not sent for consultation and under 21 days old.
  static bool symptomsEditable(const StudyRowInfo& row, const QDateTime& now);

  // The trend's studies: the listed studies with a stored heart rate.
  std::vector<TrendStudy> trendStudies(QString* error);

 private:
  std::optional<int> rewriteConsultation(int studyId, int (*next)(int), QString* error);
  db::Connection& m_work;
  PatientsSettings m_settings;
  const FindingSearch* m_patientSearch = nullptr;
  const FindingSearch* m_ecgSearch = nullptr;
  std::vector<PatientRow> m_patients;
  int m_current = 0;
  store::PacientStudies m_series;
  std::vector<ShortStudyRow> m_short;
  std::vector<LongStudyRow> m_long;
};

}  // namespace talvesk::holter
