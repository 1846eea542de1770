#include "workplace/SampleStudies.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/store/PatientStore.h"

namespace talvesk::workplace {

std::optional<SampleEcg> readEcgCsv(const std::filesystem::path& csv, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<SampleEcg> {
    if (error) *error = csv.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(csv);
  if (!in) return fail("cannot be read");
  std::string line;
  if (!std::getline(in, line)) return fail("empty");
  SampleEcg ecg;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (ecg.samples >= kLeadBufferSamples) return fail("longer than a record holds");
    const char* p = line.data();
    const char* end = p + line.size();
    for (int lead = 0; lead < 12; ++lead) {
      int v = 0;
      const auto [next, ec] = std::from_chars(p, end, v);
      if (ec != std::errc() || v < -32768 || v > 32767) return fail("not twelve integers in row " + std::to_string(ecg.samples + 2));
      ecg.leads[static_cast<std::size_t>(lead)].push_back(static_cast<std::int16_t>(v));
      p = next;
      if (lead < 11) {
        if (p == end || *p != ',') return fail("not twelve columns in row " + std::to_string(ecg.samples + 2));
        ++p;
      }
    }
    if (p != end) return fail("more than twelve columns in row " + std::to_string(ecg.samples + 2));
    ++ecg.samples;
  }
  if (ecg.samples == 0) return fail("no samples");
  return ecg;
}

int storeSampleStudy(db::Connection& c, const SamplePatient& patient, const SampleEcg& sample, QString* error) {
  TPacientInfo record;
  record.setFIO(patient.fio);
  record.setBirthday(patient.birth);
  record.setSex(patient.sex);
  const QDate d = patient.recorded.date();
  const QTime t = patient.recorded.time();
  record.setInputDate(std::chrono::local_days(std::chrono::year{d.year()} / d.month() / d.day()) +
                      std::chrono::hours(t.hour()) + std::chrono::minutes(t.minute()) + std::chrono::seconds(t.second()));
  const int seconds = sample.samples / 250;
  TW12ECGObj ecg;
  if (seconds < 1 || !ecg.SetECGFormat(12, static_cast<std::uint16_t>(seconds), 250)) {
    if (error) *error = QStringLiteral("ЭКГ короче секунды");
    return 0;
  }
  for (std::size_t lead = 0; lead < 12; ++lead)
    for (std::size_t i = 0; i < ecg.UnPackedECG[lead].size() && i < sample.leads[lead].size(); ++i)
      ecg.UnPackedECG[lead][i] = sample.leads[lead][i];
  for (std::uint8_t ch = 1; ch <= 12; ++ch) ecg.SetChannelLead(ch, ch);
  store::EcgRow row;
  if (!store::ecgRowOf(ecg, 0, patient.recorded, &row, error)) return 0;
  const std::vector<store::EcgRow> rows{row};
  store::SaveInfoResult result;
  if (!store::SaveRegistration(c, record, {}, store::StoreSettings{}, store::insertRowsForNewStudy(c, rows), nullptr,
                               &result, error))
    return 0;
  return result.studyId;
}

}  // namespace talvesk::workplace
