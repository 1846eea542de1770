/*
 * Implements the patient entry frame: a column of rows whose widgets hold the input, with a few
 * members beside them for values that are codes. ApplySettings has to run first, because the
 * layout, the handling of the name and the pick buttons depend on m_settings. Data enters through
 * ShowPacient, fillFromSearch, fillFromReferral, applyPreset or the pick methods, which share one
 * list window. It leaves through values(), which the checks and StorePacient use as their snapshot
 * of the form. The event filter adds the keyboard path between the fields.
 */
#include "archive/ui/PatientEntryFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include "archive/ui/TalvLists.h"
#include "core/OperationsLog.h"
#include "core/PacientInfo.h"
#include "core/SystemHelpers.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {

namespace {

// Shared by the frame and its rows; layoutRows supplies only the tops and heights.
constexpr int kFrameWidth = 560;

QString timeLabel(const QTime& t) { return QStringLiteral("  ") + t.toString(QStringLiteral("HH:mm")); }

// Converts year text for EditBirthYear, where -1 is the blank value. "1957" gives 1957, while an
// empty or non-numeric text gives -1.
int spinValue(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : -1;
}

}  // namespace

TFrPacientInfoEdit::TFrPacientInfoEdit(db::Connection& work, app::IMessages& messages, TFTalvLists& lists,
                                       QWidget* parent)
    : QWidget(parent), m_work(work), m_messages(messages), m_listWindow(lists) {
  setObjectName(QStringLiteral("PIEdit"));
  LblOwner = new QLabel(this);
  LblNum = new QLabel(this);
  EditDate = new QDateEdit(this);
  EditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  lDate = new QLabel(this);
  EditTime = new QTimeEdit(this);
  EditTime->setDisplayFormat(QStringLiteral("HH:mm"));
  lTime = new QLabel(this);
  RzBitBtn3 = new QPushButton(QStringLiteral("Поиск"), this);
  ParusCard = capitalEdit();
  btnGetOrder = new QPushButton(QStringLiteral("Получить направления по номеру карты"), this);
  EditFIO = capitalEdit();
  EditName = capitalEdit();
  EditPantr = capitalEdit();
  EditBirthYear = new QSpinBox(this);
  // The range starts at -1 because a spin box shows its special text only at the minimum. values()
  // turns a negative year back into an empty string.
  EditBirthYear->setRange(-1, 9999);
  EditBirthYear->setSpecialValueText(QStringLiteral(" "));  // -1: blank
  EditBirthYear->setValue(-1);
  EditBirthDay = new QLineEdit(this);
  EditBirthMonth = new QLineEdit(this);
  EditBirthDay->installEventFilter(this);
  EditBirthMonth->installEventFilter(this);
  EditBirthYear->installEventFilter(this);
  EditGender = new QComboBox(this);
  EditGender->addItems({QStringLiteral("М"), QStringLiteral("Ж")});
  EditGender->installEventFilter(this);
  BtnGender0 = new QPushButton(this);
  BtnGender1 = new QPushButton(this);
  EdCard = capitalEdit();
  btnGetXMLByCard = new QPushButton(QStringLiteral("Заполнить"), this);
  EditAddress = capitalEdit();
  EditWorkPlace = capitalEdit();
  EditPolicyNum = capitalEdit();
  EditOtdel = buttonEdit(&BtnOtdel, [this] { pickOtdel(); });
  EditArea = buttonEdit(&BtnArea, [this] { pickArea(); });
  EditDoctor = buttonEdit(&BtnDoctor, [this] { pickDoctor(); });
  EditADS = capitalEdit();
  EditADD = capitalEdit();
  EditConstitution = new QComboBox(this);
  EditConstitution->addItems({QStringLiteral("Нормостеник"), QStringLiteral("Гиперстеник"), QStringLiteral("Астеник")});
  EditConstitution->installEventFilter(this);
  const char* constCaptions[] = {"Норм", "Гип", "Аст"};
  for (int i = 0; i < 3; ++i) {
    BtnConst[static_cast<std::size_t>(i)] = new QPushButton(QString::fromUtf8(constCaptions[i]), this);
    BtnConst[static_cast<std::size_t>(i)]->setToolTip(EditConstitution->itemText(i));
    connect(BtnConst[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] {
      // In hospital mode a disabled combo box means the constitution is fixed, so the short
      // buttons must not change it either.
      if (!(m_settings.hospitalMode && !EditConstitution->isEnabled())) EditConstitution->setCurrentIndex(i);
    });
  }
  EditMedic = buttonEdit(&BtnMedic, [this] { pickMedic(); });
  // Read-only, so that the text always comes from the list and matches m_medicCode.
  EditMedic->setReadOnly(true);
  chPacemaker = new QCheckBox(QStringLiteral("ИВР"), this);
  EditDiagn1 = buttonEdit(&BtnDiagn1, [this] { pickDiagnosis(0); });
  EditDiagn2 = buttonEdit(&BtnDiagn2, [this] { pickDiagnosis(1); });
  // Both diagnoses start read-only, since their text normally belongs to a code. showDiagnosis
  // opens the field for code -1, a diagnosis typed by hand.
  EditDiagn1->setReadOnly(true);
  EditDiagn2->setReadOnly(true);
  EditAnamnez = buttonEdit(&BtnAnamnez, [this] { pickSymptoms(); });

  // These two captions change at run time, so they are members placed as ordinary widgets in rows
  // with an empty label text.
  LblFIO = new QLabel(QStringLiteral("Фамилия "), this);
  LblArea = new QLabel(QStringLiteral("Участок "), this);
  addRow(EntryRow::Owner, {}, {LblOwner});
  addRow(EntryRow::Num, {}, {LblNum});
  addRow(EntryRow::Date, QStringLiteral("Дата ввода "), {EditDate, lDate});
  addRow(EntryRow::Time, QStringLiteral("Время ввода "), {EditTime, lTime, RzBitBtn3});
  addRow(EntryRow::Parus, {}, {ParusCard, btnGetOrder});
  addRow(EntryRow::FIO, {}, {LblFIO, EditFIO});
  addRow(EntryRow::Name, QStringLiteral("Имя "), {EditName});
  addRow(EntryRow::Pantr, QStringLiteral("Отчество "), {EditPantr});
  addRow(EntryRow::BirthYear, QStringLiteral(" Г. р. "),
         {EditBirthYear, new QLabel(QStringLiteral("Дата "), this), EditBirthDay,
          new QLabel(QStringLiteral("Месяц "), this), EditBirthMonth});
  addRow(EntryRow::Gender, QStringLiteral("Пол "), {EditGender, BtnGender0, BtnGender1});
  addRow(EntryRow::Card, QStringLiteral("Карта "), {EdCard, btnGetXMLByCard});
  addRow(EntryRow::Address, QStringLiteral("Адрес "), {EditAddress});
  addRow(EntryRow::WorkPlace, QStringLiteral("Место работы "), {EditWorkPlace});
  addRow(EntryRow::PolicyNum, QStringLiteral("№ полиса "), {EditPolicyNum});
  addRow(EntryRow::Otdel, QStringLiteral("Отделение "), {EditOtdel, BtnOtdel});
  addRow(EntryRow::Area, {}, {LblArea, EditArea, BtnArea});
  addRow(EntryRow::Doctor, QStringLiteral("Направил "), {EditDoctor, BtnDoctor});
  addRow(EntryRow::ADS, QStringLiteral("АД систол."), {EditADS});
  addRow(EntryRow::ADD, QStringLiteral("АД диаст."), {EditADD});
  addRow(EntryRow::Constitution, QStringLiteral("Конституция "),
         {EditConstitution, BtnConst[0], BtnConst[1], BtnConst[2]});
  addRow(EntryRow::Medic, QStringLiteral("Медикаменты "), {EditMedic, BtnMedic});
  addRow(EntryRow::Pacemaker, {}, {chPacemaker});
  addRow(EntryRow::Diagn1, QStringLiteral("Диагноз 1 "), {EditDiagn1, BtnDiagn1});
  addRow(EntryRow::Diagn2, QStringLiteral("Диагноз 2 "), {EditDiagn2, BtnDiagn2});
  addRow(EntryRow::Anamnez, QStringLiteral("Симптомы "), {EditAnamnez, BtnAnamnez});

  // The gender buttons do nothing in hospital mode, even where they have not been disabled by a
  // preset.
  connect(BtnGender0, &QPushButton::clicked, this, [this] {
    if (!m_settings.hospitalMode) EditGender->setCurrentIndex(0);
  });
  connect(BtnGender1, &QPushButton::clicked, this, [this] {
    if (!m_settings.hospitalMode) EditGender->setCurrentIndex(1);
  });
  // The three action buttons call optional callbacks set by the owner of the frame; without a
  // callback a click has no effect.
  connect(RzBitBtn3, &QPushButton::clicked, this, [this] {
    if (onSearch) onSearch();
  });
  connect(btnGetOrder, &QPushButton::clicked, this, [this] {
    if (onGetOrder) onGetOrder(ParusCard->text());
  });
  btnGetXMLByCard->setVisible(false);
  connect(btnGetXMLByCard, &QPushButton::clicked, this, [this] {
    if (onGetXMLByCard) onGetXMLByCard(EdCard->text());
  });
  // Enter moves through the name and birth fields in this order.
  m_enterNext = {{EditFIO, EditName},         {ParusCard, EditName},      {EditName, EditPantr},
                 {EditPantr, EditBirthDay},   {EditBirthDay, EditBirthMonth}, {EditBirthMonth, EditBirthYear},
                 {EditBirthYear, EditGender}, {EditAddress, EditWorkPlace}, {EdCard, EditWorkPlace}};
  for (QLineEdit* e : {EditWorkPlace, EditPolicyNum, EditOtdel, EditArea, EditDoctor, EditMedic, EditDiagn1,
                       EditDiagn2, EditAnamnez})
    e->installEventFilter(this);
}

