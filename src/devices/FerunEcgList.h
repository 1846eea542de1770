#pragma once
// What the cardiograph ECG list dialogs decide without a screen.

#include <cstdint>
#include <string>

namespace talvesk::devices {

// Rows of the two-column check list for `count` entries, with a spare row.
int ecgListRows(int count);
// The second family's list caption for a model code.
std::string ecgListCaption(std::int16_t model);

}  // namespace talvesk::devices
