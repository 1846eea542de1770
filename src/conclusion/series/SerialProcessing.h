#pragma once
// Serial ECG processing: one ECG of a patient's series (the patient's resting
// ECGs, oldest first) is measured, concluded while it is compared with the ECG
// just before it, compared once more with a chosen reference ("base") ECG,
// and its per-study results are stored: the measurements (tpr, x6, rr, cikl1,
// cikl2), the findings block din2, the summary comment, the conclusion codes,
// the cumulative series statistics stat, both comparison records (rezdin with
// the previous ECG, rezdin_op with an older reference, zero when the
// reference is the previous ECG) and the reference's id in base.
//
// Everything a study's results depend on is read from the stored rows of the
// earlier studies of its series, never from what an earlier call left behind:
// the statistics start from the previous study's stat, the comparison counts
// take the previous study's rezdin and tactic, the reference choice reads the
// earlier rows into buffers of its own. So a study processed again, in any
// order, gets the same results. A study whose predecessor was never processed
// (it has no stat yet) has the predecessors processed first.
//
// A refused analysis keeps the study's stored measurements and findings: only
// the comment "отказ" and the empty conclusion codes are stored, and the
// conclusion is not counted.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/WorkArea.h"
#include "conclusion/BatchResultFile.h"
#include "conclusion/ConclusionEngine.h"

namespace talvesk::db {
class Connection;
}
namespace talvesk::store {
class PacientStudies;
}

namespace talvesk::conclusion {

// The series statistics record (study column stat, 882 bytes): SmallInt
// counters, cumulative over the series up to and including the study.
struct SerialStat {
  static constexpr std::size_t kBytes = 882;
  std::array<std::int16_t, 116> answers{};                  // [1..115]
  std::array<std::array<std::int16_t, 8>, 31> regions{};    // [category 1..30][region 1..7]
  std::array<std::int16_t, 5> groups{};                     // [1..4] overload groups
  std::array<std::int16_t, 53> items{};                     // [1..52] serial items
  std::array<std::int16_t, 8> tactics{};                    // [0..7]
  std::array<std::int16_t, 5> rhythmFlags{};                // [1..4]
  std::array<std::array<std::int16_t, 13>, 5> leads{};      // [row 1..4][lead 1..12]

  std::array<std::uint8_t, kBytes> encode() const;
  static SerialStat decode(std::span<const std::uint8_t, kBytes> bytes);
  bool operator==(const SerialStat&) const = default;
};

// The two whole-record flags of the rhythm analysis that the statistics count.
struct RhythmFlags {
  int RhythmFlag1 = 0, RhythmFlag2 = 0;
};

// Loads and measures a study into the work area (the record's lead list, TC,
// LeadFormCodes, SummaryCodes, LeadTrepet, the cycle tables, AnalysisFailed);
// false with the reason when the study cannot be measured at all.
using MeasureStudy =
    std::function<bool(int studyId, analysis::WorkArea& wa, RhythmFlags& flags, std::string* error)>;

using DynamicsBytes = std::array<std::uint8_t, kDynamicsSize>;

class SerialProcessor {
 public:
  // `patientId` owns the studies of `series`; `inputs.SerialMode` is the
  // serial analysis setting.
  SerialProcessor(db::Connection& c, ConclusionEngine& engine, ConclusionInputs& inputs,
                  std::filesystem::path dataPath, MeasureStudy measure);

  void setSeries(const store::PacientStudies& series, int patientId);
  // While set, every processed study's record is written at its place in the
  // batch result file (a study outside the file's range is not recorded).
  void setBatchFile(BatchResultFile* file) { m_batch = file; }

