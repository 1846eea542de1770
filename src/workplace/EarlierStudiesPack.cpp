#include "workplace/EarlierStudiesPack.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "exchange/MeasurementPackage.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise(const QString& error) { throw std::runtime_error(error.toStdString()); }

package::StudyMoment momentOf(const QDateTime& t) {
  return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

// Decodes an ECG row's samples into a record buffer, leads 1..count.
bool decode(const QByteArray& blob, int leads, int seconds, int rate, LeadSamples& out, int& points) {
  TW12ECGObj ecg;
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                        static_cast<std::uint16_t>(rate)))
    return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(blob.constData());
  if (ecg.ReadPacked(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(blob.size()))) == 0) return false;
  points = std::min(seconds * rate, kLeadBufferSamples);
  for (int lead = 1; lead <= leads && lead <= kRecordLeads; ++lead)
    for (int t = 0; t < points; ++t) out.at(lead, t) = ecg.GetSample(static_cast<std::uint8_t>(lead), t + 1);
  return true;
}

}  // namespace

std::optional<std::string> StudyProbesXml(db::Connection& c, int studyId, bool lengthOfLongLeadsOnly) {
  db::Query q(c.newQuery(
      "SELECT \"TYPE\", strok, vislead, leads, lenghtsec, leads_count, ecgdata FROM ecg WHERE study_id = :id AND "
      "(\"TYPE\" BETWEEN 2 AND 12 OR \"TYPE\" IN (16, 17) OR (\"TYPE\" = 1 AND vislead > -1)) ORDER BY id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) raise(q.error());
  std::vector<package::ProbeEntry> probes;
  while (q.next()) {
    const int type = q.value(0).toInt();
    const auto probeType = package::ProbeTypeOfEcgType(type);
    if (!probeType) continue;
    package::ProbeEntry p;
    p.type = *probeType;
    if (p.type == 22) {
      p.strok = q.value(1).toInt();
      p.visLead = q.value(2).toInt();
    }
    const QByteArray leadsBlob = q.value(3).toByteArray();
    p.leadCodes.assign(leadsBlob.begin(), leadsBlob.end());
    const int seconds = q.value(4).toInt();
    if (!lengthOfLongLeadsOnly || p.type == 22) p.lengthSec = seconds;
    const int leads = q.value(5).toInt();
    const int rate = p.type == 22 ? 200 : 250;
    LeadSamples samples;
    int points = 0;
    if (leads < 1 || leads > kRecordLeads || !decode(q.value(6).toByteArray(), leads, seconds, rate, samples, points))
      throw package::PackageError("the probe of study " + std::to_string(studyId) + " cannot be read");
    std::vector<int> order;
    for (int i = 1; i <= leads; ++i) order.push_back(i);
    p.data = package::WriteDataBin(package::NumberedLeadNames(leads), order, samples, points);
    probes.push_back(std::move(p));
  }
  if (probes.empty()) return std::nullopt;
  return package::ProbesXml(probes);
}

namespace {

// The data.bin image of an ECG row: its leads "1".."n".
std::vector<std::uint8_t> rowImage(const QByteArray& blob, int leads, int seconds, int rate, int studyId) {
  LeadSamples samples;
  int points = 0;
  if (leads < 1 || leads > kRecordLeads || rate < 1 || !decode(blob, leads, seconds, rate, samples, points))
    throw package::PackageError("the probe of study " + std::to_string(studyId) + " cannot be read");
  std::vector<int> order;
  for (int i = 1; i <= leads; ++i) order.push_back(i);
  return package::WriteDataBin(package::NumberedLeadNames(leads), order, samples, points);
}

}  // namespace

EarlierStudiesPack PackUnsentStudies(db::Connection& c, const fs::path& programDir, int studyId,
                                     long long serverPatientId) {
  EarlierStudiesPack pack;
  const fs::path staging = programDir / "Temp" / "pack";
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) throw std::runtime_error("cannot make " + staging.string() + ": " + ec.message());

  db::Query own(c.newQuery("SELECT pacient_id, inputdatetime FROM study WHERE id = :id"));
  own.bind(QStringLiteral("id"), studyId);
  if (!own.exec()) raise(own.error());
  if (!own.next()) return pack;
  const int patientId = own.value(0).toInt();
  const QDateTime before = own.value(1).toDateTime();

  // The latest earlier ones; a study without a comment is not refused.
  db::Query list(c.newQuery(
      "SELECT id FROM study WHERE pacient_id = :p AND send = 0 AND inputdatetime < :t AND "
      "(\"COMMENT\" IS NULL OR (\"COMMENT\" <> 'отказ' AND \"COMMENT\" <> 'ОТКАЗ')) ORDER BY inputdatetime DESC, id DESC"));
  list.bind(QStringLiteral("p"), patientId);
  list.bind(QStringLiteral("t"), before);
  if (!list.exec()) raise(list.error());
  std::vector<int> chosen;
  while (list.next() && static_cast<int>(chosen.size()) < kMaxEarlierStudies) chosen.push_back(list.value(0).toInt());
  std::reverse(chosen.begin(), chosen.end());  // oldest first

  std::vector<package::EarlierStudy> studies;
  for (int id : chosen) {
    db::StoredProc dan(c, QStringLiteral("LOADDAN"));
    dan.set(QStringLiteral("ID_S"), id);
    if (!dan.open()) raise(dan.error());
    package::EarlierStudyDocument d;
    if (dan.next()) {
      d.name = dan.value(QStringLiteral("FIO")).toString().toStdString();
      d.birthDate = dan.value(QStringLiteral("GR")).toDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
      d.gender = dan.value(QStringLiteral("GENDER")).toInt();
    }
    db::StoredProc otv(c, QStringLiteral("LOADOTV"));
    otv.set(QStringLiteral("ID_S"), id);
    if (!otv.open()) raise(otv.error());
    std::array<int, 12> codes{};
    int kind = 1;
    if (otv.next()) {
      d.layoutCode = otv.value(QStringLiteral("STROK1")).toInt();
      kind = otv.value(QStringLiteral("ECG_TYPE")).toInt();
      for (int i = 0; i < 12; ++i)
        codes[static_cast<std::size_t>(i)] = otv.value(QStringLiteral("OT%1").arg(i + 1)).toInt();
    }
    db::Query row(c.newQuery(
        "SELECT FIRST 1 ecgdata, lenghtsec, frequency, leads_count, \"TYPE\", breath FROM ecg WHERE study_id = :id "
        "AND \"TYPE\" IN (0, 13, 14, 15, 18, 19) ORDER BY id"));
    row.bind(QStringLiteral("id"), id);
    if (!row.exec()) raise(row.error());
    if (!row.next() || row.value(0).toByteArray().isEmpty()) {
      pack.skippedIds.push_back(id);
      continue;
    }
    const int seconds = row.value(1).toInt();
    const int rate = row.value(2).toInt() > 0 ? row.value(2).toInt() : 250;
    int leads = row.value(3).toInt();
    const int type = row.value(4).toInt();
    d.breath = row.value(5).toInt();
    d.ecgType = type;
    d.seconds = seconds;
    if (type == 19) {
      codes.fill(0);
      codes[0] = 5;
      codes[1] = 6;
      codes[2] = 8;
      codes[3] = 11;
    }
    if (type == 18) leads = 2;
    d.firstLeadCode = codes[0];
    LeadSamples samples;
    int points = 0;
    if (leads < 1 || leads > kRecordLeads || !decode(row.value(0).toByteArray(), leads, seconds, rate, samples, points)) {
      pack.skippedIds.push_back(id);
      continue;
    }
    db::Query when(c.newQuery("SELECT inputdatetime FROM study WHERE id = :id"));
    when.bind(QStringLiteral("id"), id);
    if (!when.exec() || !when.next()) raise(when.error());
    d.input = momentOf(when.value(0).toDateTime());
    d.serverPatientId = serverPatientId;
    d.localId = id;
    // A one-lead study's lead sits in the record's first channel.
    // A study whose leads the signal file cannot carry waits unsent.
    try {
      const package::DataBinPlan plan = package::EarlierStudyDataBinPlan(d.layoutCode, kind, codes, seconds);
      std::vector<int> from = plan.leads;
      if (d.layoutCode == 1) from = {1};
      studies.push_back({d.input, package::EarlierStudyDocumentXml(d),
                         package::WriteDataBin(plan.names, from, samples, std::min(plan.points, kLeadBufferSamples)),
                         StudyProbesXml(c, id)});
    } catch (const package::PackageError&) {
      pack.skippedIds.push_back(id);
      continue;
    }
    pack.packedIds.push_back(id);
  }
  if (studies.empty()) return pack;
  pack.zip = staging / "pack.zip";
  package::SavePackage(*pack.zip, package::BuildPackage(package::EarlierPackageEntries(studies)));
  return pack;
}

std::optional<std::string> CurrentStudyProbesXml(db::Connection& c, int studyId, int testNeb,
                                                 const std::vector<int>& longLeadRates) {
  db::Query count(c.newQuery(
      "SELECT \"TYPE\", frequency FROM ecg WHERE study_id = :id AND (\"TYPE\" BETWEEN 2 AND 12 OR \"TYPE\" IN (16, 17) "
      "OR (\"TYPE\" = 1 AND vislead > -1))"));
  count.bind(QStringLiteral("id"), studyId);
  if (!count.exec()) raise(count.error());
  bool wanted = false;
  while (count.next() && !wanted) {
    const int type = count.value(0).toInt();
    wanted = type != 1 || std::find(longLeadRates.begin(), longLeadRates.end(), count.value(1).toInt()) !=
                              longLeadRates.end();
  }
  if (!wanted) return std::nullopt;

  std::vector<package::ProbeEntry> probes;
  db::Query q(c.newQuery(
      "SELECT \"TYPE\", leads, lenghtsec, leads_count, ecgdata FROM ecg WHERE study_id = :id AND "
      "(\"TYPE\" BETWEEN 2 AND 12 OR \"TYPE\" IN (16, 17)) ORDER BY id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) raise(q.error());
  while (q.next()) {
    package::ProbeEntry p;
    p.type = package::ProbeTypeOfEcgType(q.value(0).toInt()).value_or(0);
    p.neb = testNeb;
    const QByteArray codes = q.value(1).toByteArray();
    p.leadCodes.assign(12, 0);
    for (int i = 0; i < 12 && i < codes.size(); ++i) p.leadCodes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(codes[i]);
    p.data = rowImage(q.value(4).toByteArray(), q.value(3).toInt(), q.value(2).toInt(), 250, studyId);
    probes.push_back(std::move(p));
  }
  // Every long-lead row goes with them, whatever its rate.
  db::Query longLeads(c.newQuery(
      "SELECT strok, vislead, frequency, leads, lenghtsec, leads_count, ecgdata FROM ecg WHERE study_id = :id AND "
      "\"TYPE\" = 1 AND vislead > -1 ORDER BY id"));
  longLeads.bind(QStringLiteral("id"), studyId);
  if (!longLeads.exec()) raise(longLeads.error());
  while (longLeads.next()) {
    package::ProbeEntry p;
    p.type = 22;
    p.strok = longLeads.value(0).toInt();
    p.visLead = longLeads.value(1).toInt();
    const int rate = longLeads.value(2).toInt();
    p.frequency = rate;
    const QByteArray codes = longLeads.value(3).toByteArray();
    p.leadCodes.assign(codes.begin(), codes.end());
    const int seconds = longLeads.value(4).toInt();
    p.lengthSec = seconds;
    p.data = rowImage(longLeads.value(6).toByteArray(), longLeads.value(5).toInt(), seconds, rate, studyId);
    probes.push_back(std::move(p));
  }
  return package::ProbesXml(probes);
}

}  // namespace talvesk::workplace
