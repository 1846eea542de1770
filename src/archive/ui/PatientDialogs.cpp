/*
 * Builds the modal windows for editing a patient and carries their input to the database or back
 * to the caller. TFPacientInfoEdit loads its record into the entry frame when shown; on OK it
 * checks the fields, stores them in the record, writes the rows, runs the callback and closes,
 * stopping at the first step that fails. TfmPatientProperties keeps a PatientCard in step with its
 * widgets through change signals, and ExecuteEdit or ExecuteNew asks that card for the result.
 * TFAnketaEdit loads and saves questionnaire answers under the record's PacientNum.
 * bindReferralLookup connects the entry frame's referral button to the shared workstation state.
 */
#include "archive/ui/PatientDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "archive/ui/PatientEntryFrame.h"
#include "archive/ui/TalvLists.h"
#include "core/PacientInfo.h"
#include "core/SystemHelpers.h"
#include "database/store/PatientStore.h"
#include "shell/AppMessages.h"
#include "shell/WorkstationState.h"

namespace talvesk::archive {

namespace {

// Makes a line edit that turns typing into capitals. textEdited fires for user input only, so the
// setText in the handler does not start it again, and text set by code keeps its case.
QLineEdit* capitals(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
    // setText moves the cursor to the end; putting the saved position back lets the user type in
    // the middle of a word.
    const int pos = e->cursorPosition();
    e->setText(t.toUpper());
    e->setCursorPosition(pos);
  });
  return e;
}

}  // namespace

// ---- "Паспортные данные пациента" ----

