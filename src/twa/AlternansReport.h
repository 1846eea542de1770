#pragma once
// The alternans report of one processing run as plain values: the header
// line, the two integral indices with their verdicts, the four detail codes
// with the heart regions' alternans grades they set, and per wave a table of
// the leads' mean AR, mean EAR and S verdict. The window lays it out.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "twa/AlternansSeries.h"

namespace talvesk::twa {

// A cell's text; `marked` is the bold red centred style of findings and gaps.
struct ReportCell {
  std::string text;
  bool marked = false;
  bool operator==(const ReportCell&) const = default;
};

struct DetailRow {
  std::string code, name;
  long double value = -1;  // -1 when a lead of the formula has no mean EAR
  ReportCell cell;
};

struct WaveTable {
  std::string title;
  // 4 rows of (leads + 1) cells; column 0 the row titles.
  std::vector<std::vector<ReportCell>> rows;
};

// The alternans grade 0 .. 7 per heart region 1 .. 10 (index 0 unused); the
// report writes regions 1, 2 and 4 .. 10, never 3.
using AlternansGrades = std::array<std::uint8_t, 11>;

struct AlternansReport {
  std::string header;
  long double rhythm = 0, instability = 0;  // R from the T wave, N from the P wave
  std::string norm;                         // 2.5 x A formatted
  std::array<std::array<std::string, 3>, 3> integral{};  // the integral table's cells
  std::string rhythmVerdict, instabilityVerdict;
  std::array<DetailRow, 4> details;
  std::array<WaveTable, 3> waves;
};

// "0.0"
std::string formatOne(long double v);
// The sum of the three largest mean EAR values of a wave's leads.
long double topThreeEar(const WaveAlternans& w);
// "в пределах нормы", "патологичная" or "выраженно патологичная" against A.
std::string verdict(long double value, double arThreshold);
// The grade 0 .. 7 of a detail value against A.
std::uint8_t alternansGrade(long double value, double arThreshold);

struct ReportHeader {
  int studyNumber = 0;
  std::string fio;
  std::string dateTime;  // the study's date and time, already formatted
};
std::string headerLine(const ReportHeader& h);

// Builds the report and writes the grades of regions 1, 2 and 4 .. 10 into `grades`.
AlternansReport buildReport(const AlternansRun& run, const AlternansSettings& thresholds, const ReportHeader& header,
                            AlternansGrades& grades);

// The two legend lines under the tables.
inline constexpr const char* kLegendNoComplexes = "\"--\" - нет комплексов пригодных для анализа";
inline constexpr const char* kLegendNoise = "\"*\" - шум выше альтернации";

}  // namespace talvesk::twa
