// The program's work place window and the consultation centre, made through
// the window registry on a workstation whose server profile names the fake
// centre: the consult button's send, what the centre pushes while the upload
// stays connected, a hospital study's answers sent back to the hospital
// system, and the synchronisation's consultation form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>
#include <pugixml.hpp>
#include <map>
#include <mutex>

#include "WindowWaits.h"
#include "FakeCentre.h"
#include "DatabaseTestSupport.h"
#include "CdaFixtures.h"
#include "FakeCentreExperts.h"
#include "FakeHospitalService.h"
#include "HospitalServiceTest.h"
#include "KnowledgeWorkstation.h"
#include "RealEcg.h"
#include "archive/ui/KatalogAnswers.h"
#include "archive/ui/KatalogWindow.h"
#include "database/store/StudyColumns.h"
#include "exchange/CdaResult.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/WindowRegistry.h"
#include "workplace/SampleStudies.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::workplace {
namespace {
using test::eventually;
using test::firstRealEcg;
namespace fs = std::filesystem;

constexpr const char* kKey = "ключ-1";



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

// A workstation whose server profile names the fake centre, with a study of
// a real ECG shown in the work place; by default the centre takes the
// consult button's upload as 4242 and pushes its events while the upload
// stays connected.
class ConsultButtonTest : public ::testing::Test {
 protected:
  ConsultButtonTest() {
    static int argc = 1;
    static char name[] = "test_workplace_consultation";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    test::serveExperts(centre);
    centre.onDevice(10, [](test::Peer& p) {
      p.plainText();
      p.sendText("700");
      p.word();
    });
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
                    cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>РС-3</Name>"
                                     "<Password>" + std::string(kKey) + "</Password><Zone>Север</Zone></ROOT>"));
    IniFile(w.ini()).writeString("options", "ExpertIDDefault", "F1");
    QString error;
    study = storeSampleStudy(
        w.work(), {"СИДОРОВ ИВАН ПЕТРОВИЧ", std::chrono::year{1950} / 2 / 3, TSex::sMale, QDateTime::currentDateTime()},
        firstRealEcg(), &error);
    if (study <= 0) throw std::runtime_error(error.toStdString());
  }
  ~ConsultButtonTest() override {
    if (place) place->hide();
    windows.clear();
  }
  // The work place made through the registry, its study shown and measured.
  bool show() {
    archive::registerWindows(windows, {}, listedStudyCommands(windows));
    registerWindows(windows);
    app::WorkplaceFlags& f = w.state.workplace();
    f.EntryKind = 3;
    f.OpenedFromArchive = true;
    f.OpenStudyID = study;
    place = dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, w.state, nullptr));
    if (!place) return false;
    bool selected = false;
    QObject::connect(place->view(), &EcgWorkView::selectionDone, [&selected] { selected = true; });
    place->show();
    return eventually([&] { return selected; });
  }

  test::FakeCentre centre{cp::utf8ToCp1251(kKey)};
  test::KnowledgeWorkstation w{TALVESK_US_DIR};
  fs::path queue = w.state.config().DataPath / "queue.ini";
  int study = 0;
  app::WindowRegistry windows;
  TFECGWork* place = nullptr;
};

// The button's click reaches the centre with the patient and the package,
// and the delivery is queued with the default expert.
TEST_F(ConsultButtonTest, TheConsultButtonSendsTheShownStudyToTheProfilesCentre) {
  std::mutex mutex;  // what the centre's threads write, declared before they run
  std::vector<std::string> requests;
  int uploads = 0;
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
  ASSERT_TRUE(show());
  ASSERT_TRUE(place->view()->BtnConsult->isVisible());

  place->view()->BtnConsult->click();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return uploads == 1;
  })) << ::testing::PrintToString(w.messages.texts("error")) << ::testing::PrintToString(w.messages.texts("information"));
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
}

// The queue follows the pushes, the answer is stored in the study that was
// sent and shows in its "Закл. врача" tab without the study being opened
// again.
TEST_F(ConsultButtonTest, APushedAnswerIsStoredAndShownInTheOpenStudy) {
  ASSERT_TRUE(show());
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
}

