#include "holter/RecorderCardModel.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "devices/LastNumFile.h"
#include "holter/LongRecordingFiles.h"

namespace talvesk::holter {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kNamePartLimit = 30;  // characters of each name part
constexpr std::size_t kReferLimit = 230;    // the study row's folder column

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string cut(const std::string& cp1251) { return cp::cp1251ToUtf8(cp1251.substr(0, kNamePartLimit)); }

bool validDate(int y, int m, int d) {
  return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                     std::chrono::day{static_cast<unsigned>(d)}}
      .ok();
}

bool plausibleDateTime(double v) { return std::isfinite(v) && v > 1.0 && v < 2958466.0; }  // up to 31.12.9999

QDateTime qDateTimeOf(double v) {
  const auto p = splitDateTime(v);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

double dateTimeOf(const QDateTime& t) {
  return makeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                      t.time().second());
}

std::chrono::local_seconds localSecondsOf(double v) {
  using namespace std::chrono;
  const auto p = splitDateTime(v);
  const local_days day{year{p.year} / month{static_cast<unsigned>(p.month)} / std::chrono::day{static_cast<unsigned>(p.day)}};
  return day + hours{p.hour} + minutes{p.minute} + seconds{p.second};
}

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

}  // namespace

CardPatient parseCardPatient(const std::string& text) {
  CardPatient p;
  const std::vector<std::string> w = words(text);
  const std::size_t n = w.size();
  if (n >= 1) p.surname = cut(w[0]);
  if (n >= 2) p.name = cut(w[1]);
  std::string middle;
  for (std::size_t i = 2; i + 2 < n; ++i) middle += w[i];
  p.middleName = cut(middle);
  if (n >= 2) p.female = w[n - 2] == cp::utf8ToCp1251("Ж");
  if (n >= 1) {
    const std::string date = w[n - 1].substr(0, 10);
    int d = 0, m = 0, y = 0;
    char dot1 = 0, dot2 = 0;
    std::istringstream in(date);
    if (in >> d >> dot1 >> m >> dot2 >> y && dot1 == '.' && dot2 == '.' && in.peek() == EOF && y > 0 &&
        validDate(y, m, d)) {
      p.birthYear = y;
      p.birthMonth = m;
      p.birthDay = d;
    }
  }
  return p;
}

std::string fragmentDuration(std::uint32_t lengthSectors, const FragmentLayout& layout) {
  long long t = static_cast<long long>(lengthSectors) * layout.groups * 4;
  if (layout.fourFold) t /= 4;
  const long long minutes = t / 15000;
  return ZeroPad(minutes / 60, 2) + "." + ZeroPad(minutes % 60, 2);
}

std::string fragmentLeads(const FragmentLayout& layout, std::uint16_t flags, std::uint16_t variant) {
  switch (layout.channels) {
    case 1: return "1";
    case 3:
    case 4: return layout.fourFold ? "3" : "4";
    default:
      if (variant >= 9 && variant <= 11) return "12";
      return (flags & 0x200) ? "4" : "12";
  }
}

fs::path longRecordingBase(const fs::path& programFolder) { return programFolder / "dlit"; }

RecorderCardModel::RecorderCardModel(std::unique_ptr<RecorderCard> card, db::Connection& connection,
                                     RecorderCardPaths paths, store::StoreSettings settings, ViewerLauncher viewer)
    : m_card(std::move(card)), m_connection(connection), m_paths(std::move(paths)), m_settings(std::move(settings)),
      m_viewer(std::move(viewer)) {}

