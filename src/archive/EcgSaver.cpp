/*
 * Collects the column values of one ecg row, from the packed cardiograph buffer, the ECG container
 * or the filter's output, and then writes them with a single UPDATE or INSERT. File work and the
 * search for an existing row come before the transaction opens, so the transaction spans just the
 * write. The row values travel in RowValues, which lets both statements share one set of bindings.
 * A reload through StudyLoader, when asked for, follows the commit.
 */
#include "archive/EcgSaver.h"

#include <QByteArray>
#include <QFile>
#include <QVariant>

#include <optional>

#include "archive/Failure.h"
#include "archive/LongLeadFolder.h"
#include "platform/ProgramLauncher.h"
#include "archive/StudyLoader.h"
#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

namespace {

// Types that belong to the study of the registration; an ECG of another type goes to the study
// named by info.PacientNum. This decides the study alone: types 14, 18 and 19 pass here and are
// still inserted as new rows.
bool isMainType(int type) { return type == 0 || type == 14 || type == 15 || type == 18 || type == 19; }

constexpr int kCardiographShortSamples = 1250;
constexpr int kCardiographShortSlot = 1407;

// The values of one ecg row.
struct RowValues {
  // The defaults serve the cardiograph branch, which leaves lead count, strok and rate untouched;
  // the container branch overwrites them from the header. An empty optional is stored as NULL.
  int type = 0;
  std::optional<int> visLead;
  int leadsCount = 12;
  int strok = 12;
  std::optional<int> breath;
  QByteArray leads;
  int seconds = 0;
  int rate = 250;
  int electrodesControl = 0;
  int neb = 0;
  QByteArray data;
};

std::optional<QByteArray> readFile(const fs::path& p) {
  QFile f(QString::fromStdString(p.string()));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

QString fileMissing(const fs::path& p) {
  return QStringLiteral("Не удалось открыть файл %1").arg(QString::fromStdString(p.string()));
}

}  // namespace

// Integer division drops an incomplete block: 100000 bytes at 250 samples per second and 12 leads
// hold 2 blocks of 45000, which gives 60 seconds. A file shorter than one block gives 0.
int longRecordingSeconds(std::uintmax_t bytes, int rate, int leads) {
  const std::uintmax_t block = rate == 200 ? (leads == 12 ? 30000 : 11250) : (leads == 12 ? 45000 : 16875);
  return static_cast<int>(30 * (bytes / block));
}

EcgSaver::EcgSaver(KatalogState& state, StudyLoader& loader, const platform::ProgramLauncher& launcher,
                   std::function<QDateTime()> now)
    : m_state(state), m_loader(loader), m_launcher(launcher), m_now(std::move(now)) {}

// Returns false with the reason in error at the first step that fails. The steps depend on their
// order: the values are complete before the row is looked up, and the row is known before the
// statement is chosen.
bool EcgSaver::SaveECG(db::Connection& c, TPacientInfo& info, TW12ECGObj& ecg, const SaveEcgRequest& request,
                       SaveEcgResult* result, QString* error) {
  const int ecgType = ecg.Header.ECGType;
  const int studyId = isMainType(ecgType) ? request.currentStudyId : static_cast<int>(info.PacientNum);
  const bool cardiograph = m_state.CardiographRecord;

  RowValues v;
  if (cardiograph) {
    // At the default rate of 250, 1250 samples are exactly the 5 seconds stored for a short
    // record.
    const bool isShort = request.cardiographSamples <= kCardiographShortSamples;
    v.type = isShort ? 13 : 0;
    v.seconds = isShort ? 5 : 10;
    for (int k = 1; k <= 12; ++k) v.leads.append(static_cast<char>(k));
    const int slot = isShort ? kCardiographShortSlot : kPackedLeadBytes;
    const auto packed = info.PackedLeads();
    // Leads lie kPackedLeadBytes apart in the buffer, but only the first slot bytes of each are
    // taken. A short record is therefore stored as consecutive blocks of 1407 bytes, without the
    // unused tail of each lead.
    for (int lead = 0; lead < kPackedLeadCount; ++lead)
      v.data.append(reinterpret_cast<const char*>(packed.data()) + static_cast<std::size_t>(lead) * kPackedLeadBytes, slot);
  } else {
    v.type = ecgType;
    // The container counts this lead from 0 and the column from 1, so 0 is stored as 1. A negative
    // VisLead leaves the column NULL.
    if (ecgType == kLongLeadECGType && ecg.VisLead >= 0) v.visLead = ecg.VisLead + 1;
    v.leadsCount = ecg.Header.LeadsCount;
    v.strok = ecg.Header.Strok;
    v.breath = ecg.BreathMark;
    for (std::uint8_t k = 1; k <= 12; ++k) v.leads.append(static_cast<char>(ecg.LeadOfChannel(k)));
    v.seconds = ecg.Header.LenghtSec;
    v.rate = ecg.Header.Frequency;
    v.electrodesControl = ecg.Header.ElectrodesControl ? 1 : 0;
    v.neb = ecg.Header.Neb;
    // VisLead -1 together with several leads marks the recording whose data come from the exchange
    // folder; other ECGs are packed straight from the container.
    const bool longMulti = ecgType == kLongLeadECGType && ecg.Header.LeadsCount > 1 && ecg.VisLead == -1;
    if (longMulti) {
      const fs::path folder = m_loader.dataPath() / kLongLeadsFolder;
      const fs::path exchange = folder / (v.rate == 200 ? "tqz.dta" : "tqzn.dta");
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(exchange, ec);
      if (ec) return fail(error, fileMissing(exchange));
      // The exchange file's size decides the length here and replaces the header's value, both in
      // the row and in hol.dta.
      v.seconds = longRecordingSeconds(size, v.rate, v.leadsCount);

      HolFields hol;
      const QDateTime start = request.recordingStart.isValid() ? request.recordingStart : m_now();
      hol.hour = start.time().hour();
      hol.minute = start.time().minute();
      hol.seconds = v.seconds;
      hol.lastByte = 0;
      std::string why;
      if (!writeWholeFile(folder / "hol.dta", holRecord(m_state.HolRecord, hol), &why))
        return fail(error, QString::fromStdString(why));
      IniFile ini(folder / "Pacient.dta");
      // The values are gathered first and written by the one save() below, whose result is
      // checked.
      ini.setAutoSave(false);
      ini.writeInteger("Common", "LeadsCount", v.leadsCount);
      if (v.rate == 250) {
        ini.writeInteger("Common", "RegistratorType", 11);
        ini.writeInteger("Common", "RegistratorClass", 1);
      }
      if (!ini.save()) return fail(error, QStringLiteral("Не удалось записать файл Pacient.dta"));
      const QDateTime input(QDate(info.InputYear(), info.InputMonth(), info.InputDay()),
                            QTime(info.InputTime().value(InputTimeBlock::Hour),
                                  info.InputTime().value(InputTimeBlock::Minute),
                                  info.InputTime().value(InputTimeBlock::Second)));
      if (!writeWholeFile(folder / "uid.dta",
                          uidRecord(m_state.UidKind, static_cast<std::int32_t>(info.PacientNum), toDayCount(input)), &why))
        return fail(error, QString::fromStdString(why));

      const fs::path output = folder / (v.rate == 200 ? "tmf.dta" : "tmfn.dta");
      fs::remove(output, ec);  // a result left from an earlier run must not be stored
      // The folder is the only argument the filter gets, so hol.dta, Pacient.dta and uid.dta must
      // be in place before this call.
      const auto run = m_launcher.run(kLongLeadFilterProgram,
                                      {QString::fromStdString(folder.string()) + QLatin1Char('/')});
      if (!run.finished) return fail(error, run.error);
      const auto filtered = readFile(output);
      if (!filtered) return fail(error, fileMissing(output));
      v.data = *filtered;
    } else {
      std::vector<std::uint8_t> packed;
      // A count of 0 from WritePacked means there is nothing to store, and the container's
      // LastError gives the reason.
      if (ecg.WritePacked(packed) == 0)
        return fail(error, QStringLiteral("ЭКГ не может быть записана: %1").arg(QString::fromStdString(ecg.LastError())));
      v.data = QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));
    }
  }

  // The study's main row, when this save replaces it.
  int existing = 0;
  if (cardiograph || ecgType == 0 || ecgType == 15) {
    // ORDER BY id with FIRST 1 picks the row with the lowest id if the study holds several main
    // rows. When none is found, existing stays 0, which selects the INSERT below.
    db::Query q(c, "SELECT FIRST 1 id FROM ecg WHERE study_id = :id AND \"TYPE\" IN (0, 13, 15) ORDER BY id");
    q.bind(QStringLiteral("id"), studyId);
    if (!q.exec()) return fail(error, q.error());
    if (q.next()) existing = q.value(0).toInt();
  }

  db::Transaction t(c);
  if (!t.isActive()) return fail(error, t.error());
  // :row means the ecg row's id in the UPDATE and the study's id in the INSERT, and the binding
  // below follows the same choice. The UPDATE also resets qrscount, test_id, comment and qrsdata,
  // since values left by the replaced ECG would otherwise stand beside the new data. RETURNING id
  // lets both forms hand back the row in the same way.
  db::Query w(c, existing
                     ? db::SqlText("UPDATE ecg SET \"TYPE\" = :type, vislead = :vislead, inputdatetime = :input, "
                                   "leads_count = :leads_count, strok = :strok, breath = :breath, leads = :leads, "
                                   "lenghtsec = :seconds, frequency = :rate, electrodescontrol = :control, neb = :neb, "
                                   "ecgdata = :data, qrscount = 0, test_id = NULL, comment = NULL, qrsdata = NULL "
                                   "WHERE id = :row RETURNING id")
                     : db::SqlText("INSERT INTO ecg (study_id, \"TYPE\", vislead, inputdatetime, leads_count, strok, "
                                   "breath, leads, lenghtsec, frequency, electrodescontrol, neb, ecgdata, qrscount) "
                                   "VALUES (:row, :type, :vislead, :input, :leads_count, :strok, :breath, :leads, "
                                   ":seconds, :rate, :control, :neb, :data, 0) RETURNING id"));
  w.bind(QStringLiteral("row"), existing ? existing : studyId)
      .bind(QStringLiteral("type"), v.type)
      .bind(QStringLiteral("vislead"), v.visLead ? QVariant(*v.visLead) : QVariant())
      .bind(QStringLiteral("input"), m_now())
      .bind(QStringLiteral("leads_count"), v.leadsCount)
      .bind(QStringLiteral("strok"), v.strok)
      .bind(QStringLiteral("breath"), v.breath ? QVariant(*v.breath) : QVariant())
      .bind(QStringLiteral("leads"), v.leads)
      .bind(QStringLiteral("seconds"), v.seconds)
      .bind(QStringLiteral("rate"), v.rate)
      .bind(QStringLiteral("control"), v.electrodesControl)
      .bind(QStringLiteral("neb"), v.neb)
      .bind(QStringLiteral("data"), v.data);
  // A statement that returns no row may leave no error text, so a text of its own is supplied.
  if (!w.exec() || !w.next()) return fail(error, w.error().isEmpty() ? QStringLiteral("Строка ЭКГ не записана") : w.error());
  const int ecgId = w.value(0).toInt();
  if (!t.commit()) return fail(error, t.error());
  // Filled once the row is committed and before the reload. If the reload then fails, the method
  // returns false although the ECG is stored, and result already carries its id.
  if (result) *result = {ecgId, existing == 0, studyId};

  if (request.reload) return m_loader.LoadStudy(c, info, studyId, ecg, error);
  return true;
}

}  // namespace talvesk::archive