// A study registered from the hospital system: each expert's answer, pushed
// to the consult button's upload or fetched later by the archive's poll,
// goes back into the study's result document, one version higher each time,
// and the document is sent to the hospital system's service.
TEST_F(ConsultButtonTest, AHospitalStudysAnswersGoBackToTheHospitalSystem) {
  test::FakeHospitalService hospital(test::kHospitalNamespace);
  settings::EcgSettings& s = w.state.config().Settings;
  s.ParusFusion = true;
  s.ParusWebService = hospital.url();
  s.ParusNamespace = test::kHospitalNamespace;
  s.ParusTimeout = 10;
  const fs::path document = w.prog.path() / "Parus" / "REF-1.xml";
  fs::create_directories(document.parent_path());
  test::writeFile(document, test::referralText());
  exchange::CdaDocumentInput in;
  in.study = {study, 1, "СИДОРОВ ИВАН ПЕТРОВИЧ", QDateTime::currentDateTime()};
  in.conclusionLines = {"Ритм синусовый."};
  in.protocolRtf = "{\\rtf1 auto}";
  std::string why;
  ASSERT_TRUE(exchange::WriteCDADocument(document, in, &why)) << why;
  QString error;
  ASSERT_TRUE(store::SetParusXmlFileName(w.work(), study, QStringLiteral("REF-1.xml"), &error)) << error.toStdString();
  const auto version = [&] {
    pugi::xml_document d;
    d.load_file(document.c_str());
    return std::string(d.select_node("//*[local-name()='versionNumber']").node().attribute("value").value());
  };
  ASSERT_EQ(version(), "2");

  ASSERT_TRUE(show());
  place->view()->BtnConsult->click();
  ASSERT_TRUE(eventually([&] { return hospital.savedWorkItems().size() == 1; }))
      << ::testing::PrintToString(w.messages.texts("error"));
  EXPECT_EQ(version(), "3");
  const std::string sent = hospital.savedWorkItems()[0];
  EXPECT_NE(sent.find("legalAuthenticator"), std::string::npos);
  EXPECT_NE(sent.find("Заключение эксперта: ритм синусовый."), std::string::npos);

  // A later answer of the same study, fetched by the archive window's poll.
  IniFile q(queue);
  q.writeInteger("4343", "ID", study);
  q.writeString("4343", "FIO", "СИДОРОВ ИВАН ПЕТРОВИЧ");
  centre.onItems(31, [](test::Peer& p) {
    const std::int32_t n = p.word();
    for (std::int32_t i = 0; i < n; ++i) {
      p.word();
      p.sendText(resultXml("F1", conclusionOf("Повторное заключение эксперта.")));
    }
  });
  auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.window(app::WorkWindow::Katalog));
  ASSERT_TRUE(katalog && katalog->answers());
  katalog->answers()->DecisionTimerTimer();
  ASSERT_TRUE(eventually([&] { return hospital.savedWorkItems().size() == 2; }));
  EXPECT_EQ(version(), "4");
  EXPECT_NE(hospital.savedWorkItems()[1].find("Повторное заключение эксперта."), std::string::npos);
  EXPECT_EQ(static_cast<int>(place->model().current().PacientNum), study) << "the open study is open again";
}

// " 8. Синхронизация с сервером" with SendECGOnConsulting: each unsent study
// goes through the work place's consult send, unattended, and the next one
// only once the centre has taken it; the deliveries mark the studies sent.
TEST_F(ConsultButtonTest, TheSynchronisationsConsultationFormSendsStudyAfterStudy) {
  std::mutex mutex;  // what the centre's threads write, declared before they run
  std::vector<int> priorities;
  int next = 5001;
  centre.onDevice(26, [&](test::Peer& p) {
    p.word();
    p.plainText();
    const int priority = p.word();
    p.word();
    p.word();
    p.bytes(static_cast<std::size_t>(p.word()));
    int id = 0;
    {
      std::lock_guard lock(mutex);
      priorities.push_back(priority);
      id = next++;
    }
    p.send(0);
    p.send(id);
  });
  QString error;
  const int second = storeSampleStudy(
      w.work(), {"ПЕТРОВА АННА ИВАНОВНА", std::chrono::year{1961} / 5 / 6, TSex::sFemale, QDateTime::currentDateTime()},
      firstRealEcg(), &error);
  ASSERT_GT(second, 0) << error.toStdString();
  settings::EcgSettings& s = w.state.config().Settings;
  s.SendECGOnConsulting = true;
  s.ShowSynchronyze = true;
  w.messages.answers.push_back(0);  // "Отправить последние ЭКГ (2) на сервер?": Да
  archive::registerWindows(windows, {}, listedStudyCommands(windows));
  registerWindows(windows);
  ASSERT_TRUE(windows.runCommand(app::MenuCommand::Synchronyze, w.state, nullptr));

  const auto marks = test::select(w.work(), "SELECT id, send, idserv FROM study WHERE id IN (:a, :b) ORDER BY idserv",
                                  {{"a", study}, {"b", second}});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].at("SEND").toInt(), 1);
  EXPECT_EQ(marks[1].at("SEND").toInt(), 1);
  EXPECT_EQ(marks[0].at("IDSERV").toInt(), 5001);
  EXPECT_EQ(marks[1].at("IDSERV").toInt(), 5002);
  EXPECT_EQ(IniFile(queue).readInteger("5001", "ID", 0) + IniFile(queue).readInteger("5002", "ID", 0), study + second);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(priorities.size(), 2u);
  }
  EXPECT_TRUE(w.messages.texts("warning").empty()) << ::testing::PrintToString(w.messages.texts("warning"));
  EXPECT_EQ(w.messages.texts("information"), std::vector<std::string>{"Копирование завершено"});
}

}  // namespace
}  // namespace talvesk::workplace
