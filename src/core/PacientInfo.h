#pragma once
// TPacientInfo: the in-memory record of one patient and one study. It keeps
// the shape of the older record files: its patient header is exactly one
// 616-byte record of a record folder's dan.dta, its packed area is ten leads of
// 2,813 bytes, and the area from WorkSamplesCopy to LeadMean is the 379,262-byte
// record image a cardiograph hands over. Text fields are length-prefixed
// Windows-1251 strings of fixed capacity; the accessors take and give UTF-8.
//
// Binary layouts are read and written field by field, little-endian.
//
// The database operations of the record (SaveInfo, UpdateInfo, SaveStudyZakl,
// PackECG, DeleteTempFile, LoadRecordImage, and the conclusion history
// LoadDecision, SaveDecision, ReadDecisionText) belong to the database code,
// which works through the accessors below; nothing here touches a database.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk {

enum class TSex { sMale, sFemale };

inline constexpr int kRecordLeads = 12;
inline constexpr int kLeadBufferSamples = 15200;   // per lead of the sample buffers
inline constexpr int kPrintExcerptSamples = 15000;
inline constexpr int kPrintedSamples = 1250;       // 5 s printed with the protocol
inline constexpr int kEnvelopeWindows = 300;
inline constexpr int kEnvelopeWindowSamples = 25;
inline constexpr int kLongLeadSamples = 22500;     // per long-lead area and kind
inline constexpr int kPackedLeadCount = 10;
inline constexpr int kPackedLeadBytes = 2813;
inline constexpr int kPackedBytes = kPackedLeadCount * kPackedLeadBytes;  // 28,130
inline constexpr int kTestRecordingBytes = 405028;
inline constexpr int kDefaultSamplesPerLead = 2500;  // 10 s at 250 samples per second

// 12 leads of kLeadBufferSamples signed 16-bit samples, held on the heap.
// Leads are numbered 1..12 (I, II, III, aVR, aVL, aVF, V1..V6); sample indices
// inside a lead count from 0.
class LeadSamples {
 public:
  LeadSamples() : m_v(static_cast<std::size_t>(kRecordLeads) * kLeadBufferSamples, 0) {}
  std::span<std::int16_t> lead(int leadNo) {
    return {m_v.data() + static_cast<std::size_t>(leadNo - 1) * kLeadBufferSamples, kLeadBufferSamples};
  }
  std::span<const std::int16_t> lead(int leadNo) const {
    return {m_v.data() + static_cast<std::size_t>(leadNo - 1) * kLeadBufferSamples, kLeadBufferSamples};
  }
  std::int16_t& at(int leadNo, int index) { return lead(leadNo)[index]; }
  std::int16_t at(int leadNo, int index) const { return lead(leadNo)[index]; }
  void clear() { std::fill(m_v.begin(), m_v.end(), std::int16_t{0}); }
  std::span<std::int16_t> all() { return m_v; }
  std::span<const std::int16_t> all() const { return m_v; }
  bool operator==(const LeadSamples&) const = default;

 private:
  std::vector<std::int16_t> m_v;
};

// One record of dan.dta: 616 bytes with the fields at fixed offsets.
class PatientHeader {
 public:
  static constexpr std::size_t kSize = 616;
  enum Field : std::size_t {
    DaysAfterInfarct = 0,
    FIO = 2,                  // string[90]
    BirthYear = 93,
    Gender = 95,              // string[1]
    ADS = 97,
    ADD = 99,
    PolicyNum = 101,          // string[40]
    WorkPlace = 142,          // string[50]
    Address = 193,            // string[100]
    Area = 294,               // string[50]
    Doctor = 345,             // string[50]
    DiagnosCode1 = 396,
    DiagnosCode2 = 398,
    Comment = 400,            // string[100]
    Reserved = 501,           // 101 bytes kept as they are
    InterelectrodeDistance = 602,
    LongLeadReg = 604,
    TestType = 606,           // test ECG type / additional-leads type
    Constitution = 608,
    MedicamentCode = 610,
    Weight = 612,             // body weight / long-lead type
    Height = 614,             // height / neb test value
  };
  static constexpr std::size_t kReservedSize = 101;

