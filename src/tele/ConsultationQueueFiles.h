#pragma once
// The consultation's state files in the data folder, each an ini file in
// Windows-1251 read and written through IniFile (section and key names in any
// case, and the file name too: "Queue.ini" is queue.ini):
//   queue.ini       a section per study delivered and not yet answered, named
//                   by the centre's measurement id;
//   Answer.ini      a section per answer received, named by the measurement id;
//   NotSendedQueue.ini  a section per study whose sending failed, named by the
//                   local study id (never read by the program);
//   lastMeasurementIDFromQueue.ini  the answer poll's place in a long queue.
// Each operation opens its file, does its work and lets it go; nothing is
// cached. A missing file reads as empty; a write creates it. Writers return
// false when the file could not be written.
//
// Section names are formatted here from integers only, so a name never makes
// a path or another section than the one meant.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::tele {

// The study as it was sent, the snapshot the queue entries are written from.
struct QueuedStudy {
  int id = 0;            // study.id
  std::string FIO;       // the patient's full name
  std::string DateTime;  // the study's input date and time, "dd.MM.yyyy h:mm:ss"
  int GR = 0;            // birth year
  std::string POL;       // the one-letter gender text
};

inline constexpr const char* kQueueFile = "queue.ini";
inline constexpr const char* kAnswerFile = "Answer.ini";
inline constexpr const char* kNotSentFile = "NotSendedQueue.ini";
inline constexpr const char* kLastMeasurementFile = "lastMeasurementIDFromQueue.ini";
inline constexpr const char* kDeliveredStatus = "ЭКГ на сервер уже доставлена.";

// `name` in `folder`, in whatever case it stands there; as given when absent.
std::filesystem::path fileInAnyCase(const std::filesystem::path& folder, const std::string& name);

// After delivery: ID, StatusCode 0 and Status, then ID, FIO, DateTime, GR, POL
// and ExpertsID (the comma list the study is addressed to; empty when the
// centre distributes it).
bool WriteDelivered(const std::filesystem::path& dataPath, int measurementId, const QueuedStudy& study,
                    const std::string& expertsId);
// A status event: StatusCode 2 when the text says "доставлена", else 3.
bool WriteServerStatus(const std::filesystem::path& dataPath, int measurementId, const std::string& statusText);
// An expert took the study into their queue.
bool WriteExpertAssigned(const std::filesystem::path& dataPath, int measurementId, const QueuedStudy& study,
                         int edition, const std::string& expertName);

// What an answer does to the measurement's queue entry.
enum class Narrowing {
  Erased,     // the entry and Temp/<measurement id> are gone
  Narrowed,   // the entry waits for the one expert left in ExpertsID
  Unchanged,  // the entry stays as it was
};
// ExpertsID empty, or only the answering expert: the entry and its folder
// under `tempFolder` go. Two experts: the answering one leaves the list and
// the entry waits for the other (when neither answered, for the second).
// Anything else: unchanged.
Narrowing NarrowOnAnswer(const std::filesystem::path& dataPath, const std::filesystem::path& tempFolder,
                         int measurementId, const std::string& answeringExpertId);

// An answer received: its section in Answer.ini.
bool AddAnswer(const std::filesystem::path& dataPath, int measurementId, const QueuedStudy& study);

// The first queue.ini section, in file order, whose ID is `studyId`.
struct QueuePlace {
  int measurementId = 0;
  std::string status;   // empty when missing
  int statusCode = -1;  // -1 when missing
};
std::optional<QueuePlace> FindInQueue(const std::filesystem::path& dataPath, int studyId);
int QueueCount(const std::filesystem::path& dataPath);

// The unviewed list's "Удалить": the first section of `file` whose ID is
// `studyId`; false when there is none. "Удалить все": the file goes.
bool EraseFirstWithId(const std::filesystem::path& file, int studyId);
bool DeleteAll(const std::filesystem::path& file);

// A failed sending: NotSendedStatusCode=0 in the study's section.
bool WriteNotSent(const std::filesystem::path& dataPath, int studyId);

int ReadLastMeasurementId(const std::filesystem::path& dataPath);
bool WriteLastMeasurementId(const std::filesystem::path& dataPath, int measurementId);

}  // namespace talvesk::tele
