#include "holter/DaySplit.h"

#include <fstream>
#include <stdexcept>

#include "core/IniFile.h"
#include "holter/CardFragment.h"
#include "holter/LongRecordingFiles.h"
#include "holter/RecorderCodec.h"

namespace talvesk::holter {
namespace fs = std::filesystem;
namespace {

bool isDta(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dta";
}

[[noreturn]] void fail(const std::string& what, const fs::path& p) { throw std::runtime_error(what + " " + p.string()); }

void copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("Не могу скопировать " + from.string() + " → " + to.string() + ": " + ec.message());
}

// `count` bytes of `from` from `offset` on (to its end when count is -1).
void copyRange(const fs::path& from, std::uint64_t offset, std::int64_t count, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) fail("не могу открыть файл", from);
  const std::uint64_t size = fs::file_size(from);
  if (count >= 0 && offset + static_cast<std::uint64_t>(count) > size) fail("файл короче записи:", from);
  const std::uint64_t n = count >= 0 ? static_cast<std::uint64_t>(count) : (offset < size ? size - offset : 0);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) fail("не могу создать файл", to);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t left = n; left > 0;) {
    const auto step = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
    in.read(buffer.data(), step);
    if (in.gcount() != step) fail("ошибка чтения файла", from);
    out.write(buffer.data(), step);
    left -= static_cast<std::uint64_t>(step);
  }
  out.close();
  if (!out) fail("ошибка записи файла", to);
}

void truncateTo(const fs::path& file, std::uint64_t size) {
  std::error_code ec;
  if (fs::file_size(file, ec) > size) fs::resize_file(file, size, ec);
  if (ec) throw std::runtime_error("ошибка записи файла " + file.string() + ": " + ec.message());
}

// The markers of one day: positions after `from` up to the day's end, made
// relative to the day's start.
std::vector<std::int32_t> dayMarkers(const std::vector<std::int32_t>& all, long long from, long long length) {
  std::vector<std::int32_t> out;
  for (std::int32_t p : all)
    if (p > from && p <= from + length) out.push_back(static_cast<std::int32_t>(p - from));
  return out;
}

}  // namespace

void ClearDtaFiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && isDta(e.path())) fs::remove(e.path(), ec);
}

void CopyDtaFiles(const fs::path& source, const fs::path& target, const std::string& excluded) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return;
  for (const auto& e : fs::directory_iterator(source, ec))
    if (e.is_regular_file() && isDta(e.path()) && e.path().filename().string() != excluded)
      copyFile(e.path(), target / e.path().filename());
}

