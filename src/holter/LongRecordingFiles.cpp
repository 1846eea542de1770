/*
 * Turns uid.dta and hol.dta records into fixed-size byte arrays and back, and builds folder names
 * from a uid record. The file readers and writers are thin: they move exactly N bytes and leave
 * the layout to the encode and decode pairs, so the two halves of a pair must keep the same
 * offsets. Date-times travel as day numbers in doubles; splitDateTime turns them into calendar
 * parts for both the folder name and the digit text.
 */
#include "holter/LongRecordingFiles.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

namespace talvesk::holter {
namespace {

void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t getU32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
  // shifted by 24 would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

template <std::size_t N>
bool writeBytes(const std::filesystem::path& file, const std::array<std::uint8_t, N>& bytes) {
  // When the file cannot be opened the stream is already in a failed state, the write does nothing
  // and the result is false.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(N));
  return static_cast<bool>(out);
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<std::uint8_t, N> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(N));
  // A missing file gives a count of 0 and a short one fewer than N, so both end as nothing. A
  // longer file is accepted and its first N bytes are used.
  if (in.gcount() != static_cast<std::streamsize>(N)) return std::nullopt;
  return bytes;
}

bool isSeparator(char c) { return c == ' ' || c == '*' || c == '.' || c == '/' || c == '?' || c == '\\'; }
// Bytes a folder name must not carry: controls and the characters other
// systems refuse or read as a path or a pattern. UTF-8 letters pass.
bool isUnsafe(unsigned char c) {
  // The control test comes first and also catches 0, which strchr would otherwise find as the end
  // of its own list.
  return c < 0x20 || c == 0x7F || std::strchr(":<>|\"'`$&;!%", static_cast<char>(c)) != nullptr;
}

}  // namespace

std::array<std::uint8_t, kUidRecordBytes> encodeUid(const UidRecord& r) {
  std::array<std::uint8_t, kUidRecordBytes> b{};
  b[0] = static_cast<std::uint8_t>(r.first);
  b[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(r.first) >> 8);
  putU32(&b[2], static_cast<std::uint32_t>(r.studyNumber));
  // The date-time sits at offset 6, which is not aligned for a double, so it is copied as bytes.
  // This takes the host's own byte order, which has to be little-endian to match the file.
  std::memcpy(&b[6], &r.startDateTime, 8);
  return b;
}
// The caller must supply at least 14 readable bytes; no length is checked here.
UidRecord decodeUid(const std::uint8_t* p) {
  UidRecord r;
  r.first = static_cast<std::int16_t>(p[0] | (p[1] << 8));
  r.studyNumber = static_cast<std::int32_t>(getU32(p + 2));
  std::memcpy(&r.startDateTime, p + 6, 8);
  return r;
}
bool writeUidFile(const std::filesystem::path& file, const UidRecord& r) { return writeBytes(file, encodeUid(r)); }
std::optional<UidRecord> readUidFile(const std::filesystem::path& file) {
  const auto b = readBytes<kUidRecordBytes>(file);
  if (!b) return std::nullopt;
  return decodeUid(b->data());
}

std::array<std::uint8_t, kHolBytes> encodeHol(const HolHeader& h) {
  // The array starts zeroed, so marker slots that are not filled stay 0, which decodeHol reads as
  // empty.
  std::array<std::uint8_t, kHolBytes> b{};
  b[0] = 6;
  b[1] = 0;
  b[2] = 4;
  b[3] = 5;
  b[4] = static_cast<std::uint8_t>(h.units);
  b[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h.units) >> 8);
  // Markers past the 200th are dropped silently. The offsets follow from the limit: 6 + 4 * 200 =
  // 806 starts the second kind, and 806 + 800 = 1606 starts the lead codes.
  for (std::size_t i = 0; i < kMarkerLimit && i < h.firstMarkers.size(); ++i)
    putU32(&b[6 + 4 * i], static_cast<std::uint32_t>(h.firstMarkers[i]));
  for (std::size_t i = 0; i < kMarkerLimit && i < h.secondMarkers.size(); ++i)
    putU32(&b[806 + 4 * i], static_cast<std::uint32_t>(h.secondMarkers[i]));
  std::memcpy(&b[1606], h.leadCodes.data(), 4);
  return b;
}
HolHeader decodeHol(const std::uint8_t* p) {
  HolHeader h;
  h.units = static_cast<std::int16_t>(p[4] | (p[5] << 8));
  for (std::size_t i = 0; i < kMarkerLimit; ++i) {
    const auto a = static_cast<std::int32_t>(getU32(p + 6 + 4 * i));
    // Zero marks an empty slot, so a marker at position 0 does not survive a write and a read.
    // Zeros between markers are skipped as well, not taken as the end.
    if (a != 0) h.firstMarkers.push_back(a);
    const auto b = static_cast<std::int32_t>(getU32(p + 806 + 4 * i));
    if (b != 0) h.secondMarkers.push_back(b);
  }
  std::memcpy(h.leadCodes.data(), p + 1606, 4);
  return h;
}
bool writeHolFile(const std::filesystem::path& file, const HolHeader& h) { return writeBytes(file, encodeHol(h)); }
std::optional<HolHeader> readHolFile(const std::filesystem::path& file) {
  const auto b = readBytes<kHolBytes>(file);
  if (!b) return std::nullopt;
  return decodeHol(b->data());
}

