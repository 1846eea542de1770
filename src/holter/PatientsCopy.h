#pragma once
// The patients window's three copies into the database W12.fdb of a chosen
// folder: the selected study, the listed studies of the patient with their
// numbers, and every study of the patient. A folder without a database gets
// a copy of the empty template. Each command opens the target, makes one
// run of the study copy over its studies and closes the target, also after
// an error.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "copy/StudyCopy.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

struct PatientsCopySettings {
  std::filesystem::path templateFile;  // dta_clear/W12.fdb beside the program
  QString password;                    // the database administrator's password setting
};

struct PatientsCopyUi {
  std::function<void(const QString&)> notify;  // information box
  std::function<void(const QString&)> error;   // error box
  std::function<void(int percent)> setProgress;
  std::function<void()> afterStudy;            // lets the window repaint between studies
  copying::IConflictResolver* resolver = nullptr;
};

class PatientsCopy {
 public:
  PatientsCopy(db::Connection& work, PatientsCopySettings settings, PatientsCopyUi ui);

  // The target in `folder`: the folder made when `createFolder`, the
  // template copied when it holds no database. Nullptr after a message.
  std::unique_ptr<db::Connection> openTarget(const std::filesystem::path& folder, bool createFolder);

  // "Копировать выбранную ЭКГ" (`studyId` below 1: no row selected).
  bool copySelectedStudy(const std::filesystem::path& folder, int studyId);
  // "Копировать все ЭКГ пациента": the listed studies, with their numbers.
  bool copyListedStudies(const std::filesystem::path& folder, int patientId, const std::vector<int>& listed);
  // "Копировать выбранного пациента": every study of the patient.
  bool copyPatient(const std::filesystem::path& folder, int patientId);

  bool running() const { return m_running; }
  // Long recordings met by the last run: their samples live in their folders.
  int longRecordings() const { return m_long; }

  static copying::StudyCopyOptions selectedOptions();
  static copying::StudyCopyOptions listedOptions();
  static copying::StudyCopyOptions patientOptions();

 private:
  template <class Body>
  bool run(const std::filesystem::path& folder, bool createFolder, Body&& body);
  enum class Step { Next, Stop, Failed };
  Step copyOne(db::Connection& target, int studyId, const copying::StudyCopyOptions& o, copying::StudyCopyRun& run);

  db::Connection& m_work;
  PatientsCopySettings m_settings;
  PatientsCopyUi m_ui;
  bool m_running = false;
  int m_long = 0;
};

}  // namespace talvesk::holter
