#include "exchange/OldRecordImport.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/Paths.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "database/store/StoreSql.h"
#include "exchange/OldArchive.h"

namespace talvesk::exchange {

namespace {

using oldarchive::Lead;
using oldarchive::OldFile;

QString fileName(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// ---- what every import shares ----

// The pacemaker data of the folder, copied into every ECG row, and the
// study's pacemaker flag (the kind from Pacient.dta, plus one).
struct Pacemaker {
  std::optional<QByteArray> data;
  int apmFlag = 0;
};

bool readPacemaker(const std::filesystem::path& folder, Pacemaker* p, QString* error) {
  const auto path = paths::findNoCase(folder, "Peism_pok.dta");
  if (!path) return true;
  QFile f(fileName(*path));
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Не удаётся прочитать файл %1").arg(fileName(*path));
    return false;
  }
  p->data = f.readAll();
  int kind = 0;
  if (const auto ini = paths::findNoCase(folder, "Pacient.dta")) kind = IniFile(*ini).readInteger("Common", "HeartPacemakerType", 0);
  p->apmFlag = kind + 1;
  return true;
}

// Referral diagnosis codes as the study stores them: 0..22 unchanged; 23..45
// by the name the archive's dgn.nsi gives them, looked up (and added) in the
// diagnosis list; anything else 0.
bool referralCode(db::Connection& c, const oldarchive::DiagnosisNames& names, int code, std::int16_t* stored,
                  QString* error) {
  *stored = 0;
  if (code >= 0 && code <= 22) {
    *stored = static_cast<std::int16_t>(code);
    return true;
  }
  const std::string name = names.name(code);
  if (name.empty()) return true;
  int id = 0;
  if (!store::detail::lookupId(c, QStringLiteral("GET_DIAGN_ID"), store::detail::columnText(name, 50), &id, error))
    return false;
  *stored = static_cast<std::int16_t>(std::max(id, 0));
  return true;
}

// What the study row takes beyond the record, written in the registration's
// own transaction once the study exists.
struct StudyExtras {
  int diagnosis1 = 0, diagnosis2 = 0;
  int apmFlag = 0;
  // The study's input time as the file gives it: the record keeps its year in
  // two digits, which cannot hold a time such as day 0 (30.12.1899).
  QDateTime inputTime;
};

bool writeExtras(db::Connection& c, int studyId, const StudyExtras& x, const oldarchive::DiagnosisNames& names,
                 QString* error) {
  std::int16_t kd1 = 0, kd2 = 0;
  if (!referralCode(c, names, x.diagnosis1, &kd1, error) || !referralCode(c, names, x.diagnosis2, &kd2, error))
    return false;
  db::Query q(c, "UPDATE study SET kd = :kd, apmflag = :apmflag, inputdatetime = :t WHERE id = :id");
  q.bind(QStringLiteral("kd"), store::detail::wordBlob(kd1, kd2))
      .bind(QStringLiteral("apmflag"), x.apmFlag)
      .bind(QStringLiteral("t"), x.inputTime)
      .bind(QStringLiteral("id"), studyId);
  return store::detail::exec(q, error);
}

// Builds one ECG row from leads in the container's order.
bool makeRow(TW12ECGObj& ecg, int leads, int seconds, int rate, const std::vector<Lead>& samples,
             const std::array<std::uint8_t, 12>& channels, int strok, int electrodes, int neb, int type,
             const QDateTime& when, const Pacemaker& pacemaker, store::EcgRow* row, QString* error) {
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                        static_cast<std::uint16_t>(rate))) {
    *error = QString::fromStdString(ecg.LastError());
    return false;
  }
  ecg.Header.Strok = static_cast<std::uint8_t>(strok);
  ecg.Header.ChannelLeads = channels;
  ecg.Header.ElectrodesControl = static_cast<std::uint8_t>(electrodes);
  ecg.Header.Neb = static_cast<std::uint8_t>(neb);
  ecg.Header.ECGType = static_cast<std::uint8_t>(type);
  ecg.Header.QRSCount = 0;
  const std::size_t n = ecg.UnPackedECG.empty() ? 0 : ecg.UnPackedECG[0].size();
  for (std::size_t l = 0; l < ecg.UnPackedECG.size() && l < samples.size(); ++l)
    std::copy_n(samples[l].begin(), std::min(n, samples[l].size()), ecg.UnPackedECG[l].begin());
  ecg.PackPending = true;
  if (!store::ecgRowOf(ecg, type, when, row, error)) return false;
  if (pacemaker.data) row->qrsData = *pacemaker.data;
  return true;
}

