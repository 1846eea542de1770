#pragma once
// The statistics report as a rich-text document: the period, the age group,
// the totals by sex, the consultations, the tables of areas and referring
// doctors and the table of findings with their shares. Printing lays it out on
// portrait pages; the captions of each table repeat on every page.

#include <QString>
#include <QTextDocument>

#include <optional>
#include <vector>

#include "journal/StatisticCounter.h"
#include "journal/StatisticWorkbook.h"

class QPagedPaintDevice;

namespace talvesk::db {
class Connection;
}

namespace talvesk::journal {

// Consulted studies of the period: the total, and per consultant the count
// and the consultant's name (at most 50 characters), by ascending id.
struct ConsultantCount {
  QString name;
  int count = 0;
};
struct ConsultationCounts {
  int total = 0;
  std::vector<ConsultantCount> consultants;
};
// Studies consulted or decided (consulting > 0 or isdecision > 0) with
// start 00:00 <= inputdatetime < the day after `end`; every study of a
// consultant is counted, also those without one.
std::optional<ConsultationCounts> LoadConsultations(db::Connection& connection, const QDate& start, const QDate& end,
                                                    QString* error);

struct StatisticReportInput {
  QString titleLine;    // the report header's title line, printed in double quotes
  QString logo;         // the header's logo image under it, when one is configured
  StatisticQuery query;
  StatisticCounts counts;
  StatisticLayoutOptions options;
  std::optional<ConsultationCounts> consultations;  // only when asked for
};

void buildStatisticReport(QTextDocument& document, const StatisticReportInput& input);

// Lays the document out on `device`'s pages (in the device's resolution, so
// the count is the one printed); the page count.
int layOutPages(QTextDocument& document, QPagedPaintDevice& device);
// Lays the document out on `device`'s pages and paints them; the page count.
int printDocument(QTextDocument& document, QPagedPaintDevice& device);

inline constexpr const char* kPrintQuestion = "Напечатать статистический отчет? (";
inline constexpr const char* kPrintJobTitle = "Талвеск-12. Статистика";

}  // namespace talvesk::journal
