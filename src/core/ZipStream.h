#pragma once
// Zip archives held in memory: exchange packages, study copies and the packages
// sent to and received from the consultation centre. TZipStream writes them
// (every item deflated at maximum compression); TZipArchive opens them and
// extracts the items with their stored folder paths below a target folder.
//
// Packages come from outside the program, so extraction treats item names as
// untrusted: a name that is absolute, carries a ".." component, or would land
// outside the target folder (also through a symbolic link already there)
// refuses the whole package before anything is written. Sizes are untrusted
// too: an item that declares more than the item size limit refuses the
// package before anything is written, and one that unpacks to more than it
// declared stops there, leaving no part of itself behind.
//
// An item name with a control byte is refused when it is added: the bytes of
// the archive's own record signatures in a name make the archive unreadable,
// and other control bytes read back as other characters.
//
// Failures come back as false with a reason in ErrorString(); nothing throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;

namespace talvesk {

class TZipStream {
 public:
  // A new, empty archive that Save() writes into `stream` (replacing its
  // content). The stream belongs to the caller and must outlive the archive.
  explicit TZipStream(std::vector<std::uint8_t>& stream);
  ~TZipStream();
  TZipStream(const TZipStream&) = delete;
  TZipStream& operator=(const TZipStream&) = delete;

  // Folder that AddFile() names are relative to (the program's Temp folder).
  void SetBaseDirectory(std::filesystem::path dir) { m_baseDir = std::move(dir); }
  const std::filesystem::path& BaseDirectory() const { return m_baseDir; }

  // Adds the file `fileName` of the base folder; the item is stored under
  // that name, with "/" between folders.
  bool AddFile(std::string_view fileName);
  // Adds the rest of `source` as item `itemName`. With no source stream the
  // item is skipped (true, nothing stored).
  bool AddFromStream(std::string_view itemName, std::istream* source);
  bool AddFromBytes(std::string_view itemName, std::span<const std::uint8_t> bytes);

  // Writes the archive into the stream. The archive is finished afterwards:
  // further adds fail.
  bool Save();

  const std::string& ErrorString() const { return m_error; }

 private:
  bool Fail(std::string message);

  std::vector<std::uint8_t>& m_stream;
  std::filesystem::path m_baseDir;
  zip_source* m_source = nullptr;  // the in-memory archive libzip writes into
  zip* m_zip = nullptr;
  std::size_t m_items = 0;
  std::string m_error;
};

class TZipArchive {
 public:
  // Unpacked bytes an item may have. The packages carry ECG records, their
  // descriptions and protocols (a few megabytes at most), while one deflated
  // item can expand about a thousand times.
  static constexpr std::uint64_t kDefaultItemSizeLimit = 64ull << 20;

  // Opens the archive held in `stream` (the bytes are copied).
  explicit TZipArchive(std::span<const std::uint8_t> stream);
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // False with a reason for a damaged or non-zip stream.
  bool IsOpen() const { return m_zip != nullptr; }
  std::size_t Count() const;
  std::string ItemName(std::size_t index) const;

  void SetItemSizeLimit(std::uint64_t bytes) { m_itemSizeLimit = bytes; }
  std::uint64_t ItemSizeLimit() const { return m_itemSizeLimit; }

  // Extracts every item below `targetDir` (created when missing), recreating
  // the items' folders. Every name and declared size is checked first; one
  // unsafe name or size refuses the whole archive and nothing is written.
  bool ExtractAll(const std::filesystem::path& targetDir);
  bool ExtractItem(std::size_t index, const std::filesystem::path& targetDir);

  // Where item `itemName` lands below `targetDir`, or nullopt (with the reason
  // in `error`) when the name is empty, absolute, has a ".." component or would
  // end outside the target folder. "\" counts as a folder separator too.
  static std::optional<std::filesystem::path> ItemPath(const std::filesystem::path& targetDir,
                                                       std::string_view itemName, std::string* error = nullptr);

  const std::string& ErrorString() const { return m_error; }

 private:
  bool Fail(std::string message);
  // Where item `index` goes, after its name and declared size are checked.
  std::optional<std::filesystem::path> CheckedDestination(std::size_t index, const std::filesystem::path& targetDir);
  bool ExtractChecked(std::size_t index, const std::filesystem::path& dest);

  std::vector<std::uint8_t> m_bytes;
  zip* m_zip = nullptr;
  std::uint64_t m_itemSizeLimit = kDefaultItemSizeLimit;
  std::string m_error;
};

}  // namespace talvesk
