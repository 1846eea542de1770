// The program's cardiograph windows as the working modes make them: the
// first family's window loads the module from CommDll of the program folder
// and reaches the cardiograph on the port the settings name; the second
// family's has no control object and says there is no link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <filesystem>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "CardiographWindows.h"
#include "archive/ui/KatalogWindow.h"
#include "conclusion/KnowledgeBase.h"
#include "archive/ui/PatientEntryFrame.h"
#include "workplace/ui/EcgWorkWindow.h"
#include "SerialCardiograph.h"
#include "KnowledgeWorkstation.h"
#include "core/IniFile.h"
#include "devices/ui/RegFerunWindow.h"
#include "shell/WindowRegistry.h"

namespace talvesk::cardiographs {
namespace {

int count(db::Connection& c, db::SqlText sql) { return test::scalar(c, sql).toInt(); }

// The journal's workstation with the knowledge base the build made, which the
// work place's conclusion reads.
struct Workstation : test::KnowledgeWorkstation {
  Workstation() : KnowledgeWorkstation(TALVESK_US_DIR) {}
};

using tools::FerunBlock;
using tools::SerialCardiograph;

class CardiographWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_cardiograph_windows";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void TearDown() override { windows.clear(); }
  // The module in CommDll and the settings naming the simulated cardiograph
  // as the only one, on COM`port`, holding two recordings of `blocks` blocks.
  void attach(SerialCardiograph& device, int blocks, int port) {
    const std::vector<FerunBlock> data(static_cast<std::size_t>(blocks),
                                       SerialCardiograph::dataBlock({10, 20, 30, 40, 50, 60, 70, 80}));
    device.addRecording(1, 100, data);
    device.addRecording(2, static_cast<std::uint16_t>(100 + blocks + 10), data);
    std::filesystem::create_directories(w.prog.path() / "CommDll");
    std::filesystem::copy_file(TALVESK_FERUNCOM_PATH, w.prog.path() / "CommDll" / "libFerunCom.so");
    IniFile ini(w.ini());
    ini.writeBool("Options", "ferun03", true);
    ini.writeInteger("Options", "FerunPortNum", port);
    ini.writeString("FerunPorts", "COM" + std::to_string(port), device.devicePath());
  }
  Workstation w;
  app::WindowRegistry windows;
};

TEST_F(CardiographWindowsTest, TheFirstFamilysWindowReachesTheConfiguredCardiograph) {
  SerialCardiograph device;
  attach(device, 40, 2);

  registerWindows(windows);
  QWidget* made = windows.create(app::WorkWindow::FerunList, w.state, nullptr);
  auto* list = dynamic_cast<app::ICardiographListWindow*>(made);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ConnectCardiograph(), 2);
  auto* window = dynamic_cast<devices::TFRegFerun*>(made);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->LblECGCount->text(), "В кардиографе 2 ЭКГ. ");
}

// Downloaded, named in the archive's entry frame and saved, the recordings
// become studies of the work database with the cardiograph's ECG row.
TEST_F(CardiographWindowsTest, DownloadedRecordingsNamedInTheEntryFrameBecomeStudies) {
  SerialCardiograph device;
  // 5,000 blocks: 2,500 samples at 250 Hz, the ten-second class.
  attach(device, 5000, 1);

  archive::registerWindows(windows);
  workplace::registerWindows(windows);
  registerWindows(windows);
  QWidget* made = windows.create(app::WorkWindow::FerunList, w.state, nullptr);
  auto* window = dynamic_cast<devices::TFRegFerun*>(made);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(dynamic_cast<app::ICardiographListWindow*>(made)->ConnectCardiograph(), 2);
  QSignalSpy finished(window, &devices::TFRegFerun::downloadFinished);
  window->BtnLoadECGs->click();
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_EQ(window->ECGList->count(), 2);
  auto* frame = window->findChild<archive::TFrPacientInfoEdit*>();
  ASSERT_NE(frame, nullptr);
  const char* names[] = {"ИВАНОВ", "ПЕТРОВ"};
  for (int p = 0; p < 2; ++p) {
    window->ECGList->setCurrentRow(p);
    window->ECGListClick();
    frame->EditFIO->setText(QString::fromUtf8(names[p]));
    frame->EditName->setText(QStringLiteral("ИВАН"));
    frame->EditBirthYear->setValue(1960 + p);
    frame->EditBirthDay->setText(QStringLiteral("5"));
    frame->EditBirthMonth->setText(QStringLiteral("6"));
  }
  const int before = count(w.work(), "SELECT COUNT(*) FROM study");
  window->BtnSaveESelectedECGs->click();
  EXPECT_TRUE(w.messages.texts("warning").empty()) << w.messages.texts("warning").front();
  EXPECT_EQ(count(w.work(), "SELECT COUNT(*) FROM study"), before + 2);
  EXPECT_EQ(count(w.work(), "SELECT COUNT(*) FROM ecg WHERE \"TYPE\" = 0 AND lenghtsec = 10 AND "
                                  "OCTET_LENGTH(ecgdata) = 28130"),
            2);
  EXPECT_EQ(count(w.work(), "SELECT COUNT(*) FROM pacient WHERE fam IN ('ИВАНОВ', 'ПЕТРОВ')"), 2);
  EXPECT_EQ(count(w.work(), "SELECT COUNT(*) FROM statistic"), 2);
}

TEST_F(CardiographWindowsTest, WithoutTheModuleOrAControlObjectThereIsNoLink) {
  IniFile ini(w.ini());
  ini.writeBool("Options", "ferun06", true);
  ini.writeInteger("Options", "Ferun06PortNum", 3);
  registerWindows(windows);
  for (app::WorkWindow kind : {app::WorkWindow::FerunList, app::WorkWindow::Ferun06List}) {
    auto* list = dynamic_cast<app::ICardiographListWindow*>(windows.create(kind, w.state, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ConnectCardiograph(), 0);
  }
}

}  // namespace
}  // namespace talvesk::cardiographs
