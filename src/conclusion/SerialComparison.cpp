// The comparison of the ECG just concluded with an earlier ECG of the same
// patient: the comparison header and parameter changes, the findings that
// appeared or disappeared, the serial rule set's answers, the ST/T table, and
// the dynamics record that the series processing stores with the study.
//
// Differences are always current minus reference. The rule set decides what
// counts as a change; the fixed steps below only apply what the answer and
// item numbers of the serial set mean.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "core/CodePage.h"
#include "conclusion/AnswerGenitive.h"
#include "conclusion/ConclusionEngine.h"
#include "conclusion/Tables.h"

namespace talvesk::conclusion {

// Position s in this list (1..32) is the place of an answer in the dynamics record, at byte 84 +
// s: answer 66 stands at 12, so its code goes to byte 96. Zeros are places without an answer.
// Reordering the list would move stored codes.
const std::array<int, 33> SerialAnswerList = {0,  69, 106, 112, 113, 70, 108, 101, 77, 0,  20, 72, 66, 79, 80, 0, 84,
                                              74, 68, 85,  75,  0,   76, 81,  0,   0,  0,  71, 82, 83, 89, 0,  114};

// Row g holds the lead numbers of region g, filled up with zeros that every reader must skip. Row
// 0 is a placeholder, so regions index directly from 1.
const std::array<std::array<int, 3>, kRegions + 1> RegionLeads = {{{0, 0, 0}, {9, 1, 0}, {2, 3, 6}, {7, 8, 0}, {10, 0, 0},
                                                                   {11, 12, 0}, {5, 0, 0}, {7, 8, 0}}};

namespace {

const auto& kRegionLeads = RegionLeads;
const auto& kSerialAnswerList = SerialAnswerList;
constexpr int kFocalAnswerList[] = {14, 98, 11, 100, 57, 19, 27, 13, 53, 67, 65, 3, 1, 18, 103};
constexpr int kSummaryCapacity = 100;

bool isRegion(int g) { return g >= 1 && g <= kRegions; }

// A positive difference with "+", a negative one with its own sign and one
// more position.
std::string signedPart(double d, int width, int decimals) {
  return d > 0 ? "+" + fixed(d, width, decimals) : fixed(d, width + 1, decimals);
}

std::string shortDate(double days) {
  // Days since 1899-12-30, the date part only.
  const auto whole = static_cast<long long>(std::floor(days));
  // 25569 is the day number of 1970-01-01 in this count, so 25570.75 floors to 25570, gives 86400
  // seconds and prints 02.01.1970. The UTC conversion below keeps the local time zone from
  // shifting the day.
  const std::time_t t = static_cast<std::time_t>((whole - 25569) * 86400LL);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

}  // namespace

// Modes 0 and 2 start from 1 and fall to 0 when an answer holds ("none of these"); modes 1 and 3
// start from 0 and rise to 1 ("at least one"). An answer holds above grade 1 in modes 0 and 3,
// above grade 3 in modes 1 and 2. In mode 2, grade 3 leaves the 1 standing and grade 4 clears it.
// Any other mode gives 0.
void ConclusionEngine::EvalAnswerSetCondition(const SerialCondition& r) {
  u8* out = slot(10, r.number);
  if (!out) return;
  int result = r.mode == 0 || r.mode == 2 ? 1 : 0;
  const auto& ref = m_in->ReferenceDin2;
  for (int i = 0; i < 5; ++i) {
    const int a = r.answers[static_cast<std::size_t>(i)];
    if (a < 1 || a > kAnswerCapacity) continue;
    // Source 0 takes the grade from the reference record, where answer a is byte a - 1; any other
    // source takes the grade of the current ECG.
    const int G = r.source == 0 ? ref[static_cast<std::size_t>(a - 1)] : grade(a);
    bool holds = false;
    switch (r.mode) {
      case 0: case 3: holds = G > 1; break;
      case 1: case 2: holds = G > 3; break;
      default: break;
    }
    if (!holds) continue;
    const int setTo = r.mode == 0 || r.mode == 2 ? 0 : 1;
    if (r.useRegions == 0) {
      result = setTo;
      continue;
    }
    // With regions in use, a holding answer counts only if it is also flagged in one of the listed
    // regions.
    for (i16 g : r.regions) {
      if (!isRegion(g)) continue;
      // Region flags follow the 115 grades, eight bytes to an answer with place 0 unused: answer
      // 1, region 1 is byte 116.
      const bool flag = r.source == 0 ? ref[static_cast<std::size_t>(107 + 8 * a + g)] != 0
                                      : AnswerRegions[static_cast<std::size_t>(a)][static_cast<std::size_t>(g)] != 0;
      if (flag) result = setTo;
    }
  }
  *out = static_cast<u8>(result);
}

void ConclusionEngine::WriteParameterChanges() {
  const auto& tc = m_wa->TC;
  const auto& tp = m_wa->TP.TC;
  writeLine("8");
  writeLine("3");
  writeLine(std::string(12, ' ') + "По сравнению с ЭКГ  N " + std::to_string(m_wa->ComparisonNumber) + "  от " +
            shortDate(m_wa->ComparisonDate));
  writeLine("0");
  std::string line;
  auto part = [&](const char* label, double d, int width, int decimals) {
    // A part without a difference is left out together with its label.
    if (std::fabs(d) > 0) line += label + signedPart(d, width, decimals);
  };
  // Zero stands for a value that was not measured, so PQ needs both ECGs to have one, and P is
  // compared only inside that test.
  if (tc(0, 25) > 0 && tp(0, 25) > 0) {
    part("PQ ", static_cast<double>(tc(0, 25)) - tp(0, 25), 4, 2);
    if (tc(0, 24) > 0 && tp(0, 24) > 0) part("   P ", static_cast<double>(tc(0, 24)) - tp(0, 24), 4, 2);
  }
  part("   QRS ", static_cast<double>(tc(0, 28)) - tp(0, 28), 4, 2);
  part("   QT ", static_cast<double>(tc(0, 29)) - tp(0, 29), 4, 2);
  const double hr = tc(0, 31), hrRef = tp(0, 31);
  // Both rates must be positive because they are divisors and go through a logarithm. The
  // corrections divide QT by the square root or the cube root of 60 / rate: QT 0.40 at rate 75
  // gives 60 / 75 = 0.8, hence about 0.447 and 0.431.
  if (hr > 0 && hrRef > 0) {
    part("   QTc(B) ", tc(0, 29) / std::sqrt(60 / hr) - tp(0, 29) / std::sqrt(60 / hrRef), 5, 3);
    part("   QTc(F) ", tc(0, 29) / std::exp(std::log(60 / hr) / 3) - tp(0, 29) / std::exp(std::log(60 / hrRef) / 3), 5,
         3);
  }
  part("   ЧСС ", hr - hrRef, 2, 0);
  const double axis = static_cast<double>(tc(0, 16)) - tp(0, 16);
  if (std::fabs(axis) > 2) part("   Эл.о ", axis, 2, 0);
  writeLine(line);
  writeLine("1");
}

// Runs the steps in a fixed order: conditions fill the result slots, the rule program uses them,
// then findings are written and grades adjusted before the serial answers are printed.
// urgencyGrade comes in from the conclusion and may be lowered or raised at the end; summaryCp1251
// is appended to in the serial modes.
void ConclusionEngine::WriteSerialComparison(int& urgencyGrade, std::string& summaryCp1251) {
  auto& wa = *m_wa;
  const auto& in = *m_in;
  auto& dyn = DynamicsRecord;
  // Bytes of the dynamics record used below: 0 the outcome, 1 and 2 the conduction and ST/T marks,
  // 3..9 and 10..16 marks by region, 17..28 by lead, 29..32 the change records, 33..84 the 52
  // items, 85..116 the serial answers. The ranges adjoin, so an index past its range would
  // overwrite the next one.
  auto D = [&](int i) -> u8& { return dyn[static_cast<std::size_t>(i)]; };
  auto refGrade = [&](int a) { return a >= 1 && a <= kAnswerCapacity ? in.ReferenceDin2[static_cast<std::size_t>(a - 1)] : 0; };
  // Text flags come after the region flags, three bytes to an item with place 0 unused. The last
  // region flag is byte 107 + 8 * 115 + 7 = 1034, and item 1, text 1 is byte 1036.
  auto refFlag = [&](int item, int j) { return in.ReferenceDin2[static_cast<std::size_t>(1032 + 3 * item + j)] != 0; };
  auto curFlag = [&](int item, int j) { return CurrentDin2[static_cast<std::size_t>(1032 + 3 * item + j)] != 0; };
  auto region = [&](int a, int g) -> u8& { return AnswerRegions[static_cast<std::size_t>(a)][static_cast<std::size_t>(g)]; };
  const auto& tc = wa.TC;
  const auto& tp = wa.TP.TC;
  const int serialMode = in.SerialMode;
  int appeared = 0, disappeared = 0;
  auto raise = [](int& m, int v) { if (v > m) m = v; };

  // 1
  ComparisonGrade = 0;
  RecommendationSection = false;
  // The record must be cleared before the first step writes to it, since several later steps act
  // only on a byte that is still 0.
  ClearDynamicsRecord();
  ReRecordFlag = 0;

  // Shared ending of the paced and the full comparison. It reads the final D(0), ComparisonGrade
  // and the two maxima, so it has to come last.
  auto closing = [&] {
    if (D(0) == 0) writeLine(" без динамики");
    // The urgency is lowered before the comparison grade is applied. With urgency 7 and D(0) = 1
    // it drops to 6, and a ComparisonGrade of 7 still brings it back to 7; the reverse order would
    // lose that.
    if (D(0) < 2 && serialMode == 0 && urgencyGrade > 6 && wa.LeadCount <= in.RefLeadCount && value(5, 26) == 0)
      urgencyGrade = 6;
    if (ComparisonGrade == 7) {
      writeLine("2");
      writeLine(" Cito");
    }
    // In the serial modes the outcome byte is replaced by the highest code recorded. This follows
    // the tests above, which need the step-by-step value.
    if (serialMode != 0) D(0) = static_cast<u8>(std::max(appeared, disappeared));
    if (serialMode == 0 && ComparisonGrade > urgencyGrade) urgencyGrade = ComparisonGrade;
    writeLine("7");
  };

  // 2: a paced rhythm is compared by its rate only.
  const auto& sc = wa.SummaryCodes;
  const auto& rc = wa.TP.SummaryCodes;
  const int pacing = analysis::kPacingDiagnosisCode;
  // Pacing in either ECG, in either of the two code places, is enough to leave out the full
  // comparison.
  if (sc[4] == pacing || sc[5] == pacing || rc[4] == pacing || rc[5] == pacing) {
    const double d = static_cast<double>(tc(0, 31)) - tp(0, 31);
    int answer = 0;
    // The change and the resulting rate must both qualify: from 70 to 95 gives 25 and 95, so the
    // message is written; from 70 to 85 gives 15, but 85 is below 90, and only the value in column
    // 35 could still qualify it.
    if (d > 9 && (tc(0, 31) >= 90 || tc(0, 35) >= 90)) {
      answer = 28;
      D(33) = 6;
      writeLine("- отмечается появление Тахикардии. Исключить ошибку кардиостимуляции");
    } else if (d < -9 && tc(0, 31) <= 50) {
      answer = 29;
      D(34) = 6;
      writeLine("- отмечается появление Брадикардии. Исключить ошибку кардиостимуляции");
    } else {
      // Without a notable rate change the closing step is skipped, so the urgency stays as it came
      // in and no "без динамики" is written.
      writeLine("7");
      return;
    }
    // Keeps D(0) at 6 in the serial modes, where the closing step recomputes it from this maximum.
    if (serialMode != 0) appeared = 6;
    writeLine("   ЧСС " + fixed(d, 3, 0));
    ComparisonGrade = 7;
    D(0) = 6;
    AnswerGrade(answer) = 5;
    // The rate answer goes first; the codes already there move down one
    // place instead of being overwritten.
    auto& codes = wa.ConclusionResult;
    if (codes[1] != answer) {
      // Runs from the end downwards so that each code is copied before its place is overwritten;
      // the code in place 10 drops out.
      for (int k = 10; k > 1; --k) codes[static_cast<std::size_t>(k)] = codes[static_cast<std::size_t>(k - 1)];
      codes[1] = static_cast<u8>(answer);
    }
    closing();
    return;
  }

  // 3, 4: the conditions that read the reference ECG.
  ClearSerialConclusionTables();
  // Stores the result of a condition in its slot and, when leads were found, up to three of them.
  // The found leads are shared members, so they are copied before the next condition is evaluated.
  // Leads already stored stay when none are found.
  auto reevaluate = [&](int kind, int number, int leadMode, const LeadList& leads, int leadCount) {
    u8* out = slot(kind, number);
    if (!out) return;
    *out = static_cast<u8>(EvalAnswerItem(kind, number, leadMode, leads, leadCount));
    if (FoundLeadCount > 0)
      if (Leads3* l = conditionLeads(kind, number))
        for (int k = 0; k < FoundLeadCount && k < 3; ++k) (*l)[static_cast<std::size_t>(k)] = FoundLeads[static_cast<std::size_t>(k)];
  };
  for (const auto& c : m_kb.codes)
    if (c.scope == 15 && c.leadMode != 1) reevaluate(1, c.number, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : m_kb.params)
    if (c.scope == 15 && c.leadMode != 1) reevaluate(2, c.number, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : m_kb.relations)
    if (c.scope == 15 && c.leadMode != 1) reevaluate(3, c.number, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : m_kb.serialRelations)
    if (c.scope > 0 && c.leadMode != 1) reevaluate(9, c.number, c.leadMode, c.leads, c.leadCount);
  // 5
  for (const auto& r : m_kb.serialConditions) EvalAnswerSetCondition(r);

  // 6: which leads and regions both ECGs have.
  LeadPresent.fill(0);
  for (int k = 1; k <= wa.LeadCount && k <= 12; ++k) {
    const int L = wa.LeadOrder[k];
    // In ECG type 6 this lead is entered at place 13 instead of 6, so it does not match an
    // ordinary lead 6 of the other ECG.
    if (L == 6 && in.CurrentEcgType == 6) LeadPresent[13] = 1;
    else if (L >= 1 && L <= 12) LeadPresent[static_cast<std::size_t>(L)] = 1;
  }
  const auto& refPresent = in.RefLeadPresent;
  SameLeadSet = wa.LeadCount == in.RefLeadCount ? 1 : 0;
  for (int k = 1; k <= 13 && SameLeadSet; ++k)
    if (LeadPresent[static_cast<std::size_t>(k)] != refPresent[static_cast<std::size_t>(k)]) SameLeadSet = 0;
  // With equal lead sets every region is comparable. Otherwise the two ECGs must share a lead of
  // the region: for region 3 (leads 7 and 8), a reference that has only lead 7 is enough if the
  // current ECG has it too.
  for (int g = 1; g <= kRegions; ++g) {
    int comparable = SameLeadSet;
    for (int L : kRegionLeads[g])
      if (L > 0 && LeadPresent[static_cast<std::size_t>(L)] == 1 && refPresent[static_cast<std::size_t>(L)] == 1) comparable = 1;
    RegionComparable[static_cast<std::size_t>(g)] = static_cast<u8>(comparable);
  }
  CurrentFocalRegions.fill(0);
  for (int a : kFocalAnswerList) {
    if (grade(a) == 0) continue;
    for (int m = 1; m <= kRegions; ++m)
      if (RegionComparable[static_cast<std::size_t>(m)] != 0 && region(a, m) != 0) CurrentFocalRegions[static_cast<std::size_t>(m)] = 1;
  }

  // 7: the serial program and the serial text items.
  RunRuleProgram();
  for (const auto& t : m_kb.textItems) {
    if (t.evaluator != 1 || t.placement <= 0) continue;
    // The comparison with a blank passes over texts that are empty or a single blank; their flags
    // are not touched.
    for (int j = 1; j <= 2; ++j)
      if (t.texts[static_cast<std::size_t>(j - 1)] > " ") textFlag(t.number, j) = EvalTextItemConditions(t, j) ? 1 : 0;
  }

  // 8
  WriteParameterChanges();

  // A condition reference read as the serial steps read it.
  auto refValue = [&](int kind, int number, bool kind4IsZero) -> int {
    if (kind == 7) return grade(number) > 1 ? 1 : 0;
    if (kind == 4 && kind4IsZero) return 0;
    if ((kind >= 1 && kind <= 6) || kind == 9 || kind == 10) return value(kind, number);
    return 0;
  };
  // The required value works inverted: 0 asks for a result of 1, and 1 asks for a result of 0.
  // With any other required value the reference does not fire.
  auto fires = [&](int kind, int number, int required) {
    const int v = refValue(kind, number, false);
    return (v == 1 && required == 0) || (v == 0 && required == 1);
  };
  // Collects the flagged qualifying texts of one placement, with the blank on the side that faces
  // the phrase. For a vanished finding the flags of the reference ECG are used, as the current one
  // no longer describes it.
  auto textItems = [&](const AnswerRecord& a, int placement, bool reference) {
    std::string s;
    for (u8 t : a.textItems) {
      if (t < 1 || t > m_kb.textItems.size()) continue;
      const TextItem& item = m_kb.textItems[t - 1];
      if (item.placement != placement) continue;
      for (int j = 1; j <= 2; ++j) {
        if (!(reference ? refFlag(t, j) : curFlag(t, j))) continue;
        if (placement == 2) s += item.texts[static_cast<std::size_t>(j - 1)] + " ";
        else s += " " + item.texts[static_cast<std::size_t>(j - 1)];
      }
    }
    return s;
  };
  // A statement that appeared is named in the genitive ("появление
  // фибрилляции предсердий"); one that disappeared keeps its nominative.
  auto itemLine = [&](const char* lead, int a, bool reference) {
    const AnswerRecord* rec = answer(a);
    if (!rec) return;
    const std::string phrase = reference ? rec->phrase : genitivePhrase(rec->phrase);
    writeLine(std::string(lead) + textItems(*rec, 2, reference) + phrase + textItems(*rec, 1, reference));
  };
  // Asks whether another answer of the same link group passes the test. An answer without a record
  // or a valid group has no such partner.
  auto groupMember = [&](int a, auto&& test) {
    const AnswerRecord* rec = answer(a);
    if (!rec || rec->linkGroup < 1 || rec->linkGroup > kGroupCount) return false;
    for (i16 b : m_kb.order.groupMembers[static_cast<std::size_t>(rec->linkGroup - 1)])
      if (b > 0 && b != a && test(b)) return true;
    return false;
  };
  // Accepts a finding if the other ECG has all its leads, or all but one with at least two left: 2
  // of 3 passes, 1 of 2 and 2 of 4 do not. An empty lead list passes.
  auto leadsKept = [&](const std::array<u8, 14>& leads, int last, const std::array<u8, 14>& present) {
    int total = 0, kept = 0;
    for (int k = 1; k <= last; ++k) {
      if (leads[static_cast<std::size_t>(k)] != 1) continue;
      ++total;
      if (present[static_cast<std::size_t>(k)] == 1) ++kept;
    }
    return !(kept != total && (kept < 2 || kept < total - 1));
  };
  // Requires the condition of each ECG separately: all of the leads, or at least one of them,
  // which need not be the same lead in both.
  auto both = [&](std::initializer_list<int> leads, bool all) {
    for (const std::array<u8, 14>* p : {static_cast<const std::array<u8, 14>*>(&LeadPresent), &refPresent}) {
      bool any = false, every = true;
      for (int L : leads) {
        any = any || (*p)[static_cast<std::size_t>(L)] == 1;
        every = every && (*p)[static_cast<std::size_t>(L)] == 1;
      }
      if (all ? !every : !any) return false;
    }
    return true;
  };

  // 9..11: the findings that appeared or disappeared.
  const auto& items = m_kb.serialItems;
  for (int e = 1; e <= SerialItemTable::kItems; ++e) {
    const auto es = static_cast<std::size_t>(e - 1);
    const int a = items.answers[es];
    if (a < 1 || a > kAnswerCapacity) continue;
    const auto& code = items.codes[es];
    // With different lead counts, these answers are compared only if both ECGs have the leads
    // listed for them; otherwise a missing lead could pass for a change.
    if (wa.LeadCount != in.RefLeadCount) {
      bool ok = true;
      if (a == 5 || a == 6) ok = both({1, 2, 3, 5, 6}, true);
      else if (a == 15 || a == 24 || a == 90) ok = both({7, 8}, false);
      else if (a == 25 || a == 91) ok = both({11, 12, 1, 2}, false);
      if (!ok) continue;
    }
    if (items.gateKind[es] > 0 && items.gateNumber[es] > 0) {
      const int v = refValue(items.gateKind[es], items.gateNumber[es], false);
      // Gate mode 0 lets the item through when the condition is not 0, mode 1 when it is not 1.
      if ((items.gateMode[es] == 0 && v == 0) || (items.gateMode[es] == 1 && v == 1)) continue;
    }
    auto slotFires = [&](int w) {
      const auto ws = static_cast<std::size_t>(w - 1);
      return items.kinds[es][ws] > 0 && items.numbers[es][ws] > 0 &&
             fires(items.kinds[es][ws], items.numbers[es][ws], items.required[es][ws]);
    };
    const int g = grade(a);
    // The limits leave a gap on purpose of the test: a finding counts as gone only from a
    // reference grade of 4 or more, so a reference grade of 2 or 3 that falls to 0 is not
    // reported.
    if (g < 2 && refGrade(a) > 3) {
      // 10: disappeared
      if ((a == 90 && grade(24) > 3) || (a == 91 && grade(25) > 3) || (a == 92 && grade(44) > 3)) D(1) = 1;
      // If another member of the group has newly appeared, the finding was replaced rather than
      // lost, and only the new one is reported.
      if (groupMember(a, [&](int b) { return grade(b) > 1 && refGrade(b) < 2; })) continue;
      if (a == 24 || a == 25 || a == 44) {
        // Narrowing must exceed 0.02: from 0.14 to 0.11 qualifies, since 0.12 is above 0.11.
        if (tp(0, 28) - 0.02 > tc(0, 28)) D(1) = 1;
        else if ((a == 24 && grade(25) > 3) || (a == 25 && grade(24) > 3)) D(1) = 1;
      } else if (a == 35 || a == 55) {
        D(1) = 3;
      }
      if (a == 28 && refGrade(29) != 0) continue;
      if (a == 6 && value(10, 23) == 0) continue;
      if (a == 37) {
        bool other = false;
        for (int b : {55, 35, 87, 48, 46, 86}) other = other || grade(b) > 0;
        if (other) continue;
      }
      // The finding may be missing only because its leads were not recorded this time, so the
      // current ECG must still have them.
      if (a == 7 && !leadsKept(AnswerLeadsRef[7], 13, LeadPresent)) continue;
      if (serialMode != 0) {
        bool skip = false, fired = false;
        // Slots 3 and 4 belong to disappearance and use codes[4] and codes[5]. The first one that
        // fires decides: code 0 drops the finding, code 1 records it. codes[3] is the default when
        // neither fires.
        for (int w = 3; w <= 4 && !fired; ++w) {
          if (!slotFires(w)) continue;
          fired = true;
          const int c = code[static_cast<std::size_t>(w + 1)];
          if (c == 0) skip = true;
          else if (c == 1) { raise(disappeared, 1); D(32 + e) = 1; }
        }
        if (skip) continue;
        if (!fired && code[3] == 1) { raise(disappeared, 1); D(32 + e) = 1; }
      }
      D(0) = 1;
      itemLine("-Не регистрируется ", a, true);
    } else if (g >= 2 && g <= 5) {
      // 11: present now
      if ((a == 90 && refGrade(24) > 3) || (a == 91 && refGrade(25) > 3) || (a == 92 && refGrade(44) > 3)) D(1) = 1;
      int best = 0;
      bool skip = false;
      // Slots 1 and 2 belong to appearance and use codes[1] and codes[2]. A fired code below 2
      // drops the finding; otherwise the higher code is kept.
      for (int w = 1; w <= 2 && !skip; ++w) {
        if (!slotFires(w)) continue;
        const int c = code[static_cast<std::size_t>(w)];
        if (c < 2) skip = true;
        else best = std::max(best, c);
      }
      if (skip) continue;
      // A finding the reference already had is reported again only if a slot fired, and for items
      // 35 and 38 not even then.
      if (refGrade(a) >= 2 && !(best > 0 && e != 35 && e != 38)) continue;
      if (best == 0 && groupMember(a, [&](int b) { return grade(b) < 2 && refGrade(b) > 1; })) continue;
      if (a == 6 && value(10, 50) == 1) continue;
      if (a == 24 || a == 25 || a == 44) {
        if (tc(0, 28) > tp(0, 28) + 0.02) D(1) = 2;
        else if ((a == 24 && refGrade(25) > 3) || (a == 25 && refGrade(24) > 3)) D(1) = 2;
      } else if ((a == 35 || a == 55) && D(1) == 0) {
        D(1) = 4;
      }
      if (a == 7 && !leadsKept(AnswerLeadsCur[7], 12, refPresent)) continue;
      if (serialMode != 0) {
        // codes[0] is the default when no slot fired; a 0 there leaves the item without a recorded
        // code, though its line is still written.
        if (best < 1 && code[0] != 0) {
          D(32 + e) = static_cast<u8>(code[0]);
          raise(appeared, code[0]);
        } else if (best >= 1) {
          raise(appeared, best);
          D(32 + e) = static_cast<u8>(best);
        }
      }
      D(0) = 2;
      itemLine("-Отмеч. появление ", a, false);
    }
  }

  // 12
  bool anyAbove2 = false, anyOne = false;
  // These bytes are the codes of items 35, 36, 38, 39, 42, 43 and 45 (byte 32 + item). Lowering
  // answers 70 and 71 to grade 1 keeps the serial step below from writing them.
  for (int i : {67, 68, 70, 71, 74, 75, 77}) {
    anyAbove2 = anyAbove2 || D(i) > 2;
    anyOne = anyOne || D(i) == 1;
  }
  if (anyAbove2 && grade(70) > 1) AnswerGrade(70) = 1;
  if (anyOne && grade(71) > 1) AnswerGrade(71) = 1;

  // 13: the change records (overload groups).
  if (value(5, 26) == 0 && SameLeadSet == 1) {
    for (const auto& r : m_kb.changeRecords) {
      if (!(r.text > " ")) continue;
      // The first condition of a record stands for an increase, the second for a decrease. An
      // increase also needs all its answers absent in the reference and one above grade 1 now; a
      // decrease needs the opposite.
      for (int w = 1; w <= 2; ++w) {
        const int kind = r.kinds[static_cast<std::size_t>(w - 1)];
        if (kind <= 0 || refValue(kind, r.numbers[static_cast<std::size_t>(w - 1)], true) == 0) continue;
        bool refAny = false, refAbove1 = false, nowAny = false, nowAbove1 = false;
        for (i16 b : r.answers) {
          if (b <= 0) continue;
          refAny = refAny || refGrade(b) != 0;
          refAbove1 = refAbove1 || refGrade(b) > 1;
          nowAny = nowAny || grade(b) != 0;
          nowAbove1 = nowAbove1 || grade(b) > 1;
        }
        const bool numbered = r.number >= 1 && r.number <= 4;
        if (w == 1 && !refAny && nowAbove1) {
          D(0) = 2;
          writeLine("-Увеличилась " + r.text);
          if (serialMode != 0 && numbered) {
            D(28 + r.number) = 2;
            raise(appeared, 2);
          }
        } else if (w == 2 && refAbove1 && !nowAny) {
          D(0) = 1;
          writeLine("-Снизилась " + r.text);
          if (serialMode != 0 && numbered) {
            D(28 + r.number) = 1;
            raise(disappeared, 1);
          }
        }
      }
    }
  }

  // 14
  if (D(1) != 0 && grade(76) > 1) {
    // Answer 81 takes the higher of the two grades before 76 is merged into it.
    AnswerGrade(81) = static_cast<u8>(std::max(grade(81), grade(76)));
    MergeAnswer(76, 81, 0);
  }

  // 15: transition zone.
  if (D(1) != 1 && D(1) != 2 && SameLeadSet == 1 && sc[15] != rc[15] && sc[15] > 0 && rc[15] > 0 && sc[15] <= 6 &&
      rc[15] <= 6) {
    auto swing = [&](int row) {
      return std::fabs(static_cast<double>(tc(row, 7)) - tp(row, 7)) + std::fabs(static_cast<double>(tc(row, 10)) - tp(row, 10));
    };
    if (swing(sc[15] + 6) > 6 && swing(rc[15] + 6) > 6) AnswerGrade(114) = 4;
  }
  if (grade(101) > 1)
    for (int a : {74, 68, 85, 75}) AnswerGrade(a) = 1;

  // 16: ischaemia-type answers.
  auto orderList = [&](auto&& body) {
    int n = 0;
    for (i16 a : m_kb.order.order) {
      if (a <= 0 || ++n > kAnswerCapacity) break;
      body(static_cast<int>(a));
    }
  };
  auto markLeads = [&](const Leads3* leads) {
    if (!leads) return;
    for (u8 L : *leads)
      if (L >= 1 && L <= 12) D(16 + L) = 1;
  };
  orderList([&](int a) {
    if (grade(a) <= 2) return;
    if (a != 68 && a != 74 && a != 75 && a != 84 && a != 85 && a != 76 && a != 81) return;
    const AnswerRecord* rec = answer(a);
    if (!rec) return;
    // With fewer than 12 leads a region stays only if each ECG has some lead of it, not
    // necessarily the same one. An answer left without regions falls to grade 1 and is passed over
    // later.
    if (wa.LeadCount < 12 || in.RefLeadCount < 12) {
      for (int k = 0; k < kItems; ++k) {
        const int g = rec->itemRegions[static_cast<std::size_t>(k)];
        if (!isRegion(g) || region(a, g) == 0) continue;
        bool cur = false, ref = false;
        for (int L : kRegionLeads[g]) {
          if (L <= 0) continue;
          cur = cur || LeadPresent[static_cast<std::size_t>(L)] == 1;
          ref = ref || refPresent[static_cast<std::size_t>(L)] == 1;
        }
        if (!(cur && ref)) region(a, g) = 0;
      }
      bool left = false;
      for (int k = 0; k < kItems; ++k) {
        const int g = rec->itemRegions[static_cast<std::size_t>(k)];
        left = left || (isRegion(g) && region(a, g) == 1);
      }
      if (!left) {
        AnswerGrade(a) = 1;
        return;
      }
    }
    const bool strong = a == 68 || a == 74 || a == 75 || a == 84 || a == 85;
    if (strong) D(2) = 2;
    else if (D(2) == 0) D(2) = 1;
    for (int k = 0; k < kItems; ++k) {
      const auto ks = static_cast<std::size_t>(k);
      const int g = rec->itemRegions[ks];
      if (!isRegion(g) || region(a, g) != 1) continue;
      if (a == 68 || a == 74 || a == 84) D(2 + g) = 3;
      else if (a == 75 || a == 85) D(2 + g) = 2;
      else if (D(2 + g) == 0) D(2 + g) = 1;
      const int kind = rec->itemKinds[ks], number = rec->itemNumbers[ks];
      if (kind == 5 || kind == 9) {
        markLeads(conditionLeads(kind, number));
      } else if (kind == 6 && number >= 1 && static_cast<std::size_t>(number) <= m_kb.serialCountings.size()) {
        const CountingCondition& c = m_kb.serialCountings[static_cast<std::size_t>(number - 1)];
        for (std::size_t m = 0; m < c.kinds.size(); ++m)
          if ((c.kinds[m] == 5 || c.kinds[m] == 9) && value(c.kinds[m], c.numbers[m]) == 1)
            markLeads(conditionLeads(c.kinds[m], c.numbers[m]));
      }
    }
  });

  // 17: amplitude decrease.
  if (grade(72) > 1) {
    int decreased = 0, increased = 0;
    for (int k = 1; k <= wa.LeadCount && k <= 12; ++k) {
      const int L = wa.LeadOrder[k];
      if (L < 1 || L > 12 || refPresent[static_cast<std::size_t>(L)] != 1) continue;
      const double sCur = static_cast<double>(tc(L, 7)) + tc(L, 10), sRef = static_cast<double>(tp(L, 7)) + tp(L, 10);
      const double d7 = static_cast<double>(tp(L, 7)) - tc(L, 7), d10 = static_cast<double>(tp(L, 10)) - tc(L, 10);
      // A fall of more than 4 counts at once, a smaller one only above 2 and in proportion: from 5
      // to 2.5 counts, as 1.6 * 2.5 = 4 is below 5; from 9 to 6 does not, as 9.6 is above 9.
      if (sRef - sCur > 4 || (sRef - sCur > 2 && 1.6 * sCur < sRef)) ++decreased;
      else if (sRef - sCur < -4) ++increased;
      else if ((L == 1 || L == 2 || L == 6 || L >= 8) && d7 > 5 && std::fabs(d10) < 3 && d10 < 0.2 * tc(L, 10) &&
               tc(L, 10) > 10)
        ++increased;
    }
    if (decreased > 5 && std::fabs(static_cast<double>(tp(0, 28)) - tc(0, 28)) >= 0.03 && increased < 2) AnswerGrade(72) = 1;
  }

  // 18: the answers of the serial set.
  orderList([&](int a) {
    const AnswerRecord* rec = answer(a);
    if (!rec || grade(a) < 2 || rec->setMark != 2) return;
    if (rec->grade == 8) {
      ReRecordFlag = 1;
      return;
    }
    if (rec->grade > 1) {
      AbnormalFound = 1;
      if (rec->grade < 8 && rec->grade > ComparisonGrade) ComparisonGrade = rec->grade;
      if (serialMode != 0) {
        if (summaryCp1251 > " ") summaryCp1251 += ",";
        summaryCp1251 += cp::utf8ToCp1251(rec->shortName);
        // The text is cut after conversion to Windows-1251, where a character is one byte, so the
        // cut cannot split one.
        if (summaryCp1251.size() > kSummaryCapacity) summaryCp1251.resize(kSummaryCapacity);
      }
    }
    const bool regional = a == 20 || a == 66 || a == 72 || a == 79 || a == 80 || a == 82;
    if (regional) {
      if (wa.LeadCount != in.RefLeadCount) {
        for (i16 g : rec->itemRegions)
          if (isRegion(g) && RegionComparable[static_cast<std::size_t>(g)] == 0) region(a, g) = 0;
        bool left = false;
        for (i16 g : rec->itemRegions) left = left || (isRegion(g) && region(a, g) == 1);
        if (!left) {
          AnswerGrade(a) = 1;
          return;
        }
      }
      for (i16 g : rec->itemRegions) {
        if (!isRegion(g) || region(a, g) != 1) continue;
        if (a == 82) { if (D(9 + g) == 0) D(9 + g) = 1; }
        else D(9 + g) = 2;
      }
    }
    WriteAnswerText(*rec);
    D(0) = 1;
    if (serialMode == 0) return;
    int s = 0;
    for (int k = 1; k <= 32; ++k)
      if (kSerialAnswerList[k] == a) s = k;
    if (s == 0) return;
    // When the gate fires, its code replaces the ordinary serial code. A gated code is stored even
    // over a higher one, an ungated code only raises the byte.
    const bool gated = rec->gateKind > 0 && rec->gateNumber > 0 && fires(rec->gateKind, rec->gateNumber, rec->gateValue);
    const int c = gated ? rec->gateCode : rec->serialCode;
    if (c == 1) {
      raise(disappeared, 1);
      if (gated) D(84 + s) = 1;
      else if (D(84 + s) < 1) D(84 + s) = 1;
    } else if (c >= 2) {
      int v = c;
      // Answer 66 gets code 7 when one of the answers 84, 74 or 68 is flagged in a region already
      // marked 2 in bytes 10..16. Otherwise a code 6 is reduced to 4 while its grade is below 4.
      if (a == 66) {
        for (int other : {84, 74, 68}) {
          if (grade(other) == 0) continue;
          const AnswerRecord* o = answer(other);
          if (!o) continue;
          for (i16 r : o->itemRegions) {
            if (!isRegion(r)) continue;
            const u8 flag = region(other, r);
            if ((gated ? flag == 1 : flag != 0) && D(9 + r) > 1) v = 7;
          }
        }
        if (v == 6 && grade(66) < 4) v = 4;
      }
      raise(appeared, v);
      if (gated || D(84 + s) < v) D(84 + s) = static_cast<u8>(v);
      if (a == 68 || a == 74 || a == 75 || a == 84 || a == 85) D(2) = static_cast<u8>(std::max<int>(D(2), v));
    }
  });

  // 19: the ST and T table of the leads of the ischaemia-type answers.
  if (D(2) != 0) {
    // The change must be large both absolutely and against the reference: at 3.0 a difference of
    // 0.45 is too small, as 3.0 / 6 = 0.5, while 0.55 passes. For a negative reference only the
    // absolute limit has effect.
    auto changed = [&](int L, int p) {
      const double d = static_cast<double>(tc(L, p)) - tp(L, p), ref = tp(L, p);
      return (std::fabs(d) > 0.5 && std::fabs(d) > ref / 5) || (std::fabs(d) >= 0.4 && std::fabs(d) > ref / 6);
    };
    std::vector<int> shown;
    for (int k = 1; k <= wa.LeadCount && k <= 12; ++k) {
      const int L = wa.LeadOrder[k];
      if (L < 1 || L > 12 || refPresent[static_cast<std::size_t>(L)] != 1 || D(16 + L) == 0) continue;
      // Outside the serial modes a lead without a change in the three columns leaves the table,
      // and its mark is cleared so that record and table agree.
      if (!(changed(L, 12) || changed(L, 13) || changed(L, 14)) && serialMode == 0) {
        D(16 + L) = 0;
        continue;
      }
      shown.push_back(L);
    }
    if (!shown.empty()) {
      writeLine("0");
      writeLine("Отв.|   ST    |    T+   |    T-   |");
      writeLine("    |было|стал|было|стал|было|стал|");
      for (int L : shown) {
        std::string name = wa.LeadNames[L];
        // The width is counted in Windows-1251 bytes because a Cyrillic letter takes two bytes in
        // UTF-8 and would leave the column short.
        const auto width = cp::utf8ToCp1251(name).size();
        if (width < 3) name += std::string(3 - width, ' ');
        std::string line = " " + name + "|";
        for (int p : {12, 13, 14}) {
          if (changed(L, p) || serialMode != 0) line += fixed(tp(L, p), 4, 1) + "|" + fixed(tc(L, p), 4, 1);
          else line += "    |    ";
          line += "|";
        }
        writeLine(line);
      }
      writeLine("1");
    }
  }

  // 20
  closing();
}

}  // namespace talvesk::conclusion
