/*
 * Converts the questionnaire between its stored XML and the texts of the editor's fields, and
 * loads and saves it in the study's row. One table of element names and fields drives both reading
 * and writing, so the two cannot differ in names or order. A save reads the stored bytes again and
 * edits that document in place, which keeps whatever the table does not know. Bytes that are no
 * questionnaire are handled as if nothing were stored.
 */
#include "archive/Questionnaire.h"

#include <QStringDecoder>

#include <pugixml.hpp>

#include <iterator>
#include <string_view>

#include "core/Xml1251.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

// Pairs an XML element name with the Questionnaire member that holds its text, through a pointer
// to member.
struct Element {
  const char* name;
  QString Questionnaire::*field;
};

// The order here is the order of the elements in the document, and the merge also uses it to find
// the place of a missing element. A new field needs an entry here to be read or written at all.
constexpr Element kElements[] = {
    {"FIO", &Questionnaire::FIO},       {"Rost", &Questionnaire::Rost},     {"Ves", &Questionnaire::Ves},
    {"AD", &Questionnaire::AD},         {"Zabol", &Questionnaire::Zabol},   {"Zhalob", &Questionnaire::Zhalob},
    {"BolCharact", &Questionnaire::BolCharact}, {"Bol", &Questionnaire::Bol}, {"Odyshka", &Questionnaire::Odyshka},
};

std::string_view viewOf(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The stored document's ROOT; empty when the bytes are no questionnaire.
pugi::xml_node questionnaireRoot(XmlDocument& doc, const QByteArray& bytes) {
  // The node returned belongs to the caller's `doc` and is valid only as long as that object
  // lives. An empty node tests as false, which is how callers see a document with another root
  // name.
  if (bytes.isEmpty() || !doc.read(viewOf(bytes))) return {};
  const pugi::xml_node root = doc.root();
  return std::string_view(root.name()) == "ROOT" ? root : pugi::xml_node();
}

// An element's text as a field shows it. QString::fromUtf8 would drop a
// byte order mark the text starts with, and a save would then change it.
QString answerOf(const pugi::xml_node& element) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return utf8(QByteArray::fromStdString(xmlText(element)));
}

}  // namespace

// Builds a new document with every element of the table, the unanswered ones included.
QByteArray questionnaireXml(const Questionnaire& q) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  for (const Element& e : kElements) root.append_child(e.name).text().set((q.*e.field).toStdString().c_str());
  const std::string bytes = compactXml1251Bytes(doc);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Walks the table and touches only those elements; other children of ROOT, such as ones added
// elsewhere, are not visited.
QByteArray questionnaireXml(const Questionnaire& q, const QByteArray& stored) {
  XmlDocument doc;
  pugi::xml_node root = questionnaireRoot(doc, stored);
  if (!root) return questionnaireXml(q);
  for (const Element* e = std::begin(kElements); e != std::end(kElements); ++e) {
    pugi::xml_node n = root.child(e->name);
    const std::string text = (q.*(e->field)).toStdString();
    if (!n && text.empty()) continue;  // reads as the empty answer it is
    if (!n) {
      pugi::xml_node next;
      // Finds the nearest later element that exists. With FIO, Rost and Bol stored and a new
      // answer for Zhalob, BolCharact is not found and Bol is, so Zhalob goes in before Bol.
      // `next` stays empty when no later element is there.
      for (const Element* f = e + 1; f != std::end(kElements) && !next; ++f) next = root.child(f->name);
      n = insertXmlElement(root, e->name, next);
    }
    setXmlText(n, text);
  }
  const std::string bytes = doc.bytes();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<Questionnaire> parseQuestionnaire(const QByteArray& bytes) {
  XmlDocument doc;
  const pugi::xml_node root = questionnaireRoot(doc, bytes);
  if (!root) return std::nullopt;
  Questionnaire q;
  for (const Element& e : kElements) q.*e.field = answerOf(root.child(e.name));
  return q;
}

// Name and pressures are overwritten after the parse, so the record wins over older stored values;
// pressures 120 and 80 show as "120/80".
Questionnaire questionnaireForShow(const TPacientInfo& record, const QByteArray& stored) {
  Questionnaire q = parseQuestionnaire(stored).value_or(Questionnaire{});
  q.FIO = QString::fromStdString(record.FIO());
  q.AD = QStringLiteral("%1/%2").arg(record.ADS()).arg(record.ADD());
  if (q.Rost.isEmpty()) q.Rost = QStringLiteral("0");
  if (q.Ves.isEmpty()) q.Ves = QStringLiteral("0");
  return q;
}

// A study id without a row gives empty bytes and true. When the query fails, `stored` keeps its
// former value.
bool loadQuestionnaire(db::Connection& c, int studyId, QByteArray* stored, QString* error) {
  db::Query q(c.newQuery("SELECT anketa FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  *stored = q.next() ? q.value(0).toByteArray() : QByteArray();
  return true;
}

bool saveQuestionnaire(db::Connection& c, int studyId, const Questionnaire& doc, QString* error) {
  QByteArray stored;
  // The load must succeed before anything is written: going on without the stored bytes would
  // build a new document and lose the earlier answers.
  if (!loadQuestionnaire(c, studyId, &stored, error)) return false;
  db::Query q(c.newQuery("UPDATE study SET anketa = :anketa WHERE id = :id"));
  q.bind(QStringLiteral("anketa"), questionnaireXml(doc, stored)).bind(QStringLiteral("id"), studyId);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

}  // namespace talvesk::archive
