/*
 * Converts ECG leads between 16-bit samples and delta-packed bytes, and moves the packed form to
 * and from streams and byte arrays. When reading, the header gives the shape, the buffers are
 * allocated for it, the bytes are copied in and UnPack() rebuilds the samples. When writing,
 * ReadyToWrite() packs pending samples first and then the buffers go out in stored order. The
 * header has to hold the lead count, seconds and rate before anything is read, because the packed
 * bytes carry none of them. Buffer sizes are checked against the header's lead count and
 * SamplesCount before the loops that work on raw pointers.
 */
#include "core/W12ECGObj.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <new>
#include <ostream>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvesk {

// ---------------------------------------------------------------------------
namespace w12 {
namespace {

// Continues unpacking from byte `i` of `in` and sample `j` of `out` with the
// running value `r`, one sample at a time.
void UnPackFrom(const std::uint8_t* in, std::size_t i, std::int16_t* out, std::size_t j, std::size_t n,
                std::int16_t r) {
  // Does no bounds check on the input; callers compare its size with PackedSizeFor() first. A
  // short last group has one magnitude byte per remaining sample: 10 samples take 9 + 3 = 12
  // bytes, and PackedSizeFor(10) = 97 / 8 = 12.
  while (j < n) {
    const unsigned sign = in[i++];
    const std::size_t m = std::min<std::size_t>(8, n - j);
    for (std::size_t k = 0; k < m; ++k) {
      const int b = in[i++];
      // The sum is formed as an int and cut back to 16 bits, so it wraps: 32767 + 1 gives -32768.
      r = static_cast<std::int16_t>((sign >> k) & 1u ? r - b : r + b);
      out[j++] = r;
    }
  }
}

}  // namespace

// Samples 100, 110, 105, 500 with start 100 give the steps 0, +10, -5, +255 and the bytes 4, 0,
// 10, 5, 255; the 4 is bit 2, set for the third step. The running value is then 360, and if the
// next sample is 500 too, a step of 140 catches up.
void PackLead(std::span<const std::int16_t> samples, std::int32_t start, std::span<std::uint8_t> out) {
  const std::size_t n = samples.size();
  // An output that is too small is left untouched, and the caller gets no sign of it.
  if (out.size() < PackedSizeFor(n)) return;
  const std::int16_t* s = samples.data();
  std::uint8_t* o = out.data();
  // r always lies between the start and the samples reached so far, so it
  // stays inside the 16-bit range whatever the jumps.
  std::int32_t r = start;
  std::size_t j = 0;
  while (j < n) {
    // The place is reserved now and filled after the group, when all its sign bits are known.
    std::uint8_t* signByte = o++;
    unsigned sign = 0;
    const std::size_t m = std::min<std::size_t>(8, n - j);
    for (std::size_t k = 0; k < m; ++k) {
      // The difference is taken from the running value the reader will have, not from the previous
      // sample. What a clamped step leaves over is thus carried into the next one and doesn't add
      // up as drift.
      const std::int32_t d = std::int32_t{s[j + k]} - r;
      std::int32_t b;
      if (d < 0) {
        sign |= 1u << k;
        b = std::min<std::int32_t>(-d, 255);
        r -= b;
      } else {
        b = std::min<std::int32_t>(d, 255);
        r += b;
      }
      *o++ = static_cast<std::uint8_t>(b);
    }
    *signByte = static_cast<std::uint8_t>(sign);
    j += m;
  }
}

// A reader starting from 0 rebuilds sample minus start, and that has to fit 16 bits. With a first
// sample of -20000 and a highest of 20000 the difference is 40000, above 32767, so the start
// becomes 0 and the samples are rebuilt at their own values.
std::int32_t PackStart(std::span<const std::int16_t> samples) {
  // front() and the two iterators below need at least one sample.
  if (samples.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  const std::int32_t first = samples.front();
  const bool fits = std::int32_t{*lo} - first >= INT16_MIN && std::int32_t{*hi} - first <= INT16_MAX;
  return fits ? first : 0;
}

// Must give the same samples as UnPackLead() for any input, including the wrap-around.
void UnPackLeadScalar(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  if (in.size() < PackedSizeFor(out.size())) return;
  UnPackFrom(in.data(), 0, out.data(), 0, out.size(), 0);
}

void UnPackLead(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t n = out.size();
  if (in.size() < PackedSizeFor(n)) return;
  const std::uint8_t* p = in.data();
  std::int16_t* o = out.data();
#if defined(__SSE2__)
  // Eight samples per group: widen the magnitudes to 16 bits, negate the
  // steps whose sign bit is set, take the prefix sum inside the group in three
  // shift-and-add steps and add the running value. 16-bit lanes wrap exactly
  // as the one-at-a-time form does.
  const std::size_t groups = n / 8;
  // Lane k holds the mask of sign bit k, so one comparison turns the sign byte into eight lane
  // masks.
  const __m128i bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  const __m128i zero = _mm_setzero_si128();
  __m128i run = zero;  // the running value in every lane
  for (std::size_t g = 0; g < groups; ++g) {
    const __m128i sign = _mm_set1_epi16(static_cast<short>(p[0]));
    // A lane becomes all ones (-1) where its sign bit is set, and 0 elsewhere.
    const __m128i neg = _mm_cmpeq_epi16(_mm_and_si128(sign, bits), bits);
    // Loads exactly the eight magnitudes after the sign byte. As the loop covers full groups
    // alone, the load stays inside the checked input.
    __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)), zero);
    // XOR with -1 and subtracting -1 negates in two's complement: 5 becomes -6, then -5. With a
    // mask of 0 the value stays.
    v = _mm_sub_epi16(_mm_xor_si128(v, neg), neg);
    // Each shift moves whole lanes up (2 bytes are one lane), so the sums cover 2, 4 and then 8
    // steps. Steps 1, 2, 3, 4 become 1, 3, 5, 7 and after the second shift 1, 3, 6, 10.
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi16(v, run);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    // Copies lane 7, the group's last sample, into the upper four lanes; the next line spreads it
    // to all eight as the start of the next group.
    run = _mm_shufflehi_epi16(v, 0xFF);
    run = _mm_unpackhi_epi64(run, run);
    p += 9;
    o += 8;
  }
  // The cast keeps the lowest lane. The 0 to 7 samples left over continue from it one at a time.
  const auto r = static_cast<std::int16_t>(_mm_cvtsi128_si32(run));
  UnPackFrom(p, 0, o, 0, n - groups * 8, r);
