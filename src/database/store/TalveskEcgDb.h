#pragma once
// TTalveskECG_DB: the one object that ties the workstation to its data folder.
// It owns the current record, the comparison record and a spare one; knows the
// data folder and the knowledge-base folder; keeps the number of the last
// record with the date it last changed in pos.dta; holds the configuration
// record nast.nsi with the owner organisation; loads the reference name lists
// from the database; and fills the conclusion line lists after each analysis.
//
// pos.dta is one 10-byte little-endian record: day, month, year (16-bit
// each), LastNum (32-bit signed).
//
// File errors raise nothing here: a missing or damaged pos.dta counts as
// absent, a missing nast.nsi leaves the configuration record as it was.

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/PacientInfo.h"
#include "database/store/ZaklText.h"
#include "settings/NastRecord.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::store {

struct PosRecord {
  static constexpr std::size_t kSize = 10;
  static constexpr const char* kFileName = "pos.dta";

  std::int16_t Day = 0;
  std::int16_t Month = 0;
  std::int16_t Year = 0;
  std::int32_t LastNum = 0;

  std::array<std::uint8_t, kSize> toBytes() const;
  static PosRecord fromBytes(std::span<const std::uint8_t, kSize> bytes);
  bool operator==(const PosRecord&) const = default;
};

// A name of a fixed list with its code.
struct CodedName {
  std::string name;
  std::int16_t code = 0;
};

class TTalveskECG_DB {
 public:
  static constexpr int kAreaCount = 60, kAreaNameLength = 13;
  static constexpr int kDiagnosisCount = 22, kDiagnosisNameLength = 35;
  // The user's diagnosis in list slot s (from 1) has the code s + 23.
  static constexpr int kUserDiagnosisCodeOffset = 23;

  using ChangeHandler = std::function<void(TTalveskECG_DB&)>;
  using Today = std::function<std::chrono::year_month_day()>;

  // LastNum 1, no data folder, an empty owner organisation.
  explicit TTalveskECG_DB(Today today = {});
  ~TTalveskECG_DB();
  TTalveskECG_DB(const TTalveskECG_DB&) = delete;
  TTalveskECG_DB& operator=(const TTalveskECG_DB&) = delete;

  // True when the folder holds the study database W12.fdb.
  static bool DBExists(const std::filesystem::path& folder);

  const std::filesystem::path& DBPath() const { return m_dbPath; }
  // Acts only when the folder differs from DBPath: takes it, points both
  // records at it, loads nast.nsi and pos.dta (LastNum 1 stamped today when
  // pos.dta is missing or its number is out of range) and calls OnChangeDB.
  void SetDBPath(const std::filesystem::path& folder);
  const std::filesystem::path& USPath() const { return m_usPath; }
  void SetUSPath(const std::filesystem::path& folder) { m_usPath = folder; }

  // The highest study number (the study generator). While it has not been
  // set, a record number read from pos.dta is checked only for being above 0,
  // so the counter survives a start in which the database is not yet open.
  std::int32_t DBSize() const { return m_dbSize; }
  void SetDBSize(std::int32_t size);
  bool DBSizeKnown() const { return m_dbSizeKnown; }
  // Sets DBSize from the current value of the study generator.
  bool ReadDBSize(db::Connection& connection, QString* error);

  // Today's date (not the stamped one).
  int Day() const;
  int Month() const;
  int Year() const;

  std::uint32_t LastNum() const { return static_cast<std::uint32_t>(m_pos.LastNum); }
  // Stores a new number with today's date; the same number keeps its date.
  void SetLastNum(std::uint32_t value);
  // The stamped date; today when the stamp is no valid date.
  std::chrono::year_month_day LastNumDate() const;
  const PosRecord& Pos() const { return m_pos; }
  // Writes pos.dta, replacing it in one step. False with the reason on failure.
  bool SavePos(std::string* error = nullptr) const;

  settings::NastRecord& SettingsRecord() { return m_nast; }
  const std::string& OwnerOrganization() const { return m_ownerOrganization; }
  bool LoadNast(std::string* error = nullptr);
  bool SaveNast(std::string* error = nullptr) const;
  void AfterSaveNast() {}

  TPacientInfo& Pacient() { return *m_pacient; }
  TPacientInfo& Pacient4Di() { return *m_pacient4Di; }
  void ClearPacient() { m_pacient->ClearPacient(); }
  // Called by the cardiomodule registration after a new study was stored.
  void SaveNewRecord() {}

  // Reference lists. Entry i of each array is list slot i + 1.
  std::array<std::string, kAreaCount> AreaNames;               // UTF-8, 13 characters
  std::array<CodedName, kDiagnosisCount> ReferralDiagnoses;    // DOS 866 bytes, 35; code = slot
  std::array<CodedName, kDiagnosisCount> DiagnosisNames;       // UTF-8 as stored, 35; code = slot + 23
  // Loads the area names, the built-in referral diagnoses and the user's
  // diagnoses. Slots beyond the rows found keep their earlier content.
  bool LoadLists(db::Connection& connection, QString* error);

  ZaklLineLists& Lines() { return m_lines; }
  const ZaklLineLists& Lines() const { return m_lines; }
  void WriteZaklText(const ZaklTextInputs& inputs) { store::WriteZaklText(m_lines, m_dbPath, inputs); }

  ChangeHandler OnChangeDB;

 private:
  std::chrono::year_month_day today() const;
  void stampToday();
  void loadPos();

  Today m_today;
  std::filesystem::path m_dbPath;
  std::filesystem::path m_usPath;
  std::int32_t m_dbSize = 0;
  bool m_dbSizeKnown = false;
  std::unique_ptr<TPacientInfo> m_pacient, m_pacient4Di, m_spare;
  settings::NastRecord m_nast;
  std::string m_ownerOrganization;
  PosRecord m_pos;
  ZaklLineLists m_lines;
};

}  // namespace talvesk::store
