#pragma once
// The older device-server client of the long-recording windows: a connection
// of its own for each command (greeting, login, the command, closed however
// it ends), always direct, with the device id, name and key as separate
// arguments. Its waits are shorter for the greeting and the login (5 s) and
// longer for data (2 min for the first byte, 10 min before each further
// piece); every negative status is "ошибка выполнения, ErrorCode: <n>".
// Streams go unobfuscated; texts are obfuscated with the key. Transfers
// report their progress in whole percent to an optional handler, on the
// thread that runs the command.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tele/CentreProtocol.h"

namespace talvesk::tele {

class CentreConnection;

// The older client's own waits.
inline constexpr CentreWaits kHolterWaits{180000, 5000, 5000, 120000, 600000, 30000};

class HolterDeviceServerClient {
 public:
  using Progress = std::function<void(int percent)>;
  HolterDeviceServerClient(QString host, int port, std::string deviceId, std::string deviceName, std::string key,
                           const CentreWaits& waits = kHolterWaits);
  void SetProgressHandler(Progress progress) { m_progress = std::move(progress); }

  // Command 17: the bytes as they are, in blocks of 64 KiB.
  void SendStream(const std::vector<std::uint8_t>& stream);
  // Command 23: a named package, in blocks of 1 MiB; the centre's new id.
  std::int32_t SendNamedData(const std::string& name, const std::vector<std::uint8_t>& stream);
  // Command 18: the bytes the centre holds for the two texts, as they arrive.
  std::vector<std::uint8_t> RequestStream(const std::string& text1, const std::string& text2);
  // Command 19: a text for a text.
  std::string RequestText(const std::string& text);
  // Command 10: the patient request XML; the centre's patient id.
  std::int32_t CreatePacient(const std::string& patientXml);
  // Command 24: true when the request is cancelled (or was already gone).
  bool CancelCall(std::int32_t measurementId);

  // ---- Packages kept in files (a long recording's folder) ----
  // Command 23 with the package read from `file` block by block, so a
  // recording of hundreds of megabytes is never held in memory whole.
  std::int32_t SendNamedFile(const std::string& name, const std::filesystem::path& file);
  // Command 18 into `file` (replaced), written as the bytes arrive; the
  // in-memory limit of RequestStream does not apply.
  void RequestStreamToFile(const std::string& text1, const std::string& text2, const std::filesystem::path& file);

 private:
  void login(CentreConnection& c);
  // Logs in and sends command 23's words up to the package's bytes.
  void beginNamedData(CentreConnection& c, const std::string& name, std::int32_t size);
  // Logs in and asks command 18; the size the centre announces.
  std::int32_t beginStream(CentreConnection& c, const std::string& text1, const std::string& text2);
  void sendBlocks(CentreConnection& c, const std::vector<std::uint8_t>& bytes, std::size_t block);
  void report(std::size_t remaining, std::size_t size);

  QString m_host;
  int m_port;
  std::string m_deviceId, m_deviceName, m_key;
  CentreWaits m_waits;
  Progress m_progress;
};

}  // namespace talvesk::tele
