/*
 * Carries studies between the old file archive and a database, in both directions. Import walks
 * the archive record by record: it finds or adds the patient, resolves the references and
 * diagnosis codes by name, inserts the study and then its ECG rows, and after the last record adds
 * the statistics. Export runs one joined query, rebuilds an old record set from each row in memory
 * and then writes them all. The small helpers hold the binary layouts, which both directions must
 * agree on: 16-bit words with the low byte first, and leads packed one after another in blocks of
 * equal size.
 */
#include "converter/OldArchiveTransfer.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "converter/FolderDatabase.h"
#include "database/Query.h"
#include "exchange/OldArchive.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace oa = oldarchive;
namespace {

const QString kNoDatabase = QStringLiteral("База данных в указанном каталоге не существует");

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

// Writes each value as two bytes, low byte first: 300 (0x012C) becomes 2C 01, and -1 becomes FF
// FF. Export reads the KD field back in the same order.
QByteArray int16Blob(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
  }
  return b;
}

// Each lead is brought to exactly `samples` values before packing, cut when longer and filled with
// zeros when shorter. The packed blocks are therefore all of one size, and a reader finds lead k
// at k times that size, as the export below does.
QByteArray packLeads(const std::vector<oa::Lead>& leads, std::size_t samples) {
  QByteArray out;
  for (const auto& lead : leads) {
    std::vector<std::int16_t> part(samples, 0);
    std::copy_n(lead.begin(), std::min(samples, lead.size()), part.begin());
    std::vector<std::uint8_t> packed(oa::PackedLeadSize(samples));
    oa::PackLead(part, packed);
    out.append(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));
  }
  return out;
}

// One byte per lead position: the code the record sets (1 to 15), else the
// position itself (positions 1 to 3 of a Nehb probe: 13 to 15); 0 beyond the
// lead count.
QByteArray leadBytes(int leadCount, const std::array<int, 12>& codes, int ecgType) {
  QByteArray b(12, '\0');
  for (int p = 1; p <= 12; ++p) {
    if (p > leadCount) continue;
    const int code = codes[static_cast<std::size_t>(p - 1)];
    if (code >= 1 && code <= 15) b[p - 1] = static_cast<char>(code);
    else b[p - 1] = static_cast<char>(p <= 3 && ecgType == 4 ? p + 12 : p);
  }
  return b;
}

// What differs between the ECGs of one study. The values they share (the study's id, `strok` and
// the electrode flag) are passed to insertEcg beside it.
struct EcgRow {
  int type = 0, leadsCount = 0, seconds = 0, rate = 0;
  QDateTime time;
  QByteArray leads, data;
};

// An output of a procedure; a null QVariant when the call gives none.
bool callProc(db::StoredProc& p, QVariant* out, QString* error, const char* output = "OUT_ID") {
  if (!p.execute()) {
    *error = p.error();
    return false;
  }
  *out = p.value(QString::fromUtf8(output));
  return true;
}

// Asks a procedure for the id that belongs to a name. A null or negative answer becomes an empty
// variant, so the study is stored without that reference; 0 is kept as an id. False means that the
// call itself failed.
bool referenceId(db::Connection& c, const char* procedure, const QString& name, QVariant* id, QString* error) {
  db::StoredProc p(c, QString::fromUtf8(procedure));
  p.set(QStringLiteral("IN_NAME"), name);
  if (!callProc(p, id, error)) return false;
  if (id->isNull() || id->toInt() < 0) *id = QVariant();
  return true;
}