// Makes a line edit that capitalises typing and is watched by eventFilter. Only user input
// triggers textEdited, so text set by code keeps its case; the cursor is put back because setText
// moves it to the end.
QLineEdit* TFrPacientInfoEdit::capitalEdit() {
  auto* e = new QLineEdit(this);
  connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
    const int pos = e->cursorPosition();
    e->setText(t.toUpper());
    e->setCursorPosition(pos);
  });
  e->installEventFilter(this);
  return e;
}

// Makes a field together with its "..." button. The field is returned and the button handed back
// through `button`; placing them side by side is left to addRow.
QLineEdit* TFrPacientInfoEdit::buttonEdit(QToolButton** button, const std::function<void()>& pick) {
  QLineEdit* e = capitalEdit();
  *button = new QToolButton(this);
  (*button)->setText(QStringLiteral("..."));
  connect(*button, &QToolButton::clicked, this, pick);
  return e;
}

// Puts widgets into one row and files it in m_rows under its EntryRow value. No outer layout holds
// the rows: ApplySettings places them by geometry, and hiding a row hides everything in it.
QWidget* TFrPacientInfoEdit::addRow(EntryRow r, const QString& label, std::initializer_list<QWidget*> widgets) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 1, 4, 1);
  if (!label.isEmpty()) {
    auto* l = new QLabel(label, row);
    l->setFixedWidth(110);
    layout->addWidget(l);
  }
  for (QWidget* w : widgets) {
    w->setParent(row);
    layout->addWidget(w);
  }
  layout->addStretch();
  m_rows[static_cast<std::size_t>(r)] = row;
  return row;
}

