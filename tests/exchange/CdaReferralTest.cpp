/*
 * Follows a referral through three steps: SaveCDAReferral writes it into the Parus folder under
 * its set id, ReadCDAReferral fills a TParusObject from a file, and FindReferralDoctor turns that
 * object into registration fields, a doctor id and a device number. Each step is tested apart: the
 * read test writes its own file, and the doctor tests start from the object that referral()
 * builds. The database and the device are replaced by callbacks that record whether they were
 * reached.
 */
#include <gtest/gtest.h>

#include "CdaFixtures.h"
#include "TestSupport.h"
#include "exchange/CdaReferral.h"

namespace talvesk::exchange {
namespace {

namespace fs = std::filesystem;
using talvesk::test::readFile;
using talvesk::test::referralText;
using talvesk::test::ReferralSpec;
using talvesk::test::TempDir;
using talvesk::test::writeFile;

QString text(const ReferralSpec& s) { return QString::fromStdString(referralText(s)); }

TEST(CdaReferral, AReferralIsStoredUnderItsSetIdBlanksKept) {
  TempDir dir;
  ReferralSpec s;
  s.setId = " 42-A ";
  const SavedReferral saved = SaveCDAReferral(text(s), dir.path());
  ASSERT_EQ(saved.result, SaveReferralResult::Stored) << saved.detail;
  // The blanks on both sides of the id are part of the file name.
  EXPECT_EQ(saved.file, dir / "Parus" / " 42-A .xml");
  // Compared as bytes, so the way from UTF-8 to QString and back to the file must not change the
  // Cyrillic text.
  EXPECT_EQ(readFile(saved.file), referralText(s));
}

TEST(CdaReferral, ASecondReferralWithTheSameSetIdOverwritesTheFirst) {
  TempDir dir;
  ReferralSpec s;
  ASSERT_EQ(SaveCDAReferral(text(s), dir.path()).result, SaveReferralResult::Stored);
  s.family = "Второй";
  const SavedReferral again = SaveCDAReferral(text(s), dir.path());
  ASSERT_EQ(again.result, SaveReferralResult::Stored);
  EXPECT_NE(readFile(again.file).find("Второй"), std::string::npos);
  // Counts the entries of the folder: one file means that the second save left neither a copy nor
  // a temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Parus"), fs::directory_iterator()), 1);
}

TEST(CdaReferral, AReferralWithoutSetIdOrNotXmlIsNotStored) {
  TempDir dir;
  ReferralSpec s;
  s.withSetId = false;
  EXPECT_EQ(SaveCDAReferral(text(s), dir.path()).result, SaveReferralResult::NoSetId);
  s.withSetId = true;
  // Blanks alone count as no set id, though blanks around other characters are kept.
  s.setId = "   ";
  EXPECT_EQ(SaveCDAReferral(text(s), dir.path()).result, SaveReferralResult::NoSetId);
  EXPECT_EQ(SaveCDAReferral(QStringLiteral("<ClinicalDocument>"), dir.path()).result, SaveReferralResult::NotXml);
  // Either outcome is accepted, a folder that was not created or one that stayed empty.
  EXPECT_TRUE(!fs::exists(dir / "Parus") || fs::is_empty(dir / "Parus"));
}

TEST(CdaReferral, ASetIdThatWouldNameAnotherFileIsRefused) {
  TempDir dir;
  fs::create_directories(dir / "Parus");
  // Beside separators, parent steps, a leading dot and a colon, the list holds a name outside
  // ASCII and one of 200 characters, so the refusal covers more than path syntax.
  const std::string hostile[] = {"../escaped", "..", "a/b", "a\\b", ".hidden", "/etc/passwd", "c:x", "..\\..\\x",
                                 "ид", std::string(200, 'a')};
  for (const std::string& id : hostile) {
    ReferralSpec s;
    s.setId = id;
    // The target lies one level below dir, so a file written by "../escaped" from program/Parus
    // would land inside the temporary folder, where the checks after the loop look for it.
    const SavedReferral saved = SaveCDAReferral(text(s), dir / "program");
    EXPECT_EQ(saved.result, SaveReferralResult::UnsafeSetId) << id;
    EXPECT_TRUE(saved.file.empty()) << id;
  }
  EXPECT_FALSE(fs::exists(dir / "escaped.xml"));
  EXPECT_FALSE(fs::exists(dir / "program" / "escaped.xml"));
  EXPECT_TRUE(!fs::exists(dir / "program" / "Parus") || fs::is_empty(dir / "program" / "Parus"));
}

TEST(CdaReferral, TheReadTakesEachFieldByItsPath) {
  TempDir dir;
  ReferralSpec s;
  s.genderCode = "F";
  s.birthTime = "196102031230+0300";
  // Closes the fixture's observation and opens two more, giving three codes in order: Z00 in a
  // foreign code system, then I25.1 and I10 in the expected one. Taking the first code of all
  // would give Z00, taking the last I10.
  s.diagnoses =
      "<code code=\"Z00\" codeSystem=\"1.2.3\"/></observation><observation><code code=\"I25.1\" "
      "codeSystem=\"2.16.840.1.113883.6.90\"/></observation><observation><code code=\"I10\" "
      "codeSystem=\"2.16.840.1.113883.6.90\"/>";
  writeFile(dir / "r.xml", referralText(s));
  TParusObject o;
  // Preset values show what the read touches: the two numbers must survive it, the stale address
  // must not.
  o.DoctorID = 9;
  o.DeviceNumber = 77;
  o.Address = "stale";
  ASSERT_TRUE(ReadCDAReferral(dir / "r.xml", o, "7730418862091"));
  EXPECT_EQ(o.Family, QStringLiteral("Сидоров"));
  EXPECT_EQ(o.Given, QStringLiteral("Пётр"));
  EXPECT_EQ(o.Suffix, QStringLiteral("Ильич"));
  EXPECT_EQ(o.GenderCode, "F");
  EXPECT_EQ(o.BirthTime, "196102031230+0300");
  EXPECT_EQ(o.AuthorFamily, QStringLiteral("Кузнецова"));
  EXPECT_EQ(o.AuthorSuffix, QStringLiteral("Олеговна"));
  EXPECT_EQ(o.EncounterID, "MH-4711");  // the id under this organisation's encounter OID only
  // The texts of city and street line are joined with nothing between them.
  EXPECT_EQ(o.Address, QStringLiteral("Тверьул. Мира, 5"));
  EXPECT_EQ(o.DiagnosisCode, "I25.1");  // the first in the ICD-10 code system
  EXPECT_EQ(o.DoctorID, 9);
  EXPECT_EQ(o.DeviceNumber, 77);

  // Another organisation's workstation finds no card in it.
  ASSERT_TRUE(ReadCDAReferral(dir / "r.xml", o, "1111111111111"));
  // The object still held MH-4711 from the read before, so an empty value proves that the field is
  // reset. The organisation 1111111111111 matches neither of the two encounter ids in the file.
  EXPECT_TRUE(o.EncounterID.isEmpty());
  // A file that is missing or no XML leaves every field empty.
  writeFile(dir / "bad.xml", "<ClinicalDocument");
  EXPECT_FALSE(ReadCDAReferral(dir / "bad.xml", o, "7730418862091"));
  // The successful read before had filled the name, so the failed one must have cleared it.
  EXPECT_TRUE(o.Family.isEmpty());
  EXPECT_FALSE(ReadCDAReferral(dir / "none.xml", o, "7730418862091"));
}

// Stands in for the doctor database and the device, and keeps the names it was asked for. The
// doctorId callback captures this object, so a Lookup must outlive the services it hands out.
struct Lookup {
  std::vector<QString> asked;
  ReferralServices services(int id = 31, int device = 123456) {
    ReferralServices s;
    s.doctorId = [this, id](const QString& name, QString*) -> std::optional<int> {
      asked.push_back(name);
      return id;
    };
    s.cardiomoduleNumber = [device] { return device; };
    return s;
  }
};

// A referral as already read. The author's name has a lower-case family with a leading blank and a
// suffix with a trailing one, to show that the lookup name is trimmed and upper-cased; the birth
// time has a time of day after the date.
TParusObject referral() {
  TParusObject o;
  o.Family = QStringLiteral("Сидоров");
  o.Given = QStringLiteral("Пётр");
  o.Suffix = QStringLiteral("Ильич");
  o.GenderCode = "F";
  o.BirthTime = "19610203101500";
  o.AuthorFamily = QStringLiteral(" кузнецова");
  o.AuthorGiven = QStringLiteral("Мария");
  o.AuthorSuffix = QStringLiteral("Олеговна ");
  return o;
}

TEST(CdaReferral, TheRegistrationGetsThePatientAndTheDoctorIdAndDevice) {
  Lookup lookup;
  TParusObject o = referral();
  ReferralPatientFields f;
  ASSERT_TRUE(FindReferralDoctor(o, false, lookup.services(), f));
  EXPECT_EQ(f.fio, QStringLiteral("Сидоров"));
  EXPECT_EQ(f.name, QStringLiteral("Пётр"));
  EXPECT_EQ(f.pantr, QStringLiteral("Ильич"));
  // F maps to 1; the next test shows that other codes give 0.
  EXPECT_EQ(f.gender, 1);
  EXPECT_EQ(f.birthYear, "1961");
  EXPECT_EQ(f.birthMonth, "02");
  EXPECT_EQ(f.birthDay, "03");
  EXPECT_EQ(f.doctor, QStringLiteral("КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА"));
  ASSERT_EQ(lookup.asked.size(), 1u);
  // The name shown on the form and the name looked up must be the same string.
  EXPECT_EQ(lookup.asked[0], f.doctor);
  EXPECT_EQ(o.DoctorID, 31);
  EXPECT_EQ(o.DeviceNumber, 123456);

  // With the flag set, the three name parts go into fio together. The same f is passed again, so
  // the empty name shows that the value from the first call is cleared.
  ASSERT_TRUE(FindReferralDoctor(o, true, lookup.services(), f));
  EXPECT_EQ(f.fio, QStringLiteral("Сидоров Пётр Ильич"));
  EXPECT_TRUE(f.name.isEmpty());
}

TEST(CdaReferral, OnlyAnUpperCaseFIsFemale) {
  Lookup lookup;
  // Covers lower case, the male code, an empty code, a longer text starting with F and a letter
  // outside ASCII; none of them is an error.
  for (const char* code : {"f", "M", "", "FF", "Ж"}) {
    TParusObject o = referral();
    o.GenderCode = QString::fromUtf8(code);
    ReferralPatientFields f;
    ASSERT_TRUE(FindReferralDoctor(o, false, lookup.services(), f));
    EXPECT_EQ(f.gender, 0) << code;
  }
}

TEST(CdaReferral, AnUnreadableBirthTimeStopsBeforeTheDoctorAndTheDevice) {
  // One digit short of an eight-digit date, a letter O in place of a zero, and empty.
  for (const char* birth : {"1961020", "1961O203", ""}) {
    Lookup lookup;
    TParusObject o = referral();
    o.BirthTime = birth;
    ReferralPatientFields f;
    std::string error;
    EXPECT_FALSE(FindReferralDoctor(o, false, lookup.services(), f, &error)) << birth;
    // Name and gender are filled before the birth time is examined, so a caller that gets false
    // still holds a partly filled f.
    EXPECT_EQ(f.fio, QStringLiteral("Сидоров"));
    EXPECT_EQ(f.gender, 1);
    EXPECT_FALSE(f.birthFilled);
    EXPECT_TRUE(lookup.asked.empty());
    EXPECT_EQ(o.DoctorID, 0);
  }
}

TEST(CdaReferral, ADatabaseErrorLeavesTheDeviceUnread) {
  TParusObject o = referral();
  ReferralServices s;
  // An empty optional together with an error text reports a failed query.
  s.doctorId = [](const QString&, QString* error) -> std::optional<int> {
    *error = "lost connection";
    return std::nullopt;
  };
  bool deviceRead = false;
  s.cardiomoduleNumber = [&] {
    deviceRead = true;
    return 1;
  };
  ReferralPatientFields f;
  std::string error;
  EXPECT_FALSE(FindReferralDoctor(o, false, s, f, &error));
  // Searches for the text rather than comparing it, so the message may have words around the
  // database's own.
  EXPECT_NE(error.find("lost connection"), std::string::npos);
  EXPECT_FALSE(deviceRead);
  // The name is put together before the lookup and stays filled when the lookup fails.
  EXPECT_EQ(f.doctor, QStringLiteral("КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА"));
}

}  // namespace
}  // namespace talvesk::exchange
