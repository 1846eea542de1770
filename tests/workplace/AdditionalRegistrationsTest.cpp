/*
 * Drives the additional registrations of a work place from the button click to the stored database
 * row and the display, with a fake monitor that plays a real ECG and dialogs that answer from a
 * script. Each test builds a Registration, sets the dialog answers, clicks, and then compares what
 * the monitor was asked, which rows the study gained, which modes were shown and how the queue
 * timer was switched. Answers have to be in place before the click, since the whole registration
 * runs inside that call. Stored samples are compared as differences from the first one, because
 * the packed form does not keep the starting level.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FakeMonitorDevice.h"
#include "RealEcg.h"
#include "WorkplaceFixture.h"
#include "archive/EcgSaver.h"
#include "archive/LongLeadFolder.h"
#include "platform/ProgramLauncher.h"
#include "database/Query.h"
#include "workplace/AdditionalRegistrations.h"

namespace talvesk::workplace {
namespace {

using test::WorkplaceDb;
namespace fs = std::filesystem;

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));
constexpr const char* kEcg = "cinc_E07500";

// Throws because it runs in a member initialiser of Registration, where a fatal test assertion
// cannot be used; without a recording no test here can go on.
test::RealEcg playedEcg() {
  std::string error;
  auto e = test::loadRealEcgCsv(test::realEcgFiles().front(), &error);
  if (!e) throw std::runtime_error(error);
  return *e;
}

// Answers the questions of a registration from preset values and notes each question. The defaults
// cancel the long lead dialog, accept the standard test leads and stop a multi-pass test at its
// first chooser.
class FakeDialogs : public IRegistrationDialogs {
 public:
  std::optional<int> longLead;
  // The dialog's result, then the mask of ticked leads. In the tests below 0 is a cancel, 1 the
  // standard leads and 5 the ticked ones, the only result given together with a mask.
  TestLeads testLeads{1, 0};
  std::vector<bool> continues;  // answers of the chooser, in turn
  std::vector<std::pair<int, bool>> testLeadCalls;  // kind, Nehb action enabled
  std::vector<int> longLeadOpenedWith;
  int chooserShown = 0;
  std::vector<QString> progress;

  std::optional<int> chooseLongLead(int selected) override {
    longLeadOpenedWith.push_back(selected);
    return longLead;
  }
  TestLeads chooseTestLeads(int kind, bool nehbEnabled) override {
    testLeadCalls.emplace_back(kind, nehbEnabled);
    return testLeads;
  }
  bool continueTest() override {
    // A question beyond the scripted answers counts as a cancel. With two answers the third call
    // finds index 2 out of range and returns false, so a test that asks too often ends and shows
    // up in chooserShown.
    const bool go = chooserShown < static_cast<int>(continues.size()) && continues[static_cast<std::size_t>(chooserShown)];
    ++chooserShown;
    return go;
  }
  void showProgress(const QString& text) override { progress.push_back(text); }
  // Hiding goes into the same list as the texts, so one comparison proves both the text and that
  // it was taken away afterwards.
  void hideProgress() override { progress.push_back(QStringLiteral("hidden")); }
};

// One row of the ecg table. rows() fills it by position, so the order of the fields must follow
// its SELECT list; visLead is -1 where the column is NULL.
struct StoredRow {
  int type, channels, seconds, neb, visLead;
};

// A stored study made current in a work place, with a monitor that plays a real ECG.
struct Registration {
  WorkplaceDb w;
  test::FakeMonitorDevice device{playedEcg()};
  FakeDialogs dialogs;
  platform::ProgramLauncher launcher;
  std::vector<int> shownModes;
  std::vector<bool> timer;
  std::vector<int> testTypeShown;  // the record's TestECGType each time mode 5 was shown
  bool nehbOnChest = false;
  int study = 0;
  // Declared last so that it is destroyed first: its context points to the launcher, device and
  // dialogs above and its callbacks capture this. For the same reason a Registration must not be
  // moved.
  std::unique_ptr<AdditionalRegistrations> reg;

  Registration() {
    study = w.store(kEcg, "СИДОРОВ ПЁТР ИВАНОВИЧ", kWhen);
    w.talv.Pacient().PacientNum = static_cast<std::uint32_t>(study);
    QString error;
    // The study has to be loaded before the object under test is made. A constructor cannot use
    // fatal assertions, so a failure is thrown.
    if (!w.loader->LoadStudy(w.c(), w.talv.Pacient(), study, w.ecg, &error)) throw std::runtime_error(error.toStdString());
    remake({});
  }
  // Replaces the object under test with one on a fresh context. The database, the patient record
  // and the lists of shown modes and timer calls live outside it and keep their contents.
  void remake(std::function<void(RegistrationContext&)> adjust) {
    RegistrationContext ctx{[this] { return &w.c(); }, *w.loader, w.katalog, w.talv.Pacient(), w.ecg, w.flags,
                            w.data.path(), &launcher, &device, &dialogs};
    // Read at the moment of the call, so a test may still change the flag after remake.
    ctx.nehbOnChest = [this] { return nehbOnChest; };
    ctx.queueTimer = [this](bool on) { timer.push_back(on); };
    ctx.showViewMode = [this](int mode) {
      shownModes.push_back(mode);
      // Taken at the time of display, because the next pass of a multi-pass test overwrites the
      // record's code.
      if (mode == 5) testTypeShown.push_back(w.talv.Pacient().TestECGType());
    };
    // Runs after the defaults are set, so a test can override any of them, even the device.
    if (adjust) adjust(ctx);
    reg = std::make_unique<AdditionalRegistrations>(std::move(ctx));
  }
  std::vector<StoredRow> rows() {
    // Type 0 is left out, so a study without additional registrations gives an empty list.
    // Ordering by id lets the multi-pass tests read the passes in the order they were stored.
    db::Query q(w.c(), "SELECT \"TYPE\", leads_count, lenghtsec, neb, vislead FROM ecg WHERE study_id = :id "
                       "AND \"TYPE\" <> 0 ORDER BY id");
    q.bind(QStringLiteral("id"), study);
    EXPECT_TRUE(q.exec());
    std::vector<StoredRow> out;
    while (q.next())
      out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                     q.value(4).isNull() ? -1 : q.value(4).toInt()});
    return out;
  }
  // Sample i (1-based) of channel ch of the newest stored row of `type`.
  std::int16_t storedSample(int type, int ch, int i) {
    db::Query q(w.c(), "SELECT ecgdata, leads_count, lenghtsec, frequency FROM ecg WHERE study_id = :id "
                       "AND \"TYPE\" = :type ORDER BY id DESC");
    q.bind(QStringLiteral("id"), study).bind(QStringLiteral("type"), type);
    EXPECT_TRUE(q.exec() && q.next());
    TW12ECGObj e;
    // The packed bytes are read into an object whose channel count, seconds and sampling rate are
    // already set from the same row; the format must come before ReadPacked.
    e.SetECGFormat(static_cast<std::uint8_t>(q.value(1).toInt()), static_cast<std::uint16_t>(q.value(2).toInt()),
                   static_cast<std::uint16_t>(q.value(3).toInt()));
    const QByteArray b = q.value(0).toByteArray();
    EXPECT_GT(e.ReadPacked(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                                         static_cast<std::size_t>(b.size()))), 0u);
    return e.GetSample(static_cast<std::uint8_t>(ch), i);
  }
  std::array<std::int16_t, 12> leadList() {
    std::array<std::int16_t, 12> out{};
    // LeadList is used from index 1; the copy starts at 0 so that it compares directly with a
    // literal list.
    for (int k = 1; k <= 12; ++k) out[static_cast<std::size_t>(k - 1)] = w.talv.Pacient().LeadList[static_cast<std::size_t>(k)];
    return out;
  }
};

// The limits themselves are kept: 1000 stays 1000, while 1500 becomes 1000 and -1500 becomes
// -1000.
std::int16_t clipped(std::int16_t v) { return static_cast<std::int16_t>(std::clamp<int>(v, -1000, 1000)); }

TEST(AdditionalRegistrationTest, CodeTablesOfTheProbeKinds) {
  struct Case {
    int kind, type, testType;
  };
  // Three numberings run side by side and none follows from another by a fixed offset: kind 13 is
  // stored as type 3 and shown as test type 7. The type must also lead back to its kind, so a type
  // may belong to one kind only.
  const Case cases[] = {{6, 2, 1},   {7, 4, 2},    {8, 5, 3},    {9, 6, 4},    {10, 7, 5},
                        {11, 10, 6}, {13, 3, 7},   {14, 8, 8},   {15, 9, 9},   {16, 11, 10},
                        {17, 12, 11}, {20, 16, 15}, {21, 17, 16}, {24, 24, 24}, {25, 25, 25}};
  for (const Case& c : cases) {
    EXPECT_EQ(probeTypeOfKind(c.kind), c.type) << c.kind;
    EXPECT_EQ(testEcgTypeOfKind(c.kind), c.testType) << c.kind;
    EXPECT_EQ(archive::probeKindOfType(c.type), c.kind) << c.type;
  }
  // 3 and 4 are the long leads and 12 is the Holter recording, which take other paths than a
  // probe.
  for (int kind : {3, 4, 12, 18, 19, 22, 23}) EXPECT_FALSE(isProbeKind(kind)) << kind;
  // Long lead items: "1. I" and "2. II" alone, the others with I and II.
  EXPECT_EQ(longLeadMask(0), 2);
  // Lead n sets bit n, and bit 0 stays unused. Item 1 is lead 2, so 1 << 2 = 4; item 4 is lead 5,
  // so 32 + 2 + 4 = 38.
  EXPECT_EQ(longLeadMask(1), 4);
  EXPECT_EQ(longLeadMask(4), 38);  // aVL with I and II
  EXPECT_EQ(longLeadMask(11), 2 + 4 + 4096);
}

// Each kind of registration: the lead mask asked of the monitor, the stored
// row, the record's codes and the display mode it ends in.
TEST(AdditionalRegistrationTest, EachKindRecordsItsLeadsStoresTheRowAndShowsIt) {
  struct Case {
    const char* what;
    int kind;
    // Left empty for the probes, which do not open the long lead dialog.
    std::optional<int> longItem;
    IRegistrationDialogs::TestLeads dialog;
    bool useLeadsMask;
    bool nehbOnChest;
    std::uint16_t mask;
    int nehbType, type, channels, seconds, mode, addit, testType, testNeb;
  };
  // The masks follow the lead numbers: 14 = 2 + 4 + 8 is I, II, III; 896 = 128 + 256 + 512 is V1
  // to V3; 8064 covers leads 7 to 12. Mode 5 shows a probe, 7 and 8 the long leads of 30 and 60
  // seconds.
  const Case cases[] = {
      {"inspiration, standard leads", 6, {}, {1, 0}, false, false, 14, 0, 2, 3, 5, 5, 6, 1, 0},
      {"expiration, ticked leads", 13, {}, {5, 2 | 64 | 256}, false, false, 2 | 64 | 256, 0, 3, 3, 5, 5, 13, 7, 0},
      {"Nehb on the limb electrodes", 7, {}, {0, 0}, false, false, 14, 1, 4, 3, 5, 5, 7, 2, 1},
      {"Nehb on the chest electrodes", 7, {}, {0, 0}, false, true, 896, 2, 4, 3, 5, 5, 7, 2, 2},
      {"high chest leads", 8, {}, {0, 0}, false, false, 896, 0, 5, 3, 5, 5, 8, 3, 0},
      {"right chest leads", 9, {}, {0, 0}, false, false, 896, 0, 6, 3, 5, 5, 9, 4, 0},
      {"V7-V9", 20, {}, {0, 0}, false, false, 896, 0, 16, 3, 5, 5, 20, 15, 0},
      {"V1-V6", 21, {}, {0, 0}, false, false, 8064, 0, 17, 6, 5, 5, 21, 16, 0},
      {"after exercise, stored test leads", 24, {}, {0, 0}, true, false, 4228, 0, 24, 3, 5, 5, 24, 24, 0},
      {"two ribs lower, Nehb action", 25, {}, {6, 0}, false, false, 14, 1, 25, 3, 5, 5, 25, 25, 1},
      {"long lead 30 s, aVL", 3, 4, {0, 0}, false, false, 38, 0, 1, 3, 30, 7, 3, 0, 0},
      {"long lead 1 min, I", 4, 0, {0, 0}, false, false, 2, 0, 1, 1, 60, 8, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new database and monitor for each case, so the counts of one request, one stop and one row
    // below start from nothing.
    Registration r;
    r.dialogs.longLead = c.longItem;
    r.dialogs.testLeads = c.dialog;
    r.nehbOnChest = c.nehbOnChest;
    r.remake([&](RegistrationContext& ctx) {
      ctx.UseLeadsMask = c.useLeadsMask;
      // Leads 2, 7 and 12 make 4 + 128 + 4096 = 4228. They are set in all cases but count only
      // where UseLeadsMask is on, which also skips the test-lead dialog.
      ctx.TestLeads = {2, 7, 12};
    });
    QString error;
    ASSERT_TRUE(r.reg->BtnLong30sClick(c.kind, &error)) << error.toStdString();
    ASSERT_EQ(r.device.requests.size(), 1u);
    EXPECT_EQ(r.device.requests[0].leadMask, c.mask);
    EXPECT_EQ(r.device.requests[0].nehbType, c.nehbType);
    EXPECT_EQ(r.device.stops, 1);
    // A result of 0 in the table marks kinds that must not ask for test leads. Both sides are
    // truth values, so an unexpected question fails as well as a missing one.
    EXPECT_EQ(r.dialogs.testLeadCalls.empty(), c.dialog.result == 0 || c.useLeadsMask);
    const auto rows = r.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, c.type);
    EXPECT_EQ(rows[0].channels, c.channels);
    EXPECT_EQ(rows[0].seconds, c.seconds);
    EXPECT_EQ(rows[0].neb, c.nehbType);
    EXPECT_EQ(r.shownModes, std::vector<int>{c.mode});
    EXPECT_EQ(r.reg->AdditRegType, c.addit);
    EXPECT_EQ(r.reg->TestRequestKind, c.kind);
    EXPECT_EQ(r.w.talv.Pacient().TestNeb(), c.testNeb);
    // The queue timer is stopped for the recording and started again after it, once each.
    EXPECT_EQ(r.timer, (std::vector<bool>{false, true}));
    EXPECT_FALSE(r.w.flags.RecordingBusy);
    if (c.mode == 5) {
      EXPECT_EQ(r.w.talv.Pacient().TestECGType(), c.testType);
      ASSERT_EQ(r.w.talv.Pacient().TestRecordings.size(), 1u);
      EXPECT_EQ(r.w.talv.Pacient().TestRecordings[0].Kind, c.addit);
      // The probe's first channel is the played ECG's first recorded lead.
      const auto leads = platform::channelLeads(r.device.requests[0]);
      // Nehb recordings are compared with lead 1 of the played ECG, also where the mask asked for
      // is 896.
      const int played = c.nehbType ? 1 : leads[0];
      // The stored row keeps the samples' course from its first sample on
      // (the packed form starts every lead at 0).
      const auto expected = [&](int i) { return clipped(r.device.ecg().sample(played, i)); };
      for (int i : {1, 400, 1250}) {
        // The played ECG and the stored row count samples from 1, the probe buffer from 0. The
        // buffer keeps absolute values, so here no first sample is subtracted.
        EXPECT_EQ(r.reg->ProbeSamples().at(1, i - 1), expected(i)) << i;
        EXPECT_EQ(r.storedSample(c.type, 1, i) - r.storedSample(c.type, 1, 1), expected(i) - expected(1)) << i;
      }
      // The main frame of mode 5 names the probe's leads.
      std::array<std::int16_t, 12> codes{};
      // Entries past the probe's channels stay 0: a three-channel probe must clear the other nine
      // leads of the frame.
      for (std::size_t k = 0; k < leads.size(); ++k) codes[k] = static_cast<std::int16_t>(leads[k]);
      EXPECT_EQ(r.leadList(), codes);
    } else {
      EXPECT_EQ(rows[0].visLead, *c.longItem + 1);  // the chosen lead's code
      // The dialog opens with item 1, "2. II", preselected.
      EXPECT_EQ(r.dialogs.longLeadOpenedWith, std::vector<int>{1});
      // The played record is shorter than the long lead; what did not come stays 0.
      const int lead = platform::leadsOfMask(c.mask)[0];
      const int n = r.device.ecg().samples;
      EXPECT_EQ(r.storedSample(1, 1, n) - r.storedSample(1, 1, 1), r.device.ecg().sample(lead, n) - r.device.ecg().sample(lead, 1));
      // Past the played part the signal is 0, so its difference from the first sample is that
      // sample with the sign turned: a first sample of 12 gives -12.
      EXPECT_EQ(r.storedSample(1, 1, n + 100) - r.storedSample(1, 1, 1), -r.device.ecg().sample(lead, 1));
    }
  }
}

TEST(AdditionalRegistrationTest, HyperventilationTestRecordsThreePassesWithTheChooserBetween) {
  Registration r;
  // Two answers are enough for three passes, since the chooser comes only between them.
  r.dialogs.continues = {true, true};
  ASSERT_TRUE(r.reg->BtnLong30sClick(10));
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, 7);
  EXPECT_EQ(rows[1].type, 8);
  EXPECT_EQ(rows[2].type, 9);
  // Kind 10 continues as kinds 14 and 15, whose codes in the table of probe kinds are 8 and 9.
  EXPECT_EQ(r.testTypeShown, (std::vector<int>{5, 8, 9}));
  EXPECT_EQ(r.dialogs.chooserShown, 2);
  EXPECT_EQ(r.dialogs.testLeadCalls.size(), 1u) << "the leads are asked once for the three passes";
  EXPECT_EQ(r.reg->AdditRegType, 15);
  EXPECT_EQ(r.w.talv.Pacient().TestRecordings.size(), 3u);
  // Each pass stops and restarts the timer for itself, so it is running again before the next pass
  // begins.
  EXPECT_EQ(r.timer, (std::vector<bool>{false, true, false, true, false, true}));

  Registration o;
  o.dialogs.continues = {true, true};
  ASSERT_TRUE(o.reg->BtnLong30sClick(11));
  std::vector<int> types;
  for (const auto& row : o.rows()) types.push_back(row.type);
  EXPECT_EQ(types, (std::vector<int>{10, 11, 12}));
  // Kind 11 continues as 16 and 17 in the same way.
  EXPECT_EQ(o.testTypeShown, (std::vector<int>{6, 10, 11}));
}

TEST(AdditionalRegistrationTest, CancelledChooserKeepsThePassesMade) {
  Registration r;
  r.dialogs.continues = {false};
  // The call still reports success, because the first pass was recorded, stored and shown before
  // the chooser came up.
  EXPECT_TRUE(r.reg->BtnLong30sClick(10));
  ASSERT_EQ(r.rows().size(), 1u);
  EXPECT_EQ(r.rows()[0].type, 7);
  EXPECT_EQ(r.device.requests.size(), 1u);
  EXPECT_EQ(r.shownModes, std::vector<int>{5});
}

TEST(AdditionalRegistrationTest, CancelledDialogsRecordNothing) {
  struct Case {
    const char* what;
    int kind;
    IRegistrationDialogs::TestLeads answer;
  };
  const Case cases[] = {
      {"long lead dialog cancelled", 3, {}},
      {"test-lead dialog cancelled", 6, {0, 0}},
      {"F3 offered for the 3-lead Holter only", 6, {4, 0}},
      {"fewer than three ticked leads", 13, {5, 2 | 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registration r;
    r.dialogs.testLeads = c.answer;
    EXPECT_FALSE(r.reg->BtnLong30sClick(c.kind));
    EXPECT_TRUE(r.device.requests.empty());
    EXPECT_TRUE(r.rows().empty());
    EXPECT_TRUE(r.shownModes.empty());
    // The timer was never touched, so the questions come before the queue is stopped and a cancel
    // has nothing to restore.
    EXPECT_TRUE(r.timer.empty());
  }
}

TEST(AdditionalRegistrationTest, TestLeadDialogOffersNehbOnlyWhereItApplies) {
  struct Case {
    int kind;
    bool nehbEnabled;
  };
  for (const Case& c : {Case{6, false}, Case{13, false}, Case{10, true}, Case{11, true}, Case{24, true}, Case{25, true}}) {
    Registration r;
    // The cancel ends the call right after the question, so no recording is made; only the
    // arguments of the question matter here.
    r.dialogs.testLeads = {0, 0};
    r.reg->BtnLong30sClick(c.kind);
    ASSERT_EQ(r.dialogs.testLeadCalls.size(), 1u);
    EXPECT_EQ(r.dialogs.testLeadCalls[0], std::make_pair(c.kind, c.nehbEnabled)) << c.kind;
  }
}

// The 3-lead Holter: F2 is I, II, aVF and F3 is II, V1, V6; the old work
// folder is removed first. Its long recording is stored through the
// exchange file of the recorder, which this monitor does not write: the save
// fails, the reason comes back and the queue timer runs again.
TEST(AdditionalRegistrationTest, HolterMasksClearTheFolderAndAFailedSaveRestartsTheQueueTimer) {
  // 70 = 2 + 4 + 64 sets the bits of leads 1, 2 and 6, and 4228 = 4 + 128 + 4096 those of leads 2,
  // 7 and 12.
  for (const auto& [result, mask] : {std::pair{6, 70}, std::pair{4, 4228}}) {
    Registration r;
    const fs::path folder = r.w.data.path() / archive::kLongLeadsFolder / "3";
    // The subfolder makes sure that the old folder is not empty and holds more than plain files
    // when it is cleared.
    fs::create_directories(folder / "sub");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // click.
    std::ofstream(folder / "old.dta") << "x";
    r.dialogs.testLeads = {result, 0};
    QString error;
    EXPECT_FALSE(r.reg->BtnLong30sClick(12, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(fs::exists(folder / "old.dta"));
    ASSERT_EQ(r.device.requests.size(), 1u);
    EXPECT_EQ(r.device.requests[0].leadMask, mask);
    EXPECT_EQ(r.dialogs.testLeadCalls[0].first, 12);
    EXPECT_EQ(r.timer, (std::vector<bool>{false, true}));
    EXPECT_FALSE(r.w.flags.RecordingBusy);
    // The wait text must also be taken away when the save fails. Its blanks belong to the compared
    // text.
    EXPECT_EQ(r.dialogs.progress, (std::vector<QString>{QStringLiteral("     Пожалуйста, ждите ...   "), QStringLiteral("hidden")}));
    EXPECT_TRUE(r.shownModes.empty());
  }
}

TEST(AdditionalRegistrationTest, MonitorErrorsReachTheCallerAndRestartTheQueueTimer) {
  for (bool refuse : {true, false}) {
    Registration r;
    r.device.refuseStart = refuse;
    // Set in both rounds, but a refused start delivers no frames, so it acts only in the second
    // one.
    r.device.failAfterFrames = 500;
    QString error;
    EXPECT_FALSE(r.reg->BtnLong30sClick(8, &error));
    EXPECT_EQ(error.toStdString(), refuse ? "Кардиомодуль не отвечает" : "Связь с кардиомодулем потеряна");
    // The 500 frames that did arrive are dropped; a broken recording leaves no partial row.
    EXPECT_TRUE(r.rows().empty());
    EXPECT_EQ(r.timer, (std::vector<bool>{false, true}));
    // Only a monitor that did start is stopped.
    EXPECT_EQ(r.device.stops, refuse ? 0 : 1);
    EXPECT_TRUE(r.shownModes.empty());
  }
}

// A sample beyond ±10 mV is kept at ±1000 in the probe and in the stored row
// alike. The planted waves rise in steps the packed form can follow.
TEST(AdditionalRegistrationTest, ProbeSamplesAreClippedInTheBufferAndTheStoredRow) {
  Registration r;
  // A triangle of 21 samples from sample 100 on, its peak 10 steps high.
  auto plant = [&](int channel, int step) {
    // The height is step * (10 - |10 - k|): 0 at samples 100 and 120, and 10 * 150 = 1500 at
    // sample 110 for a step of 150.
    for (int k = 0; k <= 20; ++k) r.device.planted[{channel, 100 + k}] = static_cast<std::int16_t>(step * (10 - std::abs(10 - k)));
  };
  plant(1, 150);   // peak 15 mV
  plant(2, -150);  // peak -15 mV
  plant(3, 100);   // peak 10 mV exactly: kept
  ASSERT_TRUE(r.reg->BtnLong30sClick(8));
  const LeadSamples& p = r.reg->ProbeSamples();
  // Buffer index 109 is sample 110, the peak, cut from 1500 to 1000. Index 105 is sample 106 with
  // k = 6, so 6 * 150 = 900 passes unchanged.
  EXPECT_EQ(p.at(1, 109), 1000);
  EXPECT_EQ(p.at(1, 105), 900);
  EXPECT_EQ(p.at(2, 109), -1000);
  EXPECT_EQ(p.at(3, 109), 1000);
  EXPECT_EQ(p.at(3, 108), 900);
  // The range covers the whole triangle, indices 99 to 119, and some samples on each side, so an
  // error in packing a steep edge would show.
  for (int ch = 1; ch <= 3; ++ch)
    for (int i = 95; i <= 125; ++i)
      EXPECT_EQ(r.storedSample(5, ch, i + 1) - r.storedSample(5, ch, 1), p.at(ch, i) - p.at(ch, 0)) << ch << " " << i;
}

TEST(AdditionalRegistrationTest, StoredProbeIsShownWithItsCodesAndLeads) {
  Registration r;
  r.dialogs.testLeads = {5, 2 | 64 | 4096};  // I, aVF, V6
  ASSERT_TRUE(r.reg->BtnLong30sClick(6));
  const LeadSamples recorded = r.reg->ProbeSamples();

  r.remake({});  // a fresh work place: nothing shown yet
  r.shownModes.clear();
  // The codes are wiped so that the values found later can only come from the stored row, not from
  // the recording above.
  r.w.talv.Pacient().setTestECGType(0);
  r.w.talv.Pacient().LeadList.fill(0);
  // This call takes the type of the stored row, not the kind of the button: 3 is expiration, while
  // the probe recorded above as kind 6 has type 2.
  EXPECT_FALSE(r.reg->BtnInspClick(3)) << "the study has no probe on expiration";
  EXPECT_TRUE(r.shownModes.empty());
  EXPECT_EQ(r.reg->AdditRegType, 0);

  ASSERT_TRUE(r.reg->BtnInspClick(2));
  EXPECT_EQ(r.reg->AdditRegType, 6);
  EXPECT_EQ(r.w.talv.Pacient().TestECGType(), 1);
  EXPECT_EQ(r.reg->ProbeChannelCount, 3);
  EXPECT_EQ(r.shownModes, std::vector<int>{5});
  // The leads come back in channel order, with the unused entries at 0.
  EXPECT_EQ(r.leadList(), (std::array<std::int16_t, 12>{1, 6, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The recorded buffer holds absolute values and the one read back starts each lead at 0, so only
  // the courses can be compared.
  for (int ch = 1; ch <= 3; ++ch)
    for (int i : {0, 600, 1249})
      EXPECT_EQ(r.reg->ProbeSamples().at(ch, i) - r.reg->ProbeSamples().at(ch, 0), recorded.at(ch, i) - recorded.at(ch, 0))
          << ch << " " << i;
}

// A stored probe longer than the probe buffer shows its first part and
// writes nothing beyond the buffer.
TEST(AdditionalRegistrationTest, LongStoredProbeIsCutToTheBuffer) {
  Registration r;
  TW12ECGObj probe;
  // 70 s at 250 samples per second are 17500 samples per channel, 2500 more than the buffer takes.
  ASSERT_TRUE(probe.SetECGFormat(2, 70, 250));
  probe.SetECGType(2);
  TUnPackedECG leads(2, PUnPackedECGLead(70 * 250, 0));
  // Both patterns start at 0, so packing does not shift them and absolute values can be compared
  // below: 14999 % 500 = 499 and 14999 % 7 = 5.
  for (std::size_t i = 0; i < leads[0].size(); ++i) leads[0][i] = static_cast<std::int16_t>(i % 500), leads[1][i] = static_cast<std::int16_t>(i % 7);
  probe.SetUnPackedECG(leads);
  probe.SetChannelLead(1, 2);
  probe.SetChannelLead(2, 7);
  // The row is written by the saver directly, since a recorded probe lasts only 5 seconds and
  // would fit the buffer.
  archive::EcgSaver saver(r.w.katalog, *r.w.loader, r.launcher);
  archive::SaveEcgRequest request;
  request.currentStudyId = r.study;
  request.reload = false;
  QString error;
  ASSERT_TRUE(saver.SaveECG(r.w.c(), r.w.talv.Pacient(), probe, request, nullptr, &error)) << error.toStdString();

  ASSERT_TRUE(r.reg->BtnInspClick(2, &error)) << error.toStdString();
  EXPECT_EQ(r.reg->ProbeSamples().at(1, 14999), 14999 % 500);
  EXPECT_EQ(r.reg->ProbeSamples().at(1, 15000), 0) << "nothing past the buffer's 15000 samples";
  EXPECT_EQ(r.reg->ProbeSamples().at(2, 14999), 14999 % 7);
  // The lead numbers given to the two channels must survive storing and reach the main frame.
  EXPECT_EQ(r.leadList()[0], 2);
  EXPECT_EQ(r.leadList()[1], 7);
}

}  // namespace
}  // namespace talvesk::workplace

namespace talvesk::workplace {
namespace {

// The monitor library's recording stands in for the device when given: it
// gets the request, and a cancelled recording stores nothing and says nothing.
TEST(AdditionalRegistrationTest, ALibraryRecordingIsUsedInsteadOfTheDeviceAndACancelStoresNothing) {
  Registration r;
  std::vector<platform::MonitorRequest> asked;
  bool cancel = false;
  r.remake([&](RegistrationContext& ctx) {
    // Without a device in the context the recording can only come from the callback below.
    ctx.device = nullptr;
    ctx.record = [&](const platform::MonitorRequest& request, TW12ECGObj& ecg, QString*) {
      asked.push_back(request);
      // Captured by reference, so the flag set later acts on the same object. A cancel returns
      // false and leaves the error text untouched.
      if (cancel) return false;
      std::string why;
      return platform::RecordFromMonitor(r.device, request, ecg, &why);
    };
  });
  QString error;
  ASSERT_TRUE(r.reg->BtnLong30sClick(8, &error)) << error.toStdString();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, 8);
  EXPECT_EQ(asked[0].leadMask, regmask::kV1V3);
  EXPECT_EQ(r.rows().size(), 1u);

  cancel = true;
  EXPECT_FALSE(r.reg->BtnLong30sClick(9, &error));
  // An empty text is how the caller tells a cancel from a failed recording; both return false.
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(r.rows().size(), 1u);
  // The cancelled recording had already stopped the timer, so it must start it again as a finished
  // one does.
  EXPECT_EQ(r.timer, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace talvesk::workplace
