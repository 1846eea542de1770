#pragma once
// The menu "Пробы" of the work place: one item per stored probe kind, each
// tagged with the ecg TYPE it shows; the items of the kinds the study has
// are shown, the others hidden.

#include <QMenu>

#include <cstdint>
#include <functional>

namespace talvesk::workplace {

// The menu with its items; `chosen` gets the TYPE of the item clicked.
QMenu* makeProbeMenu(QWidget* parent, std::function<void(int type)> chosen);
// Shows the items whose TYPE bit is set in `kinds` (bit n = TYPE n), and a
// sub-menu when one of its items is shown. True when any item is shown.
bool showProbeKinds(QMenu* menu, std::uint32_t kinds);

}  // namespace talvesk::workplace
