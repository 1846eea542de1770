/*
 * Drives the real work place window over a temporary database: a study is stored, opened and
 * analysed, then menu items and buttons are triggered and the view, the shared patient record and
 * the messages are checked. Stored probes have to be written before the study is opened, since the
 * menu is checked right after the opening. The fixture's record and flags are shared by the saving
 * helper, the opening helper and the view, so each helper sets what it needs itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <fstream>

#include "RealEcg.h"
#include "WorkplaceFixture.h"
#include "archive/EcgSaver.h"
#include "platform/ProgramLauncher.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {
namespace {

// QApplication keeps a reference to argc and the argv pointers for as long as it lives, so they
// need static storage.
int argc = 1;
char appName[] = "test_workplace_commands_window";
char* argv[] = {appName, nullptr};

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

// Stores three leads of a real ECG as a probe row of `type` of the study.
void storeProbe(test::WorkplaceDb& w, int study, int type, std::initializer_list<int> leads) {
  // The ASSERT macros return from the enclosing function, which is why this helper has to return
  // void.
  std::string why;
  const auto real = test::loadRealEcgCsv(test::realEcgFiles().front(), &why);
  ASSERT_TRUE(real) << why;
  TW12ECGObj probe;
  // Five seconds at 250 samples a second make the 1250 samples of each lead below.
  ASSERT_TRUE(probe.SetECGFormat(static_cast<std::uint8_t>(leads.size()), 5, 250));
  probe.SetECGType(static_cast<std::uint8_t>(type));
  TUnPackedECG samples;
  std::uint8_t channel = 1;
  // Channels are numbered from 1 in the order of the list, so {1, 6, 12} puts lead 6 on channel 2.
  // The source counts its samples from 1 and the vector from 0, hence i + 1.
  for (int lead : leads) {
    PUnPackedECGLead s(1250);
    for (int i = 0; i < 1250; ++i) s[static_cast<std::size_t>(i)] = real->sample(lead, i + 1);
    samples.push_back(s);
    probe.SetChannelLead(channel++, static_cast<std::uint8_t>(lead));
  }
  ASSERT_TRUE(probe.SetUnPackedECG(samples));
  platform::ProgramLauncher launcher;
  archive::EcgSaver saver(w.katalog, *w.loader, launcher);
  archive::SaveEcgRequest request;
  request.currentStudyId = study;
  request.reload = false;
  // The shared record carries the study's number just for the save and goes back to 0 afterwards,
  // so the helper leaves no study number behind.
  w.talv.Pacient().PacientNum = static_cast<std::uint32_t>(study);
  QString error;
  ASSERT_TRUE(saver.SaveECG(w.c(), w.talv.Pacient(), probe, request, nullptr, &error)) << error.toStdString();
  w.talv.Pacient().PacientNum = 0;
}

QAction* item(QMenu* menu, const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); }

// Opens the study in the view and waits for its analysis.
bool openStudy(test::WorkplaceDb& w, EcgWorkView& view, int id) {
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  view.resize(1280, 900);
  view.show();
  bool done = false;
  // Connected before select(), so that a signal sent from inside it is caught too. The lambda
  // holds a reference to the local flag and is disconnected before the function returns.
  const QMetaObject::Connection c = QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
  // The event loop is pumped until the signal comes or 60 seconds pass. A refused selection skips
  // the wait, and the result tells whether the signal came.
  if (view.select(id, true)) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QObject::disconnect(c);
  return done;
}

// The menu "Пробы" lists the kinds the study has, and an item shows its
// probe beside the ECG in mode 5.
TEST(WorkplaceCommandsGuiTest, StoredProbeChosenFromTheMenuIsShownInModeFive) {
  // A process can have just one application object: the test that runs first creates it and the
  // other reuses it.
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПРОБОВ ИВАН ИВАНОВИЧ", kWhen);
  storeProbe(w, id, 2, {1, 6, 12});
  storeProbe(w, id, 8, {1, 2, 3});
  EcgWorkView view(*w.model);
  ASSERT_TRUE(openStudy(w, view, id));

  EXPECT_TRUE(view.BtnProbes->isVisible());
  EXPECT_TRUE(item(view.PMProbes, "BtnInsp")->isVisible());
  EXPECT_FALSE(item(view.PMProbes, "BtnExp")->isVisible());
  EXPECT_TRUE(item(view.PMProbes, "HypInTime")->isVisible());
  EXPECT_FALSE(item(view.PMProbes, "HypBef")->isVisible());
  EXPECT_FALSE(item(view.PMProbes, "OrtAft")->isVisible());
  EXPECT_FALSE(view.PMProbes->findChild<QMenu*>(QStringLiteral("OrtTest"))->menuAction()->isVisible());
  EXPECT_TRUE(view.PMProbes->findChild<QMenu*>(QStringLiteral("HyperTest"))->menuAction()->isVisible());

  item(view.PMProbes, "BtnInsp")->trigger();
  QApplication::processEvents();
  // The registration kind, the stored type and the record's test type are separate numbers: the
  // row of type 2 is expected as 6 and 1, the row of type 8 as 14 and 8.
  EXPECT_EQ(view.viewMode, 5);
  EXPECT_EQ(view.registrations().AdditRegType, 6);
  EXPECT_EQ(w.talv.Pacient().TestECGType(), 1);
  const trace::TraceView& probe = view.m_frames[1]->view();
  EXPECT_FALSE(probe.isHidden());
  EXPECT_EQ(probe.model().viewKind(), trace::ViewKind::Probe);
  // Bit n stands for channel n and not for the lead it carries: 2 | 4 | 8 is channels 1 to 3,
  // though they hold leads 1, 6 and 12.
  EXPECT_EQ(probe.model().ShownLeads(), trace::TLeadsMask{2 | 4 | 8});  // the probe's three channels
  EXPECT_EQ(w.talv.Pacient().LeadList[1], 1);
  EXPECT_EQ(w.talv.Pacient().LeadList[2], 6);
  EXPECT_EQ(w.talv.Pacient().LeadList[3], 12);

  item(view.PMProbes, "HypInTime")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(view.registrations().AdditRegType, 14);
  EXPECT_EQ(w.talv.Pacient().TestECGType(), 8);

  // Selecting a study again leaves the probe: it shows all leads.
  ASSERT_TRUE(openStudy(w, view, id));
  EXPECT_EQ(view.viewMode, 1);
}

// The findings buttons walk from the start of the record to its end and
// back; the information button names the queue and the unsent studies.
TEST(WorkplaceCommandsGuiTest, FindingsButtonsAndConnectionInformation) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "НАВИГАТОРОВ ИВАН ИВАНОВИЧ", kWhen);
  EcgWorkView view(*w.model);
  ASSERT_TRUE(openStudy(w, view, id));
  // The number of findings depends on the recording, so the loops click once more than there are
  // findings. With three, the clicks reach indexes 0, 1, 2 and then 3, the end.
  const int findings = static_cast<int>(view.findings().AbnormalCycles().size());
  trace::TraceView& main = view.m_frames[0]->view();
  main.setScale(trace::TScale::hs100);
  ASSERT_GT(main.model().scrollMaximum(), 0) << "ten seconds do not fit the frame at 100 mm/s";
  // Starting in the middle makes both the jump to the end and the later return to 0 visible.
  main.setScrollPosition(main.model().scrollMaximum() / 2);
  for (int i = 0; i <= findings; ++i) view.RzToolButton1->click();
  EXPECT_EQ(view.findings().AbnormalIndex(), findings);
  EXPECT_EQ(main.scrollPosition(), main.model().scrollMaximum());
  view.RzToolButton1->click();
  EXPECT_EQ(view.findings().AbnormalIndex(), findings) << "at the end already";
  for (int i = 0; i <= findings; ++i) view.RzToolButton2->click();
  EXPECT_EQ(view.findings().AbnormalIndex(), -1);
  EXPECT_EQ(main.scrollPosition(), 0);

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // button reads it. Its two sections give the queue count of 2.
  std::ofstream(w.data.path() / "queue.ini") << "[10]\r\nID=1\r\n[11]\r\nID=2\r\n";
  test::run(w.c(), "UPDATE study SET send = 0");
  w.messages.clear();
  view.btnInfo->click();
  ASSERT_EQ(w.messages.size(), 1u);
  // Just the ending is compared, because the text before it is not fixed by this test.
  EXPECT_TRUE(w.messages[0].endsWith(QStringLiteral("\r\nКоличество в очереди: 2\r\nКоличество неотправленных на сервер ЭКГ: 1")))
      << w.messages[0].toStdString();
}

}  // namespace
}  // namespace talvesk::workplace