// The stored study of the patient whose first resting ECG holds the samples
// of `main`, among the studies of that day; 0 when none. The packing is the
// same function of the samples on every path, so equal samples are equal
// bytes.
bool findSameStudy(db::Connection& c, int pacientId, const QDate& day, const store::EcgRow& main, int* studyId,
                   std::vector<QDateTime>* takenTimes, QString* error) {
  *studyId = 0;
  db::Query q(c,
              "SELECT s.id, s.inputdatetime FROM study s WHERE s.pacient_id = :pacient_id "
              "AND s.inputdatetime >= :day1 AND s.inputdatetime < :day2 ORDER BY s.id");
  q.bind(QStringLiteral("pacient_id"), pacientId)
      .bind(QStringLiteral("day1"), QDateTime(day, QTime(0, 0)))
      .bind(QStringLiteral("day2"), QDateTime(day.addDays(1), QTime(0, 0)));
  if (!store::detail::exec(q, error)) return false;
  std::vector<int> ids;
  while (q.next()) {
    ids.push_back(q.value(0).toInt());
    takenTimes->push_back(q.value(1).toDateTime());
  }
  for (int id : ids) {
    db::Query e(c,
                "SELECT FIRST 1 leads_count, lenghtsec, frequency, ecgdata FROM ecg "
                "WHERE study_id = :id AND type IN (0, 13) ORDER BY id");
    e.bind(QStringLiteral("id"), id);
    if (!store::detail::exec(e, error)) return false;
    if (!e.next()) continue;
    if (e.value(0).toInt() == main.leadsCount && e.value(1).toInt() == main.lenghtSec &&
        e.value(2).toInt() == main.frequency && e.value(3).toByteArray() == main.ecgData) {
      *studyId = id;
      return true;
    }
  }
  return true;
}

// A distinct input time for a new study of the day: the archive position in
// seconds (every other second), moved on while a study of the patient stands
// within the second the store matches registrations by.
QDateTime freeInputTime(const QDate& day, std::size_t position, const std::vector<QDateTime>& taken) {
  QDateTime t(day, QTime(0, 0));
  t = t.addSecs(static_cast<qint64>(2 * (position + 1)));
  auto near = [&t](const QDateTime& other) { return std::llabs(other.secsTo(t)) <= 1; };
  while (std::any_of(taken.begin(), taken.end(), near)) t = t.addSecs(2);
  return t;
}

std::chrono::local_seconds localOf(const QDateTime& t) { return store::detail::fromQDateTime(t); }

