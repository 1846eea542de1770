#pragma once
// The sample studies a fresh run folder starts with, so that a newcomer finds
// patients to open, compare and count: real 12-lead ECGs read from CSV files
// (a header line of lead names, then one row of twelve integers per sample,
// 250 per second, units of 10 uV), each recorded as a registration would
// record it — the patient typed into the entry frame, the twelve leads played
// through the monitor device into the ECG container, both stored by the
// registration's storing — and then taken through the work place as the fresh
// registration it is: measured, concluded and stored with its statistics row
// at "Закрыть".

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/StoreContext.h"

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::workplace {

class WorkplaceModel;

struct SampleEcg {
  std::array<std::vector<std::int16_t>, 12> leads;  // I, II, III, aVR, aVL, aVF, V1..V6
  int samples = 0;
};

// Nothing (and the reason) for a file that is missing, not 12 integer
// columns, or longer than the lead buffers.
std::optional<SampleEcg> readEcgCsv(const std::filesystem::path& csv, std::string* error);

// The patient a record's labels give (the .json beside its CSV file:
// labels.age in years, labels.sex "Male" or "Female"). Nothing (and the
// reason) when either is missing.
struct SampleLabels {
  int age = 0;
  TSex sex = TSex::sMale;
};
std::optional<SampleLabels> readEcgLabels(const std::filesystem::path& csv, std::string* error);

struct SamplePatient {
  std::string fio;  // UTF-8: surname, name and patronymic
  std::chrono::year_month_day birth;
  TSex sex = TSex::sMale;
  QDateTime recorded;
};

// Records `ecg` as a registration of `patient` would: the patient's fields
// written into `record` by the entry frame's storing, the leads played
// through the monitor device into `ecg`, and the patient, the study and the
// main ECG row stored in one transaction. The new study's id, or 0 with the
// reason. `numbers`, when given, receives the study numbers as at a
// registration.
int registerSampleStudy(db::Connection& c, TPacientInfo& record, TW12ECGObj& container, const SamplePatient& patient,
                        const SampleEcg& ecg, const store::StoreSettings& settings, store::StudyNumbers* numbers,
                        QString* error);

// registerSampleStudy into a record and container of its own.
int storeSampleStudy(db::Connection& c, const SamplePatient& patient, const SampleEcg& ecg, QString* error);

// ---- the sample set of a fresh run folder ----

// One patient of the set: the names as typed (UTF-8, capitals), and the
// records of tests/data/real-ecg that are this patient's ECGs, earliest first.
// The sex and the age at each study come from the records' labels.
struct SampleSetStudy {
  const char* record;  // file name without .csv
  int daysBefore;      // the study's day: this many days before the preparation
  int minutesBefore;   // and this many minutes before the preparation's time of day
};
struct SampleSetPatient {
  const char* surname;
  const char* name;
  const char* patronymic;
  std::vector<SampleSetStudy> studies;
};
const std::vector<SampleSetPatient>& sampleSet();

// The birth date that makes the patient `ages[i]` full years old at
// `dates[i]` for every i (the middle one of the dates that do); nothing when
// no date does.
std::optional<std::chrono::year_month_day> birthDateForAges(std::span<const QDate> dates, std::span<const int> ages);

// The studies of the sample set as they are to be registered (in the order
// of their recording), with the sex and the birth date the records' labels
// give at the study dates; nothing (and the reason) when a record or its
// labels cannot be read or a patient's records disagree in sex or age.
struct PlannedSample {
  SamplePatient patient;
  std::filesystem::path csv;
  SampleEcg ecg;
};
std::optional<std::vector<PlannedSample>> planSampleSet(const std::filesystem::path& ecgFolder, const QDateTime& preparedAt,
                                                        QString* error);

// Registers every planned sample in the order given and takes each through
// the work place of `model` as a fresh registration: selected, measured,
// concluded and left with "Закрыть". The study ids in that order; false with
// the reason (naming the record) at the first failure, the studies before it
// staying stored.
bool prepareSampleStudies(WorkplaceModel& model, const std::vector<PlannedSample>& plan, std::vector<int>* studyIds,
                          QString* error);

}  // namespace talvesk::workplace
