/*
 * Fills a stored HL7 referral document with the study's result and later with a doctor's decision.
 * WriteCDADocument sets version 2 and writes patient, device, doctor, conclusion and protocol;
 * WriteCDADecision raises the version and writes the signing doctor, the new conclusion and the
 * new protocol into the entry that must exist by then. ReadLatestDecision supplies that decision
 * from a conclusion stream. Both writers load the file, find the elements they require, change the
 * tree in memory and save last, so a failed check leaves the file as it was.
 */
#include "exchange/CdaResult.h"

#include <QByteArray>

#include "core/ErrorLogSupport.h"
#include "core/PacientInfo.h"
#include "core/Xml1251.h"
#include "exchange/XmlPaths.h"

namespace talvesk::exchange {

namespace {

constexpr char kDataTypesNamespace[] = "urn:schemas-microsoft-com:datatypes";
constexpr std::size_t kXmlMarkWindow = 29;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Appends without looking for an attribute of that name, so a second call with the same name would
// give a duplicate; it is used on elements just returned by appendHl7 or replaceHl7.
void attr(pugi::xml_node e, const char* name, const std::string& value) {
  e.append_attribute(name).set_value(value.c_str());
}

pugi::xml_node textChild(pugi::xml_node parent, const char* local, const std::string& text) {
  pugi::xml_node e = appendHl7(parent, local);
  if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
  return e;
}

pugi::xml_node sectionOf(pugi::xml_node root, const char* code) {
  for (pugi::xml_node s : hl7Paths(root, "ClinicalDocument/component/structuredBody/component/section"))
    if (std::string_view(hl7Child(s, "code").attribute("code").value()) == code) return s;
  return {};
}

// The text of the conclusion section, which every result write replaces.
pugi::xml_node conclusionTextOf(pugi::xml_node root) { return hl7Child(sectionOf(root, kConclusionSection), "text"); }

void fillConclusion(pugi::xml_node text, const std::string& content) {
  pugi::xml_node e = replaceHl7(text);
  attr(e, "mediaType", "text/x-hl7-text+xml");
  if (!content.empty()) e.append_child(pugi::node_pcdata).set_value(content.c_str());
}

void fillId(pugi::xml_node e, const std::string& root, const std::string& extension) {
  attr(e, "root", root);
  attr(e, "extension", extension);
}

// The protocol as the typed Base64 value the hospital system reads.
void fillProtocolValue(pugi::xml_node e, const std::string& rtf) {
  // Declared on the element itself, so the dt prefix is bound wherever the entry stands.
  attr(e, "xmlns:dt", kDataTypesNamespace);
  attr(e, "dt:dt", "bin.base64");
  const QByteArray b64 = QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())).toBase64();
  if (!b64.isEmpty()) e.append_child(pugi::node_pcdata).set_value(b64.constData());
  attr(e, "mediaType", "text/rtf");
}

// An element this workstation added: the device author, known by its device
// model, and the protocol entry, known by the media root of its id.
bool isDeviceAuthor(pugi::xml_node author, const std::string& model) {
  const pugi::xml_node device = hl7Path(author, "author/assignedAuthor/assignedAuthoringDevice/manufacturerModelName");
  // An author without a device is no match even when the model is empty, so a personal author is
  // not taken for this workstation's.
  return device && elementText(device) == model;
}
bool isProtocolEntry(pugi::xml_node entry) {
  return std::string_view(hl7Path(entry, "entry/observationMedia/id").attribute("root").value()) == kMediaRoot;
}

bool readDocument(const std::filesystem::path& file, XmlDocument& doc, std::string* error) {
  std::string why;
  if (readXmlFile(doc, file, &why) != XmlFileState::Read)
    return fail(error, "the result document " + file.string() + " cannot be read" + (why.empty() ? "" : ": " + why));
  if (!isHl7(doc.root(), "ClinicalDocument")) return fail(error, file.string() + " is no HL7 ClinicalDocument");
  return true;
}

bool save(const std::filesystem::path& file, XmlDocument& doc, std::string* error) {
  // The line breaks conclusionText() makes are bare carriage returns, which XML parsers turn into
  // line feeds when they stand unescaped, hence the special printing.
  const std::string bytes = bytesKeepingCarriageReturns(doc);
  if (!logs::replaceFile(file, bytes)) return fail(error, "the result document " + file.string() + " cannot be written");
  return true;
}

}  // namespace

// hh without an AM/PM mark counts 24 hours, so 14:07:09 ends the stamp as 140709; no time zone is
// added.
std::string cdaTimeStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMddhhmmss")).toStdString(); }

// Study 17 of "A B" gives a backslash, "№17_A B_", the date and ".rtf"; for a doctor "doctor.rtf"
// follows the date with no separator.
std::string protocolName(int studyNumber, const std::string& fio, const QDateTime& input, bool doctors) {
  return "\\№" + std::to_string(studyNumber) + "_" + fio + "_" +
         input.date().toString(QStringLiteral("dd.MM.yyyy")).toStdString() + (doctors ? "doctor.rtf" : ".rtf");
}