void fillPatient(TPacientInfo& r, const std::string& fio, int birthYear, bool female, const std::string& policy,
                 const std::string& address, const std::string& area, const std::string& doctor) {
  using namespace std::chrono;
  std::string undotted = fio;
  std::replace(undotted.begin(), undotted.end(), '.', ' ');
  r.setFIO(undotted);
  r.setBirthday(year{birthYear} / January / 1);
  r.setSex(female ? TSex::sFemale : TSex::sMale);
  r.setPolicyNum(cp::utf8Left(cp::upperUtf8(policy), 8));
  r.setAddress(address);
  r.setArea(area);
  r.setDoctor(doctor);
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// ---- the old record archive ----

struct PreparedStudy {
  std::size_t position = 0;
  oldarchive::OldRecordSet set;
  std::vector<store::EcgRow> rows;  // the main ECG first
  QDate day;
};

// Checks the files the records need, before anything is written.
bool checkArchiveFiles(oldarchive::OldArchiveReader& archive, QString* error) {
  auto missing = [&](OldFile f) {
    *error = QStringLiteral("Не найден файл %1").arg(fileName(archive.pathOf(f)));
    return false;
  };
  auto damaged = [&](OldFile f) {
    *error = QStringLiteral("Файл %1 повреждён: записей в нём меньше, чем исследований в архиве")
                 .arg(fileName(archive.pathOf(f)));
    return false;
  };
  if (!archive.present(OldFile::Dan)) return missing(OldFile::Dan);
  if (archive.trailingBytes(OldFile::Dan) != 0) {
    *error = QStringLiteral("Файл %1 повреждён: его длина не кратна записи").arg(fileName(archive.pathOf(OldFile::Dan)));
    return false;
  }
  const std::size_t count = archive.studyCount();
  bool needLong = false, needProbe = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto set = archive.read(i);
    if (trimmed(set.dan.fullName).empty()) continue;
    needLong = needLong || set.dan.longLead >= 1;
    needProbe = needProbe || set.dan.probeKind >= 1;
  }
  for (OldFile f : {OldFile::Ekg2, OldFile::Otv, OldFile::Kat, OldFile::Ekgd, OldFile::Ekgp, OldFile::DgnCodes}) {
    // The long lead and probe files are needed only when a study has one;
    // the conclusion codes may be missing as a whole.
    const bool needed = (f != OldFile::Ekgd || needLong) && (f != OldFile::Ekgp || needProbe) && f != OldFile::DgnCodes;
    if (!archive.present(f)) {
      if (needed) return missing(f);
      continue;
    }
    if (archive.records(f) < count && (needed || f == OldFile::DgnCodes)) return damaged(f);
  }
  return true;
}

QDate studyDay(const oldarchive::KatRecord& kat, const QDate& today) {
  const int y = oldarchive::ExpandTwoDigitYear(kat.year, today.year());
  const QDate d(y, kat.month, kat.day);
  return d.isValid() ? d : today;
}

// The rows of one archive study; false with a reason when an ECG cannot be
// built. A recording format the program does not know leaves `known` false
// and the study without rows.
bool prepareRows(PreparedStudy& s, const QDateTime& studyTime, const Pacemaker& pacemaker, bool* known,
                 QString* error) {
  const oldarchive::DanRecord& dan = s.set.dan;
  const oldarchive::OtvRecord& otv = s.set.otv;
  const auto format = oldarchive::RecordingFormatOf(otv.format);
  *known = format.has_value();
  if (!format) return true;
  std::array<std::uint8_t, 12> channels{};
  for (std::size_t c = 0; c < 12; ++c) channels[c] = static_cast<std::uint8_t>(otv.leads[c] & 0xFF);
  const int layout = otv.layout & 0xFF;
  // The full format reads the lead count from otv.dta; the shorter ones are
  // twelve leads always.
  int leads = 12;
  if (otv.format == 1 && layout >= 1 && layout <= 12) leads = layout;
  const int electrodes = dan.word128 == 0 ? 1 : 0;
  const int neb = dan.nehb & 0xFF;
  TW12ECGObj ecg;

  const auto decoded = oldarchive::UnpackOldLeads(s.set.ekg2);
  std::vector<Lead> main;
  for (int c = 0; c < leads; ++c) {
    // Twelve leads keep their own order; fewer take the lead each channel names.
    const int code = leads == 12 ? c + 1 : channels[static_cast<std::size_t>(c)];
    Lead l(static_cast<std::size_t>(format->samples), 0);
    if (code >= 1 && code <= 12)
      std::copy_n(decoded[static_cast<std::size_t>(code - 1)].begin(), l.size(), l.begin());
    main.push_back(std::move(l));
  }
  store::EcgRow row;
  if (!makeRow(ecg, leads, format->seconds, format->rate, main, channels, layout, electrodes, neb, format->ecgType,
               QDateTime(s.day, QTime(0, 0)), pacemaker, &row, error))
    return false;
  s.rows.push_back(std::move(row));

  if (dan.longLead >= 1) {
    const bool slow = dan.longLeadRate != 0;
    std::array<std::uint8_t, 12> ch{};
    ch[0] = static_cast<std::uint8_t>(dan.longLead & 0xFF);
    if (!makeRow(ecg, 1, slow ? 60 : 30, slow ? 125 : 250, {oldarchive::UnpackOldLongLead(s.set.ekgd)}, ch, layout,
                 electrodes, neb, kLongLeadECGType, studyTime, pacemaker, &row, error))
      return false;
    s.rows.push_back(std::move(row));
  }
  if (const auto kind = oldarchive::ProbeKindOf(dan.probeKind, dan.nehb)) {
    const auto probe = oldarchive::UnpackOldProbeLeads(s.set.ekgp);
    std::array<std::uint8_t, 12> ch{};
    std::copy(kind->leads.begin(), kind->leads.end(), ch.begin());
    if (!makeRow(ecg, 3, 5, 250, {probe.begin(), probe.end()}, ch, layout, electrodes, neb, kind->ecgType, studyTime,
                 pacemaker, &row, error))
      return false;
    s.rows.push_back(std::move(row));
  }
  return true;
}

