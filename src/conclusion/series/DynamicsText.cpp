// The dynamics text of a series ECG (t_takt.txt): the findings that appeared,
// persist, worsen or disappeared against the previous and the base ECG, how
// often each happened before in the patient's history, and one tactic.
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "analysis/ResultsRecord.h"
#include "conclusion/AnswerGenitive.h"
#include "conclusion/Conclusion.h"
#include "conclusion/Tables.h"
#include "core/CodePage.h"
#include "conclusion/series/SerialProcessing.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusion {

namespace {

constexpr const char* kTaktFileName = "t_takt.txt";
// Limit for CommentDin, applied again each time an answer is added, so the list is cut at the end
// and the earliest names survive.
constexpr std::size_t kCommentLength = 100;
// Upper bound checked by newPara. An eleventh paragraph is refused and DynamicsTruncated is set
// instead.
constexpr std::size_t kParagraphs = 10;
// Lines are counted from 1, so each paragraph array has one more element and slot 0 stays unused.
constexpr int kLines = 10;

// The answers of the four overload groups.
constexpr int kGroupAnswers[5] = {0, 2, 22, 21, 23};
// An improved finding's text is cut to this many characters.
constexpr std::size_t kImprovedTextLength = 81;
// ST levels (in the unit of TC) from which a lead counts as raised or lowered [1..12].
constexpr double kSTElevation[13] = {0, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 2.0, 2.0, 2.0, 1.0, 0.6, 0.6};
// Used in two ways: a lead counts as lowered when ST is at or below the negated value, and the
// same figure is the least depth at which a negative T is compared at all.
constexpr double kSTDepression[13] = {0, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.8, 1.0, 1.0};

// The regions of a finding: the four usual combinations by their own names,
// else each region in the genitive, then " обл.".
std::string regionText(const std::vector<int>& regions) {
  auto has = [&](int r) { return std::find(regions.begin(), regions.end(), r) != regions.end(); };
  // The order of these tests matters, because the widest combination also satisfies the two below
  // it: regions 1, 2, 3, 5 would otherwise come out as " глубок. перегородочн.". A match returns
  // at once, so a further region, such as 4 beside 1, 2 and 3, is not named.
  if (has(1) && has(2) && has(3) && has(5)) return " обширн. передне-нижн.";
  if (has(1) && has(2) && has(3)) return " глубок. перегородочн.";
  if (has(1) && has(2) && has(5)) return " циркулярно-верхушечн.";
  if (has(1) && has(3) && has(5) && !has(2)) return " обширн. передн.";
  std::string t;
  // Walking the regions in numeric order makes the result independent of the order and of
  // duplicates in the input. Each name brings its own leading space, and an empty list yields an
  // empty string, so callers can append the result without a check.
  for (int r = 1; r <= kRegions; ++r)
    if (has(r)) t += std::string(t.empty() ? "" : ",") + " " + std::string(RegionNames[static_cast<std::size_t>(r)]);
  return t.empty() ? t : t + " обл.";
}

}  // namespace

// The regions of a finding whose own history is clearly below that of its
// most affected region: the count that decides the percentage (the companions'
// or the links') is at most half of the largest region's, as a lead of the ST
// and T lists is kept only while its own share is at most half of the
// finding's. The least affected of them are named: " впервые" when the
// finding never was there, else how often it was (or worsened) there.
std::string LessAffectedRegionsClause(const std::vector<int>& regions, const std::vector<std::pair<int, int>>& counts,
                               bool byCompanions) {
  // Both lists are read by the same position, so a size mismatch gives no clause. That is also the
  // normal case for a finding without earlier history, where the counts were not filled.
  if (regions.size() < 2 || counts.size() != regions.size()) return {};
  auto countOf = [&](std::size_t k) { return byCompanions ? counts[k].first : counts[k].second; };
  int most = 0, least = countOf(0);
  for (std::size_t k = 0; k < counts.size(); ++k) {
    most = std::max(most, countOf(k));
    least = std::min(least, countOf(k));
  }
  // With counts 6 and 3 the test is 2 * 3 > 6, which is false, so the second region is named. With
  // 6 and 4 it is 8 > 6 and nothing is said. If no region has a history there is nothing to
  // compare.
  if (most == 0 || 2 * least > most) return {};
  std::vector<int> named;
  for (std::size_t k = 0; k < regions.size(); ++k)
    if (countOf(k) == least) named.push_back(regions[k]);
  std::string t = " но в" + regionText(named);
  if (least == 0) return t + " впервые";
  return t + (byCompanions ? " было " : " ухудшалось ") + std::to_string(least) + " раз.";
}

