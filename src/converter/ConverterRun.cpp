/*
 * Sends the converter's numbered operations to the functions that perform them and turns the
 * outcomes into messages, run results and exit codes. runOperation is the common entry: it
 * receives the dialog's fields, or the few that runUnattended fills in for the structure
 * correction. The file copy of the command line has no operation number and is called directly.
 * Texts for the user go through the IConverterUi the caller passes in, and ConsoleUi is the
 * implementation that prints them.
 */
#include "converter/ConverterRun.h"

#include <QCoreApplication>

#include <cstdio>

#include "converter/Comparison.h"
#include "converter/DateRangeCopy.h"
#include "converter/Dictionaries.h"
#include "converter/MarksAndDomains.h"
#include "converter/OldArchiveTransfer.h"
#include "converter/PatientMerge.h"
#include "converter/SendingCopy.h"
#include "converter/FolderDatabase.h"
#include "database/StructureUpgrade.h"

namespace talvesk::converter {
namespace {

// Compared as text with what the structure upgrade reports, both in the observer and in
// correctStructure, so its wording has to stay equal to the upgrade's own.
const QString kNoDatabase = QStringLiteral("Укажите путь к корректируемой базе!");

class CorrectionObserver : public db::IUpgradeObserver {
 public:
  explicit CorrectionObserver(IConverterUi& ui) : m_ui(ui) {}
  // The correction's own texts: the folder check and a failed batch (its
  // upper id bound) are errors, the rest notes.
  void message(const QString& text) override {
    // toInt sets the flag just when the whole text is an integer: "2000" is shown as an error,
    // "consultant_id 2000" would be a note.
    bool number = false;
    text.toInt(&number);
    m_ui.message(text, number || text == kNoDatabase ? MessageKind::Error : MessageKind::Note);
  }
  void progress(const QString& text) override { m_ui.caption(text); }

