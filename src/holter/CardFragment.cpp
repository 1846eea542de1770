/*
 * Converts one recorded fragment of a recorder card into a folder of files: settings, sample
 * units, battery bytes and a header. The entry's flags and the recorder variant fix the channel
 * layout, which in turn decides whether blocks are copied as read or decoded, combined into leads
 * and encoded again. Sectors are read in chunks round the card's ring, and their interleaved
 * groups fill one block per channel until a unit is complete. The header comes after the samples
 * because it needs the unit count and the markers gathered on the way. Failures are thrown as
 * exceptions.
 */
#include "holter/CardFragment.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/RecorderCodec.h"

namespace talvesk::holter {
namespace {

constexpr std::size_t kChunkSectors = 2000;
// The payload starts behind eight leading bytes, of which the conversion reads byte 3 for the
// battery file and byte 7 for the marker bits.
constexpr std::size_t kPayloadOffset = 8;

bool secondLayout(std::uint16_t v) { return v >= 9 && v <= 11; }

// With the default rounding mode 2.5 gives 2 and 3.5 gives 4; std::lround would give 3 and 4.
std::int16_t nearest(double x) { return static_cast<std::int16_t>(std::nearbyint(x)); }  // half to even

// Which blocks a unit holds: a channel block as read, or a computed lead.
enum class LeadRule { Passthrough, FourChannel, ThreeChannel, ThreeChannelFourFold };

struct UnitPlan {
  LeadRule rule = LeadRule::Passthrough;
  std::vector<int> items;  // channel indices (passthrough) or lead numbers 1..4
};

// The number of items is the number of blocks in each unit, and their order is the order in the
// file. One and eight channels are copied as read whatever the variant.
UnitPlan unitPlan(const FragmentLayout& l, std::uint16_t v) {
  UnitPlan p;
  const auto channels = [&](int from, int to) {
    for (int i = from; i <= to; ++i) p.items.push_back(i);
  };
  switch (l.channels) {
    case 1: channels(0, 0); break;
    case 8: channels(0, 7); break;
    case 3:
      if (v == 11) {
        channels(0, 2);
      } else if (l.fourFold) {
        p.rule = LeadRule::ThreeChannelFourFold;
        p.items = {1, 2, 3};
      } else {
        p.rule = LeadRule::ThreeChannel;
        p.items = {1, 2, 3, 4};
      }
      break;
    default:  // 4
      if (secondLayout(v)) {
        // The fourfold form leaves out channel 0, as the computed form below leaves out lead 1, so
        // both give three blocks.
        l.fourFold ? channels(1, 3) : channels(0, 3);
      } else {
        p.rule = LeadRule::FourChannel;
        p.items = l.fourFold ? std::vector<int>{2, 3, 4} : std::vector<int>{1, 2, 3, 4};
      }
  }
  return p;
}

// Expects at least three channels, and a fourth for FourChannel. The same lead number means
// different formulas under different rules.
std::int16_t computedLead(LeadRule rule, int lead, const std::vector<std::vector<std::int16_t>>& c, std::size_t i) {
  const auto c1 = c[0][i], c2 = c[1][i], c3 = c[2][i];
  switch (rule) {
    case LeadRule::FourChannel:
      switch (lead) {
        case 1: return nearest(1.25 * c1);
        case 2: return static_cast<std::int16_t>(c[3][i] - c3);
        case 3: return nearest(0.75 * c2);
        default: return static_cast<std::int16_t>(c2 - c1);
      }
    case LeadRule::ThreeChannel:
      switch (lead) {
        case 1: return nearest(1.25 * c1);
        case 2: return nearest(1.35 * c2);
        case 3: return nearest(0.75 * c3);
        // Rounded once, after the subtraction, so it can differ from lead 3 minus lead 1: for c1 =
        // c3 = 2 this gives -1, while both of those leads round to 2.
        default: return nearest(0.75 * c3 - 1.25 * c1);
      }
    case LeadRule::ThreeChannelFourFold:
      switch (lead) {
        case 1: return c2;
        case 2: return nearest(0.75 * c3);
        default: return nearest(0.75 * c3 - 1.25 * c1);
      }
    case LeadRule::Passthrough: break;
  }
  return 0;
}

void writeOrThrow(std::ofstream& out, const void* data, std::size_t n, const std::filesystem::path& file) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  // The stream buffers, so an error may show up here late or not before the file is closed; the
  // closing checks are needed too.
  if (!out) throw std::runtime_error("ошибка записи файла " + file.string());
}

// Writes units to the sample file. Decoders belong to channels and encoders to leads, and they
// live as long as the writer, so whatever they carry from block to block stays with its own
// channel or lead.
class UnitWriter {
 public:
  UnitWriter(const FragmentLayout& layout, std::uint16_t variant, const std::filesystem::path& file)
      : m_plan(unitPlan(layout, variant)), m_file(file), m_out(file, std::ios::binary | std::ios::trunc),
        m_decoders(static_cast<std::size_t>(layout.channels)), m_encoders(m_plan.items.size()),
        m_samples(static_cast<std::size_t>(layout.channels), std::vector<std::int16_t>(kBlockSamples)),
        m_lead(kBlockSamples), m_encoded(kBlockBytes) {
    if (!m_out) throw std::runtime_error("не могу создать файл " + file.string());
  }
  int blocksPerUnit() const { return static_cast<int>(m_plan.items.size()); }

