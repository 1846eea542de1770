/*
 * Finds patients by a typed name, in the local database and, for the name search's list, at the
 * consultation centre too. Typed text is split into SearchParts, which feed either the
 * registration search or a PatientListMatching object. That object keeps its rows between calls,
 * so one of the fill methods has to run before a row can be chosen. The sign of a row's id carries
 * its origin from the filling to the choice, where a centre patient is inserted and its row turns
 * into a local one. Database failures come back as a false, zero or negative result with the
 * reason in `error`.
 */
#include "archive/PatientSearch.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {

namespace {

// Lengths in characters. The lookup and the insert of a centre patient cut names to the same
// widths, so a surname of 35 letters stored as its first 30 is also looked up by those 30.
constexpr int kFamWidth = 30, kNameWidth = 30, kPnameWidth = 50, kInitialsWidth = 3;

// Returns false in every case, so a caller can fail in one statement; `error` may be null.
bool failWith(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

// Tries the padded form first, then the short one: "5.3.1948" fails "dd.MM.yyyy" and is read by
// "d.M.yyyy". Text that fits neither gives a null date, which the reply parser takes as a reason
// to skip the patient.
QDate parseDate(const QString& text) {
  for (const char* f : {"dd.MM.yyyy", "d.M.yyyy"}) {
    const QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

SearchParts SplitSearchText(const QString& text) {
  const QStringList words = text.trimmed().toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  SearchParts p;
  if (words.size() > 0) p.surname = words[0];
  if (words.size() > 1) p.name = words[1];
  if (words.size() > 2) p.patronymic = words[2];
  // "иванов ип" arrives here as surname ИВАНОВ and name ИП, and leaves with name И and patronymic
  // П. The patronymic has to be taken first, because the next line cuts the name to one letter.
  if (p.name.size() == 2 && p.patronymic.isEmpty()) {
    p.patronymic = p.name.mid(1);
    p.name = p.name.left(1);
  }
  return p;
}

// Replaces the contents of `out`. The column order of the SELECT fixes the indexes read below, so
// a change to one needs the other changed too.
bool searchPatients(db::Connection& c, const SearchParts& parts, int gender, std::vector<FoundPatient>* out,
                    QString* error) {
  out->clear();
  // Too long a surname is an empty result and no error, and the database is not asked.
  if (parts.surname.size() > kFamWidth) return true;
  db::Query q(c.newQuery(
      "SELECT id, fam, name, pname, address, mip_id_num, work_place, birth_date, only_birth_year, gender, sgr "
      "FROM SEARCHPACIENT(:sfio, :si, :so, :gen) ORDER BY fio"));
  q.bind(QStringLiteral("sfio"), parts.surname)
      .bind(QStringLiteral("si"), parts.name.left(kInitialsWidth))
      .bind(QStringLiteral("so"), parts.patronymic.left(kInitialsWidth))
      .bind(QStringLiteral("gen"), gender);
  if (!q.exec()) return failWith(error, q.error());
  while (q.next()) {
    FoundPatient p;
    p.id = q.value(0).toInt();
    p.fam = q.value(1).toString();
    p.name = q.value(2).toString();
    p.pname = q.value(3).toString();
    p.address = q.value(4).toString();
    p.policyId = q.value(5).toString();
    p.workPlace = q.value(6).toString();
    p.birthDate = q.value(7).toDate();
    p.onlyBirthYear = q.value(8).toInt() == 1;
    p.gender = q.value(9).toInt();
    p.birthYear = q.value(10).toString();
    out->push_back(p);
  }
  return true;
}

// Fills in what the search query does not select. It relies on p->id being set; a patient row that
// no longer exists gives an empty card, not a failure.
bool completeFoundPatient(db::Connection& c, FoundPatient* p, bool withArea, QString* error) {
  db::Query card(c.newQuery("SELECT card FROM pacient WHERE id = :id"));
  card.bind(QStringLiteral("id"), p->id);
  if (!card.exec()) return failWith(error, card.error());
  p->card = card.next() ? card.value(0).toString() : QString();
  // Cleared before the early return, so an area from an earlier call does not stay when `withArea`
  // is false.
  p->area.clear();
  if (!withArea) return true;
  // The inner join drops studies without a matching area row, so the highest study id among the
  // remaining ones decides.
  db::Query area(c.newQuery(
      "SELECT FIRST 1 a.name FROM study s JOIN area a ON a.id = s.area_id WHERE s.pacient_id = :id ORDER BY s.id DESC"));
  area.bind(QStringLiteral("id"), p->id);
  if (!area.exec()) return failWith(error, area.error());
  if (area.next()) p->area = area.value(0).toString();
  return true;
}

// The centre's negative ids are shown without their sign. The year is cut out of the formatted
// date: "07.03.1961" from position 6 on is "1961", and an invalid birth date leaves the column
// empty.
QStringList ListedPatient::columns() const {
  const QString date = birth.isValid() ? birth.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  return {QString::number(std::abs(id)), QStringList{fam, name, pname}.join(QLatin1Char(' ')), date.mid(6),
          gender < 1 ? QStringLiteral("Ж") : QStringLiteral("М")};
}

// Gender and BirthDate are sent empty, so the name is the only thing the request gives the centre
// to search by.
QByteArray patientRequestXml(const SearchParts& parts) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_child("Version").text().set("1");
  root.append_child("ResultVersion").text().set("1");
  const QString name = parts.surname + QLatin1Char(' ') + parts.name + QLatin1Char(' ') + parts.patronymic;
  root.append_child("Name").text().set(name.toStdString().c_str());
  root.append_child("Gender").text().set("");
  root.append_child("BirthDate").text().set("");
  const std::string bytes = compactXml1251Bytes(doc);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Sorts the reply by its form: no bytes is Empty, bytes without "?xml" are a Message in
// Windows-1251, XML that cannot be read or lacks ROOT/Objects is NoObjects. An Objects element
// without children still counts as Patients, with an empty list.
ServerReply parseServerReply(const QByteArray& reply) {
  ServerReply r;
  if (reply.isEmpty()) return r;
  if (!reply.contains("?xml")) {
    r.kind = ServerReply::Kind::Message;
    r.message = QString::fromStdString(cp::cp1251ToUtf8(reply.toStdString()));
    return r;
  }
  // The reply declares Windows-1251.
  XmlDocument doc;
  // pugixml nodes point into their document, so `doc` has to live until the loop below is done.
  const pugi::xml_node objects =
      doc.read(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())))
          ? doc.tree().child("ROOT").child("Objects")
          : pugi::xml_node();
  r.kind = objects ? ServerReply::Kind::Patients : ServerReply::Kind::NoObjects;
  // Each child is read where it stands: children share their element names.
  for (pugi::xml_node o = objects.first_child(); o; o = o.next_sibling()) {
    if (o.type() != pugi::node_element) continue;
    bool idOk = false;
    ServerPatient p;
    p.id = fromUtf8(xmlText(o.child("ID"))).trimmed().toInt(&idOk);
    p.birth = parseDate(fromUtf8(xmlText(o.child("BirthDate"))));
    // The id must be positive because the list stores it negated: a zero or negative one would
    // lose the mark that tells a centre patient from a local one.
    if (!idOk || p.id <= 0 || !p.birth.isValid()) {
      r.skipped << QStringLiteral("%1 %2").arg(fromUtf8(xmlText(o.child("ID"))), fromUtf8(xmlText(o.child("Name"))));
      continue;
    }
    std::string fam, name, pname;
    TPacientInfo::SplitFIO(cp::upperUtf8(xmlText(o.child("Name"))), fam, name, pname);
    p.fam = QString::fromStdString(fam);
    p.name = QString::fromStdString(name);
    p.pname = QString::fromStdString(pname);
    // Only the exact text "Ж" gives 0; a missing or different value counts as male.
    p.gender = fromUtf8(xmlText(o.child("Gender"))) == QStringLiteral("Ж") ? 0 : 1;
    r.patients.push_back(p);
  }
  return r;
}

// COALESCE lets a row whose name or patronymic is NULL be compared as an empty text; STARTING WITH
// on NULL is neither true nor false, and the row would drop out.
bool PatientListMatching::readLocal(std::vector<ListedPatient>* out, QString* error) {
  out->clear();
  db::Query q(m_work.newQuery(
      "SELECT id, fam, name, pname, birth_date, gender, card FROM pacient "
      "WHERE COALESCE(fam, '') STARTING WITH :fam AND COALESCE(name, '') STARTING WITH :name "
      "AND COALESCE(pname, '') STARTING WITH :pname ORDER BY fam, name, pname"));
  q.bind(QStringLiteral("fam"), m_parts.surname)
      .bind(QStringLiteral("name"), m_parts.name)
      .bind(QStringLiteral("pname"), m_parts.patronymic);
  if (!q.exec()) return failWith(error, q.error());
  while (q.next()) {
    ListedPatient p;
    p.id = q.value(0).toInt();
    p.fam = q.value(1).toString();
    p.name = q.value(2).toString();
    p.pname = q.value(3).toString();
    p.birth = q.value(4).toDate();
    p.gender = q.value(5).toInt();
    p.card = q.value(6).toString();
    out->push_back(p);
  }
  return true;
}

// Reads the whole list first, then counts the studies of each patient with a query of its own. A
// failure midway returns false with the rows accepted so far still in the list.
bool PatientListMatching::fillLocal(QString* error) {
  std::vector<ListedPatient> all;
  m_rows.clear();
  if (!readLocal(&all, error)) return false;
  for (const ListedPatient& p : all) {
    db::Query n(m_work.newQuery("SELECT COUNT(*) FROM study WHERE pacient_id = :id"));
    n.bind(QStringLiteral("id"), p.id);
    if (!n.exec() || !n.next()) return failWith(error, n.error());
    if (n.value(0).toInt() > 0) m_rows.push_back(p);
  }
  return true;
}

// Unlike the local list, this one keeps patients without studies. An unreachable centre, an empty
// reply or a plain message still returns true, since the local rows remain usable; false means a
// database error. `notify` may be empty.
bool PatientListMatching::fillServer(tele::IXmlRequestService& centre,
                                     const std::function<void(const QString&)>& notify, QString* error) {
  if (!readLocal(&m_rows, error)) return false;
  QByteArray reply;
  try {
    reply = centre.ExecuteXMLRequest(patientRequestXml(m_parts));
  } catch (const tele::CentreError& e) {
    if (notify) notify(QString::fromStdString(e.what()));
    return true;  // the local patients stay listed
  }
  const ServerReply r = parseServerReply(reply);
  if (r.kind == ServerReply::Kind::Empty) {
    if (notify) notify(QStringLiteral("Ничего не найдено!"));
    return true;
  }
  if (r.kind == ServerReply::Kind::Message) {
    if (notify) notify(r.message);
    return true;
  }
  for (const ServerPatient& p : r.patients) {
    // Three outcomes: negative is a failed query, positive means the patient is already stored and
    // gets no second row, zero means only the centre knows the patient.
    const int local = FindLocalPacient(p, error);
    if (local < 0) return false;
    if (local > 0) continue;
    ListedPatient row;
    // The negated id marks the row for choose(), which turns it back: centre id 512 is listed as
    // -512.
    row.id = -p.id;
    row.fam = p.fam;
    row.name = p.name;
    row.pname = p.pname;
    row.birth = p.birth;
    row.gender = p.gender;
    m_rows.push_back(row);
  }
  return true;
}

// Returns the lowest matching local id, 0 for no match and -1 for a failed query, so callers must
// test for the negative value before using the result.
int PatientListMatching::FindLocalPacient(const ServerPatient& p, QString* error) {
  // 01.01.1950 is taken as "born in 1950" and matches a local birth date on any day of that year.
  // 15.04.1950 needs the same day, unless the local patient is marked as known by year only.
  const bool yearOnly = p.birth.month() <= 1 && p.birth.day() <= 1;
  db::Query q(m_work.newQuery(
      "SELECT FIRST 1 id FROM pacient WHERE gender = :gender AND fam = :fam "
      "AND UDF_COMPAREFIO(fam, name, pname, :fam, :name, :pname) > 0 "
      "AND ((:yearonly = 1 AND UDF_COMPAREYEARS(birth_date, :birth) > 0) "
      "OR (:yearonly = 0 AND ((UDF_COMPAREYEARS(birth_date, :birth) > 0 AND only_birth_year = 1) "
      "OR (UDF_COMPAREDAYS(birth_date, :birth) > 0 AND COALESCE(only_birth_year, 0) = 0)))) ORDER BY id"));
  q.bind(QStringLiteral("gender"), p.gender)
      .bind(QStringLiteral("fam"), p.fam.left(kFamWidth))
      .bind(QStringLiteral("name"), p.name.left(kNameWidth))
      .bind(QStringLiteral("pname"), p.pname.left(kPnameWidth))
      .bind(QStringLiteral("yearonly"), yearOnly ? 1 : 0)
      .bind(QStringLiteral("birth"), p.birth);
  if (!q.exec()) {
    failWith(error, q.error());
    return -1;
  }
  return q.next() ? q.value(0).toInt() : 0;
}

// The centre's id is not passed on: the new row has the id the procedure returns in OUT_ID, and
// later searches recognise the patient by name, gender and birth. The year-only mark follows the
// same 1 January rule as the lookup.
int PatientListMatching::InsertServerPacient(const ServerPatient& p, QString* error) {
  db::StoredProc ins(m_work.newStoredProc(QStringLiteral("INSPACIENT")));
  ins.set(QStringLiteral("FAM"), p.fam.left(kFamWidth))
      .set(QStringLiteral("NAME"), p.name.left(kNameWidth))
      .set(QStringLiteral("PNAME"), p.pname.left(kPnameWidth))
      .set(QStringLiteral("BIRTH_DATE"), p.birth)
      .set(QStringLiteral("ONLY_BIRTH_YEAR"), p.birth.month() <= 1 && p.birth.day() <= 1 ? 1 : 0)
      .set(QStringLiteral("KONS"), 0)
      .set(QStringLiteral("GENDER"), p.gender)
      .set(QStringLiteral("KD"), QByteArray(10, '\0'));
  for (const char* empty : {"INSURANCE_COMPANY", "MIP_SERIA", "MIP_NUM", "MIP_ID_NUM", "CARD", "ADDRESS",
                            "WORK_PLACE", "INSURANCE_CONTRACT"})
    ins.set(QString::fromLatin1(empty), QString(""));
  if (!ins.execute()) {
    failWith(error, ins.error());
    return 0;
  }
  return ins.value(QStringLiteral("OUT_ID")).toInt();
}

// A row out of range gives 0 and leaves `error` untouched. For a centre row -512 the insert gets
// 512; if it returns 87, the row's id becomes 87 and the next call returns at the first id test.
int PatientListMatching::choose(std::size_t row, QString* error) {
  if (row >= m_rows.size()) return 0;
  ListedPatient& p = m_rows[row];
  if (p.id > 0) return p.id;
  const int id = InsertServerPacient({-p.id, p.fam, p.name, p.pname, p.birth, p.gender}, error);
  if (id > 0) p.id = id;  // chosen twice, inserted once
  return id;
}

}  // namespace talvesk::archive
