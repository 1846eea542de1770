/*
 * Checks the logic behind the work place's buttons without a window: looking a study up in the
 * queue file, the consultant and unsent queries, the order in which a command calls its hooks, the
 * walk through the findings, and the conversion of measured cycles into alternans input. The
 * command tests replace the hooks with recorders that append a text to one list, so a comparison
 * of that list proves both which calls were made and their order. The alternans tests go from
 * made-up cycles with readable numbers to the analysis of real recordings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "RealEcg.h"
#include "WorkplaceFixture.h"
#include "analysis/WorkArea.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "workplace/AnalysisRun.h"
#include "workplace/SampleStudies.h"
#include "workplace/WorkplaceCommands.h"

namespace talvesk::workplace {
namespace {

using test::WorkplaceDb;
namespace fs = std::filesystem;

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

// Binary mode keeps the \r\n of the test texts as written. The text is converted to CP1251, the
// encoding from which the lookup is expected to give the Russian status back.
void writeQueue(const fs::path& data, const std::string& utf8) {
  std::ofstream(data / "queue.ini", std::ios::binary) << cp::utf8ToCp1251(utf8);
}

// The lookup goes through the sections in file order and takes the first one with a numeric name
// whose ID matches. In the first case section 900 wins over 120 because it stands earlier, not
// because of its number.
TEST(QueueLookupTest, FindInQueueCases) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no queue file
    int study;
    bool found;
    int section;
    const char* status;
    int code;
  };
  const Case cases[] = {
      {"two sections of one study: the first in file order",
       "[900]\r\nID=7\r\nStatus=Принято\r\nStatusCode=2\r\n[120]\r\nID=7\r\nStatus=Второе\r\nStatusCode=3\r\n", 7, true, 900,
       "Принято", 2},
      {"no StatusCode", "[15]\r\nID=3\r\nStatus=В очереди\r\n", 3, true, 15, "В очереди", -1},
      {"no Status", "[16]\r\nID=4\r\nStatusCode=3\r\n", 4, true, 16, "", 3},
      {"section name that is no number is passed over", "[abc]\r\nID=5\r\nStatusCode=2\r\n[77]\r\nID=5\r\nStatusCode=3\r\n", 5,
       true, 77, "", 3},
      {"only a bad section", "[abc]\r\nID=5\r\nStatusCode=2\r\n", 5, false, -99, "", -1},
      {"another study", "[15]\r\nID=3\r\n", 8, false, -99, "", -1},
      {"a section without ID is study 0", "[15]\r\nStatus=x\r\n", 0, true, 15, "x", -1},
      {"no sections", "", 3, false, -99, "", -1},
      {"no file", nullptr, 3, false, -99, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir data;
    if (c.file) writeQueue(data.path(), c.file);
    // The outputs start with stale values to show what a miss does to them: the section number
    // stays -99, while the status is emptied and the code becomes -1. A caller may therefore use
    // the section number only after a true result.
    int section = -99, code = 55;
    QString status = QStringLiteral("старое");
    EXPECT_EQ(FindInQueue(data.path(), c.study, section, status, code), c.found);
    EXPECT_EQ(section, c.section);
    EXPECT_EQ(status.toStdString(), c.status);
    EXPECT_EQ(code, c.code);
  }
}

// A name is given only when the study is marked as consulted, with any of the tested non-zero
// values, and also refers to a consultant. Either condition alone gives false.
TEST(QueueLookupTest, ConsultantNameOnlyForAConsultedStudy) {
  WorkplaceDb w;
  const int a = w.store("cinc_E07500", "ПЕРВЫЙ ИВАН ИВАНОВИЧ", kWhen);
  const int b = w.store("cinc_E07501", "ВТОРОЙ ИВАН ИВАНОВИЧ", kWhen.addDays(1));
  const int expert = test::scalar(w.c(), "INSERT INTO consultant (name) VALUES (:n) RETURNING id",
                                  {{QStringLiteral("n"), QStringLiteral("ЭКСПЕРТОВА А.Б.")}})
                         .toInt();
  struct Case {
    const char* what;
    QVariant consulting, consultant;
    bool consulted;
  };
  const Case cases[] = {
      {"consulted", 1, expert, true},
      {"consulted twice", 2, expert, true},
      {"not consulted", 0, expert, false},
      {"no consultant row", 1, QVariant(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::run(w.c(), "UPDATE study SET consulting = :c, consultant_id = :e WHERE id = :id",
              {{QStringLiteral("c"), c.consulting}, {QStringLiteral("e"), c.consultant}, {QStringLiteral("id"), a}});
    // The old text must not survive a false result, or the name of a previous study's consultant
    // could be shown for this one.
    QString name = QStringLiteral("старое");
    EXPECT_EQ(GetConsultantName(w.c(), a, name), c.consulted);
    EXPECT_EQ(name, c.consulted ? QStringLiteral("ЭКСПЕРТОВА А.Б.") : QString());
  }
  QString name;
  // Ids far above the two stored studies have no row, which is reported in the same way as a study
  // without consultation.
  EXPECT_FALSE(GetConsultantName(w.c(), b + 1000, name)) << "no such study";

  // The unsent count of the information box.
  test::run(w.c(), "UPDATE study SET send = 1");
  EXPECT_EQ(unsentStudyCount(w.c()), 0);
  // One of the two stored studies is set back to unsent, so the count goes from 0 to 1.
  test::run(w.c(), "UPDATE study SET send = 0 WHERE id = :id", {{QStringLiteral("id"), b}});
  EXPECT_EQ(unsentStudyCount(w.c()), 1);
}

// A set of commands whose hooks write down their calls instead of acting. The hooks capture this,
// so an object must stay where it was built. They read centreUp and patientOk when called, which
// lets a test change the answers after construction.
struct Commands {
  WorkplaceDb w;
  std::vector<QString> messages;
  std::vector<std::string> calls;
  bool centreUp = false, patientOk = true;
  std::unique_ptr<WorkplaceCommands> cmd;

  Commands() {
    CommandHooks h;
    h.dataPath = w.data.path();
    h.work = [this] { return &w.c(); };
    h.message = [this](const QString& m) { messages.push_back(m); };
    // The host and port are written into the entry, so a test can see that the configured address
    // was the one probed.
    h.probeServerPort = [this](const std::string& host, int port) {
      calls.push_back("probe " + host + ":" + std::to_string(port));
      return centreUp;
    };
    h.ServerIP = "10.1.2.3";
    h.ServerPort = 5001;
    h.startAnswerPoll = [this] { calls.push_back("poll"); };
    h.sendToConsultation = [this] { calls.push_back("send"); };
    h.consult = [this] { calls.push_back("consult"); };
    h.reregister = [this] { calls.push_back("reregister"); };
    h.editPatientData = [this] {
      calls.push_back("patient dialog");
      return patientOk;
    };
    h.reselect = [this](int id) { calls.push_back("select " + std::to_string(id)); };
    // The hooks are moved into the commands object, so they have to be complete before this line.
    cmd = std::make_unique<WorkplaceCommands>(std::move(h));
  }
};

TEST(WorkplaceCommandsTest, AcceptingTheConclusionPollsOnlyForAQueuedStudy) {
  Commands c;
  writeQueue(c.w.data.path(), "[900]\r\nID=7\r\n");
  c.cmd->BtnRefreshClick(8);
  EXPECT_EQ(c.messages, std::vector<QString>{QStringLiteral("ЭКГ отсутствует в очереди!")});
  EXPECT_TRUE(c.calls.empty());
  // Study 7 is in the queue: the poll starts and no second message is added to the one from study
  // 8.
  c.cmd->BtnRefreshClick(7);
  EXPECT_EQ(c.calls, std::vector<std::string>{"poll"});
  EXPECT_EQ(c.messages.size(), 1u);
}

TEST(WorkplaceCommandsTest, ConnectionInformationNamesTheCentreTheQueueAndTheUnsentStudies) {
  Commands c;
  c.w.store("cinc_E07500", "ПЕРВЫЙ ИВАН ИВАНОВИЧ", kWhen);
  test::run(c.w.c(), "UPDATE study SET send = 0");
  c.cmd->btnInfoClick();
  ASSERT_EQ(c.messages.size(), 1u);
  // No queue file has been written yet, and that counts as an empty queue.
  EXPECT_EQ(c.messages[0], QStringLiteral("Соединение с сервером отсутствует!\r\nКоличество в очереди: 0\r\n"
                                          "Количество неотправленных на сервер ЭКГ: 1"));
  // The address is probed even though the answer is that the centre is down; the message is built
  // from that answer.
  EXPECT_EQ(c.calls, std::vector<std::string>{"probe 10.1.2.3:5001"});

  // The third section has no ID and is counted all the same: the queue length is the number of
  // sections, not of studies found in them.
  writeQueue(c.w.data.path(), "[1]\r\nID=1\r\n[2]\r\nID=2\r\n[3]\r\n");
  c.centreUp = true;
  test::run(c.w.c(), "UPDATE study SET send = 1");
  c.cmd->btnInfoClick();
  EXPECT_EQ(c.messages[1], QStringLiteral("Соединение с сервером установлено!\r\nКоличество в очереди: 3\r\n"
                                          "Количество неотправленных на сервер ЭКГ: 0"));
}

TEST(WorkplaceCommandsTest, ConsultationButtonSendsAtOnceOnlyOnTheRightButtonWithoutExpertChoice) {
  struct Case {
    bool right, selectCardiolog, sends;
  };
  // Sending at once needs both conditions: the right button and no choice of an expert. Each of
  // the other two cases breaks one of them, and then no hook at all is called.
  for (const Case& k : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    Commands c;
    c.cmd->BtnConsultMouseDown(k.right, k.selectCardiolog);
    EXPECT_EQ(c.calls, k.sends ? std::vector<std::string>{"send"} : std::vector<std::string>{});
  }
}

// In the express mode a new registration has to have its patient data confirmed before the
// consultation. The sequence is dialog, new selection of the study, consultation; a cancelled
// dialog stops it after the first step and gives the message.
TEST(WorkplaceCommandsTest, ExpressConsultationKey) {
  struct Case {
    const char* what;
    bool extrMode, newRegistration, edited, patientOk;
    std::vector<std::string> calls;
    bool editedAfter;
    int openStudyAfter;
    bool refused;
  };
  const Case cases[] = {
      {"not the express mode: registers again", false, true, false, true, {"reregister"}, false, 0, false},
      {"a stored study goes straight to the consultation", true, false, false, true, {"consult"}, false, 0, false},
      {"a fresh registration confirms the patient first", true, true, false, true,
       {"patient dialog", "select 42", "consult"}, true, 42, false},
      {"patient dialog cancelled: nothing is sent", true, true, false, false, {"patient dialog"}, false, 0, true},
      {"already confirmed", true, true, true, true, {"consult"}, true, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Commands c;
    c.patientOk = k.patientOk;
    // Both variables are passed by reference and changed by the command. After a confirmed dialog
    // edited turns true and open goes from 0 to 42; in the other cases they keep their values.
    bool edited = k.edited;
    int open = 0;
    c.cmd->aConsultExpertModeExecute({k.extrMode, k.newRegistration, edited, open, 42});
    EXPECT_EQ(c.calls, k.calls);
    EXPECT_EQ(edited, k.editedAfter);
    EXPECT_EQ(open, k.openStudyAfter);
    EXPECT_EQ(c.messages, k.refused ? std::vector<QString>{QStringLiteral("Необходимо отредактировать данные!")}
                                    : std::vector<QString>{});
  }
}

// The patient's labels double-clicked: the dialog between two journal lines,
// then the open study selected again; nothing where editing is not allowed.
TEST(WorkplaceCommandsTest, PatientDataCorrectionFromTheLabels) {
  struct Case {
    const char* name;
    bool startXml, zapret, recordFirst, newRegistration, ok;
    std::vector<std::string> calls;
    int openAfter;
  } const cases[] = {
      {"stored study", false, false, false, false, true,
       {"Correction: before fio ИВАНОВ card 77", "patient dialog", "select 5", "Correction: after fio ПЕТРОВ card 77"}, 5},
      {"cancelled", false, false, false, false, false, {"Correction: before fio ИВАНОВ card 77", "patient dialog"}, 5},
      {"new registration", false, false, false, true, true,
       {"Correction: before fio ИВАНОВ card 77", "patient dialog", "select 42", "Correction: after fio ПЕТРОВ card 77"}, 42},
      {"-L start", false, false, true, false, false, {"Correction: before fio ИВАНОВ card 77", "patient dialog"}, 42},
      {"-STARTXML", true, false, false, false, true, {}, 5},
      {"editing forbidden", false, true, false, false, true, {}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The name is shared by two hooks: an accepted dialog changes it and patientLine reads it. The
    // journal lines can differ only if the command asks for the line again after the dialog.
    std::vector<std::string> calls;
    std::string name = "ИВАНОВ";
    int open = 5;
    CommandHooks h;
    h.editPatientData = [&, ok = k.ok] {
      calls.push_back("patient dialog");
      if (ok) name = "ПЕТРОВ";
      return ok;
    };
    h.reselect = [&calls](int id) { calls.push_back("select " + std::to_string(id)); };
    h.operationsLog = [&calls](const std::string& kind, const std::string& text) { calls.push_back(kind + ": " + text); };
    h.patientLine = [&name] { return "fio " + name + " card 77"; };
    // The last argument, 42, is the record's own study number. It replaces the open number 5 for a
    // new registration or a record-first start, in the latter even if the dialog is cancelled. The
    // result is true only if the dialog was reached and accepted.
    const bool stored =
        WorkplaceCommands(std::move(h)).LblDateDblClick({k.startXml, k.zapret, k.recordFirst, k.newRegistration, open, 42});
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(open, k.openAfter);
    EXPECT_EQ(stored, k.ok && !k.startXml && !k.zapret);
  }
}

// The index runs from -1, before the first finding, to the number of findings, after the last.
// Both ends are positions of their own where the mark is hidden, and a further step outwards does
// nothing.
TEST(FindingsNavigatorTest, WalksFromTheStartThroughTheFindingsToTheEnd) {
  using A = FindingsNavigator::Action;
  // Without findings the two ends remain, -1 and 0, so one step forward still moves to the end and
  // one step back returns to the start.
  FindingsNavigator n;
  n.reset({});
  EXPECT_EQ(n.previous(), A::Nothing);
  EXPECT_EQ(n.AbnormalIndex(), -1);
  EXPECT_EQ(n.next(), A::HideAtEnd);
  EXPECT_EQ(n.AbnormalIndex(), 0);
  EXPECT_EQ(n.next(), A::Nothing);
  EXPECT_EQ(n.previous(), A::HideAtStart);
  EXPECT_EQ(n.AbnormalIndex(), -1);

  // With cycles 3 and 9 the indexes 0 and 1 show a finding and index 2 is the end. Stepping back
  // from the end shows cycle 9 again, not cycle 3.
  n.reset({3, 9});
  EXPECT_EQ(n.next(), A::ShowFinding);
  EXPECT_EQ(n.shownCycle(), 3);
  EXPECT_EQ(n.next(), A::ShowFinding);
  EXPECT_EQ(n.shownCycle(), 9);
  EXPECT_EQ(n.next(), A::HideAtEnd);
  EXPECT_EQ(n.AbnormalIndex(), 2);
  EXPECT_EQ(n.next(), A::Nothing);
  EXPECT_EQ(n.previous(), A::ShowFinding);  // back to index 1
  EXPECT_EQ(n.shownCycle(), 9);
  EXPECT_EQ(n.previous(), A::ShowFinding);
  EXPECT_EQ(n.shownCycle(), 3);
  EXPECT_EQ(n.previous(), A::HideAtStart);
  EXPECT_EQ(n.previous(), A::Nothing);
  // Moves off the start first, so that the following reset has a position to undo.
  n.next();
  n.reset({5});
  EXPECT_EQ(n.AbnormalIndex(), -1) << "a new selection starts before the first finding";
}

// Gives key point p the value base + p, so an expected number tells at once which point and which
// cycle it came from: 1013 is point 13 of the cycle with base 1000.
AlternansCycle usable(int base, int eks = 0) {
  AlternansCycle c;
  c.eks = eks;
  for (int p = 1; p <= 19; ++p) c.keyPoints[static_cast<std::size_t>(p)] = base + p;
  return c;
}

// The five values are parameters 5 to 9 and lead to points 9, 10, 10, 11 and 12. A later value has
// to be strictly larger to win, so the earlier of two equal ones stays.
TEST(AlternansInputTest, ApexPointFollowsTheLargestParameterTheFirstOfEqualsCounting) {
  EXPECT_EQ(qrsApexPoint({9, 1, 1, 1, 1}), 9);
  EXPECT_EQ(qrsApexPoint({1, 5, 1, 5, 1}), 10) << "parameter 6 and 8 equal: 6 counts";
  EXPECT_EQ(qrsApexPoint({1, 1, 5, 1, 1}), 10);
  EXPECT_EQ(qrsApexPoint({1, 1, 1, 5, 1}), 11);
  EXPECT_EQ(qrsApexPoint({1, 1, 1, 1, 5}), 12);
  // Signed values are compared, not magnitudes: -2 is the largest here and gives point 10, while
  // by magnitude the first -3 would give point 9.
  EXPECT_EQ(qrsApexPoint({-3, -2, -3, -3, -3}), 10);
}

// Unusable cycles are dropped first, then the rest are repeated in turn until there are 128. A
// cycle drops out for its eks value or for a missing point 4 or 18, where zero and negative both
// count as missing.
TEST(AlternansInputTest, UsableComplexesAreRepeatedUpToOneSeries) {
  const std::array<float, 5> tc{1, 5, 1, 5, 1};  // apex point 10
  // One usable cycle among unusable ones: 128 copies of it.
  AlternansCycle noPoint18 = usable(100);
  noPoint18.keyPoints[18] = 0;
  AlternansCycle noPoint4 = usable(200);
  noPoint4.keyPoints[4] = 0;
  AlternansCycle negative18 = usable(300);
  negative18.keyPoints[18] = -5;
  // Only the cycle with base 1000 passes. Its eks of 2 is accepted, as is 0 in the later cases,
  // whereas 3 here and 4 further down are not.
  const auto one = alternansComplexes({usable(10, 3), noPoint18, usable(1000, 2), noPoint4, negative18}, tc);
  ASSERT_EQ(one.size(), 128u);
  // In field order these are points 6, 13 and 18, a zero for the exclusion mark, then point 4 and
  // the apex point 10 chosen by the parameters above.
  const TQRSParam expected{1006, 1013, 1018, 0, 1004, 1010};
  for (const TQRSParam& p : one) EXPECT_EQ(p, expected);

  // 200 usable: all of them, in order, no copies.
  std::vector<AlternansCycle> many;
  for (int k = 0; k < 200; ++k) many.push_back(usable(100 * k));
  const auto all = alternansComplexes(many, tc);
  // 128 is a minimum and not a limit: a longer series is neither cut nor filled up to a multiple.
  ASSERT_EQ(all.size(), 200u);
  for (int k = 0; k < 200; ++k) EXPECT_EQ(all[static_cast<std::size_t>(k)].RefPos, 100 * k + 6);

  // Three usable: repeated in turn.
  const auto three = alternansComplexes({usable(0), usable(1000), usable(2000)}, tc);
  ASSERT_EQ(three.size(), 128u);
  // 128 is no multiple of three, so the last round is incomplete: index 127 has remainder 1 and
  // ends the series with 1006.
  for (std::size_t i = 0; i < three.size(); ++i) EXPECT_EQ(three[i].RefPos, static_cast<int>(1000 * (i % 3) + 6)) << i;

  // Cycles but none usable: 128 zero records. No cycles: nothing.
  const auto zeros = alternansComplexes({usable(0, 4)}, tc);
  ASSERT_EQ(zeros.size(), 128u);
  for (const TQRSParam& p : zeros) EXPECT_EQ(p, TQRSParam{});
  EXPECT_TRUE(alternansComplexes({}, tc).empty());
}

TEST(AlternansInputTest, LeadsAreTheWorkingSamplesOfEachChannel) {
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(6, 10, 250));
  // Each sample names its lead and its position within a thousand: sample 2499 of lead 6 is 6499.
  // The largest value, 12999, fits the 16-bit samples.
  LeadSamples work;
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < kLeadBufferSamples; ++i) work.at(lead, i) = static_cast<std::int16_t>(lead * 1000 + i % 1000);
  const auto leads = alternansLeads(ecg, work);
  // All twelve leads are filled, but the result follows the format: six channels of 10 × 250 =
  // 2500 samples.
  ASSERT_EQ(leads.size(), 6u);
  for (const auto& l : leads) EXPECT_EQ(l.size(), 2500u);
  EXPECT_EQ(leads[0][0], 1000);
  EXPECT_EQ(leads[5][2499], 6000 + 499);
}

// Over every real ECG: the measured complexes give a series whose positions
// lie inside the record, in the order of the waves.
TEST(AlternansInputTest, RealEcgsGiveUsableSeries) {
  test::TempDir data;
  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  auto files = test::realEcgFiles();
  for (const auto& f : test::annotatedEcgFiles()) files.push_back(f);
  ASSERT_GE(files.size(), 80u);
  int withSeries = 0;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::string error;
    const auto e = readEcgCsv(f, &error);
    ASSERT_TRUE(e) << error;
    AnalysisInput in;
    analysis::AnalysisRecord& r = in.current;
    // Element 0 holds the number of channels and elements 1 to 12 the lead on each, here every
    // lead on the channel of the same number.
    r.LeadList[0] = 12;
    for (int k = 1; k <= 12; ++k) r.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
    for (int lead = 1; lead <= 12; ++lead)
      for (int i = 1; i <= e->samples; ++i) r.sample(lead, i) = e->leads[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(i - 1)];
    r.PacientNum = 1;
    // Whole seconds only: a remainder below 250 samples is dropped by the integer division.
    r.RecordSeconds = e->samples / 250;
    r.InputDate = 45000;
    r.PatientAge = 60;
    in.settings.dataPath = data.path();
    // A new work area for each recording keeps the cycles of one file out of the next.
    auto wa = analysis::makeWorkArea();
    const AnalysisOutcome o = AnalisECG(*wa, in, kb);
    const auto complexes = alternansComplexes(*wa);
    if (analysis::cycleCount(*wa, 1) == 0) {
      EXPECT_TRUE(complexes.empty());
      continue;
    }
    // Holds without usable complexes too, since zero records then fill the series.
    ASSERT_GE(complexes.size(), 128u);
    // Zero records appear only when no cycle was usable, so looking at the first is enough to
    // recognise such a series.
    if (complexes.front() == TQRSParam{}) continue;  // no usable complex
    ++withSeries;
    for (const TQRSParam& p : complexes) {
      EXPECT_GT(p.PApex, 0);
      EXPECT_LT(p.PApex, p.RefPos);
      EXPECT_LT(p.RefPos, p.TSearchFrom);
      EXPECT_LT(p.TSearchFrom, p.TSearchTo);
      EXPECT_LE(p.TSearchTo, e->samples);
      // The apex point of the largest QRS wave; 0 when the lead has no such point.
      if (p.QRSApex != 0) {
        EXPECT_GT(p.QRSApex, p.RefPos);
        EXPECT_LT(p.QRSApex, p.TSearchFrom);
      }
      EXPECT_EQ(p.Excluded, 0);
    }
    (void)o;
  }
  // A recording without usable complexes passes the loop without any position being checked. This
  // bound keeps the test from succeeding with most files skipped that way; for 80 files it asks
  // for at least 40.
  EXPECT_GE(withSeries, static_cast<int>(files.size()) / 2) << "most real ECGs have measured sinus complexes";
}

}  // namespace
}  // namespace talvesk::workplace