#else
  UnPackFrom(p, 0, o, 0, n, 0);
#endif
}

}  // namespace w12

// ---------------------------------------------------------------------------
namespace {

struct TypeName {
  std::uint8_t type;
  std::string_view name;
};

// Searched by type, so gaps are allowed. Type 15, which mode 19 yields, has no entry and gets an
// empty name.
constexpr TypeName kTypeNames[] = {
    {2, "На вдохе"},
    {3, "На выдохе"},
    {4, "По Нэбу"},
    {5, "Высокие грудные"},
    {6, "Правые грудные"},
    {7, "До гипервентиляционной пробы"},
    {8, "Гипервентиляционная проба"},
    {9, "После гипервентиляционной пробы"},
    {10, "До ортостатической пробы"},
    {11, "Ортостатическая проба"},
    {12, "После ортостатической пробы"},
    {16, "Отведения V7-V9"},
    {17, "Отведения V1-V6"},
    {24, "После физ.нагрузки"},
    {25, "На 2 ребра ниже"},
};

// ECG type per recording mode 0..25; -1 where the mode assigns none.
constexpr std::array<int, 26> kTypeOfMode = {
    0, 0, 0,         // 0..2 rest ECG
    1, 1, 1,         // 3..5 long lead
    2, 4, 5, 6, 7,   // 6..10
    10, 1, 3, 8, 9,  // 11..15
    11, 12, 1, 15,   // 16..19
    16, 17, -1, -1,  // 20..23
    24, 25,          // 24, 25
};

// Writes the lowest byte first whatever the byte order of the machine, and p needs no alignment:
// the 16-bit value 0x1234 is stored as 34 12.
template <typename T>
void putLE(std::uint8_t* p, T v) {
  using U = std::make_unsigned_t<T>;
  const auto u = static_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

template <typename T>
T getLE(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  // The byte is widened to U before the shift, because a plain int can't be shifted by the 56 bits
  // that the last byte of a 64-bit value needs.
  for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (U{p[i]} << (8 * i)));
  return static_cast<T>(u);
}

// One handler serves all containers. Being a local static, it exists from the first call on, even
// if that comes from another static's constructor.
TW12ECGObj::MessageHandler& messageHandler() {
  static TW12ECGObj::MessageHandler handler;
  return handler;
}

}  // namespace

// The range is tested before the table is read. Mode 13 gives type 3, and modes 22 and 23 give
// nullopt.
std::optional<std::uint8_t> ECGTypeOfRecordingMode(int mode) {
  if (mode < 0 || mode >= static_cast<int>(kTypeOfMode.size()) || kTypeOfMode[mode] < 0) return std::nullopt;
  return static_cast<std::uint8_t>(kTypeOfMode[mode]);
}

