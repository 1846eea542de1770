#pragma once
// The statistics workbook: the figures of the statistics report (without the
// consultations) in bordered, merged text cells of one worksheet.

#include <QChar>
#include <QString>

#include <filesystem>

#include "journal/StatisticCounter.h"

namespace talvesk::journal {

struct StatisticLayoutOptions {
  bool areaTable = false;    // cbAreaStat
  bool doctorTable = false;  // cbDoctorStat
  bool wardCaption = false;  // VvPalata: "Палата" instead of "Участок"
  QChar decimalSeparator = QLatin1Char('.');
};

// The dates line: "Статистика за <year> год (c <start> по <end>)." (dd.MM.yyyy).
QString statisticPeriodLine(const StatisticQuery& query, const StatisticCounts& counts);
// The age line, empty when no bound applies.
QString statisticAgeLine(const StatisticQuery& query);

bool writeStatisticWorkbook(const std::filesystem::path& file, const QString& titleLine, const StatisticQuery& query,
                            const StatisticCounts& counts, const StatisticLayoutOptions& options, QString* error);

}  // namespace talvesk::journal
