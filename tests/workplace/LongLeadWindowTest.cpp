// The long-lead menu of the shown work place: the 30-second long lead runs
// the outside programs (stand-in scripts that log their arguments) and shows
// the long lead beside the ECG; the 3-lead Holter recording opens the viewer
// and leaves the views as they were.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QElapsedTimer>

#include <fstream>

#include "ArchiveFixture.h"
#include "WorkplaceFixture.h"
#include "archive/EcgSaver.h"
#include "platform/ProgramLauncher.h"
#include "analysis/Dumps.h"
#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "shell/DebugForms.h"
#include "workplace/LongLeadModes.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {
namespace {

int argc = 1;
char appName[] = "test_workplace_holter_window";
char* argv[] = {appName, nullptr};

std::vector<std::string> lines(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A real ECG stored as a study and opened in a shown work place.
struct OpenStudy {
  bool app = QApplication::instance() || new QApplication(argc, argv);
  test::WorkplaceDb w;
  int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  EcgWorkView view{*w.model};
  // Opens the study and runs the event loop until its analysis ends.
  bool open(LongLeadModes* modes = nullptr) {
    w.flags.EntryKind = 3;
    w.flags.OpenedFromArchive = true;
    view.longLeads = modes;
    view.resize(1280, 900);
    view.show();
    bool done = false;
    QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
    if (!view.select(id, true)) return false;
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
  }
};

TEST(LongLeadWindowTest, LongLeadShownBesideTheEcgAndHolterViewerLeavesTheViews) {
  OpenStudy o;
  test::WorkplaceDb& w = o.w;
  EcgWorkView& view = o.view;
  const int id = o.id;
  test::TempDir scratch;
  const auto log = scratch / "programs.log";
  qputenv("FAKE_PROGRAM_LOG", QByteArray::fromStdString(log.string()));
  platform::ProgramLauncher launcher;
  launcher.setProgramPath(archive::kLongLeadFilterProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_lumivar.sh");
  launcher.setProgramPath(kHolterProcessingProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_quarnel.sh");
  launcher.setProgramPath(kHolterViewerProgram, TALVESK_WORKPLACE_SCRIPTS "/fake_tembrix.sh");
  LongLeadModes modes{{[&w] { return &w.c(); }, w.katalog, w.data.path(), scratch.path(), launcher, w.flags.ArQRS}};

  ASSERT_TRUE(o.open(&modes));

  // The study gets a 30-second long lead and a 3-lead recording.
  test::addEcgRow(w.c(), id, 1, 1, 30, 250, {{"VISLEAD", 2}});
  w.katalog.LongLead3EcgID = test::addEcgRow(w.c(), id, 1, 3, 60, 250);
  TPacientInfo& r = w.model->current();
  r.setLongLeadReg(2);
  for (std::size_t i = 0; i < r.LongLeads(0).Recorded.size(); ++i)
    r.LongLeads(0).Recorded[i] = static_cast<std::int16_t>(i % 50);

  const bool dropEnabled = view.BtnDropDoctorDecision->isEnabled();
  view.BtnLongLead30->trigger();
  EXPECT_EQ(view.viewMode, 7);
  // The window takes commands again, each control as it was before.
  EXPECT_TRUE(view.isEnabled());
  EXPECT_EQ(view.BtnDropDoctorDecision->isEnabled(), dropEnabled);
  const auto& din = view.m_frames[1]->view();
  EXPECT_TRUE(din.isVisible());
  EXPECT_EQ(din.model().viewKind(), trace::ViewKind::LongLeads);
  EXPECT_TRUE(view.m_frames[0]->view().isVisible());
  // Placed as the probe and the comparison are: the long lead left, the ECG right.
  EXPECT_EQ(din.x(), 0);
  EXPECT_GT(view.m_frames[0]->view().x(), din.width());
  EXPECT_EQ(r.LongLeadUnits, 250);
  const auto calls = lines(log);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("Lumivar [", 0), 0u);
  EXPECT_EQ(calls[1].rfind("Quarnel [", 0), 0u);

  view.BtnLong3Leads->trigger();
  EXPECT_EQ(view.viewMode, 7);  // the views keep the long lead
  EXPECT_TRUE(din.isVisible());
  EXPECT_EQ(lines(log).back().rfind("Tembrix [/p", 0), 0u);
  EXPECT_EQ(test::scalar(w.c(), "SELECT COUNT(*) FROM tmpfiles WHERE id_ecg = :e AND filename = 'view.dat'",
                         {{"e", w.katalog.LongLead3EcgID}})
                .toInt(),
            1);

  // Without a 30-second long lead the mode shows nothing and runs nothing.
  r.setLongLeadReg(0);
  const auto before = lines(log).size();
  view.BtnLongLead30->trigger();
  EXPECT_EQ(lines(log).size(), before);
}

TEST(LongLeadWindowTest, DebugMenuShowsTheTablesOfTheLastAnalysisInADebugBuild) {
  OpenStudy o;
  ASSERT_TRUE(o.open());
  EcgWorkView& view = o.view;

  EXPECT_EQ(view.BtnDebug->isVisibleTo(&view), IsDebugBuild());
  QAction* n2 = view.PMDebug->findChild<QAction*>(QStringLiteral("N2"));
  ASSERT_TRUE(n2);
  EXPECT_EQ(n2->text(), QStringLiteral(" Таблица фильтрации "));
  n2->trigger();
  auto* memo = view.findChild<TForm2*>();
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->isVisible());
  if (IsDebugBuild()) {
    EXPECT_EQ(memo->windowTitle(), QStringLiteral(" Таблица фильтрации "));
    EXPECT_FALSE(memo->mm2->toPlainText().isEmpty());
  } else {
    EXPECT_TRUE(memo->mm2->toPlainText().isEmpty());  // no analysis is kept
  }
}

}  // namespace
}  // namespace talvesk::workplace
