// The urgent-case comment of a consultation send: the program's work place
// window, made through the window registry on a workstation whose server
// profile names the fake centre, opens the comment as soon as "важный" is
// chosen in the priority dialog of its consult button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>

#include "WindowWaits.h"
#include "FakeCentre.h"
#include "FakeCentreExperts.h"
#include "KnowledgeWorkstation.h"
#include "RealEcg.h"
#include "archive/ui/KatalogWindow.h"
#include "conclusion/ui/DoctorWidgets.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/WindowRegistry.h"
#include "tele/ui/ConsultationDialogs.h"
#include "workplace/SampleStudies.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::workplace {
namespace {
using test::eventually;
using test::firstRealEcg;
namespace fs = std::filesystem;

constexpr const char* kKey = "ключ-1";



// A work place on a workstation whose device profile names the fake centre,
// showing a stored real ECG; the centre notes the priority and experts of each
// upload.
class UrgentCommentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_workplace_consultation";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    test::serveExperts(centre);
    centre.onDevice(10, [this](test::Peer& p) {
      const std::string request = p.plainText();
      {
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      p.sendText("700");
      p.word();
    });
    centre.onDevice(26, [this](test::Peer& p) {
      p.word();
      p.note("experts:" + p.plainText());
      p.note("priority:" + std::to_string(p.word()));
      p.word();
      p.word();
      p.bytes(static_cast<std::size_t>(p.word()));
      {
        std::lock_guard lock(mutex);
        ++uploads;
      }
      p.send(0);
      p.send(4242);
      p.send(5);
      p.sendText("");
    });
    const fs::path profile = w.prog.path() / "Profile";
    fs::create_directories(profile / "Devices" / "dev-3");
    IniFile server(profile / "DWRServerDevice.ini");
    server.writeString("Start", "ServerIP", "127.0.0.1");
    server.writeInteger("START", "ServerPort", centre.port());
    test::writeFile(profile / "Devices" / "dev-3" / "DATA.XML",
                    cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>РС-3</Name><Password>" +
                                     std::string(kKey) + "</Password><Zone>Север</Zone></ROOT>"));
    IniFile(w.ini()).writeString("options", "ExpertIDDefault", "F1");
    QString error;
    study = storeSampleStudy(
        w.work(), {"СИДОРОВ ИВАН ПЕТРОВИЧ", std::chrono::year{1950} / 2 / 3, TSex::sMale, QDateTime::currentDateTime()},
        firstRealEcg(), &error);
    ASSERT_GT(study, 0) << error.toStdString();
  }
  void TearDown() override {
    if (place) place->hide();
    windows.clear();
  }

  // The work place made through the registry, showing the stored study.
  void openPlace() {
    archive::registerWindows(windows);
    registerWindows(windows);
    app::WorkplaceFlags& f = w.state.workplace();
    f.EntryKind = 3;
    f.OpenedFromArchive = true;
    f.OpenStudyID = study;
    place = dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, w.state, nullptr));
    ASSERT_NE(place, nullptr);
    bool selected = false;
    QObject::connect(place->view(), &EcgWorkView::selectionDone, [&selected] { selected = true; });
    place->show();
    ASSERT_TRUE(eventually([&] { return selected; }));
    ASSERT_TRUE(place->view()->BtnConsult->isVisible());
  }

  bool uploaded(int n) {
    return eventually([&] {
      std::lock_guard lock(mutex);
      return uploads == n;
    });
  }

  std::mutex mutex;  // what the centre's threads write, declared before the centre
  std::vector<std::string> requests;
  int uploads = 0;
  test::FakeCentre centre{cp::utf8ToCp1251(kKey)};
  test::KnowledgeWorkstation w{TALVESK_US_DIR};
  int study = 0;
  app::WindowRegistry windows;
  TFECGWork* place = nullptr;
};

// With the priority asked, choosing "важный" opens the urgent-case comment at
// once; the comment saved there is the study's, and the study goes as urgent.
TEST_F(UrgentCommentWindowTest, ChoosingImportantOpensTheUrgentCaseComment) {
  w.state.config().Settings.UrgencyStatus = 0;
  openPlace();
  std::vector<std::string> shown;
  QTimer driver;
  // Each step runs from a timer of its own, so that the dialogs' nested loops
  // leave the driver free to act on the next one.
  auto once = [&](const char* step, auto&& act) {
    if (!shown.empty() && shown.back() == step) return;
    shown.push_back(step);
    QTimer::singleShot(0, &driver, act);
  };
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* priority = dynamic_cast<tele::PriorityDialog*>(modal)) {
      if (!priority->rbImportant->isChecked())
        once("priority", [priority] { priority->rbImportant->click(); });
      else
        once("priority again", [priority] { priority->btnOk->click(); });
    } else if (auto* comment = dynamic_cast<conclusionui::TFComment*>(modal)) {
      once("comment", [comment] {
        comment->rvDoctorDecision->setPlainText(QStringLiteral("Срочно: подъём ST"));
        comment->rvDoctorDecision->document()->setModified(true);
        comment->BtnSave->click();
      });
    }
  });
  driver.start(20);
  place->view()->BtnConsult->click();
  ASSERT_TRUE(uploaded(1)) << ::testing::PrintToString(shown) << ::testing::PrintToString(w.messages.texts("error"));
  driver.stop();
  // A conclusion of grade 5 or more preselects "важный": the comment then
  // comes before the dialog shows; either way it comes as the choice is made.
  ASSERT_GE(shown.size(), 2u) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[shown.size() - 2], "comment") << ::testing::PrintToString(shown);
  EXPECT_EQ(shown.back(), "priority again");
  EXPECT_NE(w.state.doctors().CitoComment.find("Срочно: подъём ST"), std::string::npos)
      << "the comment saved in the dialog is the study's";
  const auto log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "priority:3"), log.end()) << ::testing::PrintToString(log);
}

}  // namespace
}  // namespace talvesk::workplace
