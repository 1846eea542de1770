/*
 * Moves the names of one dictionary table between a study database and a flat record file, and
 * folds several doctors or areas into one. Export reads the whole table, packs the names into
 * records and writes the file in one go; import unpacks a file and adds the names that the table
 * lacks. Both take the table, the file name and their messages from the same lookup by kind, and
 * both leave through stopRun at the first failure. The merge functions work on a connection that
 * the caller has opened and report through a bool and an error text.
 */
#include "converter/Dictionaries.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "converter/FolderDatabase.h"
#include "core/CodePage.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace {

const QString kNoDatabasePath = QStringLiteral("Укажите путь к базе!");
const QString kNoDatabaseFile = QStringLiteral("База данных в указанном каталоге не существует!");

struct KindTexts {
  const char* table;
  const char* noPath;
  const char* noFile;
};

// The table name serves twice: as the stem of the file name and as the identifier spliced into SQL
// text. It must therefore stay one of these fixed words, because the queries wrap it as trusted.
// Areas breaks out of the switch to the last return, so every path yields a value.
KindTexts texts(Dictionary kind) {
  switch (kind) {
    case Dictionary::Diagnoses:
      return {"diagn", "Укажите путь к файлу диагнозов!", "Файла диагнозов в указанном каталоге не существует!"};
    case Dictionary::Doctors:
      return {"doctor", "Укажите путь к файлу врачей!", "Файла врачей в указанном каталоге не существует!"};
    case Dictionary::Areas:
      break;
  }
  return {"area", "Укажите путь к файлу участков!", "Файла участков в указанном каталоге не существует!"};
}

fs::path dictionaryFile(const QString& folder, Dictionary kind) {
  return fs::path(folder.toStdString()) / dictionaryFileName(kind);
}

}  // namespace

std::string dictionaryFileName(Dictionary kind) { return std::string(texts(kind).table) + ".dta"; }

// Walks the bytes in steps of one record and stops when no whole record is left: 120 bytes give
// records at 0 and 51, and the 18 bytes from 102 on are ignored. Empty input gives an empty list.
QStringList readDictionaryRecords(const std::string& bytes) {
  QStringList names;
  for (std::size_t at = 0; at + kDictionaryRecordSize <= bytes.size(); at += kDictionaryRecordSize) {
    // The cast keeps a length byte above 127 from turning negative. The cap then holds the name
    // inside its own record: a byte of 200 reads 50 characters, not part of the next record.
    const auto length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), kDictionaryNameLength);
    names << QString::fromStdString(cp::cp1251ToUtf8(std::string_view(bytes).substr(at + 1, length)));
  }
  return names;
}

std::string dictionaryRecords(const QStringList& names) {
  std::string out;
  out.reserve(static_cast<std::size_t>(names.size()) * kDictionaryRecordSize);
  for (const QString& name : names) {
    std::string text = cp::utf8ToCp1251(name.toStdString());
    // Cut after the conversion, when one character is one byte. Cutting the UTF-8 text instead
    // would halve the room for Cyrillic names and could split a letter.
    if (text.size() > kDictionaryNameLength) text.resize(kDictionaryNameLength);
    // Starting from zeros gives every record its full size whatever the name's length: a name of 3
    // letters becomes the byte 3, the 3 letters and 47 zeros.
    std::string record(kDictionaryRecordSize, '\0');
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    out += record;
  }
  return out;
}

// Checks run from cheap to costly: both fields, then the database file, then the connection. The
// output file is opened only after the query has delivered all names, so a failed query leaves an
// earlier file untouched.
RunResult exportDictionary(Dictionary kind, const FolderFields& folders, const ConverterSetup& setup,
                           IConverterUi& ui) {
  const KindTexts t = texts(kind);
  ui.progress(0, 0);
  if (folders.to.isEmpty()) return stopRun(ui, QString::fromUtf8(t.noPath));
  if (folders.from.isEmpty()) return stopRun(ui, kNoDatabasePath);
  if (!folderDatabaseExists(folders.from)) return stopRun(ui, kNoDatabaseFile);
  QString error;
  auto c = openFolderDatabase(folders.from, setup, &error);
  if (!c) return stopRun(ui, error);
  // A table name cannot be a bound parameter, so it is put into the text; it comes from the fixed
  // table above, not from the user.
  db::Query q(*c, db::SqlText::trusted(QStringLiteral("select name from %1").arg(QString::fromUtf8(t.table))));
  if (!q.exec()) return stopRun(ui, q.error());
  QStringList names;
  while (q.next()) names << q.value(0).toString();
  ui.progress(0, static_cast<int>(names.size()));
  // An empty dictionary writes no file: one written before stays as it was.
  if (!names.isEmpty()) {
    const fs::path file = dictionaryFile(folders.to, kind);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = dictionaryRecords(names);
    // The flush is part of the test because the stream buffers: a full disk may show only when the
    // bytes really go out.
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
      return stopRun(ui, QStringLiteral("Не удалось записать файл %1").arg(QString::fromStdString(file.string())));
    ui.progress(static_cast<int>(names.size()), static_cast<int>(names.size()));
  }
  ui.progress(0, static_cast<int>(names.size()));
  return {RunEnd::Done, {}};
}

