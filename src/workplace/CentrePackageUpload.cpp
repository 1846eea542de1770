/*
 * Packs the study in work into an archive, sends it to the centre and writes the centre's reply
 * into the study rows. sendPackage drives the whole path: it checks the record and the profile,
 * adds diagnosis names to the facts, has CurrentStudyPackage build the entries, uploads the zip
 * and passes the marks to ApplyStudyMarks. Its failures, exceptions included, end in fail(), which
 * keeps the reason, logs it and returns false. The port probe and the consultation send stand
 * apart from that path.
 */
#include "workplace/CentrePackageUpload.h"

#include <QTcpSocket>

#include <chrono>

#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "shell/DeviceProfile.h"
#include "tele/ConsultationUpload.h"
#include "workplace/EarlierStudiesPack.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

package::StudyMoment StudyMomentOf(std::chrono::local_seconds t) {
  using namespace std::chrono;
  // Rounding down to the day keeps the time of day non-negative for moments before 1970 too: one
  // second before the epoch gives 31 December 1969, 23:59:59. An input of 5 March 2024 14:07:09
  // gives {2024, 3, 5, 14, 7, 9}.
  const local_days day = floor<days>(t);
  const year_month_day d{day};
  const hh_mm_ss<seconds> hms{t - day};
  return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day())), static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

std::string BirthDateText(std::chrono::year_month_day d) {
  return package::DateText({static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                            static_cast<int>(static_cast<unsigned>(d.day()))});
}

std::vector<package::PackageEntry> CurrentStudyPackage(const TPacientInfo& r, const CurrentStudyFacts& f,
                                                       const std::optional<std::string>& probesXml) {
  const int layoutCode = r.LeadList[0];
  // Whole seconds only: the integer division drops a started second, so 10.9 s counts as 10. The
  // same value goes to the signal plan and the study document, which keeps the two in agreement.
  const int seconds = r.SamplesPerLead() / package::kSamplesPerSecond;
  // A six-lead record is shown as six leads when its layout says six rows.
  const package::DataBinPlan plan =
      package::CurrentStudyDataBinPlan(f.storedLeadCount, layoutCode, r.LeadList[1], layoutCode == 6, seconds);

  package::PatientDocument p;
  p.id = f.patientId;
  p.name = r.FIO();
  p.birthDate = BirthDateText(r.Birthday());
  p.address = r.Address();
  p.gender = r.SexS();
  p.policy = r.PolicyNum();
  p.onlyBirthYear = f.onlyBirthYear;
  p.workPlace = r.WorkPlace();
  p.institution = f.institution;
  p.constitution = std::to_string(r.Constitution());
  p.card = r.Card;

  package::StudyDocument s;
  s.area = r.Area();
  s.doctor = r.Doctor();
  s.department = r.Otdel;
  s.institution = f.institution;
  // PacientNum is the study's id, the one sendPackage compares with studyId; the patient's id
  // comes from the facts.
  s.localId = r.PacientNum;
  s.constitution = std::to_string(r.Constitution());
  s.ads = r.ADS();
  s.add = r.ADD();
  s.medicament = r.MedicamentCode();
  s.diagnose1 = r.DiagnosCode1();
  s.diagnose2 = r.DiagnosCode2();
  s.diagnoseText1 = f.diagnoseText1;
  s.diagnoseText2 = f.diagnoseText2;
  s.layoutCode = layoutCode;
  s.storedLeadCount = f.storedLeadCount;
  s.seconds = seconds;

  package::UploadStudy study{StudyMomentOf(r.InputDate()), package::StudyDocumentXml(s),
                             package::WriteDataBin(plan.names, plan.leads, r.MainSamples(), plan.points), probesXml};
  return package::UploadPackageEntries(f.patientId, package::PatientDocumentXml(p), {study});
}

bool ApplyStudyMarks(db::Connection& c, const std::vector<StudyMarkRow>& marks, TPacientInfo* record,
                     std::string* error) {
  auto failed = [error](const QString& why) {
    if (error) *error = why.toStdString();
    return false;
  };
  for (const StudyMarkRow& m : marks) {
    // Each study commits by itself, so marks written before a failure stay and the rows after it
    // are not tried. An empty list returns true with nothing written.
    db::Transaction t(c.newTransaction());
    if (!t.isActive()) return failed(t.error());
    db::Query q(c.newQuery("UPDATE study SET send = 1, idserv = :idserv, source = :source WHERE id = :id"));
    q.bind(QStringLiteral("idserv"), m.serverId);
    // The source arrives in Windows-1251 and is converted here, so callers must pass it on
    // unconverted.
    q.bind(QStringLiteral("source"), QString::fromStdString(cp::cp1251ToUtf8(m.source)));
    q.bind(QStringLiteral("id"), m.studyId);
    if (!q.exec()) return failed(q.error());
    if (!t.commit()) return failed(t.error());
    // The record in memory changes only after the commit, so it does not carry a server id that
    // the row failed to get.
    if (record && m.studyId == static_cast<int>(record->PacientNum)) record->IDServ = m.serverId;
  }
  return true;
}