void RecorderCardModel::fill() {
  m_entries = m_card->readFragmentList();
  m_variant = m_card->recorderVariant();
  m_rows.clear();
  for (std::size_t i = m_entries.size(); i-- > 0;) {
    FragmentEntry& e = m_entries[i];
    FragmentRow row;
    row.entryIndex = i;
    row.number = e.number();
    row.startSector = e.startSector();
    if (e.endSector() > e.startSector()) {
      row.lengthSectors = e.endSector() - e.startSector();
    } else {
      // A fragment the recorder did not close: its length from its sectors.
      row.lengthSectors = m_card->probeFragmentLength(e.number(), e.startSector());
      if (e.endSector() == e.startSector() && m_card->openSlot() == e.slot && row.lengthSectors > 0) {
        e.setEndSector(e.startSector() + row.lengthSectors);
        m_card->writeOpenEntry(e);
      }
    }
    row.patient = cp::cp1251ToUtf8(e.patientTextCp1251());
    if (plausibleDateTime(e.startDateTime())) {
      const QDateTime t = qDateTimeOf(e.startDateTime());
      row.date = t.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
      row.time = t.toString(QStringLiteral("hh:mm:ss")).toStdString();
    }
    const FragmentLayout layout = fragmentLayout(e.flags(), m_variant);
    row.duration = fragmentDuration(row.lengthSectors, layout);
    row.leads = fragmentLeads(layout, e.flags(), m_variant);
    m_rows.push_back(row);
  }
}

fs::path RecorderCardModel::createStudyFolder(const CardPatient& patient, double start, std::int32_t* number) {
  devices::TLastNumRecord last;  // a number file that cannot be read counts from 0
  if (devices::ReadLastNum(m_paths.dataFolder, last) != 0) last = {};
  UidRecord uid{0, last.Number + 1, start};
  if (devices::IncLastNum(m_paths.dataFolder, last) == 2) devices::WriteLastNum(m_paths.dataFolder, uid.studyNumber, last);
  else uid.studyNumber = last.Number;  // the number the lock gave, should another program have taken ours
  *number = uid.studyNumber;

  const fs::path base = longRecordingBase(m_paths.programFolder);
  std::error_code ec;
  fs::create_directories(base, ec);
  if (!fs::is_directory(base)) fail(QStringLiteral("не могу создать папку %1").arg(QString::fromStdString(base.string())));
  const std::string name = MakeStudyFolderName(uid, patient.surname + " " + patient.name + " " + patient.middleName, true);
  // A folder of that name may be left from another workstation's numbering:
  // this recording gets a folder of its own.
  fs::path folder = base / name;
  for (int k = 2; fs::exists(folder); ++k) folder = base / (name + "_" + std::to_string(k));
  if (fs::weakly_canonical(folder).parent_path() != fs::weakly_canonical(base))
    fail(QStringLiteral("недопустимое имя папки исследования"));
  if (folder.string().size() > kReferLimit) fail(QStringLiteral("слишком длинный путь папки исследования"));
  if (!fs::create_directory(folder, ec)) fail(QStringLiteral("не могу создать папку %1").arg(QString::fromStdString(folder.string())));

  IniFile ini(folder / kPatientFile);
  ini.writeString("Police", "Name", patient.name);
  ini.writeString("Police", "Fam", patient.surname);
  ini.writeString("Police", "PName", patient.middleName);
  ini.writeFloat("Police", "BirthDate", makeDateTime(patient.birthYear, patient.birthMonth, patient.birthDay));
  ini.writeInteger("Police", "OnlyBirthYear", 0);
  ini.writeInteger("Police", "Gender", patient.female ? 0 : 1);
  ini.writeString("Police", "Address", "");
  ini.writeInteger("Common", "RegistratorType", 11);
  ini.writeInteger("Common", "LeadsCount", 3);
  ini.writeInteger("Common", "FreqMult", 1);
  ini.writeInteger("Common", "APMFlag", 0);
  ini.writeInteger("Common", "FilterType", 1);
  if (!ini.save() || !writeUidFile(folder / kUidFile, uid)) {
    fs::remove_all(folder, ec);
    fail(QStringLiteral("не могу записать файлы папки %1").arg(QString::fromStdString(folder.string())));
  }
  return folder;
}

