/*
 * Turns each ECG of a patient's series into stored results and running counters, then reads such
 * rows back as a trend table. ProcessPatientSeries walks the list through ProcessSerialECG, which
 * hands each study to processOne. There, measurement, conclusion, the comparison with the previous
 * ECG, the choice of a reference and the comparison with it run in a fixed order, because they
 * pass data through the shared work area, engine tables, Stat, PrevDynamics and RefDynamics.
 * setSeries has to come first; without it the processing calls find nothing to do.
 */
#include "conclusion/series/SerialProcessing.h"

#include <QString>

#include <cstring>

#include "analysis/ResultsRecord.h"
#include "conclusion/Conclusion.h"
#include "database/Connection.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusion {

namespace {

constexpr const char* kZaklFileName = "t_zakl.txt";
constexpr const char* kTaktFileName = "t_takt.txt";
constexpr const char* kRefusedComment = "отказ";

// Low byte first, whatever the host's byte order: 258 (0x0102) is written as 2, 1. The cast to
// unsigned before the shift keeps the sign bit from being smeared, so -2 becomes 0xFE, 0xFF and
// get16 restores it.
void put16(std::uint8_t* p, std::int16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}
std::int16_t get16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// The counters are 16-bit and wrap like the stored words.
void inc(std::int16_t& v) { v = static_cast<std::int16_t>(static_cast<std::uint16_t>(v) + 1u); }

// Returns false in every case, so a caller can record the reason and leave in one statement. A
// null error pointer just drops the text.
bool fail(std::string* error, const QString& why) {
  if (error) *error = why.toStdString();
  return false;
}

// Days since 1899-12-30 of a date and time.
double dayNumber(const QDateTime& t) {
  // The epoch takes the time spec of t, so both ends are read on the same kind of clock. The
  // fraction is the time of day: in UTC, 1900-01-01 06:00 gives 2.25.
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), t.timeSpec());
  return static_cast<double>(epoch.msecsTo(t)) / 86400000.0;
}

}  // namespace

// ---- SerialStat --------------------------------------------------------------

std::array<std::uint8_t, SerialStat::kBytes> SerialStat::encode() const {
  // The record is 115 + 210 + 4 + 52 + 8 + 4 + 48 = 441 words, which is exactly the 882 bytes of
  // kBytes. The loops carry no bounds check, so a changed range must change kBytes too. Index 0 is
  // an unused slot in every table but tactics and is not written.
  std::array<std::uint8_t, kBytes> out{};
  std::uint8_t* p = out.data();
  auto w = [&](std::int16_t v) { put16(p, v); p += 2; };
  for (int k = 1; k <= 115; ++k) w(answers[k]);
  for (int c = 1; c <= 30; ++c)
    for (int r = 1; r <= 7; ++r) w(regions[c][r]);
  for (int g = 1; g <= 4; ++g) w(groups[g]);
  for (int i = 1; i <= 52; ++i) w(items[i]);
  for (int t = 0; t <= 7; ++t) w(tactics[t]);
  for (int f = 1; f <= 4; ++f) w(rhythmFlags[f]);
  for (int row = 1; row <= 4; ++row)
    for (int n = 1; n <= 12; ++n) w(leads[row][n]);
  return out;
}

// Mirrors encode field by field; the position in the stream is the only thing that identifies a
// counter. A different loop order here would load stored rows into the wrong counters without any
// error. The skipped zero slots keep their initial 0, which lets the defaulted comparison work
// after a round trip.
SerialStat SerialStat::decode(std::span<const std::uint8_t, kBytes> bytes) {
  SerialStat s;
  const std::uint8_t* p = bytes.data();
  auto r16 = [&] { const auto v = get16(p); p += 2; return v; };
  for (int k = 1; k <= 115; ++k) s.answers[k] = r16();
  for (int c = 1; c <= 30; ++c)
    for (int r = 1; r <= 7; ++r) s.regions[c][r] = r16();
  for (int g = 1; g <= 4; ++g) s.groups[g] = r16();
  for (int i = 1; i <= 52; ++i) s.items[i] = r16();
  for (int t = 0; t <= 7; ++t) s.tactics[t] = r16();
  for (int f = 1; f <= 4; ++f) s.rhythmFlags[f] = r16();
  for (int row = 1; row <= 4; ++row)
    for (int n = 1; n <= 12; ++n) s.leads[row][n] = r16();
  return s;
}

