/*
 * Builds ECG rows whose samples can be computed again by the test that reads them. A formula fills
 * the channels, the ECG object packs them, and the bytes go into an INSERT together with default
 * columns that a caller may replace.
 */
#include "ArchiveFixture.h"

#include <stdexcept>

namespace talvesk::test {

// Channel 2, sample 10 gives 9 % 50 + 2 * (9 % 7) = 9 + 4 = 13.
std::int16_t fixtureSample(int channel, int i) {
  // The packing keeps steps from the first sample, so every channel starts at 0.
  return static_cast<std::int16_t>((i - 1) % 50 + channel * ((i - 1) % 7));
}

QByteArray packedEcg(int channels, int seconds, int rate) {
  TW12ECGObj ecg;
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(seconds),
                        static_cast<std::uint16_t>(rate)))
    throw std::runtime_error(ecg.LastError());
  for (std::size_t ch = 0; ch < ecg.UnPackedECG.size(); ++ch)
    for (std::size_t i = 0; i < ecg.UnPackedECG[ch].size(); ++i)
      ecg.UnPackedECG[ch][i] = fixtureSample(static_cast<int>(ch) + 1, static_cast<int>(i) + 1);
  ecg.PackPending = true;
  std::vector<std::uint8_t> out;
  if (ecg.WritePacked(out) == 0) throw std::runtime_error(ecg.LastError());
  return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
}

QByteArray leadBytes(std::initializer_list<int> codes) {
  // Codes not given stay 0; the list may hold at most twelve.
  QByteArray b(12, '\0');
  int k = 0;
  for (int v : codes) b[k++] = static_cast<char>(v);
  return b;
}

int addEcgRow(db::Connection& c, int studyId, int type, int channels, int seconds, int rate, const Values& more) {
  Values v{{"LEADS_COUNT", channels},
           {"LENGHTSEC", seconds},
           {"FREQUENCY", rate},
           {"STROK", 0},
           {"LEADS", leadBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}};
  // Type 18 is packed with two channels, while LEADS_COUNT keeps the number passed in.
  if (!more.count("ECGDATA")) v["ECGDATA"] = packedEcg(type == 18 ? 2 : channels, seconds, rate);
  for (const auto& [k, x] : more) v[k] = x;
  // Set after the overrides, so the study and type arguments win over the same keys in them.
  v["STUDY_ID"] = studyId;
  v["\"TYPE\""] = type;
  // Column names are the test's own; values travel as parameters.
  QStringList columns, params;
  Values bound;
  int n = 0;
  for (const auto& [k, x] : v) {
    columns << k;
    params << QStringLiteral(":p%1").arg(n);
    bound[QStringLiteral("p%1").arg(n++)] = x;
  }
  return scalar(c,
                db::SqlText::trusted(QStringLiteral("INSERT INTO ecg (%1) VALUES (%2) RETURNING id")
                                         .arg(columns.join(", "), params.join(", "))),
                bound)
      .toInt();
}

ArchiveDb::ArchiveDb() { state.KatalogReady = true; }

}  // namespace talvesk::test
