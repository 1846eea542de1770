/*
 * Keeps the queue of sent recordings in an XML file and brings their states up to date from the
 * centre. MeasurementProcessTasks loads the file on construction, and its changing methods write
 * it again at once. TaskQueue wraps it with a lock and a client factory: a refresh collects the
 * measurement ids, fetches a text for each, and reads the fuller record only when the text does
 * not settle the state. Times are fractional days on one scale, so elapsed time and the cancel
 * lock are plain subtractions.
 */
#include "holter/consultation/HolterTasks.h"

#include <pugixml.hpp>

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Xml1251.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;

// Indexed by the task status, 0 to 6; the bounds in TaskStatusText must change together with this
// table.
const char* const kStatusTexts[] = {"нет",           "отправлено",   "выбор врача...",   "назначено врачу",
                                    "отправлено врачу", "обработка...", "обработано врачом"};

// The shortest text that reads back as the same double.
std::string floatText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A missing or unreadable number becomes 0, which ElapsedText shows as "?".
double floatOf(const pugi::xml_node& item, const char* name) {
  const pugi::xml_node n = item.child(name);
  if (!n) return 0;
  return IniFile::parseFloat(xmlText(n)).value_or(0);
}

std::int32_t intOf(const pugi::xml_node& item, const char* name, std::int32_t def) {
  const pugi::xml_node n = item.child(name);
  if (!n) return def;
  return IniFile::parseInteger(xmlText(n)).value_or(def);
}

std::string textOf(const pugi::xml_node& item, const char* name) {
  const pugi::xml_node n = item.child(name);
  return n ? xmlText(n) : std::string();
}

void addText(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(value.c_str());
}

// Upper-cases the Latin letters only, as the centre's marker test does.
std::string upperLatin(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Days since 30.12.1899 in local time, with the time of day as the fraction: 1 January 1900 06:00
// gives 2.25. Counting whole milliseconds first leaves a single rounding, at the division.
double oleNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 ms = QDate(1899, 12, 30).daysTo(now.date()) * 86400000LL + now.time().msecsSinceStartOfDay();
  return static_cast<double>(ms) / 86400000.0;
}

const char* TaskStatusText(int status) {
  if (status < 0 || status > 6) return "?";
  return kStatusTexts[status];
}

// A task in processing is timed from its last status change, any other from its sending. A start
// later than `now` counts as zero elapsed time. Hours are not split into days: 0.0625 days is 90
// minutes, shown as 01 and 30, while 26 hours stay 26.
std::string ElapsedText(const MeasurementProcessTask& task, double now) {
  const double from = task.Status == kTaskProcessing ? task.Status_Timestamp : task.Timestamp;
  if (from == 0) return "?";
  const double days = std::max(0.0, now - from);
  // A small allowance so that 5 minutes stored as a double stays 5 minutes.
  const long long minutes = static_cast<long long>(std::floor(days * 1440.0 + 1e-6));
  char buf[64];
  if (days < 1.0 / 24.0)
    std::snprintf(buf, sizeof buf, "%02lld мин.", minutes % 60);
  else
    std::snprintf(buf, sizeof buf, "%02lld ч. %02lld мин.", minutes / 60, minutes % 60);
  return buf;
}

MeasurementProcessTasks::MeasurementProcessTasks(fs::path file, OleClock clock)
    : m_file(std::move(file)), m_clock(clock ? std::move(clock) : OleClock(oleNow)) {
  Load();
}

// Starts from an empty queue and leaves it empty when the file cannot be read, has another root or
// a Version other than 0; a missing Version counts as 0. Items are taken by position, whatever
// their element names, since Save numbers them afresh.
void MeasurementProcessTasks::Load() {
  m_tasks.clear();
  XmlDocument doc;
  if (readXmlFile(doc, m_file) != XmlFileState::Read) return;
  const pugi::xml_node root = doc.root();
  if (std::string(root.name()) != "ROOT") return;
  if (intOf(root, "Version", 0) != 0) return;
  for (pugi::xml_node item = root.child("Items").first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element) continue;
    auto t = std::make_shared<MeasurementProcessTask>();
    t->Timestamp = floatOf(item, "Timestamp");
    t->MeasurementID = intOf(item, "MeasurementID", 0);
    t->ID = textOf(item, "ID");
    t->Path = textOf(item, "Path");
    t->FIO = textOf(item, "FIO");
    t->Gender = intOf(item, "Gender", 1);
    t->BirthDate = textOf(item, "BirthDate");
    // Clamped before narrowing to a byte: 256 would otherwise wrap to 0 and look like a valid
    // state. It becomes 255, which TaskStatusText shows as "?".
    t->Status = static_cast<std::uint8_t>(std::clamp(intOf(item, "Status", 0), 0, 255));
    t->Status_Timestamp = floatOf(item, "Status_Timestamp");
    t->ExpertID = textOf(item, "ExpertID");
    t->ExpertName = textOf(item, "ExpertName");
    m_tasks.push_back(std::move(t));
  }
}

