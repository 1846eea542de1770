#pragma once
// The records of the knowledge-base rule files. Every file is a run of
// fixed-size little-endian records without a header; record i (from 1) of a
// condition, answer or text-item file carries i in its first SmallInt, and the
// engine takes records by position and result slots by that number.
//
// Each record type has one layout function that names every field with its
// byte offset; the same function reads a record from its bytes and writes it
// back (RecordReader, RecordWriter), so the loader, the compiler and the
// decompiler cannot disagree about a layout. Bytes the layout does not name
// are written as zero. Texts are Windows-1251 on disk and UTF-8 here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talvesk::conclusion {

using i16 = std::int16_t;
using u8 = std::uint8_t;

// Table capacities of the engine.
constexpr int kCodeCapacity = 200;
constexpr int kParamCapacity = 400;
constexpr int kRelationCapacity = 125;
constexpr int kLeadRelationCapacity = 100;
constexpr int kCompoundCapacity = 980;
constexpr int kCountingCapacity = 110;
constexpr int kAnswerCapacity = 115;
constexpr int kTextItemCapacity = 40;
constexpr int kSerialRelationCapacity = 120;
constexpr int kSerialConditionCapacity = 75;
constexpr int kNoteCapacity = 15;
constexpr int kProgramLength = 1000;
constexpr int kGroupCount = 45;

using LeadList = std::array<i16, 12>;  // lead numbers 1..12; ends at the first entry of 0 or less

// Kind 1 (us1.dta, 70 bytes).
struct CodeCondition {
  i16 number = 0, scope = 0, mark = 0;
  i16 code = 0;                 // 1..15 a lead form code, 16..49 SummaryCodes[code - 15]
  std::array<i16, 4> values{};  // ends at the first value of 0 or less
  i16 match = 0;                // 2: true when the code equals none of the values
  i16 leadMode = 0, leadCount = 0;
  LeadList printed{}, leads{};
};

// Kind 2 (us2.dta, 70 bytes).
struct ParamCondition {
  i16 number = 0, scope = 0, mark = 0;
  i16 param = 0, op = 0;
  float threshold = 0, addend = 0;
  i16 leadMode = 0, leadCount = 0;
  LeadList printed{}, leads{};
};

// Kind 3 (us3.dta) and kind 9 (ud9.dta), 74 bytes.
struct ParamRelation {
  i16 number = 0, scope = 0, mark = 0;
  i16 p1 = 0, p2 = 0, form = 0, op = 0;
  float k = 0, t = 0;
  i16 leadMode = 0, leadCount = 0;
  LeadList printed{}, leads{};
};

// Kind 4 (us4.dta, 26 bytes).
struct LeadRelation {
  i16 number = 0, scope = 0, mark = 0;
  i16 p1 = 0, p2 = 0, form = 0, op = 0;
  float k = 0, t = 0;
  i16 lead1 = 0, lead2 = 0;
};

// Kind 5 (us5.dta, ud5.dta; 173 bytes).
struct CompoundCondition {
  i16 number = 0, section = 0, mark = 0;
  std::array<i16, 5> kinds{}, numbers{}, negation{};
  i16 combination = 0;  // 2 or 4 OR, 5 the first term alone, otherwise AND
  i16 leadMode = 0, leadCount = 0;
  LeadList printed{}, leads{};
  std::string text;  // string[40]
  i16 note = 0;      // 1..15: the condition note that explains it
};

// Kind 6 (us6.dta, ud6.dta; 153 bytes).
struct CountingCondition {
  i16 number = 0, minimum = 0, mark = 0;
  std::string text;  // string[40]
  i16 region = 0;
  std::array<i16, 16> kinds{}, numbers{};
};

// Kind 10 (ud10.dta, 42 bytes): read by the serial comparison.
struct SerialCondition {
  i16 number = 0, used = 0;
  std::array<i16, 10> answers{};
  u8 source = 0, useRegions = 0;
  i16 mode = 0;
  std::array<i16, 7> regions{};
};