 private:
  // Held by reference, so the ui must outlive the observer; correctStructure creates one on its
  // stack for a single run.
  IConverterUi& m_ui;
};

// Operations 4 and 5: the merge window holds the connection while it is open.
RunResult mergeWindow(const QString& folder, MergeKind kind, const ConverterSetup& setup, IConverterUi& ui) {
  // The connection belongs to this function and lasts until it returns, so ui.mergeWindow has to
  // block while the window is in use. With the interface's default, which does nothing, the result
  // is still Done.
  QString error;
  auto c = openFolderDatabase(folder, setup, &error);
  if (!c) return stopRun(ui, QStringLiteral("База данных в указанном каталоге не существует"));
  ui.mergeWindow(*c, kind);
  return {RunEnd::Done, {}};
}

RunResult correctStructure(const QString& folder, const ConverterSetup& setup, IConverterUi& ui) {
  CorrectionObserver observer(ui);
  const auto result =
      db::upgradeDatabaseInFolder(folder.trimmed(), setup.login.user, setup.login.password, observer);
  if (result.ok) return {RunEnd::Done, {}};
  // The missing folder has been told through the observer already; any
  // other failure is the database's own text.
  if (!result.error.isEmpty() && result.error != kNoDatabase) ui.message(result.error, MessageKind::Error);
  // The reason is returned even when it was not shown a second time.
  return {RunEnd::Stopped, result.error};
}

}  // namespace

// Shows the text and also returns it as the reason, so callers end with a single return and must
// not show the text themselves.
RunResult stopRun(IConverterUi& ui, const QString& text) {
  ui.message(text, MessageKind::Error);
  return {RunEnd::Stopped, text};
}

void stepDone(IConverterUi& ui, int done, int total) {
  // Pending events are handled here, so the window's handlers can run in the middle of an
  // operation.
  QCoreApplication::processEvents();
  ui.progress(done, total);
  ui.caption(QStringLiteral("%1 из %2").arg(done).arg(total));
}

QString notAvailableText(const QString& caption) {
  return QStringLiteral("Операция «%1» в этой версии конвертера не выполняется.").arg(caption);
}

RunResult runOperation(int number, const OperationInput& input, const ConverterSetup& setup, IConverterUi& ui) {
  const auto* info = findOperation(number);
  if (!info) return {RunEnd::Stopped, QStringLiteral("Нет операции %1").arg(number)};
  const FolderFields& f = input.folders;
  // Operations on a single database differ in the field they read: the correction, the merges (4,
  // 5, 15) and the marks (13, 14) take folders.to, while 18 and 19 take folders.from.
  switch (number) {
    case kStructureCorrection:
      return correctStructure(f.to, setup, ui);
    case 1:
      return importOldArchive(f, input.keepNumbering, setup, ui);
    case 2:
      return exportOldArchive(f, setup, ui);
    case 4:
      return mergeWindow(f.to, MergeKind::Doctors, setup, ui);
    case 5:
      return mergeWindow(f.to, MergeKind::Areas, setup, ui);
    case 6:
      return copyByDateRange(f, {input.allStudies, input.fromDate, input.tillDate}, setup, ui);
    case 7:
      return exportDictionary(Dictionary::Diagnoses, f, setup, ui);
    case 8:
      return exportDictionary(Dictionary::Doctors, f, setup, ui);
    case 9:
      return exportDictionary(Dictionary::Areas, f, setup, ui);
    case 10:
      return importDictionary(Dictionary::Diagnoses, f, setup, ui);
    case 11:
      return importDictionary(Dictionary::Doctors, f, setup, ui);
    case 12:
      return importDictionary(Dictionary::Areas, f, setup, ui);
    case 13:
    case 14:
      // Paired numbers share a function and differ in one flag: 13 passes true and 14 false, and
      // likewise 17 turns on the repairs that 16 leaves out.
      return setSentMarks(f.to, number == 13, setup, ui);
    case 15:
      return mergeIdenticalPatients(f.to, setup, ui);
    case 16:
    case 17:
      return compareWithServer(f, input.criticalOnly, number == 17, setup, ui);
    case 18:
      return copySending(f.from, input.sending, setup, ui);
    case 19:
      return collectDomains(f.from, setup, ui);
    default:
      break;
  }
  // Reached by a number findOperation knows but the switch has no case for.
  const QString text = notAvailableText(info->dialogCaption);
  ui.message(text, MessageKind::Error);
  return {RunEnd::NotAvailable, text};
}

// Window mode does no work and counts as success. For the copy and the correction, an end other
// than Done becomes kExitFailed.
int runUnattended(const Invocation& invocation, const ConverterSetup& setup, IConverterUi& ui) {
  switch (invocation.mode) {
    case StartMode::Window:
      return kExitDone;
    case StartMode::CopyWithoutFiles:
      ui.message(kMissingParameters, MessageKind::Error);
      return kExitMissingParameters;
    case StartMode::Copy:
      return copyDatabaseFile(invocation.source, invocation.target, setup, ui).end == RunEnd::Done ? kExitDone
                                                                                                   : kExitFailed;
    case StartMode::Correct: {
      OperationInput input;
      // correctStructure reads folders.to, so the command line's folder goes there; the other
      // fields keep their defaults and play no part.
      input.folders.to = invocation.folder;
      return runOperation(kStructureCorrection, input, setup, ui).end == RunEnd::Done ? kExitDone : kExitFailed;
    }
  }
  // Each StartMode has returned by now; this answers a value outside the enumeration.
  return kExitFailed;
}

}  // namespace talvesk::converter

namespace talvesk::converter {

void ConsoleUi::message(const QString& text, MessageKind kind) {
  std::FILE* out = kind == MessageKind::Error ? stderr : stdout;
  // The text is an argument and not the format, so percent signs in it print as they are. The
  // toUtf8() temporary lives until the call ends, which keeps constData() valid.
  std::fprintf(out, "%s\n", text.toUtf8().constData());
  std::fflush(out);
}

void ConsoleUi::caption(const QString& text) {
  std::fprintf(stdout, "%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

// Nothing is printed for the bar; stepDone also sends a caption, which gives the count as a line.
void ConsoleUi::progress(int, int) {}

copying::ConflictAnswer ConsoleUi::resolve(const copying::ConflictTexts& texts) {
  std::fprintf(stderr, "Исследование: %s Дата: %s Г. р. %s - пропущено\n", texts.patient.toUtf8().constData(),
               texts.date.toUtf8().constData(), texts.birthYear.toUtf8().constData());
  return copying::ConflictAnswer::Skip;
}

}  // namespace talvesk::converter
