/*
 * Converts ECG studies into zip packages and reads such packages back. On the way out a plan
 * function chooses lead names, record leads and length, WriteDataBin turns them into signal bytes,
 * the XML functions describe patient and study, and the entry functions place the results in
 * folders named by TimeId for BuildPackage and SavePackage. On the way in ExtractPackage unpacks
 * to a folder and LoadDataBin restores leads and layout from the signal file. The plans and
 * ReadDataBin depend on each other: files of one, two and four leads are placed by name, those of
 * six, eight and twelve by position. Content that cannot be packed or read raises PackageError.
 */
#include "exchange/MeasurementPackage.h"

#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "core/ZipStream.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace talvesk::package {
namespace fs = std::filesystem;

namespace {

// The second modulo brings negative values into 0 to 99 as well: 2024 gives "24", -1 gives "99".
std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
  return buf;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must lie in 1 to 12, because it indexes the table unchecked.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Low byte first, whatever the machine's own byte order: 0x0102 is stored as 02 01.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The shifts work on the unsigned copy, so negative values keep their two's complement bytes: -2
// becomes FE FF FF FF.
void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
}

// Does no bounds check; the caller must make sure that four bytes follow `at`.
std::int32_t getI32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// num / 2 to the nearest integer, halves to even.
std::int64_t halfToEven(std::int64_t num) {
  if (num % 2 == 0) return num / 2;
  // Division in C++ truncates toward zero, so negatives need their own floor. The even one of the
  // two neighbours is then taken: 3 gives 1 and then 2, 5 stays at 2, -1 gives -1 and then 0, -3
  // stays at -2.
  const std::int64_t floorHalf = num >= 0 ? num / 2 : -((-num + 1) / 2);
  return floorHalf % 2 == 0 ? floorHalf : floorHalf + 1;
}

// Keeps the low 16 bits, so a result outside the sample range wraps instead of being clipped:
// 40000 becomes -25536.
std::int16_t wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// The position is part of the file logic: a lead's code is its index plus one, so II is 2, AVF is
// 6 and V5 is 11. Reordering the table would change which record lead a name in a signal file
// refers to.
constexpr const char* kLeadTable[16] = {"I",  "II", "III", "AVR", "AVL", "AVF", "V1", "V2",
                                        "V3", "V4", "V5",  "V6",  "CS2", "SM5", "IS", "D"};

}  // namespace

// ---- time stamp ------------------------------------------------------------
std::string TimeId(const StudyMoment& m) {
  // Day, month, year, hour, minute, second without separators: 5 March 2024, 14:07:09 gives
  // "050324140709". The century is dropped, and ParseTimeId relies on this field order.
  return twoDigits(m.day) + twoDigits(m.month) + twoDigits(m.year) + twoDigits(m.hour) + twoDigits(m.minute) +
         twoDigits(m.second);
}

