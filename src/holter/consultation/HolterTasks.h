#pragma once
// The local queue of long recordings sent to the consultation centre: one
// task per sent folder, kept in Settings/MeasurementProcessTasks1.xml (UTF-8,
// at most the newest 30 written), with the state the centre reports for it.
//
// `MeasurementProcessTasks` is the plain list and its file. `TaskQueue` puts
// the one lock around it that the main thread and the refreshing threads
// share: a refresh holds the lock for its whole run, server calls included,
// so a newer refresh waits for an older one and the main thread never sees a
// half-applied refresh.
//
// Date-times are days since 30 December 1899 with the time as the fraction;
// "now" comes from an injected clock so the time rules can be tested.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talvesk::tele {
class ItemsDataServerClientHolter;
}

namespace talvesk::holter {

// The local time as days since 30 December 1899.
double oleNow();
using OleClock = std::function<double()>;

enum TaskStatus : std::uint8_t {
  kTaskNone = 0,
  kTaskSent = 1,
  kTaskChoosingDoctor = 2,
  kTaskAssigned = 3,
  kTaskSentToDoctor = 4,
  kTaskProcessing = 5,
  kTaskProcessed = 6,
};
// The list's text of a status; "?" for a value no status has (a damaged file).
const char* TaskStatusText(int status);

// The most tasks the file holds: the newest ones.
inline constexpr std::size_t kTasksWritten = 30;
// How long a doctor's processing blocks a new sending of the same folder.
inline constexpr double kProcessingLockDays = 20.0 / 24.0;
inline constexpr const char* kDispatcherName = "Диспетчер";

struct MeasurementProcessTask {
  double Timestamp = 0;
  std::int32_t MeasurementID = 0;
  std::string ID;    // [Police] Num of the folder
  std::string Path;  // the folder, ending with "/"
  std::string FIO;
  std::int32_t Gender = 1;  // 1 male
  std::string BirthDate;    // [Police] BirthDate as stored
  std::uint8_t Status = kTaskNone;
  double Status_Timestamp = 0;
  std::string ExpertID, ExpertName;
};
using TaskPtr = std::shared_ptr<MeasurementProcessTask>;

// "Прошло времени" of a task at `now`: from the status time in status 5,
// else from the sending time; "?" when that time is 0; "NN мин." under an
// hour, else "HH ч. NN мин." with the whole hours counted (days included).
std::string ElapsedText(const MeasurementProcessTask& task, double now);

class MeasurementProcessTasks {
 public:
  // `file` is Settings/MeasurementProcessTasks1.xml of the program folder.
  explicit MeasurementProcessTasks(std::filesystem::path file, OleClock clock = oleNow);

  // Reads the file: nothing when it is missing, cannot be parsed or holds a
  // Version other than 0. Items lacking an element take its default.
  void Load();
  // Writes the newest 30 tasks (Item<index in the list>); false when the file
  // cannot be written.
  bool Save();

  // Replaces the folder's task by a new one at the end, from the folder's
  // Pacient.dta, and saves.
  void AddTask(const std::string& folder, std::uint8_t status, const std::string& expertName,
               const std::string& expertId);
  // Takes the task out and saves. The object stays valid for its holders.
  void RemoveTask(const MeasurementProcessTask* task);
  TaskPtr FindByPath(const std::string& folder) const;
  TaskPtr FindById(std::int32_t measurementId) const;
  std::vector<std::int32_t> GetMeasurementIDs() const;
  std::uint8_t GetStatus(std::int32_t measurementId) const;
  void SetStatus(std::int32_t measurementId, std::uint8_t status, double time);
  void SetExpert(std::int32_t measurementId, const std::string& expertId, const std::string& expertName);
  // No only for a task in status 5 whose doctor started 20 hours ago or less.
  bool CanCancel(std::int32_t measurementId) const;

  const std::vector<TaskPtr>& tasks() const { return m_tasks; }
  const std::filesystem::path& file() const { return m_file; }
  double now() const { return m_clock(); }

 private:
  std::filesystem::path m_file;
  OleClock m_clock;
  std::vector<TaskPtr> m_tasks;
};

// The queue with its lock and the refresh of its states from the centre.
class TaskQueue {
 public:
  // Makes a logged-in items-data client of the centre (it connects at once).
  using ClientFactory = std::function<std::unique_ptr<tele::ItemsDataServerClientHolter>()>;
  TaskQueue(std::filesystem::path file, ClientFactory clients, OleClock clock = oleNow);

  void setClientFactory(ClientFactory clients) { m_clients = std::move(clients); }
  std::mutex& lock() { return m_lock; }
  // The list; hold lock() while using it.
  MeasurementProcessTasks& list() { return m_tasks; }

  // Asks the centre for the state of every task and stores the changes.
  // `stopRequested` is looked at after each task: when it says yes the
  // refresh ends there (false) and saves nothing more. Centre failures are
  // thrown (CentreError).
  bool UpdateTaskStates(const std::function<bool()>& stopRequested = {});

 private:
  std::mutex m_lock;
  MeasurementProcessTasks m_tasks;
  ClientFactory m_clients;
};

}  // namespace talvesk::holter
