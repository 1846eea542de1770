/*
 * Runs the settings window without its widgets: it fills a form from the files, reacts to the
 * user's choices and writes the form back. create() refreshes the running colours and show() then
 * copies them, so create() comes first. show() also records the flags and the lead mask as they
 * were stored, and save() needs these to tell a user's change from a value the window itself
 * altered for display. A save checks everything it can before it writes, works on copies of the
 * settings and the record, and updates the running values only once the files are replaced.
 */
#include "settingsui/SettingsPresenter.h"

#include <algorithm>
#include <set>

#include "core/IniFile.h"
#include "settingsui/SaveSteps.h"
#include "settingsui/SettingsPages.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;
using settings::KeySpec;
using settings::SetupWindow;

constexpr int kFlagViewArchive = 12;
constexpr int kFlagSendToArchive = 19;
constexpr int kFlagSendToConsultation = 21;
// setVvPalata switches this flag on as a side effect.
constexpr int kFlagUseAreaList = 5;
// show() marks this flag as disabled, the only one it treats so.
constexpr int kFlagEnglish = 0;

// Counts through leadsOfMask so that only bits 1 to 12 are considered. A mask of 0x0007 has three
// bits set but yields two leads, because bit 0 is not a lead.
int leadCount(std::uint16_t mask) { return static_cast<int>(leadsOfMask(mask).size()); }

}  // namespace

// The bit number is the lead number, and the result is in rising order without repeats: 0x000E
// gives 1, 2, 3. A stored order or a lead stored twice cannot be recovered from a mask, which is
// why the presenter keeps the stored list beside it.
std::vector<int> leadsOfMask(std::uint16_t mask) {
  std::vector<int> leads;
  for (int lead = 1; lead <= 12; ++lead)
    if (mask & (1u << lead)) leads.push_back(lead);
  return leads;
}

// Starts from a layout whose empty captions and zero width mean "unchanged" and fills in only what
// differs. Without series analysis tab1 and tab4 stay empty, and with an office printer tab1 does
// too.
DynamicsLayout dynamicsLayout(int serialAnalis, bool officePrinter) {
  DynamicsLayout l;
  const bool series = serialAnalis >= 2;
  if (!series) {
    l.tab0 = "Компьютерное заключение";
    l.tab2 = "В динамике";
    l.tab3 = "Таблица";
    l.dynamicsButton = "В дин.";
  } else {
    l.dynamicsButton = "Ср. с базовой";
    l.dynamicsButtonWidth = 90;
    if (officePrinter) {
      l.tab0 = "Такт. действ.";
      l.tab2 = "Ср. с баз. ЭКГ";
      l.tab3 = "Ср. с пред. ЭКГ";
    } else {
      l.tab0 = "Тактика";
      l.tab2 = "С баз. ЭКГ";
      l.tab3 = "С пред. ЭКГ";
      l.tab1 = "Врач";
    }
    l.tab4 = "Комп. закл.";
  }
  l.otherDynamicsVisible = false;
  l.compareWithPreviousVisible = series;
  l.previousNextVisible = series;
  l.tabs4And5Visible = series;
  return l;
}

SettingsPresenter::SettingsPresenter(SettingsContext& context, int screenWidth,
                                     WorkstationRegistration::ServerFactory serverFactory)
    : m_ctx(context), m_screenWidth(screenWidth), m_registration(context, std::move(serverFactory)) {}

// The colours are read from the files into the running settings here, because show() takes them
// from there and not from the values it loads.
void SettingsPresenter::create() {
  for (std::string_view key : settings::kColourKeys) m_ctx.running.refresh(m_ctx.files, key);
}

