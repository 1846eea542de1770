#pragma once
// The cardiograph's side of libFerunCom.so: the 18-byte packet link over a
// serial port, the directory of recordings and the conversion of the data
// records into nine planar int16 arrays. Each link owns its port, so two
// objects of the module never see each other's open state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/SerialLink.h"

namespace talvesk::feruncom {

inline constexpr std::size_t kPacketSize = 18;
inline constexpr std::size_t kPayloadSize = 16;
inline constexpr std::uint32_t kRingSize = 64511;  // blocks 0..64510
inline constexpr std::uint16_t kDirectoryFirst = 0xFC00;
inline constexpr std::uint16_t kDirectoryEnd = 0xFC20;
inline constexpr int kDirectoryEntries = 32;
inline constexpr int kRetries = 3;
inline constexpr std::uint32_t kPieceBlocks = 500;
inline constexpr std::uint32_t kRecordsPerRead = 16;
inline constexpr int kDefaultReadTimeoutMs = 1000;

enum Command : std::uint8_t { kWake = 0x80, kStatus = 0x82, kRead = 0x84, kWriteParameters = 0x88 };

using Packet = std::array<std::uint8_t, kPacketSize>;

Packet commandPacket(std::uint8_t command);
// (sum of bytes 2..17) mod 256, the checksum every packet carries in byte 1.
std::uint8_t packetChecksum(std::span<const std::uint8_t, kPacketSize> packet);

// One data record's payload turned into its eight channel values (array
// order 0..7: I, II, V1..V6) and its status word (index 8).
std::array<std::int16_t, 9> ConvertRecord(std::span<const std::uint8_t, kPayloadSize> payload);

// A start or end block from 0xFC00 to 0xFFFE makes an entry invalid.
bool boundValid(std::uint16_t block);
// Data blocks of a recording from s to e (the block before e is not data).
std::uint32_t blockCount(std::uint16_t s, std::uint16_t e);
// Blocks of the ring a recording from s to e takes up.
std::uint32_t occupancy(std::uint16_t s, std::uint16_t e);

struct DirectoryEntry {
  std::uint16_t index = 0xFFFF;
  std::uint16_t start = 0xFFFF;
  std::uint16_t end = 0xFFFF;
  bool valid() const { return boundValid(start) && boundValid(end); }
};

// The copy of the 32 directory records, 16 payload bytes each.
class TFerunDirectory {
 public:
  TFerunDirectory() { clear(); }
  void clear() { m_bytes.fill(0xFF); }
  void setRecord(int position, std::span<const std::uint8_t, kPayloadSize> payload);
  DirectoryEntry entry(int position) const;
  // First entry holding this index, none when no entry does.
  bool find(std::uint32_t index, DirectoryEntry& out) const;
  std::uint32_t maxIndex() const;
  std::uint32_t minIndex() const;

 private:
  std::array<std::uint8_t, kDirectoryEntries * kPayloadSize> m_bytes{};
};

// Where the nine arrays of a recording read go: array a's value k at
// base[a * stride + k].
struct PlanarArrays {
  std::int16_t* base = nullptr;
  std::size_t stride = 0;
};

class TFerunLink {
 public:
  // devicePaths: the devices of COM1..COM4.
  TFerunLink(std::unique_ptr<platform::ISerialLink> port, std::array<std::string, 4> devicePaths,
             int readTimeoutMs = kDefaultReadTimeoutMs);
  ~TFerunLink();
  TFerunLink(const TFerunLink&) = delete;
  TFerunLink& operator=(const TFerunLink&) = delete;

  bool OpenPort(int n);
  void ReleasePort();
  bool isOpen() const { return m_open; }

  bool ReadDirectory(TFerunDirectory& copy);
  // The count blocks following first in ring order into arrays of stride count.
  bool ReadRecording(std::uint16_t first, std::uint32_t count, PlanarArrays arrays);

 private:
  void purge();
  // Reads until the line is quiet, so records still in flight after a failed
  // read are not taken for the replies of the exchanges that follow.
  void drain();
  bool writeAll(std::span<const std::uint8_t> bytes);
  int readSome(std::uint8_t* buffer, int count);
  void WakeLink();
  bool ReadStatus(Packet& block);
  bool WriteParameters(Packet& block);
  bool WriteAndVerify(Packet block);
  void RestoreStatus(const Packet& saved);
  // Steps 1-3 of every transfer; on success `saved` holds the block to restore.
  bool beginTransfer(std::uint16_t first, std::uint16_t end, Packet& saved, bool& rangeWritten);
  bool ReadBlockRange(std::uint32_t first, std::uint32_t end, PlanarArrays arrays, std::size_t offset);
  bool ReadBlocks(std::uint32_t first, std::uint32_t end, PlanarArrays arrays, std::size_t offset);

  std::unique_ptr<platform::ISerialLink> m_port;
  std::array<std::string, 4> m_devicePaths;
  int m_readTimeoutMs;
  bool m_open = false;
};

}  // namespace talvesk::feruncom
