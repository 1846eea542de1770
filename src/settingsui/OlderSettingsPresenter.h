#pragma once
// The older settings window (also "Настройки"): a subset of the settings on
// seven tabbed pages, the option flags 0..20 as one check group, and the hidden
// list of names with addresses (doctorIP.dta). Its flag read also serves other
// windows without any window object (ReadSetupListKey).

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/OptionFlags.h"
#include "settingsui/Dictionaries.h"
#include "settingsui/Registration.h"
#include "settingsui/ServerProfile.h"
#include "settingsui/SettingsContext.h"

namespace talvesk::settingsui {

// The state of option flag n (0..20) as the older window reads it; false for
// other numbers. Flag 15 also sets the running switch of the word "Норма".
bool ReadSetupListKey(int n, settings::NastRecord& record, settings::EcgSettings& running,
                      const settings::SettingsFiles& files);

// doctorIP.dta of the data folder: records of a name and an address, each a
// short string of at most 20 Windows-1251 characters (42 bytes a record).
struct AddressEntry {
  std::string name, address;
  bool operator==(const AddressEntry&) const = default;
};
class AddressList {
 public:
  static constexpr std::size_t kRecordSize = 42;
  static constexpr std::size_t kFieldLength = 20;

  explicit AddressList(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}
  // Rows 1.. hold the file's records and one empty row after them (row 0 is
  // the grid's header); row 1 becomes current and its cells fill the fields.
  void load();
  const std::vector<AddressEntry>& rows() const { return m_rows; }  // rows 1..n+1
  int currentRow() const { return m_current; }
  void selectRow(int row);
  std::string nameField, addressField;
  // "Запомнить (Enter)": the fields, each cut to 20 characters, become record
  // currentRow - 1 (the empty last row appends one); then the list is loaded
  // again. False with the reason when the file cannot be written.
  bool remember(std::string* error = nullptr);

 private:
  std::filesystem::path file() const;
  std::filesystem::path m_dataDir;
  std::vector<AddressEntry> m_rows{AddressEntry{}};
  int m_current = 1;
};

struct OlderSettingsForm {
  settings::EcgSettings values;  // the keys the window edits
  std::array<bool, 21> flags{};  // "Признаки-ключи", items 0..20
  settings::ColourSet colours{};
  ProfileFields profile;
  bool thermalPrinter = false;  // "Термопринтер"
  std::string areasTitle, selectAreaCaption;
};

class OlderSettingsPresenter {
 public:
  // Creation: the running colours from the file and the address list.
  explicit OlderSettingsPresenter(SettingsContext& context, WorkstationRegistration::ServerFactory serverFactory = {});

  void show();
  OlderSettingsForm& form() { return m_form; }
  void setColourSet(const settings::ColourSet& set) { m_form.colours = set; }
  void chooseColour(int number, const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog);

  // "Записать конфигурацию на диск"; false when it stopped (message shown).
  bool save();

  // Entering page 5 ("Регистрация").
  void enterRegistrationPage() { m_registration.fill(); }
  WorkstationRegistration& registration() { return m_registration; }
  std::array<DictionaryPage, 4>& dictionaries() { return m_dictionaries; }
  AddressList& addresses() { return m_addresses; }

 private:
  void applyWording(bool vvPalata);

  SettingsContext& m_ctx;
  OlderSettingsForm m_form;
  int m_storedTermoPrinter = 1;
  std::array<DictionaryPage, 4> m_dictionaries{
      DictionaryPage(Dictionary::Areas, 20), DictionaryPage(Dictionary::Departments, 20),
      DictionaryPage(Dictionary::Doctors, 20), DictionaryPage(Dictionary::Diagnoses, 20)};
  WorkstationRegistration m_registration;
  AddressList m_addresses;
};

}  // namespace talvesk::settingsui
