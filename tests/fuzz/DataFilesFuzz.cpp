// The files of the data and settings folders: ecg.ini as the settings read
// it, the option flags, nast.nsi, pos.dta, the thermal printer's history and
// the consultation queue's list.ini.
//
// Input: a byte choosing the file, then its bytes.
// Properties:
//  settings:  written settings read back and written again give the same file;
//             a backup date read is the date the file names, or none; the
//             study database in the WorkBase folder is local or on a server
//             as the folder is;
//  flags:     every flag written as read reads the same;
//  nast.nsi:  the record reads back whole, and saved it reads the same;
//  pos.dta:   the number's date is the stamped day or, when that names no
//             day, today;
//  history:   whole records are counted, the rest ignored;
//  list.ini:  every queued id of a study that can be sent is handed over,
//             once per key, within a bounded number of ticks.

#include <charconv>
#include <set>
#include <stdexcept>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/store/TalveskEcgDb.h"
#include "settings/EcgSettings.h"
#include "settings/NastRecord.h"
#include "settings/OptionFlags.h"
#include "shell/CommandLine.h"
#include "shell/ConsultationQueue.h"
#include "shell/ThermalPrinterHistory.h"

using namespace talvesk;
using namespace talvesk::settings;
using talvesk::store::PosRecord;
using talvesk::store::TTalveskECG_DB;
namespace fs = std::filesystem;

