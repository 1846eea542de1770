/*
 * Stores patients, studies and ECG rows in a fixture database, loads them through StudyLoader, and
 * compares the filled record, the loader's layout, the shared state and the files in the data
 * folder with what was stored. One loader serves a whole test, so a second load runs over whatever
 * the first left behind, and several tests depend on that. The target is either w.current, the
 * record the loader was built with, or a separate record, and a load into a separate one must
 * leave the current one alone. In sample checks fixtureSample counts samples from 1, while the
 * lead buffers count from 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ArchiveFixture.h"
#include "archive/LongLeadFolder.h"
#include "archive/StudyLoader.h"
#include "core/IniFile.h"

namespace talvesk {
namespace {

using archive::StudyLoader;
namespace fs = std::filesystem;

class StudyLoaderTest : public ::testing::Test {
 protected:
  db::Connection& c() { return w.c(); }
  // The patient is inserted on the first call and reused afterwards, so every study made here
  // within one test belongs to the same person. A patient id of 0 means that none has been added
  // yet.
  int newStudy(const test::Values& more = {}, QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(10, 30))) {
    if (!patient)
      patient = test::addPatient(c(), "ПЕТРОВА", "АННА", "ИГОРЕВНА", 2, QDate(1985, 4, 12),
                                 {{"MIP_ID_NUM", "77 001"}, {"INSURANCE_COMPANY", "СОГАЗ"}, {"WORK_PLACE", "Завод"}});
    return test::addStudy(c(), patient, when, more);
  }
  // PacientNum is set to the requested id before each load, whichever record is passed in. Without
  // an error argument the message goes to a local string and is dropped.
  bool load(TPacientInfo& r, int id, QString* error = nullptr) {
    r.PacientNum = static_cast<std::uint32_t>(id);
    QString e;
    return loader.LoadStudy(c(), r, id, ecg, error ? error : &e);
  }
  fs::path dataFile(const std::string& rel) const { return w.data.path() / rel; }

  // Must stay above loader: members are initialised in declaration order, and loader's initializer
  // takes the state, the current record and the data path from here.
  test::ArchiveDb w;
  StudyLoader loader{w.state, w.current, w.data.path()};
  TW12ECGObj ecg;
  int patient = 0;
};

TEST_F(StudyLoaderTest, HeaderInputTimeCodesAndMainLeadsOfARestEcg) {
  const int id = newStudy({{"COMMENT", "норма"}, {"FROMIP", "10.0.0.7:W12"}, {"IDFROM", 44}, {"CITO", 2},
                           {"ZAKL", test::bytes({41, 7, 0, 0, 0, 0, 0, 0, 0, 0})}});
  // After the study id come row type, channel count, seconds and sampling frequency. 10 s at 250
  // Hz gives the 2500 samples per lead checked below.
  test::addEcgRow(c(), id, 0, 12, 10, 250, {{"NEB", 1}, {"BREATH", 321}});
  w.current.PacientNum = id;
  QString error;
  ASSERT_TRUE(load(w.current, id, &error)) << error.toStdString();

  const TPacientInfo& r = w.current;
  EXPECT_EQ(r.FIO(), "ПЕТРОВА АННА ИГОРЕВНА");
  EXPECT_EQ(r.SexS(), "Ж");
  // The two years come back in different forms: the birth year whole, as 1985, and the input year
  // as its last two digits, 24 for 2024.
  EXPECT_EQ(r.BirthYear2Digit(), 1985);
  EXPECT_EQ(r.BirthDayOfMonth(), 12);
  EXPECT_EQ(r.BirthMonth(), 4);
  // Stored in lower case, returned in capitals.
  EXPECT_EQ(r.Comment(), "НОРМА");
  EXPECT_EQ(r.PolicyNum(), "77 001");
  EXPECT_EQ(r.InputDay(), 5);
  EXPECT_EQ(r.InputTime().value(InputTimeBlock::Year), 24);
  EXPECT_EQ(r.OriginDatabase, "10.0.0.7:W12");
  EXPECT_EQ(r.OriginStudyID, 44);
  // Slot 0 comes from the CITO column, here 2. The ZAKL bytes follow one place later, so blob byte
  // 0 (41) lands in slot 1 and byte 1 (7) in slot 2.
  EXPECT_EQ(r.ConclusionResult[0], 2);
  EXPECT_EQ(r.ConclusionResult[1], 41);
  EXPECT_EQ(r.ConclusionResult[2], 7);
  EXPECT_EQ(r.Neb, 1);
  EXPECT_EQ(r.Breath, 321);
  EXPECT_EQ(r.SamplesPerLead(), 2500);
  EXPECT_EQ(r.LeadList[15], 1);  // class code of a type-0 row
  EXPECT_TRUE(r.HeaderCopy == r.Header());
  // Stored leads come back as packed; lead I and V1 are stored ones.
  for (int i : {1, 17, 2500}) {
    EXPECT_EQ(r.MainSamples().at(1, i - 1), test::fixtureSample(1, i));
    EXPECT_EQ(r.MainSamples().at(7, i - 1), test::fixtureSample(7, i));
  }
  EXPECT_EQ(w.state.StudyNum, id);
  EXPECT_EQ(loader.layout().LeadSetMode, 5);  // layout code 0
}

// A record loaded after another study keeps nothing of it that the study
// lacks: neither the other patient's birth day and month nor its input time.
TEST_F(StudyLoaderTest, AStudyWithoutBirthDateOrInputTimeKeepsNothingOfTheStudyBefore) {
  const int full = newStudy();
  // A default QDate and a default QDateTime are null, so neither date is known for this study. No
  // ECG row is added to it either, and the load must still succeed.
  const int bare = test::addStudy(c(), test::addPatient(c(), "БЕЗДАТОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate()), QDateTime());
  ASSERT_TRUE(load(w.current, full));
  ASSERT_EQ(w.current.BirthDayOfMonth(), 12);
  ASSERT_EQ(w.current.InputDay(), 5);
  QString error;
  ASSERT_TRUE(load(w.current, bare, &error)) << error.toStdString();
  EXPECT_EQ(w.current.FIO(), "БЕЗДАТОВ ИВАН ИВАНОВИЧ");
  // An absent date reads as 1 January and an absent time as 00:00. The first load put 12 and 5 in
  // these day fields, so a leftover value cannot pass for the default.
  EXPECT_EQ(w.current.BirthDayOfMonth(), 1);
  EXPECT_EQ(w.current.BirthMonth(), 1);
  EXPECT_EQ(w.current.InputDay(), 1);
  EXPECT_EQ(w.current.InputMonth(), 1);
  EXPECT_EQ(w.current.InputTime().value(InputTimeBlock::Hour), 0);
  EXPECT_EQ(w.current.InputTime().value(InputTimeBlock::Minute), 0);
}

// One main ECG row and the layout expected from it. The fields up to leads go into the row, with
// strok as its layout code; order and leadSetMode are what the loader must report. Unused places
// in order are 0.
struct LayoutCase {
  const char* name;
  int type, channels, strok;
  QByteArray leads;
  std::array<int, 12> order;
  int leadSetMode;
};

TEST_F(StudyLoaderTest, LeadLayoutOfEachMainRowKind) {
  const LayoutCase cases[] = {
      {"layout 6 swaps 4-6 with 7-9", 0, 12, 6, test::leadBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}, 0},
      {"type 19 is six leads on four channels", 19, 4, 0, test::leadBytes({1, 2, 3, 4}),
       {5, 6, 8, 11, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"type 18 is two channels", 18, 2, 2, test::leadBytes({1, 11}), {1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5},
      {"layout 6 with seven channels", 14, 7, 6, test::leadBytes({1, 2, 7, 8, 9, 10, 0}),
       {1, 2, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}, 1},
  };
  // Each case gets its own study and a fresh record but shares the loader, so the layout reported
  // for one case must replace that of the case before.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const int id = newStudy();
    test::addEcgRow(c(), id, k.type, k.channels, 10, 250, {{"STROK", k.strok}, {"LEADS", k.leads}});
    TPacientInfo r;
    // What an earlier record left in the image must not survive the load.
    r.ImageArea().SourceDevice = 99;
    // The fill makes unwritten bytes visible: a 16-bit word the load skipped would read as 0xAAAA
    // instead of a lead code or zero.
    r.ImageArea().Extra.fill(0xAA);
    QString error;
    ASSERT_TRUE(load(r, id, &error)) << error.toStdString();
    EXPECT_EQ(loader.layout().LeadOrder, k.order);
    // The image copies printing reads: class code, the twelve lead codes,
    // then the layout code as a 32-bit integer.
    const auto& image = r.ImageArea();
    // Joins two bytes, low byte first, into a signed 16-bit value; the argument is a byte offset,
    // not a word index.
    auto word = [&image](std::size_t at) { return static_cast<std::int16_t>(image.Extra[at] | (image.Extra[at + 1] << 8)); };
    EXPECT_EQ(image.SourceDevice, r.LeadList[15]);
    EXPECT_NE(image.SourceDevice, 99);
    if (k.type == 19) {
      EXPECT_EQ(image.SourceDevice, 7);
    }
    // Lead codes take two bytes each from offset 0, so lead 1 is at 0 and lead 12 at 22. The
    // 32-bit layout code then starts at 24.
    for (std::size_t lead = 1; lead <= 12; ++lead) EXPECT_EQ(word(2 * (lead - 1)), r.LeadList[lead]) << lead;
    EXPECT_EQ(image.imageLeadCount(), r.LeadList[0]);
    // Upper half of the layout code. The codes used here are small, so it must be zero; checking
    // only the lower half would miss fill bytes left in 26 and 27.
    EXPECT_EQ(word(26), 0);
    // Entry 0 repeats the row's STROK value, except for type 19, where it is 4 although the row
    // stores 0.
    EXPECT_EQ(r.LeadList[0], k.type == 19 ? 4 : k.strok);
    EXPECT_EQ(loader.layout().LeadSetMode, k.leadSetMode);
    if (k.type == 19) {
      // Channel k is lead 5, 6, 8, 11 whatever the leads blob says.
      EXPECT_EQ(r.MainSamples().at(5, 99), test::fixtureSample(1, 100));
      EXPECT_EQ(r.MainSamples().at(11, 99), test::fixtureSample(4, 100));
      EXPECT_EQ(r.LeadList[0], 4);
      EXPECT_EQ(r.LeadList[4], 11);
    }
    if (k.type == 18) {
      // Only leads 1 and 11 are stored in this row. Lead 6 is filled in as lead 11 minus lead 1,
      // sample by sample, and is checked at both ends of the recording.
      for (int i : {0, 1, 2499}) EXPECT_EQ(r.MainSamples().at(6, i), r.MainSamples().at(11, i) - r.MainSamples().at(1, i));
    }
  }
}

QByteArray spikeRecord(int position, std::array<std::array<int, 3>, 3> a) {
  QByteArray b(28, '\0');
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      b[6 * r + 2 * c] = static_cast<char>(a[r][c] & 0xFF);
      b[6 * r + 2 * c + 1] = static_cast<char>((a[r][c] >> 8) & 0xFF);
    }
  for (int i = 0; i < 4; ++i) b[24 + i] = static_cast<char>((position >> (8 * i)) & 0xFF);
  return b;
}

// Records are taken in order, and the two edges are treated differently: one too close to the
// start is passed over and the walk goes on, while one too close to the end finishes the walk. The
// record at 200 would fit in the ECG, yet it must add nothing because it comes after the one at
// 2498. Positions count from 1, so position 100 touches buffer indexes 98, 99 and 100.
TEST_F(StudyLoaderTest, PacemakerSpikesAreAddedSkippedAndStopped) {
  const int id = newStudy({{"APMFLAG", 2}});
  const QByteArray spikes = spikeRecord(2, {{{90, 90, 90}, {90, 90, 90}, {90, 90, 90}}}) +  // too early: skipped
                            spikeRecord(100, {{{5, 0, 9}, {7, 3, 9}, {0, 0, 9}}}) +
                            spikeRecord(2498, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}) +        // near the end: stops
                            spikeRecord(200, {{{50, 50, 50}, {0, 0, 0}, {0, 0, 0}}});       // after the stop
  test::addEcgRow(c(), id, 0, 12, 10, 250, {{"QRSDATA", spikes}});
  TPacientInfo r;
  QString error;
  ASSERT_TRUE(load(r, id, &error)) << error.toStdString();

  const auto& L = loader.layout();
  EXPECT_TRUE(L.Pacemaker);
  EXPECT_EQ(L.PacemakerKind, 2);
  // The layout lists all four records, including the skipped one and those from the stop onwards;
  // only the adding to samples is selective.
  EXPECT_EQ(L.Spikes.size(), 4u);
  // Lead I: offsets -1 and 0 of sample 100, then a zero ends the record.
  EXPECT_EQ(r.MainSamples().at(1, 98), test::fixtureSample(1, 99) + 5);
  EXPECT_EQ(r.MainSamples().at(1, 99), test::fixtureSample(1, 100) + 7);
  EXPECT_EQ(r.MainSamples().at(1, 100), test::fixtureSample(1, 101));
  EXPECT_EQ(r.MainSamples().at(1, 199), test::fixtureSample(1, 200));  // after the stop
  EXPECT_EQ(r.MainSamples().at(1, 1), test::fixtureSample(1, 2));      // skipped record
  // Lead II's first amplitude is zero: nothing is added.
  EXPECT_EQ(r.MainSamples().at(2, 98), test::fixtureSample(2, 99));
  EXPECT_EQ(L.PacemakerMarks[98], 1);
  EXPECT_EQ(L.PacemakerMarks[99], 1);
  EXPECT_EQ(L.PacemakerMarks[100], 1);  // lead III reaches offset +1
  EXPECT_EQ(L.PacemakerMarks[101], 0);
  EXPECT_EQ(L.PacemakerMarks[199], 0);
  // The file receives the table exactly as stored, not just the records that were applied.
  EXPECT_EQ(test::readFile(dataFile("Peism_pok.dta")), spikes.toStdString());
}

// A damaged or hostile spike table loads its sound records and writes
// nothing outside the 2500 samples of the ECG: a position near INT_MAX once
// wrapped past the end test and was written far outside the lead buffer.
TEST_F(StudyLoaderTest, ADamagedSpikeTableLoadsItsSoundRecordsAndWritesNothingElse) {
  // N is the length of the test ECG, 10 s at 250 Hz. The extreme positions make position plus or
  // minus one leave the range of int, where signed arithmetic is undefined, so a limit test must
  // not depend on such a sum.
  constexpr int N = 2500, kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const QByteArray sound = spikeRecord(100, {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}});
  // The amplitude 70 differs from the 4 of the sound record, so a single sample written from a
  // damaged record breaks the comparison with the sound load.
  auto hostile = [](int position) { return spikeRecord(position, {{{70, 70, 70}, {70, 70, 70}, {70, 70, 70}}}); };
  // The final table is before, then the sound record, then after. Positions that end the walk go
  // after the sound record, since in front of it they would keep it from being applied. Positions
  // that are merely skipped go before it, which proves that the walk continues.
  struct Damage {
    const char* name;
    QByteArray before, after;
    test::Values row;
  };
  const Damage cases[] = {
      {"position INT_MAX", {}, hostile(kMax), {}},
      {"position INT_MAX - 1", {}, hostile(kMax - 1), {}},
      {"position INT_MAX - 2", {}, hostile(kMax - 2), {}},
      {"position N - 1", {}, hostile(N - 1), {}},
      {"position N", {}, hostile(N), {}},
      {"position -1", hostile(-1), {}, {}},
      {"position INT_MIN", hostile(kMin), {}, {}},
      {"a tail shorter than a record", {}, QByteArray(27, '\xFF'), {}},
      {"a count far above the records", {}, {}, {{"QRSCOUNT", 100000}}},
      {"a negative count", {}, {}, {{"QRSCOUNT", -7}}},
  };
  // What the sound record alone gives, as the loader reads it.
  auto loaded = [this](const test::Values& row, TPacientInfo& r) {
    // Every call stores a new study, so no case sees the rows of another. The result is an empty
    // string on success and the loader's message on failure, which lets the assertion print the
    // reason.
    const int id = newStudy({{"APMFLAG", 2}});
    test::addEcgRow(c(), id, 0, 12, 10, 250, row);
    QString error;
    return load(r, id, &error) ? QString() : error;
  };
  TPacientInfo soundOnly;
  ASSERT_EQ(loaded({{"QRSDATA", sound}}, soundOnly), QString());
  // Copied by value, because each later load refills the loader's layout and a reference would
  // then compare the marks with themselves.
  const std::vector<std::uint8_t> soundMarks = loader.layout().PacemakerMarks;
  ASSERT_EQ(soundOnly.SamplesPerLead(), N);
  EXPECT_EQ(soundOnly.MainSamples().at(1, 99), test::fixtureSample(1, 100) + 4);
  // One mark for each of the offsets -1, 0 and +1 around sample 100, even though three leads were
  // changed there.
  EXPECT_EQ(std::count(soundMarks.begin(), soundMarks.end(), 1), 3);

  for (const auto& d : cases) {
    SCOPED_TRACE(d.name);
    test::Values row = d.row;
    row[QStringLiteral("QRSDATA")] = d.before + sound + d.after;
    TPacientInfo r;
    ASSERT_EQ(loaded(row, r), QString());
    const auto& L = loader.layout();
    // The number of records follows from the blob's length by whole division, not from QRSCOUNT. A
    // 27-byte tail gives (28 + 27) / 28 = 1, and one damaged record next to the sound one gives 56
    // / 28 = 2.
    EXPECT_EQ(L.Spikes.size(), static_cast<std::size_t>((d.before.size() + sound.size() + d.after.size()) / 28));
    // Runs to the end of the lead buffer instead of stopping at N, so a write behind the recorded
    // samples shows up as well. ASSERT stops at the first difference, which avoids thousands of
    // messages.
    for (int lead = 1; lead <= 12; ++lead)
      for (int i = 0; i < kLeadBufferSamples; ++i)
        ASSERT_EQ(r.MainSamples().at(lead, i), soundOnly.MainSamples().at(lead, i)) << "lead " << lead << " sample " << i;
    EXPECT_EQ(L.PacemakerMarks, soundMarks);
  }
}

// Kind 0 does not mean that there is no pacemaker: flags 1 and 12 both give it while Pacemaker is
// true. The numbers do not follow the flag's order either, since 3 gives 1 and 4 gives 3.
TEST_F(StudyLoaderTest, PacemakerKindOfEachFlag) {
  const std::pair<int, int> cases[] = {{1, 0}, {3, 1}, {4, 3}, {11, 4}, {12, 0}};
  for (auto [flag, kind] : cases) {
    const int id = newStudy({{"APMFLAG", flag}});
    test::addEcgRow(c(), id, 0, 12, 10, 250);
    TPacientInfo r;
    ASSERT_TRUE(load(r, id));
    EXPECT_TRUE(loader.layout().Pacemaker) << flag;
    EXPECT_EQ(loader.layout().PacemakerKind, kind) << flag;
  }
}

TEST_F(StudyLoaderTest, LongLeadFoldersAreWrittenByteExact) {
  const int id = newStudy();
  test::addEcgRow(c(), id, 0, 12, 10, 250);
  // Differs from the study's own time, 10:30, so the files checked below show that the long row's
  // start time was used.
  const QDateTime longStart(QDate(2024, 3, 5), QTime(14, 25, 30));
  // LEADS_COUNT picks the folder: 3 goes to Longleads/3 and 12 to Longleads/12. The data is plain
  // text, not a packed ECG, because these bytes are expected in the file unchanged.
  const int long3 = test::addEcgRow(c(), id, 1, 0, 0, 0, {{"LEADS_COUNT", 3}, {"LENGHTSEC", 90}, {"FREQUENCY", 200},
                                             {"LEADS", test::leadBytes({1, 2, 7})}, {"ECGDATA", QByteArray("exchange-3")},
                                             {"INPUTDATETIME", longStart}});
  test::addEcgRow(c(), id, 1, 0, 0, 0, {{"LEADS_COUNT", 12}, {"LENGHTSEC", 60}, {"FREQUENCY", 250},
                            {"ECGDATA", QByteArray("exchange-12")}, {"INPUTDATETIME", longStart}});
  auto attach = [&](const char* name, const char* data) {
    test::run(c(), "INSERT INTO tmpfiles (id_ecg, filename, filedata) VALUES (:e, :n, :d)",
              {{"e", long3}, {"n", name}, {"d", QByteArray(data)}});
  };
  attach("fanh.tmp", "qrs list");
  // Relative to Longleads/3 this name points to Longleads/escape.dta. An attached file may only
  // land inside its own folder, so nothing may appear there.
  attach("../escape.dta", "never");
  // Present before the load, to show that the folder is emptied of old files and not merely
  // written over.
  test::writeFile(dataFile("Longleads/3/old.tmp"), "stale");
  // Gives neighbouring bytes different values (i * 7 modulo 256), so a byte that is shifted or
  // wrongly overwritten shows in the comparison of the whole record.
  for (std::size_t i = 0; i < w.state.HolRecord.size(); ++i) w.state.HolRecord[i] = static_cast<std::uint8_t>(i * 7);
  w.state.UidKind = 4;

  TPacientInfo r;
  QString error;
  ASSERT_TRUE(load(r, id, &error)) << error.toStdString();

  EXPECT_EQ(w.state.LongLead3EcgID, long3);
  EXPECT_EQ(loader.layout().ChannelCount, 12);
  EXPECT_EQ(test::readFile(dataFile("Longleads/3/tqz.dta")), "exchange-3");
  EXPECT_EQ(test::readFile(dataFile("Longleads/12/tqzn.dta")), "exchange-12");
  EXPECT_EQ(test::readFile(dataFile("Longleads/3/fanh.tmp")), "qrs list");
  EXPECT_FALSE(fs::exists(dataFile("Longleads/3/old.tmp")));
  EXPECT_FALSE(fs::exists(dataFile("Longleads/escape.dta")));

  // The expected file is the record held in the state with a few bytes replaced. Bytes 0 and 1 are
  // the hour and minute of the long row's start, and 1606 to 1608 hold its lead codes 1, 2 and 7.
  std::array<std::uint8_t, archive::kHolRecordSize> hol = w.state.HolRecord;
  hol[0] = 14, hol[1] = 25, hol[2] = 3, hol[3] = 3, hol[4] = 3, hol[5] = 0;
  hol[1606] = 1, hol[1607] = 2, hol[1608] = 7, hol[1609] = 1;
  EXPECT_EQ(test::readFile(dataFile("Longleads/3/hol.dta")), std::string(hol.begin(), hol.end()));

  const std::string uid = test::readFile(dataFile("Longleads/3/uid.dta"));
  // The 14 bytes include the kind at 0, a 32-bit study id at 2 and a double at 6 that runs to the
  // end. The numbers are not aligned at those offsets, hence memcpy instead of a pointer cast.
  ASSERT_EQ(uid.size(), 14u);
  EXPECT_EQ(uid[0], 4);
  std::int32_t storedId;
  std::memcpy(&storedId, uid.data() + 2, 4);
  EXPECT_EQ(storedId, id);
  double days;
  std::memcpy(&days, uid.data() + 6, 8);
  // Days are counted from 30 December 1899, with the time as a fraction: 14:25:30 is 51930
  // seconds, about 0.60104 of a day. The tolerance of 1e-9 day is below a tenth of a millisecond.
  EXPECT_NEAR(days, 45356.0 + (14 * 3600 + 25 * 60 + 30) / 86400.0, 1e-9);  // 05.03.2024 14:25:30

  IniFile three(dataFile("Longleads/3/Pacient.dta"));
  EXPECT_EQ(three.readString("Police", "Fam"), "ПЕТРОВА");
  EXPECT_EQ(three.readString("Police", "Company"), "СОГАЗ");
  EXPECT_EQ(three.readString("Police", "BirthDate"), "12.04.1985");
  EXPECT_EQ(three.readInteger("Common", "LeadsCount", 0), 3);
  // The registrator keys belong to the 12-lead folder only; here the key must be absent, not
  // merely zero.
  EXPECT_FALSE(three.valueExists("Common", "RegistratorType"));
  IniFile twelve(dataFile("Longleads/12/Pacient.dta"));
  EXPECT_EQ(twelve.readInteger("Common", "LeadsCount", 0), 12);
  EXPECT_EQ(twelve.readInteger("Common", "RegistratorType", 0), 11);
  EXPECT_EQ(twelve.readInteger("Common", "RegistratorClass", 0), 1);
}

TEST_F(StudyLoaderTest, LongLeadsAndProbesOfTheCurrentStudy) {
  const int id = newStudy();
  test::addEcgRow(c(), id, 0, 12, 10, 250);
  // VISLEAD holds a lead code, not a channel number. The loader has to find it in LEADS, so code 7
  // in the next row means the third channel, while code 2 here happens to be channel 2.
  test::addEcgRow(c(), id, 1, 3, 30, 250, {{"VISLEAD", 2}, {"LEADS", test::leadBytes({1, 2, 7})}});
  test::addEcgRow(c(), id, 1, 3, 60, 250, {{"VISLEAD", 7}, {"LEADS", test::leadBytes({1, 2, 7})}});
  test::addEcgRow(c(), id, 4, 3, 5, 250, {{"NEB", 1}});
  test::addEcgRow(c(), id, 10, 3, 5, 250);
  w.current.PacientNum = id;
  QString error;
  ASSERT_TRUE(load(w.current, id, &error)) << error.toStdString();

  const TPacientInfo& r = w.current;
  const auto& L = loader.layout();
  // 30 s: vislead 2 is channel 2; 60 s: vislead 7 is channel 3 (code 7).
  EXPECT_EQ(r.LongLeads(0).Recorded[10], test::fixtureSample(2, 11));
  EXPECT_EQ(r.LongLeads(0).Recorded[7499], test::fixtureSample(2, 7500));
  // 30 s at 250 Hz fills indexes 0 to 7499; the first sample behind the recording must be zero.
  EXPECT_EQ(r.LongLeads(0).Recorded[7500], 0);
  EXPECT_EQ(r.LongLeads(1).Recorded[14999], test::fixtureSample(3, 15000));
  EXPECT_EQ(L.Long30Channels[2].size(), 7500u);
  EXPECT_EQ(L.Long60Channels[0][14999], test::fixtureSample(1, 15000));
  EXPECT_EQ(r.LongLeadType(), 1);  // the 60-second lead comes last
  // The first probe sets the test type and Nehb flag.
  EXPECT_EQ(r.TestECGType(), 2);
  EXPECT_EQ(r.TestNeb(), 1);
  EXPECT_EQ(L.ProbeSamples.at(3, 1249), test::fixtureSample(3, 1250));
  // One bit per probe row type found, here 16 + 1024 = 1040.
  EXPECT_EQ(w.state.ProbeKinds, (1u << 4) | (1u << 10));
  ASSERT_EQ(r.TestRecordings.size(), 2u);
  // The recording's kind is not the row type: type 4 is kept as 7 and type 10 as 11.
  EXPECT_EQ(r.TestRecordings[0].Kind, 7);
  EXPECT_EQ(r.TestRecordings[1].Kind, 11);
  const auto& s = r.TestRecordings[1].Samples;
  // Bytes 2 and 3 hold the second sample of channel 1, so a channel's samples lie together. With
  // interleaved channels, the first sample of channel 2 would be here.
  EXPECT_EQ(static_cast<std::int16_t>(s[2] | (s[3] << 8)), test::fixtureSample(1, 2));
  // As the print pages take it: three channels of five seconds, nine empty.
  const archive::StoredProbe p = archive::storedProbe(r.TestRecordings[1]);
  EXPECT_EQ(p.kind, 11);
  ASSERT_EQ(p.rows[2].size(), 1250u);
  EXPECT_EQ(p.rows[0][1], test::fixtureSample(1, 2));
  EXPECT_EQ(p.rows[2][1249], test::fixtureSample(3, 1250));
  EXPECT_TRUE(p.rows[3].empty());
  EXPECT_EQ(archive::storedProbe(TestRecording{5, {}}).kind, 5) << "a short recording gives no samples";
  EXPECT_EQ(L.AnalysisSampleCount, 1250);
  // The container holds the last row unpacked through it: the first probe.
  EXPECT_EQ(ecg.Header.LenghtSec, 5);
}

TEST_F(StudyLoaderTest, AComparisonLoadLeavesTheCurrentRecordAndProbeListAlone) {
  const int current = newStudy();
  test::addEcgRow(c(), current, 0, 12, 10, 250);
  const int earlier = newStudy({}, QDateTime(QDate(2023, 1, 9), QTime(9, 0)));
  test::addEcgRow(c(), earlier, 0, 12, 10, 250);
  test::addEcgRow(c(), earlier, 1, 3, 60, 250, {{"VISLEAD", 1}});
  test::addEcgRow(c(), earlier, 4, 3, 5, 250);
  ASSERT_TRUE(load(w.current, current));
  // The value 2 differs from the 1 that the earlier study's 60-second lead produces, so a write to
  // the wrong record would show.
  w.current.setLongLeadType(2);
  const auto kinds = w.state.ProbeKinds;

  TPacientInfo comparison;
  comparison.setLongLeadType(0);
  ASSERT_TRUE(load(comparison, earlier));
  EXPECT_EQ(w.current.LongLeadType(), 2);
  EXPECT_EQ(comparison.LongLeadType(), 1);
  // The earlier study has a type 4 probe, which would set bit 4 if a comparison load updated the
  // list.
  EXPECT_EQ(w.state.ProbeKinds, kinds);
  EXPECT_TRUE(comparison.TestRecordings.empty());
}

TEST_F(StudyLoaderTest, AMissingStudyOrADamagedEcgChangesNothing) {
  const int good = newStudy();
  test::addEcgRow(c(), good, 0, 12, 10, 250);
  ASSERT_TRUE(load(w.current, good));
  // A copy of the samples, needed because the failing loads below are given the same record.
  const LeadSamples before = w.current.MainSamples();
  const std::string fio = w.current.FIO();

  QString error;
  EXPECT_FALSE(load(w.current, good + 100, &error));
  EXPECT_EQ(error, QStringLiteral("Указанного исследования не существует!"));

  struct Damage {
    const char* name;
    test::Values row;
  };
  // Each row replaces columns of an otherwise valid ECG row. In the last case 70 s at 250 Hz asks
  // for 17500 samples per lead; the length alone must get the row refused.
  const Damage cases[] = {
      {"data cut short", {{"ECGDATA", test::packedEcg(12, 10, 250).left(5000)}}},
      {"no data", {{"ECGDATA", QVariant()}}},
      {"no channels", {{"LEADS_COUNT", 0}}},
      {"longer than the lead buffers", {{"LENGHTSEC", 70}, {"ECGDATA", test::packedEcg(12, 10, 250)}}},
  };
  for (const auto& d : cases) {
    SCOPED_TRACE(d.name);
    const int bad = newStudy({{"APMFLAG", 1}, {"COMMENT", "другой"}});
    test::addEcgRow(c(), bad, 0, 12, 10, 250, d.row);
    // Read anew on each pass: a refused study must not become the current one.
    const int studyNum = w.state.StudyNum;
    EXPECT_FALSE(load(w.current, bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("повреждена"))) << error.toStdString();
    EXPECT_TRUE(w.current.MainSamples() == before);
    EXPECT_EQ(w.current.FIO(), fio);
    EXPECT_EQ(w.state.StudyNum, studyNum);
    EXPECT_FALSE(fs::exists(dataFile("Peism_pok.dta")));
  }
}

// Id 0 is a valid request for an empty record and returns true, unlike a positive id without a
// study, which fails with a message.
TEST_F(StudyLoaderTest, AStudyIdBelowOneClearsThePatient) {
  const int id = newStudy();
  test::addEcgRow(c(), id, 0, 12, 10, 250);
  ASSERT_TRUE(load(w.current, id));
  ASSERT_FALSE(w.current.FIO().empty());
  ASSERT_TRUE(load(w.current, 0));
  EXPECT_EQ(w.current.FIO(), "");
  EXPECT_EQ(w.current.InputDay(), 1);
  EXPECT_EQ(w.state.StudyNum, 0);
}

}  // namespace
}  // namespace talvesk
