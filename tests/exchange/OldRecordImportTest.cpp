/*
 * Generates small archives and long-recording folders, imports them into a copy of the template
 * database and compares the resulting rows with the generated samples. A test first writes its
 * folder, may then damage or change it, runs the importer, and reads the outcome back with plain
 * SQL. ECG blobs are unpacked again and compared lead by lead, after both sides are brought to the
 * same zero level. Row counts taken before and after an import show whether it wrote anything.
 * Repeated imports must find the studies already stored, and a failed import must leave the counts
 * as they were.
 */
#include <gtest/gtest.h>

#include "OldArchiveGenerator.h"
#include "StoreFixture.h"
#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "exchange/OldRecordImport.h"

namespace talvesk {
namespace {

namespace gen = test::oldgen;
using exchange::ImportOutcome;

// The decoded leads of a stored ECG row, as the work place reads them.
std::vector<std::vector<std::int16_t>> decodedLeads(const test::Values& row) {
  TW12ECGObj ecg;
  // Lead count, length and frequency come from the row's own columns and are set before ReadPacked
  // runs, so a wrong column shows up as wrongly decoded samples too.
  ecg.Header.LeadsCount = static_cast<std::uint8_t>(row.at("LEADS_COUNT").toInt());
  ecg.Header.LenghtSec = static_cast<std::uint16_t>(row.at("LENGHTSEC").toInt());
  ecg.Header.Frequency = static_cast<std::uint16_t>(row.at("FREQUENCY").toInt());
  const QByteArray blob = row.at("ECGDATA").toByteArray();
  // The check is an EXPECT because gtest's ASSERT macros need a function returning void. A blob
  // that unpacks to nothing is therefore reported here, and the callers' checks of the lead count
  // come next.
  EXPECT_GT(ecg.ReadPacked(std::span(reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                     static_cast<std::size_t>(blob.size()))),
            0u);
  return ecg.UnPackedECG;
}

std::vector<std::uint8_t> bytes(const QVariant& v) {
  const QByteArray b = v.toByteArray();
  return {b.begin(), b.end()};
}

// n must not exceed s.size(), since the end iterator is computed without a check.
gen::Samples first(const gen::Samples& s, std::size_t n) { return {s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n)}; }

// The stored form keeps a lead's shape from its first sample on, not its
// level: what a lead reads back as.
gen::Samples shape(const gen::Samples& s) {
  gen::Samples out(s);
  // The level is taken from the untouched input s. Subtracting out.front() instead would turn it
  // into 0 at the first step and leave the rest unshifted. {5, 7, 4} becomes {0, 2, -1}. An empty
  // input never reaches s.front(), because the loop has nothing to visit.
  for (auto& v : out) v = static_cast<std::int16_t>(v - s.front());
  return out;
}

// gtest builds a new fixture for each test, so the temporary folder and the database copy start
// fresh and tests cannot see each other's rows. The "dta" folder itself is not created here; the
// test's writers do that, and one test relies on its absence.
class OldRecordImportTest : public ::testing::Test {
 protected:
  db::Connection& c() { return base.db(); }
  std::filesystem::path folder() const { return dir.path() / "dta"; }

  ImportOutcome importDta() { return exchange::ImportDtaStudies(c(), folder(), settings); }
  ImportOutcome importTven() { return exchange::ImportTvenStudy(c(), folder(), settings); }

  // A snapshot for "nothing was written" checks. The defaulted comparison looks at all three
  // numbers, and the braces take them in the order patients, studies, ECG rows.
  struct Counts {
    int patients, studies, ecgs;
    bool operator==(const Counts&) const = default;
  };
  Counts counts() {
    return {test::count(c(), "SELECT COUNT(*) FROM pacient"), test::count(c(), "SELECT COUNT(*) FROM study"),
            test::count(c(), "SELECT COUNT(*) FROM ecg")};
  }
  // Ordering by id gives the rows in the order they were inserted. Tests index them by position:
  // the main recording first, then the long lead if there is one, then the probe.
  std::vector<test::Values> ecgRows(int studyId) {
    return test::select(c(), "SELECT * FROM ecg WHERE study_id = :id ORDER BY id", {{"id", studyId}});
  }
  // at(0) throws when the study does not exist, which gtest reports as a failure of the test
  // instead of reading past an empty result.
  test::Values studyRow(int id) { return test::select(c(), "SELECT * FROM study WHERE id = :id", {{"id", id}}).at(0); }
  test::Values patientOf(int studyId) {
    return test::select(c(), "SELECT p.* FROM pacient p JOIN study s ON s.pacient_id = p.id WHERE s.id = :id",
                        {{"id", studyId}})
        .at(0);
  }