// The order matters: the values are loaded first, since the default choices, the flags shown and
// the connection are all adjusted on top of them.
void SettingsPresenter::show() {
  SettingsForm& f = m_form;
  f.maximised = m_ctx.running.TermoPrinter == 0;
  f.institutionName = m_ctx.institutionName;

  f.profile = shownProfile(m_ctx);

  // Every key as the file holds it now, read as the program reads it (the
  // defaults of absent keys included); edits not saved before are dropped.
  f.values = EcgSettings();
  f.values.load(m_ctx.files, {m_screenWidth});
  f.leadMask = f.values.testLeadMask();
  m_shownLeadMask = f.leadMask;
  // Kept in its stored form so that a save with an untouched mask can write the same list again.
  m_storedLeads = f.values.TestLeads;
  m_ctx.running.ExportCatalog = f.values.ExportCatalog;

  f.colours = m_ctx.running.colours();

  // Without a dictionary store the tables count as not read, and the stored area and department
  // ids are then left alone.
  bool tablesRead = m_ctx.dictionaries != nullptr;
  if (m_ctx.dictionaries)
    for (auto& page : m_dictionaries) tablesRead = page.load(*m_ctx.dictionaries) && tablesRead;
  fillDefaultChoices(tablesRead);
  applyWording(m_ctx.running.VvPalata);

  settings::OptionFlags flags(m_ctx.record, m_ctx.running, m_ctx.files);
  for (int n = 0; n < settings::kOptionFlagCount; ++n) {
    f.flags[n] = flags.read(n, SetupWindow::Settings);
    f.flagEnabled[n] = n != kFlagEnglish;
  }
  // This copy has to be taken before showConnection(0) below clears three of the flags; save()
  // uses it to put their stored values back.
  m_storedFlags = f.flags;

  // Opening the window already brings these four running settings into line with the file, even if
  // the user never saves.
  for (std::string_view key : {"SerialAnalis", "GridType", "GridSize", "PixelPerCentimetr"})
    copyKey(f.values, m_ctx.running, key);
  m_ctx.values.AnalisDin = m_ctx.projectType == 1 && f.values.SerialAnalis < 2;

  f.connection = settings::connectionChoice(f.values.CONNECTION, f.values.ViewServer);
  f.cityArchivePathEnabled = true;
  m_connectionChanged = false;
  // Only "no connection" alters the check boxes on opening; for other choices they show what is
  // stored. showConnection is called instead of setConnection so that this does not count as a
  // change by the user.
  if (f.connection == 0) showConnection(0);
  f.printerName = f.values.PrinterName;
  m_printerChosen = false;
}

// If the table holds the ids 3 and 5 and the stored id is 7, the selection becomes 0. The list
// starts with an entry of id 0, so that value is always found. Table rows without a key are left
// out, since there is no id to store for them.
void SettingsPresenter::fillDefaultChoices(bool tablesRead) {
  // An id the table no longer holds selects "не определено" and is saved as
  // 0; while the tables could not be read the stored id stays.
  auto fill = [tablesRead](std::vector<NamedId>& choices, const DictionaryPage& page, int& selected) {
    choices = {{kNotDefined, 0}};
    for (const auto& e : page.entries())
      if (e.key) choices.push_back({e.name, *e.key});
    if (tablesRead && std::none_of(choices.begin(), choices.end(), [&](const NamedId& c) { return c.id == selected; }))
      selected = 0;
  };
  fill(m_form.areaChoices, m_dictionaries[0], m_form.values.AreaDefault);
  fill(m_form.departmentChoices, m_dictionaries[1], m_form.values.OtdelDefault);
}

void SettingsPresenter::applyWording(bool vvPalata) {
  const AreaWording w = areaWording(vvPalata);
  m_form.areasTitle = w.title;
  m_form.selectAreaCaption = w.selectCaption;
}

// The lead check concerns the page being left, not the one asked for. With fewer than three leads
// the user stays on the lead page, and false tells the caller that the page did not change.
bool SettingsPresenter::choosePage(int page) {
  if (page < 0 || page >= static_cast<int>(settingsPages().size())) return false;
  if (m_lastTreePage == pageIndex(kRegistrationControlPage) && leadCount(m_form.leadMask) < 3) {
    m_currentPage = m_lastTreePage;
    m_ctx.messages.information(kLeadMaskMessage);
    return false;
  }
  m_currentPage = page;
  m_lastTreePage = page;
  if (page == pageIndex(kRegistrationPage)) m_registration.fill();
  // Read again on every visit, so edits on this page that were not stored with saveBookProtocol()
  // are dropped.
  if (page == pageIndex(kBookProtocolPage)) m_bookProtocol = loadBookProtocol(m_ctx.dataDir);
  return true;
}

