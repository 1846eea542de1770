#include "settingsui/OlderSettingsWindow.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings/OptionFlags.h"
#include "settingsui/MaketEditor.h"
#include "settingsui/SettingsControls.h"

namespace talvesk::settingsui {
namespace {

constexpr const char* kFlagCaptions[21] = {
    "На английском языке (зарезервировано)", "Арт.Давл. вводить", "Медикаменты вводить", "Адрес вводить",
    "№ полиса мед. страхования вводить", "Меню с участками предлагать", "Меню с врачами предлагать",
    "Печатать рекомендации", "Для отв. Нэба использовать C1,C2,C3", "Печатать ЭКГ со скоростью 50 мм/сек",
    "Установить связь с городским архивом", "Предлагать выбор пациента", "Просмотр городского архива",
    "Удаленный доступ к городскому архиву", "Автоматическая установка соединения", "Не печатать \"норма\"",
    "Место работы вводить", "Стабилизация изолинии", "Амбулаторную карту вводить", "Посылать ЭКГ в городской архив",
    "Анализ по серии ЭКГ"};

// The caption of a key this window shows without one of its own: the settings
// window's caption of the key.
QString captionOf(std::string_view key) {
  const ControlSpec* c = controlOfKey(key);
  return c ? qText(c->caption) : qText(key);
}

}  // namespace

TFSetup::TFSetup(SettingsContext& context, QWidget* parent, WorkstationRegistration::ServerFactory serverFactory)
    : QDialog(parent), m_presenter(context, std::move(serverFactory)), m_ctx(context) {
  setObjectName("FSetup");
  setWindowTitle(QStringLiteral("Настройки"));
  auto* outer = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  outer->addWidget(PageControl);
  auto* buttons = new QHBoxLayout;
  BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  BtnSaveConfig = new QPushButton(QStringLiteral("Записать конфигурацию на диск"), this);
  BtnSaveConfig->setObjectName("BtnSaveConfig");
  BtnMaket = new QPushButton(QStringLiteral("Шаблон"), this);
  for (auto* b : {BtnClose, BtnSaveConfig, BtnMaket}) buttons->addWidget(b);
  buttons->addStretch();
  outer->addLayout(buttons);

  OlderSettingsForm& f = m_presenter.form();
  const auto changed = [this] { refresh(); };
  buildProgramPage(addPage(QStringLiteral("Настройки программы")));
  const char* dictionaryPages[] = {"Участки", "Отделения", "Врачи", "Дополнительные диагнозы"};
  for (std::size_t i = 0; i < 4; ++i) {
    QFormLayout* form = formOf(addPage(QString::fromUtf8(dictionaryPages[i])));
    if (i == 0) {
      auto* select = addKeyControl(this, form, f.values, "SelectPalata", QString(), KeyControl::Check, m_refreshers);
      m_refreshers.push_back([select, &f] { static_cast<QCheckBox*>(select)->setText(QString::fromStdString(f.selectAreaCaption)); });
    }
    addDictionaryGrid(this, form, m_presenter.dictionaries()[i], m_ctx, m_refreshers, changed);
  }
  addRegistrationFields(this, formOf(addPage(QStringLiteral("Регистрация"))), m_presenter.registration(), f.profile,
                        m_refreshers, changed);
  {
    QFormLayout* form = formOf(addPage(QStringLiteral("Данные мед. учреждения")));
    for (std::string_view key : {"MedOtdel", "MedAddress", "MedTel", "MedKab"})
      addKeyControl(this, form, f.values, key, captionOf(key), KeyControl::Text, m_refreshers);
  }
  // The areas' page and its choice follow VvPalata.
  m_refreshers.push_back([this, &f] { PageControl->setTabText(1, QString::fromStdString(f.areasTitle)); });
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
    if (page != 5 || m_refreshing) return;
    m_presenter.enterRegistrationPage();
    refresh();
  });
  connect(BtnClose, &QPushButton::clicked, this, [this] { done(1); });
  connect(BtnSaveConfig, &QPushButton::clicked, this, [this] {
    m_presenter.save();
    refresh();
  });
  connect(BtnMaket, &QPushButton::clicked, this, [this] {
    TFMaket maket(m_ctx.dataDir, this);
    maket.exec();
  });
}

