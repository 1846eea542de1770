#include "exchange/OldArchive.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/CodePage.h"
#include "core/Paths.h"
#include "core/SystemHelpers.h"
#include "core/W12ECGObj.h"

namespace talvesk::oldarchive {

namespace {

std::int16_t i16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::uint16_t>(i16(b, at)); }
std::int32_t i32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                                   std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24);
}
void put16(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void put32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((v >> (8 * k)) & 0xFF);
}

// A record shorter than its layout (the end of a damaged file) reads as if
// the missing bytes were zeros.
template <std::size_t N>
std::array<std::uint8_t, N> padded(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, N> a{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), a.begin());
  return a;
}

constexpr std::size_t kNastNameOffset = 156, kNastNameWords = 30;
constexpr std::size_t kDgnNameWidth = 35, kFirstNamedCode = 23, kLastNamedCode = 45;

bool statName(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.size() >= 8 && lower.starts_with("stat") && lower.ends_with(".dta");
}

}  // namespace

// ---- texts and years ----

std::string ReadText(std::span<const std::uint8_t> bytes, std::size_t width) {
  if (bytes.empty()) return {};
  const std::size_t length = std::min<std::size_t>({bytes[0], width, bytes.size() - 1});
  return cp::cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + 1), length));
}

void WriteText(std::span<std::uint8_t> bytes, std::size_t width, std::string_view utf8) {
  std::string oem = cp::utf8ToCp866(utf8);
  if (oem.size() > width) oem.resize(width);
  std::fill_n(bytes.begin(), width + 1, std::uint8_t{0});
  bytes[0] = static_cast<std::uint8_t>(oem.size());
  std::copy(oem.begin(), oem.end(), bytes.begin() + 1);
}

int ExpandTwoDigitYear(int stored, int currentYear) {
  const int y = stored < 0 ? -stored : stored;
  if (y >= 100) return y;
  return y <= currentYear % 100 ? 2000 + y : 1900 + y;
}

// ---- layouts ----

DanRecord DanRecord::parse(std::span<const std::uint8_t> bytes) {
  const auto a = padded<kDanSize>(bytes);
  const std::span<const std::uint8_t> b(a);
  DanRecord r;
  r.dni = i16(b, 0);
  r.fullName = ReadText(b.subspan(2), 20);
  r.birthYear = i16(b, 23);
  r.sex = ReadText(b.subspan(25), 1);
  r.ads = i16(b, 27);
  r.add = i16(b, 29);
  r.policy = ReadText(b.subspan(31), 13);
  r.address = ReadText(b.subspan(45), 25);
  r.area = ReadText(b.subspan(71), 13);
  r.doctor = ReadText(b.subspan(85), 13);
  r.diagnosis1 = i16(b, 99);
  r.diagnosis2 = i16(b, 101);
  r.comment = ReadText(b.subspan(103), 24);
  r.word128 = i16(b, 128);
  r.longLead = i16(b, 130);
  r.probeKind = i16(b, 132);
  r.kons = i16(b, 134);
  r.medik = i16(b, 136);
  r.longLeadRate = i16(b, 138);
  r.nehb = i16(b, 140);
  return r;
}

std::array<std::uint8_t, kDanSize> DanRecord::bytes() const {
  std::array<std::uint8_t, kDanSize> a{};
  const std::span<std::uint8_t> b(a);
  put16(b, 0, dni);
  WriteText(b.subspan(2), 20, fullName);
  put16(b, 23, birthYear);
  WriteText(b.subspan(25), 1, sex);
  put16(b, 27, ads);
  put16(b, 29, add);
  WriteText(b.subspan(31), 13, policy);
  WriteText(b.subspan(45), 25, address);
  WriteText(b.subspan(71), 13, area);
  WriteText(b.subspan(85), 13, doctor);
  put16(b, 99, diagnosis1);
  put16(b, 101, diagnosis2);
  WriteText(b.subspan(103), 24, comment);
  put16(b, 128, word128);
  put16(b, 130, longLead);
  put16(b, 132, probeKind);
  put16(b, 134, kons);
  put16(b, 136, medik);
  put16(b, 138, longLeadRate);
  put16(b, 140, nehb);
  return a;
}

