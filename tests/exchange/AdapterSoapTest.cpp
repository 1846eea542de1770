/*
 * Runs the SOAP client against a fake hospital service and checks both ends: what the caller gets
 * back and what the service received. Referrals go from the service through GetWorkItems and
 * SaveCDAReferral into files that ReadCDAReferral reads, while a result document goes from a file
 * through SendCDAToAdapter to the service. The fixture supplies the service, the settings that
 * point to it and a temporary folder, and each test sets up the service before it makes the call.
 * The failure tests cover a refused connection, a fault, a service that does not answer and a
 * document that cannot be read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <pugixml.hpp>

#include "CdaFixtures.h"
#include "FakeHospitalService.h"
#include "HospitalServiceTest.h"
#include "TestSupport.h"
#include "core/ErrorLog.h"
#include "exchange/AdapterSoap.h"
#include "exchange/CdaReferral.h"

namespace talvesk::exchange {
namespace {

using talvesk::test::FakeHospitalService;
using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::ReferralSpec;
using talvesk::test::TempDir;
using talvesk::test::writeFile;


class AdapterSoapTest : public test::HospitalServiceTest {};

TEST_F(AdapterSoapTest, TwoReferralsForACardAreFetchedStoredAndRead) {
  ReferralSpec first, second;
  first.setId = "A-1";
  second.setId = "B-2";
  second.family = "Смирнова";
  second.genderCode = "F";
  service.setReferrals("MH-4711", {referralText(first), referralText(second)});
  AdapterSoap soap(settings());
  QString error;
  const std::optional<QStringList> items = soap.GetWorkItems(QStringLiteral("MH-4711"), &error);
  // An empty optional means the call failed and error says why; a card without referrals gives an
  // optional holding an empty list, so the two must be told apart.
  ASSERT_TRUE(items) << error.toStdString();
  ASSERT_EQ(items->size(), 2);
  // The stored copies, in the answer's order; the last one read is what the registration shows.
  TParusObject parus;
  // One object is filled again on each pass, so after the loop it holds the last referral, B-2,
  // and the family name checked below is hers.
  for (const QString& item : *items) {
    const SavedReferral saved = SaveCDAReferral(item, dir.path());
    ASSERT_EQ(saved.result, SaveReferralResult::Stored);
    ASSERT_TRUE(ReadCDAReferral(saved.file, parus, "7730418862091"));
  }
  // The file is named after the referral's set id and must equal the text given to the service, so
  // neither the SOAP envelope nor the saving may alter it.
  EXPECT_EQ(readFile(dir / "Parus" / "A-1.xml"), referralText(first));
  EXPECT_EQ(readFile(dir / "Parus" / "B-2.xml"), referralText(second));
  EXPECT_EQ(parus.Family, QStringLiteral("Смирнова"));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The quotation marks are part of the header's value, and the fake service keeps header names in
  // lower case.
  EXPECT_EQ(requests[0].headers.at("soapaction"), "\"urn:test-hospital:adapter/GetWorkItems\"");
  pugi::xml_document body;
  ASSERT_TRUE(body.load_string(requests[0].body.c_str()));
  // Envelope and Body are matched by local name, so their prefix is free; GetWorkItems and the
  // elements below it are matched by their full names and must have no prefix.
  EXPECT_STREQ(body.select_node("/*[local-name()='Envelope']/*[local-name()='Body']/GetWorkItems/searchParams/"
                                "MedhistNumber")
                   .node()
                   .text()
                   .get(),
               "MH-4711");
}

TEST_F(AdapterSoapTest, ACardWithoutReferralsGivesAnEmptyList) {
  AdapterSoap soap(settings());
  QString error;
  const auto items = soap.GetWorkItems(QStringLiteral("nobody"), &error);
  ASSERT_TRUE(items) << error.toStdString();
  EXPECT_TRUE(items->isEmpty());
}

TEST_F(AdapterSoapTest, TheResultDocumentGoesWithItsActionCharsetAndText) {
  writeFile(dir / "r.xml", referralText());
  HospitalServiceSettings s = settings();
  s.user = "ecg";
  s.password = "s3cret-Pass";
  QString error;
  ASSERT_TRUE(SendCDAToAdapter(dir / "r.xml", s, &error)) << error.toStdString();
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/ParusTalWeb/Adapter.asmx");
  EXPECT_EQ(r.headers.at("soapaction"), "\"urn:test-hospital:adapter/SaveWorkItem\"");
  EXPECT_EQ(r.headers.at("content-type"), "text/xml; charset=utf-8");
  // HTTP Basic authentication sends the user and password joined by a colon, in Base64.
  EXPECT_EQ(r.headers.at("authorization"), "Basic " + QByteArray("ecg:s3cret-Pass").toBase64().toStdString());
  const auto saved = service.savedWorkItems();
  ASSERT_EQ(saved.size(), 1u);
  // The work item is the document itself, Cyrillic intact.
  pugi::xml_document sent, original;
  ASSERT_TRUE(sent.load_string(saved[0].c_str()));
  ASSERT_TRUE(original.load_string(referralText().c_str()));
  EXPECT_STREQ(sent.select_node("//*[local-name()='family']").node().text().get(), "Сидоров");
  // Both documents are written out raw and without the XML declaration, so a difference in
  // indentation or declaration does not count, but one in elements, attributes or text does.
  std::ostringstream a, b;
  sent.save(a, "", pugi::format_raw | pugi::format_no_declaration);
  original.save(b, "", pugi::format_raw | pugi::format_no_declaration);
  EXPECT_EQ(a.str(), b.str());
}

TEST_F(AdapterSoapTest, AServiceThatIsDownFailsTheSendLoggedWithoutThePassword) {
  writeFile(dir / "r.xml", referralText());
  HospitalServiceSettings s = settings();
  s.address = "http://127.0.0.1:1/ParusTalWeb/Adapter.asmx";  // nothing listens there
  s.user = "ecg";
  s.password = "s3cret-Pass";
  QString error;
  EXPECT_FALSE(SendCDAToAdapter(dir / "r.xml", s, &error));
  EXPECT_FALSE(error.isEmpty());
  // The log must name the document that was not sent. Only the start of the password is searched
  // for, so a shortened copy of it would be found as well.
  const std::string log = readFile(dir / "Errors.log");
  EXPECT_NE(log.find("r.xml was not sent"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(AdapterSoapTest, AFaultOrASilentServiceIsAnErrorWithinTheTimeOut) {
  service.setFault("Работа не найдена");
  AdapterSoap soap(settings());
  QString error;
  EXPECT_FALSE(soap.GetWorkItems("1", &error));
  // The fault's own text has to reach the caller inside the error, which may hold more words
  // around it.
  EXPECT_NE(error.indexOf(QStringLiteral("Работа не найдена")), -1) << error.toStdString();
  EXPECT_FALSE(soap.SaveWorkItem("<x/>", &error));

  service.setFault("");
  service.setSilent(true);
  // A new client is made with other settings, so that the call to the silent service ends early.
  AdapterSoap slow(settings(300));
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(slow.SaveWorkItem("<x/>", &error));
  // elapsed() counts milliseconds. The limit is wide on purpose of the check: it shows that the
  // call returns at all, not how exact the time-out is.
  EXPECT_LT(t.elapsed(), 8000);
}

// One file has a tag that is not closed and the other does not exist. Both sends must fail before
// anything goes out, which the empty request list proves.
TEST_F(AdapterSoapTest, AnUnreadableDocumentIsNotSentAsAnEmptyWorkItem) {
  writeFile(dir / "bad.xml", "<ClinicalDocument");
  QString error;
  EXPECT_FALSE(SendCDAToAdapter(dir / "bad.xml", settings(), &error));
  EXPECT_FALSE(SendCDAToAdapter(dir / "missing.xml", settings(), &error));
  EXPECT_TRUE(service.requests().empty());
}

// Spaces around an address are cut off. The action is the namespace and the name joined as they
// are, so the namespace has to bring its own slash at the end; the quotation marks of the header
// are not added here.
TEST(AdapterAddress, AnEmptyAddressIsTheLocalDefaultAndTheActionIsNamespacePlusName) {
  EXPECT_EQ(adapterEndpoint(""), "http://localhost/ParusTalWeb/Adapter.asmx");
  EXPECT_EQ(adapterEndpoint(" http://h/x "), "http://h/x");
  EXPECT_EQ(soapAction("http://tempuri.org/", "SaveWorkItem"), "http://tempuri.org/SaveWorkItem");
}

}  // namespace
}  // namespace talvesk::exchange