std::vector<DayFolder> SplitIntoDays(const fs::path& studyFolder, long long U, int G, bool F,
                                     const fs::path& programFolder) {
  const long long r = F ? 4 : 1;
  const std::string sampleName = F ? kFourFoldSamples : kBaseRateSamples;
  const fs::path samples = studyFolder / sampleName;
  IniFile patient(studyFolder / kPatientFile);
  const int leads = patient.readInteger("Common", "LeadsCount", 3);
  const long long B = leads == 12 ? 8 : leads;
  const auto uid = readUidFile(studyFolder / kUidFile);
  if (!uid) fail("ошибка чтения файла", studyFolder / kUidFile);
  const auto hol = readHolFile(studyFolder / kHolFile);
  if (!hol) fail("ошибка чтения файла", studyFolder / kHolFile);
  const std::string name = patient.readString("Police", "Fam", "") + " " + patient.readString("Police", "Name", "") +
                           " " + patient.readString("Police", "PName", "");
  const long long days = U / kUnitsPerDay + (U % kUnitsPerDay ? 1 : 0);
  const long long blocksPerDay = kUnitsPerDay * r * B;
  const std::uint64_t batteryPerDay = static_cast<std::uint64_t>(r * 16200000 / (3 * G));
  const long long markersPerDay = r * 21600000;
  const bool hasBattery = fs::exists(studyFolder / kBatteryFile);
  if (fs::file_size(samples) < static_cast<std::uint64_t>(U * r * B) * kBlockBytes) fail("файл короче записи:", samples);

  std::vector<DayFolder> made;
  std::vector<fs::path> created;
  UidRecord record = *uid;
  try {
    for (long long d = 2; d <= days; ++d) {
      record.startDateTime += 1.0;
      const long long K = d * kUnitsPerDay <= U ? kUnitsPerDay : U - (d - 1) * kUnitsPerDay;
      DayFolder day{static_cast<int>(d),
                    studyFolder.parent_path() / (MakeStudyFolderName(record, name, false) + "_" + std::to_string(d)),
                    record.startDateTime};
      std::error_code ec;
      const bool existed = fs::exists(day.folder, ec);
      if (!existed && !fs::create_directories(day.folder, ec)) fail("не могу создать папку", day.folder);
      if (!existed) created.push_back(day.folder);
      made.push_back(day);
      ClearDtaFiles(day.folder);
      if (!fs::exists(day.folder / kStructCheckFile) && fs::exists(programFolder / kStructCheckFile))
        copyFile(programFolder / kStructCheckFile, day.folder / kStructCheckFile);
      CopyDtaFiles(studyFolder, day.folder, sampleName);
      IniFile dayPatient(day.folder / kPatientFile);
      dayPatient.writeInteger("Common", "StartMonitorFlag", 2);
      dayPatient.writeInteger("Common", "Day", static_cast<int>(d));
      dayPatient.writeInteger("Common", "FilterType", 1);
      if (!dayPatient.save()) fail("ошибка записи файла", day.folder / kPatientFile);
      if (!writeUidFile(day.folder / kUidFile, record)) fail("ошибка записи файла", day.folder / kUidFile);
      copyRange(samples, static_cast<std::uint64_t>((d - 1) * blocksPerDay) * kBlockBytes,
                static_cast<std::int64_t>(K * r * B) * static_cast<std::int64_t>(kBlockBytes), day.folder / sampleName);
      if (hasBattery)
        copyRange(studyFolder / kBatteryFile, static_cast<std::uint64_t>(d - 1) * batteryPerDay,
                  K == kUnitsPerDay ? static_cast<std::int64_t>(batteryPerDay) : -1, day.folder / kBatteryFile);
      HolHeader dayHol = *hol;
      dayHol.units = static_cast<std::int16_t>(K);
      const long long shift = (d - 1) * markersPerDay;
      dayHol.firstMarkers = dayMarkers(hol->firstMarkers, shift, markersPerDay);
      dayHol.secondMarkers = dayMarkers(hol->secondMarkers, shift, markersPerDay);
      if (!writeHolFile(day.folder / kHolFile, dayHol)) fail("ошибка записи файла", day.folder / kHolFile);
    }
  } catch (...) {
    std::error_code ec;
    for (const fs::path& folder : created) fs::remove_all(folder, ec);
    throw;
  }
  // The first day: the study folder keeps its own stretch alone, cut in place.
  truncateTo(samples, static_cast<std::uint64_t>(blocksPerDay) * kBlockBytes);
  if (hasBattery) truncateTo(studyFolder / kBatteryFile, batteryPerDay);
  HolHeader first = *hol;
  first.units = static_cast<std::int16_t>(kUnitsPerDay);
  first.firstMarkers = dayMarkers(hol->firstMarkers, 0, markersPerDay);
  first.secondMarkers = dayMarkers(hol->secondMarkers, 0, markersPerDay);
  if (!writeHolFile(studyFolder / kHolFile, first)) fail("ошибка записи файла", studyFolder / kHolFile);
  patient.writeInteger("Common", "Day", 1);
  if (!patient.save()) fail("ошибка записи файла", studyFolder / kPatientFile);
  return made;
}

}  // namespace talvesk::holter
