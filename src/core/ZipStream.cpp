/*
 * Builds zip archives in memory with libzip and unpacks others into a folder. The writing side
 * opens its archive in the constructor, funnels file and stream input into AddFromBytes(), and
 * hands the bytes to the caller's vector only in Save(). The reading side works on its own copy of
 * the package. Extraction turns an item's name into a checked destination, compares the declared
 * size with the limit, and only then lets ExtractChecked() write. Failures leave their reason in
 * m_error, and m_zip is null whenever no archive is open.
 */
#include "core/ZipStream.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace talvesk {
namespace {

namespace fs = std::filesystem;

// Copies the message before zip_error_fini() releases the storage behind it. The error object is
// finished here, so the failing paths of the constructors do not finish it a second time.
std::string zipErrorText(zip_error_t* err) {
  std::string text = zip_error_strerror(err);
  zip_error_fini(err);
  return text;
}

std::string archiveErrorText(zip_t* za) { return za ? zip_strerror(za) : "no archive"; }

// True when `path` is `root` or lies below it.
bool isInside(const fs::path& root, const fs::path& path) {
  // Purely textual, so both paths must already be resolved. With root /t, /t/a/b gives "a/b" and
  // passes, while /x gives "../x" and fails.
  const fs::path rel = path.lexically_relative(root);
  // "." means that path equals root. It is refused too, so an item can never land on the target
  // folder itself.
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

bool isDirectoryItem(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// The empty archive: an end-of-central-directory record and nothing else.
constexpr std::uint8_t kEmptyArchive[22] = {0x50, 0x4B, 0x05, 0x06};

}  // namespace

// ---------------------------------------------------------------------------
TZipStream::TZipStream(std::vector<std::uint8_t>& stream) : m_stream(stream) {
  zip_error_t err;
  zip_error_init(&err);
  m_source = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!m_source) {
    Fail("Cannot create an archive in memory: " + zipErrorText(&err));
    return;
  }
  zip_source_keep(m_source);  // kept past zip_close() to take the bytes out
  // On success the archive takes over one reference to m_source and the kept one stays with this
  // object. On failure nothing is taken over, so both references are released below.
  m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &err);
  if (!m_zip) {
    Fail("Cannot create an archive in memory: " + zipErrorText(&err));
    zip_source_free(m_source);
    zip_source_free(m_source);
    m_source = nullptr;
    return;
  }
  zip_error_fini(&err);
}

TZipStream::~TZipStream() {
  if (m_zip) zip_discard(m_zip);
  if (m_source) zip_source_free(m_source);
}

// Returns false so that a caller can record the reason and leave in one statement. A later success
// does not clear m_error, so the text means something only after a failure.
bool TZipStream::Fail(std::string message) {
  m_error = std::move(message);
  return false;
}

bool TZipStream::AddFile(std::string_view fileName) {
  // The name serves both as the path below m_baseDir and as the item name. With an empty m_baseDir
  // it resolves against the current working directory.
  const fs::path file = m_baseDir / fs::path(std::string(fileName));
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("Cannot read " + file.string());
  return AddFromStream(fileName, &in);
}

bool TZipStream::AddFromStream(std::string_view itemName, std::istream* source) {
  if (!source) return true;
  // Reads raw characters from the current position to the end, so white space and zero bytes
  // survive. The whole item is held in memory.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(*source), std::istreambuf_iterator<char>()};
  if (source->bad()) return Fail("Cannot read the data of " + std::string(itemName));
  return AddFromBytes(itemName, bytes);
}

bool TZipStream::AddFromBytes(std::string_view itemName, std::span<const std::uint8_t> bytes) {
  if (!m_zip) return Fail("The archive is not open for adding");
  std::string name(itemName);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) return Fail("An archive item needs a name");
  // A zip reader finds its records by their signatures ("PK" and two control
  // bytes) counted back from the end: such bytes near the end of the last name
  // make the archive unreadable, and any other control byte reads back as a
  // different character. No file name of the program holds one.
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would compare as -48, count
    // as less than 0x20 and be refused as a control character.
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", b);
      return Fail("The archive item name \"" + name + "\" holds the control character " + code + " at " +
                  std::to_string(i) + ": the archive could not give the item back, so it is not added");
    }
  }
  // libzip reads the data at Save(); it owns (and frees) this copy.
  void* copy = nullptr;
  if (!bytes.empty()) {
    copy = std::malloc(bytes.size());
    if (!copy) return Fail("Not enough memory for " + name);
    std::memcpy(copy, bytes.data(), bytes.size());
  }
  // Ownership moves in two steps. Once this call succeeds, src owns copy; once zip_file_add()
  // succeeds, the archive owns src. Each failure branch therefore frees exactly what has not been
  // handed on yet, and freeing more would release the memory twice.
  zip_source_t* src = zip_source_buffer(m_zip, copy, bytes.size(), 1);
  if (!src) {
    std::free(copy);
    return Fail("Cannot add " + name + ": " + archiveErrorText(m_zip));
  }
  // Adding a name that is already present replaces the earlier item instead of failing.
  const zip_int64_t index = zip_file_add(m_zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(src);
    return Fail("Cannot add " + name + ": " + archiveErrorText(m_zip));
  }
  if (zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0)
    return Fail("Cannot set the compression of " + name + ": " + archiveErrorText(m_zip));
  // Counts successful adds, replacements included, so it can exceed the number of items stored.
  // Save() only asks whether it is zero.
  ++m_items;
  return true;
}