// Kind 7 (us7.dta, 785 bytes): one statement of the conclusion.
struct AnswerRecord {
  i16 number = 0;
  std::string phrase;     // string[80]
  std::string shortName;  // string[40]
  u8 grade = 0;           // 0..7 urgency, 8 recommendation
  u8 setMark = 0;         // 2 serial set, 1 always to be ruled out
  u8 explain = 0;
  std::array<u8, 4> textItems{};
  std::array<i16, 15> exclKinds{}, exclNumbers{};
  std::array<u8, 15> exclRuleOut{};
  std::array<i16, 8> itemKinds{}, itemNumbers{}, itemRegions{};
  std::array<u8, 8> itemRuleOut{};
  std::array<std::array<i16, 10>, 8> vetoKinds{}, vetoNumbers{};
  std::array<std::array<u8, 10>, 8> vetoRuleOut{};
  i16 serialCode = 0, gateCode = 0, gateKind = 0, gateNumber = 0, gateValue = 0;
  i16 findingSection = 0, linkGroup = 0, companionGroup = 0, category = 0, sectionCode = 0;
};

// us8.dta (206 bytes): qualifying texts written with an answer's phrase.
struct TextItem {
  i16 number = 0;
  i16 placement = 0;  // 2 before the phrase, 1 after it
  i16 evaluator = 0;  // 0: evaluated by the conclusion driver
  std::array<std::string, 2> texts;  // string[40] each
  std::array<std::array<i16, 3>, 2> kinds{}, numbers{}, required{};
};

// usp.dta (3115 bytes): the writing order and the answer groups.
struct AnswerOrder {
  std::array<i16, kAnswerCapacity> order{};  // ends at the first entry of 0 or less
  std::array<std::string, kGroupCount> groupNames;                // string[40]
  std::array<std::array<i16, 8>, kGroupCount> groupMembers{};
  std::array<i16, kAnswerCapacity> answerGroup{};
};

// ud91.dta (180 bytes): a change record of the dynamics text.
struct SerialChangeRecord {
  i16 number = 0;
  std::string text;  // string[161]
  std::array<i16, 4> answers{};
  std::array<i16, 2> kinds{}, numbers{};
};

// ud92.dta (2288 bytes): the 52 items of the serial comparison.
struct SerialItemTable {
  static constexpr int kItems = 52;
  std::array<i16, kItems> answers{}, gateMode{}, gateKind{}, gateNumber{};
  std::array<std::array<i16, 6>, kItems> codes{};
  std::array<std::array<i16, 4>, kItems> kinds{}, numbers{}, required{};
};

using ProgramRecord = std::array<i16, kProgramLength>;

// ---- Byte access shared by reading and writing ------------------------------

class RecordReader {
 public:
  explicit RecordReader(const std::uint8_t* bytes) : m_b(bytes) {}
  void i16f(int at, i16& v) const { v = static_cast<i16>(m_b[at] | (m_b[at + 1] << 8)); }
  void u8f(int at, u8& v) const { v = m_b[at]; }
  void f32(int at, float& v) const;
  void str(int at, int capacity, std::string& v) const;  // string[capacity]
 private:
  const std::uint8_t* m_b;
};

