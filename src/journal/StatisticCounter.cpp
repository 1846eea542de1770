#include "journal/StatisticCounter.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace talvesk::journal {

const std::array<const char*, kSectionCount + 1> kSectionNames = {
    "",          "Нарушения ритма",         "Нарушения проводимости", "Инфаркты, рубцы", "Нарушения реполяризации",
    "Гипертрофии", "Прочее", "Улучшения"};

QDate ClampMonthDay(int year, int month, int day) {
  month = std::clamp(month, 1, 12);
  const int days = QDate(year, month, 1).daysInMonth();
  return QDate(year, month, std::clamp(day, 1, days));
}

namespace {

// Counts per name (ids with one name add up); ids without a name go to `notSet`.
std::vector<NameCount> countNames(const std::vector<NamedIds>& list, const std::map<int, int>& byId, int& notSet,
                                  const std::map<int, QString>& named) {
  std::vector<NameCount> out;
  for (const NamedIds& n : list) {
    int count = 0;
    for (int id : n.ids)
      if (auto it = byId.find(id); it != byId.end()) count += it->second;
    if (count > 0) out.push_back({n.name, count});
  }
  for (const auto& [id, count] : byId)
    if (id <= 0 || !named.contains(id)) notSet += count;
  return out;
}

bool intersects(const std::vector<int>& codes, const std::set<int>& s) {
  return std::any_of(codes.begin(), codes.end(), [&](int c) { return s.contains(c); });
}

}  // namespace

StatisticCounts CountStatistics(const std::vector<StatisticRow>& rows, const YearNames& names,
                                const std::vector<FindingNode>& nodes, const StatisticQuery& q) {
  StatisticCounts out;
  out.start = ClampMonthDay(q.year, q.startMonth, q.startDay);
  out.end = ClampMonthDay(q.year, q.endMonth, q.endDay);
  out.periodValid = out.start <= out.end;
  const int first = dayNumber(out.start), last = dayNumber(out.end);

  // Code sets of the sections and groups, from their nodes.
  std::array<std::vector<int>, kSectionCount + 1> sectionCodes;
  std::array<std::vector<int>, kGroupCount + 1> groupCodes;
  for (const FindingNode& n : nodes) {
    if (n.isSection() && n.section >= 1 && n.section <= kSectionCount) sectionCodes[std::size_t(n.section)] = n.codes;
    if (n.isGroup() && n.group >= 1 && n.group <= kGroupCount) groupCodes[std::size_t(n.group)] = n.codes;
  }

  std::map<int, int> areaCounts, doctorCounts;
  for (const StatisticRow& r : rows) {
    if (r.ExamDate < first || r.ExamDate > last) continue;
    if (q.sex == SexFilter::Male && r.Gender != 1) continue;
    if (q.sex == SexFilter::Female && r.Gender != 0) continue;
    const int age = q.currentYear - r.BirthYear;
    if (q.minAge > 0 && age < q.minAge) continue;
    if (q.maxAge > 0 && age > q.maxAge) continue;
    (r.Gender == 1 ? out.males : out.females) += 1;
    areaCounts[r.AreaCode] += 1;
    doctorCounts[r.DoctorCode] += 1;
    std::set<int> s;
    for (std::uint8_t c : r.Codes) {
      out.codeCounts[c] += 1;
      if (c != 0) s.insert(c);
    }
    if (!s.empty()) {
      for (int k = 1; k <= kSectionCount; ++k)
        if (intersects(sectionCodes[std::size_t(k)], s)) out.sectionCounts[std::size_t(k)] += 1;
      for (int g = 1; g <= kGroupCount; ++g)
        if (intersects(groupCodes[std::size_t(g)], s)) out.groupCounts[std::size_t(g)] += 1;
    }
    out.total += 1;
  }
  out.areas = countNames(names.areas, areaCounts, out.areasNotSet, names.areaById);
  out.doctors = countNames(names.doctors, doctorCounts, out.doctorsNotSet, names.doctorById);

  int number = 1;
  for (const FindingNode& n : nodes) {
    int counter = 0;
    for (int c : n.codes)
      if (c >= 1 && c <= 255) counter += out.codeCounts[std::size_t(c)];
    if (counter <= 0) continue;
    const int section = (n.section >= 1 && n.section <= kSectionCount) ? out.sectionCounts[std::size_t(n.section)] : 0;
    FindingCount f{&n, counter, section, 0};
    if (n.isSection()) {
      f.count = section;
      number = 1;
    } else if (n.isGroup()) {
      f.count = (n.group <= kGroupCount) ? out.groupCounts[std::size_t(n.group)] : 0;
    } else {
      f.number = number++;
    }
    out.findings.push_back(f);
  }
  return out;
}

QString formatPercent(double value, QChar separator) {
  QString s = QString::number(value, 'f', 2);
  return s.replace(QLatin1Char('.'), separator);
}

double percentOf(int part, int whole) { return whole > 0 ? double(part) / double(whole) * 100.0 : 0.0; }

int rowsPerColumn(int entries) { return (entries + 2) / 3; }

}  // namespace talvesk::journal
