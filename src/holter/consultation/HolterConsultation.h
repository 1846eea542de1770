#pragma once
// The Holter consultation: a long-recording folder sent to the consultation
// centre and its results fetched back into the folder.
//
// Sending registers the patient on the device server (command 10), rebuilds
// the folder's data.xml (Windows-1251) and the [DB] keys of Pacient.dta,
// packs every file of the folder (no sub-folders) as "<uid>\<name>" with its
// modification time into a zip, uploads it (command 23) and queues a task.
// Receiving registers again, asks for the server copy's file list (command
// 19) and the files (command 18), and unpacks them into the folder by their
// bare names, each checked before it becomes a path.
//
// What the user is asked and shown goes through `IConsultationUi`, the
// transfer progress through `ITransferProgress`, so the whole road runs
// against a fake centre without a screen. Everything runs on the calling
// (main) thread; the progress calls let the window repaint and cancel.

#include <QDate>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tele/CentreProtocol.h"
#include "tele/HolterDeviceServerClient.h"

namespace talvesk::tele {
class ItemsDataServerClientHolter;
}

namespace talvesk::holter {

class TaskQueue;

// A failure of the consultation's own steps (files, a cancel); the centre's
// failures come as tele::CentreError. Both end the operation.
class ConsultationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kCancelledByUser = "отменено пользователем";

// The values of the workstation's server profile (UTF-8).
struct HolterServerProfile {
  std::string deviceId, deviceName, key, zone;
  std::string host;
  int port = 0;  // the device server's; the items-data server listens on port + 1
};

// Reads the profile folder's first entry: Profile/Devices, or in expert mode
// Servers/<last folder>/Profile/Experts with `expertKey` as the key. False
// (values untouched) in expert mode without a Servers folder; an empty
// profile folder leaves the values as they were and answers true.
bool ReadHolterServerProfile(const std::filesystem::path& programDir, bool expertMode, const std::string& expertKey,
                             HolterServerProfile& profile);

// The patient as the centre is told of it.
struct ConsultationPatient {
  std::string fam, name, pname;
  QDate birthDate;
  bool male = true;
  int diagn1 = 0, diagn2 = 0;  // the registration card's codes; 21 is the "ИВР" mark
  std::string fullName() const;
  std::string birthText() const;  // dd.MM.yyyy
  bool ivr() const { return diagn1 == 21 || diagn2 == 21; }
};
// The folder's own patient from [Police] of its Pacient.dta (no codes).
ConsultationPatient PatientOfFolder(const std::filesystem::path& folder);

// "&", "<", ">" and '"' as XML references.
std::string XmlEscaped(const std::string& text);
// The registration text of command 10 (UTF-8; sent in Windows-1251).
std::string PatientRequestText(const ConsultationPatient& patient, const std::string& zone);

// The 12 digits of the first uid.dta record's date-time; a missing or short
// file is a ConsultationError.
std::string ReadStudyUid(const std::filesystem::path& folder);

// Writes `comment` into data.xml's Object/DATA/CitoComment (nothing when the
// element is missing); a Version below 0 is refused.
void SetStudyCitoComment(const std::filesystem::path& folder, const std::string& comment);

// One file of the server copy's list.
struct ServerFile {
  std::string name;  // UTF-8
  double changeTime = 0;
};
// The list text (Windows-1251 XML): every child of the root holding a Name
// and a ChangeTimeStamp below it; an unreadable stamp is a ConsultationError.
std::vector<ServerFile> ParseServerFileList(const std::string& cp1251Text);
// The names except FDEB.TMP and FDEB2.TMP, joined by ",".
std::string JoinServerFileNames(const std::vector<ServerFile>& files);

// The transfer progress window (modes 0, 1, 2, 4, 5).
class ITransferProgress {
 public:
  virtual ~ITransferProgress() = default;
  virtual void setMode(int mode) = 0;  // clears the cancel flag, the detail and the bars
  virtual void show() = 0;
  virtual void close() = 0;
  virtual void setDetail(const std::string& text) = 0;
  virtual void setTransfer(int percent) = 0;
  virtual void setArchive(int percent) = 0;
  virtual void setEntry(int percent) = 0;
  // Lets the window repaint and take a press of its cancel control.
  virtual void pump() = 0;
  virtual bool cancelled() const = 0;
};

// What the consultation asks of the user.
class IConsultationUi {
 public:
  virtual ~IConsultationUi() = default;
  // The experts panel on a logged-in client: the chosen doctor's id and name,
  // nothing when the user did not choose one.
  virtual std::optional<std::pair<std::string, std::string>> chooseExpert(tele::ItemsDataServerClientHolter& client,
                                                                          const std::string& zone) = 0;
  // "Комментарий к отправке": the comment, nothing for cancel.
  virtual std::optional<std::string> sendComment() = 0;
  virtual bool ask(const std::string& question) = 0;  // yes or no
  virtual void warn(const std::string& text) = 0;
  virtual void error(const std::string& text) = 0;
  virtual void timedMessage(const std::string& text) = 0;
  // The consultation button off during an operation (and the hourglass).
  virtual void setBusy(bool busy) = 0;
  virtual ITransferProgress& progress() = 0;
  // The protocol through the program the system associates with RTF files.
  virtual void openDocument(const std::filesystem::path& file) = 0;
  // The Holter viewer on the folder, waited for.
  virtual void runViewer(const std::filesystem::path& folder) = 0;
  // The queue changed (the task window refreshes when shown).
  virtual void tasksChanged() {}
};

struct HolterConsultationSettings {
  std::filesystem::path programDir;
  std::string host;
  int port = 0;
  bool expertMode = false;
  std::string expertKey;  // the -A value
  tele::CentreWaits waits = tele::kHolterWaits;  // the device server's
  tele::CentreWaits itemsWaits = {};             // the items-data server's: 180 s each
  // The folder's patient; by default its Pacient.dta.
  std::function<ConsultationPatient(const std::filesystem::path& folder)> patientOf;
};

class HolterConsultation {
 public:
  HolterConsultation(HolterConsultationSettings settings, TaskQueue& tasks, IConsultationUi& ui);

