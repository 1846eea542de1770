#include "shell/FirebirdWorkDatabase.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <stdexcept>

#include "core/W12ECGObj.h"
#include "database/Query.h"
#include "shell/WorkstationState.h"

namespace talvesk::app {

db::Connection* workConnection(WorkstationState& state, QString* error) {
  auto* database = dynamic_cast<FirebirdWorkDatabase*>(&state.database());
  if (!database) {
    if (error) *error = QStringLiteral("Нет подключения к базе данных");
    return nullptr;
  }
  if (!database->connected()) {
    std::string reason;
    if (!database->connect(workDatabaseName(state.config()), reason)) {
      if (error) *error = QString::fromStdString(reason);
      return nullptr;
    }
  }
  return database->connection();
}

namespace {

constexpr int kMaxQueueSamples = 15000;

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

db::Connection& open(FirebirdWorkDatabase& database, const std::string& name) {
  std::string error;
  if (database.connection() == nullptr && !database.connect(name, error)) throw std::runtime_error(error);
  return *database.connection();
}

}  // namespace

bool FirebirdWorkDatabase::connect(const std::string& name, std::string& error) {
  m_connection.reset();
  m_name = name;
  db::ConnectionParams params;
  params.database = QString::fromStdString(name);
  params.password = QString::fromStdString(m_password);
  QString why;
  m_connection = db::Connection::open(params, &why);
  if (!m_connection) error = why.toStdString();
  return m_connection != nullptr;
}

std::optional<long long> FirebirdWorkDatabase::studyGeneratorValue(std::string& error) {
  if (!m_connection) {
    error = "Нет соединения с базой данных " + m_name;
    return std::nullopt;
  }
  db::Query q = m_connection->newQuery("select gen_id(gen_study_id, 0) as gen_id from rdb$database");
  if (!q.exec() || !q.next()) {
    error = q.error().toStdString();
    return std::nullopt;
  }
  return q.value(QStringLiteral("gen_id")).toLongLong();
}

std::optional<int> FirebirdWorkDatabase::unsentStudyCount(std::string& error) {
  if (!m_connection) {
    error = "Нет соединения с базой данных " + m_name;
    return std::nullopt;
  }
  db::Query q = m_connection->newQuery(
      "select count(*) as n from pacient, study where (send = 0) and (pacient_id = pacient.id) and (fam <> '')");
  if (!q.exec() || !q.next()) {
    error = q.error().toStdString();
    return std::nullopt;
  }
  return q.value(QStringLiteral("n")).toInt();
}

std::optional<QueueStudy> DatabaseQueueSource::load(int id) {
  db::Connection& c = open(m_database, m_workDatabase);
  db::Query study = c.newQuery("select inputdatetime from study where id = :id");
  study.bind("id", id);
  if (!study.exec()) fail(study.error());
  if (!study.next()) return std::nullopt;
  const QDateTime input = study.value(QStringLiteral("inputdatetime")).toDateTime();

  auto record = std::make_shared<TPacientInfo>();
  record->PacientNum = id;
  db::StoredProc dan = c.newStoredProc("LOADDAN");
  dan.set("ID_S", id);
  if (!dan.execute()) fail(dan.error());
  record->setFIO(dan.value("FIO").toString().toStdString());
  const int sgr = dan.value("SGR").toString().trimmed().toInt();
  record->setBirthYear(sgr < 1900 ? sgr % 100 : sgr);
  const QDate birthday = dan.value("GR").toDate();
  if (birthday.isValid())
    record->setBirthday(std::chrono::year{birthday.year()} / birthday.month() / birthday.day());
  record->setSex(dan.value("GENDER").toInt() == 1 ? TSex::sMale : TSex::sFemale);
  record->setAddress(dan.value("ADRES").toString().toStdString());
  record->setWorkPlace(dan.value("MR").toString().left(50).toStdString());
  if (input.isValid()) {
    const QDate d = input.date();
    const QTime t = input.time();
    record->setInputDate(std::chrono::local_days(std::chrono::year{d.year()} / d.month() / d.day()) +
                         std::chrono::hours(t.hour()) + std::chrono::minutes(t.minute()) +
                         std::chrono::seconds(t.second()));
  }

  db::StoredProc otv = c.newStoredProc("LOADOTV");
  otv.set("ID_S", id);
  if (!otv.execute()) fail(otv.error());
  record->LeadList[0] = static_cast<std::int16_t>(otv.value("STROK1").toInt());
  record->LeadList[15] = static_cast<std::int16_t>(otv.value("ECG_TYPE").toInt());

  db::Query ecg = c.newQuery(
      "select first 1 ecgdata, lenghtsec, frequency, leads_count from ecg "
      "where study_id = :id and \"TYPE\" in (0, 13) order by id");
  ecg.bind("id", id);
  if (!ecg.exec()) fail(ecg.error());
  if (ecg.next()) {
    const QByteArray blob = ecg.value(QStringLiteral("ecgdata")).toByteArray();
    const int seconds = ecg.value(QStringLiteral("lenghtsec")).toInt();
    const int rate = ecg.value(QStringLiteral("frequency")).toInt();
    const int leads = ecg.value(QStringLiteral("leads_count")).toInt();
    TW12ECGObj container;  // never the ECG on screen
    if (leads >= 1 && leads <= 12 && seconds > 0 &&
        container.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                               static_cast<std::uint16_t>(rate)) &&
        container.ReadPacked(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()),
                                                           static_cast<std::size_t>(blob.size()))) > 0) {
      const int n = std::min(container.SamplesCount, kMaxQueueSamples);
      record->setSamplesPerLead(std::max(1, n));
      LeadSamples& samples = record->MainSamples();
      samples.clear();
      for (int lead = 1; lead <= 12; ++lead)
        for (int i = 1; i <= n; ++i)
          samples.at(lead, i - 1) = container.GetSample(static_cast<std::uint8_t>(lead), i);
    }
  }

  QueueStudy s;
  s.id = id;
  s.FIO = record->FIO();
  if (birthday.isValid()) s.birthDate = birthday.toString("dd.MM.yyyy").toStdString();
  s.gender = record->Sex() == TSex::sMale ? "М" : "Ж";
  s.Address = record->Address();
  if (input.isValid()) s.inputDate = input.toString("dd.MM.yyyy h:mm:ss").toStdString();
  s.record = std::move(record);
  return s;
}

}  // namespace talvesk::app
