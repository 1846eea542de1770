/*
 * Supplies a work database that is never connected: connecting and both queries report the same
 * error text, and the queries give no value rather than zero.
 */
#include "core/app/WorkDatabase.h"

namespace talvesk::app {
namespace {

// Stands in until the database access is part of the program.
class NoWorkDatabase final : public IWorkDatabase {
 public:
  bool connected() const override { return false; }
  std::string databaseName() const override { return m_name; }
  // The name is kept although connecting fails, so databaseName() returns the last one asked for
  // while connected() stays false.
  bool connect(const std::string& name, std::string& error) override {
    m_name = name;
    error = "no database access";
    return false;
  }
  void disconnect() override {}
  std::optional<long long> studyGeneratorValue(std::string& error) override {
    error = "no database access";
    return std::nullopt;
  }
  std::optional<int> unsentStudyCount(std::string& error) override {
    error = "no database access";
    return std::nullopt;
  }

 private:
  std::string m_name;
};

}  // namespace

std::unique_ptr<IWorkDatabase> makeWorkDatabase() { return std::make_unique<NoWorkDatabase>(); }

}  // namespace talvesk::app
