/*
 * Gives tests temporary folders, whole-file reading and writing, data folder lookup, and a
 * recorder script with a matching wait. The script and waitForLines work as a pair: the record
 * appears under its final name only when complete, so its existence is the signal to read it.
 */
#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvesk::test {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto p = std::filesystem::temp_directory_path() / ("talvesk-test-" + std::to_string(rd()));
    // Returns false when the name already exists, so a folder made by someone else is never
    // adopted; the loop then draws another number.
    if (std::filesystem::create_directory(p)) {
      m_path = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error code overloads keep file system failures from throwing out of the destructor.
  std::error_code ec;
  // Make read-only leftovers removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  // A bare file name has no parent, and there is then no folder to create.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path testDataDir() {
  const char* d = std::getenv("TALVESK_TEST_DATA");
  return d ? std::filesystem::path(d) : std::filesystem::path(TALVESK_SOURCE_DIR) / "tests" / "data";
}

// Has its own variable and does not follow TALVESK_TEST_DATA, so moving the test data leaves this
// folder where it was.
std::filesystem::path realEcgDir() {
  const char* d = std::getenv("TALVESK_REAL_ECG");
  return d ? std::filesystem::path(d) : std::filesystem::path(TALVESK_SOURCE_DIR) / "tests" / "data" / "real-ecg";
}

std::filesystem::path annotatedEcgDir() {
  const char* d = std::getenv("TALVESK_ANNOTATED_ECG");
  return d ? std::filesystem::path(d) : std::filesystem::path(TALVESK_SOURCE_DIR) / "tests" / "data" / "annotated-ecg";
}

void writeArgumentRecorder(const std::filesystem::path& program, const std::filesystem::path& record,
                           const std::string& extra) {
  // The output goes to a .tmp file beside the record and is then renamed, so a polling reader
  // cannot see half of it.
  writeFile(program, "#!/bin/sh\n" + extra + "\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                         record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  // Without the execute permission the script could not be started as a program.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> waitForLines(const std::filesystem::path& file) {
  // The steady clock keeps the limit unaffected by changes of the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines;
  std::istringstream in(readFile(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace talvesk::test
