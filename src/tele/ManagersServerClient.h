#pragma once
// The centre's managers server (port 10000 at the centre's address): a small
// blob store. The settings windows store a workstation's registration with
// command 5 and fetch the release data with its zone tree with command 13.
//
// Wire: little-endian int32 words; the server greets with 1 and a status word;
// a command is its number, then its arguments; a status word below 0 is an
// error code. Blobs travel as a length word and their bytes, scrambled with
// the managers key. Each command is one connection of its own, closed on every
// path. Failures throw CentreError with the centre's fixed texts.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "tele/CentreProtocol.h"

namespace talvesk::tele {

inline constexpr const char* kManagersName = "manager";

class IManagersServer {
 public:
  virtual ~IManagersServer() = default;
  // Command 13: the stored blob, unscrambled.
  virtual std::vector<std::uint8_t> GetBlob() = 0;
  // Command 5: scrambles the bytes in place and stores them.
  virtual void PutBlob(std::vector<std::uint8_t>& stream) = 0;
};

class ManagersServerClient final : public IManagersServer {
 public:
  // `key` is Windows-1251 text. `waitMs` bounds every wait for the server.
  ManagersServerClient(QString host, int port, std::string name, std::string key, int waitMs = 180000);
  std::vector<std::uint8_t> GetBlob() override;
  void PutBlob(std::vector<std::uint8_t>& stream) override;

 private:
  QString m_host;
  int m_port;
  std::string m_name;  // kept with the client, not sent
  std::string m_key;
  int m_waitMs;
};

}  // namespace talvesk::tele