  std::int16_t word(Field f) const;
  void setWord(Field f, std::int16_t v);
  // A length-prefixed string of `capacity` characters, as Windows-1251 bytes;
  // a length byte above the capacity reads as the capacity.
  std::string text(Field f, std::size_t capacity) const;
  // Stores at most `capacity` bytes; the rest of the slot is zeroed.
  void setText(Field f, std::size_t capacity, std::string_view cp1251);
  void zero(std::size_t offset, std::size_t size);

  const std::array<std::uint8_t, kSize>& bytes() const { return m_b; }
  // False (and no change) unless exactly kSize bytes are given.
  bool setBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
  bool operator==(const PatientHeader&) const = default;

 private:
  std::array<std::uint8_t, kSize> m_b{};
};

// Input date and time of the study and two codes: 32 bytes.
class InputTimeBlock {
 public:
  static constexpr std::size_t kSize = 32;
  enum Field : std::size_t { Year = 6, Month = 10, Day = 14, Hour = 18, Minute = 22, Second = 26 };
  static constexpr std::size_t kWorkCode = 30, kDoctorCode = 31;

  std::int32_t value(Field f) const;
  void setValue(Field f, std::int32_t v);
  std::uint8_t WorkCode() const { return m_b[kWorkCode]; }
  std::uint8_t DoctorCode() const { return m_b[kDoctorCode]; }
  void setWorkCode(std::uint8_t v) { m_b[kWorkCode] = v; }
  void setDoctorCode(std::uint8_t v) { m_b[kDoctorCode] = v; }
  std::uint8_t leadingByte(std::size_t i) const { return m_b[i]; }
  void setLeadingByte(std::size_t i, std::uint8_t v) { m_b[i] = v; }

  const std::array<std::uint8_t, kSize>& bytes() const { return m_b; }
  bool setBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
  bool operator==(const InputTimeBlock&) const = default;

 private:
  std::array<std::uint8_t, kSize> m_b{};
};

// The recording area a cardiograph hands over as its record image.
struct RecordImageArea {
  static constexpr std::size_t kSize = 379262;
  static constexpr std::size_t kSourceDeviceOffset = 364800;
  static constexpr std::size_t kWindowMinOffset = 364802;
  static constexpr std::size_t kWindowMaxOffset = 372002;
  static constexpr std::size_t kExtraOffset = 379202;
  static constexpr std::size_t kExtraSize = 36;
  static constexpr std::size_t kLeadCountInExtra = 24;  // the lead-count word inside the 36 bytes
  static constexpr std::size_t kLeadMeanOffset = 379238;

  LeadSamples WorkSamplesCopy;
  std::int16_t SourceDevice = 0;
  std::vector<std::int16_t> WindowMin = std::vector<std::int16_t>(kRecordLeads * kEnvelopeWindows, 0);
  std::vector<std::int16_t> WindowMax = std::vector<std::int16_t>(kRecordLeads * kEnvelopeWindows, 0);
  std::array<std::uint8_t, kExtraSize> Extra{};
  std::array<std::int16_t, kRecordLeads> LeadMean{};

  // Window w (1..300) of lead l (1..12).
  std::int16_t& windowMin(int leadNo, int window) { return WindowMin[(leadNo - 1) * kEnvelopeWindows + window - 1]; }
  std::int16_t& windowMax(int leadNo, int window) { return WindowMax[(leadNo - 1) * kEnvelopeWindows + window - 1]; }
  std::int16_t windowMin(int leadNo, int window) const {
    return WindowMin[(leadNo - 1) * kEnvelopeWindows + window - 1];
  }
  std::int16_t windowMax(int leadNo, int window) const {
    return WindowMax[(leadNo - 1) * kEnvelopeWindows + window - 1];
  }
  std::int16_t imageLeadCount() const;

