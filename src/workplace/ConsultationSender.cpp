/*
 * Gathers what one consultation send needs from the order, settings, hooks and database, and hands
 * it to SendECGToCenter. The priority is settled first because a cancelled dialog must change
 * nothing; only then is the earlier upload in m_device replaced. The new one stays in m_device
 * after Send returns, since its thread works on. Function hooks are optional, and each is tested
 * before it is called.
 */
#include "workplace/ConsultationSender.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/CodePage.h"
#include "database/Query.h"
#include "database/store/StudyColumns.h"
#include "workplace/EarlierStudiesPack.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

// The referral's name as stored in the study row, kept to a plain file name
// of the program's xml folder: a stored name never reaches another folder.
std::optional<fs::path> referralFileOf(const fs::path& programDir, const QString& stored) {
  // Only the last component is kept: "a/b/ref.xml" becomes xml/ref.xml under the program folder.
  // Names that reduce to nothing, such as "a/", or to a dot entry give no file.
  const fs::path name = fs::path(stored.trimmed().toStdString()).filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return programDir / "xml" / name;
}

std::optional<package::HospitalFile> readHospitalFile(const fs::path& file) {
  std::error_code ec;
  // The error_code overload reports an unreachable path as no regular file instead of throwing, so
  // the send goes on without the file.
  if (file.empty() || !fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  package::HospitalFile f;
  f.name = file.filename().string();
  f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The iterators read the buffer directly and leave the stream's state alone, so this catches a
  // file that did not open.
  if (!in && !in.eof()) return std::nullopt;
  return f;
}

// The record's ECG kind, as its main ECG row's layout gives it.
int ecgKindOf(db::Connection& c, int studyId) {
  db::StoredProc otv(c, QStringLiteral("LOADOTV"));
  otv.set(QStringLiteral("ID_S"), studyId);
  if (!otv.open()) throw std::runtime_error(otv.error().toStdString());
  // No row means kind 1, the same default the request has without a database; a failed call throws
  // instead and ends the send.
  return otv.next() ? otv.value(QStringLiteral("ECG_TYPE")).toInt() : 1;
}

}  // namespace

bool ConsultationSender::Send(const TPacientInfo& record, const ConsultOrder& order, bool unattended,
                              std::atomic<bool>* sendFinished) {
  int priority = 0;
  // Nobody is there to answer a dialog in an unattended send, so the grade decides: 5 gives
  // priority 3, 4 gives 0. A missing grade hook counts as grade 0.
  if (unattended || m_s.UrgencyStatus != 0) {
    priority = PriorityOfGrade(m_h.urgencyGrade ? m_h.urgencyGrade() : 0);
  } else {
    const std::optional<int> chosen =
        m_h.choosePriority ? m_h.choosePriority(order.expertsId, order.expertName) : std::optional<int>(0);
    // Returning here keeps the previous upload and m_last as they were.
    if (!chosen) return false;
    priority = *chosen;
  }

  // The one upload object: the earlier one goes first, with its thread.
  m_device.reset();
  if (m_h.showProgress) m_h.showProgress(QString::fromUtf8(kSendingPlease));
  const auto hint = [this](const std::string& text) {
    if (m_h.setHint) m_h.setHint(QString::fromStdString(text));
  };
  hint(" Установка соединения... ");
  tele::ConsultationUpload::Settings s;
  s.host = m_s.host;
  s.port = m_s.port;
  s.deviceId = cp::utf8ToCp1251(order.device.DeviceFolder);
  s.deviceName = cp::utf8ToCp1251(order.device.DeviceLogin);
  s.key = cp::utf8ToCp1251(order.device.DevicePassword);
  s.dispatchPolicy = m_s.DispatchPolitic;
  s.dataPath = m_s.dataPath;
  s.tempFolder = m_s.programDir / "Temp";
  s.unattended = unattended;
  s.expertsOnline = order.expertsOnline > 0;
  s.waits = m_s.waits;
  s.sendFinished = sendFinished;
  m_device = std::make_unique<tele::ConsultationUpload>(s, order.sending);

  db::Connection* work = m_h.work ? m_h.work() : nullptr;
  const int studyId = static_cast<int>(record.PacientNum);
  ConsultationRequest q;
  q.patientRequestXml = order.patientRequestXml;
  q.priority = priority;
  q.expertsId = order.expertsId;
  q.operatorPhone = order.operatorPhone;
  q.citoComment = m_h.citoComment ? m_h.citoComment() : std::string();
  q.hint = hint;
  // An attended send ignores the numbers, so values left from a synchronisation do not reach its
  // progress text.
  if (unattended && m_syncNumber > 0 && m_syncCount > 0) {
    q.syncNumber = m_syncNumber;
    q.syncCount = m_syncCount;
  }
  if (work) q.kind = ecgKindOf(*work, studyId);
  q.sixShownAsSix = record.LeadList[0] == 6;

  // A study without its exchange file yet takes the one its referral names,
  // completed with the measurement results.
  fs::path hospital = m_h.hospitalFile ? m_h.hospitalFile() : fs::path();
  // Noted before the look-up below; the two names differ in sendLog.log only when the referral
  // supplied the file.
  q.hospitalFileOnEntry = hospital.string();
  if (hospital.empty() && work) {
    QString error;
    if (const std::optional<QString> stored = store::GetParusXmlFileName(*work, studyId, &error))
      if (const std::optional<fs::path> file = referralFileOf(m_s.programDir, *stored)) {
        hospital = *file;
        // Adopted before readHospitalFile runs, so the bytes packed are those after the hook has
        // completed the file.
        if (m_h.adoptHospitalFile) m_h.adoptHospitalFile(hospital);
      }
  }
  q.hospitalFileFound = hospital.string();
  if (m_h.startedForHospital || !hospital.empty()) q.hospitalFile = readHospitalFile(hospital);
  if (work) q.probesXml = CurrentStudyProbesXml(*work, studyId, record.TestNeb(), {200, 250});

  // Must precede SendECGToCenter, which starts the upload: signals emitted before the connection
  // would be lost.
  if (m_h.connectEvents) m_h.connectEvents(*m_device);
  const CurrentStudyFacts facts = m_h.facts ? m_h.facts() : CurrentStudyFacts{};
  // Assigned only when the call returns; after an exception lastSent still describes the previous
  // successful start.
  m_last = SendECGToCenter(m_s.programDir, record, facts, q, *m_device, work);
  return true;
}

}  // namespace talvesk::workplace
