/*
 * Checks how a stored referral file is rewritten in place: WriteCDADocument adds the automatic
 * result, and WriteCDADecision later puts a doctor's decision, obtained through
 * ReadLatestDecision, in place of parts of it. The tests read the file back with parse(), which
 * uses Qt's stream reader, and pick elements with all() by their full path. A decision needs the
 * protocol entry that a result run adds, so the order of the two calls matters. On failure the
 * file must keep its bytes.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <map>

#include "CdaFixtures.h"
#include "TestSupport.h"
#include "core/RichTextItems.h"
#include "core/CodePage.h"
#include "exchange/CdaResult.h"

namespace talvesk::exchange {
namespace {

using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::ReferralSpec;
using talvesk::test::TempDir;
using talvesk::test::writeFile;

constexpr char kHl7[] = "urn:hl7-org:v3";

// What an independent, namespace-aware parser sees of a result document: each
// HL7 element as a path of local names with its attributes and text, in
// document order. Any element outside the HL7 namespace fails the test.
struct SeenElement {
  // The text is the element's own, without that of its children but with the white space between
  // them.
  std::string path, text;
  // An attribute in a namespace has the key "uri|name", one without has its bare name.
  std::map<std::string, std::string> attributes;
};
// Walks the document once with two stacks that grow and shrink together: path holds the names of
// the open elements, open their positions in out. Positions are kept because out may move its
// elements as it grows.
std::vector<SeenElement> parse(const std::string& bytes) {
  std::vector<SeenElement> out;
  std::vector<std::string> path;
  std::vector<std::size_t> open;
  QXmlStreamReader r(QByteArray::fromStdString(bytes));
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      EXPECT_EQ(r.namespaceUri().toString().toStdString(), kHl7) << r.name().toString().toStdString();
      path.push_back(r.name().toString().toStdString());
      SeenElement e;
      // For the time element of an author this gives /ClinicalDocument/author/time.
      for (const std::string& p : path) e.path += "/" + p;
      for (const QXmlStreamAttribute& a : r.attributes())
        e.attributes[(a.namespaceUri().isEmpty() ? std::string() : a.namespaceUri().toString().toStdString() + "|") +
                     a.name().toString().toStdString()] = a.value().toString().toStdString();
      open.push_back(out.size());
      out.push_back(e);
    } else if (r.isCharacters() && !open.empty()) {
      // Appends, since the reader may deliver one text in several pieces; a piece belongs to the
      // innermost open element.
      out[open.back()].text += r.text().toString().toStdString();
    } else if (r.isEndElement()) {
      path.pop_back();
      open.pop_back();
    }
  }
  // An error also makes atEnd() true and ends the loop, so only this check tells broken XML from a
  // complete document.
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return out;
}
// Returns copies in document order. The path must match in full, so equal elements under different
// parents of the same name, such as two authors, come back as one list.
std::vector<SeenElement> all(const std::vector<SeenElement>& doc, const std::string& path) {
  std::vector<SeenElement> found;
  for (const SeenElement& e : doc)
    if (e.path == path) found.push_back(e);
  return found;
}
// The cast matters: isspace is undefined for negative values, which the bytes of UTF-8 text can be
// where char is signed.
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  return s;
}

constexpr char kRoot[] = "/ClinicalDocument";
const std::string kAuthorId = std::string(kRoot) + "/author/assignedAuthor/id";
const std::string kSection = std::string(kRoot) + "/component/structuredBody/component/section";

// The common input of the result tests. Of the study, 4051 ends up as the patient id, while 812,
// the name and the date make up the protocol name.
CdaDocumentInput documentInput() {
  CdaDocumentInput in;
  in.study = {812, 4051, "Сидоров Пётр Ильич", QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))};
  in.conclusionLines = {"Ритм синусовый.", "ЧСС 72 уд/мин.", "Норма."};
  in.doctorId = 31;
  in.deviceNumber = 123456;
  in.softwareName = "Талвеск-12 1.0";
  // The length counts bytes: 24 up to and including the blank, 8 in the Windows-1251 range and the
  // closing brace make 33. Those 8 bytes are not valid UTF-8, so they show that the protocol
  // passes through base64 unchanged.
  in.protocolRtf = std::string("{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xee\xf2\xee\xea\xee\xeb}", 33);
  return in;
}

// Builds a history with one numbered item per edition, counted from 1. Only the last one carries
// the caller's values; with edition 2, Item1 holds the old expert, id 1 and a date in 2020, and
// Item2 the arguments, so reading the wrong item shows up in every field.
std::string historyOf(int edition, const std::string& date, const std::string& expert, int expertId,
                      const std::string& itemsText) {
  // The decision's own document, stored as base64 inside the history; its fixed second item makes
  // the expected text two lines long.
  const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><Items><Item StyleNo=\"0\">" +
                               itemsText + "</Item><Item StyleNo=\"1\">Врач</Item></Items></ROOT>";
  std::string h = "<?xml version=\"1.0\" encoding=\"utf-8\"?><History><Version>1</Version><Edition>" +
                  std::to_string(edition) + "</Edition>";
  for (int i = 1; i <= edition; ++i) {
    h += "<Item" + std::to_string(i) + "><Expert>" + (i == edition ? expert : "старый") + "</Expert><ExpertID>" +
         std::to_string(i == edition ? expertId : 1) + "</ExpertID><Date>" + (i == edition ? date : "01.01.2020 1:00:00") +
         "</Date><Data>" + QByteArray::fromStdString(i == edition ? document : "x").toBase64().toStdString() +
         "</Data></Item" + std::to_string(i) + ">";
  }
  return h + "</History>";
}

// The converter that ReadLatestDecision calls for a doctor's text: it joins the item texts with a
// carriage return between them and passes on an unreadable list as an empty optional.
DocumentText itemsText() {
  return [](std::string_view bytes) -> std::optional<std::string> {
    const auto items = ReadRichTextItems(bytes);
    if (!items) return std::nullopt;
    std::string t;
    for (std::size_t i = 0; i < items->size(); ++i) t += (i ? "\r" : "") + (*items)[i].text;
    return t;
  };
}

TEST(CdaResult, StampsNamesAndConclusionText) {
  // Each part is padded with zeros: 9:05:07 becomes 090507.
  EXPECT_EQ(cdaTimeStamp(QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))), "20260203090507");
  EXPECT_EQ(protocolName(812, "Сидоров П", QDateTime(QDate(2026, 2, 3), QTime(9, 5)), false),
            "\\№812_Сидоров П_03.02.2026.rtf");
  // The flag puts "doctor" directly before the extension, so the doctor's protocol has a name of
  // its own beside the automatic one.
  EXPECT_EQ(protocolName(812, "A", QDateTime(QDate(2026, 2, 3), QTime(9, 5)), true), "\\№812_A_03.02.2026doctor.rtf");
  // The carriage return stands between lines, not after the last.
  EXPECT_EQ(conclusionText({"один", "два", "три"}), "один\rдва\rтри");
  EXPECT_EQ(conclusionText({}), "");
}

// One file goes through three writes, each starting from the result of the one before. The fixture
// begins at version 1 and each write adds one.
TEST(CdaResult, TheResultDocumentThenTwoDecisionsNumberTheVersions2To4) {
  TempDir dir;
  const auto file = dir / "Parus" / "REF-1.xml";
  writeFile(file, referralText());
  std::string error;
  ASSERT_TRUE(WriteCDADocument(file, documentInput(), &error)) << error;

  std::vector<SeenElement> doc = parse(readFile(file));
  EXPECT_EQ(all(doc, std::string(kRoot) + "/versionNumber").at(0).attributes.at("value"), "2");
  // The referral came with extension 0 here.
  const SeenElement patientId = all(doc, std::string(kRoot) + "/recordTarget/patientRole/id").at(0);
  EXPECT_EQ(patientId.attributes.at("extension"), "4051");
  // The referral's own author keeps its place and gets the doctor's id; the device follows as the last author.
  const auto authorIds = all(doc, kAuthorId);
  ASSERT_EQ(authorIds.size(), 2u);
  EXPECT_EQ(authorIds[0].attributes.at("extension"), "31");
  EXPECT_EQ(authorIds[1].attributes.at("extension"), "123456");
  // Index 1 is the device author, dated with the study's time; index 0 is the time the referral
  // came with.
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author/time").at(1).attributes.at("value"), "20260203090507");
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author").at(1).attributes,
            (std::map<std::string, std::string>{{"contextControlCode", "OP"}, {"typeCode", "AUT"}}));
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author/assignedAuthor/assignedAuthoringDevice/manufacturerModelName")
                .at(0)
                .text,
            "Кардиомодуль ТАЛВЕСК");
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author/assignedAuthor/assignedAuthoringDevice/softwareName").at(0).text,
            "Талвеск-12 1.0");
  // One text in all: the conclusion replaced the placeholder of its section, and the sections
  // without a text got none.
  const auto texts = all(doc, kSection + "/text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Ритм синусовый.\rЧСС 72 уд/мин.\rНорма.");
  EXPECT_EQ(texts[0].attributes.at("mediaType"), "text/x-hl7-text+xml");
  const auto ids = all(doc, kSection + "/entry/observationMedia/id");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].attributes.at("root"), "TALVESK_ROOT");
  EXPECT_EQ(ids[0].attributes.at("extension"), "\\№812_Сидоров Пётр Ильич_03.02.2026.rtf");
  const SeenElement value = all(doc, kSection + "/entry/observationMedia/value").at(0);
  EXPECT_EQ(value.attributes.at("urn:schemas-microsoft-com:datatypes|dt"), "bin.base64");
  EXPECT_EQ(value.attributes.at("mediaType"), "text/rtf");
  // Trimmed first, so that white space around the base64 does not matter, then compared byte for
  // byte.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(trimmed(value.text))).toStdString(),
            documentInput().protocolRtf);

  // Two doctor's conclusions.
  LatestDecision d;
  // The current time is passed only as the fallback; the date in the history wins, as the time of
  // the legal authenticator shows below.
  ASSERT_TRUE(ReadLatestDecision(historyOf(2, "05.02.2026 14:30:09", "Орлов Иван Сергеевич", 77, "Синусовая тахикардия."),
                                 itemsText(), QDateTime::currentDateTime(), d, &error))
      << error;
  EXPECT_EQ(d.expertId, 77);
  EXPECT_EQ(d.text, "Синусовая тахикардия.\rВрач");
  // Used for both decisions, so they differ only in what ReadLatestDecision put into d.
  CdaDecisionInput decision{documentInput().study, "{\\rtf1 doctor}"};
  ASSERT_TRUE(WriteCDADecision(file, d, decision, &error)) << error;
  doc = parse(readFile(file));
  EXPECT_EQ(all(doc, std::string(kRoot) + "/versionNumber").at(0).attributes.at("value"), "3");
  const std::string la = std::string(kRoot) + "/legalAuthenticator";
  // Still one: the decision takes over the authenticator that the referral came with.
  ASSERT_EQ(all(doc, la).size(), 1u);
  EXPECT_EQ(all(doc, la)[0].attributes,
            (std::map<std::string, std::string>{{"typeCode", "LA"}, {"contextControlCode", "OP"}}));
  EXPECT_EQ(all(doc, la + "/time").at(0).attributes.at("value"), "20260205143009");
  // The referral had the code S; a decision marks the signature with the null flavour NI.
  EXPECT_EQ(all(doc, la + "/signatureCode").at(0).attributes.at("nullFlavor"), "NI");
  EXPECT_EQ(all(doc, la + "/assignedEntity/id").at(0).attributes.at("extension"), "77");
  // The expert's single string is split at its blanks into family, given name and suffix, in upper
  // case.
  EXPECT_EQ(all(doc, la + "/assignedEntity/assignedPerson/name/family").at(0).text, "ОРЛОВ");
  EXPECT_EQ(all(doc, la + "/assignedEntity/assignedPerson/name/given").at(0).text, "ИВАН");
  EXPECT_EQ(all(doc, la + "/assignedEntity/assignedPerson/name/suffix").at(0).text, "СЕРГЕЕВИЧ");
  EXPECT_EQ(all(doc, kSection + "/text").at(0).text, "Синусовая тахикардия.\rВрач");
  // The doctor's protocol takes the place of the automatic one in the same entry.
  ASSERT_EQ(all(doc, kSection + "/entry/observationMedia/id").size(), 1u);
  EXPECT_EQ(all(doc, kSection + "/entry/observationMedia/id")[0].attributes.at("extension"),
            "\\№812_Сидоров Пётр Ильич_03.02.2026doctor.rtf");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(
                                       trimmed(all(doc, kSection + "/entry/observationMedia/value").at(0).text)))
                .toStdString(),
            "{\\rtf1 doctor}");

  // A plain rich-text answer: expert 0, no name, dated now.
  const QDateTime now(QDate(2026, 2, 6), QTime(8, 0, 1));
  // The bytes are no XML, so the converter gets the answer directly; it ignores its argument to
  // keep the expected text fixed.
  ASSERT_TRUE(ReadLatestDecision("{\\rtf1 plain}", [](std::string_view) { return std::string("Текст врача"); }, now,
                                 d, &error));
  EXPECT_EQ(d.expertId, 0);
  ASSERT_TRUE(WriteCDADecision(file, d, decision, &error)) << error;
  doc = parse(readFile(file));
  EXPECT_EQ(all(doc, std::string(kRoot) + "/versionNumber").at(0).attributes.at("value"), "4");
  EXPECT_EQ(all(doc, la + "/time").at(0).attributes.at("value"), "20260206080001");
  EXPECT_EQ(all(doc, la + "/assignedEntity/id").at(0).attributes.at("extension"), "0");
  // An unknown name leaves the element present but empty; at(0) would throw if it were absent.
  EXPECT_EQ(all(doc, la + "/assignedEntity/assignedPerson/name/family").at(0).text, "");
  EXPECT_EQ(all(doc, kSection + "/text").at(0).text, "Текст врача");
  // Decisions add no author: the referral's and the device's remain.
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author").size(), 2u);
}

TEST(CdaResult, WithoutAnAuthorIdUnderThePatientOidTheDeviceAuthorCarriesTheDoctor) {
  TempDir dir;
  ReferralSpec s;
  s.authorWithPatientOid = false;
  writeFile(dir / "r.xml", referralText(s));
  CdaDocumentInput in = documentInput();
  ASSERT_TRUE(WriteCDADocument(dir / "r.xml", in));
  const auto ids = all(parse(readFile(dir / "r.xml")), kAuthorId);
  ASSERT_EQ(ids.size(), 2u);
  // An id under another root is not overwritten by the doctor's.
  EXPECT_EQ(ids[0].attributes.at("extension"), "12345678901");
  // The doctor's id 31 takes the place that the device number 123456 has when the first author can
  // carry the doctor.
  EXPECT_EQ(ids[1].attributes.at("extension"), "31");
}

TEST(CdaResult, ASecondResultRunReplacesWhatTheFirstAdded) {
  TempDir dir;
  writeFile(dir / "r.xml", referralText());
  CdaDocumentInput in = documentInput();
  in.deviceNumber = -1;  // no cardiomodule answered
  // The first run adds the device author and the protocol entry; the second must find and reuse
  // them, or the counts below would grow.
  ASSERT_TRUE(WriteCDADocument(dir / "r.xml", in));
  in.conclusionLines = {"Второй."};
  in.protocolRtf = "{\\rtf1 second}";
  ASSERT_TRUE(WriteCDADocument(dir / "r.xml", in));
  const auto doc = parse(readFile(dir / "r.xml"));
  EXPECT_EQ(all(doc, std::string(kRoot) + "/author").size(), 2u);
  // The number for a missing device is written as it is and does not stop the run.
  EXPECT_EQ(all(doc, kAuthorId).at(1).attributes.at("extension"), "-1");
  ASSERT_EQ(all(doc, kSection + "/entry/observationMedia/value").size(), 1u);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(
                                       trimmed(all(doc, kSection + "/entry/observationMedia/value")[0].text)))
                .toStdString(),
            "{\\rtf1 second}");
  EXPECT_EQ(all(doc, kSection + "/text").at(0).text, "Второй.");
}

// Each case takes away one thing a write needs, or uses a referral that lacks it, and expects
// false, an error text and a file with the same bytes. This rules out a write that saves some
// changes before it finds the gap.
TEST(CdaResult, AMissingElementLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string full = referralText();
  struct Case {
    const char* what;
    std::string cut;  // removed from the referral
    bool decision;
  } cases[] = {
      {"versionNumber", "<versionNumber value=\"1\"/>", false},
      {"patient id", "<id root=\"1.2.643.5.1.13.7730418862091.2.1\" extension=\"0\"/>", false},
      {"conclusion text", "<text>ожидается</text>", false},
      {"legal authenticator", full.substr(full.find("<legalAuthenticator>"),
                                          full.find("</legalAuthenticator>") + 21 - full.find("<legalAuthenticator>")),
       true},
      {"protocol entry", "", true},  // a referral never completed has none
  };
  for (const Case& c : cases) {
    std::string bytes = full;
    // The cut text must occur in the referral: otherwise find() gives npos and erase() throws.
    // Removing the patient's id leaves the author's id under the same OID, which must not be taken
    // for it.
    if (!c.cut.empty()) bytes.erase(bytes.find(c.cut), c.cut.size());
    writeFile(dir / "r.xml", bytes);
    std::string error;
    if (c.decision) {
      LatestDecision d;
      d.date = QDateTime::currentDateTime();
      EXPECT_FALSE(WriteCDADecision(dir / "r.xml", d, {documentInput().study, "x"}, &error)) << c.what;
    } else {
      EXPECT_FALSE(WriteCDADocument(dir / "r.xml", documentInput(), &error)) << c.what;
    }
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(readFile(dir / "r.xml"), bytes) << c.what;
  }
  std::string error;
  EXPECT_FALSE(WriteCDADocument(dir / "none.xml", documentInput(), &error));
}

// A date that is present but unreadable is an error, while an absent one falls back to the time
// passed in.
TEST(CdaResult, AHistoryDateThatIsNoDateFailsTheRead) {
  LatestDecision d;
  std::string error;
  EXPECT_FALSE(ReadLatestDecision(historyOf(1, "вчера", "A", 1, "x"), itemsText(), QDateTime::currentDateTime(), d,
                                  &error));
  // Missing elements take their defaults: edition 1, now, expert 0, no name.
  const QDateTime now(QDate(2026, 1, 1), QTime(0, 0));
  ASSERT_TRUE(ReadLatestDecision("<?xml version=\"1.0\"?><History/>", itemsText(), now, d, &error));
  EXPECT_EQ(d.date, now);
  EXPECT_EQ(d.expertId, 0);
  EXPECT_TRUE(d.text.empty());
}

// A centre's answer is a rich-text item list, an XML document of its own: it
// is the doctor's text itself, not a history without editions.
TEST(CdaResult, AnAnswersItemListIsTheDoctorsText) {
  LatestDecision d;
  std::string error;
  const QDateTime now(QDate(2026, 2, 6), QTime(8, 0, 1));
  // The literal is converted so that its bytes agree with the windows-1251 encoding that the XML
  // declares.
  const std::string items = cp::utf8ToCp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items><Item StyleNo=\"0\" ParaNo=\"0\">"
      "Ритм синусовый.</Item><Item StyleNo=\"0\" ParaNo=\"1\">Норма.</Item></Items></ROOT>");
  ASSERT_TRUE(ReadLatestDecision(items, itemsText(), now, d, &error)) << error;
  // Both items arrive in order, as the bytes went to the converter whole and not through the
  // base64 step of a history.
  EXPECT_EQ(d.text, "Ритм синусовый.\rНорма.");
  EXPECT_EQ(d.expertId, 0);
  EXPECT_EQ(d.date, now);
}

}  // namespace
}  // namespace talvesk::exchange
