#include "archive/ArchiveConnections.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace talvesk::archive {

namespace {

const QString kNoAddress = QStringLiteral(
    "Нет соединения с городским архивом! Будет установлено соединение с локальной базой.");
const QString kNoPort = QStringLiteral(
    "Нет прямого доступа к базе городского архива!\r\nВозможно неправильно введен IP-адрес сервера!\r\n"
    "Возможно закрыт порт 3050 на сервере!\r\nБудет установлено соединение с локальной базой!");
const QString kNoBase = QStringLiteral(
    "Нет прямого доступа к базе городского архива!\r\nВозможно неправильно введен путь к базе!\r\n"
    "Будет установлено соединение с локальной базой!");

// The first address of a host name, or a null address when the name does not
// resolve within `timeoutMs`. The lookup runs on a thread of its own that only
// uses the C library: a lookup that outlives the time-out (an unreachable name
// server) must not outlive the network library's own state at program exit,
// which is what a lookup left to the socket does.
QHostAddress resolveWithin(const QString& name, int timeoutMs) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    sockaddr_storage address{};
    bool found = false;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host = name.toStdString()] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list != nullptr;
    std::lock_guard lock(lookup->mutex);
    if (ok) {
      std::memcpy(&lookup->address, list->ai_addr, std::min<std::size_t>(list->ai_addrlen, sizeof lookup->address));
      lookup->found = true;
    }
    if (list != nullptr) freeaddrinfo(list);
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }) ||
      !lookup->found)
    return {};
  return QHostAddress(reinterpret_cast<const sockaddr*>(&lookup->address));
}

QString canonical(const QString& name) {
  const db::DatabaseLocation loc = db::parseDatabaseName(name);
  if (loc.isRemote()) return name.trimmed().toUpper();
  const QFileInfo f(loc.path);
  return f.exists() ? f.canonicalFilePath() : f.absoluteFilePath();
}

}  // namespace

bool ProbeServerPort(const QString& host, quint16 port, int timeoutMs) {
  const QString name = host.trimmed();
  if (name.isEmpty()) return false;
  QElapsedTimer clock;
  clock.start();
  QHostAddress address(name);
  if (address.isNull()) address = resolveWithin(name, timeoutMs);
  if (address.isNull()) return false;
  const int left = timeoutMs - static_cast<int>(clock.elapsed());
  if (left <= 0) return false;
  QTcpSocket socket;
  socket.connectToHost(address, port);
  const bool ok = socket.waitForConnected(left);
  socket.abort();
  return ok;
}

ArchiveConnections::ArchiveConnections(ConnectionSettings settings, Notify notify, Probe probe)
    : m_settings(std::move(settings)), m_notify(std::move(notify)), m_probe(std::move(probe)) {}

QString ArchiveConnections::localName() const {
  return db::databaseInFolder(m_settings.WorkBase.isEmpty() ? m_settings.DataPath : m_settings.WorkBase);
}

QString ArchiveConnections::cityArchiveName() const { return db::databaseInFolder(m_settings.Address); }

QString ArchiveConnections::addressHost() const { return m_settings.Address.section(QLatin1Char(':'), 0, 0); }

std::unique_ptr<db::Connection> ArchiveConnections::open(const QString& name, QString* error) const {
  db::ConnectionParams p;
  p.database = name;
  p.password = m_settings.Password;
  return db::Connection::open(p, error);
}

bool ArchiveConnections::reachable(const QString& name) const {
  // A city archive in a local folder has no server to ask.
  const db::DatabaseLocation loc = db::parseDatabaseName(name);
  if (!loc.isRemote()) return true;
  return m_probe(loc.host.section(QLatin1Char('/'), 0, 0), kFirebirdPort);
}

bool ArchiveConnections::openWork(QString* error) {
  m_work.reset();
  QString name = localName();
  if (m_settings.ViewArchive != 0) {
    if (m_settings.Address.isEmpty()) {
      m_notify(kNoAddress);
    } else if (reachable(cityArchiveName())) {
      name = cityArchiveName();
    } else {
      m_notify(kNoPort);
    }
  }
  QString why;
  m_work = open(name, &why);
  if (!m_work && name != localName()) {
    m_notify(kNoBase);
    m_work = open(localName(), &why);
  }
  if (!m_work && error) *error = why;
  if (m_work) refreshSearchStatistics(*m_work);
  return m_work != nullptr;
}

QString workstationOrigin(const db::Connection& work) {
  QString adapter = QStringLiteral("00:00:00:00:00:00");
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsLoopBack) && !i.hardwareAddress().isEmpty()) {
      adapter = i.hardwareAddress();
      break;
    }
  }
  return adapter + QLatin1Char(':') + QFileInfo(work.databaseName()).fileName();
}

void refreshSearchStatistics(db::Connection& c) {
  // The engine keeps an index's selectivity from when it was last computed;
  // a database that grew from the empty template still has the figures of an
  // empty table, and the searches then walk every study instead of the
  // patients found by name. Recomputing is cheap; a refusal changes nothing.
  for (const char* index : {"IDX_PACIENT_FAM", "IDX_STUDY_PACIENT", "IDX_STUDY_INPUTDATETIME"}) {
    QString ignored;
    c.execute(db::SqlText::trusted(QStringLiteral("SET STATISTICS INDEX %1").arg(QLatin1String(index))), &ignored);
  }
}

void ArchiveConnections::openCopyTarget() {
  m_archive.reset();
  if (m_settings.Address.isEmpty() || m_settings.ViewServer != 0 || m_settings.CONNECTION != 1) return;
  QString name = reachable(cityArchiveName()) ? cityArchiveName() : localName();
  QString ignored;
  m_archive = open(name, &ignored);
  if (!m_archive && name != localName()) m_archive = open(localName(), &ignored);
}

bool ArchiveConnections::returnToLocal(QString* error) {
  if (workIsLocal()) return true;
  m_work.reset();
  m_work = open(localName(), error);
  return m_work != nullptr;
}

bool ArchiveConnections::workIsLocal() const {
  return m_work && canonical(m_work->databaseName()) == canonical(localName());
}

bool ArchiveConnections::copyTargetIsDistinct() const {
  return m_archive && m_work && canonical(m_archive->databaseName()) != canonical(m_work->databaseName());
}

bool ArchiveConnections::copyTargetIsCityArchive() const {
  return m_archive && !m_settings.Address.isEmpty() &&
         canonical(m_archive->databaseName()) == canonical(cityArchiveName()) &&
         canonical(m_archive->databaseName()) != canonical(localName()) && copyTargetIsDistinct();
}

}  // namespace talvesk::archive
