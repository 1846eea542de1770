#pragma once
// The controls of the settings window's pages: for every ecg.ini key and
// option flag the window shows, its page, its caption and the kind of control
// (check box, choice list, number or text field). A choice list carries its
// items in list order, each with the value it stores, so the widget only
// builds the controls and a test checks every list without a screen.

#include <span>
#include <string_view>

namespace talvesk::settingsui {

enum class ControlKind { Check, Choice, Number, Text, Password };

struct ChoiceItem {
  std::string_view text;
  int value;  // what the key stores for this item (1 or 0 for a boolean key)
};

struct ControlSpec {
  std::string_view page;
  std::string_view key;  // empty for an option flag
  int flag;              // option flag number, -1 for a key
  std::string_view caption;
  ControlKind kind;
  std::span<const ChoiceItem> items;  // choice lists only; empty for the database lists
};

// Every control in page order, each page's controls in the order shown.
std::span<const ControlSpec> settingsControls();
// The control of a key (names compared without regard to case); null when the
// window has none for it.
const ControlSpec* controlOfKey(std::string_view key);

// Index of the item that shows `value`; -1 when no item does, and the list
// then shows no item while the key keeps its value.
int choiceIndex(std::span<const ChoiceItem> items, int value);
// The value the item at `index` stores; `current` when the index is outside
// the list.
int choiceValue(std::span<const ChoiceItem> items, int index, int current);

}  // namespace talvesk::settingsui