OtvRecord OtvRecord::parse(std::span<const std::uint8_t> bytes) {
  const auto a = padded<kOtvSize>(bytes);
  OtvRecord r;
  r.layout = i16(a, 0);
  for (std::size_t c = 0; c < 12; ++c) r.leads[c] = i16(a, 2 + 2 * c);
  r.format = i16(a, 30);
  return r;
}

std::array<std::uint8_t, kOtvSize> OtvRecord::bytes() const {
  std::array<std::uint8_t, kOtvSize> a{};
  put16(a, 0, layout);
  for (std::size_t c = 0; c < 12; ++c) put16(a, 2 + 2 * c, leads[c]);
  put16(a, 30, format);
  return a;
}

KatRecord KatRecord::parse(std::span<const std::uint8_t> bytes) {
  const auto a = padded<kKatSize>(bytes);
  return {a[6], a[7], a[8]};
}

std::array<std::uint8_t, kKatSize> KatRecord::bytes() const {
  std::array<std::uint8_t, kKatSize> a{};
  a[6] = year;
  a[7] = month;
  a[8] = day;
  return a;
}

DgnCodesRecord DgnCodesRecord::parse(std::span<const std::uint8_t> bytes) {
  const auto a = padded<kDgnCodesSize>(bytes);
  DgnCodesRecord r;
  r.urgency = a[0];
  std::copy_n(a.begin() + 1, 10, r.codes.begin());
  return r;
}

std::array<std::uint8_t, kDgnCodesSize> DgnCodesRecord::bytes() const {
  std::array<std::uint8_t, kDgnCodesSize> a{};
  a[0] = urgency;
  std::copy(codes.begin(), codes.end(), a.begin() + 1);
  return a;
}

std::array<std::uint8_t, kPosSize> PosRecord::bytes() const {
  std::array<std::uint8_t, kPosSize> a{};
  put16(a, 0, year);
  put16(a, 2, month);
  put16(a, 4, day);
  put32(a, 6, number);
  return a;
}

StatRecord StatRecord::parse(std::span<const std::uint8_t> bytes) {
  const auto a = padded<kStatSize>(bytes);
  StatRecord r;
  r.examDay = i32(a, 0);
  r.birthYear = u16(a, 4);
  r.gender = a[6] != 0 ? 1 : 0;
  r.areaCode = a[7];
  r.doctorCode = a[8];
  std::copy_n(a.begin() + 9, 10, r.resultCodes.begin());
  return r;
}

// ---- formats and kinds ----

std::optional<RecordingFormat> RecordingFormatOf(int format) {
  switch (format) {
    case 0: return RecordingFormat{12, 4, 200, 800, 0};
    case 1: return RecordingFormat{12, 10, 250, 2500, 0};
    case 2: return RecordingFormat{12, 5, 250, 1250, 13};
    case 3: return RecordingFormat{12, 5, 250, 1250, 0};
    default: return std::nullopt;
  }
}

std::optional<ProbeKind> ProbeKindOf(int kind, int nehbFlag) {
  const std::array<std::uint8_t, 3> limb{1, 2, 3}, chest{7, 8, 9}, nehb{13, 14, 15};
  const auto nehbRule = nehbFlag >= 1 ? nehb : limb;
  switch (kind) {
    case 1: return ProbeKind{"На вдохе (выдохе)", 2, limb};
    case 2: return ProbeKind{"По Нэбу", 4, nehbRule};
    case 3: return ProbeKind{"Высокие грудные", 5, chest};
    case 4: return ProbeKind{"Правые грудные", 6, chest};
    case 5: return ProbeKind{"Гипервентиляционная проба", 8, nehbRule};
    case 6: return ProbeKind{"Ортостатическая проба", 11, nehbRule};
    default: return std::nullopt;
  }
}

// ---- packing ----
// The archive's packing is the W12 delta packing with the running value
// starting at 0, so the container's lead routines do the work.

void UnpackLead(std::span<const std::uint8_t> packed, std::span<std::int16_t> out) {
  std::fill(out.begin(), out.end(), std::int16_t{0});
  if (packed.size() < PackedLeadSize(out.size())) return;
  w12::UnPackLead(packed, out);
}

