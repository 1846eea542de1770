#include "shell/ConsultationQueue.h"

#include <pugixml.hpp>

#include <algorithm>
#include <exception>

#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "core/IniFile.h"
#include "shell/CommandLine.h"
#include "shell/DeviceProfile.h"

namespace talvesk::app {
namespace {

constexpr const char* kWaiting = "WithOutAnswer";
constexpr const char* kHandedOver = "AnswerLater";

// A queued id must be a whole positive number to name a study.
std::optional<int> studyIdOf(const std::string& key) {
  auto n = IniFile::parseInteger(trimBlanks(key));
  if (!n || *n <= 0) return std::nullopt;
  return n;
}

// Moves a key to the end of its section, keeping its value; false when the
// list could not be rewritten.
bool requeueAtEnd(const std::filesystem::path& file, const std::string& key) {
  IniFile list(file);
  if (!list.loaded() || !list.valueExists(kWaiting, key)) return true;
  const std::string value = list.readString(kWaiting, key);
  list.setAutoSave(false);
  list.deleteKey(kWaiting, key);
  list.writeString(kWaiting, key, value);
  return list.save();
}

// How often a key is waiting in the list file as it now stands.
std::ptrdiff_t timesWaiting(const std::filesystem::path& file, const std::string& key) {
  const std::vector<std::string> keys = IniFile(file).keys(kWaiting);
  return std::count(keys.begin(), keys.end(), key);
}

}  // namespace

std::string buildQueueMessage(const QueueStudy& study, const std::string& zone) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_child("Version").text().set("1");
  root.append_child("ResultVersion").text().set("1");
  root.append_child("Name").text().set(study.FIO.c_str());
  // The centre's reader has always seen a blank between these two elements.
  root.append_child(pugi::node_pcdata).set_value(" ");
  root.append_child("BirthDate").text().set(study.birthDate.c_str());
  root.append_child("Gender").text().set(study.gender.c_str());
  root.append_child("Address").text().set(study.Address.c_str());
  root.append_child("Zone").text().set(zone.c_str());
  return compactXml1251Bytes(doc);
}

ConsultationQueue::ConsultationQueue(QueueSettings settings, IQueueStudySource& source, IConsultationSender& sender,
                                     IMessages& messages, ITimerSwitch& timer)
    : m_settings(std::move(settings)), m_source(source), m_sender(sender), m_messages(messages), m_timer(timer) {}

void ConsultationQueue::ECGTimerTimer() {
  if (m_settings.ViewServer == 1 || !m_ready) return;
  m_sendCount = 0;
  std::string currentKey;
  std::ptrdiff_t waitingBefore = 0;
  try {
    if (trimBlanks(m_settings.ServerIP).empty()) return;
    IniFile list(listFile());
    if (!list.loaded()) throw std::runtime_error(list.lastError());
    const std::vector<std::string> keys = list.keys(kWaiting);
    const auto next =
        std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return !m_passedOver.count(k); });
    if (next == keys.end()) return;

    m_timer.setEnabled(false);
    currentKey = *next;
    waitingBefore = std::count(keys.begin(), keys.end(), currentKey);
    const std::optional<int> id = studyIdOf(currentKey);
    std::optional<QueueStudy> study;
    if (id) study = m_source.load(*id);
    if (!study) {
      // No such study: it can never be sent.
      list.deleteKey(kWaiting, currentKey);
      if (timesWaiting(listFile(), currentKey) >= waitingBefore) m_passedOver.insert(currentKey);
      m_timer.setEnabled(true);
      return;
    }
    m_ready = false;
    const std::string message = buildQueueMessage(*study, readDeviceZone(m_settings.programDir));
    m_handedOver = *study;
    m_sender.SendECGToCenter(message, *study);
  } catch (const std::exception& e) {
    warnOnce(e.what());
    if (!currentKey.empty() && !requeueAtEnd(listFile(), currentKey)) m_passedOver.insert(currentKey);
    m_timer.setEnabled(true);
    m_ready = true;
    return;
  }
  // Handed over: from now on the answer polling looks after it. The timer
  // stays off: the recording window restarts it when its work ends, and the
  // sending code sets the queue ready when the send ends.
  IniFile list(listFile());
  list.setAutoSave(false);
  list.deleteKey(kWaiting, currentKey);
  list.writeInteger(kHandedOver, currentKey, 1);
  if (!list.loaded() || !list.save()) warnOnce("Unable to write to " + listFile().string());
  if (timesWaiting(listFile(), currentKey) >= waitingBefore) m_passedOver.insert(currentKey);
}

void ConsultationQueue::warnOnce(const std::string& message) {
  if (message == m_lastError) return;
  m_messages.warning(message);
  m_lastError = message;
}

}  // namespace talvesk::app
