// The rule program: compound conditions, counting conditions and answers in
// the order the program lists them, and the merging of one answer into another.

#include "conclusion/ConclusionEngine.h"

namespace talvesk::conclusion {

namespace {

// A region number outside this range marks an item that belongs to no region.
bool isRegion(int r) { return r >= 1 && r <= kRegions; }

}  // namespace

// The program is a flat list: a negative entry selects a section, a positive one is a 1-based
// record number in it, and zero ends the list. So 3, -6, 2, -7, 1, 0 runs compound 3, counting 2
// and answer 1. Order matters, because an answer reads the grades other answers have at that
// moment.
void ConclusionEngine::RunRuleProgram() {
  const ProgramRecord& program = RuleSetFlag == 0 ? m_kb.mainProgram : m_kb.serialProgram;
  // Entries before the first section mark are compounds.
  int section = 5;
  for (i16 entry : program) {
    if (entry == 0) break;
    if (entry < 0) {
      section = -entry;
      continue;
    }
    const auto at = static_cast<std::size_t>(entry - 1);
    // Entries beyond the loaded records of their table evaluate nothing.
    if (section == 5 && at < compounds().size()) {
      CompoundDepth = 0;
      evaluateProgramCompound(compounds()[at]);
    } else if (section == 6 && at < countings().size()) {
      if (u8* s = slot(6, countings()[at].number)) *s = EvalCountingCondition(countings()[at]) ? 1 : 0;
    } else if (section == 7 && at < m_kb.answers.size()) {
      // Both rule sets share this one answer table.
      EvaluateAnswer(m_kb.answers[at]);
    }
  }
}

// Lead mode 9 has its own rule, which writes result and leads itself; other modes store the value
// of EvalAnswerItem and the leads it worked with.
void ConclusionEngine::evaluateProgramCompound(const CompoundCondition& c) {
  u8* s = slot(5, c.number);
  if (!s) return;
  if (c.leadMode == 9) {
    twoLeadRule(c);
    return;
  }
  const int v = EvalAnswerItem(5, c.number, c.leadMode, c.leads, c.leadCount);
  *s = static_cast<u8>(v);
  if (Leads3* l = conditionLeads(5, c.number)) *l = FoundLeads;
}

// Term 1 in one listed lead and term 2 in another (or term 1 in one lead with
// at least two listed leads missing).
void ConclusionEngine::twoLeadRule(const CompoundCondition& c) {
  Leads3& leads = *conditionLeads(5, c.number);
  leads.fill(0);
  int trueLeads = 0, absent = 0, recorded = 0;
  for (i16 lead : c.leads) {
    // Unused lead entries are skipped and do not count as absent.
    if (lead < 1 || lead > analysis::kLeads) continue;
    if (!LeadAvailable(lead)) {
      ++absent;
      continue;
    }
    if (EvalCompoundCondition(c, lead, 1)) {
      ++trueLeads;
      // Up to three leads are recorded, though further ones still count.
      if (recorded < 3) leads[static_cast<std::size_t>(recorded++)] = static_cast<u8>(lead);
    }
  }
  u8& result = *slot(5, c.number);
  if (trueLeads == 0) {
    result = 0;
    return;
  }
  // Term 2 is not needed when term 1 holds in two leads, or in one lead while another listed lead
  // is unavailable: 1 + 1 reaches 2.
  if (trueLeads + absent >= 2) {
    result = 1;
    return;
  }
  // Here exactly one lead met term 1 and no listed lead is absent. It stays in the first place,
  // and leads meeting term 2 are added after it.
  const int first = leads[0];
  int second = 0;
  recorded = 1;
  for (i16 lead : c.leads) {
    if (lead < 1 || lead > analysis::kLeads || lead == first || !LeadAvailable(lead)) continue;
    if (EvalCompoundCondition(c, lead, 2)) {
      ++second;
      if (recorded < 3) leads[static_cast<std::size_t>(recorded++)] = static_cast<u8>(lead);
    }
  }
  result = second > 0 ? 1 : 0;
}

// Works in passes: collect found items, apply their vetoes, derive the grade, then apply the
// exclusions of the whole answer. Grades: 0 no evidence, 1 evidence cancelled, 2 and 3 ruled out
// without and with a region, 4 and 5 found without and with a region. Item marks: 0 absent, 1
// found, 3 ruled out. Region marks: 1 held, 2 provisional or excluded, 3 ruled out.
void ConclusionEngine::EvaluateAnswer(const AnswerRecord& a) {
  const int A = a.number;
  if (A < 1 || A > kAnswerCapacity) return;
  auto& regions = AnswerRegions[static_cast<std::size_t>(A)];
  auto& found = AnswerItemsFound[static_cast<std::size_t>(A)];
  u8& st = AnswerGrade(A);
  st = 0;
  found.fill(0);

  bool any = false;
  for (int k = 1; k <= kItems; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    const int kind = a.itemKinds[ks];
    if (kind <= 0 || kind == 7) continue;  // an answer is never evidence of another
    if (!itemValue(kind, a.itemNumbers[ks])) continue;
    found[static_cast<std::size_t>(k)] = 1;
    if (isRegion(a.itemRegions[ks])) regions[static_cast<std::size_t>(a.itemRegions[ks])] = 2;
    any = true;
  }
  if (!any) return;
  st = 4;

  // Vetoes of each found item.
  for (int k = 1; k <= kItems; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    if (found[static_cast<std::size_t>(k)] != 1) continue;
    const int r = a.itemRegions[ks];
    bool ruleOut = a.itemRuleOut[ks] != 0;
    bool cancel = A == 74 && isRegion(r) && CurrentFocalRegions[static_cast<std::size_t>(r)] == 0;
    // A rule-out veto does not end the search, because a later veto may still cancel the item, and
    // cancelling wins.
    for (std::size_t j = 0; j < 10 && !cancel; ++j) {
      const int kind = a.vetoKinds[ks][j];
      if (kind < 1) break;
      const int n = a.vetoNumbers[ks][j];
      // Another answer vetoes from grade 2 up, but answer 44 needs grade 4 or 5.
      const bool v = kind == 7 ? grade(n) > (n == 44 ? 3 : 1) : itemValue(kind, n);
      if (!v) continue;
      if (a.vetoRuleOut[ks][j] == 0) cancel = true;
      else ruleOut = true;
    }
    if (cancel) {
      found[static_cast<std::size_t>(k)] = 0;
      // If another item of the same region survives, the next pass marks the region again.
      if (isRegion(r) && regions[static_cast<std::size_t>(r)] == 2) regions[static_cast<std::size_t>(r)] = 0;
    } else if (ruleOut) {
      found[static_cast<std::size_t>(k)] = 3;
    }
  }

  // State from the items that remain.
  st = 1;
  // The result does not depend on item order: a found item outweighs a ruled-out one, and a held
  // region is not lowered to 3. A found item without region plus a ruled-out one in region 2 gives
  // grade 4 and mark 3 for region 2.
  for (int k = 1; k <= kItems; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    const int f = found[static_cast<std::size_t>(k)];
    const int r = a.itemRegions[ks];
    if (f == 1) {
      if (isRegion(r)) {
        regions[static_cast<std::size_t>(r)] = 1;
        st = 5;
      } else if (st < 4) {
        st = 4;
      }
    } else if (f == 3) {
      if (isRegion(r)) {
        if (st < 3) st = 3;
        if (regions[static_cast<std::size_t>(r)] != 1) regions[static_cast<std::size_t>(r)] = 3;
      } else if (st < 2) {
        st = 2;
      }
    }
  }
  if (st < 2) return;

  // Exclusions.
  enum { Keep, RuleOut, Cancel } verdict = a.setMark == 1 ? RuleOut : Keep;
  const bool firstItemRegional = isRegion(a.itemRegions[0]);
  for (std::size_t j = 0; j < 15; ++j) {
    const int kind = a.exclKinds[j];
    if (kind <= 0) break;
    const int m = a.exclNumbers[j];
    const bool flag = a.exclRuleOut[j] != 0;
    bool v = false;
    if (kind == 7) {
      if (grade(m) > (m == 44 ? 3 : 1)) {
        const int sm = grade(m);
        // An excluding answer without regions (grade 2 or 4) acts on this whole answer, as does
        // any when the first item here has no region. Otherwise just the shared regions change: if
        // the other holds region 2 and this one holds 2 and 3, region 3 stays untouched.
        v = sm == 2 || sm == 4 || !firstItemRegional;
        if (!v && m >= 1 && m <= kAnswerCapacity)
          for (int r = 1; r <= kRegions; ++r) {
            auto& mine = regions[static_cast<std::size_t>(r)];
            if (AnswerRegions[static_cast<std::size_t>(m)][static_cast<std::size_t>(r)] == 1 && (mine == 1 || mine == 3))
              mine = flag ? 3 : 2;
          }
      }
    } else {
      v = itemValue(kind, m);
    }
    if (!v) continue;
    // An exclusion without the flag cancels everything and ends the list. A flagged one only rules
    // out, so the search goes on for a cancelling one.
    if (!flag) {
      for (auto& r : regions)
        if (r != 0) r = 2;
      found.fill(0);
      verdict = Cancel;
      break;
    }
    verdict = RuleOut;
  }

  if (verdict == Cancel) {
    st = 1;
    return;
  }
  if (verdict == RuleOut) {
    st = firstItemRegional ? 3 : 2;
    for (int r = 1; r <= kRegions; ++r)
      if (regions[static_cast<std::size_t>(r)] == 1) regions[static_cast<std::size_t>(r)] = 3;
  }
  // Brings the item marks in line with the regions: items of an excluded region are dropped, those
  // of a ruled-out region become 3. If none remains, the grade falls to 1 even without a
  // cancelling verdict.
  bool left = false;
  for (int k = 1; k <= kItems; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    auto& f = found[static_cast<std::size_t>(k)];
    const int r = a.itemRegions[ks];
    if (f != 0 && isRegion(r)) {
      if (regions[static_cast<std::size_t>(r)] == 2) f = 0;
      else if (regions[static_cast<std::size_t>(r)] == 3) f = 3;
    }
    if (f != 0) left = true;
  }
  if (!left) st = 1;
  // Other answers and MergeAnswer test for mark 1, so a ruled-out region must end as 1 to be seen
  // by them. The item mark 3 still keeps the difference.
  for (int r = 1; r <= kRegions; ++r)
    if (regions[static_cast<std::size_t>(r)] == 3) regions[static_cast<std::size_t>(r)] = 1;
}

void ConclusionEngine::clearOutputList() {
  OutputAnswers.fill(0);
  OutputCount = 0;
  for (auto& row : OutputItemKind) row.fill(0);
  for (auto& row : OutputItemNumber) row.fill(0);
}

// Moves answer a into answer c. With g = 0 the higher grade wins: 5 merged into 3 gives c 5 and a
// 1. A nonzero g sets the grade of c directly.
void ConclusionEngine::MergeAnswer(int a, int c, int g) {
  if (a < 1 || a > kAnswerCapacity || c < 1 || c > kAnswerCapacity) return;
  u8& sa = AnswerGrade(a);
  u8& sc = AnswerGrade(c);
  sc = static_cast<u8>(g == 0 ? (sa > sc ? sa : sc) : g);
  sa = 1;
  // The grades are already merged here; a full list or no region to take over only skips the work
  // on regions and output.
  if (OutputCount >= 10) return;

  auto& ra = AnswerRegions[static_cast<std::size_t>(a)];
  auto& rc = AnswerRegions[static_cast<std::size_t>(c)];
  auto open = [&](int m) { return ra[static_cast<std::size_t>(m)] == 1 && (rc[static_cast<std::size_t>(m)] == 0 || rc[static_cast<std::size_t>(m)] == 2); };
  bool changes = false;
  for (int m = 1; m <= kRegions; ++m) changes = changes || open(m);
  if (!changes) return;

  auto slotOf = [&](int n) {
    for (int i = 1; i <= OutputCount; ++i)
      if (OutputAnswers[static_cast<std::size_t>(i)] == n) return i;
    return 0;
  };
  int slotC = slotOf(c);
  const int slotA = slotOf(a);
  // If just a is listed, c takes over its slot with the items in it. If both are, items move to c
  // for regions it lacks, and marking those regions 1 keeps the last loop from handling them
  // again.
  if (slotA > 0) {
    if (slotC == 0) {
      slotC = slotA;
      OutputAnswers[static_cast<std::size_t>(slotA)] = static_cast<u8>(c);
    } else {
      for (int m = 1; m <= kRegions; ++m) {
        const auto ms = static_cast<std::size_t>(m);
        if (OutputItemKind[static_cast<std::size_t>(slotA)][ms] != 0 && (rc[ms] == 0 || rc[ms] == 2)) {
          OutputItemKind[static_cast<std::size_t>(slotC)][ms] = OutputItemKind[static_cast<std::size_t>(slotA)][ms];
          OutputItemNumber[static_cast<std::size_t>(slotC)][ms] = OutputItemNumber[static_cast<std::size_t>(slotA)][ms];
          rc[ms] = 1;
        }
      }
    }
  }
  // The check for 10 entries above leaves room for this new slot.
  if (slotC == 0) {
    slotC = ++OutputCount;
    OutputAnswers[static_cast<std::size_t>(slotC)] = static_cast<u8>(c);
  }
  const AnswerRecord* recA = answer(a);
  auto& foundA = AnswerItemsFound[static_cast<std::size_t>(a)];
  auto& foundC = AnswerItemsFound[static_cast<std::size_t>(c)];
  const AnswerRecord* recC = answer(c);
  for (int m = 1; m <= kRegions; ++m) {
    const auto ms = static_cast<std::size_t>(m);
    if (!(ra[ms] == 1 && (rc[ms] == 0 || rc[ms] == 2))) continue;
    ra[ms] = 2;
    bool cHasItem = false;
    if (recC)
      for (int k = 1; k <= kItems; ++k)
        if (foundC[static_cast<std::size_t>(k)] != 0 && recC->itemRegions[static_cast<std::size_t>(k - 1)] == m) cHasItem = true;
    // Region c had excluded but still has an item of its own there, so it is restored without
    // taking an item from a.
    if (rc[ms] == 2 && cHasItem) {
      rc[ms] = 1;
      continue;
    }
    // If a has several items in this region, the last one stays in the output. Clearing each mark
    // takes the item away from a.
    if (recA)
      for (int k = 1; k <= kItems; ++k) {
        const auto ks = static_cast<std::size_t>(k - 1);
        if (foundA[static_cast<std::size_t>(k)] == 0 || recA->itemRegions[ks] != m) continue;
        OutputItemKind[static_cast<std::size_t>(slotC)][ms] = recA->itemKinds[ks];
        OutputItemNumber[static_cast<std::size_t>(slotC)][ms] = recA->itemNumbers[ks];
        foundA[static_cast<std::size_t>(k)] = 0;
      }
    rc[ms] = 1;
  }
}

}  // namespace talvesk::conclusion
