#pragma once
// The 22 option flags both settings windows show as check boxes. Flags 0..8
// are 16-bit words (1 or 0) of the configuration record nast.nsi; flags 9..21
// are [Options] keys of ecg.ini. Reading a file flag opens the file and reads
// its key at that moment; writing one writes the key at once and updates the
// running setting where the window says so (updatesRunning). Writing a record
// flag changes the record in memory only: the caller saves the record
// (NastRecord::save) afterwards.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "settings/EcgSettings.h"
#include "settings/NastRecord.h"
#include "settings/SettingsFiles.h"

namespace talvesk::settings {

inline constexpr int kOptionFlagCount = 22;

struct OptionFlagSpec {
  int number;
  std::string_view name;
  int recordOffset;     // byte offset in nast.nsi, or -1 for a key of ecg.ini
  std::string_view key;  // the [Options] key, or empty
  bool def;              // default of the key
};
std::span<const OptionFlagSpec> optionFlagTable();

// The settings window edits flags 0..21 but leaves 10, 13 and 20 to its own
// choices ("Подключение", "Динамика ЭКГ"); the older window reads 0..20 and
// writes 0..19.
enum class SetupWindow { Settings, OlderSettings };

// Whether writing flag `number` from `window` also changes its running
// setting: flags 12, 14 and 19 in both windows, 9 and 21 in the settings
// window. The other keys are read where they are used (through the file), so
// the running copy would never be asked. Flag 15 always sets the running
// switch of the word "Норма" (ShowNorma) instead of its key.
bool updatesRunning(int number, SetupWindow window);
// Whether the window writes flag `number` at all.
bool windowWritesFlag(int number, SetupWindow window);
// Sets the member of a file flag's key in `s` (an integer key takes 1 or 0);
// record flags and unknown numbers change nothing.
void setFlagKey(EcgSettings& s, int number, bool on);
// Copies a written flag into the running settings as updatesRunning says
// (and the "Норма" switch for flag 15).
void applyWrittenFlag(EcgSettings& running, int number, bool on, SetupWindow window);

class OptionFlags {
 public:
  OptionFlags(NastRecord& record, EcgSettings& running, const SettingsFiles& files)
      : m_record(record), m_running(running), m_files(files) {}

  // False for numbers outside the window's flags. Flag 15 also sets the running
  // switch that prints the word "Норма" to the opposite of the flag.
  bool read(int number, SetupWindow window);
  // Numbers the window does not write are ignored (true). False with the reason
  // when the file cannot be written.
  bool write(int number, bool on, SetupWindow window, std::string* error = nullptr);

 private:
  NastRecord& m_record;
  EcgSettings& m_running;
  const SettingsFiles& m_files;
};

}  // namespace talvesk::settings
