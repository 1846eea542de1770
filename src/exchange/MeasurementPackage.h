#pragma once
// The measurement package: the zip archive of small XML documents and one raw
// signal file per study in which the workstation and the consultation centre
// exchange studies. This file holds the codec the writers and readers share,
// without Qt: the study's time stamp that names its folder, the signal file
// data.bin, the package's XML documents (Windows-1251, byte arrays as
// "bin.base64"), the documents of an upload package and of an earlier-studies
// package, the rules that decide which leads of a record a data.bin carries,
// the archives themselves, and the extraction of a downloaded package below
// the program's Temp folder.
//
// Texts handed in and out are UTF-8; the documents are written in
// Windows-1251. Writer failures (a record the rules cannot carry, a lead name
// too long for its length byte) throw PackageError; so do damaged files and
// packages on the reading side.

#include "core/PacientInfo.h"

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::package {

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- the study's time stamp ----------------------------------------------
struct StudyMoment {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const StudyMoment&) const = default;
};
// Twelve digits DDMMYYhhmmss (the year modulo 100): the measurement's folder
// name and the key between a local study and the centre's copy of it.
std::string TimeId(const StudyMoment& m);
// The moment a folder name gives (year 2000 + YY); nothing when the name does
// not start with twelve digits of a real date and time.
std::optional<StudyMoment> ParseTimeId(std::string_view name);
// "dd.MM.yyyy".
std::string DateText(const StudyMoment& m);
// "dd.MM.yyyy h:mm:ss", the date alone at exactly midnight.
std::string DateTimeText(const StudyMoment& m);

// ---- leads ------------------------------------------------------------
// The lead-name table, indexed from 1: "I" … "V6", "CS2", "SM5", "IS", "D";
// empty outside 1..16.
std::string_view LeadTableName(int code);
// The lead number (1 I … 12 V6) a data.bin lead name stands for, the name cut
// to 10 characters; nothing for a name of no standard lead ("1" … "12" among
// them).
std::optional<int> LeadNumberOfName(std::string_view name);

// ---- data.bin -----------------------------------------------------------
inline constexpr int kSamplesPerSecond = 250;
inline constexpr std::size_t kMaxLeadNameBytes = 10;

// A data.bin of the named leads (names in Windows-1251 bytes, at most 10) and
// `points` time points; sample(i, t) gives lead i (from 0, in name order) at
// time point t.
std::vector<std::uint8_t> WriteDataBin(const std::vector<std::string>& names, int points,
                                       const std::function<std::int16_t(int lead, int point)>& sample);
// The same from a record's sample buffer: name i carries lead number
// leads[i]; points past the buffer are refused.
std::vector<std::uint8_t> WriteDataBin(const std::vector<std::string>& names, const std::vector<int>& leads,
                                       const LeadSamples& samples, int points);
// Names "1" to "n".
std::vector<std::string> NumberedLeadNames(int n);

// What a data.bin holds, laid out as a record takes it.
struct DataBinContent {
  int leadCount = 0;  // the header's n as read
  int seconds = 10;
  int points = 0;     // time points stored per lead
  // Entry 0 the rows, 1..12 the lead codes by row, 15 the ECG kind; 13 and 14
  // stay 0 (CopyLayoutInto leaves a record's own alone).
  std::array<std::int16_t, 16> layout{};
  LeadSamples samples;
  std::vector<std::string> headerNames;    // as read (Windows-1251 bytes)
  std::vector<std::string> unplacedNames;  // one-lead-file names of no standard lead
};
// Reads a data.bin image. Throws for a header that runs past the end.
DataBinContent ReadDataBin(std::span<const std::uint8_t> bytes);
// Reads a data.bin file; a missing or unreadable file throws.
DataBinContent LoadDataBin(const std::filesystem::path& file);
// Sets entries 0..12 and 15 of a record's lead layout; 13 and 14 stay.
void CopyLayoutInto(const DataBinContent& content, std::span<std::int16_t, 16> layout);

