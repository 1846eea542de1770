/*
 * Starts outside programs with QProcess in three ways: waiting in an event loop, waiting in a
 * blocking call that collects the output, or detached. The two waiting ways end in finish(), which
 * kills a program that overran and sorts the outcome into time-out, crash or normal exit. A
 * program that never started returns earlier, with started still false.
 */
#include "platform/ProgramLauncher.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace talvesk::platform {

namespace {

// The end of a started program's run: killed when it outlived its time.
ProgramLauncher::Result finish(QProcess& process, bool timedOut) {
  ProgramLauncher::Result r;
  r.started = true;
  if (timedOut) {
    process.kill();
    // Gives the killed program up to 5 s to go away before the QProcess object is destroyed.
    process.waitForFinished(5000);
    r.error = QStringLiteral("Программа %1 не завершилась за отведённое время").arg(process.program());
    return r;
  }
  if (process.exitStatus() != QProcess::NormalExit) {
    r.error = QStringLiteral("Программа %1 завершилась аварийно").arg(process.program());
    return r;
  }
  // Means a normal exit only; a nonzero exit code still counts as finished, so callers must look
  // at exitCode too.
  r.finished = true;
  r.exitCode = process.exitCode();
  return r;
}

}  // namespace

ProgramLauncher::ProgramLauncher(std::filesystem::path programFolder) : m_programFolder(std::move(programFolder)) {}

QString ProgramLauncher::programPath(const QString& name) const {
  const auto it = m_paths.find(name);
  if (it != m_paths.end()) return it->second;
  // With an empty folder this leaves the bare name, which QProcess searches for in PATH.
  return QString::fromStdString((m_programFolder / name.toStdString()).string());
}

ProgramLauncher::Result ProgramLauncher::run(const QString& name, const QStringList& arguments) const {
  Result r;
  QProcess process;
  process.setProgram(programPath(name));
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
    // Only a failed start ends the wait here; after a crash the finished signal does it.
    if (e == QProcess::FailedToStart) loop.quit();
  });
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  process.start();
  if (!process.waitForStarted(10000)) {
    r.error = QStringLiteral("Не удалось запустить %1: %2").arg(process.program(), process.errorString());
    return r;
  }
  // The clock starts once the program runs, so up to 10 s of starting is not counted.
  timer.start(m_timeoutMs);
  // A quick program may already have ended. Its quit would have come before exec() and had no
  // effect, so entering the loop would wait for the whole time-out.
  if (process.state() != QProcess::NotRunning) loop.exec();
  return finish(process, timedOut);
}

ProgramLauncher::Result ProgramLauncher::runCapturing(const QString& name, const QStringList& arguments,
                                                      QByteArray& output, int timeoutMs) const {
  Result r;
  output.clear();
  QProcess process;
  process.setProgram(programPath(name));
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // A program that reads its input gets end of file at once instead of waiting for input.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(10000)) {
    r.error = QStringLiteral("Не удалось запустить %1: %2").arg(process.program(), process.errorString());
    return r;
  }
  const bool timedOut = !process.waitForFinished(timeoutMs);
  // After a time-out the output stays empty, as cleared at the start; partial text is not handed
  // over.
  if (!timedOut) output = process.readAllStandardOutput();
  return finish(process, timedOut);
}

bool ProgramLauncher::startDetached(const QString& name, const QStringList& arguments, const QString& workingFolder,
                                    QString& error) const {
  QProcess process;
  process.setProgram(programPath(name));
  process.setArguments(arguments);
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.setStandardInputFile(QProcess::nullDevice());
  // The detached program outlives this local QProcess; `error` is written only on failure.
  if (process.startDetached()) return true;
  error = QStringLiteral("Не удалось запустить %1: %2").arg(process.program(), process.errorString());
  return false;
}

}  // namespace talvesk::platform
