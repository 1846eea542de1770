// The monitor's rhythm and ST statements, its trend points and the dynamics
// comparison of the live window with the reference window.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::monitor {

namespace {

// Indexed by lead number 1..12, so entry 0 stays empty; every name is padded to three characters
// to keep the statement texts aligned.
constexpr const char* kLeadNames[13] = {"",    " I ", " II", "III", "AVR", "AVL", "AVF",
                                        " V1", " V2", " V3", " V4", " V5", " V6"};

// Lines are numbered 1..6 and any other number is dropped silently, so callers may count past the
// last line. The text is cut to 70 characters and then to the bytes the line holds, with room kept
// for the terminator.
void writeLine(MonitorWorkArea& a, int i, std::string_view text) {
  if (i < 1 || i > 6) return;
  const std::string_view cut = CutCharacters(text, 70);
  auto& line = a.StatementLines[i];
  const std::size_t n = std::min(cut.size(), line.size() - 1);
  std::memcpy(line.data(), cut.data(), n);
  line[n] = '\0';
}

// An RR is short below 89 percent of the reference: with RefRR 200, 177 is short and 178 is not.
bool shortRR(const MonitorWorkArea& a, int j) { return a.BeatRR[j] < 0.89 * a.RefRR; }

}  // namespace

// Counts UTF-8 characters, not bytes: after each lead byte the continuation bytes (10xxxxxx) are
// skipped, so no Cyrillic letter is split. The result is a view into the caller's text and must
// not outlive it.
std::string_view CutCharacters(std::string_view text, int n) {
  std::size_t i = 0;
  for (int c = 0; i < text.size(); ++c) {
    if (c == n) return text.substr(0, i);
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text;
}

std::string_view MonitorStatementLine(const MonitorWorkArea& a, int i) {
  if (i < 1 || i > 6) return {};
  return {a.StatementLines[i].data()};
}

void AddCappedStatement(MonitorWorkArea& a, std::string_view text) {
  a.StatementCount = static_cast<std::uint8_t>(std::min(a.StatementCount + 1, 5));
  writeLine(a, a.StatementCount, text);
}

// Unlike the capped form, this keeps counting past 5 but writes nothing there, so the first five
// lines survive. The count stops at 255 because it is held in a byte.
void AddCountedStatement(MonitorWorkArea& a, std::string_view text) {
  if (a.StatementCount < 255) ++a.StatementCount;
  if (a.StatementCount <= 5) writeLine(a, a.StatementCount, text);
}

// The sixth line can be filled here; once the count is 6 the statement is dropped and the count
// stays unchanged.
void AddSTStatement(MonitorWorkArea& a, std::string_view text) {
  if (a.StatementCount >= 6) return;
  ++a.StatementCount;
  writeLine(a, a.StatementCount, text);
}

void AddNextStatement(MonitorWorkArea& a, std::string_view text) {
  if (a.StatementCount < 255) ++a.StatementCount;
  writeLine(a, a.StatementCount, text);
}

// Names are used from four leads on, plain numbers below that. The cut at 13 characters just fits
// a named lead: 5 for the opening, 3 for the name, 5 for the ending.
std::string MonitorLeadPrefix(const MonitorWorkArea& a, int l) {
  std::string s = " - в ";
  if (a.AnalysisLeadCount >= 4 && l >= 1 && l <= 12)
    s += kLeadNames[l];
  else
    s += std::to_string(l);
  s += " отв.";
  return std::string(CutCharacters(s, 13));
}

// Walks back from the newest RR until four short ones are found. RR j is judged together with beat
// j + 1: a beat of class 1 is skipped, and a class 0 beat with an RR above 92 percent of the
// reference ends the run. An RR between 89 and 92 percent neither counts nor ends it.
void TachycardiaStatement(MonitorWorkArea& a) {
  a.RhythmStatementMade = false;
  const int N = a.BeatCount;
  int shorts = 0, j4 = 0;
  for (int j = N - 1; j > 1 && shorts < 4; --j) {
    if (a.BeatClass[j + 1] == 1) continue;
    if (shortRR(a, j)) {
      if (++shorts == 4) j4 = j;
    } else if (a.BeatRR[j] > 0.92 * a.RefRR && a.BeatClass[j + 1] == 0) {
      break;
    }
  }
  if (shorts < 4) return;
  // j4 is the earliest of the four short RRs, so the run begins at beat j4 + 1. Only class 0 beats
  // are relabelled; ectopic classes already given are kept.
  for (int k = j4 + 1; k <= N; ++k)
    if (a.BeatClass[k] == 0) a.BeatClass[k] = 3;
  a.RhythmStatementMade = true;
  AddCappedStatement(a, " - Пароксизмальная тахикардия ");
}

// Looks at every second beat back from N - 2 and needs two of the given class. With N = 10 it
// tries beats 8, 6 and 4; a class 1 beat is passed over, any other class ends the search.
void BigeminyStatement(MonitorWorkArea& a, int type) {
  a.RhythmStatementMade = false;
  int matches = 0;
  for (int j = a.BeatCount - 2; j > 2 && matches < 2; j -= 2) {
    if (a.BeatClass[j] == type)
      ++matches;
    else if (a.BeatClass[j] != 1)
      break;
  }
  if (matches < 2) return;
  a.RhythmStatementMade = true;
  AddCappedStatement(a, type == 2 ? " - желудочковая бигеминия " : " - наджелудочковая бигеминия ");
}

// The findings are tried in order and the first that holds is the only one written: tachycardia, a
// group of the given type, two ectopic beats in a row, bigeminy. RhythmStatementMade tells the
// caller whether one was made.
void ExtrasystoleStatement(MonitorWorkArea& a, int type) {
  a.RhythmStatementMade = false;
  const int N = a.BeatCount;
  if (N > 4 && shortRR(a, N - 1) && shortRR(a, N - 2) && shortRR(a, N - 3) && shortRR(a, N - 4)) {
    TachycardiaStatement(a);
    if (a.RhythmStatementMade) return;
  }
  // The beat lists are rings of 500 with indexes from 1, while count runs on. Back 0 is the newest
  // entry: at count 501 it is index 1. The added 1000 keeps the remainder from going negative.
  auto entry = [](const Table<std::int32_t, 1, 500>& list, int count, int back) {
    return list[(count - 1 - back + 500 * 2) % 500 + 1];
  };
  bool grouped = false;
  if (type == 2 && a.VentricularCount > 1)
    grouped = entry(a.VentricularBeats, a.VentricularCount, 0) - entry(a.VentricularBeats, a.VentricularCount, 1) <=
              a.RefRR;
  else if (type == 3 && a.SupraventricularCount > 1)
    grouped = entry(a.SupraventricularBeats, a.SupraventricularCount, 0) -
                  entry(a.SupraventricularBeats, a.SupraventricularCount, 1) <=
              a.RefRR;
  else if (type == 4 && a.IrregularCount > 2) {
    // Irregular beats need three entries, each at most two reference RRs after the one before; the
    // other types need only two entries within one RR.
    const int c = a.IrregularCount;
    grouped = entry(a.IrregularBeats, c, 0) - entry(a.IrregularBeats, c, 1) <= 2 * a.RefRR &&
              entry(a.IrregularBeats, c, 1) - entry(a.IrregularBeats, c, 2) <= 2 * a.RefRR;
  }
  if (grouped) {
    a.RhythmStatementMade = true;
    AddCountedStatement(a, type == 2   ? " - групповая желудочковая экстрасистолия "
                           : type == 3 ? " - групповая наджелудочковая экстрасистолия "
                                       : " - выраженная аритмия ");
    return;
  }
  // Classes 2 and 3 count alike here, so a mixed pair of ventricular and supraventricular beats is
  // a group too.
  auto ectopic = [](int c) { return c == 2 || c == 3; };
  if (N > 5 && ectopic(a.BeatClass[N]) && ectopic(a.BeatClass[N - 1])) {
    a.RhythmStatementMade = true;
    AddCappedStatement(a, " - групповая экстрасистолия ");
  } else if (type < 4 && N > 8) {
    BigeminyStatement(a, type);
  }
}

// A shift must hold in the current value and in the one from the previous call, so a single
// outlier makes no statement. Either the level and the change both exceed 1.0, or the level
// exceeds 1.4 and the change 0.8. With reference 0.5, current 1.6 and previous 1.7, the first pair
// holds and a rise of 1.1 is written.
void MonitorSTStatements(MonitorWorkArea& a) {
  constexpr float A = 1.0f, A2 = 1.0f, B = 1.4f, B2 = 0.8f;
  const int n = a.AnalysisLeadCount;
  for (int l = 1; l <= n; ++l) {
    if (a.RefComplexCount[l] < 1) continue;
    // In a 12-lead analysis lead 4 (AVR) makes no ST statement, though its previous value below is
    // still updated.
    if (a.RefComplexCount[l] >= a.MinSTComplexes && !(n == 12 && l == 4) && a.StatementCount < 6) {
      const float t = a.TrackST[l], t2 = a.TrackST2[l], ref = a.RefST[l];
      const float d = t - ref;
      const bool up = (t > A && d > A2 && t2 > A && t2 > ref + A2) || (t > B && d > B2 && t2 > B && t2 > ref + B2);
      const bool down =
          !up && ((t < -A && d < -A2 && t2 < -A && t2 < ref - A2) || (t < -B && d < -B2 && t2 < -B && t2 < ref - B2));
      if (up || down) {
        char value[32];
        std::snprintf(value, sizeof value, "%5.1f", static_cast<double>(up ? d : -d));
        AddSTStatement(a, MonitorLeadPrefix(a, l) + (up ? " сегмент ST поднялся на " : " сегмент ST опустился на ") +
                              value + " мм");
      }
    }
    // Must come after the test: the value just judged becomes the previous one of the next call.
    a.TrackST2[l] = a.TrackST[l];
  }
}

void MonitorTrendWork(MonitorWorkArea& a) {
  // The ST statements go with the trend point, once every 1000 samples: made
  // on every idle step they would fill the lines with one finding at once.
  if (a.TrackPos - 1000 > a.TrendPos) {
    // Advances by one step instead of jumping to TrackPos, so after a delay each call adds one
    // trend point until the trend has caught up.
    a.TrendPos += 1000;
    // From point 720 on, new values overwrite the last column instead of running past the table.
    a.TrendSecond = std::min(a.TrendPos / 1000, 720);
    for (int l = 1; l <= a.AnalysisLeadCount; ++l)
      a.STTrend(l, a.TrendSecond) = round16(a.TrackST[l] * 10.0);
    // 12000 over an RR in samples gives beats per minute: RefRR 200 gives 60. Without a reference
    // RR the row is left as it was, which also avoids the division by zero.
    if (a.RefRR > 0) {
      a.HeartRate = round16(12000.0 / a.RefRR);
      a.STTrend(13, a.TrendSecond) = a.HeartRate;
    }
    MonitorSTStatements(a);
  }
  if (a.TrackPos - 6000 >= a.DynamicsPos) CompareMonitorDynamics(a, a.TrackPos - 810L);
}

void CompareMonitorDynamics(MonitorWorkArea& a, long start) {
  start = std::max(start, 0L);
  // Set before the analysis can fail, so a failed window is not tried again on every call but only
  // after the usual wait.
  a.DynamicsPos = static_cast<std::int32_t>(start + 800);
  const int n = a.AnalysisLeadCount;
  for (int l = 1; l <= n; ++l)
    for (int j = 1; j <= 800; ++j) a.AnalysisWindow(l, j) = MonitorTrackSample(a, l, start + j);

  // The stages rewrite the stage-1 results; the tracking goes on with the
  // reference lead, lead order and heart rate of its own references.
  const std::int16_t referenceLead = a.ReferenceLead, heartRate = a.HeartRate;
  const auto ranking = a.LeadRanking;
  // The window is smoothed as the reference window was, so that both are
  // measured from the same signal.
  SmoothMonitorWindow(a);
  // The stages only report a failure, so an earlier one has to be cleared first.
  a.MonitorAnalysisFailed = 0;
  MonitorStageDriver(a);
  const std::int16_t normalRR = a.NormalRR;
  a.ReferenceLead = referenceLead;
  a.LeadRanking = ranking;
  a.HeartRate = heartRate;
  // Comes after the references are restored and before the lines are cleared: a failed window
  // leaves both the tracking state and the old statements intact.
  if (a.MonitorAnalysisFailed != 0) return;

  // The lines start afresh; none of the old ones may stand in a place a
  // counted statement then leaves unwritten.
  a.StatementCount = 0;
  for (int i = 1; i <= 6; ++i) a.StatementLines[i][0] = '\0';
  std::string prefix;
  int delta = 0, conduction = 0, invertedP = 0, lostP = 0;
  float pSum = 0, pMax = 0, qrs = 0, refQrs = 0;
  for (int l = 1; l <= n; ++l) {
    if (!(a.LeadParams(l, 7) > 0 || a.LeadParams(l, 10) > 0)) continue;
    // Overwritten for each lead that takes part, so the statements after the loop carry the prefix
    // of the last one.
    prefix = MonitorLeadPrefix(a, l);
    qrs = std::max(qrs, a.LeadParams(l, 28));
    refQrs = std::max(refQrs, a.RefLeadParams(l, 28));
    if (a.LeadCodes(l, 2) == 2) ++delta;
    if (a.LeadParams(l, 28) - a.RefLeadParams(l, 28) >= 0.04f && (a.LeadCodes(l, 6) == 5 || a.LeadCodes(l, 6) == 6))
      ++conduction;
    // With 12 leads, AVR and V1 to V3 are left out of the inverted P count; with fewer leads all
    // of them count.
    const bool pLead = n < 12 || l == 1 || l == 2 || l == 3 || l == 5 || l == 6 || l == 10 || l == 11 || l == 12;
    if (pLead && a.RefLeadCodes(l, 1) == 2 && a.LeadCodes(l, 1) == 3) ++invertedP;
    const float p = a.LeadParams(l, 3);
    pSum += p;
    pMax = std::max(pMax, p);
    if (p < 0.4f && a.RefLeadParams(l, 3) - p > 0.4f) ++lostP;
  }

  const auto& S = a.MonitorSummaryCodes;
  const auto& RS = a.RefSummaryCodes;
  bool exclusion = true;
  if (RS[6] < 3 && S[6] >= 3 && S[9] == 3)
    AddNextStatement(a, " исключить мерцательную аритмию");
  else if (invertedP > a.LeadQuorum5)
    AddNextStatement(a, CutCharacters(prefix + " исключить нижне-предсердный ритм", 46));
  else if (lostP > a.LeadQuorum5 && pSum < 0.25f * a.PAmplitudeSum && pMax < 0.5f && pMax < 0.5f * a.PAmplitudeMax)
    AddNextStatement(a, " исключить AV-ритм");
  else if (RS[8] == 1 && S[8] >= 3)
    AddNextStatement(a, " исключить AV-блокаду");
  else if (a.LeadParams(0, 25) <= 0 && S[9] > 1)
    AddNextStatement(a, " исключить нарушение ритма");
  else
    exclusion = false;
  if (exclusion && a.StatementCount >= 6) return;

  if (RS[7] == 1 && S[7] >= 3) {
    // Premature beats are counted from 40 normal RRs before the window start, with the normal RR
    // just measured in this window.
    const long limit = start - 40L * normalRR;
    // Reads from the newest entry back and stops at the first one not after the limit, which
    // relies on the positions being stored in rising order. At most 500 entries exist, however
    // high the count.
    auto recent = [&](const Table<std::int32_t, 1, 500>& list, int count) {
      int k = 0;
      for (int back = 0; back < std::min(count, 500); ++back) {
        if (list[(count - 1 - back + 1000) % 500 + 1] <= limit) break;
        ++k;
      }
      return k;
    };
    const int found = recent(a.VentricularBeats, a.VentricularCount) +
                      recent(a.SupraventricularBeats, a.SupraventricularCount);
    if (found >= 4) AddNextStatement(a, " - экстрасистолия " + std::to_string(found).substr(0, 2) + ":40");
  }
  if (a.StatementCount >= 6) return;

  // The window's QRS duration, for the WPW test, is the widest QRS of the
  // leads that took part, now and in the reference window (stage 4 keeps no
  // QRS duration of the window as a whole).
  if (delta > a.LeadQuorum5 && a.Code2LeadCount < delta && a.LeadParams(0, 25) < 0.15f && qrs >= 0.09f &&
      qrs - refQrs > 0.03f)
    AddNextStatement(a, a.Code2LeadCount == 0 ? " - появился синдром WPW " : " - усилился синдром WPW ");
  else if (conduction > a.LeadQuorum2)
    AddNextStatement(a, CutCharacters(prefix + " ухудшение внутрижелудочковой проводимости", 55));
}

}  // namespace talvesk::monitor
