/*
 * Turns the per-lead sums of a finished run into texts, verdicts and region grades, without
 * measuring anything itself. Sums become means first, and a lead without a valid series stays
 * absent instead of counting as zero. buildReport then takes two paths over these means: the three
 * largest give the overall indices, and fixed weighted sums of leads give the detail codes, whose
 * grades go into the caller's array. Both paths scale their limits by the AR threshold. A separate
 * pass over the leads fills the wave tables.
 */
#include "twa/AlternansReport.h"

#include <cstdio>
#include <optional>

namespace talvesk::twa {
namespace {

// An empty result keeps "no valid series" apart from a real mean of 0 and avoids the division by
// zero.
std::optional<long double> meanEar(const TLeadAlternans& l) {
  if (l.EARCount <= 0) return std::nullopt;
  return l.EARSum / l.EARCount;
}
std::optional<long double> meanAr(const TLeadAlternans& l) {
  if (l.ARCount <= 0) return std::nullopt;
  return l.ARSum / l.ARCount;
}

// A weighted sum of leads' mean EAR; -1 when one of them has none.
long double formula(const WaveAlternans& w, std::initializer_list<std::pair<int, long double>> terms) {
  long double v = 0;
  for (const auto& [lead, weight] : terms) {
    if (lead >= static_cast<int>(w.size())) return -1;
    const auto m = meanEar(w[static_cast<std::size_t>(lead)]);
    if (!m) return -1;
    v += weight * *m;
  }
  return v;
}

// Lead positions: I 0, II 1, III 2, aVR 3, aVL 4, aVF 5, V1 6 .. V6 11.
long double rightDetail(const WaveAlternans& w, bool twelve) {
  if (twelve) return formula(w, {{6, 1.0L}, {7, 1.0L}, {2, 0.125L}, {5, 0.25L}, {3, 0.125L}});
  return formula(w, {{2, 0.5L}, {1, 0.5L}, {5, 1.0L}, {3, 0.5L}});
}
long double leftDetail(const WaveAlternans& w, bool twelve) {
  if (twelve) return formula(w, {{10, 1.0L}, {11, 1.0L}, {0, 0.25L}, {4, 0.25L}});
  return formula(w, {{0, 1.0L}, {1, 0.5L}, {4, 1.0L}});
}

ReportCell gap() { return {"--", true}; }

}  // namespace

// Rounds for display only. Marks and verdicts use the unrounded value, so 5.96 prints as "6.0" yet
// stays below a threshold of 6.
std::string formatOne(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1Lf", v);
  return buf;
}

// Keeps the places in descending order. Means of 4, 9 and 6 lead to {4,0,0}, {9,4,0} and {9,6,4},
// sum 19. With fewer than three measured leads the free places add 0.
long double topThreeEar(const WaveAlternans& w) {
  std::array<long double, 3> places{0, 0, 0};
  for (const TLeadAlternans& l : w) {
    const auto m = meanEar(l);
    if (!m) continue;
    for (std::size_t p = 0; p < places.size(); ++p) {
      if (*m > places[p]) {
        // Lower places move down from the end first, otherwise the value being displaced would be
        // lost. The break below keeps one lead from filling several places.
        for (std::size_t q = places.size() - 1; q > p; --q) places[q] = places[q - 1];
        places[p] = *m;
        break;
      }
    }
  }
  return places[0] + places[1] + places[2];
}

// Limits belong to the lower class: with A = 6, 15 is still normal and 30 still in the middle
// class.
std::string verdict(long double value, double a) {
  if (value <= 2.5L * a) return "в пределах нормы";
  if (value <= 5.0L * a) return "патологичная";
  return "выраженно патологичная";
}

// For A = 6 the upper limits are about 15, 20, 25, 30, 35, 40 and 45, so 22 gives grade 2 and 50
// gives grade 7. The -1 of a missing lead ends at grade 0, like a normal value.
std::uint8_t alternansGrade(long double value, double arThreshold) {
  if (value <= 0) return 0;
  const long double a = arThreshold;
  const long double base = 2.5L * a;
  const std::array<long double, 7> upTo = {base,
                                           base + 2.0L * (5.0L / 12.0L) * a,
                                           base + 2.0L * (10.0L / 12.0L) * a,
                                           base + 2.0L * 1.25L * a,
                                           base + 2.0L * (20.0L / 12.0L) * a,
                                           base + 2.0L * (25.0L / 12.0L) * a,
                                           3.0L * base};
  for (std::size_t g = 0; g < upTo.size(); ++g)
    if (value <= upTo[g]) return static_cast<std::uint8_t>(g);
  return 7;
}

std::string headerLine(const ReportHeader& h) { return "№ " + std::to_string(h.studyNumber) + " " + h.fio + " " + h.dateTime; }

AlternansReport buildReport(const AlternansRun& run, const AlternansSettings& th, const ReportHeader& header,
                            AlternansGrades& grades) {
  AlternansReport r;
  const double a = th.AR_Threshold;
  r.header = headerLine(header);
  r.rhythm = topThreeEar(run.T);
  r.instability = topThreeEar(run.P);
  r.norm = formatOne(2.5L * a);
  r.integral = {{{"Интегральный показатель", "Значение", "Норма"},
                 {"Ритм", formatOne(r.rhythm), r.norm},
                 {"Электрическая нестабильность", formatOne(r.instability), r.norm}}};
  r.rhythmVerdict = verdict(r.rhythm, a);
  r.instabilityVerdict = verdict(r.instability, a);

  // The T array's length decides the formulas for all four codes.
  const bool twelve = run.T.size() == 12;
  const std::array<long double, 4> values = {rightDetail(run.T, twelve), leftDetail(run.T, twelve),
                                             rightDetail(run.P, twelve), leftDetail(run.P, twelve)};
  const std::array<const char*, 4> names = {"Деполяризация ПП", "Деполяризация ЛП", "Реполяризация ПЖ", "Реполяризация ЛЖ"};
  const std::array<std::vector<int>, 4> regions = {std::vector<int>{1}, std::vector<int>{4}, std::vector<int>{2},
                                                   std::vector<int>{5, 6, 7, 8, 9, 10}};
  for (std::size_t i = 0; i < 4; ++i) {
    DetailRow& d = r.details[i];
    d.code = std::to_string(i + 1);
    d.name = names[i];
    d.value = values[i];
    // A value of exactly 0 is shown as a gap too, not only -1.
    d.cell = d.value > 0 ? ReportCell{formatOne(d.value), false} : gap();
    const std::uint8_t g = alternansGrade(d.value, a);
    // Written even when the value is missing, so a grade left from an earlier report is replaced
    // by 0.
    for (const int region : regions[i]) grades[static_cast<std::size_t>(region)] = g;
  }

  const std::array<const WaveAlternans*, 3> waves = {&run.T, &run.P, &run.QRS};
  const std::array<const char*, 3> titles = {"Альтернация зубца Т", "Альтернация зубца P", "Альтернация QRS"};
  const std::array<const char*, 3> letter = {"T", "P", "QRS"};
  for (std::size_t w = 0; w < 3; ++w) {
    WaveTable& t = r.waves[w];
    t.title = titles[w];
    const std::string l = letter[w];
    // Each row starts with its title, and every lead below adds one cell to all four rows, which
    // keeps the columns aligned.
    t.rows = {{{"Параметр", false}},
              {{"Средняя альтернация " + l + " (AR) (Класс.)", false}},
              {{"Средняя альтернация " + l + " (EAR)", false}},
              {{"патологичность альтернанса, по совокупному показателю S", false}}};
    for (const TLeadAlternans& lead : *waves[w]) {
      t.rows[0].push_back({lead.LeadName, false});
      const auto ar = meanAr(lead);
      t.rows[1].push_back(ar ? ReportCell{formatOne(*ar), *ar >= a} : gap());
      const auto ear = meanEar(lead);
      t.rows[2].push_back(ear ? ReportCell{formatOne(*ear), *ear >= th.EAR_Threshold} : gap());
      // One series with a pathological S is enough for the mark. An empty, unmarked cell means the
      // lead was measured and none was found, while the gap means no series counted.
      if (lead.EARCount == 0) t.rows[3].push_back(gap());
      else if (lead.SPathologyCount > 0) t.rows[3].push_back({"да", true});
      else t.rows[3].push_back({"", false});
    }
  }
  return r;
}

}  // namespace talvesk::twa
