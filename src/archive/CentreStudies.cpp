/*
 * Brings recordings from the consultation centre into the local database. The import runs in two
 * stages: the package is first unpacked and checked in a staging folder and moved into place, then
 * its files are read into a patient record and an ECG object and stored through one registration
 * call, whose callback writes the ECG row and any answer. Bad data is thrown as CentreStudyError,
 * while the database helpers return false with a reason that the import turns into the same
 * exception. Measurement names are validated here because they serve both as timestamps and as
 * folder names. Dialling up to the centre is a separate routine.
 */
#include "archive/CentreStudies.h"

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/CodePage.h"
#include "core/W12ECGObj.h"
#include "core/Xml1251.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "exchange/MeasurementPackage.h"
#include "tele/ConsultationUpload.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

// ---- measurement names ------------------------------------------------------

std::optional<QDateTime> centreNameTime(std::string_view name) {
  // Only the first twelve characters carry the time; whatever follows them is ignored here.
  if (name.size() < 12) return std::nullopt;
  const auto m = package::ParseTimeId(name.substr(0, 12));
  if (!m) return std::nullopt;
  return QDateTime(QDate(m->year, m->month, m->day), QTime(m->hour, m->minute, m->second));
}

QDateTime centreNameTimeOrThrow(std::string_view name) {
  const auto t = centreNameTime(name);
  if (!t) throw CentreStudyError("'" + std::string(name) + "' is not a valid measurement name");
  return *t;
}

