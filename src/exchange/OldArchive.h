#pragma once
// The old record archive: the folder of typed record files an earlier
// generation of the workstation kept its studies in. Record i of dan.dta,
// ekg2.dta, ekgd.dta, ekgp.dta, otv.dta, kat.dta and dgncodes.dta together
// describe study i. Integers are little-endian; a text field of n characters
// takes n + 1 bytes, a length byte and the characters in DOS 866 (the texts
// here are UTF-8). The workstation's imports and the converter both read and
// write archives through this one codec; it needs no Qt.
//
// Reading never fails: a file that is missing or has no record i gives zeros
// for its part. What a caller makes of a missing or short file it asks of
// OldArchiveReader before it reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::oldarchive {

// ---- record sizes and sample counts ----
inline constexpr std::size_t kDanSize = 142, kEkg2Size = 28130, kEkgdSize = 8439, kEkgpSize = 4212, kOtvSize = 32,
                             kKatSize = 11, kDgnCodesSize = 11, kPosSize = 10, kDgnNsiSize = 836, kNastNsiSize = 415,
                             kStatHeaderSize = 7210, kStatSize = 19;
inline constexpr std::size_t kLeadSamples = 2500;      // one lead of ekg2.dta, one segment of ekgd.dta
inline constexpr std::size_t kLeadBytes = 2813;        // its packed size
inline constexpr std::size_t kStoredLeads = 10;        // I, II, V1..V6, aVR, aVF
inline constexpr std::size_t kLongLeadSamples = 7500;  // three segments
inline constexpr std::size_t kProbeStoredSamples = 1248, kProbeLeadBytes = 1404, kProbeSamples = 1250;

// Bytes of a lead of n samples packed in groups of eight: n + ceil(n / 8).
constexpr std::size_t PackedLeadSize(std::size_t samples) { return samples + (samples + 7) / 8; }

// Lead codes (the workstation's numbering) of the ten stored leads of ekg2.dta.
inline constexpr std::array<std::uint8_t, kStoredLeads> kStoredLeadCodes = {1, 2, 7, 8, 9, 10, 11, 12, 4, 6};

// ---- the record layouts ----

// dan.dta: the patient and study header.
struct DanRecord {
  std::int16_t dni = 0;
  std::string fullName;          // surname, first name and patronymic separated by blanks
  std::int16_t birthYear = 0;    // two digits or four; a negative value stands for its absolute value
  std::string sex;               // "Ж" female, any other letter male
  std::int16_t ads = 0, add = 0;
  std::string policy;            // the policy (card) number when read; the work place when written
  std::string address, area, doctor;
  std::int16_t diagnosis1 = 0, diagnosis2 = 0;
  std::string comment;
  std::int16_t word128 = 0;      // the workstation: electrode control off (0 on); the converter: minutes of the day
  std::int16_t longLead = 0;     // 0 or less none, else the lead code of the long lead (low byte)
  std::int16_t probeKind = 0;    // 0 or less none, 1..6
  std::int16_t kons = 0, medik = 0;
  std::int16_t longLeadRate = 0;  // 0: 30 s at 250 Hz; otherwise 60 s at 125 Hz
  std::int16_t nehb = 0;          // 1 or more: probe kinds 2, 5 and 6 take the Nehb leads

  static DanRecord parse(std::span<const std::uint8_t> bytes);  // kDanSize bytes, fewer read as zeros
  std::array<std::uint8_t, kDanSize> bytes() const;
};

// otv.dta: the recording settings of the 12-lead ECG.
struct OtvRecord {
  std::int16_t layout = 0;                // low byte: the ECG's STROK; the workstation reads it as the lead count
  std::array<std::int16_t, 12> leads{};  // lead codes of channels 1..12 (low byte)
  std::int16_t format = 0;                // recording format 0..3 (RecordingFormatOf)

  static OtvRecord parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kOtvSize> bytes() const;
};

// kat.dta: the study date.
struct KatRecord {
  std::uint8_t year = 0, month = 0, day = 0;  // year in two digits (100 and more taken unchanged)

  static KatRecord parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kKatSize> bytes() const;
};

// dgncodes.dta: the urgency grade and the ten conclusion answer codes.
struct DgnCodesRecord {
  std::uint8_t urgency = 0;
  std::array<std::uint8_t, 10> codes{};

