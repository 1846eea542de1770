/*
 * Lays the counted statistics out on one worksheet, from the title and totals down to the name
 * tables and the findings. A running row number R is the only layout state: each block starts at R
 * and moves it past what it wrote, so blocks that are left out leave no gap. The name tables
 * return their next row, and the period and age lines are also available to other callers. Nothing
 * is final until the sheet is saved at the end, whose result is returned.
 */
#include "journal/StatisticWorkbook.h"

#include <algorithm>

#include "journal/Workbook.h"

namespace talvesk::journal {

namespace {

// A name table in A..O: three groups of number, name (three merged columns)
// and count; returns the row after the empty row that follows it.
int nameTable(XlsxSheet& sheet, int R, const QString& caption, const QString& heading,
              const std::vector<NameCount>& entries, int notSet) {
  // The entry for rows without a name takes one more place, so it has to be counted before the
  // column height is worked out.
  const int n = static_cast<int>(entries.size()) + (notSet > 0 ? 1 : 0);
  const int perCol = rowsPerColumn(n);
  sheet.mergeAcross(R, 1, 15, caption, EdgesAll);
  ++R;
  // Each group is five columns wide, so the groups start at columns 1, 6 and 11 and end at 15, the
  // width of the caption.
  for (int g = 0; g < 3; ++g) {
    sheet.range(R, 5 * g + 1, 5 * g + 1, QStringLiteral("№"), EdgesAll);
    sheet.mergeAcross(R, 5 * g + 2, 5 * g + 4, heading, EdgesAll);
    sheet.range(R, 5 * g + 5, 5 * g + 5, QStringLiteral("Кол-во"), EdgesAll);
  }
  ++R;
  // Fills downwards first, then to the right: with perCol 4, entry j = 5 goes to row R + 1 of the
  // second group, columns 6 to 10. Inner rows get side borders only; the bottom edge is added
  // where a column is full or the entry is marked last.
  auto place = [&](int j, const QString& number, const QString& name, int count, bool last) {
    const int row = R + j % perCol, g = j / perCol;
    const unsigned edges = EdgeLeft | EdgeRight | ((last || (j + 1) % perCol == 0) ? unsigned{EdgeBottom} : 0u);
    sheet.range(row, 5 * g + 1, 5 * g + 1, number, edges);
    sheet.mergeAcross(row, 5 * g + 2, 5 * g + 4, name, edges);
    sheet.range(row, 5 * g + 5, 5 * g + 5, QString::number(count), edges);
  };
  int j = 0;
  for (const NameCount& e : entries) {
    place(j, QString::number(j + 1), QLatin1Char(' ') + e.name, e.count, false);
    ++j;
  }
  // Comes after the named entries and has no number, since it stands for no single name.
  if (notSet > 0) place(j, QString(), QString::fromUtf8(kNotSetName), notSet, true);
  return R + perCol + 1;
}

QString answerText(const FindingNode& n) {
  // The limit of 81 includes the leading space, so 80 characters of the text remain. The second
  // text is added after the cut and is not shortened.
  QString s = (QLatin1Char(' ') + QString::fromStdString(n.text)).left(81);
  if (!n.text2.empty()) s += QStringLiteral(" (") + QString::fromStdString(n.text2) + QLatin1Char(')');
  return s;
}

}  // namespace

// The year is taken from the query but the dates from the counts, so both must belong to the same
// evaluation.
QString statisticPeriodLine(const StatisticQuery& q, const StatisticCounts& c) {
  return QStringLiteral("Статистика за ") + QString::number(q.year) + QStringLiteral(" год (c ") +
         c.start.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ") +
         c.end.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(").");
}

QString statisticAgeLine(const StatisticQuery& q) {
  // A bound of 0 or less means no bound. With minAge 40 and maxAge 0 only the "от 40" part is
  // added.
  if (q.minAge <= 0 && q.maxAge <= 0) return {};
  QString s = QStringLiteral("Возрастная группа :");
  if (q.minAge > 0) s += QStringLiteral(" от ") + QString::number(q.minAge);
  if (q.maxAge > 0) s += QStringLiteral(" до ") + QString::number(q.maxAge);
  return s;
}

bool writeStatisticWorkbook(const std::filesystem::path& file, const QString& titleLine, const StatisticQuery& q,
                            const StatisticCounts& c, const StatisticLayoutOptions& o, QString* error) {
  XlsxSheet sheet(file);
  sheet.richText(1, 8, titleLine, 7, false);
  int R = 3;
  sheet.text(R, 1, statisticPeriodLine(q, c));
  R += 2;
  // The age line pushes everything after it down by two rows: the totals start in row 7 with it
  // and in row 5 without it.
  if (const QString age = statisticAgeLine(q); !age.isEmpty()) {
    sheet.text(R, 1, age);
    R += 2;
  }
  // The overall total is printed only when both sexes were asked for, and a sex with no patients
  // gets no line. With a sex filter its line is printed even for 0.
  if (q.sex == SexFilter::Any) {
    sheet.text(R, 1, QStringLiteral("Всего проведено обследований: ") + QString::number(c.total));
    R += 2;
    if (c.total >= 1) sheet.text(R++, 1, QStringLiteral("Из них по полу пациента: "));
    if (c.males > 0) sheet.text(R++, 1, QStringLiteral(" • Пациентов мужского пола: ") + QString::number(c.males));
    if (c.females > 0)
      sheet.text(R++, 1, QStringLiteral(" • Пациентов женского пола: ") + QString::number(c.females));
  } else if (q.sex == SexFilter::Male) {
    sheet.text(R++, 1, QStringLiteral(" Обследовано пациентов мужского пола: ") + QString::number(c.males));
  } else {
    sheet.text(R++, 1, QStringLiteral(" Обследовано пациентов женского пола: ") + QString::number(c.females));
  }
  R += 1;
  if (!c.areas.empty() && o.areaTable)
    R = nameTable(sheet, R, QStringLiteral("Из них по участкам:"),
                  o.wardCaption ? QStringLiteral("Палата") : QStringLiteral("Участок"), c.areas, c.areasNotSet);
  if (!c.doctors.empty() && o.doctorTable)
    R = nameTable(sheet, R, QStringLiteral("Из них направили врачи:"), QStringLiteral("Фамилия"), c.doctors,
                  c.doctorsNotSet);
  if (!c.findings.empty()) {
    sheet.mergeAcross(R, 1, 16, QStringLiteral("У больных зафиксированы следующие нарушения:"), EdgesAll);
    ++R;
    const QString heads[] = {QStringLiteral("№"), QStringLiteral("  Нарушение"),
                             QStringLiteral("Пациентов\r\nс нарушением"), QStringLiteral("% в группе"),
                             QStringLiteral("% от общего\r\nчисла пациентов")};
    // First and last column of each heading, matched to heads by index. The finding rows below use
    // the same spans, so a change here must be made there too.
    const int spans[][2] = {{1, 1}, {2, 10}, {11, 12}, {13, 14}, {15, 16}};
    // The headings are merged over rows R and R + 1, which is why R then moves on by two.
    for (int k = 0; k < 5; ++k) sheet.range(R, spans[k][0], spans[k][1], heads[k], EdgesAll, R + 1);
    R += 2;
    for (const FindingCount& f : c.findings) {
      // The node is used unchecked, so every finding needs one that lives at least as long as this
      // call.
      const FindingNode& n = *f.node;
      const QChar sep = o.decimalSeparator;
      if (n.isSection()) {
        sheet.range(R, 1, 1, QString(), EdgesAll);
        // The empty merged range must be written first: it puts its own text into column 2, and
        // would wipe out the bold section name if it came second.
        sheet.range(R, 2, 10, QString(), EdgesAll);
        sheet.richText(R, 2, QString::fromUtf8(kSectionNames[std::size_t(std::clamp(n.section, 0, kSectionCount))]),
                       0, true, EdgesAll);
        sheet.range(R, 13, 14, QStringLiteral("-"), EdgesAll);
      } else {
        sheet.range(R, 1, 1, n.isGroup() ? QStringLiteral("+") : QString::number(f.number), EdgesAll);
        sheet.range(R, 2, 10, n.isGroup() ? QString::fromStdString(n.text).trimmed() : answerText(n), EdgesAll);
        // The share in the group is taken against the section's count, the last column's share
        // against all examinations. Section rows show a dash here instead.
        sheet.range(R, 13, 14, formatPercent(percentOf(f.count, f.sectionCount), sep), EdgesAll);
      }
      sheet.range(R, 11, 12, QString::number(f.count), EdgesAll);
      sheet.range(R, 15, 16, formatPercent(percentOf(f.count, c.total), sep), EdgesAll);
      ++R;
    }
  }
  return sheet.save(error);
}

}  // namespace talvesk::journal
