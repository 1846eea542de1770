/*
 * Keeps one logged-in connection to the items-data server and runs commands over it one after
 * another. The constructor completes the login before a command can be sent, and the destructor
 * says goodbye. Requests and answers carry no tag linking them, so a command holds m_lock for its
 * whole exchange and reads exactly the fields its answer has. The two client classes share this
 * connection logic and differ in the commands they offer.
 */
#include "tele/ItemsDataServerClient.h"

#include <bit>
#include <fstream>

#include "tele/CentreConnection.h"

namespace talvesk::tele {
namespace fs = std::filesystem;

namespace {

constexpr const char* kItemsNoAnswer = "сервер данных не отвечает";
constexpr const char* kItemsUnknownProtocol = "протокол сервера данных неизвестен";
constexpr std::size_t kMaxItemName = 255;

ConnectionTexts itemsTexts() { return {kItemsNoAnswer, kItemsUnknownProtocol, itemsStatusText}; }

// This server confirms with 1, where the device server's login confirms with 0.
void expectOne(std::int32_t v) {
  if (v != 1) throw CentreError("неизвесный ответ от сервера данных, errorcode: " + std::to_string(v));
}

}  // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // `from` reaches size + 1 after the last part, which ends the loop. Empty parts are dropped and
  // blanks kept: "a,,b," gives "a" and "b", and an empty text gives an empty list.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    if (comma > from) out.emplace_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

ItemsDataConnection::ItemsDataConnection(const QString& host, int port, const TProxyServerParams* proxy,
                                         TDeviceDescriptor device, const CentreWaits& waits,
                                         std::function<void()> beforeFailure)
    : m_device(std::move(device)) {
  m_c = std::make_unique<CentreConnection>(host, port, proxy, waits, itemsTexts(), std::move(beforeFailure));
  // No status between the id and the name.
  m_c->sendText(m_device.deviceId);
  m_c->sendScrambledName(m_device.name, m_device.password);
  m_c->waitForLoginAnswer("сервер данных не принял клиента: " + m_device.deviceId);
  // If a step from here on throws, the destructor does not run and no bye is sent, but m_c is
  // still destroyed and the connection with it.
  expectOne(m_c->receiveStatus());
  m_c->sendInt(3);
  // The second confirmation must be read here, or the first command would take it for its own
  // answer.
  expectOne(m_c->receiveStatus());
}

ItemsDataConnection::~ItemsDataConnection() {
  // An exception leaving a destructor would end the program, so a failed send is swallowed.
  try {
    m_c->sendInt(4);
  } catch (const CentreError&) {
    // A server that has gone needs no bye.
  }
}

// All names go out first, closed by a 0; then one status comes, then one answer per name in the
// order sent. The result has as many entries as `names`, and FilterExperts relies on that to join
// by position.
TItemInfos ItemsDataConnection::GetItemInfos(const std::vector<std::string>& names) {
  std::lock_guard lock(m_lock);
  TItemInfos out;
  m_c->sendInt(7);
  for (const std::string& name : names)
    m_c->sendScrambled(std::string_view(name).substr(0, kMaxItemName), m_device.password);
  m_c->sendInt(0);
  m_c->receiveStatus();
  for (std::size_t i = 0; i < names.size(); ++i) {
    TItemInfo info;
    const std::int32_t v = m_c->receiveInt();
    // A negative word concerns this name alone: nothing more follows for it, and an entry of
    // question marks holds its place. Otherwise the word is the length of the first text, which is
    // why that text is read by length and the other three with receiveScrambledText.
    if (v < 0) {
      info = {v, "?", "?", "?", "?"};
    } else {
      info.code = 1;
      std::vector<std::uint8_t> first = m_c->receiveReply(v);
      keyUnscramble(first, m_device.password);
      info.text1.assign(first.begin(), first.end());
      info.text2 = m_c->receiveScrambledText(m_device.password);
      info.text3 = m_c->receiveScrambledText(m_device.password);
      info.text4 = m_c->receiveScrambledText(m_device.password);
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Entry i belongs to ids[i]. If the second of three ids is refused, the result is text, "E", text.
std::vector<std::string> ItemsDataConnection::GetItemsTexts(const std::vector<std::int32_t>& ids) {
  std::lock_guard lock(m_lock);
  std::vector<std::string> lines;
  m_c->sendInt(31);
  m_c->sendInt(static_cast<std::int32_t>(ids.size()));
  // Strictly one id and its answer at a time.
  for (const std::int32_t id : ids) {
    m_c->sendInt(id);
    const std::int32_t v = m_c->receiveInt();
    if (v < 0) {
      lines.emplace_back("E");
      continue;
    }
    std::vector<std::uint8_t> text = m_c->receiveReply(v);
    keyUnscramble(text, m_device.password);
    lines.emplace_back(text.begin(), text.end());
  }
  return lines;
}

// `withFlag` tells whether the answer to this command has the extra flag word. A wrong value would
// shift the reading of every later field, as the answer has no field marks.
TExpertsStatusList ItemsDataConnection::readExperts(std::int32_t command, bool withFlag) {
  std::lock_guard lock(m_lock);
  m_c->sendInt(command);
  const std::int32_t n = m_c->receiveStatus();
  // Checked before the list is allocated, so a wrong count cannot ask for a huge amount of memory.
  if (n > kMaxExperts) throw CentreError("сервер сообщил недопустимое число экспертов: " + std::to_string(n));
  TExpertsStatusList list(static_cast<std::size_t>(n));
  const std::string& key = m_device.password;
  for (TExpertStatus& e : list) {
    e.id = m_c->receiveScrambledText(key);
    e.text2 = m_c->receiveScrambledText(key);
    // Kind and state come as whole words, but the low byte alone counts: 0x102 is stored as 2.
    e.kind = static_cast<std::uint8_t>(m_c->receiveInt() & 0xFF);
    e.online = static_cast<std::uint8_t>(m_c->receiveInt() & 0xFF);
    if (withFlag) e.flag = m_c->receiveInt() != 0;
    e.value1 = m_c->receiveInt();
    // The two stamps are stored as the bytes that arrive, without unscrambling.
    m_c->receive(e.stamp1);
    m_c->receive(e.stamp2);
    e.value2 = m_c->receiveInt();
    e.value3 = m_c->receiveInt();
    e.value4 = m_c->receiveInt();
    e.info = m_c->receiveScrambledText(key);
  }
  return list;
}

ItemsDataServerClient::ItemsDataServerClient(const QString& host, int itemsPort, const TProxyServerParams* proxy,
                                             TDeviceDescriptor device, const CentreWaits& waits,
                                             std::function<void()> beforeFailure)
    : ItemsDataConnection(host, itemsPort, proxy, std::move(device), waits, std::move(beforeFailure)) {}

TExpertsStatusList ItemsDataServerClient::GetExpertsStatus() { return readExperts(37, true); }

// Takes no lock itself: the caller must hold m_lock, and ExecuteXMLRequest needs the same lock for
// its closing word too. A length of 0 gives an empty text without a further read.
std::string ItemsDataServerClient::textCommand(std::int32_t command, const std::string& argument) {
  m_c->sendInt(command);
  m_c->sendScrambled(argument, m_device.password);
  const std::int32_t n = m_c->receiveStatus();
  if (n <= 0) return {};
  std::vector<std::uint8_t> reply = m_c->receiveReply(n);
  keyUnscramble(reply, m_device.password);
  return {reply.begin(), reply.end()};
}

std::optional<std::vector<std::string>> ItemsDataServerClient::GetMeasurementList(
    const std::string& serverPatientId) {
  std::lock_guard lock(m_lock);
  const std::string text = textCommand(12, serverPatientId);
  // An empty reply gives nullopt, whereas a reply of nothing but commas gives a list with no
  // entries.
  if (text.empty()) return std::nullopt;
  return SplitCommaList(text);
}

std::vector<std::uint8_t> ItemsDataServerClient::GetMeasurementPackage(const std::string& serverPatientId,
                                                                       const std::string& name) {
  std::lock_guard lock(m_lock);
  m_c->sendInt(13);
  // The package is asked for by a path: patient "17" and name "ecg" make "17/Measurements/ecg".
  m_c->sendScrambled(serverPatientId + "/Measurements/" + name, m_device.password);
  const std::int32_t n = m_c->receiveStatus();
  // Passes the package limit explicitly, in place of the default limit that the text replies use.
  std::vector<std::uint8_t> package = m_c->receiveReply(n, kMaxPackageBytes);
  keyUnscramble(package, m_device.password);
  return package;
}

std::string ItemsDataServerClient::GetAccountXML(const std::string& deviceId) {
  std::lock_guard lock(m_lock);
  return textCommand(27, deviceId);
}

std::string ItemsDataServerClient::GetDeviceXML(const std::string& deviceId) {
  std::lock_guard lock(m_lock);
  return textCommand(30, deviceId);
}

std::string ItemsDataServerClient::ExecuteXMLRequest(const std::string& request) {
  std::lock_guard lock(m_lock);
  std::string reply = textCommand(10, request);
  // Sent even when the reply is empty, and still under the lock, so that no other thread's command
  // gets in before it.
  m_c->sendInt(0);
  return reply;
}

// Writes to a neighbouring file first, "a.zip.part" for "a.zip", so `target` keeps its old content
// until the download is complete. The lock is held for the whole transfer, and other commands wait
// that long.
void ItemsDataServerClient::DownloadFile(std::int32_t fileId, const fs::path& target) {
  std::lock_guard lock(m_lock);
  m_c->sendInt(45);
  m_c->sendInt(fileId);
  const std::int32_t n = m_c->receiveStatus();
  fs::path part = target;
  part += ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) throw CentreError("не удалось создать файл " + part.string());
  try {
    m_c->receiveInto(n, [&](std::span<const std::uint8_t> piece) {
      out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      // Tested after each piece, so a full disk stops the download at once.
      if (!out) throw CentreError("не удалось записать файл " + part.string());
    });
    // Closing flushes the rest, so the test after it is the one that proves the file complete.
    out.close();
    if (!out) throw CentreError("не удалось записать файл " + part.string());
  } catch (...) {
    // The file is closed before it is removed because Windows does not delete a file that is still
    // open this way. A failed removal is ignored so that the first error is the one passed on.
    out.close();
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
  std::error_code ec;
  // Both names are in the same folder, so this replaces an existing target without copying.
  fs::rename(part, target, ec);
  if (ec) throw CentreError("не удалось записать файл " + target.string());
}

ItemsDataServerClientHolter::ItemsDataServerClientHolter(const QString& host, int port, std::string deviceId,
                                                         std::string deviceName, std::string key,
                                                         const CentreWaits& waits)
    : ItemsDataConnection(host, port, nullptr, {std::move(deviceId), std::move(deviceName), std::move(key)}, waits,
                          {}) {}

// The answer to command 24 has no flag word, so `flag` keeps its default.
TExpertsStatusList ItemsDataServerClientHolter::GetExpertsStatus() { return readExperts(24, false); }

bool ItemsDataServerClientHolter::GetItemRecord(std::int32_t itemId, TItemRecord& record) {
  std::lock_guard lock(m_lock);
  // Cleared first, so a caller that gets false does not see values of an earlier item.
  record = {};
  m_c->sendInt(34);
  m_c->sendInt(itemId);
  const std::int32_t v = m_c->receiveInt();
  // -5 is the one negative answer reported as false; the others go through checkStatus like a
  // status. That is why the word is read with receiveInt.
  if (v == -5) return false;
  m_c->checkStatus(v);
  std::uint8_t stamp[8];
  m_c->receive(stamp);
  keyUnscramble(stamp, m_device.password);
  std::uint64_t bits = 0;
  // The bytes must be unscrambled before this. The first byte becomes the lowest, whatever the
  // byte order of the machine: 1.5 arrives as six zero bytes, then F8 and 3F.
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(stamp[i]) << (8 * i);
  // Takes over the bit pattern as a double; a plain cast would convert the integer's value
  // instead.
  record.dateTime = std::bit_cast<double>(bits);
  record.state = static_cast<std::uint8_t>(m_c->receiveInt() & 0xFF);
  record.text1 = m_c->receiveScrambledText(m_device.password);
  record.text2 = m_c->receiveScrambledText(m_device.password);
  record.text3 = m_c->receiveScrambledText(m_device.password);
  return true;
}

}  // namespace talvesk::tele
