#include "copy/FolderCopy.h"

#include <QDir>

#include <cmath>
#include <fstream>
#include <system_error>

#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::copying {

namespace fs = std::filesystem;

namespace {

constexpr int kBlockNumbers = 1000;

// Halves to even, as every rounding of the program.
int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

bool copyFileWithDate(const fs::path& source, const fs::path& target, QString* error) {
  auto fail = [error](const QString& m) {
    if (error) *error = m;
    return false;
  };
  std::error_code ec;
  const auto when = fs::last_write_time(source, ec);
  if (ec) return fail(QStringLiteral("Нет файла %1").arg(QString::fromStdString(source.string())));
  {
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail(QStringLiteral("Не удалось открыть %1").arg(QString::fromStdString(source.string())));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return fail(QStringLiteral("Не удалось создать %1").arg(QString::fromStdString(target.string())));
    out << in.rdbuf();
    out.flush();
    if (!out) return fail(QStringLiteral("Не удалось записать %1").arg(QString::fromStdString(target.string())));
  }
  fs::last_write_time(target, when, ec);
  if (ec) return fail(QString::fromStdString(ec.message()));
  return true;
}

std::vector<QString> splitDatabasePath(const QString& text, int first) {
  std::vector<QString> parts;
  QString part;
  for (qsizetype i = std::max(first, 1) - 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u':') {
      if (!part.isEmpty()) parts.push_back(part);
      part.clear();
    } else if (c != u' ') {
      part += c;
    }
  }
  if (!part.isEmpty()) parts.push_back(part);
  if (parts.size() != 3) parts.clear();
  return parts;
}

bool isRemoteDatabasePath(const QString& text) {
  if (!splitDatabasePath(text).empty()) return true;
  const db::DatabaseLocation loc = db::parseDatabaseName(text);
  return loc.isRemote() && loc.path.startsWith(u'/');
}

QString targetDatabaseName(const QString& folderText) {
  const QString text = folderText.trimmed();
  if (isRemoteDatabasePath(text)) {
    QString name = text;
    if (!name.endsWith(u'/') && !name.endsWith(u'\\')) name += name.contains(u'/') ? u'/' : u'\\';
    return name + QStringLiteral("W12.fdb");
  }
  return db::databaseInFolder(text);
}

bool setStudyGeneratorToHighest(db::Connection& target, QString* error) {
  // One statement, so no other writer of the target comes between the read
  // of the highest number and the step.
  db::Query q(target.newQuery(
      "SELECT GEN_ID(GEN_STUDY_ID, COALESCE((SELECT MAX(id) FROM study), 0) - GEN_ID(GEN_STUDY_ID, 0)) "
      "FROM RDB$DATABASE"));
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return false;
  }
  return true;
}

FolderCopy::FolderCopy(db::Connection& work, FolderCopySettings settings, FolderCopyUi ui)
    : m_work(work), m_settings(std::move(settings)), m_ui(std::move(ui)) {}

std::unique_ptr<db::Connection> FolderCopy::openTarget(const QString& folderText, QString* error) {
  const QString folder = folderText.trimmed();
  if (folder.isEmpty()) {
    if (m_ui.notify) m_ui.notify(QStringLiteral("Выберите каталог для копирования!"));
    return nullptr;
  }
  IniFile ini(m_settings.ecgIni);
  ini.writeString("options", "LastCopyOutFolder", folder.toStdString());
  if (!isRemoteDatabasePath(folder)) {
    const fs::path dir(folder.toStdString());
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      // Only the last level is made: a folder whose parent is missing is a
      // mistyped path rather than a place to create.
      if (!fs::create_directory(dir, ec) || ec) {
        if (error)
          *error = QStringLiteral("Не удалось создать каталог %1: %2")
                       .arg(folder, QString::fromStdString(ec ? ec.message() : std::string("exists")));
        return nullptr;
      }
    }
    const fs::path file = dir / "W12.fdb";
    if (!fs::exists(file, ec)) {
      QString copyError;
      if (!copyFileWithDate(m_settings.templateFile, file, &copyError)) {
        if (error) *error = copyError;
        return nullptr;
      }
    }
    if (!fs::exists(file, ec)) {
      if (m_ui.notify) m_ui.notify(QStringLiteral("База данных в указанном каталоге не существует"));
      return nullptr;
    }
  }
  db::ConnectionParams params;
  params.database = targetDatabaseName(folder);
  params.password = m_settings.password;
  return db::Connection::open(params, error);
}

StudyCopyOptions FolderCopy::numbersOptions(bool keepNumbers) {
  StudyCopyOptions o;
  o.keepNumbers = keepNumbers;
  o.duplicates = Duplicates::Ask;
  o.copyVisLead = true;
  o.consultant = Consultant::Fixed;
  o.consultantId = 1;
  return o;
}

StudyCopyOptions FolderCopy::listedOptions(bool keepNumbers) {
  StudyCopyOptions o = numbersOptions(keepNumbers);
  o.copyConclusionCodes = true;
  o.conclusionCodesOnInsertOnly = true;
  o.copyDoctorCodes = true;
  o.withoutConsulting = true;
  return o;
}

