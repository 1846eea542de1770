/*
 * Holds one patient's recording data as fixed byte blocks and sample arrays, and converts between
 * these and typed values. Text goes in as UTF-8 and is kept as Windows-1251 bytes; numbers in the
 * blocks are little-endian. Setters drop or cut values that do not fit, while methods with an
 * error argument return false and give the reason there. Samples pass from the work leads into the
 * record image, from which the envelope and means are computed, so the leads and the sample count
 * must be set before CalcEnvelope. Long leads are copied to and from separate areas chosen by the
 * view mode.
 */
#include "core/PacientInfo.h"

#include <ctime>
#include <system_error>

#include "core/CodePage.h"
#include "core/DbHelpers.h"
#include "core/Paths.h"

namespace talvesk {
namespace {

constexpr char kMaleLetter = '\xCC';    // "М" in Windows-1251
constexpr char kFemaleLetter = '\xC6';  // "Ж"

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Writes the low byte first, whatever the byte order or alignment of the host. The unsigned copy
// makes the shift well defined for negative values: -2 is 0xFFFE and is stored as FE FF.
void putWord(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

// The two bytes combine as a non-negative int, and the cast brings the sign back: FE FF gives
// 65534, which becomes -2.
std::int16_t getWord(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

void putWords(std::uint8_t* p, std::span<const std::int16_t> words) {
  for (std::int16_t w : words) {
    putWord(p, w);
    p += 2;
  }
}

void getWords(const std::uint8_t* p, std::span<std::int16_t> words) {
  for (std::int16_t& w : words) {
    w = getWord(p);
    p += 2;
  }
}

// Text as the record stores it: Windows-1251, optionally upper-cased, cut to
// the field's capacity.
std::string storedText(std::string_view utf8, std::size_t capacity, bool upper) {
  // Upper-casing works on the UTF-8 text, so it has to come before the conversion. The cut comes
  // after it, because the capacity counts stored bytes; with one byte per character in
  // Windows-1251, the cut cannot split a letter.
  std::string bytes = cp::utf8ToCp1251(upper ? cp::upperUtf8(utf8) : std::string(utf8));
  if (bytes.size() > capacity) bytes.resize(capacity);
  return bytes;
}

std::string utf8Text(const PatientHeader& h, PatientHeader::Field f, std::size_t capacity) {
  return cp::cp1251ToUtf8(h.text(f, capacity));
}

void putText(PatientHeader& h, PatientHeader::Field f, std::size_t capacity, std::string_view utf8, bool upper) {
  h.setText(f, capacity, storedText(utf8, capacity, upper));
}

// Blanks and control characters alike: a tab pasted into a name separates
// its words rather than becoming a letter of one.
bool isBlank(char32_t c) { return c <= U' '; }

// Fixed-size blocks are taken whole or not at all.
bool hasSize(std::span<const std::uint8_t> bytes, std::size_t size, const char* what, std::string* error) {
  if (bytes.size() == size) return true;
  setError(error, std::string(what) + " has " + std::to_string(size) + " bytes, not " + std::to_string(bytes.size()));
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// PatientHeader

std::int16_t PatientHeader::word(Field f) const { return getWord(&m_b[f]); }

void PatientHeader::setWord(Field f, std::int16_t v) { putWord(&m_b[f], v); }

std::string PatientHeader::text(Field f, std::size_t capacity) const {
  // A field is a length byte followed by its characters. The length comes from stored data and may
  // exceed the field, so it is limited to the capacity: a length byte of 200 in a field of 40
  // yields 40 characters, not bytes of the next field.
  const std::size_t len = std::min<std::size_t>(m_b[f], capacity);
  return std::string(reinterpret_cast<const char*>(&m_b[f + 1]), len);
}

void PatientHeader::setText(Field f, std::size_t capacity, std::string_view cp1251) {
  // Clears the length byte and the whole capacity first, so that a shorter text leaves no tail of
  // the longer one before it in the record.
  zero(f, capacity + 1);
  const std::size_t len = std::min(cp1251.size(), capacity);
  m_b[f] = static_cast<std::uint8_t>(len);
  std::copy_n(cp1251.begin(), len, m_b.begin() + static_cast<std::ptrdiff_t>(f) + 1);
}

void PatientHeader::zero(std::size_t offset, std::size_t size) {
  // Without this return, kSize - offset below would wrap around to a huge unsigned number for an
  // offset past the end, and the limit on the size would no longer hold.
  if (offset >= kSize) return;
  std::fill_n(m_b.begin() + static_cast<std::ptrdiff_t>(offset), std::min(size, kSize - offset), std::uint8_t{0});
}

// The size is checked before a byte is copied, so a refused block leaves the header as it was.
bool PatientHeader::setBytes(std::span<const std::uint8_t> bytes, std::string* error) {
  if (!hasSize(bytes, kSize, "A patient header", error)) return false;
  std::copy(bytes.begin(), bytes.end(), m_b.begin());
  return true;
}

// ---------------------------------------------------------------------------
// InputTimeBlock

std::int32_t InputTimeBlock::value(Field f) const {
  const std::uint8_t* p = &m_b[f];
  // Each byte is widened to unsigned 32 bits before shifting. As a plain int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void InputTimeBlock::setValue(Field f, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_b[f + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

bool InputTimeBlock::setBytes(std::span<const std::uint8_t> bytes, std::string* error) {
  if (!hasSize(bytes, kSize, "An input-time block", error)) return false;
  std::copy(bytes.begin(), bytes.end(), m_b.begin());
  return true;
}

// ---------------------------------------------------------------------------
// RecordImageArea

std::int16_t RecordImageArea::imageLeadCount() const { return getWord(&Extra[kLeadCountInExtra]); }

std::vector<std::uint8_t> RecordImageArea::serialize() const {
  // Starts from zeros, so a byte that no field below covers is written as 0 and the image does not
  // depend on leftover memory. The offsets must stay the same as in parse, which reads the fields
  // back from them.
  std::vector<std::uint8_t> out(kSize, 0);
  putWords(out.data(), WorkSamplesCopy.all());
  putWord(&out[kSourceDeviceOffset], SourceDevice);
  putWords(&out[kWindowMinOffset], WindowMin);
  putWords(&out[kWindowMaxOffset], WindowMax);
  std::copy(Extra.begin(), Extra.end(), out.begin() + kExtraOffset);
  putWords(&out[kLeadMeanOffset], LeadMean);
  return out;
}

// Reverses serialize. The exact size is required first, because the reads below use fixed offsets
// without checks of their own; on a wrong size all members keep their values.
bool RecordImageArea::parse(std::span<const std::uint8_t> bytes, std::string* error) {
  if (!hasSize(bytes, kSize, "A record image", error)) return false;
  getWords(bytes.data(), WorkSamplesCopy.all());
  SourceDevice = getWord(&bytes[kSourceDeviceOffset]);
  getWords(&bytes[kWindowMinOffset], WindowMin);
  getWords(&bytes[kWindowMaxOffset], WindowMax);
  std::copy_n(bytes.begin() + kExtraOffset, kExtraSize, Extra.begin());
  getWords(&bytes[kLeadMeanOffset], LeadMean);
  return true;
}

// ---------------------------------------------------------------------------
// TPacientInfo

TPacientInfo::TPacientInfo() { Clear(); }

void TPacientInfo::Clear() {
  ClearPacient();
  ClearNames();
  ClearInputDate();
  PacientNum = 0;
  ConsultantName.clear();
  ClearLeads();
}

void TPacientInfo::ClearPacient() {
  // Everything but the work place and the reserved bytes.
  m_header.zero(PatientHeader::DaysAfterInfarct, PatientHeader::WorkPlace - PatientHeader::DaysAfterInfarct);
  m_header.zero(PatientHeader::Address, PatientHeader::Reserved - PatientHeader::Address);
  m_header.zero(PatientHeader::InterelectrodeDistance, PatientHeader::kSize - PatientHeader::InterelectrodeDistance);
}

void TPacientInfo::ClearNames() {
  m_lastName.clear();
  m_firstName.clear();
  m_middleName.clear();
  m_birthDay = 1;
  m_birthMonth = 1;
  m_fullBirthYear = 0;
}

// Month and day are set to 1, since 0 is no calendar month or day. Year 0 is read as 2000 by
// InputYear, so a cleared date comes out of InputDate as midnight of 1 January 2000, the same
// value that an invalid date gives.
void TPacientInfo::ClearInputDate() {
  m_inputTime.setLeadingByte(0, 0);
  m_inputTime.setValue(InputTimeBlock::Year, 0);
  m_inputTime.setValue(InputTimeBlock::Month, 1);
  m_inputTime.setValue(InputTimeBlock::Day, 1);
  m_inputTime.setValue(InputTimeBlock::Hour, 0);
  m_inputTime.setValue(InputTimeBlock::Minute, 0);
  m_inputTime.setValue(InputTimeBlock::Second, 0);
  m_inputTime.setWorkCode(0);
  m_inputTime.setDoctorCode(0);
}

void TPacientInfo::ClearLeads() {
  m_main.clear();
  m_work.clear();
}

void TPacientInfo::SplitFIO(std::string_view fio, std::string& surname, std::string& name, std::string& patronymic) {
  // Works on whole characters, because a Cyrillic letter takes two bytes in UTF-8 and the length
  // test for joined initials below would otherwise count bytes.
  std::u32string text = cp::decodeUtf8(fio);
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  std::u32string words[3];
  int index = 0;
  bool blank = false;
  for (std::size_t i = b; i < e; ++i) {
    if (isBlank(text[i])) {
      blank = true;
      continue;
    }
    if (blank) {
      blank = false;
      // The index moves only when a letter follows a gap, so several blanks in a row count as one
      // separator. A fourth word ends the loop and is dropped along with the rest.
      if (++index > 2) break;
    }
    words[index] += text[i];
  }
  if (words[1].size() == 2 && words[2].empty()) {
    words[2] = words[1].substr(1, 1);
    words[1].resize(1);
  }
  surname = cp::upperUtf8(cp::encodeUtf8(words[0]));
  name = cp::upperUtf8(cp::encodeUtf8(words[1]));
  patronymic = cp::upperUtf8(cp::encodeUtf8(words[2]));
}

int TPacientInfo::currentYear() const {
  // A nonzero m_yearNow takes the place of the system clock, and with it fixes the century of
  // every two-digit year.
  if (m_yearNow != 0) return m_yearNow;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Two digits above those of the current year belong to the 1900s, the others to the 2000s. With
// 2024 as the current year, 24 becomes 2024 and 25 becomes 1925.
int TPacientInfo::twoDigitCentury(int yy, int yearNow) { return yy > yearNow % 100 ? 1900 + yy : 2000 + yy; }

std::chrono::year_month_day TPacientInfo::Birthday() const {
  using namespace std::chrono;
  // A day that does not exist, such as 31 February, gives 1 January 2000 instead of an invalid
  // date.
  return calendarDate(BirthYear(), m_birthMonth, m_birthDay).value_or(year{2000} / January / 1);
}

void TPacientInfo::setBirthday(std::chrono::year_month_day d) {
  // The fields below are taken only from an existing date, so a bad one leaves the former birthday
  // in place.
  if (!d.ok()) return;
  m_birthDay = static_cast<int>(static_cast<unsigned>(d.day()));
  m_birthMonth = static_cast<int>(static_cast<unsigned>(d.month()));
  m_fullBirthYear = static_cast<int>(d.year());
  m_header.setWord(PatientHeader::BirthYear, static_cast<std::int16_t>(m_fullBirthYear));
}

int TPacientInfo::BirthYear() const {
  const int stored = m_header.word(PatientHeader::BirthYear);
  // Only a two-digit year takes a century; any other value is a year already.
  if (stored < 0 || stored > 99) return stored;
  int y = twoDigitCentury(stored, currentYear());
  // Nobody is born after the recording was made, so such a year moves back a century. With 2024 as
  // the current year and a recording from 2015, a stored 20 first becomes 2020 and then 1920.
  if (y > InputYear()) y -= 100;
  return y;
}

void TPacientInfo::setBirthYear(int year) {
  // Accepts two-digit and four-digit years and ignores the rest, such as 150, so the old value
  // stays. BirthYear adds a century to the two-digit form alone.
  if ((year >= 0 && year <= 99) || (year >= 1000 && year <= 9999))
    m_header.setWord(PatientHeader::BirthYear, static_cast<std::int16_t>(year));
}

int TPacientInfo::InputYear() const {
  // As for the birth year, only two digits take a century.
  const int stored = m_inputTime.value(InputTimeBlock::Year);
  if (stored < 0 || stored > 99) return stored;
  return twoDigitCentury(stored, currentYear());
}

std::chrono::local_seconds TPacientInfo::InputDate() const {
  using namespace std::chrono;
  const int mo = m_inputTime.value(InputTimeBlock::Month), d = m_inputTime.value(InputTimeBlock::Day);
  const int h = m_inputTime.value(InputTimeBlock::Hour), mi = m_inputTime.value(InputTimeBlock::Minute),
            s = m_inputTime.value(InputTimeBlock::Second);
  const auto ymd = calendarDate(InputYear(), mo, d);
  // One part out of range discards the whole date and time, so a caller cannot get a valid day
  // with a made-up hour. Second 60 counts as out of range.
  if (!ymd || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return local_days{year{2000} / January / 1};
  return local_days{*ymd} + hours{h} + minutes{mi} + seconds{s};
}

void TPacientInfo::setInputDate(std::chrono::local_seconds t) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so that a moment before 1970 still has a time of day from
  // 00:00:00 to 23:59:59. One second before the epoch is 31 December 1969, 23:59:59.
  const auto d = floor<days>(t);
  const year_month_day ymd{d};
  const hh_mm_ss hms{t - d};
  const int y = static_cast<int>(ymd.year());
  // Stores just the last two digits: 2024 becomes 24, and InputYear works out the century again
  // when reading. The second remainder keeps a negative year within 0 to 99: -5 becomes 95.
  m_inputTime.setValue(InputTimeBlock::Year, ((y % 100) + 100) % 100);
  m_inputTime.setValue(InputTimeBlock::Month, static_cast<std::int32_t>(static_cast<unsigned>(ymd.month())));
  m_inputTime.setValue(InputTimeBlock::Day, static_cast<std::int32_t>(static_cast<unsigned>(ymd.day())));
  m_inputTime.setValue(InputTimeBlock::Hour, static_cast<std::int32_t>(hms.hours().count()));
  m_inputTime.setValue(InputTimeBlock::Minute, static_cast<std::int32_t>(hms.minutes().count()));
  m_inputTime.setValue(InputTimeBlock::Second, static_cast<std::int32_t>(hms.seconds().count()));
}

std::string TPacientInfo::FIO() const { return utf8Text(m_header, PatientHeader::FIO, kFIOLength); }
// The full name and the three separate names are stored independently. Setting this one does not
// split it into the others, nor do their setters rebuild it; SplitFIO only returns the parts to
// its caller.
void TPacientInfo::setFIO(std::string_view v) { putText(m_header, PatientHeader::FIO, kFIOLength, v, true); }
std::string TPacientInfo::LastName() const { return cp::cp1251ToUtf8(m_lastName); }
void TPacientInfo::setLastName(std::string_view v) { m_lastName = storedText(v, kNameLength, true); }
std::string TPacientInfo::FirstName() const { return cp::cp1251ToUtf8(m_firstName); }
void TPacientInfo::setFirstName(std::string_view v) { m_firstName = storedText(v, kNameLength, true); }
std::string TPacientInfo::MiddleName() const { return cp::cp1251ToUtf8(m_middleName); }
void TPacientInfo::setMiddleName(std::string_view v) { m_middleName = storedText(v, kNameLength, true); }

TSex TPacientInfo::Sex() const {
  // Whatever is not the female letter counts as male, an empty field included. After clearing, Sex
  // therefore gives sMale although SexS gives an empty text.
  return m_header.text(PatientHeader::Gender, 1) == std::string(1, kFemaleLetter) ? TSex::sFemale : TSex::sMale;
}
void TPacientInfo::setSex(TSex s) {
  m_header.setText(PatientHeader::Gender, 1, std::string(1, s == TSex::sFemale ? kFemaleLetter : kMaleLetter));
}
std::string TPacientInfo::SexS() const { return utf8Text(m_header, PatientHeader::Gender, 1); }

int TPacientInfo::DaysAfterInfarct() const {
  const int v = m_header.word(PatientHeader::DaysAfterInfarct);
  // The setter stores values up to 32767, but a value above 90 is read as 0: 120 stays in the
  // header and comes back as 0.
  return v <= 90 ? v : 0;
}

namespace {
// Setters that ignore negative values (and values no 16-bit word holds).
void storeNonNegative(PatientHeader& h, PatientHeader::Field f, int v, int max = 32767) {
  if (v >= 0 && v <= max) h.setWord(f, static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
}
void storeInRange(PatientHeader& h, PatientHeader::Field f, int v, int lo, int hi) {
  if (v >= lo && v <= hi) h.setWord(f, static_cast<std::int16_t>(v));
}
}  // namespace

void TPacientInfo::setDaysAfterInfarct(int v) { storeNonNegative(m_header, PatientHeader::DaysAfterInfarct, v); }
void TPacientInfo::setADS(int v) { storeNonNegative(m_header, PatientHeader::ADS, v); }
void TPacientInfo::setADD(int v) { storeNonNegative(m_header, PatientHeader::ADD, v); }

std::string TPacientInfo::PolicyNum() const { return utf8Text(m_header, PatientHeader::PolicyNum, kPolicyLength); }
void TPacientInfo::setPolicyNum(std::string_view v) {
  putText(m_header, PatientHeader::PolicyNum, kPolicyLength, v, true);
}
std::string TPacientInfo::WorkPlace() const { return utf8Text(m_header, PatientHeader::WorkPlace, kWorkPlaceLength); }
void TPacientInfo::setWorkPlace(std::string_view v) {
  putText(m_header, PatientHeader::WorkPlace, kWorkPlaceLength, v, false);
}
std::string TPacientInfo::Address() const { return utf8Text(m_header, PatientHeader::Address, kAddressLength); }
void TPacientInfo::setAddress(std::string_view v) {
  putText(m_header, PatientHeader::Address, kAddressLength, v, true);
}
std::string TPacientInfo::Area() const { return utf8Text(m_header, PatientHeader::Area, kAreaLength); }
void TPacientInfo::setArea(std::string_view v) { putText(m_header, PatientHeader::Area, kAreaLength, v, true); }
std::string TPacientInfo::Doctor() const { return utf8Text(m_header, PatientHeader::Doctor, kDoctorLength); }
void TPacientInfo::setDoctor(std::string_view v) { putText(m_header, PatientHeader::Doctor, kDoctorLength, v, true); }
void TPacientInfo::setDiagnosCode1(int v) { storeNonNegative(m_header, PatientHeader::DiagnosCode1, v); }
void TPacientInfo::setDiagnosCode2(int v) { storeNonNegative(m_header, PatientHeader::DiagnosCode2, v); }
std::string TPacientInfo::Comment() const { return utf8Text(m_header, PatientHeader::Comment, kCommentLength); }
void TPacientInfo::setComment(std::string_view v) {
  putText(m_header, PatientHeader::Comment, kCommentLength, v, false);
}
void TPacientInfo::setInterelectrodeDistance(int v) {
  storeNonNegative(m_header, PatientHeader::InterelectrodeDistance, v);
}
void TPacientInfo::setTestECGType(int v) { storeNonNegative(m_header, PatientHeader::TestType, v); }

int TPacientInfo::Constitution() const {
  // Read as unsigned, a negative word turns into a large number and falls under the same test as
  // the other invalid values: -1 becomes 65535 and is returned as 0.
  const auto v = static_cast<std::uint16_t>(m_header.word(PatientHeader::Constitution));
  return v <= 2 ? v : 0;
}
void TPacientInfo::setConstitution(int v) { storeInRange(m_header, PatientHeader::Constitution, v, 0, 2); }
// The full unsigned 16-bit range is allowed here. A code of 40000 is kept as the bit pattern of
// -25536, so it must be read back as unsigned.
void TPacientInfo::setMedicamentCode(int v) { storeNonNegative(m_header, PatientHeader::MedicamentCode, v, 65535); }
// Kept in the Weight word of the header, so writing either meaning replaces the other. Values
// outside 0 to 2 are ignored.
void TPacientInfo::setLongLeadType(int v) { storeInRange(m_header, PatientHeader::Weight, v, 0, 2); }
// Keeps the low 16 bits of the value without a range check, unlike the setters around it.
void TPacientInfo::setLongLeadReg(int v) {
  m_header.setWord(PatientHeader::LongLeadReg, static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
}
// Uses the same TestType word as setTestECGType, so the later call of the two decides what is
// stored.
void TPacientInfo::setAdditLeadsType(int v) { storeInRange(m_header, PatientHeader::TestType, v, 0, 6); }
// Kept in the Height word of the header; a negative value leaves that word unchanged.
void TPacientInfo::setTestNeb(int v) { storeNonNegative(m_header, PatientHeader::Height, v); }

bool TPacientInfo::setSamplesPerLead(int n, std::string* error) {
  // CalcEnvelope relies on both limits: it divides by this count, and it indexes the lead buffers
  // up to it. A refused count leaves the former one in force.
  if (n < 1 || n > kLeadBufferSamples) {
    setError(error, "A recording of " + std::to_string(n) + " samples per lead does not fit the record's " +
                        std::to_string(kLeadBufferSamples) + "-sample leads");
    return false;
  }
  m_samplesPerLead = n;
  return true;
}

void TPacientInfo::SetLeads(const LeadSamples& samples) {
  m_main = samples;
  SetWorkLeads(samples);
}

void TPacientInfo::SetWorkLeads(const LeadSamples& samples) {
  m_work = samples;
  // The image copy must follow the work leads, because CalcEnvelope and the serialized image use
  // the copy. The main leads stay untouched, and the windows and means are not renewed until
  // CalcEnvelope runs.
  m_image.WorkSamplesCopy = m_work;
}

bool TPacientInfo::CalcEnvelope(std::string* error) {
  constexpr int kWindowed = kEnvelopeWindows * kEnvelopeWindowSamples;  // 7,500
  const int n = m_samplesPerLead;
  const int windowed = std::min(n, kWindowed);
  for (int lead = 1; lead <= kRecordLeads; ++lead) {
    auto s = m_image.WorkSamplesCopy.lead(lead);
    // Starting past the window length makes the very first sample open window 1, so no separate
    // case is needed. Windows and leads count from 1.
    int position = kEnvelopeWindowSamples + 1;
    int window = 0;
    std::int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
      if (i < windowed) {
        if (position >= kEnvelopeWindowSamples) {
          ++window;
          position = 1;
          // The first sample of a window sets both limits, which removes the values of an earlier
          // calculation before the comparisons begin.
          m_image.windowMin(lead, window) = s[i];
          m_image.windowMax(lead, window) = s[i];
        } else {
          ++position;
          m_image.windowMin(lead, window) = std::min(m_image.windowMin(lead, window), s[i]);
          m_image.windowMax(lead, window) = std::max(m_image.windowMax(lead, window), s[i]);
        }
      }
      // Samples past the windows still enter the sum, so the mean covers the whole recording. The
      // 32-bit sum has room: 15,200 samples of -32768 come to about -498 million.
      sum += s[i];
    }
    // Integer division cuts toward zero, so a sum of -7 over 2 samples gives -3.
    m_image.LeadMean[lead - 1] = static_cast<std::int16_t>(sum / n);
  }
  // The result is false for a long recording, yet the means and all windows have been filled by
  // then and can be used.
  if (n > kWindowed) {
    setError(error, "Only the first " + std::to_string(kWindowed) + " of " + std::to_string(n) +
                        " samples per lead fit the envelope's " + std::to_string(kEnvelopeWindows) + " windows");
    return false;
  }
  return true;
}

bool TPacientInfo::SetRecordImage(std::span<const std::uint8_t> image, std::string* error) {
  // Replaces the image alone. The main and work leads keep their samples, so a later CalcEnvelope
  // works on the samples of the parsed image, not on m_work.
  return m_image.parse(image, error);
}

void TPacientInfo::GetPackedECG(std::span<std::uint8_t, kPackedBytes> out) const {
  std::copy(m_packed.begin(), m_packed.end(), out.begin());
}

void TPacientInfo::GetDanRecord(std::span<std::uint8_t, PatientHeader::kSize> out) const {
  // Gives out HeaderCopy, not m_header, which the setters here change.
  std::copy(HeaderCopy.bytes().begin(), HeaderCopy.bytes().end(), out.begin());
}

namespace {

struct LongLeadPlan {
  int leads = 0;
  std::int64_t perLead = 0;
  int area = 1;
};

// Part of lead k (1-based) that lies inside both the long-lead area and a
// 15,200-sample lead: [start, start + count) of the area.
struct Segment {
  std::int64_t start = 0;
  std::int64_t count = 0;
  bool whole = true;
};

Segment segmentOf(const LongLeadPlan& p, int k) {
  Segment s;
  // Leads lie at their full length apart, even when the copied part is shorter. At 20,000 samples
  // per lead, lead 2 starts at 20,000 although just 15,200 samples of lead 1 are copied.
  s.start = (k - 1) * p.perLead;
  s.count = p.perLead;
  if (s.count > kLeadBufferSamples) {
    s.count = kLeadBufferSamples;
    s.whole = false;
  }
  // A lead starting at or past the end of the area gets a count of 0; the subtraction in the next
  // branch would make it negative.
  if (s.start >= kLongLeadSamples) {
    s.count = 0;
    s.whole = false;
  } else if (s.start + s.count > kLongLeadSamples) {
    s.count = kLongLeadSamples - s.start;
    s.whole = false;
  }
  return s;
}

std::string longLeadError(const LongLeadPlan& p) {
  return std::to_string(p.leads) + " long leads of " + std::to_string(p.perLead) + " samples do not fit the " +
         std::to_string(kLongLeadSamples) + "-sample long-lead area; only the part that fits was copied";
}

// K = 6 leads in view mode 8, else 9 for long-lead type 2 and 3 otherwise; the
// first area serves view mode 7, the second every other mode.
LongLeadPlan longLeadPlan(int viewMode, int longLeadType, std::int32_t units) {
  LongLeadPlan p;
  p.leads = viewMode == TPacientInfo::kViewModeSixLeads ? 6 : (longLeadType == 2 ? 9 : 3);
  // A unit is 10 samples. The product is formed in 64 bits, since 300,000,000 units already exceed
  // the 32-bit range. A negative count becomes 0 samples, and the callers report it through
  // countValid.
  p.perLead = std::max<std::int64_t>(0, 10LL * units);
  p.area = viewMode == TPacientInfo::kViewModeFirstArea ? 0 : 1;
  return p;
}

// Calls `copy(lead, segment)` for each long lead; false when any did not fit.
template <class Copy>
bool forEachLongLead(const LongLeadPlan& plan, bool countValid, Copy copy) {
  bool whole = countValid;
  for (int k = 1; k <= plan.leads; ++k) {
    const Segment s = segmentOf(plan, k);
    // The copy below runs for every lead, even after one did not fit, so the caller gets as much
    // as there is room for.
    whole = whole && s.whole;
    copy(k, s);
  }
  return whole;
}

}  // namespace

bool TPacientInfo::GetLongLeads(LeadSamples& out, int viewMode, std::string* error) const {
  const LongLeadPlan plan = longLeadPlan(viewMode, LongLeadType(), LongLeadUnits);
  const LongLeadArea& area = m_longLeads[plan.area];
  // Clearing first leaves zeros after each copied part and in the leads beyond the plan.
  out.clear();
  const bool whole = forEachLongLead(plan, LongLeadUnits >= 0, [&](int k, const Segment& s) {
    // Reads the Recorded samples, while SetLongLeads writes the Processed ones, so this method
    // does not return what that one stored.
    std::copy_n(area.Recorded.begin() + s.start, s.count, out.lead(k).begin());
  });
  if (!whole) setError(error, longLeadError(plan));
  return whole;
}

bool TPacientInfo::SetLongLeads(const LeadSamples& in, int viewMode, std::string* error) {
  const LongLeadPlan plan = longLeadPlan(viewMode, LongLeadType(), LongLeadUnits);
  LongLeadArea& area = m_longLeads[plan.area];
  std::fill(area.Processed.begin(), area.Processed.end(), std::int16_t{0});
  // Set before the copying and regardless of its outcome, so a shortened copy counts as valid too;
  // the return value alone tells that samples were left out.
  area.ProcessedValid = true;
  const bool whole = forEachLongLead(plan, LongLeadUnits >= 0, [&](int k, const Segment& s) {
    std::copy_n(in.lead(k).begin(), s.count, area.Processed.begin() + s.start);
  });
  if (!whole) setError(error, longLeadError(plan));
  return whole;
}

void TPacientInfo::SetPrintLeads(const LeadSamples& in) {
  // Leads start kPrintExcerptSamples apart, but kPrintedSamples are copied for each. The source
  // must already hold that many samples per lead.
  for (int lead = 1; lead <= kRecordLeads; ++lead)
    std::copy_n(in.lead(lead).begin(), kPrintedSamples,
                m_printExcerpt.begin() + static_cast<std::ptrdiff_t>(lead - 1) * kPrintExcerptSamples);
}

void TPacientInfo::GetPrintLeads(LeadSamples& out) const {
  // Clearing makes the samples after the printed part zero instead of leaving those of an earlier
  // recording.
  out.clear();
  for (int lead = 1; lead <= kRecordLeads; ++lead)
    std::copy_n(PrintExcerptLead(lead).begin(), kPrintedSamples, out.lead(lead).begin());
}

bool TPacientInfo::SetDanPath(const std::filesystem::path& folder, std::string* error) {
  // The same folder again keeps the current patient number and record count, and the file is not
  // measured anew.
  if (folder == m_danPath) return true;
  // The new folder and the reset values take effect before the file is looked at, so they also
  // hold when the call fails. A number from the old folder would point at an unrelated record.
  m_danPath = folder;
  PacientNum = 0;
  m_danRecordCount = 0;
  auto file = paths::findNoCase(folder, "dan.dta");
  // A folder without the file is not an error; it simply has 0 records.
  if (!file) return true;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*file, ec);
  if (ec) {
    setError(error, "Cannot read " + file->string() + ": " + ec.message());
    return false;
  }
  // The division drops an incomplete record at the end. A file of ten and a half records gives a
  // count of 10, and the message below names record 11; the result is false, but the count of
  // whole records stays usable.
  m_danRecordCount = static_cast<std::uint32_t>(size / PatientHeader::kSize);
  if (size % PatientHeader::kSize != 0) {
    setError(error, file->string() + " ends inside record " + std::to_string(m_danRecordCount + 1) + "; only the " +
                        std::to_string(m_danRecordCount) + " whole records count");
    return false;
  }
  return true;
}

}  // namespace talvesk