// Stores the settings and rebuilds everything that depends on them, then returns the resulting
// frame height. It can be called again, since it sets both variants of each size and caption.
int TFrPacientInfoEdit::ApplySettings(const EntryFrameSettings& s, const QString& ownerOrganization) {
  m_settings = s;
  LblOwner->setText(ownerOrganization);
  SetRussianKeyboard();
  LblFIO->setText(s.OneString ? QStringLiteral("ФИО ") : QStringLiteral("Фамилия "));
  // With the whole name in one field, Enter skips the first name and patronymic and goes straight
  // to the birth day. Setting both cases lets the setting be switched back.
  m_enterNext[EditFIO] = s.OneString ? static_cast<QWidget*>(EditBirthDay) : EditName;
  int height = 0;
  const std::vector<RowPlace> places = layoutRows(s, &height);
  // Entry i of `places` belongs to m_rows[i], so layoutRows has to return the rows in the order of
  // EntryRow.
  for (std::size_t i = 0; i < places.size(); ++i) {
    m_rows[i]->setVisible(places[i].shown);
    if (places[i].shown) m_rows[i]->setGeometry(0, places[i].top, kFrameWidth, places[i].height);
  }
  QFont f = font();
  f.setPointSize(s.IncreaseDataForm ? 15 : 11);
  for (QWidget* w : std::initializer_list<QWidget*>{ParusCard, EditFIO, EditName, EditPantr, EditGender, EdCard, EditAddress,
                     EditWorkPlace, EditPolicyNum, EditOtdel, EditArea, EditDoctor, EditADS, EditADD})
    w->setFont(f);
  QFont birth = font();
  birth.setPointSize(s.IncreaseDataForm ? 15 : 13);
  for (QWidget* w : std::initializer_list<QWidget*>{EditBirthDay, EditBirthMonth, EditBirthYear, BtnGender0, BtnGender1})
    w->setFont(birth);
  EditBirthDay->setFixedWidth(s.IncreaseDataForm ? 50 : 35);
  EditBirthMonth->setFixedWidth(s.IncreaseDataForm ? 50 : 35);
  EditBirthYear->setFixedWidth(s.IncreaseDataForm ? 140 : 100);
  BtnGender0->setFixedWidth(s.IncreaseDataForm ? 45 : 30);
  BtnGender1->setFixedWidth(s.IncreaseDataForm ? 45 : 30);
  EditConstitution->setFixedWidth(s.IncreaseDataForm ? 160 : 120);
  // The captions come from the combo box, so button 0 and button 1 always name the items they
  // select.
  BtnGender0->setText(EditGender->itemText(0));
  BtnGender1->setText(EditGender->itemText(1));
  setFixedSize(kFrameWidth, height);
  return height;
}

