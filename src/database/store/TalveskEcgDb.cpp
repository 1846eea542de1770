/*
 * Keeps the state that follows the data folder. Choosing a folder points two patient records at
 * it, reloads the configuration record, then the position record, and calls the change handler
 * last. The record number and its date change together in memory and reach the disk only through
 * SavePos. The study count tightens the check on a number read from disk, so it takes effect only
 * when set before SetDBPath. The name lists are loaded separately, from the database.
 */
#include "database/store/TalveskEcgDb.h"

#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>

#include "core/CodePage.h"
#include "core/DbHelpers.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"
#include "core/TextTables.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"

namespace talvesk::store {
namespace {

// Low byte first whatever the byte order of the host: 0x1234 is stored as 34 12.
void putWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The final cast restores the sign: bytes FF FF read as -1.
std::int16_t getWord(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

std::chrono::year_month_day systemToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  using namespace std::chrono;
  // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
  // 2024.
  return year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
         day{static_cast<unsigned>(local.tm_mday)};
}

// An existing file is found whatever the case of its name, so a save replaces it instead of adding
// a second one; with no match the plain name is used and the first save creates it.
std::filesystem::path fileIn(const std::filesystem::path& dir, const char* name) {
  return paths::findNoCase(dir, name).value_or(dir / name);
}

}  // namespace

std::array<std::uint8_t, PosRecord::kSize> PosRecord::toBytes() const {
  std::array<std::uint8_t, kSize> b{};
  putWord(&b[0], static_cast<std::uint16_t>(Day));
  putWord(&b[2], static_cast<std::uint16_t>(Month));
  putWord(&b[4], static_cast<std::uint16_t>(Year));
  const auto n = static_cast<std::uint32_t>(LastNum);
  putWord(&b[6], static_cast<std::uint16_t>(n & 0xFFFF));
  putWord(&b[8], static_cast<std::uint16_t>(n >> 16));
  return b;
}

PosRecord PosRecord::fromBytes(std::span<const std::uint8_t, kSize> b) {
  PosRecord r;
  r.Day = getWord(&b[0]);
  r.Month = getWord(&b[2]);
  r.Year = getWord(&b[4]);
  // getWord returns a signed value. Without the step through uint16_t, a low half such as 0x9C40
  // (number 40000) would extend its sign and fill the upper half with ones.
  r.LastNum = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(getWord(&b[6]))) |
                                        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(getWord(&b[8]))) << 16));
  return r;
}

TTalveskECG_DB::TTalveskECG_DB(Today today)
    : m_today(std::move(today)),
      m_pacient(std::make_unique<TPacientInfo>()),
      m_pacient4Di(std::make_unique<TPacientInfo>()),
      m_spare(std::make_unique<TPacientInfo>()) {
  // The date fields stay 0, which is no calendar date, so LastNumDate answers today until a stamp
  // is set or loaded.
  m_pos.LastNum = 1;
}

TTalveskECG_DB::~TTalveskECG_DB() = default;

bool TTalveskECG_DB::DBExists(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "W12.fdb", ec);
}

std::chrono::year_month_day TTalveskECG_DB::today() const { return m_today ? m_today() : systemToday(); }

int TTalveskECG_DB::Day() const { return static_cast<int>(static_cast<unsigned>(today().day())); }
int TTalveskECG_DB::Month() const { return static_cast<int>(static_cast<unsigned>(today().month())); }
int TTalveskECG_DB::Year() const { return static_cast<int>(today().year()); }

void TTalveskECG_DB::stampToday() {
  const auto t = today();
  m_pos.Day = static_cast<std::int16_t>(static_cast<unsigned>(t.day()));
  m_pos.Month = static_cast<std::int16_t>(static_cast<unsigned>(t.month()));
  m_pos.Year = static_cast<std::int16_t>(static_cast<int>(t.year()));
}

void TTalveskECG_DB::SetLastNum(std::uint32_t value) {
  // The sign test keeps a negative stored number from matching the large unsigned value with the
  // same bits.
  if (m_pos.LastNum >= 0 && static_cast<std::uint32_t>(m_pos.LastNum) == value) return;
  m_pos.LastNum = static_cast<std::int32_t>(value);
  stampToday();
}

std::chrono::year_month_day TTalveskECG_DB::LastNumDate() const {
  using namespace std::chrono;
  return calendarDate(m_pos.Year, m_pos.Month, m_pos.Day).value_or(today());
}