// ---- SerialProcessor -----------------------------------------------------------

SerialProcessor::SerialProcessor(db::Connection& c, ConclusionEngine& engine, ConclusionInputs& inputs,
                                 std::filesystem::path dataPath, MeasureStudy measure)
    : m_c(c), m_engine(engine), m_in(inputs), m_dataPath(std::move(dataPath)), m_measure(std::move(measure)),
      m_wa(analysis::makeWorkArea()) {
  m_wa->DataPath = m_dataPath;
}

void SerialProcessor::setSeries(const store::PacientStudies& series, int patientId) {
  // Only the address is kept, so the series object must outlive its use by the processor.
  m_series = &series;
  m_patientId = patientId;
}

double SerialProcessor::daysOf(int j) const { return dayNumber(m_series->PacientStudyDates[static_cast<std::size_t>(j)]); }

int SerialProcessor::daysBetween(int j, int n) const {
  const auto& d = m_series->PacientStudyDates;
  const qint64 ms = d[static_cast<std::size_t>(j)].msecsTo(d[static_cast<std::size_t>(n)]);
  // Whole 24-hour periods, in either order of the arguments, with the remainder cut off: 47 hours
  // count as 1 day. A test such as "> 1" therefore needs at least 48 hours.
  return static_cast<int>((ms < 0 ? -ms : ms) / 86400000);
}

// Builds the presence table that covered compares. The count is capped at 12 to stay within the
// leads array, and lead numbers outside 1..12 leave no mark.
bool SerialProcessor::loadLeadSet(int index, LeadSet& out, std::string* error) const {
  QString why;
  std::uint8_t count = 0, type = 0;
  if (!m_series->LoadOtv(m_c, index, &count, &out.leads, &type, &why)) return fail(error, why);
  out.count = count > 12 ? 12 : count;
  out.type = type;
  out.present.fill(0);
  for (int k = 0; k < out.count; ++k) {
    const int lead = out.leads[static_cast<std::size_t>(k)];
    // Lead 6 of a type-6 ECG gets an entry of its own, so it never matches the lead 6 of an ECG of
    // another type.
    if (lead == 6 && out.type == 6) out.present[13] = 1;
    else if (lead >= 1 && lead <= 12) out.present[static_cast<std::size_t>(lead)] = 1;
  }
  return true;
}

// Tests whether study j has every lead of the current ECG; extra leads in j do no harm. It is
// one-sided: a current ECG with leads 1..3 is covered by one with 1..12, but not the other way
// round. m_current must already be loaded. The answer is in result, while the return value only
// tells whether the leads could be read.
bool SerialProcessor::covered(int j, bool& result, std::string* error) const {
  LeadSet other;
  if (!loadLeadSet(j, other, error)) return false;
  result = true;
  for (int k = 1; k <= 13; ++k)
    if (m_current.present[static_cast<std::size_t>(k)] && !other.present[static_cast<std::size_t>(k)]) result = false;
  return true;
}

// Rejects a candidate whose findings would distort the comparison. f1 and f2 say whether the
// current ECG itself has one of answers 24, 25, 44 or one of 35, 55. A candidate that cannot be
// read is reported as unsuitable and not as an error, so the search goes on to older ones.
bool SerialProcessor::suitable(int j, bool f1, bool f2, bool& result, std::string* error) const {
  // The candidate's findings and measurements go into buffers of their own:
  // the comparison tables of the current ECG stay as they are.
  std::array<std::uint8_t, store::kDin2Bytes> din2{};
  std::array<std::uint8_t, store::kTprBytes> tpr{};
  QString why;
  if (!m_series->LoadStudyDin2(m_c, j, din2, &why) || !m_series->LoadStudyTpr(m_c, j, tpr, &why)) {
    result = false;  // a study without stored results cannot serve as reference
    return true;
  }
  const auto results = analysis::parseResults(tpr);
  if (!results) {
    result = false;
    return true;
  }
  (void)error;
  // Answers are numbered from 1 but din2 from 0, so answer 24 is byte 23. A grade of 2 or more
  // counts as present, as it does for the current ECG in SelectReferenceECG.
  auto had = [&](int a) { return din2[static_cast<std::size_t>(a - 1)] >= 2; };
  const double qrsCur = m_wa->TC(0, 28);
  const double qrsRef = results->TC(0, 28);
  const bool blocked = had(24) || had(25) || had(44);
  result = true;
  // Differences up to 0.015 are tolerated in both width tests. With f1 set and a current value of
  // 0.14, an unblocked candidate at 0.12 is rejected because it is below 0.125, while one at 0.13
  // passes.
  if (!f1 && (blocked || (had(7) && qrsRef >= 0.13)) && qrsRef > qrsCur + 0.015) result = false;
  if (f1 && !blocked && qrsRef < qrsCur - 0.015) result = false;
  if (!f2 && (had(35) || had(55))) result = false;
  return true;
}

