#pragma once
// Finding a known patient: the search by a typed name (the registration's
// patient search and the search for the patient a study is attached to), and
// the patient list of the archive's name search, which can add the patients
// the consultation centre knows of that name. Typed text only ever reaches
// the database as parameters.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace talvesk {
namespace db {
class Connection;
}
namespace tele {
class IXmlRequestService;
}
}  // namespace talvesk

namespace talvesk::archive {

struct SearchParts {
  QString surname, name, patronymic;
  bool operator==(const SearchParts&) const = default;
};

// Words of the typed text: surname, name, patronymic (a fourth word ends the
// split); a two-letter name without patronymic gives both initials. Capitals.
SearchParts SplitSearchText(const QString& text);

// The gender list "-", "Ж", "М" as the search's filter: -1 any, 0, 1.
inline int genderFilter(int genderItem) { return genderItem - 1; }

struct FoundPatient {
  int id = 0;
  QString fam, name, pname, address, policyId, workPlace, card, area;
  QDate birthDate;
  bool onlyBirthYear = false;
  int gender = 1;      // 1 male
  QString birthYear;   // the grid's "Год рожд."
};

// The patients whose surname starts with the surname part and whose name and
// patronymic hold the initials given (at most three letters each), ordered by
// full name. A surname longer than the column can start no stored surname.
bool searchPatients(db::Connection& c, const SearchParts& parts, int gender, std::vector<FoundPatient>* out,
                    QString* error);

// The chosen patient's card and, with `withArea` ([options] VvPalata), the
// area of the patient's latest study.
bool completeFoundPatient(db::Connection& c, FoundPatient* p, bool withArea, QString* error);

// A row of the patient list: a local patient has its id, a patient known only
// to the centre the negative of the centre's id.
struct ListedPatient {
  int id = 0;
  QString fam, name, pname, card;
  QDate birth;
  int gender = 1;
  // The list's columns: " № ", "Ф. И. О.", "Г. р.", "Пол".
  QStringList columns() const;
};

// The centre's request for patients of a name (Windows-1251 XML).
QByteArray patientRequestXml(const SearchParts& parts);

// The centre's reply: every child of /ROOT/Objects is one patient. Children
// with a bad ID or birth date are passed over and named in `skipped`.
struct ServerPatient {
  int id = 0;
  QString fam, name, pname;
  QDate birth;
  int gender = 1;
};
struct ServerReply {
  enum class Kind { Empty, Message, NoObjects, Patients } kind = Kind::Empty;
  QString message;  // a reply that is not XML, shown as it came
  std::vector<ServerPatient> patients;
  QStringList skipped;
};
ServerReply parseServerReply(const QByteArray& reply);

class PatientListMatching {
 public:
  PatientListMatching(db::Connection& work, SearchParts parts) : m_work(work), m_parts(std::move(parts)) {}

  // The local list: patients whose three name parts start with the given
  // ones and who have at least one study.
  bool fillLocal(QString* error);
  // The server list: every local patient of the name, then the centre's
  // patients of that name without a local match. `notify` shows
  // "Ничего не найдено!" or the centre's own text; a failing request too.
  bool fillServer(tele::IXmlRequestService& centre, const std::function<void(const QString&)>& notify,
                  QString* error);

  const std::vector<ListedPatient>& rows() const { return m_rows; }

  // The local id of a row that was chosen; a centre patient is inserted
  // first. 0 on failure.
  int choose(std::size_t row, QString* error);

  // The local patient a centre patient is: same gender and surname, a full
  // name that compares as the same, and the birth (the year alone for a date
  // of 1 January, for a local patient known by year; else the day).
  int FindLocalPacient(const ServerPatient& p, QString* error);
  int InsertServerPacient(const ServerPatient& p, QString* error);

 private:
  bool readLocal(std::vector<ListedPatient>* out, QString* error);

  db::Connection& m_work;
  SearchParts m_parts;
  std::vector<ListedPatient> m_rows;
};

}  // namespace talvesk::archive
