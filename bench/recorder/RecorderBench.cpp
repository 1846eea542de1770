// Converts a 24-hour fragment of a three-channel recorder at the base rate
// (the case that decodes, computes four leads and encodes them) from a card
// image into a long-recording folder, and prints the seconds it took.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "CardImage.h"
#include "holter/CardFragment.h"
#include "holter/DaySplit.h"
#include "holter/LongRecordingFiles.h"

namespace fs = std::filesystem;
namespace card = talvesk::test::card;
using namespace talvesk::holter;

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bench_recorder_" + std::to_string(::getpid()));
  fs::create_directories(dir / "study");
  constexpr int kGroups = 55;
  constexpr std::size_t kSectors = 2880 * 1875 / kGroups + 1;  // 24 hours of 30-second units
  constexpr std::uint32_t kCapacity = 1024 + kSectors + 16;

  std::printf("building a card image of %zu sectors...\n", kSectors);
  card::Channels channels;
  for (unsigned ch = 0; ch < 3; ++ch) channels.push_back(card::testSignal(kSectors * kGroups * 4, 7 + ch));
  const auto payloads = card::fragmentPayloads(channels, kGroups);
  channels.clear();
  card::Image image(dir / "card.img", kCapacity);
  card::Header h;
  h.listLength = 4;
  h.capacityField = kCapacity;
  image.header(h);
  {
    // Written in one pass: the image's data sectors from the ring's start on.
    std::fstream f(image.path(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(1024 * 512);
    std::vector<char> sector(512);
    for (std::size_t s = 0; s < payloads.size(); ++s) {
      std::fill(sector.begin(), sector.end(), 0);
      sector[0] = 1;
      sector[3] = static_cast<char>(s % 200);
      std::copy(payloads[s].begin(), payloads[s].end(), sector.begin() + 8);
      f.write(sector.data(), 512);
    }
  }
  card::Entry e;
  e.number = 1;
  e.start = 1024;
  e.end = static_cast<std::uint32_t>(1024 + kSectors);
  e.flags = 0x0002;
  e.startDateTime = makeDateTime(2026, 12, 1, 9, 0, 0);
  image.entry(0, e);
  writeUidFile(dir / "study" / "uid.dta", {0, 1, e.startDateTime});

  RecorderCard reader(openCardVolume(image.path()));
  const auto list = reader.readFragmentList();
  const auto began = std::chrono::steady_clock::now();
  const ConversionResult r = ConvertFragment(reader, list.at(0), e.end - e.start, dir / "study", dir);
  std::size_t days = 0;
  if (r.halfMinutes > kUnitsPerDay)
    days = SplitIntoDays(dir / "study", r.halfMinutes, r.layout.groups, r.layout.fourFold, dir).size();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("24-hour three-channel fragment (%zu sectors, %lld units, %zu day folder(s)) converted in %.2f s "
              "(goal: under 60 s)\n",
              kSectors, r.units, days, seconds);
  fs::remove_all(dir);
  return seconds < 60.0 ? 0 : 1;
}
