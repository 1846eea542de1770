// The conclusion driver. The fixed rules between answers refer to answers and
// conditions by number, so a knowledge base with other numbers needs these
// rules revised together with it.

#include "conclusion/Conclusion.h"

#include <initializer_list>

#include "analysis/CoreServices.h"
#include "core/CodePage.h"

namespace talvesk::conclusion {

const char* const kIncompleteKnowledgeBaseLine = " База знаний повреждена или неполна, заключение не сформировано: ";

namespace {

using analysis::WorkArea;

constexpr int kSummaryCapacity = 100;

const std::initializer_list<int> kRuleOutList1 = {39, 109, 8, 105, 4, 44, 92, 32, 38, 43, 73, 102};
const std::initializer_list<int> kRuleOutList2 = {35, 48, 55, 87, 39, 109, 99, 97, 50, 96, 49, 51, 54, 8, 105,
                                                  4,  44, 92, 24, 90, 15, 25, 91, 5,  6,  13, 53, 67, 57, 19,
                                                  14, 98, 11, 100, 65, 3, 63, 103, 16, 58, 1,  18, 88, 52, 32};
const std::initializer_list<int> kDropList3 = {46, 40, 62, 17, 42, 7, 9, 2, 22, 12, 26, 10};

class Driver {
 public:
  Driver(WorkArea& wa, ConclusionEngine& e, const ConclusionInputs& in) : wa(wa), e(e), in(in) {}
  void run();

 private:
  int st(int n) const { return e.grade(n); }
  void set(int n, int v) { e.AnswerGrade(n) = static_cast<u8>(v); }
  void drop(int n) { set(n, 1); }
  u8& reg(int n, int m) { return e.AnswerRegions[static_cast<std::size_t>(n)][static_cast<std::size_t>(m)]; }
  bool hasRegions(int n) {
    for (int m = 1; m <= kRegions; ++m)
      if (reg(n, m) == 1) return true;
    return false;
  }
  bool C(int kind, int n) const { return e.value(kind, n) != 0; }
  void merge(int a, int c, int g) { e.MergeAnswer(a, c, g); }
  bool oneOrThree(int n, int m) { return reg(n, m) == 1 || reg(n, m) == 3; }

  void evaluate();
  void fixedRules();
  void ruleLoop();
  void output();
  void count(const AnswerRecord& a, bool sectionGrade);
  void line(std::string_view s) { wa.ZaklFile.writeLine(s); }
  void close() { wa.ZaklFile.close(); }
  void fillDin2();