// Prepares an empty form. Locks of an earlier preset are lifted first. If the study number cannot
// be read, the method returns false before any field is cleared.
bool TFrPacientInfoEdit::ClearForNewStudy(const QDateTime& now) {
  UnlockPacientFields();
  // A step of 0 reads the generator without advancing it. The label shows the next number as a
  // preview: a current value of 41 gives 42. No number is reserved by this.
  db::Query q(m_work.newQuery("SELECT GEN_ID(gen_study_id, 0) FROM rdb$database"));
  if (!q.exec() || !q.next()) {
    m_messages.error(q.error().toStdString());
    return false;
  }
  LblNum->setText(QStringLiteral("№ обследования %1").arg(q.value(0).toInt() + 1));
  EditDate->setDate(now.date());
  lDate->setText(QStringLiteral("  ") + now.date().toString(QStringLiteral("dd.MM.yyyy")));
  EditTime->setTime(now.time());
  lTime->setText(timeLabel(now.time()));
  for (QLineEdit* e : {ParusCard, EditFIO, EditName, EditPantr, EditBirthDay, EditBirthMonth, EdCard, EditAddress,
                       EditWorkPlace, EditPolicyNum, EditArea, EditOtdel, EditDoctor, EditADS, EditADD, EditMedic,
                       EditAnamnez})
    e->clear();
  EditBirthYear->setValue(-1);
  EditGender->setCurrentIndex(0);
  EditConstitution->setCurrentIndex(0);
  chPacemaker->setChecked(false);
  // These codes have no widget of their own, so clearing the texts alone would carry the previous
  // patient's codes into values().
  m_medicCode = m_anam1 = m_anam2 = 0;
  // Code 0 is the empty diagnosis. A failed lookup for the first one ends here with false and the
  // second is not tried.
  return SetDiagnosis1(0) && SetDiagnosis2(0);
}

// Shows a record by converting it to EntryValues first. m_settings.OneString decides how the name
// is split over the fields, so ApplySettings must have run before.
void TFrPacientInfoEdit::ShowPacient(const TPacientInfo& record, bool cardiographListMode) {
  const EntryValues v = showPacient(record, m_settings.OneString, cardiographListMode);
  LblNum->setText(QStringLiteral("№ обследования %1").arg(v.studyNumber));
  EditDate->setDate(v.input.date());
  EditTime->setTime(v.input.time());
  lDate->setText(QStringLiteral("  ") + v.input.date().toString(QStringLiteral("dd.MM.yyyy")));
  lTime->setText(timeLabel(v.input.time()));
  EditFIO->setText(v.fio);
  EditName->setText(v.name);
  EditPantr->setText(v.pantr);
  EditBirthYear->setValue(spinValue(v.birthYear));
  EditBirthDay->setText(v.birthDay);
  EditBirthMonth->setText(v.birthMonth);
  EditGender->setCurrentIndex(v.gender);
  EdCard->setText(v.card);
  EditAddress->setText(v.address);
  EditWorkPlace->setText(v.workPlace);
  EditPolicyNum->setText(v.policy);
  EditArea->setText(v.area);
  EditOtdel->setText(v.otdel);
  EditDoctor->setText(v.doctor);
  EditADS->setText(v.ads);
  EditADD->setText(v.add);
  EditConstitution->setCurrentIndex(v.constitution);
  // The code indexes the name table directly, so showPacient has to return one that lies inside
  // it. m_medicCode is set along with the text to keep the pair together.
  EditMedic->setText(kMedicamentNames[static_cast<std::size_t>(v.medicCode)]);
  m_medicCode = v.medicCode;
  SetDiagnosis1(v.diagn1);
  SetDiagnosis2(v.diagn2);
}

// Takes a snapshot of the form. Coded values come from the members and not from the shown text;
// only the diagnoses pass their text as well, which is needed when the code is -1 and the name was
// typed.
EntryValues TFrPacientInfoEdit::values() const {
  EntryValues v;
  v.input = QDateTime(EditDate->date(), EditTime->time());
  v.fio = EditFIO->text();
  // With one name field, `fio` carries the full name and the other two parts stay empty, even if
  // their hidden fields still hold text.
  if (!m_settings.OneString) {
    v.name = EditName->text();
    v.pantr = EditPantr->text();
  }
  v.birthYear = EditBirthYear->value() < 0 ? QString() : QString::number(EditBirthYear->value());
  v.birthDay = EditBirthDay->text();
  v.birthMonth = EditBirthMonth->text();
  v.gender = EditGender->currentIndex();
  v.card = EdCard->text();
  v.address = EditAddress->text();
  v.workPlace = EditWorkPlace->text();
  v.policy = EditPolicyNum->text();
  v.otdel = EditOtdel->text();
  v.area = EditArea->text();
  v.doctor = EditDoctor->text();
  v.ads = EditADS->text();
  v.add = EditADD->text();
  v.constitution = EditConstitution->currentIndex();
  v.medicCode = m_medicCode;
  v.anam1 = m_anam1;
  v.anam2 = m_anam2;
  v.pacemaker = chPacemaker->isChecked();
  v.diagn1 = m_diagn[0];
  v.diagn2 = m_diagn[1];
  v.diagn1Text = EditDiagn1->text();
  v.diagn2Text = EditDiagn2->text();
  return v;
}