// The record is stored already: a study of the patient on that day whose main
// ECG begins with the record's ekg2 block.
bool alreadyStored(db::Connection& c, int patient, QDate day, const std::vector<std::uint8_t>& ekg2, bool* stored,
                   QString* error) {
  // The range takes in midnight of the day and leaves out midnight of the next, so every time of
  // the day falls in exactly one day.
  db::Query q(c, "select id from study where pacient_id = :p and inputdatetime >= :a and inputdatetime < :b");
  q.bind(QStringLiteral("p"), patient)
      .bind(QStringLiteral("a"), QDateTime(day, QTime(0, 0)))
      .bind(QStringLiteral("b"), QDateTime(day.addDays(1), QTime(0, 0)));
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  // The ids are gathered first and the ECGs read afterwards, one query per study, which ends at
  // the first match.
  std::vector<int> studies;
  while (q.next()) studies.push_back(q.value(0).toInt());
  *stored = false;
  for (int s : studies) {
    // Types 0 and 13 are the two that the import gives a main ECG, so long leads and probes do not
    // take part. The lowest id decides when there are several.
    db::Query e(c, "select first 1 ecgdata from ecg where study_id = :s and (\"TYPE\" = 0 or \"TYPE\" = 13) order by id");
    e.bind(QStringLiteral("s"), s);
    if (!e.exec()) {
      *error = e.error();
      return false;
    }
    // A study without a main ECG cannot match and is passed over; it is not an error.
    if (!e.next()) continue;
    const QByteArray data = e.value(0).toByteArray();
    // The size is tested first so that the comparison never reads past the end of a shorter blob.
    if (data.size() >= static_cast<qsizetype>(oa::kEkg2Size) &&
        std::memcmp(data.constData(), ekg2.data(), oa::kEkg2Size) == 0) {
      *stored = true;
      return true;
    }
  }
  return true;
}

bool insertEcg(db::Connection& c, int study, const EcgRow& e, int strok, int electrodes, QString* error) {
  // NEB and QRSCOUNT are written as 0 for every kind of ECG; everything else comes from the row or
  // the shared arguments.
  db::Query q(c,
              "INSERT INTO ECG (STUDY_ID, \"TYPE\", INPUTDATETIME, LEADS_COUNT, STROK, LENGHTSEC, FREQUENCY, LEADS, "
              "ELECTRODESCONTROL, NEB, ECGDATA, QRSCOUNT) VALUES (:STUDY_ID, :TYPE1, :INPUTDATETIME, :LEADS_COUNT, "
              ":STROK, :LENGHTSEC, :FREQUENCY, :LEADS, :ELECTRODESCONTROL, 0, :ECGDATA, 0)");
  q.bind(QStringLiteral("STUDY_ID"), study)
      .bind(QStringLiteral("TYPE1"), e.type)
      .bind(QStringLiteral("INPUTDATETIME"), e.time)
      .bind(QStringLiteral("LEADS_COUNT"), e.leadsCount)
      .bind(QStringLiteral("STROK"), strok)
      .bind(QStringLiteral("LENGHTSEC"), e.seconds)
      .bind(QStringLiteral("FREQUENCY"), e.rate)
      .bind(QStringLiteral("LEADS"), e.leads)
      .bind(QStringLiteral("ELECTRODESCONTROL"), electrodes)
      .bind(QStringLiteral("ECGDATA"), e.data);
  if (q.exec()) return true;
  *error = q.error();
  return false;
}

// A random moment of the study's day after its time, as the long lead and
// the probe have always been stamped.
QDateTime withRandomFraction(const QDateTime& t) {
  // The bound itself is excluded, so 0 to 86 399 999 ms are added, always less than a full day.
  return t.addMSecs(static_cast<qint64>(QRandomGenerator::global()->bounded(86400000)));
}

