#pragma once
// A consistent copy of a live study database. Copying the file of a database
// that is open (here or in the converter) may catch it half-written, so the
// copy is made by the engine's own backup tool: a backup of the database,
// restored at once into the target file, which is then a database of its own
// that opens like the original.

#include <filesystem>
#include <string>
#include <vector>

namespace talvesk::platform {

class IDatabaseBackup {
 public:
  virtual ~IDatabaseBackup() = default;
  // Copies the database `source` to the new file `target` (replaced when it
  // exists). False with the reason; a failed copy leaves no target behind.
  virtual bool copyDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::string& error) = 0;
};

// Through the engine's gbak tool, with local (embedded) access; the engine
// root comes from the FIREBIRD variable the program set for itself.
class GbakBackup final : public IDatabaseBackup {
 public:
  // An empty `gbak` means the tool found on the search path.
  explicit GbakBackup(std::filesystem::path gbak = {}, int timeoutMs = 30 * 60 * 1000);
  bool copyDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string& error) override;

 private:
  bool run(const std::vector<std::string>& args, std::string& error) const;
  std::filesystem::path m_gbak;
  int m_timeoutMs;
};

}  // namespace talvesk::platform
