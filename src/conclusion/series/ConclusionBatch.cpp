/*
 * Re-concludes a range of studies and reports how their answer codes differ from an earlier result
 * file. ConclusionBatch::run checks the request, then hands each study to the StudyAnalysis it was
 * constructed with, which either loads stored measurements or measures anew; both end in
 * concludeAlone. One work area is shared by the whole run, so each analysis has to reset what the
 * previous study left in it. The codes are collected in memory, compared by differences, and
 * written out once after the loop.
 */
#include "conclusion/series/ConclusionBatch.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/AnalysisTextFile.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/Conclusion.h"
#include "core/CodePage.h"
#include "core/SystemHelpers.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusion {

namespace {

// The one name of the conclusion text file of the data folder.
constexpr const char* kZaklFileName = "t_zakl.txt";
constexpr std::size_t kNewNameLength = 20;

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The whole trimmed text must be a number that fits an int: " 42 " gives 42, while "12a", "+5", an
// empty field and an overflowing number give nullopt.
std::optional<int> integer(const std::string& text) {
  const std::string t = trimmed(text);
  int v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Concludes the measured record in the work area without a comparison ECG;
// the conclusion follows the measurement's lines of t_zakl.txt when the
// measurement left the file open.
bool concludeAlone(analysis::WorkArea& wa, ConclusionEngine& engine, const ConclusionInputs& inputs, std::string* error) {
  wa.ComparisonPass = 0;
  wa.ConclusionResult.fill(0);
  // An open file already holds the measurement's lines, so the conclusion is appended. Otherwise
  // the file is started afresh and ZaklWriteOne has to come before MakeConclusion. The file stays
  // open on return; run closes it.
  if (!wa.ZaklFile.isOpen()) {
    std::string openError;
    if (!wa.ZaklFile.rewrite(wa.DataPath / kZaklFileName, &openError)) {
      if (error) *error = openError;
      return false;
    }
    analysis::ZaklWriteOne(wa);
  }
  MakeConclusion(wa, engine, inputs);
  return true;
}

}  // namespace

// Zero, the empty slot, is not in the list, so callers test for it separately.
bool isIgnoredInComparison(int code) {
  static constexpr int kIgnored[] = {4, 7, 8, 9, 17, 22, 38, 42, 73, 102};
  return std::find(std::begin(kIgnored), std::end(kIgnored), code) != std::end(kIgnored);
}

// The returned function keeps references to the connection, engine and inputs, so these must
// outlive it.
StudyAnalysis storedResultsAnalysis(db::Connection& c, ConclusionEngine& engine, const ConclusionInputs& inputs) {
  return [&c, &engine, &inputs](int studyId, analysis::WorkArea& wa, std::array<std::uint8_t, 11>& dynamics,
                                std::string* error) {
    std::array<std::uint8_t, store::kTprBytes> tpr{};
    QString why;
    if (!store::LoadStudyTprByID(c, studyId, tpr, &why)) {
      if (error) *error = why.isEmpty() ? std::string("нет результатов измерения") : why.toStdString();
      return false;
    }
    const auto results = analysis::parseResults(tpr);
    if (!results) {
      if (error) *error = "результаты измерения повреждены";
      return false;
    }
    // A stored record that no measurement can have produced is damaged.
    for (int j = 0; j <= 12; ++j)
      for (int i = 1; i <= 46; ++i)
        if (!std::isfinite(results->TC(j, i))) {
          if (error) *error = "результаты измерения повреждены";
          return false;
        }
    // This must precede the heart rate below, which is read back from the work area's table.
    analysis::setCurrentResults(wa, *results);
    wa.ResultStudyNumber = studyId;
    wa.AnalysisFailed = 0;
    // Stored results come without a recording setup, so twelve leads in their natural order are
    // assumed.
    wa.ChannelCount = wa.LeadCount = 12;
    for (int k = 1; k <= 12; ++k) wa.LeadOrder[k] = static_cast<std::int16_t>(k);
    const float rate = wa.TC(0, 31);
    // A rate outside 0..1000 becomes 0, which also keeps the cast within 16 bits. Under the
    // default rounding mode halves go to the even number: 72.5 gives 72.
    wa.Css = static_cast<std::int16_t>(rate > 0 && rate < 1000 ? std::nearbyint(rate) : 0);
    dynamics.fill(0);
    return concludeAlone(wa, engine, inputs, error);
  };
}

// The measuring function is moved into the result, but engine and inputs are held by reference and
// must outlive it.
StudyAnalysis measuredStudyAnalysis(MeasureStudy measure, ConclusionEngine& engine, const ConclusionInputs& inputs) {
  return [measure = std::move(measure), &engine, &inputs](int studyId, analysis::WorkArea& wa,
                                                          std::array<std::uint8_t, 11>& dynamics, std::string* error) {
    dynamics.fill(0);
    // Cleared before measuring because a refused record returns without reaching concludeAlone,
    // and would otherwise keep the previous study's codes.
    wa.ConclusionResult.fill(0);
    RhythmFlags flags;
    if (!measure(studyId, wa, flags, error)) return false;
    // A refused record keeps zero codes; its refusal is the text of t_zakl.txt.
    if (wa.AnalysisFailed != 0) return true;
    return concludeAlone(wa, engine, inputs, error);
  };
}

ConclusionBatch::ConclusionBatch(db::Connection& c, const KnowledgeBase& kb, std::filesystem::path dataPath, int dbSize,
                                 StudyAnalysis analyse)
    : m_c(c), m_kb(kb), m_dataPath(std::move(dataPath)), m_dbSize(dbSize), m_analyse(std::move(analyse)) {}

// Compares slots 1..10 as sets, so a mere change of order reports nothing and returns an empty
// line. If study 57 had codes 3 and 12 and now has 12 and 20, the line is "57 ---  a   +++  b",
// where a and b are the short names of 3 and 20.
std::string ConclusionBatch::differences(int studyId, const std::array<std::uint8_t, 11>& now,
                                         const std::array<std::uint8_t, 11>& before) const {
  auto has = [](const std::array<std::uint8_t, 11>& set, int code) {
    return std::find(set.begin() + 1, set.end(), code) != set.end();
  };
  auto name = [&](int code) {
    // Codes count from 1 and answers from 0. A code outside the current knowledge base is printed
    // as its number.
    const AnswerRecord* a = code >= 1 && static_cast<std::size_t>(code) <= m_kb.answers.size()
                                ? &m_kb.answers[static_cast<std::size_t>(code - 1)] : nullptr;
    return a ? a->shortName : std::to_string(code);
  };
  std::string line;
  for (int k = 1; k <= 10; ++k) {
    const int code = before[static_cast<std::size_t>(k)];
    if (code == 0 || isIgnoredInComparison(code) || has(now, code)) continue;
    if (line.empty()) line = std::to_string(studyId) + " --- ";
    line += " " + name(code);
  }
  bool gained = false;
  for (int k = 1; k <= 10; ++k) {
    const int code = now[static_cast<std::size_t>(k)];
    if (code == 0 || isIgnoredInComparison(code) || has(before, code)) continue;
    // With nothing lost the line starts here, holding just the id before the "+++" part.
    if (line.empty()) line = std::to_string(studyId);
    if (!gained) line += "   +++ ";
    gained = true;
    line += " " + name(code);
  }
  return line;
}

ConclusionBatch::Outcome ConclusionBatch::run(const BatchRequest& request, double now) {
  // Everything is checked before the new file replaces anything.
  const std::string earlierName = trimmed(request.earlierName);
  std::string readError;
  const auto earlier = readBatchResultFile(m_dataPath / (earlierName + ".dta"), &readError);
  if (!earlier) {
    // A file that is there but does not hold together says why.
    const bool missing = !std::filesystem::exists(m_dataPath / (earlierName + ".dta"));
    return {false, missing ? " нет файла " + request.earlierName : " " + readError + " " + request.earlierName,
            Field::Earlier};
  }
  const auto first = integer(request.firstText);
  if (!first) return {false, " не число " + request.firstText, Field::First};
  const auto last = integer(request.lastText);
  if (!last) return {false, " не число " + request.lastText, Field::Last};
  // Both ends are inclusive, and a single study is given as first equal to last.
  if (*first < 1 || *first > m_dbSize || *last < *first || *last > m_dbSize)
    return {false, " диапазон 1.." + std::to_string(m_dbSize), Field::First};

  const std::string newName = cp::utf8Left(trimmed(request.newName), kNewNameLength);
  m_lastFile = m_dataPath / (newName + ".dta");
  BatchResultFile result = BatchResultFile::empty(now, *first, *last);

  // Cleared only after the checks, so a rejected request leaves the previous report readable.
  m_report.clear();
  m_report.push_back("    Вер." + GetVersionText() + "    файл " + newName + "   ср. с " + earlierName + "  " +
                     std::to_string(*first) + "-" + std::to_string(*last));

  auto wa = analysis::makeWorkArea();
  wa->DataPath = m_dataPath;
  for (int n = *first; n <= *last; ++n) {
    QString error;
    const auto notRefused = store::IsStudyNotRefused(m_c, n, &error);
    // No value means the query failed, which is reported. A refused study is passed over below
    // without a line, and its record stays empty.
    if (!notRefused) {
      m_report.push_back(std::to_string(n) + " пропущено: " + error.toStdString());
      continue;
    }
    if (!*notRefused) continue;
    if (progress)
      progress(static_cast<int>(std::nearbyint((n - *first + 1) * 100.0 / (*last - *first + 1))), n);
    std::array<std::uint8_t, 11> dynamics{};
    std::string why;
    wa->AnalysedStudyNumber = wa->TraceStudyNumber = n;
    if (!m_analyse(n, *wa, dynamics, &why)) {
      // Closed after failure as well as success, because concludeAlone takes an open file as a
      // sign that this study's measurement has already written to it.
      if (wa->ZaklFile.isOpen()) wa->ZaklFile.close();
      m_report.push_back(std::to_string(n) + " пропущено: " + why);
      continue;
    }
    if (wa->ZaklFile.isOpen()) wa->ZaklFile.close();
    // The pointer is used untested, so the loop must keep to the range passed to
    // BatchResultFile::empty.
    BatchRecord* record = result.find(n);
    record->conclusion = wa->ConclusionResult;
    record->dynamics = dynamics;
    const BatchRecord* before = earlier->find(n);
    // A record that failed analysis has zero codes, and comparing it would list every earlier code
    // as lost. Studies absent from the earlier file have nothing to compare with.
    if (wa->AnalysisFailed == 0 && before) {
      const std::string line = differences(n, record->conclusion, before->conclusion);
      if (!line.empty()) m_report.push_back(line);
    }
  }
  std::string writeError;
  // A failed write comes back as ran = false, but the report lines gathered so far are kept, with
  // the error added last.
  if (!writeBatchResultFile(m_lastFile, result, &writeError)) {
    m_report.push_back(writeError);
    return {false, writeError, Field::None};
  }
  return {true, {}, Field::None};
}

}  // namespace talvesk::conclusion
