#include "workplace/LongLeadModes.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/RecordLoading.h"
#include "analysis/WorkArea.h"
#include "archive/EcgSaver.h"
#include "archive/Failure.h"
#include "archive/KatalogState.h"
#include "archive/LongLeadFolder.h"
#include "platform/ProgramLauncher.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/Paths.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

using archive::fail;

QString pathText(const fs::path& p) { return QString::fromStdString(p.string()); }

// The folder as the outside programs take it: with its trailing separator.
QString folderArgument(const fs::path& folder) { return pathText(folder) + QLatin1Char('/'); }

bool isExchangeFile(const std::string& name) {
  std::string l(name);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return l == "tqz.dta" || l == "tqzn.dta";
}

void removeNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (const auto found = paths::findNoCase(folder, name)) fs::remove(*found, ec);
}

bool writeBytes(const fs::path& file, std::span<const std::uint8_t> bytes, QString* error) {
  std::string why;
  if (archive::writeWholeFile(file, bytes, &why)) return true;
  return fail(error, QString::fromStdString(why));
}

std::span<const std::uint8_t> bytesOf(const QByteArray& a) {
  return {reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(a.size())};
}

}  // namespace

LongLeadModes::LongLeadModes(LongLeadContext context) : m_context(std::move(context)) {}

fs::path LongLeadModes::folder(int leads) const {
  return m_context.dataPath / archive::kLongLeadsFolder / std::to_string(leads);
}

bool LongLeadModes::hasLongLead(const TPacientInfo& record, int mode) {
  return mode == 8 ? record.LongLeadReg60 != 0 : record.LongLeadReg() != 0;
}

bool LongLeadModes::run(const QString& program, const QStringList& arguments, int* exitCode, QString* error) {
  const platform::ProgramLauncher::Result r = m_context.launcher.run(program, arguments);
  if (!r.started) return fail(error, r.error);
  if (exitCode) *exitCode = r.finished ? (r.exitCode & 0xFF) : -1;
  return true;
}

