#include "archive/PatientForm.h"

#include <chrono>
#include <optional>

#include "archive/Failure.h"
#include "core/PacientInfo.h"
#include "core/TextTables.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

constexpr int kBuiltInDiagnoses = 22;
constexpr int kPacemakerDiagnosis = 21;
constexpr int kDiagnNameWidth = 50;  // diagn.name

bool readNames(db::Connection& c, db::SqlText sql, QStringList* names, std::vector<int>* ids, QString* error) {
  db::Query q(c.newQuery(sql));
  if (!q.exec()) return fail(error, q.error());
  while (q.next()) {
    if (ids) ids->push_back(q.value(0).toInt());
    names->append(q.value(1).toString());
  }
  return true;
}

bool rowShown(EntryRow r, const EntryFrameSettings& s) {
  switch (r) {
    case EntryRow::Owner:
    case EntryRow::Num: return !s.mainMenuMode;
    case EntryRow::Parus: return s.ParusFusion;
    case EntryRow::Name:
    case EntryRow::Pantr: return !s.OneString;
    case EntryRow::Card: return s.Card;
    case EntryRow::Address: return s.Address;
    case EntryRow::WorkPlace: return s.WorkPlace;
    case EntryRow::PolicyNum: return s.PolicyNum;
    case EntryRow::Otdel: return s.VvOtdel;
    case EntryRow::Area: return s.AreaList;
    case EntryRow::Doctor: return s.DoctorList;
    case EntryRow::ADS:
    case EntryRow::ADD: return s.Pressure;
    case EntryRow::Medic: return s.Medicaments;
    case EntryRow::Diagn1: return s.VvDiagnos;
    case EntryRow::Diagn2: return s.VvDiagnos2;
    case EntryRow::Anamnez: return s.VvSimptom;
    default: return true;
  }
}