// Decides whether a name may be used as a single folder name. measurementFolder relies on it
// before building a path.
bool centreNameIsPlain(std::string_view name) {
  if (!centreNameTime(name)) return false;
  if (name.size() > 200) return false;
  // The cast matters where char is signed: bytes of non-ASCII letters would be negative and fall
  // below 0x20.
  for (const char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;  // twelve digits first: never "." or ".."
}

QString centreNameCaption(std::string_view name) {
  // Ten bytes are cut, then characters are counted, so a name with multi-byte letters may come out
  // shorter and is returned unformatted. "010203140500" becomes "01.02.03 14:05".
  const QString s = QString::fromUtf8(name.data(), static_cast<qsizetype>(std::min<std::size_t>(name.size(), 10)));
  if (s.size() < 10) return s;
  return s.mid(0, 2) + '.' + s.mid(2, 2) + '.' + s.mid(4, 2) + ' ' + s.mid(6, 2) + ':' + s.mid(8, 2);
}

std::vector<std::string> sortedOldestFirst(const std::vector<std::string>& names) {
  std::vector<std::pair<QDateTime, std::string>> timed;
  timed.reserve(names.size());
  // Times are parsed once, before sorting, so the comparison cannot throw. One malformed name
  // rejects the whole list. The stable sort keeps the centre's order for recordings of the same
  // second.
  for (const std::string& n : names) timed.emplace_back(centreNameTimeOrThrow(n), n);
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(timed.size());
  for (auto& t : timed) out.push_back(std::move(t.second));
  return out;
}

std::vector<std::string> missingNames(const std::vector<std::string>& centre,
                                      const std::vector<std::string>& localStamps) {
  // Names are compared as exact text and keep the centre's order: A, B, C against a local B gives
  // A, C.
  std::vector<std::string> out;
  for (const std::string& n : centre)
    if (std::find(localStamps.begin(), localStamps.end(), n) == localStamps.end()) out.push_back(n);
  return out;
}

// ---- the centre --------------------------------------------------------------

std::int32_t CentreStudies::registerPatient(const std::string& requestXml) {
  tele::ConsultationUpload::Settings s;
  s.host = m_endpoint.host;
  s.port = m_endpoint.port;
  s.deviceId = m_endpoint.device.deviceId;
  s.deviceName = m_endpoint.device.name;
  s.key = m_endpoint.device.password;
  s.waits = m_endpoint.waits;
  tele::ConsultationUpload upload(std::move(s), {});
  return upload.CreatePacient(requestXml);
}

std::optional<std::vector<std::string>> CentreStudies::measurementList(std::int32_t serverPatientId) {
  tele::DeviceServerClient client(m_endpoint.host, m_endpoint.port, m_endpoint.proxy ? &*m_endpoint.proxy : nullptr,
                                  m_endpoint.device, m_endpoint.waits);
  return client.ItemsClient().GetMeasurementList(std::to_string(serverPatientId));
}

std::vector<std::uint8_t> CentreStudies::measurementPackage(std::int32_t serverPatientId, const std::string& name) {
  // Packages are always fetched directly, never through the profile's proxy.
  tele::DeviceServerClient client(m_endpoint.host, m_endpoint.port, nullptr, m_endpoint.device, m_endpoint.waits);
  return client.ItemsClient().GetMeasurementPackage(std::to_string(serverPatientId), name);
}

std::string patientRequestOf(const TPacientInfo& record, const std::string& zone, bool ivr) {
  const auto b = record.Birthday();
  // Stays an empty string when the record has no valid birthday; 5 March 1960 gives "05.03.1960".
  char date[16] = {};
  if (b.ok())
    std::snprintf(date, sizeof date, "%02u.%02u.%04d", static_cast<unsigned>(b.day()), static_cast<unsigned>(b.month()),
                  static_cast<int>(b.year()));
  return tele::PatientRequestXml(record.FIO(), date, record.SexS(), record.Address(), zone, ivr);
}

// ---- reaching the centre -----------------------------------------------------

CentreReach connectToCentre(const CentreReachSettings& settings, const CentreReachHooks& hooks) {
  // A hook that is not set counts as "not cancelled" here and as "no answer" in the probe below.
  auto cancelled = [&hooks] { return hooks.cancel && hooks.cancel->load(); };
  auto probe = [&hooks] { return hooks.probe && hooks.probe(); };
  // Without anything to dial, a single probe decides and no stage text is shown.
  if (settings.SetConnect || !settings.dialUp.hasFirst() || !hooks.connector)
    return probe() ? CentreReach::Answered : CentreReach::NoAnswer;
  if (hooks.stage) hooks.stage(QStringLiteral("Проверка соединения!"));
  if (probe()) return CentreReach::Answered;
  if (cancelled()) return CentreReach::Cancelled;
  if (hooks.stage) hooks.stage(QStringLiteral("Установка соединения!"));
  const std::unique_ptr<platform::NetConnector> connector = hooks.connector();
  // The waits are cut into steps so that a cancellation ends them at once.
  const auto step = [&hooks, &cancelled](std::chrono::milliseconds d) {
    if (cancelled()) return;
    if (hooks.sleep)
      hooks.sleep(d);
    else
      std::this_thread::sleep_for(d);
  };
  bool dialled = false;
  // Cancellation is tested on both sides of the dialling, so a connection made after the user gave
  // up is not reported as success. When a second connection is configured, an attempt counts only
  // if both are up; otherwise dialling is repeated until the attempts run out.
  for (int attempt = 0; attempt < settings.attempts && !dialled; ++attempt) {
    if (cancelled()) return CentreReach::Cancelled;
    const bool first = connector->DialAndWait(step);
    if (cancelled()) return CentreReach::Cancelled;
    dialled = first && (!settings.dialUp.hasSecond() || connector->Connected2());
  }
  // The probe outranks the dialling result: an answering centre is Answered even if dialling
  // failed, and Dialled means connected but without an answer.
  if (probe()) return CentreReach::Answered;
  return dialled ? CentreReach::Dialled : CentreReach::DialFailed;
}

// ---- the import ---------------------------------------------------------------

ImportShape importShape(int kind, int rows, int seconds) {
  // Kinds 4, 6 and 7 fix their own number of leads and ignore `rows`. Kind 6 with 12 rows and 10
  // seconds gives 3 leads and type 18; kind 0 gives 12 leads and type 0. Each type returned here
  // must be accepted by isMainEcgType, or importing again would add a second row instead of
  // replacing the first.
  switch (kind) {
    case 4: return {1, seconds, 14, 1};
    case 6: return {3, seconds, 18, 3};
    case 7: return {4, seconds, 19, 4};
    default: return {rows, seconds, 0, rows};
  }
}

namespace {

// Returning false lets callers report and leave in one statement; a null `error` is allowed.
bool failWith(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

// An element's text below a node, empty when absent.
std::string textAt(const pugi::xml_node& root, const char* path) {
  return xmlText(root.first_element_by_path(path));
}

// Empty text is 0, but "12x" and 3000000000 throw, with `what` naming the element in the message.
int integerOr0(const std::string& text, const char* what) {
  if (text.empty()) return 0;
  try {
    std::size_t used = 0;
    const long long v = std::stoll(text, &used);
    if (used != text.size() || v < -2147483648LL || v > 2147483647LL) throw std::invalid_argument(what);
    return static_cast<int>(v);
  } catch (const std::exception&) {
    throw CentreStudyError(std::string("'") + text + "' is not a valid integer value for " + what);
  }
}

// Returns only when the document was read, so callers need no check of their own.
void readDocument(XmlDocument& doc, const fs::path& file) {
  std::string why;
  switch (readXmlFile(doc, file, &why)) {
    case XmlFileState::Read: return;
    case XmlFileState::Missing: throw CentreStudyError("Файл " + file.string() + " не найден");
    case XmlFileState::Empty: throw CentreStudyError("Файл " + file.string() + " пуст");
    case XmlFileState::Unreadable: throw CentreStudyError(file.string() + ": " + why);
  }
}

// data.xml into a cleared record.
void readPatient(const fs::path& file, const QDateTime& input, TPacientInfo& r) {
  XmlDocument doc;
  readDocument(doc, file);
  const pugi::xml_node data = doc.tree().first_element_by_path("/ROOT/Object/DATA");
  r.setFIO(textAt(data, "Name"));
  const std::string birth = textAt(data, "BirthDate");
  // An absent element leaves the birthday as the cleared record has it; a present but empty one
  // throws.
  if (data.child("BirthDate")) {
    auto digits = [&birth](std::size_t at, std::size_t n) {
      if (birth.size() < at + n) throw CentreStudyError("'" + birth + "' is not a valid date");
      const std::string part = birth.substr(at, n);
      // stoi alone would accept a sign or leading blanks. For "05.03.1960" the fixed positions
      // give 1960, 3 and 5; the separators are not examined.
      if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw CentreStudyError("'" + birth + "' is not a valid date");
      return std::stoi(part);
    };
    const std::chrono::year_month_day d{std::chrono::year{digits(6, 4)},
                                        std::chrono::month{static_cast<unsigned>(digits(3, 2))},
                                        std::chrono::day{static_cast<unsigned>(digits(0, 2))}};
    // Refuses days the calendar lacks, such as 31.02.
    if (!d.ok()) throw CentreStudyError("'" + birth + "' is not a valid date");
    r.setBirthday(d);
    r.setBirthYear(static_cast<int>(d.year()));
  }
  const std::string gender = textAt(data, "Gender");
  // The first character, which in UTF-8 may take more than one byte.
  const QString g = QString::fromStdString(gender);
  // 0x0416 is the Cyrillic capital "Ж"; anything else, empty text included, is recorded as male.
  r.setSex(!g.isEmpty() && g.at(0) == QChar(0x0416) ? TSex::sFemale : TSex::sMale);
  r.setAddress(textAt(data, "Address"));
  const std::string build = cp::upperUtf8(textAt(data, "Constitution"));
  r.setConstitution(build == "ГИПЕРСТЕНИК" ? 1 : build == "АСТЕНИК" ? 2 : 0);
  r.setDiagnosCode1(integerOr0(textAt(data, "Diagnose1"), "Diagnose1"));
  r.setDiagnosCode2(integerOr0(textAt(data, "Diagnose2"), "Diagnose2"));
  r.LeadList[0] = 12;
  using namespace std::chrono;
  const QDate d = input.date();
  const QTime t = input.time();
  // The recording time comes from the measurement name, not from data.xml, and is kept as local
  // time without conversion.
  r.setInputDate(local_days{year{d.year()} / d.month() / d.day()} + hours{t.hour()} + minutes{t.minute()} +
                 seconds{t.second()});
}

// readAnswer returns one only with a tactic above 0; the document may still be empty.
struct Answer {
  int tactic = 0;
  QByteArray document;
};

std::optional<Answer> readAnswer(const fs::path& file) {
  std::error_code ec;
  // A missing file is normal: the recording then has no answer.
  if (!fs::exists(file, ec)) return std::nullopt;
  XmlDocument doc;
  readDocument(doc, file);
  Answer a;
  a.tactic = integerOr0(textAt(doc.tree(), "/ROOT/TaktCode"), "TaktCode");
  if (a.tactic <= 0) return std::nullopt;
  const pugi::xml_node rv = doc.tree().first_element_by_path("/ROOT/ResultRV");
  bool typed = false;
  for (const pugi::xml_attribute& at : rv.attributes()) {
    const std::string_view n = at.name();
    // pugixml does not resolve namespaces, so the prefix is cut off by hand: "dt:dt" and "x:dt"
    // both match, a bare "dt" does not.
    const std::size_t colon = n.find(':');
    if (colon != std::string_view::npos && n.substr(colon + 1) == "dt" && std::string_view(at.value()) == "bin.base64")
      typed = true;
  }
  if (typed) {
    if (const auto bytes = package::FromBase64(xmlText(rv)))
      a.document = QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
  }
  return a;
}

// data.bin into the container as the ECG kind asks.
void readSignal(const fs::path& file, TPacientInfo& r, TW12ECGObj& ecg) {
  package::DataBinContent c;
  try {
    c = package::LoadDataBin(file);
  } catch (const package::PackageError& e) {
    // Rethrown so that callers handle one exception type.
    throw CentreStudyError(e.what());
  }
  if (c.points <= 0 || c.layout[0] <= 0) throw CentreStudyError("Файл " + file.string() + " не содержит ЭКГ");
  package::CopyLayoutInto(c, r.LeadList);
  // Whole seconds only: 10.5 seconds are stored as 10, and the half second is left out of the ECG
  // object.
  const int seconds = std::max(1, c.points / package::kSamplesPerSecond);
  // In the layout, entry 0 is the number of rows, entries from 1 on are lead codes and entry 15 is
  // the kind.
  const ImportShape shape = importShape(c.layout[15], c.layout[0], seconds);
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(shape.leads), static_cast<std::uint16_t>(shape.seconds),
                        package::kSamplesPerSecond))
    throw CentreStudyError(ecg.LastError());
  ecg.SetECGType(static_cast<std::uint8_t>(shape.ecgType));
  ecg.SetStrok(static_cast<std::uint8_t>(shape.strok));
  const int samples = shape.seconds * package::kSamplesPerSecond;
  TUnPackedECG leads(static_cast<std::size_t>(shape.leads));
  // Channels count from 1 and the vector from 0: channel 1 takes its code from layout[1] and fills
  // leads[0]. The code is checked before it selects samples.
  for (int ch = 1; ch <= shape.leads; ++ch) {
    const int code = c.layout[static_cast<std::size_t>(ch)];
    if (code < 1 || code > kRecordLeads) throw CentreStudyError("Файл " + file.string() + ": неизвестное отведение");
    ecg.SetChannelLead(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(code));
    const auto lead = c.samples.lead(code);
    leads[static_cast<std::size_t>(ch - 1)].assign(lead.begin(), lead.begin() + samples);
  }
  if (!ecg.SetUnPackedECG(leads)) throw CentreStudyError(ecg.LastError());
  r.MainSamples() = c.samples;
  ecg.PackPending = true;
}

// Covers the types importShape yields, 0, 14, 18 and 19, and also 13 and 15.
bool isMainEcgType(int type) { return type == 0 || type == 13 || type == 14 || type == 15 || type == 18 || type == 19; }

// The study's main ECG row takes the imported ECG: the row is replaced when
// the study has one, added otherwise. Runs inside the storing's transaction.
bool writeMainRow(db::Connection& c, int studyId, const store::EcgRow& row, QString* error) {
  db::Query find(c, "SELECT id, \"TYPE\" FROM ecg WHERE study_id = :id ORDER BY id");
  find.bind(QStringLiteral("id"), studyId);
  if (!find.exec()) return failWith(error, find.error());
  // 0 stands for "no main row yet". With several main rows the one with the lowest id is replaced
  // and the others stay.
  int existing = 0;
  while (find.next())
    if (isMainEcgType(find.value(1).toInt())) {
      existing = find.value(0).toInt();
      break;
    }
  if (!existing) return store::InsertEcgRow(c, studyId, row, nullptr, error);
  // The columns set to NULL or 0 belonged to the ECG being replaced and would not match the new
  // signal.
  db::Query w(c,
              "UPDATE ecg SET \"TYPE\" = :type, vislead = NULL, inputdatetime = :input, leads_count = :leads_count, "
              "strok = :strok, leads = :leads, lenghtsec = :seconds, frequency = :rate, electrodescontrol = :control, "
              "neb = :neb, ecgdata = :data, qrscount = 0, qrsdata = NULL, comment = NULL WHERE id = :row");
  w.bind(QStringLiteral("type"), row.type)
      .bind(QStringLiteral("input"), row.inputDateTime)
      .bind(QStringLiteral("leads_count"), row.leadsCount)
      .bind(QStringLiteral("strok"), row.strok)
      .bind(QStringLiteral("leads"), row.leads)
      .bind(QStringLiteral("seconds"), row.lenghtSec)
      .bind(QStringLiteral("rate"), row.frequency)
      .bind(QStringLiteral("control"), row.electrodesControl)
      .bind(QStringLiteral("neb"), row.neb)
      .bind(QStringLiteral("data"), row.ecgData)
      .bind(QStringLiteral("row"), existing);
  if (!w.exec()) return failWith(error, w.error());
  return true;
}

bool writeAnswer(db::Connection& c, int studyId, const Answer& a, QString* error) {
  db::Query w(c, "UPDATE study SET decision = :decision, consulting = :consulting, send = 1 WHERE id = :id");
  w.bind(QStringLiteral("decision"), a.document)
      .bind(QStringLiteral("consulting"), a.tactic)
      .bind(QStringLiteral("id"), studyId);
  if (!w.exec()) return failWith(error, w.error());
  return true;
}

}  // namespace