// Adds the records of every statistics file, after asking whether to empty the table. Rows are not
// compared with those present: if the user keeps the old statistics, the new ones are appended to
// them.
bool importStatistics(db::Connection& c, const fs::path& folder, IConverterUi& ui, QString* error) {
  ui.caption(QStringLiteral("Статистика"));
  const QString institution = fromUtf8(oa::ReadInstitutionName(folder));
  if (ui.question(QStringLiteral("Очистить предыдущую статистику?"))) {
    db::Query d(c, "delete from Statistic");
    if (!d.exec()) {
      *error = d.error();
      return false;
    }
  }
  for (const fs::path& file : oa::StatFiles(folder)) {
    const auto n = oa::CountStatRecords(file);
    ui.progress(0, static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto r = oa::ReadStatRecord(file, i);
      // A record that cannot be read ends this file only; the loop goes on with the next one.
      if (!r) break;
      // `examDay` counts days from 30.12.1899: 36526 is 01.01.2000. The table gets the count
      // itself as ExamDate, and the date is needed only for YearOf.
      const QDate day = QDate(1899, 12, 30).addDays(r->examDay);
      db::Query q(c,
                  "insert into Statistic (ExamDate,BirthYear,Gender,AreaCode,DoctorCode,ResultCodes,YearOf,Institution) "
                  "values (:ExamDate,:BirthYear,:Gender,:AreaCode,:DoctorCode,:ResultCodes,:YearOf,:Institution)");
      q.bind(QStringLiteral("ExamDate"), r->examDay)
          .bind(QStringLiteral("BirthYear"), r->birthYear)
          .bind(QStringLiteral("Gender"), r->gender ? 1 : 0)
          .bind(QStringLiteral("AreaCode"), r->areaCode)
          .bind(QStringLiteral("DoctorCode"), r->doctorCode)
          .bind(QStringLiteral("ResultCodes"),
                QByteArray(reinterpret_cast<const char*>(r->resultCodes.data()), static_cast<qsizetype>(r->resultCodes.size())))
          .bind(QStringLiteral("YearOf"), day.year())
          .bind(QStringLiteral("Institution"), institution);
      if (!q.exec()) {
        *error = q.error();
        return false;
      }
      ui.progress(static_cast<int>(i + 1), static_cast<int>(n));
      // The import runs in the thread of its caller, so pending events are handled between records
      // to let the window repaint.
      QCoreApplication::processEvents();
    }
  }
  return true;
}

}  // namespace

// Splits at blanks into up to three upper-case parts; missing parts are empty and words after the
// third are dropped. A second word of two letters with nothing after it is taken as two initials:
// "abcd ef" gives ABCD, E and F.
std::tuple<QString, QString, QString> splitOldFullName(const QString& fullName) {
  const QStringList words = fullName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString fam = words.value(0), name = words.value(1), pname = words.value(2);
  if (name.size() == 2 && pname.isEmpty()) {
    pname = name.mid(1);
    name = name.left(1);
  }
  return {fam.toUpper(), name.toUpper(), pname.toUpper()};
}

