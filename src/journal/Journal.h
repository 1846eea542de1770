#pragma once
// The registration journal: the studies registered between two dates, one
// fixed-width line per study. Three switches (the policy-number column, the
// address, the diagnosis) choose one of eight layouts. The columns keep their
// widths: a policy number, name, address or diagnosis longer than its column
// goes on in that column on the lines below, broken between words; the
// comment, the last column, is written whole.
//
// Dates are written "dd.mm.yy" (the program's date separator is the point).
// Failures are returned as false with the reason; nothing throws.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace talvesk::db {
class Connection;
}

namespace talvesk::journal {

struct JournalLayout {
  bool policy = false;     // POLICYNUM
  bool address = true;     // JournalVyvodAddress
  bool diagnosis = true;   // JournalVyvodDiagnose
};

// One study of the journal query.
struct JournalRow {
  int studyId = 0;
  QString policy;
  QDateTime inputDateTime;
  QString comment;
  QString surname, name, patronymic;
  QDate birthDate;
  int gender = 0;  // not 0: male
  QString address;
  QByteArray kd;   // the study's referral codes
  QByteArray tpr;  // the first 128 bytes of the analysis results (the heart rate is among them); empty when not read
};

enum class JournalSort { ByName = 0, ByNumber = 1 };

// Studies with start 00:00 <= inputdatetime < the midnight after `end`, joined
// with their patients; `withTpr` reads the analysis results as well.
bool LoadJournalRows(db::Connection& connection, const QDate& start, const QDate& end, JournalSort sort,
                     bool withTpr, std::vector<JournalRow>* rows, QString* error);

// The diagnosis text of a code: 0 "ОБСЛЕДОВАНИЕ", 1..22 the built-in name,
// above 22 the name in table diagn (empty when none).
class DiagnosisNames {
 public:
  using BuiltIn = std::function<QString(int code)>;
  DiagnosisNames(db::Connection& connection, BuiltIn builtIn)
      : m_connection(connection), m_builtIn(std::move(builtIn)) {}
  // Empty for a kd blob shorter than one code.
  std::optional<QString> forKd(const QByteArray& kd, QString* error);
  std::optional<QString> forCode(int code, QString* error);

 private:
  db::Connection& m_connection;
  BuiltIn m_builtIn;
  std::vector<std::pair<int, QString>> m_cache;
};

// Texts of one study line.
QString journalDate(const QDate& d);         // dd.mm.yy
QString journalSexLetter(int gender);         // "М" / "Ж"
QString journalBirthYear(const QDate& birth); // four digits, empty when unknown
// The heart rate (the float at byte 124 of tpr), no decimals; empty when the
// blob is too short to hold it.
QString journalHeartRate(const QByteArray& tpr);
QString journalFullName(const JournalRow& row);  // "surname name patronymic "

QString journalCaptionLine(const JournalLayout& layout);
// The lines of one study: the first, then the continuations of the values
// longer than their columns.
QStringList journalLines(const JournalLayout& layout, const JournalRow& row, const QString& diagnosis);
// The rule under the captions and under the last line: 70 em dashes.
QString journalRule();

struct JournalText {
  QStringList header;  // title, organisation, dates, captions, rule
  QStringList lines;   // the lines of every study, then the rule
};
JournalText buildJournalText(const QString& versionTitle, const QString& organisation, const QDate& start,
                             const QDate& end, const JournalLayout& layout, const std::vector<JournalRow>& rows,
                             const std::vector<QString>& diagnoses);

}  // namespace talvesk::journal
