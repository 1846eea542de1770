#include "StoreFixture.h"

#include <cmath>
#include <stdexcept>

#include "core/W12ECGObj.h"
#include "database/FirebirdEngine.h"

namespace talvesk::test {
namespace fs = std::filesystem;

void useStoreTestEngine() {
  static const QString failure = [] {
    QString error;
    return db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error) ? QString() : error;
  }();
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

std::unique_ptr<db::Connection> openStoreDatabase(const QString& file) {
  useStoreTestEngine();
  QString error;
  db::ConnectionParams params;
  params.database = file;
  auto c = db::Connection::open(params, &error);
  if (!c) throw std::runtime_error("cannot open " + file.toStdString() + ": " + error.toStdString());
  return c;
}

StoreDatabase::StoreDatabase() {
  fs::copy_file(TALVESK_TEMPLATE_DB, m_dir.path() / "W12.fdb");
  fs::permissions(m_dir.path() / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  m_connection = openStoreDatabase(file());
}

namespace {

db::Query prepared(db::Connection& c, db::SqlText sql, const Params& params) {
  db::Query q(c, std::move(sql));
  for (const auto& [k, v] : params) q.bind(k, v);
  if (!q.exec()) throw std::runtime_error(q.error().toStdString());
  return q;
}

}  // namespace

void run(db::Connection& c, db::SqlText sql, const Params& params) { prepared(c, std::move(sql), params); }

std::vector<std::map<QString, QVariant>> rows(db::Connection& c, db::SqlText sql, const Params& params) {
  db::Query q = prepared(c, std::move(sql), params);
  std::vector<std::map<QString, QVariant>> out;
  while (q.next()) {
    std::map<QString, QVariant> row;
    for (int i = 0; i < q.record().count(); ++i) row[q.record().fieldName(i).toUpper()] = q.value(i);
    out.push_back(std::move(row));
  }
  return out;
}

QVariant scalar(db::Connection& c, db::SqlText sql, const Params& params) {
  db::Query q = prepared(c, std::move(sql), params);
  return q.next() ? q.value(0) : QVariant();
}

int count(db::Connection& c, db::SqlText sql, const Params& params) {
  return scalar(c, std::move(sql), params).toInt();
}

std::chrono::local_seconds at(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  return local_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} + hours{h} +
         minutes{mi} + seconds{s};
}

void fillRecord(TPacientInfo& r, std::string_view fio, std::chrono::year_month_day birth, TSex sex,
                std::chrono::local_seconds input) {
  r.Clear();
  r.setFIO(fio);
  r.setBirthday(birth);
  r.setSex(sex);
  r.setInputDate(input);
}

store::StoreSettings testSettings() {
  store::StoreSettings s;
  s.InstitutionName = QStringLiteral("ГКБ №1");
  s.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); };
  return s;
}

store::EcgRow sampleEcgRow(const QDateTime& when) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, 10, 250);
  for (std::size_t lead = 0; lead < ecg.UnPackedECG.size(); ++lead)
    for (std::size_t i = 0; i < ecg.UnPackedECG[lead].size(); ++i)
      ecg.UnPackedECG[lead][i] = static_cast<std::int16_t>(std::lrint(100.0 * std::sin(0.05 * (i + 7 * lead))));
  for (std::uint8_t ch = 1; ch <= 12; ++ch) ecg.SetChannelLead(ch, ch);
  store::EcgRow row;
  QString error;
  if (!store::ecgRowOf(ecg, 0, when, &row, &error)) throw std::runtime_error(error.toStdString());
  return row;
}

}  // namespace talvesk::test