TFPacientInfoEdit::TFPacientInfoEdit(TPacientInfo& record, db::Connection& work, app::IMessages& messages,
                                     TFTalvLists& lists, EntryFrameSettings settings,
                                     store::StoreSettings storeSettings, std::function<void()> afterSave,
                                     QWidget* parent)
    : QDialog(parent),
      m_record(record),
      m_work(work),
      m_messages(messages),
      m_settings(settings),
      m_storeSettings(std::move(storeSettings)),
      m_afterSave(std::move(afterSave)) {
  setObjectName(QStringLiteral("FPacientInfoEdit"));
  setWindowTitle(QStringLiteral("Паспортные данные пациента"));
  auto* layout = new QVBoxLayout(this);
  // The frame gets the connection and the shared list window here, but neither settings nor
  // patient; showEvent supplies both.
  PIEdit = new TFrPacientInfoEdit(work, messages, lists, this);
  layout->addWidget(PIEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = new QPushButton(QStringLiteral("Запомнить"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &TFPacientInfoEdit::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Choosing "Обследование" as the first diagnosis leads to the OK button.
  PIEdit->SetOnEntryComplete([this] { BtnOk->setFocus(); });
}

// Fills the frame when the window is shown, not in the constructor, so a reopened window takes the
// current contents of m_record.
void TFPacientInfoEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SetRussianKeyboard();
  // The layout first: how the name is shown depends on it.
  PIEdit->ApplySettings(m_settings);
  PIEdit->ShowPacient(m_record);
  // The frame has both an editor and a plain label for the date and for the time. The editors are
  // shown here because BtnOkClick takes the edited values as the input date.
  PIEdit->EditDate->setVisible(true);
  PIEdit->EditTime->setVisible(true);
  PIEdit->lDate->hide();
  PIEdit->lTime->hide();
  move(20, 60);
  ReferenceLists lists;
  QString error;
  // A failed load is reported but does not stop the window from opening; the frame then gets the
  // lists as far as they were filled.
  if (!fillReferenceLists(m_work, true, &lists, &error)) m_messages.error(error.toStdString());
  PIEdit->setReferenceLists(std::move(lists));
  PIEdit->LblArea->setText(m_settings.VvPalata ? QStringLiteral("Палата") : QStringLiteral("Участок"));
}

// Each early return leaves the window open with the input intact. The checks and StorePacient show
// their own messages, so only an UpdateInfo error is reported in this method.
void TFPacientInfoEdit::BtnOkClick() {
  bool onlyBirthYear = false;
  if (!PIEdit->CheckPatientDialog(&onlyBirthYear) || !PIEdit->CheckBirthDate()) return;
  StoreOptions o;
  o.inputFromEdits = true;  // the edited date and time are the input date
  o.now = m_storeSettings.now();
  // The entered values go into m_record first, because UpdateInfo is given the record and not the
  // widgets.
  if (!PIEdit->StorePacient(m_record, o)) return;
  QString error;
  if (!store::UpdateInfo(m_work, m_record, static_cast<int>(m_record.PacientNum), m_storeSettings, &error)) {
    m_messages.error(error.toStdString());
    return;
  }
  // The callback is optional. It runs only after the rows were written, so a list refreshed by it
  // can read the new values.
  if (m_afterSave) m_afterSave();
  accept();
}

// ---- "Данные пациента" ----

TfmPatientProperties::TfmPatientProperties(PatientCard card, db::Connection& work, app::IMessages& messages,
                                           TFTalvLists& lists, QWidget* parent)
    : QDialog(parent), m_card(std::move(card)), m_work(work), m_messages(messages), m_lists(lists) {
  setObjectName(QStringLiteral("fmPatientProperties"));
  setWindowTitle(QStringLiteral("Данные пациента"));
  auto* form = new QFormLayout(this);
  edPatientFAM = capitals(this);
  edPatientName = capitals(this);
  edPatientPName = capitals(this);
  form->addRow(QStringLiteral("Фамилия "), edPatientFAM);
  form->addRow(QStringLiteral("Имя"), edPatientName);
  form->addRow(QStringLiteral("Отчество"), edPatientPName);
  auto* birth = new QHBoxLayout;
  edPatientBirthDateDay = new QLineEdit(this);
  edPatientBirthDateMonth = new QLineEdit(this);
  edPatientBirthDateYear = new QLineEdit(this);
  // The validators restrict typing only. Text set by code, such as the card's values below, is
  // shown even when it lies outside the range.
  edPatientBirthDateDay->setValidator(new QIntValidator(0, 31, this));
  edPatientBirthDateMonth->setValidator(new QIntValidator(0, 12, this));
  edPatientBirthDateYear->setValidator(new QIntValidator(0, QDate::currentDate().year(), this));
  birth->addWidget(edPatientBirthDateDay);
  birth->addWidget(new QLabel(QStringLiteral("Месяц"), this));
  birth->addWidget(edPatientBirthDateMonth);
  birth->addWidget(new QLabel(QStringLiteral("Год"), this));
  birth->addWidget(edPatientBirthDateYear);
  form->addRow(QStringLiteral("Дата рождения: День "), birth);
  cbPatientGender = new QComboBox(this);
  cbPatientGender->addItems({QStringLiteral("М"), QStringLiteral("Ж")});
  form->addRow(QStringLiteral("Пол"), cbPatientGender);
  edPatientAddress = capitals(this);
  form->addRow(QStringLiteral("Адрес "), edPatientAddress);
  auto* constitution = new QHBoxLayout;
  EditConstitution = new QComboBox(this);
  EditConstitution->addItems({QStringLiteral("Нормостеник"), QStringLiteral("Гиперстеник"), QStringLiteral("Астеник")});
  constitution->addWidget(EditConstitution);
  const char* constCaptions[] = {"Норм", "Гип", "Аст"};
  // The short buttons are a second way to set the combo box: button i selects item i, so captions
  // and items must keep the same order. "Аст" has i = 2 and selects "Астеник".
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(constCaptions[i]), this);
    connect(b, &QPushButton::clicked, this, [this, i] { EditConstitution->setCurrentIndex(i); });
    constitution->addWidget(b);
  }
  form->addRow(QStringLiteral("Конституция "), constitution);
  // Creates one diagnosis row and hands its widgets back through the two pointers. The field is
  // read-only because the card keeps a code, not a text. `which` is 0 for the first diagnosis and
  // 1 for the second, as in pickDiagnosis.
  auto diagnosisRow = [this, form](const QString& label, QLineEdit** edit, QPushButton** button, int which) {
    auto* row = new QHBoxLayout;
    *edit = new QLineEdit(this);
    (*edit)->setReadOnly(true);
    *button = new QPushButton(QStringLiteral("..."), this);
    connect(*button, &QPushButton::clicked, this, [this, which] { pickDiagnosis(which); });
    row->addWidget(*edit);
    row->addWidget(*button);
    form->addRow(label, row);
  };
  diagnosisRow(QStringLiteral("Диагноз 1 "), &EditDiagn1, &BtnDiagn1, 0);
  diagnosisRow(QStringLiteral("Диагноз 2 "), &EditDiagn2, &BtnDiagn2, 1);
  chPacemaker = new QCheckBox(QStringLiteral("ИВР"), this);
  form->addRow(chPacemaker);
  auto* buttons = new QHBoxLayout;
  bbOK = new QPushButton(QStringLiteral("OK"), this);
  bbCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(bbOK);
  buttons->addWidget(bbCancel);
  form->addRow(buttons);

  const PatientCardData& d = m_card.data();
  // The widgets are loaded before the change signals are connected below, so showing the card does
  // not write back into it or call m_card.changed().
  m_filling = true;
  edPatientFAM->setText(d.surname);
  edPatientName->setText(d.name);
  edPatientPName->setText(d.patronymic);
  edPatientAddress->setText(d.address);
  edPatientBirthDateDay->setText(d.birthDay);
  edPatientBirthDateMonth->setText(d.birthMonth);
  edPatientBirthDateYear->setText(d.birthYear);
  cbPatientGender->setCurrentIndex(d.gender);
  EditConstitution->setCurrentIndex(d.constitution);
  chPacemaker->setChecked(d.pacemaker);
  m_filling = false;
  showDiagnoses();

  // textChanged is used rather than textEdited because it also fires for text set by code, so the
  // capitals put in by capitals() reach the card too.
  for (QLineEdit* e : {edPatientFAM, edPatientName, edPatientPName, edPatientAddress, edPatientBirthDateDay,
                       edPatientBirthDateMonth, edPatientBirthDateYear})
    connect(e, &QLineEdit::textChanged, this, [this] { toCard(); });
  for (QComboBox* c : {cbPatientGender, EditConstitution})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { toCard(); });
  // The pacemaker goes through its own setter instead of toCard. Both diagnoses are then read back
  // from the card, so the rows match whatever codes it holds after the call.
  connect(chPacemaker, &QCheckBox::toggled, this, [this](bool on) {
    if (m_filling) return;
    m_card.setPacemaker(on);
    showDiagnoses();
  });
  // The card decides whether the input is acceptable: an empty message closes the window, any
  // other text is shown and the window stays open.
  connect(bbOK, &QPushButton::clicked, this, [this] {
    const QString message = m_card.ok();
    if (message.isEmpty())
      accept();
    else
      m_messages.information(message.toStdString());
  });
  // The card is told before the window closes, because ExecuteEdit and ExecuteNew ask it for a
  // result as soon as exec() returns.
  connect(bbCancel, &QPushButton::clicked, this, [this] {
    m_card.cancel();
    reject();
  });
  QString error;
  // m_refs is loaded once per window and used by pickDiagnosis for both the list and the codes
  // behind it.
  if (!fillReferenceLists(m_work, false, &m_refs, &error)) m_messages.error(error.toStdString());
}

