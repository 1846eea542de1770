/*
 * Works out whether the database needs one more file and adds it if so. CheckDatabaseGrowth reads
 * the page count, page size and file count, growthStatement turns them into a statement or
 * nothing, and pagesPerFile supplies the limit P behind both the test and the start page.
 */
#include "archive/DatabaseGrowth.h"

#include <cmath>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

int pagesPerFile(int pageSize) {
  return static_cast<int>(std::nearbyint(2097152.0 / (static_cast<double>(pageSize) / 1024.0)));
}

std::optional<QString> growthStatement(int pageSize, long long pageCount, int fileCount, const QString& primaryFile) {
  if (pageSize <= 0) return std::nullopt;
  const long long P = pagesPerFile(pageSize);
  // P - 1 is a divisor below, so P must be at least 2.
  if (P < 2) return std::nullopt;
  const long long R = P - pageCount % P;
  // With 16384-byte pages P is 131072. At 120000 pages and file count 0, R is 11072 and 110720 <
  // 131072, so W12.fdb gets W12.fd1 starting at page 131071.
  if (pageCount / (P - 1) != fileCount || R * 10 >= P) return std::nullopt;
  QString name = primaryFile.left(primaryFile.size() - 3) + QStringLiteral("fd") + QString::number(fileCount + 1);
  name.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QStringLiteral("ALTER DATABASE ADD FILE '%1' STARTING AT PAGE %2").arg(name).arg((P - 1) * (fileCount + 1));
}

bool CheckDatabaseGrowth(db::Connection& c, const QString& primaryFile, QString* error) {
  db::Query mon(c, "SELECT a.MON$PAGES AS page_count, a.MON$PAGE_SIZE AS page_size FROM MON$DATABASE a");
  if (!mon.exec() || !mon.next()) {
    if (error) *error = mon.error();
    return false;
  }
  const long long pages = mon.value(QStringLiteral("page_count")).toLongLong();
  const int pageSize = mon.value(QStringLiteral("page_size")).toInt();
  db::Query files(c, "SELECT COUNT(*) AS fc FROM RDB$FILES");
  if (!files.exec() || !files.next()) {
    if (error) *error = files.error();
    return true;
  }
  const auto statement = growthStatement(pageSize, pages, files.value(0).toInt(), primaryFile);
  if (statement) c.execute(db::SqlText::trusted(*statement), error);
  return true;
}

}  // namespace talvesk::archive