RunResult importDictionary(Dictionary kind, const FolderFields& folders, const ConverterSetup& setup,
                           IConverterUi& ui) {
  const KindTexts t = texts(kind);
  if (folders.from.isEmpty()) return stopRun(ui, QString::fromUtf8(t.noPath));
  const fs::path file = dictionaryFile(folders.from, kind);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return stopRun(ui, QString::fromUtf8(t.noFile));
  if (folders.to.isEmpty()) return stopRun(ui, kNoDatabasePath);
  if (!folderDatabaseExists(folders.to)) return stopRun(ui, kNoDatabaseFile);
  std::ifstream in(file, std::ios::binary);
  if (!in) return stopRun(ui, QStringLiteral("Не удалось прочитать файл %1").arg(QString::fromStdString(file.string())));
  // The whole file is in memory before the database is opened, so a read works on one state of the
  // file throughout.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ui.progress(0, 0);
  QString error;
  auto c = openFolderDatabase(folders.to, setup, &error);
  if (!c) return stopRun(ui, error);
  const QString table = QString::fromUtf8(t.table);
  // Each name is looked up just before it is added, so a name that occurs twice in the file is
  // found the second time and not added again.
  for (const QString& name : readDictionaryRecords(bytes)) {
    // The database's own equality of texts: a name that differs only in
    // letter case is another name.
    db::Query look(*c, db::SqlText::trusted(QStringLiteral("select name from %1 where name = :name").arg(table)));
    look.bind(QStringLiteral("name"), name);
    if (!look.exec()) return stopRun(ui, look.error());
    if (look.next()) continue;
    db::Query add(*c, db::SqlText::trusted(QStringLiteral("insert into %1 (name) values (:name)").arg(table)));
    add.bind(QStringLiteral("name"), name);
    if (!add.exec()) return stopRun(ui, add.error());
  }
  ui.progress(0, 0);
  ui.message(QStringLiteral("Добавление завершено"), MessageKind::Note);
  return {RunEnd::Done, {}};
}

// The list is cleared only after the query has succeeded; on failure the caller keeps its old
// entries and gets the reason in `error`.
bool mergeEntries(db::Connection& c, MergeKind kind, QList<DictionaryEntry>* entries, QString* error) {
  db::Query q = kind == MergeKind::Doctors ? db::Query(c, "select id,name from doctor where (id>0) order by name")
                                            : db::Query(c, "select id,name from area where (id>0) order by name");
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  entries->clear();
  while (q.next()) entries->append({q.value(0).toInt(), q.value(1).toString()});
  return true;
}

bool mergeDictionaryEntries(db::Connection& c, MergeKind kind, const QList<int>& ids, const QString& name,
                            QString* error) {
  if (ids.isEmpty()) return true;
  const bool doctors = kind == MergeKind::Doctors;
  const int kept = ids.first();
  // Runs one statement of the merge. The delete has no `:k` in its text, so `withKept` tells
  // whether there is a parameter to bind.
  const auto run = [&](const QString& sql, bool withKept) {
    db::Query q(c, db::SqlText::trusted(sql));
    if (withKept) q.bind(QStringLiteral("k"), kept);
    if (q.exec()) return true;
    *error = q.error();
    return false;
  };
  if (ids.size() > 1) {
    // The conditions hold ids read from the database, integers only.
    const auto pieces = [&](const char* column) {
      QStringList p;
      // Starts at 1 to leave out the kept entry. For ids 5, 8, 9 and the column ID the text is "
      // (ID=8) or (ID=9)", and 5 goes in as `:k`.
      for (qsizetype i = 1; i < ids.size(); ++i) p << QStringLiteral(" (%1=%2)").arg(QString::fromUtf8(column)).arg(ids[i]);
      return p.join(QStringLiteral(" or"));
    };
    const QString studies = doctors ? QStringLiteral("update study set Doctor_ID=:k where ") + pieces("Doctor_ID")
                                    : QStringLiteral("update study set AREA_ID=:k where ") + pieces("Area_ID");
    const QString statistics = doctors
                                   ? QStringLiteral("update statistic set DoctorCode=:k where ") + pieces("DoctorCode")
                                   : QStringLiteral("update statistic set AreaCode=:k where ") + pieces("AreaCode");
    const QString removal = (doctors ? QStringLiteral("delete from doctor where ") : QStringLiteral("delete from area where ")) +
                            pieces("ID");
    // The order matters: references are moved first and the rows deleted last, so a stop in
    // between leaves no study pointing to a deleted entry.
    if (!run(studies, true) || !run(statistics, true) || !run(removal, false)) return false;
  }
  db::Query rename = doctors ? db::Query(c, "update doctor set Name=:n where id=:k")
                             : db::Query(c, "update area set Name=:n where id=:k");
  rename.bind(QStringLiteral("n"), name).bind(QStringLiteral("k"), kept);
  if (rename.exec()) return true;
  *error = rename.error();
  return false;
}

// Rounds up: 30 entries need 1 column, 31 need 2. An empty list still gets 2.
int mergeListColumns(int entries) { return entries <= 0 ? 2 : entries / 30 + (entries % 30 ? 1 : 0); }

}  // namespace talvesk::converter
