/*
 * Takes a real ECG through the work place and checks what the result exchange then leaves in the
 * exchange file, the database, the error log and a fake hospital service. The fixture stores and
 * selects the study and writes the referral file; run() then packs the settings with callbacks
 * that read the work place on demand. The tests adjust that run, pass it to runHospitalResult and
 * read the traces back. The callbacks hold a pointer to the fixture, so a run must not outlive its
 * test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QXmlStreamReader>

#include "CdaFixtures.h"
#include "FakeHospitalService.h"
#include "WorkplaceFixture.h"
#include "core/ErrorLog.h"
#include "database/store/StudyColumns.h"
#include "reports/ReportDocument.h"
#include "workplace/HospitalResult.h"

namespace talvesk::workplace {
namespace {

using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::writeFile;

// The fake service and the run are both given this namespace, so the two sides agree on it.
constexpr char kNs[] = "urn:test-hospital:adapter/";

// QCoreApplication keeps a reference to argc and uses argv for its whole life, hence the statics.
// The object is created once and left alive, because later tests in the process find it through
// instance().
void ensureApp() {
  static int argc = 1;
  static char name[] = "test_workplace";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A real ECG registered, measured and concluded by the work place; its result
// document is made from what the work place holds afterwards.
class HospitalResultTest : public ::testing::Test {
 protected:
  HospitalResultTest() {
    ensureApp();
    // The log goes into this test's own data folder, where the test of the failed sending reads it
    // back.
    MyExceptionLog().Open(w.data / "Errors.log");
    // Measured as the program does: with the age and sex of the ECG's labels.
    const QDateTime when(QDate(2026, 2, 3), QTime(9, 5, 7));
    study = w.store("cinc_E07500", "СИДОРОВ ПЁТР ИЛЬИЧ", when, test::realPatient("cinc_E07500", when));
    w.flags.EntryKind = 1;
    w.flags.NewRegistration = true;
    w.model->SelectPacient(study, true);
    writeFile(file, referralText());
  }
  HospitalResultRun run() {
    HospitalResultRun r;
    r.firstSwitch = "-PARUS";
    r.newRegistration = true;
    r.ParusFusion = true;
    r.exchangeFile = file;
    r.service.address = QString::fromStdString(service.url());
    r.service.serviceNamespace = kNs;
    r.service.timeoutMs = 10000;
    // The document input is gathered when the callback is called, so it reflects the model's state
    // at that moment and not at the time of run().
    r.cdaInput = [this] {
      const TPacientInfo& rec = w.model->current();
      exchange::CdaDocumentInput in;
      // Date and time repeat those the constructor stored the study with, so the two places have
      // to change together. A study without a patient ID passes 0.
      in.study = {static_cast<int>(rec.PacientNum), store::GetStudyPacientID(w.c(), study, nullptr).value_or(0),
                  rec.FIO(), QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))};
      for (const auto& l : w.model->protocolLines(0)) in.conclusionLines.push_back(l.text);
      in.deviceNumber = 4242;
      in.doctorId = 7;
      in.softwareName = "Талвеск-12";
      reports::ReportDocument doc;
      // The RTF is built from the same lines as the plain conclusion, one paragraph a line, so
      // both forms carry the same text.
      for (const std::string& line : in.conclusionLines) doc.addParagraph(line, 0, 0);
      in.protocolRtf = reports::WriteRtf(doc, false);
      return in;
    };
    r.storeFileName = [this](const QString& name, QString* error) {
      return store::SetParusXmlFileName(w.c(), study, name, error);
    };
    r.message = [this](const QString& m) { shown.push_back(m); };
    return r;
  }
  // The work place comes first because the initialiser of file reads w.data.
  test::WorkplaceDb w;
  test::FakeHospitalService service{kNs};
  int study = 0;
  std::filesystem::path file = w.data / "Parus" / "REF-1.xml";
  std::vector<QString> shown;
};

TEST_F(HospitalResultTest, ARealStudysResultDocumentIsWellFormedCdaAndReachesTheService) {
  ASSERT_FALSE(w.model->AnalysisFailed());
  const HospitalResultOutcome out = runHospitalResult(run());
  EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join("; ").toStdString();
  EXPECT_EQ(out.cdaWrites, 2);  // the "-PARUS" start and the fresh registration
  EXPECT_TRUE(out.sent);
  EXPECT_EQ(store::GetParusXmlFileName(w.c(), study, nullptr).value_or(""), "REF-1.xml");

  // Read back by Qt's own parser with namespaces: every element in the CDA
  // namespace, one device author and one protocol entry although written twice.
  const std::string bytes = readFile(file);
  QXmlStreamReader r(QByteArray::fromStdString(bytes));
  int authors = 0, entries = 0;
  std::string conclusion, rtf;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    EXPECT_EQ(r.namespaceUri().toString(), "urn:hl7-org:v3") << r.name().toString().toStdString();
    if (r.name() == QLatin1String("author")) ++authors;
    if (r.name() == QLatin1String("entry")) ++entries;
    // readElementText stops on the closing tag, which has the same name, so the check for "value"
    // below still sees "text" and does not match.
    if (r.name() == QLatin1String("text")) conclusion = r.readElementText().toStdString();
    if (r.name() == QLatin1String("value") && r.attributes().value("mediaType") == QLatin1String("text/rtf"))
      rtf = QByteArray::fromBase64(r.readElementText().toLatin1()).toStdString();
  }
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  // A second write that added instead of replacing would give three authors and three entries.
  EXPECT_EQ(authors, 2);
  EXPECT_EQ(entries, 2);  // the referral's diagnosis and the protocol
  std::string expected;
  // Lines A and B are expected as "A\rB". An XML parser turns a bare carriage return into a line
  // feed, so this match needs the return written as a character reference.
  for (const auto& l : w.model->protocolLines(0)) expected += (expected.empty() ? "" : "\r") + l.text;
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(conclusion, expected);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);

  const auto saved = service.savedWorkItems();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].find("urn:hl7-org:v3"), std::string::npos);
  EXPECT_NE(saved[0].find("&#13;"), std::string::npos);  // the conclusion's line breaks travel as they are
}

TEST_F(HospitalResultTest, AServiceThatIsDownIsLoggedAndShownAndTheFileKept) {
  HospitalResultRun r = run();
  // Nothing is expected to listen on this port, so the connection fails while the fixture's own
  // service stays unused.
  r.service.address = "http://127.0.0.1:1/ParusTalWeb/Adapter.asmx";
  const HospitalResultOutcome out = runHospitalResult(r);
  EXPECT_FALSE(out.sent);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Результат не передан")));
  EXPECT_NE(readFile(w.data / "Errors.log").find("REF-1.xml was not sent"), std::string::npos);
  // The result text is in the file although the sending failed, so the document was written before
  // and not rolled back.
  EXPECT_NE(readFile(file).find("Кардиомодуль ТАЛВЕСК"), std::string::npos);
}

TEST_F(HospitalResultTest, AStartUpPatientFileGetsTheResultsOnlyAndAStoredStudyNothing) {
  const auto startFile = w.data / "xml" / "A-15.xml";
  writeFile(startFile, "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><DataPacient><Fio>A</Fio></DataPacient></ROOT>");
  HospitalResultRun r = run();
  r.firstSwitch = "-STARTXML";
  r.ParusFusion = false;
  r.exchangeFile = startFile;
  r.results.QT = "0.380";
  // This value is expected back as <IWR>1</IWR> inside the patient element, ahead of the
  // measurement results.
  r.pacemaker = hasPacemakerDiagnosis(0, 21);
  EXPECT_TRUE(runHospitalResult(r).failures.isEmpty());
  EXPECT_NE(readFile(startFile).find("<IWR>1</IWR></DataPacient><MeasurementResults><CSS/>"), std::string::npos)
      << readFile(startFile);
  EXPECT_TRUE(service.requests().empty());

  // The same run is used again, so the fields that matter to the second case are set anew; the
  // file must then keep its bytes and no document write is counted.
  r.newRegistration = false;
  r.exchangeFile = file;
  r.firstSwitch = "-A";
  r.ParusFusion = true;
  const std::string before = readFile(file);
  EXPECT_EQ(runHospitalResult(r).cdaWrites, 0);
  EXPECT_EQ(readFile(file), before);
}

}  // namespace
}  // namespace talvesk::workplace