// Imports the whole archive. With `keepNumbering` the target must not have given out any study
// number yet, and the search for stored studies is left out; without it, a record already stored
// for a known patient is passed over.
RunResult importOldArchive(const FolderFields& folders, bool keepNumbering, const ConverterSetup& setup,
                           IConverterUi& ui) {
  const fs::path archive = folders.from.toStdString();
  const QString institution = fromUtf8(oa::ReadInstitutionName(archive)).trimmed();
  QString error;
  const QString targetFile = db::databaseInFolder(folders.to);
  std::error_code ec;
  // The template is copied only for a local file that is missing. A remote name is left to the
  // connection, since a local check says nothing about it.
  if (!db::parseDatabaseName(targetFile).isRemote() && !fs::exists(targetFile.toStdString(), ec) &&
      !copyTemplateDatabase(setup.templateDatabase, targetFile.toStdString(), &error))
    return stopRun(ui, error);
  auto c = openFolderDatabase(folders.to, setup, &error);
  if (!c) return stopRun(ui, kNoDatabase);
  if (keepNumbering) {
    // A step of 0 reads the generator without moving it. Any other value than 0 means that numbers
    // were already given out, so the archive's numbering could not be kept.
    db::Query g(*c, "select gen_id(gen_study_id,0) from rdb$database");
    if (!g.exec() || !g.next()) return stopRun(ui, g.error());
    if (g.value(0).toLongLong() != 0)
      return stopRun(ui, QStringLiteral("База данных в указанном каталоге содержит другие исследования!"));
  }
  // Leaves exactly one row with LastID 0, whatever the table held before. This is done before any
  // record is imported.
  for (const char* sql : {"delete from LastRecord", "insert into LastRecord (LastID) values (0)"}) {
    db::Query q(*c, db::SqlText::trusted(QString::fromUtf8(sql)));
    if (!q.exec()) return stopRun(ui, q.error());
  }
  const oa::DiagnosisNames diagnoses = oa::DiagnosisNames::load(archive);
  const QDate today = QDate::currentDate();
  const int currentYear = today.year();

  oa::OldArchiveReader reader(archive);
  const auto total = reader.studyCount();
  ui.progress(0, static_cast<int>(total));
  int skipped = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const oa::OldRecordSet rec = reader.read(i);
    ui.progress(static_cast<int>(i + 1), static_cast<int>(total));
    const QString fullName = fromUtf8(rec.dan.fullName).trimmed();
    // A record without a name is not imported. It is still counted, because its position matters
    // when the numbering is kept.
    if (fullName.isEmpty()) {
      ++skipped;
      continue;
    }
    if (keepNumbering && skipped > 0) {
      // The skipped positions keep their numbers free: the ids follow the records.
      db::Query g(*c, db::SqlText::trusted(QStringLiteral("select gen_id(gen_study_id,%1) from rdb$database").arg(skipped)));
      if (!g.exec()) return stopRun(ui, g.error());
      // Back to zero once the gap is accounted for, so that the next named record does not add it
      // a second time.
      skipped = 0;
    }
    const auto [fam, name, pname] = splitOldFullName(fullName);
    // The archive holds only a two-digit year of birth, so 1 January stands for the day. The
    // search and the insert must use the same date, or a second run would not find the patients
    // that the first one added.
    const QDate birth(oa::ExpandTwoDigitYear(rec.dan.birthYear, currentYear), 1, 1);
    // Only the one letter, in either case, gives 0; any other content, blank included, gives 1.
    const int gender = fromUtf8(rec.dan.sex).toUpper() == QStringLiteral("Ж") ? 0 : 1;

    db::StoredProc check(*c, QStringLiteral("CHECK_PACIENT_EXISTS"));
    check.set(QStringLiteral("IN_FAM"), fam)
        .set(QStringLiteral("IN_NAME"), name)
        .set(QStringLiteral("IN_PNAME"), pname)
        .set(QStringLiteral("IN_BIRTH_DATE"), birth)
        .set(QStringLiteral("IN_GENDER"), gender);
    QVariant found;
    if (!callProc(check, &found, &error, "OUT_PACIENT_ID")) return stopRun(ui, error);
    // A null result converts to 0, so 0 or less means that the patient is not known yet and has to
    // be added below.
    int patient = found.toInt();

    QDate day(oa::ExpandTwoDigitYear(rec.kat.year, currentYear), rec.kat.month, rec.kat.day);
    // An impossible date, such as month 0 or 31 February, is replaced by the current day. It must
    // be settled before the search for a stored study, which goes by this day.
    if (!day.isValid()) day = today;
    // A patient not found has no studies to compare with, and with kept numbering the target began
    // without studies, so both cases skip the search.
    if (!keepNumbering && patient > 0) {
      bool stored = false;
      if (!alreadyStored(*c, patient, day, rec.ekg2, &stored, &error)) return stopRun(ui, error);
      if (stored) {
        QCoreApplication::processEvents();
        continue;
      }
    }
    if (patient <= 0) {
      QString policy = fromUtf8(rec.dan.policy).trimmed().left(8).toUpper();
      db::StoredProc add(*c, QStringLiteral("INSPACIENT"));
      add.set(QStringLiteral("FAM"), fam)
          .set(QStringLiteral("NAME"), name)
          .set(QStringLiteral("PNAME"), pname)
          .set(QStringLiteral("MIP_NUM"), policy)
          .set(QStringLiteral("BIRTH_DATE"), birth)
          .set(QStringLiteral("ONLY_BIRTH_YEAR"), 1)
          .set(QStringLiteral("GENDER"), gender)
          .set(QStringLiteral("ADDRESS"), fromUtf8(rec.dan.address).trimmed().toUpper());
      QVariant id;
      if (!callProc(add, &id, &error)) return stopRun(ui, error);
      patient = id.toInt();
    }

    QVariant area, otdel, doctor;
    // The three calls stop at the first failure, whose text is in `error`. GET_OTDEL_ID gets a
    // null name, as no field of the record is used for it.
    if (!referenceId(*c, "GET_AREA_ID", fromUtf8(rec.dan.area).toUpper().trimmed(), &area, &error) ||
        !referenceId(*c, "GET_OTDEL_ID", QString(), &otdel, &error) ||
        !referenceId(*c, "GET_DOCTOR_ID", fromUtf8(rec.dan.doctor).toUpper().trimmed(), &doctor, &error))
      return stopRun(ui, error);
    int codes[2] = {rec.dan.diagnosis1, rec.dan.diagnosis2};
    for (int& code : codes) {
      // Codes up to 22 are taken over as they are. A higher one is a number in the archive's own
      // list, so it is turned into its name and then into the id that the target gives that name;
      // a code without a name becomes 0.
      if (code <= 22) continue;
      const QString dname = fromUtf8(diagnoses.name(code));
      if (dname.isEmpty()) {
        code = 0;
        continue;
      }
      db::Query d(*c, "select out_id from get_diagn_id(:name)");
      d.bind(QStringLiteral("name"), dname);
      if (!d.exec() || !d.next()) return stopRun(ui, d.error());
      code = d.value(0).toInt();
    }
    const int minutes = rec.dan.word128;
    const QTime time(minutes / 60, minutes % 60);
    // The word counts minutes from midnight: 615 is 10:15. A negative number, or one past the day
    // such as 1500 (25:00), gives no valid time, and Qt then sets the date to midnight.
    QDateTime when(day, time.isValid() && minutes >= 0 ? time : QTime());
    if (!when.isValid()) when = QDateTime(today, QTime(0, 0));
    // The ten conclusion codes are stored twice: together as this blob and one by one in Z1 to
    // Z10. Both must be filled from the same array to stay equal.
    QByteArray zakl(reinterpret_cast<const char*>(rec.dgnCodes.codes.data()), 10);

    // ADD is a reserved word in SQL and has to be quoted as a column; its parameter is named ADD1
    // for the same reason.
    db::Query st(*c,
                 "INSERT INTO STUDY (INSTITUTION, PACIENT_ID, INPUTDATETIME, KONS, ADS, \"ADD\", OTDEL_ID, AREA_ID, "
                 "DOCTOR_ID, DNI, COMMENT, CITO, MEDIK, KD, ZAKL, SEND, SENDINGN, Z1, Z2, Z3, Z4, Z5, Z6, Z7, Z8, Z9, "
                 "Z10) VALUES (:INSTITUTION, :PACIENT_ID, :INPUTDATETIME, :KONS, :ADS, :ADD1, :OTDEL_ID, :AREA_ID, "
                 ":DOCTOR_ID, :DNI, :COMMENT, :CITO, :MEDIK, :KD, :ZAKL, 0, 0, :Z1, :Z2, :Z3, :Z4, :Z5, :Z6, :Z7, :Z8, "
                 ":Z9, :Z10)");
    st.bind(QStringLiteral("INSTITUTION"), institution)
        .bind(QStringLiteral("PACIENT_ID"), patient)
        .bind(QStringLiteral("INPUTDATETIME"), when)
        .bind(QStringLiteral("KONS"), rec.dan.kons)
        .bind(QStringLiteral("ADS"), rec.dan.ads)
        .bind(QStringLiteral("ADD1"), rec.dan.add)
        .bind(QStringLiteral("OTDEL_ID"), otdel)
        .bind(QStringLiteral("AREA_ID"), area)
        .bind(QStringLiteral("DOCTOR_ID"), doctor)
        .bind(QStringLiteral("DNI"), rec.dan.dni)
        .bind(QStringLiteral("COMMENT"), fromUtf8(rec.dan.comment))
        .bind(QStringLiteral("CITO"), rec.dgnCodes.urgency)
        .bind(QStringLiteral("MEDIK"), int16Blob({rec.dan.medik, 0, 0, 0, 0}))
        .bind(QStringLiteral("KD"), int16Blob({codes[0], codes[1], 0, 0, 0}))
        .bind(QStringLiteral("ZAKL"), zakl);
    for (int z = 0; z < 10; ++z) st.bind(QStringLiteral("Z%1").arg(z + 1), rec.dgnCodes.codes[static_cast<std::size_t>(z)]);
    if (!st.exec()) return stopRun(ui, st.error());
    // The insert returns no id, so it is asked for right afterwards. The ECG rows below are tied
    // to the study by this number.
    db::StoredProc gen(*c, QStringLiteral("GET_GEN_STUDY_ID"));
    QVariant studyId;
    if (!callProc(gen, &studyId, &error)) return stopRun(ui, error);
    const int study = studyId.toInt();
    ui.caption(QStringLiteral("ConvertW12 %1").arg(study));

    const int strok = rec.otv.layout & 0xFF;
    const int electrodes = minutes == 0 ? 1 : 0;
    std::vector<EcgRow> rows;
    // An unknown format is read as format 1, so the main ECG always has a lead count, length and
    // rate. The type below looks at the record's own number, and only 2 gives type 13.
    const auto format = oa::RecordingFormatOf(rec.otv.format).value_or(*oa::RecordingFormatOf(1));
    {
      EcgRow e;
      e.type = rec.otv.format == 2 ? 13 : 0;
      e.leadsCount = format.leads;
      e.seconds = format.seconds;
      e.rate = format.rate;
      e.time = when;
      std::array<int, 12> lc{};
      // Only the low byte of each word is the lead code; leadBytes then replaces a code outside 1
      // to 15 by the position.
      for (std::size_t k = 0; k < 12; ++k) lc[k] = rec.otv.leads[k] & 0xFF;
      e.leads = leadBytes(e.leadsCount, lc, e.type);
      const auto stored = oa::UnpackStoredLeads(rec.ekg2);
      // The format's sample count decides how much of each unpacked lead is kept, so the blob's
      // length agrees with the seconds and rate of the row.
      e.data = packLeads(std::vector<oa::Lead>(stored.begin(), stored.end()), static_cast<std::size_t>(format.samples));
      rows.push_back(e);
    }
    if (rec.dan.longLead >= 1) {
      EcgRow e;
      e.type = 1;
      e.leadsCount = 1;
      // The flag trades length for rate: 60 s at 125 and 30 s at 250 both make 7500 samples, so
      // the packing below needs no distinction.
      e.seconds = rec.dan.longLeadRate ? 60 : 30;
      e.rate = rec.dan.longLeadRate ? 125 : 250;
      e.time = withRandomFraction(when);
      std::array<int, 12> lc{};
      lc[0] = rec.dan.longLead & 0xFF;
      e.leads = leadBytes(1, lc, e.type);
      e.data = packLeads({oa::UnpackOldLongLead(rec.ekgd)}, oa::kLongLeadSamples);
      rows.push_back(e);
    }
    if (rec.dan.probeKind >= 1) {
      // A probe kind that is not recognised adds no row; the study and its other ECGs are still
      // stored.
      if (const auto kind = oa::ProbeKindOf(rec.dan.probeKind, rec.dan.nehb)) {
        EcgRow e;
        e.type = kind->ecgType;
        e.leadsCount = 3;
        e.seconds = 5;
        e.rate = 250;
        e.time = withRandomFraction(when);
        std::array<int, 12> lc{};
        // Only the first three codes are set. The others stay 0 and are not looked at, because the
        // lead count is 3.
        for (std::size_t k = 0; k < 3; ++k) lc[k] = kind->leads[k];
        e.leads = leadBytes(3, lc, e.type);
        const auto probe = oa::UnpackOldProbeLeads(rec.ekgp);
        e.data = packLeads(std::vector<oa::Lead>(probe.begin(), probe.end()), oa::kProbeSamples);
        rows.push_back(e);
      }
    }
    // The main ECG was put into the list first, then the long lead and the probe, and they are
    // inserted in that order.
    for (const EcgRow& e : rows)
      if (!insertEcg(*c, study, e, strok, electrodes, &error)) return stopRun(ui, error);
    QCoreApplication::processEvents();
  }
  // Comes after all studies, so its question to the user does not appear until the records are
  // through.
  if (!importStatistics(*c, archive, ui, &error)) return stopRun(ui, error);
  // The connection is closed before the message, so the database is not held open while the user
  // reads it.
  c.reset();
  ui.message(QStringLiteral("Добавление завершено"), MessageKind::Note);
  return {RunEnd::Done, {}};
}

