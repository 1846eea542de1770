/*
 * Builds the sample records, settings, times and ECG rows that the storing tests and the saving
 * program share, with fixed values so that results can be repeated.
 */
#include "StoreFixture.h"

#include <cmath>
#include <stdexcept>

#include "core/W12ECGObj.h"

namespace talvesk::test {

int count(db::Connection& c, db::SqlText sql, const Values& params) {
  return scalar(c, std::move(sql), params).toInt();
}

// Hours, minutes and seconds are added as durations, so a minute of 75 runs into the next hour.
std::chrono::local_seconds at(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  return local_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} + hours{h} +
         minutes{mi} + seconds{s};
}

void fillRecord(TPacientInfo& r, std::string_view fio, std::chrono::year_month_day birth, TSex sex,
                std::chrono::local_seconds input) {
  // Tests reuse one record, so values of the previous save must go first.
  r.Clear();
  r.setFIO(fio);
  r.setBirthday(birth);
  r.setSex(sex);
  r.setInputDate(input);
}

store::StoreSettings testSettings() {
  store::StoreSettings s;
  s.InstitutionName = QStringLiteral("ГКБ №1");
  s.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); };
  return s;
}

store::EcgRow sampleEcgRow(const QDateTime& when) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, 10, 250);
  // The loops take their bounds from the object, so the format has to be set before.
  for (std::size_t lead = 0; lead < ecg.UnPackedECG.size(); ++lead)
    for (std::size_t i = 0; i < ecg.UnPackedECG[lead].size(); ++i)
      ecg.UnPackedECG[lead][i] = static_cast<std::int16_t>(std::lrint(100.0 * std::sin(0.05 * (i + 7 * lead))));
  for (std::uint8_t ch = 1; ch <= 12; ++ch) ecg.SetChannelLead(ch, ch);
  store::EcgRow row;
  QString error;
  // Throws because the saving program, which has no test checks, calls this too and catches it.
  if (!store::ecgRowOf(ecg, 0, when, &row, &error)) throw std::runtime_error(error.toStdString());
  return row;
}

}  // namespace talvesk::test