// Picks the reference in stages: the previous ECG if it is covered and consulted, fixed rules for
// the second and third ECG, then a backward search with a fallback. With no series or an index
// outside 1..count-1 it returns true and leaves ReferenceIndex at -1, so true alone does not mean
// a reference was found.
bool SerialProcessor::SelectReferenceECG(int n, std::string* error) {
  ReferenceIndex = -1;
  ReferenceStudyId = 0;
  if (!m_series || n < 1 || n >= m_series->PacientStudyCount()) return true;
  const int serialMode = m_in.SerialMode;
  QString why;
  auto consulted = [&](int j, bool& out) {
    const auto v = m_series->LoadStudyConsulting(m_c, j, serialMode, &why);
    if (!v) return fail(error, why);
    out = *v == 1;
    return true;
  };
  // The stored comparison with its previous ECG of study j; zero when it has none.
  auto storedRezdin = [&](int j) {
    DynamicsBytes r{};
    if (!m_series->LoadStudyRezdin(m_c, j, r, nullptr)) r.fill(0);
    return r;
  };
  bool coveredPrev = false, consultedPrev = false;
  if (!covered(n - 1, coveredPrev, error) || !consulted(n - 1, consultedPrev)) return false;
  CoveredPrev = coveredPrev;
  int ref = -1;
  // Mode 2 ignores the consulting mark, here and in the search below.
  if (serialMode != 2 && coveredPrev && consultedPrev) {
    ref = n - 1;
  } else if (n == 1) {
    ref = 0;
  } else if (n == 2) {
    bool c0 = false;
    if (!covered(0, c0, error)) return false;
    // The third ECG prefers the oldest one, and takes its direct predecessor only when study 0
    // lacks a lead of the current ECG.
    ref = c0 ? 0 : 1;
  } else {
    auto has = [&](std::initializer_list<int> answers) {
      for (int a : answers)
        if (m_engine.grade(a) >= 2) return true;
      return false;
    };
    const bool f1 = has({24, 25, 44});
    const bool f2 = has({35, 55});
    // PrevDynamics must already hold the comparison of this study with the previous one. When f3
    // is set, the search below takes the first covered and suitable candidate, whatever its age or
    // grade.
    const bool f3 = PrevDynamics[1] != 0 || storedRezdin(n - 1)[1] != 0;
    if (serialMode == 2 && !f3 && coveredPrev && daysBetween(n - 1, n) > 0) {
      ref = n - 1;
    } else {
      int fallback = -1;
      const double rate = m_wa->TC(0, 31);
      // A previous ECG more than 45 days old is the first choice of fallback. Once set it is not
      // replaced in the loop, which can still find a better reference.
      if (daysBetween(n - 1, n) > 45 && coveredPrev && rate > 45 && rate < 125) fallback = n - 1;
      // Runs from n - 2 towards the oldest study and stops at the first accepted one, so the most
      // recent acceptable ECG wins.
      for (int j = n - 2; j >= 0 && ref < 0; --j) {
        bool cov = false, cons = false, fit = false;
        if (!covered(j, cov, error) || !consulted(j, cons)) return false;
        // Byte 0 of the candidate's own stored comparison. A study without one, such as the first
        // of the series, reads as 0 and passes both grade limits.
        const int grade = storedRezdin(j)[0];
        if (!cov) continue;
        if (!suitable(j, f1, f2, fit, error)) return false;
        if (!fit) continue;
        if ((serialMode != 2 && cons) || f3) {
          ref = j;
          break;
        }
        if (daysBetween(j, n) > 1) {
          if (fallback < 0 && grade < 6) fallback = j;
          // A grade below 4 is enough by itself; 4 or 5 also needs the study before the candidate
          // to be more than 20 days away. With grade 5, a candidate 5 days back is taken if its
          // predecessor lies 25 days back, but not if it lies 15 days back.
          if ((grade < 6 && j > 0 && daysBetween(j - 1, n) > 20) || grade < 4) ref = j;
        }
        // Past these gaps the candidate is taken whatever its grade, so a run of high grades
        // cannot push the reference back without limit. For example, j 16 days back with j - 1 31
        // days back is accepted.
        if (ref < 0 && j > 0 &&
            ((daysBetween(j - 1, n) > 30 && daysBetween(j, n) > 15) ||
             (n - j > 2 && daysBetween(j - 1, n) > 15 && daysBetween(j, n) > 10)))
          ref = j;
      }
      if (ref < 0) {
        if (fallback >= 0) {
          ref = fallback;
        } else {
          // Last resort when nothing was accepted or remembered. From here ref is a valid index,
          // which the lookup of the study id below relies on.
          bool c2 = false;
          if (!covered(n - 2, c2, error)) return false;
          ref = c2 ? n - 2 : n - 1;
        }
      }
    }
  }
  ReferenceIndex = ref;
  ReferenceStudyId = m_series->PacientStudyIDs[static_cast<std::size_t>(ref)];
  // The base is the study's own: it is stored whoever asked for the choice.
  if (!m_series->SetStudyBase(m_c, n, ref, m_patientId, &why)) return fail(error, why);
  bool cr = false;
  if (!covered(ref, cr, error)) return false;
  CoveredRef = cr;
  return true;
}

