#pragma once
// The connections the archive owns: the work database of the whole program
// (the local W12.fdb, or the city archive when the settings ask to browse
// it) and the city archive as the target of copies. Every failure on the way
// to the city archive ends on the local database with a message for the user.

#include <QString>

#include <functional>
#include <memory>

#include "database/Connection.h"

namespace talvesk::archive {

// Whether a server answers on a TCP port within the time-out; host names are
// resolved. Never throws: any socket error is "no".
bool ProbeServerPort(const QString& host, quint16 port, int timeoutMs = 5000);

inline constexpr quint16 kFirebirdPort = 3050;

// Which workstation a study came from, as the city archive records it: the
// first network adapter's hardware address, a colon and the work database's
// file name.
QString workstationOrigin(const db::Connection& work);

// Recomputes the selectivity of the indices the study searches use.
void refreshSearchStatistics(db::Connection& c);

struct ConnectionSettings {
  QString DataPath;        // folder of the local database
  QString WorkBase;        // [Common] WorkBase: folder of the local database when set
  QString Address;         // [Common] Address: "host:folder" or a folder of the city archive
  QString Password;        // the database administrator password setting
  int ViewArchive = 0;     // 1: browse the city archive as the work database
  int ViewServer = 0;      // 0: the city archive may be a copy target
  int CONNECTION = 0;      // 1: open the copy target
};

class ArchiveConnections {
 public:
  using Notify = std::function<void(const QString& message)>;
  using Probe = std::function<bool(const QString& host, quint16 port)>;

  ArchiveConnections(ConnectionSettings settings, Notify notify,
                     Probe probe = [](const QString& h, quint16 p) { return ProbeServerPort(h, p); });

  const ConnectionSettings& settings() const { return m_settings; }
  void setSettings(const ConnectionSettings& s) { m_settings = s; }

  QString localName() const;
  QString cityArchiveName() const;
  // The text of Address before its first colon.
  QString addressHost() const;
  // ViewArchive is 0 and Address is set: the main menu offers the city archive.
  bool cityArchiveBrowsable() const { return m_settings.ViewArchive == 0 && !m_settings.Address.isEmpty(); }

  // Opens the work database by the settings; false only when even the local
  // database cannot be opened.
  bool openWork(QString* error);
  // Opens the city archive as the copy target when the settings ask for it;
  // a failure leaves it closed.
  void openCopyTarget();
  // Back to the local database after browsing the city archive.
  bool returnToLocal(QString* error);

  db::Connection* work() { return m_work.get(); }
  db::Connection* cityArchive() { return m_archive.get(); }
  bool workIsLocal() const;
  // The copy target is a database other than the work database (copying the
  // work database into itself would mark every study as sent).
  bool copyTargetIsDistinct() const;
  // The copy target is the city archive itself, not the local database it
  // falls back to when the archive does not answer.
  bool copyTargetIsCityArchive() const;

 private:
  std::unique_ptr<db::Connection> open(const QString& name, QString* error) const;
  bool reachable(const QString& name) const;

  ConnectionSettings m_settings;
  Notify m_notify;
  Probe m_probe;
  std::unique_ptr<db::Connection> m_work;
  std::unique_ptr<db::Connection> m_archive;
};

}  // namespace talvesk::archive
