// The program's work place window sends the study it shows for consultation
// from its consult button: made through the window registry on a workstation
// whose server profile names the fake centre, the button's click reaches the
// centre with the patient and the package, and the delivery is queued.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>
#include <map>
#include <mutex>

#include "FakeCentre.h"
#include "DatabaseTestSupport.h"
#include "FakeCentreExperts.h"
#include "KnowledgeWorkstation.h"
#include "RealEcg.h"
#include "archive/ui/KatalogWindow.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/WindowRegistry.h"
#include "workplace/SampleStudies.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;

constexpr const char* kKey = "ключ-1";

// The first real ECG of the tests' data.
SampleEcg firstRealEcg() {
  std::string error;
  const auto e = readEcgCsv(test::realEcgFiles().front(), &error);
  if (!e) throw std::runtime_error(error);
  return *e;
}

template <typename F>
bool eventually(F&& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

TEST(ConsultationWindowTest, TheConsultButtonSendsTheShownStudyToTheProfilesCentre) {
  static int argc = 1;
  static char name[] = "test_workplace_consultation";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);

  std::mutex mutex;  // what the centre's threads write, declared before the centre
  std::vector<std::string> requests;
  int uploads = 0;
  test::FakeCentre centre(cp::utf8ToCp1251(kKey));
  test::serveExperts(centre);
  centre.onDevice(10, [&](test::Peer& p) {
    const std::string request = p.plainText();
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    p.sendText("700");
    p.word();
  });
  centre.onDevice(26, [&](test::Peer& p) {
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

  test::KnowledgeWorkstation w(TALVESK_US_DIR);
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
  const int study = storeSampleStudy(
      w.work(), {"СИДОРОВ ИВАН ПЕТРОВИЧ", std::chrono::year{1950} / 2 / 3, TSex::sMale, QDateTime::currentDateTime()},
      firstRealEcg(), &error);
  ASSERT_GT(study, 0) << error.toStdString();

  app::WindowRegistry windows;
  archive::registerWindows(windows);
  registerWindows(windows);
  app::WorkplaceFlags& f = w.state.workplace();
  f.EntryKind = 3;
  f.OpenedFromArchive = true;
  f.OpenStudyID = study;
  auto* place = dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, w.state, nullptr));
  ASSERT_NE(place, nullptr);
  bool selected = false;
  QObject::connect(place->view(), &EcgWorkView::selectionDone, [&selected] { selected = true; });
  place->show();
  ASSERT_TRUE(eventually([&] { return selected; }));
  ASSERT_TRUE(place->view()->BtnConsult->isVisible());

  place->view()->BtnConsult->click();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return uploads == 1;
  })) << ::testing::PrintToString(w.messages.texts("error")) << ::testing::PrintToString(w.messages.texts("information"));
  const fs::path queue = w.state.config().DataPath / "queue.ini";
  ASSERT_TRUE(eventually([&] { return IniFile(queue).readString("4242", "ID", "") == std::to_string(study); }));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find(cp::utf8ToCp1251("<Name>СИДОРОВ ИВАН ПЕТРОВИЧ</Name>")), std::string::npos);
    EXPECT_NE(requests[0].find(cp::utf8ToCp1251("<Zone>Север</Zone>")), std::string::npos);
  }
  const auto log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "experts:F1"), log.end());
  EXPECT_EQ(IniFile(queue).readString("4242", "ExpertsID", ""), "F1");
  EXPECT_TRUE(place->view()->BtnConsult->isEnabled());
  EXPECT_TRUE(place->model().ConsultationSent) << "the study is not sent again at leaving";
  place->hide();
  windows.clear();
}

// The centre's conclusion as answers travel: a rich-text item list.
std::string conclusionOf(const std::string& text) {
  return cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items>"
                          "<Item StyleNo=\"0\" ParaNo=\"0\">" + text + "</Item></Items></ROOT>");
}

std::string resultXml(const std::string& expert, const std::string& conclusion) {
  return cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><TaktCode>3</TaktCode>"
                          "<MeasID>4242</MeasID><ExpertID>" + expert + "</ExpertID><ConsultantName>Петров"
                          "</ConsultantName><ResultRV dt:dt=\"bin.base64\" "
                          "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">") +
         QByteArray::fromStdString(conclusion).toBase64().toStdString() + "</ResultRV></ROOT>";
}