QWidget* TFSetup::addPage(const QString& caption) {
  auto* scroll = new QScrollArea(PageControl);
  auto* w = new QWidget;
  scroll->setWidget(w);
  scroll->setWidgetResizable(true);
  PageControl->addTab(scroll, caption);
  return w;
}

void TFSetup::buildProgramPage(QWidget* page) {
  OlderSettingsForm& f = m_presenter.form();
  settings::EcgSettings& v = f.values;
  auto* columns = new QHBoxLayout(page);
  auto* left = new QFormLayout;
  auto* right = new QFormLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* colours = new QGroupBox(QStringLiteral("Цветовые настройки"));
  auto* colourForm = new QFormLayout(colours);
  addColourButtons(colourForm);
  left->addRow(colours);

  const std::pair<std::string_view, const char*> checks[] = {
      {"screen", "Сопровождать заключение скринингом"}, {"GrRight", "Грудные справа"}, {"VyvodCard", "Выводить карту"}};
  for (const auto& [key, caption] : checks) addKeyControl(this, left, v, key, QString::fromUtf8(caption), KeyControl::Check, m_refreshers);
  ChTermoPrinter = new QCheckBox(QStringLiteral("Термопринтер"));
  ChTermoPrinter->setObjectName("TermoPrinter");
  left->addRow(ChTermoPrinter);
  connect(ChTermoPrinter, &QCheckBox::toggled, this, [&f](bool on) { f.thermalPrinter = on; });
  m_refreshers.push_back([this, &f] { ChTermoPrinter->setChecked(f.thermalPrinter); });
  const std::pair<std::string_view, const char*> checks2[] = {
      {"Podpis", "Подпись врача"}, {"ImportXLS", "Выгрузка данных"}, {"FromTekPlace", "Печать с текущего места"}};
  for (const auto& [key, caption] : checks2) addKeyControl(this, left, v, key, QString::fromUtf8(caption), KeyControl::Check, m_refreshers);

  addKeyControl(this, left, v, "LocPort", QStringLiteral("Лок. порт"), KeyControl::Number, m_refreshers);
  addKeyControl(this, left, v, "GlobPort", QStringLiteral("Глоб. порт"), KeyControl::Number, m_refreshers)->setEnabled(false);
  auto* backup = new QGroupBox(QStringLiteral("BackUp"));
  auto* backupForm = new QFormLayout(backup);
  addKeyControl(this, backupForm, v, "KolDay", QStringLiteral("Количество дней"), KeyControl::Number, m_refreshers);
  addKeyControl(this, backupForm, v, "KolECG", QStringLiteral("Количество ЭКГ"), KeyControl::Number, m_refreshers);
  left->addRow(backup);

  // The client library with a file choice, the work database with a folder choice.
  auto choice = [this, left, &v](std::string_view key, const QString& caption, bool folder) {
    auto* edit = qobject_cast<QLineEdit*>(addKeyControl(this, left, v, key, caption, KeyControl::Text, m_refreshers));
    auto* pick = new QPushButton(QStringLiteral("..."));
    left->addRow(QString(), pick);
    const auto m = std::get<std::string settings::EcgSettings::*>(settings::EcgSettings::findKey(key)->member);
    connect(pick, &QPushButton::clicked, this, [this, edit, &v, m, folder] {
      const QString chosen = folder ? QFileDialog::getExistingDirectory(this, QString(), edit->text())
                                    : QFileDialog::getOpenFileName(this, QString(), edit->text());
      if (chosen.isEmpty()) return;
      v.*m = chosen.toStdString();
      refresh();
    });
  };
  choice("DLLName", QStringLiteral("Файл клиентской библиотеки (fbclient.dll)"), false);
  choice("WorkBase", QStringLiteral("Рабочая база данных"), true);
  addKeyControl(this, left, v, "Address", QStringLiteral("Путь к городскому архиву ЭКГ"), KeyControl::Text, m_refreshers);
  auto* devices = new QGroupBox(QStringLiteral("Кардиографы"));
  auto* deviceForm = new QFormLayout(devices);
  for (const auto& [on, port] : {std::pair{"Ferun03", "FerunPortNum"}, {"Ferun06", "Ferun06PortNum"}, {"Bormu02", "Bormu02PortNum"}}) {
    addKeyControl(this, deviceForm, v, on, captionOf(on), KeyControl::Check, m_refreshers);
    addKeyControl(this, deviceForm, v, port, captionOf(port), KeyControl::Number, m_refreshers);
  }
  left->addRow(devices);

  // The scroll box on the right: the flags, the proxy, the connection and the input switches.
  ListKeys = new QListWidget;
  ListKeys->setObjectName("ListKeys");
  for (int n = 0; n <= 20; ++n) {
    auto* item = new QListWidgetItem(QString::fromUtf8(kFlagCaptions[n]), ListKeys);
    item->setFlags(n == 0 ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
  }
  connect(ListKeys, &QListWidget::itemChanged, this, [this, &f](QListWidgetItem* item) {
    if (m_refreshing) return;
    f.flags[static_cast<std::size_t>(ListKeys->row(item))] = item->checkState() == Qt::Checked;
  });
  m_refreshers.push_back([this, &f] {
    for (int n = 0; n <= 20; ++n)
      ListKeys->item(n)->setCheckState(f.flags[static_cast<std::size_t>(n)] ? Qt::Checked : Qt::Unchecked);
  });
  auto* keys = new QGroupBox(QStringLiteral("Признаки-ключи"));
  (new QVBoxLayout(keys))->addWidget(ListKeys);
  right->addRow(keys);
  addProxyFields(this, right, f.profile, m_refreshers, [this] { refresh(); });
  addKeyControl(this, right, v, "ConName", captionOf("ConName"), KeyControl::Text, m_refreshers);
  addKeyControl(this, right, v, "ConUser", captionOf("ConUser"), KeyControl::Text, m_refreshers);
  addKeyControl(this, right, v, "ConPassword", captionOf("ConPassword"), KeyControl::Password, m_refreshers);
  addKeyControl(this, right, v, "ECGCountView", captionOf("ECGCountView"), KeyControl::Number, m_refreshers);
  const std::pair<std::string_view, const char*> inputs[] = {
      {"OnlyConsult", "Просмотр только с консультацией"}, {"VvPalata", "Вводить палату"},
      {"ShWork", "Отображать место работы"},             {"VvOtdel", "Вводить отделение"},
      {"VvDiagnos", "Вводить диагноз"},                   {"VvSimptom", "Вводить симптомы"},
      {"PrintDinamika", "Печатать динамику"}};
  for (const auto& [key, caption] : inputs) addKeyControl(this, right, v, key, QString::fromUtf8(caption), KeyControl::Check, m_refreshers);
}

void TFSetup::addColourButtons(QFormLayout* form) {
  const std::pair<const char*, const settings::ColourSet*> sets[] = {
      {"Установить значения цвета", &settings::kDefaultColours},
      {"Установить альтернативные значения цвета", &settings::kAlternativeColours}};
  for (const auto& entry : sets) {
    auto* b = new QPushButton(QString::fromUtf8(entry.first));
    form->addRow(b);
    const settings::ColourSet* set = entry.second;
    connect(b, &QPushButton::clicked, this, [this, set] {
      m_presenter.setColourSet(*set);
      refresh();
    });
  }
  for (int n = 1; n <= static_cast<int>(settings::kColourKeys.size()); ++n)
    addColourButton(
        this, form, n, [this](int number, const ColourDialog& dialog) { m_presenter.chooseColour(number, dialog); },
        [this](int number) { return m_presenter.form().colours[static_cast<std::size_t>(number - 1)]; }, m_refreshers,
        [this] { refresh(); });
}

void TFSetup::refresh() {
  m_refreshing = true;
  for (const auto& r : m_refreshers) r();
  m_refreshing = false;
}

void TFSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  m_presenter.show();
  m_refreshing = true;
  PageControl->setCurrentIndex(0);
  m_refreshing = false;
  refresh();
}

}  // namespace talvesk::settingsui