std::string conclusionText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A separator goes between lines only: "a" and "b" give a, carriage return, b, and no lines
    // give an empty text.
    if (i > 0) text += '\r';
    text += lines[i];
  }
  return text;
}

bool WriteCDADocument(const std::filesystem::path& file, const CdaDocumentInput& in, std::string* error) {
  XmlDocument doc;
  if (!readDocument(file, doc, error)) return false;
  pugi::xml_node root = doc.root();

  // Everything the document must contain is looked up before the first change; the protocol
  // section is the exception and may be absent.
  const pugi::xml_node version = hl7Child(root, "versionNumber");
  if (!version) return fail(error, "the result document has no versionNumber");
  pugi::xml_node patientId;
  for (pugi::xml_node id : hl7Paths(root, "ClinicalDocument/recordTarget/patientRole/id"))
    if (std::string_view(id.attribute("root").value()) == kPatientOid) {
      patientId = id;
      break;
    }
  if (!patientId) return fail(error, "the result document has no patient id under the patient OID");
  const pugi::xml_node conclusion = conclusionTextOf(root);
  if (!conclusion) return fail(error, "the result document has no text in section " + std::string(kConclusionSection));

  // A fixed 2, so writing the result again does not raise the version; WriteCDADecision is what
  // counts on from there.
  attr(replaceHl7(version), "value", "2");
  fillId(replaceHl7(patientId), kPatientOid, std::to_string(in.study.patientId));

  pugi::xml_node earlierAuthor;
  for (pugi::xml_node c = root.first_child(); c && !earlierAuthor; c = c.next_sibling())
    if (isHl7(c, "author") && isDeviceAuthor(c, in.deviceModel)) earlierAuthor = c;
  // Writing twice replaces this device's author instead of adding a second one; a different model
  // name gets an author of its own.
  pugi::xml_node author = earlierAuthor ? replaceHl7(earlierAuthor) : appendHl7(root, "author");
  attr(author, "contextControlCode", "OP");
  attr(author, "typeCode", "AUT");
  // The study's input time, not the moment of writing.
  attr(appendHl7(author, "time"), "value", cdaTimeStamp(in.study.input));
  pugi::xml_node assigned = appendHl7(author, "assignedAuthor");
  attr(assigned, "classCode", "ASSIGNED");
  fillId(appendHl7(assigned, "id"), kPatientOid, std::to_string(in.deviceNumber));
  pugi::xml_node device = appendHl7(assigned, "assignedAuthoringDevice");
  attr(device, "classCode", "DEV");
  textChild(device, "manufacturerModelName", in.deviceModel);
  textChild(device, "softwareName", in.softwareName);

  // The referring doctor: the first author id under the patient OID, which is
  // the device's own when the referral's author carries none.
  for (pugi::xml_node id : hl7Paths(root, "ClinicalDocument/author/assignedAuthor/id"))
    if (std::string_view(id.attribute("root").value()) == kPatientOid) {
      fillId(replaceHl7(id), kPatientOid, std::to_string(in.doctorId));
      break;
    }

  fillConclusion(conclusionTextOf(root), conclusionText(in.conclusionLines));

  // Without a protocol section the document is saved all the same, but WriteCDADecision will then
  // refuse it for want of an entry.
  if (pugi::xml_node section = sectionOf(root, kProtocolSection)) {
    pugi::xml_node earlierEntry;
    for (pugi::xml_node c = section.first_child(); c && !earlierEntry; c = c.next_sibling())
      if (isHl7(c, "entry") && isProtocolEntry(c)) earlierEntry = c;
    pugi::xml_node entry = earlierEntry ? replaceHl7(earlierEntry) : appendHl7(section, "entry");
    pugi::xml_node media = appendHl7(entry, "observationMedia");
    attr(media, "classCode", "OBS");
    attr(media, "moodCode", "EVN");
    fillId(appendHl7(media, "id"), kMediaRoot,
           protocolName(in.study.studyNumber, in.study.fio, in.study.input, false));
    fillProtocolValue(appendHl7(media, "value"), in.protocolRtf);
  }
  return save(file, doc, error);
}

