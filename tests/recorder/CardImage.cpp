/*
 * Writes recorder card images one 512-byte sector at a time and codes sample streams into the
 * bytes that go there. A writer fills a buffer and hands it to put(), which opens the file anew,
 * so an Image keeps only its path and sees changes other code makes to the card. RefCoder packs
 * four samples into three bytes; its running value v carries over between calls, so each separate
 * stream needs a fresh coder. fragmentPayloads() codes every channel that way and interleaves the
 * results.
 */
#include "CardImage.h"

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace talvesk::test::card {
namespace {

constexpr int kSteps[16] = {18, 21, 24, 28, 33, 39, 46, 54, 63, 73, 84, 96, 109, 123, 139, 160};

void le(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Ranges of the long-step codes, as the code's description lists them.
int longCodeOf(int m) {
  static const int lows[16] = {17, 20, 23, 26, 31, 36, 43, 50, 59, 68, 79, 90, 103, 116, 131, 148};
  // A magnitude of 30 lies between lows 26 and 31 and gets code 3, a step of 28. From 148 up the
  // code stays 15.
  int code = 0;
  for (int c = 0; c < 16; ++c)
    if (m >= lows[c]) code = c;
  return code;
}

}  // namespace

Image::Image(std::filesystem::path path, std::uint64_t sectors) : m_path(std::move(path)) {
  { std::ofstream create(m_path, std::ios::binary | std::ios::trunc); }
  // resize_file needs an existing file, hence the stream above, closed by its own scope.
  std::filesystem::resize_file(m_path, sectors * kSector);
}

void Image::put(std::uint64_t sector, const std::vector<std::uint8_t>& bytes) {
  // Opening for input as well as output keeps the other sectors; output alone would truncate the
  // image.
  std::fstream f(m_path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(sector * kSector));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("card image write failed");
}

std::vector<std::uint8_t> Image::sectorBytes(std::uint64_t sector) {
  std::ifstream f(m_path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(sector * kSector));
  // Zeros are what a sector past the end of the image comes back as, with no error.
  std::vector<std::uint8_t> b(kSector);
  f.read(reinterpret_cast<char*>(b.data()), kSector);
  return b;
}

void Image::header(const Header& h) {
  std::vector<std::uint8_t> b(kSector, 0xAA);  // the unread bytes hold something
  std::memcpy(b.data(), h.signature.data(), std::min<std::size_t>(10, h.signature.size()));
  le(b, 10, h.version, 2);
  le(b, 16, h.listLength, 4);
  le(b, 24, h.capacityField, 4);
  le(b, 28, h.variant, 2);
  put(0, b);
}

void Image::entry(std::size_t slot, const Entry& e) {
  std::vector<std::uint8_t> b(kSector, 0);
  le(b, 0, e.number, 2);
  le(b, 2, e.start, 4);
  le(b, 6, e.end, 4);
  le(b, 10, e.flags, 2);
  std::memcpy(&b[12], &e.startDateTime, 8);
  // The text takes bytes 20 to 505 at most, clear of the lead byte at 507.
  std::memcpy(&b[20], e.patientCp1251.data(), std::min<std::size_t>(486, e.patientCp1251.size()));
  b[507] = e.singleLead;
  b[508] = 0x55;
  b[509] = 0x55;
  le(b, 510, e.dead ? 0xFFFF : 0, 2);
  put(slot + 1, b);
}

void Image::freeSlot(std::size_t slot, std::uint16_t number) {
  std::vector<std::uint8_t> b(kSector, 0);
  le(b, 0, number, 2);
  put(slot + 1, b);
}

void Image::dataSector(std::uint64_t sector, std::uint16_t number, std::uint8_t battery, std::uint8_t markers,
                       const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> b(kSector, 0);
  le(b, 0, number, 2);
  b[2] = 0x77;
  b[3] = battery;
  b[7] = markers;
  // 503 bytes end at byte 510, just before the closing 0x99.
  if (!payload.empty()) std::memcpy(&b[8], payload.data(), std::min<std::size_t>(503, payload.size()));
  b[511] = 0x99;
  put(sector, b);
}

void Image::fragmentSectors(std::uint16_t number, std::uint64_t start, std::uint64_t count, std::uint32_t capacity) {
  // With capacity 2000, start 1990 and count 20, positions 2000 to 2009 wrap to sectors 1024 to
  // 1033.
  for (std::uint64_t p = start; p < start + count; ++p)
    dataSector(p < capacity ? p : 1024 + (p - capacity), number);
}

std::vector<std::uint8_t> RefCoder::encode(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  for (std::size_t g = 0; g + 4 <= samples.size(); g += 4) {
    std::uint8_t flags = 0;
    int code[4];
    for (int s = 0; s < 4; ++s) {
      int target = samples[g + static_cast<std::size_t>(s)];
      // A step overshoots by 12 at most (148 coded as 160), so this limit keeps v within 15000 and
      // decode(), started from the same v, does not reset.
      target = std::max(-14988, std::min(14988, target));
      const int d = target - v;
      const int m = std::abs(d);
      int step;
      if (m < 17) {
        // 16 fits no code exactly: it goes out as 15, and the next difference includes the missing
        // 1.
        code[s] = m == 16 ? 15 : m;
        step = code[s];
      } else {
        code[s] = longCodeOf(m);
        step = kSteps[code[s]];
        flags |= static_cast<std::uint8_t>(1 << (7 - s));
      }
      if (d < 0) flags |= static_cast<std::uint8_t>(1 << (3 - s));
      // v follows the decoder, not the sample. Four samples of 30 from v = 0 give long code 3 (v =
      // 28), short code 2 (v = 30), 0 and 0: bytes 0x80, 0x32, 0x00.
      v += d < 0 ? -step : step;
    }
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(code[0] * 16 + code[1]));
    out.push_back(static_cast<std::uint8_t>(code[2] * 16 + code[3]));
  }
  return out;
}

std::vector<std::int16_t> RefCoder::decode(const std::vector<std::uint8_t>& groups) {
  std::vector<std::int16_t> out;
  for (std::size_t g = 0; g + 3 <= groups.size(); g += 3) {
    const int code[4] = {groups[g + 1] / 16, groups[g + 1] % 16, groups[g + 2] / 16, groups[g + 2] % 16};
    for (int s = 0; s < 4; ++s) {
      const bool isLong = groups[g] & (1 << (7 - s));
      const bool negative = groups[g] & (1 << (3 - s));
      const int step = isLong ? kSteps[code[s]] : code[s];
      v += negative ? -step : step;
      if (v > 15000 || v < -15000) v = 0;
      out.push_back(static_cast<std::int16_t>(v));
    }
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> fragmentPayloads(const Channels& channels, int G,
                                                        std::vector<std::vector<std::uint8_t>>* channelGroups) {
  std::vector<std::vector<std::uint8_t>> coded;
  for (const auto& c : channels) coded.push_back(RefCoder{}.encode(c));
  // The first channel sets the count, so the others must be at least as long. Groups short of a
  // full sector are dropped.
  const std::size_t sectors = coded.at(0).size() / 3 / static_cast<std::size_t>(G);
  std::vector<std::vector<std::uint8_t>> payloads(sectors);
  for (std::size_t s = 0; s < sectors; ++s)
    for (std::size_t g = 0; g < static_cast<std::size_t>(G); ++g)
      for (const auto& c : coded) {
        const std::size_t at = (s * static_cast<std::size_t>(G) + g) * 3;
        payloads[s].insert(payloads[s].end(), c.begin() + static_cast<std::ptrdiff_t>(at),
                           c.begin() + static_cast<std::ptrdiff_t>(at + 3));
      }
  if (channelGroups) *channelGroups = coded;
  return payloads;
}

std::vector<std::int16_t> testSignal(std::size_t n, unsigned seed, int amplitude) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  // At amplitude 2000 the fastest pair changes by about 16 + 10.5 + 12 = 38.5 a sample at most,
  // well under the longest step of 160.
  const double f1 = 0.002 + 0.001 * (seed % 7), f2 = 0.013 + 0.002 * (seed % 5);
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<std::int16_t>(amplitude * std::sin(f1 * static_cast<double>(i) + seed) +
                                     amplitude / 4.0 * std::sin(f2 * static_cast<double>(i)) + noise(rng));
  return s;
}

}  // namespace talvesk::test::card
