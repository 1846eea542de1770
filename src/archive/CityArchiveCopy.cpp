#include "archive/CityArchiveCopy.h"

#include <QByteArray>
#include <QSqlField>

#include <algorithm>
#include <vector>

#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

constexpr int kBuiltInDiagnoses = 22;

bool failWith(QString* error, const QString& step, const QString& reason) {
  if (error) *error = step + QStringLiteral(": ") + reason;
  return false;
}

// Every row of a statement, columns by upper-case name.
struct Row {
  QSqlRecord r;
  QVariant operator[](const char* name) const { return r.value(QString::fromLatin1(name)); }
};

bool readRows(db::Query& q, std::vector<Row>* rows, QString* error, const QString& step) {
  if (!q.exec()) return failWith(error, step, q.error());
  while (q.next()) rows->push_back(Row{q.record()});
  return true;
}

// The key a get-or-insert procedure gives a name (never null: F2).
bool keyOfName(db::Connection& c, const QString& procedure, const QVariant& name, int* key, QString* error) {
  db::StoredProc p(c.newStoredProc(procedure));
  p.set(QStringLiteral("IN_NAME"), name.isNull() ? QString() : name.toString());
  if (!p.execute()) return failWith(error, procedure, p.error());
  *key = p.value(QStringLiteral("OUT_ID")).toInt();
  return true;
}

// The name of a reference row of the work database; an empty text when the
// key is null or has no row.
bool nameOf(db::Connection& c, db::SqlText sql, const QVariant& key, QString* name, QString* error) {
  name->clear();
  if (key.isNull()) return true;
  db::Query q(c.newQuery(sql));
  q.bind(QStringLiteral("id"), key);
  if (!q.exec()) return failWith(error, QStringLiteral("reference name"), q.error());
  if (q.next()) *name = q.value(0).toString();
  return true;
}

int word(const QByteArray& b, int i) {
  if (b.size() < 2 * i + 2) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[2 * i]) |
                                   (static_cast<std::uint8_t>(b[2 * i + 1]) << 8));
}

