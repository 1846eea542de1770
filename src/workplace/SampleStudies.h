#pragma once
// The sample studies a fresh run folder starts with: 12-lead ECGs read from
// CSV files (a header line of lead names, then one row of twelve integers
// per sample, 250 per second, units of 10 uV) and stored as studies of
// sample patients through the program's own registration storing.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::workplace {

struct SampleEcg {
  std::array<std::vector<std::int16_t>, 12> leads;  // I, II, III, aVR, aVL, aVF, V1..V6
  int samples = 0;
};

// Nothing (and the reason) for a file that is missing, not 12 integer
// columns, or longer than the lead buffers.
std::optional<SampleEcg> readEcgCsv(const std::filesystem::path& csv, std::string* error);

struct SamplePatient {
  std::string fio;  // UTF-8
  std::chrono::year_month_day birth;
  TSex sex = TSex::sMale;
  QDateTime recorded;
};

// Stores the patient, the study and the main ECG row in one transaction;
// the new study's id, or 0 with the reason.
int storeSampleStudy(db::Connection& c, const SamplePatient& patient, const SampleEcg& ecg, QString* error);

}  // namespace talvesk::workplace