// While the consult button's upload stays connected, the centre pushes the
// delivery's status, the expert who took the study and the answer: the queue
// follows, the answer is stored in the study that was sent and shows in its
// "Закл. врача" tab without the study being opened again.
TEST(ConsultationWindowTest, APushedAnswerIsStoredAndShownInTheOpenStudy) {
  static int argc = 1;
  static char name[] = "test_workplace_consultation";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);

  test::FakeCentre centre(cp::utf8ToCp1251(kKey));
  test::serveExperts(centre);
  centre.onDevice(10, [](test::Peer& p) {
    p.plainText();
    p.sendText("700");
    p.word();
  });
  test::KnowledgeWorkstation w(TALVESK_US_DIR);
  const fs::path queue = w.state.config().DataPath / "queue.ini";
  centre.onDevice(26, [](test::Peer& p) {
    p.word();
    p.plainText();
    for (int i = 0; i < 3; ++i) p.word();
    p.bytes(static_cast<std::size_t>(p.word()));
    p.send(0);
    p.send(4242);
    p.send(2);
    p.sendText(cp::utf8ToCp1251("ЭКГ доставлена эксперту"));
    p.send(4);
    p.sendText(cp::utf8ToCp1251("<ROOT><Type>1</Type><Measurement><ID>4242</ID></Measurement><Expert><Name>Петров"
                                "</Name><ID>F1</ID><Skype>petrov.s</Skype></Expert></ROOT>"));
    p.send(1);
    p.sendText(resultXml("F1", "first"));
    p.send(1);
    p.sendText(resultXml("F1", conclusionOf("Заключение эксперта: ритм синусовый.")));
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
  const int study = storeSampleStudy(
      w.work(), {"СИДОРОВ ИВАН ПЕТРОВИЧ", std::chrono::year{1950} / 2 / 3, TSex::sMale, QDateTime::currentDateTime()},
      firstRealEcg(), &error);
  ASSERT_GT(study, 0) << error.toStdString();

  app::WindowRegistry windows;
  archive::registerWindows(windows);
  registerWindows(windows);
  app::WorkplaceFlags& f = w.state.workplace();
  f.EntryKind = 3;
  f.OpenedFromArchive = true;
  f.OpenStudyID = study;
  auto* place = dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, w.state, nullptr));
  ASSERT_NE(place, nullptr);
  bool selected = false;
  QObject::connect(place->view(), &EcgWorkView::selectionDone, [&selected] { selected = true; });
  place->show();
  ASSERT_TRUE(eventually([&] { return selected; }));
  ASSERT_NE(place->view()->TabDecision->currentIndex(), 1) << "no doctor's conclusion before the answer";

  place->view()->BtnConsult->click();
  ASSERT_TRUE(eventually([&] { return place->view()->TabDecision->currentIndex() == 1; }))
      << ::testing::PrintToString(w.messages.texts("error"));

  const auto row = test::select(w.work(), "SELECT decision, consulting, send, idserv FROM study WHERE id = :id",
                                {{"id", study}});
  EXPECT_EQ(row[0].at("DECISION").toByteArray().toStdString(), conclusionOf("Заключение эксперта: ритм синусовый."));
  EXPECT_EQ(row[0].at("CONSULTING").toInt(), 3);
  EXPECT_EQ(row[0].at("SEND").toInt(), 1);
  EXPECT_EQ(row[0].at("IDSERV").toInt(), 4242);
  // The only expert asked answered: the entry is finished, the answer listed.
  EXPECT_FALSE(IniFile(queue).sectionExists("4242"));
  EXPECT_EQ(IniFile(w.state.config().DataPath / "Answer.ini").readInteger("4242", "ID", 0), study);
  EXPECT_TRUE(place->view()->rvProtocol->toPlainText().contains(QStringLiteral("Заключение эксперта: ритм синусовый.")))
      << place->view()->rvProtocol->toPlainText().toStdString();
  EXPECT_TRUE(place->view()->lblMessage->text().contains(QStringLiteral("Пришло заключение ЭКГ № ") +
                                                         QString::number(study)))
      << place->view()->lblMessage->text().toStdString();
  EXPECT_FALSE(place->view()->BtnConsult->isEnabled()) << "after an answer until the work place is shown again";
  EXPECT_TRUE(w.messages.texts("error").empty()) << ::testing::PrintToString(w.messages.texts("error"));
  place->hide();
  windows.clear();
}

}  // namespace
}  // namespace talvesk::workplace
