#pragma once
// The pieces both settings windows build the same way: a key's control bound
// to a settings object, a dictionary page's grid, the proxy fields and the
// registration fields. Each piece adds its controls to a form and a refresher
// that shows the model's values again; `changed` runs after a control changed
// something another control shows.

#include <QColor>
#include <QFormLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/EcgSettings.h"
#include "settingsui/Dictionaries.h"
#include "settingsui/Registration.h"
#include "settingsui/ServerProfile.h"
#include "settingsui/SettingsContext.h"

namespace talvesk::settingsui {

using Refreshers = std::vector<std::function<void()>>;

inline QString qText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QColor qColour(settings::Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline settings::Colour windowsColour(const QColor& c) { return settings::rgb(c.red(), c.green(), c.blue()); }
// The page's form layout, made on first use.
QFormLayout* formOf(QWidget* page);

enum class KeyControl { Check, Number, Text, Password };
// A check box, number or text field for `key` of `values` (named after the
// key); the key must be one of the settings' keys of that kind.
QWidget* addKeyControl(QWidget* owner, QFormLayout* form, settings::EcgSettings& values, std::string_view key,
                       const QString& caption, KeyControl kind, Refreshers& refreshers);

// Colour button `number` (1..13), painted with `shown(number)`; a click opens
// the colour dialog through `choose`.
using ColourDialog = std::function<std::optional<settings::Colour>(settings::Colour)>;
QPushButton* addColourButton(QWidget* owner, QFormLayout* form, int number,
                             const std::function<void(int number, const ColourDialog& dialog)>& choose,
                             const std::function<settings::Colour(int number)>& shown, Refreshers& refreshers,
                             const std::function<void()>& changed);

// The field, "Запомнить (Enter)" and the grid of a dictionary page.
void addDictionaryGrid(QWidget* owner, QFormLayout* form, DictionaryPage& model, SettingsContext& ctx,
                       Refreshers& refreshers, const std::function<void()>& changed);

// The centre's address and "Прокси-соединение" with host, port, name and
// password, enabled exactly while it is checked.
void addProxyFields(QWidget* owner, QFormLayout* form, ProfileFields& profile, Refreshers& refreshers,
                    const std::function<void()>& changed);

// The registration at the centre: identifier, name, password, zones with their
// chooser, telephone and "Регистрация на сервере".
void addRegistrationFields(QWidget* owner, QFormLayout* form, WorkstationRegistration& registration,
                           ProfileFields& profile, Refreshers& refreshers, const std::function<void()>& changed);

}  // namespace talvesk::settingsui