// Both parts are checked before they enter a path. Patient 57 gives 57/Measurements/<name> under
// the temp folder.
fs::path CentreStudyImport::measurementFolder(std::int32_t serverPatientId, const std::string& name) const {
  if (!centreNameIsPlain(name)) throw CentreStudyError("'" + name + "' is not a valid measurement name");
  if (serverPatientId <= 0) throw CentreStudyError("Неверный номер пациента на сервере: " + std::to_string(serverPatientId));
  return m_temp / std::to_string(serverPatientId) / "Measurements" / name;
}

bool CentreStudyImport::ensureUnpacked(std::int32_t serverPatientId, const std::string& name,
                                       ICentreStudies& centre) const {
  const fs::path folder = measurementFolder(serverPatientId, name);
  std::error_code ec;
  // data.bin marks a finished unpacking, so a recording already on disk is not fetched again;
  // false means nothing was downloaded.
  if (fs::exists(folder / "data.bin", ec)) return false;
  const std::vector<std::uint8_t> bytes = centre.measurementPackage(serverPatientId, name);
  // The package is unpacked aside first: only the files of this measurement
  // (and the patient's own document) may come into Temp, so a package cannot
  // put files into another measurement's folder, whose copy a later load
  // would take as it stands.
  const std::string patient = std::to_string(serverPatientId);
  // Staging lies inside the temp folder so that the final rename normally stays on one file
  // system. Remains of an interrupted run are removed first.
  const fs::path staging = m_temp / (".incoming-" + patient + "-" + name);
  fs::remove_all(staging, ec);
  // Always throws after cleaning up; the code below each call depends on not being reached.
  auto refuse = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    throw CentreStudyError(why);
  };
  std::vector<std::string> entries;
  try {
    entries = package::ExtractPackage(bytes, staging);
  } catch (const package::PackageError& e) {
    refuse(e.what());
  }
  // Entry names use backslashes; the closing one stops a longer name with the same beginning from
  // matching.
  const std::string own = patient + "\\Measurements\\" + name + "\\";
  for (const std::string& e : entries)
    if (e.rfind(own, 0) != 0 && e != patient + "\\data.xml")
      refuse("Пакет ЭКГ " + name + " содержит чужой файл " + e);
  const fs::path unpacked = staging / patient / "Measurements" / name;
  if (!fs::exists(unpacked / "data.bin", ec)) refuse("Пакет ЭКГ " + name + " не содержит файла data.bin");
  // The parent must exist for the rename, and a leftover folder without data.bin has to go because
  // a non-empty target would block it.
  fs::create_directories(folder.parent_path(), ec);
  fs::remove_all(folder, ec);
  fs::rename(unpacked, folder, ec);
  // Each call overwrites ec, so this tests the rename alone; trouble in the two steps before it
  // surfaces as a failed rename.
  if (ec) refuse("Не удалось записать " + folder.string() + ": " + ec.message());
  fs::remove_all(staging, ec);
  return true;
}

