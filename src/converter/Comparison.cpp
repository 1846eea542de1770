/*
 * Walks the source's studies by id, pairs those that carry a server number with the server's study
 * of that id, and reports where the patient data differ. compareStudies touches no database: from
 * two rows it decides the report line and the repair flags. compareWithServer does the file and
 * database work and carries out what the flags ask for, with serverPatientFor finding or making
 * the patient a moved study is attached to. Without withRepair no flag is set, and the server's
 * data are only read.
 */
#include "converter/Comparison.h"

#include <QCoreApplication>

#include <filesystem>
#include <fstream>

#include "converter/FolderDatabase.h"
#include "core/CodePage.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace {

const QString kNoDatabase = QStringLiteral("База данных в указанном каталоге не существует");

// An invalid date gives an empty text, so a missing date appears in the report line as a gap.
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
QString timeText(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy h:mm:ss")) : QString(); }

// The server's text begins with the source's, which is not empty.
bool prefixOf(const QString& source, const QString& server) {
  // startsWith accepts an empty prefix, so without the first test an empty source name would agree
  // with whatever the server holds. "Ив" against "Иван" is true, "Иван" against "Ив" false.
  return !source.isEmpty() && server.startsWith(source);
}

// 1 January stands for a birth date of which just the year is known: 01.01.1950 is year-only,
// 02.01.1950 a full date.
bool onlyYear(const QDate& d) { return d.isValid() && d.month() == 1 && d.day() == 1; }

// Reads the query's current row, so next() must have returned true before. Columns are fetched by
// name, which lets the source and server queries differ in their further columns.
ComparedStudy comparedRow(const db::Query& q) {
  ComparedStudy s;
  s.fam = q.value(QStringLiteral("fam")).toString();
  s.name = q.value(QStringLiteral("name")).toString();
  s.pname = q.value(QStringLiteral("pname")).toString();
  s.card = q.value(QStringLiteral("card")).toString();
  s.gender = q.value(QStringLiteral("gender")).toInt();
  s.birth = q.value(QStringLiteral("birth_date")).toDate();
  s.time = q.value(QStringLiteral("inputdatetime")).toDateTime();
  return s;
}

// The server's patient of the source's name, sex and birth date, made when
// the server has none; 0 with `error` on a failure.
int serverPatientFor(db::Connection& server, const ComparedStudy& s, const QVariant& zone, QString* error) {
  // The LIKE operands are turned round for the given names: the source's surname is the pattern
  // for the stored one, but the stored name and patronymic are the patterns for the source's. The
  // first row found is taken.
  db::Query find(server,
                 "select id from pacient where (fam like :fam) and (:name like name) and (:pname like pname) "
                 "and (gender = :gender) and (birth_date = :bd)");
  find.bind(QStringLiteral("fam"), s.fam)
      .bind(QStringLiteral("name"), s.name)
      .bind(QStringLiteral("pname"), s.pname)
      .bind(QStringLiteral("gender"), s.gender)
      .bind(QStringLiteral("bd"), s.birth.isValid() ? QVariant(s.birth) : QVariant());
  if (!find.exec()) {
    *error = find.error();
    return 0;
  }
  if (find.next()) return find.value(0).toInt();
  db::StoredProc add(server, QStringLiteral("INSPACIENT"));
  add.set(QStringLiteral("FAM"), s.fam)
      .set(QStringLiteral("NAME"), s.name)
      .set(QStringLiteral("PNAME"), s.pname)
      .set(QStringLiteral("GENDER"), s.gender)
      .set(QStringLiteral("BIRTH_DATE"), s.birth.isValid() ? QVariant(s.birth) : QVariant())
      .set(QStringLiteral("CARD"), s.card)
      .set(QStringLiteral("PASSWRD"), QString())
      .set(QStringLiteral("INSURANCE_CONTRACT"), QString())
      .set(QStringLiteral("INSURANCE_COMPANY"), QString())
      .set(QStringLiteral("MIP_SERIA"), QString())
      .set(QStringLiteral("MIP_NUM"), QString())
      .set(QStringLiteral("MIP_ID_NUM"), QString())
      .set(QStringLiteral("ADDRESS"), QString())
      .set(QStringLiteral("WORK_PLACE"), QString())
      .set(QStringLiteral("ONLY_BIRTH_YEAR"), onlyYear(s.birth) ? 1 : 0)
      .set(QStringLiteral("KD"), QByteArray(10, '\0'))
      .set(QStringLiteral("ZONE"), zone);
  if (!add.execute()) {
    *error = add.error();
    return 0;
  }
  // The new patient's id comes back as an output parameter; the caller takes 0 or less as a
  // failure.
  return add.value(QStringLiteral("OUT_ID")).toInt();
}

}  // namespace

