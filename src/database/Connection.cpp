/*
 * Opens Firebird databases through Qt SQL and keeps track of the one transaction a connection may
 * run. Connection and Transaction point at each other while a transaction is active, and finish()
 * clears both pointers, so whichever object goes first leaves the other without a dangling link.
 * Database names are split into host and path before opening, and local files are checked first so
 * that the user gets a specific message.
 */
#include "database/Connection.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <fstream>

#include "database/FirebirdEngine.h"
#include "database/Query.h"

namespace talvesk::db {
namespace {

constexpr auto kDriver = "QIBASE";
// Qt keeps connections in a registry shared by the whole process, where a reused name would
// replace the earlier connection. The counter gives each one its own name.
std::atomic<int> g_connectionCounter{0};

QString openFailure(const QString& name, const QSqlError& error) {
  return QStringLiteral("Не удалось открыть базу данных %1: %2").arg(name, sqlErrorText(error));
}

bool isHostChar(QChar c) {
  return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_' || c == u'[' || c == u']';
}

}  // namespace

QString sqlErrorText(const QSqlError& error) {
  const QString db = error.databaseText().trimmed();
  const QString driver = error.driverText().trimmed();
  if (db.isEmpty()) return driver;
  if (driver.isEmpty()) return db;
  return db + QStringLiteral(" (") + driver + QStringLiteral(")");
}

// Starts from "all of it is a local path" and returns that as soon as a test fails.
// "srv/3051:/data/W12.fdb" gives host "srv/3051" and path "/data/W12.fdb"; ":x" and "srv:" stay
// local because one side of the colon is empty.
DatabaseLocation parseDatabaseName(const QString& name) {
  const QString text = name.trimmed();
  DatabaseLocation loc;
  loc.path = text;
  if (text.startsWith(u'/') || text.startsWith(u'.')) return loc;
  const qsizetype colon = text.indexOf(u':');
  if (colon <= 0 || colon + 1 >= text.size()) return loc;
  // The host part: a name or address, optionally followed by "/port".
  const QString host = text.left(colon);
  const qsizetype slash = host.indexOf(u'/');
  const QString hostName = slash < 0 ? host : host.left(slash);
  const QString port = slash < 0 ? QString() : host.mid(slash + 1);
  if (hostName.isEmpty()) return loc;
  for (QChar c : hostName)
    if (!isHostChar(c)) return loc;
  if (slash >= 0 && port.isEmpty()) return loc;
  loc.host = host;
  loc.path = text.mid(colon + 1);
  return loc;
}

QString databaseInFolder(const QString& folder) {
  const DatabaseLocation loc = parseDatabaseName(folder);
  QString path = loc.path;
  // A backslash is used only for a remote folder written with backslashes alone: "srv:D:\base"
  // becomes "srv:D:\base\W12.fdb". Everything else gets "/".
  const QChar sep = (loc.isRemote() && path.contains(u'\\') && !path.contains(u'/')) ? u'\\' : u'/';
  if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\')) path += sep;
  path += QStringLiteral("W12.fdb");
  if (loc.isRemote()) return loc.host + u':' + path;
  // A local folder such as "C:" would give "C:/W12.fdb", which names server C;
  // "./" keeps the same file local.
  if (parseDatabaseName(path).isRemote()) path.prepend(QStringLiteral("./"));
  return path;
}

std::unique_ptr<Connection> Connection::open(const ConnectionParams& params, QString* error) {
  auto fail = [error](const QString& message) {
    if (error) *error = message;
    return nullptr;
  };
  // The client library reads FIREBIRD once, at its first use.
  QString engineError;
  if (!ensureEmbeddedEngine(&engineError)) return fail(engineError);

  DatabaseLocation loc = parseDatabaseName(params.database);
  if (loc.path.isEmpty()) return fail(QStringLiteral("Не указана база данных"));
  if (!loc.isRemote()) {
    // The engine would take a relative name from its own working folder.
    loc.path = QFileInfo(loc.path).absoluteFilePath();
    const QFileInfo file(loc.path);
    if (!file.exists()) return fail(QStringLiteral("База данных не найдена: %1").arg(loc.path));
    if (!file.isFile()) return fail(QStringLiteral("%1 не является файлом базы данных").arg(loc.path));
    // Existence does not prove read permission, so the file is opened once for reading to report
    // that case by itself.
    std::ifstream probe(loc.path.toStdString(), std::ios::binary);
    if (!probe) return fail(QStringLiteral("Нет доступа к файлу базы данных %1").arg(loc.path));
  }
  if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(kDriver)))
    return fail(QStringLiteral("Нет драйвера Qt SQL для Firebird (пакет libqt6sql6-ibase)"));

  std::unique_ptr<Connection> c(new Connection);
  c->m_location = loc;
  c->m_name = loc.isRemote() ? loc.host + u':' + loc.path : loc.path;
  c->m_connectionName = QStringLiteral("talvesk-db-%1").arg(++g_connectionCounter);
  c->m_db = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), c->m_connectionName);
  c->m_db.setDatabaseName(c->m_name);
  c->m_db.setUserName(params.user.isEmpty() ? QStringLiteral("SYSDBA") : params.user);
  if (!params.password.isEmpty()) c->m_db.setPassword(params.password);
  c->m_db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
  // The message is built while c still exists. On return c is destroyed, and its destructor takes
  // the name out of Qt's registry again.
  if (!c->m_db.open()) return fail(openFailure(c->m_name, c->m_db.lastError()));
  return c;
}

