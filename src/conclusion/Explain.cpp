// The explanation lines written under an answer: one readable line per
// condition behind it (parameter, comparison, threshold with its unit, leads),
// more for compound and counting conditions, which explain their members.
// While it writes, it records the leads in which the answer was found.

#include <cmath>
#include <cstdio>

#include "conclusion/ConclusionEngine.h"
#include "conclusion/Tables.h"

namespace talvesk::conclusion {

namespace {

const char* const kPrevious = " в предыд.ЭКГ ";
const char* const kBadNumber = "       ******* не верен номер ";
const char* const kLoopLine = "     ***** зацикливание STEKa ";
// Bound on CompoundDepth, which explainMember raises around each member. Compounds and countings
// can refer to one another, and a loop among them would otherwise recurse without end.
constexpr int kMaxDepth = 16;

// A whole k is written without decimals, others with one: 2 is asked for as (1, 0), 12 as (2, 0)
// and 1.5 as (3, 1).
std::string quotientCoefficient(float k) {
  if (k == std::floor(k)) return fixed(k, k < 10 ? 1 : 2, 0);
  return fixed(k, 3, 1);
}

}  // namespace

// The order of the tests splits the range: 1 to 14 and 31 to 46 take the short name, 15 to 21 the
// long one, 22 to 30 the short name after a prefix.
void ConclusionEngine::writeParameterName(int p) {
  if (p < 1 || p > 46) write(" *****");
  else if (p < 15 || p >= 31) write(" " + std::string(ParameterNames[static_cast<std::size_t>(p)]));
  else if (p <= 21) write(" " + std::string(LongParameterNames[static_cast<std::size_t>(p)]));
  else write(" длит. " + std::string(ParameterNames[static_cast<std::size_t>(p)]));
}

void ConclusionEngine::writeOperator(int p, int op) {
  if (op < 1 || op > 5) write(" ***** ");
  else if (p == 12 && (op == 1 || op == 2)) write(" ниже ");
  else write(OperatorTexts[static_cast<std::size_t>(op)]);
}

// Units go by number: 1 to 14 and 39 to 45 are millimetres, 15 is years, 16 to 21 degrees, 22 to
// 30, 37 and 38 seconds; 31 to 36 and 46 have none.
void ConclusionEngine::writeParameterValue(int p, double x) {
  if (p < 1 || p > 46) return;
  if (p < 15 || (p >= 39 && p <= 45)) write(fixed(x, 4, 1) + " мм ");
  else if (p == 15) write(fixed(x, 3, 0) + " лет ");
  else if (p <= 21) write(fixed(x, 4, 0) + " град ");
  else if (p <= 30 || p == 37 || p == 38) write(fixed(x, 6, 3) + " сек ");
  else write(fixed(x, 3, 0) + " ");
}

void ConclusionEngine::recordAnswerLead(int lead) {
  if (m_currentAnswer < 1 || m_currentAnswer > kAnswerCapacity || lead < 1 || lead > 13) return;
  auto& table = m_wa->ComparisonPass == 1 ? AnswerLeadsRef : AnswerLeadsCur;
  // The choice above falls back to AnswerLeadsCur for any pass but 1, so this test keeps passes
  // other than 1 and 2 from marking it.
  if (m_wa->ComparisonPass == 1 || m_wa->ComparisonPass == 2)
    table[static_cast<std::size_t>(m_currentAnswer)][static_cast<std::size_t>(lead)] = 1;
}

// Modes 2 to 5 and 9 list the leads in `printed`; modes 6 to 8 and from 10 up list FoundLeads,
// which the caller must load first. Modes 0 and 1 write nothing.
void ConclusionEngine::writeConditionLeads(int d, const LeadList& printed) {
  auto name = [this](int lead) { return analysis::isLead(lead) ? m_wa->LeadNames[lead] : std::string(); };
  if (d >= 6 && d != 9) {
    write(" в отв ");
    for (u8 lead : FoundLeads) {
      if (lead == 0) continue;
      write(name(lead) + " ");
      if (d != 8) recordAnswerLead(lead);
    }
  } else if (d >= 2 && d <= 9) {
    write(" " + std::string(LeadModeTexts[static_cast<std::size_t>(d)]) + " отв ");
    for (i16 lead : printed) {
      if (lead <= 0) continue;
      bool analysed = false;
      // A listed lead is shown only if it is among the first LeadCount entries of LeadOrder, which
      // counts from 1.
      for (int k = 1; k <= m_wa->LeadCount && k <= analysis::kLeads; ++k) analysed = analysed || m_wa->LeadOrder[k] == lead;
      if (!analysed) continue;
      write(name(lead) + " ");
      if (d != 5) recordAnswerLead(lead);
    }
  }
}

// A condition is explained once per run; a false one (kinds 1 to 4) leaves an empty line.
bool ConclusionEngine::takeForExplanation(int kind, int number, int leadMode) {
  // A per-lead condition passes without the state test or the mark: explainMember has just worked
  // out its leads, and another compound may need it again with other leads.
  if (leadMode == 1) return true;
  const int at = stateOffset(kind, number);
  if (at < 0 || KBState[static_cast<std::size_t>(at)] == 0 || m_explained[static_cast<std::size_t>(at)] != 0) {
    if (kind <= 4) writeLine("");
    return false;
  }
  m_explained[static_cast<std::size_t>(at)] = 1;
  return true;
}

void ConclusionEngine::explainCode(const CodeCondition& c) {
  if (!takeForExplanation(1, c.number, c.leadMode)) return;
  const int e = c.code;
  if (e < 1 || e > 49) {
    writeLine("");
    return;
  }
  write(codeName(e));
  Leads3 leads = conditionLeads(1, c.number) ? *conditionLeads(1, c.number) : Leads3{};
  // Code 49 is written as a ratio, so 3 becomes "3:1".
  auto valueText = [e](int v) {
    if (e == 49) return v == 1 ? std::string("нет ") : std::to_string(v) + ":1";
    return codeValueName(e, v);
  };
  // With leads found and a match other than 1, the values the recording holds are shown; otherwise
  // the values of the condition itself.
  if (c.match != 1 && leads[0] != 0) {
    bool first = true;
    for (u8 lead : leads) {
      if (lead == 0) break;
      // Codes up to 15 are kept per lead. Later ones have one value for the recording, counted
      // from 1: code 16 is SummaryCodes[1], code 49 is SummaryCodes[34].
      const int v = e <= 15 ? m_wa->LeadComplexFlags(lead, e) : m_wa->SummaryCodes[e - 15];
      if (v == 0) break;
      if (!first) write(", ");
      write(valueText(v));
      first = false;
    }
  } else {
    const char* word = c.match == 2 ? " не " : c.match == 3 ? " или " : " ";
    for (i16 v : c.values)
      if (v > 0) write(word + codeValueName(e, v));
  }
  // Set in both cases, since the shared FoundLeads may still hold the leads of the condition
  // explained before. Summary codes have no leads of their own, so they name none.
  FoundLeads = e > 15 ? Leads3{} : leads;
  writeConditionLeads(c.leadMode, c.printed);
  if (c.scope == 15) write(kPrevious);
  writeLine("");
}

void ConclusionEngine::explainParam(const ParamCondition& c) {
  if (!takeForExplanation(2, c.number, c.leadMode)) return;
  writeParameterName(c.param);
  writeOperator(c.param, c.op);
  writeParameterValue(c.param, c.threshold);
  if (Leads3* l = conditionLeads(2, c.number)) FoundLeads = *l;
  writeConditionLeads(c.leadMode, c.printed);
  if (c.scope == 15) write(kPrevious);
  writeLine("");
}

// Serves relations within one recording (kind 3) and between two (kind 9). The form decides the
// text: 1 sets p1 against p2 with a margin k, 2 against p2 divided by k, 3 sets the sum of both
// against k, 4 sets p1 against k times p2.
void ConclusionEngine::explainRelation(const ParamRelation& c, int kind) {
  if (kind == 3 && !takeForExplanation(3, c.number, c.leadMode)) return;
  // A serial relation with p2 left at 0 compares p1 with the same parameter in the other
  // recording.
  const int p2 = kind == 9 && c.p2 == 0 ? c.p1 : c.p2;
  writeParameterName(c.p1);
  if (kind == 9) write(" 2-ой ЭКГ ");
  if (c.form == 3) {
    write(" + ");
    writeParameterName(p2);
    if (kind == 9) write(" 1-й ЭКГ ");
    writeOperator(c.p1, c.op);
    writeParameterValue(c.p1, c.k);
  } else {
    writeOperator(c.p1, c.op);
    if (c.form == 2) write("1/" + quotientCoefficient(c.k) + " ");
    if (c.form == 4) write(fixed(c.k, 4, 2) + (kind == 9 ? " " : ""));
    writeParameterName(p2);
    if (kind == 9) write(" 1-й ЭКГ ");
    if (c.form == 1 && c.k != 0) {
      write(" на ");
      writeParameterValue(c.p1, c.k);
    }
  }
  if (Leads3* l = conditionLeads(kind, c.number)) FoundLeads = *l;
  writeConditionLeads(c.leadMode, c.printed);
  if (kind == 3 && c.scope == 15) write(kPrevious);
  writeLine("");
}

// The two leads are named beside the parameters, so this neither reads FoundLeads nor records
// leads for the answer. Having no lead mode, it does the state test and the mark itself.
void ConclusionEngine::explainLeadRelation(const LeadRelation& c) {
  const int at = stateOffset(4, c.number);
  if (at < 0 || KBState[static_cast<std::size_t>(at)] == 0 || m_explained[static_cast<std::size_t>(at)] != 0) {
    writeLine("");
    return;
  }
  m_explained[static_cast<std::size_t>(at)] = 1;
  auto leadPart = [this](int lead) {
    if (analysis::isLead(lead)) write(" (" + m_wa->LeadNames[lead] + ") ");
  };
  writeParameterName(c.p1);
  leadPart(c.lead1);
  if (c.form == 3) {
    write(" + ");
    writeParameterName(c.p2);
    leadPart(c.lead2);
    writeOperator(c.p1, c.op);
    writeParameterValue(c.p1, c.k);
  } else {
    writeOperator(c.p1, c.op);
    if (c.form == 2) write("1/" + quotientCoefficient(c.k) + " ");
    if (c.form == 4) {
      // One decimal is enough when ten times k is whole: 1.5 gives 15 with remainder 0, while 1.25
      // gives 12.5 and takes two.
      const double tenfold = 10.0 * c.k;
      write(tenfold - std::floor(tenfold) < 0.01 ? fixed(c.k, 3, 1) : fixed(c.k, 4, 2));
    }
    writeParameterName(c.p2);
    leadPart(c.lead2);
    if (c.form == 1 && c.k != 0) {
      write(" на ");
      writeParameterValue(c.p1, c.k);
    }
  }
  writeLine("");
}

namespace {

// Highest valid number of a kind; 0 for a kind without a table, so that its references are
// refused. Compounds and countings come through the engine because the knowledge base holds a main
// and a serial table of both.
int recordCount(const ConclusionEngine& e, int kind) {
  const KnowledgeBase& kb = e.kb();
  switch (kind) {
    case 1: return static_cast<int>(kb.codes.size());
    case 2: return static_cast<int>(kb.params.size());
    case 3: return static_cast<int>(kb.relations.size());
    case 4: return static_cast<int>(kb.leadRelations.size());
    case 5: return static_cast<int>(e.compounds().size());
    case 6: return static_cast<int>(e.countings().size());
    case 7: return static_cast<int>(kb.answers.size());
    case 9: return static_cast<int>(kb.serialRelations.size());
    case 10: return static_cast<int>(kb.serialConditions.size());
    default: return 0;
  }
}

// The number must have passed the recordCount check already, as the tables are indexed here
// without one.
int memberLeadMode(const ConclusionEngine& e, int kind, int number) {
  const KnowledgeBase& kb = e.kb();
  const auto at = static_cast<std::size_t>(number - 1);
  switch (kind) {
    case 1: return kb.codes[at].leadMode;
    case 2: return kb.params[at].leadMode;
    case 3: return kb.relations[at].leadMode;
    case 5: return e.compounds()[at].leadMode;
    case 9: return kb.serialRelations[at].leadMode;
    default: return 0;
  }
}

}  // namespace

// One member of a compound or counting condition; false when it could not be
// explained (a bad reference or a full stack).
bool ConclusionEngine::explainMember(int kind, int number, int negation) {
  if (number < 1 || number > recordCount(*this, kind)) {
    writeLine(std::string(kBadNumber) + std::to_string(kind) + "." + std::to_string(number));
    return false;
  }
  if (CompoundDepth >= kMaxDepth) {
    writeLine(kLoopLine);
    return false;
  }
  ++CompoundDepth;
  if (negation == 1) write(" не ");
  // A per-lead member is tested again at the leads of the compound around it, and its lead record
  // is replaced by those where it holds. With compound leads 2, 3 and 5 and a member true at 2 and
  // 5, the text names 2 and 5.
  if ((kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 9) && memberLeadMode(*this, kind, number) == 1) {
    Leads3 held{};
    std::size_t n = 0;
    for (u8 lead : m_compoundLeads)
      if (lead != 0 && evalAtLead(kind, number, lead)) held[n++] = lead;
    if (Leads3* l = conditionLeads(kind, number)) *l = held;
  }
  if (kind == 10) explainSerialCondition(number);
  else if (kind != 7) ExplainCondition(kind, number);
  --CompoundDepth;
  return true;
}

void ConclusionEngine::explainCompound(const CompoundCondition& c) {
  // A note stands in for the whole explanation, whatever the compound's state.
  if (c.note >= 1 && c.note <= kNoteCapacity) {
    const auto at = static_cast<std::size_t>(c.note - 1);
    writeLine(at < m_kb.notes.size() ? m_kb.notes[at] : std::string());
    return;
  }
  if (c.leadMode != 1) {
    const int at = stateOffset(5, c.number);
    if (at < 0 || KBState[static_cast<std::size_t>(at)] == 0 || m_explained[static_cast<std::size_t>(at)] != 0) return;
    m_explained[static_cast<std::size_t>(at)] = 1;
  }
  if (Leads3* l = conditionLeads(5, c.number)) FoundLeads = *l;
  // A per-lead compound keeps the leads of the compound around it, so its own per-lead members are
  // tested at those same leads.
  if (c.leadMode != 1) m_compoundLeads = FoundLeads;
  if (c.combination > 0) writeConditionLeads(c.leadMode, c.printed);
  const int deciding = c.number >= 1 && c.number <= kCompoundCapacity ? CompoundDecidingTerm[static_cast<std::size_t>(c.number)] : 0;
  bool firstDone = false;
  // Combination 1 explains slot 1 alone, 2 and 4 the deciding term, 5 the first filled slot, and
  // others, such as 0 and 3, every filled slot. With combination 2 and deciding term 3, terms 1
  // and 2 are passed over.
  for (int t = 1; t <= 5; ++t) {
    const auto ts = static_cast<std::size_t>(t - 1);
    if (c.kinds[ts] == 0) continue;
    if (c.combination == 1 && t != 1) continue;
    if ((c.combination == 2 || c.combination == 4) && t != deciding) continue;
    if (c.combination == 5 && firstDone) continue;
    firstDone = true;
    explainMember(c.kinds[ts], c.numbers[ts], c.negation[ts]);
    if (c.combination == 2 && t == deciding) break;
  }
}

void ConclusionEngine::explainCounting(const CountingCondition& c) {
  const int at = stateOffset(6, c.number);
  if (at < 0 || KBState[static_cast<std::size_t>(at)] == 0 || m_explained[static_cast<std::size_t>(at)] != 0) return;
  m_explained[static_cast<std::size_t>(at)] = 1;
  int explained = 0;
  // Stops once `minimum` members are explained, even if more hold: with minimum 2 and members 1, 3
  // and 4 true, the text covers 1 and 3.
  for (std::size_t e = 0; e < c.kinds.size() && explained < c.minimum; ++e) {
    const int kind = c.kinds[e], n = c.numbers[e];
    if (kind == 7 || kind <= 0) continue;
    // A bad reference or a full stack goes to explainMember for its message and does not count
    // towards the minimum.
    if (n < 1 || n > recordCount(*this, kind) || CompoundDepth >= kMaxDepth) {
      explainMember(kind, n, 0);
      continue;
    }
    const int s = stateOffset(kind, n);
    if (s < 0 || KBState[static_cast<std::size_t>(s)] == 0 || m_explained[static_cast<std::size_t>(s)] != 0) continue;
    ++explained;
    explainMember(kind, n, 0);
  }
}

void ConclusionEngine::explainSerialCondition(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > m_kb.serialConditions.size()) return;
  const SerialCondition& c = m_kb.serialConditions[static_cast<std::size_t>(number - 1)];
  char head[16];
  std::snprintf(head, sizeof head, "%2d", number);
  write("Усл.10." + std::string(head) + " ");
  if (c.used == 1) writeLine(" ИСПОЛЬЗУЕТСЯ В ПРОГРАММЕ ! ");
  if (c.answers[0] == 0) {
    writeLine(" *********");
    return;
  }
  static const char* const presence[4] = {"нет вообще", "есть ", "нет или искл. ", "есть или искл."};
  write(std::string(" в ") + (c.source == 0 ? "предыд." : "текущей") + " ЭКГ " +
        (c.mode >= 0 && c.mode <= 3 ? presence[c.mode] : ""));
  if (c.useRegions == 0) {
    write(" без учёта лок. ");
  } else {
    for (i16 r : c.regions) {
      if (r == 0) break;
      if (r >= 1 && r <= 8) write("  " + std::string(RegionNames[static_cast<std::size_t>(r)]));
    }
  }
  writeLine("");
  write(std::string(11, ' '));
  for (i16 n : c.answers) {
    // The list ends at the first empty or unknown answer number.
    if (n <= 0 || static_cast<std::size_t>(n) > m_kb.answers.size()) break;
    const AnswerRecord& a = m_kb.answers[static_cast<std::size_t>(n - 1)];
    if (a.phrase == " ") writeLine("*******");
    else write(a.shortName + ",  ");
  }
  writeLine("");
}

void ConclusionEngine::ExplainCondition(int kind, int number) {
  if (number < 1 || number > recordCount(*this, kind)) return;
  const auto at = static_cast<std::size_t>(number - 1);
  switch (kind) {
    case 1: explainCode(m_kb.codes[at]); break;
    case 2: explainParam(m_kb.params[at]); break;
    case 3: explainRelation(m_kb.relations[at], 3); break;
    case 4: explainLeadRelation(m_kb.leadRelations[at]); break;
    case 5: explainCompound(compounds()[at]); break;
    case 6: explainCounting(countings()[at]); break;
    case 9: explainRelation(m_kb.serialRelations[at], 9); break;
    default: break;
  }
}

}  // namespace talvesk::conclusion
