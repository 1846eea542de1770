/*
 * Cuts a fuzz input into values through one position that only moves forward, and gives the
 * targets a per-process folder for their files. Reads are clamped to what is left, so what one
 * read takes is gone for the next. The folder is made on the first scratchDir or freshDir call and
 * shared by later ones.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::fuzz {

std::string Input::bytes(std::size_t n) {
  n = std::min(n, left());
  std::string out(reinterpret_cast<const char*>(m_data + m_pos), n);
  m_pos += n;
  return out;
}

std::string Input::text(std::size_t max) {
  std::string out;
  // When max ends the loop, the next byte stays unread, even a zero: with max 3, "abc\0" leaves
  // the zero for the next read.
  while (m_pos < m_size && out.size() < max) {
    const char c = static_cast<char>(m_data[m_pos++]);
    if (c == '\0') break;
    out += c;
  }
  return out;
}

std::span<const std::uint8_t> Input::rest() {
  std::span<const std::uint8_t> r(m_data + m_pos, m_size - m_pos);
  m_pos = m_size;
  return r;
}

std::vector<std::int16_t> tiledSamples(std::span<const std::uint8_t> bytes, std::size_t count) {
  std::vector<std::int16_t> out(count, 0);
  // An odd last byte is dropped: 5 bytes hold 2 samples, so out[2] starts again at byte 0.
  const std::size_t have = bytes.size() / 2;
  if (have == 0) return out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = (i % have) * 2;
    out[i] = static_cast<std::int16_t>(bytes[k] | (bytes[k + 1] << 8));
  }
  return out;
}

void fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  // abort runs no destructors, so the scratch folder stays on disk after a failed check.
  std::abort();
}

namespace {

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "talvesk-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern itself, so dir is taken from it only afterwards.
    if (!::mkdtemp(pattern.data())) fail(__FILE__, __LINE__, "no scratch folder");
    dir = pattern;
    paths::overrideProgramDir(dir);
    MyExceptionLog().Open(dir / "Errors.log");
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::filesystem::path& scratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

// A repeated name wipes the earlier folder, so two folders needed together must have different
// names.
std::filesystem::path freshDir(const std::string& name) {
  const std::filesystem::path dir = scratchDir() / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir;
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talvesk::fuzz
