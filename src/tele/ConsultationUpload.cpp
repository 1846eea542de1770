#include "tele/ConsultationUpload.h"

#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "tele/CentreConnection.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace talvesk::tele {
namespace fs = std::filesystem;

namespace {

ConnectionTexts uploadTexts() { return {kNoAnswerQueued, "протокол сервера неизвестен", deviceStatusText}; }

std::optional<std::int32_t> decimal(std::string_view text) {
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return v;
}

std::vector<std::uint8_t> readPackage(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw CentreError("Не найден файл для отправки: " + file.string());
  if (size > kMaxPackageBytes) throw CentreError("Файл для отправки слишком велик: " + file.string());
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw CentreError("Не удалось прочитать файл для отправки: " + file.string());
  return bytes;
}

QString fromCp1251(const std::string& bytes) { return QString::fromStdString(cp::cp1251ToUtf8(bytes)); }

const TProxyServerParams* proxyOf(const ConsultationUpload::Settings& s) { return s.proxy ? &*s.proxy : nullptr; }

}  // namespace

ConsultationUpload::ConsultationUpload(Settings settings, QueuedStudy sending, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_sending(std::move(sending)) {}

ConsultationUpload::~ConsultationUpload() {
  m_terminate = true;
  if (m_thread.joinable()) m_thread.join();
}

// Login: the greeting, the device id in plain text, its status, the name
// scrambled with the key, and the login's last status (any value of 0 or
// more).
static void login(CentreConnection& c, const ConsultationUpload::Settings& s) {
  c.sendText(s.deviceId);
  c.receiveStatus();
  c.sendScrambledName(s.deviceName, s.key);
  c.waitForLoginAnswer("Сервер отклонил запрос на соединение: " + s.deviceId);
  c.receiveStatus();
}

std::int32_t ConsultationUpload::CreatePacient(const std::string& requestXml) {
  CentreConnection c(m_settings.host, m_settings.port, proxyOf(m_settings), m_settings.waits, uploadTexts());
  login(c, m_settings);
  c.sendInt(10);
  c.sendScrambled(requestXml, m_settings.key);
  const std::int32_t n = c.receiveStatus();
  if (n <= 0) {
    c.sendInt(0);
    throw CentreError("пациент не создан");
  }
  std::vector<std::uint8_t> bytes = c.receiveReply(n);
  keyUnscramble(bytes, m_settings.key);
  c.sendInt(0);
  const std::string reply(bytes.begin(), bytes.end());
  const auto id = decimal(reply);
  if (!id) throw CentreError("пациент не создан, ошибка: " + cp::cp1251ToUtf8(reply));
  return *id;
}

bool ConsultationUpload::CancelCall(std::int32_t measurementId) {
  CentreConnection c(m_settings.host, m_settings.port, proxyOf(m_settings), m_settings.waits, uploadTexts());
  login(c, m_settings);
  c.sendInt(24);
  c.sendInt(measurementId);
  return cancelCallAnswer(c.receiveInt());
}

std::vector<StudyMark> ConsultationUpload::UploadUnsentArchive(const fs::path& zip, const std::vector<int>& packedIds,
                                                               std::string* replyText) {
  return uploadArchive(27, zip, packedIds, replyText);
}

std::vector<StudyMark> ConsultationUpload::UploadArchive(const fs::path& zip, const std::vector<int>& packedIds) {
  return uploadArchive(28, zip, packedIds, nullptr);
}

std::vector<StudyMark> ConsultationUpload::uploadArchive(std::int32_t command, const fs::path& zip,
                                                         const std::vector<int>& packedIds, std::string* replyText) {
  std::vector<std::uint8_t> bytes = readPackage(zip);
  CentreConnection c(m_settings.host, m_settings.port, proxyOf(m_settings), m_settings.waits, uploadTexts());
  login(c, m_settings);
  c.sendInt(command);
  keyScramble(bytes, m_settings.key);
  c.sendInt(static_cast<std::int32_t>(bytes.size()));
  c.send(bytes);
  const std::int32_t n = c.receiveStatus();
  std::vector<std::uint8_t> replyBytes = c.receiveReply(n);
  keyUnscramble(replyBytes, m_settings.key);
  const std::string reply(replyBytes.begin(), replyBytes.end());
  if (replyText) *replyText = reply;
  const std::string context = "UpLoadNewDWRs" + std::to_string(command == 27 ? 1 : 2) + " resultStr=" +
                              cp::cp1251ToUtf8(reply);
  // An empty reply confirms no study: marking them sent would lose them.
  if (reply.empty()) throw CentreError(context + ": сервер не подтвердил приём архива");
  XmlDocument doc;
  std::string why;
  if (!doc.read(reply, &why)) throw CentreError(context + " " + why);
  std::vector<StudyMark> marks;
  for (int s : packedIds) {
    StudyMark mark{s, 0, {}};
    const std::string idName = "ID" + std::to_string(s);
    const pugi::xml_node idNode = doc.root().child(idName.c_str());
    if (idNode) {
      const auto id = decimal(xmlText(idNode));
      if (!id) throw CentreError(context + " ID=" + std::to_string(s) + ": не число «" + xmlText(idNode) + "»");
      mark.serverId = *id;
    }
    const std::string areaName = "AREA" + std::to_string(s);
    mark.source = cp::utf8ToCp1251(xmlText(doc.root().child(areaName.c_str())));
    marks.push_back(std::move(mark));
  }
  return marks;
}

void ConsultationUpload::StartUpload(fs::path package, int priority, std::string expertsId) {
  if (m_thread.joinable()) return;  // the thread runs once
  m_package = std::move(package);
  m_priority = priority;
  m_expertsId = std::move(expertsId);
  {
    std::lock_guard lock(m_endMutex);
    m_started = true;
  }
  m_thread = std::thread([this] { run(); });
}

bool ConsultationUpload::Wait(int ms) {
  std::unique_lock lock(m_endMutex);
  return m_endSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_started || m_ended; });
}