std::string_view ECGTypeName(std::uint8_t ecgType) {
  for (const auto& t : kTypeNames)
    if (t.type == ecgType) return t.name;
  return {};
}

// The fields are placed one by one because a memory copy of the struct would include its padding.
// The offsets add up to 8 + 3 + 12 + 2 + 2 + 1 + 1 + 4 = 33 and must match FromBytes().
std::array<std::uint8_t, TECGHeader::kSize> TECGHeader::ToBytes() const {
  std::array<std::uint8_t, kSize> b{};
  putLE(b.data() + 0, std::bit_cast<std::uint64_t>(RecordDateTime));
  b[8] = ECGType;
  b[9] = LeadsCount;
  b[10] = Strok;
  std::copy(ChannelLeads.begin(), ChannelLeads.end(), b.begin() + 11);
  putLE(b.data() + 23, LenghtSec);
  putLE(b.data() + 25, Frequency);
  b[27] = ElectrodesControl;
  b[28] = Neb;
  putLE(b.data() + 29, QRSCount);
  return b;
}

// Takes the values as they are. An impossible lead count or length is refused later, when buffers
// are allocated.
TECGHeader TECGHeader::FromBytes(std::span<const std::uint8_t, kSize> b) {
  TECGHeader h;
  h.RecordDateTime = std::bit_cast<double>(getLE<std::uint64_t>(b.data() + 0));
  h.ECGType = b[8];
  h.LeadsCount = b[9];
  h.Strok = b[10];
  std::copy(b.begin() + 11, b.begin() + 23, h.ChannelLeads.begin());
  h.LenghtSec = getLE<std::uint16_t>(b.data() + 23);
  h.Frequency = getLE<std::uint16_t>(b.data() + 25);
  h.ElectrodesControl = b[27];
  h.Neb = b[28];
  h.QRSCount = getLE<std::int32_t>(b.data() + 29);
  return h;
}

// ---------------------------------------------------------------------------
void TW12ECGObj::SetMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }

TW12ECGObj::TW12ECGObj() = default;

TW12ECGObj::~TW12ECGObj() {
  Clear();
  ClearQRSList();
}

bool TW12ECGObj::ReadObject(std::istream&) { return false; }
bool TW12ECGObj::WriteObject(std::ostream&) const { return false; }

// The text is stored before the handler runs, so LastError() already returns it inside the
// handler.
void TW12ECGObj::Fail(std::string message) {
  m_lastError = std::move(message);
  if (const auto& handler = messageHandler()) handler(m_lastError);
}

bool TW12ECGObj::ShapeAllowed() {
  const unsigned leads = Header.LeadsCount;
  // Multiplied in 64 bits: two 16-bit fields can reach 65535 * 65535, more than an int holds. 180
  // s at 500 per second gives 90000 and just passes, 181 s is refused.
  const std::uint64_t samples = std::uint64_t{Header.LenghtSec} * Header.Frequency;
  if (leads >= 1 && leads <= 12 && samples <= w12::kMaxSamplesPerLead) return true;
  // A header that was never filled in has this shape too; it sets the error text without calling
  // the handler.
  if (leads == 0 && samples == 0 && Header.Frequency == 0) {
    // The empty shape a refused format leaves behind: already told once.
    m_lastError = "ECG format not set";
    return false;
  }
  Fail("ЭКГ не может быть прочитана: неверный формат записи (отведений " + std::to_string(leads) +
       ", длительность " + std::to_string(Header.LenghtSec) + " с, частота " + std::to_string(Header.Frequency) +
       " Гц)");
  return false;
}

bool TW12ECGObj::SetECGFormat(std::uint8_t leadsCount, std::uint16_t seconds, std::uint16_t rate) {
  Header.LeadsCount = leadsCount;
  Header.LenghtSec = seconds;
  Header.Frequency = rate == 0 ? 250 : rate;
  // Pack() doesn't reset the flag, so samples changed in place in UnPackedECG between two writes
  // are packed again.
  PackPending = true;
  if (AllocBuffers()) return true;
  // Leave no shape behind that a caller ignoring the result could read into.
  Header.LeadsCount = 0;
  Header.LenghtSec = 0;
  Header.Frequency = 0;
  return false;
}

