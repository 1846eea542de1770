#pragma once
// The portable recorder's memory card, read raw sector by sector: the header
// in sector 0, the fragment list from sector 1 (one 512-byte entry per slot),
// and the data ring from sector 1024 to the capacity, where the fragments'
// data sectors run on past the ring's end from sector 1024 again. All numbers
// on the card are little-endian.
//
// The card is read through a `CardVolume`: a block device or an image file
// given by path. Reading the list never writes to the card; the only write is
// the open fragment's end once its length has been probed. Every failure is a
// `RecorderCardError` whose text the user reads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvesk::holter {

inline constexpr std::size_t kSectorBytes = 512;
inline constexpr std::uint32_t kRingStart = 1024;
inline constexpr std::uint32_t kDefaultCapacity = 3899391;
inline constexpr std::size_t kWindowSlots = 1024;

using Sector = std::array<std::uint8_t, kSectorBytes>;

class RecorderCardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kBadSignatureText = "сигнатура диска, диск либо не тот, либо поврежден";
inline constexpr const char* kBadVersionText = "неизвестная версия данных диска";
inline constexpr const char* kListFullText = "ошибка списка фрагментов: список полон";
inline constexpr const char* kShortReadText = "ошибка чтения блока";
inline constexpr const char* kShortWriteText = "ошибка записи блока";
inline constexpr const char* kBadFragmentText = "ошибка списка фрагментов: фрагмент вне кольца данных";
inline constexpr const char* kBadLayoutText = "ошибка заголовка диска: размеры списка или данных не совпадают с диском";

// Whole sectors of the card. Offsets are 64-bit, so all of a large card is
// reached.
class CardVolume {
 public:
  virtual ~CardVolume() = default;
  virtual std::uint64_t sectorCount() const = 0;
  // Fills `out` (a multiple of 512 bytes) from sector `first` on.
  virtual void read(std::uint64_t first, std::span<std::uint8_t> out) = 0;
  virtual void write(std::uint64_t sector, const Sector& data) = 0;
};

// A block device or an image file, opened for reading and writing and, for a
// block device, exclusively (no second reader while the window is open).
std::unique_ptr<CardVolume> openCardVolume(const std::filesystem::path& path);

// One fragment-list entry with its fields decoded; `raw` keeps all 512 bytes.
struct FragmentEntry {
  Sector raw{};
  std::size_t slot = 0;
  std::uint16_t number() const;
  std::uint32_t startSector() const;
  std::uint32_t endSector() const;
  std::uint16_t flags() const;
  double startDateTime() const;           // days since 30.12.1899
  std::string patientTextCp1251() const;  // up to the first zero byte
  std::uint8_t singleLeadCode() const;    // byte 507
  bool dead() const;                      // dead mark 0xFFFF
  bool rateFlag() const { return flags() & 1; }
  void setEndSector(std::uint32_t end);
  static bool isFreeNumber(std::uint16_t n) { return n == 0 || n == 0xFFFF; }
};

struct CardHeader {
  std::uint16_t version = 0;
  std::uint32_t listLength = 0;
  std::uint32_t capacity = kDefaultCapacity;  // 0 on the card reads as the default
  std::uint16_t variant = 0;
};

class RecorderCard {
 public:
  explicit RecorderCard(std::unique_ptr<CardVolume> volume);

  Sector readSector(std::uint64_t n);
  std::vector<std::uint8_t> readSectors(std::uint64_t n, std::size_t count);

  // Checks the signature and version and that the list and the ring fit the
  // card (a damaged header would otherwise ask for huge reads).
  CardHeader readHeader();
  std::uint32_t capacity() { return readHeader().capacity; }
  std::uint16_t recorderVariant() { return readHeader().variant; }

  // The fragments to show, oldest first; sets or clears the open slot.
  std::vector<FragmentEntry> readFragmentList();
  // The slot of the fragment the recorder left open (end = start), when the
  // last list read found one.
  std::optional<std::size_t> openSlot() const { return m_openSlot; }
  // Writes `entry` into the open slot's sector; nothing (false) without an
  // open slot or for an entry of another slot.
  bool writeOpenEntry(const FragmentEntry& entry);

  // The length in sectors of fragment `number` from `start`, found from the
  // data sectors' first words along the ring; never more than the ring holds.
  std::uint32_t probeFragmentLength(std::uint16_t number, std::uint32_t start);
  // `count` sectors from `start` in one read; the caller splits a read that
  // would pass the ring's end.
  std::vector<std::uint8_t> readFragmentBlocks(std::uint32_t start, std::size_t count) {
    return readSectors(start, count);
  }

 private:
  std::unique_ptr<CardVolume> m_volume;
  std::optional<std::size_t> m_openSlot;
};

// The names the long-recording code knows the reader and its arrays by.
using TDiskReader = RecorderCard;
using TFragmentList = std::vector<FragmentEntry>;
using TFragmentBlocks = std::vector<std::uint8_t>;  // whole 512-byte sectors

// Where position p of a fragment lies: p below the capacity is sector p, a
// later position continues at the ring's start.
inline std::uint64_t ringSector(std::uint64_t p, std::uint32_t capacity) {
  if (p < capacity) return p;
  const std::uint64_t ring = capacity > kRingStart ? capacity - kRingStart : 1;
  return kRingStart + (p - capacity) % ring;
}

std::uint16_t readU16(const std::uint8_t* p);
std::uint32_t readU32(const std::uint8_t* p);

}  // namespace talvesk::holter
