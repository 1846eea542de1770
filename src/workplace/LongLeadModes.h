#pragma once
// The long-lead and Holter display modes of the work place without a screen.
//
// Modes 7 and 8 show the study's 30-second or 1-minute long lead beside the
// main ECG. Before that the long-lead work folder Longleads/3 is built again
// from nothing (Pacient.dta, uid.dta, hol.dta and the exchange file with the
// long lead's samples), the outside long-lead filter and the Holter
// processing program run on it, and the QRS list the processing leaves in
// fanh.tmp becomes the program's QRS list. The long lead shown is smoothed
// once per record and mode, always from the samples as recorded.
//
// Modes 12 and 18 hand the 3-lead (Longleads/3) or 12-lead (Longleads/12)
// Holter recording to the outside Holter viewer. A recording seen before has
// its folder's files stored in tmpfiles and gets them back; a new one is
// filtered and processed first. When the viewer ends, every file it left in
// the folder is stored with the long-lead row, so the next showing restores
// them.
//
// Every outside program goes through the archive's launcher and is waited
// for; a program that cannot be started ends the mode with its reason.

#include <QString>

#include <filesystem>
#include <functional>

#include "core/LongLeadFiles.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk {
class TPacientInfo;
namespace db {
class Connection;
}
namespace archive {
struct KatalogState;
}  // namespace archive
}  // namespace talvesk

namespace talvesk::workplace {

// Names of the outside Holter programs for the launcher (the long-lead
// filter's is archive::kLongLeadFilterProgram).
inline const QString kHolterProcessingProgram = QStringLiteral("Quarnel");
inline const QString kHolterViewerProgram = QStringLiteral("Tembrix");

struct LongLeadContext {
  std::function<db::Connection*()> work;  // the archive's work database connection
  archive::KatalogState& katalog;         // LongLead3EcgID, LongLead12EcgID, the uid kind
  std::filesystem::path dataPath;         // holds Longleads/
  std::filesystem::path programDir;       // holds StructCheck.tmp
  const platform::ProgramLauncher& launcher;
  TArQRS& qrsList;                        // the program's QRS list, refilled from fanh.tmp
};

class LongLeadModes {
 public:
  explicit LongLeadModes(LongLeadContext context);

  // The work folder of Longleads/<3 or 12> below the data folder.
  std::filesystem::path folder(int leads) const;

  // Whether mode 7 or 8 has a long lead to show in `record` (the 30-second
  // or 1-minute long-lead registration is set).
  static bool hasLongLead(const TPacientInfo& record, int mode);

  // Modes 7 and 8: the work folder, the outside programs and the QRS list,
  // for the study `record.PacientNum`. Sets the record's long-lead sampling
  // rate (0 when the study has no such long-lead row). False with the reason
  // on a database, file or start failure.
  bool prepareLongLead(TPacientInfo& record, int mode, QString* error);
  // Modes 7 and 8: the long lead of `mode` smoothed into the record's
  // processed samples (once per record and mode) and its long-lead type set.
  void smoothLongLead(TPacientInfo& record, int mode);

  // Modes 12 and 18: restores or processes the Holter folder and runs the
  // viewer; its files are stored afterwards. False with the reason.
  bool showHolter(int mode, QString* error);

  // The end of an outside program started by the work place: after the
  // Holter viewer, the files of the folder it was given are stored in
  // tmpfiles with their long-lead row, in one transaction; after any other
  // program nothing is stored. False with the reason (nothing stored).
  bool ExecFileFinished(const QString& program, QString* error);

  // A new showing of the window, a move to another study or the closing:
  // the long lead is smoothed again when shown next.
  void resetView() {
    LongLeadViewReady = false;
    LastLongLeadMode = 0;
  }

  int LastLongLeadMode = 0;       // 7 or 8: the mode the long lead was last smoothed for
  bool LongLeadViewReady = false;  // the record's long lead is smoothed for LastLongLeadMode
  int LongLeadFolderShown = 0;    // 3 or 12: the folder last handed to the viewer

 private:
  // Runs one outside program and waits; false with the reason when it did
  // not start. `exitCode` is the low byte of its exit code, or -1 when it
  // did not end by itself.
  bool run(const QString& program, const QStringList& arguments, int* exitCode, QString* error);

  LongLeadContext m_context;
};

}  // namespace talvesk::workplace