  // Processes the ECG at list index `index`; an index outside the series
  // does nothing. False with the reason on a database error or a study that
  // cannot be measured; what was stored before the failure stays.
  bool ProcessSerialECG(int index, std::string* error);
  // Every study of the series, oldest first; `progress` gets the percentage
  // done after each study.
  bool ProcessPatientSeries(std::string* error, const std::function<void(int percent, int studyId)>& progress = {});
  // Chooses the reference ECG of the study at `index` (≥ 1) and stores its
  // id as the study's base. Needs the current ECG's measurements and
  // conclusion in the work area and engine, and PrevDynamics.
  bool SelectReferenceECG(int index, std::string* error);
  // Writes the dynamics of the study at `index` (≥ 1) into t_takt.txt and
  // stores its tactic code (takt), Comment_din and z_d1..z_d10. Needs
  // PrevDynamics, RefDynamics and the reference choice of that study.
  bool WriteDynamicsText(int index, std::string* error);

  // State of the last processed study.
  SerialStat Stat;
  DynamicsBytes PrevDynamics{}, RefDynamics{};
  std::array<std::uint8_t, 11> DynamicsCodes{};  // [0] tactic grade, [1..10] dynamics answers
  int TacticGrade = 0;
  int UrgentItemGrade = 0;
  std::string CommentDin;          // short names of the dynamics answers, at most 100 characters
  bool DynamicsTruncated = false;  // a finding found no room among the ten paragraphs
  int ClinicalCode1 = 0, ClinicalCode2 = 0;  // the record's two clinical codes (0..4)
  int ReferenceIndex = -1;
  int ReferenceStudyId = 0;
  bool CoveredPrev = false, CoveredRef = false;
  const analysis::WorkArea& workArea() const { return *m_wa; }

 private:
  struct LeadSet {
    int count = 0;
    int type = 0;
    std::array<std::int16_t, 12> leads{};
    std::array<std::uint8_t, 14> present{};  // [1..13]; lead 6 of a type-6 ECG is entry 13
  };
  bool loadLeadSet(int index, LeadSet& out, std::string* error) const;
  bool covered(int j, bool& result, std::string* error) const;
  bool suitable(int j, bool f1, bool f2, bool& result, std::string* error) const;
  bool loadReference(int j, std::string* error);
  bool processOne(int index, std::string* error);
  void countConclusion(bool serialSet);
  void countAnswer(int k);
  double daysOf(int j) const;
  int daysBetween(int j, int n) const;

  db::Connection& m_c;
  ConclusionEngine& m_engine;
  ConclusionInputs& m_in;
  std::filesystem::path m_dataPath;
  MeasureStudy m_measure;
  const store::PacientStudies* m_series = nullptr;
  int m_patientId = 0;
  BatchResultFile* m_batch = nullptr;
  std::unique_ptr<analysis::WorkArea> m_wa;
  LeadSet m_current;
};

// The trend tables of a series: one row per ECG in list order, at most
// kTrendRows rows (later ECGs have no row and are counted in `omitted`).
struct TrendTable {
  static constexpr int kTrendRows = 100;
  static constexpr float kNoLead = -1000.0f;
  struct Row {
    std::array<float, 7> params{};                        // [1..6] rate, PQ, P, QRS, QT, axis
    std::array<std::array<float, 4>, 13> leads{};         // [lead 1..12][1..3] ST, T+, T-
    DynamicsBytes dynamics{};                             // stored rezdin, bytes 17..116 only
  };
  std::vector<Row> rows;
  int omitted = 0;
};

// Builds the trend tables from the stored rows of the series; it reads into
// buffers of its own and leaves every analysis table as it is.
bool BuildTrendTable(db::Connection& c, const store::PacientStudies& series, TrendTable& out, std::string* error);

// The history line's clause of a finding by regions (items 10..21) for the
// regions clearly less affected before: " но в <regions> впервые", or how
// often the finding was (" было N раз.", companions' counts) or worsened
// (" ухудшалось N раз.", links' counts) there. `counts` holds per listed region
// the companions' and the links' counts of the earlier ECGs; a region is
// clearly less affected when its count is at most half of the largest region's.
// Empty when no region is.
std::string LessAffectedRegionsClause(const std::vector<int>& regions, const std::vector<std::pair<int, int>>& counts,
                                      bool byCompanions);

}  // namespace talvesk::conclusion
