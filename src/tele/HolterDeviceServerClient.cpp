/*
 * Runs the long-recording commands, opening a direct connection and logging in anew for each one.
 * Commands that carry a stream announce its size first and then move the bytes in blocks, calling
 * the progress handler after each block; commands that carry text scramble it with the key and
 * unscramble the reply. beginNamedData and beginStream hold the opening words shared by the
 * in-memory and the file variants, so a change there affects both.
 */
#include "tele/HolterDeviceServerClient.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <fstream>
#include <cmath>
#include <optional>

#include "tele/CentreConnection.h"
#include "tele/CentreProtocol.h"

namespace talvesk::tele {

namespace {

ConnectionTexts holterTexts() {
  ConnectionTexts t{kNoAnswerQueued, "протокол сервера неизвестен", genericStatusText};
  t.stalled = kSilent;
  return t;
}

// Accepts a text only if all of it is one 32-bit number. "123" gives 123 and "-5" gives -5, while
// "12a" leaves a rest, "3000000000" is out of range, and a leading blank or plus sign is not
// taken; those give nullopt.
std::optional<std::int32_t> decimal(const std::string& text) {
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

HolterDeviceServerClient::HolterDeviceServerClient(QString host, int port, std::string deviceId,
                                                   std::string deviceName, std::string key, const CentreWaits& waits)
    : m_host(std::move(host)),
      m_port(port),
      m_deviceId(std::move(deviceId)),
      m_deviceName(std::move(deviceName)),
      m_key(std::move(key)),
      m_waits(waits) {}

// The words must go in this order: id, a status, scrambled name, login answer, a status. Unlike
// the device client's login, this one does not insist on 0 at the end.
void HolterDeviceServerClient::login(CentreConnection& c) {
  c.sendText(m_deviceId);
  c.receiveStatus();
  c.sendScrambledName(m_deviceName, m_key);
  c.waitForLoginAnswer("Сервер отклонил запрос на соединение: " + m_deviceId);
  c.receiveStatus();  // any value of 0 or more
}

// After the last word the server expects exactly `size` bytes, so the caller must send that many
// and nothing else before reading a status.
void HolterDeviceServerClient::beginNamedData(CentreConnection& c, const std::string& name, std::int32_t size) {
  login(c);
  c.sendInt(23);
  c.sendInt(1);
  c.sendText(name);
  c.sendInt(0);
  c.sendInt(-1);
  c.sendInt(size);
}

// On return the connection stands at the first byte of the stream, and the caller must read the
// announced number of bytes from it.
std::int32_t HolterDeviceServerClient::beginStream(CentreConnection& c, const std::string& text1,
                                                   const std::string& text2) {
  login(c);
  c.sendInt(18);
  c.sendScrambled(text1, m_key);
  c.sendScrambled(text2, m_key);
  return c.receiveStatus();
}

// Takes what is left, not what is done: 1000 of 4000 bytes remaining gives (1 - 0.25) * 100 = 75.
// An empty transfer reports nothing, which also avoids a division by zero. The handler runs inside
// the transfer, so a slow one holds it up.
void HolterDeviceServerClient::report(std::size_t remaining, std::size_t size) {
  if (!m_progress || size == 0) return;
  const double done = (1.0 - static_cast<double>(remaining) / static_cast<double>(size)) * 100.0;
  m_progress(static_cast<int>(std::nearbyint(done)));
}

void HolterDeviceServerClient::sendBlocks(CentreConnection& c, const std::vector<std::uint8_t>& bytes,
                                          std::size_t block) {
  std::size_t at = 0;
  // `at` never passes the size, so the unsigned difference cannot wrap. With 150000 bytes and
  // blocks of 65536, two full blocks go here and the remaining 18928 bytes below. When the size is
  // a multiple of the block, the last pass already reports 0 remaining and there is no tail.
  while (bytes.size() - at >= block) {
    c.send({bytes.data() + at, block});
    at += block;
    report(bytes.size() - at, bytes.size());
  }
  if (at < bytes.size()) {
    c.send({bytes.data() + at, bytes.size() - at});
    report(0, bytes.size());
  }
}

void HolterDeviceServerClient::SendStream(const std::vector<std::uint8_t>& stream) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  login(c);
  c.sendInt(17);
  c.sendInt(static_cast<std::int32_t>(stream.size()));
  sendBlocks(c, stream, std::size_t{65536});
  // Waits for the server's word on the stream before the connection closes; the value itself is
  // not used.
  c.receiveStatus();
}

std::int32_t HolterDeviceServerClient::SendNamedData(const std::string& name, const std::vector<std::uint8_t>& stream) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  beginNamedData(c, name, static_cast<std::int32_t>(stream.size()));
  sendBlocks(c, stream, std::size_t{1} << 20);
  // Two statuses follow the package: the first is checked and dropped, the second is the id to
  // return.
  c.receiveStatus();
  return c.receiveStatus();
}

std::vector<std::uint8_t> HolterDeviceServerClient::RequestStream(const std::string& text1, const std::string& text2) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  const std::int32_t n = beginStream(c, text1, text2);
  // The limit is tested before any memory is taken. The test for n > 0 comes first because a
  // negative number cast to size_t would become huge.
  if (n > 0 && static_cast<std::size_t>(n) > kMaxPackageBytes)
    throw CentreError("сервер сообщил недопустимую длину ответа: " + std::to_string(n));
  std::vector<std::uint8_t> out;
  constexpr std::size_t kBlock = 1024;
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  while (out.size() < size) {
    const std::size_t piece = std::min(kBlock, size - out.size());
    const std::size_t at = out.size();
    // The buffer grows with the bytes that arrive instead of taking the announced size at once. A
    // size of 2500 is read as 1024, 1024 and 452.
    out.resize(at + piece);
    c.receive({out.data() + at, piece});
    report(size - out.size(), size);
  }
  return out;
}