void PackLead(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) {
  if (out.size() < PackedLeadSize(samples.size())) return;
  w12::PackLead(samples, 0, out);
}

std::array<Lead, kStoredLeads> UnpackStoredLeads(std::span<const std::uint8_t> ekg2) {
  std::array<Lead, kStoredLeads> stored;
  for (std::size_t k = 0; k < kStoredLeads; ++k) {
    stored[k].assign(kLeadSamples, 0);
    if (ekg2.size() >= (k + 1) * kLeadBytes) UnpackLead(ekg2.subspan(k * kLeadBytes, kLeadBytes), stored[k]);
  }
  return stored;
}

std::array<Lead, 12> UnpackOldLeads(std::span<const std::uint8_t> ekg2) {
  std::array<Lead, 12> leads;
  for (Lead& l : leads) l.assign(kLeadSamples, 0);
  auto stored = UnpackStoredLeads(ekg2);
  for (std::size_t k = 0; k < kStoredLeads; ++k) leads[kStoredLeadCodes[k] - 1u] = std::move(stored[k]);
  for (std::size_t j = 0; j < kLeadSamples; ++j) {
    leads[2][j] = static_cast<std::int16_t>(leads[1][j] - leads[0][j]);
    leads[4][j] = static_cast<std::int16_t>(-leads[3][j] - leads[5][j]);
  }
  return leads;
}

std::vector<std::uint8_t> PackOldLeads(std::span<const Lead, 12> leads) {
  std::vector<std::uint8_t> block(kEkg2Size, 0);
  Lead samples(kLeadSamples);
  for (std::size_t k = 0; k < kStoredLeads; ++k) {
    const Lead& lead = leads[kStoredLeadCodes[k] - 1u];
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    std::copy_n(lead.begin(), std::min(lead.size(), kLeadSamples), samples.begin());
    PackLead(samples, std::span(block).subspan(k * kLeadBytes, kLeadBytes));
  }
  return block;
}

Lead UnpackOldLongLead(std::span<const std::uint8_t> ekgd) {
  Lead lead(kLongLeadSamples, 0);
  for (std::size_t s = 0; s < 3; ++s)
    if (ekgd.size() >= (s + 1) * kLeadBytes)
      UnpackLead(ekgd.subspan(s * kLeadBytes, kLeadBytes), std::span(lead).subspan(s * kLeadSamples, kLeadSamples));
  return lead;
}

std::array<Lead, 3> UnpackOldProbeLeads(std::span<const std::uint8_t> ekgp) {
  std::array<Lead, 3> leads;
  for (std::size_t k = 0; k < 3; ++k) {
    leads[k].assign(kProbeSamples, 0);
    if (ekgp.size() >= (k + 1) * kProbeLeadBytes)
      UnpackLead(ekgp.subspan(k * kProbeLeadBytes, kProbeLeadBytes),
                 std::span(leads[k]).first(kProbeStoredSamples));
    leads[k][kProbeStoredSamples] = leads[k][kProbeStoredSamples - 1];
    leads[k][kProbeStoredSamples + 1] = leads[k][kProbeStoredSamples - 1];
  }
  return leads;
}

// ---- files ----

std::string_view FileName(OldFile f) {
  switch (f) {
    case OldFile::Dan: return "dan.dta";
    case OldFile::Ekg2: return "ekg2.dta";
    case OldFile::Ekgd: return "ekgd.dta";
    case OldFile::Ekgp: return "ekgp.dta";
    case OldFile::Otv: return "otv.dta";
    case OldFile::Kat: return "kat.dta";
    case OldFile::DgnCodes: return "dgncodes.dta";
  }
  return {};
}

std::size_t RecordSize(OldFile f) {
  switch (f) {
    case OldFile::Dan: return kDanSize;
    case OldFile::Ekg2: return kEkg2Size;
    case OldFile::Ekgd: return kEkgdSize;
    case OldFile::Ekgp: return kEkgpSize;
    case OldFile::Otv: return kOtvSize;
    case OldFile::Kat: return kKatSize;
    case OldFile::DgnCodes: return kDgnCodesSize;
  }
  return 1;
}

