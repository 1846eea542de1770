// The work place's quiet upload of the study in work: the package built from
// the record, and the whole road to the fake centre, which opens the archive
// itself, down to the marks the centre's reply leaves in the study row.
#include "workplace/CentrePackageUpload.h"
#include "workplace/ConsultationSend.h"
#include "workplace/EarlierStudiesPack.h"
#include "workplace/ConsultationSender.h"
#include "database/store/StudyColumns.h"
#include "core/W12ECGObj.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>

#include "DatabaseTestSupport.h"
#include "FakeCentre.h"
#include "StoreFixture.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "ZipEntries.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// The device profile, the upload settings and the fake centre share this key. With different keys
// the centre could not turn the received bytes back into an archive.
constexpr const char* kKey = "pass-1";

// Leads are 1000 apart and swing by less than 500, so their ranges never meet: lead 1 runs from
// 750 to 1249, lead 2 from 1750 to 2249. Swapped or shifted leads therefore show up in a
// comparison. The largest value, 12249 for lead 12, fits 16 bits.
std::int16_t pattern(int lead, int t) { return static_cast<std::int16_t>(lead * 1000 + (t % 500) - 250); }

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves this
// function, not the calling test.
void fillStudy(TPacientInfo& r, int studyId) {
  test::fillRecord(r, "Соколова Мария Ивановна", year{1961} / 4 / 9, TSex::sFemale, test::at(2026, 1, 29, 10, 15, 7));
  // The study id is stored as the record's number and comes out as LocalID in the study's
  // data.xml.
  r.PacientNum = static_cast<std::uint32_t>(studyId);
  r.setAddress("ул. Лесная, 3");
  // The package splits this policy number in two: АБ12 goes to the series and 345678 to the
  // number.
  r.setPolicyNum("АБ12345678");
  r.setDiagnosCode1(5);
  r.Card = "К-17";
  r.LeadList[0] = 12;
  r.LeadList[1] = 1;
  ASSERT_TRUE(r.setSamplesPerLead(2500));
  // Leads count from 1 and samples from 0, both here and when the samples are read back.
  for (int lead = 1; lead <= 12; ++lead)
    for (int t = 0; t < 2500; ++t) r.MainSamples().at(lead, t) = pattern(lead, t);
}

// The archive's items, read with libzip on the centre's side.
std::map<std::string, std::string> unzip(const std::string& bytes) { return test::zipEntries(bytes); }

TEST(CurrentStudyPackageTest, RecordBecomesPatientStudyAndSignalFile) {
  TPacientInfo r;
  fillStudy(r, 41);
  CurrentStudyFacts f;
  f.patientId = 57;
  f.institution = "ГКБ №1";
  const auto entries = CurrentStudyPackage(r, f);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "57\\data.xml");
  // The patient's id names the outer folder and the study's input time names the inner one:
  // 29.01.2026 10:15:07 gives 290126101507. The separators are backslashes, and the other tests
  // look items up in the same form.
  EXPECT_EQ(entries[1].name, "57\\Measurements\\290126101507\\data.xml");
  EXPECT_EQ(entries[2].name, "57\\Measurements\\290126101507\\data.bin");
  const std::string patient(entries[0].bytes.begin(), entries[0].bytes.end());
  // The texts are converted to windows-1251 before the search because the file is in that
  // encoding. The name is expected in capitals although the record was filled in mixed case.
  for (const char* text : {"<Name>СОКОЛОВА МАРИЯ ИВАНОВНА</Name>", "<BirthDate>09.04.1961</BirthDate>",
                           "<Gender>Ж</Gender>", "<MIP_Seria>АБ12</MIP_Seria>", "<MIP_Num>345678</MIP_Num>",
                           "<Istitution>ГКБ №1</Istitution>", "<Card>К-17</Card>"})
    EXPECT_NE(patient.find(cp::utf8ToCp1251(text)), std::string::npos) << text;
  const std::string study(entries[1].bytes.begin(), entries[1].bytes.end());
  EXPECT_NE(study.find("<LocalID>41</LocalID>"), std::string::npos);
  EXPECT_NE(study.find("<ECGType>0</ECGType>"), std::string::npos);
  EXPECT_EQ(study.find("DiagnoseText1"), std::string::npos) << "code 5 has no name sent";
  const package::DataBinContent bin = package::ReadDataBin(entries[2].bytes);
  // Twelve leads of 2500 samples at two bytes each take 60000 bytes, which leaves 137 for the rest
  // of the file.
  EXPECT_EQ(entries[2].bytes.size(), 60137u);
  EXPECT_EQ(bin.samples, r.MainSamples());

  // A stored lead count that disagrees with the record's twelve leads is an error and throws, so
  // no package with a wrong set of leads is produced.
  f.storedLeadCount = 8;
  EXPECT_THROW(CurrentStudyPackage(r, f), package::PackageError);
}

