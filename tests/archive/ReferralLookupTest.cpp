/*
 * Runs the referral lookup against a fake hospital service and a real archive database, from the
 * card number to the stored files, the registration fields and the doctor's row. The fixture
 * builds a request wired to its own service, database, data folder and message list, and the tests
 * then compare what landed in each. Messages meant for the user go to `told`, while details go to
 * the error log in the same data folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ArchiveFixture.h"
#include "CdaFixtures.h"
#include "FakeHospitalService.h"
#include "archive/ReferralLookup.h"
#include "core/ErrorLog.h"
#include "database/Query.h"

namespace talvesk::archive {
namespace {

using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::ReferralSpec;

class ReferralLookupTest : public ::testing::Test {
 protected:
  ReferralLookupTest() {
    // Static, because the application object is never deleted and goes on using them after this
    // constructor returns.
    static int argc = 1;
    static char name[] = "test_archive";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    MyExceptionLog().Open(w.data / "Errors.log");
  }
  // The message callback captures the fixture, so the returned lookup must not outlive the test.
  ReferralLookup lookup(const QString& card) {
    ReferralLookup l;
    l.card = card;
    l.service.address = QString::fromStdString(service.url());
    l.service.serviceNamespace = "urn:h:";
    l.service.timeoutMs = 10000;
    l.programDir = w.data.path();
    l.organisationNumber = "7730418862091";
    // A fixed device number takes the place of a real source; it comes back as parus.DeviceNumber.
    l.services = referralServices(w.c(), [] { return 8812; });
    l.message = [this](const QString& m) { told.push_back(m); };
    return l;
  }
  test::ArchiveDb w;
  test::FakeHospitalService service{"urn:h:"};
  std::vector<QString> told;
};

TEST_F(ReferralLookupTest, TheCardsReferralsAreStoredAndTheLastFillsTheRegistration) {
  // The order given to the service matters: `second` comes last and must fill the registration,
  // and the refused one between them must not stop it.
  ReferralSpec first, hostile, second;
  first.setId = "S-100";
  hostile.setId = "../../outside";
  second.setId = "S-200";
  second.family = "Смирнова";
  second.genderCode = "F";
  second.birthTime = "19740512";
  service.setReferrals("MH-4711", {referralText(first), referralText(hostile), referralText(second)});
  exchange::TParusObject parus;
  const ReferralLookupResult r = btnGetOrderClick(lookup(" MH-4711 "), parus);

  EXPECT_EQ(readFile(w.data / "Parus" / "S-100.xml"), referralText(first));
  EXPECT_EQ(readFile(w.data / "Parus" / "S-200.xml"), referralText(second));
  EXPECT_FALSE(std::filesystem::exists(w.data.path().parent_path().parent_path() / "outside.xml"));
  // Exactly two files in the folder, so the refused referral was not stored under some other name
  // either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.data / "Parus"), std::filesystem::directory_iterator()),
            2);
  EXPECT_EQ(r.file, w.data / "Parus" / "S-200.xml");
  ASSERT_TRUE(r.fields);
  EntryValues v;
  applyReferral(v, *r.fields);
  EXPECT_EQ(v.fio, QStringLiteral("Смирнова"));
  EXPECT_EQ(v.name, QStringLiteral("Пётр"));
  EXPECT_EQ(v.gender, 1);
  EXPECT_EQ(v.birthYear, "1974");
  // Month and day keep the two digits cut from 19740512; here the leading zero is not dropped as
  // it is by presetFromReferral.
  EXPECT_EQ(v.birthMonth, "05");
  EXPECT_EQ(v.birthDay, "12");
  EXPECT_EQ(v.doctor, QStringLiteral("КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА"));
  EXPECT_TRUE(told.empty());

  // The doctor's id is the row GET_DOCTOR_ID made for the name, the same for both referrals.
  db::Query q(w.c(), "SELECT id FROM doctor WHERE name = :n");
  q.bind(QStringLiteral("n"), v.doctor);
  ASSERT_TRUE(q.exec());
  ASSERT_TRUE(q.next());
  EXPECT_EQ(parus.DoctorID, q.value(0).toInt());
  EXPECT_GT(parus.DoctorID, 0);
  // Two referrals naming the same doctor must leave a single row.
  EXPECT_FALSE(q.next());
  EXPECT_EQ(parus.DeviceNumber, 8812);
  EXPECT_EQ(parus.EncounterID, "MH-4711");
  EXPECT_NE(readFile(w.data / "Errors.log").find("../../outside"), std::string::npos);
}

TEST_F(ReferralLookupTest, EmptyCardNoReferralAndAServiceThatIsDownAreTold) {
  exchange::TParusObject parus;
  EXPECT_TRUE(btnGetOrderClick(lookup("  "), parus).file.empty());
  EXPECT_TRUE(btnGetOrderClick(lookup("nobody"), parus).file.empty());
  ReferralLookup down = lookup("MH-1");
  // Nothing is expected to listen on this port, so the request fails and takes the error path.
  down.service.address = "http://127.0.0.1:1/ParusTalWeb/Adapter.asmx";
  EXPECT_TRUE(btnGetOrderClick(down, parus).file.empty());
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0], QStringLiteral("Введите номер карты!"));
  EXPECT_EQ(told[1], QStringLiteral("Направление не найдено!"));
  // Only the start is compared, since the rest depends on the error.
  EXPECT_TRUE(told[2].startsWith(QStringLiteral("Направления не получены: ")));
  EXPECT_NE(readFile(w.data / "Errors.log").find("(referrals)"), std::string::npos);
  EXPECT_EQ(service.requests().size(), 1u);  // an empty card asks nothing
}

}  // namespace
}  // namespace talvesk::archive