  static DgnCodesRecord parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kDgnCodesSize> bytes() const;
};

// pos.dta: the running number of the day, the workstation's own record.
struct PosRecord {
  std::uint16_t year = 0, month = 0, day = 0;
  std::int32_t number = 0;

  std::array<std::uint8_t, kPosSize> bytes() const;
};

// One record of a stat*.dta file.
struct StatRecord {
  std::int32_t examDay = 0;  // whole days from 30 December 1899
  std::uint16_t birthYear = 0;
  std::uint8_t gender = 0;   // non-zero read as 1
  std::uint8_t areaCode = 0, doctorCode = 0;
  std::array<std::uint8_t, 10> resultCodes{};

  static StatRecord parse(std::span<const std::uint8_t> bytes);
};

// Everything of one study: record i of every file.
struct OldRecordSet {
  DanRecord dan;
  std::vector<std::uint8_t> ekg2 = std::vector<std::uint8_t>(kEkg2Size);
  std::vector<std::uint8_t> ekgd = std::vector<std::uint8_t>(kEkgdSize);
  std::vector<std::uint8_t> ekgp = std::vector<std::uint8_t>(kEkgpSize);
  OtvRecord otv;
  KatRecord kat;
  DgnCodesRecord dgnCodes;
};

// ---- recording formats and probe kinds ----

struct RecordingFormat {
  int leads = 12, seconds = 0, rate = 0, samples = 0;
  int ecgType = 0;
};
// Formats 0..3 of otv.dta; nullopt for any other value.
std::optional<RecordingFormat> RecordingFormatOf(int format);

struct ProbeKind {
  std::string_view name;
  int ecgType = 0;
  std::array<std::uint8_t, 3> leads{};
};
// Kinds 1..6 with the Nehb flag of dan.dta; nullopt for any other kind.
std::optional<ProbeKind> ProbeKindOf(int kind, int nehbFlag);

// ---- packing ----

// Unpacks one lead of out.size() samples from `packed` (PackedLeadSize bytes),
// the running value starting at 0.
void UnpackLead(std::span<const std::uint8_t> packed, std::span<std::int16_t> out);
// Packs one lead from a running value of 0; steps are clamped to 255 and the
// running value follows the stored steps.
void PackLead(std::span<const std::int16_t> samples, std::span<std::uint8_t> out);

using Lead = std::vector<std::int16_t>;
// The ten stored leads of a block of kStoredLeads × kLeadBytes bytes (ekg2.dta,
// tven.dta) into 12 leads of 2,500 samples in lead-code order (index = code − 1),
// III = II − I and aVL = −aVR − aVF in 16 bits.
std::array<Lead, 12> UnpackOldLeads(std::span<const std::uint8_t> ekg2);
// The ten stored leads alone, in stored order, without derived leads.
std::array<Lead, kStoredLeads> UnpackStoredLeads(std::span<const std::uint8_t> ekg2);
// 12 leads in lead-code order into an ekg2 block; samples beyond a lead's own are 0.
std::vector<std::uint8_t> PackOldLeads(std::span<const Lead, 12> leads);
// The three segments of ekgd.dta, each from a running value of 0.
Lead UnpackOldLongLead(std::span<const std::uint8_t> ekgd);
// The three probe leads of ekgp.dta; samples 1,249 and 1,250 repeat 1,248.
std::array<Lead, 3> UnpackOldProbeLeads(std::span<const std::uint8_t> ekgp);

// ---- texts, years, dates ----

// A text field of `width` characters at `bytes`: DOS 866 into UTF-8.
std::string ReadText(std::span<const std::uint8_t> bytes, std::size_t width);
// UTF-8 into a text field of `width` characters, cut to them.
void WriteText(std::span<std::uint8_t> bytes, std::size_t width, std::string_view utf8);

// A stored year into a full year: 100 and more unchanged; below 100, 2000 + y
// when y is at most the last two digits of `currentYear`, else 1900 + y.
// A negative stored year stands for its absolute value.
int ExpandTwoDigitYear(int stored, int currentYear);

// ---- files ----

