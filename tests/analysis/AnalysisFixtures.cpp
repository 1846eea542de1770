/*
 * Builds analysis records from test ECGs or a constant value, and reads Windows-1251 text back as
 * UTF-8. Both recordFrom overloads share one template that copies leads and samples by 1-based
 * index; the real-ECG one converts the leads first and adds the patient afterwards.
 */
#include "AnalysisFixtures.h"

#include <sstream>

#include <algorithm>

#include "StoredForm.h"
#include "TestSupport.h"
#include "core/CodePage.h"

namespace talvesk::test {

namespace {

template <class Ecg>
analysis::AnalysisRecord fromLeads(const Ecg& ecg, std::int32_t studyNumber) {
  analysis::AnalysisRecord r;
  r.LeadList[0] = 12;
  r.PacientNum = studyNumber;
  r.RecordSeconds = ecg.samples / kEcgRate;
  // Samples past kSampleRows are dropped, though RecordSeconds still follows the full count.
  const int n = std::min(ecg.samples, analysis::kSampleRows);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= n; ++i) r.sample(lead, i) = ecg.sample(lead, i);
  return r;
}

}  // namespace

analysis::AnalysisRecord recordFrom(const SyntheticEcg& ecg, std::int32_t studyNumber) {
  return fromLeads(ecg, studyNumber);
}

analysis::AnalysisRecord recordFrom(const RealEcg& ecg, std::int32_t studyNumber) {
  analysis::AnalysisRecord r = fromLeads(storedForm(ecg), studyNumber);
  // fromLeads leaves age and sex untouched, so they are set here from the original ECG.
  setPatient(r, ecg.age, ecg.sex);
  return r;
}

void setPatient(analysis::AnalysisRecord& record, int age, char sex) {
  record.PatientAge = static_cast<std::int16_t>(age);
  // The patient record keeps the sex as one Windows-1251 letter, "М" or "Ж";
  // an unknown sex leaves the field empty.
  const std::string letter = sex == 'M' ? cp::utf8ToCp1251("М") : sex == 'F' ? cp::utf8ToCp1251("Ж") : std::string();
  analysis::setHeaderString(record.Header, analysis::header::SexLetter, 1, letter);
}

analysis::AnalysisRecord flatRecord(int channels, int seconds, std::int16_t value, std::int32_t studyNumber) {
  analysis::AnalysisRecord r;
  r.LeadList[0] = static_cast<std::int16_t>(channels);
  r.RecordSeconds = seconds;
  r.PacientNum = studyNumber;
  // Fills the whole sample store, beyond the given channels and seconds too.
  std::fill(r.MainSamples.begin(), r.MainSamples.end(), value);
  return r;
}

std::string readCp1251(const std::filesystem::path& p) { return cp::cp1251ToUtf8(readFile(p)); }

std::vector<std::string> readCp1251Lines(const std::filesystem::path& p) {
  std::vector<std::string> lines;
  std::istringstream text(readCp1251(p));
  for (std::string line; std::getline(text, line);) {
    // getline removes only the LF; the empty check keeps back() valid on blank lines, so
    // "a\r\n\r\nb" gives "a", "", "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace talvesk::test
