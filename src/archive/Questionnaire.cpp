#include "archive/Questionnaire.h"

#include <pugixml.hpp>


#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

struct Element {
  const char* name;
  QString Questionnaire::*field;
};

constexpr Element kElements[] = {
    {"FIO", &Questionnaire::FIO},       {"Rost", &Questionnaire::Rost},     {"Ves", &Questionnaire::Ves},
    {"AD", &Questionnaire::AD},         {"Zabol", &Questionnaire::Zabol},   {"Zhalob", &Questionnaire::Zhalob},
    {"BolCharact", &Questionnaire::BolCharact}, {"Bol", &Questionnaire::Bol}, {"Odyshka", &Questionnaire::Odyshka},
};

}  // namespace

QByteArray questionnaireXml(const Questionnaire& q) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  for (const Element& e : kElements) root.append_child(e.name).text().set((q.*e.field).toStdString().c_str());
  const std::string bytes = compactXml1251Bytes(doc);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<Questionnaire> parseQuestionnaire(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  const std::string utf8 = cp::cp1251ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  pugi::xml_document doc;
  if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
  const pugi::xml_node root = doc.child("ROOT");
  if (!root) return std::nullopt;
  Questionnaire q;
  for (const Element& e : kElements) q.*e.field = QString::fromUtf8(root.child(e.name).text().get());
  return q;
}

Questionnaire questionnaireForShow(const TPacientInfo& record, const QByteArray& stored) {
  Questionnaire q = parseQuestionnaire(stored).value_or(Questionnaire{});
  q.FIO = QString::fromStdString(record.FIO());
  q.AD = QStringLiteral("%1/%2").arg(record.ADS()).arg(record.ADD());
  if (q.Rost.isEmpty()) q.Rost = QStringLiteral("0");
  if (q.Ves.isEmpty()) q.Ves = QStringLiteral("0");
  return q;
}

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
  db::Query q(c.newQuery("UPDATE study SET anketa = :anketa WHERE id = :id"));
  q.bind(QStringLiteral("anketa"), questionnaireXml(doc)).bind(QStringLiteral("id"), studyId);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

}  // namespace talvesk::archive