std::optional<int> number(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

std::vector<RowPlace> layoutRows(const EntryFrameSettings& s, int* height) {
  std::vector<RowPlace> rows(static_cast<std::size_t>(EntryRow::Count));
  int top = 0;
  for (int i = 0; i < static_cast<int>(EntryRow::Count); ++i) {
    const auto r = static_cast<EntryRow>(i);
    RowPlace& p = rows[static_cast<std::size_t>(i)];
    p.shown = rowShown(r, s);
    if (!p.shown) continue;
    p.top = top;
    p.height = s.IncreaseDataForm && i >= static_cast<int>(EntryRow::Parus) ? 35 : 28;
    top += p.height;
  }
  if (height) *height = top;
  return rows;
}

bool fillReferenceLists(db::Connection& c, bool withOtdels, ReferenceLists* out, QString* error) {
  ReferenceLists l;
  if (withOtdels &&
      !readNames(c, "SELECT id, name FROM otdel WHERE id > 0 AND name <> '' ORDER BY name", &l.otdels, nullptr, error))
    return false;
  if (!readNames(c, "SELECT id, name FROM area WHERE id > 0 AND name <> '' ORDER BY name", &l.areas, nullptr, error) ||
      !readNames(c, "SELECT id, name FROM doctor WHERE id > 0 AND name <> '' ORDER BY name", &l.doctors, nullptr,
                 error))
    return false;
  for (int code = 1; code <= kBuiltInDiagnoses; ++code) {
    const QString name = QString::fromUtf8(BuiltInDiagnosisNames[static_cast<std::size_t>(code)]).trimmed();
    if (name.isEmpty()) continue;
    l.diagnoses << name;
    l.diagnosisCodes.push_back(code);
  }
  if (!readNames(c, "SELECT kd, name FROM diagn WHERE kd > 0 ORDER BY name", &l.diagnoses, &l.diagnosisCodes, error))
    return false;
  *out = std::move(l);
  return true;
}

bool diagnosisName(db::Connection& c, int code, QString* name, QString* error) {
  if (code == -1) {
    name->clear();
  } else if (code >= 1 && code <= kBuiltInDiagnoses) {
    *name = QString::fromUtf8(BuiltInDiagnosisNames[static_cast<std::size_t>(code)]).trimmed();
  } else if (code < 23) {
    *name = QStringLiteral("Обследование");
  } else {
    db::Query q(c.newQuery("SELECT name FROM diagn WHERE kd = :kd"));
    q.bind(QStringLiteral("kd"), code);
    if (!q.exec()) return fail(error, q.error());
    *name = q.next() ? q.value(0).toString().trimmed() : QString();
  }
  return true;
}

bool typedDiagnosisCode(db::Connection& c, const QString& typed, int* code, QString* error) {
  const QString t = typed.trimmed().left(kDiagnNameWidth);
  if (t.isEmpty()) {
    *code = 0;
    return true;
  }
  db::StoredProc p(c.newStoredProc(QStringLiteral("GET_DIAGN_ID")));
  p.set(QStringLiteral("IN_NAME"), t);
  if (!p.execute()) return fail(error, p.error());
  *code = p.value(QStringLiteral("OUT_ID")).toInt();
  return true;
}

bool doctorNames(db::Connection& c, QStringList* names, QString* error) {
  names->clear();
  return readNames(c, "SELECT id, name FROM doctor WHERE id > 0 AND name <> '' ORDER BY name", names, nullptr, error);
}

EntryInput EntryValues::entryInput() const {
  EntryInput in;
  in.surname = fio;
  in.name = name;
  in.patronymic = pantr;
  in.birthYear = birthYear;
  in.birthDay = birthDay;
  in.birthMonth = birthMonth;
  in.genderIndex = gender;
  return in;
}

EntryValues showPacient(const TPacientInfo& r, bool oneString, bool cardiographListMode) {
  EntryValues v;
  v.studyNumber = static_cast<int>(r.PacientNum);
  const auto t = r.InputDate();
  const auto days = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd(std::chrono::sys_days(days.time_since_epoch()));
  const std::chrono::hh_mm_ss hms(t - days);
  v.input = QDateTime(QDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                            static_cast<int>(static_cast<unsigned>(ymd.day()))),
                      QTime(static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                            static_cast<int>(hms.seconds().count())));
  std::string s, n, p;
  TPacientInfo::SplitFIO(r.FIO(), s, n, p);
  if (oneString) {
    v.fio = QString::fromStdString(s + " " + n + " " + p).trimmed();
  } else {
    v.fio = QString::fromStdString(s);
    v.name = QString::fromStdString(n);
    v.pantr = QString::fromStdString(p);
  }
  v.birthYear = QString::number(r.BirthYear2Digit());
  if (!cardiographListMode) {
    v.birthDay = QString::number(r.BirthDayOfMonth());
    v.birthMonth = QString::number(r.BirthMonth());
  }
  v.gender = r.Sex() == TSex::sFemale ? 1 : 0;
  v.card = QString::fromStdString(r.Card);
  v.address = QString::fromStdString(r.Address());
  v.workPlace = QString::fromStdString(r.WorkPlace());
  v.policy = QString::fromStdString(r.PolicyNum());
  v.area = QString::fromStdString(r.Area());
  v.otdel = QString::fromStdString(r.Otdel);
  v.doctor = QString::fromStdString(r.Doctor());
  v.ads = QString::number(r.ADS());
  v.add = QString::number(r.ADD());
  v.constitution = r.Constitution() > 2 ? 0 : r.Constitution();
  v.medicCode = r.MedicamentCode() >= 1 && r.MedicamentCode() <= 9 ? r.MedicamentCode() : 0;
  v.diagn1 = r.DiagnosCode1();
  v.diagn2 = r.DiagnosCode2();
  return v;
}

