#pragma once
// The remaining commands of the ECG work place, without a screen: the
// consultation queue and consultant lookups the consultation sending also
// uses, accepting the centre's conclusion, the connection information, the
// consultation key of the express mode, the navigator over the findings and
// the input of the alternans analysis. The window forwards its buttons here.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "twa/AlternansSeries.h"

namespace talvesk {
class TW12ECGObj;
class LeadSamples;
namespace db {
class Connection;
}
namespace analysis {
struct WorkArea;
}
}  // namespace talvesk

namespace talvesk::workplace {

// ---- the consultation queue (queue.ini of the data folder) ----

// The first section, in file order, whose ID is `studyId`: `section` its
// name (the centre's measurement number), `statusText` its Status (empty when
// missing), `statusCode` its StatusCode (-1 when missing); true. Sections
// whose name is no number are passed over. False when the study is not
// queued (no file, no sections, no match): `statusText` empty, `statusCode`
// -1, `section` unchanged.
bool FindInQueue(const std::filesystem::path& dataPath, int studyId, int& section, QString& statusText,
                 int& statusCode);
// The number of sections of queue.ini (0 without the file).
int queueCount(const std::filesystem::path& dataPath);

// True when study `studyId` has been consulted (consulting 1 or more): `name`
// the consultant's name. False with an empty name otherwise, also for a study
// without its consultant row. Throws TMyException on a database error.
bool GetConsultantName(db::Connection& c, int studyId, QString& name);
// Studies not yet sent to the centre. Throws TMyException on a database error.
int unsentStudyCount(db::Connection& c);

// The three lines of the connection information (CR LF between them).
QString connectionInfoText(bool centreAnswers, int queued, int unsent);

// ---- commands ----

struct CommandHooks {
  std::filesystem::path dataPath;
  std::function<db::Connection*()> work;
  std::function<void(const QString&)> message;
  std::function<bool(const std::string& host, int port)> probeServerPort;  // 5 s at most
  std::string ServerIP;
  int ServerPort = 0;
  std::function<void()> startAnswerPoll;  // the archive's answer poll, at once
  // The consultation sending of the teleconsultation client.
  std::function<void()> sendToConsultation;  // without the address, registration and zone prompts
  std::function<void()> consult;             // the consultation button's click
  std::function<void()> reregister;          // "Повторная регистрация"
  std::function<bool()> editPatientData;     // the patient dialog; true for OK
  std::function<void(int studyId)> reselect;  // SelectPacient(study, Full false)
  // The operations journal (kind, text) and the current record's line in it:
  // "fio <full name> card <card number>".
  std::function<void(const std::string& kind, const std::string& text)> operationsLog;
  std::function<std::string()> patientLine;
};

class WorkplaceCommands {
 public:
  explicit WorkplaceCommands(CommandHooks hooks) : m_hooks(std::move(hooks)) {}

  // "Принять заключение": the answer poll at once for a queued study.
  void BtnRefreshClick(int studyId);
  // The connection information box.
  void btnInfoClick();
  // Mouse down on "Консультация": the right button sends at once unless the
  // expert is chosen from the menu.
  void BtnConsultMouseDown(bool rightButton, bool selectCardiolog);
  // F2: the express-mode consultation of the current study.
  struct ExpressState {
    bool ExtrMode = true;
    bool NewRegistration = false;
    bool& PatientDataEdited;
    int& OpenStudyID;
    int currentStudy = 0;
  };
  void aConsultExpertModeExecute(ExpressState s);
  // A double click on the patient's name, birth year, sex or policy number:
  // the patient data dialog over the open study, journalled before and after
  // as a correction, and on OK the study selected again without questions.
  // Nothing in the "-STARTXML" start or while editing is forbidden. True when
  // the data were stored.
  struct CorrectionState {
    bool startXml = false;       // the first switch is "-STARTXML"
    bool ZapretEdit = false;
    bool recordFirst = false;    // the "-L" and "-TV" starts: the open study is the record's
    bool NewRegistration = false;
    int& OpenStudyID;
    int currentStudy = 0;        // the current record's study number
  };
  bool LblDateDblClick(CorrectionState s);

 private:
  CommandHooks m_hooks;
};

// ---- findings navigator ----

// The position among the findings of the first column: -1 before the first
// (the start of the record), the count after the last (its end).
class FindingsNavigator {
 public:
  enum class Action { Nothing, ShowFinding, HideAtEnd, HideAtStart };
  // A new selection: its findings, the position before the first.
  void reset(std::vector<int> cycles);
  Action next();
  Action previous();
  int AbnormalIndex() const { return m_index; }
  const std::vector<int>& AbnormalCycles() const { return m_cycles; }
  // The finding's cycle for ShowFinding.
  int shownCycle() const;

 private:
  std::vector<int> m_cycles;
  int m_index = -1;
};

// ---- alternans analysis input ----

// One complex as the alternans analysis takes it.
using TQRSParam = twa::TQRSParam;
inline constexpr int kAlternansMinComplexes = 128;

// A cycle of the first column: its class and the first lead's key points 1..19.
struct AlternansCycle {
  int eks = 0;
  std::array<int, 20> keyPoints{};  // [p], 1..19
};
// The key point of the QRS apex: by the largest of the first lead's
// parameters 5..9 (the first of equal ones), 9, 10, 10, 11 or 12.
int qrsApexPoint(const std::array<float, 5>& tc5to9);
// The complexes of the usable cycles, repeated in turn up to 128 (128 zero
// records when none is usable); empty when there are no cycles.
std::vector<TQRSParam> alternansComplexes(const std::vector<AlternansCycle>& cycles, const std::array<float, 5>& tc5to9);
// The same from a measured work area (column 1, its first lead).
std::vector<TQRSParam> alternansComplexes(const analysis::WorkArea& wa);
// One lead per channel of the ECG, seconds × rate working samples each.
std::vector<std::vector<std::int32_t>> alternansLeads(const TW12ECGObj& ecg, const LeadSamples& work);

}  // namespace talvesk::workplace