class RecordWriter {
 public:
  explicit RecordWriter(std::uint8_t* bytes) : m_b(bytes) {}
  void i16f(int at, i16& v) const {
    m_b[at] = static_cast<std::uint8_t>(v & 0xFF);
    m_b[at + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
  }
  void u8f(int at, u8& v) const { m_b[at] = v; }
  void f32(int at, float& v) const;
  // A text longer than its capacity (in Windows-1251 bytes) is cut; the
  // compiler refuses such texts before they get here.
  void str(int at, int capacity, std::string& v) const;
 private:
  std::uint8_t* m_b;
};

template <class IO, std::size_t N>
void i16s(IO& io, int at, std::array<i16, N>& a) {
  for (std::size_t i = 0; i < N; ++i) io.i16f(at + 2 * static_cast<int>(i), a[i]);
}
template <class IO, std::size_t N>
void u8s(IO& io, int at, std::array<u8, N>& a) {
  for (std::size_t i = 0; i < N; ++i) io.u8f(at + static_cast<int>(i), a[i]);
}

template <class IO> void layout(IO& io, CodeCondition& r) {
  io.i16f(0, r.number); io.i16f(2, r.scope); io.i16f(4, r.mark); io.i16f(6, r.code);
  i16s(io, 8, r.values); io.i16f(16, r.match); io.i16f(18, r.leadMode); io.i16f(20, r.leadCount);
  i16s(io, 22, r.printed); i16s(io, 46, r.leads);
}
template <class IO> void layout(IO& io, ParamCondition& r) {
  io.i16f(0, r.number); io.i16f(2, r.scope); io.i16f(4, r.mark); io.i16f(6, r.param); io.i16f(8, r.op);
  io.f32(10, r.threshold); io.f32(14, r.addend); io.i16f(18, r.leadMode); io.i16f(20, r.leadCount);
  i16s(io, 22, r.printed); i16s(io, 46, r.leads);
}
template <class IO> void layout(IO& io, ParamRelation& r) {
  io.i16f(0, r.number); io.i16f(2, r.scope); io.i16f(4, r.mark); io.i16f(6, r.p1); io.i16f(8, r.p2);
  io.i16f(10, r.form); io.i16f(12, r.op); io.f32(14, r.k); io.f32(18, r.t);
  io.i16f(22, r.leadMode); io.i16f(24, r.leadCount); i16s(io, 26, r.printed); i16s(io, 50, r.leads);
}
template <class IO> void layout(IO& io, LeadRelation& r) {
  io.i16f(0, r.number); io.i16f(2, r.scope); io.i16f(4, r.mark); io.i16f(6, r.p1); io.i16f(8, r.p2);
  io.i16f(10, r.form); io.i16f(12, r.op); io.f32(14, r.k); io.f32(18, r.t);
  io.i16f(22, r.lead1); io.i16f(24, r.lead2);
}
template <class IO> void layout(IO& io, CompoundCondition& r) {
  io.i16f(0, r.number); io.i16f(2, r.section); io.i16f(4, r.mark);
  i16s(io, 6, r.kinds); i16s(io, 16, r.numbers); i16s(io, 26, r.negation);
  io.i16f(36, r.combination); io.i16f(38, r.leadMode); io.i16f(40, r.leadCount);
  i16s(io, 42, r.printed); i16s(io, 66, r.leads); io.str(90, 40, r.text); io.i16f(171, r.note);
}
template <class IO> void layout(IO& io, CountingCondition& r) {
  io.i16f(0, r.number); io.i16f(2, r.minimum); io.i16f(4, r.mark); io.str(6, 40, r.text);
  io.i16f(87, r.region); i16s(io, 89, r.kinds); i16s(io, 121, r.numbers);
}
template <class IO> void layout(IO& io, SerialCondition& r) {
  io.i16f(0, r.number); io.i16f(2, r.used); i16s(io, 4, r.answers); io.u8f(24, r.source);
  io.u8f(25, r.useRegions); io.i16f(26, r.mode); i16s(io, 28, r.regions);
}
template <class IO> void layout(IO& io, AnswerRecord& r) {
  io.i16f(0, r.number); io.str(2, 80, r.phrase); io.str(83, 40, r.shortName);
  io.u8f(227, r.grade); io.u8f(228, r.setMark); io.u8f(229, r.explain); u8s(io, 230, r.textItems);
  i16s(io, 234, r.exclKinds); i16s(io, 264, r.exclNumbers); u8s(io, 294, r.exclRuleOut);
  i16s(io, 309, r.itemKinds); i16s(io, 325, r.itemNumbers); u8s(io, 341, r.itemRuleOut);
  i16s(io, 349, r.itemRegions);
  for (int k = 0; k < 8; ++k) {
    i16s(io, 365 + 20 * k, r.vetoKinds[static_cast<std::size_t>(k)]);
    i16s(io, 525 + 20 * k, r.vetoNumbers[static_cast<std::size_t>(k)]);
    u8s(io, 685 + 10 * k, r.vetoRuleOut[static_cast<std::size_t>(k)]);
  }
  io.i16f(765, r.serialCode); io.i16f(767, r.gateCode); io.i16f(769, r.gateKind);
  io.i16f(771, r.gateNumber); io.i16f(773, r.gateValue); io.i16f(775, r.findingSection);
  io.i16f(777, r.linkGroup); io.i16f(779, r.companionGroup); io.i16f(781, r.category);
  io.i16f(783, r.sectionCode);
}
template <class IO> void layout(IO& io, TextItem& r) {
  io.i16f(0, r.number); io.i16f(2, r.placement); io.i16f(4, r.evaluator);
  io.str(6, 40, r.texts[0]); io.str(47, 40, r.texts[1]);
  for (int t = 0; t < 2; ++t) {
    const auto ts = static_cast<std::size_t>(t);
    i16s(io, 170 + 6 * t, r.kinds[ts]); i16s(io, 182 + 6 * t, r.numbers[ts]); i16s(io, 194 + 6 * t, r.required[ts]);
  }
}
template <class IO> void layout(IO& io, AnswerOrder& r) {
  i16s(io, 0, r.order);
  for (int g = 1; g <= kGroupCount; ++g) {
    const auto gs = static_cast<std::size_t>(g - 1);
    io.str(189 + 41 * g, 40, r.groupNames[gs]);
    for (int j = 1; j <= 8; ++j) io.i16f(2147 + 16 * g + 2 * j, r.groupMembers[gs][static_cast<std::size_t>(j - 1)]);
  }
  i16s(io, 2885, r.answerGroup);
}
template <class IO> void layout(IO& io, SerialChangeRecord& r) {
  io.i16f(0, r.number); io.str(2, 161, r.text); i16s(io, 164, r.answers); i16s(io, 172, r.kinds);
  i16s(io, 176, r.numbers);
}
template <class IO> void layout(IO& io, SerialItemTable& r) {
  i16s(io, 0, r.answers); i16s(io, 104, r.gateMode); i16s(io, 208, r.gateKind); i16s(io, 312, r.gateNumber);
  for (int i = 0; i < SerialItemTable::kItems; ++i) {
    const auto is = static_cast<std::size_t>(i);
    i16s(io, 416 + 12 * i, r.codes[is]); i16s(io, 1040 + 8 * i, r.kinds[is]);
    i16s(io, 1456 + 8 * i, r.numbers[is]); i16s(io, 1872 + 8 * i, r.required[is]);
  }
}
template <class IO> void layout(IO& io, ProgramRecord& r) { i16s(io, 0, r); }

// Record sizes on disk.
template <class R> constexpr int recordSize();
template <> constexpr int recordSize<ProgramRecord>() { return 2000; }
template <> constexpr int recordSize<CodeCondition>() { return 70; }
template <> constexpr int recordSize<ParamCondition>() { return 70; }
template <> constexpr int recordSize<ParamRelation>() { return 74; }
template <> constexpr int recordSize<LeadRelation>() { return 26; }
template <> constexpr int recordSize<CompoundCondition>() { return 173; }
template <> constexpr int recordSize<CountingCondition>() { return 153; }
template <> constexpr int recordSize<AnswerRecord>() { return 785; }
template <> constexpr int recordSize<TextItem>() { return 206; }
template <> constexpr int recordSize<AnswerOrder>() { return 3115; }
template <> constexpr int recordSize<SerialCondition>() { return 42; }
template <> constexpr int recordSize<SerialChangeRecord>() { return 180; }
template <> constexpr int recordSize<SerialItemTable>() { return 2288; }

template <class R> R decodeRecord(const std::uint8_t* bytes) {
  R r{};
  RecordReader io(bytes);
  layout(io, r);
  return r;
}
template <class R> void encodeRecord(R r, std::uint8_t* bytes) {
  RecordWriter io(bytes);
  layout(io, r);
}
template <class R> std::vector<std::uint8_t> encodeRecords(const std::vector<R>& records) {
  std::vector<std::uint8_t> out(records.size() * static_cast<std::size_t>(recordSize<R>()), 0);
  for (std::size_t i = 0; i < records.size(); ++i) encodeRecord(records[i], out.data() + i * recordSize<R>());
  return out;
}

// A record that holds nothing but its number (an unused slot of its table).
template <class R> bool isBlankRecord(const R& r) {
  R blank{};
  blank.number = r.number;
  std::vector<std::uint8_t> a(static_cast<std::size_t>(recordSize<R>())), b(a.size());
  encodeRecord(r, a.data());
  encodeRecord(blank, b.data());
  return a == b;
}

}  // namespace talvesk::conclusion