  std::vector<std::uint8_t> serialize() const;
  // False (and no change) unless exactly kSize bytes are given.
  bool parse(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
  bool operator==(const RecordImageArea&) const = default;
};

// One long-lead area: recorded and processed samples and the processed flag.
struct LongLeadArea {
  std::vector<std::int16_t> Recorded = std::vector<std::int16_t>(kLongLeadSamples, 0);
  std::vector<std::int16_t> Processed = std::vector<std::int16_t>(kLongLeadSamples, 0);
  bool ProcessedValid = false;
};

struct TestRecording {
  std::int16_t Kind = 0;
  std::vector<std::uint8_t> Samples = std::vector<std::uint8_t>(kTestRecordingBytes, 0);
};

class TPacientInfo {
 public:
  // Text capacities in characters (= bytes in Windows-1251).
  static constexpr std::size_t kFIOLength = 90, kNameLength = 16, kPolicyLength = 40, kWorkPlaceLength = 50,
                               kAddressLength = 100, kAreaLength = 50, kDoctorLength = 50, kCommentLength = 100;
  // View modes of the ECG work place that choose a long-lead area.
  static constexpr int kViewModeFirstArea = 7, kViewModeSixLeads = 8;

  TPacientInfo();
  // A record is large and owned by the database object; it is copied field by
  // field where needed, never as a whole.
  TPacientInfo(const TPacientInfo&) = delete;
  TPacientInfo& operator=(const TPacientInfo&) = delete;

  void Clear();
  void ClearPacient();
  void ClearNames();
  void ClearInputDate();
  void ClearLeads();

  // Splits a full name into surname, name and patronymic (upper-cased). Two
  // letters as the second word stand for the initials of name and patronymic.
  static void SplitFIO(std::string_view fio, std::string& surname, std::string& name, std::string& patronymic);

  // ---- published properties ----
  bool Ferun() const { return LeadList[15] == 1; }
  bool GroupeLoad = false;
  bool AutoLoadInfo = true;
  std::uint32_t PacientNum = 0;
  bool FilteredECG = false;

  std::chrono::year_month_day Birthday() const;
  void setBirthday(std::chrono::year_month_day d);
  std::int16_t BirthYear2Digit() const { return m_header.word(PatientHeader::BirthYear); }
  int BirthYear() const;
  void setBirthYear(int year);
  std::chrono::local_seconds InputDate() const;
  void setInputDate(std::chrono::local_seconds t);
  int InputYear() const;
  int InputMonth() const { return m_inputTime.value(InputTimeBlock::Month); }
  int InputDay() const { return m_inputTime.value(InputTimeBlock::Day); }
  std::uint8_t WorkCode() const { return m_inputTime.WorkCode(); }
  void setWorkCode(std::uint8_t v) { m_inputTime.setWorkCode(v); }
  std::uint8_t DoctorCode() const { return m_inputTime.DoctorCode(); }
  void setDoctorCode(std::uint8_t v) { m_inputTime.setDoctorCode(v); }

