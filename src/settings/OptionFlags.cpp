/*
 * Reads and writes the option flags through one table, whose row for a flag says whether it lives
 * in the record or under an ini key. A request is first checked against the window that makes it,
 * then goes to the record in memory or to the file. For a file flag the key is written first and
 * the running settings follow only on success, so a failed write leaves them as they were.
 */
#include "settings/OptionFlags.h"

#include "core/IniFile.h"

namespace talvesk::settings {
namespace {

// A flag's number is also its index here, so rows must stay in number order. An offset of 0 or
// more selects the record and leaves the key empty; -1 selects the key.
constexpr std::array<OptionFlagSpec, kOptionFlagCount> kFlags = {{
    {0, "USEENGLISH", 283, "", false},
    {1, "ARTERIALPRESSURE", 245, "", false},
    {2, "MEDICAMENTS", 289, "", false},
    {3, "ADDRESS", 249, "", false},
    {4, "POLICYNUM", 251, "", false},
    {5, "USEAREALIST", 257, "", false},
    {6, "USEDOCTORSLIST", 259, "", false},
    {7, "PRINTADVICE", 303, "", false},
    {8, "FORNEBUSEC1C2C3", 235, "", false},
    {9, "PRINTECG50MMSEK", -1, "MSK_PRINT_ECG_50_MM_SEK", false},
    {10, "CONNECTION", -1, "CONNECTION", false},
    {11, "SELECT", -1, "PacientSelect", true},
    {12, "VIEWARCHIVE", -1, "ViewArchive", false},
    {13, "VIEWSERVER", -1, "ViewServer", false},
    {14, "SETCONNECT", -1, "SetConnect", false},
    {15, "NOTSHOWNORMA", -1, "NotShowNorma", true},
    {16, "WORKPLACE", -1, "WorkPlace", true},
    {17, "ISOSTABILISATION", -1, "IsoStabilisation", false},
    {18, "CARD", -1, "Card", false},
    {19, "SendECGToServer", -1, "SendECGToServer", true},
    {20, "SerialAnalis", -1, "SerialAnalis", false},
    {21, "SendECGOnConsulting", -1, "SendECGOnConsulting", false},
}};

constexpr int kNorma = 15;

// The settings window serves every flag but those it keeps in its own choices;
// the older window serves flags up to `olderLast`.
bool serves(SetupWindow w, int n, int olderLast) {
  // The range check comes first because callers index kFlags with the number once this returns
  // true.
  if (n < 0 || n >= kOptionFlagCount) return false;
  if (w == SetupWindow::Settings) return n != 10 && n != 13 && n != 20;
  return n <= olderLast;
}
// The limit is one higher than for writing: the older window can read flag 20 but a write of it is
// ignored. For the settings window the limit has no effect.
bool readable(int n, SetupWindow w) { return serves(w, n, 20); }

// Copies a written flag into its running setting (an integer key takes 1 or 0).
void setRunning(EcgSettings& s, std::string_view key, bool on) {
  const KeySpec* k = EcgSettings::findKey(key);
  if (!k) return;
  // The table holds pointers to members, so the variant's type picks the conversion; a key of
  // another type is left alone.
  if (auto b = std::get_if<bool EcgSettings::*>(&k->member))
    s.**b = on;
  else if (auto i = std::get_if<int EcgSettings::*>(&k->member))
    s.**i = on ? 1 : 0;
}

}  // namespace

std::span<const OptionFlagSpec> optionFlagTable() { return kFlags; }

bool windowWritesFlag(int number, SetupWindow window) { return serves(window, number, 19); }

bool updatesRunning(int number, SetupWindow window) {
  if (!windowWritesFlag(number, window)) return false;
  if (number == 12 || number == 14 || number == 19) return true;
  return window == SetupWindow::Settings && (number == 9 || number == 21);
}

void setFlagKey(EcgSettings& s, int number, bool on) {
  if (number < 0 || number >= kOptionFlagCount || kFlags[number].recordOffset >= 0) return;
  setRunning(s, kFlags[number].key, on);
}

void applyWrittenFlag(EcgSettings& running, int number, bool on, SetupWindow window) {
  if (updatesRunning(number, window)) setFlagKey(running, number, on);
  if (number == kNorma && windowWritesFlag(number, window)) running.ShowNorma = !on;
}

bool OptionFlags::read(int number, SetupWindow window) {
  if (!readable(number, window)) return false;
  const OptionFlagSpec& f = kFlags[number];
  if (f.recordOffset >= 0) return m_record.word(static_cast<std::size_t>(f.recordOffset)) != 0;
  IniFile ini(m_files.fileFor(f.key));
  // A file that did not load gives the table's default, so flag 15 then reads as true and the next
  // line turns ShowNorma off.
  const bool on = ini.loaded() ? ini.readBool("Options", f.key, f.def) : f.def;
  if (number == kNorma) m_running.ShowNorma = !on;
  return on;
}

bool OptionFlags::write(int number, bool on, SetupWindow window, std::string* error) {
  if (!windowWritesFlag(number, window)) return true;
  const OptionFlagSpec& f = kFlags[number];
  if (f.recordOffset >= 0) {
    m_record.setWord(static_cast<std::size_t>(f.recordOffset), on ? 1 : 0);
    return true;
  }
  // The change is made in a copy, and only this flag's key is passed for writing. Flag 15 shows
  // why the copy matters: its key member changes in the copy alone, while the running settings get
  // ShowNorma.
  EcgSettings fresh = m_running;
  setFlagKey(fresh, number, on);
  if (!fresh.write(m_files, {f.key}, error)) return false;
  applyWrittenFlag(m_running, number, on, window);
  return true;
}

}  // namespace talvesk::settings
