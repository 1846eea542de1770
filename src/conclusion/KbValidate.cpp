// The knowledge-base validator: what the engine takes on trust from the rule
// files, checked before the files are written.

#include <map>
#include <set>

#include "conclusion/KbSource.h"
#include "core/CodePage.h"

namespace talvesk::conclusion {

namespace {

// What the conclusion driver and the answer writer do with particular answer numbers.
const std::map<int, const char*>& hardWiredAnswers() {
  // The map is built on the first call and shared afterwards. Being keyed by answer number, it
  // hands out its entries in ascending order, so the notes come out sorted. The texts only
  // describe; no check depends on them.
  static const std::map<int, const char*> m = {
      {1, "focal rules; no regions printed"}, {3, "focal rules; grade 4 when answer 13 is at 5; no regions printed"},
      {6, "lowered to rule-out by answer 67 with C2(263)"}, {7, "writes only its text items while C2(15) holds"},
      {11, "focal rules"}, {13, "focal rules"}, {14, "focal rules; reciprocal-changes line"}, {16, "focal rules"},
      {18, "focal rules; no regions printed"}, {19, "focal rules; grade 4 with C1(9)"},
      {23, "receives answer 33"}, {24, "counts as grade 2 unless C5(722)"}, {25, "counts as grade 2 unless C5(722)"},
      {26, "dropped by answers 19 and 57"}, {27, "focal rules"}, {29, "counts as grade 3 while Css < 40"},
      {33, "wall rules"}, {41, "set when conditions C2(370)/C2(371) leave nothing"},
      {44, "as a veto or exclusion it needs a state above 3"}, {45, "drops the focal answers"},
      {46, "counts as grade 2 while Css > 40"}, {48, "prints the N:1 ratio and the atrial rate"},
      {49, "prints the N:1 ratio and the atrial rate"}, {53, "focal rules"}, {54, "prints the atrial rate"},
      {55, "prints the atrial rate; drops answers 1, 58, 18"}, {57, "focal rules"}, {58, "focal rules"},
      {60, "set by answers 13/53 with C6(3) or C6(6)"}, {62, "prints the episode rate"},
      {63, "no regions printed"}, {64, "the only recommendation written with few channels or serial mode 1"},
      {65, "focal answer of the comparison"}, {67, "focal rules"}, {74, "items need a focal region of the comparison"},
      {86, "prints the episode rate"}, {87, "prints the episode rate"}, {88, "wall rules"},
      {96, "counts as grade 7 while Css < 40"}, {98, "focal phrase; reciprocal-changes line"},
      {100, "focal rules"}, {103, "pre-infarction phrase; no regions printed"}, {107, "drops the focal answers"},
      {109, "prints the episode rate"}, {110, "prints the episode rate"}};
  return m;
}

// Conditions the driver reads by number: kind, number.
const std::set<std::pair<int, int>>& hardWiredConditions() {
  // Pairs sort by kind first, then number, so 1.179 comes before 2.15. Only kinds 1, 2, 5 and 6
  // occur, and the loop that turns these pairs into notes tests just those four; a pair of another
  // kind added here would stay silent until that loop gets a branch for it.
  static const std::set<std::pair<int, int>> s = {
      {1, 9},   {1, 25},  {1, 72},  {1, 103}, {1, 179}, {2, 15},  {2, 238}, {2, 239}, {2, 240}, {2, 241},
      {2, 244}, {2, 245}, {2, 246}, {2, 263}, {2, 280}, {2, 344}, {2, 345}, {2, 370}, {2, 371}, {2, 392},
      {5, 26},  {5, 644}, {5, 722}, {5, 751}, {5, 752}, {5, 853}, {6, 3},   {6, 6}};
  return s;
}

// Walks one knowledge base and appends a line of text for each problem found, without changing the
// base or stopping at the first bad record. The record methods build a label such as "param 12"
// and hand single fields to shared helpers, which report through fail. Blank records are passed
// over, since they only hold a place in their table. Both members are references, so an instance
// must not outlive the arguments it was built from.
class Validator {
 public:
  Validator(const KnowledgeBase& kb, std::vector<std::string>& errors) : kb(kb), errors(errors) {}