  std::string FIO() const;
  void setFIO(std::string_view utf8);
  std::string LastName() const;
  void setLastName(std::string_view utf8);
  std::string FirstName() const;
  void setFirstName(std::string_view utf8);
  std::string MiddleName() const;
  void setMiddleName(std::string_view utf8);
  TSex Sex() const;
  void setSex(TSex s);
  std::string SexS() const;
  int DaysAfterInfarct() const;
  void setDaysAfterInfarct(int v);
  int ADS() const { return m_header.word(PatientHeader::ADS); }
  void setADS(int v);
  int ADD() const { return m_header.word(PatientHeader::ADD); }
  void setADD(int v);
  std::string PolicyNum() const;
  void setPolicyNum(std::string_view utf8);
  std::string WorkPlace() const;  // case kept
  void setWorkPlace(std::string_view utf8);
  std::string Address() const;
  void setAddress(std::string_view utf8);
  std::string Area() const;
  void setArea(std::string_view utf8);
  std::string Doctor() const;
  void setDoctor(std::string_view utf8);
  int DiagnosCode1() const { return m_header.word(PatientHeader::DiagnosCode1); }
  void setDiagnosCode1(int v);
  int DiagnosCode2() const { return m_header.word(PatientHeader::DiagnosCode2); }
  void setDiagnosCode2(int v);
  std::string Comment() const;
  void setComment(std::string_view utf8);
  int InterelectrodeDistance() const { return m_header.word(PatientHeader::InterelectrodeDistance); }
  void setInterelectrodeDistance(int v);
  int TestECGType() const { return m_header.word(PatientHeader::TestType); }
  void setTestECGType(int v);
  int Constitution() const;
  void setConstitution(int v);
  int MedicamentCode() const { return static_cast<std::uint16_t>(m_header.word(PatientHeader::MedicamentCode)); }
  void setMedicamentCode(int v);
  int LongLeadType() const { return m_header.word(PatientHeader::Weight); }
  void setLongLeadType(int v);
  int LongLeadReg() const { return static_cast<std::uint16_t>(m_header.word(PatientHeader::LongLeadReg)); }
  void setLongLeadReg(int v);
  int AdditLeadsType() const { return m_header.word(PatientHeader::TestType); }
  void setAdditLeadsType(int v);
  int TestNeb() const { return m_header.word(PatientHeader::Height); }
  void setTestNeb(int v);

  // ---- headers and blocks ----
  PatientHeader& Header() { return m_header; }
  const PatientHeader& Header() const { return m_header; }
  // The header as the study was loaded (taken by the loaders).
  PatientHeader HeaderCopy;
  InputTimeBlock& InputTime() { return m_inputTime; }
  const InputTimeBlock& InputTime() const { return m_inputTime; }
  InputTimeBlock InputTimeCopy;
  // Word 0 the number of recorded leads, 1..14 the lead numbers in recording
  // order, 15 the source-device code (1 = the first cardiograph family).
  std::array<std::int16_t, 16> LeadList{};

  // Birth day and month of the name block, and the full birth year.
  int BirthDayOfMonth() const { return m_birthDay; }
  int BirthMonth() const { return m_birthMonth; }
  int FullBirthYear() const { return m_fullBirthYear; }

  // ---- samples ----
  // Samples per lead of the current recording (default 2,500). Lies in
  // 1..15,200; another value is refused with a reason and changes nothing.
  int SamplesPerLead() const { return m_samplesPerLead; }
  bool setSamplesPerLead(int n, std::string* error = nullptr);

  LeadSamples& MainSamples() { return m_main; }
  const LeadSamples& MainSamples() const { return m_main; }
  LeadSamples& WorkSamples() { return m_work; }
  const LeadSamples& WorkSamples() const { return m_work; }
  RecordImageArea& ImageArea() { return m_image; }
  const RecordImageArea& ImageArea() const { return m_image; }

  void SetLeads(const LeadSamples& samples);
  void SetWorkLeads(const LeadSamples& samples);
  // Window minima and maxima (25 samples each) and lead means of
  // WorkSamplesCopy over SamplesPerLead samples. Only 300 windows (7,500
  // samples) fit: beyond that the windows stop, the means still take every
  // sample, and the result is false with the reason.
  bool CalcEnvelope(std::string* error = nullptr);

  // The 379,262-byte record image (WorkSamplesCopy .. LeadMean).
  std::vector<std::uint8_t> RecordImage() const { return m_image.serialize(); }
  bool SetRecordImage(std::span<const std::uint8_t> image, std::string* error = nullptr);

  std::span<std::uint8_t, kPackedBytes> PackedLeads() { return std::span<std::uint8_t, kPackedBytes>(m_packed.data(), kPackedBytes); }
  std::span<const std::uint8_t, kPackedBytes> PackedLeads() const {
    return std::span<const std::uint8_t, kPackedBytes>(m_packed.data(), kPackedBytes);
  }
  void GetPackedECG(std::span<std::uint8_t, kPackedBytes> out) const;
  void GetDanRecord(std::span<std::uint8_t, PatientHeader::kSize> out) const;

