/*
 * Edits four name lists kept in database tables. The store part turns a dictionary kind into its
 * SQL text or insert procedure and runs changes in a transaction. The page part holds the loaded
 * entries, lays them out in numbered columns and passes an edited name to the store. A last entry
 * without a key stands for a name still to be added, and whether the current entry has a key
 * decides between insert and rename.
 */
#include "settingsui/Dictionaries.h"

#include <QString>
#include <QVariant>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::settingsui {
namespace {

// An empty string counts as blank too, as the search then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

void setError(std::string* error, const QString& text) {
  if (error) *error = text.toStdString();
}

QString procedureOf(Dictionary d) {
  switch (d) {
    case Dictionary::Areas: return QStringLiteral("INSAREA");
    case Dictionary::Departments: return QStringLiteral("INSOTDEL");
    case Dictionary::Doctors: return QStringLiteral("INSDOCTOR");
    case Dictionary::Diagnoses: break;
  }
  return QStringLiteral("INSDIAGN");
}

// The key must be the first column and the name the second, because list() reads them by position.
// Rows with a key of 0 or below are left out.
db::SqlText selectOf(Dictionary d) {
  switch (d) {
    case Dictionary::Areas: return "select id, name from area where id > 0 order by name";
    case Dictionary::Departments: return "select id, name from otdel where id > 0 order by name";
    case Dictionary::Doctors: return "select id, name from doctor where id > 0 order by name";
    case Dictionary::Diagnoses: break;
  }
  return "select kd, name from diagn where kd > 0 order by name";
}

// All four texts use the parameters :name and :id, even where the key column is kd, so rename()
// binds them alike.
db::SqlText renameOf(Dictionary d) {
  switch (d) {
    case Dictionary::Areas: return "update area set name = :name where id = :id";
    case Dictionary::Departments: return "update otdel set name = :name where id = :id";
    case Dictionary::Doctors: return "update doctor set name = :name where id = :id";
    case Dictionary::Diagnoses: break;
  }
  return "update diagn set name = :name where kd = :id";
}

}  // namespace

bool DatabaseDictionaryStore::list(Dictionary d, std::vector<DictionaryEntry>& out, std::string* error) {
  out.clear();
  db::Query q = m_connection.newQuery(selectOf(d));
  if (!q.exec()) {
    setError(error, q.error());
    return false;
  }
  while (q.next()) out.push_back({q.value(1).toString().toStdString(), q.value(0).toInt()});
  return true;
}

std::optional<int> DatabaseDictionaryStore::insert(Dictionary d, const std::string& name, std::string* error) {
  db::Transaction t(m_connection);
  if (!t.isActive()) {
    setError(error, t.error());
    return std::nullopt;
  }
  db::StoredProc p = m_connection.newStoredProc(procedureOf(d));
  p.set(QStringLiteral("NAME"), QString::fromStdString(name));
  if (!p.execute()) {
    setError(error, p.error());
    return std::nullopt;
  }
  // The new key is read from the procedure before the commit but returned only after it succeeds,
  // so the page never stores a key whose insert was not committed.
  const int key = p.value(QStringLiteral("OUT_ID")).toInt();
  if (!t.commit()) {
    setError(error, t.error());
    return std::nullopt;
  }
  return key;
}

bool DatabaseDictionaryStore::rename(Dictionary d, int key, const std::string& name, std::string* error) {
  db::Transaction t(m_connection);
  if (!t.isActive()) {
    setError(error, t.error());
    return false;
  }
  db::Query q = m_connection.newQuery(renameOf(d));
  q.bind(QStringLiteral("name"), QString::fromStdString(name)).bind(QStringLiteral("id"), key);
  if (!q.exec()) {
    setError(error, q.error());
    return false;
  }
  if (!t.commit()) {
    setError(error, t.error());
    return false;
  }
  return true;
}

bool DictionaryPage::load(IDictionaryStore& store, std::string* error) {
  std::vector<DictionaryEntry> rows;
  const bool ok = store.list(m_dictionary, rows, error);
  // The old entries go even when the store failed; the page then shows whatever rows came back and
  // the blank entry.
  m_entries.clear();
  for (auto& r : rows)
    if (!blank(r.name)) m_entries.push_back(std::move(r));
  // Keeps the list non-empty, which front() below relies on, and gives store() the entry that
  // takes a new name.
  m_entries.push_back({});
  m_current = 0;
  editText = m_entries.front().name;
  return ok;
}

int DictionaryPage::rowCount() const {
  const int n = static_cast<int>(m_entries.size());
  return m_rowsPerColumn > 0 ? std::min(n, m_rowsPerColumn) : n;
}

int DictionaryPage::columnCount() const {
  const int n = static_cast<int>(m_entries.size());
  // Rounds up: 25 entries at 10 per column give (25 + 9) / 10 = 3 columns. Without a column limit
  // everything stands in one.
  return m_rowsPerColumn > 0 ? (n + m_rowsPerColumn - 1) / m_rowsPerColumn : 1;
}

std::string DictionaryPage::cellText(int column, int row) const {
  const int rows = m_rowsPerColumn > 0 ? m_rowsPerColumn : rowCount();
  // Cells run down each column: with 10 rows, column 1 and row 2 give index 12, shown as number
  // 13.
  const int index = column * rows + row;
  // The row is checked on its own because row 10 of column 0 would otherwise show the first cell
  // of column 1.
  if (row < 0 || column < 0 || row >= rows || index >= static_cast<int>(m_entries.size())) return {};
  return " " + std::to_string(index + 1) + ". " + m_entries[static_cast<std::size_t>(index)].name;
}

bool DictionaryPage::select(int column, int row) {
  const int rows = m_rowsPerColumn > 0 ? m_rowsPerColumn : rowCount();
  const int index = column * rows + row;
  // Must use the same mapping and limits as cellText(), or a click would pick another entry than
  // the one shown. An empty cell keeps the current entry and the edited text.
  if (row < 0 || column < 0 || row >= rows || index >= static_cast<int>(m_entries.size())) return false;
  m_current = index;
  editText = m_entries[static_cast<std::size_t>(index)].name;
  return true;
}

bool DictionaryPage::store(IDictionaryStore& store, app::IMessages& messages) {
  if (blank(editText)) {
    messages.warning(kEmptyNameMessage);
    return false;
  }
  // A reference into the vector, valid only until push_back below, which may move the entries; the
  // new entry is therefore filled in before that call.
  DictionaryEntry& entry = m_entries[static_cast<std::size_t>(m_current)];
  std::string error;
  if (!entry.key) {
    auto key = store.insert(m_dictionary, editText, &error);
    if (!key) {
      messages.error(error);
      return false;
    }
    // The former blank entry becomes the stored one and stays current, so storing again renames it
    // instead of inserting twice. It keeps its place until the next load sorts by name.
    entry = {editText, *key};
    m_entries.push_back({});
    return true;
  }
  if (!store.rename(m_dictionary, *entry.key, editText, &error)) {
    messages.error(error);
    return false;
  }
  // The shown name changes only after the store accepted it; on failure the entry keeps its old
  // name and editText keeps the typed one.
  entry.name = editText;
  return true;
}

}  // namespace talvesk::settingsui
