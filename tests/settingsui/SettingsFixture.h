/*
 * Gives each settings test its own temporary program folder, settings objects and fakes that
 * record what the code under test sends them, so side effects can be checked without devices or a
 * database. SettingsFixture owns all of these and wires its context to them by address, so the
 * fixture must stay in place while the context is used. A test plants file text, running settings
 * or fake state first, then builds a presenter on `ctx`, and afterwards reads the files, settings
 * and recorded calls.
 */
#pragma once
// A workstation for the settings windows: a program folder with its DTAFB
// settings folder, running settings, the configuration record, and fakes of
// the services the saves touch.

#include <algorithm>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/SystemHelpers.h"
#include "shell/AppMessages.h"
#include "settingsui/Dictionaries.h"
#include "settingsui/Registration.h"
#include "settingsui/SettingsContext.h"

namespace talvesk::test {

class FakeThermalPrinter : public settingsui::IThermalPrinter {
 public:
  void SetPrintDensity(int density) override { sent.push_back(density); }
  std::vector<int> sent;
};

class FakeOfficePrinters : public settingsui::IOfficePrinters {
 public:
  int printerCount() override { return static_cast<int>(installed.size()); }
  // A name that is not installed leaves `current` as it was, though `asked` and the duplex value
  // still take the request. `dialogChoice` comes last and is not checked against `installed`, so
  // it wins over the requested name.
  void choose(const std::string& name, int duplex) override {
    asked = {name, duplex};
    if (std::find(installed.begin(), installed.end(), name) != installed.end()) current = name;
    currentDuplexValue = duplex;
    if (!dialogChoice.empty()) current = dialogChoice;
  }
  std::string currentName() override { return current; }
  int currentDuplex() override { return currentDuplexValue; }
  std::vector<std::string> installed;
  std::string current;
  int currentDuplexValue = 1;
  std::string dialogChoice;  // what the user picks in the dialog, empty: keeps
  std::pair<std::string, int> asked;
};

class FakeWorkplace : public settingsui::IWorkplaceLayout {
 public:
  void applyDynamicsLayout(const settingsui::DynamicsLayout& l) override { layouts.push_back(l); }
  std::vector<settingsui::DynamicsLayout> layouts;
};

// Dictionaries kept in memory, keys given in order; `failNext` refuses the next change.
class MemoryDictionaries : public settingsui::IDictionaryStore {
 public:
  // Sorts by the bytes of the name, not by key: {"Первый", 1} and {"Второй", 2} come out as
  // Второй, Первый. A dictionary without rows gives an empty list and still succeeds.
  bool list(settingsui::Dictionary d, std::vector<settingsui::DictionaryEntry>& out, std::string*) override {
    out = rows[d];
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return true;
  }
  std::optional<int> insert(settingsui::Dictionary d, const std::string& name, std::string* error) override {
    if (failNext) {
      // Cleared before returning, so one refusal is followed by normal service. `error` must point
      // to a string whenever `failNext` is set.
      failNext = false;
      *error = "database refused";
      return std::nullopt;
    }
    // The counter is raised first, so the first new key is 101; a refused insert uses up no key.
    rows[d].push_back({name, ++lastKey});
    return lastKey;
  }
  bool rename(settingsui::Dictionary d, int key, const std::string& name, std::string* error) override {
    if (failNext) {
      failNext = false;
      *error = "database refused";
      return false;
    }
    // An unknown key changes nothing and still reports success.
    for (auto& r : rows[d])
      if (r.key == key) r.name = name;
    return true;
  }
  std::map<settingsui::Dictionary, std::vector<settingsui::DictionaryEntry>> rows;
  int lastKey = 100;
  bool failNext = false;
};

class FixedCardiomodule : public settingsui::ICardiomoduleReader {
 public:
  explicit FixedCardiomodule(int n) : number(n) {}
  int readNumber() override {
    ++reads;
    return number;
  }
  int number;
  int reads = 0;
};

// password.nsi holding the managers key `key` the way the program stores it.
inline void writeManagersKey(const std::filesystem::path& dataDir, const std::string& key) {
  std::vector<std::int16_t> words(100);
  TextToInt16Array(cp::AnsiToOemStr(cp::utf8ToCp1251(key)), words);
  std::string bytes;
  for (auto w : words) {
    // Low byte first whatever the host's order: 0x1234 is written as 34 12.
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>((w >> 8) & 0xFF);
  }
  writeFile(dataDir / "password.nsi", bytes);
}

struct SettingsFixture {
  SettingsFixture() {
    std::filesystem::create_directories(settingsDir);
    wire();
  }

  // Members are initialised in this order: the paths build on `dir`, and `ctx` comes last because
  // it takes the members above it.
  TempDir dir;
  std::filesystem::path program = dir / "prog";
  std::filesystem::path settingsDir = program / "DTAFB";
  settings::SettingsFiles files{settingsDir, dir / "etc", settingsDir};
  // Nothing loads the files into these settings here; a test that needs loaded values assigns
  // them.
  settings::EcgSettings running;
  settings::NastRecord record;
  settingsui::RunningValues values;
  app::RecordingMessages messages;
  FakeThermalPrinter thermal;
  FakeOfficePrinters printers;
  FakeWorkplace workplace;
  MemoryDictionaries dictionaries;
  FixedCardiomodule cardiomodule{4711};
  int recordSaves = 0;
  settingsui::SettingsContext ctx{running, files, record, values, messages, program, settingsDir};

  void wire() {
    ctx.institutionName = "ГКБ №1";
    ctx.centreAddress = "10.0.0.1";
    ctx.dictionaries = &dictionaries;
    ctx.thermalPrinter = &thermal;
    ctx.printers = &printers;
    ctx.workplace = &workplace;
    ctx.cardiomodule = &cardiomodule;
    ctx.saveRecord = [this](std::string* error) {
      // Counted before the write, so a failed attempt counts too.
      ++recordSaves;
      return record.save(settingsDir, error);
    };
  }
  std::filesystem::path ini() const { return files.settingsFile(); }
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const auto& e : messages.entries) out.push_back(e.text);
    return out;
  }
};

}  // namespace talvesk::test
