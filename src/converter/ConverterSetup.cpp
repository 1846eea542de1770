/*
 * Works out the converter's folders, template and login from the program folder, and provides the
 * report path and the template copy that the operations use.
 */
#include "converter/ConverterSetup.h"

#include <system_error>

#include "core/IniFile.h"
#include "core/Paths.h"

namespace talvesk::converter {
namespace fs = std::filesystem;

ConverterSetup converterSetup(const fs::path& programFolder) {
  ConverterSetup s;
  s.programFolder = programFolder;
  const auto data = paths::findNoCase(programFolder, "dtafb");
  std::error_code ec;
  if (data && fs::is_directory(*data, ec)) s.dataFolder = QString::fromStdString(data->string());
  // dataFolder stays empty unless the folder exists, whereas this path is always filled, falling
  // back to the plain "dtafb" spelling.
  s.dataFolderPath = s.dataFolder.isEmpty() ? QString::fromStdString((programFolder / "dtafb").string()) : s.dataFolder;
  s.templateDatabase = programFolder / "dta_clear" / "W12.fdb";
  if (!s.dataFolder.isEmpty()) {
    // A non-empty dataFolder implies that data holds a value. Without the folder or its ecg.ini
    // the login keeps its defaults.
    if (const auto ini = paths::findNoCase(*data, "ecg.ini")) {
      IniFile file(*ini);
      s.login.user = QString::fromStdString(file.readString("Common", "DBAdminUser", s.login.user.toStdString()));
      s.login.password =
          QString::fromStdString(file.readString("Common", "DBAdminPassword", s.login.password.toStdString()));
    }
  }
  return s;
}

fs::path reportPath(const ConverterSetup& setup, const char* name) {
  std::error_code ec;
  // The working folder is looked up at each call; if that fails the path is empty and the report
  // name stays relative.
  const fs::path folder = setup.reportFolder.empty() ? fs::current_path(ec) : setup.reportFolder;
  return folder / name;
}

ConverterSetup converterSetup() { return converterSetup(paths::programDir()); }

bool copyTemplateDatabase(const fs::path& source, const fs::path& destination, QString* error) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    *error = QStringLiteral("Нет файла %1").arg(QString::fromStdString(source.string()));
    return false;
  }
  if (!fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec)) {
    *error = QString::fromStdString(destination.string() + ": " + ec.message());
    return false;
  }
  const auto stamp = fs::last_write_time(source, ec);
  // Setting the time resets ec, so the one check below covers both reading and setting. A failure
  // here returns false although the copy already exists.
  if (!ec) fs::last_write_time(destination, stamp, ec);
  if (ec) {
    *error = QString::fromStdString(destination.string() + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace talvesk::converter
