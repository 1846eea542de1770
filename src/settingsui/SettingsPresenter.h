#pragma once
// The settings window ("Настройки") without its widgets: what each page shows,
// the page tree with the lead-mask guard, and the show and save sequences.
// The widget shows `form()` and hands every user action to one of the calls
// below; tests drive the same calls.
//
// The save checks everything first and then replaces each file whole, so a
// refused write (a read-only folder, a full disk) shows its message and leaves
// the files and the running settings as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/OptionFlags.h"
#include "settings/BookProtocol.h"
#include "settingsui/Dictionaries.h"
#include "settingsui/Registration.h"
#include "settingsui/ServerProfile.h"
#include "settingsui/SettingsContext.h"
#include "settingsui/SettingsControls.h"

namespace talvesk::settingsui {

// The book-protocol layout files belong to the settings; the reports read them
// and the settings window edits them.
using namespace talvesk::settings;

inline constexpr const char* kLeadMaskMessage = "Вы должны выбрать не менее 3-х отведений!";
inline constexpr const char* kNotDefined = "не определено";

// A name of the default area or department choice with its database id.
struct NamedId {
  std::string name;
  int id = 0;
  bool operator==(const NamedId&) const = default;
};

// Everything the window's controls show.
struct SettingsForm {
  // Every ecg.ini key the window edits, as its control shows it (CONNECTION,
  // ViewServer and the option-flag keys have controls of their own below and
  // are ignored here).
  settings::EcgSettings values;
  std::array<bool, settings::kOptionFlagCount> flags{};
  std::array<bool, settings::kOptionFlagCount> flagEnabled{};
  int connection = 0;         // "Нет подключения", direct access, through the dispatcher
  std::uint16_t leadMask = 0;  // bit k: lead k (1 I ... 12 V6) checked
  settings::ColourSet colours{};
  ProfileFields profile;
  std::vector<NamedId> areaChoices, departmentChoices;  // "не определено" first
  std::string areasTitle, selectAreaCaption;            // wards while VvPalata
  std::string institutionName;
  std::string printerName;  // the printer field
  bool maximised = false;
  bool cityArchivePathEnabled = true;
};

class SettingsPresenter {
 public:
  SettingsPresenter(SettingsContext& context, int screenWidth,
                    WorkstationRegistration::ServerFactory serverFactory = {});

  // Creation: the running colours from the file.
  void create();
  // Showing: every page filled from the files, the profile and the database.
  void show();
  SettingsForm& form() { return m_form; }
  const SettingsForm& form() const { return m_form; }

  // Pages, by index into settingsPages().
  int currentPage() const { return m_currentPage; }
  // The tree chose a page. False when the lead-mask guard kept the
  // registration-control page (its message shown).
  bool choosePage(int page);

  // Controls with logic of their own. The connection choice changed by the
  // user resets the check boxes that depend on it.
  void setConnection(int choice);
  void setVvPalata(bool on);
  void setColourSet(const settings::ColourSet& set) { m_form.colours = set; }
  // A colour button (1..13): the dialog opens with the running colour of that
  // number; a confirmed colour paints the button.
  void chooseColour(int number, const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog);
  void choosePrinter();
  void clearDefaultExpert();
  // "Выбрать" beside the default expert: the experts' list of the centre is
  // shown for the registered device (`chooser`, which logs in with the device
  // and the profile's proxy); a confirmed expert becomes the workstation's
  // default expert. Either way the two fields then show the workstation's
  // default expert. Nothing happens in expert mode without a Servers folder or
  // before the workstation is registered (that is told).
  struct ExpertChoice {
    std::string centreAddress;
    tele::TDeviceDescriptor device;
    ProfileFields profile;  // the proxy, when `profile.proxy`
  };
  struct ChosenExpert {
    std::string id, name;
  };
  using ExpertChooser = std::function<std::optional<ChosenExpert>(const ExpertChoice&)>;
  void chooseDefaultExpert(const ExpertChooser& chooser);

  enum class SaveResult { Saved, Refused, Failed };
  // "Применить".
  SaveResult save();
  // "ОК": saves; true when the window may close (only after a complete save,
  // so the user's edits are never dropped after a refusal).
  bool confirm() { return save() == SaveResult::Saved; }

  // The items of a choice list: the control's own, or for the default area
  // and department "не определено" and the names of the reference table. The
  // texts stay valid until the next showing.
  std::vector<ChoiceItem> choiceItems(const ControlSpec& control) const;
  // A choice list's value as the form holds it, and the value of a chosen item.
  int choiceIndexOf(const ControlSpec& control) const;
  void chooseItem(const ControlSpec& control, int index);

  // The book-protocol page: loaded from the layout files on entering it,
  // written by its "Сохранить" (false with the message shown when refused).
  BookProtocolLayout& bookProtocol() { return m_bookProtocol; }
  bool saveBookProtocol();

  // The dictionary pages: areas, departments, doctors, diagnoses.
  std::array<DictionaryPage, 4>& dictionaries() { return m_dictionaries; }
  WorkstationRegistration& registration() { return m_registration; }

 private:
  void fillDefaultChoices(bool tablesRead);
  void applyWording(bool vvPalata);
  void showConnection(int choice);

  SettingsContext& m_ctx;
  int m_screenWidth;
  SettingsForm m_form;
  int m_currentPage = 0;
  int m_lastTreePage = -1;
  // What the showing read, for the controls that show something else: the
  // flags the connection choice clears and disables, the lead mask's keys in
  // their stored order, the printer keys.
  std::array<bool, settings::kOptionFlagCount> m_storedFlags{};
  bool m_connectionChanged = false;
  std::uint16_t m_shownLeadMask = 0;
  std::vector<int> m_storedLeads;
  bool m_printerChosen = false;
  std::array<DictionaryPage, 4> m_dictionaries{DictionaryPage(Dictionary::Areas),
                                                DictionaryPage(Dictionary::Departments),
                                                DictionaryPage(Dictionary::Doctors),
                                                DictionaryPage(Dictionary::Diagnoses)};
  WorkstationRegistration m_registration;
  BookProtocolLayout m_bookProtocol;
};

// Leads checked in a mask, in lead order.
std::vector<int> leadsOfMask(std::uint16_t mask);

}  // namespace talvesk::settingsui
