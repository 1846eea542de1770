#include "shell/ExitBackup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "core/CodePage.h"
#include "core/DbHelpers.h"

namespace talvesk::app {

long long wholeDaysBetween(LocalTime a, LocalTime b) {
  const auto span = a > b ? a - b : b - a;
  return std::chrono::duration_cast<std::chrono::days>(span).count();
}

bool backupDue(const BackupState& s, long long studyGenerator, LocalTime now, int ViewArchive) {
  // A missing or unreadable date counts as the zero date, long ago.
  const LocalTime last = s.LastBackUp.value_or(LocalTime(std::chrono::sys_days(std::chrono::year{1899} /
                                                                               std::chrono::December / 30)
                                                             .time_since_epoch()));
  return wholeDaysBetween(now, last) > s.KolDay && studyGenerator - s.lastECG > s.KolECG && ViewArchive != 1;
}

std::filesystem::path copyRootOf(const std::filesystem::path& dataDir) {
  std::filesystem::path d = dataDir;
  if (!d.has_filename()) d = d.parent_path();  // "…/DTAFB/"
  return d.parent_path() / "copy";
}

std::string copyFolderName(LocalTime t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02u%02u%02d%02d", static_cast<int>(ymd.year()) % 100,
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
  return buf;
}

std::optional<LocalTime> copyFolderTime(const std::string& name) {
  using namespace std::chrono;
  if (name.size() != 10 || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(
                                                                             static_cast<unsigned char>(c)); }))
    return std::nullopt;
  auto num = [&](int pos) { return std::stoi(name.substr(static_cast<std::size_t>(pos), 2)); };
  const year_month_day ymd{year{2000 + num(0)}, month{static_cast<unsigned>(num(2))}, day{static_cast<unsigned>(num(4))}};
  const int h = num(6), m = num(8);
  if (!ymd.ok() || h > 23 || m > 59) return std::nullopt;
  return LocalTime(sys_days(ymd).time_since_epoch()) + hours(h) + minutes(m);
}

std::vector<std::filesystem::path> completeCopies(const std::filesystem::path& copyRoot,
                                                  const std::filesystem::path& exclude) {
  struct Entry {
    std::filesystem::path path;
    LocalTime time;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(copyRoot, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (!exclude.empty() && it->path() == exclude) continue;
    std::error_code fileEc;
    if (!std::filesystem::is_regular_file(it->path() / "W12.fdb", fileEc)) continue;
    // A folder whose name is no time is not one of ours: never counted or removed.
    if (auto t = copyFolderTime(it->path().filename().string())) entries.push_back({it->path(), *t});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  std::vector<std::filesystem::path> out;
  for (auto& e : entries) out.push_back(std::move(e.path));
  return out;
}

std::optional<std::filesystem::path> rotateCopies(const std::filesystem::path& copyRoot, int keep,
                                                  const std::filesystem::path& exclude) {
  const auto copies = completeCopies(copyRoot, exclude);
  if (static_cast<int>(copies.size()) <= keep) return std::nullopt;
  if (!deleteFolderTree(copies.front(), true, true, true)) return std::nullopt;
  return copies.front();
}

BackupResult copyDataFiles(const std::filesystem::path& dataDir, LocalTime now, platform::IDatabaseBackup& engine) {
  BackupResult r;
  r.folder = copyRootOf(dataDir) / copyFolderName(now);
  std::error_code ec;
  std::filesystem::create_directories(r.folder, ec);
  if (ec) {
    r.error = "cannot create " + r.folder.string() + ": " + ec.message();
    return r;
  }
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::directory_iterator(dataDir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::string ext = cp::upperUtf8(it->path().extension().string());
    if (ext.rfind(".FD", 0) == 0) files.push_back(it->path());
  }
  if (ec) {
    r.error = "cannot read " + dataDir.string() + ": " + ec.message();
    return r;
  }
  for (const auto& f : files) {
    const std::filesystem::path target = r.folder / f.filename();
    std::string why;
    bool ok;
    if (cp::upperUtf8(f.extension().string()) == ".FDB") {
      ok = engine.copyDatabase(f, target, why);
    } else {
      std::error_code copyEc;
      ok = std::filesystem::copy_file(f, target, std::filesystem::copy_options::overwrite_existing, copyEc);
      if (!ok) why = copyEc.message();
    }
    if (!ok) r.error += (r.error.empty() ? "" : "\n") + f.filename().string() + ": " + why;
  }
  r.ok = r.error.empty();
  return r;
}

}  // namespace talvesk::app