  // No check relies on an earlier one having passed, so the sequence decides only the order of the
  // messages.
  void run() {
    // The main and serial sets have their own compound and counting tables, so those sizes are
    // passed in; the answer table is shared and read from the base directly.
    program("main program", kb.mainProgram, kb.compounds.size(), kb.countings.size());
    program("serial program", kb.serialProgram, kb.serialCompounds.size(), kb.serialCountings.size());
    for (const auto& c : kb.codes) code(c);
    for (const auto& c : kb.params) param(c);
    for (const auto& c : kb.relations) relation("relation", c, false);
    for (const auto& c : kb.serialRelations) relation("serial relation", c, true);
    for (const auto& c : kb.leadRelations) leadRelation(c);
    for (const auto& c : kb.compounds) compound("compound", c, false);
    for (const auto& c : kb.serialCompounds) compound("serial compound", c, true);
    for (const auto& c : kb.countings) counting("counting", c, false);
    for (const auto& c : kb.serialCountings) counting("serial counting", c, true);
    for (const auto& a : kb.answers) answer(a);
    for (const auto& t : kb.textItems) textItem(t);
    order();
    // Notes are labelled from 1 because compounds refer to them that way, with 0 for no note.
    for (std::size_t i = 0; i < kb.notes.size(); ++i) fits("note " + std::to_string(i + 1), kb.notes[i], 255);
    if (kb.notes.size() > static_cast<std::size_t>(kNoteCapacity)) fail("more than 15 condition notes");
    if (kb.changeRecords.size() != 4) fail("the serial set needs exactly four change records");
  }

 private:
  void fail(const std::string& what) { errors.push_back(what); }

  // Size of the table a condition kind refers to, which is also its highest valid number, as
  // numbers start at 1. Only kinds 5 and 6 depend on the set. An unlisted kind gives 0, so no
  // number can be in range for it.
  std::size_t count(int kind, bool serial) const {
    switch (kind) {
      case 1: return kb.codes.size();
      case 2: return kb.params.size();
      case 3: return kb.relations.size();
      case 4: return kb.leadRelations.size();
      case 5: return serial ? kb.serialCompounds.size() : kb.compounds.size();
      case 6: return serial ? kb.serialCountings.size() : kb.countings.size();
      case 7: return kb.answers.size();
      case 9: return kb.serialRelations.size();
      case 10: return kb.serialConditions.size();
      default: return 0;
    }
  }

  // A reference of `kind` and `number`; kinds 9 and 10 exist only in the serial set.
  void reference(const std::string& where, int kind, int number, bool serial, bool answersAllowed = true) {
    // Kind 8 is not accepted here; text items, which may use it, filter it out before calling.
    const bool kindOk = (kind >= 1 && kind <= 7) || kind == 9 || kind == 10;
    if (!kindOk) return fail(where + ": condition kind " + std::to_string(kind) + " has no value");
    if (kind == 7 && !answersAllowed) return fail(where + ": an answer never counts as evidence");
    // Zero needs its own test: it would pass the size comparison and then index slot -1 in
    // scopeZero. With 40 parameter conditions, 2.40 passes while 2.0 and 2.41 are reported.
    // Returning here keeps an out-of-range number away from the table lookup below.
    if (number < 1 || static_cast<std::size_t>(number) > count(kind, serial))
      return fail(where + ": " + std::to_string(kind) + "." + std::to_string(number) + " points beyond its table");
    if (scopeZero(kind, number)) fail(where + ": " + std::to_string(kind) + "." + std::to_string(number) + " has scope 0 and is never evaluated");
  }

  // A kind 1-3 condition outside the compounds' per-lead mode needs a scope to be evaluated.
  bool scopeZero(int kind, int number) const {
    // Record 1 sits in slot 0. There is no bounds check here, so the caller must have checked the
    // number against the table first.
    const auto at = static_cast<std::size_t>(number - 1);
    if (kind == 1) return kb.codes[at].scope == 0 && kb.codes[at].leadMode != 1;
    if (kind == 2) return kb.params[at].scope == 0 && kb.params[at].leadMode != 1;
    if (kind == 3) return kb.relations[at].scope == 0 && kb.relations[at].leadMode != 1;
    // The other kinds are not tested for scope, so a reference to them passes on its number alone.
    return false;
  }

  // The first value of zero or below ends the list, and what follows must be zero: 1 2 0 0 passes,
  // while 1 0 3 is reported as continuing after its end. Only the first fault in a list is
  // reported.
  void leads(const std::string& where, const LeadList& list) {
    bool ended = false;
    for (i16 l : list) {
      if (ended && l != 0) return fail(where + ": lead list continues after its end");
      if (l <= 0) ended = true;
      else if (l > 12) return fail(where + ": lead " + std::to_string(l) + " outside 1..12");
    }
  }

