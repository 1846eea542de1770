/*
 * Runs the ECG analysis of one study and writes its outcome to the database. analysisRecordOf
 * turns a loaded patient record into measurement input. AnalisECG then measures the comparison
 * ECG, when one is due, and after it the current one in the same work area, so the order of the
 * two runs matters. The diagnosis codes in one ECG's header pass through comparisonContext or
 * currentContext to become the history of the other. storeOutcome saves the result, joining a
 * running transaction or opening its own. parseStudyTakt stands apart from that path and orders
 * the lines of a tactics text.
 */
#include "workplace/AnalysisRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>

#include "analysis/MeasurementDriver.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/Conclusion.h"
#include "conclusion/ConclusionEngine.h"
#include "conclusion/KnowledgeBase.h"
#include "core/CodePage.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "database/store/StudyColumns.h"

namespace talvesk::workplace {

namespace {

// Both codes count as infarct; the context rules below choose 12 up to 14 days after it and 7
// beyond that.
bool isInfarct(int code) { return code == 7 || code == 12; }
bool anyInfarct(int a, int b) { return isInfarct(a) || isInfarct(b); }
bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

DiagnosisHeader diagnosisOf(const analysis::RecordHeaderBlock& h) {
  using namespace analysis;
  return {headerWord(h, header::DaysAfterInfarct), headerWord(h, header::DiagnosCode1),
          headerWord(h, header::DiagnosCode2)};
}

// The QByteArray constructor copies the bytes, so the span's storage need not outlive the bound
// query.
QByteArray blob(std::span<const std::uint8_t> b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The constant false lets callers chain it after || and return the failure in one expression.
bool failWith(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

int PatientAge(int inputYear, int inputMonth, int inputDay, int birthYear, int birthMonth, int birthDay) {
  int age = inputYear - birthYear;
  // The year difference is one too high until the birthday is reached: born 11.03.1960 and
  // recorded 10.03.2024 gives 64 - 1 = 63.
  if (inputMonth < birthMonth || (inputMonth == birthMonth && inputDay < birthDay)) --age;
  return age;
}

// The order of the rules matters, because store keeps the first code and lets each later one
// overwrite code2. With N = 20, M = 5, r = 12, s = 3 and a comparison without infarct, 7, 12 and 3
// are stored in turn and the result is 7 and 3.
HistoryContext comparisonContext(const DiagnosisHeader& cur, const DiagnosisHeader& cmp, int M, int* comparisonDays) {
  HistoryContext ctx;
  const int N = cur.daysAfterInfarct, r = cur.code1, s = cur.code2;
  if (comparisonDays) *comparisonDays = cmp.daysAfterInfarct;
  // N >= M means the infarct was already there when the older ECG was taken, although its own
  // header does not say so. N = 16 and M = 5 put it 11 days after the infarct, which gives code
  // 12.
  if (N >= M && anyInfarct(r, s) && !anyInfarct(cmp.code1, cmp.code2)) {
    ctx.store(N - M > 14 ? 7 : 12);
    if (comparisonDays) *comparisonDays = N - M;
  }
  auto notIschaemic = [](int c) { return c != 6 && !isInfarct(c); };
  if (M < 60 && (r == 6 || s == 6) && notIschaemic(cmp.code1) && notIschaemic(cmp.code2)) ctx.store(6);
  if (inRange(r, 10, 20)) ctx.store(r);
  if (inRange(s, 10, 20)) ctx.store(s);
  // Codes 1 to 5 are carried back less than a year, while 10 to 20 above apply at any distance.
  if (M < 365) {
    if (inRange(r, 1, 5)) ctx.store(r);
    if (inRange(s, 1, 5)) ctx.store(s);
  }
  return ctx;
}

HistoryContext currentContext(const DiagnosisHeader& cur, const DiagnosisHeader& cmp, int M) {
  HistoryContext ctx;
  const int D = cmp.daysAfterInfarct;
  // The infarct still counts while its age at the current recording stays below 46 days: D = 10
  // with M = 4 makes 14 and gives 12, with M = 5 it makes 15 and gives 7. A D of 0 skips the rule.
  if (D > 0 && D + M < 46 && anyInfarct(cmp.code1, cmp.code2) && !anyInfarct(cur.code1, cur.code2))
    ctx.store(D + M > 14 ? 7 : 12);
  // Code 7 is in neither range, so it can reach the context only through the infarct rule above.
  for (int c : {cmp.code1, cmp.code2})
    if (inRange(c, 1, 6) || inRange(c, 10, 20)) ctx.store(c);
  return ctx;
}

int daysBetweenPlusOne(double earlier, double later) {
  // Flooring drops the time of day, so calendar days count: 45000.9 to 45001.1 gives 2, and two
  // recordings of one day give 1.
  return static_cast<int>(std::floor(later) - std::floor(earlier)) + 1;
}

analysis::AnalysisRecord analysisRecordOf(const TPacientInfo& r) {
  analysis::AnalysisRecord a;
  const auto& h = r.Header().bytes();
  std::copy(h.begin(), h.end(), a.Header.begin());
  a.LeadList = r.LeadList;
  // Word 0 is the number of recorded leads for the measurement.
  const int leads = static_cast<int>(std::count_if(r.LeadList.begin() + 1, r.LeadList.begin() + 13,
                                                   [](std::int16_t v) { return v > 0; }));
  // A record that names no lead is taken as the full set, with a count of 12 and the leads 1 to 12
  // in order.
  a.LeadList[0] = static_cast<std::int16_t>(leads > 0 ? leads : 12);
  if (leads == 0)
    for (int k = 1; k <= 12; ++k) a.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
  // The copy stops at the row capacity of the analysis record; samples of a longer recording
  // beyond it are not measured.
  const int n = std::min(r.SamplesPerLead(), analysis::kSampleRows);
  for (int lead = 1; lead <= 12; ++lead) {
    auto src = r.MainSamples().lead(lead);
    std::copy_n(src.begin(), n, a.MainSamples.begin() + static_cast<std::ptrdiff_t>(analysis::AnalysisRecord::index(lead, 1)));
  }
  a.PacientNum = static_cast<std::int32_t>(r.PacientNum);
  const auto t = r.InputDate();
  const auto days = std::chrono::floor<std::chrono::days>(t);
  const auto epoch = std::chrono::local_days(std::chrono::year{1899} / 12 / 30);
  // The whole part counts days and the fraction is the share of the day: 1900-01-01 06:00 becomes
  // 2.25.
  a.InputDate = static_cast<double>((days - epoch).count()) +
                static_cast<double>((t - days).count()) / 86400.0;
  a.RecordSeconds = r.RecordSeconds > 0 ? r.RecordSeconds : r.SamplesPerLead() / analysis::kSamplesPerSecond;
  for (int k = 1; k <= 12; ++k) a.LeadOrder[static_cast<std::size_t>(k - 1)] = r.LeadList[static_cast<std::size_t>(k)];
  a.PatientAge = static_cast<std::int16_t>(PatientAge(r.InputYear(), r.InputMonth(), r.InputDay(), r.FullBirthYear() > 0 ? r.FullBirthYear() : r.BirthYear(),
                                                      r.BirthMonth(), r.BirthDayOfMonth()));
  a.ApmRecord = r.apmflag > 0 ? 1 : 0;
  return a;
}

// The other members keep their defaults, so the blobs are zeros and comparisonDin2 stays unset,
// which makes storeOutcome leave the comparison study alone.
AnalysisOutcome refusedOutcome() {
  AnalysisOutcome o;
  o.failed = true;
  o.summary = kRefusedSummary;
  return o;
}

AnalysisOutcome AnalisECG(analysis::WorkArea& wa, AnalysisInput& in, const conclusion::KnowledgeBase& kb) {
  AnalysisOutcome o;
  wa.DataPath = in.settings.dataPath;
  wa.VerificationMode = in.settings.LegacyRecordMode ? 1 : 0;
  conclusion::ConclusionEngine engine(kb);
  conclusion::ConclusionInputs inputs;
  inputs.SerialMode = in.settings.SerialAnalis;
  inputs.ShowNormaFlag = in.settings.ShowNorma ? 1 : 0;
  // The inputs are changed further after this call, once per ECG, so the code relies on the stages
  // reading them by reference; engine and inputs must live as long as stages.
  const analysis::AnalysisStages stages = conclusion::stagesWithConclusion(engine, inputs);
  auto setContext = [&](const HistoryContext& ctx) {
    inputs.RecordCategoryCodes = {0, static_cast<std::int16_t>(ctx.code1), static_cast<std::int16_t>(ctx.code2)};
    wa.AnalysisGroup1 = static_cast<std::int16_t>(ctx.code1);
    wa.AnalysisGroup2 = static_cast<std::int16_t>(ctx.code2);
  };
  const DiagnosisHeader current = diagnosisOf(in.current.Header);

  // The comparison ECG first: its results become the reference of the current one.
  if (in.settings.comparisonDue && in.comparison) {
    analysis::AnalysisRecord& cmp = *in.comparison;
    const int M = daysBetweenPlusOne(cmp.InputDate, in.current.InputDate);
    int days = 0;
    const HistoryContext ctx = comparisonContext(current, diagnosisOf(cmp.Header), M, &days);
    wa.ComparisonPass = 1;
    analysis::LoadAnalysisRecord(wa, cmp, true, true, stages);
    // The adjusted days go into the work area's header, so this has to follow the loading that
    // fills it.
    analysis::setHeaderWord(wa.RecordHeader, analysis::header::DaysAfterInfarct, static_cast<std::int16_t>(days));
    setContext(ctx);
    analysis::RunMeasurement(wa, stages);
    // A refused comparison leaves no reference behind: the state stays 0 and the current ECG is
    // analysed as if none had been due.
    if (wa.AnalysisFailed == 0) {
      analysis::KeepComparisonResults(wa, in.current.PacientNum);
      for (int l = 1; l <= wa.LeadCount && l <= analysis::kLeads; ++l) {
        const int k = wa.LeadOrder[l];
        if (k >= 1 && k <= 12) o.ComparisonLeadMask[static_cast<std::size_t>(k)] = 1;
      }
      if (stages.MakeConclusion) stages.MakeConclusion(wa);
      // Taken before the current ECG's conclusion runs, since both conclusions share this engine
      // and its CurrentDin2.
      o.comparisonDin2 = engine.CurrentDin2;
      // What the earlier ECG was found to have is the reference the current
      // one's findings are told against: a finding both have neither
      // appears nor goes away.
      inputs.ReferenceDin2 = engine.CurrentDin2;
      inputs.RefLeadCount = wa.LeadCount;
    }
    o.ComparisonState = wa.AnalysisFailed == 0 ? 2 : 0;
  }

  // The current ECG, with the history the comparison tells.
  wa.ComparisonPass = static_cast<std::int16_t>(o.ComparisonState == 2 ? 2 : 0);
  std::copy(o.ComparisonLeadMask.begin() + 1, o.ComparisonLeadMask.end(), inputs.RefLeadPresent.begin() + 1);
  analysis::LoadAnalysisRecord(wa, in.current, true, false, stages);
  HistoryContext ctx;
  if (o.ComparisonState == 2 && in.comparison && in.settings.UseCode)
    ctx = currentContext(current, diagnosisOf(in.comparison->Header),
                         daysBetweenPlusOne(in.comparison->InputDate, in.current.InputDate));
  // Set even when the context is empty, otherwise the codes given to the comparison ECG would
  // still stand for the current one.
  setContext(ctx);
  o.context = ctx;
  analysis::RunMeasurement(wa, stages);
  o.ComparisonPass = wa.ComparisonPass;
  if (wa.AnalysisFailed != 0) {
    o.failed = true;
    o.summary = kRefusedSummary;
    // Clearing comes before the serialising below, so in this mode the stored tpr and the heart
    // rate values of a refused ECG come from zeroed fields.
    if (in.settings.LegacyRecordMode) {
      wa.TC.fill(0.0f);
      wa.LeadComplexFlags.fill(0);
      for (int k = 1; k <= 15; ++k) wa.SummaryCodes[k] = 0;
    }
  } else {
    if (stages.MakeConclusion) stages.MakeConclusion(wa);
    o.summary = conclusion::summaryText(wa);
    o.conclusion = wa.ConclusionResult;
    o.din2 = engine.CurrentDin2;
  }
  wa.AnalysedStudyNumber = in.current.PacientNum;
  o.tpr = analysis::serializeResults(analysis::currentResults(wa));
  o.x6 = analysis::x6Bytes(wa);
  o.rr = analysis::rrBytes(wa);
  o.cikl1 = wa.Cikl[1];
  o.cikl2 = wa.Cikl[2];
  o.heartRate = {wa.TC(0, 16), wa.TC(0, 31), wa.TC(0, 32), wa.TC(0, 33), wa.SummaryCodes[2], wa.SummaryCodes[6]};
  for (int i = 1; i <= std::min<int>(wa.Cikl[1], analysis::kMaxCycles); ++i)
    if (wa.Eks(1, i) > 1) o.AbnormalCycles.push_back(i);
  return o;
}

bool WriteStudyTpr(db::Connection& c, int studyId, std::span<const std::uint8_t, store::kTprBytes> tpr, QString* error) {
  db::Query q(c.newQuery("UPDATE study SET tpr = :tpr WHERE id = :id"));
  q.bind(QStringLiteral("tpr"), blob(tpr)).bind(QStringLiteral("id"), studyId);
  return q.exec() || failWith(error, q.error());
}

bool WriteCycleTables(db::Connection& c, int studyId, std::span<const std::uint8_t, store::kX6Bytes> x6,
                      std::span<const std::uint8_t, store::kRRBytes> rr, int cikl1, int cikl2, QString* error) {
  db::Query q(c.newQuery("UPDATE study SET x6 = :x6, rr = :rr, cikl1 = :c1, cikl2 = :c2 WHERE id = :id"));
  q.bind(QStringLiteral("x6"), blob(x6)).bind(QStringLiteral("rr"), blob(rr));
  q.bind(QStringLiteral("c1"), cikl1).bind(QStringLiteral("c2"), cikl2).bind(QStringLiteral("id"), studyId);
  return q.exec() || failWith(error, q.error());
}

// The comment and conclusion of the record are changed before any write, so they stay changed in
// memory when saving fails. A false return inside the caller's transaction leaves the rollback to
// the caller.
bool storeOutcome(db::Connection& c, int studyId, int comparisonStudyId, TPacientInfo& record,
                  const AnalysisOutcome& o, const store::StoreSettings& settings, QString* error) {
  // A refusal never carries the codes of the ECG analysed before it.
  record.setComment(o.summary);
  record.ConclusionResult = o.failed ? std::array<std::uint8_t, 11>{} : o.conclusion;
  // Inside the caller's transaction when one is active (the statistics
  // rebuild stores every study in its one transaction), else in one of its own.
  std::optional<db::Transaction> own;
  if (!c.inTransaction()) {
    own.emplace(c);
    if (!own->isActive()) return failWith(error, own->error());
  }
  const std::span<const std::uint8_t, store::kDin2Bytes> din2(o.din2);
  // A refused ECG passes no din2 at all instead of a block of zeros.
  if (!store::SaveStudyZakl(c, studyId, record, o.tpr, o.failed ? std::nullopt : std::optional(din2), settings, error))
    return false;
  if (!WriteCycleTables(c, studyId, o.x6, o.rr, o.cikl1, o.cikl2, error)) return false;
  // Does not depend on o.failed: a comparison that was analysed keeps its din2 even if the current
  // ECG was refused.
  if (o.comparisonDin2 && comparisonStudyId > 0 &&
      !store::SaveStudyDin2ByID(c, comparisonStudyId, std::span<const std::uint8_t, store::kDin2Bytes>(*o.comparisonDin2), error))
    return false;
  // Commits only a transaction opened here; a borrowed one stays open for its owner.
  return !own || own->commit() || failWith(error, own->error());
}

// Reads the list twice, adding the text after marker 9 in the first pass and the text before it in
// the second. The lines "Alpha", "9", "Beta" come out as Beta, Alpha; without a 9 the second pass
// adds everything.
StudyTakt parseStudyTakt(const std::vector<std::string>& lines) {
  StudyTakt out;
  for (int pass = 1; pass <= 2; ++pass) {
    bool adding = pass == 2;
    int style = 0;
    for (const std::string& line : lines) {
      // Length alone separates text from markers, so lines must come without line ends. Shorter
      // lines that are not a whole number, empty ones included, are dropped.
      if (line.size() > 2) {
        if (adding) out.lines.push_back({cp::cp1251ToUtf8(line), style});
        continue;
      }
      int marker = 0;
      const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), marker);
      if (ec != std::errc() || end != line.data() + line.size()) continue;
      if (marker >= 0 && marker <= 3) style = marker;
      else if (marker == 7 || marker == 8) continue;
      else if (marker == 9) adding = pass == 1;
      else if (marker == 10) style = pass == 1 ? 14 : 3;
      else {
        // Marker 5 gives style 3, for example. Styles are followed even while nothing is added, so
        // one set before marker 9 still holds after it.
        style = marker - 2;
        // The first pass already meets the markers of both parts, so the last in file order wins;
        // the second pass would repeat them.
        if (pass == 1) out.lastTacticCode = marker;
      }
    }
  }
  return out;
}

}  // namespace talvesk::workplace
