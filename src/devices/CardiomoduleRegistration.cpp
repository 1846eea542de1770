/*
 * Records an ECG from the monitor and stores it with its patient and study. StartReg drives the
 * sequence: entry, recording through record(), joining of two groups by takeGroup when needed,
 * conversion to a row, saving with the writer from replaceMainRow, and opening the study. The
 * container ecg carries the samples between these steps, and the local step text carries the name
 * of the stage into the error message. Exceptions end in one handler, while a refused entry or a
 * recording that was not made returns directly.
 */
#include "devices/CardiomoduleRegistration.h"

#include <algorithm>
#include <stdexcept>

#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "devices/LastNumFile.h"

namespace talvesk::devices {

namespace {

using Kind = RegistrationOutcome::Kind;

RegistrationOutcome outcome(Kind kind, QString message = {}, int studyId = 0) {
  RegistrationOutcome o;
  o.kind = kind;
  o.message = std::move(message);
  o.studyId = studyId;
  return o;
}

// One recording with the queue timer off and RecordingBusy set; an exception
// of the monitor comes back as the "StartRecord" failure.
MonitorRun record(RegistrationServices& s, int mode, RecordingGlobals& g, TPacientInfo& info, TW12ECGObj& ecg,
                  const std::string& number) {
  if (s.queueTimer) s.queueTimer(false);
  if (s.recordingBusy) s.recordingBusy(true);
  RecordingRequest r;
  r.mode = mode;
  r.leadMask = 4;  // not used by the rest modes
  r.pacemaker = PacemakerOf(info.DiagnosCode1(), info.DiagnosCode2(), false);
  MonitorRun run;
  try {
    run = RunKVXMonitor(s.monitor, r, g, ecg, number.c_str());
  } catch (const std::exception& e) {
    if (s.queueTimer) s.queueTimer(true);
    throw std::runtime_error(std::string("StartRecord: ") + e.what());
  }
  ecg.PatientNumRef = nullptr;  // the number's text lives only for the recording
  if (s.queueTimer) s.queueTimer(true);
  return run;
}

// Channel c of a six-lead group recording goes to lead `leads[c]` (0-based).
void takeGroup(const TW12ECGObj& ecg, const std::array<int, 6>& leads, TUnPackedECG& twelve) {
  // In group 2 channel 3 goes to lead index 9, which is V4. Only the shorter of the two lengths is
  // copied, so a recording that ends early leaves the zeros of `twelve` behind its last sample.
  for (std::size_t c = 0; c < leads.size() && c < ecg.UnPackedECG.size(); ++c) {
    const auto& from = ecg.UnPackedECG[c];
    auto& to = twelve[static_cast<std::size_t>(leads[c])];
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
  }
}

QDateTime qDateTimeOf(std::chrono::local_seconds t) {
  // Rounding down, not toward zero, keeps the time of day positive for dates before 1970: -1 s
  // gives 31 December 1969 and 23:59:59.
  const auto days = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{t - days};
  return QDateTime(QDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                         static_cast<int>(static_cast<unsigned>(ymd.day()))),
                   QTime(static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                         static_cast<int>(hms.seconds().count())));
}

std::chrono::local_seconds localSecondsOf(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return std::chrono::local_days{std::chrono::year{d.year()} / d.month() / d.day()} +
         std::chrono::hours{h.hour()} + std::chrono::minutes{h.minute()} + std::chrono::seconds{h.second()};
}

}  // namespace

int lengthItemOf(int seconds) {
  switch (seconds) {
    case 20: return 1;
    case 30: return 2;
    case 40: return 3;
    case 60: return 4;
    default: return 0;
  }
}

int secondsOfLengthItem(int item) {
  static constexpr int kSeconds[] = {10, 20, 30, 40, 60};
  // A length outside the list does not survive the round trip: 45 s becomes item 0, which is 10 s.
  return item >= 0 && item < 5 ? kSeconds[item] : 10;
}

store::EcgRowWriter replaceMainRow(db::Connection& connection, const store::EcgRow& row) {
  // The row is captured by copy but the connection by reference, so the connection has to outlive
  // the returned writer.
  return [&connection, row](int studyId, bool studyInserted, QString* error) {
    // A study that was there before would otherwise end up with two main rows; its rows of other
    // types stay. A failed delete stops before the insert.
    if (!studyInserted) {
      db::Query drop(connection, "DELETE FROM ecg WHERE study_id = :id AND \"TYPE\" IN (0, 15)");
      drop.bind(QStringLiteral("id"), studyId);
      if (!drop.exec()) {
        if (error) *error = drop.error();
        return false;
      }
    }
    return store::InsertEcgRow(connection, studyId, row, nullptr, error);
  };
}