// Expects the files to be unpacked already. All three are read before the database is touched, so
// unreadable data leaves it unchanged. `record` and `ecg` are overwritten with what was read.
ImportedStudy CentreStudyImport::import(std::int32_t serverPatientId, const std::string& name, TPacientInfo& record,
                                        TW12ECGObj& ecg) const {
  const fs::path folder = measurementFolder(serverPatientId, name);
  const QDateTime input = centreNameTimeOrThrow(name);
  record.Clear();
  readPatient(folder / "data.xml", input, record);
  readSignal(folder / "data.bin", record, ecg);
  const std::optional<Answer> answer = readAnswer(folder / "result.xml");

  store::EcgRow row;
  QString why;
  if (!store::ecgRowOf(ecg, ecg.Header.ECGType, input, &row, &why)) throw CentreStudyError(why.toStdString());
  // The ECG row is written first and the answer second; either failure returns false with its
  // reason. Without an answer the study's decision columns are not touched here.
  const store::EcgRowWriter writer = [&](int studyId, bool, QString* error) {
    if (!writeMainRow(m_work, studyId, row, error)) return false;
    return !answer || writeAnswer(m_work, studyId, *answer, error);
  };
  store::SaveInfoResult saved;
  if (!store::SaveRegistration(m_work, record, {}, m_settings, writer, m_numbers, &saved, &why))
    throw CentreStudyError(why.toStdString());
  record.PacientNum = static_cast<std::uint32_t>(saved.studyId);
  ImportedStudy out;
  out.studyId = saved.studyId;
  out.patientId = saved.pacientId;
  out.studyInserted = saved.studyInserted;
  out.answerStored = answer.has_value();
  return out;
}

// `downloaded` tells a fresh fetch from a copy already on disk; the import itself is the same for
// both.
ImportedStudy CentreStudyImport::load(std::int32_t serverPatientId, const std::string& name,
                                      ICentreStudies& centre) const {
  const bool fetched = ensureUnpacked(serverPatientId, name, centre);
  TPacientInfo record;
  TW12ECGObj ecg;
  ImportedStudy out = import(serverPatientId, name, record, ecg);
  out.downloaded = fetched;
  return out;
}

}  // namespace talvesk::archive