// Passes the snapshot to storePacient and shows the reason if that refuses, so callers need only
// stop on false.
bool TFrPacientInfoEdit::StorePacient(TPacientInfo& record, const StoreOptions& options) {
  QString error;
  if (storePacient(values(), record, m_work, options, &error)) return true;
  m_messages.information(error.toStdString());
  return false;
}

// Maps a check's field to the widget that should get the focus. Other fields give null, and refuse
// then shows the message without moving the focus.
QWidget* TFrPacientInfoEdit::fieldOf(EntryField f) const {
  switch (f) {
    case EntryField::Surname: return EditFIO;
    case EntryField::Name: return EditName;
    case EntryField::Patronymic: return EditPantr;
    case EntryField::BirthDay: return EditBirthDay;
    case EntryField::BirthMonth: return EditBirthMonth;
    case EntryField::BirthYear: return EditBirthYear;
    case EntryField::Gender: return EditGender;
    default: return nullptr;
  }
}

// Returns false in every case, so a check can end with `c.ok || refuse(c)`: the message appears
// only on failure and the result is right both ways.
bool TFrPacientInfoEdit::refuse(const EntryCheck& check) {
  m_messages.information(check.message.toStdString());
  if (QWidget* w = fieldOf(check.focus)) w->setFocus();
  return false;
}

// Writes back only the birth day and month, the two values the checks may hand back in a different
// form.
void TFrPacientInfoEdit::setFields(const EntryInput& in) {
  EditBirthDay->setText(in.birthDay);
  EditBirthMonth->setText(in.birthMonth);
}

bool TFrPacientInfoEdit::CheckRequiredFields(bool* onlyBirthYear) {
  EntryInput in = values().entryInput();
  const EntryCheck c = archive::CheckRequiredFields(in, m_settings.OneString, onlyBirthYear);
  // This happens before the result is looked at, so the fields show the checked day and month even
  // when the input is refused.
  setFields(in);
  return c.ok || refuse(c);
}

bool TFrPacientInfoEdit::CheckPatientDialog(bool* onlyBirthYear) {
  EntryInput in = values().entryInput();
  const EntryCheck c = archive::CheckPatientDialog(in, m_settings.OneString, onlyBirthYear);
  setFields(in);
  return c.ok || refuse(c);
}

// Tests the birth date against today's date and passes log entries from the check on to the
// operations log. It changes no field; a refusal puts the focus on the birth day.
bool TFrPacientInfoEdit::CheckBirthDate() {
  const bool ok = archive::CheckBirthDate(values().entryInput(), QDate::currentDate(),
                                          [](const QString& kind, const QString& text) {
                                            WriteOperationsLog(kind.toStdString(), text.toStdString());
                                          });
  if (!ok) refuse({false, kBadBirthDateMessage, EntryField::BirthDay});
  return ok;
}

// Sets the code, name and editability of one diagnosis together. The field can be typed in only
// with code -1; for other codes the text is the looked-up name and must not drift away from its
// code.
bool TFrPacientInfoEdit::showDiagnosis(int which, int code) {
  QLineEdit* field = which == 0 ? EditDiagn1 : EditDiagn2;
  m_diagn[static_cast<std::size_t>(which)] = code;
  QString name, error;
  if (!diagnosisName(m_work, code, &name, &error)) {
    m_messages.error(error.toStdString());
    return false;
  }
  field->setText(name);
  field->setReadOnly(code != -1);
  if (which == 0 && code != -1) field->setToolTip(name);
  return true;
}

bool TFrPacientInfoEdit::SetDiagnosis1(int code) { return showDiagnosis(0, code); }
bool TFrPacientInfoEdit::SetDiagnosis2(int code) { return showDiagnosis(1, code); }