enum class OldFile { Dan, Ekg2, Ekgd, Ekgp, Otv, Kat, DgnCodes };
inline constexpr std::array<OldFile, 7> kRecordFiles = {OldFile::Dan, OldFile::Ekg2, OldFile::Ekgd, OldFile::Ekgp,
                                                        OldFile::Otv, OldFile::Kat, OldFile::DgnCodes};
std::string_view FileName(OldFile f);
std::size_t RecordSize(OldFile f);

// The parallel files of a folder bound for reading, each found without regard
// to the case of its name.
class OldArchiveReader {
 public:
  explicit OldArchiveReader(const std::filesystem::path& folder);

  // Studies in the archive: the whole records of dan.dta (0 without it).
  std::size_t studyCount() const { return records(OldFile::Dan); }
  bool present(OldFile f) const { return m_files[index(f)].path.has_value(); }
  // The file as found, or the folder with the file's own name when missing.
  std::filesystem::path pathOf(OldFile f) const;
  // Whole records of a file; 0 when it is missing.
  std::size_t records(OldFile f) const { return m_files[index(f)].size / RecordSize(f); }
  // Bytes after the last whole record.
  std::size_t trailingBytes(OldFile f) const { return m_files[index(f)].size % RecordSize(f); }

  // Record i (from 0) of every file; parts missing read as zeros.
  OldRecordSet read(std::size_t i);

 private:
  struct Bound {
    std::optional<std::filesystem::path> path;
    std::uintmax_t size = 0;
    std::ifstream in;
  };
  static std::size_t index(OldFile f) { return static_cast<std::size_t>(f); }
  void readPart(OldFile f, std::size_t i, std::span<std::uint8_t> out);

  std::filesystem::path m_folder;
  std::array<Bound, 7> m_files;
};

// A new archive in a folder: the seven record files and pos.dta created anew
// (existing ones truncated). A file that cannot be created or written stays
// missing or incomplete; ok() says whether every write went through.
class OldArchiveWriter {
 public:
  OldArchiveWriter(const std::filesystem::path& folder, const PosRecord& pos);
  void write(const OldRecordSet& record);
  bool ok() const;

 private:
  std::array<std::ofstream, 7> m_files;
  bool m_failed = false;
};

// dgn.nsi: the names of diagnosis codes 23 to 45 (all empty when the file is missing).
class DiagnosisNames {
 public:
  static DiagnosisNames load(const std::filesystem::path& folder);
  // The name of a code from 23 to 45; empty for any other code and an empty entry.
  std::string name(int code) const;

 private:
  std::array<std::string, 23> m_names;
};

// nast.nsi: the owner institution's name, empty when the file is missing.
std::string ReadInstitutionName(const std::filesystem::path& folder);

// The stat*.dta files of a folder, in name order.
std::vector<std::filesystem::path> StatFiles(const std::filesystem::path& folder);
// Records of a stat file: (size − 7,210) div 19, none for a file of 7,210 bytes or less.
std::size_t CountStatRecords(const std::filesystem::path& file);
// Record i (from 0); nullopt when the file has no such record.
std::optional<StatRecord> ReadStatRecord(const std::filesystem::path& file, std::size_t i);

// ---- tven.dta: the short recording a long-recording program leaves ----
// Records of kLeadBytes bytes, each one lead of 2,500 samples packed as above.

// The leads of a tven.dta file recorded with `leadsCount` leads (3, 4 or 12).
struct TvenLeads {
  std::array<Lead, 12> leads;         // lead-code order (index = code − 1), 2,500 samples each
  std::vector<std::uint8_t> channels;  // lead code of channels 1, 2, ...
};
// Records a recording of that many leads needs: 8, 3 or 4; 0 for another count.
std::size_t TvenRecordsNeeded(int leadsCount);
// Decodes the file's bytes: 12 leads give I, II, V1..V6 with III = II − I,
// aVR = −(I + II) / 2, aVL = I − II / 2 and aVF = II − I / 2 (halvings toward
// zero); 3 leads V2, V5, aVF; 4 leads aVL, aVF, V2, V5. nullopt for another
// count or a file with fewer whole records than the count needs.
std::optional<TvenLeads> DecodeTven(std::span<const std::uint8_t> file, int leadsCount);

}  // namespace talvesk::oldarchive
