#pragma once
// Small helpers every test binary may use.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::test {

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// An outside program that stands in for a real one: a shell script that
// writes its working folder and then each argument, one to a line, into
// `record` (complete when the file appears) and, when `extra` is given, runs
// that shell text before.
void writeArgumentRecorder(const std::filesystem::path& program, const std::filesystem::path& record,
                           const std::string& extra = {});
// The lines of a file once it exists (waiting up to 20 s), or none.
std::optional<std::vector<std::string>> waitForLines(const std::filesystem::path& file);

// tests/data of the source tree, the folder of the real ECG records, and the
// folder of the real ECGs with cardiologists' wave marks (tests/data/annotated-ecg).
std::filesystem::path testDataDir();
std::filesystem::path realEcgDir();
std::filesystem::path annotatedEcgDir();

}  // namespace talvesk::test
