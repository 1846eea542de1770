#pragma once
// One connection to a server of the centre: connect (directly or through a
// SOCKS proxy), read the greeting (the word 1), then the command's words and
// bytes; closed when the object goes. Words are little-endian int32; a status
// word below 0 is an error code, turned into CentreError with the server
// family's fixed text.
//
// Every wait is bounded by `CentreWaits`. A length word from the peer is taken
// on trust only up to what a reply can hold, and the bytes it announces are
// read in pieces as they arrive: memory grows with what the peer actually
// sent, not with what it claimed.
//
// The primitives are not thread-safe: a connection is used by one thread at a
// time, but not always the one that made it (threads may share an items-data
// client under its lock), so the connection is a plain socket with no thread
// of its own.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tele/CentreProtocol.h"

namespace talvesk::tele {

// The longest reply text the workstation takes from the centre. The length
// words could say up to 2 GiB, but what the workstation asks for is XML of a
// few hundred bytes an entry: the patients a name search finds, the release
// data with its zone tree. 16 MiB holds tens of thousands of entries, and a
// broken or hostile peer cannot make the program reserve more.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} << 20;
// A measurement package held whole in memory.
inline constexpr std::size_t kMaxPackageBytes = std::size_t{64} << 20;

// What a connection says when it fails, per client.
struct ConnectionTexts {
  std::string noAnswer;         // no greeting within the wait (or no connection)
  std::string unknownProtocol;  // a greeting other than 1
  std::function<std::string(std::int32_t)> status;
  // A receive that stalls after its first byte: "could not receive via
  // connection" for most clients, "сервер не отвечает" for the older ones.
  std::string stalled = "could not receive via connection";
};

inline constexpr const char* kNoAnswerQueued = "сервер не отвечает. ЭКГ поступила в очередь";
inline constexpr const char* kSilent = "сервер не отвечает";
inline constexpr const char* kReceiveFailed = "could not receive via connection";
inline constexpr const char* kProxyFailed = "соединение через прокси сервер не было установлено";

class CentreConnection {
 public:
  using StatusText = std::function<std::string(std::int32_t)>;
  // Connects to host:port, through `proxy` when given (SOCKS4, then SOCKS5
  // without and then with its login, each on a fresh connection), and reads
  // the greeting. `beforeFailure`, when set, runs before a time-out of a
  // receive or a status error is raised (the consultation code closes its
  // progress window there, so that the user sees the error).
  CentreConnection(const QString& host, int port, const TProxyServerParams* proxy, const CentreWaits& waits,
                   ConnectionTexts texts, std::function<void()> beforeFailure = {});
  // A direct connection with one wait for everything and the queue's
  // no-answer text (the managers server).
  CentreConnection(const QString& host, int port, int waitMs, StatusText statusText);
  ~CentreConnection() = default;
  CentreConnection(const CentreConnection&) = delete;
  CentreConnection& operator=(const CentreConnection&) = delete;

  void sendInt(std::int32_t v);
  void send(std::span<const std::uint8_t> bytes);
  // A text: its length word and its bytes as they are.
  void sendText(std::string_view bytes);
  // A payload: a private copy obfuscated with `key` (plain with an empty
  // key), sent as length word and bytes.
  void sendScrambled(std::string_view bytes, std::string_view key);
  // A login name: the word 0 alone when the text or the key is empty, else
  // as `sendScrambled`.
  void sendScrambledName(std::string_view text, std::string_view key);

  std::int32_t receiveInt();
  // A status word: returned when not below 0, else the family's text.
  std::int32_t receiveStatus();
  void receive(std::span<std::uint8_t> out);
  // The `length` bytes of a reply whose length word the peer sent. A length
  // above `maxBytes` (or below 0) fails before anything is read; a connection
  // that ends before the last byte fails with what arrived and what was
  // announced.
  std::vector<std::uint8_t> receiveReply(std::int32_t length, std::size_t maxBytes = kMaxReplyBytes);
  // A length word and that many bytes, unobfuscated with `key`; a length of 0
  // or less is an empty text.
  std::string receiveScrambledText(std::string_view key, std::size_t maxBytes = kMaxReplyBytes);
  // Reads `length` bytes and hands them on piece by piece as they arrive.
  void receiveInto(std::int64_t length, const std::function<void(std::span<const std::uint8_t>)>& sink);

  // Throws for a negative status.
  void checkStatus(std::int32_t status) const;
  // Waits for the first byte of an answer; false on time-out or when the
  // peer has closed.
  bool waitForData(int ms);
  // True when the peer has closed its side and nothing is left to read.
  bool closedByPeer();
  // Waits for the answer to a login name; `failure` is the text when none comes.
  void waitForLoginAnswer(const std::string& failure);
  const CentreWaits& waits() const { return m_waits; }

 private:
  [[noreturn]] void failWaiting(const std::string& text) const;
  void open(const QString& host, int port, const TProxyServerParams* proxy);
  // Waits until a read would not block (data, or the peer's end).
  bool readable(int ms) const;
  std::int64_t readSome(std::uint8_t* out, std::size_t n);

  // Closed with the object, also when its constructor fails.
  struct Socket {
    int fd = -1;
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }
    void reset(int to = -1);
  };
  Socket m_socket;
  CentreWaits m_waits;
  ConnectionTexts m_texts;
  std::function<void()> m_beforeFailure;
};

}  // namespace talvesk::tele