// The leads of the current study's data.bin in an upload package: from the
// stored lead count t, the record's layout code and first lead code, and
// whether a six-lead record is shown as six leads (the seventh lead-order
// entry 0). Records of other lead counts, or whose layout and lead count
// disagree, are refused rather than sent as a file of zeros.
struct DataBinPlan {
  std::vector<std::string> names;
  std::vector<int> leads;  // lead number behind each name
  int points = 0;
};
DataBinPlan CurrentStudyDataBinPlan(int storedLeadCount, int layoutCode, int firstLeadCode, bool sixShownAsSix,
                                    int seconds);
// The leads of an earlier study's data.bin (earlier-studies package): from
// its layout code c, ECG kind k, lead codes 1..12 and length.
DataBinPlan EarlierStudyDataBinPlan(int layoutCode, int kind, const std::array<int, 12>& leadCodes, int seconds);

// The leads of the consultation package's data.bin: from the record's ECG
// kind k, layout code c, lead codes 1..12, whether a six-lead record is shown
// as six leads, and its length. Kinds 6 and 7 (two and four leads) send the
// record's leads in layout order, named from the lead-name table.
DataBinPlan ConsultationDataBinPlan(int kind, int layoutCode, const std::array<int, 12>& leadCodes, bool sixShownAsSix,
                                    int seconds);

// ---- XML documents -----------------------------------------------------
// A package document under construction: elements of one text each, byte
// arrays typed "bin.base64".
class PackageXml {
 public:
  explicit PackageXml(const char* rootName);
  pugi::xml_node root() { return m_root; }
  static pugi::xml_node Text(pugi::xml_node parent, const char* name, std::string_view utf8);
  static pugi::xml_node Number(pugi::xml_node parent, const char* name, long long value);
  static pugi::xml_node Binary(pugi::xml_node parent, const char* name, std::span<const std::uint8_t> bytes);
  // Windows-1251 bytes behind <?xml version='1.0' encoding='windows-1251'?>.
  std::string Bytes() const;

 private:
  pugi::xml_document m_doc;
  pugi::xml_node m_root;
};

std::string Base64(std::span<const std::uint8_t> bytes);
// Decodes Base64 text, skipping blanks and line ends; nothing for other text.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

// ECG type of a probe's ECG row to the probe type of Probes.xml; nothing for
// a type that is no probe.
std::optional<int> ProbeTypeOfEcgType(int ecgType);

struct ProbeEntry {
  int type = 0;
  std::optional<int> neb;
  std::optional<int> strok, visLead, frequency;
  std::vector<std::uint8_t> leadCodes;  // Ot1
  std::optional<int> lengthSec;
  std::vector<std::uint8_t> data;       // a whole data.bin image
};
// Probes.xml: Probe1 … ProbeN in order.
std::string ProbesXml(const std::vector<ProbeEntry>& probes);

// The patient document of an upload package.
struct PatientDocument {
  long long id = 0;  // the local patient id
  std::string name, birthDate, address, gender, policy, workPlace, institution, constitution, card;
  bool onlyBirthYear = false;
};
std::string PatientDocumentXml(const PatientDocument& p);

// The study document of an upload package.
struct StudyDocument {
  std::string area, doctor, department, institution;
  long long localId = 0;
  std::string constitution;
  int ads = 0, add = 0, medicament = 0;
  int diagnose1 = 0, diagnose2 = 0;
  std::string diagnoseText1, diagnoseText2;  // names of the codes; written only for codes above 23
  int layoutCode = 12;
  int storedLeadCount = 12;
  int seconds = 10;
};
std::string StudyDocumentXml(const StudyDocument& s);

// The measurement document of an earlier study.
struct EarlierStudyDocument {
  int layoutCode = 12, breath = 0, ecgType = 0, firstLeadCode = 0, seconds = 10;
  StudyMoment input;
  long long serverPatientId = 0;
  std::string name, birthDate;
  long long localId = 0;
  int gender = 0;  // 1 male
};
std::string EarlierStudyDocumentXml(const EarlierStudyDocument& d);

