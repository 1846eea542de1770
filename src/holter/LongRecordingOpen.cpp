/*
 * Runs the outside programs on a recording folder and then polls the exchange file for a fragment.
 * open() sets the baseline time and turns the watch on; tick() compares the file with that
 * baseline and with the stamp from the previous tick before it calls the import. m_taken and
 * m_pending carry this state between calls, while view() leaves them alone.
 */
#include "holter/LongRecordingOpen.h"

#include <QFileInfo>

#include "core/IniFile.h"
#include "archive/Failure.h"
#include "platform/ProgramLauncher.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

QString recordingFolderArgument(const fs::path& folder, bool finalSeparator) {
  // Repeated final slashes are cut before one is added, so "/r/a//" becomes "/r/a" or "/r/a/". The
  // size test keeps a bare "/" from becoming empty.
  QString text = QString::fromStdString(folder.string());
  while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
  return finalSeparator ? text + QLatin1Char('/') : text;
}

LongRecordingOpener::LongRecordingOpener(const platform::ProgramLauncher& launcher, fs::path programFolder,
                                         std::function<bool(const fs::path&, QString*)> importTven)
    : m_launcher(launcher), m_programFolder(std::move(programFolder)), m_importTven(std::move(importTven)) {}

fs::path LongRecordingOpener::exchangeFile() const { return m_programFolder / "dta" / "tven.dta"; }

bool LongRecordingOpener::runAwaited(const QString& program, const QString& argument, QString* error) const {
  // Three failures are told apart: not started, started but not finished, and a nonzero exit code.
  // For the first two the launcher's own reason is preferred, and a general text fills in when it
  // gave none.
  const platform::ProgramLauncher::Result r = m_launcher.run(program, {argument});
  if (!r.started) return archive::fail(error, r.error.isEmpty() ? QStringLiteral("Не удалось запустить %1").arg(program) : r.error);
  if (!r.finished)
    return archive::fail(error, r.error.isEmpty() ? QStringLiteral("%1 не завершился").arg(program) : r.error);
  if (r.exitCode != 0)
    return archive::fail(error, QStringLiteral("%1 завершился с кодом %2: запись не обработана").arg(program).arg(r.exitCode));
  return true;
}

bool LongRecordingOpener::startViewer(const QString& argument, QString* error) const {
  QString why;
  // The folder is joined directly to "/p", making one argument and not two.
  if (!m_launcher.startDetached(kHolterViewer, {QStringLiteral("/p") + argument}, QString(), why))
    return archive::fail(error, why);
  return true;
}

bool LongRecordingOpener::open(const fs::path& folder, QString* error) {
  const fs::path patientFile = folder / kRecordingPatientFile;
  const QString argument = recordingFolderArgument(folder, true);
  bool processed = false;
  int freqMult = 1;
  {
    const IniFile ini(patientFile);
    processed = ini.readBool("Common", "ECGAtRestFlag", false);
    // An absent FreqMult counts as 1, so the extra rate program is skipped.
    freqMult = ini.readInteger("Common", "FreqMult", 1);
  }
  if (!processed) {
    if (freqMult == 4 && !runAwaited(kFourFoldRateProgram, argument, error)) return false;
    if (!runAwaited(kHolterProcessorProgram, argument, error)) return false;
    // Read again: the processor may have rewritten the file meanwhile.
    IniFile ini(patientFile);
    // The flag is saved before the viewer starts, so a viewer that fails to start does not cause
    // the recording to be processed again next time.
    if (!ini.writeBool("Common", "ECGAtRestFlag", true))
      return archive::fail(error, QStringLiteral("Не удалось записать %1").arg(QString::fromStdString(patientFile.string())));
  }
  // Only files written after this opening are fragments to import.
  const std::optional<FileStamp> now = stamp();
  // With no exchange file yet, m_taken becomes an invalid time, and tick() then counts whatever
  // file appears as new.
  m_taken = now ? now->time : QDateTime();
  // A stamp left from an earlier opening is dropped, so a file must again be seen unchanged on two
  // ticks.
  m_pending.reset();
  m_watching = true;
  return startViewer(argument, error);
}

bool LongRecordingOpener::view(const fs::path& folder, QString* error) {
  return startViewer(recordingFolderArgument(folder, false), error);
}

std::optional<LongRecordingOpener::FileStamp> LongRecordingOpener::stamp() const {
  const QFileInfo info(QString::fromStdString(exchangeFile().string()));
  if (!info.exists()) return std::nullopt;
  return FileStamp{info.lastModified(), info.size()};
}

bool LongRecordingOpener::tick(QString* error) {
  if (!m_watching) return false;
  const std::optional<FileStamp> now = stamp();
  // A file that is gone or no newer than the one already handled also cancels a half-confirmed
  // stamp.
  if (!now || (m_taken.isValid() && now->time <= m_taken)) {
    m_pending.reset();
    return false;
  }
  // Example: a tick sees 4096 bytes and waits, the next sees 8192 and waits again, the third still
  // sees 8192 with the same time and goes on to import.
  if (!m_pending || !(*m_pending == *now)) {
    m_pending = now;  // still being written, or newly seen: wait one tick
    return false;
  }
  // The time is recorded before the import, so a failed import is reported once and not repeated
  // each tick; the next rewrite gets a new try.
  m_taken = now->time;
  m_pending.reset();
  if (!m_importTven) return false;
  if (!m_importTven(exchangeFile().parent_path(), error)) return false;
  return true;
}

}  // namespace talvesk::holter