// Fills the form from a search result, or with `p` null from the typed name alone. Doctor,
// department, blood pressure and diagnoses are not part of a search result and keep what they
// show.
void TFrPacientInfoEdit::fillFromSearch(const FoundPatient* p, const QString& typed) {
  // Nothing found: only the typed name stays; no earlier patient's data.
  FoundPatient none;
  const FoundPatient& f = p ? *p : none;
  // The three parts are joined and cut to 50 characters, then split again by SplitFIO, so a found
  // name and a typed one take the same path into the fields.
  const QString full = p ? (f.fam + ' ' + f.name + ' ' + f.pname).left(50) : typed;
  std::string s, n, pn;
  TPacientInfo::SplitFIO(full.toStdString(), s, n, pn);
  if (m_settings.OneString) {
    EditFIO->setText(full.toUpper());
  } else {
    EditFIO->setText(QString::fromStdString(s));
    EditName->setText(QString::fromStdString(n));
    EditPantr->setText(QString::fromStdString(pn));
  }
  EditBirthYear->setValue(p ? spinValue(f.birthYear) : -1);
  // The date is used only when valid, because the database may hold just a year. The 5th of March
  // gives "5" and "3"; without a valid date both fields are blank.
  EditBirthDay->setText(p && f.birthDate.isValid() ? QString::number(f.birthDate.day()) : QString());
  EditBirthMonth->setText(p && f.birthDate.isValid() ? QString::number(f.birthDate.month()) : QString());
  // A search result marks gender with 1 for the first item, "М"; any other value selects "Ж".
  EditGender->setCurrentIndex(f.gender == 1 ? 0 : 1);
  EditAddress->setText(f.address);
  EditPolicyNum->setText(f.policyId);
  EditWorkPlace->setText(f.workPlace);
  EdCard->setText(f.card);
  if (m_settings.VvPalata) EditArea->setText(f.area);
}

// Starts from the present form contents, so whatever applyReferral leaves alone is written back
// unchanged. A blank year survives the round trip as an empty string and then -1.
void TFrPacientInfoEdit::fillFromReferral(const exchange::ReferralPatientFields& f) {
  EntryValues v = values();
  applyReferral(v, f);
  EditFIO->setText(v.fio);
  if (!m_settings.OneString) {
    EditName->setText(v.name);
    EditPantr->setText(v.pantr);
  }
  EditGender->setCurrentIndex(v.gender);
  EditBirthYear->setValue(spinValue(v.birthYear));
  EditBirthDay->setText(v.birthDay);
  EditBirthMonth->setText(v.birthMonth);
  EditDoctor->setText(v.doctor);
}

// Takes over values given from outside and locks their fields. Locks of an earlier preset are
// lifted first, so a field the new preset does not fill cannot stay locked.
void TFrPacientInfoEdit::applyPreset(const EntryPreset& p) {
  UnlockPacientFields();
  // Line edits become read-only, which keeps their text selectable, and other widgets are
  // disabled. Each one is remembered in m_presetLocked so that UnlockPacientFields can undo
  // exactly this.
  auto lock = [this](QWidget* w, bool on) {
    if (!on) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(true);
    else w->setEnabled(false);
    m_presetLocked.push_back(w);
  };
  // A missing value leaves the field alone. An empty one clears it but keeps it editable, so the
  // user can supply what the preset lacks; only a real text is locked.
  auto text = [&lock](QLineEdit* e, const std::optional<QString>& v) {
    if (!v) return;
    e->setText(*v);
    lock(e, !v->isEmpty());
  };
  text(EditFIO, p.fio);
  if (!m_settings.OneString) {
    text(EditName, p.name);
    text(EditPantr, p.pantr);
  }
  EditGender->setCurrentIndex(p.gender);
  lock(EditGender, true);
  lock(BtnGender0, true);
  lock(BtnGender1, true);
  text(EdCard, p.card);
  text(EditAddress, p.address);
  if (p.birthYear) {
    EditBirthYear->setValue(spinValue(*p.birthYear));
    lock(EditBirthYear, true);
  }
  text(EditBirthMonth, p.birthMonth);
  text(EditBirthDay, p.birthDay);
  text(EditDoctor, p.doctor);
  text(EditOtdel, p.otdel);
  text(EditArea, p.area);
  text(EditWorkPlace, p.workPlace);
  text(EditPolicyNum, p.policy);
  if (p.diagnosis && !p.diagnosis->isEmpty()) {
    // Typed by hand (code -1), so storing finds or makes its code.
    showDiagnosis(0, -1);
    // The order matters: showDiagnosis overwrites the text and makes the field editable for code
    // -1, so the preset's text and the lock have to come after it.
    EditDiagn1->setText(*p.diagnosis);
    lock(EditDiagn1, true);
    lock(BtnDiagn1, true);
  }
  if (p.constitution) {
    EditConstitution->setCurrentIndex(*p.constitution);
    lock(EditConstitution, true);
    for (QPushButton* b : BtnConst) lock(b, b != nullptr);
  }
  // EditMedic is read-only from the constructor on, so locking its button is enough. Locking the
  // field as well would make UnlockPacientFields open it for typing.
  if (p.medicCode) {
    m_medicCode = *p.medicCode;
    EditMedic->setText(kMedicamentNames[static_cast<std::size_t>(*p.medicCode)]);
    lock(BtnMedic, true);
  }
  // A pressure counts as given only when positive: 120 is shown and locked, while 0 leaves the
  // field as it is and open for input.
  if (p.ads > 0) EditADS->setText(QString::number(p.ads));
  lock(EditADS, p.ads > 0);
  if (p.add > 0) EditADD->setText(QString::number(p.add));
  lock(EditADD, p.add > 0);
  // A preset can only tick the box; without the flag the present state stays.
  if (p.pacemaker) chPacemaker->setChecked(true);
}

