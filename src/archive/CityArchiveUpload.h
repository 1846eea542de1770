#pragma once
// The unsent studies sent to the city archive through the consultation
// centre's device server: each study becomes a measurement package (the
// patient's data.xml, the study's data.xml and data.bin) in a zip archive;
// an archive closes once it holds 31 studies or more and the next study is
// another patient's, so a patient's studies always travel together. Each
// archive is uploaded on its own; the centre's reply names the server id and
// the area of every study it took, and only those studies are marked sent.
// An upload that fails leaves its studies unsent for the next run.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tele/CentreProtocol.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

inline constexpr int kStudiesPerArchive = 31;

// A listed study: its id and its patient's.
struct UploadRow {
  int studyId = 0;
  int patientId = 0;
};

// The listed studies in archives, in list order (the list is ordered by patient).
std::vector<std::vector<UploadRow>> archiveGroups(const std::vector<UploadRow>& rows);

// The folder name of a study: DDMMYYhhmmss of its input time.
QString measurementName(const QDateTime& input);

// The patient's data.xml, Windows-1251. Throws std::runtime_error on a database error.
std::string patientDocument(db::Connection& work, int patientId);
// The study's data.xml, Windows-1251.
std::string studyDocument(db::Connection& work, int studyId);
// The study's data.bin: the lead count, the lead headers and the samples.
QByteArray studySignal(db::Connection& work, int studyId);

// Sends one archive file; the centre's reply. Throws on any failure.
using ArchiveUploader = std::function<QByteArray(const std::filesystem::path& zipFile)>;

// The uploader through the centre's device client, on a connection of its
// own for each archive, through the profile's proxy when it names one.
ArchiveUploader CentreArchiveUploader(QString host, int port, tele::TDeviceDescriptor device,
                                      std::optional<tele::TProxyServerParams> proxy, tele::CentreWaits waits = {});

inline constexpr const char* kCheckingConnectionHint = "     Идет проверка соединения!   ";
inline constexpr const char* kDiallingHint = "     Идет установка соединения!   ";

struct CityUploadUi {
  std::function<bool()> serverAnswers;                // the probe of the centre's address
  // The dial-up the settings ask for (none: no dial-up): up to three rounds,
  // true once the links are up. Asked only when the centre does not answer.
  std::function<bool()> dialUp;
  std::function<void(const QString& hint)> connectionHint;  // an empty hint closes it
  std::function<void(const QString&)> notify;         // information box
  std::function<void(bool shown)> showProgress;       // "Идет копирование ЭКГ в городской архив ..."
  std::function<void(int percent)> setProgress;
  std::function<void()> afterStudy;                   // lets the window repaint
};

struct CityUploadReport {
  bool started = false;      // the centre answered
  int listed = 0;
  int archives = 0;
  int failedArchives = 0;
  std::vector<int> marked;   // studies the centre took, marked sent
  QString error;             // the packing error that ended the run
};

// "Копировать в городской архив последние ЭКГ": packs every unsent study
// under `tempDir` (arch/ and arch.zip) and uploads the archives.
CityUploadReport UploadUnsentToCityArchive(db::Connection& work, const std::filesystem::path& tempDir,
                                           const ArchiveUploader& upload, const CityUploadUi& ui);

// Marks the studies of an uploaded archive from the centre's reply: send 1,
// idserv from /ROOT/ID<study> (0 when absent), source from /ROOT/AREA<study>.
bool markUploaded(db::Connection& work, const std::vector<int>& studies, const QByteArray& reply, QString* error);

}  // namespace talvesk::archive
