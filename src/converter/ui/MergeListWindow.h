#pragma once
// The merge window of doctors or areas: every name of the dictionary (ids
// above 0, by name) as "k. name" with a tick, thirty a column; the ticked
// entries are merged into the first ticked one, which takes the typed name.

#include <QDialog>
#include <QList>

#include "converter/ConverterRun.h"
#include "converter/Dictionaries.h"

class QListWidget;
class QLineEdit;
class QPushButton;

namespace talvesk::converter {

class MergeListWindow : public QDialog {
  Q_OBJECT
 public:
  MergeListWindow(db::Connection& connection, MergeKind kind, IConverterUi& ui, QWidget* parent = nullptr);

  QListWidget* list() const { return m_list; }
  QLineEdit* nameField() const { return m_name; }
  QPushButton* unionButton() const { return m_union; }
  int columns() const { return m_columns; }

  // " Объединить ": merges the ticked entries; the list is read again after it.
  void merge();

 private:
  void reload();

  db::Connection& m_connection;
  MergeKind m_kind;
  IConverterUi& m_ui;
  QList<DictionaryEntry> m_entries;
  QListWidget* m_list;
  QLineEdit* m_name;
  QPushButton* m_union;
  int m_columns = 2;
};

}  // namespace talvesk::converter