DateTimeParts splitDateTime(double dateTime) {
  using namespace std::chrono;
  // Rounding to whole seconds before splitting lets 23:59:59.7 carry into the next day instead of
  // giving a second of 60.
  const auto totalSeconds = static_cast<long long>(std::llround(dateTime * 86400.0));
  long long days = totalSeconds / 86400;
  long long secs = totalSeconds % 86400;
  // Division truncates toward zero, so values before the epoch need a borrow: -0.25 gives 0 days
  // and -21600 s, which becomes day -1 and 64800 s, that is 29.12.1899 18:00:00.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
  DateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

// The inverse of splitDateTime for valid parts: 1.1.1900 12:00 gives 2.5. The parts are not
// range-checked.
double makeDateTime(int y, int m, int d, int hh, int mm, int ss) {
  using namespace std::chrono;
  const sys_days day{year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)}};
  const auto n = (day - sys_days{year{1899} / December / 30}).count();
  return static_cast<double>(n) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

std::string ZeroPad(long long number, int width) {
  std::string s = std::to_string(number);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// The order is day first, so 5.3.2024 14:07:09 gives "050324140709"; such texts do not sort by
// time.
std::string DateTimeToDigits(double dateTime) {
  const DateTimeParts p = splitDateTime(dateTime);
  return ZeroPad(p.day, 2) + ZeroPad(p.month, 2) + ZeroPad(p.year % 100, 2) + ZeroPad(p.hour, 2) +
         ZeroPad(p.minute, 2) + ZeroPad(p.second, 2);
}

// Traced for "A  B.*" with study 42 of 5.3.2024: the collapsing gives "A B*", the trailing "*"
// goes, the blank becomes "_", and the result is "A_B_2024_03_05_00042". Unsafe characters are
// replaced first, and since "_" is no separator, "a::b" keeps both as "a__b".
std::string MakeStudyFolderName(const UidRecord& record, const std::string& nameText, bool studyVariant) {
  std::string t = nameText;
  for (char& c : t)
    if (isUnsafe(static_cast<unsigned char>(c))) c = '_';
  const auto b = t.find_first_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
  // Of two neighbouring separators the first goes.
  std::string collapsed;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(i + 1 < t.size() && isSeparator(t[i]) && isSeparator(t[i + 1]))) collapsed += t[i];
  // This must come before the trailing separators are removed, because that step would strip the
  // lone "*" to nothing.
  if (studyVariant && collapsed == "*") collapsed = "TEST TEST TEST";
  while (!collapsed.empty() && isSeparator(collapsed.back())) collapsed.pop_back();
  for (char& c : collapsed)
    if (isSeparator(c)) c = '_';
  if (collapsed == "..") collapsed.clear();
  const DateTimeParts p = splitDateTime(record.startDateTime);
  const std::string tail = ZeroPad(p.year, 4) + "_" + ZeroPad(p.month, 2) + "_" + ZeroPad(p.day, 2) + "_" +
                           ZeroPad(record.studyNumber, 5);
  // A text with nothing left in it yields the date and number alone, without a leading "_".
  return collapsed.empty() ? tail : collapsed + "_" + tail;
}

}  // namespace talvesk::holter
