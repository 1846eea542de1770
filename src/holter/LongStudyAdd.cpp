/*
 * Adds a recording folder to the archive: it reads the patient card, finds or inserts the patient,
 * checks whether the study is already there, copies the folder under dlitRoot and inserts the
 * study row. The order matters, since the presence check needs the patient id and the row must
 * name a finished copy. Failures after the copying has begun remove the copy again. The comment
 * routines find the patient file in the same way, so they work on the file that the adding reads.
 */
#include "holter/LongStudyAdd.h"

#include <QDateTime>

#include "core/IniFile.h"
#include "archive/Failure.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"
#include "holter/HolterShared.h"
#include "holter/LongRecordingFiles.h"
#include "holter/LongRecordingOpen.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

namespace {

// The width counts QString characters after decoding, so a Cyrillic letter counts as one and is
// never cut between its two UTF-8 bytes.
QString cut(const std::string& utf8, int width) { return QString::fromStdString(utf8).left(width); }

// Pacient.dta is found whatever the case of its name.
std::optional<fs::path> patientFileOf(const fs::path& folder) {
  std::error_code ec;
  const fs::path exact = folder / kRecordingPatientFile;
  // The standard spelling is tried first and wins; the scan is for file systems where names
  // differing in case are different files. A folder that cannot be opened gives an empty scan and
  // so nothing.
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    if (QString::fromStdString(e.path().filename().string()).compare(QLatin1String(kRecordingPatientFile),
                                                                     Qt::CaseInsensitive) == 0)
      return e.path();
  }
  return std::nullopt;
}

// Goes through whole seconds, so the result carries no milliseconds.
QDateTime fromDayNumber(double days) {
  const DateTimeParts p = splitDateTime(days);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

}  // namespace

// Letters and digits of any script stay, other characters become "_": "rec.01 a" gives "rec_01_a".
// Neighbouring ones are not merged.
std::string SafeFolderName(const std::string& name) {
  std::string out;
  const QString text = QString::fromStdString(name);
  QString safe;
  for (const QChar ch : text) safe += ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_') ? ch : QLatin1Char('_');
  out = safe.toStdString();
  // An empty name, or one made up entirely of "_", would tell nothing about the folder, so a fixed
  // word replaces it.
  if (out.find_first_not_of('_') == std::string::npos) return "study";
  return out;
}

std::optional<FolderPatient> ReadFolderPatient(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const IniFile ini(file);
  FolderPatient p;
  std::string surname, name, pname;
  // The surname field may hold the whole name, so it is split first; the separate name fields fill
  // in only the parts the split left empty.
  TPacientInfo::SplitFIO(ini.readString("Police", "Fam"), surname, name, pname);
  if (name.empty()) name = ini.readString("Police", "Name");
  if (pname.empty()) pname = ini.readString("Police", "PName");
  p.fam = cut(surname, 30);
  p.name = cut(name, 30);
  p.pname = cut(pname, 30);
  const double birth = ini.readFloat("Police", "BirthDate", 0.0);
  // An absent, zero or negative day number leaves the birth date unset.
  if (birth > 0) p.birthDate = fromDayNumber(birth).date();
  // A card without a gender is taken as male, which also affects which patient row it can match.
  p.male = ini.readBool("Police", "Gender", true);
  p.address = cut(ini.readString("Police", "Address"), 100);
  p.constitution = ini.readInteger("Common", "Kons", 0);
  // The keys are numbered from 1, the array from 0: kd1 goes to diagnoses[0].
  for (int k = 0; k < 5; ++k)
    p.diagnoses[static_cast<std::size_t>(k)] = ini.readInteger("Common", "kd" + std::to_string(k + 1), 0);
  return p;
}