// The measurement document of a study sent for consultation.
struct ConsultationDocument {
  int layoutCode = 12, breath = 0, seconds = 10;
  StudyMoment input;
  std::string operatorPhone;
  bool hospitalStart = false;     // started for the hospital system, or its file known
  std::string hospitalFileName;   // the file name alone
  long long serverPatientId = 0;
  std::string name, birthDate, gender, policy, workPlace, constitutionName, area, doctor, department, institution,
      card, citoComment;
  int diagnose1 = 0, diagnose2 = 0;
  std::string diagnoseText1, diagnoseText2;  // written only for codes above 23
  std::vector<std::uint8_t> questionnaire;   // Anketa, written when not empty
};
std::string ConsultationDocumentXml(const ConsultationDocument& d);

// ---- archives -------------------------------------------------------------
struct PackageEntry {
  std::string name;  // with "\" between folders
  std::vector<std::uint8_t> bytes;
};
std::vector<std::uint8_t> Bytes(std::string_view text);
// A zip of the entries, deflated at maximum compression.
std::vector<std::uint8_t> BuildPackage(const std::vector<PackageEntry>& entries);

// One study of an upload package.
struct UploadStudy {
  StudyMoment input;
  std::string studyXml;
  std::vector<std::uint8_t> dataBin;
  std::optional<std::string> probesXml;
};
// "<patient id>\data.xml", then per study the files data.xml, data.bin and
// Probes.xml in "<patient id>\Measurements\<TimeID>".
std::vector<PackageEntry> UploadPackageEntries(long long patientId, const std::string& patientXml,
                                               const std::vector<UploadStudy>& studies);
// data.xml, data.bin and Probes.xml of each earlier study in "<TimeID>".
struct EarlierStudy {
  StudyMoment input;
  std::string measurementXml;
  std::vector<std::uint8_t> dataBin;
  std::optional<std::string> probesXml;
};
std::vector<PackageEntry> EarlierPackageEntries(const std::vector<EarlierStudy>& studies);

// data.xml, data.bin, Probes.xml and the hospital system's exchange file of
// a study sent for consultation, in "<TimeID>".
struct HospitalFile {
  std::string name;  // the file name alone
  std::vector<std::uint8_t> bytes;
};
std::vector<PackageEntry> ConsultationPackageEntries(const StudyMoment& input, const std::string& measurementXml,
                                                     const std::vector<std::uint8_t>& dataBin,
                                                     const std::optional<std::string>& probesXml,
                                                     const std::optional<HospitalFile>& hospitalFile);

// The folder below `sendFolder` that keeps a copy of a study sent for
// consultation: "<study id>_<name>_<n>" with the smallest n from 0 not there
// yet. The name is made safe for a folder name: separators, control
// characters and dots become "_", and it is cut to 60 characters.
std::filesystem::path KeptCopyFolder(const std::filesystem::path& sendFolder, long long studyId,
                                     const std::string& name);

// Writes `bytes` as `file`, through a side file replaced when whole.
void SavePackage(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Limits of a downloaded package: what the centre sends are a patient's
// studies of a few megabytes.
struct ExtractLimits {
  std::uint64_t packageBytes = 128ull << 20;
  std::uint64_t itemBytes = 64ull << 20;
  std::size_t items = 20000;
};
// Writes the package's entries below `tempDir`, keeping their folders; "/"
// and "\" separate folders alike. A package with an absolute, drive-letter or
// ".." name, or over the limits, is refused whole before anything is written.
// Returns the entry names with "\" separators.
std::vector<std::string> ExtractPackage(std::span<const std::uint8_t> package, const std::filesystem::path& tempDir,
                                        const ExtractLimits& limits = {});

}  // namespace talvesk::package
