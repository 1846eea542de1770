/*
 * Stores a patient record as rows of the study database, reusing rows that are already there so
 * that repeated saves do not multiply them. The saving routines open a WriteScope, run helpers
 * that return false at the first failure, and commit as the last database step, so an early return
 * leaves the work uncommitted. SaveInfo and SaveRegistration share saveInfoSteps: it derives
 * PatientValues, finds and updates or inserts the patient, then settles the study. UpdateInfo and
 * SaveStudyZakl start from a known study id instead. Study numbers and results reach the caller
 * after the commit, so they do not name rows that were rolled back.
 */
#include "database/store/PatientStore.h"

#include <algorithm>
#include <vector>

#include "core/CodePage.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"

namespace talvesk::store {

using detail::columnText;
using detail::exec;
using detail::lookupId;
using detail::setError;
using detail::WriteScope;

namespace {

// Widths of the columns the texts go into.
constexpr int kFamWidth = 30, kNameWidth = 30, kPNameWidth = 50, kSeriesWidth = 20, kPolicyNumWidth = 50,
              kPolicyWholeWidth = 70, kAddressWidth = 100, kWorkPlaceWidth = 50, kCardWidth = 30,
              kCommentWidth = 100, kReferenceNameWidth = 50, kInstitutionWidth = 300;
// Position at which a policy number is split: "1234567890" gives series "1234" and number
// "567890". A policy of four characters or fewer leaves the number empty.
constexpr int kPolicySeriesLength = 4;

// The names a study refers to by key, looked up (and added when new).
struct StudyReferences {
  // A key stays 0 until its lookup has run. UpdateInfo skips the consultant lookup, so its
  // statement must not write that field.
  int otdel = 0, consultant = 0, area = 0, doctor = 0;
};

// Needs an open WriteScope in the caller: a lookup may add a name, and the chain stops at the
// first failure, when names added before it have to disappear with the rollback. With
// withConsultant false the consultant step counts as passed.
bool lookupReferences(db::Connection& c, const TPacientInfo& r, bool withConsultant, StudyReferences* refs,
                      QString* error) {
  return lookupId(c, QStringLiteral("GET_OTDEL_ID"), columnText(r.Otdel, kReferenceNameWidth), &refs->otdel, error) &&
         (!withConsultant || lookupId(c, QStringLiteral("GET_CONSULTANT_ID"),
                                      columnText(r.ConsultantName, kReferenceNameWidth), &refs->consultant, error)) &&
         lookupId(c, QStringLiteral("GET_AREA_ID"), columnText(r.Area(), kReferenceNameWidth), &refs->area, error) &&
         lookupId(c, QStringLiteral("GET_DOCTOR_ID"), columnText(r.Doctor(), kReferenceNameWidth), &refs->doctor,
                  error);
}

// Statement texts of the patient search: a record that knows only the birth
// year matches on the year; one with a full date matches rows that know only
// the year on the year and rows with a full date on the date. A row without
// the flag (written by an older program) counts as one with a full date, so
// it can still be found.
constexpr const char kFindPatientByYear[] =
    "SELECT id, birth_date FROM pacient "
    "WHERE gender = :gender AND fam = :fam "
    "AND udf_comparefio(fam, name, pname, :fam, :name, :pname) > 0 "
    "AND udf_compareyears(birth_date, :birth) > 0 "
    "ORDER BY id";
// A record born 12.06.1950 matches a year-only row dated anywhere in 1950, while a row with a full
// date must agree on the day. COALESCE turns a null flag into 0; without it neither branch would
// be true for such a row.
constexpr const char kFindPatientByDate[] =
    "SELECT id, birth_date FROM pacient "
    "WHERE gender = :gender AND fam = :fam "
    "AND udf_comparefio(fam, name, pname, :fam, :name, :pname) > 0 "
    "AND ((only_birth_year = 1 AND udf_compareyears(birth_date, :birth) > 0) "
    "  OR (COALESCE(only_birth_year, 0) = 0 AND udf_comparedays(birth_date, :birth) > 0)) "
    "ORDER BY id";

// Result of the search. An id of 0 means no match; the stored date is carried along so that
// updatePatient can keep it.
struct FoundPatient {
  int id = 0;
  QDate storedBirthDate;
};

// False means the query failed. A search that finds nobody returns true with id 0, which is what
// sends saveInfoSteps on to the insert.
bool findPatient(db::Connection& c, const PatientValues& v, FoundPatient* found, QString* error) {
  // Both statements use the same placeholder names, so one chain of binds serves either of them. A
  // placeholder added to one has to be added to the other or bound conditionally.
  db::Query q = v.onlyBirthYear ? db::Query(c, kFindPatientByYear) : db::Query(c, kFindPatientByDate);
  q.bind(QStringLiteral("gender"), v.gender)
      .bind(QStringLiteral("fam"), v.surname)
      .bind(QStringLiteral("name"), v.name)
      .bind(QStringLiteral("pname"), v.patronymic)
      .bind(QStringLiteral("birth"), v.birthDate);
  if (!exec(q, error)) return false;
  *found = {};
  // Several rows may match. The first is taken, and ORDER BY id makes that the lowest id, so
  // repeated saves settle on the same row.
  if (q.next()) {
    found->id = q.value(0).toInt();
    found->storedBirthDate = q.value(1).toDate();
  }
  return true;
}

// Values a found patient row takes; surname, names and gender only with the
// update-names flag, the constitution only without it.
bool updatePatient(db::Connection& c, const TPacientInfo& r, const PatientValues& v, const FoundPatient& found,
                   bool updateNames, QString* error) {
  // A record that knows just the year must not replace a full date stored earlier: a row with
  // 12.06.1950 keeps it when the record says 1950. UpdateInfo passes the record's own date as
  // storedBirthDate, so there both branches give the record's date.
  const QDate birth = v.onlyBirthYear ? found.storedBirthDate : v.birthDate;
  db::Query q = updateNames
                    ? db::Query(c,
                                "UPDATE pacient SET fam = :fam, name = :name, pname = :pname, "
                                "insurance_company = :insurance_company, mip_seria = :mip_seria, card = :card, "
                                "mip_num = :mip_num, mip_id_num = :mip_id_num, birth_date = :birth_date, "
                                "only_birth_year = :only_birth_year, gender = :gender, address = :address, "
                                "work_place = :work_place, insurance_contract = :insurance_contract "
                                "WHERE id = :id")
                    : db::Query(c,
                                "UPDATE pacient SET insurance_company = :insurance_company, mip_seria = :mip_seria, "
                                "card = :card, kons = :kons, mip_num = :mip_num, mip_id_num = :mip_id_num, "
                                "birth_date = :birth_date, only_birth_year = :only_birth_year, address = :address, "
                                "work_place = :work_place, insurance_contract = :insurance_contract "
                                "WHERE id = :id");
  // The branches here must follow the two statement texts above: names and gender occur in the
  // first, kons in the second, and the remaining placeholders in both.
  if (updateNames) {
    q.bind(QStringLiteral("fam"), v.surname)
        .bind(QStringLiteral("name"), v.name)
        .bind(QStringLiteral("pname"), v.patronymic)
        .bind(QStringLiteral("gender"), v.gender);
  } else {
    q.bind(QStringLiteral("kons"), r.Constitution());
  }
  // The two insurance texts are overwritten with an empty string on each update, whatever the row
  // held before.
  q.bind(QStringLiteral("insurance_company"), QString(""))
      .bind(QStringLiteral("mip_seria"), v.policySeries)
      .bind(QStringLiteral("card"), columnText(r.Card, kCardWidth))
      .bind(QStringLiteral("mip_num"), v.policyNumber)
      .bind(QStringLiteral("mip_id_num"), v.policyWhole)
      .bind(QStringLiteral("birth_date"), birth)
      .bind(QStringLiteral("only_birth_year"), v.onlyBirthYear ? 1 : 0)
      .bind(QStringLiteral("address"), columnText(r.Address(), kAddressWidth))
      .bind(QStringLiteral("work_place"), columnText(r.WorkPlace(), kWorkPlaceWidth))
      .bind(QStringLiteral("insurance_contract"), QString(""))
      .bind(QStringLiteral("id"), found.id);
  return exec(q, error);
}

// Writes names, gender and constitution together, unlike an update. The KD blob is also set here
// and left alone by updatePatient, so saving a known patient again does not change the codes that
// PatientCodesCarryIvr reads.
bool insertPatient(db::Connection& c, const TPacientInfo& r, const PatientValues& v, int* id, QString* error) {
  db::StoredProc p(c, QStringLiteral("INSPACIENT"));
  p.set(QStringLiteral("FAM"), v.surname)
      .set(QStringLiteral("NAME"), v.name)
      .set(QStringLiteral("PNAME"), v.patronymic)
      .set(QStringLiteral("INSURANCE_COMPANY"), QString(""))
      .set(QStringLiteral("MIP_SERIA"), v.policySeries)
      .set(QStringLiteral("MIP_NUM"), v.policyNumber)
      .set(QStringLiteral("MIP_ID_NUM"), v.policyWhole)
      .set(QStringLiteral("BIRTH_DATE"), v.birthDate)
      .set(QStringLiteral("ONLY_BIRTH_YEAR"), v.onlyBirthYear ? 1 : 0)
      .set(QStringLiteral("KONS"), r.Constitution())
      .set(QStringLiteral("GENDER"), v.gender)
      .set(QStringLiteral("CARD"), columnText(r.Card, kCardWidth))
      .set(QStringLiteral("ADDRESS"), columnText(r.Address(), kAddressWidth))
      .set(QStringLiteral("WORK_PLACE"), columnText(r.WorkPlace(), kWorkPlaceWidth))
      .set(QStringLiteral("INSURANCE_CONTRACT"), QString(""))
      .set(QStringLiteral("KD"), patientKdBlob(r));
  return detail::insertThrough(p, id, error);
}

// The study of the patient registered within one second of `when`; 0 when none.
bool findStudy(db::Connection& c, int pacientId, const QDateTime& when, int* studyId, QString* error) {
  db::Query q(c,
              "SELECT id FROM study WHERE pacient_id = :pacient_id "
              "AND inputdatetime BETWEEN :in_date1 AND :in_date2 ORDER BY id");
  // BETWEEN includes both ends: an input time of 10:00:05 finds studies from 10:00:04 to 10:00:06,
  // and the lowest id among several. This is how saving one registration twice arrives at the same
  // study.
  q.bind(QStringLiteral("pacient_id"), pacientId)
      .bind(QStringLiteral("in_date1"), when.addSecs(-1))
      .bind(QStringLiteral("in_date2"), when.addSecs(1));
  // A failed query must not pass for "no study", since the caller would then insert a second one.
  if (!exec(q, error)) return false;
  *studyId = q.next() ? q.value(0).toInt() : 0;
  return true;
}

bool insertStudy(db::Connection& c, const TPacientInfo& r, int pacientId, const QDateTime& when,
                 const StoreSettings& settings, int* studyId, QString* error) {
  StudyReferences refs;
  // The lookups come first because the study row stores their keys. A new study also takes the
  // consultant's name from the record; UpdateInfo later leaves that column alone.
  if (!lookupReferences(c, r, true, &refs, error)) return false;
  db::StoredProc p(c, QStringLiteral("INSSTUDY"));
  // DECISION starts as an empty byte array, which the decision history treats as a study without a
  // history; SaveDecision fills it later. CITO takes byte 0 of ConclusionResult, and the codes
  // begin at byte 1.
  p.set(QStringLiteral("PACIENT_ID"), pacientId)
      .set(QStringLiteral("ANAM1"), r.AnamnesisCode1)
      .set(QStringLiteral("ANAM2"), r.AnamnesisCode2)
      .set(QStringLiteral("SEND"), 0)
      .set(QStringLiteral("SENDINGN"), 0)
      .set(QStringLiteral("INSTITUTION"), columnText(settings.InstitutionName.toStdString(), kInstitutionWidth))
      .set(QStringLiteral("INPUTDATETIME"), when)
      .set(QStringLiteral("CASEHISTORYNUM"), QString(""))
      .set(QStringLiteral("KONS"), r.Constitution())
      .set(QStringLiteral("ADS"), r.ADS())
      .set(QStringLiteral("ADD1"), r.ADD())
      .set(QStringLiteral("APMFLAG"), 0)
      .set(QStringLiteral("HEARTPACEMAKERTYPE"), 0)
      .set(QStringLiteral("SINCFLAG"), 0)
      .set(QStringLiteral("OTDEL_ID"), refs.otdel)
      .set(QStringLiteral("CONSULTANT_ID"), refs.consultant)
      .set(QStringLiteral("AREA_ID"), refs.area)
      .set(QStringLiteral("DOCTOR_ID"), refs.doctor)
      .set(QStringLiteral("VES"), r.LongLeadType())
      .set(QStringLiteral("ROST"), r.HeaderCopy.word(PatientHeader::Height))
      .set(QStringLiteral("DNI"), r.DaysAfterInfarct())
      .set(QStringLiteral("COMMENT"), columnText(r.Comment(), kCommentWidth))
      .set(QStringLiteral("CITO"), r.ConclusionResult[0])
      .set(QStringLiteral("DECISION"), QByteArray(""))
      .set(QStringLiteral("WAV"), QByteArray(""))
      .set(QStringLiteral("ZAKL"), conclusionCodesBlob(r))
      .set(QStringLiteral("MEDIK"), studyMedikBlob(r))
      .set(QStringLiteral("KD"), studyKdBlob(r));
  // The ten codes are stored twice, here as Z1..Z10 and above in the ZAKL blob, from the same
  // bytes 1..10. SaveStudyZakl writes the same pair, so a change to one form has to be made in
  // both places.
  for (int i = 1; i <= 10; ++i) p.set(QStringLiteral("Z%1").arg(i), r.ConclusionResult[static_cast<std::size_t>(i)]);
  return detail::insertThrough(p, studyId, error);
}

// The stored study still exists, asked in the save's own transaction before
// it writes anything.
bool existingStudyIsThere(db::Connection& c, int studyId, SaveInfoResult* r, QString* error) {
  db::Query q(c, "SELECT id FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return false;
  if (q.next()) return true;
  // Both a deleted study and a failed query return false; this flag is what lets the caller tell
  // them apart.
  r->studyMissing = true;
  setError(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
  return false;
}

// Runs inside a scope opened by the caller and does not commit. It fills `r` step by step, so
// after a failure `r` may hold ids of rows about to be rolled back and must not be passed on
// whole.
bool saveInfoSteps(db::Connection& c, TPacientInfo& record, const SaveInfoOptions& options,
                   const StoreSettings& settings, SaveInfoResult* r, QString* error) {
  // An existing id counts only together with storeStudy; when just the patient is saved it is
  // ignored.
  const bool existing = options.storeStudy && options.existingStudyId > 0;
  if (existing && !existingStudyIsThere(c, options.existingStudyId, r, error)) return false;
  // The dots go before the values are derived, so the search and the stored row use the same
  // spelling: "Иванов И.И." is split as "Иванов И И ". The record keeps this change even when a
  // later step fails.
  std::string fio = record.FIO();
  std::replace(fio.begin(), fio.end(), '.', ' ');
  record.setFIO(fio);
  const PatientValues v = derivePatientValues(record, settings.now().date().year());

  FoundPatient found;
  if (!findPatient(c, v, &found, error)) return false;
  if (found.id > 0) {
    if (!updatePatient(c, record, v, found, options.updateNames, error)) return false;
    r->pacientId = found.id;
  } else {
    if (!insertPatient(c, record, v, &r->pacientId, error)) return false;
    r->patientInserted = true;
  }
  // The patient is complete at this point, and studyId stays 0 for a save without a study.
  if (!options.storeStudy) return true;
  // The opened study's row is not touched here; its id is reported with studyInserted false, so
  // insertRowsForNewStudy adds no ECG rows to it.
  if (existing) {
    r->studyId = options.existingStudyId;
    return true;
  }

  const QDateTime when = detail::toQDateTime(record.InputDate());
  if (!findStudy(c, r->pacientId, when, &r->studyId, error)) return false;
  // A study found by its time is returned as it is, without an update, and studyInserted stays
  // false.
  if (r->studyId > 0) return true;
  if (!insertStudy(c, record, r->pacientId, when, settings, &r->studyId, error)) return false;
  r->studyInserted = true;
  return true;
}

// Call it after the commit. Without storeStudy the two study numbers keep their former values,
// since r.studyId would be 0.
void publish(const SaveInfoResult& r, bool storeStudy, StudyNumbers* numbers) {
  if (!numbers) return;
  numbers->CurrentPacientID = r.pacientId;
  if (storeStudy) {
    numbers->CurrentStudyID = r.studyId;
    numbers->SelectedStudyID = r.studyId;
  }
}

}  // namespace

// Runs no statement and leaves the record unchanged, so the same record and year give the same
// values to the search, the insert and the update.
PatientValues derivePatientValues(const TPacientInfo& record, int currentYear) {
  PatientValues v;
  std::string surname, name, patronymic;
  TPacientInfo::SplitFIO(record.FIO(), surname, name, patronymic);
  v.surname = columnText(surname, kFamWidth);
  v.name = columnText(name, kNameWidth);
  v.patronymic = columnText(patronymic, kPNameWidth);
  // Compared in upper case, so "ж" gives 0 as well. Any other text, an empty one included, gives
  // 1.
  v.gender = cp::upperUtf8(record.SexS()) == "Ж" ? 0 : 1;

  // A four-digit year is a year already, also one before 1900 (the record
  // takes 1000..9999): a century added to it would move the birth into another
  // millennium. Only two digits take their century from the current year; any
  // other value is read by its last two digits.
  const int stored = record.BirthYear2Digit();
  if (stored >= 1000) {
    v.birthYear = stored;
  } else {
    // In C++ -3 % 100 is -3; adding 100 and reducing again gives 97. A stored 150 is read as 50.
    const int yy = ((stored % 100) + 100) % 100;
    // With 2024 as the current year, 24 becomes 2024 and 25 becomes 1925, so the result does not
    // lie in the future.
    v.birthYear = yy > currentYear % 100 ? 1900 + yy : 2000 + yy;
  }
  // A day the month does not have (a birthday whose year was changed on its
  // own, 29 February into a common year) moves to the month's last day rather
  // than failing the save.
  const int month = std::clamp(record.BirthMonth(), 1, 12);
  // The month is already within 1..12, so this date is valid and has at least 28 days. An invalid
  // date would give 0 days, and std::clamp is undefined when its upper bound is below the lower
  // one. Day 29 in February 1999 becomes 28.
  const int daysInMonth = QDate(v.birthYear, month, 1).daysInMonth();
  v.birthDate = QDate(v.birthYear, month, std::clamp(record.BirthDayOfMonth(), 1, daysInMonth));
  // Tests the record's raw values, not the clamped ones. Day 0 and month 0 give true, and so does
  // 1 January; day 5 with month 0 gives false and the date 5 January.
  v.onlyBirthYear = record.BirthMonth() <= 1 && record.BirthDayOfMonth() <= 1;

  // Converted to QString before cutting, so the lengths count characters rather than UTF-8 bytes.
  const QString policy = QString::fromStdString(record.PolicyNum());
  v.policySeries = policy.left(kPolicySeriesLength).left(kSeriesWidth);
  v.policyNumber = policy.mid(kPolicySeriesLength).left(kPolicyNumWidth);
  v.policyWhole = policy.left(kPolicyWholeWidth);
  return v;
}

// The two codes fill bytes 0..3 of the blob, where PatientCodesCarryIvr looks for them: code 21 in
// front begins the blob with bytes 21 and 0.
QByteArray patientKdBlob(const TPacientInfo& r) {
  return detail::wordBlob(r.HeaderCopy.word(PatientHeader::DiagnosCode1), r.HeaderCopy.word(PatientHeader::DiagnosCode2));
}

QByteArray studyKdBlob(const TPacientInfo& r) {
  // Each word holds 16 bits, so a larger code would keep just its low 16 bits.
  return detail::wordBlob(static_cast<std::int16_t>(r.DiagnosCode1()), static_cast<std::int16_t>(r.DiagnosCode2()));
}

QByteArray studyMedikBlob(const TPacientInfo& r) {
  // The double cast keeps the bit pattern of codes above 32767: 40000 becomes -25536 as a signed
  // word, with the same two bytes in the blob.
  return detail::wordBlob(static_cast<std::int16_t>(static_cast<std::uint16_t>(r.MedicamentCode())));
}

QByteArray conclusionCodesBlob(const TPacientInfo& r) {
  // Skips byte 0, the urgency grade stored as cito. ConclusionResult must hold at least
  // kCodeBlobBytes + 1 bytes, because subspan does not check its range.
  return detail::bytesOf(std::span<const std::uint8_t>(r.ConclusionResult).subspan(1, kCodeBlobBytes));
}

bool SaveInfo(db::Connection& connection, TPacientInfo& record, const SaveInfoOptions& options,
              const StoreSettings& settings, StudyNumbers* numbers, SaveInfoResult* result, QString* error) {
  WriteScope scope(connection);
  if (!scope.started(error)) return false;
  SaveInfoResult r;
  // The || makes the commit run only after all steps succeeded. The steps fill a local result, so
  // the caller does not see half a save.
  if (!saveInfoSteps(connection, record, options, settings, &r, error) || !scope.commit(error)) {
    // Ids collected before the failure belong to work that is not kept, so they are cleared;
    // studyMissing is the one value carried over.
    if (result) {
      *result = {};
      result->studyMissing = r.studyMissing;
    }
    return false;
  }
  publish(r, options.storeStudy, numbers);
  if (result) *result = r;
  return true;
}

bool FindPatientOf(db::Connection& connection, const TPacientInfo& record, const StoreSettings& settings,
                   int* pacientId, QString* error) {
  // Gender, birth date and policy do not depend on the FIO, so only the three names are replaced
  // below. The record is const, which is why the dots are removed from a copy. Keep this in step
  // with saveInfoSteps, or the search here would answer for a different patient than the save.
  PatientValues v = derivePatientValues(record, settings.now().date().year());
  std::string fio = record.FIO();
  std::replace(fio.begin(), fio.end(), '.', ' ');
  std::string surname, name, patronymic;
  TPacientInfo::SplitFIO(fio, surname, name, patronymic);
  v.surname = columnText(surname, kFamWidth);
  v.name = columnText(name, kNameWidth);
  v.patronymic = columnText(patronymic, kPNameWidth);
  FoundPatient found;
  // On failure `pacientId` keeps its old value. The pointer is written without a check, so it must
  // not be null.
  if (!findPatient(connection, v, &found, error)) return false;
  *pacientId = found.id;
  return true;
}

bool UpdateInfo(db::Connection& connection, const TPacientInfo& record, int studyId, const StoreSettings& settings,
                QString* error) {
  WriteScope scope(connection);
  if (!scope.started(error)) return false;
  const PatientValues v = derivePatientValues(record, settings.now().date().year());

  // The patient is reached through the study and not by findPatient: after an edit of the name or
  // birth date the search could miss the row or hit another person's.
  db::Query find(connection, "SELECT pacient_id FROM study WHERE id = :id");
  find.bind(QStringLiteral("id"), studyId);
  if (!exec(find, error)) return false;
  // A missing study ends the call before anything has been written.
  if (!find.next()) {
    setError(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
    return false;
  }
  // The row takes the record's names, gender and birth date as they are now.
  const FoundPatient patient{find.value(0).toInt(), v.birthDate};
  // With updateNames true the patient row's constitution stays as it was; the record's value goes
  // into kons of the study row below.
  if (!updatePatient(connection, record, v, patient, true, error)) return false;

  StudyReferences refs;
  // The consultant is neither looked up nor written, so an edit of the patient data keeps the
  // study's consultant, which SaveDecision may have set to the signing doctor.
  if (!lookupReferences(connection, record, false, &refs, error)) return false;
  // ADD is a reserved word in SQL, so the column name has to stand in quotes.
  db::Query q(connection,
              "UPDATE study SET inputdatetime = :inputdatetime, kons = :kons, ads = :ads, \"ADD\" = :add1, "
              "otdel_id = :otdel_id, area_id = :area_id, doctor_id = :doctor_id, medik = :medik, kd = :kd "
              "WHERE id = :id");
  q.bind(QStringLiteral("inputdatetime"), detail::toQDateTime(record.InputDate()))
      .bind(QStringLiteral("kons"), record.Constitution())
      .bind(QStringLiteral("ads"), record.ADS())
      .bind(QStringLiteral("add1"), record.ADD())
      .bind(QStringLiteral("otdel_id"), refs.otdel)
      .bind(QStringLiteral("area_id"), refs.area)
      .bind(QStringLiteral("doctor_id"), refs.doctor)
      .bind(QStringLiteral("medik"), studyMedikBlob(record))
      .bind(QStringLiteral("kd"), studyKdBlob(record))
      .bind(QStringLiteral("id"), studyId);
  // The commit is tried only when the study row was written; otherwise the patient update above is
  // not kept either.
  return exec(q, error) && scope.commit(error);
}

bool SaveStudyZakl(db::Connection& connection, int studyId, const TPacientInfo& record,
                   std::span<const std::uint8_t, kTprBytes> tpr,
                   std::optional<std::span<const std::uint8_t, kDin2Bytes>> din2, const StoreSettings& settings,
                   QString* error) {
  WriteScope scope(connection);
  if (!scope.started(error)) return false;
  db::Query q(connection,
              "UPDATE study SET comment = :comment, cito = :cito, z1 = :z1, z2 = :z2, z3 = :z3, z4 = :z4, "
              "z5 = :z5, z6 = :z6, z7 = :z7, z8 = :z8, z9 = :z9, z10 = :z10, zakl = :zakl, tpr = :tpr, "
              "din2 = :din2 WHERE id = :id");
  q.bind(QStringLiteral("comment"), columnText(record.Comment(), kCommentWidth))
      .bind(QStringLiteral("cito"), record.ConclusionResult[0])
      .bind(QStringLiteral("zakl"), conclusionCodesBlob(record))
      .bind(QStringLiteral("tpr"), detail::bytesOf(tpr))
      .bind(QStringLiteral("id"), studyId);
  for (int i = 1; i <= 10; ++i)
    q.bind(QStringLiteral("z%1").arg(i), record.ConclusionResult[static_cast<std::size_t>(i)]);
  // Both conditions matter for the column: outside these modes a din2 passed by the caller is
  // ignored.
  const bool comparesWithEarlier = settings.ProjectType == 0 || settings.SerialAnalis > 0;
  // An empty QVariant writes null, so a result without a comparison also removes the dynamics
  // record of an earlier analysis.
  q.bind(QStringLiteral("din2"), comparesWithEarlier && din2 ? QVariant(detail::bytesOf(*din2)) : QVariant());
  if (!exec(q, error)) return false;
  // An UPDATE that matches no row still succeeds in SQL, so the row count is what reveals a
  // missing study.
  if (q.rowsAffected() == 0) {
    setError(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
    return false;
  }
  return scope.commit(error);
}

bool ecgRowOf(TW12ECGObj& ecg, int type, const QDateTime& inputDateTime, EcgRow* row, QString* error) {
  std::vector<std::uint8_t> packed;
  // A size of 0 means that packing failed. The fixed text stands in when the container gives no
  // reason, so the caller has something to show.
  if (ecg.WritePacked(packed) == 0) {
    setError(error, QString::fromStdString(ecg.LastError().empty() ? std::string("ЭКГ не упакована")
                                                                   : ecg.LastError()));
    return false;
  }
  // Filled locally and moved out at the end, so a failed packing leaves the caller's row
  // unchanged. The comment, QRS data and visLead keep their EcgRow defaults.
  EcgRow r;
  r.type = type;
  r.inputDateTime = inputDateTime;
  r.leadsCount = ecg.Header.LeadsCount;
  r.strok = ecg.Header.Strok;
  r.leads = detail::bytesOf(ecg.Header.ChannelLeads);
  r.lenghtSec = ecg.Header.LenghtSec;
  r.frequency = ecg.Header.Frequency;
  r.electrodesControl = ecg.Header.ElectrodesControl;
  r.neb = ecg.Header.Neb;
  r.qrsCount = ecg.Header.QRSCount;
  r.ecgData = detail::bytesOf(packed);
  *row = std::move(r);
  return true;
}

// Opens no WriteScope of its own: the row joins the transaction active on the connection, as when
// SaveRegistration calls it through its writer.
bool InsertEcgRow(db::Connection& connection, int studyId, const EcgRow& row, int* ecgId, QString* error) {
  db::StoredProc p(connection, QStringLiteral("INSECG"));
  p.set(QStringLiteral("STUDY_ID"), studyId)
      .set(QStringLiteral("TYPE1"), row.type)
      .set(QStringLiteral("INPUTDATETIME"), row.inputDateTime)
      .set(QStringLiteral("LEADS_COUNT"), row.leadsCount)
      .set(QStringLiteral("STROK"), row.strok)
      .set(QStringLiteral("LEADS"), row.leads)
      .set(QStringLiteral("LENGHTSEC"), row.lenghtSec)
      .set(QStringLiteral("FREQUENCY"), row.frequency)
      .set(QStringLiteral("ELECTRODESCONTROL"), row.electrodesControl)
      .set(QStringLiteral("NEB"), row.neb)
      .set(QStringLiteral("COMMENT"), row.comment)
      .set(QStringLiteral("ECGDATA"), row.ecgData)
      .set(QStringLiteral("QRSCOUNT"), row.qrsCount)
      .set(QStringLiteral("QRSDATA"), row.qrsData);
  // Left unset when absent, so "not given" stays distinct from a lead numbered 0.
  if (row.visLead) p.set(QStringLiteral("VISLEAD"), *row.visLead);
  // The local key allows `ecgId` to be null and leaves it unchanged when the insert fails.
  int id = 0;
  if (!detail::insertThrough(p, &id, error)) return false;
  if (ecgId) *ecgId = id;
  return true;
}

bool SaveRegistration(db::Connection& connection, TPacientInfo& record, const SaveInfoOptions& options,
                      const StoreSettings& settings, const EcgRowWriter& writeEcgRows, StudyNumbers* numbers,
                      SaveInfoResult* result, QString* error) {
  // One scope covers both the save steps and the writer. The writer therefore has to use this same
  // connection, or its rows would fall outside the rollback.
  WriteScope scope(connection);
  if (!scope.started(error)) return false;
  // The ECG rows need a study key, so the study is stored even when the caller's options leave it
  // out; the options themselves stay unchanged.
  SaveInfoOptions withStudy = options;
  withStudy.storeStudy = true;
  SaveInfoResult r;
  if (!saveInfoSteps(connection, record, withStudy, settings, &r, error)) return false;
  // An empty writer is allowed and stores just the patient and study. A writer that returns false
  // ends the call before the commit.
  if (writeEcgRows && !writeEcgRows(r.studyId, r.studyInserted, error)) return false;
  if (!scope.commit(error)) return false;
  publish(r, true, numbers);
  if (result) *result = r;
  return true;
}

// The returned function refers to the connection and holds a span, which does not own its rows.
// Both the connection and the array behind `rows` must outlive the last call.
EcgRowWriter insertRowsForNewStudy(db::Connection& connection, std::span<const EcgRow> rows) {
  return [&connection, rows](int studyId, bool studyInserted, QString* error) {
    if (!studyInserted) return true;
    for (const EcgRow& row : rows)
      if (!InsertEcgRow(connection, studyId, row, nullptr, error)) return false;
    return true;
  };
}

bool PatientCodesCarryIvr(db::Connection& connection, int patientId) {
  constexpr int kPacemakerCode = 21;
  db::Query q(connection.newQuery("SELECT kd FROM pacient WHERE id = :id"));
  q.bind(QStringLiteral("id"), static_cast<qlonglong>(patientId));
  // A failed query and an unknown patient both give false, and no reason is reported.
  if (!q.exec() || !q.next()) return false;
  const QByteArray kd = q.value(0).toByteArray();
  // Visits offsets 0 and 2, the first two words; the size test lets a null or short blob end the
  // loop early. The casts to unsigned keep a byte above 127 from spreading its sign into the other
  // bits. Bytes 21 and 0 give 21, while 0 and 21 give 5376.
  for (int i = 0; i + 1 < kd.size() && i < 4; i += 2)
    if ((static_cast<std::uint8_t>(kd[i]) | (static_cast<std::uint8_t>(kd[i + 1]) << 8)) == kPacemakerCode) return true;
  return false;
}

}  // namespace talvesk::store
