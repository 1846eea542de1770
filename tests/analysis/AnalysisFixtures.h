#pragma once
// Records for the measurement built from the test ECGs, and small file helpers.

#include <filesystem>
#include <string>
#include <vector>

#include "RealEcg.h"
#include "SyntheticEcg.h"
#include "analysis/RecordLoading.h"

namespace talvesk::test {

// A 12-lead record of the ECG: lead list word 0 = 12, duration from the sample
// count. A real ECG's record is what the work place measures: its leads in
// the stored form (storedForm), its patient's age and sex.
analysis::AnalysisRecord recordFrom(const SyntheticEcg& ecg, std::int32_t studyNumber = 1);
analysis::AnalysisRecord recordFrom(const RealEcg& ecg, std::int32_t studyNumber = 1);

// Sets the patient's age (years) and sex ('M', 'F', or 0 for unknown) as the
// work place passes them: PatientAge and the header's sex letter.
void setPatient(analysis::AnalysisRecord& record, int age, char sex);

// A record of `channels` leads whose samples are all `value`.
analysis::AnalysisRecord flatRecord(int channels, int seconds, std::int16_t value = 0, std::int32_t studyNumber = 1);

// A Windows-1251 text file read back as UTF-8.
std::string readCp1251(const std::filesystem::path& p);
// Its lines, without the line ends (CR LF or LF).
std::vector<std::string> readCp1251Lines(const std::filesystem::path& p);

}  // namespace talvesk::test