bool TZipStream::Save() {
  if (!m_zip) return Fail("The archive is not open");
  // Compression and writing into m_source happen here. A successful close frees the archive, so
  // m_zip must be cleared at once or the destructor would discard it again. A failed close leaves
  // it allocated; its message is copied before the discard destroys it.
  if (zip_close(m_zip) != 0) {
    const std::string why = archiveErrorText(m_zip);
    zip_discard(m_zip);
    m_zip = nullptr;
    return Fail("Cannot write the archive: " + why);
  }
  m_zip = nullptr;
  if (m_items == 0) {
    // libzip writes nothing for an archive without items; a reader still
    // expects a valid (empty) archive.
    m_stream.assign(std::begin(kEmptyArchive), std::end(kEmptyArchive));
    return true;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // The archive is gone by now, and m_source is still readable only because of the extra reference
  // taken in the constructor.
  if (zip_source_stat(m_source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(m_source) != 0)
    return Fail("Cannot take the archive out of memory");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
  const zip_int64_t got = zip_source_read(m_source, bytes.data(), bytes.size());
  zip_source_close(m_source);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return Fail("Cannot take the archive out of memory");
  // The caller's vector is replaced only after a complete read, so a failed Save() leaves its old
  // content in place.
  m_stream = std::move(bytes);
  return true;
}

// ---------------------------------------------------------------------------
TZipArchive::TZipArchive(std::span<const std::uint8_t> stream) : m_bytes(stream.begin(), stream.end()) {
  // libzip takes an empty source for a new, empty archive; a package of no
  // bytes is a damaged one.
  if (m_bytes.empty()) {
    Fail("The package is empty");
    return;
  }
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer: m_bytes stays the owner and must not change while
  // the archive is open.
  zip_source_t* src = zip_source_buffer_create(m_bytes.data(), m_bytes.size(), 0, &err);
  if (!src) {
    Fail("Cannot open the archive: " + zipErrorText(&err));
    return;
  }
  // ZIP_CHECKCONS adds stricter consistency checks and makes a package that fails them refuse to
  // open. If opening fails, src still belongs to this function and is freed below.
  m_zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!m_zip) {
    zip_source_free(src);
    Fail("The package is not a readable zip archive: " + zipErrorText(&err));
    return;
  }
  zip_error_fini(&err);
}

TZipArchive::~TZipArchive() {
  // Runs before the members are destroyed, so m_bytes is still there while libzip lets go of it.
  if (m_zip) zip_discard(m_zip);
}

bool TZipArchive::Fail(std::string message) {
  m_error = std::move(message);
  return false;
}

std::size_t TZipArchive::Count() const {
  if (!m_zip) return 0;
  const zip_int64_t n = zip_get_num_entries(m_zip, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string TZipArchive::ItemName(std::size_t index) const {
  if (!m_zip) return {};
  const char* name = zip_get_name(m_zip, index, ZIP_FL_ENC_GUESS);
  return name ? name : std::string();
}

std::optional<fs::path> TZipArchive::ItemPath(const fs::path& targetDir, std::string_view itemName,
                                              std::string* error) {
  auto refuse = [&](const char* why) -> std::optional<fs::path> {
    if (error) *error = "Unsafe item name in the package \"" + std::string(itemName) + "\": " + why;
    return std::nullopt;
  };
  if (itemName.empty()) return refuse("empty name");
  if (itemName.find('\0') != std::string_view::npos) return refuse("contains a zero byte");
  if (itemName.front() == '/' || itemName.front() == '\\') return refuse("absolute path");
  // Catches drive forms such as "C:\x" and "C:x", which do not begin with a separator.
  if (itemName.size() >= 2 && itemName[1] == ':') return refuse("absolute path");

  fs::path rel;
  std::size_t start = 0;
  // Splits at either separator and drops empty and "." parts: "a/./b\\c" becomes a/b/c. The <=
  // lets a name ending in a separator run one last round with an empty part, so "dir/" gives dir.
  while (start <= itemName.size()) {
    std::size_t end = itemName.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = itemName.size();
    const std::string_view part = itemName.substr(start, end - start);
    if (part == "..") return refuse("leads out of the target folder");
    if (!part.empty() && part != ".") rel /= fs::path(std::string(part));
    start = end + 1;
  }
  // Reached by names such as "." or "./.", whose parts were all dropped.
  if (rel.empty()) return refuse("names no file");

  // Resolve what exists already (symbolic links included) and check that the
  // item still lands below the target folder.
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(targetDir, ec), ec);
  if (ec) return refuse("the target folder cannot be resolved");
  const fs::path dest = fs::weakly_canonical(root / rel, ec);
  if (ec || !isInside(root, dest)) return refuse("leads out of the target folder");
  return dest;
}

std::optional<fs::path> TZipArchive::CheckedDestination(std::size_t index, const fs::path& targetDir) {
  const std::string name = ItemName(index);
  std::string why;
  auto dest = ItemPath(targetDir, name, &why);
  if (!dest) {
    Fail(why);
    return std::nullopt;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    Fail("Cannot read the size of item " + name + ": " + archiveErrorText(m_zip));
    return std::nullopt;
  }
  // This is the size the package declares; ExtractChecked() counts the real bytes again. The limit
  // itself is allowed: with the default of 67108864 bytes, an item of exactly that size passes and
  // one byte more is refused.
  if (st.size > m_itemSizeLimit) {
    Fail("The package item \"" + name + "\" unpacks to " + std::to_string(st.size) + " bytes, more than the " +
         std::to_string(m_itemSizeLimit) + " an item may have; the package is refused");
    return std::nullopt;
  }
  return dest;
}

bool TZipArchive::ExtractAll(const fs::path& targetDir) {
  // Repeats the constructor's reason for not opening, where there is one, instead of covering it
  // with a general message.
  if (!m_zip) return Fail(m_error.empty() ? "The archive is not open" : m_error);
  const std::size_t n = Count();
  // Destinations are collected for all items first, so a refusal at the last item still comes
  // before any write.
  std::vector<fs::path> dests(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto dest = CheckedDestination(i, targetDir);
    if (!dest) return false;
    dests[i] = *dest;
  }
  // A failure in this second pass stops the extraction, but items already written stay on disk.
  for (std::size_t i = 0; i < n; ++i)
    if (!ExtractChecked(i, dests[i])) return false;
  return true;
}

bool TZipArchive::ExtractItem(std::size_t index, const fs::path& targetDir) {
  if (!m_zip) return Fail(m_error.empty() ? "The archive is not open" : m_error);
  if (index >= Count()) return Fail("No item " + std::to_string(index) + " in the archive");
  const auto dest = CheckedDestination(index, targetDir);
  return dest && ExtractChecked(index, *dest);
}

// Expects an open archive and a dest that came from CheckedDestination(); it does not check the
// name again.
bool TZipArchive::ExtractChecked(std::size_t index, const fs::path& dest) {
  const std::string name = ItemName(index);
  std::error_code ec;
  if (isDirectoryItem(name)) {
    fs::create_directories(dest, ec);
    return ec ? Fail("Cannot create folder " + dest.string() + ": " + ec.message()) : true;
  }
  // An archive may hold "a/b.txt" without an item for "a/", so the parent folder is created for
  // each file.
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return Fail("Cannot create folder " + dest.parent_path().string() + ": " + ec.message());

  zip_file_t* zf = zip_fopen_index(m_zip, index, 0);
  if (!zf) return Fail("Cannot read item " + name + ": " + archiveErrorText(m_zip));
  // The item is written beside its place and renamed there once whole, so a
  // failure (a damaged or oversized item, a full disk) leaves nothing of it.
  fs::path part = dest;
  // The process id keeps two processes that extract to the same place from writing into one
  // temporary file.
  part += ".part" + std::to_string(::getpid());
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) {
    zip_fclose(zf);
    return Fail("Cannot write " + dest.string());
  }
  char buf[64 * 1024];
  zip_int64_t got;
  std::uint64_t total = 0;
  bool tooLarge = false;
  while ((got = zip_fread(zf, buf, sizeof buf)) > 0) {
    total += static_cast<std::uint64_t>(got);
    // Tested before the write, so the temporary file never grows past the limit even if the item
    // declared a smaller size.
    if (total > m_itemSizeLimit) {
      tooLarge = true;
      break;
    }
    out.write(buf, static_cast<std::streamsize>(got));
  }
  // The message belongs to zf and has to be copied before zf is closed.
  const std::string readError = got < 0 ? zip_file_strerror(zf) : std::string();
  zip_fclose(zf);
  // Closing flushes what is still buffered. Write errors, those of this flush included, stay in
  // the stream state and are tested once below, before the rename.
  out.close();
  auto fail = [&](std::string message) {
    fs::remove(part, ec);
    return Fail(std::move(message));
  };
  if (tooLarge)
    return fail("The package item \"" + name + "\" unpacks to more than the " + std::to_string(m_itemSizeLimit) +
                " bytes an item may have; it was not extracted");
  if (got < 0) return fail("Cannot read item " + name + ": " + readError);
  if (!out) return fail("Cannot write " + dest.string());
  // Both names are in the same folder, so this is a plain rename, and it replaces a file already
  // at dest.
  fs::rename(part, dest, ec);
  if (ec) return fail("Cannot write " + dest.string() + ": " + ec.message());
  return true;
}

}  // namespace talvesk
