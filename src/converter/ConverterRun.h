#pragma once
// The converter's operations, run the same way from the operations dialog and
// unattended from the command line. What an operation shows goes through
// IConverterUi: the windows answer with message boxes and the dialog's
// caption and bar, an unattended run prints to standard output and error and
// never waits.

#include <QDate>
#include <QString>

#include <optional>

#include "converter/CommandLine.h"
#include "converter/ConverterSetup.h"
#include "converter/Operations.h"
#include "copy/StudyCopy.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::converter {

// The dictionary a merge window offers: areas or doctors.
enum class MergeKind { Areas, Doctors };

enum class MessageKind {
  Note,   // a note or the completion text
  Error,  // why the operation stopped, or a part of it failed
};

class IConverterUi : public copying::IConflictResolver {
 public:
  // A message of the operation.
  virtual void message(const QString& text, MessageKind kind) = 0;
  // The caption the dialog shows while a long step runs ("consultant_id 2000").
  virtual void caption(const QString& text) = 0;
  // The progress bar: `maximum` items, `position` done.
  virtual void progress(int position, int maximum) = 0;
  // A yes-or-no question of the operation; an unattended run answers no.
  virtual bool question(const QString& text) {
    (void)text;
    return false;
  }
  // The merge window of doctors or areas on an open database, shown until
  // the user closes it; an unattended run has none.
  virtual void mergeWindow(db::Connection& connection, MergeKind kind) {
    (void)connection;
    (void)kind;
  }
};

// What the operations dialog holds when "Начать" is pressed.
struct OperationInput {
  FolderFields folders;
  bool keepNumbering = false;
  bool allStudies = true;
  QDate fromDate;  // "С: ", null when empty
  QDate tillDate;  // "По: ", null when empty
  bool criticalOnly = true;
  std::optional<int> sending;  // the sending chosen in "Номер посылки"
};

enum class RunEnd {
  Done,          // ran to its end: the dialog closes
  Stopped,       // ended early (a check, the connection, a database error): the dialog stays open
  NotAvailable,  // this converter does not have the operation yet
};

struct RunResult {
  RunEnd end = RunEnd::Stopped;
  QString reason;  // for Stopped and NotAvailable
};

// Ends an operation early: its message shown as an error, the dialog open.
RunResult stopRun(IConverterUi& ui, const QString& text);
// After item `done` of `total`: the window repaints, the bar and the caption
// ("3 из 10") follow.
void stepDone(IConverterUi& ui, int done, int total);

// The text an operation this converter does not have yet answers with.
QString notAvailableText(const QString& caption);

// Runs operation `number` with the dialog's fields.
RunResult runOperation(int number, const OperationInput& input, const ConverterSetup& setup, IConverterUi& ui);

// The unattended runs of the command line: the structure correction of
// "-CORR" and the copy of "-COPY"; the exit code of the program.
enum ExitCode {
  kExitDone = 0,
  kExitFailed = 1,
  kExitMissingParameters = 2,
  kExitNotAvailable = 3,
};
int runUnattended(const Invocation& invocation, const ConverterSetup& setup, IConverterUi& ui);

// The unattended runs' face: notes to standard output, errors to standard
// error, a conflict skipped with its question printed; nothing waits.
class ConsoleUi : public IConverterUi {
 public:
  void message(const QString& text, MessageKind kind) override;
  void caption(const QString& text) override;
  void progress(int position, int maximum) override;
  copying::ConflictAnswer resolve(const copying::ConflictTexts& texts) override;
};

}  // namespace talvesk::converter
