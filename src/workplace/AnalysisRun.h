#pragma once
// The analysis of the study the work place holds: the comparison ECG first
// when one is due (its results kept as the comparison copies), then the
// current ECG with the patient's diagnosis history as context, and the
// conclusion after each measurement nothing refused.
//
// The run works only on what it is given: a snapshot of the two records taken
// on the GUI thread and a work area of its own, so the window can run it on a
// worker thread and stay responsive. Storing the outcome is a separate step
// on the thread that owns the database connection.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/RecordLoading.h"
#include "analysis/ResultsRecord.h"
#include "analysis/WorkArea.h"
#include "database/store/StoreContext.h"
#include "database/store/StudyBlobs.h"
#include "database/store/ZaklText.h"

namespace talvesk {
class TPacientInfo;
namespace conclusion {
struct KnowledgeBase;
}
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::workplace {

// The summary text of a refused ECG.
inline constexpr const char* kRefusedSummary = "отказ";

// Age in full years at the recording date.
int PatientAge(int inputYear, int inputMonth, int inputDay, int birthYear, int birthMonth, int birthDay);

// Diagnosis history handed to the conclusion: up to two codes, the second
// used once the first is taken.
struct HistoryContext {
  int code1 = 0, code2 = 0;
  void store(int code) {
    if (code1 == 0) code1 = code;
    else code2 = code;
  }
};

// The header values the history rules read.
struct DiagnosisHeader {
  int daysAfterInfarct = 0;
  int code1 = 0, code2 = 0;
};

// Context for the older (comparison) ECG: `current` is the current record,
// `comparison` the comparison's own header, M the whole days between the two
// recordings plus one. `comparisonDays` receives the days after infarct the
// comparison's header is to carry (unchanged unless the infarct rule applies).
HistoryContext comparisonContext(const DiagnosisHeader& current, const DiagnosisHeader& comparison, int M,
                                 int* comparisonDays);
// Context for the current ECG after an analysed comparison: what the
// comparison's diagnoses tell about the current one.
HistoryContext currentContext(const DiagnosisHeader& current, const DiagnosisHeader& comparison, int M);

// Whole days between two recording dates (days since 1899-12-30) plus one.
int daysBetweenPlusOne(double earlier, double later);

// One record as the measurement takes it, from a loaded patient record.
analysis::AnalysisRecord analysisRecordOf(const TPacientInfo& record);

// What the run needs beside the records.
struct AnalysisSettings {
  bool comparisonDue = false;  // EntryKind below 4, not verification, AnalisDin or serial mode 2
  bool UseCode = false;
  bool LegacyRecordMode = false;
  int SerialAnalis = 1;
  bool ShowNorma = true;
  std::filesystem::path dataPath;  // t_zakl.txt and t_dom.txt
};

struct AnalysisInput {
  analysis::AnalysisRecord current;
  std::optional<analysis::AnalysisRecord> comparison;  // set when a comparison record is chosen
  AnalysisSettings settings;
};

struct AnalysisOutcome {
  bool failed = false;              // the current ECG was refused
  int ComparisonState = 0;          // 0 none or failed, 2 comparison analysed
  HistoryContext context;
  std::array<std::uint8_t, 11> conclusion{};  // urgency grade and ten codes; zero after a refusal
  std::string summary;              // UTF-8; "отказ" after a refusal
  analysis::ResultsBytes tpr{};
  std::array<std::uint8_t, store::kX6Bytes> x6{};
  std::array<std::uint8_t, store::kRRBytes> rr{};
  std::uint8_t cikl1 = 0, cikl2 = 0;
  std::optional<std::array<std::uint8_t, store::kDin2Bytes>> comparisonDin2;  // for the comparison study
  std::array<std::uint8_t, store::kDin2Bytes> din2{};  // the current ECG's dynamics block
  std::array<std::uint8_t, 13> ComparisonLeadMask{};  // [1..12]
  store::HeartRateValues heartRate;
  std::vector<int> AbnormalCycles;  // cycles of the first column whose class is above 1
  int ComparisonPass = 0;
};

// Runs the measurement and the conclusion. Never throws for a refused ECG.
AnalysisOutcome AnalisECG(analysis::WorkArea& wa, AnalysisInput& in, const conclusion::KnowledgeBase& kb);

// The refusal of a record that could not be measured at all (an exception
// of the run): the same outcome as a refusal by a stage.
AnalysisOutcome refusedOutcome();

// Writes the outcome into study `studyId` in one transaction (the caller's
// when one is active): comment, grade, codes, tpr (and din2 in the comparing
// modes), the cycle tables, and the comparison study's din2. A refused ECG is
// stored as "отказ" with no codes, so it never carries the codes of another
// ECG. False with the reason; after a failure in a transaction of its own
// nothing of it is stored.
bool storeOutcome(db::Connection& c, int studyId, int comparisonStudyId, TPacientInfo& record,
                  const AnalysisOutcome& o, const store::StoreSettings& settings, QString* error);

// One update of tpr; one of x6, rr, cikl1, cikl2.
bool WriteStudyTpr(db::Connection& c, int studyId, std::span<const std::uint8_t, store::kTprBytes> tpr,
                   QString* error);
bool WriteCycleTables(db::Connection& c, int studyId, std::span<const std::uint8_t, store::kX6Bytes> x6,
                      std::span<const std::uint8_t, store::kRRBytes> rr, int cikl1, int cikl2, QString* error);

// The serial tactics of t_takt.txt: the lines in the order the list receives
// them (the part after marker 9 first, then the part before it), and the last
// tactic code met (0 when none).
struct StudyTakt {
  store::ZaklLineList lines;
  int lastTacticCode = 0;
};
StudyTakt parseStudyTakt(const std::vector<std::string>& lines);

}  // namespace talvesk::workplace
