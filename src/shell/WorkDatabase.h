#pragma once
// The work database as the main menu and the exit see it: which database is
// connected, the study generator's value and the count of studies not yet sent
// to the centre. The archive window owns the connection the rest of the
// program works on; until it takes over, the main form keeps this one.

#include <memory>
#include <optional>
#include <string>

namespace talvesk::app {

class IWorkDatabase {
 public:
  virtual ~IWorkDatabase() = default;
  virtual bool connected() const = 0;
  // The name of the database connected or last asked for.
  virtual std::string databaseName() const = 0;
  // Connects to a local file or "host:path"; false with the reason.
  virtual bool connect(const std::string& name, std::string& error) = 0;
  virtual void disconnect() = 0;
  // gen_id(gen_study_id, 0); nothing (and the reason) on a failure.
  virtual std::optional<long long> studyGeneratorValue(std::string& error) = 0;
  // Studies of named patients not yet sent to the centre.
  virtual std::optional<int> unsentStudyCount(std::string& error) = 0;
};

// The main form's own connection to the work database, through the program's
// Firebird access layer.
std::unique_ptr<IWorkDatabase> makeWorkDatabase(const std::string& password);

}  // namespace talvesk::app
