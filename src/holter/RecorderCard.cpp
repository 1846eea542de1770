#include "holter/RecorderCard.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talvesk::holter {

std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

namespace {

std::string systemError(int code) { return std::strerror(code); }

class FileCardVolume final : public CardVolume {
 public:
  explicit FileCardVolume(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw RecorderCardError(systemError(errno));
    const bool device = S_ISBLK(st.st_mode);
    // O_EXCL on a block device refuses a second opener (and a mounted card).
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (device ? O_EXCL : 0));
    if (m_fd < 0) throw RecorderCardError(systemError(errno));
    if (device) {
      std::uint64_t bytes = 0;
      if (::ioctl(m_fd, BLKGETSIZE64, &bytes) != 0) {
        const int e = errno;
        ::close(m_fd);
        throw RecorderCardError(systemError(e));
      }
      m_sectors = bytes / kSectorBytes;
    } else {
      m_sectors = static_cast<std::uint64_t>(st.st_size) / kSectorBytes;
    }
  }
  ~FileCardVolume() override { ::close(m_fd); }
  std::uint64_t sectorCount() const override { return m_sectors; }

  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done,
                                static_cast<off_t>(first * kSectorBytes + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw RecorderCardError(systemError(errno));
      }
      if (n == 0) throw RecorderCardError(kShortReadText);
      done += static_cast<std::size_t>(n);
    }
  }
  void write(std::uint64_t sector, const Sector& data) override {
    const ssize_t n = ::pwrite(m_fd, data.data(), data.size(), static_cast<off_t>(sector * kSectorBytes));
    if (n < 0) throw RecorderCardError(systemError(errno));
    if (static_cast<std::size_t>(n) != data.size()) throw RecorderCardError(kShortWriteText);
    if (::fsync(m_fd) != 0) throw RecorderCardError(systemError(errno));
  }

 private:
  int m_fd = -1;
  std::uint64_t m_sectors = 0;
};

}  // namespace

std::unique_ptr<CardVolume> openCardVolume(const std::filesystem::path& path) {
  return std::make_unique<FileCardVolume>(path);
}

std::uint16_t FragmentEntry::number() const { return readU16(&raw[0]); }
std::uint32_t FragmentEntry::startSector() const { return readU32(&raw[2]); }
std::uint32_t FragmentEntry::endSector() const { return readU32(&raw[6]); }
std::uint16_t FragmentEntry::flags() const { return readU16(&raw[10]); }
double FragmentEntry::startDateTime() const {
  double d = 0;
  std::memcpy(&d, &raw[12], sizeof d);  // little-endian IEEE double, as the host keeps it
  return d;
}
std::string FragmentEntry::patientTextCp1251() const {
  const char* p = reinterpret_cast<const char*>(&raw[20]);
  return std::string(p, ::strnlen(p, 487));
}
std::uint8_t FragmentEntry::singleLeadCode() const { return raw[507]; }
bool FragmentEntry::dead() const { return readU16(&raw[510]) == 0xFFFF; }
void FragmentEntry::setEndSector(std::uint32_t end) {
  for (int i = 0; i < 4; ++i) raw[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(end >> (8 * i));
}

RecorderCard::RecorderCard(std::unique_ptr<CardVolume> volume) : m_volume(std::move(volume)) {}

Sector RecorderCard::readSector(std::uint64_t n) {
  Sector s{};
  m_volume->read(n, s);
  return s;
}

std::vector<std::uint8_t> RecorderCard::readSectors(std::uint64_t n, std::size_t count) {
  if (n + count > m_volume->sectorCount()) throw RecorderCardError(kShortReadText);
  std::vector<std::uint8_t> out(count * kSectorBytes);
  m_volume->read(n, out);
  return out;
}

CardHeader RecorderCard::readHeader() {
  const Sector s = readSector(0);
  if (std::memcmp(s.data(), "ZVNDISKSIG", 10) != 0) throw RecorderCardError(kBadSignatureText);
  CardHeader h;
  h.version = readU16(&s[10]);
  if (h.version != 1) throw RecorderCardError(kBadVersionText);
  h.listLength = readU32(&s[16]);
  const std::uint32_t c = readU32(&s[24]);
  h.capacity = c == 0 ? kDefaultCapacity : c;
  h.variant = readU16(&s[28]);
  const std::uint64_t sectors = m_volume->sectorCount();
  if (h.listLength == 0 || h.listLength + 1ULL > sectors || h.capacity <= kRingStart || h.capacity > sectors)
    throw RecorderCardError(kBadLayoutText);
  return h;
}

std::vector<FragmentEntry> RecorderCard::readFragmentList() {
  m_openSlot.reset();
  const CardHeader h = readHeader();
  const std::size_t L = h.listLength;
  const std::vector<std::uint8_t> bytes = readSectors(1, L);
  std::vector<FragmentEntry> slots(L);
  for (std::size_t k = 0; k < L; ++k) {
    std::memcpy(slots[k].raw.data(), &bytes[k * kSectorBytes], kSectorBytes);
    slots[k].slot = k;
  }
  const auto used = [&](std::size_t k) { return !FragmentEntry::isFreeNumber(slots[k].number()); };
  std::size_t f = 0;
  while (f < L && used(f)) ++f;
  if (f == L) throw RecorderCardError(kListFullText);
  if (f > 0 && slots[f - 1].endSector() == slots[f - 1].startSector()) m_openSlot = f - 1;

  std::vector<FragmentEntry> window;
  if (f >= kWindowSlots) {
    for (std::size_t k = f - kWindowSlots; k < f; ++k) window.push_back(slots[k]);
  } else if (used(L - 1)) {
    // The recorder has wrapped past the list's end: the older slots stand
    // after the free one. A free slot in the window is no fragment, and a
    // list shorter than the window gives each slot once.
    const std::size_t tail = kWindowSlots - f;
    for (std::size_t k = std::max(f + 1, L > tail ? L - tail : 0); k < L; ++k)
      if (used(k)) window.push_back(slots[k]);
    for (std::size_t k = 0; k < f; ++k) window.push_back(slots[k]);
  } else {
    // Numbers rise along an unwrapped list; a slot whose number does not is
    // left out. It stays on the card: after the numbers wrap round it may be
    // the newest fragment.
    std::optional<std::uint16_t> last;
    for (std::size_t k = 0; k < L; ++k) {
      if (!used(k)) continue;
      if (last && slots[k].number() <= *last) continue;
      last = slots[k].number();
      window.push_back(slots[k]);
    }
  }
  std::erase_if(window, [](const FragmentEntry& e) { return e.dead(); });
  return window;
}

bool RecorderCard::writeOpenEntry(const FragmentEntry& entry) {
  if (!m_openSlot || entry.slot != *m_openSlot) return false;
  m_volume->write(*m_openSlot + 1, entry.raw);
  return true;
}

std::uint32_t RecorderCard::probeFragmentLength(std::uint16_t number, std::uint32_t start) {
  const std::uint32_t c = capacity();
  if (start < kRingStart || start >= c) return 0;
  const std::uint64_t ringLength = c - kRingStart;
  const auto belongs = [&](std::uint64_t p) {
    if (p - start >= ringLength) return false;  // the whole ring: no end to find
    return readU16(readSector(ringSector(p, c)).data()) == number;
  };
  if (!belongs(start)) return 0;
  std::uint64_t b = start;
  while (belongs(b + 100)) b += 100;
  while (belongs(b + 10)) b += 10;
  std::uint64_t e = b;
  while (belongs(e)) ++e;
  return static_cast<std::uint32_t>(e - start);
}

}  // namespace talvesk::holter