// The two database lists are built from the form; other controls use the fixed items of their row.
// The items refer to the names without copying them, so they must not be kept beyond the next
// show(), which refills the choices.
std::vector<ChoiceItem> SettingsPresenter::choiceItems(const ControlSpec& control) const {
  const std::vector<NamedId>* fromTable = nullptr;
  if (control.key == "AreaDefault") fromTable = &m_form.areaChoices;
  if (control.key == "OtdelDefault") fromTable = &m_form.departmentChoices;
  if (!fromTable) return {control.items.begin(), control.items.end()};
  std::vector<ChoiceItem> items;
  for (const NamedId& n : *fromTable) items.push_back({n.name, n.id});
  return items;
}

namespace {

// A choice list's key as an integer, whether it is kept as a number or a switch.
int intValue(const EcgSettings& values, std::string_view key) {
  const KeySpec* k = EcgSettings::findKey(key);
  if (auto b = std::get_if<bool EcgSettings::*>(&k->member)) return values.**b ? 1 : 0;
  return values.*std::get<int EcgSettings::*>(k->member);
}

void setIntValue(EcgSettings& values, std::string_view key, int value) {
  const KeySpec* k = EcgSettings::findKey(key);
  if (auto b = std::get_if<bool EcgSettings::*>(&k->member))
    values.**b = value != 0;
  else
    values.*std::get<int EcgSettings::*>(k->member) = value;
}

}  // namespace

int SettingsPresenter::choiceIndexOf(const ControlSpec& control) const {
  return choiceIndex(choiceItems(control), intValue(m_form.values, control.key));
}

// The current value is read first and handed on as the fallback, so an index of -1 writes the same
// value back.
void SettingsPresenter::chooseItem(const ControlSpec& control, int index) {
  const int current = intValue(m_form.values, control.key);
  setIntValue(m_form.values, control.key, choiceValue(choiceItems(control), index, current));
}

// Independent of save(): the book protocol is written at once, and the user sees the message if
// that fails.
bool SettingsPresenter::saveBookProtocol() {
  std::string error;
  if (settings::saveBookProtocol(m_ctx.dataDir, m_bookProtocol, &error)) return true;
  m_ctx.messages.error(error);
  return false;
}

// The only place that sets the changed mark. From then on save() stores the three connection flags
// as the form shows them.
void SettingsPresenter::setConnection(int choice) {
  m_connectionChanged = true;
  showConnection(choice);
}

void SettingsPresenter::showConnection(int choice) {
  SettingsForm& f = m_form;
  f.connection = choice;
  // An empty value leaves the check box as it is and changes only whether it can be used.
  auto set = [&f](int flag, std::optional<bool> value, bool enabled) {
    if (value) f.flags[flag] = *value;
    f.flagEnabled[flag] = enabled;
  };
  // Forced values overwrite the form and are not remembered. Going from choice 0 to choice 2 makes
  // the two sending flags usable again, but they stay off until the user ticks them.
  switch (choice) {
    case 0:
      set(kFlagViewArchive, false, false);
      set(kFlagSendToArchive, false, false);
      set(kFlagSendToConsultation, false, false);
      break;
    case 1:
      set(kFlagViewArchive, std::nullopt, true);
      set(kFlagSendToArchive, true, false);
      set(kFlagSendToConsultation, false, false);
      break;
    default:
      set(kFlagViewArchive, false, false);
      set(kFlagSendToArchive, std::nullopt, true);
      set(kFlagSendToConsultation, std::nullopt, true);
      break;
  }
  f.cityArchivePathEnabled = true;
}

// The effect goes one way: switching VvPalata off leaves the area list flag on.
void SettingsPresenter::setVvPalata(bool on) {
  m_form.values.VvPalata = on;
  if (on) m_form.flags[kFlagUseAreaList] = true;
}

void SettingsPresenter::chooseColour(int number,
                                     const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog) {
  chooseColourFor(m_form.colours, m_ctx.running.colours(), number, dialog);
}

void SettingsPresenter::choosePrinter() {
  if (!m_ctx.printers) return;
  // The printer offered first is the one stored in the file. A missing duplex key counts as 1.
  const IniFile ini(m_ctx.files.fileFor("PrinterName"));
  m_ctx.printers->choose(ini.readString("Options", "PrinterName"), ini.readInteger("Options", "PrinterDuplex", 1));
  m_form.printerName = m_ctx.printers->currentName();
  // From now on save() stores the current printer instead of the keys as they were read.
  m_printerChosen = true;
}