RecorderCardModel::ReadResult RecorderCardModel::readFragment(std::size_t rowIndex, const ConversionHooks& hooks) {
  if (m_busy) throw std::runtime_error("чтение фрагмента уже идёт");
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_busy);
  const FragmentRow& row = m_rows.at(rowIndex);
  const FragmentEntry entry = m_entries.at(row.entryIndex);

  // The start as the entry holds it, not as the list shows it.
  double start = entry.startDateTime();
  if (!plausibleDateTime(start)) start = dateTimeOf(m_settings.now());
  start = std::round(start * 86400.0) / 86400.0;
  const QDateTime startTime = qDateTimeOf(start);

  const CardPatient patient = parseCardPatient(entry.patientTextCp1251());
  TPacientInfo record;
  record.ClearPacient();
  record.setInputDate(localSecondsOf(start));
  record.setFIO(patient.surname + " " + patient.name + " " + patient.middleName);
  record.setLastName(patient.surname);
  record.setFirstName(patient.name);
  record.setMiddleName(patient.middleName);
  record.setBirthday(std::chrono::year_month_day{std::chrono::year{patient.birthYear},
                                                 std::chrono::month{static_cast<unsigned>(patient.birthMonth)},
                                                 std::chrono::day{static_cast<unsigned>(patient.birthDay)}});
  record.setSex(patient.female ? TSex::sFemale : TSex::sMale);
  record.setDiagnosCode1(entry.rateFlag() ? 21 : 0);

  QString why;
  ReadResult result;
  if (!store::FindPatientOf(m_connection, record, m_settings, &result.patientId, &why)) fail(why);
  if (result.patientId > 0) {
    db::Query q(m_connection,
                "SELECT id, refer FROM study WHERE pacient_id = :p AND inputdatetime >= :a AND inputdatetime <= :b "
                "AND dlit = 1 ORDER BY id");
    q.bind("p", result.patientId).bind("a", startTime.addSecs(-1)).bind("b", startTime.addSecs(1));
    if (!q.exec()) fail(q.error());
    if (q.next() && q.value(0).toInt() > 0) {
      result.outcome = ReadOutcome::ViewerOpened;
      result.studyFolder = fs::path(q.value(1).toString().toStdString());
      if (m_viewer) m_viewer(result.studyFolder);
      return result;
    }
  }

  std::int32_t number = 0;
  result.studyFolder = createStudyFolder(patient, start, &number);
  std::error_code ec;
  try {
    const ConversionResult converted =
        ConvertFragment(*m_card, entry, row.lengthSectors, result.studyFolder, m_paths.programFolder, hooks);
    if (converted.halfMinutes > kUnitsPerDay)
      result.days = SplitIntoDays(result.studyFolder, converted.halfMinutes, converted.layout.groups,
                                  converted.layout.fourFold, m_paths.programFolder);
    IniFile ini(result.studyFolder / kPatientFile);
    ini.writeInteger("Common", "ECGAtRestFlag", 0);
    if (!ini.save()) fail(QStringLiteral("ошибка записи файла %1").arg(QString::fromStdString(ini.path().string())));

    // The patient and every study row of the recording, or none of them.
    db::Transaction tx(m_connection);
    if (!tx.isActive()) fail(tx.error());
    if (result.patientId == 0) {
      store::SaveInfoOptions options;
      options.storeStudy = false;
      store::SaveInfoResult saved;
      if (!store::SaveInfo(m_connection, record, options, m_settings, nullptr, &saved, &why)) fail(why);
      result.patientId = saved.pacientId;
    }
    const auto insertStudy = [&](const fs::path& folder, double when) {
      db::Query q(m_connection,
                  "INSERT INTO study (pacient_id, inputdatetime, dlit, refer) VALUES (:p, :t, 1, :refer)");
      q.bind("p", result.patientId).bind("t", qDateTimeOf(when)).bind("refer", QString::fromStdString(folder.string()));
      if (!q.exec()) fail(q.error());
    };
    insertStudy(result.studyFolder, start);
    for (const DayFolder& day : result.days) insertStudy(day.folder, day.startDateTime);
    if (!tx.commit()) fail(tx.error());
  } catch (...) {
    for (const DayFolder& day : result.days) fs::remove_all(day.folder, ec);
    fs::remove_all(result.studyFolder, ec);
    throw;
  }
  return result;
}

}  // namespace talvesk::holter