namespace {

SettingsFiles filesIn(const fs::path& dir) {
  return SettingsFiles(dir / "prog" / "DTAFB", dir / "etc", dir / "prog" / "DTAFB");
}

// The numbers of "d.m.y…" at the start of a text, or nothing.
std::optional<std::array<int, 3>> dateNumbers(std::string_view text) {
  std::array<int, 3> v{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    const auto [next, ec] = std::from_chars(p, end, v[static_cast<std::size_t>(i)]);
    if (ec != std::errc()) return std::nullopt;
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  return v;
}

void settingsFile(std::string_view bytes) {
  const fs::path dir = fuzz::freshDir("settings");
  const SettingsFiles files = filesIn(dir);
  fs::create_directories(files.settingsFile().parent_path());
  fuzz::writeBytes(files.settingsFile(), bytes);
  const std::string backupText = IniFile(files.settingsFile()).readString("options", "LastBackUp");

  EcgSettings first;
  std::string error;
  FUZZ_CHECK(first.load(files, {}, &error), "a settings file is read: " + error);
  if (first.LastBackUp != zeroIniDateTime()) {
    using namespace std::chrono;
    const year_month_day d{floor<days>(first.LastBackUp)};
    const auto numbers = dateNumbers(backupText);
    FUZZ_CHECK(numbers && (*numbers)[0] == static_cast<int>(static_cast<unsigned>(d.day())) &&
                   (*numbers)[1] == static_cast<int>(static_cast<unsigned>(d.month())) &&
                   (*numbers)[2] == static_cast<int>(d.year()),
               "the backup date read is the one the file names: " + backupText);
  }
  if (!first.WorkBase.empty()) {
    const QString folder = QString::fromStdString(first.WorkBase);
    FUZZ_CHECK(db::parseDatabaseName(db::databaseInFolder(folder)).host == db::parseDatabaseName(folder).host,
               "the study database is where its folder is: " + first.WorkBase);
  }
  FUZZ_CHECK(first.writeAll(files, &error), "the settings are written: " + error);
  const std::string written = fuzz::readBytes(files.settingsFile());
  EcgSettings second;
  FUZZ_CHECK(second.load(files, {}, &error), "written settings are read: " + error);
  FUZZ_CHECK(second.writeAll(files, &error), "the settings are written again: " + error);
  FUZZ_CHECK(fuzz::readBytes(files.settingsFile()) == written, "written settings read back the same");
}

void optionFlags(std::span<const std::uint8_t> bytes) {
  const fs::path dir = fuzz::freshDir("flags");
  const SettingsFiles files = filesIn(dir);
  NastRecord record;
  std::vector<std::uint8_t> image(NastRecord::kSize, 0);
  for (std::size_t i = 0; i < image.size() && !bytes.empty(); ++i) image[i] = bytes[i % bytes.size()];
  FUZZ_CHECK(record.setBytes(image), "a whole record is taken");
  EcgSettings running;
  OptionFlags flags(record, running, files);
  for (const SetupWindow window : {SetupWindow::Settings, SetupWindow::OlderSettings})
    for (int n = 0; n < kOptionFlagCount; ++n) {
      const bool on = flags.read(n, window);
      std::string error;
      FUZZ_CHECK(flags.write(n, on, window, &error), "flag " + std::to_string(n) + " is written: " + error);
      FUZZ_CHECK(flags.read(n, window) == on, "flag " + std::to_string(n) + " written as read reads the same");
    }
}

void nastFile(std::span<const std::uint8_t> bytes) {
  const fs::path dir = fuzz::freshDir("nast");
  fuzz::writeBytes(dir / "NAST.NSI", std::string(bytes.begin(), bytes.end()));
  NastRecord record;
  const bool loaded = record.load(dir);
  FUZZ_CHECK(loaded == (bytes.size() >= NastRecord::kSize), "a record is read when the file holds one");
  (void)record.ownerOrganization();
  (void)readInstitutionName(dir);
  if (!loaded) return;
  FUZZ_CHECK(std::equal(record.bytes().begin(), record.bytes().end(), bytes.begin()), "the record reads whole");
  const fs::path other = fuzz::freshDir("nast-saved");
  FUZZ_CHECK(record.save(other), "the record is saved");
  NastRecord again;
  FUZZ_CHECK(again.load(other) && std::equal(again.bytes().begin(), again.bytes().end(), record.bytes().begin()),
             "the saved record reads the same");
}

void posFile(std::span<const std::uint8_t> bytes) {
  using namespace std::chrono;
  static constexpr year_month_day kToday = year{2024} / 3 / 5;
  const fs::path dir = fuzz::freshDir("pos");
  fuzz::writeBytes(dir / "pos.dta", std::string(bytes.begin(), bytes.end()));
  TTalveskECG_DB db([] { return kToday; });
  db.SetDBPath(dir);
  const year_month_day d = db.LastNumDate();
  FUZZ_CHECK(d.ok(), "the date is a real day");
  if (d == kToday || bytes.size() < PosRecord::kSize) return;
  const PosRecord stored = PosRecord::fromBytes(bytes.first<PosRecord::kSize>());
  FUZZ_CHECK(static_cast<int>(d.year()) == stored.Year &&
                 static_cast<int>(static_cast<unsigned>(d.month())) == stored.Month &&
                 static_cast<int>(static_cast<unsigned>(d.day())) == stored.Day,
             "the date is the one pos.dta names");
}

void thermalHistory(std::span<const std::uint8_t> bytes) {
  const auto estimates = app::ReadThermalPrinterHistory(bytes);
  FUZZ_CHECK(estimates.ignoredTailBytes == bytes.size() % app::kThermalRecordSize, "whole records count");
}

// Studies of the fake database: an id names a study unless it is a multiple
// of 4, and loading one whose id is a multiple of 7 fails.
class Studies : public app::IQueueStudySource {
 public:
  static bool exists(int id) { return id > 0 && id % 4 != 0; }
  static bool fails(int id) { return id % 7 == 0; }
  std::optional<app::QueueStudy> load(int id) override {
    if (fails(id)) throw std::runtime_error("database is locked");
    if (!exists(id)) return std::nullopt;
    app::QueueStudy s;
    s.id = id;
    s.FIO = "ИВАНОВ";
    return s;
  }
};

class Sender : public app::IConsultationSender {
 public:
  std::multiset<int> sent;
  void SendECGToCenter(const std::string&, const app::QueueStudy& study) override { sent.insert(study.id); }
};

class Timer : public app::ITimerSwitch {
 public:
  bool on = true;
  void setEnabled(bool value) override { on = value; }
  bool enabled() const override { return on; }
};

void queueFile(std::string_view bytes) {
  const fs::path dir = fuzz::freshDir("queue");
  app::QueueSettings settings;
  settings.ServerIP = "10.0.0.5";
  settings.DataPath = dir / "DTAFB";
  settings.programDir = dir;
  fs::create_directories(settings.DataPath);
  fuzz::writeBytes(settings.DataPath / "list.ini", bytes);
  const std::vector<std::string> keys = IniFile(settings.DataPath / "list.ini").keys("WithOutAnswer");
  if (keys.size() > 40) return;
  std::multiset<int> expected;
  for (const std::string& key : keys) {
    const auto id = IniFile::parseInteger(app::trimBlanks(key));
    if (id && Studies::exists(*id) && !Studies::fails(*id)) expected.insert(*id);
  }
  Studies studies;
  Sender sender;
  app::RecordingMessages messages;
  Timer timer;
  app::ConsultationQueue queue(settings, studies, sender, messages, timer);
  for (std::size_t tick = 0; tick < 3 * keys.size() + 3; ++tick) {
    queue.setReady(true);
    queue.ECGTimerTimer();
  }
  FUZZ_CHECK(sender.sent == expected, "every study that can be sent is handed over once per key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int kind = in.byte() % 6;
  const auto rest = in.rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (kind) {
    case 0: settingsFile(text); break;
    case 1: optionFlags(rest); break;
    case 2: nastFile(rest); break;
    case 3: posFile(rest); break;
    case 4: thermalHistory(rest); break;
    default: queueFile(text); break;
  }
  return 0;
}