void fillArchiveRecord(TPacientInfo& r, const oldarchive::DanRecord& dan, const oldarchive::DgnCodesRecord& codes,
                       int currentYear) {
  r.Clear();
  const bool female = cp::upperUtf8(dan.sex) == "Ж";
  fillPatient(r, trimmed(dan.fullName), oldarchive::ExpandTwoDigitYear(dan.birthYear, currentYear), female,
              trimmed(dan.policy), cp::upperUtf8(trimmed(dan.address)), cp::upperUtf8(trimmed(dan.area)),
              cp::upperUtf8(trimmed(dan.doctor)));
  r.setDaysAfterInfarct(dan.dni);
  r.setADS(dan.ads);
  r.setADD(dan.add);
  r.setConstitution(dan.kons);
  r.setMedicamentCode(dan.medik);
  r.setComment(dan.comment);
  r.ConclusionResult[0] = codes.urgency;
  std::copy(codes.codes.begin(), codes.codes.end(), r.ConclusionResult.begin() + 1);
}

int lastStudyOfDatabase(db::Connection& c, QString* error) {
  db::Query q(c, "SELECT MAX(id) FROM study");
  if (!store::detail::exec(q, error)) return -1;
  return q.next() ? q.value(0).toInt() : 0;
}

// Stores one prepared registration; the ECG rows, the referral codes and the
// pacemaker flag in the same transaction as the patient and the study.
bool storeStudy(db::Connection& c, TPacientInfo& record, const store::StoreSettings& settings,
                const std::vector<store::EcgRow>& rows, const StudyExtras& extras,
                const oldarchive::DiagnosisNames& names, store::SaveInfoResult* result, QString* error) {
  store::StoreSettings s = settings;
  s.InstitutionName.clear();
  const store::EcgRowWriter writer = [&](int studyId, bool inserted, QString* e) {
    if (!inserted) {
      // The input time was chosen free of the patient's other studies.
      *e = QStringLiteral("Исследование %1 уже занимает время нового").arg(studyId);
      return false;
    }
    if (!writeExtras(c, studyId, extras, names, e)) return false;
    for (const store::EcgRow& row : rows)
      if (!store::InsertEcgRow(c, studyId, row, nullptr, e)) return false;
    return true;
  };
  return store::SaveRegistration(c, record, {}, s, writer, nullptr, result, error);
}

}  // namespace

