#pragma once
// The patient questionnaire kept in study.anketa: an XML document in
// Windows-1251 whose root ROOT holds, in this order, FIO, Rost, Ves, AD,
// Zabol, Zhalob, BolCharact, Bol and Odyshka, each with the text shown in its
// field. A stored questionnaire is shown again when the editor opens, so a
// save never wipes answers given earlier, and a save changes only the answers
// that changed: the rest of the stored document stays as it was.

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvesk {
class TPacientInfo;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

struct Questionnaire {
  QString FIO, Rost, Ves, AD, Zabol, Zhalob, BolCharact, Bol, Odyshka;
  bool operator==(const Questionnaire&) const = default;
};

// The document's bytes.
QByteArray questionnaireXml(const Questionnaire& q);
// The stored document with the answers of `q`: each element whose text
// differs gets the new text, a missing one with an answer is added in its
// place of the order, everything else is written back as it was read. A
// stored value that is no questionnaire is replaced by a new document.
QByteArray questionnaireXml(const Questionnaire& q, const QByteArray& stored);
// A stored document; nullopt for bytes that are not one.
std::optional<Questionnaire> parseQuestionnaire(const QByteArray& bytes);

// What the editor shows: the stored answers when there are any, the record's
// name and its pressures ("systolic/diastolic") always, height and weight 0
// when unanswered.
Questionnaire questionnaireForShow(const TPacientInfo& record, const QByteArray& stored);

bool loadQuestionnaire(db::Connection& c, int studyId, QByteArray* stored, QString* error);
// Stores `q` over the questionnaire the study holds now.
bool saveQuestionnaire(db::Connection& c, int studyId, const Questionnaire& q, QString* error);

}  // namespace talvesk::archive