std::string HolterDeviceServerClient::RequestText(const std::string& text) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  login(c);
  c.sendInt(19);
  c.sendScrambled(text, m_key);
  const std::int32_t n = c.receiveStatus();
  // With no length there are no bytes to read, and the caller gets an empty text, not an error.
  if (n <= 0) return {};
  std::vector<std::uint8_t> reply = c.receiveReply(n);
  keyUnscramble(reply, m_key);
  return {reply.begin(), reply.end()};
}

std::int32_t HolterDeviceServerClient::CreatePacient(const std::string& patientXml) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  login(c);
  c.sendInt(10);
  c.sendScrambled(patientXml, m_key);
  const std::int32_t n = c.receiveStatus();
  // Unlike in RequestText, an empty reply is a failure here, since there is no id to return.
  if (n <= 0) throw CentreError("пациент не создан");
  std::vector<std::uint8_t> bytes = c.receiveReply(n);
  keyUnscramble(bytes, m_key);
  const std::string reply(bytes.begin(), bytes.end());
  const std::optional<std::int32_t> id = decimal(reply);
  // A reply that is not a number is taken as the centre's error text and passed on in the message.
  if (!id) throw CentreError("пациент не создан, ошибка: " + reply);
  return *id;
}

bool HolterDeviceServerClient::CancelCall(std::int32_t measurementId) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  login(c);
  c.sendInt(24);
  c.sendInt(measurementId);
  // Read with receiveInt and not receiveStatus, so a negative answer reaches cancelCallAnswer for
  // a decision.
  return cancelCallAnswer(c.receiveInt());
}

// ---- Packages kept in files -------------------------------------------------

std::int32_t HolterDeviceServerClient::SendNamedFile(const std::string& name, const std::filesystem::path& file) {
  // Opening and measuring the file come before the connection, so a missing file fails without a
  // login.
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (!in || ec) throw CentreError("Не удается открыть файл " + file.string());
  // The size travels as a signed 32-bit word, so 2147483647 bytes is the most that can be
  // announced.
  if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
    throw CentreError("файл слишком велик для отправки: " + file.string());
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  beginNamedData(c, name, static_cast<std::int32_t>(size));
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::uint8_t> block(kBlock);
  std::size_t sent = 0;
  while (sent < size) {
    const std::size_t piece = std::min<std::size_t>(kBlock, size - sent);
    // The size is already announced, so a file that has become shorter cannot be finished
    // properly; the exception ends the exchange. Bytes appended after the size was taken are not
    // sent.
    if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(piece)))
      throw CentreError("Не удается прочитать файл " + file.string());
    c.send({block.data(), piece});
    sent += piece;
    report(size - sent, size);
  }
  c.receiveStatus();
  return c.receiveStatus();
}

void HolterDeviceServerClient::RequestStreamToFile(const std::string& text1, const std::string& text2,
                                                   const std::filesystem::path& file) {
  CentreConnection c(m_host, m_port, nullptr, m_waits, holterTexts());
  const std::int32_t n = beginStream(c, text1, text2);
  // Opened after the server has answered, so a refused request leaves an existing file untouched.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw CentreError("Не удается создать файл " + file.string());
  constexpr std::size_t kBlock = 1024;
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  std::vector<std::uint8_t> block(kBlock);
  std::size_t got = 0;
  while (got < size) {
    const std::size_t piece = std::min(kBlock, size - got);
    c.receive({block.data(), piece});
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
    got += piece;
    report(size - got, size);
  }
  // A failed write leaves the stream in its error state, so one test at the end covers all blocks.
  // The close comes first because it flushes the last buffered bytes, which can fail as well.
  out.close();
  if (!out) throw CentreError("Не удается записать файл " + file.string());
}

}  // namespace talvesk::tele
