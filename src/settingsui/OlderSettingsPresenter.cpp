#include "settingsui/OlderSettingsPresenter.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"
#include "settingsui/SaveSteps.h"
#include "settingsui/SettingsPages.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;
using settings::SetupWindow;

std::string shortString(std::string_view bytes) {
  const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(bytes[0]), AddressList::kFieldLength);
  return cp::cp1251ToUtf8(bytes.substr(1, n));
}

void putShortString(std::string& record, std::size_t at, const std::string& utf8) {
  std::string b = cp::utf8ToCp1251(utf8);
  if (b.size() > AddressList::kFieldLength) b.resize(AddressList::kFieldLength);
  record[at] = static_cast<char>(b.size());
  record.replace(at + 1, b.size(), b);
}

}  // namespace

bool ReadSetupListKey(int n, settings::NastRecord& record, EcgSettings& running, const settings::SettingsFiles& files) {
  return settings::OptionFlags(record, running, files).read(n, SetupWindow::OlderSettings);
}

std::filesystem::path AddressList::file() const {
  return paths::findNoCase(m_dataDir, "doctorIP.dta").value_or(m_dataDir / "doctorIP.dta");
}

void AddressList::load() {
  m_rows.clear();
  std::ifstream in(file(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    const std::string_view r = std::string_view(bytes).substr(at, kRecordSize);
    m_rows.push_back({shortString(r.substr(0, 21)), shortString(r.substr(21, 21))});
  }
  m_rows.push_back({});
  selectRow(1);
}

void AddressList::selectRow(int row) {
  if (row < 1 || row > static_cast<int>(m_rows.size())) return;
  m_current = row;
  nameField = m_rows[static_cast<std::size_t>(row - 1)].name;
  addressField = m_rows[static_cast<std::size_t>(row - 1)].address;
}

bool AddressList::remember(std::string* error) {
  if (m_current < 1) return true;
  const auto target = file();
  std::ifstream in(target, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(bytes.size() / kRecordSize * kRecordSize);
  std::string record(kRecordSize, '\0');
  putShortString(record, 0, nameField);
  putShortString(record, 21, addressField);
  const std::size_t at = static_cast<std::size_t>(m_current - 1) * kRecordSize;
  if (bytes.size() < at + kRecordSize) bytes.resize(at + kRecordSize, '\0');
  bytes.replace(at, kRecordSize, record);
  if (!logs::replaceFile(target, bytes)) {
    if (error) *error = "Unable to write to " + target.string();
    return false;
  }
  load();
  return true;
}

OlderSettingsPresenter::OlderSettingsPresenter(SettingsContext& context,
                                               WorkstationRegistration::ServerFactory serverFactory)
    : m_ctx(context), m_registration(context, std::move(serverFactory)), m_addresses(context.dataDir) {
  for (std::string_view key : settings::kColourKeys) m_ctx.running.refresh(m_ctx.files, key);
  m_addresses.load();
}

void OlderSettingsPresenter::show() {
  OlderSettingsForm& f = m_form;
  f.profile = shownProfile(m_ctx);
  f.values = EcgSettings();
  f.values.load(m_ctx.files);
  m_storedTermoPrinter = f.values.TermoPrinter;
  f.thermalPrinter = f.values.TermoPrinter == 0;
  f.colours = m_ctx.running.colours();
  if (m_ctx.dictionaries)
    for (auto& page : m_dictionaries) page.load(*m_ctx.dictionaries);
  applyWording(m_ctx.running.VvPalata);
  for (int n = 0; n <= 20; ++n) f.flags[static_cast<std::size_t>(n)] = ReadSetupListKey(n, m_ctx.record, m_ctx.running, m_ctx.files);
}

void OlderSettingsPresenter::applyWording(bool vvPalata) {
  const AreaWording w = areaWording(vvPalata);
  m_form.areasTitle = w.title;
  m_form.selectAreaCaption = w.selectCaption;
}

void OlderSettingsPresenter::chooseColour(
    int number, const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog) {
  chooseColourFor(m_form.colours, m_ctx.running.colours(), number, dialog);
}

bool OlderSettingsPresenter::save() {
  OlderSettingsForm& f = m_form;
  auto where = profileLocation(m_ctx.programDir, m_ctx.expertMode);
  if (!where) {
    m_ctx.messages.warning(kNoServersFolder);
    return false;
  }
  if (std::string why = profileFieldsError(f.profile); !why.empty()) {
    m_ctx.messages.error(why);
    return false;
  }
  EcgSettings next = m_ctx.running;
  std::vector<std::string_view> keys(olderWindowKeys().begin(), olderWindowKeys().end());
  for (std::string_view key : keys) copyKey(f.values, next, key);
  // An office printer already chosen (A4 or A3) stays when the box is clear.
  next.TermoPrinter = settings::termoPrinterOfCheckBox(f.thermalPrinter, m_storedTermoPrinter);
  settings::NastRecord record = m_ctx.record;
  stageFlags(f.flags, SetupWindow::OlderSettings, next, record, keys);
  next.setColours(f.colours);
  keys.insert(keys.end(), settings::kColourKeys.begin(), settings::kColourKeys.end());

  std::string error;
  if (!writeProfile(*where, f.profile, &error)) {
    m_ctx.messages.error(error);
    return false;
  }
  m_ctx.values.ServerIP = f.profile.serverAddress;
  if (!next.write(m_ctx.files, keys, &error)) {
    m_ctx.messages.error(error);
    return false;
  }
  m_ctx.record = record;
  const bool recordSaved = !m_ctx.saveRecord || m_ctx.saveRecord(&error);

  for (std::string_view key : olderWindowKeys())
    if (olderWindowAppliesKey(key)) copyKey(next, m_ctx.running, key);
  applyFlags(f.flags, SetupWindow::OlderSettings, m_ctx.running);
  m_ctx.running.setColours(f.colours);
  m_storedTermoPrinter = next.TermoPrinter;
  applyWording(next.VvPalata);
  if (!recordSaved) {
    m_ctx.messages.error(error);
    return false;
  }
  return true;
}

}  // namespace talvesk::settingsui
