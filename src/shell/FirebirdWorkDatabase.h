#pragma once
// The work database over the program's Firebird access layer, and the
// consultation queue's reading of a study from it.

#include <memory>

#include "database/Connection.h"
#include "shell/ConsultationQueue.h"
#include "shell/WorkDatabase.h"

namespace talvesk::app {

class WorkstationState;

class FirebirdWorkDatabase final : public IWorkDatabase {
 public:
  // Connections pass the user SYSDBA with the administrator password of the
  // installation (a setting); the embedded engine does not ask for it.
  explicit FirebirdWorkDatabase(std::string password = {}) : m_password(std::move(password)) {}
  bool connected() const override { return m_connection != nullptr; }
  std::string databaseName() const override { return m_name; }
  bool connect(const std::string& name, std::string& error) override;
  void disconnect() override { m_connection.reset(); }
  std::optional<long long> studyGeneratorValue(std::string& error) override;
  std::optional<int> unsentStudyCount(std::string& error) override;

  // The open connection, nullptr while not connected.
  db::Connection* connection() { return m_connection.get(); }

 private:
  std::string m_password;
  std::string m_name;
  std::unique_ptr<db::Connection> m_connection;
};

// The work database of the state (connected when it is not yet); nullptr with
// the reason.
db::Connection* workConnection(WorkstationState& state, QString* error);

// Reads a queued study into a record and an ECG container of its own: the
// patient through LOADDAN, the input time of the study row, the lead table
// through LOADOTV and the first resting ECG row (type 0 or 13), whose samples
// are unpacked into the record, at most 15,000 per lead.
// A database not connected yet is connected to `workDatabase` first.
class DatabaseQueueSource final : public IQueueStudySource {
 public:
  DatabaseQueueSource(FirebirdWorkDatabase& database, std::string workDatabase)
      : m_database(database), m_workDatabase(std::move(workDatabase)) {}
  std::optional<QueueStudy> load(int id) override;

 private:
  FirebirdWorkDatabase& m_database;
  std::string m_workDatabase;
};

}  // namespace talvesk::app