bool LongLeadModes::prepareLongLead(TPacientInfo& record, int mode, QString* error) {
  db::Connection* c = m_context.work ? m_context.work() : nullptr;
  if (!c) return fail(error, QStringLiteral("Нет соединения с базой данных"));
  const int studyId = static_cast<int>(record.PacientNum);
  const fs::path F = folder(3);
  std::error_code ec;
  fs::remove_all(F, ec);  // built again from nothing; what cannot go stays
  fs::create_directories(F, ec);
  if (!fs::is_directory(F, ec))
    return fail(error, QStringLiteral("Не удалось создать папку %1").arg(pathText(F)));

  db::Query study(*c, "SELECT pacient_id FROM study WHERE id = :id");
  study.bind(QStringLiteral("id"), studyId);
  if (!study.exec()) return fail(error, study.error());
  const int pacientId = study.next() ? study.value(0).toInt() : 0;
  IniFile ini;
  ini.setAutoSave(false);
  if (!archive::writePatientSection(*c, pacientId, ini, error)) return false;
  ini.writeInteger("Common", "LeadsCount", 1);

  db::Query row(*c,
                "SELECT FIRST 1 id, inputdatetime, frequency FROM ecg WHERE study_id = :id AND \"TYPE\" = 1 "
                "AND lenghtsec = :seconds AND (leads_count = 1 OR leads_count = 3) AND vislead > -1 "
                "ORDER BY id DESC");
  row.bind(QStringLiteral("id"), studyId).bind(QStringLiteral("seconds"), mode == 8 ? 60 : 30);
  if (!row.exec()) return fail(error, row.error());
  const bool hasRow = row.next();
  const int rowId = hasRow ? row.value(0).toInt() : 0;
  const QDateTime input = hasRow ? row.value(1).toDateTime() : QDateTime();
  const int R = hasRow ? row.value(2).toInt() : 0;
  record.LongLeadUnits = R;

  if (!writeBytes(F / "uid.dta", archive::uidRecord(m_context.katalog.UidKind, studyId, archive::toDayCount(input)),
                  error))
    return false;
  if (R == 250) {
    ini.writeInteger("Common", "RegistratorType", 11);
    ini.writeInteger("Common", "RegistratorClass", 1);
  }
  archive::HolFields hol;
  hol.hour = input.isValid() ? input.time().hour() : 0;
  hol.minute = input.isValid() ? input.time().minute() : 0;
  hol.seconds = mode == 8 ? 60 : 30;
  hol.withLeadCodes = true;
  hol.lastByte = 1;
  if (hasRow) {
    db::StoredProc otv(*c, QStringLiteral("LOADOTVBYID"));
    otv.set(QStringLiteral("ID_S"), rowId);
    if (!otv.open()) return fail(error, otv.error());
    if (otv.next())
      for (int k = 0; k < 3; ++k)
        hol.leadCodes[static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(otv.value(QStringLiteral("OT%1").arg(k + 1)).toInt());
  }
  const std::string image = ini.serialize();
  if (!writeBytes(F / "Pacient.dta", {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, error))
    return false;
  if (!writeBytes(F / "hol.dta", archive::holRecord(m_context.katalog.HolRecord, hol), error)) return false;

  // The long lead in blocks of 30 seconds, in the exchange file of its rate.
  if (R == 200 || R == 250) {
    const char* exchange = R == 200 ? "tqz.dta" : "tqzn.dta";
    if (!writeBytes(F / exchange, {}, error)) return false;
    const std::vector<std::int16_t>& lead = record.LongLeads(mode == 8 ? 1 : 0).Recorded;
    std::vector<std::int16_t> block(static_cast<std::size_t>(12 * longlead::kLeadStride), 0);
    TLongLead250State state;
    const int blockSamples = R * 30;
    for (int b = 0; b < (mode == 8 ? 2 : 1); ++b) {
      std::fill(block.begin(), block.end(), std::int16_t{0});
      const std::size_t from = static_cast<std::size_t>(b * blockSamples);
      for (std::size_t i = 0; i < static_cast<std::size_t>(blockSamples) && from + i < lead.size(); ++i)
        block[i] = lead[from + i];
      const int rc = R == 200 ? WriteLongLeadFile200(block, F, exchange, blockSamples, b, 1)
                              : WriteLongLeadFile250(block, F, exchange, blockSamples, b, 1, state);
      if (rc != 0) return fail(error, QStringLiteral("Не удалось записать файл %1").arg(pathText(F / exchange)));
    }
  }

  if (!run(archive::kLongLeadFilterProgram, {folderArgument(F)}, nullptr, error)) return false;
  for (const char* name : {"tve.dta", "tven.dta", "study.xml"}) removeNoCase(F, name);
  if (!run(kHolterProcessingProgram, {folderArgument(F)}, nullptr, error)) return false;

  if (const auto qrs = paths::findNoCase(F, "fanh.tmp")) {
    std::string why;
    if (!LoadArQRS(*qrs, m_context.qrsList, &why)) return fail(error, QString::fromStdString(why));
  }
  return true;
}

void LongLeadModes::smoothLongLead(TPacientInfo& record, int mode) {
  if (mode != LastLongLeadMode) LongLeadViewReady = false;
  // What is shown is always smoothed from the samples as recorded (the
  // processed copy is replaced), so switching modes never smooths twice.
  if (!LongLeadViewReady) {
    record.setLongLeadType(mode == 8 ? 1 : 0);
    LeadSamples samples;
    record.GetLongLeads(samples, mode);
    const bool at250 = record.LongLeadUnits == 250;
    const int length = mode == 8 ? (at250 ? 15000 : 12000) : (at250 ? 7500 : 6000);
    const int leads = mode == 8 ? 6 : 3;
    auto wa = analysis::makeWorkArea();
    const auto& header = record.Header().bytes();
    std::copy_n(header.begin(), std::min(header.size(), wa->RecordHeader.size()), wa->RecordHeader.begin());
    for (int k = 1; k <= leads; ++k)
      std::copy_n(samples.lead(k).begin(), std::min<std::size_t>(kLeadBufferSamples, analysis::kSampleRows),
                  wa->EcgSamples.at(k, 1));
    wa->FilterSampleCount = static_cast<std::int16_t>(length);
    analysis::AverageLeadSamples4(*wa, leads);
    for (int k = 1; k <= leads; ++k)
      std::copy_n(wa->EcgSamples.at(k, 1), std::min<std::size_t>(kLeadBufferSamples, analysis::kSampleRows),
                  samples.lead(k).begin());
    record.SetLongLeads(samples, mode);
    LongLeadViewReady = true;
  }
  LastLongLeadMode = mode;
}

bool LongLeadModes::showHolter(int mode, QString* error) {
  const int leads = mode == 18 ? 12 : 3;
  LongLeadFolderShown = leads;
  const int rowId = leads == 3 ? m_context.katalog.LongLead3EcgID : m_context.katalog.LongLead12EcgID;
  db::Connection* c = m_context.work ? m_context.work() : nullptr;
  if (!c) return fail(error, QStringLiteral("Нет соединения с базой данных"));
  db::Query files(*c, "SELECT filename, filedata FROM tmpfiles WHERE id_ecg = :id ORDER BY id");
  files.bind(QStringLiteral("id"), rowId);
  if (!files.exec()) return fail(error, files.error());
  const fs::path F = folder(leads);
  std::error_code ec;
  fs::create_directories(F, ec);
  if (!fs::is_directory(F, ec)) return fail(error, QStringLiteral("Не удалось создать папку %1").arg(pathText(F)));

  bool processedNow = false;
  int processingExit = 0;
  if (!files.next()) {
    // Not processed yet: filtered (unless the filter's output is there) and processed.
    archive::ClearLongLeadsTmpFiles(F);
    if (!paths::findNoCase(F, "tmf.dta") &&
        !run(archive::kLongLeadFilterProgram, {folderArgument(F)}, nullptr, error))
      return false;
    removeNoCase(F, "study.xml");
    if (!run(kHolterProcessingProgram, {folderArgument(F)}, &processingExit, error)) return false;
    IniFile patient(F / "Pacient.dta");
    patient.setAutoSave(false);
    patient.writeBool("Common", "ECGAtRestFlag", true);
    if (!patient.save()) return fail(error, QStringLiteral("Не удалось записать файл Pacient.dta"));
    processedNow = true;
  } else {
    archive::ClearLongLeadsTmpFiles(F);
    archive::ClearLongLeadsFolder(F);
    do {
      const std::string name = archive::plainFileName(files.value(0).toString().toStdString());
      if (name.empty()) continue;  // a stored name that is not a plain file name is never written
      if (!writeBytes(F / name, bytesOf(files.value(1).toByteArray()), error)) return false;
    } while (files.next());
  }
  if (!paths::findNoCase(F, "StructCheck.tmp")) {
    const fs::path source = m_context.programDir / "StructCheck.tmp";
    if (fs::is_regular_file(source, ec)) {
      fs::copy_file(source, F / "StructCheck.tmp", fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::last_write_time(F / "StructCheck.tmp", fs::last_write_time(source, ec), ec);
    }
  }
  QStringList arguments{QStringLiteral("/p") + folderArgument(F)};
  if (processedNow && processingExit != 0) arguments << QStringLiteral("/h");
  if (!run(kHolterViewerProgram, arguments, nullptr, error)) return false;
  return ExecFileFinished(kHolterViewerProgram, error);
}

bool LongLeadModes::ExecFileFinished(const QString& program, QString* error) {
  if (program != kHolterViewerProgram) return true;
  if (LongLeadFolderShown != 3 && LongLeadFolderShown != 12) return true;
  const int rowId = LongLeadFolderShown == 3 ? m_context.katalog.LongLead3EcgID : m_context.katalog.LongLead12EcgID;
  const fs::path F = folder(LongLeadFolderShown);
  std::error_code ec;
  fs::create_directories(F, ec);
  if (!fs::is_directory(F, ec)) return fail(error, QStringLiteral("Не удалось создать папку %1").arg(pathText(F)));
  if (rowId <= 0) return true;  // no long-lead row to keep the files with

  // Every file is read before anything is written: an unreadable one stores none.
  struct FileData {
    QString name;
    QByteArray data;
  };
  std::vector<FileData> found;
  for (const auto& entry : fs::directory_iterator(F, ec)) {
    if (!entry.is_regular_file(ec)) continue;  // sub-folders are the viewer's own business
    const std::string name = entry.path().filename().string();
    // The exchange files are the recording itself, kept in its ecg row.
    if (isExchangeFile(name)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) return fail(error, QStringLiteral("Не удалось прочитать файл %1").arg(pathText(entry.path())));
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(error, QStringLiteral("Не удалось прочитать файл %1").arg(pathText(entry.path())));
    found.push_back({QString::fromStdString(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))});
  }
  if (ec) return fail(error, QStringLiteral("Не удалось прочитать папку %1").arg(pathText(F)));

  db::Connection* c = m_context.work ? m_context.work() : nullptr;
  if (!c) return fail(error, QStringLiteral("Нет соединения с базой данных"));
  db::Transaction t(*c);
  if (!t.isActive()) return fail(error, t.error());
  for (const FileData& f : found) {
    db::Query count(*c, "SELECT COUNT(*) FROM tmpfiles WHERE id_ecg = :id AND filename = :name");
    count.bind(QStringLiteral("id"), rowId).bind(QStringLiteral("name"), f.name);
    if (!count.exec()) return fail(error, count.error());
    const bool exists = count.next() && count.value(0).toInt() > 0;
    db::Query write(*c, exists ? db::SqlText("UPDATE tmpfiles SET filedata = :data, filesize = :size "
                                             "WHERE id_ecg = :id AND filename = :name")
                               : db::SqlText("INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) "
                                             "VALUES (:id, :name, :data, :size)"));
    write.bind(QStringLiteral("id"), rowId)
        .bind(QStringLiteral("name"), f.name)
        .bind(QStringLiteral("data"), f.data)
        .bind(QStringLiteral("size"), static_cast<int>(f.data.size()));
    if (!write.exec()) return fail(error, write.error());
  }
  if (!t.commit()) return fail(error, t.error());
  return true;
}

}  // namespace talvesk::workplace
