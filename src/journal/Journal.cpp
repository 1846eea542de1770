#include "journal/Journal.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::journal {

namespace {

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// printf's "%Ns" (right-aligned) and "%-Ns" (left-aligned), counting characters.
QString right(const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' ')); }
QString left(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' ')); }

constexpr int kHeartRateOffset = 124;

// A value in pieces of at most `width` characters, broken after blanks where
// it can be; the blanks that end a piece are padding. One piece when the
// value fits (trailing blanks left aside).
QStringList piecesOf(const QString& value, int width) {
  QString rest = value;
  while (rest.endsWith(QLatin1Char(' '))) rest.chop(1);
  if (rest.size() <= width) return {rest};
  QStringList pieces;
  while (rest.size() > width) {
    int cut = static_cast<int>(rest.lastIndexOf(QLatin1Char(' '), width));
    if (cut <= 0) cut = width;  // a word longer than the column is cut inside
    pieces << rest.left(cut);
    rest = rest.mid(cut).trimmed();
  }
  if (!rest.isEmpty()) pieces << rest;
  return pieces;
}

// The fields of a layout, in order, with the caption's and the line's text.
QStringList composeLines(const JournalLayout& layout, const QStringList& v, bool caption) {
  // v: number, policy, name, date, year, sex, hr, address, diagnosis, comment
  struct Field {
    QStringList pieces;
    int width;
    bool toLeft;
  };
  auto wrapped = [](const QString& s, int w) { return Field{piecesOf(s, w), w, true}; };
  auto whole = [](const QString& s, int w, bool toLeft) { return Field{{s}, w, toLeft}; };
  std::vector<Field> fields{whole(v[0], 6, false)};
  if (layout.policy) fields.push_back(wrapped(v[1], 15));
  fields.push_back(wrapped(v[2], 20));
  fields.push_back(whole(v[3], 8, false));
  fields.push_back(whole(v[4], 4, false));
  fields.push_back(whole(v[5], 3, !caption));
  fields.push_back(whole(v[6], 4, false));
  if (layout.address) fields.push_back(wrapped(v[7], 20));
  if (layout.diagnosis) fields.push_back(wrapped(v[8], 15));
  fields.push_back(whole(v[9], 24, true));
  qsizetype rows = 1;
  for (const Field& f : fields) rows = std::max(rows, f.pieces.size());
  QStringList lines;
  for (qsizetype r = 0; r < rows; ++r) {
    QStringList parts;
    for (const Field& f : fields) {
      const QString piece = r < f.pieces.size() ? f.pieces[r] : QString();
      parts << (f.toLeft ? left(piece, f.width) : right(piece, f.width));
    }
    lines << parts.join(QLatin1Char(' '));
  }
  return lines;
}

}  // namespace

bool LoadJournalRows(db::Connection& c, const QDate& start, const QDate& end, JournalSort sort, bool withTpr,
                     std::vector<JournalRow>* rows, QString* error) {
  rows->clear();
  // Four fixed statements: the order and whether tpr is read. The blob bytes
  // travel as ISO 8859-1 text, whose 256 characters are the 256 byte values
  // one to one: text in the connection's UTF-8 comes back whole and its Latin-1
  // form is the stored bytes. As octets they would be decoded as UTF-8 on the
  // way, every byte above 127 turned into a replacement character and the
  // bytes after it shifted, so the heart rate and the referral code were read
  // from the wrong place.
#define JOURNAL_COLUMNS                                                                                        \
  "select s.id, p.mip_id_num, s.inputdatetime, s.comment, p.fam, p.name, p.pname, p.birth_date, p.gender, " \
  "p.address, cast(cast(substring(s.kd from 1 for 10) as varchar(10) character set octets) "                \
  "as varchar(10) character set iso8859_1)"
#define JOURNAL_TPR                                                                                  \
  ", cast(cast(substring(s.tpr from 1 for 128) as varchar(128) character set octets) "            \
  "as varchar(128) character set iso8859_1)"
#define JOURNAL_FROM                                                                   \
  " from study s join pacient p on p.id = s.pacient_id "                            \
  "where s.inputdatetime >= :d1 and s.inputdatetime < :d2 "
  static const db::SqlText kByName = JOURNAL_COLUMNS JOURNAL_FROM "order by p.fam, p.name, p.pname, s.id";
  static const db::SqlText kByNumber = JOURNAL_COLUMNS JOURNAL_FROM "order by s.id";
  static const db::SqlText kByNameTpr = JOURNAL_COLUMNS JOURNAL_TPR JOURNAL_FROM "order by p.fam, p.name, p.pname, s.id";
  static const db::SqlText kByNumberTpr = JOURNAL_COLUMNS JOURNAL_TPR JOURNAL_FROM "order by s.id";
#undef JOURNAL_COLUMNS
#undef JOURNAL_TPR
#undef JOURNAL_FROM
  const bool byName = sort == JournalSort::ByName;
  db::Query q = c.newQuery(withTpr ? (byName ? kByNameTpr : kByNumberTpr) : (byName ? kByName : kByNumber));
  q.bind(QStringLiteral("d1"), QDateTime(start, QTime(0, 0)));
  q.bind(QStringLiteral("d2"), QDateTime(end.addDays(1), QTime(0, 0)));
  if (!q.exec()) {
    setError(error, q.error());
    return false;
  }
  while (q.next()) {
    JournalRow r;
    r.studyId = q.value(0).toInt();
    r.policy = q.value(1).toString();
    r.inputDateTime = q.value(2).toDateTime();
    r.comment = q.value(3).toString();
    r.surname = q.value(4).toString();
    r.name = q.value(5).toString();
    r.patronymic = q.value(6).toString();
    r.birthDate = q.value(7).toDate();
    r.gender = q.value(8).toInt();
    r.address = q.value(9).toString();
    r.kd = q.value(10).toString().toLatin1();
    if (withTpr) r.tpr = q.value(11).toString().toLatin1();
    rows->push_back(std::move(r));
  }
  return true;
}