std::optional<int> FindOrInsertPatient(db::Connection& work, const FolderPatient& card, QString* error) {
  // A row matches on equal gender and surname, then on the birth date and the full name through
  // the database's own compare functions, where a result above 0 counts as a match. Rows that know
  // just the birth year are compared by year, the others by day; a null only_birth_year counts as
  // the latter.
  db::Query q(work,
              "SELECT id, birth_date FROM pacient "
              "WHERE gender = :gender AND fam = :fam "
              "AND ((only_birth_year = 1 AND udf_compareyears(birth_date, :bd) > 0) "
              "  OR (COALESCE(only_birth_year, 0) = 0 AND udf_comparedays(birth_date, :bd) > 0)) "
              "AND udf_comparefio(fam, name, pname, :fam, :name, :pname) > 0");
  q.bind(QStringLiteral("gender"), card.male ? 1 : 0)
      .bind(QStringLiteral("fam"), card.fam)
      .bind(QStringLiteral("name"), card.name)
      .bind(QStringLiteral("pname"), card.pname)
      .bind(QStringLiteral("bd"), card.birthDate);
  if (!q.exec()) {
    archive::fail(error, q.error());
    return std::nullopt;
  }
  // The first row returned is taken. The query sets no order, so with several matches the choice
  // is the database's.
  if (q.next()) return q.value(0).toInt();

  // The diagnoses are narrowed to 16 bits, because the blob is built from five words.
  const auto code = [&card](int k) { return static_cast<std::int16_t>(card.diagnoses[static_cast<std::size_t>(k)]); };
  const QByteArray kd = store::detail::wordBlob(code(0), code(1), code(2), code(3), code(4));
  db::StoredProc p(work.newStoredProc(QStringLiteral("INSPACIENT")));
  p.set(QStringLiteral("FAM"), card.fam)
      .set(QStringLiteral("NAME"), card.name)
      .set(QStringLiteral("PNAME"), card.pname)
      .set(QStringLiteral("BIRTH_DATE"), card.birthDate)
      .set(QStringLiteral("ONLY_BIRTH_YEAR"), 0)
      .set(QStringLiteral("GENDER"), card.male ? 1 : 0)
      .set(QStringLiteral("ADDRESS"), card.address)
      .set(QStringLiteral("KD"), kd);
  for (const char* empty : {"INSURANCE_COMPANY", "MIP_SERIA", "MIP_NUM", "MIP_ID_NUM", "CARD", "WORK_PLACE",
                            "INSURANCE_CONTRACT", "ZONE"})
    p.set(QString::fromLatin1(empty), QString(""));
  if (!p.execute()) {
    archive::fail(error, p.error());
    return std::nullopt;
  }
  return p.value(QStringLiteral("OUT_ID")).toInt();
}

