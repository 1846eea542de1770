#pragma once
// The work place's quiet upload of the study in work to the consultation
// centre, after its protocol is printed and at closing: the study's
// measurement package (the patient document, the study document and its
// signal file) saved as Temp/arch.zip and sent as an archive of one study;
// the centre's reply marks the study row sent with the centre's id and
// source. Nothing is asked and nothing is shown: a study the centre did not
// take stays unsent, and the reason goes to Errors.log.

#include <QString>

#include <chrono>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "exchange/MeasurementPackage.h"
#include "settings/CentreProfileFolder.h"
#include "tele/CentreProtocol.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::workplace {

// What the package takes besides the record.
struct CurrentStudyFacts {
  long long patientId = 0;    // the local patient id
  int storedLeadCount = 12;   // of the ECG container
  bool onlyBirthYear = false;
  std::string institution;    // the owner organisation
  std::string diagnoseText1, diagnoseText2;  // the reference names of the diagnosis codes
};

// The package's moment of a record's input time, and its birth date as text.
package::StudyMoment StudyMomentOf(std::chrono::local_seconds t);
std::string BirthDateText(std::chrono::year_month_day d);

// The upload package's entries for the record. Throws package::PackageError
// for a record whose leads the signal file cannot carry.
std::vector<package::PackageEntry> CurrentStudyPackage(const TPacientInfo& record, const CurrentStudyFacts& facts,
                                                       const std::optional<std::string>& probesXml = std::nullopt);

// Marks the studies the centre took: send 1, its id and source, one
// transaction per study; the record's server id when it is one of them.
// False (and `error`) at the first failure.
struct StudyMarkRow {
  int studyId = 0, serverId = 0;
  std::string source;  // Windows-1251
};
bool ApplyStudyMarks(db::Connection& c, const std::vector<StudyMarkRow>& marks, TPacientInfo* record,
                     std::string* error);

// The work place's link to the centre: the port probe, the quiet upload, and
// the unattended consultation send at leaving (through the hook the window
// gives; without it nothing is sent and the reason is logged).
class WorkplaceCentreLink final : public ICentreLink {
 public:
  struct Services {
    std::filesystem::path programDir;       // Temp, Profile
    settings::CentreMode centre;            // which profile the package goes with
    std::function<db::Connection*()> work;  // the work database
    TPacientInfo* record = nullptr;         // the study in work
    std::function<CurrentStudyFacts()> facts;  // of the study in work
    QString host;
    int port = tele::kDeviceServerPort;
    tele::CentreWaits waits{};
    int probeMs = 3000;
    std::function<bool(int studyId)> consult;  // the consult button's send without questions
  };
  explicit WorkplaceCentreLink(Services services) : m_s(std::move(services)) {}

  bool reachable(const std::string& host, int port) override;
  bool sendPackage(int studyId) override;
  bool sendForConsultation(int studyId) override;

  // Why the last send failed; empty after a success.
  const std::string& lastFailure() const { return m_lastFailure; }

 private:
  bool fail(const std::string& why);

  Services m_s;
  std::string m_lastFailure;
};

}  // namespace talvesk::workplace
