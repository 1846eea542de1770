#pragma once
// Growth of a database kept in files of at most 2 GiB of pages: when the
// last file is nearly full a further secondary file W12.fd<n> is added. Only
// file systems of old Windows versions needed it; this program never runs the
// check (needsGrowthCheck() is false), and no outside copier is required.

#include <QString>

#include <optional>

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

inline constexpr bool needsGrowthCheck() { return false; }

// Pages in 2 GiB for a page size: round(2097152 / (pageSize / 1024)), half to even.
int pagesPerFile(int pageSize);

// The statement that adds the next secondary file, or nothing when the rule
// does not ask for one: page count div (P - 1) equals the file count and the
// remaining pages R = P - (page count mod P) satisfy R x 10 < P. The file
// name is the primary's folder and name less its last three characters, "fd"
// and the ordinal; quotes in it are doubled.
std::optional<QString> growthStatement(int pageSize, long long pageCount, int fileCount, const QString& primaryFile);

// Runs the check on a connection; false only when the monitoring query fails.
bool CheckDatabaseGrowth(db::Connection& c, const QString& primaryFile, QString* error);

}  // namespace talvesk::archive