// False means the file was not replaced; the tasks in memory are unaffected either way.
bool MeasurementProcessTasks::Save() {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  addText(root, "Version", "0");
  pugi::xml_node items = root.append_child("Items");
  // Only the newest kTasksWritten tasks reach the file. Older ones stay in memory until the next
  // Load. The size test comes first because the unsigned subtraction would wrap on a short queue.
  const std::size_t first = m_tasks.size() > kTasksWritten ? m_tasks.size() - kTasksWritten : 0;
  for (std::size_t i = first; i < m_tasks.size(); ++i) {
    const MeasurementProcessTask& t = *m_tasks[i];
    pugi::xml_node item = items.append_child(("Item" + std::to_string(i)).c_str());
    addText(item, "Timestamp", floatText(t.Timestamp));
    addText(item, "MeasurementID", std::to_string(t.MeasurementID));
    addText(item, "ID", t.ID);
    addText(item, "Path", t.Path);
    addText(item, "FIO", t.FIO);
    addText(item, "Gender", std::to_string(t.Gender));
    addText(item, "BirthDate", t.BirthDate);
    addText(item, "Status", std::to_string(t.Status));
    addText(item, "Status_Timestamp", floatText(t.Status_Timestamp));
    addText(item, "ExpertID", t.ExpertID);
    addText(item, "ExpertName", t.ExpertName);
  }
  std::error_code ec;
  fs::create_directories(m_file.parent_path(), ec);
  // Written beside and renamed, so a failure keeps the previous queue whole.
  const fs::path part = m_file.string() + ".part";
  if (!doc.save_file(part.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) return false;
  fs::rename(part, m_file, ec);
  return !ec;
}

// A folder has one task at most: sending it again drops the old entry and appends a new one at the
// end. Paths compare as exact text, so callers must spell a folder the same way each time.
void MeasurementProcessTasks::AddTask(const std::string& folder, std::uint8_t status, const std::string& expertName,
                                      const std::string& expertId) {
  if (TaskPtr old = FindByPath(folder)) RemoveTask(old.get());
  auto t = std::make_shared<MeasurementProcessTask>();
  t->Timestamp = m_clock();
  const IniFile ini(fs::path(folder) / "Pacient.dta");
  t->MeasurementID = ini.readInteger("DB", "MeasurementID", 0);
  t->ID = ini.readString("Police", "Num", "");
  t->FIO = ini.readString("Police", "Fam", "") + " " + ini.readString("Police", "Name", "") + " " +
           ini.readString("Police", "PName", "");
  t->Gender = ini.readInteger("Police", "Gender", 1);
  t->BirthDate = ini.readString("Police", "BirthDate", "");
  t->Path = folder;
  t->Status = status;
  t->ExpertID = expertId;
  t->ExpertName = expertName;
  m_tasks.push_back(std::move(t));
  Save();
}

// Finds the task by address, not by content, so the pointer must come from this queue. After a
// Load the old pointers match nothing and the call does nothing.
void MeasurementProcessTasks::RemoveTask(const MeasurementProcessTask* task) {
  const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const TaskPtr& t) { return t.get() == task; });
  if (it == m_tasks.end()) return;
  m_tasks.erase(it);
  Save();
}

TaskPtr MeasurementProcessTasks::FindByPath(const std::string& folder) const {
  for (const TaskPtr& t : m_tasks)
    if (t->Path == folder) return t;
  return nullptr;
}

// Ids are not checked for uniqueness; the first match wins, and the status and expert setters act
// on that one.
TaskPtr MeasurementProcessTasks::FindById(std::int32_t measurementId) const {
  for (const TaskPtr& t : m_tasks)
    if (t->MeasurementID == measurementId) return t;
  return nullptr;
}