  // Long leads of the work place's current view mode: K = 9 leads when
  // LongLeadType is 2, else 3, and 6 in view mode 8; each of n = 10 x
  // LongLeadUnits samples, stored one lead after the other. Copies stay inside
  // the 22,500-sample area and the 15,200-sample leads; a count that does not
  // fit gives false with the reason after copying what fits.
  bool GetLongLeads(LeadSamples& out, int viewMode, std::string* error = nullptr) const;
  bool SetLongLeads(const LeadSamples& in, int viewMode, std::string* error = nullptr);
  LongLeadArea& LongLeads(int index) { return m_longLeads[index]; }  // 0: view mode 7, 1: otherwise
  const LongLeadArea& LongLeads(int index) const { return m_longLeads[index]; }

  void SetPrintLeads(const LeadSamples& in);
  void GetPrintLeads(LeadSamples& out) const;
  std::span<const std::int16_t> PrintExcerptLead(int leadNo) const {
    return {m_printExcerpt.data() + static_cast<std::size_t>(leadNo - 1) * kPrintExcerptSamples,
            kPrintExcerptSamples};
  }

  std::vector<TestRecording> TestRecordings;

  // ---- conclusion ----
  std::array<std::uint8_t, 11> ConclusionResult{};
  std::string DecisionHistory;
  std::string ConclusionDocument;
  std::int32_t DecisionEditions = 0;

  // ---- extension fields ----
  std::string WorkPlace2;  // a second work-place text, 50 characters
  std::uint8_t E200 = 0, E200_12 = 0, LongLeadReg60 = 0, Long30 = 0, Long60 = 0, apmflag = 0;
  std::int16_t DoctorCode1 = -1, DoctorCode2 = -1;  // -1 = none
  std::int16_t AnamnesisCode1 = 0, AnamnesisCode2 = 0;
  std::string OriginDatabase;
  std::int32_t OriginStudyID = 0;
  std::int32_t RecordSeconds = 0;
  std::string Card;
  std::string Otdel;
  std::string ConsultantName;
  std::int16_t Neb = 0;
  std::string Source;
  std::int32_t IDServ = 0;
  std::int32_t Breath = 0;
  std::int32_t TestLeadMask = 0;
  std::int32_t LongLeadUnits = 0;  // samples per long lead = 10 x LongLeadUnits

  // ---- record folder ----
  const std::filesystem::path& DanPath() const { return m_danPath; }
  std::uint32_t DanRecordCount() const { return m_danRecordCount; }
  // Acts only when the folder differs: DanPath := folder, PacientNum := 0 and
  // DanRecordCount := the whole 616-byte records of its dan.dta (0 when there
  // is none or it cannot be read). False with the reason when the file cannot
  // be read or ends inside a record.
  bool SetDanPath(const std::filesystem::path& folder, std::string* error = nullptr);

  int BeforePack() const { return 0; }

  // The year the century rules compare with; 0 (the default) means this year
  // from the system clock.
  void setCurrentYearForTesting(int year) { m_yearNow = year; }

  // The one rule for a two-digit year everywhere in the program: this
  // century up to this year's two digits, the last century above them.
  static int twoDigitCentury(int yy, int yearNow);

 private:
  int currentYear() const;

  PatientHeader m_header;
  InputTimeBlock m_inputTime;
  std::string m_lastName, m_firstName, m_middleName;  // Windows-1251
  int m_birthDay = 1, m_birthMonth = 1, m_fullBirthYear = 0;
  int m_samplesPerLead = kDefaultSamplesPerLead;
  LeadSamples m_main, m_work;
  RecordImageArea m_image;
  std::vector<std::uint8_t> m_packed = std::vector<std::uint8_t>(kPackedBytes, 0);
  std::vector<std::int16_t> m_printExcerpt =
      std::vector<std::int16_t>(static_cast<std::size_t>(kRecordLeads) * kPrintExcerptSamples, 0);
  std::array<LongLeadArea, 2> m_longLeads;
  std::filesystem::path m_danPath;
  std::uint32_t m_danRecordCount = 0;
  int m_yearNow = 0;
};

}  // namespace talvesk
