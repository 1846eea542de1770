#pragma once
// Where the converter finds its files and how it logs on to a database.

#include <QString>

#include <filesystem>

namespace talvesk::converter {

// The database administrator the converter logs on as. The workstation's
// databases are made for this login; the user and the password are settings
// of [Common] in the data folder's ecg.ini (DBAdminUser, DBAdminPassword).
struct AdminLogin {
  QString user = QStringLiteral("sysdba");
  QString password = QStringLiteral("plumwhist");
};

struct ConverterSetup {
  std::filesystem::path programFolder;
  // The program's data folder "dtafb" (found without regard to case); empty
  // when the program folder has none.
  QString dataFolder;
  // The folder the data folder stands for even when it does not exist: the
  // "-CORR" default names it whatever its state.
  QString dataFolderPath;
  std::filesystem::path templateDatabase;  // dta_clear/W12.fdb beside the program
  AdminLogin login;
  // Where the reports of a run (Compare.txt, PatientUnited.txt) are written;
  // empty: the program's current working folder.
  std::filesystem::path reportFolder;
};

// The setup of the program folder `programFolder` (the program's own by
// default, see core/Paths.h).
ConverterSetup converterSetup(const std::filesystem::path& programFolder);
ConverterSetup converterSetup();

// A report file of a run: `name` in the report folder.
std::filesystem::path reportPath(const ConverterSetup& setup, const char* name);

// Makes a new database from the template: copies the whole file to
// `destination` (created or overwritten) and gives it the template's
// modification time. False with the reason.
bool copyTemplateDatabase(const std::filesystem::path& source, const std::filesystem::path& destination,
                          QString* error);

}  // namespace talvesk::converter
