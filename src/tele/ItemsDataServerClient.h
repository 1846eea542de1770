#pragma once
// The centre's items-data server (the device server's port + 1): one
// connection for the client's whole life, logged in by the constructor and
// ended with the bye word by the destructor, and the commands by which the
// workstation reads lists and texts from the centre.
//
// Every command holds the client's lock from its first word sent to its last
// byte read, so threads that share one client never interleave on the wire.
// A failed command leaves the connection out of step with the server: the
// owner frees the client after any failure (there is no reconnection).
//
// `ItemsDataServerClient` serves the consultation features (proxy allowed, the
// progress window closed before a time-out or a status error is raised);
// `ItemsDataServerClientHolter` the long-recording windows (direct, and the
// older experts' state and the item record).

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tele/CentreProtocol.h"

namespace talvesk::tele {

class CentreConnection;

// The answer for one item of command 7.
struct TItemInfo {
  std::int32_t code = 0;  // 1 when found, else the server's negative code
  std::string text1, text2, text3, text4;  // "?" each when not found
};
using TItemInfos = std::vector<TItemInfo>;

// One expert of command 37 (or of the older command 24, which has no flag).
struct TExpertStatus {
  std::string id;
  std::string text2;
  std::uint8_t online = 0;  // 1 when on line
  bool flag = false;
  std::int32_t value1 = 0;
  std::array<std::uint8_t, 8> stamp1{};  // as received
  std::array<std::uint8_t, 8> stamp2{};
  std::string text3;         // not filled by the centre's commands
  std::int32_t value2 = 0;   // the queue length
  std::int32_t value3 = 0;
  std::int32_t value4 = 0;   // the processed count
  std::string info;          // XML, kept as received
  std::uint8_t kind = 0;
};
using TExpertsStatusList = std::vector<TExpertStatus>;

// One item record of command 34.
struct TItemRecord {
  double dateTime = 0;  // days since 30.12.1899, fraction the time of day
  std::uint8_t state = 0;
  std::string text1, text2, text3;
};

// The most experts a state answer may announce.
inline constexpr std::int32_t kMaxExperts = 10000;

// The entries of a comma-separated text; empty entries are skipped, blanks
// stay part of the entries.
std::vector<std::string> SplitCommaList(std::string_view text);

// The connection and the commands both items-data clients have.
class ItemsDataConnection {
 public:
  ~ItemsDataConnection();
  ItemsDataConnection(const ItemsDataConnection&) = delete;
  ItemsDataConnection& operator=(const ItemsDataConnection&) = delete;

  // Command 7: one entry per name, in request order; a name is sent with at
  // most its first 255 bytes.
  TItemInfos GetItemInfos(const std::vector<std::string>& names);
  // Command 31: one line per id; "E" for an id the server refuses.
  std::vector<std::string> GetItemsTexts(const std::vector<std::int32_t>& ids);

 protected:
  ItemsDataConnection(const QString& host, int port, const TProxyServerParams* proxy, TDeviceDescriptor device,
                      const CentreWaits& waits, std::function<void()> beforeFailure);
  TExpertsStatusList readExperts(std::int32_t command, bool withFlag);

  std::mutex m_lock;
  std::unique_ptr<CentreConnection> m_c;
  TDeviceDescriptor m_device;
};

class ItemsDataServerClient : public ItemsDataConnection {
 public:
  // Connects (through `proxy` when given) and logs in; throws CentreError
  // with the items-data server's texts. `beforeFailure` closes the
  // consultation's progress window (see CentreConnection).
  ItemsDataServerClient(const QString& host, int itemsPort, const TProxyServerParams* proxy,
                        TDeviceDescriptor device, const CentreWaits& waits = {},
                        std::function<void()> beforeFailure = {});

  // Command 37.
  TExpertsStatusList GetExpertsStatus();
  // Command 12: the measurement names of a patient at the centre; none when
  // the server sends nothing.
  std::optional<std::vector<std::string>> GetMeasurementList(const std::string& serverPatientId);
  // Command 13: one measurement package, "<patient>/Measurements/<name>".
  std::vector<std::uint8_t> GetMeasurementPackage(const std::string& serverPatientId, const std::string& name);
  // Commands 27 and 30: the account and the device XML of a device id.
  std::string GetAccountXML(const std::string& deviceId);
  std::string GetDeviceXML(const std::string& deviceId);
  // Command 10: an XML request (Windows-1251) and its reply.
  std::string ExecuteXMLRequest(const std::string& request);
  // Command 45: the file's bytes, as they arrive, into `target`. They go to
  // a file beside it first, which replaces `target` once whole, so a broken
  // download leaves the previous file as it was.
  void DownloadFile(std::int32_t fileId, const std::filesystem::path& target);

 private:
  std::string textCommand(std::int32_t command, const std::string& argument);
};

class ItemsDataServerClientHolter : public ItemsDataConnection {
 public:
  ItemsDataServerClientHolter(const QString& host, int port, std::string deviceId, std::string deviceName,
                              std::string key, const CentreWaits& waits = {});
  // Command 24: the experts' state without the flag word.
  TExpertsStatusList GetExpertsStatus();
  // Command 34: false when the server does not know the item (-5).
  bool GetItemRecord(std::int32_t itemId, TItemRecord& record);
};

}  // namespace talvesk::tele
