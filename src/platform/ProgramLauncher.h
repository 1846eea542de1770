#pragma once
// The one way the workstation starts an outside program (the long-lead
// filter, the long-lead processing and viewer programs, the updater, the
// network manager's command line): by a configured path per program name,
// with the arguments as separate values (never through a shell); awaited
// while the event loop keeps running, with a time-out, or left running.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>

namespace talvesk::platform {

class ProgramLauncher {
 public:
  // Programs not configured are looked up as `programFolder`/name.
  explicit ProgramLauncher(std::filesystem::path programFolder = {});

  void setProgramPath(const QString& name, const QString& path) { m_paths[name] = path; }
  QString programPath(const QString& name) const;
  // Longest wait for one run; the outside programs may work for minutes.
  void setTimeoutMs(int ms) { m_timeoutMs = ms; }

  struct Result {
    bool started = false;   // the program was found and started (whatever its end)
    bool finished = false;  // started and ended by itself within the time-out
    int exitCode = -1;
    QString error;          // why it did not finish
  };
  // Starts the program and waits for its end. A program still running at the
  // time-out is killed.
  Result run(const QString& name, const QStringList& arguments) const;

  // Starts the program and waits for its end without an event loop, so any
  // thread may call it; its standard output goes to `output`. Killed after
  // `timeoutMs`.
  Result runCapturing(const QString& name, const QStringList& arguments, QByteArray& output,
                      int timeoutMs) const;

  // Starts the program and leaves it running on its own; `workingFolder`
  // empty keeps the current one. False with the reason when it cannot start.
  bool startDetached(const QString& name, const QStringList& arguments, const QString& workingFolder,
                     QString& error) const;

 private:
  std::filesystem::path m_programFolder;
  std::map<QString, QString> m_paths;
  int m_timeoutMs = 30 * 60 * 1000;
};

}  // namespace talvesk::platform