std::optional<StudyMoment> ParseTimeId(std::string_view name) {
  // Characters after the twelfth are ignored, so a longer name that begins with a time stamp is
  // accepted.
  if (name.size() < 12) return std::nullopt;
  int d[6];
  for (int i = 0; i < 6; ++i) {
    const char a = name[2 * i], b = name[2 * i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    d[i] = (a - '0') * 10 + (b - '0');
  }
  // The two year digits are read as 2000 to 2099; "99" becomes 2099.
  StudyMoment m{2000 + d[2], d[1], d[0], d[3], d[4], d[5]};
  // The month is tested before daysInMonth is called, which would otherwise index outside its
  // table. Hours, minutes and seconds need no lower bound, since two digits cannot be negative.
  // "290224…" passes as a leap day, "290223…" is refused.
  if (m.month < 1 || m.month > 12 || m.day < 1 || m.day > daysInMonth(m.year, m.month) || m.hour > 23 ||
      m.minute > 59 || m.second > 59)
    return std::nullopt;
  return m;
}

std::string DateText(const StudyMoment& m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", m.day, m.month, m.year);
  return buf;
}

std::string DateTimeText(const StudyMoment& m) {
  // Midnight exactly is written as the bare date. Other times follow with an unpadded hour, as in
  // "05.03.2024 9:05:00".
  if (m.hour == 0 && m.minute == 0 && m.second == 0) return DateText(m);
  char buf[16];
  std::snprintf(buf, sizeof buf, " %d:%02d:%02d", m.hour, m.minute, m.second);
  return DateText(m) + buf;
}

// ---- leads -----------------------------------------------------------------
std::string_view LeadTableName(int code) { return code >= 1 && code <= 16 ? kLeadTable[code - 1] : ""; }

std::optional<int> LeadNumberOfName(std::string_view name) {
  // Cut to the length a signal file can store, then compared exactly and with case: "AVR" can
  // match, "aVR" does not. Table names beyond the record's leads are not found, because
  // ReadDataBin uses the result as a place in the sample buffer.
  name = name.substr(0, kMaxLeadNameBytes);
  for (int i = 1; i <= kRecordLeads; ++i)
    if (name == kLeadTable[i - 1]) return i;
  return std::nullopt;
}

// ---- data.bin ----------------------------------------------------------------
std::vector<std::uint8_t> WriteDataBin(const std::vector<std::string>& names, int points,
                                       const std::function<std::int16_t(int, int)>& sample) {
  // The lead count is stored in two bytes, hence the upper bound.
  if (names.empty() || names.size() > 0xFFFF) throw PackageError("A signal file needs between 1 and 65535 leads");
  if (points < 0) throw PackageError("A signal file cannot have a negative length");
  std::vector<std::uint8_t> out;
  // Twenty bytes are the largest lead header: one length byte, ten of name and nine of fixed
  // fields.
  out.reserve(2 + names.size() * 20 + static_cast<std::size_t>(points) * names.size() * 2);
  putU16(out, static_cast<std::uint16_t>(names.size()));
  for (const std::string& name : names) {
    if (name.size() > kMaxLeadNameBytes)
      throw PackageError("The lead name \"" + name + "\" is longer than a signal file's 10 characters");
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // These nine bytes after the name are what ReadDataBin steps over. It looks at the first field
    // alone, and a 100 there makes a twelve-lead file come back with layout 12 rather than 6.
    putI32(out, 100);
    putI32(out, 0);
    out.push_back(1);
  }
  const int n = static_cast<int>(names.size());
  // Samples are interleaved by time: the values of all leads at moment 0, then all at moment 1.
  // With 12 leads, one moment takes 24 bytes.
  for (int t = 0; t < points; ++t)
    for (int i = 0; i < n; ++i) putU16(out, static_cast<std::uint16_t>(sample(i, t)));
  return out;
}

// names[i] is the label in the file and leads[i] the record lead whose samples go under it; the
// two may differ. Leads and length are checked here, before the writer's callback reads the sample
// buffer.
std::vector<std::uint8_t> WriteDataBin(const std::vector<std::string>& names, const std::vector<int>& leads,
                                       const LeadSamples& samples, int points) {
  if (leads.size() != names.size()) throw PackageError("Each lead of a signal file needs its record lead");
  if (points > kLeadBufferSamples)
    throw PackageError("The record holds " + std::to_string(kLeadBufferSamples) + " samples per lead, not " +
                       std::to_string(points));
  for (int lead : leads)
    if (lead < 1 || lead > kRecordLeads) throw PackageError("No record lead " + std::to_string(lead));
  return WriteDataBin(names, points, [&](int i, int t) { return samples.at(leads[i], t); });
}

// Numbers are no names of the lead table, so they suit files that ReadDataBin places by position.
std::vector<std::string> NumberedLeadNames(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(std::to_string(i));
  return names;
}

// Walks the lead headers first, because their names have variable length and the samples begin
// where they end. The lead count then decides the layout and where each column of samples goes.
DataBinContent ReadDataBin(std::span<const std::uint8_t> bytes) {
  DataBinContent c;
  // Entry 15 is the kind. The value 1 remains for eight, twelve and unsupported lead counts; the
  // other cases replace it.
  c.layout[15] = 1;
  if (bytes.size() < 2) throw PackageError("The signal file is shorter than its lead count");
  const int n = bytes[0] | (bytes[1] << 8);
  c.leadCount = n;
  std::size_t at = 2;
  std::vector<int> numbers;
  std::int32_t lastFirstField = 0;
  for (int i = 0; i < n; ++i) {
    if (at >= bytes.size()) throw PackageError("The signal file ends inside its lead headers");
    const std::size_t len = bytes[at];
    // One length byte, the name and nine field bytes must all be present before getI32 reads
    // without a check of its own.
    if (at + 1 + len + 9 > bytes.size()) throw PackageError("The signal file ends inside its lead headers");
    std::string name(reinterpret_cast<const char*>(bytes.data() + at + 1), len);
    lastFirstField = getI32(bytes, at + 1 + len);
    at += 10 + len;
    const auto number = LeadNumberOfName(name);
    // A name that is not a record lead takes lead 1 as its place, and its text is kept in
    // unplacedNames so the caller can tell.
    numbers.push_back(number.value_or(1));
    if (!number) c.unplacedNames.push_back(name);
    c.headerNames.push_back(std::move(name));
  }
  // Whole moments only: with 12 leads, 1000 remaining bytes give 41 samples per lead and the last
  // 16 bytes are ignored. The test for n keeps an empty file from dividing by zero.
  const std::size_t total = n > 0 ? (bytes.size() - at) / (2 * static_cast<std::size_t>(n)) : 0;
  const int points = static_cast<int>(std::min<std::size_t>(total, kLeadBufferSamples));
  auto sampleAt = [&](int t, int lead) {
    // The inverse of the writer's interleaving. It stays inside the buffer because `points` never
    // exceeds the whole moments counted above.
    const std::size_t p = at + (static_cast<std::size_t>(t) * n + lead) * 2;
    return static_cast<std::int16_t>(bytes[p] | (bytes[p + 1] << 8));
  };
  // Column i of the file goes to record lead targets[i], so `targets` must not be longer than the
  // file's lead count.
  auto readInto = [&](const std::vector<int>& targets) {
    for (int t = 0; t < points; ++t)
      for (std::size_t i = 0; i < targets.size(); ++i) c.samples.at(targets[i], t) = sampleAt(t, static_cast<int>(i));
    c.points = points;
    // Computed from the full count, not the capped one, so a file longer than the buffer still
    // reports its real length. A part of a second is dropped.
    c.seconds = static_cast<int>(total / kSamplesPerSecond);
  };
  // Names "1" … "12" and other names of no standard lead matter only where a
  // file's leads are placed by name (one, two and four leads).
  if (n != 1 && n != 2 && n != 4) c.unplacedNames.clear();
  switch (n) {
    case 1:
      c.layout[0] = 1;
      c.layout[1] = static_cast<std::int16_t>(numbers[0]);
      c.layout[15] = 4;
      readInto(numbers);
      break;
    case 2:
      c.layout[0] = 3;
      c.layout[1] = static_cast<std::int16_t>(numbers[0]);
      c.layout[2] = static_cast<std::int16_t>(numbers[1]);
      // The third row shows lead 6, which is computed below and not taken from the file's two
      // columns.
      c.layout[3] = 6;
      c.layout[15] = 6;
      readInto(numbers);
      for (int t = 0; t < points; ++t) c.samples.at(6, t) = wrap16(c.samples.at(11, t) - c.samples.at(1, t));
      break;
    case 4:
      c.layout[0] = 4;
      for (int i = 0; i < 4; ++i) c.layout[1 + i] = static_cast<std::int16_t>(numbers[i]);
      c.layout[15] = 7;
      readInto(numbers);
      break;
    case 6:
      c.layout[0] = 6;
      for (int i = 1; i <= 6; ++i) c.layout[i] = static_cast<std::int16_t>(i);
      c.layout[15] = 8;
      readInto({1, 2, 3, 4, 5, 6});
      break;
    case 8: {
      c.layout[0] = 12;
      for (int i = 1; i <= 12; ++i) c.layout[i] = static_cast<std::int16_t>(i);
      // Columns 3 to 8 skip over the computed leads: the third column goes to record lead 7.
      readInto({1, 2, 7, 8, 9, 10, 11, 12});
      for (int t = 0; t < points; ++t) {
        // With I = 100 and II = 251: III is 151, AVR is -175.5 and rounds to -176, AVL is -25.5
        // and rounds to -26, AVF is 201. The halves go to the even neighbour, and wrap16 brings
        // the result back to a sample's 16 bits.
        const std::int64_t one = c.samples.at(1, t), two = c.samples.at(2, t);
        c.samples.at(3, t) = wrap16(two - one);
        c.samples.at(4, t) = wrap16(halfToEven(-(one + two)));
        c.samples.at(5, t) = wrap16(halfToEven(2 * one - two));
        c.samples.at(6, t) = wrap16(halfToEven(2 * two - one));
      }
      break;
    }
    case 12:
      // A 6 in the first field of the last lead header selects layout 6, yet all twelve leads are
      // still read and listed.
      c.layout[0] = static_cast<std::int16_t>(lastFirstField == 6 ? 6 : 12);
      for (int i = 1; i <= 12; ++i) c.layout[i] = static_cast<std::int16_t>(i);
      readInto({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
      break;
    default:
      break;  // rows 0, kind 1, 10 s, no samples
  }
  return c;
}

DataBinContent LoadDataBin(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PackageError("Cannot open the signal file " + file.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw PackageError("Cannot read the signal file " + file.string());
  return ReadDataBin(bytes);
}

// Entries 13 and 14 are left as the caller has them; the signal file says nothing about them.
void CopyLayoutInto(const DataBinContent& content, std::span<std::int16_t, 16> layout) {
  for (int i = 0; i <= 12; ++i) layout[i] = content.layout[i];
  layout[15] = content.layout[15];
}

// Plans the signal file of a record that is described by its stored lead count. The plan's names
// and leads run in parallel and go to WriteDataBin together.
DataBinPlan CurrentStudyDataBinPlan(int storedLeadCount, int layoutCode, int firstLeadCode, bool sixShownAsSix,
                                    int seconds) {
  const int t = storedLeadCount;
  if (t != 1 && t != 6 && t != 12)
    throw PackageError("A record of " + std::to_string(t) + " stored leads cannot be sent as a signal file");
  // One stored lead and layout 1 must occur together; either without the other is refused.
  if ((t == 1) != (layoutCode == 1))
    throw PackageError("The record's layout " + std::to_string(layoutCode) + " does not fit its " + std::to_string(t) +
                       " stored leads");
  DataBinPlan plan;
  plan.points = seconds * kSamplesPerSecond;
  if (t == 1) {
    // Checked before the code is used both as a name and as a place in the record.
    if (firstLeadCode < 1 || firstLeadCode > kRecordLeads)
      throw PackageError("The one-lead record names no lead (" + std::to_string(firstLeadCode) + ")");
    plan.names = {std::string(LeadTableName(firstLeadCode))};
    plan.leads = {firstLeadCode};
    return plan;
  }
  // Six stored leads are sent as twelve unless they are shown as six, so the record must then hold
  // leads 1 to 12.
  const int n = t == 6 && sixShownAsSix ? 6 : 12;
  plan.names = NumberedLeadNames(n);
  for (int i = 1; i <= n; ++i) plan.leads.push_back(i);
  return plan;
}

// `n` counts the header's leads and `m` the sample columns. Later assignments override earlier
// ones, so their order matters: layout 1 with kind 4 gives 1 and 1 and is planned, while layout 12
// with kind 4 gives 12 and 1 and is refused.
DataBinPlan EarlierStudyDataBinPlan(int layoutCode, int kind, const std::array<int, 12>& leadCodes, int seconds) {
  const int c = layoutCode;
  // Layout 6 counts as six leads when the seventh lead code is empty; otherwise it is sent as
  // twelve.
  const bool six = c == 6 && leadCodes[6] == 0;
  int n = 12, m = 12;
  if (c == 1) n = 1;
  if (six) n = 6;
  if (kind == 6) n = 2;
  if (kind == 4) m = 1;
  if (kind == 6) m = 2;
  if (six) m = 6;
  // The lead counts of the header and of the samples come from two rules;
  // where they part, or no sample rule holds, the file would be corrupt.
  const bool samplesKnown = kind == 6 || c == 12 || c == 6 || c == 1;
  if (n != m || !samplesKnown)
    throw PackageError("A study of layout " + std::to_string(c) + " and kind " + std::to_string(kind) +
                       " cannot be sent as a signal file");
  DataBinPlan plan;
  // Kind 3 has a fixed length of 5 seconds, whatever `seconds` says.
  plan.points = (kind == 3 ? 5 : seconds) * kSamplesPerSecond;
  for (int i = 1; i <= n; ++i) {
    // ReadDataBin places one-lead and two-lead files by name, so these need real lead names;
    // larger ones here get their position as a name.
    if (n <= 2) {
      const std::string_view name = LeadTableName(leadCodes[i - 1]);
      if (name.empty()) throw PackageError("The study names no lead " + std::to_string(i));
      plan.names.emplace_back(name);
    } else {
      plan.names.push_back(std::to_string(i));
    }
    int lead = i;
    // For kind 6 the samples come from record leads 1 and 2 in order, under the names the codes
    // give. A one-lead layout reads the coded lead itself.
    if (kind != 6 && c == 1) lead = leadCodes[0];
    if (lead < 1 || lead > kRecordLeads) throw PackageError("No record lead " + std::to_string(lead));
    plan.leads.push_back(lead);
  }
  return plan;
}

// Works like EarlierStudyDataBinPlan, with three differences: kind 7 gives four leads, six leads
// depend on sixShownAsSix instead of the seventh code, and other layouts are accepted as twelve
// leads. Layout 3 with kind 1 is planned here and refused there.
DataBinPlan ConsultationDataBinPlan(int kind, int layoutCode, const std::array<int, 12>& leadCodes, bool sixShownAsSix,
                                    int seconds) {
  const int c = layoutCode;
  const bool six = c == 6 && sixShownAsSix;
  int n = 12, m = 12;
  if (c == 1) n = 1;
  if (six) n = 6;
  if (kind == 6) n = 2;
  if (kind == 7) n = 4;
  if (kind == 4) m = 1;
  if (kind == 6) m = 2;
  if (kind == 7) m = 4;
  if (six) m = 6;
  if (n != m)
    throw PackageError("A study of layout " + std::to_string(c) + " and kind " + std::to_string(kind) +
                       " cannot be sent as a signal file");
  DataBinPlan plan;
  plan.points = (kind == 3 ? 5 : seconds) * kSamplesPerSecond;
  const bool byLayout = kind == 6 || kind == 7;
  for (int i = 1; i <= n; ++i) {
    int lead = i;
    // Kinds 6 and 7 take both the samples and the name from the lead code, so label and data stay
    // together.
    if (byLayout) lead = leadCodes[i - 1];
    else if (c == 1) lead = leadCodes[0];
    if (lead < 1 || lead > kRecordLeads) throw PackageError("No record lead " + std::to_string(lead));
    plan.leads.push_back(lead);
    // The counts 1, 2 and 4 are those ReadDataBin places by name; a number there would match no
    // lead.
    plan.names.push_back(n == 1 || n == 2 || n == 4 ? std::string(LeadTableName(lead)) : std::to_string(i));
  }
  return plan;
}

// ---- XML ---------------------------------------------------------------------
PackageXml::PackageXml(const char* rootName) { m_root = m_doc.append_child(rootName); }

pugi::xml_node PackageXml::Text(pugi::xml_node parent, const char* name, std::string_view utf8) {
  pugi::xml_node e = parent.append_child(name);
  // The copy supplies the terminating zero that pugixml needs and a string_view may lack.
  e.append_child(pugi::node_pcdata).set_value(std::string(utf8).c_str());
  return e;
}

pugi::xml_node PackageXml::Number(pugi::xml_node parent, const char* name, long long value) {
  return Text(parent, name, std::to_string(value));
}

pugi::xml_node PackageXml::Binary(pugi::xml_node parent, const char* name, std::span<const std::uint8_t> bytes) {
  pugi::xml_node e = parent.append_child(name);
  // The prefix is declared on the element itself, so each binary element can be read without a
  // declaration at the root.
  e.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  e.append_attribute("dt:dt") = "bin.base64";
  e.append_child(pugi::node_pcdata).set_value(Base64(bytes).c_str());
  return e;
}

std::string PackageXml::Bytes() const { return indentedXml1251Bytes(m_doc); }

// Three bytes become four characters, and a shorter rest is filled with "=". The single byte 0x4D
// gives "TQ==": its upper six bits are 19 (T), its lower two moved up are 16 (Q). Empty input
// gives empty text.
std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(two ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Collects six bits per character and emits a byte once eight are there. "TQ==" yields 12 bits:
// the byte 0x4D and four left over, which are dropped. White space is skipped, missing padding is
// accepted, and a foreign character or more than two "=" gives nothing.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=') { ++pad; continue; }
    else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    else return std::nullopt;
    if (pad) return std::nullopt;  // data after the padding
    // Older bits run off the top of the unsigned accumulator without effect, since at most ten are
    // still needed.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  if (pad > 2) return std::nullopt;
  return out;
}

// The codes follow no formula, so the table is the rule. 13, 14 and 15 have no probe type, like
// every code not listed; the caller must handle the empty result.
std::optional<int> ProbeTypeOfEcgType(int ecgType) {
  switch (ecgType) {
    case 1: return 22;
    case 2: return 6;
    case 3: return 13;
    case 4: return 7;
    case 5: return 8;
    case 6: return 9;
    case 7: return 10;
    case 8: return 14;
    case 9: return 15;
    case 10: return 11;
    case 11: return 16;
    case 12: return 17;
    case 16: return 20;
    case 17: return 21;
    default: return std::nullopt;
  }
}

// Elements are numbered from 1 in list order. An optional value that is not set gets no element,
// which keeps "absent" distinct from 0.
std::string ProbesXml(const std::vector<ProbeEntry>& probes) {
  PackageXml doc("Probes");
  int k = 0;
  for (const ProbeEntry& p : probes) {
    const std::string name = "Probe" + std::to_string(++k);
    pugi::xml_node e = doc.root().append_child(name.c_str());
    PackageXml::Number(e, "Type", p.type);
    if (p.neb) PackageXml::Number(e, "Neb", *p.neb);
    if (p.strok) PackageXml::Number(e, "Strok", *p.strok);
    if (p.visLead) PackageXml::Number(e, "VisLead", *p.visLead);
    if (p.frequency) PackageXml::Number(e, "Frequency", *p.frequency);
    PackageXml::Binary(e, "Ot1", p.leadCodes);
    if (p.lengthSec) PackageXml::Number(e, "LenghtECGSec", *p.lengthSec);
    PackageXml::Binary(e, "Data", p.data);
  }
  return doc.Bytes();
}

std::string PatientDocumentXml(const PatientDocument& p) {
  PackageXml doc("ROOT");
  pugi::xml_node r = doc.root();
  // The policy number is split by characters, not bytes.
  const std::string seria = cp::utf8Left(p.policy, 4);
  PackageXml::Number(r, "ID", p.id);
  PackageXml::Text(r, "Name", p.name);
  PackageXml::Text(r, "BirthDate", p.birthDate);
  PackageXml::Text(r, "Address", p.address);
  // Anything but "Ж", an empty value included, is sent as "М".
  PackageXml::Text(r, "Gender", p.gender == "Ж" ? "Ж" : "М");
  PackageXml::Text(r, "Insurance_Company", "");
  PackageXml::Text(r, "MIP_Seria", seria);
  // Cutting by the byte length of the first part ends on a character boundary. "1234567890" gives
  // "1234" and "567890"; a policy of four characters or fewer leaves this part empty.
  PackageXml::Text(r, "MIP_Num", std::string_view(p.policy).substr(seria.size()));
  PackageXml::Text(r, "MIP_ID_Num", p.policy);
  PackageXml::Number(r, "Only_Birth_Year", p.onlyBirthYear ? 1 : 0);
  PackageXml::Text(r, "Work_Place", p.workPlace);
  PackageXml::Text(r, "Istitution", p.institution);  // the centre reads this spelling
  PackageXml::Text(r, "Insurance_Contract", "");
  PackageXml::Text(r, "Kons", p.constitution);
  PackageXml::Text(r, "Card", p.card);
  return doc.Bytes();
}

std::string StudyDocumentXml(const StudyDocument& s) {
  PackageXml doc("ROOT");
  pugi::xml_node r = doc.root();
  PackageXml::Text(r, "Area", s.area);
  PackageXml::Text(r, "Doctor", s.doctor);
  PackageXml::Text(r, "Otdel", s.department);
  PackageXml::Text(r, "Institution", s.institution);
  PackageXml::Number(r, "LocalID", s.localId);
  PackageXml::Text(r, "Kons", s.constitution);
  PackageXml::Number(r, "ADS", s.ads);
  PackageXml::Number(r, "ADD", s.add);
  // Ten bytes of which the first two hold the low 16 bits of the value, low byte first: 0x0102
  // gives 02 01 and eight zeros.
  std::vector<std::uint8_t> medik(10, 0);
  medik[0] = static_cast<std::uint8_t>(s.medicament & 0xFF);
  medik[1] = static_cast<std::uint8_t>((s.medicament >> 8) & 0xFF);
  PackageXml::Binary(r, "Medik", medik);
  PackageXml::Number(r, "Diagnose1", s.diagnose1);
  PackageXml::Number(r, "Diagnose2", s.diagnose2);
  // Diagnosis codes up to 23 go as the number alone; a higher one also carries its text.
  if (s.diagnose1 > 23) PackageXml::Text(r, "DiagnoseText1", s.diagnoseText1);
  if (s.diagnose2 > 23) PackageXml::Text(r, "DiagnoseText2", s.diagnoseText2);
  PackageXml::Number(r, "Strok", s.layoutCode);
  PackageXml::Text(r, "ECGType", s.storedLeadCount == 6 ? "15" : "0");
  PackageXml::Number(r, "LenghtECGSec", s.seconds);
  PackageXml::Text(r, "ElectrodesControl", "1");
  return doc.Bytes();
}

std::string EarlierStudyDocumentXml(const EarlierStudyDocument& d) {
  PackageXml doc("ROOT");
  pugi::xml_node r = doc.root();
  PackageXml::Number(r, "Strok", d.layoutCode);
  PackageXml::Number(r, "Breath", d.breath);
  PackageXml::Text(r, "TimeID", TimeId(d.input));
  PackageXml::Number(r, "ECGType", d.ecgType);
  // The lead is named for type 14 alone; other types have no such element.
  if (d.ecgType == 14) PackageXml::Number(r, "VisLead", d.firstLeadCode);
  PackageXml::Number(r, "LenghtECGSec", d.seconds);
  PackageXml::Text(r, "DateOfCreated", DateTimeText(d.input));
  pugi::xml_node object = r.append_child("Object");
  PackageXml::Number(object, "ID", d.serverPatientId);
  pugi::xml_node data = object.append_child("DATA");
  // Upper-cased before the cut, so the limit of 90 characters applies to the text that is sent.
  PackageXml::Text(data, "Name", cp::utf8Left(cp::upperUtf8(d.name), 90));
  PackageXml::Text(data, "BirthDate", d.birthDate);
  PackageXml::Text(data, "Card", "");
  PackageXml::Number(data, "LocalID", d.localId);
  // Gender is a number here, and anything but 1 becomes "Ж"; PatientDocumentXml falls back to "М".
  PackageXml::Text(data, "Gender", d.gender == 1 ? "М" : "Ж");
  return doc.Bytes();
}

std::string ConsultationDocumentXml(const ConsultationDocument& d) {
  PackageXml doc("ROOT");
  pugi::xml_node r = doc.root();
  PackageXml::Number(r, "Strok", d.layoutCode);
  PackageXml::Number(r, "Breath", d.breath);
  PackageXml::Number(r, "LenghtECGSec", d.seconds);
  PackageXml::Text(r, "TimeID", TimeId(d.input));
  PackageXml::Text(r, "OperatorPhoneNumber", d.operatorPhone);
  PackageXml::Text(r, "DateOfCreated", DateTimeText(d.input));
  PackageXml::Text(r, "Parus", d.hospitalStart ? "1" : "0");
  // The element is present in either case, but a file name is dropped unless the study came from a
  // hospital start.
  PackageXml::Text(r, "ParusXMLFileName", d.hospitalStart ? d.hospitalFileName : std::string());
  pugi::xml_node object = r.append_child("Object");
  PackageXml::Number(object, "ID", d.serverPatientId);
  pugi::xml_node data = object.append_child("DATA");
  PackageXml::Text(data, "Name", d.name);
  PackageXml::Text(data, "BirthDate", d.birthDate);
  PackageXml::Text(data, "Gender", d.gender);
  PackageXml::Text(data, "MIP_ID_Num", d.policy);
  PackageXml::Text(data, "Work_Place", d.workPlace);
  PackageXml::Text(data, "Constitution", cp::upperUtf8(d.constitutionName));
  PackageXml::Number(data, "Diagnose1", d.diagnose1);
  PackageXml::Number(data, "Diagnose2", d.diagnose2);
  PackageXml::Text(data, "Area", d.area);
  PackageXml::Text(data, "Doctor", d.doctor);
  PackageXml::Text(data, "Otdel", d.department);
  PackageXml::Text(data, "Institution", d.institution);
  PackageXml::Text(data, "Card", d.card);
  PackageXml::Text(data, "CitoComment", d.citoComment);
  // An empty questionnaire leaves the element out instead of sending an empty one.
  if (!d.questionnaire.empty()) PackageXml::Binary(data, "Anketa", d.questionnaire);
  if (d.diagnose1 > 23) PackageXml::Text(data, "DiagnoseText1", d.diagnoseText1);
  if (d.diagnose2 > 23) PackageXml::Text(data, "DiagnoseText2", d.diagnoseText2);
  return doc.Bytes();
}

// ---- archives ----------------------------------------------------------------
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The archive grows in `out`, and Save has to follow the last entry before the bytes are returned.
// Entries keep their order.
std::vector<std::uint8_t> BuildPackage(const std::vector<PackageEntry>& entries) {
  std::vector<std::uint8_t> out;
  TZipStream zip(out);
  for (const PackageEntry& e : entries)
    if (!zip.AddFromBytes(e.name, e.bytes)) throw PackageError(zip.ErrorString());
  if (!zip.Save()) throw PackageError(zip.ErrorString());
  return out;
}

// Entry names use backslashes as separators. Patient 57 with a study of 5 March 2024, 14:07:09
// gives "57\data.xml" first and then "57\Measurements\050324140709\data.xml" and its neighbours.
std::vector<PackageEntry> UploadPackageEntries(long long patientId, const std::string& patientXml,
                                               const std::vector<UploadStudy>& studies) {
  const std::string patient = std::to_string(patientId);
  std::vector<PackageEntry> entries;
  entries.push_back({patient + "\\data.xml", Bytes(patientXml)});
  for (const UploadStudy& s : studies) {
    const std::string folder = patient + "\\Measurements\\" + TimeId(s.input) + "\\";
    entries.push_back({folder + "data.xml", Bytes(s.studyXml)});
    entries.push_back({folder + "data.bin", s.dataBin});
    if (s.probesXml) entries.push_back({folder + "Probes.xml", Bytes(*s.probesXml)});
  }
  return entries;
}

std::vector<PackageEntry> EarlierPackageEntries(const std::vector<EarlierStudy>& studies) {
  std::vector<PackageEntry> entries;
  for (const EarlierStudy& s : studies) {
    const std::string folder = TimeId(s.input) + "\\";
    entries.push_back({folder + "data.xml", Bytes(s.measurementXml)});
    entries.push_back({folder + "data.bin", s.dataBin});
    if (s.probesXml) entries.push_back({folder + "Probes.xml", Bytes(*s.probesXml)});
  }
  return entries;
}

std::vector<PackageEntry> ConsultationPackageEntries(const StudyMoment& input, const std::string& measurementXml,
                                                     const std::vector<std::uint8_t>& dataBin,
                                                     const std::optional<std::string>& probesXml,
                                                     const std::optional<HospitalFile>& hospitalFile) {
  const std::string folder = TimeId(input) + "\\";
  std::vector<PackageEntry> entries;
  entries.push_back({folder + "data.xml", Bytes(measurementXml)});
  entries.push_back({folder + "data.bin", dataBin});
  if (probesXml) entries.push_back({folder + "Probes.xml", Bytes(*probesXml)});
  if (hospitalFile) {
    // Reduces a path to its last part, so "in/ref.xml" is stored as "ref.xml" beside the study's
    // files. A path ending in a slash has no last part and is refused.
    const std::string name = fs::path(hospitalFile->name).filename().string();
    if (name.empty() || name == "." || name == "..") throw PackageError("The hospital file has no name");
    entries.push_back({folder + name, hospitalFile->bytes});
  }
  return entries;
}

// Returns the first free name and does not create the folder. Study 7 with the name "A.B" gives
// "7_A_B_0", or "7_A_B_1" when that exists.
fs::path KeptCopyFolder(const fs::path& sendFolder, long long studyId, const std::string& name) {
  std::string safe;
  for (unsigned char ch : cp::utf8Left(name, 60)) {
    // Works on bytes: the parts of a multi-byte UTF-8 character are all 0x80 or higher, so
    // Cyrillic letters pass unchanged.
    if (ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\' || ch == '.' || ch == ':') safe += '_';
    else safe += static_cast<char>(ch);
  }
  const std::string stem = std::to_string(studyId) + "_" + safe + "_";
  for (int n = 0;; ++n) {
    fs::path candidate = sendFolder / (stem + std::to_string(n));
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

void SavePackage(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // An error here is not tested, because a missing folder makes the opening of the part file fail
  // below.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  fs::path part = file;
  // Written beside the target and renamed afterwards, so an unfinished package does not appear
  // under the final name. The process id keeps two running programs from sharing a part file.
  part += ".part" + std::to_string(::getpid());
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      out.close();
      fs::remove(part, ec);
      throw PackageError("Cannot write the package " + file.string());
    }
  }
  // The stream's block has ended, so the file is closed before it is renamed.
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    throw PackageError("Cannot write the package " + file.string());
  }
}

// The limits are applied from cheap to costly: total size before the archive is opened, entry
// count before anything is unpacked, and the size per entry set before ExtractAll runs.
std::vector<std::string> ExtractPackage(std::span<const std::uint8_t> package, const fs::path& tempDir,
                                        const ExtractLimits& limits) {
  if (package.size() > limits.packageBytes)
    throw PackageError("The package of " + std::to_string(package.size()) + " bytes is larger than the " +
                       std::to_string(limits.packageBytes) + " a package may have; it is refused");
  TZipArchive zip(package);
  if (!zip.IsOpen()) throw PackageError(zip.ErrorString());
  if (zip.Count() > limits.items)
    throw PackageError("The package holds " + std::to_string(zip.Count()) + " entries, more than the " +
                       std::to_string(limits.items) + " a package may have; it is refused");
  zip.SetItemSizeLimit(limits.itemBytes);
  if (!zip.ExtractAll(tempDir)) throw PackageError(zip.ErrorString());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < zip.Count(); ++i) {
    std::string name = zip.ItemName(i);
    // The returned names use backslashes whichever separator the archive had, so they compare
    // directly with names built by the entry functions.
    for (char& ch : name)
      if (ch == '/') ch = '\\';
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace talvesk::package