bool WorkplaceCentreLink::fail(const std::string& why) {
  m_lastFailure = why;
  MyExceptionLog().Add("(centre upload) " + why);
  return false;
}

// Blocks the calling thread for up to probeMs. It tests the host and port it is given, not those
// of the services, and leaves lastFailure as it was.
bool WorkplaceCentreLink::reachable(const std::string& host, int port) {
  QTcpSocket socket;
  socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
  const bool ok = socket.waitForConnected(m_s.probeMs);
  socket.abort();
  return ok;
}

bool WorkplaceCentreLink::sendPackage(int studyId) {
  m_lastFailure.clear();
  TPacientInfo* r = m_s.record;
  db::Connection* c = m_s.work ? m_s.work() : nullptr;
  // The package is built from the record in memory, so any other study id is refused: otherwise
  // one study's signal would be sent under another's id.
  if (!r || !c || static_cast<int>(r->PacientNum) != studyId)
    return fail("study " + std::to_string(studyId) + " is not the study in work");
  // In expert mode without a Servers folder nothing is written or sent.
  const std::optional<app::DeviceProfile> profile = app::ReadDeviceProfile(m_s.programDir, m_s.centre);
  // Checked before the archive is touched, so without a profile the previous arch.zip stays in
  // place.
  if (!profile) return fail("no expert profile: the program folder has no Servers folder");
  try {
    // Probes.xml goes with the study when it has probes or long leads at 200 Hz.
    const std::optional<std::string> probes = CurrentStudyProbesXml(*c, studyId, r->TestNeb(), {200});
    CurrentStudyFacts facts = m_s.facts ? m_s.facts() : CurrentStudyFacts{};
    db::Query names(c->newQuery("SELECT name FROM diagn WHERE kd = :kd"));
    auto nameOf = [&](int code) -> std::string {
      // Codes up to 23 get an empty name without a query: 21 gives no text, 24 is looked up. A
      // code absent from the table also gives an empty name, while a failed query throws and ends
      // the send.
      if (code <= 23) return {};
      names.bind(QStringLiteral("kd"), code);
      if (!names.exec()) throw package::PackageError(names.error().toStdString());
      return names.next() ? names.value(0).toString().toStdString() : std::string();
    };
    facts.diagnoseText1 = nameOf(r->DiagnosCode1());
    facts.diagnoseText2 = nameOf(r->DiagnosCode2());

    const fs::path zip = m_s.programDir / "Temp" / "arch.zip";
    std::error_code ec;
    // The error code overload keeps an absent file from throwing. The path is fixed, so two sends
    // must not run at the same time.
    fs::remove(zip, ec);
    package::SavePackage(zip, package::BuildPackage(CurrentStudyPackage(*r, facts, probes)));

    const app::DeviceProfile& device = *profile;
    tele::ConsultationUpload::Settings settings;
    settings.host = m_s.host;
    settings.port = m_s.port;
    settings.deviceId = device.DeviceFolder;
    // Login and password are converted to Windows-1251 for the upload; the folder name used as
    // device id is passed unchanged.
    settings.deviceName = cp::utf8ToCp1251(device.DeviceLogin);
    settings.key = cp::utf8ToCp1251(device.DevicePassword);
    settings.waits = m_s.waits;
    tele::ConsultationUpload upload(settings, {});
    const std::vector<tele::StudyMark> marks = upload.UploadArchive(zip, {studyId});

    std::vector<StudyMarkRow> rows;
    for (const tele::StudyMark& m : marks) rows.push_back({m.studyId, m.serverId, m.source});
    std::string why;
    // fail() runs only when the marks could not be stored. The upload has already returned by
    // then, so false here does not mean that the centre lacks the study.
    return ApplyStudyMarks(*c, rows, r, &why) || fail(why);
  } catch (const std::exception& e) {
    return fail("study " + std::to_string(studyId) + ": " + e.what());
  }
}

bool WorkplaceCentreLink::sendForConsultation(int studyId) {
  m_lastFailure.clear();
  if (!m_s.consult) return fail("study " + std::to_string(studyId) + ": no consultation send is set up");
  // The hook's answer is returned as it is; only a missing hook is logged here.
  return m_s.consult(studyId);
}

}  // namespace talvesk::workplace