bool TW12ECGObj::AllocBuffers() {
  // Freeing first keeps the old and new buffers from being in memory together, and leaves the
  // object empty when the shape is refused.
  Clear();
  if (!ShapeAllowed()) return false;
  const std::size_t samples = std::size_t{Header.LenghtSec} * Header.Frequency;
  const std::size_t packedSize = w12::PackedSizeFor(samples);
  const std::size_t stored = StoredLeadCount();
  // Names the allocation under way, so that the catch block can report which one failed.
  const char* step = "GetMemError <PackedECG>!";
  try {
    PackedECG.resize(stored);
    for (auto& buf : PackedECG) buf.resize(packedSize);
    step = "GetMemError <ECG>!";
    UnPackedECG.assign(Header.LeadsCount, PUnPackedECGLead(samples, 0));
    step = "GetMemError <FilteredECG>!";
    FilteredECG.assign(Header.LeadsCount, PUnPackedECGLead(samples, 0));
  } catch (const std::bad_alloc&) {
    // The buffers obtained so far are released before the handler is called, which may need memory
    // itself.
    Clear();
    Fail(step);
    return false;
  }
  // Set once all three allocations have succeeded. For 12 leads of 10 s at 500 per second this is
  // 5000 samples and 45007 / 8 = 5625 bytes a lead, 56250 for the ten stored leads.
  PackedSize = static_cast<std::uint32_t>(packedSize);
  SamplesCount = static_cast<std::int32_t>(samples);
  m_lastError.clear();
  return true;
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void TW12ECGObj::Clear() {
  TPackedECG().swap(PackedECG);
  TUnPackedECG().swap(UnPackedECG);
  TUnPackedECG().swap(FilteredECG);
  PackedSize = 0;
  SamplesCount = 0;
}

// The buffers and counters are public and may have been resized by a caller, while Pack() and
// UnPack() rely on equal lengths. A negative SamplesCount is taken as 0, since the cast would turn
// it into a huge size.
bool TW12ECGObj::ShapeMatchesHeader() const {
  const std::size_t leads = Header.LeadsCount;
  const auto samples = static_cast<std::size_t>(std::max(SamplesCount, 0));
  if (leads < 1 || leads > 12 || PackedECG.size() != StoredLeadCount() || UnPackedECG.size() != leads ||
      FilteredECG.size() != leads || PackedSize != w12::PackedSizeFor(samples))
    return false;
  for (const auto& buf : PackedECG)
    if (buf.size() != PackedSize) return false;
  for (std::size_t l = 0; l < leads; ++l)
    if (UnPackedECG[l].size() != samples || FilteredECG[l].size() != samples) return false;
  return true;
}

// All lengths are compared before the first copy, so a refused set changes nothing. FilteredECG
// keeps its content.
bool TW12ECGObj::SetUnPackedECG(const TUnPackedECG& leads) {
  if (leads.size() != UnPackedECG.size()) return false;
  for (std::size_t l = 0; l < leads.size(); ++l)
    if (leads[l].size() != UnPackedECG[l].size()) return false;
  for (std::size_t l = 0; l < leads.size(); ++l) std::copy(leads[l].begin(), leads[l].end(), UnPackedECG[l].begin());
  PackPending = true;
  return true;
}

std::int16_t TW12ECGObj::GetSample(std::uint8_t lead, std::int32_t index) const {
  const TUnPackedECG& set = UseFiltered ? FilteredECG : UnPackedECG;
  // Both the header and the actual set are checked, as either can be changed from outside.
  if (lead < 1 || lead > Header.LeadsCount || lead > set.size()) return 0;
  const auto& samples = set[lead - 1];
  if (index < 1 || index > SamplesCount || static_cast<std::size_t>(index) > samples.size()) return 0;
  return samples[static_cast<std::size_t>(index) - 1];
}

// Packs UnPackedECG even when UseFiltered is set. With 12 leads, buffer 2 has lead code 7 and
// takes index 6 (V1), while III and aVL are skipped, so edits to those two are not stored.
bool TW12ECGObj::Pack() {
  if (!ShapeMatchesHeader()) return false;
  const std::size_t stored = StoredLeadCount();
  for (std::size_t k = 0; k < stored; ++k) {
    const auto& lead = UnPackedECG[w12::LeadOfStoredBuffer(Header.LeadsCount, k)];
    w12::PackLead(lead, w12::PackStart(lead), PackedECG[k]);
  }
  return true;
}

bool TW12ECGObj::UnPack() {
  if (!ShapeMatchesHeader()) return false;
  // Every lead the stored buffers give is overwritten below, and for 12 leads
  // so are III and aVL; only the second lead set needs clearing.
  for (auto& lead : FilteredECG) std::fill(lead.begin(), lead.end(), std::int16_t{0});
  const std::size_t stored = StoredLeadCount();
  for (std::size_t k = 0; k < stored; ++k)
    w12::UnPackLead(PackedECG[k], UnPackedECG[w12::LeadOfStoredBuffer(Header.LeadsCount, k)]);
  // Needs I, II, aVR and aVF from the loop above. With I = 100, II = 250, aVR = -175 and aVF =
  // 200, III becomes 250 - 100 = 150 and aVL 175 - 200 = -25, which equals (I - III) / 2.
  if (Header.LeadsCount == 12) {
    const std::int16_t* i1 = UnPackedECG[0].data();
    const std::int16_t* i2 = UnPackedECG[1].data();
    const std::int16_t* avr = UnPackedECG[3].data();
    const std::int16_t* avf = UnPackedECG[5].data();
    std::int16_t* i3 = UnPackedECG[2].data();
    std::int16_t* avl = UnPackedECG[4].data();
    const std::size_t n = UnPackedECG[0].size();
    // 16-bit arithmetic, wrapping as the stored leads' readers expect.
    for (std::size_t j = 0; j < n; ++j) {
      i3[j] = static_cast<std::int16_t>(i2[j] - i1[j]);
      avl[j] = static_cast<std::int16_t>(-avr[j] - avf[j]);
    }
  }
  return true;
}

std::size_t TW12ECGObj::ReadPacked(std::istream& in) {
  if (!AllocBuffers()) return 0;
  std::size_t total = 0;
  for (auto& buf : PackedECG) {
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    // gcount() tells a short read from a full one. The partly filled buffers are dropped, but the
    // bytes taken from the stream stay consumed.
    if (static_cast<std::size_t>(in.gcount()) != buf.size()) {
      Clear();
      m_lastError = "ECG data is shorter than its format";
      return 0;
    }
    total += buf.size();
  }
  UnPack();
  return total;
}

std::size_t TW12ECGObj::ReadPacked(std::span<const std::uint8_t> blob) {
  Clear();
  if (!ShapeAllowed()) return 0;
  // Computed from the header so that a short blob is turned away before any buffer is allocated.
  const std::size_t needed = StoredLeadCount() * w12::PackedSizeFor(std::size_t{Header.LenghtSec} * Header.Frequency);
  if (blob.size() < needed) {
    m_lastError = "ECG data is shorter than its format";
    return 0;
  }
  if (!AllocBuffers()) return 0;
  std::size_t total = 0;
  for (auto& buf : PackedECG) {
    std::copy_n(blob.begin() + static_cast<std::ptrdiff_t>(total), buf.size(), buf.begin());
    total += buf.size();
  }
  UnPack();
  return total;
}

// Without pending samples the packed buffers go out byte for byte as they were read. Pack() makes
// the shape check itself.
bool TW12ECGObj::ReadyToWrite() { return PackPending ? Pack() : ShapeMatchesHeader(); }

std::size_t TW12ECGObj::WritePacked(std::ostream& out) {
  if (!ReadyToWrite()) return 0;
  std::size_t total = 0;
  for (const auto& buf : PackedECG) {
    out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    // On a failed write the result is 0, though earlier leads may already be in the stream.
    if (!out) return 0;
    total += buf.size();
  }
  return total;
}

std::size_t TW12ECGObj::WritePacked(std::vector<std::uint8_t>& blob) {
  if (!ReadyToWrite()) return 0;
  std::size_t total = 0;
  for (const auto& buf : PackedECG) {
    // Appended after what the blob already holds; the result counts just the new bytes.
    blob.insert(blob.end(), buf.begin(), buf.end());
    total += buf.size();
  }
  return total;
}

std::uint8_t TW12ECGObj::LeadOfChannel(std::uint8_t channel) const {
  if (channel < 1 || channel > Header.LeadsCount || channel > Header.ChannelLeads.size()) return 0;
  const std::uint8_t code = Header.ChannelLeads[channel - 1];
  if (code < 16) return code;
  // The channel's default: the Nehb leads on channels 1..3 of a Nehb recording.
  if ((Header.ECGType == 4 || Header.Neb != 0) && channel <= 3) return static_cast<std::uint8_t>(12 + channel);
  return channel;
}

void TW12ECGObj::SetChannelLead(std::uint8_t channel, std::uint8_t leadCode) {
  // Codes from 16 up are ignored, so this method can't put a channel back to its default.
  if (channel < 1 || channel > Header.LeadsCount || channel > Header.ChannelLeads.size() || leadCode >= 16) return;
  Header.ChannelLeads[channel - 1] = leadCode;
}

void TW12ECGObj::DeleteQRSItem(std::ptrdiff_t index) {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(QRSList.size())) return;
  // Erasing destroys the item, because the list owns it, and moves later items down by one index.
  QRSList.erase(QRSList.begin() + index);
}

}  // namespace talvesk