OldArchiveReader::OldArchiveReader(const std::filesystem::path& folder) : m_folder(folder) {
  for (OldFile f : kRecordFiles) {
    Bound& b = m_files[index(f)];
    b.path = paths::findNoCase(folder, FileName(f));
    if (!b.path) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*b.path, ec)) {
      b.path.reset();
      continue;
    }
    b.size = std::filesystem::file_size(*b.path, ec);
    if (ec) b.size = 0;
    b.in.open(*b.path, std::ios::binary);
    if (!b.in) {
      b.path.reset();
      b.size = 0;
    }
  }
}

std::filesystem::path OldArchiveReader::pathOf(OldFile f) const {
  const Bound& b = m_files[index(f)];
  return b.path ? *b.path : m_folder / FileName(f);
}

void OldArchiveReader::readPart(OldFile f, std::size_t i, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  Bound& b = m_files[index(f)];
  if (!b.path || i >= records(f)) return;
  b.in.clear();
  b.in.seekg(static_cast<std::streamoff>(i * RecordSize(f)));
  b.in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (static_cast<std::size_t>(b.in.gcount()) != out.size()) std::fill(out.begin(), out.end(), std::uint8_t{0});
}

OldRecordSet OldArchiveReader::read(std::size_t i) {
  OldRecordSet r;
  std::array<std::uint8_t, kDanSize> dan{};
  readPart(OldFile::Dan, i, dan);
  r.dan = DanRecord::parse(dan);
  readPart(OldFile::Ekg2, i, r.ekg2);
  readPart(OldFile::Ekgd, i, r.ekgd);
  readPart(OldFile::Ekgp, i, r.ekgp);
  std::array<std::uint8_t, kOtvSize> otv{};
  readPart(OldFile::Otv, i, otv);
  r.otv = OtvRecord::parse(otv);
  std::array<std::uint8_t, kKatSize> kat{};
  readPart(OldFile::Kat, i, kat);
  r.kat = KatRecord::parse(kat);
  std::array<std::uint8_t, kDgnCodesSize> dgn{};
  readPart(OldFile::DgnCodes, i, dgn);
  r.dgnCodes = DgnCodesRecord::parse(dgn);
  return r;
}

OldArchiveWriter::OldArchiveWriter(const std::filesystem::path& folder, const PosRecord& pos) {
  for (OldFile f : kRecordFiles) {
    std::ofstream& out = m_files[static_cast<std::size_t>(f)];
    out.open(folder / FileName(f), std::ios::binary | std::ios::trunc);
    if (!out) m_failed = true;
  }
  std::ofstream posFile(folder / "pos.dta", std::ios::binary | std::ios::trunc);
  const auto posBytes = pos.bytes();
  posFile.write(reinterpret_cast<const char*>(posBytes.data()), static_cast<std::streamsize>(posBytes.size()));
  if (!posFile) m_failed = true;
}

void OldArchiveWriter::write(const OldRecordSet& r) {
  auto put = [this](OldFile f, std::span<const std::uint8_t> bytes, std::size_t size) {
    std::ofstream& out = m_files[static_cast<std::size_t>(f)];
    if (!out.is_open()) return;
    std::vector<std::uint8_t> record(size, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), size), record.begin());
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(size));
    if (!out) m_failed = true;
  };
  put(OldFile::Dan, r.dan.bytes(), kDanSize);
  put(OldFile::Ekg2, r.ekg2, kEkg2Size);
  put(OldFile::Ekgd, r.ekgd, kEkgdSize);
  put(OldFile::Ekgp, r.ekgp, kEkgpSize);
  put(OldFile::Otv, r.otv.bytes(), kOtvSize);
  put(OldFile::Kat, r.kat.bytes(), kKatSize);
  put(OldFile::DgnCodes, r.dgnCodes.bytes(), kDgnCodesSize);
}

bool OldArchiveWriter::ok() const {
  if (m_failed) return false;
  for (const auto& f : m_files)
    if (!f.is_open() || !f.good()) return false;
  return true;
}