void TTalveskECG_DB::SetDBSize(std::int32_t size) {
  m_dbSize = size;
  // A separate flag, because 0 is a real size: once it is known, loadPos accepts no number at all.
  m_dbSizeKnown = true;
}

bool TTalveskECG_DB::ReadDBSize(db::Connection& connection, QString* error) {
  // A step of 0 returns the generator's value without advancing it.
  db::Query q(connection, "SELECT GEN_ID(gen_study_id, 0) FROM rdb$database");
  if (!detail::exec(q, error)) return false;
  if (!q.next()) {
    detail::setError(error, QStringLiteral("Не удалось прочитать номер последнего исследования"));
    return false;
  }
  SetDBSize(q.value(0).toInt());
  return true;
}

void TTalveskECG_DB::loadPos() {
  const auto file = paths::findNoCase(m_dbPath, PosRecord::kFileName);
  bool valid = false;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    std::array<std::uint8_t, PosRecord::kSize> b{};
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // m_pos is replaced only after a full read; a file shorter than the record fails here, and
    // bytes after the tenth are ignored.
    if (in && in.gcount() == static_cast<std::streamsize>(b.size())) {
      m_pos = PosRecord::fromBytes(b);
      valid = m_pos.LastNum > 0 && (!m_dbSizeKnown || m_pos.LastNum <= m_dbSize);
    }
  }
  // A rejected record is already in m_pos, so both the number and the date are overwritten.
  if (!valid) {
    m_pos.LastNum = 1;
    stampToday();
  }
}

void TTalveskECG_DB::SetDBPath(const std::filesystem::path& folder) {
  // Paths are compared as text, without looking at the disk. Setting the same folder again rereads
  // nothing, even if the database size became known in between.
  if (folder == m_dbPath) return;
  m_dbPath = folder;
  m_pacient->SetDanPath(folder);
  m_pacient4Di->SetDanPath(folder);
  LoadNast();
  loadPos();
  if (OnChangeDB) OnChangeDB(*this);
}

bool TTalveskECG_DB::SavePos(std::string* error) const {
  const auto target = fileIn(m_dbPath, PosRecord::kFileName);
  const auto b = m_pos.toBytes();
  if (logs::replaceFile(target, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))) return true;
  if (error) *error = "Unable to write to " + target.string();
  return false;
}

bool TTalveskECG_DB::LoadNast(std::string* error) {
  const bool ok = m_nast.load(m_dbPath, error);
  // Copied after a failed load too, so the name matches whatever the record then holds. SaveNast
  // does not refresh this copy.
  m_ownerOrganization = m_nast.ownerOrganization();
  return ok;
}

bool TTalveskECG_DB::SaveNast(std::string* error) const { return m_nast.save(m_dbPath, error); }

bool TTalveskECG_DB::LoadLists(db::Connection& connection, QString* error) {
  db::Query areas(connection, "SELECT id, name FROM area WHERE id > 0 ORDER BY name");
  if (!detail::exec(areas, error)) return false;
  // The size test comes before next(), so rows past the last slot are not fetched; the names
  // sorting last are the ones left out.
  for (std::size_t i = 0; i < AreaNames.size() && areas.next(); ++i)
    AreaNames[i] = cp::utf8Left(areas.value(1).toString().toStdString(), kAreaNameLength);

  for (std::size_t i = 0; i < ReferralDiagnoses.size(); ++i) {
    // Entry 0 of the built-in table is skipped. DOS 866 has one byte per character, so cutting by
    // bytes after the conversion cannot split a letter.
    std::string oem = cp::utf8ToCp866(BuiltInDiagnosisNames[i + 1]);
    if (oem.size() > kDiagnosisNameLength) oem.resize(kDiagnosisNameLength);
    ReferralDiagnoses[i] = {std::move(oem), static_cast<std::int16_t>(i + 1)};
  }

  db::Query diagnoses(connection, "SELECT kd, name FROM diagn WHERE kd > 0 ORDER BY name");
  // A failure here leaves the areas and built-in diagnoses already replaced.
  if (!detail::exec(diagnoses, error)) return false;
  // The code comes from the slot in name order, not from kd: the first row gets 24, the 22nd gets
  // 45.
  for (std::size_t i = 0; i < DiagnosisNames.size() && diagnoses.next(); ++i)
    DiagnosisNames[i] = {cp::utf8Left(diagnoses.value(1).toString().toStdString(), kDiagnosisNameLength),
                         static_cast<std::int16_t>(i + 1 + kUserDiagnosisCodeOffset)};
  return true;
}

}  // namespace talvesk::store