  void write(const std::vector<std::vector<std::uint8_t>>& blocks) {
    if (m_plan.rule == LeadRule::Passthrough) {
      for (int ch : m_plan.items) writeOrThrow(m_out, blocks[static_cast<std::size_t>(ch)].data(), kBlockBytes, m_file);
    } else {
      // All channels are decoded before the first lead is computed, because a lead can mix several
      // of them. `blocks` must hold one block per channel.
      for (std::size_t ch = 0; ch < blocks.size(); ++ch) m_decoders[ch].decode(blocks[ch], m_samples[ch]);
      for (std::size_t k = 0; k < m_plan.items.size(); ++k) {
        for (std::size_t i = 0; i < kBlockSamples; ++i) m_lead[i] = computedLead(m_plan.rule, m_plan.items[k], m_samples, i);
        m_encoders[k].encode(m_lead, m_encoded);
        writeOrThrow(m_out, m_encoded.data(), kBlockBytes, m_file);
      }
    }
    ++m_units;
  }
  long long units() const { return m_units; }
  // Must be called for errors in the last buffered bytes to be seen; the stream's destructor would
  // drop them silently.
  void close() {
    m_out.close();
    if (!m_out) throw std::runtime_error("ошибка записи файла " + m_file.string());
  }

 private:
  // Has to stay declared before m_encoders, whose size is taken from the plan: members are
  // initialised in the order of declaration.
  UnitPlan m_plan;
  std::filesystem::path m_file;
  std::ofstream m_out;
  std::vector<DeltaDecoder> m_decoders;
  std::vector<DeltaEncoder> m_encoders;
  std::vector<std::vector<std::int16_t>> m_samples;
  std::vector<std::int16_t> m_lead;
  std::vector<std::uint8_t> m_encoded;
  long long m_units = 0;
};

std::array<std::uint8_t, 4> leadCodes(const FragmentLayout& l, std::uint8_t singleLead) {
  if (l.channels == 1) {
    static constexpr std::uint8_t kCodes[3] = {1, 11, 8};
    // Codes 0, 1 and 2 map to 1, 11 and 8; a larger one gives 0 instead of reading past the table.
    return {singleLead < 3 ? kCodes[singleLead] : std::uint8_t{0}, 0, 0, 0};
  }
  if ((l.channels == 3 || l.channels == 4) && l.fourFold) return {8, 11, 6, 0};
  return {0, 0, 0, 0};
}

void saveIni(IniFile& ini) {
  if (!ini.save()) throw std::runtime_error("ошибка записи файла " + ini.path().string());
}

}  // namespace

// Groups for each channel in one sector. Over all channels that makes 165, 165, 164 and 160 groups
// for 1, 3, 4 and 8 channels.
int groupsPerSector(int channels) {
  switch (channels) {
    case 1: return 165;
    case 3: return 55;
    case 4: return 41;
    default: return 20;
  }
}