// The limit is strict: exactly five days is not yet old, and one second more is.
TEST(ConsultationSendTest, OldStudyIsMoreThanFiveDaysBack) {
  const auto input = test::at(2026, 1, 24, 10, 15, 7);
  EXPECT_FALSE(StudyIsOld(input, input + days(5))) << "five days exactly";
  EXPECT_TRUE(StudyIsOld(input, input + days(5) + seconds(1)));
  EXPECT_FALSE(StudyIsOld(input, input));
  EXPECT_STREQ(kOldStudyQuestion, "Данная ЭКГ устарела! Произвести отправку?");
}

TEST(ConsultationSendTest, AlreadyDeliveredQuestionByQueueState) {
  // State 0 gives a fixed text whatever the centre wrote. State 1 adds the waiting text to the
  // centre's words, and states 2 and 3 show those words alone. An unlisted state such as 7 leaves
  // the middle line empty, but the question is still asked.
  const std::vector<std::pair<tele::QueuePlace, std::string>> table = {
      {{5, "", 0}, "Ожидание подключения врачей."},
      {{5, "Врач занят.", 1}, "Врач занят. Ожидание подключения врача."},
      {{5, "ЭКГ доставлена эксперту", 2}, "ЭКГ доставлена эксперту"},
      {{5, "Ошибка", 3}, "Ошибка"},
      {{5, "что-то", 7}, ""},
  };
  for (const auto& [place, state] : table)
    EXPECT_EQ(AlreadyDeliveredQuestion(place), "ЭКГ на сервер уже доставлена. \n" + state + "\n Повторить отправку?")
        << place.statusCode;
}

// Declared ahead because the tests below use it and packedEcg before their definitions.
std::int16_t smooth(int code, int t);

// The centre's side of a consultation upload (command 26): the experts and
// the priority noted, the package unzipped into `packages`, delivered as
// measurement `measurement`.
test::FakeCentre::Handler consultationUpload(std::vector<std::map<std::string, std::string>>& packages,
                                             std::int32_t measurement) {
  // The vector is captured by reference, so a test has to declare it before the centre. The
  // measurement number is copied.
  return [&packages, measurement](test::Peer& p) {
    p.word();  // the word 0 before the experts
    // The reads must follow the order in which the client writes, because the stream has no field
    // names: a skipped word would shift each later value. The notes go to the centre's log, where
    // the tests look for them.
    p.note("experts:" + p.plainText());
    p.note("priority:" + std::to_string(p.word()));
    p.word();
    p.word();
    const std::int32_t size = p.word();
    packages.push_back(unzip(test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key())));
    p.send(0);
    // This number becomes the section name in queue.ini. With 88 the study's entry is found under
    // [88].
    p.send(measurement);
    p.send(5);
    p.sendText("");
  };
}
QByteArray packedEcg(int leads, const std::vector<int>& codes);

// The fixture keeps one study in two places, as a row in the database copy and as a filled record.
// Tests can thus check both what was sent and what the reply changed. The link and the upload
// client point back into the fixture and must not outlive it.
class CentreLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    const fs::path device = program.path() / "Profile" / "Devices" / "dev-9";
    fs::create_directories(device);
    // link() is given no device id, name or key. The link finds them in this profile: the folder
    // supplies the id, and the file supplies the name and the key.
    test::writeFile(device / "DATA.XML", "<?xml version=\"1.0\"?><ROOT><Name>WS-9</Name><Password>" +
                                             std::string(kKey) + "</Password></ROOT>");
    patientId = test::addPatient(base.db(), QStringLiteral("СОКОЛОВА"));
    // The study starts with SEND at 0, so a later 1 can only come from the upload.
    studyId = test::addStudy(base.db(), patientId, QDateTime(QDate(2026, 1, 29), QTime(10, 15, 7)),
                             {{QStringLiteral("SEND"), 0}});
    fillStudy(record, studyId);
  }

  WorkplaceCentreLink link(int port) {
    WorkplaceCentreLink::Services s;
    s.programDir = program.path();
    s.work = [this] { return &base.db(); };
    // The record is passed by address, so the centre's number can be written into the same object
    // the test reads afterwards.
    s.record = &record;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.waits = tele::allWaits(5000);
    s.facts = [this] {
      CurrentStudyFacts f;
      f.patientId = patientId;
      return f;
    };
    return WorkplaceCentreLink(std::move(s));
  }

  // The consultation's upload client for the fake centre at `port`.
  tele::ConsultationUpload::Settings uploadSettings(int port) const {
    // Unlike the link, this client is handed the device id, name and key directly and does not
    // depend on the profile file.
    tele::ConsultationUpload::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.deviceId = "dev-9";
    s.deviceName = "WS-9";
    s.key = kKey;
    // The queue file queue.ini is expected in this folder after a delivery.
    s.dataPath = program.path();
    s.tempFolder = program.path() / "Temp";
    s.waits = tele::allWaits(5000);
    s.idleMs = 20;
    return s;
  }

  test::TemplateCopy base;
  test::TempDir program;
  TPacientInfo record;
  int patientId = 0, studyId = 0;
};