  // An unknown mode ends the check, but the later tests are independent: mode 7 with an empty list
  // and a count of 0 gives two messages. Only compounds pass true for compoundModes, which admits
  // modes 9 and 10.
  void mode(const std::string& where, int m, int leadCount, const LeadList& list, bool compoundModes) {
    if (m < 0 || m > 10) return fail(where + ": lead mode " + std::to_string(m) + " unknown");
    if (!compoundModes && (m == 9 || m == 10)) fail(where + ": lead mode " + std::to_string(m) + " belongs to compounds");
    // Modes 2 to 9 need at least one lead; 0, 1 and 10 work without a list.
    if (m >= 2 && m != 10 && list[0] <= 0) fail(where + ": lead mode " + std::to_string(m) + " without a lead list");
    // What remains after the exclusions is modes 6, 7 and 8.
    if (m >= 6 && m != 9 && m != 10 && (leadCount < 1 || leadCount > 12)) fail(where + ": share mode needs a lead count 1..12");
  }

  void fits(const std::string& where, const std::string& text, int capacity) {
    // Length is measured after conversion because the capacity counts Windows-1251 bytes. Forty
    // Cyrillic letters take 80 bytes in UTF-8 but 40 here, so they fit a 40-byte field. The byte 1
    // marks characters the code page lacks, so a text that itself holds that byte is reported as
    // well.
    const std::string bytes = cp::utf8ToCp1251(text, '\x01');
    if (bytes.find('\x01') != std::string::npos) fail(where + ": text not representable in Windows-1251");
    if (bytes.size() > static_cast<std::size_t>(capacity))
      fail(where + ": text of " + std::to_string(bytes.size()) + " characters exceeds " + std::to_string(capacity));
    // Searching the UTF-8 text is sound, since ASCII bytes do not occur inside multi-byte
    // characters.
    if (text.find('"') != std::string::npos) fail(where + ": text holds a quote");
    if (text.find_first_of("\r\n") != std::string::npos) fail(where + ": text holds a line break");
  }

  void op(const std::string& where, int o) {
    if (o < 1 || o > 5) fail(where + ": operation " + std::to_string(o) + " unknown");
  }
  void parameter(const std::string& where, int p) {
    if (p < 1 || p > 46) fail(where + ": parameter " + std::to_string(p) + " outside 1..46");
  }

  void program(const std::string& where, const ProgramRecord& p, std::size_t compounds, std::size_t countings) {
    // Entries ahead of any marker belong to section 5, the compounds.
    int section = 5;
    for (i16 e : p) {
      // Entries after the first 0 are not checked, although the source keeps them.
      if (e == 0) break;
      if (e < 0) {
        // A negative entry switches the table for the entries after it. The run 3, -6, 2, -7, 10,
        // 0 is read as compound 3, counting 2 and answer 10.
        section = -e;
        if (section < 5 || section > 7) fail(where + ": section " + std::to_string(section) + " selects nothing");
        continue;
      }
      const std::size_t limit = section == 5 ? compounds : section == 6 ? countings : kb.answers.size();
      if (static_cast<std::size_t>(e) > limit)
        fail(where + ": entry " + std::to_string(e) + " of section " + std::to_string(section) + " points beyond its table");
    }
  }