ImportOutcome ImportDtaStudies(db::Connection& connection, const std::filesystem::path& folder,
                               const store::StoreSettings& settings, const std::function<void()>& afterRecord) {
  ImportOutcome out;
  const QDate today = settings.now().date();
  oldarchive::OldArchiveReader archive(folder);
  if (!checkArchiveFiles(archive, &out.message)) return out;
  Pacemaker pacemaker;
  if (!readPacemaker(folder, &pacemaker, &out.message)) return out;
  const auto names = oldarchive::DiagnosisNames::load(folder);

  // The records to store, with their days; the files were checked above, so
  // nothing below meets a missing or short one.
  std::vector<PreparedStudy> studies;
  for (std::size_t i = 0; i < archive.studyCount(); ++i) {
    PreparedStudy s;
    s.position = i;
    s.set = archive.read(i);
    if (trimmed(s.set.dan.fullName).empty()) {
      ++out.skipped;
      continue;
    }
    s.day = studyDay(s.set.kat, today);
    studies.push_back(std::move(s));
  }

  for (PreparedStudy& s : studies) {
    TPacientInfo record;
    fillArchiveRecord(record, s.set.dan, s.set.dgnCodes, today.year());
    int pacientId = 0;
    if (!store::FindPatientOf(connection, record, settings, &pacientId, &out.message)) return out;

    // The rows are made with a provisional time first: the samples decide
    // whether the study is stored already.
    bool known = false;
    QDateTime when(s.day, QTime(0, 0));
    if (!prepareRows(s, when, pacemaker, &known, &out.message)) return out;
    if (!known) {
      ++out.skipped;
      continue;
    }
    std::vector<QDateTime> taken;
    if (pacientId > 0) {
      int same = 0;
      if (!findSameStudy(connection, pacientId, s.day, s.rows.front(), &same, &taken, &out.message)) return out;
      if (same > 0) {
        out.lastStudyId = same;
        out.pacientId = pacientId;
        ++out.matched;
        if (afterRecord) afterRecord();
        continue;
      }
    }
    when = freeInputTime(s.day, s.position, taken);
    for (std::size_t k = 1; k < s.rows.size(); ++k) s.rows[k].inputDateTime = when;
    record.setInputDate(localOf(when));

    store::SaveInfoResult result;
    const StudyExtras extras{s.set.dan.diagnosis1, s.set.dan.diagnosis2, pacemaker.apmFlag, when};
    if (!storeStudy(connection, record, settings, s.rows, extras, names, &result, &out.message)) return out;
    out.lastStudyId = result.studyId;
    out.pacientId = result.pacientId;
    ++out.written;
    if (afterRecord) afterRecord();
  }
  if (out.lastStudyId == 0 && archive.studyCount() == 0) {
    const int last = lastStudyOfDatabase(connection, &out.message);
    if (last < 0) return out;
    out.lastStudyId = last;
  }
  out.ok = true;
  return out;
}

// ---- the long-recording patient file ----