bool ReadLatestDecision(std::string_view stream, const DocumentText& documentText, const QDateTime& now,
                        LatestDecision& out, std::string* error) {
  // Defaults come first because later parts may be absent. After a false return some fields may
  // already hold values from the stream.
  out = LatestDecision{};
  out.date = now;
  auto textOf = [&](std::string_view document) {
    std::optional<std::string> t = documentText ? documentText(document) : std::nullopt;
    return t ? *t : std::string();
  };
  // The mark must lie wholly within the first 29 bytes, so it may start at offset 25 at the
  // latest; a byte order mark or blanks before it do not hide it.
  if (stream.substr(0, kXmlMarkWindow).find("?xml") == std::string_view::npos) {
    out.text = textOf(stream);
    return true;
  }
  XmlDocument doc;
  std::string why;
  if (!doc.read(stream, &why)) return fail(error, "the conclusion history is no XML document: " + why);
  const pugi::xml_node history = doc.root();
  // The program's own rich-text documents are XML too (an item list, the form
  // a centre's answer travels in): only a history is read as one.
  if (std::string_view(history.name()) != "History") {
    out.text = textOf(stream);
    return true;
  }
  // Edition names the item to read: 3 selects Item3, and a history without one selects Item1.
  int edition = 1;
  if (const pugi::xml_node e = childPath(history, "Edition")) {
    bool ok = false;
    const int n = QString::fromStdString(elementText(e)).trimmed().toInt(&ok);
    if (!ok) return fail(error, "the conclusion history's Edition is not a whole number");
    edition = n;
  }
  const pugi::xml_node item = history.child(("Item" + std::to_string(edition)).c_str());
  // If the item is missing, each lookup below finds nothing: the date stays at now and the text
  // empty, and the call succeeds.
  if (const pugi::xml_node d = item.child("Date")) {
    const QString text = QString::fromStdString(elementText(d)).trimmed();
    // A single h takes hours with or without a leading zero; a date alone means midnight. Text
    // that fits neither form is an error, so a damaged date is not replaced by now.
    QDateTime t = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy h:mm:ss"));
    if (!t.isValid()) t = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!t.isValid()) return fail(error, "the conclusion's date \"" + text.toStdString() + "\" is no date and time");
    out.date = t;
  }
  if (const pugi::xml_node id = item.child("ExpertID")) {
    bool ok = false;
    const int v = QString::fromStdString(elementText(id)).trimmed().toInt(&ok);
    if (!ok) return fail(error, "the conclusion's ExpertID is not a whole number");
    out.expertId = v;
  }
  out.expert = elementText(item.child("Expert"));
  if (const pugi::xml_node data = item.child("Data")) {
    const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(elementText(data)));
    // The view points into raw, which therefore has to live until textOf returns.
    out.text = textOf(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
  }
  return true;
}

bool WriteCDADecision(const std::filesystem::path& file, const LatestDecision& decision, const CdaDecisionInput& in,
                      std::string* error) {
  XmlDocument doc;
  if (!readDocument(file, doc, error)) return false;
  pugi::xml_node root = doc.root();

  const pugi::xml_node version = hl7Child(root, "versionNumber");
  if (!version) return fail(error, "the result document has no versionNumber");
  bool ok = false;
  const int number = QString::fromUtf8(version.attribute("value").value()).trimmed().toInt(&ok);
  if (!ok) return fail(error, "the result document's versionNumber is not a whole number");
  const pugi::xml_node legal = hl7Child(root, "legalAuthenticator");
  if (!legal) return fail(error, "the result document has no legalAuthenticator");
  const pugi::xml_node conclusion = conclusionTextOf(root);
  if (!conclusion) return fail(error, "the result document has no text in section " + std::string(kConclusionSection));
  pugi::xml_node protocolId, protocolValue;
  for (pugi::xml_node s : hl7Paths(root, "ClinicalDocument/component/structuredBody/component/section")) {
    if (std::string_view(hl7Child(s, "code").attribute("code").value()) != kProtocolSection) continue;
    for (pugi::xml_node media : hl7Paths(s, "section/entry/observationMedia")) {
      // The first id and the first value met are kept; later media are left alone.
      if (!protocolId) protocolId = hl7Child(media, "id");
      if (!protocolValue) protocolValue = hl7Child(media, "value");
    }
  }
  if (!protocolId || !protocolValue) return fail(error, "the result document has no protocol entry");

  // After WriteCDADocument's 2 the first decision makes 3, the next one 4.
  attr(replaceHl7(version), "value", std::to_string(number + 1));

  // The elements replaced here do not contain one another, so the nodes found above stay usable
  // while their neighbours change.
  pugi::xml_node la = replaceHl7(legal);
  attr(la, "typeCode", "LA");
  attr(la, "contextControlCode", "OP");
  // The decision's own time; ReadLatestDecision puts the current time there when the stream names
  // none.
  attr(appendHl7(la, "time"), "value", cdaTimeStamp(decision.date));
  attr(appendHl7(la, "signatureCode"), "nullFlavor", "NI");
  pugi::xml_node entity = appendHl7(la, "assignedEntity");
  attr(entity, "classCode", "ASSIGNED");
  fillId(appendHl7(entity, "id"), kPatientOid, std::to_string(decision.expertId));
  pugi::xml_node person = appendHl7(entity, "assignedPerson");
  attr(person, "classCode", "PSN");
  attr(person, "determinerCode", "INSTANCE");
  std::string family, given, suffix;
  TPacientInfo::SplitFIO(decision.expert, family, given, suffix);
  pugi::xml_node name = appendHl7(person, "name");
  textChild(name, "family", family);
  textChild(name, "given", given);
  textChild(name, "suffix", suffix);

  fillConclusion(conclusion, decision.text);
  // The new name ends in doctor.rtf but the root stays the same, so a later WriteCDADocument still
  // recognises the entry as its own.
  fillId(replaceHl7(protocolId), kMediaRoot, protocolName(in.study.studyNumber, in.study.fio, in.study.input, true));
  fillProtocolValue(replaceHl7(protocolValue), in.protocolRtf);
  return save(file, doc, error);
}

}  // namespace talvesk::exchange
