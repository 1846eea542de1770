/*
 * Builds the records and patient text exchanged through a long-lead folder, and clears leftovers
 * from it. holRecord and uidRecord only fill fixed-size buffers in memory; writeWholeFile puts
 * bytes on disk. Their multi-byte fields go through putLe, so the layout does not depend on the
 * machine's byte order. Patient data take a separate path, from the pacient table into an ini
 * section.
 */
#include "archive/LongLeadFolder.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

namespace {

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. Higher bits are dropped, and `at` must have
// room for `bytes` bytes.
void putLe(std::uint8_t* at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Removes the regular files of `folder` for which `remove` says so.
template <class Pred>
void removeFiles(const fs::path& folder, Pred remove) {
  // A missing folder means nothing to do, and a file that cannot be removed is passed over without
  // a report. Subfolders are not entered.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    if (remove(entry.path().filename().string())) fs::remove(entry.path(), ec);
  }
}

}  // namespace

// Whole days since 30 December 1899 plus the time of day as a fraction: noon on 1 January 1900
// gives 2.5. An invalid time gives 0.0, the same as midnight on day zero.
double toDayCount(const QDateTime& t) {
  if (!t.isValid()) return 0.0;
  const qint64 days = QDate(1899, 12, 30).daysTo(t.date());
  return static_cast<double>(days) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

bool writeWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out.good()) return true;
  if (error) *error = "Не удалось записать файл " + file.string();
  return false;
}

std::array<std::uint8_t, kHolRecordSize> holRecord(const std::array<std::uint8_t, kHolRecordSize>& base,
                                                   const HolFields& f) {
  // Starting from a copy keeps the bytes not set below exactly as the caller's base has them.
  auto r = base;
  r[0] = static_cast<std::uint8_t>(f.hour);
  r[1] = static_cast<std::uint8_t>(f.minute);
  r[2] = 3;
  r[3] = 3;
  // Rounds up to blocks of 30 seconds: 60 seconds give 2 blocks, 61 give 3.
  const int blocks = f.seconds <= 0 ? 0 : (f.seconds + 29) / 30;
  putLe(&r[4], static_cast<std::uint16_t>(blocks), 2);
  if (f.withLeadCodes) std::copy(f.leadCodes.begin(), f.leadCodes.end(), r.begin() + 1606);
  r[1609] = f.lastByte;
  return r;
}

std::array<std::uint8_t, kUidRecordSize> uidRecord(std::int16_t kind, std::int32_t studyId, double dayCount) {
  std::array<std::uint8_t, kUidRecordSize> r{};
  putLe(&r[0], static_cast<std::uint16_t>(kind), 2);
  putLe(&r[2], static_cast<std::uint32_t>(studyId), 4);
  std::uint64_t bits = 0;
  // A double cannot be shifted, so its bit pattern is copied into an integer that putLe can split.
  std::memcpy(&bits, &dayCount, sizeof bits);
  putLe(&r[6], bits, 8);
  return r;
}

// Trailing blanks are cut, so "a.dta  " becomes "a.dta". A name that could lead out of its folder
// gives an empty string, which callers must treat as no file.
std::string plainFileName(std::string_view stored) {
  std::string name(stored);
  while (!name.empty() && (name.back() == ' ')) name.pop_back();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return {};
  return name;
}

bool writePatientSection(db::Connection& c, int pacientId, IniFile& ini, QString* error) {
  db::Query p(c,
              "SELECT insurance_company, mip_seria, mip_num, mip_id_num, name, fam, pname, birth_date, "
              "only_birth_year, gender, address, work_place, insurance_contract FROM pacient WHERE id = :id");
  p.bind(QStringLiteral("id"), pacientId);
  if (!p.exec()) {
    if (error) *error = p.error();
    return false;
  }
  // An unknown patient is not a failure: the keys are still written, blank or 0, so an earlier
  // patient's values do not linger in the section.
  const bool hasPatient = p.next();
  auto text = [&](const char* column) {
    return hasPatient ? p.value(QString::fromLatin1(column)).toString().toStdString() : std::string();
  };
  ini.writeString("Police", "Company", text("insurance_company"));
  ini.writeString("Police", "Seria", text("mip_seria"));
  ini.writeString("Police", "Num", text("mip_num"));
  ini.writeString("Police", "IdNum", text("mip_id_num"));
  ini.writeString("Police", "Name", text("name"));
  ini.writeString("Police", "Fam", text("fam"));
  ini.writeString("Police", "PName", text("pname"));
  // The outside programs read the birth date as a day-first date.
  const QDate birth = hasPatient ? p.value(QStringLiteral("birth_date")).toDate() : QDate();
  ini.writeString("Police", "BirthDate", birth.isValid() ? birth.toString("dd.MM.yyyy").toStdString() : "");
  ini.writeInteger("Police", "OnlyBirthYear", hasPatient ? p.value(QStringLiteral("only_birth_year")).toInt() : 0);
  ini.writeInteger("Police", "Gender", hasPatient ? p.value(QStringLiteral("gender")).toInt() : 0);
  ini.writeString("Police", "Address", text("address"));
  ini.writeString("Police", "WorkPlace", text("work_place"));
  ini.writeString("Police", "InsuranceContract", text("insurance_contract"));
  return true;
}

void DeleteTmpFiles(const fs::path& folder) {
  removeFiles(folder, [](const std::string& name) {
    const std::string l = lower(name);
    // The length test comes first because size() - 4 would wrap around for shorter names.
    return l.size() >= 4 && l.compare(l.size() - 4, 4, ".tmp") == 0;
  });
}

void ClearLongLeadsTmpFiles(const fs::path& folder) {
  DeleteTmpFiles(folder);
  std::error_code ec;
  // Removed by name, since its ending does not match the .tmp test.
  fs::remove(folder / "tmf.dta", ec);
}

void ClearLongLeadsFolder(const fs::path& folder) {
  // Both exchange files are the recording's own data; only the outside
  // program's results and scratch files go.
  removeFiles(folder, [](const std::string& name) {
    // Compared in lower case, so HOL.DTA is kept as well.
    const std::string l = lower(name);
    return l != "hol.dta" && l != "uid.dta" && l != "tqz.dta" && l != "tqzn.dta";
  });
  std::error_code ec;
  fs::remove(folder / "tmf.dta", ec);
}

}  // namespace talvesk::archive
