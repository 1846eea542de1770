// Condition evaluation: the comparison primitive, the directly computed kinds,
// counting and compound conditions, text-item conditions and the evaluation of
// a condition over a list of leads.

#include <cmath>

#include "conclusion/ConclusionEngine.h"

namespace talvesk::conclusion {

namespace {

// Reciprocal leads of each lead (I, II, III, aVR, aVL, aVF, V1..V6).
constexpr std::array<std::array<int, 4>, 13> kReciprocalLeads = {{
    {0, 0, 0, 0},
    {3, 6, 0, 0},
    {0, 0, 0, 0},
    {1, 5, 8, 9},
    {0, 0, 0, 0},
    {3, 6, 0, 0},
    {1, 5, 8, 9},
    {3, 6, 11, 12},
    {3, 6, 11, 12},
    {3, 6, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
}};

// Indexed by condition kind 0..10; -1 marks kinds without a result table here, and 7 reads the
// answer states instead. The tables must not overlap: kind 5 starts at 825 and holds 980 results,
// so kind 6 starts at 1805, whose 110 results end where state::Answers begins (1915). Kind 10 ends
// at 2230 + 75 = 2305, the size of the state record.
constexpr int kStateBase[11] = {-1, 0, 200, 600, 725, 825, 1805, -1, -1, 2110, 2230};
constexpr int kStateCount[11] = {0, 200, 400, 125, 100, 980, 110, 0, 0, 120, 75};

const char* const kLoopLine = "     ***** зацикливание STEKa ";
// Bound on nested compounds, so that rules referring to each other in a circle end with a message
// instead of exhausting the stack.
constexpr int kMaxDepth = 16;

// Row 0 is accepted beside the leads because conditions with a lead mode below 2 are evaluated at
// lead 0.
bool isRow(int lead) { return lead >= 0 && lead <= analysis::kLeads; }
bool isParam(int p) { return p >= 1 && p <= 46; }

}  // namespace

// Numbers are 1-based, so condition 5 of kind 3 lies at 600 + 5 - 1 = 604.
int stateOffset(int kind, int number) {
  if (kind < 1 || kind > 10 || kStateBase[kind] < 0) return -1;
  if (number < 1 || number > kStateCount[kind]) return -1;
  return kStateBase[kind] + number - 1;
}

u8* ConclusionEngine::slot(int kind, int number) {
  const int at = stateOffset(kind, number);
  return at < 0 ? nullptr : &KBState[static_cast<std::size_t>(at)];
}

int ConclusionEngine::value(int kind, int number) const {
  const int at = stateOffset(kind, number);
  return at < 0 ? 0 : KBState[static_cast<std::size_t>(at)];
}

// Index 0 of each table stays unused. Kinds 4, 6, 7 and 10 give nullptr, so callers must test the
// result before copying leads.
ConclusionEngine::Leads3* ConclusionEngine::conditionLeads(int kind, int number) {
  auto pick = [number](auto& table) -> Leads3* {
    return number >= 1 && static_cast<std::size_t>(number) < table.size() ? &table[static_cast<std::size_t>(number)] : nullptr;
  };
  switch (kind) {
    case 1: return pick(m_leads1);
    case 2: return pick(m_leads2);
    case 3: return pick(m_leads3);
    case 5: return pick(m_leads5);
    case 9: return pick(m_leads9);
    default: return nullptr;
  }
}

// Finds the record by its position in the loaded list, without looking at the number stored in the
// record.
const AnswerRecord* ConclusionEngine::answer(int n) const {
  return n >= 1 && static_cast<std::size_t>(n) <= m_kb.answers.size() ? &m_kb.answers[static_cast<std::size_t>(n - 1)] : nullptr;
}

// Start of a main run. The explanation marks are reset here and not in the serial clearing, so a
// condition explained in the main run stays marked during the serial one.
void ConclusionEngine::ClearConclusionTables() {
  RuleSetFlag = 0;
  KBState.fill(0);
  CompoundDecidingTerm.fill(0);
  for (auto& a : AnswerItemsFound) a.fill(0);
  for (auto& a : AnswerRegions) a.fill(0);
  m_leads1.fill({});
  m_leads2.fill({});
  m_leads3.fill({});
  m_leads5.fill({});
  m_explained.fill(0);
}

// Switches to the serial set and clears just what that set writes. Kinds 5 and 6 must go because
// both sets number their compounds and countings in the same slots; the results of kinds 1 to 4
// remain readable by serial rules.
void ConclusionEngine::ClearSerialConclusionTables() {
  RuleSetFlag = 1;
  for (int n = 1; n <= kCompoundCapacity; ++n) *slot(5, n) = 0;
  for (int n = 1; n <= kCountingCapacity; ++n) *slot(6, n) = 0;
  CompoundDecidingTerm.fill(0);
  for (int i = 0; i < 2 * kTextItemCapacity; ++i) KBState[static_cast<std::size_t>(state::TextFlags + i)] = 0;
  for (int n = 1; n <= kSerialRelationCapacity; ++n) *slot(9, n) = 0;
  for (int n = 1; n <= kSerialConditionCapacity; ++n) *slot(10, n) = 0;
  m_leads5.fill({});
  m_leads9.fill({});
  // Answers with another set mark keep their main-run state, which serial terms of kind 7 can
  // still read.
  for (const auto& a : m_kb.answers) {
    if (a.setMark != 2 || a.number < 1 || a.number > kAnswerCapacity) continue;
    AnswerGrade(a.number) = 0;
    AnswerItemsFound[static_cast<std::size_t>(a.number)].fill(0);
    AnswerRegions[static_cast<std::size_t>(a.number)].fill(0);
  }
}

bool ConclusionEngine::CompareValue(int op, double v, float base, float addend) const {
  // Rounding to Single decides borderline cases: with base 0.1 and addend 0, a double 0.1 is below
  // the threshold, because the Single nearest to 0.1 is slightly larger.
  const double t = static_cast<float>(base + addend);  // the threshold is a Single sum
  switch (op) {
    case 1: return v < t;
    case 2: return v <= t;
    case 3: return v > t;
    case 4:
    case 5: return v >= t;
    default: return false;  // an operation the engine does not know is never true
  }
}

bool ConclusionEngine::EvalParamCondition(const ParamCondition& c, int lead) const {
  if (!isParam(c.param) || !isRow(lead)) return false;
  // A scope of 15 or more reads the reference ECG in TP, a lower one the current ECG.
  const auto& tc = c.scope >= 15 ? m_wa->TP.TC : m_wa->TC;
  return CompareValue(c.op, tc(lead, c.param), c.threshold, c.addend);
}

namespace {

// Value and threshold of the two-parameter forms; false when the form cannot be computed.
bool relationHolds(const ConclusionEngine& e, const ParamRelation& r, double x, double y) {
  int op = r.op;
  double v = 0;
  float base = r.k, addend = r.t;
  switch (r.form) {
    case 1:
      // Form 1 compares a difference with k + t. Operation 5 takes it without sign; 1 and 2 are
      // turned round into "y exceeds x by more than (or at least) the threshold". With op 1, k =
      // 10, t = 0, x = 50 and y = 70, the test becomes 20 > 10 and holds.
      if (op == 5) v = std::fabs(x - y);
      else if (op == 3 || op == 4) v = x - y;
      else if (op == 1 || op == 2) { v = y - x; op += 2; }
      break;
    case 2:
      if (r.k == 0.0f) return false;  // a quotient by zero has no value
      // Here k scales y and t alone is the threshold: x = 3, y = 4, k = 2 gives 3 - 4 / 2 = 1, to
      // be compared with t.
      v = x - y / static_cast<double>(r.k);
      base = r.t; addend = 0;
      break;
    case 3: v = x + y; break;
    case 4:
      v = x - y * static_cast<double>(r.k);
      base = r.t; addend = 0;
      break;
    default: v = 0; break;
  }
  return e.CompareValue(op, v, base, addend);
}

}  // namespace

bool ConclusionEngine::EvalParamRelation(const ParamRelation& c, int lead) const {
  if (!isParam(c.p1) || !isParam(c.p2) || !isRow(lead)) return false;
  const auto& tc = c.scope >= 15 ? m_wa->TP.TC : m_wa->TC;
  return relationHolds(*this, c, tc(lead, c.p1), tc(lead, c.p2));
}

bool ConclusionEngine::EvalSerialRelation(const ParamRelation& c, int lead) const {
  // A second parameter of 0 means the same parameter in the reference ECG, so the relation
  // measures its change between the two recordings at one lead.
  const int p2 = c.p2 == 0 ? c.p1 : c.p2;
  if (!isParam(c.p1) || !isParam(p2) || !isRow(lead)) return false;
  return relationHolds(*this, c, m_wa->TC(lead, c.p1), m_wa->TP.TC(lead, p2));
}

bool ConclusionEngine::EvalLeadRelation(const LeadRelation& c) const {
  if (!isParam(c.p1) || !isParam(c.p2) || !isRow(c.lead1) || !isRow(c.lead2)) return false;
  const auto& tc = m_wa->TC;
  double x = tc(c.lead1, c.p1), y = tc(c.lead2, c.p2);
  // Applies only to form 1 with parameter 5 on both sides, and not to row 0. A lead with 1.5 in
  // parameter 4 and 0.4 in parameter 6 enters the difference as 0, whatever its parameter 5 holds.
  if (c.form == 1 && c.p1 == 5 && c.p2 == 5) {
    // A first R that is really a small r after a deep Q does not count.
    if (c.lead1 >= 1 && tc(c.lead1, 4) > 1.0 && tc(c.lead1, 6) < 1.0) x = 0;
    if (c.lead2 >= 1 && tc(c.lead2, 4) > 1.0 && tc(c.lead2, 6) < 1.0) y = 0;
  }
  // Only form, op, k and t are filled, as relationHolds reads nothing else from the record.
  ParamRelation r;
  r.form = c.form; r.op = c.op; r.k = c.k; r.t = c.t;
  return relationHolds(*this, r, x, y);
}

bool ConclusionEngine::EvalCodeCondition(const CodeCondition& c, int lead) const {
  const bool current = c.scope < 15;
  const auto& summary = current ? m_wa->SummaryCodes : m_wa->TP.SummaryCodes;
  const auto& forms = current ? m_wa->LeadComplexFlags : m_wa->TP.LeadComplexFlags;
  const int e = c.code;
  bool matched = false;
  // The first value that is not positive ends the list. An empty list matches nothing, so it gives
  // false, or true when match is 2.
  for (i16 v : c.values) {
    if (v <= 0) break;
    if (e == 19 || e == 20) {
      matched = v == summary[4] || v == summary[5] ||
                (current && (v == m_in->RecordCategoryCodes[1] || v == m_in->RecordCategoryCodes[2]));
    } else if (e >= 1 && e <= 15) {
      // Per-lead codes have no row for lead 0, so a condition without a lead reads lead 1.
      const int l = lead == 0 ? 1 : lead;
      if (!analysis::isLead(l)) break;
      const int code = forms(l, e);
      // For code 5, a rule asking for 7 also accepts a stored 1; a rule asking for 1 does not
      // accept a stored 7.
      matched = v == code || (e == 5 && v == 7 && code == 1);
    } else if (e >= 16 && e <= 49) {
      matched = v == summary[e - 15];
    }
    if (matched) break;
  }
  return c.match == 2 ? !matched : matched;
}

bool ConclusionEngine::itemValue(int kind, int number) const {
  // An answer counts as given only from state 2 upwards; state 1 is still false for the rules that
  // refer to it.
  if (kind == 7) return grade(number) > 1;
  if ((kind >= 1 && kind <= 6) || kind == 9 || kind == 10) return value(kind, number) != 0;
  return false;
}

bool ConclusionEngine::EvalCountingCondition(const CountingCondition& c) const {
  int count = 0;
  for (std::size_t e = 0; e < c.kinds.size(); ++e) {
    const int kind = c.kinds[e];
    if (kind < 1 || kind > 7) continue;
    // Counting stops as soon as the minimum is reached. Even a minimum of 0 needs one true item,
    // because the test is made only after an item has counted.
    if (itemValue(kind, c.numbers[e]) && ++count >= c.minimum) return true;
  }
  return false;
}

bool ConclusionEngine::EvalTextItemConditions(const TextItem& item, int text) const {
  const auto t = static_cast<std::size_t>(text - 1);
  for (std::size_t j = 0; j < 3; ++j) {
    const int kind = item.kinds[t][j];
    if (kind == 0) continue;
    const bool v = kind == 8 ? false : itemValue(kind, item.numbers[t][j]);
    const int required = item.required[t][j];
    // The coding is the reverse of what the field name suggests: 0 demands that the condition
    // holds, 1 that it does not, and other values demand nothing. Kind 8 counts as false, so with
    // 0 it suppresses the text.
    if ((v && required == 1) || (!v && required == 0)) return false;
  }
  return true;
}

bool ConclusionEngine::LeadAvailable(int lead) const {
  if (!analysis::isLead(lead)) return false;
  bool found = false;
  for (int k = 1; k <= m_wa->LeadCount && k <= analysis::kLeads && !found; ++k)
    if (m_wa->LeadOrder[k] == lead) found = true;
  // Serial rules compare two recordings, so the lead must be present in the reference as well.
  if (found && RuleSetFlag == 1) found = m_in->RefLeadPresent[static_cast<std::size_t>(lead)] == 1;
  return found;
}

bool ConclusionEngine::evalAtLead(int kind, int number, int lead) {
  const auto at = static_cast<std::size_t>(number - 1);
  switch (kind) {
    case 1: return number >= 1 && at < m_kb.codes.size() && EvalCodeCondition(m_kb.codes[at], lead);
    case 2: return number >= 1 && at < m_kb.params.size() && EvalParamCondition(m_kb.params[at], lead);
    case 3: return number >= 1 && at < m_kb.relations.size() && EvalParamRelation(m_kb.relations[at], lead);
    case 5: return number >= 1 && at < compounds().size() && EvalCompoundCondition(compounds()[at], lead, 0);
    case 9:
      return number >= 1 && at < m_kb.serialRelations.size() && EvalSerialRelation(m_kb.serialRelations[at], lead);
    default: return false;
  }
}

int ConclusionEngine::EvalAnswerItem(int kind, int number, int leadMode, const LeadList& list, int leadCount) {
  FoundLeads.fill(0);
  FoundLeadCount = 0;
  auto record = [&](int lead) {
    if (FoundLeadCount < 3) FoundLeads[static_cast<std::size_t>(FoundLeadCount++)] = static_cast<u8>(lead);
  };
  if (leadMode < 2) {
    // Reports one find with lead 0, meaning the condition held or failed without a particular
    // lead.
    FoundLeadCount = 1;
    return evalAtLead(kind, number, 0) ? 1 : 0;
  }
  if (leadMode == 2) {
    const int lead = list[0];
    if (lead != 0 && !LeadAvailable(lead)) return 0;
    const bool v = evalAtLead(kind, number, lead);
    // The lead is recorded even when the condition fails, so the return value and not
    // FoundLeadCount tells the outcome.
    record(lead);
    return v ? 1 : 0;
  }
  int trueLeads = 0, absent = 0;
  for (i16 lead : list) {
    if (lead <= 0) break;
    if (!LeadAvailable(lead)) {
      ++absent;
      continue;
    }
    if (evalAtLead(kind, number, lead)) {
      ++trueLeads;
      record(lead);
    } else if (leadMode <= 5) {
      return 0;  // all leads must hold
    }
  }
  // Missing leads are tolerated up to twice the number of true ones: one true and two absent
  // holds, one true and three absent does not.
  if (leadMode <= 5) return (absent > 2 * trueLeads || trueLeads == 0) ? 0 : 1;
  // Absent leads help to reach leadCount, but a share must really be true. For leadCount 5 the
  // limit 1.75 requires two true leads; with more than four channels the limit 2.45 requires
  // three.
  if (trueLeads + absent < leadCount) return 0;
  if (trueLeads < 0.35 * leadCount) return 0;
  if (m_wa->ChannelCount > 4 && trueLeads < 0.49 * leadCount) return 0;
  return trueLeads > 255 ? 255 : trueLeads;
}

// Terms of lead mode 1 are computed afresh at the caller's lead. Most others are read from the
// stored results, so those conditions must have been evaluated earlier in the run.
bool ConclusionEngine::termValue(const CompoundCondition& c, int k, int lead, bool& stop) {
  const auto ks = static_cast<std::size_t>(k);
  const int kind = c.kinds[ks], n = c.numbers[ks];
  const auto at = static_cast<std::size_t>(n - 1);
  switch (kind) {
    case 1:
      if (n >= 1 && at < m_kb.codes.size() && m_kb.codes[at].leadMode == 1) return EvalCodeCondition(m_kb.codes[at], lead);
      return value(1, n) != 0;
    case 2:
      if (n >= 1 && at < m_kb.params.size() && m_kb.params[at].leadMode == 1) return EvalParamCondition(m_kb.params[at], lead);
      return value(2, n) != 0;
    case 3:
      if (n >= 1 && at < m_kb.relations.size() && m_kb.relations[at].leadMode == 1)
        return EvalParamRelation(m_kb.relations[at], lead);
      return value(3, n) != 0;
    case 9:
      if (n >= 1 && at < m_kb.serialRelations.size() && m_kb.serialRelations[at].leadMode == 1)
        return EvalSerialRelation(m_kb.serialRelations[at], lead);
      return value(9, n) != 0;
    case 4:
    case 6:
    case 10: return value(kind, n) != 0;
    case 7: return grade(n) > 1;
    case 5: {
      if (n < 1 || at >= compounds().size()) return false;
      // Tested before the depth is raised, so leaving here keeps the increments and decrements of
      // CompoundDepth balanced.
      if (CompoundDepth >= kMaxDepth) {
        writeLine(kLoopLine);
        stop = true;
        return false;
      }
      ++CompoundDepth;
      const CompoundCondition& nested = compounds()[at];
      bool v = false;
      if (nested.leadMode == 1) {
        v = EvalCompoundCondition(nested, lead, 0);
      } else if (nested.leadMode == 10) {
        // The reciprocal leads of the caller's lead, in a list of our own: the
        // loaded rule stays as it was read.
        LeadList reciprocal{};
        std::size_t count = 0;
        if (lead >= 1 && lead <= analysis::kLeads)
          for (int r : kReciprocalLeads[static_cast<std::size_t>(lead)])
            if (r != 0) reciprocal[count++] = static_cast<i16>(r);
        // Lead 1 gives the list 3, 6, so a leadCount of 3 cannot be met there. A lead without
        // reciprocal leads, such as 2, makes the term false.
        v = count > 0 && EvalAnswerItem(5, n, 10, reciprocal, nested.leadCount) != 0;
      } else {
        v = value(5, n) != 0;
      }
      --CompoundDepth;
      return v;
    }
    default: return false;  // kind 8 and unknown kinds have no value
  }
}

bool ConclusionEngine::EvalCompoundCondition(const CompoundCondition& c, int lead, int forcedTerm) {
  // Combinations 2 and 4 need one true term, 5 takes the first evaluated term alone, and the rest
  // need all terms. Without terms the start value stands: false for the first group, true
  // otherwise.
  const bool orCombination = c.combination == 2 || c.combination == 4;
  bool result = !orCombination;
  for (int k = 0; k < 5 && c.kinds[static_cast<std::size_t>(k)] > 0; ++k) {
    // forcedTerm is 1-based and restricts the evaluation to that one term; 0 evaluates them in
    // order.
    if (forcedTerm > 0 && k + 1 != forcedTerm) continue;
    bool stop = false;
    bool v = termValue(c, k, lead, stop);
    if (stop) return result;
    if (c.negation[static_cast<std::size_t>(k)] > 0) v = !v;
    // A serial compound without a lead of its own inherits the leads of its true, non-negated
    // terms, at most three and without repeats: {3, 0, 0} joined with 3, 6 becomes {3, 6, 0}.
    if (RuleSetFlag == 1 && c.leadMode == 0 && c.negation[static_cast<std::size_t>(k)] == 0 && v) {
      Leads3* into = conditionLeads(5, c.number);
      const Leads3* from = conditionLeads(c.kinds[static_cast<std::size_t>(k)], c.numbers[static_cast<std::size_t>(k)]);
      if (into && from)
        for (u8 l : *from) {
          if (l == 0) break;
          bool have = false;
          std::size_t free = 3;
          for (std::size_t i = 0; i < 3; ++i) {
            if ((*into)[i] == l) have = true;
            if ((*into)[i] == 0 && free == 3) free = i;
          }
          if (!have && free < 3) (*into)[free] = l;
        }
    }
    if (c.combination == 5) return v;
    if (orCombination && v) {
      // Keeps the 1-based position of the term that made the compound true; a failing evaluation
      // leaves the earlier entry in place.
      if (c.number >= 1 && c.number <= kCompoundCapacity) CompoundDecidingTerm[static_cast<std::size_t>(c.number)] = static_cast<i16>(k + 1);
      return true;
    }
    if (!orCombination && !v) return false;
    if (forcedTerm > 0) break;
  }
  return result;
}

// Both writers need bind() to have been called, since the work area pointer is null until then.
void ConclusionEngine::write(std::string_view utf8) { m_wa->ZaklFile.write(utf8); }
void ConclusionEngine::writeLine(std::string_view utf8) { m_wa->ZaklFile.writeLine(utf8); }

}  // namespace talvesk::conclusion