// Reverses the locks made by applyPreset and forgets them, so a second call finds nothing to undo
// in the list.
void TFrPacientInfoEdit::UnlockPacientFields() {
  for (QWidget* w : m_presetLocked) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(false);
    else w->setEnabled(true);
  }
  m_presetLocked.clear();
  // The typed first diagnosis is editable only when typed by hand.
  EditDiagn1->setReadOnly(m_diagn[0] != -1);
}

// Puts the list window to the right of the frame with a gap of 4 pixels and moves it up when it
// would pass the lower screen edge. With top 400, height 700 and bottom 1039 it goes to 339. A
// list taller than the screen starts at 0, so its upper part stays reachable.
void TFrPacientInfoEdit::placeList() {
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  int top = origin.y();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int bottom = screen ? screen->availableGeometry().bottom() : 10000;
  if (top + m_listWindow.height() > bottom) top = std::max(0, bottom - m_listWindow.height());
  m_listWindow.move(origin.x() + width() + 4, top);
}

// Runs the shared list window and returns the choice, or nothing if none was made. `field`, which
// may be null, is greyed while the list is open to show what is being filled, and gets its own
// palette back afterwards.
std::optional<int> TFrPacientInfoEdit::runList(ListKind kind, const QStringList& source, int preselected,
                                               QLineEdit* field) {
  m_listWindow.SetListKind(kind, source);
  // Placing comes after SetListKind because it reads the window's height, which can depend on the
  // contents.
  placeList();
  const QPalette before = field ? field->palette() : QPalette();
  if (field) {
    QPalette grey = before;
    grey.setColor(QPalette::Base, Qt::lightGray);
    field->setPalette(grey);
  }
  const std::optional<int> chosen = m_listWindow.choose(preselected);
  if (field) field->setPalette(before);
  return chosen;
}

// Common path for lists whose result is a plain name. Choices count from 1, so 3 takes names[2]; 0
// empties the field. A closed list or any other number changes nothing.
void TFrPacientInfoEdit::pickByName(ListKind kind, const QStringList& names, QLineEdit* field) {
  const auto n = runList(kind, names, preselectByName(names, field->text()), field);
  if (!n) return;
  if (*n > 0 && *n <= names.size()) {
    field->setText(names[*n - 1].trimmed());
    focusNext(field);
  } else if (*n == 0) {
    field->clear();
  }
}

void TFrPacientInfoEdit::pickArea() {
  // The list is offered only when SelectPalata is on and the area is not set to be typed by hand.
  if (m_settings.hospitalMode || m_settings.ManualAreaInput || !m_settings.SelectPalata) return;
  pickByName(ListKind::Areas, m_lists.areas, EditArea);
}

void TFrPacientInfoEdit::pickOtdel() {
  if (m_settings.hospitalMode) return;
  pickByName(ListKind::Departments, m_lists.otdels, EditOtdel);
}

void TFrPacientInfoEdit::pickDoctor() {
  if (m_settings.hospitalMode) return;
  const auto n = runList(ListKind::Doctors, m_lists.doctors, preselectByName(m_lists.doctors, EditDoctor->text()),
                         nullptr);
  // Here 0 keeps the present doctor, unlike pickByName, where it clears the field.
  if (!n || *n <= 0) return;
  // The names are read again: another workstation may have added one.
  QStringList names;
  QString error;
  if (!doctorNames(m_work, &names, &error)) {
    m_messages.error(error.toStdString());
    return;
  }
  if (*n <= names.size()) EditDoctor->setText(names[*n - 1]);
  focusNext(EditDoctor);
}

void TFrPacientInfoEdit::pickMedic() {
  if (m_settings.hospitalMode) return;
  const auto n = runList(ListKind::Medicaments, {}, m_medicCode, EditMedic);
  if (n) {
    // Only 1 to 9 are accepted as codes and anything else becomes 0, which keeps the index into
    // kMedicamentNames in range. Closing the list keeps the old code, but the focus moves on
    // either way.
    m_medicCode = *n >= 1 && *n <= 9 ? *n : 0;
    EditMedic->setText(kMedicamentNames[static_cast<std::size_t>(m_medicCode)]);
  }
  focusNext(EditMedic);
}