FragmentLayout fragmentLayout(std::uint16_t flags, std::uint16_t variant) {
  FragmentLayout l;
  l.fourFold = flags & 1;
  if (!secondLayout(variant)) {
    // Bit 0x02 is tested first, so 0x20 and 0x2000 count just when it is set. Flags 0x2003 with
    // variant 5 give four channels, fourfold, 41 groups.
    l.channels = !(flags & 0x02) ? 1 : (flags & 0x20) ? 8 : (flags & 0x2000) ? 4 : 3;
  } else {
    l.channels = (flags & 0x10) ? 8 : 4;
    // Flags 0x0001 give three channels with variant 11 but four with variant 9 or 10.
    if (l.channels == 4 && l.fourFold && variant == 11) l.channels = 3;
  }
  l.groups = groupsPerSector(l.channels);
  return l;
}

// The distance between the positions of neighbouring sectors: 1320, 147, 82 and 20 for 1, 3, 4 and
// 8 channels. For three channels 8 * 55 / 3 = 146.67 is rounded.
int markerStep(const FragmentLayout& l) { return static_cast<int>(std::lround(8.0 * l.groups / l.channels)); }

ConversionResult ConvertFragment(RecorderCard& card, const FragmentEntry& entry, std::uint32_t lengthSectors,
                                 const std::filesystem::path& folder, const std::filesystem::path& programFolder,
                                 const ConversionHooks& hooks) {
  const std::uint32_t capacity = card.capacity();
  const std::uint16_t variant = card.recorderVariant();
  // A length past the whole ring comes from a damaged entry: reading it
  // would go round the ring again and again.
  if (lengthSectors > capacity - kRingStart || entry.startSector() < kRingStart || entry.startSector() >= capacity)
    throw RecorderCardError(kBadFragmentText);
  ConversionResult result;
  result.layout = fragmentLayout(entry.flags(), variant);
  const FragmentLayout& l = result.layout;
  const bool F = l.fourFold;

  IniFile patient(folder / kPatientFile);
  patient.writeInteger("Common", "RegistratorType", 11);
  patient.writeInteger("Common", "RegistratorClass", 1);
  // Agrees with the blocks in a unit except for eight channels, where 12 leads are recorded over 8
  // blocks.
  patient.writeInteger("Common", "LeadsCount", l.channels == 8 ? 12 : l.channels == 1 ? 1 : F ? 3 : 4);
  patient.writeInteger("Common", "FreqMult", l.channels == 8 ? 1 : F ? 4 : 1);
  patient.writeInteger("Common", "APMFlag", F ? 1 : 0);
  patient.writeInteger("Common", "kd1", F ? 21 : 0);
  patient.writeInteger("Common", "kd2", 0);
  saveIni(patient);

  UnitWriter units(l, variant, folder / (F ? kFourFoldSamples : kBaseRateSamples));
  result.blocksPerUnit = units.blocksPerUnit();
  const auto batteryPath = folder / kBatteryFile;
  std::ofstream battery(batteryPath, std::ios::binary | std::ios::trunc);
  if (!battery) throw std::runtime_error("не могу создать файл " + batteryPath.string());

  const auto N = static_cast<std::size_t>(l.channels);
  const auto G = static_cast<std::size_t>(l.groups);
  std::vector<std::vector<std::uint8_t>> blocks(N, std::vector<std::uint8_t>(kBlockBytes));
  // One fill level serves all channels, since each group step adds the same number of bytes to
  // each block. It carries over sectors and chunks, so a unit may begin in the middle of a sector.
  std::size_t filled = 0;
  HolHeader hol;
  const int step = markerStep(l);
  std::vector<std::uint8_t> batteryBytes;

  const std::uint64_t S = entry.startSector();
  std::uint64_t done = 0;
  std::uint64_t sectorIndex = 0;
  int shown = -1;
  const auto show = [&](int percent) {
    // The hook is called just when the value changes; starting from -1 lets the first 0 through.
    if (percent != shown && hooks.progress) hooks.progress(percent);
    shown = percent;
  };
  while (done < lengthSectors) {
    std::uint64_t from = ringSector(S + done, capacity);
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSectors, lengthSectors - done));
    // A read must not cross the end of the ring. With a capacity of 10000 and `from` at 9000, a
    // chunk of 2000 is cut to 1000, and the next pass asks ringSector where to go on.
    if (from + chunk > capacity) chunk = static_cast<std::size_t>(capacity - from);  // the ring's end
    const std::vector<std::uint8_t> data = card.readFragmentBlocks(static_cast<std::uint32_t>(from), chunk);
    show(0);
    batteryBytes.clear();
    for (std::size_t s = 0; s < chunk; ++s, ++sectorIndex) {
      const std::uint8_t* sector = &data[s * kSectorBytes];
      for (std::size_t g = 0; g < G; ++g) {
        // Groups lie interleaved by channel: with three channels, group 2 of channel 1 is number 2
        // * 3 + 1 = 7 in the payload.
        for (std::size_t ch = 0; ch < N; ++ch)
          std::memcpy(&blocks[ch][filled], sector + kPayloadOffset + (g * N + ch) * kGroupBytes, kGroupBytes);
        filled += kGroupBytes;
        // The equality needs kBlockBytes to be a multiple of kGroupBytes; otherwise the copy would
        // run past the block.
        if (filled == kBlockBytes) {
          units.write(blocks);
          filled = 0;
        }
      }
      // Positions count from 1 over the whole fragment, not over the chunk: with a step of 82 the
      // third sector gets 2 * 82 + 1 = 165. Markers beyond kMarkerLimit are dropped, separately
      // for each list.
      const std::int32_t position = static_cast<std::int32_t>(sectorIndex * static_cast<std::uint64_t>(step) + 1);
      if ((sector[7] & 0x01) && hol.firstMarkers.size() < kMarkerLimit) hol.firstMarkers.push_back(position);
      if ((sector[7] & 0x80) && hol.secondMarkers.size() < kMarkerLimit) hol.secondMarkers.push_back(position);
      batteryBytes.push_back(sector[3]);
      show(static_cast<int>(std::lround(100.0 * static_cast<double>(done + s + 1) / lengthSectors)));
      if (hooks.pump) hooks.pump();
    }
    writeOrThrow(battery, batteryBytes.data(), batteryBytes.size(), batteryPath);
    done += chunk;
  }
  // The closing unit: what is left, padded with zero bytes, also when nothing is.
  for (auto& b : blocks) std::fill(b.begin() + static_cast<std::ptrdiff_t>(filled), b.end(), std::uint8_t{0});
  // This unit is counted too, so the total is the number of full units plus one.
  units.write(blocks);
  units.close();
  battery.close();
  if (!battery) throw std::runtime_error("ошибка записи файла " + batteryPath.string());

  result.units = units.units();
  // Four fourfold units count as one, and a remainder is dropped: 11 units give 2.
  result.halfMinutes = F ? result.units / 4 : result.units;
  // The header's count is 16-bit; a longer recording is cut into days, whose
  // counts fit, and keeps the largest count it can hold until then.
  hol.units = static_cast<std::int16_t>(std::min<long long>(result.halfMinutes, 32767));
  hol.leadCodes = leadCodes(l, entry.singleLeadCode());
  if (!writeHolFile(folder / kHolFile, hol)) throw std::runtime_error("ошибка записи файла " + (folder / kHolFile).string());

  // FilterType is written after the data files and the header, so a conversion that fails earlier
  // does not reach it.
  IniFile again(folder / kPatientFile);
  again.writeInteger("Common", "FilterType", 1);
  saveIni(again);
  std::error_code ec;
  // A file already in the folder is kept, and a failed copy ends up in `ec` without failing the
  // conversion.
  if (!std::filesystem::exists(folder / kStructCheckFile))
    std::filesystem::copy_file(programFolder / kStructCheckFile, folder / kStructCheckFile, ec);  // optional file
  return result;
}

}  // namespace talvesk::holter
