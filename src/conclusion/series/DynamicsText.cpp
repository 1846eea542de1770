// The dynamics text of a series ECG (t_takt.txt): the findings that appeared,
// persist, worsen or disappeared against the previous and the base ECG, how
// often each happened before in the patient's history, and one tactic.
#include <QString>

#include <cmath>
#include <optional>
#include <set>

#include "analysis/ResultsRecord.h"
#include "conclusion/Conclusion.h"
#include "core/CodePage.h"
#include "conclusion/series/SerialProcessing.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusion {

namespace {

constexpr const char* kTaktFileName = "t_takt.txt";
constexpr std::size_t kCommentLength = 100;
constexpr std::size_t kParagraphs = 10;
constexpr int kLines = 10;

// The answers of the four overload groups.
constexpr int kGroupAnswers[5] = {0, 2, 22, 21, 23};

}  // namespace

bool SerialProcessor::WriteDynamicsText(int index, std::string* error) {
  const KnowledgeBase& kb = m_engine.kb();
  DynamicsCodes.fill(0);
  TacticGrade = 0;
  UrgentItemGrade = 0;
  CommentDin.clear();
  if (index < 1 || !m_series || index >= m_series->PacientStudyCount()) return true;
  QString why;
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
  int tacticPara = -1;
  int codeCount = 0;
  bool baseNoChangeWritten = false;
  std::set<int> mentioned;  // every study named with its date once
  const int prevIndex = index - 1;
  const bool refIsPrevious = ReferenceIndex == prevIndex;

  auto dateText = [&](int j) {
    return m_series->PacientStudyDates[static_cast<std::size_t>(j)].toString(QStringLiteral("dd.MM.yy")).toStdString();
  };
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
  auto put = [&](const std::string& text) {
    if (line <= kLines) paras.back()[static_cast<std::size_t>(line)] += text;
  };
  auto nextLine = [&] { ++line; };
  auto raise = [&](int g) {
    if (g > TacticGrade) {
      TacticGrade = g;
      tacticPara = static_cast<int>(paras.size()) - 1;
    }
  };
  auto record = [&](int answer) {
    ++codeCount;
    if (codeCount <= 10) DynamicsCodes[static_cast<std::size_t>(codeCount)] = static_cast<std::uint8_t>(answer);
    const AnswerRecord* a = m_engine.answer(answer);
    std::string add = (CommentDin.empty() ? "" : ",") + (a ? a->shortName : std::string());
    CommentDin = cp::utf8Left(CommentDin + add, kCommentLength);
  };
  auto itemAnswer = [&](int item) { return kb.serialItems.answers[static_cast<std::size_t>(item - 1)]; };
  auto appendAnswerText = [&](int item, const std::array<std::uint8_t, kDin2Size>& flags) {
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
    put(before + a->phrase + after);
    nextLine();
  };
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
  auto percent = [](int count, int s) { return static_cast<int>(std::nearbyint(count * 100.0 / (s + 1))); };
  auto P = [&](int i) { return PrevDynamics[static_cast<std::size_t>(i)]; };
  auto R = [&](int i) { return RefDynamics[static_cast<std::size_t>(i)]; };

  // 1. Electrode notes.
  if (m_engine.grade(64) >= 2 && newPara("3")) {
    put("Возможно перепутаны электроды на руках");
    nextLine();
  }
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
        return std::abs(qt - qt1) > 0.02 ? 2 : 0;
      default:
        return 0;
    }
  };
  bool full = false;
  for (int i = 1; i <= SerialItemTable::kItems && !full; ++i) {
    const int A = itemAnswer(i);
    const int prev = P(32 + i), ref = R(32 + i);
    if (A <= 0 || (ref < 2 && prev < 2) || prev == 1) continue;
    const AnswerRecord* rec = m_engine.answer(A);
    if (A == 6 && rec) {
      int sum = 0;
      const auto& group = kb.order.groupMembers[6];
      for (int b : group) {
        const AnswerRecord* m = m_engine.answer(b);
        if (m && m->category >= 1 && m->category <= 30) sum += Stat.regions[static_cast<std::size_t>(m->category)][2];
      }
      if (sum > 0.1 * index) continue;
    }
    std::vector<int> links{A};
    if (rec && rec->linkGroup >= 1 && rec->linkGroup <= kGroupCount)
      for (int b : kb.order.groupMembers[static_cast<std::size_t>(rec->linkGroup - 1)])
        if (b > 0 && b != A) links.push_back(b);
    std::vector<int> linkItems;
    for (int b : links)
      for (int k = 1; k <= SerialItemTable::kItems; ++k)
        if (itemAnswer(k) == b) {
          linkItems.push_back(k);
          break;
        }
    int G = std::max(ref, prev);
    int S = -1, D = 0;
    if (prev >= 2) {
      S = index;
    } else {
      bool ended = false;
      for (int j = index - 1; j >= 1 && S < 0; --j) {
        const auto c = m_series->LoadStudyConsulting(m_c, j, m_in.SerialMode, &why);
        if (!c) return failWith(why);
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
      if (index - S >= 3 && D > 10) continue;
    }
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
    const int x = index - S + C1;
    if (A == 24 || A == 25 || A == 90 || A == 91) {
      if (m_engine.value(2, 15) == 0 && (C1 > 0 || S < index)) G = 2;
      else if (D > 0 && x >= 4) G = 2;
      else if (D > 0 && x >= 2) G = 4;
    } else if (A == 44 || A == 92) {
      if (x >= 2) G = x < 4 ? 4 : ((D > 0 || P(35) == 1) ? 2 : 4);
    } else if (A == 49 || A == 50 || A == 51 || A == 54 || A == 96 || (A == 29 && G == 6)) {
      if (clinical1) G = 7;
    } else if (A != 45 && A != 86 && A != 107 && A != 110) {
      if (D > 0 && ((D > 10 && index - S > 1) || C1 + index - S > 2 || Pc > 50)) {
        --G;
        if (G > 3 && Pc > 60) G = H < 2 ? 2 : 3;
      }
    }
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
    appendAnswerText(i, m_engine.CurrentDin2);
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

  // 4. Overload groups.
  for (int g = 1; g <= 4 && !full; ++g) {
    const int prev = P(28 + g), ref = R(28 + g);
    if (prev < 2 && ref < 2) continue;
    const std::string text = static_cast<std::size_t>(g) <= kb.changeRecords.size() ? kb.changeRecords[static_cast<std::size_t>(g - 1)].text : "";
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

  // 5. Improvements against the previous ECG, each in a paragraph of its own.
  bool previousHeader = false;
  auto improvement = [&](const std::string& text, int item) {
    if (!newPara("")) return false;
    if (!previousHeader) {
      previousHeader = true;
      paras.back()[1] = "3";
      put((TacticGrade < 2 ? "     По сравнению с предыдущей ЭКГ" : "     При этом отмечается по сравнению с предыдущей ЭКГ") +
          mention(prevIndex));
      line = 3;
    }
    raise(1);
    put("0"); nextLine();
    put(text);
    if (item > 0) appendAnswerText(item, m_in.ReferenceDin2);
    else nextLine();
    return true;
  };
  // The previous ECG's findings name what disappeared.
  if (!m_series->LoadStudyDin2(m_c, prevIndex, m_in.ReferenceDin2, nullptr)) m_in.ReferenceDin2.fill(0);
  for (int i = 1; i <= SerialItemTable::kItems && !full; ++i)
    if (itemAnswer(i) > 0 && P(32 + i) == 1) full = !improvement("-Не регистрируется ", i);
  for (int g = 1; g <= 4 && !full; ++g)
    if (P(28 + g) == 1 && static_cast<std::size_t>(g) <= kb.changeRecords.size())
      full = !improvement("-Снизилась " + kb.changeRecords[static_cast<std::size_t>(g - 1)].text, 0);

  // 7. Writing.
  auto& f = m_wa->DomFile;
  f.writeLine("3");
  const int grade0 = m_wa->ConclusionResult[0];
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
  for (std::size_t k = 0; k < paras.size(); ++k)
    if (static_cast<int>(k) != tacticPara) writePara(paras[k]);
  f.writeLine("9");
  DynamicsCodes[0] = static_cast<std::uint8_t>(TacticGrade);
  int grade = TacticGrade;
  if (m_in.SerialMode == 1) {
    static const char* const markers[8] = {"3", "3", "3", "11", "12", "13", "14", "15"};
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
  const int takt = DynamicsCodes[0] > 2 ? DynamicsCodes[0] + 8 : DynamicsCodes[0];
  store::CodeSet codes = DynamicsCodes;
  if (!m_series->SaveStudyDinZakl(m_c, index, takt, QString::fromStdString(CommentDin), codes, false, &why))
    return failWith(why);
  return true;
}

}  // namespace talvesk::conclusion
