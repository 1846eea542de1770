#include "archive/PatientEntry.h"

#include <algorithm>

#include "core/PacientInfo.h"

namespace talvesk::archive {

namespace {

std::optional<int> number(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

bool inRange(const QString& text, int lo, int hi) {
  const auto v = number(text);
  return v && *v >= lo && *v <= hi;
}

EntryCheck refuse(const QString& message, EntryField focus) { return {false, message, focus}; }

// Splits the one-string name as the archive does.
void splitOneString(const QString& fio, QString* surname, QString* name) {
  std::string s, n, p;
  TPacientInfo::SplitFIO(fio.toStdString(), s, n, p);
  *surname = QString::fromStdString(s);
  *name = QString::fromStdString(n);
}

void settleDayAndMonth(EntryInput& in, bool* onlyBirthYear) {
  const bool both = IsBirthDayValid(in.birthDay) && IsBirthMonthValid(in.birthMonth);
  if (!both) {
    in.birthDay = QStringLiteral("1");
    in.birthMonth = QStringLiteral("1");
  }
  if (onlyBirthYear) *onlyBirthYear = !both;
}

EntryCheck checkEntry(EntryInput& in, bool oneString, bool* onlyBirthYear, bool askPatronymic,
                      const QString& yearMessage) {
  QString surname = in.surname.trimmed(), name = in.name.trimmed();
  if (oneString) splitOneString(in.surname, &surname, &name);
  if (surname.isEmpty()) return refuse(QStringLiteral("Пожалуйста, введите фамилию пациента"), EntryField::Surname);
  if (name.isEmpty())
    return refuse(QStringLiteral("Пожалуйста, введите имя пациента"), oneString ? EntryField::Surname : EntryField::Name);
  if (askPatronymic && !oneString && in.patronymic.trimmed().isEmpty())
    return refuse(QStringLiteral("Пожалуйста, введите отчество пациента"), EntryField::Patronymic);
  if (!IsBirthYearValid(in.birthYear)) return refuse(yearMessage, EntryField::BirthYear);
  settleDayAndMonth(in, onlyBirthYear);
  if (in.genderIndex != 0 && in.genderIndex != 1)
    return refuse(QStringLiteral("Пожалуйста, введите пол пациента"), EntryField::Gender);
  return {};
}

}  // namespace

const QString kBadBirthDateMessage = QStringLiteral("Неверная дата рождения пациента!");

bool IsBirthYearValid(const QString& text) { return inRange(text, 0, 99) || inRange(text, 1000, 9999); }
bool IsBirthDayValid(const QString& text) { return inRange(text, 1, 31); }
bool IsBirthMonthValid(const QString& text) { return inRange(text, 1, 12); }

int fullBirthYear(int typed, int currentYear) {
  return typed >= 0 && typed < 100 ? TPacientInfo::twoDigitCentury(typed, currentYear) : typed;
}

bool CheckBirthDate(const EntryInput& in, const QDate& today,
                    const std::function<void(const QString&, const QString&)>& log) {
  const int day = number(in.birthDay).value_or(0), month = number(in.birthMonth).value_or(0);
  const int year = fullBirthYear(number(in.birthYear).value_or(-1), today.year());
  const QDate d(year, month, day);
  if (d.isValid() && d <= today) return true;
  if (log)
    log(QStringLiteral("CheckDate"),
        QStringLiteral("d=%1 m=%2 y=%3").arg(in.birthDay.trimmed(), in.birthMonth.trimmed(), in.birthYear.trimmed()));
  return false;
}

EntryCheck CheckRequiredFields(EntryInput& in, bool oneString, bool* onlyBirthYear) {
  return checkEntry(in, oneString, onlyBirthYear, false,
                    QStringLiteral("Необходимо ввести последние 2 или 4 цифры года рождения пациента!"));
}

EntryCheck CheckPatientDialog(EntryInput& in, bool oneString, bool* onlyBirthYear) {
  return checkEntry(in, oneString, onlyBirthYear, true,
                    QStringLiteral("Необходимо ввести последние 2 цифры года рождения пациента!"));
}

EntryCheck CheckNewPatientCard(const EntryInput& in) {
  if (in.surname.trimmed().isEmpty()) return refuse(QStringLiteral("Введите фамилию пациента"), EntryField::Surname);
  if (number(in.birthDay).value_or(0) <= 0)
    return refuse(QStringLiteral("Введите дату рождения пациента"), EntryField::BirthDay);
  if (number(in.birthMonth).value_or(0) <= 0)
    return refuse(QStringLiteral("Введите месяц рождения пациента"), EntryField::BirthMonth);
  if (number(in.birthYear).value_or(0) < 1900)
    return refuse(QStringLiteral("Введите год рождения пациента"), EntryField::BirthYear);
  if (in.genderIndex != 0 && in.genderIndex != 1)
    return refuse(QStringLiteral("Укажите пол пациента"), EntryField::Gender);
  return {};
}

bool systolicEnterSkipsDiastolic(int systolic) { return systolic < 1; }

bool diastolicEnterMovesOn(int systolic, int diastolic) {
  return systolic >= diastolic && !(diastolic == 0 && systolic > 0);
}

const std::array<QString, 10> kMedicamentNames = {
    QString(),
    QStringLiteral("сердечные гликозиды"),
    QStringLiteral("хинидин"),
    QStringLiteral("кордарон"),
    QStringLiteral("пр. антиритмические"),
    QStringLiteral("нитропрепараты"),
    QStringLiteral("Антогонисты Ca"),
    QStringLiteral("Б-блокаторы"),
    QStringLiteral("антигипертензионные"),
    QStringLiteral("диуретики"),
};

const std::array<QString, 5> kSymptomNames = {
    QStringLiteral("Отсутствуют"), QStringLiteral("Головокружение"), QStringLiteral("Слабость"),
    QStringLiteral("Одышка"), QStringLiteral("Боль в области сердца"),
};

int pickListColumns(int sourceCount) {
  // One column per started 30 names; the radio group refuses a count of 0
  // and keeps the two columns it had, and takes at most 16.
  if (sourceCount < 30) return 2;
  return std::min(16, sourceCount / 30 + (sourceCount % 30 ? 1 : 0));
}

PickList SetListKind(ListKind kind, const QStringList& source) {
  PickList l;
  l.kind = kind;
  const QString keyboard = QStringLiteral("0. Ввести с клавиатуры");
  switch (kind) {
    case ListKind::Areas:
      l.formCaption = QStringLiteral("Выбор участка");
      l.listCaption = QStringLiteral("Список участков");
      l.items << keyboard;
      break;
    case ListKind::Doctors:
      l.formCaption = QStringLiteral("Выбор врача");
      l.listCaption = QStringLiteral("Список врачей");
      l.items << keyboard;
      break;
    case ListKind::Medicaments:
      l.formCaption = QStringLiteral("Выбор медикаментов");
      l.listCaption = QStringLiteral("Список медикаментов");
      l.items << QStringLiteral("0. <нет>");
      break;
    case ListKind::Diagnoses:
      l.formCaption = QStringLiteral("Список диагнозов");
      l.listCaption = QStringLiteral("Выбор диагноза");
      l.items << QStringLiteral("0. ОБСЛЕДОВАНИЕ");
      l.manualInput = true;
      break;
    case ListKind::Symptoms:
      l.formCaption = QStringLiteral("Выбор симпотомов");
      l.listCaption = QStringLiteral("Симптомы");
      for (const QString& s : kSymptomNames) l.items << s;
      l.enabled.assign(static_cast<std::size_t>(l.items.size()), true);
      return l;
    case ListKind::Departments:
      l.formCaption = QStringLiteral("Выбор отделения");
      l.listCaption = QStringLiteral("Список отделений");
      l.items << keyboard;
      break;
  }
  if (kind == ListKind::Medicaments) {
    l.columns = 1;
    for (int n = 1; n <= 9; ++n) l.items << QStringLiteral("%1. %2").arg(n).arg(kMedicamentNames[n]).trimmed();
  } else {
    l.columns = pickListColumns(static_cast<int>(source.size()));
    int n = 0;
    for (const QString& name : source) {
      const QString shown = kind == ListKind::Diagnoses ? name.toUpper() : name;
      l.items << QStringLiteral("%1. %2").arg(++n).arg(shown);
    }
  }
  for (const QString& item : l.items) l.enabled.push_back(item.trimmed().size() > 3);
  // Sizes: column width 320 for diagnoses, 300 otherwise; rows of 18 pixels.
  const int columnWidth = kind == ListKind::Diagnoses ? 320 : 300;
  const int count = static_cast<int>(l.items.size());
  int rows = count;
  if (l.columns == 1) {
    l.listWidth = columnWidth;
    l.clientWidth = 600;
  } else {
    l.listWidth = l.clientWidth = l.columns * columnWidth;
    rows = count / l.columns + count % l.columns;
    if (l.columns > 3) l.clientWidth = 900;
  }
  l.clientHeight = rows * 18 + 30 + (kind == ListKind::Diagnoses ? 25 : 0);
  return l;
}

int SetChosenIndex(const PickList& list, int position) {
  if (position >= 0 && position < list.items.size() && list.enabled[static_cast<std::size_t>(position)])
    return position;
  return 0;
}

int preselectByName(const QStringList& names, const QString& text) {
  const QString t = text.trimmed();
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].trimmed() == t) return static_cast<int>(i) + 1;
  return 0;
}

int preselectByCode(const std::vector<int>& codes, int code) {
  if (code <= 0) return 0;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == code) return static_cast<int>(i) + 1;
  return 0;
}

void tickSymptom(std::array<bool, 5>& ticks, int position) {
  if (position < 0 || position >= 5 || !ticks[static_cast<std::size_t>(position)]) return;
  if (position == 0) {
    for (int i = 1; i < 5; ++i) ticks[static_cast<std::size_t>(i)] = false;
    return;
  }
  ticks[0] = false;
  int n = 0;
  for (bool t : ticks) n += t ? 1 : 0;
  if (n > 2) ticks[static_cast<std::size_t>(position)] = false;
}

Symptoms symptomsOf(const std::array<bool, 5>& ticks) {
  Symptoms s;
  for (int i = 1; i < 5; ++i) {
    if (!ticks[static_cast<std::size_t>(i)]) continue;
    if (s.anam1 == 0) {
      s.anam1 = i;
      s.text = kSymptomNames[static_cast<std::size_t>(i)];
    } else if (s.anam2 == 0) {
      s.anam2 = i;
      s.text += QStringLiteral(", ") + kSymptomNames[static_cast<std::size_t>(i)];
    }
  }
  return s;
}

}  // namespace talvesk::archive