TEST_F(CentreLinkTest, UploadedPackageHoldsTheStudyAndTheReplyMarksItsRow) {
  std::map<std::string, std::string> items;  // before the centre whose handler fills it
  test::FakeCentre centre(kKey);
  // The id is copied into a local so that the handler does not capture the fixture.
  const int sid = studyId;
  centre.onDevice(28, [&items, sid](test::Peer& p) {
    const std::int32_t size = p.word();
    items = unzip(test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key()));
    const std::string id = std::to_string(sid);
    // The reply puts the study id into the tag names, so one reply can mark several studies. For
    // study 41 it would read <ID41>777</ID41><AREA41>Центр</AREA41>. The first value goes to
    // IDSERV and the second to SOURCE.
    p.sendText(cp::utf8ToCp1251("<ROOT><ID" + id + ">777</ID" + id + "><AREA" + id + ">Центр</AREA" + id + "></ROOT>"));
  });
  WorkplaceCentreLink l = link(centre.port());
  ASSERT_TRUE(l.sendPackage(studyId)) << l.lastFailure();
  const auto log = centre.log(3);
  EXPECT_EQ(log[0], "id:dev-9");
  EXPECT_EQ(log[1], "name:WS-9");
  const std::string folder = std::to_string(patientId) + "\\Measurements\\290126101507\\";
  ASSERT_EQ(items.size(), 3u);
  // Indexing a map adds an empty item for an absent name, so this check comes first. Otherwise a
  // missing signal file would surface as a reading error further down.
  ASSERT_TRUE(items.count(folder + "data.bin"));
  const std::string& bin = items[folder + "data.bin"];
  const package::DataBinContent got =
      package::ReadDataBin(std::vector<std::uint8_t>(bin.begin(), bin.end()));
  EXPECT_EQ(got.samples, record.MainSamples());
  EXPECT_NE(items[std::to_string(patientId) + "\\data.xml"].find(cp::utf8ToCp1251("СОКОЛОВА МАРИЯ")), std::string::npos);
  const auto row = test::select(base.db(), "SELECT send, idserv, source FROM study WHERE id = :id",
                                {{QStringLiteral("id"), studyId}});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].at(QStringLiteral("SEND")).toInt(), 1);
  EXPECT_EQ(row[0].at(QStringLiteral("IDSERV")).toInt(), 777);
  EXPECT_EQ(row[0].at(QStringLiteral("SOURCE")).toString(), QStringLiteral("Центр"));
  // The number is set in the open record as well as in the row, so the two agree without a reload.
  EXPECT_EQ(record.IDServ, 777);
  EXPECT_TRUE(fs::exists(program.path() / "Temp" / "arch.zip"));
}

TEST_F(CentreLinkTest, CentreDownOrSilentLeavesTheStudyUnsent) {
  // Starting a fake centre and destroying it at the end of the block yields a port on which
  // nothing listens any more.
  int closedPort = 0;
  {
    test::FakeCentre gone(kKey);
    closedPort = gone.port();
  }
  test::FakeCentre empty(kKey);
  // This centre takes the whole package and then answers with an empty text. Delivery without a
  // usable reply counts as a failure, so the study stays unsent.
  empty.onDevice(28, [](test::Peer& p) {
    p.bytes(static_cast<std::size_t>(p.word()));
    p.sendText("");
  });
  // Both cases can share one study because a failed send leaves SEND at 0 for the next round.
  for (int port : {closedPort, empty.port()}) {
    WorkplaceCentreLink l = link(port);
    EXPECT_FALSE(l.sendPackage(studyId)) << port;
    EXPECT_FALSE(l.lastFailure().empty());
    EXPECT_EQ(test::scalar(base.db(), "SELECT send FROM study WHERE id = :id", {{QStringLiteral("id"), studyId}}).toInt(),
              0);
    EXPECT_TRUE(fs::exists(program.path() / "Temp" / "arch.zip")) << "the failed package stays for a look";
  }
}