// Copies the text fields and combo boxes together, whichever of them changed, then notifies the
// card once. Diagnoses and pacemaker are missing on purpose: pickDiagnosis and the check box
// handler write those.
void TfmPatientProperties::toCard() {
  if (m_filling) return;
  PatientCardData& d = m_card.data();
  d.surname = edPatientFAM->text();
  d.name = edPatientName->text();
  d.patronymic = edPatientPName->text();
  d.address = edPatientAddress->text();
  d.birthDay = edPatientBirthDateDay->text();
  d.birthMonth = edPatientBirthDateMonth->text();
  d.birthYear = edPatientBirthDateYear->text();
  d.gender = cbPatientGender->currentIndex();
  d.constitution = EditConstitution->currentIndex();
  m_card.changed();
}

// Looks up the names for the card's two codes in the database. The first failed lookup ends the
// loop, so the user gets one message and not two.
void TfmPatientProperties::showDiagnoses() {
  QString name, error;
  for (int which = 0; which < 2; ++which) {
    const int code = which == 0 ? m_card.data().diagn1 : m_card.data().diagn2;
    if (!diagnosisName(m_work, code, &name, &error)) {
      m_messages.error(error.toStdString());
      return;
    }
    (which == 0 ? EditDiagn1 : EditDiagn2)->setText(name);
    if (which == 0) EditDiagn1->setToolTip(name);
  }
}