  void code(const CodeCondition& c) {
    if (isBlankRecord(c)) return;
    const std::string w = "code " + std::to_string(c.number);
    if (c.code < 1 || c.code > 49) fail(w + ": code index " + std::to_string(c.code) + " outside 1..49");
    leads(w, c.leads);
    leads(w + " printed", c.printed);
    mode(w, c.leadMode, c.leadCount, c.leads, false);
  }
  void param(const ParamCondition& c) {
    if (isBlankRecord(c)) return;
    const std::string w = "param " + std::to_string(c.number);
    parameter(w, c.param);
    op(w, c.op);
    leads(w, c.leads);
    leads(w + " printed", c.printed);
    mode(w, c.leadMode, c.leadCount, c.leads, false);
  }
  void relation(const std::string& kind, const ParamRelation& c, bool serial) {
    if (isBlankRecord(c)) return;
    const std::string w = kind + " " + std::to_string(c.number);
    parameter(w, c.p1);
    // Only a serial relation may leave its second parameter at 0; a main relation needs both.
    if (!(serial && c.p2 == 0)) parameter(w, c.p2);
    if (c.form < 1 || c.form > 4) fail(w + ": form " + std::to_string(c.form) + " unknown");
    if (c.form == 2 && c.k == 0.0f) fail(w + ": quotient form with k = 0");
    op(w, c.op);
    leads(w, c.leads);
    leads(w + " printed", c.printed);
    mode(w, c.leadMode, c.leadCount, c.leads, false);
  }
  void leadRelation(const LeadRelation& c) {
    if (isBlankRecord(c)) return;
    const std::string w = "leadrel " + std::to_string(c.number);
    parameter(w, c.p1);
    parameter(w, c.p2);
    // Zero is accepted in both lead fields, whereas in a lead list it marks the end.
    if (c.lead1 < 0 || c.lead1 > 12 || c.lead2 < 0 || c.lead2 > 12) fail(w + ": lead outside 0..12");
    if (c.form < 1 || c.form > 4) fail(w + ": form " + std::to_string(c.form) + " unknown");
    if (c.form == 2 && c.k == 0.0f) fail(w + ": quotient form with k = 0");
    op(w, c.op);
  }
  void compound(const std::string& kind, const CompoundCondition& c, bool serial) {
    if (isBlankRecord(c)) return;
    const std::string w = kind + " " + std::to_string(c.number);
    bool ended = false;
    // Terms must fill the five slots from the front. Kinds 1, 0, 2 are reported at term 3, which
    // follows the end.
    for (std::size_t k = 0; k < 5; ++k) {
      if (c.kinds[k] <= 0) {
        ended = true;
        // An unused slot must be zero throughout; a leftover number or negation suggests a term
        // that lost its kind.
        if (c.kinds[k] != 0 || c.numbers[k] != 0 || c.negation[k] != 0) fail(w + ": a term without a kind");
        continue;
      }
      if (ended) fail(w + ": term " + std::to_string(k + 1) + " follows the end of the terms");
      if (c.negation[k] != 0 && c.negation[k] != 1) fail(w + ": negation must be 0 or 1");
      // Kind 5 resolves to the compound table of the same set, so an equal number means this very
      // record.
      if (c.kinds[k] == 5 && c.numbers[k] == c.number) fail(w + ": refers to itself");
      reference(w + " term " + std::to_string(k + 1), c.kinds[k], c.numbers[k], serial);
    }
    // Reached by a record that is not blank, for instance one with a text, yet has no first term.
    if (c.kinds[0] <= 0) fail(w + ": no terms");
    leads(w, c.leads);
    leads(w + " printed", c.printed);
    mode(w, c.leadMode, c.leadCount, c.leads, true);
    // Note n is element n - 1, so a value equal to the table size is still valid.
    if (c.note < 0 || static_cast<std::size_t>(c.note) > kb.notes.size()) fail(w + ": note " + std::to_string(c.note) + " missing");
    fits(w, c.text, 40);
  }
  void counting(const std::string& kind, const CountingCondition& c, bool serial) {
    if (isBlankRecord(c)) return;
    const std::string w = kind + " " + std::to_string(c.number);
    if (c.minimum < 1) fail(w + ": minimum count below 1");
    for (std::size_t e = 0; e < 16; ++e) {
      // Gaps between elements are allowed, unlike between compound terms. A slot with a number but
      // kind 0 is not skipped and fails the next test.
      if (c.kinds[e] == 0 && c.numbers[e] == 0) continue;
      // Narrower than reference, which would also accept kinds 9 and 10.
      if (c.kinds[e] < 1 || c.kinds[e] > 7) fail(w + ": element kind " + std::to_string(c.kinds[e]) + " is not counted");
      else reference(w + " element " + std::to_string(e + 1), c.kinds[e], c.numbers[e], serial);
    }
    fits(w, c.text, 40);
  }
  void answer(const AnswerRecord& a) {
    if (isBlankRecord(a)) return;
    const std::string w = "answer " + std::to_string(a.number);
    fits(w + " phrase", a.phrase, 80);
    fits(w + " short name", a.shortName, 40);
    if (a.grade > 8) fail(w + ": grade above 8");
    if (a.setMark > 2) fail(w + ": set mark above 2");
    // Text item 0 passes as an empty slot, because only numbers above the table size are reported.
    for (u8 t : a.textItems)
      if (t > kb.textItems.size()) fail(w + ": text item " + std::to_string(t) + " missing");
    for (std::size_t k = 0; k < 8; ++k) {
      // An empty item is skipped and the later ones are still checked, since items keep their
      // positions.
      if (a.itemKinds[k] == 0) continue;
      const std::string item = w + " item " + std::to_string(k + 1);
      // Items resolve against the main tables, and the last argument refuses answers as evidence.
      // Vetoes and exclusions leave it at its default, so they may name answers.
      reference(item, a.itemKinds[k], a.itemNumbers[k], false, false);
      if (a.itemRegions[k] < 0 || a.itemRegions[k] > 7) fail(item + ": region outside 0..7");
      for (std::size_t j = 0; j < 10 && a.vetoKinds[k][j] > 0; ++j)
        reference(item + " veto " + std::to_string(j + 1), a.vetoKinds[k][j], a.vetoNumbers[k][j], false);
    }
    for (std::size_t j = 0; j < 15 && a.exclKinds[j] > 0; ++j)
      reference(w + " exclusion " + std::to_string(j + 1), a.exclKinds[j], a.exclNumbers[j], false);
    // Applies only while the table is shorter than its capacity; in a full table the last record
    // may have grade 8.
    if (a.grade == 8 && static_cast<std::size_t>(a.number) == kb.answers.size() && a.number < kAnswerCapacity)
      fail(w + ": a recommendation must not be the last answer record");
  }
  void textItem(const TextItem& t) {
    if (isBlankRecord(t)) return;
    const std::string w = "textitem " + std::to_string(t.number);
    if (t.placement != 1 && t.placement != 2) fail(w + ": placement must be before or after");
    fits(w, t.texts[0], 40);
    fits(w, t.texts[1], 40);
    for (std::size_t v = 0; v < 2; ++v)
      for (std::size_t j = 0; j < 3; ++j) {
        if (t.kinds[v][j] == 0) continue;
        // Kind 8 goes past the reference check, which would reject it as having no value.
        if (t.kinds[v][j] != 8) reference(w + " condition", t.kinds[v][j], t.numbers[v][j], false);
        // The source format can hold other numbers here, but only 0 and 1 are accepted.
        if (t.required[v][j] != 0 && t.required[v][j] != 1) fail(w + ": required value must be true or false");
      }
  }
  // Gathers the listed numbers up to the first zero or negative one, then looks for answers
  // missing from them. Blank answers and those with set mark 2 may be absent.
  void order() {
    std::set<int> seen;
    for (i16 n : kb.order.order) {
      if (n <= 0) break;
      if (static_cast<std::size_t>(n) > kb.answers.size()) fail("order: answer " + std::to_string(n) + " missing");
      // insert returns false in second when the number is already in the set, which reveals the
      // duplicate.
      if (!seen.insert(n).second) fail("order: answer " + std::to_string(n) + " listed twice");
    }
    for (const auto& a : kb.answers)
      if (!isBlankRecord(a) && a.setMark != 2 && !seen.count(a.number))
        fail("order: answer " + std::to_string(a.number) + " is never written (missing from the order)");
  }