  test::TempDir dir;
  test::TemplateCopy base;
  store::StoreSettings settings = test::testSettings();  // 5 March 2024
};

// Two studies of the archive and a deleted slot between them.
struct TwoStudies {
  gen::Study a, blank, b;
  TwoStudies() {
    a = gen::fullStudy(0);
    a.dni = 12;
    a.codes = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

    // A name of spaces alone marks the deleted slot. The import counts it as skipped and must go
    // on to the study behind it.
    blank.fullName = "   ";

    b.fullName = "Ёлкина МА";
    b.sex = "Ж";
    // Two-digit years fall into either century: 12 reads back as 2012 here, and the recording year
    // 98 below as 1998.
    b.birthYear = 12;
    b.format = 0;
    b.electrodeOff = 1;
    b.probeKind = 3;
    // Each lead gets its own wave, so two leads swapped by the import would not compare equal.
    for (std::size_t k = 0; k < 10; ++k) b.stored[k] = gen::wave(2500, 40 + static_cast<int>(k));
    for (std::size_t k = 0; k < 3; ++k) b.probe[k] = gen::wave(1248, 50 + static_cast<int>(k));
    b.year = 98;
    b.month = 11;
    b.day = 2;
  }
  std::vector<gen::Study> all() const { return {a, blank, b}; }
};

TEST_F(OldRecordImportTest, TwoStudiesBecomeRowsWhoseSamplesAreTheGenerators) {
  const TwoStudies s;
  gen::writeArchive(folder(), s.all());
  gen::writeDiagnosisNames(folder(), {{30, "Ишемическая болезнь"}});

  const ImportOutcome out = importDta();
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  EXPECT_EQ(out.written, 2);
  EXPECT_EQ(out.skipped, 1);
  // Five ECG rows: the first study has a main recording, a long lead and a probe, the second a
  // main recording and a probe.
  EXPECT_EQ(counts(), (Counts{2, 2, 5}));
  const auto studies = test::select(c(), "SELECT id FROM study ORDER BY id");
  // Ascending ids follow the archive order, so the first row is study a and the last one b. The
  // outcome must name b as the study to open.
  const int idA = studies.at(0).at("ID").toInt(), idB = studies.at(1).at("ID").toInt();
  EXPECT_EQ(out.lastStudyId, idB);

  // The first study: patient, study columns and three ECG rows.
  const test::Values pa = patientOf(idA);
  EXPECT_EQ(pa.at("FAM").toString(), "ПЕТРОВ");
  EXPECT_EQ(pa.at("NAME").toString(), "ИВАН");
  EXPECT_EQ(pa.at("PNAME").toString(), "ПЕТРОВИЧ");
  EXPECT_EQ(pa.at("BIRTH_DATE").toDate(), QDate(1945, 1, 1));
  EXPECT_EQ(pa.at("ONLY_BIRTH_YEAR").toInt(), 1);
  EXPECT_EQ(pa.at("GENDER").toInt(), 1);
  EXPECT_EQ(pa.at("MIP_ID_NUM").toString(), "AB123456");
  EXPECT_EQ(pa.at("ADDRESS").toString(), "УЛ. ЛЕНИНА, 5");
  const test::Values sa = studyRow(idA);
  EXPECT_EQ(sa.at("INPUTDATETIME").toDateTime().date(), QDate(2009, 3, 14));
  EXPECT_EQ(sa.at("ADS").toInt(), 130);
  EXPECT_EQ(sa.at("ADD").toInt(), 85);
  EXPECT_EQ(sa.at("KONS").toInt(), 2);
  EXPECT_EQ(sa.at("DNI").toInt(), 12);
  EXPECT_EQ(sa.at("CITO").toInt(), 2);
  EXPECT_EQ(sa.at("COMMENT").toString(), "повторно");
  EXPECT_EQ(sa.at("APMFLAG").toInt(), 0);
  EXPECT_EQ(bytes(sa.at("ZAKL")), (std::vector<std::uint8_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(bytes(sa.at("MEDIK")), (std::vector<std::uint8_t>{11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Code 30 is stored as the diagnosis list's id of its archive name.
  const int diagnosis = test::count(c(), "SELECT kd FROM diagn WHERE name = 'Ишемическая болезнь'");
  EXPECT_GT(diagnosis, 0);
  // KD is a row of one-byte slots, so the expected id is cast to a byte; the comparison holds as
  // long as the diagnosis list's id stays below 256.
  EXPECT_EQ(bytes(sa.at("KD")), (std::vector<std::uint8_t>{7, 0, static_cast<std::uint8_t>(diagnosis), 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(test::scalar(c(), "SELECT a.name FROM area a JOIN study s ON s.area_id = a.id WHERE s.id = :id", {{"id", idA}})
                .toString(),
            "УЧАСТОК 3");
  EXPECT_EQ(test::scalar(c(), "SELECT d.name FROM doctor d JOIN study s ON s.doctor_id = d.id WHERE s.id = :id",
                         {{"id", idA}})
                .toString(),
            "СИДОРОВА");

  const auto rowsA = ecgRows(idA);
  ASSERT_EQ(rowsA.size(), 3u);
  const test::Values& mainA = rowsA[0];
  EXPECT_EQ(mainA.at("TYPE").toInt(), 0);
  EXPECT_EQ(mainA.at("LEADS_COUNT").toInt(), 12);
  EXPECT_EQ(mainA.at("LENGHTSEC").toInt(), 10);
  EXPECT_EQ(mainA.at("FREQUENCY").toInt(), 250);
  EXPECT_EQ(mainA.at("STROK").toInt(), 12);
  EXPECT_EQ(mainA.at("ELECTRODESCONTROL").toInt(), 1);
  EXPECT_EQ(mainA.at("NEB").toInt(), 1);
  EXPECT_TRUE(mainA.at("QRSDATA").isNull());
  EXPECT_EQ(bytes(mainA.at("LEADS")), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  const auto leadsA = decodedLeads(mainA);
  ASSERT_EQ(leadsA.size(), 12u);
  // Position of each recorded lead among the twelve decoded ones. The archive holds I, II, V1 to
  // V6, aVR and aVF; stored[8] lands at index 3 and stored[9] at index 5. Indexes 2 and 4 are
  // missing from the table because III and aVL are computed.
  const std::array<int, 10> place{0, 1, 6, 7, 8, 9, 10, 11, 3, 5};
  std::array<gen::Samples, 10> storedA;
  for (std::size_t k = 0; k < 10; ++k) storedA[k] = shape(s.a.stored[k]);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(leadsA[static_cast<std::size_t>(place[k])], storedA[k]) << k;
  // III is II minus I, and aVL is minus the sum of aVR and aVF, since the three augmented leads
  // add up to zero. The check uses the shifted samples, because the derived leads are built from
  // the stored form. ASSERT stops at the first wrong sample instead of reporting thousands.
  for (std::size_t j = 0; j < 2500; ++j) {
    ASSERT_EQ(leadsA[2][j], storedA[1][j] - storedA[0][j]);
    ASSERT_EQ(leadsA[4][j], -storedA[8][j] - storedA[9][j]);
  }
  // The long lead: 60 s at 125 Hz of lead II.
  const test::Values& longA = rowsA[1];
  EXPECT_EQ(longA.at("TYPE").toInt(), 1);
  EXPECT_EQ(longA.at("LENGHTSEC").toInt(), 60);
  EXPECT_EQ(longA.at("FREQUENCY").toInt(), 125);
  EXPECT_EQ(bytes(longA.at("LEADS")), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(decodedLeads(longA).at(0), shape(s.a.longSamples));
  // The hyperventilation probe with the Nehb leads.
  const test::Values& probeA = rowsA[2];
  EXPECT_EQ(probeA.at("TYPE").toInt(), 8);
  EXPECT_EQ(probeA.at("LEADS_COUNT").toInt(), 3);
  EXPECT_EQ(probeA.at("LENGHTSEC").toInt(), 5);
  EXPECT_EQ(bytes(probeA.at("LEADS")), (std::vector<std::uint8_t>{13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const auto probe = decodedLeads(probeA);
  // The generator supplies 1248 samples per probe lead, while the row holds whole seconds and
  // decodes to more. The gap at indexes 1248 and 1249 must be filled with the last real sample,
  // not with zeros, which would show as a jump at the end of the trace.
  for (std::size_t k = 0; k < 3; ++k) {
    const gen::Samples expected = shape(s.a.probe[k]);
    EXPECT_EQ(first(probe.at(k), 1248), expected) << k;
    EXPECT_EQ(probe[k][1248], expected[1247]) << k;
    EXPECT_EQ(probe[k][1249], expected[1247]) << k;
  }

  // The second study: initials, a female patient, the short format.
  const test::Values pb = patientOf(idB);
  // Upper-casing has to handle Ё as well, which lies outside the unbroken А to Я range of the code
  // tables.
  EXPECT_EQ(pb.at("FAM").toString(), "ЁЛКИНА");
  EXPECT_EQ(pb.at("NAME").toString(), "М");
  EXPECT_EQ(pb.at("PNAME").toString(), "А");
  EXPECT_EQ(pb.at("GENDER").toInt(), 0);
  EXPECT_EQ(pb.at("BIRTH_DATE").toDate(), QDate(2012, 1, 1));
  EXPECT_EQ(studyRow(idB).at("INPUTDATETIME").toDateTime().date(), QDate(1998, 11, 2));
  const auto rowsB = ecgRows(idB);
  // No long lead was set for b, so its probe is the second row, not the third as in study a.
  ASSERT_EQ(rowsB.size(), 2u);
  EXPECT_EQ(rowsB[0].at("LENGHTSEC").toInt(), 4);
  EXPECT_EQ(rowsB[0].at("FREQUENCY").toInt(), 200);
  EXPECT_EQ(rowsB[0].at("ELECTRODESCONTROL").toInt(), 0);
  const auto leadsB = decodedLeads(rowsB[0]);
  // Format 0 means 4 s at 200 Hz here, which is 800 samples. The generator wrote 2500 per lead, so
  // the comparison takes the first 800 and the rest must not reach the row.
  for (std::size_t k = 0; k < 10; ++k)
    EXPECT_EQ(leadsB.at(static_cast<std::size_t>(place[k])), shape(first(s.b.stored[k], 800))) << k;
  EXPECT_EQ(rowsB[1].at("TYPE").toInt(), 5);
  EXPECT_EQ(bytes(rowsB[1].at("LEADS")), (std::vector<std::uint8_t>{7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(OldRecordImportTest, SecondImportWritesNothingAndEndsOnTheSameStudy) {
  gen::writeArchive(folder(), TwoStudies().all());
  const ImportOutcome once = importDta();
  ASSERT_TRUE(once.ok) << once.message.toStdString();
  const Counts after = counts();
  const ImportOutcome twice = importDta();
  ASSERT_TRUE(twice.ok) << twice.message.toStdString();
  EXPECT_EQ(counts(), after);
  EXPECT_EQ(twice.written, 0);
  // Both named studies are found again. The blank slot counts as neither written nor matched.
  EXPECT_EQ(twice.matched, 2);
  // A run that writes nothing still has to name the study to open, so the id comes from the
  // matched row.
  EXPECT_EQ(twice.lastStudyId, once.lastStudyId);
}

TEST_F(OldRecordImportTest, AnotherRecordingOfTheSamePatientAndDayIsANewStudy) {
  TwoStudies s;
  gen::writeArchive(folder(), {s.a});
  ASSERT_TRUE(importDta().ok);
  // The same header with other samples at the same archive position.
  s.a.stored[0] = gen::wave(2500, 77);
  gen::writeArchive(folder(), {s.a});
  const ImportOutcome out = importDta();
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  EXPECT_EQ(out.written, 1);
  // The patient is reused, the study is new, and it brings its own main, long-lead and probe rows:
  // 3 + 3 = 6.
  EXPECT_EQ(counts(), (Counts{1, 2, 6}));
}

TEST_F(OldRecordImportTest, MissingOrDamagedFileStopsBeforeAnyWriteWithItsName) {
  // Each case starts from a complete archive of three slots and breaks one file. Five extra bytes
  // leave dan.dta with a broken last record, kat.dta keeps two records of 11 bytes out of three,
  // and otv.dta ends one byte before its third record of 32 bytes. The long-lead and probe files
  // matter here because the studies refer to them.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    const char* file;
  } cases[] = {
      {"no dan.dta", [](const auto& f) { std::filesystem::remove(f / "dan.dta"); }, "dan.dta"},
      {"dan.dta with half a record", [](const auto& f) { std::ofstream(f / "dan.dta", std::ios::app) << "12345"; },
       "dan.dta"},
      {"no ekg2.dta", [](const auto& f) { std::filesystem::remove(f / "ekg2.dta"); }, "ekg2.dta"},
      {"short kat.dta", [](const auto& f) { std::filesystem::resize_file(f / "kat.dta", 2 * 11); }, "kat.dta"},
      {"short otv.dta", [](const auto& f) { std::filesystem::resize_file(f / "otv.dta", 3 * 32 - 1); }, "otv.dta"},
      {"no ekgd.dta for a long lead", [](const auto& f) { std::filesystem::remove(f / "ekgd.dta"); }, "ekgd.dta"},
      {"short ekgp.dta for a probe", [](const auto& f) { std::filesystem::resize_file(f / "ekgp.dta", 4212); },
       "ekgp.dta"},
      {"short dgncodes.dta", [](const auto& f) { std::filesystem::resize_file(f / "dgncodes.dta", 11); },
       "dgncodes.dta"},
  };
  // Taken once for the whole table: a case that leaves rows behind fails its own check and the
  // checks of the cases after it.
  const Counts before = counts();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Without the removal, damage from the previous case could remain and the error might name the
    // wrong file.
    std::filesystem::remove_all(folder());
    gen::writeArchive(folder(), TwoStudies().all());
    k.damage(folder());
    const ImportOutcome out = importDta();
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.message.indexOf(QString::fromLatin1(k.file)), -1) << out.message.toStdString();
    EXPECT_EQ(counts(), before);
  }
}

TEST_F(OldRecordImportTest, OptionalFilesMayBeMissing) {
  // No conclusion codes at all, and no probe or long-lead files where no
  // study has a probe or a long lead.
  TwoStudies s;
  // Both studies must stop referring to a long lead or a probe first. With such a reference the
  // absence of ekgd.dta, for one, is an error, as the damage test shows.
  s.a.longLead = 0;
  s.a.probeKind = 0;
  s.b.probeKind = 0;
  gen::FileNames names;
  names.dgn = "";
  names.ekgd = "";
  names.ekgp = "";
  gen::writeArchive(folder(), s.all(), names);
  const ImportOutcome out = importDta();
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  // Each study is left with its main recording alone, so two ECG rows remain.
  EXPECT_EQ(counts(), (Counts{2, 2, 2}));
  EXPECT_EQ(studyRow(out.lastStudyId).at("CITO").toInt(), 0);
}

TEST_F(OldRecordImportTest, PacemakerDataGoesIntoEveryEcgRow) {
  TwoStudies s;
  gen::writeArchive(folder(), {s.a});
  // The zero in the middle matters: a copy that treated the data as zero-ended text would lose the
  // 7 behind it.
  const gen::Bytes pacemaker{1, 2, 3, 250, 0, 7};
  gen::writeFile(folder() / "Peism_pok.dta", pacemaker);
  IniFile ini(folder() / "Pacient.dta");
  // No save() follows, so the value reaches the disk through the auto-save that writePatient
  // switches off. The import below reads the file while this object still exists.
  ini.writeInteger("Common", "HeartPacemakerType", 2);
  const ImportOutcome out = importDta();
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  // Type 2 in the patient file reads back as 3 in the study row; the first import test expects 0
  // in the same column.
  EXPECT_EQ(studyRow(out.lastStudyId).at("APMFLAG").toInt(), 3);
  const auto rows = ecgRows(out.lastStudyId);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(bytes(row.at("QRSDATA")), pacemaker);
}

TEST_F(OldRecordImportTest, EmptyArchiveEndsOnTheDatabasesLastStudy) {
  gen::writeArchive(folder(), {});
  const int patient = test::addPatient(c(), QStringLiteral("СИДОРОВ"));
  // The study is added directly to the database and does not come from the archive, so its id can
  // be reported only by asking the database for its last study.
  const int study = test::addStudy(c(), patient);
  const ImportOutcome out = importDta();
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  EXPECT_EQ(out.lastStudyId, study);
}

// ---- the long-recording patient file ----

struct TvenFiles {
  std::vector<gen::Samples> records;
  explicit TvenFiles(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) records.push_back(gen::wave(2500, 48 + static_cast<int>(k)));
  }
};

void writePatient(const std::filesystem::path& folder, std::optional<int> leadsCount, const std::string& fam = "Иванова") {
  std::filesystem::create_directories(folder);
  IniFile ini(folder / "Pacient.dta");
  // With auto-save off the keys are collected and written by the single save() at the end, whose
  // result can then be checked.
  ini.setAutoSave(false);
  ini.writeString("Police", "Fam", fam);
  ini.writeString("Police", "Name", "Анна");
  ini.writeString("Police", "PName", "Петровна");
  ini.writeString("Police", "BirthDate", "17.05.1960");
  ini.writeInteger("Police", "Gender", 0);
  ini.writeString("Police", "WorkPlace", "завод12345");
  ini.writeString("Common", "Ucast", "Участок 1");
  ini.writeString("Common", "Wrac", "Петров");
  ini.writeInteger("Common", "ads", 120);
  ini.writeInteger("Common", "kd1", 5);
  ini.writeString("Common", "TVENEditTime", "14.03.2024 10:15:30");
  // An absent count leaves the key out instead of writing a zero. A count already present in an
  // existing file would stay, so callers that need the key missing clear the folder first.
  if (leadsCount) ini.writeInteger("Common", "LeadsCount", *leadsCount);
  // ASSERT returns from this helper only; the calling test carries on and meets the missing data
  // in its own checks.
  ASSERT_TRUE(ini.save());
}

TEST_F(OldRecordImportTest, TvenLeadsAreStoredByTheirLeadCount) {
  struct Case {
    std::optional<int> leads;
    std::size_t records;
    std::vector<std::uint8_t> channels;
  } cases[] = {{3, 3, {8, 11, 6}}, {std::nullopt, 3, {8, 11, 6}}, {4, 4, {5, 6, 8, 11}},
               {12, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.records);
    // Each case gets its own database. The patient is the same in all of them, so a shared one
    // would mix the rows that the queries below read without a filter.
    test::TemplateCopy own;
    std::filesystem::remove_all(folder());
    writePatient(folder(), k.leads);
    const TvenFiles t(k.records);
    gen::writeFile(folder() / "tven.dta", gen::tvenFile(t.records));
    const ImportOutcome out = exchange::ImportTvenStudy(own.db(), folder(), settings);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    ASSERT_GT(out.lastStudyId, 0);
    const auto rows = test::select(own.db(), "SELECT * FROM ecg WHERE study_id = :id", {{"id", out.lastStudyId}});
    ASSERT_EQ(rows.size(), 1u);
    const int count = static_cast<int>(k.channels.size());
    EXPECT_EQ(rows[0].at("LEADS_COUNT").toInt(), count);
    EXPECT_EQ(rows[0].at("LENGHTSEC").toInt(), 10);
    EXPECT_EQ(rows[0].at("ELECTRODESCONTROL").toInt(), 1);
    auto leads = bytes(rows[0].at("LEADS"));
    // The column is padded with zeros after the used channels, as the archive test shows. Cutting
    // it to the expected length leaves the channel numbers to compare.
    leads.resize(k.channels.size());
    EXPECT_EQ(leads, k.channels);
    const auto decoded = decodedLeads(rows[0]);
    ASSERT_EQ(decoded.size(), k.channels.size());
    if (count == 12) {
      // The records are I, II and V1 to V6; the chest leads start at index 6, behind the six limb
      // leads.
      const std::array<int, 8> place{0, 1, 6, 7, 8, 9, 10, 11};
      for (std::size_t r = 0; r < 8; ++r)
        EXPECT_EQ(decoded[static_cast<std::size_t>(place[r])], shape(t.records[r])) << r;
      // aVR and aVF are derived from the recorded I and II, then stored from
      // their own first samples; III follows from I and II on reading.
      gen::Samples avr(2500), avf(2500);
      for (std::size_t j = 0; j < 2500; ++j) {
        const int i1 = t.records[0][j], i2 = t.records[1][j];
        // The integer rounding is part of the expectation. With I = 3 and II = 4, aVR is -7 / 2 =
        // -3, cut towards zero, and aVF is 4 - 3 / 2 = 3. Writing aVF as (2 * II - I) / 2 would
        // give 2 and no longer match.
        avr[j] = static_cast<std::int16_t>(-(i1 + i2) / 2);
        avf[j] = static_cast<std::int16_t>(i2 - i1 / 2);
        ASSERT_EQ(decoded[2][j], decoded[1][j] - decoded[0][j]);
      }
      EXPECT_EQ(decoded[3], shape(avr));
      EXPECT_EQ(decoded[5], shape(avf));
    } else {
      // Channel by channel in record order; with four leads the first record is aVL.
      for (std::size_t ch = 0; ch < k.channels.size(); ++ch) EXPECT_EQ(decoded[ch], shape(t.records[ch])) << ch;
    }
    const auto study = test::select(own.db(), "SELECT * FROM study WHERE id = :id", {{"id", out.lastStudyId}}).at(0);
    EXPECT_EQ(study.at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(10, 15, 30)));
    EXPECT_EQ(study.at("ADS").toInt(), 120);
    EXPECT_EQ(bytes(study.at("KD")), (std::vector<std::uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto patient = test::select(own.db(), "SELECT * FROM pacient").at(0);
    EXPECT_EQ(patient.at("FAM").toString(), "ИВАНОВА");
    EXPECT_EQ(patient.at("GENDER").toInt(), 0);
    EXPECT_EQ(patient.at("BIRTH_DATE").toDate(), QDate(1960, 5, 17));
  }
}

TEST_F(OldRecordImportTest, SecondTvenImportWritesNothingAndEndsOnTheSameStudy) {
  writePatient(folder(), 3);
  gen::writeFile(folder() / "tven.dta", gen::tvenFile(TvenFiles(3).records));
  const ImportOutcome once = importTven();
  ASSERT_TRUE(once.ok) << once.message.toStdString();
  EXPECT_EQ(once.written, 1);
  const Counts after = counts();
  const ImportOutcome twice = importTven();
  ASSERT_TRUE(twice.ok) << twice.message.toStdString();
  EXPECT_EQ(twice.written, 0);
  // The second run finds the stored study and reports its id, so the start can open it without
  // adding a copy.
  EXPECT_EQ(twice.lastStudyId, once.lastStudyId);
  EXPECT_EQ(counts(), after);
}

TEST_F(OldRecordImportTest, AbsentRecordingTimeIsDayZeroAndMatchesOnTheNextRun) {
  writePatient(folder(), 3);
  IniFile ini(folder() / "Pacient.dta");
  ini.deleteKey("Common", "TVENEditTime");
  gen::writeFile(folder() / "tven.dta", gen::tvenFile(TvenFiles(3).records));
  const ImportOutcome once = importTven();
  ASSERT_TRUE(once.ok) << once.message.toStdString();
  // 30 December 1899 is the zero of the Delphi and OLE date count. A fixed value lets the second
  // run find the study; the current time would differ on each run and add a duplicate.
  EXPECT_EQ(studyRow(once.lastStudyId).at("INPUTDATETIME").toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  const Counts after = counts();
  const ImportOutcome twice = importTven();
  ASSERT_TRUE(twice.ok) << twice.message.toStdString();
  EXPECT_EQ(twice.lastStudyId, once.lastStudyId);
  EXPECT_EQ(counts(), after);
}

TEST_F(OldRecordImportTest, TvenImportWritesNothingWithoutItsFilesOrAName) {
  const Counts before = counts();
  // No files at all, then the patient file alone.
  ImportOutcome out = importTven();
  // Missing files are no error: the outcome stays ok, and a last study id of 0 tells the caller
  // that there is nothing to open.
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.lastStudyId, 0);
  writePatient(folder(), 3);
  out = importTven();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.lastStudyId, 0);
  // A name of blanks.
  writePatient(folder(), 3, "");
  IniFile ini(folder() / "Pacient.dta");
  ini.writeString("Police", "Name", "");
  ini.writeString("Police", "PName", "");
  gen::writeFile(folder() / "tven.dta", gen::tvenFile(TvenFiles(3).records));
  out = importTven();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.lastStudyId, 0);
  EXPECT_EQ(counts(), before);
}

TEST_F(OldRecordImportTest, ShortTvenFileStopsBeforeAnyWrite) {
  const Counts before = counts();
  writePatient(folder(), 12);
  // Twelve leads need eight records and seven are written. The message must name tven.dta, and no
  // patient or study may be left behind from before the shortage was found.
  gen::writeFile(folder() / "tven.dta", gen::tvenFile(TvenFiles(7).records));
  const ImportOutcome out = importTven();
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.message.indexOf(QStringLiteral("tven.dta")), -1) << out.message.toStdString();
  EXPECT_EQ(counts(), before);
}

}  // namespace
}  // namespace talvesk