RegistrationOutcome StartReg(RegistrationServices& s, const RegistrationSetup& setup, RecordingGlobals& g,
                             TPacientInfo& info, TW12ECGObj& ecg) {
  QString step;
  try {
    // The entry first: a refused entry leaves the buffers and the record as they were.
    step = QStringLiteral("StorePacient");
    QString why;
    if (setup.workMode == 1 && s.storeEntry && !s.storeEntry(info, &why)) {
      if (s.message && !why.isEmpty()) s.message(why);  // an entry frame may have told the user itself
      return outcome(Kind::Failed, why);
    }
    // storeEntry, which sets the input date, does not run in mode 2, so a repeat study gets its
    // own date here; a new ECG of the same study keeps the date in the record.
    if (setup.workMode == 2 && setup.RepeatRegistration) info.setInputDate(localSecondsOf(QDateTime::currentDateTime()));
    if (s.waitForDevice) s.waitForDevice();
    info.ClearLeads();
    // Kept as a named string because record() passes on a pointer into it, which must hold through
    // both group recordings.
    const std::string number = std::to_string(info.PacientNum);
    const int seconds = g.ECGDlitelnost > 0 ? g.ECGDlitelnost : 10;

    step = QStringLiteral("StartRecord");
    if (setup.RegMethod == 2) {
      // Both group recordings go through the same ecg container, so the six channels of each are
      // put aside here before the next one starts.
      TUnPackedECG twelve(12, PUnPackedECGLead(static_cast<std::size_t>(seconds) * kRecordingRate, 0));
      for (int group = 1; group <= 2; ++group) {
        if (!setup.ExtrMode && s.message)
          s.message(QString::fromUtf8(kElectrodesPrompt) + QString::fromUtf8(group == 1 ? kFirstGroupText : kSecondGroupText));
        const MonitorRun run = record(s, group, g, info, ecg, number);
        // No group is kept alone: a cancel in group 2 drops group 1 too. An empty message counts
        // as cancelled, a text as a recording that could not be made. The work mode goes to 7 when
        // a study was open and to 0 for a new one.
        if (!run.recorded()) {
          if (s.setWorkMode) s.setWorkMode(setup.workMode == 2 ? 7 : 0);
          if (!run.message.empty() && s.message) s.message(QString::fromStdString(run.message));
          return outcome(run.message.empty() ? Kind::Cancelled : Kind::NotRecorded, QString::fromStdString(run.message));
        }
        takeGroup(ecg, group == 1 ? std::array<int, 6>{0, 1, 2, 6, 7, 8} : std::array<int, 6>{3, 4, 5, 9, 10, 11},
                  twelve);
      }
      // ecg holds just the second group at this point, so its format and channel leads are set
      // anew for twelve leads before the joined samples go in.
      ecg.SetECGType(0);
      ecg.SetECGFormat(12, static_cast<std::uint16_t>(seconds), kRecordingRate);
      for (std::uint8_t ch = 1; ch <= 12; ++ch) ecg.SetChannelLead(ch, ch);
      ecg.SetStrok(6);
      ecg.SetUnPackedECG(twelve);
    } else {
      ecg.SetStrok(setup.RegMethod == 3 ? 6 : 12);
      const MonitorRun run = record(s, setup.RegMethod == 3 ? 19 : 0, g, info, ecg, number);
      if (!run.recorded()) {
        if (s.setWorkMode) s.setWorkMode(setup.workMode == 2 ? 7 : 0);
        if (!run.message.empty() && s.message) s.message(QString::fromStdString(run.message));
        return outcome(run.message.empty() ? Kind::Cancelled : Kind::NotRecorded, QString::fromStdString(run.message));
      }
    }

    if (g.VerificationMode) {
      if (s.setWorkMode) s.setWorkMode(7);
      return outcome(Kind::Verification);
    }

    step = QStringLiteral("371  FBase.Talv_DB.Pacient.SaveInfo");
    db::Connection* c = s.work ? s.work() : nullptr;
    if (!c) throw std::runtime_error("нет соединения с базой данных");
    store::EcgRow row;
    if (!store::ecgRowOf(ecg, ecg.Header.ECGType, qDateTimeOf(info.InputDate()), &row, &why))
      throw std::runtime_error(why.toStdString());
    store::SaveInfoOptions options;
    options.updateNames = !setup.BirthDatePartial;
    if (setup.workMode == 2 && !setup.RepeatRegistration) options.existingStudyId = setup.existingStudyId;
    store::SaveInfoResult saved;
    if (!store::SaveRegistration(*c, info, options, s.storeSettings, replaceMainRow(*c, row), s.numbers, &saved, &why))
      throw std::runtime_error(why.toStdString());

    if (!s.dataPath.empty()) {
      TLastNumRecord last;
      if (IncLastNum(s.dataPath, last) == 2) WriteLastNum(s.dataPath, 1, last);
    }

    step = QStringLiteral("396 FBase.TalveskWorkMode:=twmECGWork;");
    if (s.openStudy && !s.openStudy(saved.studyId, &why)) throw std::runtime_error(why.toStdString());
    if (s.setWorkMode) s.setWorkMode(7);
    return outcome(Kind::Stored, {}, saved.studyId);
  } catch (const std::exception& e) {
    // step still names the last stage begun, so a failed openStudy is reported with the 396 text,
    // after the study has been saved.
    const QString text = QString::fromUtf8(kRegistrationFailed) + step + QLatin1Char(' ') + QString::fromUtf8(e.what());
    if (s.message) s.message(text);
    if (s.setWorkMode) s.setWorkMode(0);
    return outcome(Kind::Failed, text);
  }
}

}  // namespace talvesk::devices