ImportOutcome ImportTvenStudy(db::Connection& connection, const std::filesystem::path& folder,
                              const store::StoreSettings& settings) {
  ImportOutcome out;
  const auto iniPath = paths::findNoCase(folder, "Pacient.dta");
  const auto tvenPath = paths::findNoCase(folder, "tven.dta");
  if (!iniPath || !tvenPath) {
    out.ok = true;
    return out;
  }
  const IniFile ini(*iniPath);
  if (!ini.loaded()) {
    out.message = QStringLiteral("Не удаётся прочитать файл %1: %2")
                      .arg(fileName(*iniPath), QString::fromStdString(ini.lastError()));
    return out;
  }
  const QDate today = settings.now().date();
  const std::string fio = ini.readString("Police", "Fam") + " " + ini.readString("Police", "Name") + " " +
                          ini.readString("Police", "PName");
  // Dates as the long-recording program writes them: days from 30.12.1899
  // with the time as the fraction, or the usual text forms.
  auto readDate = [&ini](std::string_view section, std::string_view key, const QDateTime& def) {
    const std::string text = trimmed(ini.readString(section, key));
    if (text.empty()) return def;
    if (const auto days = IniFile::parseFloat(text))
      return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(static_cast<qint64>(std::llround(*days * 86400000.0)));
    for (const char* form : {"dd.MM.yyyy H:mm:ss", "dd.MM.yyyy H:mm", "dd.MM.yyyy"}) {
      const QDateTime t = QDateTime::fromString(QString::fromStdString(text), QString::fromLatin1(form));
      if (t.isValid()) return t;
    }
    return def;
  };
  const QDate birth = readDate("Police", "BirthDate", QDateTime(today, QTime(0, 0))).date();
  // Whole seconds, as the study row keeps them, so the next run finds it by
  // this very time.
  QDateTime recorded = readDate("Common", "TVENEditTime", QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  recorded = recorded.addMSecs(-recorded.time().msec());
  const int leadsCount = ini.readInteger("Common", "LeadsCount", 3);

  QFile tven(fileName(*tvenPath));
  if (!tven.open(QIODevice::ReadOnly)) {
    out.message = QStringLiteral("Не удаётся прочитать файл %1").arg(fileName(*tvenPath));
    return out;
  }
  const QByteArray bytes = tven.readAll();
  const auto leads = oldarchive::DecodeTven(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
      leadsCount);
  if (!leads) {
    out.message = oldarchive::TvenRecordsNeeded(leadsCount) == 0
                      ? QStringLiteral("Файл %1: неизвестное число отведений %2").arg(fileName(*iniPath)).arg(leadsCount)
                      : QStringLiteral("Файл %1 повреждён: в нём меньше записей, чем нужно для %2 отведений")
                            .arg(fileName(*tvenPath))
                            .arg(leadsCount);
    return out;
  }
  Pacemaker pacemaker;
  if (!readPacemaker(folder, &pacemaker, &out.message)) return out;
  if (trimmed(fio).empty()) {
    out.ok = true;
    return out;
  }

  TPacientInfo record;
  const int gender = ini.readInteger("Police", "Gender", 1);
  fillPatient(record, trimmed(fio), birth.year(), gender == 0, ini.readString("Police", "WorkPlace"),
              ini.readString("Police", "Address"), ini.readString("Common", "Ucast"), ini.readString("Common", "Wrac"));
  // The birth date the patient is looked up and stored with is the file's own.
  record.setBirthday(std::chrono::year{birth.year()} / static_cast<unsigned>(birth.month()) /
                     static_cast<unsigned>(birth.day()));
  record.setConstitution(ini.readInteger("Common", "kons", 0));
  record.setADS(ini.readInteger("Common", "ads", 0));
  record.setADD(ini.readInteger("Common", "add", 0));
  record.setDaysAfterInfarct(ini.readInteger("Common", "dni", 0));
  record.setInputDate(localOf(recorded));

  int pacientId = 0;
  if (!store::FindPatientOf(connection, record, settings, &pacientId, &out.message)) return out;
  if (pacientId > 0) {
    db::Query q(connection, "SELECT FIRST 1 id FROM study WHERE pacient_id = :p AND inputdatetime = :t ORDER BY id");
    q.bind(QStringLiteral("p"), pacientId).bind(QStringLiteral("t"), recorded);
    if (!store::detail::exec(q, &out.message)) return out;
    if (q.next()) {
      out.lastStudyId = q.value(0).toInt();
      out.pacientId = pacientId;
      out.matched = 1;
      out.ok = true;
      return out;
    }
  }

  std::vector<Lead> samples;
  std::array<std::uint8_t, 12> channels{};
  for (std::size_t c = 0; c < leads->channels.size(); ++c) {
    channels[c] = leads->channels[c];
    samples.push_back(leadsCount == 12 ? leads->leads[c] : leads->leads[leads->channels[c] - 1u]);
  }
  TW12ECGObj ecg;
  store::EcgRow row;
  if (!makeRow(ecg, leadsCount, 10, 250, samples, channels, leadsCount, 1, 0, 0, recorded, pacemaker, &row,
               &out.message))
    return out;
  const oldarchive::DiagnosisNames names = oldarchive::DiagnosisNames::load(folder);
  const StudyExtras extras{ini.readInteger("Common", "kd1", 0), ini.readInteger("Common", "kd2", 0),
                           pacemaker.apmFlag, recorded};
  store::SaveInfoResult result;
  if (!storeStudy(connection, record, settings, {row}, extras, names, &result, &out.message)) return out;
  out.lastStudyId = result.studyId;
  out.pacientId = result.pacientId;
  out.written = 1;
  out.ok = true;
  return out;
}

}  // namespace talvesk::exchange