// `code` refers into the card, so assigning it changes the card directly. changed() and
// showDiagnoses() have to follow, or the card is not notified and the rows keep the old names.
void TfmPatientProperties::pickDiagnosis(int which) {
  int& code = which == 0 ? m_card.data().diagn1 : m_card.data().diagn2;
  m_lists.setDiagnosisNumber(which == 0 ? QStringLiteral("первого ") : QStringLiteral("второго "));
  m_lists.SetListKind(ListKind::Diagnoses, m_refs.diagnoses);
  m_lists.setWindowTitle(which == 0 ? QStringLiteral("Выбор первого диагноза") : QStringLiteral("Выбор второго диагноза"));
  const std::optional<int> n = m_lists.choose(preselectByCode(m_refs.diagnosisCodes, code));
  // The card has no free text: "Печатать вручную" keeps the diagnosis.
  if (n && *n >= 0) {
    // Choices count from 1 and the code vector from 0: choice 3 takes diagnosisCodes[2]. Choice 0,
    // or a number past the end, stores code 0.
    code = *n > 0 && *n <= static_cast<int>(m_refs.diagnosisCodes.size())
               ? m_refs.diagnosisCodes[static_cast<std::size_t>(*n - 1)]
               : 0;
    m_card.changed();
    showDiagnoses();
  }
  // This also applies when the list was closed without a choice, provided the card already had a
  // first diagnosis.
  if (which == 0 && code != 0) EditDiagn2->setFocus();
}

// Runs the window modally, then returns values only for a card in edit mode. The mode comes with
// the card given to the constructor, so with a new patient's card this is false whatever the user
// did.
bool TfmPatientProperties::ExecuteEdit(PatientCardResult* out) {
  exec();
  return m_card.editMode() && m_card.result(out);
}

// The counterpart for a new patient's card. With a card in edit mode result() is not called and
// `out` stays untouched.
bool TfmPatientProperties::ExecuteNew(PatientCardResult* out) {
  exec();
  return !m_card.editMode() && m_card.result(out);
}

// ---- "Редактор анкеты пациента" ----

TFAnketaEdit::TFAnketaEdit(const TPacientInfo& record, db::Connection& work, app::IMessages& messages,
                           QWidget* parent)
    : QDialog(parent), m_record(record), m_work(work), m_messages(messages) {
  setObjectName(QStringLiteral("FAnketaEdit"));
  setWindowTitle(QStringLiteral("Редактор анкеты пациента"));
  auto* form = new QFormLayout(this);
  eFIO = capitals(this);
  eRost = new QLineEdit(this);
  eVes = new QLineEdit(this);
  eRost->setValidator(new QIntValidator(0, 999, this));
  eVes->setValidator(new QIntValidator(0, 999, this));
  eAD = new QLineEdit(this);
  eZabolevaniya = new QLineEdit(this);
  eZhaloby = new QLineEdit(this);
  cbBolCharacter = new QComboBox(this);
  // The items are only suggestions, since the user may type another answer. Loading and saving
  // therefore work with the text and not with the index.
  cbBolCharacter->setEditable(true);
  cbBolCharacter->addItems({QStringLiteral("колющие"), QStringLiteral("ноющие"), QStringLiteral("давящие")});
  eBol = new QLineEdit(this);
  cbOdyshka = new QComboBox(this);
  cbOdyshka->setEditable(true);
  cbOdyshka->addItems({QStringLiteral("да"), QStringLiteral("нет")});
  form->addRow(QStringLiteral("  Фамилия, инициалы:  "), eFIO);
  form->addRow(QStringLiteral("  Рост:  "), eRost);
  form->addRow(QStringLiteral("  Вес:   "), eVes);
  form->addRow(QStringLiteral("  АД:  "), eAD);
  form->addRow(QStringLiteral("  Хр. Заболевания:  "), eZabolevaniya);
  form->addRow(QStringLiteral("  Жалобы:  "), eZhaloby);
  form->addRow(QStringLiteral("  Характер боли:  "), cbBolCharacter);
  form->addRow(QStringLiteral("  Время суток или с чем связана боль:  "), eBol);
  form->addRow(QStringLiteral("  Одышка при подъеме:  "), cbOdyshka);
  RzBitBtn1 = new QPushButton(QStringLiteral("Сохранить и выйти"), this);
  form->addRow(RzBitBtn1);
  connect(RzBitBtn1, &QPushButton::clicked, this, &TFAnketaEdit::RzBitBtn1Click);
}

