/*
 * Reads a recording folder's files into list values that start at zero and are filled
 * independently, so one unreadable file does not cost the others, and tests whether one path lies
 * below another.
 */
#include "holter/LongStudyFolder.h"

#include <array>
#include <fstream>

#include "core/IniFile.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

namespace {

// Exactly N bytes must arrive: a shorter file counts as unreadable, while bytes after the first N
// are ignored.
template <std::size_t N>
bool readRecord(const fs::path& file, std::array<unsigned char, N>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(N));
  return in.gcount() == static_cast<std::streamsize>(N);
}

}  // namespace

LongFolderValues readLongFolder(const fs::path& folder) {
  LongFolderValues v;
  std::array<unsigned char, kUidRecordBytes> uid{};
  if (readRecord(folder / "uid.dta", uid))
    v.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(uid[2]) | static_cast<std::uint32_t>(uid[3]) << 8 |
                                         static_cast<std::uint32_t>(uid[4]) << 16 |
                                         static_cast<std::uint32_t>(uid[5]) << 24);
  std::array<unsigned char, kHolRecordBytes> hol{};
  if (readRecord(folder / "hol.dta", hol)) v.units = static_cast<std::uint16_t>(hol[4] | hol[5] << 8);
  std::error_code ec;
  const fs::path patient = folder / "Pacient.dta";
  if (fs::is_regular_file(patient, ec)) {
    const IniFile ini(patient);
    v.comment = QString::fromStdString(ini.readString("Common", "Comment"));
  }
  return v;
}

// The low bit, a leftover half minute, is dropped: 181 units give 90 minutes and the text "
// 01:30".
QString durationText(std::uint16_t units) {
  const int minutes = units >> 1;
  return QStringLiteral(" %1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool insideFolder(const fs::path& folder, const fs::path& root) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(folder, ec);
  if (ec || f.empty()) return false;
  const fs::path r = fs::weakly_canonical(root, ec);
  if (ec || r.empty()) return false;
  // Strictly below the root, never the root itself nor beside it.
  const fs::path rel = f.lexically_relative(r);
  // For the root /d, the folder /d/a gives "a" and passes, while /e gives "../e" and fails on its
  // first part. An empty result means no relative path exists.
  if (rel.empty() || rel == ".") return false;
  const fs::path first = *rel.begin();
  return first != ".." && first != ".";
}

}  // namespace talvesk::holter
