#pragma once
// What every client of the centre's servers shares: the failure type, the
// payload obfuscation, the status texts of the three server families, the
// device's identity, the proxy settings and the waits.
//
// The obfuscation (`keyScramble`) is what the centre's servers speak; it hides
// nothing from anyone who sees a known plain text on the wire, so keys and
// plain payloads are never logged, and protecting the traffic is left to the
// network between the workstation and the centre (a VPN or a TLS tunnel).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvesk::tele {

class CentreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds the key's bytes to the buffer's (mod 256), walking the shorter of the
// two round and round; with an empty key or buffer nothing changes.
// `keyUnscramble` takes the same walk back.
void keyScramble(std::span<std::uint8_t> bytes, std::string_view key);
void keyUnscramble(std::span<std::uint8_t> bytes, std::string_view key);

// The fixed texts of a negative status word, per server family. Every family
// turns a code it has no text for into "ошибка выполнения, ErrorCode: <n>";
// `genericStatusText` does that for every code (the older device client).
std::string deviceStatusText(std::int32_t code);
std::string itemsStatusText(std::int32_t code);
std::string managersStatusText(std::int32_t code);
std::string genericStatusText(std::int32_t code);

// The answer word of command 24 (cancel a consultation request): true when
// cancelled or already gone (-19), false when it cannot be any more (-20);
// any other negative word fails with its code.
bool cancelCallAnswer(std::int32_t v);

inline constexpr int kDeviceServerPort = 5001;  // the items-data server listens one above
inline constexpr int kManagersPort = 10000;

// The registered device as the profile gives it (Windows-1251 texts).
struct TDeviceDescriptor {
  std::string deviceId;  // the profile folder's name; sent plain at login
  std::string name;      // sent obfuscated with the key at login
  std::string password;  // the key; never sent
};

// A SOCKS proxy between the workstation and the centre (the profile's
// [START] Host, Port, Name, Password). Only the device and items-data clients
// take one; the others always connect directly.
struct TProxyServerParams {
  std::string host;
  int port = 1080;
  std::string user;
  std::string password;
};

// Every wait of a connection, in milliseconds; the centre's own are the
// defaults, tests make them short.
struct CentreWaits {
  int connect = 180000;    // the TCP connection (to the server or the proxy)
  int greeting = 180000;   // the first word of the server
  int login = 180000;      // the answer to the login name
  int firstData = 180000;  // the first byte of every receive
  int nextData = 180000;   // each further piece of a receive
  int proxy = 30000;       // each reply of the proxy's handshake
};

// The same wait everywhere.
inline CentreWaits allWaits(int ms) { return {ms, ms, ms, ms, ms, ms}; }

}  // namespace talvesk::tele
