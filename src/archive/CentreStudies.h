#pragma once
// A patient's studies kept at the consultation centre, brought into the local
// database as ordinary studies: the measurement names the centre keeps them
// under, the centre's exchanges that list and fetch them, the reach of the
// centre (the port probe, the dial-up), and the import of one unpacked
// measurement package.
//
// A measurement name is the study's input time as twelve digits DDMMYYhhmmss
// (year 2000 + YY), perhaps with more characters after them that the centre
// adds; the name goes back to the centre unchanged. The centre is not trusted:
// a name becomes a folder below Temp only when it is a plain name (no
// separators, no dots of a parent folder, no control characters), and
// everything it sends is checked before it is stored.
//
// An import reads data.xml (the patient), data.bin (the signal) and, when the
// centre answered the study, result.xml (its tactic and conclusion), and
// stores the patient, the study (found again when its input time lies within
// one second of the measurement's) and the study's main ECG row in one
// transaction through the registration's storing path; the answer goes into
// the same transaction. The record and the ECG container filled are the
// caller's own, so the study open in the work place stays as it was.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/StoreContext.h"
#include "platform/DialUp.h"
#include "tele/CentreProtocol.h"

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

class CentreStudyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- measurement names ------------------------------------------------------
// The input time a name gives; nothing for a name shorter than 12 characters
// or whose first twelve are not the digits of a real date and time.
std::optional<QDateTime> centreNameTime(std::string_view name);
// The same, failing with the name in the message.
QDateTime centreNameTimeOrThrow(std::string_view name);
// True for a name that can be a folder name below Temp: a real time first, and
// after it neither separators, control characters nor a name of "." or "..".
bool centreNameIsPlain(std::string_view name);
// "dd.MM.yy hh:mm" from the name's digits, as the lists show it.
QString centreNameCaption(std::string_view name);
// The names with their times, oldest first (equal times in no promised order).
// Throws CentreStudyError for a name that is no time.
std::vector<std::string> sortedOldestFirst(const std::vector<std::string>& names);
// The centre's names that are not among the stamps of the patient's local
// studies, in the centre's order.
std::vector<std::string> missingNames(const std::vector<std::string>& centre,
                                      const std::vector<std::string>& localStamps);

// ---- the centre --------------------------------------------------------------
// How to reach the centre: its device server (the items-data server at port +
// 1), the device's login and, when the profile asks for one, the proxy.
struct CentreEndpoint {
  QString host;
  int port = tele::kDeviceServerPort;
  tele::TDeviceDescriptor device;
  std::string zone;
  std::optional<tele::TProxyServerParams> proxy;
  tele::CentreWaits waits{};
};

// The exchanges the loads need; tests stand in for the centre on the loopback.
class ICentreStudies {
 public:
  virtual ~ICentreStudies() = default;
  // The device server's patient request (command 10): the centre's patient id.
  virtual std::int32_t registerPatient(const std::string& requestXml) = 0;
  // The names of the patient's measurements (items-data command 12); none
  // when the centre sends nothing.
  virtual std::optional<std::vector<std::string>> measurementList(std::int32_t serverPatientId) = 0;
  // One measurement package (items-data command 13).
  virtual std::vector<std::uint8_t> measurementPackage(std::int32_t serverPatientId, const std::string& name) = 0;
};

// The real exchanges: every call makes its own clients and frees them when it
// is over; failures are tele::CentreError with the centre's texts.
class CentreStudies final : public ICentreStudies {
 public:
  explicit CentreStudies(CentreEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}
  std::int32_t registerPatient(const std::string& requestXml) override;
  std::optional<std::vector<std::string>> measurementList(std::int32_t serverPatientId) override;
  std::vector<std::uint8_t> measurementPackage(std::int32_t serverPatientId, const std::string& name) override;
  const CentreEndpoint& endpoint() const { return m_endpoint; }

 private:
  CentreEndpoint m_endpoint;
};

// The patient request of the record (texts of the record, the profile's zone).
std::string patientRequestOf(const TPacientInfo& record, const std::string& zone, bool ivr);

