#pragma once
// Opening a long recording from the patients window: the hand-over of a
// recording's folder to the outside Holter programs, and the watch for the
// ECG fragment the viewer hands back.
//
// A recording not yet processed (Pacient.dta [Common] ECGAtRestFlag false or
// absent) is processed first: at the four-fold rate (FreqMult 4) the third
// long-recording program runs before the processor, each awaited. The flag is
// written only when every program run ended by itself with exit code 0, so a
// processor that crashed or failed leaves the recording to be processed again
// at the next opening. Then the viewer is started and left running (a second
// opening starts a second viewer).
//
// The viewer hands a fragment back as dta/Pacient.dta and dta/tven.dta beside
// the program. `tick()` (the window's one-second timer) imports tven.dta once
// per rewrite that happened after the opening, and only once its size and
// time have stayed the same over two ticks, so a file still being written is
// never imported half-done.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::holter {

// Names of the outside programs for the launcher.
inline const QString kHolterProcessorProgram = QStringLiteral("Quarnel");
inline const QString kFourFoldRateProgram = QStringLiteral("Brenvik");
inline const QString kHolterViewer = QStringLiteral("Tembrix");

// Pacient.dta of a recording folder.
inline constexpr const char* kRecordingPatientFile = "Pacient.dta";

class LongRecordingOpener {
 public:
  // `programFolder` holds dta/ (the viewer's exchange folder). `importTven`
  // imports dta/Pacient.dta with dta/tven.dta as a new study; false with the
  // reason.
  LongRecordingOpener(const platform::ProgramLauncher& launcher, std::filesystem::path programFolder,
                      std::function<bool(const std::filesystem::path& exchangeFolder, QString* error)> importTven);

  // The opening sequence (a double click on a long recording). False with the
  // reason when a program could not be started or did not end well; the
  // viewer is not started then.
  bool open(const std::filesystem::path& folder, QString* error);
  // "Выбрать" on a long recording: the viewer alone, at once.
  bool view(const std::filesystem::path& folder, QString* error);

  // The timer tick. True when a fragment was imported (the study list is to
  // be refreshed); an import failure is false with the reason.
  bool tick(QString* error);
  bool watching() const { return m_watching; }

  std::filesystem::path exchangeFile() const;

 private:
  struct FileStamp {
    QDateTime time;
    std::int64_t size = -1;
    bool operator==(const FileStamp&) const = default;
  };
  std::optional<FileStamp> stamp() const;
  bool runAwaited(const QString& program, const QString& argument, QString* error) const;
  bool startViewer(const QString& argument, QString* error) const;

  const platform::ProgramLauncher& m_launcher;
  std::filesystem::path m_programFolder;
  std::function<bool(const std::filesystem::path&, QString*)> m_importTven;
  bool m_watching = false;
  QDateTime m_taken;                   // TvenFileTime: the last write already taken into account
  std::optional<FileStamp> m_pending;  // a newer file seen on the tick before
};

// The recording's folder as its programs receive it: with a final separator
// for the processing programs and the opening's viewer, without for "Выбрать".
QString recordingFolderArgument(const std::filesystem::path& folder, bool finalSeparator);

}  // namespace talvesk::holter
