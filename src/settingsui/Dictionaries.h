#pragma once
// The reference dictionaries the patient entry offers: areas, departments,
// referring doctors and additional diagnoses. Each settings window has a page
// per dictionary where the user adds a name (on the blank last row) or renames
// one; nothing is deleted here. A page shows its names as a grid of numbered
// cells: one column in the settings window, columns of 20 rows in the older
// one.

#include <optional>
#include <string>
#include <vector>

#include "shell/AppMessages.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::settingsui {

enum class Dictionary { Areas, Departments, Doctors, Diagnoses };

struct DictionaryEntry {
  std::string name;
  std::optional<int> key;  // none for the blank row of a new name
  bool operator==(const DictionaryEntry&) const = default;
};

class IDictionaryStore {
 public:
  virtual ~IDictionaryStore() = default;
  // The rows with a key above 0 in name order.
  virtual bool list(Dictionary d, std::vector<DictionaryEntry>& out, std::string* error) = 0;
  // Adds a row through the dictionary's insert procedure in a transaction of
  // its own; its new key.
  virtual std::optional<int> insert(Dictionary d, const std::string& name, std::string* error) = 0;
  virtual bool rename(Dictionary d, int key, const std::string& name, std::string* error) = 0;
};

// The work database's tables area, otdel, doctor and diagn (key kd) with their
// procedures INSAREA, INSOTDEL, INSDOCTOR, INSDIAGN.
class DatabaseDictionaryStore final : public IDictionaryStore {
 public:
  explicit DatabaseDictionaryStore(db::Connection& connection) : m_connection(connection) {}
  bool list(Dictionary d, std::vector<DictionaryEntry>& out, std::string* error) override;
  std::optional<int> insert(Dictionary d, const std::string& name, std::string* error) override;
  bool rename(Dictionary d, int key, const std::string& name, std::string* error) override;

 private:
  db::Connection& m_connection;
};

inline constexpr const char* kEmptyNameMessage = "Название не может быть пустым!";

class DictionaryPage {
 public:
  // rowsPerColumn 0: one column holding every entry.
  DictionaryPage(Dictionary dictionary, int rowsPerColumn = 0)
      : m_dictionary(dictionary), m_rowsPerColumn(rowsPerColumn) {}

  Dictionary dictionary() const { return m_dictionary; }
  // Reads the names (names that are blank after trimming are left out), adds
  // the blank row and makes the first entry current. False (and an empty
  // list with its blank row) when the store cannot be read.
  bool load(IDictionaryStore& store, std::string* error = nullptr);

  const std::vector<DictionaryEntry>& entries() const { return m_entries; }
  int current() const { return m_current; }
  int rowCount() const;
  int columnCount() const;
  // Cell text: " <n>. <name>" for a cell holding an entry, empty otherwise.
  std::string cellText(int column, int row) const;
  // Makes the entry of that cell current and puts its name into the edit;
  // false for a cell beyond the list.
  bool select(int column, int row);

  std::string editText;
  // "Запомнить (Enter)": adds the edit's text on the blank row (which becomes
  // the new entry, followed by a new blank row) or renames the current entry.
  // A blank text is refused; a database error leaves the list as it was and
  // shows the database's message.
  bool store(IDictionaryStore& store, app::IMessages& messages);

 private:
  Dictionary m_dictionary;
  int m_rowsPerColumn;
  std::vector<DictionaryEntry> m_entries{DictionaryEntry{}};
  int m_current = 0;
};

}  // namespace talvesk::settingsui