  // The folder the actions work on (the selected long recording or a task's
  // Path); kept ending with "/".
  void setCurrentFolder(const std::filesystem::path& folder);
  const std::string& currentFolder() const { return m_folder; }
  const HolterServerProfile& profile() const { return m_profile; }

  // Sends the current folder to a chosen doctor or to the dispatcher; any
  // failure ends in the error box. True when a task was queued.
  bool SendToConsultation(bool chooseExpert);
  // "Загрузить результаты редактирования": everything, then the viewer.
  // True when the files were received.
  bool LoadEditedResults();
  // "Просмотр" / "Открыть протокол(ы)": Report.rtf alone, then opened.
  // True when the receiving worked (the protocol may still be missing).
  bool ViewReport();

  // The steps, for tests and the task window.
  bool readProfile();
  // Clients for the profile as last read; from any thread.
  std::unique_ptr<tele::HolterDeviceServerClient> newDeviceClient() const;
  std::unique_ptr<tele::ItemsDataServerClientHolter> newItemsClient() const;
  std::int32_t WriteStudyDataXml(const std::filesystem::path& folder, tele::HolterDeviceServerClient& client,
                                 bool keepComment);
  void PackAndSendStudy(const std::string& expertId, const std::filesystem::path& folder, const std::string& comment,
                        tele::HolterDeviceServerClient& client);
  // `onlyName` empty: every listed file. False when nothing was requested.
  bool ReceiveResults(const std::string& onlyName);

 private:
  struct Stop {};  // the user stopped the sending; nothing to report
  void doSend(bool chooseExpert);
  // A package file of the program's Temp folder, removed by its holder.
  std::filesystem::path packageFile(const std::string& uid, const char* kind) const;
  void transferProgress(int percent);
  ConsultationPatient patientOf(const std::filesystem::path& folder) const;

  HolterConsultationSettings m_settings;
  TaskQueue& m_tasks;
  IConsultationUi& m_ui;
  // Written on the calling thread only; the task window's refresh threads
  // copy it under the lock when they make their clients.
  HolterServerProfile m_profile;
  mutable std::mutex m_profileLock;
  bool m_profileFound = false;
  std::string m_folder;
};

// The package of a folder: every file (hidden ones too; no sub-folders) as
// "<uid>\<name>" with its modification time, deflated at the fastest level,
// written into `zipFile`. False when the folder holds no file. `progress`
// gets the whole archive's percent and may throw to cancel.
bool PackStudyFolder(const std::filesystem::path& folder, const std::string& uid, const std::filesystem::path& zipFile,
                     const std::function<void(const std::string& fileName)>& entryStarted,
                     const std::function<void(int percent)>& progress);

// Unpacks a received zip file into `folder` under the entries' bare names (after
// the last "/" or "\"), each keeping its stored time; a name that is empty,
// "." or ".." or holds a control byte refuses the package before anything is
// written. `progress` as above.
void ExtractResults(const std::filesystem::path& zipFile, const std::filesystem::path& folder,
                    const std::function<void(int percent)>& progress);

}  // namespace talvesk::holter
