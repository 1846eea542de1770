#pragma once
// The logic of the recorder card window: the card's fragments as list rows,
// newest first, and the reading of one fragment into a long-recording study.
//
// Reading a fragment takes its patient from the entry's text, and its start
// from the entry's own date-time. A fragment read before (the same patient's
// long study within a second of that start) opens in the Holter viewer. A new
// one becomes a study folder under `dlit` of the program folder, converted
// and, beyond 24 hours, cut into day folders; only then are the patient (found
// or inserted, a found one left as stored) and the study rows written, in one
// transaction. A failed conversion leaves neither a row nor its folder.

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/store/StoreContext.h"
#include "holter/CardFragment.h"
#include "holter/DaySplit.h"
#include "holter/RecorderCard.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

// The patient as the entry's text gives it (UTF-8 names, each at most 30
// characters): surname, first name, the middle words joined, the sex letter
// and the birth date d.m.y as the last two words.
struct CardPatient {
  std::string surname, name, middleName;
  int birthYear = 2000, birthMonth = 1, birthDay = 1;
  bool female = false;
};
CardPatient parseCardPatient(const std::string& utf8Text);

struct FragmentRow {
  std::size_t entryIndex = 0;  // into entries()
  std::uint16_t number = 0;
  std::uint32_t startSector = 0;
  std::uint32_t lengthSectors = 0;
  std::string patient;   // UTF-8
  std::string date;      // dd.mm.yyyy, empty when the start is no date
  std::string time;      // hh:mm:ss
  std::string duration;  // hours.minutes
  std::string leads;
};

// "Длит." of a fragment: hours and minutes of its sectors at 250 samples per
// second (a quarter of that at the four-fold rate), by the conversion's own
// channel rule.
std::string fragmentDuration(std::uint32_t lengthSectors, const FragmentLayout& layout);
// "Отв.": the leads the study will show.
std::string fragmentLeads(const FragmentLayout& layout, std::uint16_t flags, std::uint16_t variant);

struct RecorderCardPaths {
  std::filesystem::path programFolder;  // holds dlit/, StructCheck.tmp and the viewer
  std::filesystem::path dataFolder;     // holds lastnum.dta
};

class RecorderCardModel {
 public:
  // Starts the Holter viewer on a study folder; waits until it ends.
  using ViewerLauncher = std::function<void(const std::filesystem::path& studyFolder)>;

  RecorderCardModel(std::unique_ptr<RecorderCard> card, db::Connection& connection, RecorderCardPaths paths,
                    store::StoreSettings settings, ViewerLauncher viewer);

  // Reads the list (the card's texts are thrown as RecorderCardError), probes
  // the length of fragments the recorder left open and writes the open
  // slot's end back to the card.
  void fill();
  const std::vector<FragmentRow>& rows() const { return m_rows; }
  const std::vector<FragmentEntry>& entries() const { return m_entries; }

  enum class ReadOutcome { Converted, ViewerOpened };
  struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Converted;
    std::filesystem::path studyFolder;
    int patientId = 0;
    std::vector<DayFolder> days;
  };
  // Reads the fragment of row `row`. Throws std::runtime_error (or one of its
  // kinds) with the reason.
  ReadResult readFragment(std::size_t row, const ConversionHooks& hooks = {});
  bool busy() const { return m_busy; }

 private:
  std::filesystem::path createStudyFolder(const CardPatient& patient, double start, std::int32_t* number);

  std::unique_ptr<RecorderCard> m_card;
  db::Connection& m_connection;
  RecorderCardPaths m_paths;
  store::StoreSettings m_settings;
  ViewerLauncher m_viewer;
  std::uint16_t m_variant = 0;
  std::vector<FragmentEntry> m_entries;
  std::vector<FragmentRow> m_rows;
  bool m_busy = false;
};

// The folder `dlit` of the program folder, where every long recording lives.
std::filesystem::path longRecordingBase(const std::filesystem::path& programFolder);

}  // namespace talvesk::holter