// An equal pair returns the default result, with no line and no repair. The repairs are decided
// without regard to criticalOnly, yet a pair that asks for one always keeps its line: a date
// repair needs a differing, full source birth date, a relink a differing surname or card, and
// neither kind of difference is held back.
ComparisonLine compareStudies(int sourceId, int serverId, const ComparedStudy& src, const ComparedStudy& srv,
                              bool criticalOnly, bool withRepair) {
  const bool T = src.time != srv.time;
  const bool B = src.birth != srv.birth;
  const bool F = src.fam != srv.fam;
  const bool N = src.name != srv.name;
  const bool P = src.pname != srv.pname;
  const bool C = src.card != srv.card;
  const bool G = src.gender != srv.gender;
  ComparisonLine out;
  if (!(T || B || F || N || P || C || G)) return out;

  QString line = QStringLiteral(" Отличие исходной № %1 с серверной № %2 ").arg(sourceId).arg(serverId);
  const auto clause = [&line](bool set, const char* what, const QString& a, const QString& b) {
    if (set) line += QStringLiteral(" %1 %2 %3 ").arg(QString::fromUtf8(what), a, b);
  };
  clause(T, "Время исследования", timeText(src.time), timeText(srv.time));
  clause(B, "Дата рождения", dateText(src.birth), dateText(srv.birth));
  clause(F, "Фамилия", src.fam, srv.fam);
  clause(N, "Имя", src.name, srv.name);
  clause(P, "Отчество", src.pname, srv.pname);
  clause(G, "Пол", QString::number(src.gender), QString::number(srv.gender));
  clause(C, "Карта", src.card, srv.card);

  // An invalid QDate has year 0, so two missing dates count as the same year, while a missing one
  // against a known one does not.
  const bool sameYear = src.birth.year() == srv.birth.year();
  if (withRepair) {
    const bool namesAgree = (!N || prefixOf(src.name, srv.name)) && (!P || prefixOf(src.pname, srv.pname));
    const bool caseD = B && !T && !F && namesAgree && !G && !C && sameYear;
    // The study is taken to hang on the wrong server patient in two cases: the same non-empty card
    // with both surname and birth date different, or the same surname with both card and birth
    // year different. caseD requires surname and card to agree, so dateRepair and relink are never
    // set together.
    const bool caseL1 = !C && !src.card.isEmpty() && B && F;
    const bool caseL2 = B && C && !F && !sameYear;
    if (caseD || caseL2) line += QStringLiteral(" изменено");
    // A year-only source date must not replace the server's: source 15.03.1950 against server
    // 01.01.1950 is repaired, the reverse is not.
    out.dateRepair = caseD && !onlyYear(src.birth);
    out.relink = caseL1 || caseL2;
  }
  // Only a difference of card, sex, birth year, surname, a name that is not
  // the server's beginning, or a day of birth the source knows in full counts.
  const bool heldBack = criticalOnly && !C && !G && sameYear && (onlyYear(src.birth) || !B) && !F &&
                        prefixOf(src.name, srv.name) && prefixOf(src.pname, srv.pname);
  if (!heldBack) out.line = line;
  return out;
}