// The quiet upload carries the study's probes and long leads in Probes.xml,
// written only when there is a probe or a long lead at 200 Hz; the file then
// lists every long lead whatever its rate.
TEST_F(CentreLinkTest, ProbesTravelInTheirOwnFile) {
  std::vector<std::map<std::string, std::string>> uploads;  // before the centre that fills it
  test::FakeCentre centre(kKey);
  const int sid = studyId;
  centre.onDevice(28, [&uploads, sid](test::Peer& p) {
    const std::int32_t size = p.word();
    uploads.push_back(unzip(test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key())));
    const std::string id = std::to_string(sid);
    p.sendText("<ROOT><ID" + id + ">5</ID" + id + "></ROOT>");
  });
  db::Connection& c = base.db();
  QByteArray codes;
  // The lead codes are stored one byte per lead, in the order in which the leads stand in the
  // packed signal.
  for (int code = 1; code <= 12; ++code) codes.append(static_cast<char>(code));
  const std::vector<int> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // ECG type 1 is the long lead. It comes out as type 22 in the probes file, and its VISLEAD 3 is
  // carried over as VisLead.
  test::addEcg(c, studyId, 1, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("LEADS"), codes},
                               {QStringLiteral("VISLEAD"), 3}, {QStringLiteral("STROK"), 12}});
  const std::string folder = std::to_string(patientId) + "\\Measurements\\290126101507\\";
  ASSERT_TRUE(link(centre.port()).sendPackage(studyId));
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(uploads[0].count(folder + "Probes.xml")) << "a long lead at 250 Hz alone sends no probes file";

  // The value set on the record comes back in the probe's Neb element. The type 2 ECG added next
  // is what makes the file necessary.
  record.setTestNeb(4);
  test::addEcg(c, studyId, 2, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("LEADS"), codes}});
  // The same study is sent again, and the link does not turn it down for having gone once already.
  ASSERT_TRUE(link(centre.port()).sendPackage(studyId));
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_TRUE(uploads[1].count(folder + "Probes.xml"));
  pugi::xml_document doc;
  const std::string& xml = uploads[1][folder + "Probes.xml"];
  ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
  const pugi::xml_node probe = doc.child("Probes").child("Probe1");
  EXPECT_EQ(probe.child("Type").text().as_int(), 6) << "ECG type 2 is probe type 6";
  EXPECT_EQ(probe.child("Neb").text().as_int(), 4);
  EXPECT_EQ(package::FromBase64(probe.child("Ot1").text().get())->size(), 12u);
  // Data is a complete signal file in base64, in the same format as data.bin, so the same reader
  // opens it.
  const auto data = package::FromBase64(probe.child("Data").text().get());
  ASSERT_TRUE(data);
  const package::DataBinContent bin = package::ReadDataBin(*data);
  // For lead 1 the expected value is (13 + 321) % 200 - 13 = 121.
  for (int lead : {1, 7, 12}) EXPECT_EQ(bin.samples.at(lead, 321), smooth(lead, 321)) << lead;
  // The long lead follows the probe although it was stored first. At 250 Hz it would not have
  // caused the file by itself, but it is listed once the file is written.
  const pugi::xml_node longLead = doc.child("Probes").child("Probe2");
  EXPECT_EQ(longLead.child("Type").text().as_int(), 22);
  EXPECT_EQ(longLead.child("Frequency").text().as_int(), 250);
  EXPECT_EQ(longLead.child("VisLead").text().as_int(), 3);
  EXPECT_FALSE(doc.child("Probes").child("Probe3"));
}

