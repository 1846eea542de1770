/*
 * Runs SendDecisionToHospital and the list of unsent documents against a SOAP service on the
 * loopback. The fixture puts a result document at Parus/REF-1.xml, and decision() gathers a
 * complete input that each test then bends towards the case it wants. The tests judge the outcome
 * in up to four places: the returned flags, the file on disk, what the service received, and
 * Errors.log or the unsent list. Order matters, because the document has to exist before a
 * decision can be written into it, and it is written before it is sent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <pugixml.hpp>

#include "CdaFixtures.h"
#include "HospitalServiceTest.h"
#include "TestSupport.h"
#include "core/ErrorLog.h"
#include "exchange/HospitalAnswer.h"
#include "exchange/UnsentDocuments.h"

namespace talvesk::exchange {
namespace {

using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::ReferralSpec;
using talvesk::test::TempDir;
using talvesk::test::writeFile;

// The value of the first element of that local name, read by XPath over the
// namespaces (an independent reading of what was written).
std::string valueOf(const std::string& xml, const std::string& local, const char* attribute = nullptr) {
  // A missing element or attribute reads as an empty string, since pugixml's null nodes can be
  // queried. Text that does not parse gives a marker instead, so a failed comparison shows which
  // of the two happened.
  pugi::xml_document d;
  if (!d.load_string(xml.c_str())) return "<not XML>";
  const pugi::xml_node n = d.select_node(("//*[local-name()='" + local + "']").c_str()).node();
  return attribute ? n.attribute(attribute).value() : n.text().get();
}

class HospitalAnswerTest : public test::HospitalServiceTest {
 protected:
  // The base class has already made dir, started the service and opened Errors.log, and the
  // initializer of file has run, so the body can write straight away. EXPECT is used because
  // gtest's ASSERT macros return from the function and cannot stand in a constructor.
  HospitalAnswerTest() {
    // The referral copy, completed once into the result document.
    writeFile(file, referralText());
    CdaDocumentInput in;
    in.study = {812, 4051, "Сидоров Пётр Ильич", QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))};
    in.conclusionLines = {"Ритм синусовый."};
    in.protocolRtf = "{\\rtf1 auto}";
    std::string error;
    EXPECT_TRUE(WriteCDADocument(file, in, &error)) << error;
  }
  HospitalDecision decision() {
    // Every field is filled so that the decision succeeds as it stands; a test changes only what
    // it is about. The doctorsProtocol callback captures this, so a decision must not outlive its
    // fixture.
    HospitalDecision d;
    d.ParusFusion = true;
    d.programDir = dir.path();
    d.parusXmlFileName = "REF-1.xml";
    d.studyId = 812;
    d.conclusionStream = "{\\rtf1 answer}";
    // The reader ignores the stream it is given and returns a fixed text, which keeps the RTF
    // content out of the expected values.
    d.documentText = [](std::string_view) { return std::string("Синусовая тахикардия."); };
    d.now = QDateTime(QDate(2026, 2, 6), QTime(8, 0, 1));
    // Each call leaves its study number in protocolAsked, so a test can tell both that the
    // protocol was asked for and that it was not.
    d.doctorsProtocol = [this](int study, std::string*) -> std::optional<CdaDecisionInput> {
      protocolAsked.push_back(study);
      return CdaDecisionInput{{study, 4051, "Сидоров Пётр Ильич", QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))},
                              "{\\rtf1 doctor}"};
    };
    d.service = settings();
    return d;
  }
  std::filesystem::path file = dir / "Parus" / "REF-1.xml";
  std::vector<int> protocolAsked;
};

TEST_F(HospitalAnswerTest, TheAnswerIsWrittenIntoTheResultDocumentAndSent) {
  const HospitalDecisionOutcome out = SendDecisionToHospital(decision());
  EXPECT_TRUE(out.applies);
  EXPECT_TRUE(out.written);
  EXPECT_TRUE(out.sent) << out.error;
  // Exactly one call, with the studyId of the decision.
  EXPECT_EQ(protocolAsked, std::vector<int>{812});
  const std::string written = readFile(file);
  // The fixture's own WriteCDADocument came first, so this is the document's second completion,
  // and the version has to stand at 3 after it.
  EXPECT_EQ(valueOf(written, "versionNumber", "value"), "3");
  EXPECT_EQ(valueOf(written, "legalAuthenticator", "typeCode"), "LA");
  const auto saved = service.savedWorkItems();
  ASSERT_EQ(saved.size(), 1u);
  // What went is the document as it now stands.
  EXPECT_EQ(valueOf(saved[0], "versionNumber", "value"), "3");
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(saved[0].c_str()));
  bool conclusion = false;
  // The document can hold several text elements, so the conclusion may be in any one of them, but
  // it must match in full.
  for (const pugi::xpath_node& t : d.select_nodes("//*[local-name()='text']"))
    conclusion = conclusion || std::string(t.node().text().get()) == "Синусовая тахикардия.";
  EXPECT_TRUE(conclusion);
}

// A conclusion history as the archive keeps it, its latest edition's document
// an item list: without a text reader of its own the items are read.
TEST_F(HospitalAnswerTest, AHistorysLatestItemListBecomesTheConclusionText) {
  // The item list travels as Base64 inside the history's Data element, so two XML layers have to
  // be opened before the lines appear.
  const std::string items =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><Items><Item StyleNo=\"0\">Ритм синусовый.</Item>"
      "<Item StyleNo=\"1\">Норма.</Item></Items></ROOT>";
  const std::string history = "<?xml version=\"1.0\" encoding=\"utf-8\"?><History><Edition>1</Edition><Item1>"
                              "<Expert>Орлов Иван Сергеевич</Expert><ExpertID>77</ExpertID>"
                              "<Date>05.02.2026 14:30:09</Date><Data>" +
                              QByteArray::fromStdString(items).toBase64().toStdString() + "</Data></Item1></History>";
  HospitalDecision d = decision();
  // An empty function selects the built-in reading of items; with the fixture's reader in place
  // the fixed text would hide it.
  d.documentText = {};
  d.conclusionStream = history;
  const HospitalDecisionOutcome out = SendDecisionToHospital(d);
  ASSERT_TRUE(out.written) << out.error;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  bool found = false;
  // The two items come back as one text joined by a carriage return alone, in the order of the
  // list.
  for (const pugi::xpath_node& t : doc.select_nodes("//*[local-name()='text']"))
    found = found || std::string(t.node().text().get()) == "Ритм синусовый.\rНорма.";
  EXPECT_TRUE(found);
  // 77 is the ExpertID of the history's entry, so the author's number reaches the document along
  // with the text.
  EXPECT_NE(readFile(file).find("extension=\"77\""), std::string::npos);
}

TEST_F(HospitalAnswerTest, NothingHappensWhereTheStudyHasNoSafeResultDocument) {
  struct Case {
    const char* what;
    bool fusion;
    std::string name;
  };
  // This file really exists, so the name ../outside.xml is turned down for where it leads and not
  // because nothing is found there.
  writeFile(dir / "outside.xml", referralText());
  const std::vector<Case> cases = {
      {"ParusFusion off", false, "REF-1.xml"},
      {"no file name", true, ""},
      {"a file that is not there", true, "REF-2.xml"},
      {"a name leading out of Parus/", true, "../outside.xml"},
      {"a name with a folder", true, "sub/REF-1.xml"},
      {"a Windows folder", true, "..\\outside.xml"},
      {"the folder itself", true, ".."},
  };
  const std::string before = readFile(file);
  for (const Case& c : cases) {
    HospitalDecision d = decision();
    d.ParusFusion = c.fusion;
    d.parusXmlFileName = c.name;
    const HospitalDecisionOutcome out = SendDecisionToHospital(d);
    EXPECT_FALSE(out.applies) << c.what;
    EXPECT_FALSE(out.written) << c.what;
  }
  // Neither the protocol callback nor the service is reached, so the name is judged before any
  // other work starts.
  EXPECT_TRUE(protocolAsked.empty());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(readFile(dir / "outside.xml"), referralText());
}

TEST_F(HospitalAnswerTest, AFailureBeforeTheWriteLeavesTheFileAndSendsNothing) {
  const std::string before = readFile(file);
  HospitalDecision noProtocol = decision();
  // The first failure comes from the callback, which sets the error and returns nothing; the
  // second comes from a history whose date is a word and cannot be read.
  noProtocol.doctorsProtocol = [](int, std::string* error) -> std::optional<CdaDecisionInput> {
    *error = "the study cannot be selected";
    return std::nullopt;
  };
  HospitalDecision badHistory = decision();
  const std::string history =
      "<?xml version=\"1.0\"?><History><Edition>1</Edition><Item1><Date>завтра</Date></Item1></History>";
  badHistory.conclusionStream = history;
  for (const HospitalDecision& d : {noProtocol, badHistory}) {
    const HospitalDecisionOutcome out = SendDecisionToHospital(d);
    // The result document exists in both cases, so the decision applies; that is what separates a
    // failure from a study with nothing to send.
    EXPECT_TRUE(out.applies);
    EXPECT_FALSE(out.written);
    EXPECT_FALSE(out.sent);
    EXPECT_FALSE(out.error.empty());
  }
  EXPECT_EQ(readFile(file), before);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_NE(readFile(dir / "Errors.log").find("the study cannot be selected"), std::string::npos);
}

TEST_F(HospitalAnswerTest, AServiceThatIsDownKeepsTheWrittenDocumentAndSaysSo) {
  HospitalDecision d = decision();
  // Port 1 on the loopback normally has no listener, so the connection fails at once and the 10
  // second timeout is not waited for.
  d.service.address = "http://127.0.0.1:1/ParusTalWeb/Adapter.asmx";
  const HospitalDecisionOutcome out = SendDecisionToHospital(d);
  EXPECT_TRUE(out.written);
  EXPECT_FALSE(out.sent);
  EXPECT_FALSE(out.error.empty());
  // The failed sending does not undo the write: version 3 stays on disk, and the file is listed
  // for a later attempt.
  EXPECT_EQ(valueOf(readFile(file), "versionNumber", "value"), "3");
  EXPECT_NE(readFile(dir / "Errors.log").find("REF-1.xml was not sent"), std::string::npos);
  EXPECT_EQ(unsentDocuments(dir.path()), std::vector<std::filesystem::path>{file});
}

TEST_F(HospitalAnswerTest, DocumentsTheServiceRefusedGoFirstOnceItIsBack) {
  // Each document gets its own family name, which is how the saved work items are told apart and
  // their order checked below.
  auto document = [this](const std::string& name, const std::string& family) {
    ReferralSpec spec;
    spec.family = family;
    const auto path = dir / "Parus" / (name + ".xml");
    writeFile(path, referralText(spec));
    return path;
  };
  const auto a = document("A", "Абрамов"), b = document("B", "Белов"), c = document("C", "Волков");
  const HospitalServiceSettings s = decision().service;
  service.setFault("Сервис недоступен");
  EXPECT_FALSE(SendCDAToAdapterKeepingUnsent(dir.path(), a, s));
  EXPECT_FALSE(SendCDAToAdapterKeepingUnsent(dir.path(), a, s));  // listed once
  EXPECT_FALSE(SendCDAToAdapterKeepingUnsent(dir.path(), b, s));
  EXPECT_EQ(unsentDocuments(dir.path()), (std::vector<std::filesystem::path>{a, b}));

  // Still down: the retry stops at the first refusal, keeps both, and puts
  // the refused one last so that it holds back no other.
  const std::size_t asked = service.requests().size();
  const RetryOutcome still = RetryUnsentDocuments(dir.path(), s);
  EXPECT_EQ(still.sent, 0);
  EXPECT_EQ(still.left, 2);
  // Two documents are listed but only one request goes out. The list turns from a, b to b, a
  // because a was the one refused.
  EXPECT_EQ(service.requests().size(), asked + 1);
  EXPECT_EQ(unsentDocuments(dir.path()), (std::vector<std::filesystem::path>{b, a}));

  // An empty text lifts the fault, and the service accepts work items again.
  service.setFault("");
  // Sending c first works off the list in its present order, so the service receives b, then a,
  // then c.
  ASSERT_TRUE(SendCDAToAdapterKeepingUnsent(dir.path(), c, s));
  const auto saved = service.savedWorkItems();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(valueOf(saved[0], "family"), "Белов");
  EXPECT_EQ(valueOf(saved[1], "family"), "Абрамов");
  EXPECT_EQ(valueOf(saved[2], "family"), "Волков");
  EXPECT_TRUE(unsentDocuments(dir.path()).empty());
  // The list file itself goes once nothing is left in it.
  EXPECT_FALSE(std::filesystem::exists(dir / "Parus" / "unsent.lst"));
}

TEST_F(HospitalAnswerTest, AListedDocumentThatIsGoneLeavesTheList) {
  const auto gone = dir / "Parus" / "gone.xml";
  writeFile(gone, referralText());
  ASSERT_TRUE(rememberUnsentDocument(dir.path(), gone));
  std::filesystem::remove(gone);
  // A document that no longer exists counts neither as sent nor as left, and no request is made
  // for it.
  const RetryOutcome r = RetryUnsentDocuments(dir.path(), decision().service);
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_TRUE(unsentDocuments(dir.path()).empty());
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace talvesk::exchange
