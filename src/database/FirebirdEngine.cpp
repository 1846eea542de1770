/*
 * Prepares a private Firebird root folder and points the process at it through the FIREBIRD
 * variable. ensureEmbeddedEngine falls back to the default root and hands over to
 * useEmbeddedEngine, which has prepareFirebirdRoot fill the folder before it sets the variable.
 * The chosen root is kept in g_root under g_mutex, and once set it stays fixed for the life of the
 * process.
 */
#include "database/FirebirdEngine.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/ErrorLogSupport.h"
#include "core/Paths.h"

#ifndef TALVESK_FIREBIRD_ENGINE_DIR
#define TALVESK_FIREBIRD_ENGINE_DIR "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace talvesk::db {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFirebirdConf =
    "# Written by the program at start-up; changes here are overwritten.\n"
    "# SuperClassic lets several programs open one database file at once.\n"
    "ServerMode = SuperClassic\n"
    "# The database needs no external function libraries.\n"
    "UdfAccess = None\n";

// Files of the root, relative to the engine folder and to the root alike.
const char* const kEngineFiles[] = {
    "plugins/libEngine12.so",
    "intl/libfbintl.so",
    "intl/fbintl.conf",
    "firebird.msg",
};

// Guards g_root and, in useEmbeddedEngine, the whole preparation, so threads of this process do
// not prepare a root at the same time.
std::mutex g_mutex;
fs::path g_root;  // the root FIREBIRD points at, once chosen

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A file that cannot be opened reads as an empty string, so a missing firebird.conf simply differs
// from the wanted text and gets written.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes `bytes` to `target` through a temporary file and a rename.
bool writeAtomically(const fs::path& target, const std::string& bytes, QString* error) {
  if (logs::replaceFile(target, bytes)) return true;
  if (error) *error = QStringLiteral("Не удалось записать %1").arg(qs(target));
  return false;
}

// True when `target` is a regular file (not a link) of the same size and
// contents as `source`.
bool sameFile(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // symlink_status does not follow links, so a link at the target counts as different and is
  // replaced by a real file.
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return false;
  // Two failed size queries return the same value, so `ec` is needed to tell them from equal
  // sizes. Contents are read only when the sizes match.
  if (fs::file_size(source, ec) != fs::file_size(target, ec) || ec) return false;
  return readAll(source) == readAll(target);
}

bool copyFile(const fs::path& source, const fs::path& target, QString* error) {
  std::error_code ec;
  if (!fs::exists(source, ec)) {
    if (error)
      *error = QStringLiteral("Не найден файл ядра Firebird %1 (установите firebird3.0-server-core)").arg(qs(source));
    return false;
  }
  if (sameFile(source, target)) return true;
  // Reads through links: the root gets real files.
  const std::string bytes = readAll(source);
  if (!writeAtomically(target, bytes, error)) return false;
  // The rewritten file does not inherit the source's mode, so it is copied over; `ec` is not
  // checked, and a failure here does not fail the copy.
  fs::permissions(target, fs::status(source, ec).permissions(), ec);
  return true;
}

}  // namespace

fs::path installedEngineDir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("TALVESK_FIREBIRD_ENGINE"); dir && *dir) return dir;
  return TALVESK_FIREBIRD_ENGINE_DIR;
}

fs::path defaultFirebirdRoot() { return paths::programDir() / "firebird"; }

bool prepareFirebirdRoot(const fs::path& root, QString* error) {
  std::error_code ec;
  for (const char* sub : {"plugins", "intl"}) {
    // A folder that already exists is not an error here, so preparing the same root again works.
    fs::create_directories(root / sub, ec);
    if (ec) {
      if (error) *error = QStringLiteral("Не удалось создать папку %1: %2").arg(qs(root / sub), QString::fromStdString(ec.message()));
      return false;
    }
  }
  const fs::path engine = installedEngineDir();
  for (const char* file : kEngineFiles)
    if (!copyFile(engine / file, root / file, error)) return false;
  const fs::path conf = root / "firebird.conf";
  if (readAll(conf) != kFirebirdConf && !writeAtomically(conf, kFirebirdConf, error)) return false;
  return true;
}

bool useEmbeddedEngine(const fs::path& root, QString* error) {
  std::lock_guard lock(g_mutex);
  // Made absolute so that a later change of the working directory affects neither the comparison
  // below nor the value of FIREBIRD.
  const fs::path absolute = fs::absolute(root);
  if (!g_root.empty()) {
    if (g_root == absolute) return true;
    if (error)
      *error = QStringLiteral("Ядро Firebird уже работает из %1; %2 можно выбрать только до первого подключения")
                   .arg(qs(g_root), qs(absolute));
    return false;
  }
  if (!prepareFirebirdRoot(absolute, error)) return false;
  ::setenv("FIREBIRD", absolute.c_str(), 1);
  // Recorded only after preparation succeeded, so a failed attempt can be repeated, even with
  // another root.
  g_root = absolute;
  return true;
}

bool ensureEmbeddedEngine(QString* error) {
  {
    // The lock is released before useEmbeddedEngine is called, because that function takes the
    // same non-recursive mutex and would deadlock.
    std::lock_guard lock(g_mutex);
    if (!g_root.empty()) return true;
  }
  return useEmbeddedEngine(defaultFirebirdRoot(), error);
}

}  // namespace talvesk::db