// The consultation send against the fake centre: the patient request's exact
// bytes, the package the centre unpacks, the queue entry and the kept copies.
TEST_F(CentreLinkTest, ConsultationSendFilesThePatientAndUploadsThePackage) {
  std::vector<std::map<std::string, std::string>> packages;  // before the centre that fills them
  test::FakeCentre centre(kKey);
  centre.onDevice(10, [](test::Peer& p) {
    // The request is read to its end before the patient's number is sent as text. The client's
    // last word is read after that, to finish the exchange.
    p.note("request:" + p.plainText());
    p.sendText("5123");
    p.word();
  });
  centre.onDevice(26, consultationUpload(packages, 88));
  const std::string request =
      tele::PatientRequestXml(record.FIO(), "09.04.1961", "Ж", "ул. Лесная, 3", "Север", false);
  // The whole text is compared, including the space after the closing Name tag. Any change to
  // spacing or element order fails here.
  EXPECT_EQ(request, cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version>"
                                      "<ResultVersion>1</ResultVersion><Name>СОКОЛОВА МАРИЯ ИВАНОВНА</Name> "
                                      "<BirthDate>09.04.1961</BirthDate><Gender>Ж</Gender><Address>ул. Лесная, "
                                      "3</Address><Zone>Север</Zone></ROOT>"));
  // The last argument adds an IVR element between the name and that space, and the other elements
  // keep their places.
  EXPECT_NE(tele::PatientRequestXml("A", "", "М", "", "", true).find("<Name>A</Name><IVR>1</IVR> <BirthDate>"),
            std::string::npos);

  std::vector<fs::path> kept;
  // The same study is sent twice to show that a second kept copy does not overwrite the first: the
  // folder names end in _0 and _1.
  for (int send = 0; send < 2; ++send) {
    tele::ConsultationUpload upload(uploadSettings(centre.port()), {studyId, record.FIO(), "29.01.2026 10:15:07", 1961, "Ж"});
    ConsultationRequest q;
    q.patientRequestXml = request;
    q.priority = 3;
    q.expertsId = "E7";
    q.operatorPhone = "Оператор;+79160000000";
    // The second send found the referral's file that the first had not.
    if (send == 1) q.hospitalFileFound = "/prog/xml/направление.xml";
    CurrentStudyFacts f;
    f.patientId = patientId;
    // The call returns with the patient's number and the kept copy's folder, while the upload
    // itself may still be running. Wait must succeed before the results are checked.
    const ConsultationSent sent = SendECGToCenter(program.path(), record, f, q, upload);
    EXPECT_EQ(sent.serverPatientId, 5123);
    ASSERT_TRUE(upload.Wait(20000));
    kept.push_back(sent.keptCopy);
    EXPECT_TRUE(fs::exists(sent.keptCopy / "290126101507.zip"));
    // The log has the referral's line twice. The first stays empty in both sends, and the last
    // holds the path found: nothing in the first send, the file's path in the second.
    EXPECT_EQ(test::readFile(sent.keptCopy / "sendLog.log"),
              cp::utf8ToCp1251("ParusXMLFileName=\r\nmeasurementNumber=" + std::to_string(studyId) +
                               "\r\nFIO=СОКОЛОВА МАРИЯ ИВАНОВНА\r\nParusXMLFileName=" + q.hospitalFileFound + "\r\n"));
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].filename().string(), std::to_string(studyId) + "_СОКОЛОВА МАРИЯ ИВАНОВНА_0");
  EXPECT_EQ(kept[1].filename().string(), std::to_string(studyId) + "_СОКОЛОВА МАРИЯ ИВАНОВНА_1");

  const auto log = centre.log(18);
  EXPECT_EQ(log[3], "request:" + request);
  // These notes are searched for in the whole log, so the test does not depend on their exact
  // places.
  EXPECT_NE(std::find(log.begin(), log.end(), "experts:E7"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "priority:3"), log.end());
  ASSERT_EQ(packages.size(), 2u);
  auto& items = packages[0];
  // A consultation package has no patient folder and no separate patient file. The study's folder
  // is at the top, and the patient's name and centre number are inside its data.xml.
  ASSERT_EQ(items.size(), 2u);
  const std::string& xml = items["290126101507\\data.xml"];
  for (const char* text : {"<ID>5123</ID>", "<OperatorPhoneNumber>Оператор;+79160000000</OperatorPhoneNumber>",
                           "<Name>СОКОЛОВА МАРИЯ ИВАНОВНА</Name>", "<Parus>0</Parus>"})
    EXPECT_NE(xml.find(cp::utf8ToCp1251(text)), std::string::npos) << text;
  const std::string& bin = items["290126101507\\data.bin"];
  EXPECT_EQ(package::ReadDataBin(std::vector<std::uint8_t>(bin.begin(), bin.end())).samples, record.MainSamples());
  // The queue entry is filed under the centre's measurement number and holds the local study id,
  // which leads from a measurement back to its study.
  EXPECT_EQ(IniFile(program.path() / "queue.ini").readString("88", "ID", ""), std::to_string(studyId));
  EXPECT_EQ(IniFile(program.path() / "queue.ini").readString("88", "ExpertsID", ""), "E7");
}

