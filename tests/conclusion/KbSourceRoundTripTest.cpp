// Rule files -> decompiled source -> compiled rule files gives the same bytes:
// for the authored base, for rule files holding what the decompiler used to
// drop or write in a form it cannot read, and for generated records of every
// layout.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <random>

#include "ConclusionFixtures.h"
#include "conclusion/KbSource.h"
#include "core/CodePage.h"

namespace talvesk::conclusion {
namespace {

using test::TempDir;

// Sizes are compared first, since the byte loop indexes both vectors by the length of `a`. Only
// the first difference is reported, with its offset and both values in decimal.
std::string hexDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " bytes, then " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + ", then " + std::to_string(b[i]);
  return "same";
}

// The files of `kb` written and loaded, decompiled and compiled again: the
// images of the compiled files, or the decompiler's and parser's problems.
struct RoundTrip {
  // `after` stays empty when formatting reports a problem, so `errors` has to be checked before
  // the two are compared.
  std::vector<RuleFileImage> before, after;
  std::vector<std::string> errors;
  KbSourceText source;
};

// `before` is taken from the loaded base, not from `kb`, so a later difference comes from the step
// through the source text and not from the first write. EXPECT is used because ASSERT needs a
// function that returns void.
RoundTrip roundTrip(const KnowledgeBase& kb) {
  RoundTrip t;
  TempDir tmp;
  std::string error;
  EXPECT_TRUE(writeKnowledgeBase(kb, tmp / "US", &error)) << error;
  const KnowledgeBase loaded = LoadKnowledgeBase(tmp / "US");
  EXPECT_TRUE(loaded.complete()) << (loaded.errors.empty() ? "" : loaded.errors.front());
  t.before = ruleFileImages(loaded);
  t.source = formatKnowledgeBase(loaded, t.errors);
  if (!t.errors.empty()) return t;
  // The parser adds to the same error list, and images are built even from a base it complained
  // about; they mean something only while `errors` is empty.
  t.after = ruleFileImages(parseKnowledgeBase(t.source, t.errors));
  return t;
}

// An ASSERT leaves only this function, not the test that called it. Files are compared with
// EXPECT, so one run lists each file that differs.
void expectSameBytes(const RoundTrip& t) {
  ASSERT_TRUE(t.errors.empty()) << t.errors.front() << "\n" << t.source.main << "\n" << t.source.serial;
  ASSERT_EQ(t.before.size(), t.after.size());
  for (std::size_t i = 0; i < t.before.size(); ++i)
    EXPECT_TRUE(t.before[i].bytes == t.after[i].bytes)
        << t.before[i].name << ": " << hexDiff(t.before[i].bytes, t.after[i].bytes) << "\n"
        << t.source.main << "\n" << t.source.serial;
}

// The smallest base the files need: four change records.
KnowledgeBase smallBase() {
  KnowledgeBase kb;
  // The padding also lets a case further down write to changeRecords[1] directly.
  test::padTable(kb.changeRecords, 4);
  return kb;
}

// Builds a float from its exact bit pattern, the way to get a NaN with a chosen sign and payload.
float bits(std::uint32_t u) { return std::bit_cast<float>(u); }

TEST(KbSourceRoundTrip, TheAuthoredBaseComesBackByteForByte) {
  expectSameBytes(roundTrip(test::authoredKnowledgeBase()));
}

// Each case holds what the decompiler once lost or wrote in a form the
// compiler refused or read as something else.
TEST(KbSourceRoundTrip, WhatTheDecompilerUsedToLoseComesBack) {
  struct Case {
    const char* name;
    std::function<void(KnowledgeBase&)> fill;
  };
  const Case cases[] = {
      {"threshold 3e38", [](KnowledgeBase& kb) { test::at(kb.params, 1) = test::paramCondition(1, 31, 3, 3e38f); }},
      {"threshold 1e-20", [](KnowledgeBase& kb) { test::at(kb.params, 1) = test::paramCondition(1, 31, 3, 1e-20f); }},
      {"thresholds at the float's ends",
       [](KnowledgeBase& kb) {
         // The largest finite float, the smallest denormal and an infinity test the ends of the
         // number format. The addend 0.1f has no exact binary value, so the source must carry
         // enough digits to read back the same float.
         test::at(kb.params, 1) = test::paramCondition(1, 31, 3, std::numeric_limits<float>::max());
         test::at(kb.params, 2) = test::paramCondition(2, 31, 3, std::numeric_limits<float>::denorm_min());
         test::at(kb.params, 3) = test::paramCondition(3, 31, 3, -std::numeric_limits<float>::infinity());
         test::at(kb.params, 3).addend = 0.1f;
       }},
      {"not-a-number thresholds with their bits",
       [](KnowledgeBase& kb) {
         // Exponent bits all set with the top fraction bit clear make a signalling NaN. A NaN
         // differs from itself when compared by value, so only the byte comparison of the files
         // can show that sign and payload came back.
         test::at(kb.params, 1) = test::paramCondition(1, 31, 3, bits(0x7FA00001));  // signalling
         test::at(kb.params, 2) = test::paramCondition(2, 31, 3, bits(0xFFC00000));
         auto& r = test::at(kb.relations, 1);
         r.k = bits(0x7FC00000);
         r.t = bits(0xFFFFFFFF);
       }},
      {"a coefficient of 1e-30 and a threshold of -2e35",
       [](KnowledgeBase& kb) {
         auto& l = test::at(kb.leadRelations, 1);
         l.op = 3;
         l.k = 1e-30f;
         l.t = -2e35f;
       }},
      {"a program whose only entries follow its end",
       [](KnowledgeBase& kb) {
         // Slots 0 to 2 stay zero, so the 7 lies behind the end of the program, yet it is part of
         // the file's bytes and has to come back in slot 3.
         kb.mainProgram[3] = 7;
         kb.serialProgram[999] = -6;
       }},
      {"a program that does not start with a section",
       [](KnowledgeBase& kb) { kb.mainProgram = {3, 4, -7, 1, 0, 2, -9, 0, 5}; }},
      {"a compound whose first term slot is empty",
       [](KnowledgeBase& kb) {
         // Slots 0 and 1 are empty and the negation flag in slot 4 has no term. The source must
         // therefore keep slot positions instead of listing the terms one after another.
         auto& c = test::at(kb.compounds, 1);
         c.kinds[2] = 2;
         c.numbers[2] = 1;
         c.negation[4] = 1;
       }},
      {"a counting element in its fourth slot",
       [](KnowledgeBase& kb) {
         // The kind sits in slot 3 and the number in slot 15, so neither slot holds a complete
         // element and each half must survive alone.
         auto& c = test::at(kb.serialCountings, 1);
         c.kinds[3] = 7;
         c.numbers[15] = 2;
       }},
      {"text-item conditions after an empty slot, required 5 and -1",
       [](KnowledgeBase& kb) {
         // The second condition of the first text has an empty slot before it. The -1 belongs to a
         // slot with neither kind nor number, so a slot can't be skipped just because it names no
         // condition.
         auto& t = test::at(kb.textItems, 1);
         t.kinds[0][1] = 1;
         t.numbers[0][1] = 3;
         t.required[0][1] = 5;
         t.required[1][2] = -1;
       }},
      {"an answer whose only fields are rule-out flags",
       [](KnowledgeBase& kb) {
         // These flags belong to exclusions and vetoes that are themselves empty; writing only
         // filled items would lose them.
         auto& a = test::at(kb.answers, 1);
         a.exclRuleOut[2] = 1;
         a.vetoRuleOut[1][3] = 4;
       }},
      {"an answer with a veto after an empty one and rule-out flags above 1",
       [](KnowledgeBase& kb) {
         // The flags 2, 9 and 255 have to return as numbers. Written as a mere yes or no they
         // would all come back as the same value.
         auto& a = test::at(kb.answers, 2);
         a.phrase = "Фраза";
         a.itemKinds[0] = 2;
         a.itemNumbers[0] = 1;
         a.itemRuleOut[0] = 2;
         a.vetoKinds[0][1] = 7;
         a.vetoNumbers[0][1] = 1;
         a.vetoRuleOut[0][1] = 9;
         a.exclKinds[3] = 1;
         a.exclNumbers[3] = 1;
         a.exclRuleOut[3] = 255;
       }},
      {"tables that end in blank records",
       [](KnowledgeBase& kb) {
         // One real code is followed by two blank ones. If the source dropped the blank tail, the
         // new file would be shorter and hexDiff would report the two sizes.
         test::at(kb.codes, 1) = test::codeCondition(1, 21, {9});
         test::padTable(kb.codes, 3);
         test::padTable(kb.answers, 2);
         test::padTable(kb.serialConditions, 75);
       }},
      {"parameters whose names hold a quote",
       [](KnowledgeBase& kb) {
         test::at(kb.params, 1) = test::paramCondition(1, 6, 3, 1);
         auto& r = test::at(kb.relations, 1);
         r.p1 = 9;
         r.p2 = 6;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh base for each case keeps one case's odd fields from showing up in the next.
    KnowledgeBase kb = smallBase();
    c.fill(kb);
    expectSameBytes(roundTrip(kb));
  }
}

// The source has no escapes: a text with a quote or a line break cannot be
// written between quotes, so the decompiler names it instead of writing a
// source that would not compile back.
TEST(KbSourceRoundTrip, ATextTheSourceCannotHoldIsNamed) {
  struct Case {
    const char* name;
    std::function<void(KnowledgeBase&)> fill;
    std::string where;
  };
  const Case cases[] = {
      {"a quote in a phrase", [](KnowledgeBase& kb) { test::at(kb.answers, 3).phrase = "Ритм \"синусовый\""; },
       "answer 3, phrase"},
      {"a line break in a compound's text", [](KnowledgeBase& kb) { test::at(kb.compounds, 2).text = "a\nb"; },
       "compound 2, text"},
      {"a carriage return in a text item", [](KnowledgeBase& kb) { test::at(kb.textItems, 1).texts[1] = "a\rb"; },
       "textitem 1, text2"},
      {"a quote in a condition note", [](KnowledgeBase& kb) { kb.notes = {"ok", "\"x\""}; }, "note 2, text"},
      {"a quote in a change record", [](KnowledgeBase& kb) { kb.changeRecords[1].text = "\""; }, "change 2, text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KnowledgeBase kb = smallBase();
    c.fill(kb);
    std::vector<std::string> errors;
    formatKnowledgeBase(kb, errors);
    // Exactly one message is expected, so the untouched records must raise none. ASSERT also
    // guards the errors[0] below against an empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.where), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("cannot be written"), std::string::npos) << errors[0];
  }
}

// Records of every layout with random fields (about half of them zero, so
// slots are left empty before used ones), texts of letters, blanks and signs.
class RandomBase {
 public:
  // The same seed gives the same base with one standard library. Another library may draw
  // different values, because the standard fixes the output of mt19937 but not that of
  // uniform_int_distribution.
  explicit RandomBase(unsigned seed) : m_rng(seed) {}

  // All tables draw from one generator in this order, so adding or moving a draw changes
  // everything after it for each seed.
  KnowledgeBase make() {
    KnowledgeBase kb;
    kb.mainProgram = record<ProgramRecord>();
    kb.serialProgram = record<ProgramRecord>();
    table(kb.codes, kCodeCapacity);
    table(kb.params, kParamCapacity);
    table(kb.relations, kRelationCapacity);
    table(kb.leadRelations, kLeadRelationCapacity);
    table(kb.compounds, kCompoundCapacity);
    table(kb.countings, kCountingCapacity);
    table(kb.answers, kAnswerCapacity);
    table(kb.textItems, kTextItemCapacity);
    kb.order = record<AnswerOrder>();
    // AnswerOrder has no fixTexts overload of its own, so its names are replaced here after the
    // random decode.
    for (auto& name : kb.order.groupNames) name = text(40);
    const int notes = pick(0, kNoteCapacity);
    for (int i = 0; i < notes; ++i) kb.notes.push_back(text(60));
    table(kb.serialCompounds, kCompoundCapacity);
    table(kb.serialCountings, kCountingCapacity);
    table(kb.serialRelations, kSerialRelationCapacity);
    table(kb.serialConditions, kSerialConditionCapacity);
    // The loader expects exactly four change records, so their count is not random.
    for (int i = 1; i <= 4; ++i) kb.changeRecords.push_back(numbered<SerialChangeRecord>(i));
    kb.serialItems = record<SerialItemTable>();
    return kb;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  // Any bytes, every second one on average zero, read through the layout.
  template <class R>
  R record() {
    // Decoding random bytes fills the fields of a layout without naming them, so a field added to
    // the layout is covered too. Texts are then replaced, because random bytes could hold quotes
    // or line breaks, which the source cannot carry.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(recordSize<R>()));
    for (auto& b : bytes) b = pick(0, 1) ? static_cast<std::uint8_t>(pick(0, 255)) : 0;
    R r = decodeRecord<R>(bytes.data());
    fixTexts(r);
    return r;
  }
  template <class R>
  R numbered(int number) {
    // The loader compares each record's number with its place in the file, so a random number
    // would make the base incomplete.
    R r = record<R>();
    r.number = static_cast<i16>(number);
    return r;
  }
  template <class R>
  void table(std::vector<R>& t, int capacity) {
    // A count of 0 leaves the table empty. Within a table about one record in five is blank, and a
    // blank one may also come last.
    const int n = pick(0, std::min(capacity, 30));
    for (int i = 1; i <= n; ++i) t.push_back(pick(0, 4) ? numbered<R>(i) : blank<R>(i));
  }
  template <class R>
  R blank(int number) {
    R r{};
    r.number = static_cast<i16>(number);
    return r;
  }

  // `max` counts CP1251 bytes, as stored in the file, not UTF-8 ones: "Ж№a" takes six bytes here
  // but three there. Each piece adds one such byte, so the loop stops exactly at n. The pieces
  // leave out the quote and line breaks.
  std::string text(std::size_t max) {
    static const std::vector<std::string> pieces = {"a", "Z", "0", " ", "#", "(", ")", ":", "-", ".", "ё",
                                                    "Ж", "я", "№", "\t", ",", "'", "\\"};
    std::string s;
    const std::size_t n = static_cast<std::size_t>(pick(0, static_cast<int>(max)));
    while (cp::utf8ToCp1251(s).size() < n) s += pieces[static_cast<std::size_t>(pick(0, static_cast<int>(pieces.size()) - 1))];
    return s;
  }
  // Does nothing for layouts without text; overload resolution prefers the plain functions below
  // where one matches. A new record type with a text field needs its own overload, or its text
  // stays random bytes.
  template <class R>
  void fixTexts(R&) {}
  void fixTexts(CompoundCondition& r) { r.text = text(40); }
  void fixTexts(CountingCondition& r) { r.text = text(40); }
  void fixTexts(AnswerRecord& r) {
    r.phrase = text(80);
    r.shortName = text(40);
  }
  void fixTexts(TextItem& r) { r.texts = {text(40), text(40)}; }
  void fixTexts(SerialChangeRecord& r) { r.text = text(161); }

  std::mt19937 m_rng;
};

TEST(KbSourceRoundTrip, GeneratedRecordsOfEveryLayoutComeBackByteForByte) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectSameBytes(roundTrip(RandomBase(seed).make()));
    // One failure prints the whole generated source, so the run stops at the first bad seed. The
    // check is needed because an ASSERT inside expectSameBytes does not end this loop.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

}  // namespace
}  // namespace talvesk::conclusion
