/*
 * Sends the studies not yet marked as sent to the centre as zip archives and marks them from the
 * centre's reply. UploadUnsentToCityArchive checks the link, lists the unsent rows and splits them
 * into groups without dividing a patient. For each group it builds patient documents, study
 * documents and signals, writes them both below Temp/arch and into an in-memory zip, and hands the
 * saved zip file to the uploader. Marking follows the upload, group by group, so a later failure
 * doesn't undo earlier groups. The helpers that build documents report failure by exceptions,
 * which the run turns into its report.
 */
#include "archive/CityArchiveUpload.h"

#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "archive/CentreStudies.h"
#include "core/LeadCodeNames.h"
#include "tele/DeviceServerClient.h"
#include "core/W12ECGObj.h"
#include "core/Xml1251.h"
#include "core/ZipStream.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace fs = std::filesystem;

namespace {

// Diagnosis codes above this one are keys of the database's own dictionary,
// whose first key is the next one: its name goes with the code.
constexpr int kBuiltInDiagnoses = 22;
// Used both for the container's format and for the number of samples written, so the two must stay
// the same.
constexpr int kSamplesPerSecond = 250;

// A failed query throws with the step's name in front; a query without rows gives an empty record.
// Callers must test isEmpty() where a missing row matters.
QSqlRecord firstRow(db::Query& q, const char* step) {
  if (!q.exec()) throw std::runtime_error(std::string(step) + ": " + q.error().toStdString());
  return q.next() ? q.record() : QSqlRecord();
}

// The element is written even when the value is empty, so the reader finds the same set of
// elements for each record. The text is handed over as UTF-8.
void add(pugi::xml_node root, const char* name, const QString& value) {
  root.append_child(name).append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}
void add(pugi::xml_node root, const char* name, int value) { add(root, name, QString::number(value)); }

pugi::xml_node newRoot(pugi::xml_document& doc) { return doc.append_child("ROOT"); }

// A key below 1, which is also what a NULL column reads as, means no entry and spares the query. A
// key without a row gives an empty name too, so a document is still built when a dictionary entry
// is gone.
QString dictionaryName(db::Connection& work, db::SqlText sql, int key) {
  if (key < 1) return {};
  db::Query q(work.newQuery(sql));
  q.bind(QStringLiteral("id"), key);
  const QSqlRecord r = firstRow(q, "dictionary name");
  return r.isEmpty() ? QString() : r.value(0).toString();
}

// The main ECG row: the first of TYPE 0, 13 or 15.
QSqlRecord mainEcgRow(db::Connection& work, int studyId) {
  // Ordering by id makes FIRST 1 pick the lowest id when several rows qualify. studyDocument and
  // studySignal both come here, so the format in data.xml and the samples in data.bin describe the
  // same row.
  db::Query q(work.newQuery(
      "SELECT FIRST 1 strok, \"TYPE\", lenghtsec, electrodescontrol, ecgdata FROM ecg "
      "WHERE study_id = :id AND \"TYPE\" IN (0, 13, 15) ORDER BY id"));
  q.bind(QStringLiteral("id"), studyId);
  return firstRow(q, "main ECG");
}

// Lead codes 1 and 7 of the study's layout.
std::pair<int, int> leadCodes(db::Connection& work, int studyId) {
  // A study for which the procedure returns no row gives {0, 0}, and studySignal treats code 0 in
  // seventh place as no seventh lead.
  db::Query q(work.newQuery("SELECT ot1, ot7 FROM loadotv(:id)"));
  q.bind(QStringLiteral("id"), studyId);
  const QSqlRecord r = firstRow(q, "loadotv");
  if (r.isEmpty()) return {0, 0};
  return {r.value(0).toInt(), r.value(1).toInt()};
}

// Low byte first, whatever the machine's own order: 300 (0x012C) goes out as 2C 01, and -2 as FE
// FF.
void appendWord(QByteArray& b, std::int16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
// Four bytes, low byte first: 100 goes out as 64 00 00 00.
void appendInt(QByteArray& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Only a view: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::span<const std::uint8_t> asBytes(const QByteArray& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.constData()), static_cast<std::size_t>(s.size())};
}

// Removes the folders below `folder` with everything in them; files lying in
// it stay.
void clearSubfolders(const fs::path& folder) {
  // `ec` belongs to the iteration alone. Each entry has its own error codes, so one that can't be
  // examined or removed doesn't stop the loop from reaching the rest.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind)) {
      std::error_code gone;
      fs::remove_all(it->path(), gone);
    } else if (it->is_symlink(kind)) {
      // A link to a folder is a name here, not the folder it points to.
      std::error_code target;
      // remove() takes away the link itself; remove_all on the other branch would be for real
      // folders only. Links to files stay, like the files.
      if (fs::is_directory(it->path(), target)) fs::remove(it->path(), target);
    }
  }
}

void writeBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
  // An existing file is replaced. A failed open leaves the stream in a failed state, so the one
  // check after the write covers both opening and writing.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + file.string());
}

}  // namespace

// Expects the rows sorted by patient. A group closes once it has reached the limit and the next
// row belongs to another patient, so it may exceed the limit but never splits a run of one
// patient. With a limit of 3 and patients A A B B B C, the third row doesn't close the group
// because B goes on; the groups hold 5 and 1 rows. No rows give no groups.
std::vector<std::vector<UploadRow>> archiveGroups(const std::vector<UploadRow>& rows) {
  std::vector<std::vector<UploadRow>> groups;
  std::vector<UploadRow> current;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    current.push_back(rows[i]);
    const bool last = i + 1 == rows.size();
    if (last || (static_cast<int>(current.size()) >= kStudiesPerArchive && rows[i + 1].patientId != rows[i].patientId)) {
      groups.push_back(std::move(current));
      current.clear();
    }
  }
  return groups;
}

// 5 March 2024, 14:07:09 becomes 050324140709. MM is the month and mm the minutes; hh counts to 23
// as there is no AM/PM mark. centreNameTime reads names of this form back, so the pattern must not
// change alone.
QString measurementName(const QDateTime& input) { return input.toString(QStringLiteral("ddMMyyhhmmss")); }

std::string patientDocument(db::Connection& work, int patientId) {
  db::Query q(work.newQuery(
      "SELECT id, fam, name, pname, birth_date, address, gender, insurance_company, mip_seria, mip_num, mip_id_num, "
      "only_birth_year, work_place, insurance_contract, kons, card FROM pacient WHERE id = :id"));
  q.bind(QStringLiteral("id"), patientId);
  const QSqlRecord p = firstRow(q, "patient");
  if (p.isEmpty()) throw std::runtime_error("no patient " + std::to_string(patientId));
  auto v = [&p](const char* c) { return p.value(QString::fromLatin1(c)); };
  pugi::xml_document doc;
  pugi::xml_node root = newRoot(doc);
  add(root, "ID", patientId);
  // The three parts are joined by single spaces, and an empty part keeps its space: without a
  // middle part two spaces follow each other.
  add(root, "Name", QStringList{v("FAM").toString(), v("NAME").toString(), v("PNAME").toString()}.join(' '));
  add(root, "BirthDate", v("BIRTH_DATE").toDate().toString(QStringLiteral("dd.MM.yyyy")));
  add(root, "Address", v("ADDRESS").toString());
  // Any value other than 1, NULL included, is written as Ж.
  add(root, "Gender", v("GENDER").toInt() == 1 ? QStringLiteral("М") : QStringLiteral("Ж"));
  // The column is the element's name in upper case: MIP_Seria is read from MIP_SERIA. A new name
  // in this list therefore also needs its column in the SELECT above.
  for (const char* c : {"Insurance_Company", "MIP_Seria", "MIP_Num", "MIP_ID_Num"})
    add(root, c, v(QString::fromLatin1(c).toUpper().toLatin1().constData()).toString());
  add(root, "Only_Birth_Year", v("ONLY_BIRTH_YEAR").toInt());
  add(root, "Work_Place", v("WORK_PLACE").toString());
  add(root, "Insurance_Contract", v("INSURANCE_CONTRACT").toString());
  add(root, "Kons", v("KONS").toInt());
  add(root, "Card", v("CARD").toString());
  return indentedXml1251Bytes(doc);
}

