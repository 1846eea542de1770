/*
 * Copies one study between two databases by reading it whole from the source, deciding what the
 * target already holds, and then writing inside a single target transaction. CopyStudyToDatabase
 * wraps copyOne, which runs these stages in order and either inserts or replaces. The helpers
 * report a database error by throwing Failure; it unwinds past the commit and becomes the Failed
 * outcome at the outer function. Keys that mean something only in the source pass through
 * remapStudy before a study row is written. The caller's StudyCopyRun carries an answer given "for
 * all" from one study to the next.
 */
#include "copy/StudyCopy.h"

#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::copying {

namespace {

// A failed statement: the step and the database's reason.
struct Failure {
  // Becomes StudyCopyResult::error unchanged, so it has to make sense on its own.
  QString text;
};

// One row of a statement, columns by upper-case name.
struct Row {
  QSqlRecord r;
  // A name that the SELECT did not list gives an invalid QVariant, which reads as null. A misspelt
  // column therefore raises no error: integer() turns it into 0.
  QVariant operator[](const char* name) const { return r.value(QString::fromLatin1(name)); }
};

// Drains the statement into memory before returning, so callers can run further statements while
// they walk the rows. For ECG rows this means that all recordings of the study are held at once.
std::vector<Row> rows(db::Query& q, const char* step) {
  if (!q.exec()) throw Failure{QString::fromLatin1(step) + QStringLiteral(": ") + q.error()};
  std::vector<Row> out;
  while (q.next()) out.push_back(Row{q.record()});
  return out;
}

// Takes the first column of the first row. No row and a null value both come back as a null
// QVariant, and callers treat the two alike.
QVariant single(db::Query& q, const char* step) {
  if (!q.exec()) throw Failure{QString::fromLatin1(step) + QStringLiteral(": ") + q.error()};
  return q.next() ? q.value(0) : QVariant();
}

QVariant callProc(db::StoredProc& p, const QString& output) {
  if (!p.execute()) throw Failure{p.error()};
  return p.value(output);
}

// Integers and texts the study procedures take: a null integer arrives as 0,
// a null text as an empty text.
QVariant integer(const QVariant& v) { return v.isNull() ? QVariant(0) : QVariant(v.toInt()); }
QVariant text(const QVariant& v) { return v.isNull() ? QVariant(QString()) : QVariant(v.toString()); }

// The name of a dictionary row of the source; empty when the key is null or
// has no row.
QString sourceName(db::Connection& source, db::SqlText sql, const QVariant& key) {
  if (key.isNull()) return {};
  db::Query q(source.newQuery(sql));
  q.bind(QStringLiteral("id"), key);
  const QVariant v = single(q, "dictionary name");
  return v.isNull() ? QString() : v.toString();
}

// The target's key of a name, through its get-or-insert procedure.
int targetKey(db::Connection& target, const QString& procedure, const QString& name) {
  db::StoredProc p(target.newStoredProc(procedure));
  p.set(QStringLiteral("IN_NAME"), name);
  return callProc(p, QStringLiteral("OUT_ID")).toInt();
}

// Goes from key to name in the source, then from name to key in the target. If key 7 is "Therapy"
// in the source and the target has "Therapy" under 3, the result is 3.
int remap(db::Connection& source, db::Connection& target, db::SqlText nameSql, const char* procedure,
          const QVariant& key) {
  return targetKey(target, QString::fromLatin1(procedure), sourceName(source, nameSql, key));
}

// Stores v as two bytes, low byte first, the layout kdCodes reads back: 300 (0x012C) in word 1
// puts 0x2C at byte 2 and 0x01 at byte 3. Only the low 16 bits are kept, and b must already be
// long enough.
void setWord(QByteArray& b, int i, int v) {
  b[2 * i] = static_cast<char>(v & 0xFF);
  b[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The study's diagnosis codes with the first two, when they are keys of the
// source's own dictionary, turned into the target's keys of the same names.
QByteArray remapKd(db::Connection& source, db::Connection& target, const QByteArray& sourceKd) {
  int codes[5];
  kdCodes(sourceKd, codes);
  for (int i = 0; i < 2; ++i) {
    // Codes up to 22, including 0 for an absent one, mean the same in both databases and stay.
    // With codes 7 and 40 in front, 7 is kept and only 40 is looked up by name.
    if (codes[i] <= kBuiltInDiagnoses) continue;
    const QString name = sourceName(source, "SELECT name FROM diagn WHERE kd = :id", codes[i]);
    // This procedure is called through SELECT and gives its key as a row, so it goes through
    // single() and not through callProc().
    db::Query q(target.newQuery("SELECT out_id FROM get_diagn_id(:name)"));
    q.bind(QStringLiteral("name"), name);
    const QVariant key = single(q, "GET_DIAGN_ID");
    codes[i] = key.isNull() ? 0 : key.toInt();
  }
  // The result has all ten bytes even when the source blob was shorter, because kdCodes filled the
  // lacking codes with 0.
  QByteArray kd(10, '\0');
  for (int i = 0; i < 5; ++i) setWord(kd, i, codes[i]);
  return kd;
}

// Picks the lowest id among the rows of the two types. A study without such a row gives an empty
// array, which sameMainEcg never matches.
QByteArray mainEcg(db::Connection& c, int studyId) {
  db::Query q(c.newQuery(
      "SELECT FIRST 1 ecgdata FROM ecg WHERE study_id = :id AND \"TYPE\" IN (0, 13) ORDER BY id"));
  q.bind(QStringLiteral("id"), studyId);
  return single(q, "main ECG").toByteArray();
}

// The study's reference keys in the target.
struct Remapped {
  int otdel = 0, area = 0, doctor = 0;
  // Empty means that the consultant is left out of the statement altogether, which differs from
  // writing 0.
  std::optional<int> consultant;
  QByteArray kd;
};

// Must run inside the target's transaction, as both callers do: the get-or-insert procedures can
// add dictionary rows, and these have to vanish with the study if a later statement fails.
Remapped remapStudy(db::Connection& source, db::Connection& target, const Row& s, const StudyCopyOptions& o) {
  Remapped m;
  m.otdel = remap(source, target, "SELECT name FROM otdel WHERE id = :id", "GET_OTDEL_ID", s["OTDEL_ID"]);
  m.area = remap(source, target, "SELECT name FROM area WHERE id = :id", "GET_AREA_ID", s["AREA_ID"]);
  m.doctor = remap(source, target, "SELECT name FROM doctor WHERE id = :id", "GET_DOCTOR_ID", s["DOCTOR_ID"]);
  // With Consultant::None neither branch runs and the optional stays empty.
  if (o.consultant == Consultant::ByName) {
    m.consultant =
        remap(source, target, "SELECT name FROM consultant WHERE id = :id", "GET_CONSULTANT_ID", s["CONSULTANT_ID"]);
  } else if (o.consultant == Consultant::Fixed) {
    // A key without its row would break the study's link to the consultants
    // and refuse the whole study; such a target gets the key of the empty name.
    db::Query q(target.newQuery("SELECT COUNT(*) FROM consultant WHERE id = :id"));
    // With consultantId 5, a target that has row 5 gives 5, and one without it gives whatever key
    // GET_CONSULTANT_ID returns for the empty name.
    q.bind(QStringLiteral("id"), o.consultantId);
    m.consultant = single(q, "consultant").toInt() > 0 ? o.consultantId
                                                       : targetKey(target, QStringLiteral("GET_CONSULTANT_ID"), {});
  }
  m.kd = remapKd(source, target, s["KD"].toByteArray());
  return m;
}

// Has to list every column that insertStudy, replaceStudy, remapStudy and copyOne read from the
// study row, since one left out would be copied as null or 0 without an error.
constexpr const char* kStudyColumns =
    "SELECT id, pacient_id, anam1, anam2, inputdatetime, casehistorynum, institution, comment, kons, ads, \"ADD\", "
    "apmflag, heartpacemakertype, sincflag, ves, rost, dni, cito, otdel_id, area_id, doctor_id, consultant_id, "
    "decision, wav, medik, zakl, kd, doctorcode, doctorcode2, takt, consulting, z1, z2, z3, z4, z5, z6, z7, z8, z9, "
    "z10, cikl1, cikl2, tpr, rr, x6, dlit FROM study WHERE id = :id";

// Each name in this and the next two arrays serves as the source column, the INSSTUDY parameter
// and a bound value in replaceStudy. A new name must also be added to kStudyColumns and to the
// UPDATE text, which spells these columns out.
const char* const kIntegerColumns[] = {"KONS", "ADS", "APMFLAG", "HEARTPACEMAKERTYPE", "SINCFLAG",
                                       "VES",  "ROST", "DNI",    "CITO"};
const char* const kTextColumns[] = {"CASEHISTORYNUM", "INSTITUTION", "COMMENT"};
// These pass unchanged, so a null stays null, unlike the integer and text columns.
const char* const kBlobColumns[] = {"DECISION", "WAV", "MEDIK", "ZAKL"};
// replaceStudy builds its assignments from this array as well, so here the text and the bound
// values cannot drift apart.
const char* const kConclusionCodes[] = {"Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8", "Z9", "Z10"};

// Called only when the target's check found no such patient. Null fields go over as null, without
// the defaults that integer() and text() give a study's columns.
int insertPatient(db::Connection& target, const Row& p, const StudyCopyOptions& o) {
  db::StoredProc ins(target.newStoredProc(QStringLiteral("INSPACIENT")));
  for (const char* col : {"FAM", "NAME", "PNAME", "INSURANCE_COMPANY", "MIP_SERIA", "MIP_NUM", "MIP_ID_NUM",
                          "BIRTH_DATE", "ONLY_BIRTH_YEAR", "GENDER", "ADDRESS", "WORK_PLACE", "INSURANCE_CONTRACT"})
    ins.set(QString::fromLatin1(col), p[col]);
  // Without passCard the parameter is not set at all, even when the source has a card number.
  if (o.passCard) ins.set(QStringLiteral("CARD"), p["CARD"]);
  ins.set(QStringLiteral("KD"), QByteArray(10, '\0'));
  return callProc(ins, QStringLiteral("OUT_ID")).toInt();
}

// Parameters that depend on an option are set only when the option asks for them. The patient and
// dictionary keys must already be the target's; the row's own PACIENT_ID is not used here.
int insertStudy(db::Connection& target, const Row& s, int patient, const Remapped& m, const StudyCopyOptions& o) {
  db::StoredProc st(target.newStoredProc(QStringLiteral("INSSTUDY")));
  // The source column ADD travels as the parameter ADD1. SEND and SENDINGN go together: batch 12
  // gives 1 and 12, no batch gives 0 and 0.
  st.set(QStringLiteral("ANAM1"), integer(s["ANAM1"]))
      .set(QStringLiteral("ANAM2"), integer(s["ANAM2"]))
      .set(QStringLiteral("PACIENT_ID"), patient)
      .set(QStringLiteral("SEND"), o.targetSendingN ? 1 : 0)
      .set(QStringLiteral("SENDINGN"), o.targetSendingN.value_or(0))
      .set(QStringLiteral("INPUTDATETIME"), s["INPUTDATETIME"])
      .set(QStringLiteral("ADD1"), integer(s["ADD"]))
      .set(QStringLiteral("OTDEL_ID"), m.otdel)
      .set(QStringLiteral("AREA_ID"), m.area)
      .set(QStringLiteral("DOCTOR_ID"), m.doctor)
      .set(QStringLiteral("KD"), m.kd);
  for (const char* col : kIntegerColumns) st.set(QString::fromLatin1(col), integer(s[col]));
  for (const char* col : kTextColumns) st.set(QString::fromLatin1(col), text(s[col]));
  for (const char* col : kBlobColumns) st.set(QString::fromLatin1(col), s[col]);
  // The doctor codes belong to new studies only; replaceStudy leaves the target's values alone.
  if (o.copyDoctorCodes) {
    for (const char* col : {"DOCTORCODE", "DOCTORCODE2", "TAKT"}) st.set(QString::fromLatin1(col), integer(s[col]));
    if (!o.withoutConsulting) st.set(QStringLiteral("CONSULTING"), integer(s["CONSULTING"]));
  }
  if (o.copyConclusionCodes)
    for (const char* col : kConclusionCodes) st.set(QString::fromLatin1(col), integer(s[col]));
  if (m.consultant) st.set(QStringLiteral("CONSULTANT_ID"), *m.consultant);
  // IDFROM keeps the source's own study id, which would otherwise be lost when the target gives
  // the study another number. The origin is cut to 100 characters.
  if (o.cityArchiveValues) {
    st.set(QStringLiteral("WHEREDATE"), o.now())
        .set(QStringLiteral("FROMIP"), o.origin.left(100))
        .set(QStringLiteral("IDFROM"), s["ID"])
        .set(QStringLiteral("CONS"), 0)
        .set(QStringLiteral("CIKL1"), integer(s["CIKL1"]))
        .set(QStringLiteral("CIKL2"), integer(s["CIKL2"]));
    for (const char* col : {"TPR", "RR", "X6"}) st.set(QString::fromLatin1(col), s[col]);
  }
  return callProc(st, QStringLiteral("OUT_ID")).toInt();
}

// The new study takes the source's number when the target has it free; the
// study numbers' generator is raised to it, never lowered.
int keepNumber(db::Connection& target, int newId, int sourceId) {
  if (newId == sourceId) return newId;
  db::Query taken(target.newQuery("SELECT COUNT(*) FROM study WHERE id = :id"));
  taken.bind(QStringLiteral("id"), sourceId);
  if (single(taken, "study number").toInt() > 0) return newId;
  db::Query move(target.newQuery("UPDATE study SET id = :to WHERE id = :from"));
  move.bind(QStringLiteral("to"), sourceId).bind(QStringLiteral("from"), newId);
  if (!move.exec()) throw Failure{QStringLiteral("study number: ") + move.error()};
  // A step of 0 reads the generator without advancing it.
  db::Query gen(target.newQuery("SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE"));
  const qint64 current = single(gen, "GEN_STUDY_ID").toLongLong();
  if (current < sourceId) {
    // Without this step, later numbers drawn from the generator could run into the kept one.
    // Firebird generators stand outside transactions, so a study undone afterwards leaves the
    // generator raised; that costs only a gap in the numbers.
    db::Query raise(target.newQuery("SELECT GEN_ID(GEN_STUDY_ID, CAST(:step AS BIGINT)) FROM RDB$DATABASE"));
    raise.bind(QStringLiteral("step"), static_cast<qint64>(sourceId) - current);
    single(raise, "GEN_STUDY_ID");
  }
  return sourceId;
}

// Writes under targetStudy, so it has to follow keepNumber; rows inserted earlier would point at
// the number the study had before the move.
void copyEcgRows(db::Connection& source, db::Connection& target, int sourceStudy, int targetStudy,
                 const StudyCopyOptions& o) {
  // The order matters beyond tidiness: mainEcg takes the lowest id, so inserting in source order
  // keeps the same recording first as long as the target numbers its rows upwards.
  db::Query eq(source.newQuery(
      "SELECT id, \"TYPE\", inputdatetime, leads_count, strok, vislead, leads, lenghtsec, frequency, "
      "electrodescontrol, neb, comment, ecgdata, qrscount, qrsdata FROM ecg WHERE study_id = :id ORDER BY id"));
  eq.bind(QStringLiteral("id"), sourceStudy);
  for (const Row& e : rows(eq, "ECG rows")) {
    db::StoredProc ie(target.newStoredProc(QStringLiteral("INSECG")));
    ie.set(QStringLiteral("STUDY_ID"), targetStudy).set(QStringLiteral("TYPE1"), e["TYPE"]);
    for (const char* col : {"INPUTDATETIME", "LEADS_COUNT", "STROK", "LEADS", "LENGHTSEC", "FREQUENCY",
                            "ELECTRODESCONTROL", "NEB", "COMMENT", "ECGDATA", "QRSCOUNT", "QRSDATA"})
      ie.set(QString::fromLatin1(col), e[col]);
    if (o.copyVisLead && !e["VISLEAD"].isNull()) ie.set(QStringLiteral("VISLEAD"), e["VISLEAD"]);
    // The attached files are tied to the ECG row by its key, so the row must be inserted first and
    // its new key used in place of the source's.
    const int newEcg = callProc(ie, QStringLiteral("OUT_ID")).toInt();
    db::Query fq(source.newQuery("SELECT filename, filedata, filesize FROM tmpfiles WHERE id_ecg = :id ORDER BY id"));
    fq.bind(QStringLiteral("id"), e["ID"]);
    for (const Row& f : rows(fq, "attached files")) {
      db::Query fi(target.newQuery(
          "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:id_ecg, :filename, :filedata, "
          ":filesize)"));
      fi.bind(QStringLiteral("id_ecg"), newEcg)
          .bind(QStringLiteral("filename"), f["FILENAME"])
          .bind(QStringLiteral("filedata"), f["FILEDATA"])
          .bind(QStringLiteral("filesize"), f["FILESIZE"]);
      if (!fi.exec()) throw Failure{QStringLiteral("attached files: ") + fi.error()};
    }
  }
}

// Overwrites the row in place, keeping its number. The target's ECG rows, attached files, doctor
// codes and sending mark are not touched.
void replaceStudy(db::Connection& target, int targetStudy, const Row& s, int patient, const Remapped& m,
                  const StudyCopyOptions& o) {
  // These two flags steer both the statement's text and its bound values, so that each placeholder
  // gets a value and no value lacks a placeholder.
  const bool codes = o.copyConclusionCodes && !o.conclusionCodesOnInsertOnly;
  // A consultant found by name is written only on insert; on replacement the target keeps the one
  // it has.
  const bool consultant = o.consultant == Consultant::Fixed && m.consultant;
  QString sql = QStringLiteral(
      "UPDATE study SET pacient_id = :pacient_id, inputdatetime = :inputdatetime, casehistorynum = :casehistorynum, "
      "kons = :kons, ads = :ads, \"ADD\" = :add1, apmflag = :apmflag, heartpacemakertype = :heartpacemakertype, "
      "sincflag = :sincflag, otdel_id = :otdel_id, area_id = :area_id, doctor_id = :doctor_id, ves = :ves, "
      "rost = :rost, dni = :dni, comment = :comment, cito = :cito, decision = :decision, medik = :medik, kd = :kd, "
      "zakl = :zakl, institution = :institution, wav = :wav");
  // Each pass adds a piece such as ", z1 = :z1"; arg() fills both places with the same name.
  if (codes)
    for (const char* col : kConclusionCodes)
      sql += QStringLiteral(", %1 = :%1").arg(QString::fromLatin1(col).toLower());
  if (consultant) sql += QStringLiteral(", consultant_id = :consultant_id");
  sql += QStringLiteral(" WHERE id = :id");
  // The text is made of fixed column names only; every value is a parameter.
  db::Query u(target.newQuery(db::SqlText::trusted(sql)));
  u.bind(QStringLiteral("pacient_id"), patient)
      .bind(QStringLiteral("inputdatetime"), s["INPUTDATETIME"])
      .bind(QStringLiteral("add1"), integer(s["ADD"]))
      .bind(QStringLiteral("otdel_id"), m.otdel)
      .bind(QStringLiteral("area_id"), m.area)
      .bind(QStringLiteral("doctor_id"), m.doctor)
      .bind(QStringLiteral("kd"), m.kd)
      .bind(QStringLiteral("id"), targetStudy);
  for (const char* col : kIntegerColumns) u.bind(QString::fromLatin1(col), integer(s[col]));
  for (const char* col : kTextColumns) u.bind(QString::fromLatin1(col), text(s[col]));
  for (const char* col : kBlobColumns) u.bind(QString::fromLatin1(col), s[col]);
  if (codes)
    for (const char* col : kConclusionCodes) u.bind(QString::fromLatin1(col), integer(s[col]));
  if (consultant) u.bind(QStringLiteral("consultant_id"), *m.consultant);
  if (!u.exec()) throw Failure{QStringLiteral("replacement: ") + u.error()};
}

// What the run does with a study the target holds.
ConflictAnswer settle(StudyCopyRun& run, const StudyCopyOptions& o, const ConflictTexts& texts) {
  if (run.held == HeldAnswer::ReplaceAll) return ConflictAnswer::Replace;
  if (run.held == HeldAnswer::SkipAll) return ConflictAnswer::Skip;
  if (o.duplicates == Duplicates::Replace) return ConflictAnswer::Replace;
  if (o.duplicates == Duplicates::Skip || !run.resolver) return ConflictAnswer::Skip;
  const ConflictAnswer a = run.resolver->resolve(texts);
  if (a == ConflictAnswer::ReplaceAll) run.held = HeldAnswer::ReplaceAll;
  if (a == ConflictAnswer::SkipAll) run.held = HeldAnswer::SkipAll;
  // On the study where it was given, an "all" answer is returned as it is, so the caller has to
  // accept ReplaceAll and SkipAll beside the plain forms.
  return a;
}

// Runs `write` in one transaction of the target.
template <class F>
void inOneTransaction(db::Connection& target, F&& write) {
  // A Failure thrown by `write` leaves before commit() is reached. A refused commit throws too, so
  // callers set the final outcome only after this returns.
  db::Transaction t(target.newTransaction());
  if (!t.isActive()) throw Failure{QStringLiteral("target transaction: ") + t.error()};
  write();
  if (!t.commit()) throw Failure{QStringLiteral("target commit: ") + t.error()};
}

// Works in the order read, check, match, settle, write. Each early return comes before the
// transaction is opened, so a long recording, a refused patient, a skip or an abort writes no
// study.
StudyCopyResult copyOne(db::Connection& source, db::Connection& target, int studyId, const StudyCopyOptions& o,
                        StudyCopyRun& run) {
  StudyCopyResult r;
  db::Query sq(source.newQuery(db::SqlText::trusted(QString::fromLatin1(kStudyColumns))));
  sq.bind(QStringLiteral("id"), studyId);
  const std::vector<Row> studies = rows(sq, "study");
  if (studies.empty()) throw Failure{QStringLiteral("no study %1").arg(studyId)};
  // A reference into `studies`, which must outlive the write lambdas below that capture it.
  const Row& s = studies.front();
  if (s["DLIT"].toInt() == 1) {
    r.outcome = CopyOutcome::LongRecording;
    return r;
  }
  db::Query pq(source.newQuery(
      "SELECT fam, name, pname, insurance_company, mip_seria, mip_num, mip_id_num, birth_date, only_birth_year, "
      "gender, address, work_place, insurance_contract, card FROM pacient WHERE id = :id"));
  pq.bind(QStringLiteral("id"), s["PACIENT_ID"]);
  const std::vector<Row> patients = rows(pq, "patient");
  if (patients.empty()) throw Failure{QStringLiteral("study %1 has no patient").arg(studyId)};
  const Row& p = patients.front();

  db::StoredProc check(target.newStoredProc(QStringLiteral("CHECK_PACIENT_EXISTS")));
  check.set(QStringLiteral("IN_FAM"), p["FAM"])
      .set(QStringLiteral("IN_NAME"), p["NAME"])
      .set(QStringLiteral("IN_PNAME"), p["PNAME"])
      .set(QStringLiteral("IN_BIRTH_DATE"), p["BIRTH_DATE"].isNull() ? QVariant() : QVariant(p["BIRTH_DATE"].toDate()))
      .set(QStringLiteral("IN_GENDER"), p["GENDER"]);
  // The sign decides the path: negative refuses the copy, 0 means the patient is not there and
  // will be inserted, and a positive value is the patient's key in the target.
  const int patient = callProc(check, QStringLiteral("OUT_PACIENT_ID")).toInt();
  if (patient < 0) {
    r.outcome = CopyOutcome::PatientRefused;
    return r;
  }

  ConflictTexts texts;
  texts.patient = QStringList{text(p["FAM"]).toString(), text(p["NAME"]).toString(), text(p["PNAME"]).toString()}
                      .join(QLatin1Char(' '));
  texts.date = programDateTime(s["INPUTDATETIME"].toDateTime());
  const QDate birth = p["BIRTH_DATE"].toDate();
  // A missing birth date leaves the year empty instead of showing 0.
  texts.birthYear = birth.isValid() ? QString::number(birth.year()) : QString();

  int match = 0;
  // A patient the target does not know cannot have studies there, so the search is skipped and
  // `match` stays 0, which leads to the insert.
  if (patient > 0) {
    db::Query cq(target.newQuery("SELECT id FROM study WHERE pacient_id = :pid AND inputdatetime = :t ORDER BY id"));
    cq.bind(QStringLiteral("pid"), patient).bind(QStringLiteral("t"), s["INPUTDATETIME"]);
    const std::vector<Row> candidates = rows(cq, "candidate studies");
    if (!candidates.empty()) {
      // Read only once there is a candidate, and once for all of them, because the recordings are
      // large.
      const QByteArray sourceMain = mainEcg(source, studyId);
      for (const Row& c : candidates) {
        if (sameMainEcg(sourceMain, mainEcg(target, c["ID"].toInt()))) {
          // Candidates come by rising id, so when several match, the oldest number is the one
          // replaced or reported.
          match = c["ID"].toInt();
          break;
        }
      }
    }
  }
  r.targetPatientId = patient;

  if (match > 0) {
    r.duplicate = true;
    const ConflictAnswer a = settle(run, o, texts);
    if (a == ConflictAnswer::Abort) {
      r.outcome = CopyOutcome::Aborted;
      return r;
    }
    // Abort has already returned, so what stops here is Skip and SkipAll.
    if (a != ConflictAnswer::Replace && a != ConflictAnswer::ReplaceAll) {
      r.outcome = CopyOutcome::Skipped;
      return r;
    }
    // remapStudy is evaluated inside the lambda so that dictionary rows it adds share the
    // replacement's transaction.
    inOneTransaction(target, [&] { replaceStudy(target, match, s, patient, remapStudy(source, target, s, o), o); });
    r.outcome = CopyOutcome::Replaced;
    r.targetStudyId = match;
    return r;
  }

  inOneTransaction(target, [&] {
    int targetPatient = patient;
    if (targetPatient == 0) targetPatient = insertPatient(target, p, o);
    const Remapped m = remapStudy(source, target, s, o);
    int newStudy = insertStudy(target, s, targetPatient, m, o);
    // The number is settled before the ECG rows and the hook use it.
    if (o.keepNumbers) newStudy = keepNumber(target, newStudy, studyId);
    copyEcgRows(source, target, studyId, newStudy, o);
    if (o.onInserted) {
      InsertedStudy inserted;
      inserted.studyId = newStudy;
      inserted.patientId = targetPatient;
      inserted.areaId = m.area;
      inserted.doctorId = m.doctor;
      inserted.inputDateTime = s["INPUTDATETIME"].toDateTime();
      inserted.birthDate = p["BIRTH_DATE"].toDate();
      inserted.gender = p["GENDER"].toInt();
      inserted.institution = text(s["INSTITUTION"]).toString();
      inserted.zakl = s["ZAKL"].toByteArray();
      QString why;
      // Throwing here skips the commit, so a refusal by the hook undoes the patient, the study and
      // its ECG rows together.
      if (!o.onInserted(target, inserted, &why)) throw Failure{why};
    }
    // If the commit then fails, these values do not reach the caller: CopyStudyToDatabase starts a
    // fresh result.
    r.targetPatientId = targetPatient;
    r.targetStudyId = newStudy;
  });
  r.newPatient = patient == 0;
  r.outcome = CopyOutcome::Inserted;
  return r;
}

}  // namespace

bool CopyStudyToDatabase(db::Connection& source, db::Connection& target, int studyId,
                         const StudyCopyOptions& options, StudyCopyRun& run, StudyCopyResult* result) {
  StudyCopyResult r;
  try {
    r = copyOne(source, target, studyId, options, run);
  } catch (const Failure& f) {
    // Drops whatever copyOne's caller might have kept, so that a failed study reports no target
    // keys.
    r = StudyCopyResult{};
    r.outcome = CopyOutcome::Failed;
    r.error = f.text;
  }
  // Comes after the catch, so it runs for failures as well, and before the result is handed over.
  if (run.afterStudy) run.afterStudy();
  if (result) *result = r;
  return r.outcome != CopyOutcome::Aborted && r.outcome != CopyOutcome::Failed;
}

QString programDateTime(const QDateTime& t) {
  // The format has no AM/PM mark, so hours run from 00 to 23; an invalid time gives an empty text.
  return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

bool sameMainEcg(const QByteArray& a, const QByteArray& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  // With a limit of 28130, sizes 20000 and 30000 differ at once, while 30000 and 40000 go on to be
  // compared over their first 28130 bytes.
  if ((a.size() < kDuplicateCompareBytes || b.size() < kDuplicateCompareBytes) && a.size() != b.size())
    return false;
  const qsizetype n = std::min<qsizetype>(std::min(a.size(), b.size()), kDuplicateCompareBytes);
  return a.first(n) == b.first(n);
}

void kdCodes(const QByteArray& kd, int codes[5]) {
  for (int i = 0; i < 5; ++i) {
    // The cast to an unsigned byte matters where char is signed: 0xC8 must count as 200, not -56.
    // Bytes 0x2C and 0x01 give 44 + 256 = 300, and a blob of three bytes still gives its second
    // code from the low byte alone.
    const int lo = 2 * i < kd.size() ? static_cast<std::uint8_t>(kd[2 * i]) : 0;
    const int hi = 2 * i + 1 < kd.size() ? static_cast<std::uint8_t>(kd[2 * i + 1]) : 0;
    codes[i] = lo | (hi << 8);
  }
}

}  // namespace talvesk::copying
