#pragma once
// Recorder card images built from the card layout for the tests: a sparse
// image file with the header, list entries and data sectors a test places,
// and a reference coder of the 4-bit delta code written from its description
// (apart from the program's own).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace talvesk::test::card {

constexpr std::size_t kSector = 512;

struct Header {
  std::string signature = "ZVNDISKSIG";
  std::uint16_t version = 1;
  std::uint32_t listLength = 64;
  std::uint32_t capacityField = 0;  // 0 stands for 3,899,391
  std::uint16_t variant = 0;
};

struct Entry {
  std::uint16_t number = 1;
  std::uint32_t start = 1024;
  std::uint32_t end = 1024;
  std::uint16_t flags = 0;
  double startDateTime = 0.0;
  std::string patientCp1251;
  std::uint8_t singleLead = 0;
  bool dead = false;
};

// The samples of the channels of a fragment, one stream per channel.
using Channels = std::vector<std::vector<std::int16_t>>;

class Image {
 public:
  // A sparse image of `sectors` sectors.
  Image(std::filesystem::path path, std::uint64_t sectors);
  const std::filesystem::path& path() const { return m_path; }

  void header(const Header& h);
  void entry(std::size_t slot, const Entry& e);
  void freeSlot(std::size_t slot, std::uint16_t number = 0);
  // One data sector: fragment number, battery byte, marker byte, payload
  // from byte 8.
  void dataSector(std::uint64_t sector, std::uint16_t number, std::uint8_t battery = 0, std::uint8_t markers = 0,
                  const std::vector<std::uint8_t>& payload = {});
  // Marks `count` sectors from position `start` along the ring (capacity C)
  // as the fragment's, with no payload.
  void fragmentSectors(std::uint16_t number, std::uint64_t start, std::uint64_t count, std::uint32_t capacity);
  std::vector<std::uint8_t> sectorBytes(std::uint64_t sector);

 private:
  void put(std::uint64_t sector, const std::vector<std::uint8_t>& bytes);
  std::filesystem::path m_path;
};

// The reference coder: one running stream.
struct RefCoder {
  int v = 0;
  std::vector<std::uint8_t> encode(const std::vector<std::int16_t>& samples);  // a multiple of 4 samples
  std::vector<std::int16_t> decode(const std::vector<std::uint8_t>& groups);
};

// The payload of each data sector of a fragment of `channels` (every stream
// holding sectors × G × 4 samples): group g of channel 1, of channel 2, ...
// Encodes each channel with its own reference coder.
std::vector<std::vector<std::uint8_t>> fragmentPayloads(const Channels& channels, int groupsPerSector,
                                                        std::vector<std::vector<std::uint8_t>>* channelGroups = nullptr);

// A smooth test signal: sums of sines with a little deterministic noise,
// slow enough for the code to follow sample by sample.
std::vector<std::int16_t> testSignal(std::size_t samples, unsigned seed, int amplitude = 2000);

}  // namespace talvesk::test::card