AddLongStudyResult AddLongStudy(db::Connection& work, const fs::path& source, const fs::path& dlitRoot) {
  AddLongStudyResult r;
  const std::optional<fs::path> patientFile = patientFileOf(source);
  if (!patientFile) {
    r.kind = AddLongStudyResult::NoPatientFile;
    return r;
  }
  // Works on the result by reference, so a patient id or target already set is still in the failed
  // result.
  const auto failed = [&r](const QString& why) {
    r.kind = AddLongStudyResult::Failed;
    r.error = why;
    return r;
  };
  const std::optional<FolderPatient> card = ReadFolderPatient(*patientFile);
  const std::optional<int> patient = FindOrInsertPatient(work, *card, &r.error);
  if (!patient) return failed(r.error);
  r.patientId = *patient;

  std::error_code ec;
  fs::create_directories(dlitRoot, ec);
  // Resolves a trailing slash, "." or ".." in the given path, so that the last component is the
  // folder's real name.
  const fs::path canonicalSource = fs::weakly_canonical(source, ec);
  std::string last = canonicalSource.filename().string();
  // Both the presence check and the new folder use this cleaned name, so the same source name
  // leads to the same base on each adding.
  const std::string base = SafeFolderName(last);
  const fs::path first = dlitRoot / base;

  // Present already: a long study of this patient in the folder of this
  // name, or in one of the free names an earlier adding gave it.
  db::Query present(work, "SELECT refer FROM study WHERE pacient_id = :p AND dlit = 1");
  present.bind(QStringLiteral("p"), r.patientId);
  if (!present.exec()) return failed(present.error());
  while (present.next()) {
    const fs::path refer = present.value(0).toString().toStdString();
    // The stored parent must equal dlitRoot as a path, component by component; nothing is resolved
    // here, so another spelling of the same folder does not match.
    if (refer.parent_path() != dlitRoot) continue;
    const std::string name = refer.filename().string();
    // With base "rec1", "rec1_2" and "rec1_15" count as numbered, while "rec1_b" does not. The
    // size test demands at least one character after the "_", so "rec1_" alone is not taken
    // either.
    const bool numbered = name.size() > base.size() + 1 && name.compare(0, base.size() + 1, base + "_") == 0 &&
                          name.find_first_not_of("0123456789", base.size() + 1) == std::string::npos;
    if (name == base || numbered) {
      r.kind = AddLongStudyResult::AlreadyPresent;
      r.target = refer;
      return r;
    }
  }

  // Read before the copying, so an unreadable uid.dta leaves no folder behind. It comes after the
  // presence check, so a recording already there is reported as such without needing the file.
  const std::optional<UidRecord> uid = readUidFile(source / "uid.dta");
  if (!uid) return failed(QStringLiteral("Не удалось прочитать %1").arg(QString::fromStdString((source / "uid.dta").string())));

  // A folder of the same name that no row of this patient names belongs to
  // another recording: this one gets a free name beside it.
  r.target = first;
  // The names tried are "rec1", "rec1_2", "rec1_3" and so on until one is free. CopyFolder
  // replaces existing files, so copying into a taken name would mix two recordings.
  for (int n = 2; fs::exists(r.target, ec); ++n) r.target = dlitRoot / (base + "_" + std::to_string(n));
  if (!CopyFolder(source, r.target)) {
    // A failed copy may have left part of the files, and they would block this name for the next
    // adding.
    fs::remove_all(r.target, ec);
    return failed(QStringLiteral("Не удалось скопировать %1 в %2")
                      .arg(QString::fromStdString(source.string()), QString::fromStdString(r.target.string())));
  }

  // RETURNING makes the insert yield a row, from which the new study's id is read below.
  db::Query insert(work,
                   "INSERT INTO study (pacient_id, inputdatetime, dlit, refer) VALUES (:p, :t, 1, :refer) "
                   "RETURNING id");
  // The study is dated by the start of the recording from uid.dta, not by the time of adding.
  insert.bind(QStringLiteral("p"), r.patientId)
      .bind(QStringLiteral("t"), fromDayNumber(uid->startDateTime))
      .bind(QStringLiteral("refer"), QString::fromStdString(r.target.string()));
  if (!insert.exec()) {
    const QString why = insert.error();
    fs::remove_all(r.target, ec);  // the copy is ours and no row names it
    return failed(why);
  }
  // Without a returned row the result is still Added, and studyId keeps the value it had.
  if (insert.next()) r.studyId = insert.value(0).toInt();
  r.kind = AddLongStudyResult::Added;
  return r;
}

QString ReadRecordingComment(const fs::path& folder) {
  const std::optional<fs::path> file = patientFileOf(folder);
  // A folder without a patient file reads as an empty comment, which the caller cannot tell from a
  // comment left blank.
  if (!file) return {};
  return QString::fromStdString(IniFile(*file).readString("Common", "Comment"));
}

bool WriteRecordingComment(const fs::path& folder, const QString& comment, QString* error) {
  // An existing file is written under the name it has, so no second one differing only in case
  // appears beside it. The standard name is used when none was found.
  const fs::path file = patientFileOf(folder).value_or(folder / kRecordingPatientFile);
  IniFile ini(file);
  if (!ini.writeString("Common", "Comment", comment.toStdString()))
    return archive::fail(error, QStringLiteral("Не удалось записать %1").arg(QString::fromStdString(file.string())));
  return true;
}

}  // namespace talvesk::holter