std::optional<QString> DiagnosisNames::forKd(const QByteArray& kd, QString* error) {
  if (kd.size() < 2) return QString();
  return forCode(qFromLittleEndian<quint16>(kd.constData()), error);
}

std::optional<QString> DiagnosisNames::forCode(int code, QString* error) {
  if (code == 0) return QStringLiteral("ОБСЛЕДОВАНИЕ");
  if (code <= 22) return m_builtIn ? m_builtIn(code).trimmed() : QString();
  for (const auto& [known, name] : m_cache)
    if (known == code) return name;
  db::Query q = m_connection.newQuery("select name from diagn where kd = :kd");
  q.bind(QStringLiteral("kd"), code);
  if (!q.exec()) {
    setError(error, q.error());
    return std::nullopt;
  }
  const QString name = q.next() ? q.value(0).toString() : QString();
  m_cache.emplace_back(code, name);
  return name;
}

QString journalDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString(); }
QString journalSexLetter(int gender) { return gender != 0 ? QStringLiteral("М") : QStringLiteral("Ж"); }
QString journalBirthYear(const QDate& birth) {
  return birth.isValid() ? QString::number(birth.year()).rightJustified(4, QLatin1Char('0')) : QString();
}

QString journalHeartRate(const QByteArray& tpr) {
  if (tpr.size() < kHeartRateOffset + 4) return {};
  const quint32 bits = qFromLittleEndian<quint32>(tpr.constData() + kHeartRateOffset);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  if (!std::isfinite(value)) return {};
  return QString::number(std::nearbyint(double(value)), 'f', 0);
}

QString journalFullName(const JournalRow& row) {
  return row.surname + QLatin1Char(' ') + row.name + QLatin1Char(' ') + row.patronymic + QLatin1Char(' ');
}

QString journalCaptionLine(const JournalLayout& layout) {
  return composeLines(layout,
                      {QStringLiteral("№"), QStringLiteral("№ полиса"), QStringLiteral("Фамилия"),
                       QStringLiteral("Дата  "), QStringLiteral("г.р."), QStringLiteral("Пол"), QStringLiteral("ЧСС"),
                       QStringLiteral("Адрес"), QStringLiteral("Диагноз"),
                       // The ninth letter is the Latin p, as the journal has always printed it.
                       QStringLiteral("Комментаpий")},
                      true)
      .front();
}

QStringList journalLines(const JournalLayout& layout, const JournalRow& row, const QString& diagnosis) {
  return composeLines(layout,
                      {QString::number(static_cast<unsigned>(row.studyId)), row.policy, journalFullName(row),
                       journalDate(row.inputDateTime.date()), journalBirthYear(row.birthDate),
                       QLatin1Char(' ') + journalSexLetter(row.gender), journalHeartRate(row.tpr), row.address,
                       diagnosis, row.comment},
                      false);
}

QString journalRule() { return QString(70, QChar(0x2014)); }

JournalText buildJournalText(const QString& versionTitle, const QString& organisation, const QDate& start,
                             const QDate& end, const JournalLayout& layout, const std::vector<JournalRow>& rows,
                             const std::vector<QString>& diagnoses) {
  JournalText t;
  t.header << QLatin1Char('"') + versionTitle + QLatin1Char('"') << organisation
           << QStringLiteral("Журнал регистрации ЭКГ с ") + journalDate(start) + QStringLiteral(" по ") +
                  journalDate(end)
           << journalCaptionLine(layout) << journalRule();
  for (std::size_t i = 0; i < rows.size(); ++i)
    t.lines << journalLines(layout, rows[i], i < diagnoses.size() ? diagnoses[i] : QString());
  t.lines << journalRule();
  return t;
}

}  // namespace talvesk::journal