RunResult compareWithServer(const FolderFields& folders, bool criticalOnly, bool withRepair,
                            const ConverterSetup& setup, IConverterUi& ui) {
  const fs::path reportFile = reportPath(setup, "Compare.txt");
  // Opening truncates the file before the folders are checked, so a run stopped by a later check
  // leaves an empty report. Binary mode keeps the "\r\n" endings as written.
  std::ofstream report(reportFile, std::ios::binary | std::ios::trunc);
  if (!report) return stopRun(ui, QStringLiteral("Не удалось записать файл %1").arg(QString::fromStdString(reportFile.string())));

  if (folders.from.trimmed().isEmpty()) return stopRun(ui, QStringLiteral("Укажите исходную базу (на регистрирующем месте)"));
  QString error;
  auto source = openFolderDatabase(folders.from, setup, &error);
  if (!source) return stopRun(ui, kNoDatabase);
  if (folders.to.trimmed().isEmpty()) return stopRun(ui, QStringLiteral("Укажите базу на сервере"));
  auto server = openFolderDatabase(folders.to, setup, &error);
  if (!server) return stopRun(ui, kNoDatabase);

  db::Query top(*source, "select max(id) from study");
  if (!top.exec()) return stopRun(ui, top.error());
  // max(id) of an empty table is NULL, which reads as 0, and the loop then does not run.
  const int m = top.next() ? top.value(0).toInt() : 0;
  ui.progress(0, m);
  // Ids are tried one by one, so gaps are normal: a number without a study just moves the progress
  // on.
  for (int t = 1; t <= m; ++t) {
    QCoreApplication::processEvents();
    db::Query sq(*source,
                 "select fam,name,pname,gender,card,birth_date,inputdatetime,idserv from pacient,study "
                 "where (pacient.id=pacient_id) and (study.id=:id)");
    sq.bind(QStringLiteral("id"), t);
    if (!sq.exec()) return stopRun(ui, sq.error());
    if (sq.next()) {
      // The study's id in the server's database; NULL reads as 0, and such a study has no copy to
      // compare. A number the server no longer holds is passed over too, without a report line.
      const int s = sq.value(QStringLiteral("idserv")).toInt();
      const ComparedStudy src = comparedRow(sq);
      if (s > 0) {
        db::Query vq(*server,
                     "select fam,name,pname,gender,card,birth_date,inputdatetime,pacient_id,zone from pacient,study "
                     "where (pacient.id=pacient_id) and (study.id=:id)");
        vq.bind(QStringLiteral("id"), s);
        if (!vq.exec()) return stopRun(ui, vq.error());
        if (vq.next()) {
          const ComparedStudy srv = comparedRow(vq);
          const ComparisonLine c = compareStudies(t, s, src, srv, criticalOnly, withRepair);
          if (!c.line.isEmpty()) {
            report << cp::utf8ToCp1251(c.line.toStdString()) << "\r\n";
            // Flushed before the repairs, so the file already names the pair if an update fails.
            report.flush();
          }
          if (c.dateRepair) {
            // This changes the patient row, so the new date applies to all of that patient's
            // studies on the server, unlike the relink below, which moves one study.
            db::Query u(*server, "update pacient set birth_date=:birth_date where id=:id");
            u.bind(QStringLiteral("birth_date"), src.birth).bind(QStringLiteral("id"), vq.value(QStringLiteral("pacient_id")));
            if (!u.exec()) return stopRun(ui, u.error());
          }
          if (c.relink) {
            // The zone is taken from the server's row, since the source query does not select it;
            // it is used only if a patient has to be inserted.
            const int patient = serverPatientFor(*server, src, vq.value(QStringLiteral("zone")), &error);
            if (patient <= 0) return stopRun(ui, error);
            db::Query u(*server, "update study set pacient_id=:pacient_id where id=:id");
            u.bind(QStringLiteral("pacient_id"), patient).bind(QStringLiteral("id"), s);
            if (!u.exec()) return stopRun(ui, u.error());
          }
        }
      }
    }
    ui.progress(t, m);
    ui.caption(QStringLiteral("%1 из %2").arg(t).arg(m));
  }
  report.close();
  ui.message(QStringLiteral("Сравнение завершено"), MessageKind::Note);
  return {RunEnd::Done, {}};
}

}  // namespace talvesk::converter
