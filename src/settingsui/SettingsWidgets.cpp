/*
 * Ties Qt controls to plain model objects in both directions: a signal handler writes the user's
 * input into the model, and a lambda appended to the caller's refresher list copies the model back
 * into the control. Nothing here runs that list, so a new control keeps its Qt default until the
 * caller does. Handlers and refreshers hold references to the models and raw pointers to the
 * widgets, so the models must outlive the controls and the list must not run once the controls are
 * gone. Connections use `owner` as their context and end with it.
 */
#include "settingsui/SettingsWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "settingsui/ZoneChooserDialog.h"

namespace talvesk::settingsui {

using settings::EcgSettings;

// The page must have no layout yet or a form layout: the cast gives null for another kind, and Qt
// will not install a second layout on a widget that has one.
QFormLayout* formOf(QWidget* page) {
  if (auto* f = qobject_cast<QFormLayout*>(page->layout())) return f;
  return new QFormLayout(page);
}

// The key is looked up once, while building; the lambdas keep only the member pointer and reach
// the value as `values.*m`. `kind` must match the type of the key's member, because std::get
// throws on a mismatch.
QWidget* addKeyControl(QWidget* owner, QFormLayout* form, EcgSettings& values, std::string_view key,
                       const QString& caption, KeyControl kind, Refreshers& refreshers) {
  const settings::KeySpec* k = EcgSettings::findKey(key);
  const QString name = qText(key);
  switch (kind) {
    case KeyControl::Check: {
      auto* box = new QCheckBox(caption);
      box->setObjectName(name);
      form->addRow(box);
      const auto m = std::get<bool EcgSettings::*>(k->member);
      QObject::connect(box, &QCheckBox::toggled, owner, [&values, m](bool on) { values.*m = on; });
      // setChecked emits toggled when the state changes, but the handler then only writes back the
      // value just read.
      refreshers.push_back([box, &values, m] { box->setChecked(values.*m); });
      return box;
    }
    case KeyControl::Number: {
      auto* spin = new QSpinBox;
      spin->setObjectName(name);
      // Set before any refresh, since a new spin box accepts only 0 to 99 and setValue clamps: a
      // stored 250 would show as 99.
      spin->setRange(-1000000, 1000000);
      form->addRow(caption, spin);
      const auto m = std::get<int EcgSettings::*>(k->member);
      QObject::connect(spin, &QSpinBox::valueChanged, owner, [&values, m](int v) { values.*m = v; });
      refreshers.push_back([spin, &values, m] { spin->setValue(values.*m); });
      return spin;
    }
    case KeyControl::Text:
    case KeyControl::Password: {
      auto* edit = new QLineEdit;
      edit->setObjectName(name);
      if (kind == KeyControl::Password) edit->setEchoMode(QLineEdit::Password);
      form->addRow(caption, edit);
      const auto m = std::get<std::string EcgSettings::*>(k->member);
      // textEdited fires for typing but not for setText, so a refresh does not write back into the
      // settings.
      QObject::connect(edit, &QLineEdit::textEdited, owner, [&values, m](const QString& t) { values.*m = t.toStdString(); });
      refreshers.push_back([edit, &values, m] { edit->setText(QString::fromStdString(values.*m)); });
      return edit;
    }
  }
  return nullptr;
}

QPushButton* addColourButton(QWidget* owner, QFormLayout* form, int number,
                             const std::function<void(int number, const ColourDialog& dialog)>& choose,
                             const std::function<settings::Colour(int number)>& shown, Refreshers& refreshers,
                             const std::function<void()>& changed) {
  // Numbers start at 1 and the key array at 0: button 1 takes entry 0, button 13 entry 12.
  auto* b = new QPushButton(qText(settings::kColourKeys[static_cast<std::size_t>(number - 1)]));
  b->setObjectName(QStringLiteral("BtnColour%1").arg(number));
  form->addRow(b);
  QObject::connect(b, &QPushButton::clicked, owner, [owner, number, choose, changed] {
    choose(number, [owner](settings::Colour initial) -> std::optional<settings::Colour> {
      const QColor c = QColorDialog::getColor(qColour(initial), owner);
      // A cancelled dialog returns an invalid colour, passed on as nullopt so that `choose` can
      // tell it from a chosen black.
      if (!c.isValid()) return std::nullopt;
      return windowsColour(c);
    });
    changed();
  });
  refreshers.push_back([b, number, shown] {
    // A settings colour keeps red in its low byte, while name() writes red first: 0xFF8000 has red
    // 0x00, green 0x80 and blue 0xFF and becomes "#0080ff".
    b->setStyleSheet(QStringLiteral("background-color: %1").arg(qColour(shown(number)).name()));
  });
  return b;
}

void addDictionaryGrid(QWidget* owner, QFormLayout* form, DictionaryPage& model, SettingsContext& ctx,
                       Refreshers& refreshers, const std::function<void()>& changed) {
  auto* box = new QWidget;
  form->addRow(box);
  auto* layout = new QVBoxLayout(box);
  auto* edit = new QLineEdit;
  auto* store = new QPushButton(QStringLiteral("Запомнить (Enter)"));
  auto* grid = new QTableWidget;
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(store);
  layout->addLayout(row);
  layout->addWidget(grid);
  // Shared by Enter and the button. Without a dictionaries object nothing is stored, but `changed`
  // still runs.
  auto doStore = [&ctx, &model, changed] {
    if (ctx.dictionaries) model.store(*ctx.dictionaries, ctx.messages);
    changed();
  };
  QObject::connect(edit, &QLineEdit::textEdited, owner, [&model](const QString& t) { model.editText = t.toStdString(); });
  QObject::connect(edit, &QLineEdit::returnPressed, owner, doStore);
  QObject::connect(store, &QPushButton::clicked, owner, doStore);
  // The signal gives row then column, while the model takes column then row. When select returns
  // true, the focus moves to the field so the user can type at once.
  QObject::connect(grid, &QTableWidget::cellClicked, owner, [&model, edit, changed](int r, int c) {
    if (model.select(c, r)) edit->setFocus();
    changed();
  });
  refreshers.push_back([grid, edit, &model] {
    // The size is set before the cells are filled because setItem needs an existing row and
    // column. The table owns its items and deletes the one a new item replaces, so refilling does
    // not leak.
    grid->setRowCount(model.rowCount());
    grid->setColumnCount(model.columnCount());
    for (int c = 0; c < model.columnCount(); ++c)
      for (int r = 0; r < model.rowCount(); ++r)
        grid->setItem(r, c, new QTableWidgetItem(QString::fromStdString(model.cellText(c, r))));
    edit->setText(QString::fromStdString(model.editText));
  });
}

void addProxyFields(QWidget* owner, QFormLayout* proxy, ProfileFields& profile, Refreshers& refreshers,
                    const std::function<void()>& changed) {
  auto* address = new QLineEdit;
  auto* useProxy = new QCheckBox(QStringLiteral("Прокси-соединение"));
  useProxy->setObjectName(QStringLiteral("chProxy"));
  auto* host = new QLineEdit;
  auto* port = new QLineEdit;
  auto* name = new QLineEdit;
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  address->setObjectName(QStringLiteral("edServerAddress"));
  host->setObjectName(QStringLiteral("edProxyHost"));
  port->setObjectName(QStringLiteral("edProxyPort"));
  proxy->addRow(QStringLiteral("Адрес сервера"), address);
  proxy->addRow(useProxy);
  proxy->addRow(QStringLiteral("Хост"), host);
  proxy->addRow(QStringLiteral("Порт"), port);
  proxy->addRow(QStringLiteral("Имя"), name);
  proxy->addRow(QStringLiteral("Пароль"), password);
  // `refreshers` is used only during the bind calls; the stored lambdas capture the field pointer,
  // the member pointer and the profile reference.
  auto bind = [owner, &profile, &refreshers](QLineEdit* e, std::string ProfileFields::*m) {
    QObject::connect(e, &QLineEdit::textEdited, owner, [&profile, m](const QString& t) { profile.*m = t.toStdString(); });
    refreshers.push_back([e, &profile, m] { e->setText(QString::fromStdString(profile.*m)); });
  };
  bind(address, &ProfileFields::serverAddress);
  bind(host, &ProfileFields::host);
  bind(port, &ProfileFields::port);
  bind(name, &ProfileFields::name);
  bind(password, &ProfileFields::password);
  // The flag is stored before `changed` runs, so a refresh started there already sees the new
  // state. If that refresh sets the box to the same state, toggled is not emitted again and the
  // exchange ends.
  QObject::connect(useProxy, &QCheckBox::toggled, owner, [&profile, changed](bool on) {
    profile.proxy = on;
    changed();
  });
  refreshers.push_back([=, &profile] {
    useProxy->setChecked(profile.proxy);
    // The server address is left out because it is needed with or without a proxy.
    for (auto* e : {host, port, name, password}) e->setEnabled(profile.proxy);
  });
}

void addRegistrationFields(QWidget* owner, QFormLayout* form, WorkstationRegistration& registration,
                           ProfileFields& profile, Refreshers& refreshers, const std::function<void()>& changed) {
  RegistrationFields& r = registration.fields;
  auto* id = new QLineEdit;
  auto* name = new QLineEdit;
  auto* password = new QLineEdit;
  auto* zone = new QLineEdit;
  auto* phone = new QLineEdit;
  // These four are filled only by the refresher, from the registration's fields; the phone is the
  // one the user types.
  for (auto* e : {id, name, password, zone}) e->setReadOnly(true);
  password->setEchoMode(QLineEdit::Password);
  id->setObjectName("EdGUID");
  form->addRow(QStringLiteral("Идентификатор"), id);
  form->addRow(QStringLiteral("Имя"), name);
  form->addRow(QStringLiteral("Пароль"), password);
  zone->setObjectName("EdZone");
  auto* chooseZones = new QPushButton(QStringLiteral("Выбрать"));
  chooseZones->setObjectName("BtnChooseZones");
  auto* zoneRow = new QHBoxLayout;
  zoneRow->addWidget(zone);
  zoneRow->addWidget(chooseZones);
  form->addRow(QStringLiteral("Зона"), zoneRow);
  form->addRow(QStringLiteral("Телефон"), phone);
  QObject::connect(chooseZones, &QPushButton::clicked, owner, [owner, &registration, &profile, changed] {
    registration.chooseZones(profile, [owner](const Zone& tree, const std::vector<std::string>& rows)
                                          -> std::optional<std::vector<std::string>> {
      ZoneChooserDialog dialog(tree, rows, owner);
      // exec blocks until the dialog closes, so the references to the tree and rows stay in use
      // only during this call. Cancelling gives nullopt, which differs from accepting an empty
      // list.
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.rows();
    });
    changed();
  });
  auto* button = new QPushButton(QStringLiteral("Регистрация на сервере"));
  form->addRow(button);
  QObject::connect(phone, &QLineEdit::textEdited, owner, [&r](const QString& t) { r.phone = t.toStdString(); });
  // The profile is captured by reference, so registration uses the address and proxy values as
  // they stand at the click, including edits not yet saved.
  QObject::connect(button, &QPushButton::clicked, owner, [&registration, &profile, changed] {
    registration.registerWorkstation(profile);
    changed();
  });
  // `=` copies the widget pointers, but `r` has to be captured by reference: a copy would freeze
  // the fields as they were while building, and a later registration would never show.
  refreshers.push_back([=, &r] {
    id->setText(QString::fromStdString(r.identifier));
    name->setText(QString::fromStdString(r.name));
    password->setText(QString::fromStdString(r.password));
    zone->setText(QString::fromStdString(r.zone));
    phone->setText(QString::fromStdString(r.phone));
  });
}

}  // namespace talvesk::settingsui