void setWord(QByteArray& b, int i, int v) {
  b[2 * i] = static_cast<char>(v & 0xFF);
  b[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The study's code blob with the two referral diagnoses turned into the
// archive's keys for the same names; built-in codes and the other words stay.
bool translateKd(db::Connection& work, db::Connection& archive, QByteArray kd, QByteArray* out, QString* error) {
  if (kd.size() < 4) {
    *out = kd;
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    const int code = word(kd, i);
    if (code <= kBuiltInDiagnoses) continue;
    QString name;
    if (!nameOf(work, "SELECT name FROM diagn WHERE kd = :id", code, &name, error)) return false;
    int key = 0;
    // A code the work database cannot name means nothing in the archive.
    if (!name.isEmpty() && !keyOfName(archive, QStringLiteral("GET_DIAGN_ID"), name, &key, error)) return false;
    setWord(kd, i, key);
  }
  *out = kd;
  return true;
}

bool mainEcgData(db::Connection& c, int studyId, QByteArray* data, QString* error) {
  db::Query q(c.newQuery(
      "SELECT FIRST 1 ecgdata FROM ecg WHERE study_id = :id AND \"TYPE\" IN (0, 13) ORDER BY id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) return failWith(error, QStringLiteral("main ECG"), q.error());
  data->clear();
  if (q.next()) *data = q.value(0).toByteArray();
  return true;
}

// The duplicate test: same length and the same bytes over the compared part.
// (A shorter recording is compared whole; lengths that differ never match.)
bool sameMainEcg(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  const qsizetype n = std::min<qsizetype>(a.size(), kDuplicateCompareBytes);
  return a.first(n) == b.first(n);
}

// The archive's keys for the names the source study refers to.
struct StudyKeys {
  int otdel = 0, area = 0, doctor = 0;
  QVariant kd;
};
bool archiveKeys(db::Connection& work, db::Connection& archive, const Row& s, StudyKeys* keys, QString* error) {
  QString otdel, area, doctor;
  if (!nameOf(work, "SELECT name FROM otdel WHERE id = :id", s["OTDEL_ID"], &otdel, error) ||
      !nameOf(work, "SELECT name FROM area WHERE id = :id", s["AREA_ID"], &area, error) ||
      !nameOf(work, "SELECT name FROM doctor WHERE id = :id", s["DOCTOR_ID"], &doctor, error))
    return false;
  if (!keyOfName(archive, QStringLiteral("GET_OTDEL_ID"), otdel, &keys->otdel, error) ||
      !keyOfName(archive, QStringLiteral("GET_AREA_ID"), area, &keys->area, error) ||
      !keyOfName(archive, QStringLiteral("GET_DOCTOR_ID"), doctor, &keys->doctor, error))
    return false;
  QByteArray kd;
  if (!translateKd(work, archive, s["KD"].toByteArray(), &kd, error)) return false;
  keys->kd = s["KD"].isNull() ? QVariant() : QVariant(kd);
  return true;
}

}  // namespace

bool CopyStudyToCityArchive(db::Connection& work, db::Connection& archive, int studyId,
                            const CityCopySettings& settings, CityCopyResult* result, QString* error) {
  CityCopyResult r;
  // 1. The source study and its patient.
  std::vector<Row> studies;
  db::Query sq(work.newQuery(
      "SELECT id, pacient_id, anam1, anam2, inputdatetime, casehistorynum, kons, ads, \"ADD\", apmflag, "
      "heartpacemakertype, sincflag, ves, rost, dni, institution, comment, cito, cikl1, cikl2, decision, tpr, "
      "rr, x6, wav, medik, zakl, kd, otdel_id, area_id, doctor_id FROM study WHERE id = :id"));
  sq.bind(QStringLiteral("id"), studyId);
  if (!readRows(sq, &studies, error, QStringLiteral("study"))) return false;
  if (studies.empty()) return failWith(error, QStringLiteral("study"), QStringLiteral("no study %1").arg(studyId));
  const Row& s = studies.front();
  std::vector<Row> patients;
  db::Query pq(work.newQuery(
      "SELECT fam, name, pname, insurance_company, mip_seria, mip_num, mip_id_num, birth_date, only_birth_year, "
      "gender, address, work_place, insurance_contract, card FROM pacient WHERE id = :id"));
  pq.bind(QStringLiteral("id"), s["PACIENT_ID"]);
  if (!readRows(pq, &patients, error, QStringLiteral("patient"))) return false;
  if (patients.empty())
    return failWith(error, QStringLiteral("patient"), QStringLiteral("study %1 has no patient").arg(studyId));
  const Row& p = patients.front();

  QByteArray sourceMain;
  if (!mainEcgData(work, studyId, &sourceMain, error)) return false;

  {
    db::Transaction t(archive.newTransaction());
    if (!t.isActive()) return failWith(error, QStringLiteral("archive transaction"), t.error());

    // 2. The patient in the archive.
    db::StoredProc check(archive.newStoredProc(QStringLiteral("CHECK_PACIENT_EXISTS")));
    check.set(QStringLiteral("IN_FAM"), p["FAM"])
        .set(QStringLiteral("IN_NAME"), p["NAME"])
        .set(QStringLiteral("IN_PNAME"), p["PNAME"])
        .set(QStringLiteral("IN_GENDER"), p["GENDER"])
        .set(QStringLiteral("IN_BIRTH_DATE"), p["BIRTH_DATE"]);
    if (!check.execute()) return failWith(error, QStringLiteral("CHECK_PACIENT_EXISTS"), check.error());
    int patient = check.value(QStringLiteral("OUT_PACIENT_ID")).toInt();

    // 3. A study of that patient at the same time with the same main ECG.
    if (patient > 0) {
      std::vector<Row> same;
      db::Query dq(archive.newQuery("SELECT id FROM study WHERE pacient_id = :pid AND inputdatetime = :t ORDER BY id"));
      dq.bind(QStringLiteral("pid"), patient).bind(QStringLiteral("t"), s["INPUTDATETIME"]);
      if (!readRows(dq, &same, error, QStringLiteral("duplicate test"))) return false;
      for (const Row& d : same) {
        QByteArray archiveMain;
        if (!mainEcgData(archive, d["ID"].toInt(), &archiveMain, error)) return false;
        if (sameMainEcg(sourceMain, archiveMain)) {
          r.duplicate = true;
          r.archivePatientId = patient;
          r.archiveStudyId = d["ID"].toInt();
          break;
        }
      }
    } else {
      // 4. A new archive patient.
      db::StoredProc ins(archive.newStoredProc(QStringLiteral("INSPACIENT")));
      for (const char* col : {"FAM", "NAME", "PNAME", "INSURANCE_COMPANY", "MIP_SERIA", "MIP_NUM", "MIP_ID_NUM",
                              "BIRTH_DATE", "ONLY_BIRTH_YEAR", "GENDER", "ADDRESS", "WORK_PLACE",
                              "INSURANCE_CONTRACT", "CARD"})
        ins.set(QString::fromLatin1(col), p[col]);
      ins.set(QStringLiteral("KD"), QByteArray(10, '\0'));
      if (!ins.execute()) return failWith(error, QStringLiteral("INSPACIENT"), ins.error());
      patient = ins.value(QStringLiteral("OUT_ID")).toInt();
    }
    r.archivePatientId = patient;

    if (r.duplicate) {
      const DuplicateAnswer answer = settings.onDuplicate ? settings.onDuplicate() : DuplicateAnswer::Skip;
      if (answer == DuplicateAnswer::Abort) {
        r.aborted = true;
        if (result) *result = r;
        return true;  // the transaction rolls back unwritten
      }
      if (answer == DuplicateAnswer::Replace) {
        StudyKeys keys;
        if (!archiveKeys(work, archive, s, &keys, error)) return false;
        db::Query up(archive.newQuery(
            "UPDATE study SET anam1 = :anam1, anam2 = :anam2, pacient_id = :pid, inputdatetime = :t, "
            "casehistorynum = :chn, kons = :kons, ads = :ads, \"ADD\" = :add1, apmflag = :apm, "
            "heartpacemakertype = :hpm, sincflag = :sinc, otdel_id = :otdel, area_id = :area, doctor_id = :doctor, "
            "ves = :ves, rost = :rost, dni = :dni, institution = :inst, comment = :comment, cito = :cito, "
            "decision = :decision, wav = :wav, medik = :medik, kd = :kd, zakl = :zakl WHERE id = :id"));
        up.bind(QStringLiteral("anam1"), s["ANAM1"])
            .bind(QStringLiteral("anam2"), s["ANAM2"])
            .bind(QStringLiteral("pid"), patient)
            .bind(QStringLiteral("t"), s["INPUTDATETIME"])
            .bind(QStringLiteral("chn"), s["CASEHISTORYNUM"])
            .bind(QStringLiteral("kons"), s["KONS"])
            .bind(QStringLiteral("ads"), s["ADS"])
            .bind(QStringLiteral("add1"), s["ADD"])
            .bind(QStringLiteral("apm"), s["APMFLAG"])
            .bind(QStringLiteral("hpm"), s["HEARTPACEMAKERTYPE"])
            .bind(QStringLiteral("sinc"), s["SINCFLAG"])
            .bind(QStringLiteral("otdel"), keys.otdel)
            .bind(QStringLiteral("area"), keys.area)
            .bind(QStringLiteral("doctor"), keys.doctor)
            .bind(QStringLiteral("ves"), s["VES"])
            .bind(QStringLiteral("rost"), s["ROST"])
            .bind(QStringLiteral("dni"), s["DNI"])
            .bind(QStringLiteral("inst"), s["INSTITUTION"])
            .bind(QStringLiteral("comment"), s["COMMENT"])
            .bind(QStringLiteral("cito"), s["CITO"])
            .bind(QStringLiteral("decision"), s["DECISION"])
            .bind(QStringLiteral("wav"), s["WAV"])
            .bind(QStringLiteral("medik"), s["MEDIK"])
            .bind(QStringLiteral("kd"), keys.kd)
            .bind(QStringLiteral("zakl"), s["ZAKL"])
            .bind(QStringLiteral("id"), r.archiveStudyId);
        if (!up.exec()) return failWith(error, QStringLiteral("replace duplicate"), up.error());
        r.replaced = true;
        r.archiveStudyId = 0;  // nothing inserted
      } else {
        r.archiveStudyId = 0;
      }
    } else {
      // 5. The study row with the archive's keys for its names.
      StudyKeys keys;
      if (!archiveKeys(work, archive, s, &keys, error)) return false;
      const int otdelKey = keys.otdel, areaKey = keys.area, doctorKey = keys.doctor;

      db::StoredProc st(archive.newStoredProc(QStringLiteral("INSSTUDY")));
      for (const char* col : {"ANAM1", "ANAM2", "INPUTDATETIME", "CASEHISTORYNUM", "KONS", "ADS", "APMFLAG",
                              "HEARTPACEMAKERTYPE", "SINCFLAG", "VES", "ROST", "DNI", "INSTITUTION", "COMMENT",
                              "CITO", "CIKL1", "CIKL2", "DECISION", "TPR", "RR", "X6", "WAV", "MEDIK", "ZAKL"})
        st.set(QString::fromLatin1(col), s[col]);
      st.set(QStringLiteral("ADD1"), s["ADD"])
          .set(QStringLiteral("KD"), keys.kd)
          .set(QStringLiteral("OTDEL_ID"), otdelKey)
          .set(QStringLiteral("AREA_ID"), areaKey)
          .set(QStringLiteral("DOCTOR_ID"), doctorKey)
          .set(QStringLiteral("PACIENT_ID"), patient)
          .set(QStringLiteral("SEND"), 0)
          .set(QStringLiteral("SENDINGN"), 0)
          .set(QStringLiteral("CONS"), 0)
          .set(QStringLiteral("WHEREDATE"), settings.now())
          .set(QStringLiteral("FROMIP"), settings.workstationId.left(100))
          .set(QStringLiteral("IDFROM"), studyId);
      if (!st.execute()) return failWith(error, QStringLiteral("INSSTUDY"), st.error());
      r.archiveStudyId = st.value(QStringLiteral("OUT_ID")).toInt();

      // The archive's consultant 1, or the key of the empty name where the
      // archive has no consultant 1 (a key without its row breaks the study's
      // foreign key and would stop the copy).
      db::Query c1(archive.newQuery("SELECT COUNT(*) FROM consultant WHERE id = 1"));
      if (!c1.exec() || !c1.next()) return failWith(error, QStringLiteral("consultant"), c1.error());
      int consultant = 1;
      if (c1.value(0).toInt() == 0 && !keyOfName(archive, QStringLiteral("GET_CONSULTANT_ID"), QString(), &consultant, error))
        return false;
      db::Query cu(archive.newQuery("UPDATE study SET consultant_id = :c WHERE id = :id"));
      cu.bind(QStringLiteral("c"), consultant).bind(QStringLiteral("id"), r.archiveStudyId);
      if (!cu.exec()) return failWith(error, QStringLiteral("consultant"), cu.error());

      // 6. The ECG rows and their files.
      std::vector<Row> ecgs;
      db::Query eq(work.newQuery(
          "SELECT id, \"TYPE\", inputdatetime, leads_count, strok, vislead, leads, lenghtsec, frequency, "
          "electrodescontrol, neb, comment, ecgdata, qrscount, qrsdata FROM ecg WHERE study_id = :id ORDER BY id"));
      eq.bind(QStringLiteral("id"), studyId);
      if (!readRows(eq, &ecgs, error, QStringLiteral("ECG rows"))) return false;
      for (const Row& e : ecgs) {
        db::StoredProc ie(archive.newStoredProc(QStringLiteral("INSECG")));
        ie.set(QStringLiteral("STUDY_ID"), r.archiveStudyId).set(QStringLiteral("TYPE1"), e["TYPE"]);
        for (const char* col : {"INPUTDATETIME", "LEADS_COUNT", "STROK", "LEADS", "LENGHTSEC", "FREQUENCY",
                                "ELECTRODESCONTROL", "NEB", "COMMENT", "ECGDATA", "QRSCOUNT", "QRSDATA"})
          ie.set(QString::fromLatin1(col), e[col]);
        if (!e["VISLEAD"].isNull()) ie.set(QStringLiteral("VISLEAD"), e["VISLEAD"]);
        if (!ie.execute()) return failWith(error, QStringLiteral("INSECG"), ie.error());
        const int newEcg = ie.value(QStringLiteral("OUT_ID")).toInt();
        std::vector<Row> files;
        db::Query fq(work.newQuery("SELECT filename, filedata, filesize FROM tmpfiles WHERE id_ecg = :id ORDER BY id"));
        fq.bind(QStringLiteral("id"), e["ID"]);
        if (!readRows(fq, &files, error, QStringLiteral("files"))) return false;
        for (const Row& f : files) {
          db::Query fi(archive.newQuery(
              "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, :n, :d, :s)"));
          fi.bind(QStringLiteral("e"), newEcg)
              .bind(QStringLiteral("n"), f["FILENAME"])
              .bind(QStringLiteral("d"), f["FILEDATA"])
              .bind(QStringLiteral("s"), f["FILESIZE"]);
          if (!fi.exec()) return failWith(error, QStringLiteral("files"), fi.error());
        }
      }
    }
    if (!t.commit()) return failWith(error, QStringLiteral("archive commit"), t.error());
  }

  // 7. The source study is marked as sent (also after a skipped or replaced duplicate).
  db::Query g(work.newQuery("SELECT GEN_ID(GEN_SENDING, 0) FROM RDB$DATABASE"));
  if (!g.exec() || !g.next()) return failWith(error, QStringLiteral("GEN_SENDING"), g.error());
  r.sendingN = std::max(1, g.value(0).toInt());
  db::Query mark(work.newQuery("UPDATE study SET send = 1, sendingn = :n, senddate = :d WHERE id = :id"));
  mark.bind(QStringLiteral("n"), r.sendingN).bind(QStringLiteral("d"), settings.now()).bind(QStringLiteral("id"), studyId);
  if (!mark.exec()) return failWith(error, QStringLiteral("mark sent"), mark.error());
  if (result) *result = r;
  return true;
}

CityArchiveAction chooseCityArchiveAction(const CityArchiveLink& link) {
  if (link.viewServer || !link.connected) return CityArchiveAction::MarkPending;
  if (link.answers && link.answers()) return CityArchiveAction::Copy;
  const QString address = link.rereadAddress ? link.rereadAddress() : QString();
  if (address.isEmpty()) return CityArchiveAction::Nothing;
  if (link.reconnect && link.reconnect(address)) return CityArchiveAction::Copy;
  return CityArchiveAction::MarkPending;
}

bool markCityArchivePending(IniFile& ecgIni) { return ecgIni.writeInteger("options", "ecgsend", 1); }

}  // namespace talvesk::archive
