#pragma once
// What the storing routines read of the program and what they leave for it:
// the settings and the clock they consult, and the study numbers the archive,
// the patients window and the work place share.

#include <QDateTime>
#include <QString>

#include <functional>

namespace talvesk::store {

// The program-wide numbers of the current and the selected study.
struct StudyNumbers {
  int CurrentPacientID = 0;   // patient of the study in work
  int CurrentStudyID = 0;     // the study in work
  int SelectedStudyID = 0;    // the study selected in the archive and the patients window
  int SelectedPacientID = 0;  // the patient whose studies the patients window lists
};

// Settings and running values the routines consult.
struct StoreSettings {
  int ProjectType = 1;        // 1 in the workstation
  int SerialAnalis = 0;       // ecg.ini [Options] SerialAnalis
  QString InstitutionName;    // the unit's name sent with each new study and history edition
  // Local date and time; tests pass a fixed clock.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

}  // namespace talvesk::store