// Collects paragraphs in memory and writes them at the end, because the paragraph that set the
// highest grade must come last, after the tactic. PrevDynamics, RefDynamics, the reference index,
// the statistics and the current conclusion are read here as they stand, so they must be filled
// before the call. On success the file is closed and the codes, the grade and the short comment
// are saved with the study.
bool SerialProcessor::WriteDynamicsText(int index, std::string* error) {
  const KnowledgeBase& kb = m_engine.kb();
  DynamicsCodes.fill(0);
  TacticGrade = 0;
  UrgentItemGrade = 0;
  CommentDin.clear();
  // The results are cleared before this check, so an index without a previous ECG leaves no values
  // of an earlier call behind. It counts as success and no file is opened.
  if (index < 1 || !m_series || index >= m_series->PacientStudyCount()) return true;
  QString why;
  // Common exit for errors: reports the reason, closes the file and yields false, so a caller can
  // return its result directly.
  auto failWith = [&](const QString& w) {
    if (error) *error = w.toStdString();
    m_wa->DomFile.close();
    return false;
  };
  std::string openError;
  if (!m_wa->DomFile.rewrite(m_dataPath / kTaktFileName, &openError)) return failWith(QString::fromStdString(openError));

  // ---- working state ----
  std::vector<std::array<std::string, kLines + 1>> paras;
  int line = 0;
  // Index into paras of the paragraph that gave the highest grade, or -1 when the tactic does not
  // rest on a paragraph.
  int tacticPara = -1;
  int codeCount = 0;
  bool baseNoChangeWritten = false;
  std::set<int> mentioned;  // every study named with its date once
  const int prevIndex = index - 1;
  // When the base ECG is also the previous one, both comparisons speak of the same study, so the
  // separate remarks about the base are suppressed.
  const bool refIsPrevious = ReferenceIndex == prevIndex;

  auto dateText = [&](int j) {
    return m_series->PacientStudyDates[static_cast<std::size_t>(j)].toString(QStringLiteral("dd.MM.yy")).toStdString();
  };
  // Has a side effect: the first call for a study uses up its date, and later calls return an
  // empty string. Call it only when the text is really going to be written. A negative index,
  // meaning no base ECG, also gives an empty string.
  auto mention = [&](int j) -> std::string {
    if (j < 0 || mentioned.count(j)) return {};
    mentioned.insert(j);
    return " от " + dateText(j);
  };
  auto newPara = [&](const std::string& marker) {
    if (paras.size() >= kParagraphs) {
      DynamicsTruncated = true;
      return false;
    }
    paras.emplace_back();
    paras.back()[1] = marker;
    line = 2;
    return true;
  };
  // Appends to the current line, so several calls without nextLine build one sentence. Text past
  // the last line is dropped, while nextLine goes on counting.
  auto put = [&](const std::string& text) {
    if (line <= kLines) paras.back()[static_cast<std::size_t>(line)] += text;
  };
  auto nextLine = [&] { ++line; };
  // Refers to the last paragraph, so it belongs after newPara. The strict comparison keeps the
  // first of equal grades: after 4, 6, 6 the second paragraph holds the tactic.
  auto raise = [&](int g) {
    if (g > TacticGrade) {
      TacticGrade = g;
      tacticPara = static_cast<int>(paras.size()) - 1;
    }
  };
  // Codes go to slots 1 to 10, since slot 0 is filled with the tactic grade at the end. Further
  // codes are not stored, but their names still try to enter the comment until its length is used
  // up.
  auto record = [&](int answer) {
    ++codeCount;
    if (codeCount <= 10) DynamicsCodes[static_cast<std::size_t>(codeCount)] = static_cast<std::uint8_t>(answer);
    const AnswerRecord* a = m_engine.answer(answer);
    std::string add = (CommentDin.empty() ? "" : ",") + (a ? a->shortName : std::string());
    CommentDin = cp::utf8Left(CommentDin + add, kCommentLength);
  };
  auto itemAnswer = [&](int item) { return kb.serialItems.answers[static_cast<std::size_t>(item - 1)]; };
  // Puts the answer's phrase on the current line, with the text items whose flags are set placed
  // before or after it, and ends the line. Each text item t has two variants, flagged at 1032 + 3
  // * t + v, so item 1 uses 1036 and 1037. An unknown answer only ends the line, keeping what was
  // put there before.
  auto appendAnswerText = [&](int item, const std::array<std::uint8_t, kDin2Size>& flags, bool genitive = false) {
    const AnswerRecord* a = m_engine.answer(itemAnswer(item));
    if (!a) return nextLine();
    std::string before, after;
    for (int t : a->textItems) {
      if (t < 1 || static_cast<std::size_t>(t) > kb.textItems.size()) continue;
      const TextItem& ti = kb.textItems[static_cast<std::size_t>(t - 1)];
      for (int v = 1; v <= 2; ++v) {
        if (!flags[static_cast<std::size_t>(1032 + 3 * t + v)]) continue;
        if (ti.placement == 2) before += ti.texts[static_cast<std::size_t>(v - 1)] + " ";
        if (ti.placement == 1) after += " " + ti.texts[static_cast<std::size_t>(v - 1)];
      }
    }
    put(before + (genitive ? genitivePhrase(a->phrase) : a->phrase) + after);
    nextLine();
  };
  // A record that cannot be loaded becomes all zeros and so reads as a study without the finding.
  // In the backward searches this ends a run of studies, whereas a failed read of the consulting
  // mark aborts the whole text.
  auto loadRezdin = [&](int j, bool op) {
    DynamicsBytes r{};
    const bool ok = op ? m_series->LoadStudyRezdinOp(m_c, j, r, nullptr) : m_series->LoadStudyRezdin(m_c, j, r, nullptr);
    if (!ok) r.fill(0);
    return r;
  };
  auto loadStat = [&](int j) {
    std::array<std::uint8_t, SerialStat::kBytes> b{};
    return m_series->LoadStudyStat(m_c, j, b, nullptr) ? SerialStat::decode(b) : SerialStat{};
  };
  // The divisor is s + 1: a count of 3 with s = 5 gives 50. Several linked answers may be summed
  // into one count, so callers cap the result at 100.
  auto percent = [](int count, int s) { return static_cast<int>(std::nearbyint(count * 100.0 / (s + 1))); };
  // P reads the comparison with the previous ECG and R the one with the base. Throughout the
  // method 2 and more means that a finding appeared or got worse, and 1 that it improved or went
  // away.
  auto P = [&](int i) { return PrevDynamics[static_cast<std::size_t>(i)]; };
  auto R = [&](int i) { return RefDynamics[static_cast<std::size_t>(i)]; };

  // 1. Electrode notes.
  if (m_engine.grade(64) >= 2 && newPara("3")) {
    put("Возможно перепутаны электроды на руках");
    nextLine();
  }
  // newPara stands last in the condition, so no paragraph is used up when there is nothing to say.
  // One of the two bytes is at least 2 here, so the first branch can rely on the previous ECG and
  // the second on the base.
  if ((R(116) >= 2 || P(116) >= 2) && newPara("3")) {
    std::string t = "Возможно смещены грудные электроды (";
    if (R(116) == 0) t += "по сравнению с предыдущей ЭКГ" + mention(prevIndex);
    else if (P(116) < 2) t += "по сравнению с базовой ЭКГ" + mention(ReferenceIndex);
    else t += "по сравнению с предыдущей ЭКГ" + mention(prevIndex) + " и базовой ЭКГ" + mention(ReferenceIndex);
    put(t + "переходная зона стала V" + std::to_string(m_wa->SummaryCodes[15]) + ")");
    nextLine();
  }

  // 2. Serial items.
  std::optional<analysis::ResultsRecord> previous;  // measurements of the previous ECG, read once
  // Compares the measurements with the previous ECG and returns 2 for worse, 1 for better and 0
  // for no clear change. Unreadable measurements and items without a rule also give 0.
  auto trend = [&](int item) {
    if (!previous) {
      std::array<std::uint8_t, store::kTprBytes> tpr{};
      if (m_series->LoadStudyTpr(m_c, prevIndex, tpr, nullptr)) previous = analysis::parseResults(tpr);
      if (!previous) return 0;
    }
    const double hr = m_wa->TC(0, 31), hr1 = previous->TC(0, 31);
    const double qrs = m_wa->TC(0, 28), qrs1 = previous->TC(0, 28);
    const double qt = m_wa->TC(0, 29), qt1 = previous->TC(0, 29);
    switch (item) {
      case 1: case 3: case 4: case 12:
        // A rate must be outside 50 to 90 and have moved clearly. From 90 to 125 is worse, as 125
        // exceeds 120; from 130 to 95 is better, as 95 is below 100.
        if ((hr > 90 && hr > hr1 + 30) || (hr < 50 && hr < hr1 - 15)) return 2;
        if ((hr1 > 90 && hr < hr1 - 30) || (hr1 < 50 && hr > hr1 + 15)) return 1;
        return 0;
      case 2: case 8: case 21: case 22: case 23: case 24: case 25:
        if (hr < hr1 - 5) return 2;
        return item == 2 && hr > hr1 + 5 ? 1 : 0;
      case 30: case 31: case 34: case 35: case 38: case 39: case 40: case 42:
        if (qrs > qrs1 + 0.02) return 2;
        return qrs < qrs1 - 0.02 ? 1 : 0;
      case 47:
        // A QT change in either direction counts as worse, so this item cannot report an
        // improvement.
        return std::abs(qt - qt1) > 0.02 ? 2 : 0;
      default:
        return 0;
    }
  };
  bool full = false;
  for (int i = 1; i <= SerialItemTable::kItems && !full; ++i) {
    const int A = itemAnswer(i);
    const int prev = P(32 + i), ref = R(32 + i);
    // A finding with 1 against the previous ECG has gone and is told among the improvements below,
    // even if the base comparison still shows it.
    if (A <= 0 || (ref < 2 && prev < 2) || prev == 1) continue;
    const AnswerRecord* rec = m_engine.answer(A);
    // Answer 6 is dropped when the patient's statistics show its group in more than a tenth of the
    // index: at index 40, a sum of 5 is over the limit of 4.
    if (A == 6 && rec) {
      int sum = 0;
      const auto& group = kb.order.groupMembers[6];
      for (int b : group) {
        const AnswerRecord* m = m_engine.answer(b);
        if (m && m->category >= 1 && m->category <= 30) sum += Stat.regions[static_cast<std::size_t>(m->category)][2];
      }
      if (sum > 0.1 * index) continue;
    }
    // The answer itself comes first, followed by the others of its link group. Related statements
    // therefore count as the same finding, both in the search for its start and in the history.
    std::vector<int> links{A};
    if (rec && rec->linkGroup >= 1 && rec->linkGroup <= kGroupCount)
      for (int b : kb.order.groupMembers[static_cast<std::size_t>(rec->linkGroup - 1)])
        if (b > 0 && b != A) links.push_back(b);
    std::vector<int> linkItems;
    for (int b : links)
      for (int k = 1; k <= SerialItemTable::kItems; ++k)
        if (itemAnswer(k) == b) {
          // The item numbers that carry the linked answers, needed because the stored dynamics are
          // indexed by item and not by answer. One item per answer is enough, hence the break.
          linkItems.push_back(k);
          break;
        }
    int G = std::max(ref, prev);
    int S = -1, D = 0;
    // Worse against the previous ECG means the finding starts now. Otherwise just the base
    // comparison shows it, and its start is the nearest earlier study where a linked item had
    // appeared or worsened.
    if (prev >= 2) {
      S = index;
    } else {
      bool ended = false;
      for (int j = index - 1; j >= 1 && S < 0; --j) {
        const auto c = m_series->LoadStudyConsulting(m_c, j, m_in.SerialMode, &why);
        if (!c) return failWith(why);
        // The consulting mark is tested before the study's dynamics, so a consulted study ends the
        // search even if the finding began in it. A finding already shown to a doctor is then left
        // out.
        if (*c == 1) {
          ended = true;
          break;
        }
        const auto r = loadRezdin(j, false);
        for (int k : linkItems)
          if (r[static_cast<std::size_t>(32 + k)] >= 2) S = j;
      }
      if (ended || S < 0) continue;
      D = daysBetween(S, index);
      // An old finding is no longer repeated: with index 7 and start 4 it is dropped after 11 days
      // but kept at 10.
      if (index - S >= 3 && D > 10) continue;
    }
    // History before the start: C1 counts the linked statements, C2 how often the linked items
    // arose, and Pc is C1 as a percentage. They stay zero when the start is study 1 or earlier.
    int C1 = 0, C2 = 0, Pc = 0;
    if (S > 1) {
      const SerialStat earlier = loadStat(S - 1);
      for (int b : links)
        if (b >= 1 && b <= 115) C1 += earlier.answers[static_cast<std::size_t>(b)];
      for (int k : linkItems) C2 += earlier.items[static_cast<std::size_t>(k)];
      Pc = std::min(100, percent(C1, S));
    }
    int H = S < index ? trend(i) : 0;
    const bool clinical1 = ClinicalCode1 == 1 || ClinicalCode2 == 1;
    // Total weight of the finding: ECGs since its start plus earlier occurrences. The special
    // cases below lower the grade as this number grows.
    const int x = index - S + C1;
    if (A == 24 || A == 25 || A == 90 || A == 91) {
      if (m_engine.value(2, 15) == 0 && (C1 > 0 || S < index)) G = 2;
      else if (D > 0 && x >= 4) G = 2;
      else if (D > 0 && x >= 2) G = 4;
    } else if (A == 44 || A == 92) {
      // Two or three occurrences give grade 4. From four on the grade falls to 2, provided the
      // finding has lasted at least a day or P(35) is 1; otherwise it stays 4.
      if (x >= 2) G = x < 4 ? 4 : ((D > 0 || P(35) == 1) ? 2 : 4);
    } else if (A == 49 || A == 50 || A == 51 || A == 54 || A == 96 || (A == 29 && G == 6)) {
      if (clinical1) G = 7;
    } else if (A != 45 && A != 86 && A != 107 && A != 110) {
      // A lasting or frequent finding loses one grade, and a very frequent one drops further.
      // Grade 5 with Pc 70 goes to 4 and then to 2, or to 3 if the measurements got worse.
      if (D > 0 && ((D > 10 && index - S > 1) || C1 + index - S > 2 || Pc > 50)) {
        --G;
        if (G > 3 && Pc > 60) G = H < 2 ? 2 : 3;
      }
    }
    // Stands before newPara, so a finding lowered to grade 1 is left out entirely and takes none
    // of the limited paragraphs.
    if (G <= 1) continue;
    if (!newPara("1")) {
      full = true;
      break;
    }
    raise(G);
    if (S == index) {
      put("-по сравнению с предыдущей ЭКГ" + mention(prevIndex) + " отмечается появление ");
      H = 2;
    } else if (H < 2) {
      put("-Сохраняется нарушение, возникшее " + dateText(S) + " ");
      if (H == 1) put("с незначительным улучшением по сравнению с предыдущей ЭКГ" + mention(prevIndex));
    } else {
      put("-Ухудшается нарушение, возникшее " + dateText(S) + " ");
    }
    // "отмечается появление" names the statement in the genitive.
    appendAnswerText(i, m_engine.CurrentDin2, S == index);
    record(A);
    if (S > 1) {
      if (C1 == 0) {
        put("3"); nextLine();
        put(" ранее такого нарушения не было "); nextLine();
      } else {
        put("0"); nextLine();
        std::string t = " ранее такое нарушение было " + std::to_string(C1) + " раз, в " + std::to_string(Pc) + " % случ., ";
        if (C2 > 0) t += "возникало " + std::to_string(C2) + " раз.";
        put(t); nextLine();
      }
    }
  }

  // 3. Composite items: a finding of several statements (rhythm, conduction,
  // ischaemia by region) that appeared or persists, with its history.
  std::array<int, kRegions + 1> regionReported{};
  // The flags let one item speak for its whole group: items 10 to 15 share the first, items 16 to
  // 21 the second. The third keeps the improvement section from naming ischaemia again.
  bool group1Done = false, group2Done = false, ischaemiaReported = false;
  std::optional<analysis::ResultsRecord> reference;  // measurements of the base ECG, read once
  auto referenceResults = [&]() -> const analysis::ResultsRecord* {
    if (!reference && ReferenceIndex >= 0) {
      std::array<std::uint8_t, store::kTprBytes> tpr{};
      if (m_series->LoadStudyTpr(m_c, ReferenceIndex, tpr, nullptr)) reference = analysis::parseResults(tpr);
    }
    return reference ? &*reference : nullptr;
  };
  // Shares its cached record with trend, so the previous measurements are read once for both. Null
  // means they could not be read, and callers then treat the lead as unchanged.
  auto previousResults = [&]() -> const analysis::ResultsRecord* {
    if (!previous) {
      std::array<std::uint8_t, store::kTprBytes> tpr{};
      if (m_series->LoadStudyTpr(m_c, prevIndex, tpr, nullptr)) previous = analysis::parseResults(tpr);
    }
    return previous ? &*previous : nullptr;
  };
  // Region r has its grade in byte 2 + r and its code in byte 9 + r. For both, 1 stands for
  // improved or gone and 2 for a change for the worse; grades may go higher.
  auto regionGrade = [](const DynamicsBytes& d, int r) { return static_cast<int>(d[static_cast<std::size_t>(2 + r)]); };
  auto regionCode = [](const DynamicsBytes& d, int r) { return static_cast<int>(d[static_cast<std::size_t>(9 + r)]); };
  auto maxOf = [](const DynamicsBytes& d, int from, int to) {
    int m = 0;
    for (int k = from; k <= to; ++k) m = std::max(m, static_cast<int>(d[static_cast<std::size_t>(k)]));
    return m;
  };
  auto countRegions = [&](const DynamicsBytes& d, auto pred) {
    int n = 0;
    for (int r = 1; r <= kRegions; ++r) n += pred(regionGrade(d, r)) ? 1 : 0;
    return n;
  };
  const bool F = P(106) != 0 || P(107) != 0;
  const int Xr = maxOf(RefDynamics, 100, 103);
  int Xp = maxOf(PrevDynamics, 100, 103);
  // Raises a weak result against the previous ECG to 2 when the base comparison is strong and a
  // region still worsening was already strongly changed. If other regions improved, the worsened
  // ones may be at most one fewer: 1 against 2 passes, 1 against 3 does not.
  if (Xp < 2 && Xr > 2 && index > 1 && P(104) == 2 &&
      (!F || countRegions(PrevDynamics, [](int g) { return g > 1; }) >= countRegions(PrevDynamics, [](int g) { return g == 1; }) - 1)) {
    const DynamicsBytes before = loadRezdin(prevIndex, false);
    for (int r = 1; r <= kRegions; ++r)
      if (regionGrade(PrevDynamics, r) >= 2 && (regionGrade(before, r) > 2 || regionGrade(RefDynamics, r) > 2)) Xp = 2;
  }
  const int Dp = daysBetween(prevIndex, index);
  const int Dr = ReferenceIndex >= 0 ? daysBetween(ReferenceIndex, index) : 0;
  // The comparison clause by which record holds a finding.
  auto comparisonClause = [&](bool inPrevious, bool inReference) {
    if (!inReference) return "по сравнению с предыдущей ЭКГ" + mention(prevIndex) + " ";
    if (!inPrevious) return "по сравнению с базовой ЭКГ" + mention(ReferenceIndex) + " ";
    return "по сравнению с предыдущей ЭКГ" + mention(prevIndex) + " и базовой ЭКГ" + mention(ReferenceIndex) + " ";
  };
  auto groupOf = [&](int g) {
    std::vector<int> out;
    if (g >= 1 && g <= kGroupCount)
      for (int b : kb.order.groupMembers[static_cast<std::size_t>(g - 1)])
        if (b > 0) out.push_back(b);
    return out;
  };
  // Duplicates must be kept out of the link and companion lists, because the history sums over
  // them and would count a statement twice.
  auto addUnique = [](std::vector<int>& v, int a) {
    if (a > 0 && std::find(v.begin(), v.end(), a) == v.end()) v.push_back(a);
  };

  for (int s = 1; s <= 21 && !full; ++s) {
    const int A = SerialAnswerList[static_cast<std::size_t>(s)];
    const AnswerRecord* rec = m_engine.answer(A);
    if (A <= 0 || !rec) continue;
    // The position in the answer list decides how a finding is dated, located and graded. Within
    // the second and third range the earlier position wins, since the first item reported closes
    // its group.
    const bool rhythmItem = s <= 9, codeItem = s >= 10 && s <= 15, ischaemiaItem = s >= 16;
    if ((codeItem && group1Done) || (ischaemiaItem && group2Done)) continue;
    const int prev = P(84 + s), ref = R(84 + s);
    if (prev < 2 && ref < 2) continue;
    if (ischaemiaItem) {
      bool fresh = false;
      // At least one worsened region must be new to the text. Items 10 to 15 also mark the regions
      // they name, so an ischaemia item that would merely repeat those regions is skipped.
      for (int r = 1; r <= kRegions && !fresh; ++r)
        fresh = !regionReported[static_cast<std::size_t>(r)] &&
                ((prev >= 2 && regionGrade(PrevDynamics, r) >= 2) || (ref >= 2 && regionGrade(RefDynamics, r) >= 2));
      if (!fresh) continue;
    }
    // Links: the answer and its link group; companions: the companion group,
    // or for ischaemia the link groups of the current study's ischaemic statements.
    std::vector<int> L{A};
    for (int b : groupOf(rec->linkGroup)) addUnique(L, b);
    std::vector<int> M;
    if (!ischaemiaItem) {
      M = groupOf(rec->companionGroup);
    } else {
      for (int k = 1; k <= 10; ++k) {
        const int code = m_wa->ConclusionResult[static_cast<std::size_t>(k)];
        const AnswerRecord* c = m_engine.answer(code);
        if (!c || code == 16 || code == 58 || code == 63 || code == 65) continue;
        if (c->findingSection != 4 && code != 33) continue;
        addUnique(M, code);
        for (int b : groupOf(c->linkGroup)) addUnique(M, b);
      }
    }
    // Start: the study after the most recent earlier one without the finding.
    int ischaemia = std::max(P(2), R(2));
    // Tells whether an earlier study already had the finding, each kind by its own rule. With both
    // set, either of the study's two records is enough.
    auto presentIn = [&](const DynamicsBytes& a, const DynamicsBytes& b, bool both) {
      if (rhythmItem) {
        // All 32 list positions are searched, so a study that showed a linked rhythm statement
        // under another position still belongs to the same finding.
        for (int t = 1; t <= 32; ++t) {
          const int ans = SerialAnswerList[static_cast<std::size_t>(t)];
          if (ans > 0 && std::find(L.begin(), L.end(), ans) != L.end() &&
              (a[static_cast<std::size_t>(84 + t)] >= 2 || (both && b[static_cast<std::size_t>(84 + t)] >= 2)))
            return true;
        }
        return false;
      }
      if (codeItem) {
        // The region must also be marked against the base ECG. If the base comparison shows none,
        // the nearest earlier study already fails the test and the finding is dated as new.
        for (int r = 1; r <= kRegions; ++r)
          if (regionCode(RefDynamics, r) == 2 && (regionCode(a, r) == 2 || (both && regionCode(b, r) == 2))) return true;
        return false;
      }
      const int earlier = std::max(static_cast<int>(a[2]), both ? static_cast<int>(b[2]) : 0);
      // The needed level depends on the strongest seen so far, which the scan itself raises. An
      // earlier grade of 3 suffices while that level is below 6; once 6 is reached, older studies
      // need more than 3.
      if (!(earlier > 3 || (earlier > 2 && ischaemia < 6))) return false;
      for (int r = 1; r <= kRegions; ++r)
        if (regionGrade(RefDynamics, r) > 2 && (regionGrade(a, r) > 2 || (both && regionGrade(b, r) > 2))) {
          ischaemia = std::max(ischaemia, earlier);
          return true;
        }
      return false;
    };
    // Stays 1 when every study looked at had the finding. With index 6 and study 3 as the nearest
    // one without it, the start is 4.
    int S = 1;
    for (int j = index - 1; j >= 1; --j)
      if (!presentIn(loadRezdin(j, false), loadRezdin(j, true), true)) {
        S = j + 1;
        break;
      }
    const int D = daysBetween(S, index);
    if (prev < 2 && (!ischaemiaItem || P(2) < 3)) {
      // A finding a doctor already saw (a consulted study before its absence) is not repeated.
      bool ended = false;
      for (int j = index - 1; j >= 1; --j) {
        const auto c = m_series->LoadStudyConsulting(m_c, j, m_in.SerialMode, &why);
        if (!c) return failWith(why);
        if (*c == 1) {
          ended = true;
          break;
        }
        // Here just the first record counts, with an empty one in place of the second, so this run
        // of studies can be shorter than the one that set the start.
        if (!presentIn(loadRezdin(j, false), DynamicsBytes{}, false)) break;
      }
      if (ended) continue;
    }
    if (ischaemiaItem && P(1) == 0 && Xp == 0) continue;
    // Improvement outweighs the worsening here. With Xp 3, one worsened and two improved regions,
    // the item is still reported if its own grade against the previous ECG is at least 3.
    if (ischaemiaItem && F &&
        (Xp < 3 || (Xp == 3 && countRegions(PrevDynamics, [](int g) { return g == 1; }) > countRegions(PrevDynamics, [](int g) { return g > 1; }) &&
                    countRegions(PrevDynamics, [](int g) { return g > 1; }) < 2))) {
      group2Done = false;
      if (prev < 3) continue;
    }
    int G = std::max(prev, ref);
    if (!newPara("1")) {
      full = true;
      break;
    }
    int H = 0;
    std::string text;
    if (S == index) {
      H = 2;
      // The maximum is taken afresh from the record and not from Xp, which may have been raised to
      // 2 above without anything new having appeared.
      if (A == 79 || A == 80 || A == 101 || !CoveredPrev) text = "-";
      else text = maxOf(PrevDynamics, 100, 103) >= 2 ? "-Появилось " : "-Продолжается ";
      if (ischaemiaItem) text += comparisonClause(maxOf(PrevDynamics, 100, 104) >= 2, maxOf(RefDynamics, 100, 104) >= 2);
      else text += comparisonClause(prev >= 2, ref >= 2);
    } else {
      text = "-";
    }
    text += rec->phrase;
    // Uses the grade as compared, before the adjustments further down, so a later change of G does
    // not affect the wording.
    if (((A == 20 || A == 72) && G < 7) || (A == 66 && G < 6)) text += " под вопросом";
    std::vector<int> regions;
    if (!rhythmItem) {
      for (int r = 1; r <= kRegions; ++r) {
        // For a finding that persists, the base comparison alone fills this list. Regions that
        // worsened just against the previous ECG are added below as a continuation.
        const bool on = ischaemiaItem ? (regionGrade(RefDynamics, r) >= 2 || (S == index && regionGrade(PrevDynamics, r) >= 2))
                                      : (regionCode(RefDynamics, r) == 2 || (S == index && regionCode(PrevDynamics, r) == 2));
        if (on) regions.push_back(r);
      }
      text += regionText(regions);
      for (int r : regions) regionReported[static_cast<std::size_t>(r)] = 2;
    }
    if (S < index) {
      // The number of ECGs includes both ends: start 4 and index 6 give 3.
      text += ", возникшее " + dateText(S) + " cохраняется последние " + std::to_string(D) + " дней (" +
              std::to_string(index - S + 1) + " ЭКГ)";
      if (ischaemiaItem) {
        // Regions worse against both ECGs mean that the change goes on deepening. This is the one
        // place that sets H to 3, which later blocks several reductions of the grade.
        std::vector<int> worse, onlyPrevious;
        for (int r = 1; r <= kRegions; ++r) {
          if (regionGrade(PrevDynamics, r) < 2) continue;
          (regionGrade(RefDynamics, r) >= 2 ? worse : onlyPrevious).push_back(r);
        }
        if (!worse.empty()) {
          text += " при этом дальнейшее ухудшение" + regionText(worse);
          H = 3;
        }
        if (!onlyPrevious.empty()) text += "-Продолжается " + regionText(onlyPrevious);
      }
    }
    put(text);
    nextLine();
    record(A);

    // History before the finding started.
    int C1 = 0, C2 = 0, m1 = 0, m2 = 0;
    std::vector<std::pair<int, int>> regionCounts;  // per listed region: companion and link counts
    bool noHistory = false;
    if (S > 1) {
      const SerialStat earlier = loadStat(S - 1);
      // Statistics cannot tell whether the rate or QRS was similar, so for these items each study
      // before the start is read and compared by value.
      if (s <= 5) {
        const double hr = m_wa->TC(0, 31), qrs = m_wa->TC(0, 28);
        for (int j = 0; j < S; ++j) {
          std::array<std::uint8_t, store::kZaklBytes> z{};
          std::array<std::uint8_t, store::kTprBytes> tpr{};
          if (!m_series->LoadStudyZakl(m_c, j, z, nullptr) || !m_series->LoadStudyTpr(m_c, j, tpr, nullptr)) continue;
          const auto res = analysis::parseResults(tpr);
          if (!res) continue;
          auto holds = [&](std::initializer_list<int> answers) {
            for (int a : answers)
              if (std::find(z.begin(), z.end(), a) != z.end()) return true;
            return false;
          };
          // A rate of 110 now matches earlier rates from 105 to 115, and a rate of 45 those from
          // 42 to 48. Between 50 and 90 nothing is counted. Studies that cannot be read are
          // skipped.
          const double hrj = res->TC(0, 31);
          if (s <= 4 && holds({35, 55, 87}) &&
              ((hr > 90 && std::abs(hrj - hr) <= 5) || (hr < 50 && std::abs(hrj - hr) <= 3)))
            ++C1;
          if (s == 5 && holds({5, 6, 7, 15, 24, 25}) && res->TC(0, 28) >= qrs - 0.01) ++C1;
        }
      } else if (rhythmItem) {
        noHistory = M.empty();
        for (int b : M) C1 += earlier.answers[static_cast<std::size_t>(b)];
        for (int b : L) C2 += earlier.answers[static_cast<std::size_t>(b)];
      } else {
        noHistory = rec->category < 1 || rec->category > 30;
        bool firstRegion = true;
        // C1 and C2 take the largest region's count and not the sum, as one ECG may affect several
        // regions; m1 and m2 keep the smallest. Region counts (5,1) and (2,3) give C1 5, C2 3, m1
        // 2 and m2 1.
        for (int r : regions) {
          int c1 = 0, c2 = 0;
          for (int b : M)
            if (const AnswerRecord* a = m_engine.answer(b); a && a->category >= 1 && a->category <= 30)
              c1 += earlier.regions[static_cast<std::size_t>(a->category)][static_cast<std::size_t>(r)];
          for (int b : L)
            if (const AnswerRecord* a = m_engine.answer(b); a && a->category >= 1 && a->category <= 30)
              c2 += earlier.regions[static_cast<std::size_t>(a->category)][static_cast<std::size_t>(r)];
          regionCounts.emplace_back(c1, c2);
          C1 = std::max(C1, c1);
          C2 = std::max(C2, c2);
          m1 = firstRegion ? c1 : std::min(m1, c1);
          m2 = firstRegion ? c2 : std::min(m2, c2);
          firstRegion = false;
        }
      }
    }
    // nextLine has already moved on, so line - 1 is the finding's own line. The mark shows that no
    // companions or no usable category exist to count by.
    if (noHistory) paras.back()[static_cast<std::size_t>(line - 1)] += " Ошибка";
    // Decides which count the percentage rests on. The first five items fill C1 from the
    // measurements and need no companions for it.
    const bool byCompanions = !M.empty() || s <= 5;
    const int Pc = S > 1 ? std::min(100, percent(byCompanions ? C1 : C2, S)) : 0;
    put("0");
    nextLine();
    if (S > 1) {
      if (C1 == 0 && C2 == 0) {
        put("3");
        nextLine();
      }
      std::string h = std::string(" ") + (S < index ? "ещё " : "") + "ранее ";
      if (C1 == 0 && C2 == 0) h += "такого нарушения не было ";
      if (C1 > 0)
        h += std::string(s == 5 ? "такой длительности QRS был " : "такое нарушение было ") + std::to_string(C1) + " раз, в " +
             std::to_string(Pc) + " % случ., ";
      if (C2 > 0) h += " ухудшалось " + std::to_string(C2) + " раз.";
      h += LessAffectedRegionsClause(regions, regionCounts, byCompanions);
      put(h);
      nextLine();
    }

    // The leads whose ST level or negative T changed, with how often the
    // patient had such a level before the finding started.
    int minCount = 1000;
    // While no lead is listed, minCount keeps its high starting value and so passes the lower
    // limits tested in the grading.
    bool leadsListed = false;
    if (s >= 16 && s <= 18) {
      std::vector<int> stLeads, tLeads;
      for (int r : regions)
        for (int n : RegionLeads[static_cast<std::size_t>(r)]) {
          if (n < 1 || n > 12) continue;
          const double st = m_wa->TC(n, 12), tneg = m_wa->TC(n, 14), j19 = m_wa->TC(n, 19);
          auto stChanged = [&](const analysis::ResultsRecord* o) {
            if (!o) return false;
            // Besides the lead's threshold, ST must differ by more than 0.4. In lead 2, 1.3
            // against 0.8 counts as raised; in lead 8 the same 1.3 is below the threshold of 2.0.
            return (st >= kSTElevation[n] && j19 >= -7 && j19 <= 7 && st > o->TC(n, 12) + 0.4) ||
                   (st <= -kSTDepression[n] && j19 < 2 && st < o->TC(n, 12) - 0.4);
          };
          auto tChanged = [&](const analysis::ResultsRecord* o) {
            if (!o) return false;
            // Needs both an absolute and a relative gain. 4.0 against 3.1 passes, but 6.0 against
            // 5.0 fails, because it is more than 0.8 deeper yet not more than 1.25 times as deep.
            return tneg >= kSTDepression[n] && tneg > o->TC(n, 14) + 0.8 && tneg > 1.25 * o->TC(n, 14);
          };
          if ((stChanged(referenceResults()) || stChanged(previousResults())) &&
              std::find(stLeads.begin(), stLeads.end(), n) == stLeads.end())
            stLeads.push_back(n);
          if ((tChanged(referenceResults()) || tChanged(previousResults())) &&
              std::find(tLeads.begin(), tLeads.end(), n) == tLeads.end())
            tLeads.push_back(n);
        }
      auto listLeads = [&](const std::vector<int>& leads, bool stLevel, const char* caption) {
        std::vector<std::pair<int, int>> kept;  // lead, count
        for (int n : leads) {
          const double st = m_wa->TC(n, 12), tneg = m_wa->TC(n, 14);
          const bool rise = st > 0;
          int count = 0;
          for (int j = 0; j < S; ++j) {
            std::array<std::uint8_t, store::kTprBytes> tpr{};
            if (!m_series->LoadStudyTpr(m_c, j, tpr, nullptr)) continue;
            const auto o = analysis::parseResults(tpr);
            if (!o) continue;
            const double ost = o->TC(n, 12), o19 = o->TC(n, 19), ot = o->TC(n, 14);
            if (stLevel) {
              // The sign of the current ST chooses the rule, so a raised and a lowered level are
              // each compared with their own limits for value 19.
              if (rise ? (std::abs(ost - st) <= 0.4 && o19 >= -10 && o19 <= 10) : (std::abs(ost - st) <= 0.4 && o19 < 4)) ++count;
            } else if (std::abs(ot - tneg) <= 0.8 || ot >= 0.85 * tneg) {
              ++count;
            }
          }
          // With Pc 40 a lead seen at this level in 20 percent of cases is kept and one at 21 is
          // not, so the list shows where the present change is unusual.
          if (S > 0 && percent(count, S) * 2 > Pc) continue;
          kept.emplace_back(n, count);
        }
        if (kept.empty()) return;
        leadsListed = true;
        std::string t = (byCompanions ? C1 != 0 : C2 != 0) ? " но" : "";
        t += caption;
        for (const auto& [n, count] : kept) {
          minCount = std::min(minCount, count);
          t += std::string(LeadNames[static_cast<std::size_t>(n)]) + " " + (count == 0 ? std::string("ни разу   ") : std::to_string(count) + " раз.");
        }
        put(t);
        nextLine();
      };
      listLeads(stLeads, true, " такой уровень ST ранее регистрировался в отв. ");
      listLeads(tLeads, false, " такой уровень отр.T ранее регистрировался в отв. ");
    }

    if (ischaemiaItem) {
      ischaemiaReported = true;
      std::vector<int> betterPrev, betterBase;
      if (F)
        for (int r = 1; r <= kRegions; ++r)
          if (regionGrade(PrevDynamics, r) == 1) betterPrev.push_back(r);
      // F and X tell of improvement against the previous and the base ECG. Base regions are taken
      // just where the previous comparison shows no change, so that one worsening now is not
      // called improved.
      const bool X = R(106) != 0 || R(107) != 0;
      if (X)
        for (int r = 1; r <= kRegions; ++r)
          if (regionGrade(RefDynamics, r) == 1 && regionGrade(PrevDynamics, r) == 0) betterBase.push_back(r);
      if (F || X) {
        std::string t = " При этом ";
        std::vector<int> better = betterPrev;
        if (!F) {
          t += "по сравнению с базовой ЭКГ" + mention(ReferenceIndex);
          better = betterBase;
        } else if (refIsPrevious || !X) {
          t += "по сравнению с предыдущей ЭКГ" + mention(prevIndex);
        } else {
          t += "по сравнению с предыдущей ЭКГ" + mention(prevIndex) + " и базовой ЭКГ" + mention(ReferenceIndex);
          for (int r : betterBase) addUnique(better, r);
          std::sort(better.begin(), better.end());
        }
        put(t + " улучшение процессов реполяризации" + regionText(better));
        nextLine();
        if (H == 0 && Xp < 2 && Xr < 2) H = 1;
      } else if (!refIsPrevious && maxOf(RefDynamics, 84 + 9, 84 + 21) < 2) {
        // Added to the line just finished. The flag keeps the closing section from repeating that
        // nothing changed against the base.
        paras.back()[static_cast<std::size_t>(line - 1)] += " при этом по сравнению с базовой ЭКГ" + mention(ReferenceIndex) + " без динамики";
        baseNoChangeWritten = true;
      }
    }

    // Blocking: a repolarisation change under a bundle branch block.
    if (s >= 16 && s <= 19 && G < 7 && !(Xp <= 2 && Dp != 0 && D >= 15)) {
      // The finding's own line, so a prefix can still be set in front after later lines were
      // written. The reference would not survive a newPara call, and none happens while it is
      // used.
      std::string& first = paras.back()[2];
      if (P(67) == 1 || P(70) == 1) {
        first = " После разблокирования " + first;
        // The condition G < 7 above keeps the result within the top grade, which matters because
        // the tactic marker is looked up by grade.
        ++G;
      } else if ((m_engine.grade(24) > 2 || m_engine.grade(25) > 2) && m_wa->TC(0, 28) >= 0.12) {
        int unblocked = 0, disturbed = 0;
        // Looks at no more than two of the latest earlier studies whose byte 1 equals 1. If none
        // of them had a strong change in its second record or a companion statement in a region
        // affected now, the text says that it was normal without the block.
        for (int j = index - 1; j >= 1 && unblocked < 2; --j) {
          if (loadRezdin(j, false)[1] != 1) continue;
          ++unblocked;
          const DynamicsBytes op = loadRezdin(j, true);
          bool bad = false;
          for (int r = 1; r <= kRegions && !bad; ++r) bad = regionGrade(op, r) > 2;
          if (!bad && !M.empty()) {
            std::array<std::uint8_t, store::kDin2Bytes> din2{};
            if (m_series->LoadStudyDin2(m_c, j, din2, nullptr))
              for (int a : M) {
                if (a < 1 || a > 115 || din2[static_cast<std::size_t>(a - 1)] <= 2) continue;
                for (int r = 1; r <= kRegions && !bad; ++r)
                  bad = (regionGrade(PrevDynamics, r) > 2 || regionGrade(RefDynamics, r) > 2) &&
                        din2[static_cast<std::size_t>(107 + 8 * a + r)] != 0;
              }
          }
          if (bad) ++disturbed;
        }
        if (unblocked > 0 && disturbed == 0) {
          put(" ранее при разблокировании было без нарушений ");
          nextLine();
        } else if (Xp > 2 || (D < 5 && (D > 0 || Dp == 0))) {
          first = " При блокаде " + first;
        }
      }
    }

    // The grade of the finding.
    auto hasClinical = [&](int code) { return ClinicalCode1 == code || ClinicalCode2 == code; };
    // One step down, except that 6 goes straight to 3, skipping 5 and 4. So 7 becomes 6 and a
    // second step gives 3.
    auto lower = [](int g) { return g == 6 ? 3 : g - 1; };
    if ((s == 1 || s == 2) && m_wa->TC(0, 31) < 50 && hasClinical(1)) G = s == 1 ? 7 : 4;
    // Clinical code 4 goes before code 3. It brings any grade below 6 to 4, even a low one, while
    // code 3 leaves grades up to 2 as they are.
    if (ischaemiaItem && hasClinical(4)) G = G < 6 ? 4 : 7;
    else if (ischaemiaItem && hasClinical(3)) G = G >= 6 ? 7 : (G > 2 ? 4 : G);
    // A rhythm finding seen just against an older base, with the previous ECG more than a day
    // back, loses urgency with the age of the base. Grade 5 is exempt.
    if (rhythmItem && Dp > 1 && prev < 2 && ReferenceIndex >= 0 && P(1) == 0 && G != 5) {
      if (Dr > 20 && Dp > 3) G = G < 4 ? 2 : 3;
      else if (Dr > 10) --G;
    }
    if (codeItem) {
      if (hasClinical(2)) G = G < 6 ? 4 : 7;
      // Sets the grade to 3 whatever it was before. The two rules below lower the top grades of a
      // change that has lasted more than four days.
      if (((s == 10 || s == 11) && C1 > 2) || (s == 12 && (C2 > 2 || (C1 > 1 && H < 2)))) G = 3;
      if (D > 4 && G == 6 && H < 2) G = 3;
      else if (D > 4 && G == 7 && H == 1) G = 6;
    }
    if (ischaemiaItem) {
      // 1. Time since the change, when it improved or stays (a long time settles the grade at once).
      if (H == 1 || (H == 0 && F && P(1) == 0)) {
        if (D > 7 && Dp > 2) {
          G = G < 4 ? 2 : 3;
        } else if (D >= 8 || (D >= 5 && Dp >= 1)) {
          G = lower(G);
        }
      } else if (H < 2 && Xp < 2 && P(1) == 0) {
        if (D > 20 && Dp > 3) {
          G = G < 4 ? 2 : 3;
        } else if (D >= 21 || (D >= 11 && Dp >= 2)) {
          G = lower(G);
        }
      }
      // 2. A lasting change is not urgent.
      if (D > 4 && H < 3 && G == 7) G = 6;
      if (s == 19 && D > 2 && Dp > 2 && H < 2) G = 2;
      // 3. A change the patient often had before.
      const bool notOlderBase = Xr > 2 && !refIsPrevious;
      // The smallest counts make sure that each affected region has its own history and not just
      // one of them. C1 8, Pc 30, m1 2, m2 1 and no listed leads satisfy the second line.
      if ((C1 >= 16 && Pc >= 51 && minCount >= 1 && m2 >= 1 && m1 >= 6) ||
          (C1 >= 6 && Pc >= 26 && minCount >= 3 && m2 >= 1 && m1 >= 1)) {
        G = lower(G);
      } else {
        // Any one of these reasons keeps the history from lowering the grade in the usual way: no
        // record in some region, a recent worsening, too few cases, or a lead whose present level
        // is unusual.
        const bool blocks = (m2 < 1 && m1 < 1) || (C2 < 4 && H > 1 && (C2 < 1 || notOlderBase)) ||
                            ((H > 2 || P(101) > 1) && (Pc < 40 || C1 < 4 || notOlderBase)) ||
                            ((Pc < 20 || C1 < 5) && (Pc < 25 || C1 < 4) && (Pc < 50 || C1 < 3 || G == 5)) || leadsListed ||
                            (G < 4 && Xp > 1);
        if (!blocks) {
          // Taken before the normal step, so a finding with a long record can fall from 7 to 6 and
          // then to 3 at once.
          if (G == 7 && Pc > 49 && C2 > 3 && H < 3) G = 6;
          G = lower(G);
        } else if (!leadsListed && ((m2 > 4 && C2 > 5 && C1 > 4) || (m2 > 3 && C2 > 4 && Pc > 20 && C1 > 6) ||
                                    (m2 > 1 && C2 > 3 && Pc > 40 && C1 > 7) || (m2 > 1 && C2 > 2 && Pc > 70 && C1 > 9))) {
          // Milder than the usual step, because a blocking reason holds: grades of 3 and less
          // stay, while 7, 6, 5 and 4 become 6, 3, 4 and 3.
          G = G == 7 ? 6 : (G == 6 ? 3 : (G > 3 ? G - 1 : G));
        }
      }
      // 4. Without a clear localisation a change may be an electrode shift.
      const bool plain = (R(84 + s) >= 2 && R(116) == 0) || (P(84 + s) >= 2 && P(116) == 0);
      if (!plain && G == 7) {
        const analysis::ResultsRecord* base = referenceResults();
        // Without a readable base ECG the current transition zone stands in for both, so the test
        // depends on this ECG alone.
        const int zone = m_wa->SummaryCodes[15], baseZone = base ? base->SummaryCodes[15] : zone;
        bool localised = false;
        for (int r = 1; r <= kRegions && !localised; ++r) {
          if (regionGrade(PrevDynamics, r) <= 1 && regionGrade(RefDynamics, r) <= 1) continue;
          // Regions 1, 2 and 6 count without further test; for 3, 4 and 5 the transition zone of
          // both ECGs must fit. With zones 4 and 2, region 5 passes but 3 and 4 fail, and a
          // finding in those alone drops from 7 to 6.
          localised = r == 1 || r == 2 || r == 6 || (r == 3 && zone > 2 && baseZone > 2) || (r == 4 && zone < 4 && baseZone < 4) ||
                      (r == 5 && zone < 5 && baseZone < 5);
        }
        if (!localised) G = 6;
      }
    }
    // Set after the item is fully handled, so an item skipped above leaves its group open for the
    // next one.
    if (codeItem) group1Done = true;
    if (ischaemiaItem) group2Done = true;
    // Leaves out the rhythm items. The value chooses between the two openings of the tactic for
    // grade 6.
    if (s >= 10) UrgentItemGrade = std::max(UrgentItemGrade, G);
    raise(G);
  }

  // 4. Overload groups.
  for (int g = 1; g <= 4 && !full; ++g) {
    const int prev = P(28 + g), ref = R(28 + g);
    if (prev < 2 && ref < 2) continue;
    const std::string text = static_cast<std::size_t>(g) <= kb.changeRecords.size() ? kb.changeRecords[static_cast<std::size_t>(g - 1)].text : "";
    // The search does not go back beyond the base ECG. If the overload never fell below 2 since
    // then in both records of a study, it is dated to the first study after the base.
    int S = ReferenceIndex + 1;
    for (int j = index - 1; j > ReferenceIndex; --j)
      if (loadRezdin(j, false)[static_cast<std::size_t>(28 + g)] < 2 && loadRezdin(j, true)[static_cast<std::size_t>(28 + g)] < 2) {
        S = j + 1;
        break;
      }
    if (!newPara("1")) {
      full = true;
      break;
    }
    if (S == index) put("-Увеличилась " + text);
    else put((prev < 2 ? "-Сохраняется " : "-Продолжает увеличиваться ") + text + " возникшая " + dateText(S));
    nextLine();
    record(kGroupAnswers[g]);
    if (S > 2) {
      const SerialStat earlier = loadStat(S - 1);
      int C1 = 0;
      if (static_cast<std::size_t>(g) <= kb.changeRecords.size())
        for (int b : kb.changeRecords[static_cast<std::size_t>(g - 1)].answers)
          if (b >= 1 && b <= 115) C1 += earlier.answers[static_cast<std::size_t>(b)];
      put("0"); nextLine();
      put(C1 == 0 ? std::string(" ранее такой перегрузки не было ")
                  : " ранее такая перегрузка была " + std::to_string(C1) + " раз, в " + std::to_string(percent(C1, S)) + " % случ., ");
      nextLine();
    }
    raise(std::max(prev, ref));
  }

  // 5. Improvements against the previous ECG, each in a paragraph of its own;
  // the first one of each comparison carries its header.
  bool previousHeader = false, baseHeader = false;
  // Returns false just when no paragraph is left, which callers turn into full. Each comparison
  // puts its heading into its first paragraph; later ones leave the marker slot empty, and empty
  // lines are not written.
  auto improvement = [&](const std::string& text, int item, bool againstBase = false) {
    if (!newPara("")) return false;
    bool& header = againstBase ? baseHeader : previousHeader;
    if (!header) {
      header = true;
      paras.back()[1] = "3";
      if (againstBase)
        put((TacticGrade < 2 ? "     По сравнению с базовой ЭКГ " : "     При этом отмечается по сравнению с базовой ЭКГ") +
            mention(ReferenceIndex));
      else
        put((TacticGrade < 2 ? "     По сравнению с предыдущей ЭКГ" : "     При этом отмечается по сравнению с предыдущей ЭКГ") +
            mention(prevIndex));
      line = 3;
    }
    raise(1);
    put("0"); nextLine();
    put(text);
    // The name comes from the flags of the previous ECG, as the current one no longer has the
    // finding. ReferenceDin2 is therefore reloaded with that study before the first call,
    // replacing its former contents.
    if (item > 0) appendAnswerText(item, m_in.ReferenceDin2);
    else nextLine();
    return true;
  };
  // The previous ECG's findings name what disappeared.
  if (!m_series->LoadStudyDin2(m_c, prevIndex, m_in.ReferenceDin2, nullptr)) m_in.ReferenceDin2.fill(0);
  for (int i = 1; i <= SerialItemTable::kItems && !full; ++i)
    if (itemAnswer(i) > 0 && P(32 + i) == 1) full = !improvement("-Не регистрируется ", i);
  // A composite finding that went away; ischaemia is named once, by its improved regions.
  auto compositeImproved = [&](const DynamicsBytes& d, int s, bool againstBase) {
    // True means that the loop may go on, so it is also returned when nothing is written for this
    // item.
    const AnswerRecord* rec = m_engine.answer(SerialAnswerList[static_cast<std::size_t>(s)]);
    if (!rec || d[static_cast<std::size_t>(84 + s)] != 1) return true;
    std::vector<int> regions;
    if (s <= 26) {
      if (d[1] != 0 || ischaemiaReported) return true;
      bool fresh = false;
      for (int r = 1; r <= kRegions; ++r)
        if (regionGrade(d, r) == 1) {
          regions.push_back(r);
          fresh = fresh || !regionReported[static_cast<std::size_t>(r)];
        }
      // One improved region not named before is enough, and then all improved regions are listed,
      // including those already mentioned.
      if (!fresh) return true;
      ischaemiaReported = true;
    } else if (s == 28) {
      for (int r = 1; r <= kRegions; ++r)
        if (regionCode(d, r) == 1) regions.push_back(r);
    }
    return improvement("-" + cp::utf8Left(rec->phrase, kImprovedTextLength) + regionText(regions), 0, againstBase);
  };
  for (int s = 22; s <= 32 && !full; ++s) full = !compositeImproved(PrevDynamics, s, false);
  for (int g = 1; g <= 4 && !full; ++g)
    if (P(28 + g) == 1 && static_cast<std::size_t>(g) <= kb.changeRecords.size())
      full = !improvement("-Снизилась " + kb.changeRecords[static_cast<std::size_t>(g - 1)].text, 0);

  // 6. Ischaemia improved against the base ECG, when the previous ECG does not tell it.
  if ((P(1) != 0 || !CoveredPrev) && !refIsPrevious && ReferenceIndex >= 0 && R(1) == 0)
    for (int s = 22; s <= 26 && !full; ++s) full = !compositeImproved(RefDynamics, s, true);

  // 7. Writing.
  auto& f = m_wa->DomFile;
  f.writeLine("3");
  const int grade0 = m_wa->ConclusionResult[0];
  // With no comparable earlier ECG the grade of the current conclusion takes over if it is higher.
  // Clearing tacticPara then lets all paragraphs print in order, with none moved behind the
  // tactic.
  if (!CoveredPrev && !CoveredRef && grade0 > TacticGrade) {
    TacticGrade = grade0;
    tacticPara = -1;
    f.writeLine("На основании впервые зарегистрированной ЭКГ в таких отведениях (см. комп. закл.)");
  } else if ((!CoveredPrev || refIsPrevious) && m_engine.value(5, 26) != 0 && grade0 > TacticGrade) {
    TacticGrade = grade0;
    tacticPara = -1;
    f.writeLine("На основании ЭКГ впервые с таким проведением");
  }
  if (P(0) == 0 && (R(0) == 0 || CoveredPrev))
    f.writeLine("     По сравнению с предыдущей ЭКГ" + mention(prevIndex) + " без динамики");
  if (R(0) == 0 && !baseNoChangeWritten && !refIsPrevious && (P(0) == 0 || CoveredRef))
    f.writeLine("     По сравнению с базовой ЭКГ " + mention(ReferenceIndex) + " без динамики");
  auto writePara = [&](const std::array<std::string, kLines + 1>& p) {
    for (int l = 1; l <= kLines; ++l)
      if (!p[static_cast<std::size_t>(l)].empty()) f.writeLine(p[static_cast<std::size_t>(l)]);
  };
  // The paragraph behind the tactic is left out here and written after the tactic line, so that it
  // appears once.
  for (std::size_t k = 0; k < paras.size(); ++k)
    if (static_cast<int>(k) != tacticPara) writePara(paras[k]);
  f.writeLine("9");
  // Stored before the local copy is changed for printing: a grade of 0 is saved as 0 although the
  // tactic text for 2 is used.
  DynamicsCodes[0] = static_cast<std::uint8_t>(TacticGrade);
  int grade = TacticGrade;
  if (m_in.SerialMode == 1) {
    static const char* const markers[8] = {"3", "3", "3", "11", "12", "13", "14", "15"};
    // The table has an entry for each grade from 0 to 7, so the grade must stay in that range. The
    // marker is taken before the low grades are merged into 2.
    f.writeLine(markers[grade]);
    if (grade < 3) grade = 2;
    std::string t = tacticText(grade);
    if (grade == 6) t = std::string(UrgentItemGrade > 5 ? "Если есть боли," : "Если ухудшилось самочувствие,") + " " + t;
    f.writeLine(t);
  } else if (m_in.SerialMode == 2) {
    if (grade > 5) {
      f.writeLine("15");
      f.writeLine("-Срочно показать врачу ");
    } else if (grade >= 3) {
      f.writeLine("11");
      f.writeLine("-Показать врачу  ");
    } else {
      f.writeLine("3");
      f.writeLine(grade == 2 ? " Почти без динамики" : tacticText(grade));
    }
  }
  if (tacticPara >= 0) writePara(paras[static_cast<std::size_t>(tacticPara)]);
  f.close();
  // Matches the printed markers: grades 3 to 7 become 11 to 15, lower ones stay as they are.
  const int takt = DynamicsCodes[0] > 2 ? DynamicsCodes[0] + 8 : DynamicsCodes[0];
  store::CodeSet codes = DynamicsCodes;
  // Runs after the file is complete and closed, so a failed save returns false although the text
  // has been written.
  if (!m_series->SaveStudyDinZakl(m_c, index, takt, QString::fromStdString(CommentDin), codes, false, &why))
    return failWith(why);
  return true;
}

}  // namespace talvesk::conclusion