// Lets the user choose a diagnosis and then steers the focus by the outcome. It handles the list
// window itself instead of using runList, because this list opens at its own position and moves
// the focus by different rules.
void TFrPacientInfoEdit::pickDiagnosis(int which) {
  QLineEdit* field = which == 0 ? EditDiagn1 : EditDiagn2;
  const int code = m_diagn[static_cast<std::size_t>(which)];
  field->setReadOnly(true);
  m_listWindow.setDiagnosisNumber(which == 0 ? QStringLiteral("первого ") : QStringLiteral("второго "));
  m_listWindow.SetListKind(ListKind::Diagnoses, m_lists.diagnoses);
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  m_listWindow.move(origin.x(), 20);
  const std::optional<int> n = m_listWindow.choose(preselectByCode(m_lists.diagnosisCodes, code));
  if (n) {
    // The choice -1 means typing by hand and opens the field through showDiagnosis. Choices from 1
    // on take the code one place lower, so 2 gives diagnosisCodes[1]; the rest set the empty
    // diagnosis.
    if (*n == -1)
      showDiagnosis(which, -1);
    else if (*n > 0 && *n <= static_cast<int>(m_lists.diagnosisCodes.size()))
      showDiagnosis(which, m_lists.diagnosisCodes[static_cast<std::size_t>(*n - 1)]);
    else
      showDiagnosis(which, 0);
  } else if (which == 1) {
    // Closing the list ends the matter for the second diagnosis. For the first, the focus step
    // below still runs with the code already held.
    return;
  }
  const int now = m_diagn[static_cast<std::size_t>(which)];
  // A hand-typed diagnosis needs the cursor in its field. An empty first diagnosis completes the
  // entry, since a second would make no sense without it; a real one leads on to the second if
  // that row is shown.
  if (now == -1) {
    field->setFocus();
  } else if (which == 0 && now <= 0) {
    if (m_onEntryComplete) m_onEntryComplete();
  } else if (which == 0 && row(EntryRow::Diagn2)->isVisible()) {
    EditDiagn2->setFocus();
  }
}

void TFrPacientInfoEdit::pickSymptoms() {
  if (m_settings.hospitalMode) return;
  // The list window is shared and keeps its ticks, so they are reset before each use; otherwise
  // symptoms ticked earlier would be counted again.
  m_listWindow.symptomTicks() = {};
  const auto n = runList(ListKind::Symptoms, {}, 0, EditAnamnez);
  if (!n) return;
  // The result lies in the ticks and not in the returned number, which only tells whether the list
  // was confirmed. Text and both codes are set together so that they describe the same symptoms.
  const Symptoms s = symptomsOf(m_listWindow.symptomTicks());
  EditAnamnez->setText(s.text);
  m_anam1 = s.anam1;
  m_anam2 = s.anam2;
  focusNext(EditAnamnez);
}

// The focus goes to `from` first because focusNextChild moves on from the focused widget, and
// after a pick that may be the "..." button or something else.
void TFrPacientInfoEdit::focusNext(QWidget* from) {
  from->setFocus();
  focusNextChild();
}

// Handles mouse and keyboard for the watched fields. Returning true consumes the event; false lets
// the widget handle it as usual.
bool TFrPacientInfoEdit::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonPress && (w == EditBirthDay || w == EditBirthMonth)) {
    auto* e = static_cast<QLineEdit*>(w);
    // A click empties the day or month for fresh input. In hospital mode a filled-in number such
    // as "12" is kept and only a blank, "0" or non-numeric text is cleared. The click itself still
    // goes through and sets the cursor.
    if (!m_settings.hospitalMode || e->text().trimmed().toInt() == 0) e->clear();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Escape is consumed, so it does not reach a surrounding dialog and close it with the input
  // lost. It leads back to the surname, except from the name and birth fields at the top, where it
  // does nothing.
  if (key == Qt::Key_Escape) {
    const bool toSurname = w != EditFIO && w != ParusCard && w != EditName && w != EditPantr && w != EditBirthDay &&
                           w != EditBirthMonth;
    if (toSurname) EditFIO->setFocus();
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // The systolic value decides whether Enter visits the diastolic field or skips to the
  // constitution. A blank field counts as 0, the result of toInt.
  if (w == EditADS) {
    (systolicEnterSkipsDiastolic(EditADS->text().toInt()) ? static_cast<QWidget*>(EditConstitution) : EditADD)
        ->setFocus();
    return true;
  }
  if (w == EditADD) {
    // If the pair of values does not pass, the focus stays here and Enter is still consumed.
    if (diastolicEnterMovesOn(EditADS->text().toInt(), EditADD->text().toInt())) EditConstitution->setFocus();
    return true;
  }
  // Fields with an entry in m_enterNext follow that order, and the others go to the next widget in
  // tab order. Enter is consumed in both cases, so it cannot press a dialog's default button.
  const auto next = m_enterNext.find(w);
  if (next != m_enterNext.end()) {
    next->second->setFocus();
  } else {
    focusNext(w);
  }
  return true;
}

}  // namespace talvesk::archive