bool storePacient(const EntryValues& v, TPacientInfo& r, db::Connection& c, const StoreOptions& o, QString* error) {
  // Everything that can refuse comes first: the birth date, then the typed
  // diagnoses (which may add a diagn row).
  const int typedYear = number(v.birthYear).value_or(-1);
  const int fullYear = fullBirthYear(typedYear, o.currentYear > 0 ? o.currentYear : o.now.date().year());
  const int day = number(v.birthDay).value_or(0), month = number(v.birthMonth).value_or(0);
  if (!IsBirthYearValid(v.birthYear) || !QDate(fullYear, month > 0 ? month : 1, day > 0 ? day : 1).isValid())
    return fail(error, kBadBirthDateMessage);
  int codes[2] = {v.diagn1, v.diagn2};
  const QString* texts[2] = {&v.diagn1Text, &v.diagn2Text};
  for (int i = 0; i < 2; ++i)
    if (codes[i] == -1 && !typedDiagnosisCode(c, *texts[i], &codes[i], error)) return false;
  if (v.pacemaker) codes[0] = kPacemakerDiagnosis;

  const QDateTime input = o.inputFromEdits ? v.input : o.now;
  r.setInputDate(std::chrono::local_days(std::chrono::year_month_day(std::chrono::year(input.date().year()),
                                                                      std::chrono::month(input.date().month()),
                                                                      std::chrono::day(input.date().day()))) +
                 std::chrono::seconds(input.time().msecsSinceStartOfDay() / 1000));
  r.setFIO(text(v.fio.trimmed() + ' ' + v.name.trimmed() + ' ' + v.pantr.trimmed()));
  r.setBirthYear(typedYear);
  r.setBirthday(std::chrono::year_month_day(std::chrono::year(fullYear),
                                            std::chrono::month(static_cast<unsigned>(month > 0 ? month : 1)),
                                            std::chrono::day(static_cast<unsigned>(day > 0 ? day : 1))));
  r.setSex(v.gender == 0 ? TSex::sMale : TSex::sFemale);
  r.Card = text(v.card);
  r.Otdel = text(v.otdel);
  r.setAddress(text(v.address));
  const QString workPlace = v.workPlace.left(static_cast<qsizetype>(TPacientInfo::kWorkPlaceLength));
  r.setWorkPlace(text(workPlace));
  r.WorkPlace2 = text(workPlace);
  r.setPolicyNum(text(v.policy));
  r.setArea(text(v.area));
  r.setDoctor(text(v.doctor));
  r.setADS(number(v.ads).value_or(0));
  r.setADD(number(v.add).value_or(0));
  r.setConstitution(v.constitution);
  r.setMedicamentCode(v.medicCode);
  r.setDiagnosCode1(codes[0]);
  r.setDiagnosCode2(codes[1]);
  r.AnamnesisCode1 = static_cast<std::int16_t>(v.anam1);
  r.AnamnesisCode2 = static_cast<std::int16_t>(v.anam2);
  return true;
}

PatientCard::PatientCard(const QString& surname, const QString& name, const QString& patronymic,
                         const QDate& birthDate, bool isMale, const QString& address, int constitution, int diagn1,
                         int diagn2, bool editMode)
    : m_editMode(editMode) {
  m_data.surname = surname;
  m_data.name = name;
  m_data.patronymic = patronymic;
  m_data.address = address;
  if (editMode && birthDate.isValid()) {
    m_data.birthDay = birthDate.toString(QStringLiteral("dd"));
    m_data.birthMonth = birthDate.toString(QStringLiteral("MM"));
    m_data.birthYear = birthDate.toString(QStringLiteral("yyyy"));
  }
  m_data.gender = isMale ? 0 : 1;
  m_data.constitution = constitution;
  m_data.diagn1 = diagn1;
  m_data.diagn2 = diagn2;
  m_data.pacemaker = diagn1 == kPacemakerDiagnosis || diagn2 == kPacemakerDiagnosis;
}

void PatientCard::setPacemaker(bool on) {
  m_data.pacemaker = on;
  if (!on) {
    if (m_data.diagn1 == kPacemakerDiagnosis) m_data.diagn1 = 0;
    if (m_data.diagn2 == kPacemakerDiagnosis) m_data.diagn2 = 0;
  }
  m_changed = true;
}

QString PatientCard::ok() {
  EntryInput in;
  in.surname = m_data.surname;
  in.birthDay = m_data.birthDay;
  in.birthMonth = m_data.birthMonth;
  in.birthYear = m_data.birthYear;
  in.genderIndex = m_data.gender;
  if (!m_editMode) {
    const EntryCheck check = CheckNewPatientCard(in);
    if (!check.ok) return check.message;
  }
  if (!CheckBirthDate(in, QDate::currentDate())) return kBadBirthDateMessage;
  m_accepted = true;
  return {};
}

bool PatientCard::result(PatientCardResult* out) const {
  if (!m_accepted || (m_editMode && !m_changed)) return false;
  out->surname = m_data.surname;
  out->name = m_data.name;
  out->patronymic = m_data.patronymic;
  out->address = m_data.address;
  out->birthDate = QDate(number(m_data.birthYear).value_or(0), number(m_data.birthMonth).value_or(0),
                         number(m_data.birthDay).value_or(0));
  out->isMale = m_data.gender == 0;
  out->constitution = m_data.constitution;
  out->diagn1 = m_data.pacemaker ? kPacemakerDiagnosis : m_data.diagn1;
  out->diagn2 = m_data.diagn2;
  return true;
}

}  // namespace talvesk::archive