// Turns every main ECG of the database into one old record. All records are built before the first
// is written, which gives the progress its total and keeps a failed query from leaving a partly
// written archive.
RunResult exportOldArchive(const FolderFields& folders, const ConverterSetup& setup, IConverterUi& ui) {
  const QString from = folders.from.trimmed(), to = folders.to.trimmed();
  if (from.isEmpty()) return stopRun(ui, QStringLiteral("Укажите путь к новой базе!"));
  if (!folderDatabaseExists(from)) return stopRun(ui, QStringLiteral("Базы данных в указанном каталоге не существует!"));
  if (to.isEmpty()) return stopRun(ui, QStringLiteral("Укажите путь к базе старого формата!"));
  QString error;
  auto c = openFolderDatabase(from, setup, &error);
  if (!c) return stopRun(ui, kNoDatabase);
  const fs::path dta = fs::path(to.toStdString()) / "dta";
  std::error_code ec;
  fs::create_directories(dta, ec);

  // One row comes back per main ECG, not per study: a study with two of them gives two records.
  // The order by study id sets the order of the records in the archive.
  db::Query q(*c,
              "select p.fam, p.name, p.pname, p.birth_date, p.gender, p.work_place, p.address, a.name as area_name, "
              "d.name as doctor_name, s.ads, s.\"ADD\" as add1, s.dni, s.comment, s.kd, s.inputdatetime, s.cito, s.z1, "
              "s.z2, s.z3, s.z4, s.z5, s.z6, s.z7, s.z8, s.z9, s.z10, e.ecgdata, e.lenghtsec, e.strok "
              "from pacient p join study s on s.pacient_id = p.id join area a on a.id = s.area_id "
              "join doctor d on d.id = s.doctor_id join ecg e on e.study_id = s.id "
              "where e.\"TYPE\" = 0 or e.\"TYPE\" = 13 order by s.id");
  if (!q.exec()) return stopRun(ui, q.error());
  std::vector<oa::OldRecordSet> records;
  // Stands in for a missing birth date or input time, since the old record has no null: the year
  // is then written as 99 and the time as 0 minutes.
  const QDate noDate(1899, 12, 30);
  while (q.next()) {
    const auto text = [&q](const char* column) { return q.value(QString::fromUtf8(column)).toString(); };
    const auto number = [&q](const char* column) { return q.value(QString::fromUtf8(column)).toInt(); };
    oa::OldRecordSet r;
    const QString full = text("fam") + QLatin1Char(' ') + text("name") + QLatin1Char(' ') + text("pname");
    // All text fields are cut while still a QString, before the conversion to UTF-8, so the limit
    // counts letters and no letter is split.
    r.dan.fullName = full.left(20).toStdString();
    const QDate birth = q.value(QStringLiteral("birth_date")).isNull() ? noDate : q.value(QStringLiteral("birth_date")).toDate();
    // Only the last two digits are kept: 1985 becomes 85. The import has to find the century again
    // from the current year.
    r.dan.birthYear = static_cast<std::int16_t>(birth.year() % 100);
    r.dan.sex = number("gender") == 1 ? "М" : "Ж";
    r.dan.ads = static_cast<std::int16_t>(number("ads"));
    r.dan.add = static_cast<std::int16_t>(number("add1"));
    r.dan.dni = static_cast<std::int16_t>(number("dni"));
    r.dan.policy = text("work_place").left(13).toStdString();
    r.dan.address = text("address").left(25).toStdString();
    r.dan.area = text("area_name").left(13).toStdString();
    r.dan.doctor = text("doctor_name").left(13).toStdString();
    const QByteArray kd = q.value(QStringLiteral("kd")).toByteArray();
    // Reads word k of the blob, low byte first: 2C 01 gives 300. A null or short blob gives 0. The
    // unsigned casts are needed because a byte above 127 would otherwise be negative and spoil the
    // high half.
    const auto kdWord = [&kd](int k) {
      const int at = 2 * k;
      if (kd.size() < at + 2) return std::int16_t{0};
      return static_cast<std::int16_t>(static_cast<std::uint8_t>(kd[at]) | (static_cast<std::uint8_t>(kd[at + 1]) << 8));
    };
    r.dan.diagnosis1 = kdWord(0);
    r.dan.diagnosis2 = kdWord(1);
    r.dan.comment = text("comment").left(24).toStdString();
    const QVariant inputTime = q.value(QStringLiteral("inputdatetime"));
    const QDateTime when = inputTime.isNull() ? QDateTime(noDate, QTime(0, 0)) : inputTime.toDateTime();
    // Minutes from midnight, the form the import expects: 10:15 becomes 615. Seconds are lost.
    r.dan.word128 = static_cast<std::int16_t>(when.time().hour() * 60 + when.time().minute());
    r.kat.year = static_cast<std::uint8_t>(when.date().year() % 100);
    r.kat.month = static_cast<std::uint8_t>(when.date().month());
    r.kat.day = static_cast<std::uint8_t>(when.date().day());
    r.dgnCodes.urgency = static_cast<std::uint8_t>(number("cito"));
    for (int z = 0; z < 10; ++z)
      r.dgnCodes.codes[static_cast<std::size_t>(z)] =
          static_cast<std::uint8_t>(q.value(QStringLiteral("z%1").arg(z + 1)).toInt());
    const int seconds = number("lenghtsec");
    r.otv.layout = static_cast<std::int16_t>(number("strok"));
    // The leads are named in plain order 1 to 12, which fits the array below, where lead code n is
    // kept at index n - 1.
    for (std::size_t k = 0; k < 12; ++k) r.otv.leads[k] = static_cast<std::int16_t>(k + 1);
    // Exactly 10 seconds is format 1; every other length, a missing one included, goes out as
    // format 2.
    r.otv.format = seconds == 10 ? 1 : 2;

    // The ECG read as 12 leads at 250 samples a second, whatever its own rate.
    std::array<oa::Lead, 12> leads;
    // Every lead starts at full length with zeros, so an ECG that cannot be read still gives a
    // complete record with a flat line.
    for (auto& l : leads) l.assign(oa::kLeadSamples, 0);
    const QByteArray data = q.value(QStringLiteral("ecgdata")).toByteArray();
    const std::size_t n = seconds > 0 ? static_cast<std::size_t>(seconds) * 250 : 0;
    const std::size_t leadSize = oa::PackedLeadSize(n);
    // 10 seconds make 2500 samples a lead. The blob must hold all stored leads at that size; if it
    // is shorter, none is read, since the block positions could not be relied on.
    if (n > 0 && static_cast<std::size_t>(data.size()) >= leadSize * oa::kStoredLeads) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
      std::vector<std::int16_t> samples(n);
      for (std::size_t k = 0; k < oa::kStoredLeads; ++k) {
        oa::UnpackLead(std::span<const std::uint8_t>(bytes + k * leadSize, leadSize), samples);
        // Lead codes count from 1 and the array from 0. A lead whose code is not among the stored
        // ones keeps its zeros.
        auto& lead = leads[oa::kStoredLeadCodes[k] - 1u];
        // A longer recording is cut to the old lead size, and a shorter one keeps zeros at its
        // end.
        std::copy_n(samples.begin(), std::min(n, oa::kLeadSamples), lead.begin());
      }
    }
    r.ekg2 = oa::PackOldLeads(leads);
    records.push_back(std::move(r));
  }
  ui.progress(0, static_cast<int>(records.size()));
  // With no records no writer is created at all.
  if (!records.empty()) {
    oa::PosRecord pos;
    pos.number = 1;
    oa::OldArchiveWriter writer(dta, pos);
    for (std::size_t i = 0; i < records.size(); ++i) {
      writer.write(records[i]);
      ui.progress(static_cast<int>(i + 1), static_cast<int>(records.size()));
    }
  }
  c.reset();
  ui.progress(0, static_cast<int>(records.size()));
  ui.message(QStringLiteral("Перевод завершен!"), MessageKind::Note);
  return {RunEnd::Done, {}};
}

}  // namespace talvesk::converter
