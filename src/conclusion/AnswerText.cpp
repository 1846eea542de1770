// One answer of the conclusion written into the conclusion text: its line
// (qualifying texts, phrase, regions, rates) and then its evidence.

#include <cstdio>

#include "conclusion/ConclusionEngine.h"
#include "conclusion/Tables.h"

namespace talvesk::conclusion {

void ConclusionEngine::WriteTextItem(const TextItem& item) {
  for (int t = 1; t <= 2; ++t) {
    if (item.number < 1 || item.number > kTextItemCapacity || textFlag(item.number, t) == 0) continue;
    if (item.placement == 1) write(" ");
    write(item.texts[static_cast<std::size_t>(t - 1)]);
    if (item.placement == 2) write(" ");
  }
}

void ConclusionEngine::WriteAnswerText(const AnswerRecord& a) {
  const int A = a.number;
  if (A < 1 || A > kAnswerCapacity) return;
  m_currentAnswer = A;
  const auto& regions = AnswerRegions[static_cast<std::size_t>(A)];
  auto present = [&](int m) { return regions[static_cast<std::size_t>(m)] == 1; };
  auto textItems = [&](int placement) {
    for (u8 n : a.textItems)
      if (n >= 1 && n <= m_kb.textItems.size() && m_kb.textItems[n - 1].placement == placement)
        WriteTextItem(m_kb.textItems[n - 1]);
  };

  writeLine("1");
  if (!RecommendationSection) write("-");
  if (m_wa->ComparisonPass == 2 && a.setMark == 2 && grade(A) < 4) write(AnswerPhrases[0]);
  textItems(2);
  const bool textsOnly = A == 7 && value(2, 15) != 0;
  if (!textsOnly) {
    write(A == 98 && FocalFlag == 2 ? AnswerPhrases[1] : std::string_view(a.phrase));
    if (A == 103 && PreInfarctFlag != 0) {
      writeLine(AnswerPhrases[2]);
      return;
    }
    if (A != 1 && A != 3 && A != 18 && A != 58 && A != 63 && A != 103) {
      if (present(1) && present(2) && present(3) && present(5)) {
        write(AnswerPhrases[3]);
      } else if (present(1) && present(2) && present(3)) {
        write(AnswerPhrases[4]);
      } else if (present(1) && present(2) && present(5)) {
        write(AnswerPhrases[5]);
      } else if (present(1) && !present(2) && present(3) && present(5)) {
        write(AnswerPhrases[6]);
      } else {
        bool any = false;
        for (int m = 1; m <= kRegions; ++m) {
          if (!present(m)) continue;
          if (any) write(",");
          write(" ");
          write(RegionNames[static_cast<std::size_t>(m)]);
          any = true;
        }
        if (any) write(AnswerPhrases[7]);
      }
    }
    textItems(1);
    const auto& tc = m_wa->TC;
    if ((A == 62 || A == 86 || A == 87 || A == 109 || A == 110) && tc(0, 35) > 0)
      write(" (" + fixed(tc(0, 35), 3, 0) + std::string(AnswerPhrases[8]));
    if ((A == 48 || A == 49) && m_wa->SummaryCodes[34] > 1) write(" " + std::to_string(m_wa->SummaryCodes[34]) + ":1");
    if ((A == 48 || A == 49 || A == 54 || A == 55) && tc(0, 36) > 0)
      write(std::string(AnswerPhrases[9]) + fixed(tc(0, 36), 3, 0) + std::string(AnswerPhrases[8]));
  }
  writeLine("");
  writeLine("0");
  if (a.explain != 1) return;

  const auto& found = AnswerItemsFound[static_cast<std::size_t>(A)];
  for (int r : RegionPrintOrder) {
    if (r > kRegions) continue;  // no region table entry beyond 7
    if (r != 0 && !present(r)) continue;
    for (int k = 1; k <= kItems; ++k) {
      const auto ks = static_cast<std::size_t>(k - 1);
      if (found[static_cast<std::size_t>(k)] == 0 || a.itemRegions[ks] != r || a.itemKinds[ks] <= 0) continue;
      ExplainCondition(a.itemKinds[ks], a.itemNumbers[ks]);
    }
  }
  for (int i = 1; i <= OutputCount; ++i) {
    if (OutputAnswers[static_cast<std::size_t>(i)] != A) continue;
    for (int r : RegionPrintOrder) {
      if (r < 1 || r > kRegions) continue;
      const int kind = OutputItemKind[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)];
      if (kind != 0) ExplainCondition(kind, OutputItemNumber[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)]);
    }
  }
}

}  // namespace talvesk::conclusion
