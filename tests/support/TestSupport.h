#pragma once
// Small helpers every test binary may use.

#include <filesystem>
#include <string>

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

// tests/data of the source tree, the folder of the real ECG records, and the
// folder of the real ECGs with cardiologists' wave marks (tests/data/annotated-ecg).
std::filesystem::path testDataDir();
std::filesystem::path realEcgDir();
std::filesystem::path annotatedEcgDir();

}  // namespace talvesk::test
