/*
 * Sets the sent mark of all studies with one update, and builds two text lists of domains from the
 * XML files in a server's folders. The domain run handles devices first and experts second through
 * the same helper, which reads each sub-folder's domain, drops repeats, sorts and writes. A
 * missing folder lets the run go on, while a list that cannot be written ends it.
 */
#include "converter/MarksAndDomains.h"

#include <QCollator>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "converter/FolderDatabase.h"
#include "core/CodePage.h"
#include "core/Paths.h"
#include "core/Xml1251.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace {

// The domain a device or expert folder names; empty when it has no readable
// Data.xml or that holds no zone.
QString domainOf(const fs::path& folder) {
  // The file name is matched without regard to letter case, as the folder names are. Each failure
  // below returns an empty text, which the caller treats as no domain.
  const auto file = paths::findNoCase(folder, "Data.xml");
  if (!file) return {};
  XmlDocument doc;
  if (readXmlFile(doc, *file) != XmlFileState::Read) return {};
  const pugi::xml_node root = doc.root();
  if (std::string_view(root.name()) != "ROOT") return {};
  const pugi::xml_node zone = root.child("Zone");
  return zone ? QString::fromStdString(xmlText(zone)) : QString();
}

// One list. A missing folder is told and writes nothing; a list that cannot
// be written is told and sets `failed`.
void collect(const QString& serverFolder, const char* sub, const char* listName, const ConverterSetup& setup,
             IConverterUi& ui, bool* failed) {
  // The server's folders come from a system that does not tell letter case apart.
  const auto found = paths::findNoCase(fs::path(serverFolder.toStdString()), sub);
  const fs::path folder = found ? *found : fs::path();
  std::error_code ec;
  if (!found || !fs::is_directory(folder, ec)) {
    ui.message(QStringLiteral("Папка %1\\%2 не найдена!").arg(serverFolder, QString::fromUtf8(sub)), MessageKind::Error);
    return;
  }
  std::vector<fs::path> entries;
  // With the error_code an unreadable folder yields no entries instead of an exception. Plain
  // files beside the sub-folders are passed over.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_directory(ec)) entries.push_back(e.path());
  QStringList domains;
  const int total = static_cast<int>(entries.size());
  ui.progress(0, total);
  for (int i = 0; i < total; ++i) {
    const QString d = domainOf(entries[static_cast<std::size_t>(i)]);
    // Blank domains add nothing; others are told apart exactly as written.
    if (!d.trimmed().isEmpty() && !domains.contains(d)) domains << d;
    ui.progress(i + 1, total);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The collator ignores case while the duplicate test does not, so "Abc" and "abc" both stay in
  // the list. They compare equal here, and the stable sort keeps them in the order they were
  // found.
  std::stable_sort(domains.begin(), domains.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  std::string bytes;
  for (const QString& d : domains) bytes += cp::utf8ToCp1251(d.toStdString()) + "\r\n";
  const fs::path list = setup.programFolder / listName;
  // Truncating replaces the earlier list whole. When the folder exists but names no domain, the
  // result is an empty file.
  std::ofstream out(list, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    ui.message(QStringLiteral("Не удалось записать файл %1").arg(QString::fromStdString(list.string())),
               MessageKind::Error);
    *failed = true;
  }
}

}  // namespace

// A failed open and a failed update both leave their reason in `error` and share the ending below.
// The update has no condition, so it reaches studies that already carry the mark too.
RunResult setSentMarks(const QString& folder, bool sent, const ConverterSetup& setup, IConverterUi& ui) {
  if (!folderDatabaseExists(folder)) {
    const QString text = QStringLiteral("Укажите путь к корректируемой базе!");
    ui.message(text, MessageKind::Error);
    return {RunEnd::Stopped, text};
  }
  QString error;
  auto c = openFolderDatabase(folder, setup, &error);
  if (c) {
    db::Query q = sent ? db::Query(*c, "update study set send=1") : db::Query(*c, "update study set send=0");
    if (q.exec()) {
      c.reset();
      ui.message(QStringLiteral("Редактирование завершено!"), MessageKind::Note);
      return {RunEnd::Done, {}};
    }
    error = q.error();
  }
  ui.message(error, MessageKind::Error);
  return {RunEnd::Stopped, error};
}

RunResult collectDomains(const QString& serverFolder, const ConverterSetup& setup, IConverterUi& ui) {
  const QString r = serverFolder.trimmed();
  bool failed = false;
  collect(r, "Devices", "deviceZones.txt", setup, ui, &failed);
  // The user has already been told by the helper, so the result carries no text of its own.
  if (failed) return {RunEnd::Stopped, {}};
  collect(r, "Experts", "expertZones.txt", setup, ui, &failed);
  if (failed) return {RunEnd::Stopped, {}};
  return {RunEnd::Done, {}};
}

}  // namespace talvesk::converter