namespace {

// A whole small file, or nothing when it is missing or cannot be read.
std::vector<std::uint8_t> readWhole(const std::filesystem::path& folder, std::string_view name) {
  const auto path = paths::findNoCase(folder, name);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

DiagnosisNames DiagnosisNames::load(const std::filesystem::path& folder) {
  DiagnosisNames names;
  const auto bytes = padded<kDgnNsiSize>(readWhole(folder, "dgn.nsi"));
  for (std::size_t k = 0; k < names.m_names.size(); ++k)
    names.m_names[k] = ReadText(std::span<const std::uint8_t>(bytes).subspan(k * (kDgnNameWidth + 1)), kDgnNameWidth);
  return names;
}

std::string DiagnosisNames::name(int code) const {
  if (code < static_cast<int>(kFirstNamedCode) || code > static_cast<int>(kLastNamedCode)) return {};
  return m_names[static_cast<std::size_t>(code) - kFirstNamedCode];
}

std::string ReadInstitutionName(const std::filesystem::path& folder) {
  const auto bytes = readWhole(folder, "nast.nsi");
  if (bytes.empty()) return {};
  const auto record = padded<kNastNsiSize>(bytes);
  std::array<std::int16_t, kNastNameWords> words{};
  for (std::size_t k = 0; k < kNastNameWords; ++k) words[k] = i16(record, kNastNameOffset + 2 * k);
  return cp::cp866ToUtf8(Int16ArrayToText(words));
}

std::vector<std::filesystem::path> StatFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && statName(entry.path().filename().string())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::size_t CountStatRecords(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size <= kStatHeaderSize) return 0;
  return static_cast<std::size_t>((size - kStatHeaderSize) / kStatSize);
}

std::optional<StatRecord> ReadStatRecord(const std::filesystem::path& file, std::size_t i) {
  if (i >= CountStatRecords(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(kStatHeaderSize + i * kStatSize));
  std::array<std::uint8_t, kStatSize> b{};
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (static_cast<std::size_t>(in.gcount()) != b.size()) return std::nullopt;
  return StatRecord::parse(b);
}

// ---- tven.dta ----

std::size_t TvenRecordsNeeded(int leadsCount) {
  switch (leadsCount) {
    case 12: return 8;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
  }
}

std::optional<TvenLeads> DecodeTven(std::span<const std::uint8_t> file, int leadsCount) {
  const std::size_t needed = TvenRecordsNeeded(leadsCount);
  if (needed == 0 || file.size() / kLeadBytes < needed) return std::nullopt;
  // The records in file order, as lead codes of the places they take.
  static constexpr std::array<std::uint8_t, 8> k12{1, 2, 7, 8, 9, 10, 11, 12};
  static constexpr std::array<std::uint8_t, 3> k3{8, 11, 6};
  static constexpr std::array<std::uint8_t, 4> k4{1, 6, 8, 11};
  const std::span<const std::uint8_t> places = leadsCount == 12  ? std::span<const std::uint8_t>(k12)
                                               : leadsCount == 3 ? std::span<const std::uint8_t>(k3)
                                                                 : std::span<const std::uint8_t>(k4);
  TvenLeads t;
  for (Lead& l : t.leads) l.assign(kLeadSamples, 0);
  for (std::size_t k = 0; k < needed; ++k) UnpackLead(file.subspan(k * kLeadBytes, kLeadBytes), t.leads[places[k] - 1u]);
  auto& L = t.leads;
  if (leadsCount == 12) {
    for (std::size_t j = 0; j < kLeadSamples; ++j) {
      const int i1 = L[0][j], i2 = L[1][j];
      // Integer division rounds toward zero, as the recordings were derived.
      L[2][j] = static_cast<std::int16_t>(i2 - i1);
      L[3][j] = static_cast<std::int16_t>(-(i1 + i2) / 2);
      L[4][j] = static_cast<std::int16_t>(i1 - i2 / 2);
      L[5][j] = static_cast<std::int16_t>(i2 - i1 / 2);
    }
    for (std::uint8_t c = 1; c <= 12; ++c) t.channels.push_back(c);
  } else if (leadsCount == 3) {
    t.channels = {8, 11, 6};
  } else {
    // The first record is the aVL recording, decoded into the place of I.
    L[4] = L[0];
    t.channels = {5, 6, 8, 11};
  }
  return t;
}

}  // namespace talvesk::oldarchive
