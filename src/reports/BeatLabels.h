#pragma once
// Heart-rate labels over the beats: the texts and their placement, one rule
// for the thermal lead sheets and the office ECG pages.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvesk::reports {

// A beat the heart-rate labels stand over: its position X6 in samples and its
// RR in samples at 250 per second (below 1 the label is "-").
struct SheetBeat {
  int position = 0;
  double rr = 0;
};

// A beat of the long lead's QRS list: its position and the rhythm mark's
// position in the long lead, RR in samples at the long lead's rate, and the
// code bytes of its rhythm label (kind 0: no rhythm label).
struct LongLeadBeat {
  int position = 0, rhythmPosition = 0, rr = 0;
  int kind = 0, number = 0, code = 0, origin = 0;
};

// What a beat's label says in a label mode (0 none, 1 RR in ms, 2 heart rate,
// 3 both) for an RR in samples at `samplesPerSecond`: `text` is the whole
// label ("-" without an RR, rate + "/" + ms in mode 3, empty in mode 0);
// `rate` and `ms` the two parts, empty without an RR.
struct BeatLabelText {
  std::string rate, ms, text;
};

inline BeatLabelText beatLabelText(int mode, double rr, int samplesPerSecond = 250) {
  BeatLabelText t;
  if (mode == 0) return t;
  if (rr < 1) {
    t.text = "-";
    return t;
  }
  auto rnd = [](double v) { return static_cast<long long>(std::llrint(v)); };
  t.rate = std::to_string(rnd(samplesPerSecond * 60.0 / rr));
  t.ms = std::to_string(rnd(rr * 1000.0 / samplesPerSecond));
  t.text = mode == 2 ? t.rate : mode == 1 ? t.ms : t.rate + "/" + t.ms;
  return t;
}

// A line of a label and its top-left corner.
struct BeatLabelLine {
  std::string text;
  int x = 0, y = 0;
};

// The lines of a label right-aligned to end at `right`, the first with its top
// at `top`: in mode 3 the heart rate, and the RR in ms one line height plus 2
// dots below it (`twoLines` off keeps the joined text on one line).
inline std::vector<BeatLabelLine> beatLabelLines(const BeatLabelText& t, int mode, int right, int top,
                                                 const std::function<int(const std::string&)>& width,
                                                 int lineHeight, bool twoLines = true) {
  if (t.text.empty()) return {};
  if (mode == 3 && twoLines && !t.rate.empty())
    return {{t.rate, right - width(t.rate), top}, {t.ms, right - width(t.ms), top + lineHeight + 2}};
  return {{t.text, right - width(t.text), top}};
}

// Which table of beats labels a column of these leads: 0 for every column of
// a twelve-channel record; otherwise 0 for a column of the left electrode
// group, 1 for one of the right group, -1 (no labels) for a column mixing
// both, as its beats would not be one table's. The groups: with `grRight`
// I..AVF and V1..V6, else I, II, III, V1..V3 and AVR, AVL, AVF, V4..V6.
inline int beatTableOfColumn(bool twelveChannels, bool grRight, const std::vector<int>& leads) {
  if (twelveChannels) return 0;
  const std::uint16_t group1 = grRight ? 126 : 910, group2 = grRight ? 8064 : 7280;
  int in1 = 0, in2 = 0;
  for (int lead : leads) {
    if (lead < 0 || lead > 15) continue;
    if (group1 & (1u << lead)) ++in1;
    if (group2 & (1u << lead)) ++in2;
  }
  if (in1 > 0 && in2 > 0) return -1;
  return in1 == 0 ? 1 : 0;
}

}  // namespace talvesk::reports