// ---- reaching the centre -----------------------------------------------------
struct CentreReachSettings {
  bool SetConnect = false;  // the links are kept up by the program's own keeper
  platform::DialUpSettings dialUp;
  int attempts = 3;
};

enum class CentreReach {
  Answered,    // the probe answered
  Dialled,     // a dial-up attempt succeeded
  DialFailed,  // every dial-up attempt failed
  NoAnswer,    // no dial-up was tried and the probe does not answer
  Cancelled,   // `cancel` was set during the waits
};

struct CentreReachHooks {
  std::function<bool()> probe;                     // the centre's device-server port
  std::function<std::unique_ptr<platform::NetConnector>()> connector;  // a fresh dial-up connector
  std::function<void(const QString&)> stage;       // "Идет установка соединения!" and the like
  std::function<void(std::chrono::milliseconds)> sleep;  // one step of a dial wait
  const std::atomic<bool>* cancel = nullptr;
};

// The connection check before an exchange: the probe; when it does not
// answer, SetConnect is off and a dial-up entry is set, up to three dial-up
// attempts (the second entry too when it is set), then the probe once more.
CentreReach connectToCentre(const CentreReachSettings& settings, const CentreReachHooks& hooks);
inline bool reached(CentreReach r) { return r == CentreReach::Answered || r == CentreReach::Dialled; }
// What the exchanges say when the check fails: no dial-up came up, or the
// centre stayed silent without one.
inline constexpr const char* kNotConnected = "Соединение не установлено!";
inline constexpr const char* kServerSilentTryAgain = "Сервер не отвечает! Повторите попытку!";

// ---- the import ---------------------------------------------------------------
inline constexpr const char* kLoadFinished = "Загрузка завершена";
inline constexpr const char* kLoadingText = "     Загрузка ЭКГ в базу ...   ";

struct ImportedStudy {
  int studyId = 0;
  int patientId = 0;
  bool studyInserted = false;
  bool answerStored = false;  // result.xml had a tactic code above 0
  bool downloaded = false;    // the package was fetched (not found unpacked)
};

class CentreStudyImport {
 public:
  // `tempDir`: the program folder's Temp, where packages are unpacked.
  CentreStudyImport(db::Connection& work, store::StoreSettings settings, std::filesystem::path tempDir,
                    store::StudyNumbers* numbers = nullptr)
      : m_work(work), m_settings(std::move(settings)), m_temp(std::move(tempDir)), m_numbers(numbers) {}

  // Temp/<patient>/Measurements/<name>; throws CentreStudyError for a name
  // that is not plain.
  std::filesystem::path measurementFolder(std::int32_t serverPatientId, const std::string& name) const;
  // Fetches and unpacks the package unless its data.bin is there already;
  // true when it was fetched.
  bool ensureUnpacked(std::int32_t serverPatientId, const std::string& name, ICentreStudies& centre) const;
  // Imports the unpacked measurement into `record` and `ecg` (both cleared
  // first) and the database. Throws CentreStudyError (nothing written) for a
  // damaged measurement or a database failure.
  ImportedStudy import(std::int32_t serverPatientId, const std::string& name, TPacientInfo& record,
                       TW12ECGObj& ecg) const;
  // Both: fetch when needed, then import into a record of its own.
  ImportedStudy load(std::int32_t serverPatientId, const std::string& name, ICentreStudies& centre) const;

 private:
  db::Connection& m_work;
  store::StoreSettings m_settings;
  std::filesystem::path m_temp;
  store::StudyNumbers* m_numbers;
};

// The container's shape for the ECG kind data.bin gives, as the imports set
// it up: one lead (kind 4): type 14, layout 1; two leads (kind 6): three
// channels with the derived one, type 18, layout 3; four leads (kind 7): type
// 19, layout 4; any other: type 0 with the layout's rows (twelve for an
// eight-channel file, whose limb leads the reader derives). The length is the
// file's own for every kind.
struct ImportShape {
  int leads = 12, seconds = 10, ecgType = 0, strok = 12;
};
ImportShape importShape(int kind, int rows, int seconds);

}  // namespace talvesk::archive