std::string studyDocument(db::Connection& work, int studyId) {
  db::Query q(work.newQuery(
      "SELECT area_id, doctor_id, otdel_id, kons, ads, \"ADD\", medik, kd FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), studyId);
  const QSqlRecord s = firstRow(q, "study");
  if (s.isEmpty()) throw std::runtime_error("no study " + std::to_string(studyId));
  auto v = [&s](const char* c) { return s.value(QString::fromLatin1(c)); };
  pugi::xml_document doc;
  pugi::xml_node root = newRoot(doc);
  add(root, "Area", dictionaryName(work, "SELECT name FROM area WHERE id = :id", v("AREA_ID").toInt()));
  add(root, "Doctor", dictionaryName(work, "SELECT name FROM doctor WHERE id = :id", v("DOCTOR_ID").toInt()));
  add(root, "Otdel", dictionaryName(work, "SELECT name FROM otdel WHERE id = :id", v("OTDEL_ID").toInt()));
  add(root, "Kons", v("KONS").toInt());
  add(root, "LocalID", studyId);
  add(root, "ADS", v("ADS").toInt());
  add(root, "ADD", v("ADD").toInt());
  // The binary column travels as base64 text, and the two attributes declare it as such for
  // readers that know the Microsoft XML data types. A NULL column gives an empty element.
  pugi::xml_node medik = root.append_child("Medik");
  medik.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  medik.append_attribute("dt:dt") = "bin.base64";
  medik.append_child(pugi::node_pcdata).set_value(v("MEDIK").toByteArray().toBase64().constData());
  const QByteArray kd = v("KD").toByteArray();
  // KD holds two 16-bit codes, low byte first, in bytes 0-1 and 2-3. Bytes past the end of a short
  // or NULL value count as 0. Bytes 17 00 (hex) give 23, above the built-in limit, so
  // DiagnoseText1 follows the code; 16 00 gives 22 and the code goes alone.
  for (int i = 0; i < 2; ++i) {
    const int lo = 2 * i < kd.size() ? static_cast<std::uint8_t>(kd[2 * i]) : 0;
    const int hi = 2 * i + 1 < kd.size() ? static_cast<std::uint8_t>(kd[2 * i + 1]) : 0;
    const int code = lo | (hi << 8);
    add(root, i == 0 ? "Diagnose1" : "Diagnose2", code);
    if (code > kBuiltInDiagnoses)
      add(root, i == 0 ? "DiagnoseText1" : "DiagnoseText2",
          dictionaryName(work, "SELECT name FROM diagn WHERE kd = :id", code));
  }
  const QSqlRecord e = mainEcgRow(work, studyId);
  // A study without a main ECG row is still described, with 0 in all four format fields.
  auto ev = [&e](const char* c) { return e.isEmpty() ? 0 : e.value(QString::fromLatin1(c)).toInt(); };
  add(root, "Strok", ev("STROK"));
  add(root, "ECGType", ev("TYPE"));
  add(root, "LenghtECGSec", ev("LENGHTSEC"));
  add(root, "ElectrodesControl", ev("ELECTRODESCONTROL"));
  return indentedXml1251Bytes(doc);
}

// Builds data.bin: a word with the lead count, one header per lead, then the samples. A header is
// a length byte, the name, two 32-bit numbers and a closing byte. With twelve leads the names "1"
// to "9" take 11 bytes each and "10" to "12" take 12, so all headers end at byte 2 + 99 + 36 =
// 137.
QByteArray studySignal(db::Connection& work, int studyId) {
  const QSqlRecord e = mainEcgRow(work, studyId);
  const int strok = e.isEmpty() ? 0 : e.value(QStringLiteral("STROK")).toInt();
  const int seconds = e.isEmpty() ? 0 : e.value(QStringLiteral("LENGHTSEC")).toInt();
  const auto [first, seventh] = leadCodes(work, studyId);
  // Six rows count as six leads only when the layout has no seventh lead. With a seventh code set
  // they give twelve, as does any other row count, including 0 for a missing ECG row.
  const int leads = strok == 1 ? 1 : (strok == 6 && seventh == 0 ? 6 : 12);
  QByteArray out;
  appendWord(out, static_cast<std::int16_t>(leads));
  for (int l = 1; l <= leads; ++l) {
    // A single lead carries its name from the layout, while several leads are just numbered. The
    // cut to 10 characters also keeps the length within its one byte.
    const std::string name = leads == 1 ? std::string(LeadCodeName(first)) : std::to_string(l);
    const std::string cut = name.substr(0, 10);
    out.append(static_cast<char>(cut.size()));
    out.append(cut.data(), static_cast<qsizetype>(cut.size()));
    appendInt(out, 100);
    appendInt(out, 0);
    out.append(static_cast<char>(1));
  }
  // For other row counts the file ends after the headers. A missing ECG row has strok 0 and leaves
  // here too, so the record read below is never empty.
  if (strok != 1 && strok != 6 && strok != 12) return out;
  TW12ECGObj ecg;
  const QByteArray packed = e.value(QStringLiteral("ECGDATA")).toByteArray();
  // A row the container refuses, or a short blob, gives zeros.
  const bool read = seconds > 0 &&
                    ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                                     kSamplesPerSecond) &&
                    ecg.ReadPacked(asBytes(packed)) > 0;
  // The length follows from the row's seconds even when the signal could not be read, so the size
  // always fits the LenghtECGSec of data.xml: 10 seconds of twelve leads are 2500 * 12 * 2 = 60000
  // bytes. Negative seconds count as 0.
  const int samples = std::max(0, seconds) * kSamplesPerSecond;
  out.reserve(out.size() + static_cast<qsizetype>(samples) * leads * 2);
  // Samples are interleaved: all leads of one instant, then the next instant. Both sample and lead
  // numbers start at 1 here.
  for (int s = 1; s <= samples; ++s)
    for (int l = 1; l <= leads; ++l)
      appendWord(out, read ? ecg.GetSample(static_cast<std::uint8_t>(l), s) : std::int16_t{0});
  return out;
}

// The reply names its values by local study id: study 57 looks for ID57 and AREA57 below the root.
// A missing or non-numeric id gives idserv 0, and an empty or unreadable reply still marks the
// studies, with idserv 0 and no source. The area is cut to 100 characters.
bool markUploaded(db::Connection& work, const std::vector<int>& studies, const QByteArray& reply, QString* error) {
  XmlDocument doc;
  const bool parsed = !reply.isEmpty() && doc.read(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())));
  for (int id : studies) {
    int serverId = 0;
    QString area;
    if (parsed) {
      const std::string n = std::to_string(id);
      const pugi::xml_node root = doc.root();
      serverId = QString::fromStdString(xmlText(root.child(("ID" + n).c_str()))).trimmed().toInt();
      area = QString::fromStdString(xmlText(root.child(("AREA" + n).c_str())));
    }
    db::Query q(work.newQuery("UPDATE study SET send = 1, idserv = :idserv, source = :source WHERE id = :id"));
    q.bind(QStringLiteral("idserv"), serverId).bind(QStringLiteral("source"), area.left(100)).bind(QStringLiteral("id"), id);
    if (!q.exec()) {
      if (error) *error = q.error();
      return false;
    }
  }
  return true;
}