void ConsultationUpload::run() {
  const Settings& s = m_settings;
  const std::string expertsId = m_expertsId;
  try {
    CentreConnection c(s.host, s.port, proxyOf(s), s.waits, uploadTexts());
    login(c, s);
    c.sendInt(s.dispatchPolicy == 0 ? 26 : 33);
    c.sendInt(0);
    c.sendScrambled(expertsId, s.key);
    c.sendInt(m_priority);
    if (s.dispatchPolicy == 1) c.sendInt(4);
    c.sendInt(86400);
    c.sendInt(1);
    std::vector<std::uint8_t> bytes = readPackage(m_package);
    keyScramble(bytes, s.key);
    c.sendInt(static_cast<std::int32_t>(bytes.size()));
    c.send(bytes);
    c.receiveStatus();
    const std::int32_t m = c.receiveStatus();

    // The delivery: queue.ini first, then the kept copy of the package.
    WriteDelivered(s.dataPath, m, m_sending, expertsId);
    std::error_code ec;
    const fs::path kept = s.tempFolder / std::to_string(m);
    fs::create_directories(kept, ec);
    fs::copy_file(m_package, kept / m_package.filename(), fs::copy_options::overwrite_existing, ec);
    QString text;
    if (!s.unattended) {
      text = QString::fromUtf8(kDeliveredText);
      if (!s.expertsOnline) text += QString::fromUtf8(kNoDoctorsOnline);
    }
    emit delivered(m, text);
    if (!s.unattended) listen(c);
  } catch (const std::exception& e) {
    emit error(QString::fromUtf8(e.what()));
  }
  emit done();
  if (s.sendFinished) *s.sendFinished = true;
  std::lock_guard lock(m_endMutex);
  m_ended = true;
  m_endSignal.notify_all();
}

void ConsultationUpload::listen(CentreConnection& c) {
  int results = 2;
  while (!m_terminate) {
    if (!c.waitForData(m_settings.idleMs)) {
      // The centre closed without an end event: nothing more will come.
      if (c.closedByPeer()) return;
      continue;
    }
    const std::int32_t e = c.receiveStatus();
    switch (e) {
      case 1: {
        const std::string text = c.receiveScrambledText(m_settings.key);
        emit result(QByteArray::fromStdString(text));
        if (--results <= 0) return;
        break;
      }
      case 2:
        emit status(QByteArray::fromStdString(c.receiveScrambledText(m_settings.key)));
        break;
      case 3:
        emit error(fromCp1251(c.receiveScrambledText(m_settings.key)));
        return;
      case 4:
        emit expert(QByteArray::fromStdString(c.receiveScrambledText(m_settings.key)));
        break;
      case 5:
        c.receiveScrambledText(m_settings.key);
        return;
      default:
        break;  // 0 or above 5: nothing follows
    }
  }
}

}  // namespace talvesk::tele

namespace talvesk::tele {

std::string PatientRequestXml(const std::string& fio, const std::string& birthDate, const std::string& gender,
                              const std::string& address, const std::string& zone, bool ivr) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_child("Version").text().set("1");
  root.append_child("ResultVersion").text().set("1");
  root.append_child("Name").text().set(fio.c_str());
  if (ivr) root.append_child("IVR").text().set("1");
  // The centre's reader has always seen a blank before the birth date.
  root.append_child(pugi::node_pcdata).set_value(" ");
  root.append_child("BirthDate").text().set(birthDate.c_str());
  root.append_child("Gender").text().set(gender.c_str());
  root.append_child("Address").text().set(address.c_str());
  root.append_child("Zone").text().set(zone.c_str());
  return compactXml1251Bytes(doc);
}

}  // namespace talvesk::tele
