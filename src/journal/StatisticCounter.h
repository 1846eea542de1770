#pragma once
// Counting the examination statistics of one year: which rows fall into the
// period, sex and age group, how they split by area and referring doctor, and
// which findings of the automatic conclusions occurred. The report and the
// workbook lay out the same counts.
//
// A section or group counts patients (a row with at least one of its codes
// counts once); a node of the finding list counts occurrences of its codes.

#include <QDate>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "journal/StatisticRows.h"

namespace talvesk::journal {

// A node of the finding list: a whole section (group 0 and answer 0), a group
// of a section (answer 0) or an answer, with the answer codes that count for it.
struct FindingNode {
  int section = 0;  // 1..7
  int group = 0;    // 0 none, 1..45
  int answer = 0;   // 0 none
  std::vector<int> codes;
  std::string text;   // the answer's text, or the group's name
  std::string text2;  // the answer's second text
  bool isSection() const { return group == 0 && answer == 0; }
  bool isGroup() const { return group != 0 && answer == 0; }
};

inline constexpr int kSectionCount = 7;
inline constexpr int kGroupCount = 45;
// Names of the sections 1..7 (entry 0 unused).
extern const std::array<const char*, kSectionCount + 1> kSectionNames;

enum class SexFilter { Any, Male, Female };

struct StatisticQuery {
  int year = 0;
  int startMonth = 1, startDay = 1, endMonth = 12, endDay = 31;
  SexFilter sex = SexFilter::Any;
  int minAge = 0, maxAge = 0;  // 0: no bound
  int currentYear = 0;         // ages are this year minus the birth year
};

// The month brought into 1..12 and the day into 1..the days of that month (0 becomes 1).
QDate ClampMonthDay(int year, int month, int day);

// An entry of the area or doctor table.
struct NameCount {
  QString name;
  int count = 0;
};

// A counted node of the finding list, as a table row shows it.
struct FindingCount {
  const FindingNode* node = nullptr;
  int count = 0;          // the section or group counter for those nodes, else the node's own
  int sectionCount = 0;   // the counter of the node's section
  int number = 0;         // running number of an answer within its section (0 otherwise)
};

struct StatisticCounts {
  QDate start, end;
  bool periodValid = true;  // false when the start lies after the end (nothing is selected)
  int total = 0, males = 0, females = 0;
  std::vector<NameCount> areas, doctors;  // names with a count above 0, in name order
  int areasNotSet = 0, doctorsNotSet = 0;
  std::array<int, 256> codeCounts{};
  std::array<int, kSectionCount + 1> sectionCounts{};
  std::array<int, kGroupCount + 1> groupCounts{};
  std::vector<FindingCount> findings;  // nodes with a counter above 0, in list order
};

StatisticCounts CountStatistics(const std::vector<StatisticRow>& rows, const YearNames& names,
                                const std::vector<FindingNode>& nodes, const StatisticQuery& query);

// Two decimals in fixed notation with `separator` as the decimal separator.
QString formatPercent(double value, QChar separator);
// part / whole * 100, 0 when whole is 0.
double percentOf(int part, int whole);

// Entries of a name table: rowsPerCol = n / 3 rounded up, n counting the
// " <не задан>" entry when it appears.
int rowsPerColumn(int entries);
inline constexpr const char* kNotSetName = " <не задан>";

}  // namespace talvesk::journal