ArchiveUploader CentreArchiveUploader(QString host, int port, tele::TDeviceDescriptor device,
                                      std::optional<tele::TProxyServerParams> proxy, tele::CentreWaits waits) {
  // The closure owns copies of all settings, so it may outlive the caller's arguments. Each call
  // makes a client of its own, and the proxy pointer refers to the closure's copy, or is null when
  // no proxy was given.
  return [host = std::move(host), port, device = std::move(device), proxy = std::move(proxy),
          waits](const fs::path& zip) {
    tele::DeviceServerClient client(host, port, proxy ? &*proxy : nullptr, device, waits);
    return client.UploadArchive(zip);
  };
}

CityUploadReport UploadUnsentToCityArchive(db::Connection& work, const fs::path& tempDir, const ArchiveUploader& upload,
                                           const CityUploadUi& ui) {
  CityUploadReport report;
  // Without a probe callback the centre counts as answering, and the run goes straight on.
  const auto answers = [&ui] { return !ui.serverAnswers || ui.serverAnswers(); };
  const auto hint = [&ui](const char* text) {
    if (ui.connectionHint) ui.connectionHint(QString::fromUtf8(text));
  };
  bool dialled = false;
  // Only a caller that can dial gets this first probe. A failed dial ends the run here; a
  // successful one is remembered, so that the second probe below can't stop the upload.
  if (ui.dialUp) {
    hint(kCheckingConnectionHint);
    const bool first = answers();
    hint("");
    if (!first) {
      hint(kDiallingHint);
      dialled = ui.dialUp();
      hint("");
      if (!dialled) {
        if (ui.notify) ui.notify(QString::fromUtf8(kNotConnected));
        return report;
      }
    }
  }
  // A link just dialled may not carry the probe yet; the upload then tells.
  if (!answers() && !dialled) {
    if (ui.notify) ui.notify(QString::fromUtf8(kServerSilentTryAgain));
    return report;
  }
  // Returns before this point mean the centre was not reached and leave `error` empty; from here
  // on an early return carries its reason in `error`.
  report.started = true;
  const fs::path arch = tempDir / "arch";
  const fs::path zipFile = tempDir / "arch.zip";
  std::error_code ec;
  fs::remove(zipFile, ec);
  if (ui.setProgress) ui.setProgress(0);
  fs::create_directories(arch, ec);
  // Leftover folders must go before building: a data.xml found in a patient's folder is taken
  // below as already packed, so an old one would keep the patient's document out of the new zip.
  clearSubfolders(arch);

  // The whole list is read before any study is marked. Sorting by patient is what archiveGroups
  // relies on.
  std::vector<UploadRow> rows;
  {
    // A study whose mark was never set is unsent as well.
    db::Query q(work.newQuery(
        "SELECT s.id, s.pacient_id FROM pacient p JOIN study s ON s.pacient_id = p.id "
        "WHERE COALESCE(s.send, 0) <> 1 ORDER BY s.pacient_id, s.id"));
    if (!q.exec()) {
      report.error = q.error();
      return report;
    }
    while (q.next()) rows.push_back({q.value(0).toInt(), q.value(1).toInt()});
  }
  report.listed = static_cast<int>(rows.size());
  bool progressShown = false;
  if (!rows.empty() && ui.showProgress) {
    ui.showProgress(true);
    progressShown = true;
  }
  int k = 0;
  const std::vector<std::vector<UploadRow>> groups = archiveGroups(rows);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<UploadRow>& group = groups[g];
    std::vector<std::uint8_t> bytes;
    std::vector<int> ids;
    {
      // The zip writes into `bytes`, which is therefore declared outside this block and outlives
      // it. Save() has to succeed before the buffer is written to arch.zip.
      TZipStream zip(bytes);
      zip.SetBaseDirectory(tempDir);
      for (const UploadRow& row : group) {
        // Counts studies across all groups, not within one, since the progress and the error text
        // refer to the whole run.
        ++k;
        try {
          const fs::path patientDir = arch / std::to_string(row.patientId);
          fs::create_directories(patientDir / "Measurements");
          const std::string patientItem = std::to_string(row.patientId) + "/data.xml";
          // The file on disk doubles as the sign that this patient is already in the zip, so a
          // patient with several studies gets one document. Writing the file without adding the
          // item, or the reverse, would break that link.
          if (!fs::exists(patientDir / "data.xml")) {
            const std::string doc = patientDocument(work, row.patientId);
            writeBytes(patientDir / "data.xml", asBytes(doc));
            if (!zip.AddFromBytes(patientItem, asBytes(doc))) throw std::runtime_error(zip.ErrorString());
          }
          db::Query t(work.newQuery("SELECT inputdatetime FROM study WHERE id = :id"));
          t.bind(QStringLiteral("id"), row.studyId);
          const QSqlRecord r = firstRow(t, "input time");
          const std::string name = measurementName(r.value(0).toDateTime()).toStdString();
          const fs::path studyDir = patientDir / "Measurements" / name;
          fs::create_directories(studyDir);
          const std::string prefix = std::to_string(row.patientId) + "/Measurements/" + name + "/";
          const std::string doc = studyDocument(work, row.studyId);
          ids.push_back(row.studyId);
          writeBytes(studyDir / "data.xml", asBytes(doc));
          if (!zip.AddFromBytes(prefix + "data.xml", asBytes(doc))) throw std::runtime_error(zip.ErrorString());
          const QByteArray signal = studySignal(work, row.studyId);
          writeBytes(studyDir / "data.bin", asBytes(signal));
          if (!zip.AddFromBytes(prefix + "data.bin", asBytes(signal))) throw std::runtime_error(zip.ErrorString());
        } catch (const std::exception& e) {
          // The archive being built is not sent; those before it stay uploaded.
          report.error = QStringLiteral("CopyToCityArchive i=%1 id=%2 p_id=%3: %4")
                             .arg(k)
                             .arg(row.studyId)
                             .arg(row.patientId)
                             .arg(QString::fromUtf8(e.what()));
          if (progressShown && ui.showProgress) ui.showProgress(false);
          return report;
        }
        if (ui.afterStudy) ui.afterStudy();
        // `listed` is at least 1 whenever this loop runs. Halves go to the even number in the
        // default rounding mode: study 1 of 8 is 12.5 and shows 12, study 3 is 37.5 and shows 38.
        if (ui.setProgress) ui.setProgress(static_cast<int>(std::nearbyint(k * 100.0 / report.listed)));
      }
      if (!zip.Save()) {
        report.error = QString::fromStdString(zip.ErrorString());
        return report;
      }
    }
    ++report.archives;
    // Marking needs the reply, so an exception from the upload leaves this group's studies unsent
    // for a later run. Unlike an error while building, a failure here only counts the archive as
    // failed, and the loop goes on with the next group.
    bool sent = false;
    try {
      writeBytes(zipFile, bytes);
      const QByteArray reply = upload(zipFile);
      QString why;
      sent = markUploaded(work, ids, reply, &why);
    } catch (const std::exception&) {
      sent = false;
    }
    if (sent) {
      report.marked.insert(report.marked.end(), ids.begin(), ids.end());
    } else {
      ++report.failedArchives;
      // The rest of the run shows no progress window.
      if (progressShown && ui.showProgress) ui.showProgress(false);
      // Clearing the flag keeps later failures and the end of the run from hiding the window a
      // second time.
      progressShown = false;
    }
    // Cleared only between groups, so the last archive and its folders stay in Temp until the next
    // run removes them.
    if (g + 1 < groups.size()) {
      fs::remove(zipFile, ec);
      clearSubfolders(arch);
    }
  }
  // A run without unsent studies arrives here as well, having built no archives, and still tells
  // the user that the copying is finished. Failed archives don't change that message; they add a
  // second line with their number out of the total.
  if (ui.setProgress) ui.setProgress(0);
  if (progressShown && ui.showProgress) ui.showProgress(false);
  if (ui.notify) {
    QString text = QStringLiteral("Копирование завершено");
    if (report.failedArchives > 0)
      text += QStringLiteral("\r\nНе отправлено архивов: %1 из %2").arg(report.failedArchives).arg(report.archives);
    ui.notify(text);
  }
  return report;
}

}  // namespace talvesk::archive