void SettingsPresenter::clearDefaultExpert() {
  m_form.values.ExpertFIODefault.clear();
  m_form.values.ExpertIDDefault.clear();
}

// Unlike clearing, which touches only the form until it is saved, a chosen expert goes straight
// into the running settings. Without a profile folder nothing happens, and without a registered
// device the user is warned.
void SettingsPresenter::chooseDefaultExpert(const ExpertChooser& chooser) {
  const auto where = profileLocation(m_ctx.programDir, m_ctx.expertMode);
  if (!where) return;
  const auto device = readRegisteredDevice(*where, m_ctx.expertMode, m_ctx.expertPassword);
  if (!device) {
    m_ctx.messages.warning(kNotRegistered);
    return;
  }
  m_ctx.values.DeviceZone = device->zone;
  ExpertChoice request{m_ctx.values.ServerIP, device->descriptor, readProfile(*where, m_ctx.centreAddress)};
  if (request.centreAddress.empty()) request.centreAddress = request.profile.serverAddress;
  if (chooser) {
    if (const auto chosen = chooser(request)) {
      m_ctx.running.ExpertIDDefault = chosen->id;
      m_ctx.running.ExpertFIODefault = chosen->name;
    }
  }
  // Done even when nobody was chosen: the form then returns to the running expert, which also
  // undoes an unsaved clearing.
  m_form.values.ExpertIDDefault = m_ctx.running.ExpertIDDefault;
  m_form.values.ExpertFIODefault = m_ctx.running.ExpertFIODefault;
}