// A slow signal the stored form's delta packing keeps exactly; it starts at
// 0, where the packed leads' running value starts.
std::int16_t smooth(int code, int t) { return static_cast<std::int16_t>((code * 13 + t) % 200 - (code * 13) % 200); }

// The packed form of `leads` leads of 10 s carrying smooth(lead code, t).
QByteArray packedEcg(int leads, const std::vector<int>& codes) {
  TW12ECGObj ecg;
  // Ten seconds at 250 Hz make the 2500 samples that the loop fills for each lead. The function
  // returns a value, so EXPECT is used here: ASSERT works only in functions returning void.
  EXPECT_TRUE(ecg.SetECGFormat(static_cast<std::uint8_t>(leads), 10, 250));
  // The signal depends on the lead's code, not on its position. The code list must have at least
  // as many entries as there are leads.
  for (int l = 0; l < leads; ++l)
    for (int t = 0; t < 2500; ++t) ecg.UnPackedECG[static_cast<std::size_t>(l)][static_cast<std::size_t>(t)] = smooth(codes[l], t);
  // Pack must come before WritePacked, which writes out the packed form.
  EXPECT_TRUE(ecg.Pack());
  std::vector<std::uint8_t> blob;
  EXPECT_GT(ecg.WritePacked(blob), 0u);
  // QByteArray copies the bytes, so the local vector can go away after the return.
  return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

// Earlier studies of the patient: refused, sent, later and signal-less ones
// stay behind; the chosen ones are packed oldest first with their probes, and
// the centre's reply to command 27 marks exactly those.
TEST_F(CentreLinkTest, EarlierUnsentStudiesTravelAndAreMarked) {
  db::Connection& c = base.db();
  // The studies differ by their day in January 2026. The study in work is dated the 29th, so days
  // 10 to 18 are earlier and day 30 is later.
  auto study = [&](int day, int send, const QVariant& comment) {
    const int id = test::addStudy(c, patientId, QDateTime(QDate(2026, 1, day), QTime(9, 0, 0)));
    test::run(c, "UPDATE study SET send = :s, \"COMMENT\" = :c WHERE id = :id",
              {{QStringLiteral("s"), send}, {QStringLiteral("c"), comment}, {QStringLiteral("id"), id}});
    return id;
  };
  std::vector<int> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  QByteArray leads12;
  for (int code : twelve) leads12.append(static_cast<char>(code));
  const int plain = study(10, 0, QVariant());  // no comment: not refused
  test::addEcg(c, plain, 0, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("LEADS"), leads12},
                             {QStringLiteral("STROK"), 12}});
  const int refused = study(12, 0, QStringLiteral("отказ"));
  test::addEcg(c, refused, 0, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}});
  const int sentBefore = study(14, 1, QStringLiteral("x"));
  test::addEcg(c, sentBefore, 0, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}});
  const int empty = study(16, 0, QStringLiteral("x"));
  // This study has an ECG row but no signal in it. It is reported as skipped, whereas the refused,
  // sent and later studies appear in neither list.
  test::addEcg(c, empty, 0, {{QStringLiteral("STROK"), 12}});
  const int oneLead = study(18, 0, QStringLiteral("x"));
  // A single lead with code 8, which is V2. The reader must find the samples under that code and
  // not under position 1.
  test::addEcg(c, oneLead, 14, {{QStringLiteral("ECGDATA"), packedEcg(1, {8})}, {QStringLiteral("LEADS"), QByteArray(1, 8)},
                                {QStringLiteral("STROK"), 1}, {QStringLiteral("LEADS_COUNT"), 1}});
  // The type 2 ECG is a probe, and it is the reason this study gets a Probes.xml while the plain
  // one does not.
  test::addEcg(c, oneLead, 2, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("LEADS"), leads12},
                               {QStringLiteral("LENGHTSEC"), 5}});
  const int later = study(30, 0, QVariant());
  test::addEcg(c, later, 0, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}});

  // The study in work sets the limit in time, and 5123 is the patient's number at the centre,
  // written into the packed data.xml files.
  const EarlierStudiesPack pack = PackUnsentStudies(c, program.path(), studyId, 5123);
  EXPECT_EQ(pack.packedIds, (std::vector<int>{plain, oneLead}));
  EXPECT_EQ(pack.skippedIds, std::vector<int>{empty});
  ASSERT_TRUE(pack.zip);
  const auto items = unzip(test::readFile(*pack.zip));
  ASSERT_TRUE(items.count("100126090000\\data.bin"));
  ASSERT_TRUE(items.count("180126090000\\Probes.xml"));
  EXPECT_FALSE(items.count("100126090000\\Probes.xml"));
  const std::string& one = items.at("180126090000\\data.bin");
  const auto v2 = package::ReadDataBin(std::vector<std::uint8_t>(one.begin(), one.end()));
  EXPECT_EQ(v2.headerNames, std::vector<std::string>{"V2"});
  // Sample 1234 of code 8 is (104 + 1234) % 200 - 104 = 34.
  EXPECT_EQ(v2.samples.at(8, 1234), smooth(8, 1234));
  const std::string& full = items.at("100126090000\\data.bin");
  const auto all = package::ReadDataBin(std::vector<std::uint8_t>(full.begin(), full.end()));
  for (int lead : {1, 2, 7, 11, 12}) EXPECT_EQ(all.samples.at(lead, 77), smooth(lead, 77)) << lead;
  const std::string& doc = items.at("180126090000\\data.xml");
  for (const char* text : {"<VisLead>8</VisLead>", "<ID>5123</ID>", "<ECGType>14</ECGType>"})
    EXPECT_NE(doc.find(text), std::string::npos) << text;

  // The consultation send carries them with command 27 and marks them.
  std::vector<std::string> archive;  // before the centre that fills it
  test::FakeCentre centre(kKey);
  centre.onDevice(10, [](test::Peer& p) {
    p.plainText();
    p.sendText("5123");
    p.word();
  });
  centre.onDevice(27, [&archive, plain, oneLead](test::Peer& p) {
    const std::int32_t size = p.word();
    for (const auto& [name, data] : unzip(test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key())))
      archive.push_back(name);
    // The centre confirms exactly the two packed studies, each with its own number.
    p.sendText("<ROOT><ID" + std::to_string(plain) + ">901</ID" + std::to_string(plain) + "><ID" +
               std::to_string(oneLead) + ">902</ID" + std::to_string(oneLead) + "></ROOT>");
  });
  centre.onDevice(26, [](test::Peer& p) {
    // The fields are read in the order the client writes them, with the experts' text after the
    // first word. The size before the archive tells how many bytes to take.
    p.word();
    p.text();
    for (int i = 0; i < 3; ++i) p.word();
    p.bytes(static_cast<std::size_t>(p.word()));
    p.send(0);
    p.send(3);
    p.send(5);
    p.sendText("");
  });
  tele::ConsultationUpload upload(uploadSettings(centre.port()), {studyId, record.FIO(), "", 1961, "Ж"});
  ConsultationRequest q;
  q.patientRequestXml = "<ROOT/>";
  CurrentStudyFacts f;
  f.patientId = patientId;
  // The connection passed last gives the send access to the patient's other studies. The previous
  // consultation test leaves it out, and nothing earlier travels there.
  const ConsultationSent sent = SendECGToCenter(program.path(), record, f, q, upload, &c);
  ASSERT_TRUE(upload.Wait(20000));
  EXPECT_EQ(sent.earlierSent, (std::vector<int>{plain, oneLead}));
  // Five items in all: a data.xml and a data.bin for each of the two studies, and one Probes.xml.
  EXPECT_EQ(archive.size(), 5u);
  // A server number of 0 stands for a study that must remain unsent. The skipped one is among
  // them, so it can still be sent later.
  for (auto [id, server] : std::vector<std::pair<int, int>>{{plain, 901}, {oneLead, 902}, {empty, 0}, {refused, 0}}) {
    const auto row = test::select(c, "SELECT send, idserv FROM study WHERE id = :id", {{QStringLiteral("id"), id}});
    EXPECT_EQ(row[0].at(QStringLiteral("SEND")).toInt(), server ? 1 : 0) << id;
    if (server) {
      EXPECT_EQ(row[0].at(QStringLiteral("IDSERV")).toInt(), server) << id;
    }
  }
}

}  // namespace
}  // namespace talvesk::workplace