// Reads the stored answers at show time. If that fails, the error is reported and the form is
// still filled from the record together with whatever `stored` holds.
void TFAnketaEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QByteArray stored;
  QString error;
  if (!loadQuestionnaire(m_work, static_cast<int>(m_record.PacientNum), &stored, &error))
    m_messages.error(error.toStdString());
  const Questionnaire q = questionnaireForShow(m_record, stored);
  eFIO->setText(q.FIO);
  eRost->setText(q.Rost);
  eVes->setText(q.Ves);
  eAD->setText(q.AD);
  eZabolevaniya->setText(q.Zabol);
  eZhaloby->setText(q.Zhalob);
  // Index -1 empties the edit line, so the stored text has to be set after it. An answer that is
  // not in the list is then shown as it was saved.
  cbBolCharacter->setCurrentIndex(-1);
  cbBolCharacter->setEditText(q.BolCharact);
  eBol->setText(q.Bol);
  cbOdyshka->setCurrentIndex(-1);
  cbOdyshka->setEditText(q.Odyshka);
}

// Collects the answers as plain text. currentText returns what stands in the edit line, so a typed
// answer outside the suggestions is saved as well.
void TFAnketaEdit::RzBitBtn1Click() {
  Questionnaire q;
  q.FIO = eFIO->text();
  q.Rost = eRost->text();
  q.Ves = eVes->text();
  q.AD = eAD->text();
  q.Zabol = eZabolevaniya->text();
  q.Zhalob = eZhaloby->text();
  q.BolCharact = cbBolCharacter->currentText();
  q.Bol = eBol->text();
  q.Odyshka = cbOdyshka->currentText();
  QString error;
  if (!saveQuestionnaire(m_work, static_cast<int>(m_record.PacientNum), q, &error)) {
    m_messages.error(error.toStdString());
    return;  // the window stays open with the answers
  }
  accept();
}

// The handler keeps references to frame, state and work, so these must live as long as the button
// can be clicked. cardiomoduleNumber is copied.
void bindReferralLookup(TFrPacientInfoEdit& frame, app::WorkstationState& state, db::Connection& work,
                        std::function<int()> cardiomoduleNumber) {
  frame.onGetOrder = [&frame, &state, &work, cardiomoduleNumber](const QString& card) {
    // Settings are read at each click, so a changed setting applies to the next lookup without
    // binding again.
    const settings::EcgSettings& s = state.Settings();
    ReferralLookup lookup;
    lookup.card = card;
    lookup.service = exchange::hospitalServiceSettings(s);
    lookup.programDir = state.config().ProgramDir;
    lookup.organisationNumber = QString::fromStdString(s.ParusOrgNumber);
    lookup.oneString = s.OneString != 0;
    lookup.services = referralServices(work, cardiomoduleNumber);
    lookup.message = [&state](const QString& text) { state.messages().information(text.toStdString()); };
    app::HospitalHandoff& h = state.hospital();
    // Clearing the name first means a lookup without a result does not leave the exchange file of
    // an earlier one in the state.
    h.ParusXMLFileName.clear();
    exchange::TParusObject parus;
    // The pointer form of any_cast gives null when the state holds nothing or another type; the
    // lookup then starts from an empty object.
    if (const auto* kept = std::any_cast<exchange::TParusObject>(&h.ParusObject)) parus = *kept;
    const ReferralLookupResult r = btnGetOrderClick(lookup, parus);
    // `parus` is a working copy. Returning here leaves the state's own object as it was; it is
    // replaced only together with a new file name.
    if (r.file.empty()) return;
    h.ParusXMLFileName = r.file;
    h.ParusObject = parus;
    if (r.fields) frame.fillFromReferral(*r.fields);
  };
}

}  // namespace talvesk::archive