std::vector<std::int32_t> MeasurementProcessTasks::GetMeasurementIDs() const {
  std::vector<std::int32_t> ids;
  for (const TaskPtr& t : m_tasks) ids.push_back(t->MeasurementID);
  return ids;
}

std::uint8_t MeasurementProcessTasks::GetStatus(std::int32_t measurementId) const {
  const TaskPtr t = FindById(measurementId);
  return t ? t->Status : std::uint8_t{kTaskNone};
}

void MeasurementProcessTasks::SetStatus(std::int32_t measurementId, std::uint8_t status, double time) {
  const TaskPtr t = FindById(measurementId);
  if (!t) return;
  t->Status_Timestamp = time;
  t->Status = status;
  Save();
}

void MeasurementProcessTasks::SetExpert(std::int32_t measurementId, const std::string& expertId,
                                        const std::string& expertName) {
  const TaskPtr t = FindById(measurementId);
  if (!t) return;
  t->ExpertID = expertId;
  t->ExpertName = expertName;
  Save();
}

// Only a task in processing is locked, and only until kProcessingLockDays have passed since its
// status time. An unknown id may be cancelled.
bool MeasurementProcessTasks::CanCancel(std::int32_t measurementId) const {
  const TaskPtr t = FindById(measurementId);
  if (!t || t->Status != kTaskProcessing) return true;
  return m_clock() - t->Status_Timestamp > kProcessingLockDays;
}

TaskQueue::TaskQueue(fs::path file, ClientFactory clients, OleClock clock)
    : m_tasks(std::move(file), std::move(clock)), m_clients(std::move(clients)) {}

// Holds the lock through the centre's calls, so other users of m_lock wait for the whole refresh.
// False means stopped early.
bool TaskQueue::UpdateTaskStates(const std::function<bool()>& stopRequested) {
  std::lock_guard hold(m_lock);
  const std::unique_ptr<tele::ItemsDataServerClientHolter> client = m_clients();
  const std::vector<std::int32_t> ids = m_tasks.GetMeasurementIDs();
  if (ids.empty()) return true;
  const std::vector<std::string> texts = client->GetItemsTexts(ids);
  bool changed = false;
  // Texts belong to ids by position; a shorter answer leaves the remaining tasks untouched.
  for (std::size_t i = 0; i < ids.size() && i < texts.size(); ++i) {
    const std::int32_t id = ids[i];
    const std::uint8_t before = m_tasks.GetStatus(id);
    std::uint8_t status = before;
    double time = m_tasks.now();
    bool recordRead = false;
    tele::TItemRecord record;
    // "E" is the centre's word for an item it cannot serve: nothing is known
    // of the task, so its state stays (it is no processed result).
    if (texts[i] == "E") {
      // nothing changes
    } else if (upperLatin(texts[i]).find("<TAKTCODE>0</TAKTCODE>") == std::string::npos) {
      // Without the zero marker the text alone settles it, and no record is requested.
      status = kTaskProcessed;
    } else if (!client->GetItemRecord(id, record)) {
      status = kTaskSent;
    } else {
      recordRead = true;
      switch (record.state) {
        case 0:
        case 1: status = kTaskSent; break;
        case 2: status = kTaskAssigned; break;
        case 3: status = kTaskSentToDoctor; break;
        case 4:
          status = kTaskProcessing;
          // Processing takes the centre's time instead of the time of this refresh, so the elapsed
          // text and the cancel lock count from the record's own moment.
          time = record.dateTime;
          break;
        case 5: status = kTaskProcessed; break;
        default: break;
      }
    }
    // Writing only on a change keeps the first status time; otherwise each refresh would restart
    // the count. The expert is updated only here too, and an empty id in the record keeps the one
    // already stored.
    if (status != before) {
      m_tasks.SetStatus(id, status, time);
      if (recordRead && !record.text1.empty())
        m_tasks.SetExpert(id, cp::cp1251ToUtf8(record.text1), cp::cp1251ToUtf8(record.text2));
      changed = true;
    }
    // Checked after a task is finished; SetStatus has already saved its change, so stopping here
    // loses nothing.
    if (stopRequested && stopRequested()) return false;
  }
  if (changed) m_tasks.Save();
  return true;
}

}  // namespace talvesk::holter
