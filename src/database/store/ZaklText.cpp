/*
 * Builds the conclusion line lists from text files that mix text with short numeric marker lines.
 * The parser turns each text line into a section, a style and UTF-8 text, and WriteZaklText picks
 * the list for it from the mode. The lists live on between calls, so each call first empties those
 * its mode refills, then notes which are empty, and only then adds lines. BaseListsFlag carries
 * over whether the last comparing call had a base study selected.
 */
#include "database/store/ZaklText.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"

namespace talvesk::store {

const std::array<std::string_view, 9> AxisClassNames = {
    "не опр.",     "резко вправо", "откл.вправо", "вертикальная", "нормальная",
    "горизонтальная", "откл.влево", "резко влево", "SI-SII-SIII",
};

namespace {

constexpr int kSectionConclusion = 7, kSectionComparison = 8, kSectionTactic = 9;
constexpr int kMarkerTacticStrong = 10;
// Lines of one or two bytes are never text: they act as markers or are dropped.
constexpr std::size_t kMarkerMaxLength = 2;

std::string wholeNumber(float v) {
  // NaN and infinity print as 0. In the default rounding mode lrint takes halves to the even
  // number: 72.5 gives 72, 73.5 gives 74.
  const double d = std::isfinite(v) ? static_cast<double>(v) : 0.0;
  return std::to_string(std::lrint(d));
}

std::optional<int> markerValue(std::string_view line) {
  if (line.empty() || line.size() > kMarkerMaxLength) return std::nullopt;
  // from_chars does not accept a leading plus. A lone "+" leaves nothing to parse and gives no
  // value.
  if (line.front() == '+') line.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
  if (ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return v;
}

// Calls `add(section, style, utf8 text)` for each text line of a conclusion
// file; markers move the section and the style.
template <class Add>
void readConclusionFile(const std::filesystem::path& dir, std::string_view name, Add add) {
  const auto file = paths::findNoCase(dir, name);
  if (!file) return;
  // Text before the first marker belongs to the conclusion in style 0. Section and style change
  // independently: after markers 3 and 8, lines are comparison text in style 3.
  int section = kSectionConclusion, style = 0;
  for (const std::string& line : logs::readLines(*file)) {
    if (line.size() <= kMarkerMaxLength) {
      const std::optional<int> m = markerValue(line);
      if (!m) continue;
      if (*m >= 0 && *m <= 3) {
        style = *m;
      } else if (*m == kSectionConclusion || *m == kSectionComparison || *m == kSectionTactic) {
        section = *m;
      } else if (*m == kMarkerTacticStrong) {
        section = kSectionTactic;
        style = 3;
      }
      // Other numbers, such as 5, are dropped and leave section and style as they were.
      continue;
    }
    add(section, style, cp::cp1251ToUtf8(line));
  }
}

}  // namespace

std::string heartRateLine(const HeartRateValues& v) {
  std::string rate;
  // Kind 0 or less prints Rate31 alone. Otherwise 58, 72 and 90 in Rate32, Rate31 and Rate33 give
  // "58-72-90", and three equal rates give one number. The comparison is made before rounding, so
  // 60.2 and 60.4 print as "60-60".
  if (v.RateKind <= 0) {
    rate = wholeNumber(v.Rate31);
  } else {
    rate = wholeNumber(v.Rate32);
    if (v.Rate32 != v.Rate31) rate += "-" + wholeNumber(v.Rate31);
    if (v.Rate31 != v.Rate33) rate += "-" + wholeNumber(v.Rate33);
  }
  std::string line = "ЧСС= " + rate + " уд/мин Эл.ось ";
  // Class 4 at 45 degrees gives "45°-нормальная"; class 0 prints the angle without a name, class 8
  // the name without an angle.
  if (v.AxisClass < 8) line += wholeNumber(v.AxisAngle) + "°-";
  if (v.AxisClass > 0 && v.AxisClass < static_cast<int>(AxisClassNames.size()))
    line += AxisClassNames[static_cast<std::size_t>(v.AxisClass)];
  return line;
}

void WriteZaklText(ZaklLineLists& lists, const std::filesystem::path& dataDir, const ZaklTextInputs& in) {
  const bool comparing = in.ProjectType == 0 || in.SerialAnalis > 1;
  const bool base = in.BaseStudySelected;
  bool zaklEmptied = false;
  auto empty = [&](std::initializer_list<ZaklLineList*> which) {
    for (ZaklLineList* l : which) {
      l->clear();
      // Set even if the list was already empty: it marks a conclusion begun anew, so a list that
      // is kept gets no second heart-rate line.
      if (l == &lists.ZaklLines) zaklEmptied = true;
    }
  };

  // 1. Empty the lists this mode fills again.
  if ((in.ProjectType == 1 || in.ProjectType == 2 || in.KatalogModeActive) && in.SerialAnalis < 2)
    empty({&lists.ZaklLines, &lists.TaktikaLines});
  if (comparing) {
    if (!base)
      empty({&lists.ZaklLines, &lists.TaktikaLines, &lists.DinamikaLines});
    else
      empty({&lists.DinamikaBaseLines});
    if (!base || lists.BaseListsFlag)
      empty({&lists.ZaklLines, &lists.TaktikaLines, &lists.DinamikaLines, &lists.TaktikaDinLines,
             &lists.DomLines});
    // Written after the test above, which needs the previous call's value. In this block the first
    // call with a base study clears only the base comparison, keeping the earlier conclusion
    // beside it; the next such call clears the other lists too.
    lists.BaseListsFlag = base;
  }
  if (in.SerialAnalis == 2 && !base) empty({&lists.ZaklLines, &lists.TaktikaLines});
  if (in.ProjectType == 1 && in.SerialAnalis < 2) empty({&lists.DinamikaLines});
  // Both states are taken before anything is added. Tested later, the heart-rate line or the first
  // tactic line would make its list non-empty and shut out the rest of the file.
  const bool zaklWasEmpty = lists.ZaklLines.empty();
  const bool taktikaWasEmpty = lists.TaktikaLines.empty();

  // 2. The heart-rate line opens a fresh conclusion.
  if (zaklEmptied && in.ZaklWithECGData) lists.ZaklLines.push_back({heartRateLine(in.heartRate), 1});

  // 3. The conclusion file.
  readConclusionFile(dataDir, "t_zakl.txt", [&](int section, int style, std::string text) {
    // Only file text is held back; the heart-rate line is already in.
    if (!in.ShowCompZakl) return;
    ZaklLineList* target = nullptr;
    if (section == kSectionComparison) {
      // Whichever list is chosen here was emptied in step 1, so comparison lines need no emptiness
      // test. In the remaining modes they are dropped.
      if (comparing)
        target = base ? &lists.DinamikaBaseLines : &lists.DinamikaLines;
      else if (in.ProjectType == 1 && in.SerialAnalis < 2)
        target = &lists.DinamikaLines;
    } else if (section == kSectionTactic) {
      if (taktikaWasEmpty) target = &lists.TaktikaLines;
    } else if (zaklWasEmpty) {
      target = &lists.ZaklLines;
    }
    if (target) target->push_back({std::move(text), style});
  });

  // 4. The comparison file of the comparing modes.
  if ((in.ProjectType == 0 && !in.KatalogModeActive && in.ComparisonPass > 0) || in.SerialAnalis > 1)
    readConclusionFile(dataDir, "t_dom.txt", [&](int, int style, std::string text) {
      // Sections are ignored in this file, and lines are appended to whatever step 1 left in the
      // list.
      if (in.ShowCompZakl) lists.DomLines.push_back({std::move(text), style});
    });
}

}  // namespace talvesk::store
