#pragma once
// Loading a stored study into the in-memory record that every window works
// on: the patient header, input time, lead layout, conclusion codes, the main
// ECG (through the container, into the record's main lead buffer), pacemaker
// spikes, the 30- and 60-second long leads, the probes, the long-lead work
// folders for the outside long-lead programs and the doctor's conclusion.
//
// The main ECG row is read and checked before anything changes: a study
// without a study row, or whose main ECG cannot be unpacked, leaves the
// record, the container, the state and the files as they were and gives the
// reason. Later database or file errors end the load with the reason; the
// record is then partly filled.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "archive/KatalogState.h"
#include "core/PacientInfo.h"

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

inline constexpr int kSpikeRecordSize = 28;

// One pacemaker spike: amplitude[r][c] at sample offset r - 1 (r = 0..2) of
// lead c + 1, and the spike's sample position.
struct SpikeRecord {
  std::array<std::array<std::int16_t, 3>, 3> amplitude{};
  std::int32_t position = 0;
};
// Whole 28-byte records of a qrsdata blob; a shorter tail is ignored.
std::vector<SpikeRecord> parseSpikeRecords(std::span<const std::uint8_t> bytes);

// Adds the spikes to leads 1..3 (`leads[0..2]`, samples 1..`samples`) and
// marks their samples in `marks`: a record at position 2 or less is skipped,
// one at position `samples` - 2 or later stops the records of that lead, and
// a zero amplitude ends its record. The position is a stored value, whatever
// it holds: nothing outside the first `samples` samples of the buffers given
// is ever written.
void addPacemakerSpikes(std::span<const SpikeRecord> spikes, int samples,
                        const std::array<std::span<std::int16_t>, 3>& leads, std::span<std::uint8_t> marks);

// What the analysis takes from a loaded study beside the record. Values of a
// study without a main ECG row stay as the previous load left them.
struct StudyLayout {
  std::array<int, 12> LeadOrder{};   // lead code of channels 1..12
  int LeadSetMode = 0;               // 1, 5 or 0
  int ChannelCount = 0;              // 3 or 12 when the study has a long multi-channel recording
  int ActiveLeadCount = 0;           // lead codes above 0 in the layout of the main row
  int MainChannels = 0;              // Leads_Count of the main row
  int PacientID = 0;                 // study.pacient_id
  bool ReferralCode21 = false;       // a referral diagnosis is 21 (pacemaker)
  bool Pacemaker = false;
  int PacemakerKind = 0;
  int AnalysisSampleCount = 0;       // samples per channel of the last probe row
  std::vector<std::uint8_t> PacemakerMarks = std::vector<std::uint8_t>(kLeadBufferSamples, 0);
  std::vector<SpikeRecord> Spikes;
  // The three channel buffers of the 30-second (7500 samples) and 60-second
  // (15000 samples) long leads.
  std::array<std::vector<std::int16_t>, 3> Long30Channels, Long60Channels;
  // The first probe's channels.
  LeadSamples ProbeSamples;
};

// One stored probe of the record's probe list as the print pages take it:
// its kind, the 12 lead codes, and each recorded channel's first `samples`
// samples (at most 1,250, the probe's five seconds); channels beyond the
// probe's own count stay empty.
struct StoredProbe {
  int kind = 0;
  std::array<int, 12> leadCodes{};
  std::array<std::vector<std::int16_t>, 12> rows;
};
StoredProbe storedProbe(const TestRecording& probe, int samples = 1250);

class StudyLoader {
 public:
  StudyLoader(KatalogState& state, const TPacientInfo& current, std::filesystem::path dataPath);

  // Loads study `studyId` of `c` into `info` (the current record or the
  // comparison record), using `ecg` as the unpacking container. A study id
  // below 1 clears the record's patient fields and input time and reads only
  // the doctor's conclusion of the record's own PacientNum.
  bool LoadStudy(db::Connection& c, TPacientInfo& info, int studyId, TW12ECGObj& ecg, QString* error);

  const StudyLayout& layout() const { return m_layout; }
  const std::filesystem::path& dataPath() const { return m_dataPath; }
  void setDataPath(std::filesystem::path p) { m_dataPath = std::move(p); }

 private:
  KatalogState& m_state;
  const TPacientInfo& m_current;
  std::filesystem::path m_dataPath;
  StudyLayout m_layout;
};

// The probe kind of an ECG type (2 -> 6, 3 -> 13, ...; 0 for any other type).
int probeKindOfType(int type);
// The test ECG type of a study whose first probe row has this ECG type; none
// for the types that leave it.
std::optional<int> testEcgTypeOfProbe(int type);

}  // namespace talvesk::archive
