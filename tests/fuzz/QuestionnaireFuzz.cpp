// The patient questionnaire stored in study.anketa, as the questionnaire
// editor reads it and saves over it.
//
// Input: the answer to change (its place in the order, modulo 9), its new
// text up to a zero byte, then the stored value.
// Properties: the value, read and written, reads back as the same document
// and written again gives the same bytes; a save over it reads back as the
// answers saved; a save without a change writes the document as read; a save
// that changes one answer leaves every other part of ROOT and of the document
// written as before.

#include "FuzzSupport.h"
#include "XmlFuzzSupport.h"
#include "archive/Questionnaire.h"

using namespace talvesk;
using talvesk::archive::Questionnaire;

namespace {

QString Questionnaire::*const kFields[] = {&Questionnaire::FIO,    &Questionnaire::Rost,       &Questionnaire::Ves,
                                           &Questionnaire::AD,     &Questionnaire::Zabol,      &Questionnaire::Zhalob,
                                           &Questionnaire::BolCharact, &Questionnaire::Bol, &Questionnaire::Odyshka};
const char* const kNames[] = {"FIO", "Rost", "Ves", "AD", "Zabol", "Zhalob", "BolCharact", "Bol", "Odyshka"};

QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string textOf(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int field = in.byte() % 9;
  const QString text = QString::fromStdString(fuzz::windowText(in.text(128)));
  const auto rest = in.rest();
  const std::string stored(rest.begin(), rest.end());
  fuzz::checkXmlRoundTrip(stored);

  const std::optional<Questionnaire> read = archive::parseQuestionnaire(bytesOf(stored));
  Questionnaire q = read.value_or(Questionnaire{});
  if (read) {
    XmlDocument doc;
    doc.read(stored);
    FUZZ_CHECK(textOf(archive::questionnaireXml(q, bytesOf(stored))) == doc.bytes(),
               "a save without a change writes the document as read");
  }
  q.*kFields[field] = text;
  const std::string saved = textOf(archive::questionnaireXml(q, bytesOf(stored)));
  FUZZ_CHECK(fuzz::checkXmlRoundTrip(saved), "the saved questionnaire is a document");
  FUZZ_CHECK(archive::parseQuestionnaire(bytesOf(saved)) == q, "the saved questionnaire reads back as saved");
  if (!read) return 0;

  XmlDocument oldDoc, newDoc;
  oldDoc.read(stored);
  newDoc.read(saved);
  const auto partsBut = [](const pugi::xml_node& parent, const pugi::xml_node& changed) {
    std::vector<std::string> out;
    for (const pugi::xml_node& c : parent.children())
      if (c.type() != pugi::node_pcdata && c != changed) out.push_back(fuzz::nodeBytes(c));
    return out;
  };
  const pugi::xml_node oldRoot = oldDoc.root(), newRoot = newDoc.root();
  FUZZ_CHECK(partsBut(oldDoc.tree(), oldRoot) == partsBut(newDoc.tree(), newRoot), "what is outside ROOT stays");
  const pugi::xml_node oldField = oldRoot.child(kNames[field]);
  const std::vector<std::string> before = partsBut(oldRoot, oldField), after = partsBut(newRoot, newRoot.child(kNames[field]));
  FUZZ_CHECK(before == after, "every other part of ROOT stays");
  FUZZ_CHECK(fuzz::textOf(oldRoot) == fuzz::textOf(newRoot), "the texts of ROOT stay");
  return 0;
}
