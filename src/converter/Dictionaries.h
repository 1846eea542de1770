#pragma once
// The three reference dictionaries of a study database (diagnoses, referring
// doctors, areas) moved between databases through dictionary files, and the
// merge of doctors or areas that mean the same person or place.
//
// A dictionary file has no header: fixed records of 51 bytes, a length byte
// (0 to 50) and the name's first characters in Windows-1251; the bytes after
// the name mean nothing. A file whose size is not a multiple of 51 is read up
// to its last whole record.

#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

#include "converter/ConverterRun.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::converter {

enum class Dictionary { Diagnoses, Doctors, Areas };

inline constexpr int kDictionaryRecordSize = 51;
inline constexpr int kDictionaryNameLength = 50;

// "diagn.dta", "doctor.dta" or "area.dta".
std::string dictionaryFileName(Dictionary kind);

// The names of a file's bytes, record by record.
QStringList readDictionaryRecords(const std::string& bytes);
// The bytes of a file of `names`, each cut to 50 characters.
std::string dictionaryRecords(const QStringList& names);

// Operations 7 to 9: the database of `folders.from` into the file of the
// kind in `folders.to`. Operations 10 to 12: the file in `folders.from` into
// the database of `folders.to`, adding only the names it lacks.
RunResult exportDictionary(Dictionary kind, const FolderFields& folders, const ConverterSetup& setup, IConverterUi& ui);
RunResult importDictionary(Dictionary kind, const FolderFields& folders, const ConverterSetup& setup, IConverterUi& ui);

// The doctors or areas a merge offers: rows with an id above 0, by name.
struct DictionaryEntry {
  int id = 0;
  QString name;
};
bool mergeEntries(db::Connection& c, MergeKind kind, QList<DictionaryEntry>* entries, QString* error);

// Merges the ticked entries `ids` (in list order) into the first: studies and
// statistics rows of the others point to it, the others are deleted, and the
// first takes `name` (as it is, empty too). One ticked entry is only renamed;
// none does nothing. Each statement is committed by itself, so a failure
// keeps those before it.
bool mergeDictionaryEntries(db::Connection& c, MergeKind kind, const QList<int>& ids, const QString& name,
                            QString* error);

// The merge list's columns: 30 names a column.
int mergeListColumns(int entries);

}  // namespace talvesk::converter