bool FolderCopy::copyOne(db::Connection& target, int studyId, const StudyCopyOptions& o, StudyCopyRun& run,
                         FolderCopySummary& s) {
  StudyCopyResult r;
  const bool goOn = CopyStudyToDatabase(m_work, target, studyId, o, run, &r);
  switch (r.outcome) {
    case CopyOutcome::Inserted: ++s.inserted; break;
    case CopyOutcome::Replaced: ++s.replaced; break;
    case CopyOutcome::Skipped: ++s.skipped; break;
    case CopyOutcome::PatientRefused: ++s.refused; break;
    case CopyOutcome::LongRecording: ++s.longRecordings; break;
    case CopyOutcome::Aborted: s.aborted = true; break;
    case CopyOutcome::Failed: s.error = r.error; break;
  }
  if (goOn && o.keepNumbers && r.outcome == CopyOutcome::Inserted) {
    QString error;
    if (!setStudyGeneratorToHighest(target, &error)) {
      s.error = error;
      return false;
    }
  }
  return goOn;
}

template <class Body>
FolderCopySummary FolderCopy::run(const QString& folderText, bool keepNumbers, bool closingOnlyWhenConnected,
                                  Body&& body) {
  FolderCopySummary s;
  // One run at a time: the window's buttons stay live while a run lets it
  // repaint, and a second run would interleave on the same target.
  if (m_running) return s;
  m_running = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_running};

  QString openError;
  std::unique_ptr<db::Connection> target = openTarget(folderText, &openError);
  if (!target) {
    if (!openError.isEmpty() && m_ui.error) m_ui.error(openError);
    return s;
  }
  s.started = true;
  StudyCopyRun copyRun;
  copyRun.resolver = m_ui.resolver;
  copyRun.afterStudy = m_ui.afterStudy;
  body(*target, copyRun, s);
  if (keepNumbers && !s.aborted && s.error.isEmpty()) {
    QString error;
    if (!setStudyGeneratorToHighest(*target, &error)) s.error = error;
  }
  if (m_ui.showProgress) m_ui.showProgress(false);
  const bool connected = target->answers();
  target.reset();
  if ((!closingOnlyWhenConnected || connected) && m_ui.notify) m_ui.notify(QStringLiteral("Копирование завершено"));
  if (!s.error.isEmpty() && m_ui.error) m_ui.error(s.error);
  return s;
}

FolderCopySummary FolderCopy::copyByNumbers(const QString& folderText, int first, int last, bool keepNumbers) {
  if (first < 1) {
    if (m_ui.error) m_ui.error(QStringLiteral("Неправильный первый параметр интервала"));
    return {};
  }
  if (last < first) {
    if (m_ui.error) m_ui.error(QStringLiteral("Неправильно задан интервал"));
    return {};
  }
  const StudyCopyOptions o = numbersOptions(keepNumbers);
  return run(folderText, keepNumbers, false, [&](db::Connection& target, StudyCopyRun& copyRun, FolderCopySummary& s) {
    if (m_ui.showProgress) m_ui.showProgress(true);
    if (m_ui.setProgress) m_ui.setProgress(0);
    int shown = 0;
    for (qint64 block = first; block <= last; block += kBlockNumbers) {
      const qint64 blockEnd = std::min<qint64>(last, block + kBlockNumbers - 1);
      db::Query q(m_work.newQuery("SELECT id FROM study WHERE id BETWEEN :a AND :b ORDER BY id"));
      q.bind(QStringLiteral("a"), static_cast<int>(block)).bind(QStringLiteral("b"), static_cast<int>(blockEnd));
      if (!q.exec()) {
        s.error = q.error();
        return;
      }
      std::vector<int> ids;
      while (q.next()) ids.push_back(q.value(0).toInt());
      if (ids.empty()) continue;
      if (m_ui.showProgress) m_ui.showProgress(true);
      if (m_ui.setProgress) m_ui.setProgress(shown = 0);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!copyOne(target, ids[i], o, copyRun, s)) return;
        const int percent = roundHalfEven(100.0 * static_cast<double>(block + static_cast<qint64>(i) - first + 1) /
                                          static_cast<double>(last - first + 1));
        if (percent != shown && m_ui.setProgress) m_ui.setProgress(shown = percent);
        if (m_ui.setCaption) m_ui.setCaption(QString::number(i + 1 < ids.size() ? ids[i + 1] : ids[i]));
      }
    }
  });
}

FolderCopySummary FolderCopy::copySingle(const QString& folderText, int number, bool keepNumbers) {
  if (number <= 0) {
    if (m_ui.error) m_ui.error(QStringLiteral("Номер пациента должен быть от 1 "));
    return {};
  }
  const StudyCopyOptions o = numbersOptions(keepNumbers);
  return run(folderText, keepNumbers, true, [&](db::Connection& target, StudyCopyRun& copyRun, FolderCopySummary& s) {
    copyOne(target, number, o, copyRun, s);
  });
}

FolderCopySummary FolderCopy::copyListed(const QString& folderText, const std::vector<int>& studies,
                                         bool keepNumbers) {
  const StudyCopyOptions o = listedOptions(keepNumbers);
  return run(folderText, keepNumbers, false, [&](db::Connection& target, StudyCopyRun& copyRun, FolderCopySummary& s) {
    if (m_ui.showProgress) m_ui.showProgress(true);
    if (m_ui.setProgress) m_ui.setProgress(0);
    const double n = static_cast<double>(studies.size());
    for (std::size_t i = 0; i < studies.size(); ++i) {
      if (!copyOne(target, studies[i], o, copyRun, s)) return;
      if (m_ui.setProgress) m_ui.setProgress(roundHalfEven((static_cast<double>(i) * 100 + 100) / n));
    }
  });
}

}  // namespace talvesk::copying