  const KnowledgeBase& kb;
  std::vector<std::string>& errors;
};

}  // namespace

// Both lists are appended to, not cleared. Notes are written even when errors were found, and an
// answer gets one only if its record exists and has a phrase.
void validateKnowledgeBase(const KnowledgeBase& kb, std::vector<std::string>& errors, std::vector<std::string>& notes) {
  Validator(kb, errors).run();
  for (const auto& [n, what] : hardWiredAnswers())
    if (static_cast<std::size_t>(n) <= kb.answers.size() && !kb.answers[static_cast<std::size_t>(n - 1)].phrase.empty())
      notes.push_back("answer " + std::to_string(n) + " (" + kb.answers[static_cast<std::size_t>(n - 1)].phrase + "): " + what);
  for (const auto& [kind, n] : hardWiredConditions()) {
    const auto at = static_cast<std::size_t>(n - 1);
    // A condition counts as used when its record exists in the main tables and is filled in: a
    // nonzero scope for kinds 1 and 2, a first slot with a kind for 5 and 6. The size test comes
    // first in each line so that a short table is not read past its end.
    bool used = false;
    if (kind == 1) used = at < kb.codes.size() && kb.codes[at].scope != 0;
    if (kind == 2) used = at < kb.params.size() && kb.params[at].scope != 0;
    if (kind == 5) used = at < kb.compounds.size() && kb.compounds[at].kinds[0] > 0;
    if (kind == 6) used = at < kb.countings.size() && kb.countings[at].kinds[0] > 0;
    if (used) notes.push_back("condition " + std::to_string(kind) + "." + std::to_string(n) + " is read by the conclusion driver");
  }
}

}  // namespace talvesk::conclusion