  WorkArea& wa;
  ConclusionEngine& e;
  const ConclusionInputs& in;
  int urgency = 1, codeCount = 0;
  int flagV = 0, flagR = 0, flagR3 = 0, flagR4 = 0, changeFlag = 0, blockFlag = 0, wallFlag = 0;
  bool abnormal = false, ruledOut = false, recommendation = false;
  std::string summary;  // Windows-1251 bytes
};

void Driver::evaluate() {
  const KnowledgeBase& kb = e.kb();
  auto store = [&](int kind, i16 number, i16 scope, i16 mode, const LeadList& leads, i16 count) {
    if (scope < 1 || scope > 14 || mode == 1) return;
    u8* s = e.slot(kind, number);
    if (!s) return;
    *s = static_cast<u8>(e.EvalAnswerItem(kind, number, mode, leads, count));
    if (auto* l = e.conditionLeads(kind, number)) *l = e.FoundLeads;
  };
  for (const auto& c : kb.codes) store(1, c.number, c.scope, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : kb.params) store(2, c.number, c.scope, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : kb.relations) store(3, c.number, c.scope, c.leadMode, c.leads, c.leadCount);
  for (const auto& c : kb.leadRelations)
    if (u8* s = e.slot(4, c.number)) *s = e.EvalLeadRelation(c) ? 1 : 0;
  e.RunRuleProgram();
  for (const auto& t : kb.textItems) {
    if (t.evaluator != 0 || t.placement <= 0 || t.number < 1 || t.number > kTextItemCapacity) continue;
    for (int v = 1; v <= 2; ++v)
      if (t.texts[static_cast<std::size_t>(v - 1)] > " ") e.textFlag(t.number, v) = e.EvalTextItemConditions(t, v) ? 1 : 0;
  }
}

void Driver::ruleLoop() {
  for (int pass = 0; pass < 8; ++pass) {
    // a
    if (st(27) > 3 || st(13) > 3) {
      if (st(13) == 3) set(13, 5);
      if (st(27) == 3) set(27, 5);
      if (st(53) > 1) {
        for (int m = 1; m <= kRegions; ++m)
          if (reg(27, m) != 0) reg(53, m) = 2;
        merge(53, 13, 5);
      }
    }
    // b
    if (in.SerialMode == 0 && st(27) > 3) {
      if (st(98) > 1) {
        for (int m = 1; m <= kRegions; ++m)
          if (reg(27, m) != 0) reg(98, m) = 2;
        merge(98, 27, 5);
      }
      if (st(14) > 3) merge(14, 27, 5);
    }
    // c
    if (st(27) > 1) {
      if (st(13) > 1 && st(27) >= st(13)) merge(13, 27, 0);
      if (st(53) > 1) merge(53, 27, 0);
    }
    // d
    if (st(67) > 1 && st(53) > 1) merge(67, 53, 3);
    if (st(13) == 3) {
      if (st(67) > 1) merge(67, 13, 3);
      if (st(53) > 1) merge(53, 13, 3);
    }
    // e, f
    flagV = flagR = flagR3 = flagR4 = 0;
    if (st(27) > 1 || st(14) > 3 || st(98) > 1 || (!C(1, 9) && (st(13) > 1 || st(53) > 1))) {
      auto G = [&](int m) {
        for (int n : {27, 14, 98, 13, 53})
          if (reg(n, m) == 1) return true;
        return false;
      };
      if ((G(1) && C(5, 853)) || (G(3) && C(5, 752)) || (G(6) && C(2, 280))) flagV = 1;
      if (G(2) && (C(5, 751) || reg(1, 2) == 1) && st(25) < 3 && !C(1, 25)) flagR = 1;
    }
    // g, h
    changeFlag = blockFlag = 0;
    if ((st(19) > 2 || st(57) > 2) && st(26) > 1) drop(26);
    // i
    if (flagR != 0 && (st(11) > 2 || st(100) > 2 || st(18) > 2)) {
      changeFlag = 1;
      flagR = 2;
      drop(11); drop(100); drop(18);
    }
    // j
    if (flagV == 1) {
      for (int n : {11, 100, 18}) {
        if (!(n == 11 ? st(n) > 2 : st(n) > 1) || reg(n, 2) != 1) continue;
        reg(n, 2) = 2;
        changeFlag = 1;
        flagV = 2;
        if (!hasRegions(n)) drop(n);
      }
    }
    // k
    if (flagV == 1 && C(2, 238) && (st(19) > 1 || st(3) > 1 || st(57) > 1 || st(103) > 1)) {
      for (int n : {19, 3, 57, 103})
        if (reg(n, 2) == 1) {
          reg(n, 2) = 2;
          changeFlag = 1;
          flagV = 2;
        }
    }
    // l
    if (flagR == 1) {
      const int pairs[4][3] = {{241, 244, 6}, {240, 245, 3}, {239, 246, 1}, {344, 345, 4}};
      for (const auto& p : pairs)
        if (C(2, p[0]) && C(2, p[1])) {
          if (reg(19, p[2]) == 1) reg(19, p[2]) = 2;
          changeFlag = 1;
          flagR = 2;
        }
      for (const auto& p : pairs)
        if (C(2, p[0])) {
          changeFlag = 1;
          flagR = 2;
          for (int n : {3, 57, 103})
            if (reg(n, p[2]) == 1) reg(n, p[2]) = 2;
        }
    }
    // m
    if (changeFlag == 0) return;
    // n
    for (int n : {14, 98})
      if (st(n) == 3 && ((flagR == 2 && reg(n, 2) == 1) || (flagV == 2 && (reg(n, 1) == 1 || reg(n, 3) == 1 || reg(n, 6) == 1))))
        set(n, 5);
    // o
    if (st(27) < 2)
      for (int n : {13, 53})
        if (st(n) > 1 && ((flagR == 2 && reg(n, 2) == 1) || (flagV == 2 && (reg(n, 1) == 1 || reg(n, 3) == 1 || reg(n, 6) == 1))))
          merge(n, 27, 0);
    // p
    if (!(st(27) == 3 && flagV == 2 && (reg(27, 1) == 1 || reg(27, 6) == 1))) return;
    set(27, 5);
  }
}

void Driver::fixedRules() {
  // 9
  if (st(55) > 2)
    for (int n : {1, 58, 18})
      if (st(n) > 1) drop(n);
  // 10: only a measured rate makes the record urgent.
  const double rate = wa.TC(0, 31);
  if (rate > 0 && rate <= 35.0) urgency = 7;
  // 11
  if (C(1, 103) && C(1, 72) && in.SerialMode == 0)
    for (int n : {13, 53})
      for (int m = 1; m <= kRegions; ++m)
        if (reg(n, m) != 0 && (reg(3, m) || reg(19, m) || reg(103, m) || reg(1, m) || reg(18, m)) && st(n) > 2)
          merge(n, 27, 5);
  // 12
  if (C(1, 103) && (st(11) > 3 || st(14) > 3 || st(98) > 1 || st(100) > 1 || st(57) > 1)) {
    set(27, 5);
    if (in.SerialMode != 0) {
      if (st(11) > 3) merge(11, 27, 5);
      if (st(14) > 3) merge(14, 27, 5);
      if (st(98) > 1) merge(98, 27, 5);
      if (st(100) > 1) merge(100, 27, 5);
      if (st(57) > 1) merge(57, 27, 5);
    }
  }
  ruleLoop();  // 13
  // 14
  for (int n : {19, 3, 57, 103})
    if (st(n) > 1 && !hasRegions(n)) drop(n);
  // 15
  if (in.SerialMode == 0 && st(27) > 3) {
    if (st(11) > 3) merge(11, 27, 5);
    if (st(100) > 1) merge(100, 27, 0);
  }
  // 16
  for (int m = 1; m <= kRegions; ++m)
    if (reg(11, m) == 1 && ((st(57) > 3 && reg(57, m) == 1) || (st(19) > 3 && reg(19, m) == 1) || (st(3) > 3 && reg(3, m) == 1)))
      reg(11, m) = 2;
  if (!hasRegions(11)) drop(11);
  // 17
  if (st(11) > 1 && st(100) > 1) merge(11, 100, 0);
  // 18
  if (st(27) > 3 || st(13) > 3 || st(98) > 1) {
    auto focal = [&](int m) { return (reg(27, m) == 1 || reg(13, m) == 1 || reg(98, m) == 1) && (reg(19, m) || reg(57, m)); };
    if (focal(1) || focal(3) || focal(6)) flagR3 = 1;
    if (focal(2)) flagR4 = 1;
  }
  // 19, 20
  auto clearByFlags = [&](int n) {
    if (flagR3 == 1 && reg(n, 2) == 1) reg(n, 2) = 2;
    if (flagR4 == 1)
      for (int m : {1, 3, 6})
        if (reg(n, m) == 1) reg(n, m) = 2;
    if (!hasRegions(n)) drop(n);
  };
  if (st(16) > 3) {
    if (st(58) > 3) merge(58, 16, 0);
    clearByFlags(16);
  }
  if (st(58) > 3) clearByFlags(58);
  // 21
  if ((st(45) > 1 || st(107) > 1) && st(27) < 3) {
    for (int n : {1, 18, 3, 103, 58}) drop(n);
    for (int n : {11, 19, 100})
      if (st(n) > 2) merge(n, 18, 0);
  }
  // 22
  if (st(98) > 1) {
    if (st(14) > 3) merge(14, 98, st(98));
    if (st(1) > 3) merge(1, 98, st(98));
    auto shared = [&](int n) {
      for (int m = 1; m <= kRegions; ++m)
        if (oneOrThree(n, m) && oneOrThree(98, m)) return true;
      return false;
    };
    if (st(13) > 3 && shared(13)) set(27, 5);
    if (st(53) > 3 && (!C(2, 15) || (st(24) < 3 && st(25) < 3)) && shared(53)) set(27, 5);
    if (in.SerialMode == 0 && st(27) > 3) {
      for (int m = 1; m <= kRegions; ++m)
        if (reg(27, m) != 0) reg(98, m) = 2;
      merge(98, 27, 5);
    }
  }
  // 23
  if (st(13) > 3 || st(27) > 3 || st(53) > 3 || st(67) > 3 || st(98) > 2 || st(100) > 2) {
    for (int m = 1; m <= kRegions; ++m) {
      bool covered = false;
      for (int n : {13, 27, 53, 67, 98, 100}) covered = covered || reg(n, m) == 1;
      if (!covered) continue;
      for (int n : {103, 19, 57})
        if (reg(n, m) != 0) reg(n, m) = 2;
    }
    for (int n : {18, 1, 58}) drop(n);
  }
  // 24
  if (st(27) > 3 || st(98) > 2 || st(100) > 2) drop(103);
  // 25
  if (st(13) > 3 || st(27) > 3 || st(53) > 3 || st(98) > 2) {
    drop(67);
    if (st(19) > 1 && !C(1, 103)) {
      std::array<bool, kRegions + 1> marked{};
      const std::initializer_list<int> marks[kRegions + 1] = {{}, {3, 4, 6}, {5, 4}, {1}, {1, 5}, {2, 4}, {1, 2}, {}};
      for (int m = 1; m <= 6; ++m)
        if (reg(27, m) == 1 || reg(13, m) == 1 || reg(53, m) == 1)
          for (int r : marks[m]) marked[static_cast<std::size_t>(r)] = true;
      for (int m = 1; m <= kRegions; ++m) {
        if (!marked[static_cast<std::size_t>(m)] || reg(19, m) != 1) continue;
        e.PreInfarctFlag = 1;
        reg(19, m) = 0;
        reg(103, m) = 1;
        if (st(103) < st(19)) set(103, st(19));
      }
    }
    for (int n : {19, 57, 103})
      if (!hasRegions(n)) drop(n);
  }
  // 26, 27, 28
  if (st(6) > 2 && st(67) > 1 && C(2, 263)) set(6, 2);
  if (in.SerialMode == 0 && st(57) > 2 && st(27) > 3) merge(57, 27, 5);
  if (changeFlag != 0) blockFlag = 1;
  // 29
  if (st(98) > 2) {
    for (int n : {57, 19, 3}) {
      if (st(n) <= 2) continue;
      for (int m = 1; m <= kRegions; ++m)
        if (oneOrThree(n, m) && oneOrThree(98, m)) e.FocalFlag = 2;
    }
    if (e.FocalFlag == 2)
      for (int n : {57, 19, 3})
        if (st(n) > 2) merge(n, 98, 0);
  }
  // 30
  if (st(14) > 2) {
    if (st(14) == 5) blockFlag = 1;
    if (st(57) > 2)
      for (int m = 1; m <= kRegions; ++m)
        if (oneOrThree(57, m) && oneOrThree(14, m)) {
          reg(57, m) = 2;
          blockFlag = 1;
        }
    if (st(19) > 2 || st(3) > 2) blockFlag = 1;
    if (st(1) > 2) merge(1, 14, st(14));
    drop(58);
    if (st(14) == 3 && blockFlag == 1) set(14, 5);
  }
  // 31
  if (st(11) > 2 && st(55) < 3) {
    if (st(11) == 3) merge(11, 18, 0);
    else if (st(18) > 2) merge(18, 11, 0);
  }
  // 32
  if ((st(11) > 2 || st(100) > 2) && st(14) > 2) {
    drop(11); drop(100);
    blockFlag = 1;
    changeFlag = 1;
  }
  // 33, 34
  if (blockFlag == 0 && e.FocalFlag == 0 && st(88) > 1)
    for (int n : {11, 100})
      if (st(n) > 2) merge(n, 18, 0);
  if (st(100) > 2) blockFlag = 1;
  // 35
  if (st(57) > 2) {
    if (st(19) > 2) merge(19, 57, 0);
    if (st(3) > 2) merge(3, 57, 0);
  }
  if (st(19) > 2 && st(3) > 2) merge(3, 19, 0);
  // 36
  if (blockFlag == 0 && e.FocalFlag == 0)
    for (int n : {14, 11}) {
      if (st(n) <= 2) continue;
      if (st(55) > 2) {
        merge(n, 3, 3);
      } else {
        merge(n, 3, 0);
        e.FocalFlag = 1;
      }
    }
  // 37
  {
    bool quiet = st(44) < 2;
    for (int n : {14, 18, 11, 19, 3, 57, 98, 100}) quiet = quiet && st(n) < 3;
    if (!quiet) drop(58);
  }
  // 38
  if (st(3) > 2)
    for (int n : {1, 18, 58, 103})
      if (st(n) > 2) merge(n, 3, st(3));
  if (st(1) > 2 && st(58) > 2) merge(58, 1, 0);
  if (st(18) > 2 && st(103) > 2) merge(103, 18, 0);
  // 39
  if (st(1) > 1 || st(58) > 1) {
    if (st(1) > 3 || st(58) > 3)
      for (int n : {18, 103})
        if (st(n) > 1) set(n, 5);
    if (st(18) > 3 || st(103) > 3)
      for (int n : {1, 58})
        if (st(n) > 1) set(n, 5);
  }
  // 40
  if (st(88) > 1 && st(14) < 3 && st(98) < 3 && st(27) < 3 && st(57) < 3 && blockFlag == 0 && changeFlag == 0) {
    int walls = 0;
    for (int n : {13, 53}) {
      if (st(n) <= 1) continue;
      for (int m = 1; m <= 5; ++m) walls += reg(n, m) == 1;
      if (reg(n, 1) == 0 && reg(n, 6) == 1) ++walls;
    }
    if (walls < 2) {
      wallFlag = 1;
      if (st(19) > 2) {
        if (st(18) < 3) {
          merge(19, 103, 0);
          set(103, 5);
        } else {
          merge(19, 18, 0);
          set(18, 5);
        }
      }
    }
  }
  // 41
  if (C(1, 179) && C(2, 392) && st(33) > 1)
    for (int n : {19, 57})
      if (st(n) > 2) {
        reg(n, 5) = 1;
        merge(33, 23, 0);
      }
  // 42
  if (wallFlag != 0) {
    for (int n : {1, 18, 103, 3}) drop(n);
    if (st(33) > 1) merge(33, 23, 0);
    set(88, 4);
  } else {
    set(88, 1);
  }
  // 43
  {
    bool found = false;
    for (int n : {11, 14, 98, 100, 27, 3, 57, 19}) found = found || st(n) > 3;
    if (found)
      for (int n : {1, 18, 103})
        if (st(n) == 3) set(n, 1);
  }
  // 44, 45
  if (st(33) == 4 && wallFlag == 0)
    for (int n : {1, 18, 103, 3, 63, 16, 58}) drop(n);
  if ((st(13) == 3 || st(53) == 3) && (C(6, 3) || C(6, 6))) set(60, 4);
  // 46, 47, 48
  if (C(2, 371))
    for (int n : kRuleOutList1)
      if (st(n) != 0) drop(n);
  if (C(2, 370)) {
    for (int n : kRuleOutList2) {
      if (st(n) == 4) set(n, 2);
      else if (st(n) == 5) set(n, 3);
    }
    for (int n : kDropList3)
      if (st(n) != 0) drop(n);
  }
  if (C(2, 371) || C(2, 370)) {
    bool any = false;
    for (i16 n : e.kb().order.order) {
      if (n <= 0) break;
      any = any || st(n) >= 2;
    }
    if (!any) set(41, 4);
  }
}

void Driver::fillDin2() {
  auto& d = e.CurrentDin2;
  d.fill(0);
  for (int n = 1; n <= kAnswerCapacity; ++n) {
    d[static_cast<std::size_t>(n - 1)] = static_cast<u8>(st(n));
    for (int m = 1; m <= kRegions; ++m) d[static_cast<std::size_t>(107 + 8 * n + m)] = reg(n, m);
  }
  for (int n = 1; n <= kTextItemCapacity; ++n)
    for (int v = 1; v <= 2; ++v) d[static_cast<std::size_t>(1032 + 3 * n + v)] = e.textFlag(n, v);
}

void Driver::count(const AnswerRecord& a, bool sectionGrade) {
  const int n = a.number;
  if (a.grade > 1) abnormal = true;
  int g = a.grade;
  if (n == 3 && st(13) == 5) g = 4;
  if (n == 19 && C(1, 9)) g = 4;
  if ((n == 24 || n == 25) && !C(5, 722)) g = 2;
  if (n == 46 && wa.Css > 40) g = 2;
  if (n == 29 && wa.Css < 40) g = 3;
  if (n == 96 && wa.Css < 40) g = 7;
  if (g < 8 && g > urgency) urgency = g;
  ++codeCount;
  if (codeCount <= 10) wa.ConclusionResult[static_cast<std::size_t>(codeCount)] = static_cast<u8>(n);
  if (summary > " ") summary += ",";
  summary += cp::utf8ToCp1251(a.shortName);
  if (summary.size() > kSummaryCapacity) summary.resize(kSummaryCapacity);
  if (!sectionGrade) return;
  auto raise = [&](int section) {
    if (section >= 1 && section <= 16 && wa.FindingGrades[section] < g) wa.FindingGrades[section] = static_cast<u8>(g);
  };
  if (a.sectionCode >= 1 && a.sectionCode <= 16) {
    raise(a.sectionCode);
  } else if (a.sectionCode > 16) {
    static constexpr int kRegionSection[kRegions + 1] = {0, 8, 9, 6, 10, 7, 5, 9};
    for (int m = 1; m <= kRegions; ++m)
      if (oneOrThree(n, m)) raise(kRegionSection[m]);
  }
}

void Driver::output() {
  const KnowledgeBase& kb = e.kb();
  // O1
  for (i16 n : kb.order.order) {
    if (n <= 0) break;
    const AnswerRecord* a = e.answer(n);
    if (!a || st(n) < 2 || a->setMark == 2) continue;
    if (st(n) == 2 || st(n) == 3 || st(n) == 7) {
      ruledOut = true;
      continue;
    }
    if (a->grade == 8) {
      recommendation = true;
      continue;
    }
    count(*a, true);
    e.WriteAnswerText(*a);
    if (changeFlag != 0 && ((n == 27 && !C(5, 644)) || n == 14 || n == 98)) {
      changeFlag = 0;
      line("1");
      line("-Реципрокные изменения ");
    }
  }
  // O2
  if (ruledOut) {
    line("3");
    line(std::string(25, ' ') + "Исключить ");
    for (i16 n : kb.order.order) {
      if (n <= 0) break;
      const AnswerRecord* a = e.answer(n);
      if (!a || a->setMark == 2 || !(st(n) == 2 || st(n) == 3 || st(n) == 7)) continue;
      if (a->grade > 1) count(*a, false);
      e.WriteAnswerText(*a);
    }
  }
  // O3
  if (!abnormal && !ruledOut && !recommendation && in.ShowNormaFlag != 0) {
    line("2");
    summary = cp::utf8ToCp1251("   Норма ");
    line(" Норма ");
    line("1");
  }
}

void Driver::run() {
  e.bind(wa, in);
  e.ClearConclusionTables();
  if (wa.VerificationMode != 0) {
    close();
    return;
  }
  e.clearOutputList();
  e.FocalFlag = e.PreInfarctFlag = 0;
  e.RecommendationSection = false;
  if (wa.ComparisonPass == 1) for (auto& row : e.AnswerLeadsRef) row.fill(0);
  if (wa.ComparisonPass == 2) for (auto& row : e.AnswerLeadsCur) row.fill(0);
  for (int k = 1; k <= 10; ++k) wa.ConclusionResult[static_cast<std::size_t>(k)] = 0;
  e.CompoundDepth = 0;

  if (!e.kb().complete()) {
    // Never conclude from a partial rule set: say so in the conclusion itself.
    std::string files;
    for (const auto& err : e.kb().errors) {
      const auto colon = err.find(": ");
      const std::string path = err.substr(0, colon);
      const auto slash = path.find_last_of('/');
      files += (files.empty() ? "" : ", ") + path.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    for (const auto& err : e.kb().errors) analysis::logAnalysisError("MakeConclusion", err);
    line("2");
    line(std::string(kIncompleteKnowledgeBaseLine) + files + " ");
    wa.ConclusionResult[0] = 0;
    close();
    return;
  }

  // A record marked as paced is concluded by the rules like any other: the
  // rule set states the paced rhythm and keeps the statements that do not
  // apply over paced complexes (conduction, hypertrophy, infarction, ST-T)
  // away from it. Closing it without a word would leave a paced ECG looking
  // like one the program could not read. A current ECG compared with a paced
  // reference is still compared by its rate only.
  const auto& rc = wa.TP.SummaryCodes;
  const bool referencePaced =
      wa.ComparisonPass == 2 && (rc[4] == analysis::kPacingDiagnosisCode || rc[5] == analysis::kPacingDiagnosisCode);
  const auto& sc = wa.SummaryCodes;
  const bool currentPaced = sc[4] == analysis::kPacingDiagnosisCode || sc[5] == analysis::kPacingDiagnosisCode;
  if (!referencePaced || currentPaced) {
    evaluate();
    fixedRules();
    fillDin2();
    if (wa.ComparisonPass == 1) {
      close();
      return;
    }
    output();
  }
  // O4: the comparison with the reference ECG.
  int serialGradeFlag = 0;
  if (wa.ComparisonPass == 2) {
    e.WriteSerialComparison(urgency, summary);
    serialGradeFlag = e.ComparisonGrade;
  }
  // O5
  if (recommendation || urgency != 0) {
    if (urgency > 6 && C(1, 72)) urgency = 6;
    if (urgency > 6 && serialGradeFlag != 7) {
      line("2");
      line(" Cito");
    }
    line("3");
    line("9");
    e.RecommendationSection = true;
    const auto& answers = e.kb().answers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const AnswerRecord& a = answers[i];
      if (st(a.number) < 4 || a.grade != 8) continue;
      if ((wa.ChannelCount < 6 || in.SerialMode == 1) && a.number != 64) break;
      ++codeCount;
      if (codeCount <= 10) wa.ConclusionResult[static_cast<std::size_t>(codeCount)] = static_cast<u8>(a.number);
      e.WriteAnswerText(a);
    }
  }
  // O6, O7, O8
  wa.ConclusionResult[0] = static_cast<u8>(urgency);
  if (urgency > 3) {
    line("10");
    line("3");
    line(urgency > 6 ? "-Срочно показать врачу " : "-Показать врачу  ");
  }
  analysis::setHeaderString(wa.RecordHeader, analysis::header::Comment, kSummaryCapacity, summary);
  close();
}

}  // namespace

void MakeConclusion(WorkArea& wa, ConclusionEngine& engine, const ConclusionInputs& inputs) {
  Driver(wa, engine, inputs).run();
}

std::string summaryText(const WorkArea& wa) {
  return cp::cp1251ToUtf8(analysis::headerString(wa.RecordHeader, analysis::header::Comment, kSummaryCapacity));
}

analysis::AnalysisStages stagesWithConclusion(ConclusionEngine& engine, const ConclusionInputs& inputs,
                                              const analysis::AnalysisStages& base) {
  analysis::AnalysisStages s = base;
  s.MakeConclusion = [&engine, &inputs](WorkArea& wa) { MakeConclusion(wa, engine, inputs); };
  return s;
}

const char* tacticText(int grade) {
  static const char* const texts[8] = {
      "Без динамики",
      "Отмечается улучшение",
      "Динамика ЭКГ не требует обращения к врачу-функционалисту",
      "Если ухудшилось самочувствие, отправьте ЭКГ врачу-функционалисту в дневное время",
      "Отправьте ЭКГ врачу-функционалисту в дневное время",
      "Обратитесь в поликлинику для коррекции лечения",
      "cрочно, иначе в дневное время отправьте ЭКГ врачу-функционалисту",  // a Latin c, as stored
      "СРОЧНО отправьте ЭКГ врачу-функционалисту",
  };
  return grade >= 0 && grade <= 7 ? texts[grade] : "";
}

}  // namespace talvesk::conclusion
