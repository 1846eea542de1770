/*
 * Serves the recordings of one cardiograph from a copy of its directory. ReadFerunInfo opens the
 * port and fills the copy, and the index, size and data calls then look entries up in it. It has
 * to come first: with an empty copy sizes are 0 and data reads fail. The port stays open
 * afterwards, because GetInspectionData fetches the blocks over the same link.
 */
#include "Comm.h"

#include <cstring>
#include <new>
#include <vector>

namespace talvesk::feruncom {

std::int32_t Comm::ReadFerunInfo(std::int32_t nPort) {
  m_link->ReleasePort();
  if (!m_link->OpenPort(nPort)) return 1;
  // A port that does not open leaves the previous directory in place; from here on the old entries
  // are gone even if the read fails.
  m_directory.clear();
  return m_link->ReadDirectory(m_directory) ? 0 : 1;
}

std::uint32_t Comm::GetMaxIndex() { return m_directory.maxIndex(); }

std::uint32_t Comm::GetMinIndex() { return m_directory.minIndex(); }

bool Comm::readableEntry(std::int32_t nInsp, DirectoryEntry& entry) const {
  if (nInsp < 0 || !m_directory.find(static_cast<std::uint32_t>(nInsp), entry) || !entry.valid()) return false;
  // A bound of 0xFFFF passes the validity test but lies outside the ring:
  // such an entry is read as holding nothing rather than past the ring.
  if (entry.start >= kRingSize || entry.end > kRingSize) return false;
  return blockCount(entry.start, entry.end) > 0;
}

std::uint32_t Comm::GetInspectionSize(std::int32_t nInsp) {
  DirectoryEntry e;
  if (!readableEntry(nInsp, e)) return 0;
  return blockCount(e.start, e.end) * static_cast<std::uint32_t>(kPacketSize);
}

std::int32_t Comm::GetInspectionData(std::int32_t nInsp, std::uint8_t* pData, std::uint32_t size) {
  DirectoryEntry e;
  if (!m_link->isOpen() || pData == nullptr || !readableEntry(nInsp, e)) return 1;
  const std::uint32_t count = blockCount(e.start, e.end);
  const std::size_t bytes = std::size_t{count} * kPacketSize;
  if (size < bytes) return 1;
  try {
    // Nine int16 values make 18 bytes a block, the same as kPacketSize, so 10 blocks need 180
    // bytes. They lie as nine arrays one after another. The detour through this buffer leaves
    // pData untouched when the read fails.
    std::vector<std::int16_t> arrays(std::size_t{count} * 9, 0);
    if (!m_link->ReadRecording(e.start, count, {arrays.data(), count})) return 1;
    std::memcpy(pData, arrays.data(), bytes);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

std::array<std::string, 4> devicePathsFrom(const char* const* devicePaths, int portCount) {
  std::array<std::string, 4> paths{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  // A null list, a null pointer or an empty path keeps the default device of that port.
  for (int i = 0; devicePaths != nullptr && i < portCount && i < 4; ++i)
    if (devicePaths[i] != nullptr && devicePaths[i][0] != '\0') paths[static_cast<std::size_t>(i)] = devicePaths[i];
  return paths;
}

}  // namespace talvesk::feruncom
