#pragma once
// Taking a long-recording folder from elsewhere (another workstation, a
// removable disk) into the program's dlit folder, and the comment a
// long-recording list shows, kept in the folder's Pacient.dta.
//
// Adding: the patient of the folder's Pacient.dta is found (same gender,
// surname, name parts and birth date) or inserted; the folder is then copied
// under dlit and only after the copy succeeded is the study row written, so a
// failed copy leaves no row that points to a missing folder. The same folder
// added twice for the same patient is refused as already present; another
// folder that happens to carry the same last name gets a free name of its own
// ("<name>_2", ...). The folder name is made safe for a path first.

#include <QDate>
#include <QString>

#include <array>
#include <filesystem>
#include <optional>

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

// The patient card read from a folder's Pacient.dta (ReadFolderPatient).
struct FolderPatient {
  QString fam, name, pname, address;  // 30, 30, 30 and 100 characters at most
  QDate birthDate;                    // invalid when missing
  bool male = true;
  int constitution = 0;
  std::array<int, 5> diagnoses{};     // kd1..kd5
};

// Reads `file` (Windows-1251 ini). Nothing when there is no such file.
std::optional<FolderPatient> ReadFolderPatient(const std::filesystem::path& file);

// The patient id of the card: the first matching row, or a new row through
// INSPACIENT. None with the reason on a database error.
std::optional<int> FindOrInsertPatient(db::Connection& work, const FolderPatient& card, QString* error);

struct AddLongStudyResult {
  enum Kind { NoPatientFile, AlreadyPresent, Added, Failed } kind = Failed;
  int patientId = 0;
  int studyId = 0;
  std::filesystem::path target;  // the folder under dlit
  QString error;
};

// "Добавить исследование" for the chosen folder `source`; `dlitRoot` is the
// program's dlit folder (created when missing).
AddLongStudyResult AddLongStudy(db::Connection& work, const std::filesystem::path& source,
                                const std::filesystem::path& dlitRoot);

// The comment of a long recording ([Common] Comment of its Pacient.dta).
QString ReadRecordingComment(const std::filesystem::path& folder);
// False with the reason when the file cannot be written.
bool WriteRecordingComment(const std::filesystem::path& folder, const QString& comment, QString* error);

// A last folder name safe to put under dlit: what is no letter, digit, "-"
// or "_" becomes "_"; nothing left (or only dots) gives "study".
std::string SafeFolderName(const std::string& name);

}  // namespace talvesk::holter