namespace talvesk::workplace {
namespace {

// The work place's send for consultation around the package: the priority
// from the conclusion's grade or the dialog, the referral file the study row
// names (kept inside the program's xml folder), the probes, and the upload.
TEST_F(CentreLinkTest, ConsultationSenderTakesPriorityReferralAndProbes) {
  std::vector<std::map<std::string, std::string>> packages;  // before the centre that fills them
  test::FakeCentre centre(kKey);
  centre.onDevice(10, [](test::Peer& p) {
    p.plainText();
    p.sendText("5123");
    p.word();
  });
  centre.onDevice(26, consultationUpload(packages, 61));
  db::Connection& c = base.db();
  QString error;
  // The row names a path with parent folders, but the file is looked up by its last part inside
  // the program's xml folder. The adopted path below shows this.
  ASSERT_TRUE(store::SetParusXmlFileName(c, studyId, QStringLiteral("../../ref.xml"), &error)) << error.toStdString();
  test::writeFile(program.path() / "xml" / "ref.xml", "<ROOT/>");
  const std::vector<int> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  test::addEcg(c, studyId, 0, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("STROK"), 12}});
  // A long lead at 250 Hz is enough for Probes.xml here, while the quiet upload would leave the
  // file out for the same data.
  test::addEcg(c, studyId, 1, {{QStringLiteral("ECGDATA"), packedEcg(12, twelve)}, {QStringLiteral("VISLEAD"), 2}});