// Refused means that the user has to correct something or that there is no profile folder; Failed
// means invalid proxy fields or a write that did not succeed. The checks up to the profile fields
// come before the first write, so leaving there changes no file.
SettingsPresenter::SaveResult SettingsPresenter::save() {
  SettingsForm& f = m_form;
  // The lead mask is collected only when the save is made on its page. A mask
  // left as it was shown keeps its keys as they are stored (their order, a
  // lead named twice).
  std::optional<std::vector<int>> leads;
  if (m_lastTreePage >= 0 && m_lastTreePage == pageIndex(kRegistrationControlPage)) {
    // If the file lists the leads 5, 1, 3, 1 and the mask is untouched, that list is written
    // again; rebuilding it from the mask would give 1, 3, 5.
    leads = f.leadMask == m_shownLeadMask ? m_storedLeads : leadsOfMask(f.leadMask);
    if (leadCount(f.leadMask) < 3) {
      m_currentPage = m_lastTreePage;
      m_ctx.messages.information(kLeadMaskMessage);
      return SaveResult::Refused;
    }
  }
  auto where = profileLocation(m_ctx.programDir, m_ctx.expertMode);
  if (!where) {
    m_ctx.messages.warning(kNoServersFolder);
    return SaveResult::Refused;
  }
  if (std::string why = profileFieldsError(f.profile); !why.empty()) {
    m_ctx.messages.error(why);
    return SaveResult::Failed;
  }

  // The new values of every key this window writes.
  EcgSettings next = m_ctx.running;
  std::vector<std::string_view> keys = {"WorkBase", "ExportCatalog", "SerialAnalis", "GridType", "GridSize",
                                        "PixelPerCentimetr"};
  keys.insert(keys.end(), settingsWindowKeys().begin(), settingsWindowKeys().end());
  for (std::string_view key : keys) copyKey(f.values, next, key);
  // Has to follow the copying loop, which would otherwise put the form's old CONNECTION and
  // ViewServer back.
  const auto connectionKeys = settings::connectionKeysOfChoice(f.connection);
  next.CONNECTION = connectionKeys.CONNECTION;
  next.ViewServer = connectionKeys.ViewServer;

  // "Нет подключения" as shown clears and disables the check boxes that need
  // a connection; the user cannot touch them, so they keep what they store
  // until the user changes the connection choice.
  std::array<bool, settings::kOptionFlagCount> flagsToStore = f.flags;
  if (!m_connectionChanged)
    for (int n : {kFlagViewArchive, kFlagSendToArchive, kFlagSendToConsultation})
      if (!f.flagEnabled[static_cast<std::size_t>(n)])
        flagsToStore[static_cast<std::size_t>(n)] = m_storedFlags[static_cast<std::size_t>(n)];

  // Flags are staged in a copy, so a failed file write leaves the context's record as it was.
  settings::NastRecord record = m_ctx.record;
  std::set<std::string_view> flagKeys;
  stageFlags(flagsToStore, SetupWindow::Settings, next, record, keys, &flagKeys);
  if (leads) {
    next.TestLeads = *leads;
    next.TestLeadsCount = static_cast<int>(leads->size());
  }
  // Until a printer is chosen here the current printer is the one start-up
  // chose by these two keys, so they are written as they were read.
  if (m_ctx.printers && m_ctx.printers->printerCount() > 0) {
    next.PrinterName = m_printerChosen ? m_ctx.printers->currentName() : f.values.PrinterName;
    next.PrinterDuplex = m_printerChosen ? m_ctx.printers->currentDuplex() : f.values.PrinterDuplex;
    keys.insert(keys.end(), {"PrinterName", "PrinterDuplex"});
  }
  next.setColours(f.colours);
  keys.insert(keys.end(), settings::kColourKeys.begin(), settings::kColourKeys.end());

  // Each file is replaced whole; the first refusal ends the save.
  std::string error;
  // The profile is replaced first, the settings files second and the record last. A failure stops
  // the later steps but does not undo the earlier ones.
  if (!writeProfile(*where, f.profile, &error)) {
    m_ctx.messages.error(error);
    return SaveResult::Failed;
  }
  m_ctx.values.ServerIP = f.profile.serverAddress;
  if (!next.write(m_ctx.files, keys, &error, leads.has_value())) {
    m_ctx.messages.error(error);
    return SaveResult::Failed;
  }
  // saveRecord takes no record as an argument, so the new one has to be in the context before the
  // call. Without such a function the step counts as done.
  m_ctx.record = record;
  bool recordSaved = true;
  if (m_ctx.saveRecord) recordSaved = m_ctx.saveRecord(&error);

  // Remembered before the loop below overwrites it, because the layout depends on the printer in
  // use before the save.
  const int termoPrinterBefore = m_ctx.running.TermoPrinter;
  // The old and new densities also have to be compared before that loop, which would make them
  // equal and leave the printer without the new setting.
  if (m_ctx.thermalPrinter && next.PrintDensity != m_ctx.running.PrintDensity && termoPrinterBefore == 0)
    m_ctx.thermalPrinter->SetPrintDensity(next.PrintDensity);

  // Keys that belong to flags are skipped because applyFlags decides what the running settings
  // take from them.
  for (std::string_view key : keys)
    if (!settingsWindowDefersKey(key) && !flagKeys.contains(key)) copyKey(next, m_ctx.running, key);
  applyFlags(flagsToStore, SetupWindow::Settings, m_ctx.running);
  m_ctx.values.AnalisDin = m_ctx.projectType == 1 && next.SerialAnalis < 2;
  if (m_ctx.projectType == 1) m_ctx.values.AnalysisDynamicsMode = next.SerialAnalis == 2 ? 2 : 0;
  if (m_ctx.workplace) m_ctx.workplace->applyDynamicsLayout(dynamicsLayout(next.SerialAnalis, termoPrinterBefore != 0));
  applyWording(next.VvPalata);
  // The files now hold what this save wrote.
  m_storedFlags = flagsToStore;
  // The saved mask becomes the new starting point, so a second save without further edits writes
  // the same list.
  if (leads) {
    f.values.TestLeads = *leads;
    m_storedLeads = *leads;
    m_shownLeadMask = f.leadMask;
  }

  // Reported only now, because the files are already replaced and the running settings had to
  // follow them.
  if (!recordSaved) {
    m_ctx.messages.error(error);
    return SaveResult::Failed;
  }
  return SaveResult::Saved;
}

std::string installationCentreAddress() {
  // getenv returns null for a variable that is not set, and a std::string must not be built from
  // null.
  const char* v = std::getenv("TALVESK_CENTRE_ADDRESS");
  return v ? v : "";
}

}  // namespace talvesk::settingsui
