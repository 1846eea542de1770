#pragma once
// The "Debug" window: shows the debug trace and appends it to debuginfo.log
// while its tracing switch is on. The switch is off in a normal run; a build
// that wants traces creates the window with tracing on, which starts a new
// debuginfo.log.

#include <QPlainTextEdit>
#include <QWidget>
#include <filesystem>
#include <string_view>

#include "core/DebugLog.h"

namespace talvesk {

class TFDebug : public QWidget, public TraceSink {
  Q_OBJECT

 public:
  // An empty `logFile` means debuginfo.log in the program folder.
  explicit TFDebug(bool tracing = false, std::filesystem::path logFile = {}, QWidget* parent = nullptr);
  ~TFDebug() override;

  bool tracing() const { return m_tracing; }

  // One trace line to the memo and to debuginfo.log; nothing while tracing is off.
  void AddLine(std::string_view text) override;
  // Clears the memo and starts debuginfo.log anew with its header line.
  void NewLog();
  void ClearLines();

  QPlainTextEdit* mmo;

 private:
  bool m_tracing;
  DebugInfoFile m_file;
};

// The program's debug window, nullptr until CreateDebugWindow made it.
TFDebug* FDebug();
// Makes the debug window on first use and installs it as the trace sink; it
// then lives to the end of the run.
TFDebug& CreateDebugWindow();

}  // namespace talvesk