  ConsultationSenderSettings s;
  s.programDir = program.path();
  s.dataPath = program.path();
  s.host = QStringLiteral("127.0.0.1");
  s.port = centre.port();
  s.waits = tele::allWaits(5000);
  std::vector<fs::path> adopted;
  int dialogs = 0;
  ConsultationSenderHooks h;
  h.work = [&c] { return &c; };
  h.facts = [this] {
    CurrentStudyFacts f;
    f.patientId = patientId;
    return f;
  };
  // The conclusion's grade is used when UrgencyStatus is 1. Grade 5 then gives priority 3.
  h.urgencyGrade = [] { return 5; };
  h.adoptHospitalFile = [&adopted](const fs::path& f) { adopted.push_back(f); };
  std::vector<std::string> hints;
  h.setHint = [&hints](const QString& text) { hints.push_back(text.toStdString()); };
  h.choosePriority = [&dialogs](const std::string&, const std::string&) -> std::optional<int> {
    ++dialogs;
    return std::nullopt;
  };
  ConsultOrder order;
  order.patientRequestXml = "<ROOT/>";
  order.expertsId = "F1";
  order.sending = {studyId, record.FIO(), "29.01.2026 10:15:07", 1961, "Ж"};
  order.device = {"dev-9", "WS-9", kKey, "Север"};
  // The flag is passed by address and set when the upload is over. It is declared before both
  // senders, so it is destroyed after them.
  std::atomic<bool> finished{false};

  // The priority asked and cancelled: nothing reaches the centre.
  s.UrgencyStatus = 0;
  ConsultationSender asking(s, h);
  EXPECT_FALSE(asking.Send(record, order, false, &finished));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(centre.deviceConnections(), 0);

  s.UrgencyStatus = 1;
  ConsultationSender sender(s, h);
  ASSERT_TRUE(sender.Send(record, order, false, &finished));
  ASSERT_NE(sender.device(), nullptr);
  // Send returns while the upload still runs, so the flag, the log and the package are checked
  // after this wait.
  ASSERT_TRUE(sender.device()->Wait(20000));
  EXPECT_TRUE(finished);
  EXPECT_EQ(dialogs, 1) << "the grade decides the priority";
  EXPECT_EQ(hints, (std::vector<std::string>{" Установка соединения... ", " Идентификация исследования... ",
                                             " Передача исследования... "}))
      << "no earlier study to pass";
  const auto log = centre.log(12);
  EXPECT_NE(std::find(log.begin(), log.end(), "priority:3"), log.end()) << "grade 5 is important";
  EXPECT_NE(std::find(log.begin(), log.end(), "experts:F1"), log.end());
  // Both senders share these hooks, so a single entry also shows that the cancelled send adopted
  // no file.
  ASSERT_EQ(adopted, std::vector<fs::path>{program.path() / "xml" / "ref.xml"});
  ASSERT_EQ(packages.size(), 1u);
  auto& items = packages[0];
  // The referral travels in the study's folder under its own name, and Parus is 1 in data.xml. A
  // send without a referral has 0 there.
  EXPECT_EQ(items["290126101507\\ref.xml"], "<ROOT/>");
  ASSERT_TRUE(items.count("290126101507\\Probes.xml")) << "a long lead at 250 Hz goes with a consultation";
  EXPECT_NE(items["290126101507\\Probes.xml"].find("<Frequency>250</Frequency>"), std::string::npos);
  EXPECT_NE(items["290126101507\\data.xml"].find("<Parus>1</Parus>"), std::string::npos);
  EXPECT_EQ(IniFile(program.path() / "queue.ini").readString("61", "ID", ""), std::to_string(studyId));
}

}  // namespace
}  // namespace talvesk::workplace