// Makes study j the one the next comparison runs against. The work area is touched only after
// every load has succeeded. Called a second time, it replaces the previous ECG with the older
// reference.
bool SerialProcessor::loadReference(int j, std::string* error) {
  std::array<std::uint8_t, store::kTprBytes> tpr{};
  QString why;
  if (!m_series->LoadStudyTpr(m_c, j, tpr, &why)) return fail(error, why);
  const auto results = analysis::parseResults(tpr);
  if (!results) return fail(error, QStringLiteral("Результаты измерения ЭКГ %1 повреждены").arg(m_series->PacientStudyIDs[static_cast<std::size_t>(j)]));
  if (!m_series->LoadStudyDin2(m_c, j, m_in.ReferenceDin2, &why)) return fail(error, why);
  LeadSet ref;
  if (!loadLeadSet(j, ref, error)) return false;
  m_wa->TP = *results;
  m_wa->ComparisonNumber = m_series->PacientStudyIDs[static_cast<std::size_t>(j)];
  m_wa->ComparisonDate = daysOf(j);
  m_in.RefLeadCount = ref.count;
  m_in.RefLeadPresent = ref.present;
  return true;
}

void SerialProcessor::countAnswer(int k) {
  inc(Stat.answers[static_cast<std::size_t>(k)]);
  const AnswerRecord* a = m_engine.answer(k);
  // An unknown answer or one with a category outside 1..30 is still counted in answers, but has no
  // row in regions.
  const int c = a ? a->category : 0;
  if (c < 1 || c > 30) return;
  for (int r = 1; r <= kRegions; ++r) {
    const int flag = m_engine.AnswerRegions[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)];
    // Only flags 1 and 3 count for a region; other values leave its counter alone.
    if (flag == 1 || flag == 3) inc(Stat.regions[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
  }
}

// Counts either the answers with setMark 2 or all the others, so the two calls in processOne
// cannot count an answer twice. Answers with a blank phrase or a grade below 2 are passed over.
void SerialProcessor::countConclusion(bool serialSet) {
  for (int k = 1; k <= kAnswerCapacity; ++k) {
    const AnswerRecord* a = m_engine.answer(k);
    if (!a || a->phrase.find_first_not_of(' ') == std::string::npos) continue;
    if ((a->setMark == 2) != serialSet || m_engine.grade(k) < 2) continue;
    countAnswer(k);
  }
}

bool SerialProcessor::ProcessSerialECG(int index, std::string* error) {
  if (!m_series || index < 0 || index >= m_series->PacientStudyCount()) {
    // Only the dynamics text of the last call goes.
    m_wa->DomFile.close();
    m_wa->DomFile.rewrite(m_dataPath / kTaktFileName);
    m_wa->DomFile.close();
    return true;
  }
  // Earlier studies never processed have no statistics to start from: they
  // are processed first, oldest first.
  int start = index;
  // The probe's content is not used; only whether the load works matters. If index is 5 and
  // studies 3 and 4 have no statistics but study 2 does, start moves back to 3 and studies 3, 4
  // and 5 are processed. A gap further back, behind study 2, is not noticed.
  std::array<std::uint8_t, SerialStat::kBytes> probe{};
  while (start > 0 && !m_series->LoadStudyStat(m_c, start - 1, probe, nullptr)) --start;
  for (int i = start; i <= index; ++i)
    if (!processOne(i, error)) return false;
  return true;
}

bool SerialProcessor::processOne(int index, std::string* error) {
  QString why;
  const int studyId = m_series->PacientStudyIDs[static_cast<std::size_t>(index)];
  // A new work area for each study, so no measurement of the one before can show through. DataPath
  // has to be set again because it belongs to the object just replaced.
  m_wa = analysis::makeWorkArea();
  m_wa->DataPath = m_dataPath;
  std::string openError;
  // Opening for rewrite and closing at once leaves an empty t_takt.txt, so a study that gets no
  // dynamics text does not keep that of an earlier one.
  if (!m_wa->DomFile.rewrite(m_dataPath / kTaktFileName, &openError)) return fail(error, QString::fromStdString(openError));
  m_wa->DomFile.close();

  Stat = {};
  if (index > 0) {
    std::array<std::uint8_t, SerialStat::kBytes> bytes{};
    if (!m_series->LoadStudyStat(m_c, index - 1, bytes, &why)) return fail(error, why);
    // The counters go on from the previous study's totals; the first study starts from zero.
    Stat = SerialStat::decode(bytes);
  }

  RhythmFlags flags;
  std::string measureError;
  if (!m_measure(studyId, *m_wa, flags, &measureError)) {
    if (error) *error = measureError;
    return false;
  }
  if (!loadLeadSet(index, m_current, error)) return false;
  m_in.CurrentEcgType = m_current.type;

  m_wa->ComparisonPass = 0;
  if (index == 0) {
    DynamicsCodes.fill(0);
  } else {
    if (!loadReference(index - 1, error)) return false;
    // Set only when a previous ECG was loaded. The serial counts further down depend on this
    // value.
    m_wa->ComparisonPass = 2;
  }

  // The conclusion, compared with the previous ECG; it follows the
  // measurement's lines when the measurement left t_zakl.txt open. A refused
  // ECG gets no conclusion: its refusal stays the text of t_zakl.txt, and
  // nothing of an earlier conclusion is taken for its own.
  const bool failed = m_wa->AnalysisFailed != 0;
  if (failed) {
    m_engine.ClearConclusionTables();
    m_engine.ClearDynamicsRecord();
    m_wa->ConclusionResult.fill(0);
  } else {
    if (!m_wa->ZaklFile.isOpen()) {
      if (!m_wa->ZaklFile.rewrite(m_dataPath / kZaklFileName, &openError))
        return fail(error, QString::fromStdString(openError));
      analysis::ZaklWriteOne(*m_wa);
    }
    MakeConclusion(*m_wa, m_engine, m_in);
  }
  if (m_wa->ZaklFile.isOpen()) m_wa->ZaklFile.close();
  if (m_wa->DomFile.isOpen()) m_wa->DomFile.close();
  // Copied now because the comparison with an older reference reuses the engine's DynamicsRecord.
  const DynamicsBytes withPrevious = m_engine.DynamicsRecord;

  // Stored previous-study state for the comparison counts.
  DynamicsBytes prevStored{};
  int prevTactic = 0;
  if (index > 0) {
    if (!m_series->LoadStudyRezdin(m_c, index - 1, prevStored, nullptr)) prevStored.fill(0);
    store::CodeSet codes{};
    // The tactic indexes an array of eight counters, so a stored code above 7 is counted as 0.
    if (m_series->LoadStudyDinZakl(m_c, index - 1, &codes, nullptr)) prevTactic = codes[0] <= 7 ? codes[0] : 0;
  }

  {
    // All rows of the study are written under this transaction, including those saved by
    // SelectReferenceECG and WriteDynamicsText. Each failure returns before the commit.
    db::Transaction t(m_c);
    if (!t.isActive()) return fail(error, t.error());
    bool ok = true;
    if (failed) {
      store::CodeSet none{};
      ok = m_series->SaveStudyComment(m_c, index, QString::fromUtf8(kRefusedComment), &why) &&
           m_series->SaveStudyZCodes(m_c, index, none, &why);
    } else {
      const auto tpr = analysis::serializeResults(analysis::currentResults(*m_wa));
      const auto x6 = analysis::x6Bytes(*m_wa);
      const auto rr = analysis::rrBytes(*m_wa);
      // The && chain stops at the first save that fails, so why still holds the reason for that
      // one.
      ok = m_series->SaveStudyTpr(m_c, index, tpr, &why) &&
           m_series->SaveStudyCycles(m_c, index, x6, rr, m_wa->Cikl[1], m_wa->Cikl[2], &why) &&
           m_series->SaveStudyDin2(m_c, index, m_engine.CurrentDin2, &why) &&
           m_series->SaveStudyComment(m_c, index, QString::fromStdString(summaryText(*m_wa)), &why) &&
           m_series->SaveStudyZCodes(m_c, index, m_wa->ConclusionResult, &why);
    }
    if (!ok) return fail(error, why);

    if (!failed) {
      countConclusion(false);
      if (flags.RhythmFlag1 == 1) inc(Stat.rhythmFlags[1]);
      if (flags.RhythmFlag2 == 1) inc(Stat.rhythmFlags[2]);
      for (int n = 1; n <= 12; ++n) {
        // One count per lead at most, even when both conditions hold.
        if (m_wa->FlutterAmplitude[n] > 0 || m_wa->LeadComplexFlags(n, 8) == 5) inc(Stat.leads[1][static_cast<std::size_t>(n)]);
        if (m_wa->LeadComplexFlags(n, 1) > 0) inc(Stat.leads[2][static_cast<std::size_t>(n)]);
      }
    }
    if (m_wa->ComparisonPass == 2) {
      countConclusion(true);
      // Bytes 29..32 hold the groups and 33..84 the items. They come from the previous study's
      // stored record, so a comparison enters these counters one study later than it was made.
      for (int g = 1; g <= 4; ++g)
        if (prevStored[static_cast<std::size_t>(28 + g)] >= 2) inc(Stat.groups[static_cast<std::size_t>(g)]);
      for (int i = 1; i <= 52; ++i)
        if (prevStored[static_cast<std::size_t>(32 + i)] >= 2) inc(Stat.items[static_cast<std::size_t>(i)]);
      inc(Stat.tactics[static_cast<std::size_t>(prevTactic)]);
    }

    // Cleared before the choice, so the first ECG of a series ends with empty comparisons and no
    // reference.
    PrevDynamics.fill(0);
    RefDynamics.fill(0);
    ReferenceIndex = -1;
    ReferenceStudyId = 0;
    if (index > 0) {
      if (!m_series->SaveStudyRezdin(m_c, index, withPrevious, &why)) return fail(error, why);
      // Must precede SelectReferenceECG, which reads byte 1 of PrevDynamics.
      PrevDynamics = withPrevious;
      if (!SelectReferenceECG(index, error)) return false;
      if (ReferenceIndex < index - 1) {
        // An older reference: the current ECG is compared with it as well.
        if (!loadReference(ReferenceIndex, error)) return false;
        if (!m_wa->ZaklFile.rewrite(m_dataPath / kZaklFileName, &openError))
          return fail(error, QString::fromStdString(openError));
        m_engine.bind(*m_wa, m_in);
        // Both variables are local and dropped after the call, so the conclusion codes and comment
        // saved above remain those of the first comparison.
        int urgency = m_wa->ConclusionResult[0];
        std::string summary;
        m_engine.WriteSerialComparison(urgency, summary);
        m_wa->ZaklFile.close();
      } else {
        // The reference is the previous ECG, whose comparison is already stored; without this the
        // same record would be saved a second time as the reference's.
        m_engine.ClearDynamicsRecord();
      }
      if (!m_series->SaveStudyRezdinOp(m_c, index, m_engine.DynamicsRecord, &why)) return fail(error, why);
      RefDynamics = m_engine.DynamicsRecord;
      DynamicsTruncated = false;
      if (!WriteDynamicsText(index, error)) return false;
      // Adds findings that show against the reference but not against the previous ECG; the test
      // on PrevDynamics leaves out those the first comparison already had. Entry s sits at byte 84
      // + s, so 16..21 read bytes 100..105.
      if (RefDynamics[1] == 0 && !failed)
        for (int s = 16; s <= 21; ++s) {
          const int k = SerialAnswerList[static_cast<std::size_t>(s)];
          if (k > 0 && RefDynamics[static_cast<std::size_t>(84 + s)] >= 2 &&
              PrevDynamics[static_cast<std::size_t>(84 + s)] < 2 && m_engine.grade(k) >= 2)
            countAnswer(k);
        }
    }
    // Saved after the last counter has changed, since the next study starts from this row. Its
    // presence also marks the study as processed for ProcessSerialECG.
    if (!m_series->SaveStudyStat(m_c, index, Stat.encode(), &why)) return fail(error, why);
    if (!t.commit()) return fail(error, t.error());
  }

  // Reached only after the commit, so the batch record never describes a study whose rows were not
  // stored.
  if (m_batch)
    if (BatchRecord* r = m_batch->find(studyId)) {
      r->conclusion = m_wa->ConclusionResult;
      r->dynamics = DynamicsCodes;
    }
  return true;
}

bool SerialProcessor::ProcessPatientSeries(std::string* error, const std::function<void(int, int)>& progress) {
  if (!m_series || m_series->PacientStudyCount() < 1) return true;
  const int count = m_series->PacientStudyCount();
  for (int i = 0; i < count; ++i) {
    if (!ProcessSerialECG(i, error)) return false;
    if (progress)
      progress(static_cast<int>(std::nearbyint((i + 1) * 100.0 / count)), m_series->PacientStudyIDs[static_cast<std::size_t>(i)]);
  }
  return true;
}

// ---- Trend tables ----------------------------------------------------------------

bool BuildTrendTable(db::Connection& c, const store::PacientStudies& series, TrendTable& out, std::string* error) {
  out = {};
  const int count = series.PacientStudyCount();
  QString why;
  for (int i = 0; i < count; ++i) {
    if (i >= TrendTable::kTrendRows) {
      // With 130 studies the first 100 get rows and omitted ends at 30; the rest are not read at
      // all.
      ++out.omitted;
      continue;
    }
    std::array<std::uint8_t, store::kTprBytes> tpr{};
    if (!series.LoadStudyTpr(c, i, tpr, &why)) return fail(error, why);
    const auto results = analysis::parseResults(tpr);
    if (!results) return fail(error, QStringLiteral("Результаты измерения ЭКГ %1 повреждены").arg(series.PacientStudyIDs[static_cast<std::size_t>(i)]));
    DynamicsBytes rezdin{};
    if (!series.LoadStudyRezdin(c, i, rezdin, nullptr)) rezdin.fill(0);  // the first ECG has no comparison
    std::uint8_t leadCount = 0, type = 0;
    std::array<std::int16_t, 12> leads{};
    if (!series.LoadOtv(c, i, &leadCount, &leads, &type, &why)) return fail(error, why);
    std::array<bool, 13> present{};
    // A count of 12 marks every lead as present, whatever numbers the list holds; shorter lists
    // mark only the leads they name.
    for (int n = 1; n <= 12; ++n) present[static_cast<std::size_t>(n)] = leadCount == 12;
    for (int k = 0; k < leadCount && k < 12; ++k)
      if (leads[static_cast<std::size_t>(k)] >= 1 && leads[static_cast<std::size_t>(k)] <= 12)
        present[static_cast<std::size_t>(leads[static_cast<std::size_t>(k)])] = true;

    TrendTable::Row row;
    // Maps columns 1..6 of the row to parameter numbers of TC; entry 0 is a filler that keeps the
    // index starting from 1.
    const int params[7] = {0, 31, 25, 24, 28, 29, 16};
    for (int p = 1; p <= 6; ++p) row.params[static_cast<std::size_t>(p)] = results->TC(0, params[p]);
    for (int n = 1; n <= 12; ++n)
      for (int p = 1; p <= 3; ++p)
        row.leads[static_cast<std::size_t>(n)][static_cast<std::size_t>(p)] =
            present[static_cast<std::size_t>(n)] ? results->TC(n, 11 + p) : TrendTable::kNoLead;
    for (int n = 1; n <= 12; ++n)
      if (present[static_cast<std::size_t>(n)]) row.dynamics[static_cast<std::size_t>(16 + n)] = rezdin[static_cast<std::size_t>(16 + n)];
    for (int b = 29; b <= 116; ++b) row.dynamics[static_cast<std::size_t>(b)] = rezdin[static_cast<std::size_t>(b)];
    out.rows.push_back(row);
  }
  return true;
}

}  // namespace talvesk::conclusion