Connection::~Connection() {
  // A transaction left open by its owner ends here, rolled back.
  if (m_transaction) m_transaction->rollback();
  if (m_db.isValid()) m_db.close();
  // Qt expects no QSqlDatabase copy to be in use when a connection is removed, so the member is
  // emptied first.
  m_db = QSqlDatabase();
  if (!m_connectionName.isEmpty()) QSqlDatabase::removeDatabase(m_connectionName);
}

Transaction Connection::newTransaction() { return Transaction(*this); }

Query Connection::newQuery(SqlText sql) { return Query(*this, std::move(sql)); }

StoredProc Connection::newStoredProc(const QString& name) { return StoredProc(*this, name); }

bool Connection::execute(SqlText sql, QString* error) {
  // Inside a caller's transaction the statement joins it, and a failure is only reported: rolling
  // back is left to the owner. Otherwise a transaction is started here and ended before returning.
  const bool own = !inTransaction();
  if (own && !m_db.transaction()) {
    if (error) *error = sqlErrorText(m_db.lastError());
    return false;
  }
  bool ok;
  QString message;
  {
    // The inner block destroys the query before the commit or rollback below.
    QSqlQuery q(m_db);
    ok = q.exec(sql.toString());
    if (!ok) message = sqlErrorText(q.lastError());
  }
  if (own) {
    if (ok && !m_db.commit()) {
      ok = false;
      message = sqlErrorText(m_db.lastError());
    }
    if (!ok) m_db.rollback();
  }
  if (!ok && error) *error = message;
  return ok;
}

bool Connection::answers() {
  Query q(*this, "SELECT 1 FROM rdb$database");
  return q.exec() && q.next();
}

bool Connection::reopen(QString* error) {
  // A transaction cannot survive the loss of its attachment, so its owner has to end it first.
  if (m_transaction) {
    if (error) *error = QStringLiteral("На этом подключении идёт транзакция");
    return false;
  }
  // The dead attachment is let go; name, user, password and character set
  // stay as they were given.
  m_db.close();
  if (m_db.open()) return true;
  if (error) *error = openFailure(m_name, m_db.lastError());
  return false;
}

bool Connection::procedureInputs(const QString& procedure, QStringList* inputs, QString* error) {
  // Firebird stores unquoted names in upper case, so the catalogue lookup and the cache key both
  // use that form.
  const QString key = procedure.toUpper();
  if (auto it = m_procedureInputs.find(key); it != m_procedureInputs.end()) {
    *inputs = it->second;
    return true;
  }
  Query q(*this,
          "SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS "
          "WHERE RDB$PROCEDURE_NAME = :name AND RDB$PARAMETER_TYPE = 0 "
          "ORDER BY RDB$PARAMETER_NUMBER");
  q.bind(QStringLiteral("name"), key);
  // A procedure without inputs and a missing procedure both give no parameter rows; this second
  // query tells them apart.
  Query exists(*this, "SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :name");
  exists.bind(QStringLiteral("name"), key);
  if (!exists.exec() || !q.exec()) {
    if (error) *error = exists.error().isEmpty() ? q.error() : exists.error();
    return false;
  }
  if (!exists.next()) {
    if (error) *error = QStringLiteral("В базе данных нет процедуры %1").arg(key);
    return false;
  }
  QStringList names;
  while (q.next()) names << q.value(0).toString();
  // Cached for the life of this object, empty lists included; reopen() does not clear it.
  m_procedureInputs[key] = names;
  *inputs = names;
  return true;
}

Transaction::Transaction(Connection& connection) {
  if (connection.m_transaction) {
    m_error = QStringLiteral("На этом подключении уже идёт транзакция");
    return;
  }
  if (!connection.m_db.transaction()) {
    m_error = sqlErrorText(connection.m_db.lastError());
    return;
  }
  // Set only after the database has really started the transaction. Until then the object counts
  // as inactive, and rollback() and the destructor do nothing.
  m_connection = &connection;
  connection.m_transaction = this;
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_connection(other.m_connection), m_error(std::move(other.m_error)) {
  other.m_connection = nullptr;
  // The connection must point at the new object, because the old one may be destroyed right after
  // the move. With its pointer cleared, the old object's destructor does not roll back.
  if (m_connection) m_connection->m_transaction = this;
}

Transaction::~Transaction() { rollback(); }

void Transaction::finish() {
  if (m_connection) m_connection->m_transaction = nullptr;
  m_connection = nullptr;
}

bool Transaction::commit() {
  if (!m_connection) {
    // Keeps the reason from a failed start, if there is one, instead of replacing it.
    if (m_error.isEmpty()) m_error = QStringLiteral("Транзакция не начата");
    return false;
  }
  if (!m_connection->m_db.commit()) {
    m_error = sqlErrorText(m_connection->m_db.lastError());
    // The error text is taken before the rollback, which could change the last error.
    m_connection->m_db.rollback();
    finish();
    return false;
  }
  finish();
  return true;
}

void Transaction::rollback() {
  // Makes a second call harmless, as when the destructor runs after commit() or after the
  // connection has already rolled back.
  if (!m_connection) return;
  m_connection->m_db.rollback();
  finish();
}

}  // namespace talvesk::db
