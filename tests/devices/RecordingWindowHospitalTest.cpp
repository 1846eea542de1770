// The recording window "1. Работа с кардиомодулем" as the program makes it,
// shown for a new registration of the hospital system's starts: the patient of
// a "-STARTXML" file or a "-PARUS" referral fills the entry frame with its
// fields locked; the card button fills it from the card-lookup program's file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "CardiomoduleRecording.h"
#include "WindowsWorkstation.h"
#include "archive/ui/KatalogWindow.h"
#include "archive/ui/PatientEntryFrame.h"
#include "devices/ui/RegCMWindow.h"
#include "exchange/CdaReferral.h"
#include "exchange/StartXml.h"
#include "settings/OptionFlags.h"
#include "shell/WindowRegistry.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::recording {
namespace {

namespace fs = std::filesystem;

class RecordingWindowHospitalTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv for its whole life, hence the static variables.
  // One application serves the whole process and is not deleted, because Qt allows just one at a
  // time.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_recording_window";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  RecordingWindowHospitalTest() {
    archive::registerWindows(windows);
    workplace::registerWindows(windows);
    registerWindows(windows, mainForm, nullptr);
  }
  // The windows go while the workstation state they were created with still exists.
  void TearDown() override { windows.clear(); }
  // The window shown for a new study, and its entry frame.
  archive::TFrPacientInfoEdit& show() {
    // The tests fill the hospital handoff and the command line before they call show(), because
    // the window takes its patient from them on the way up.
    auto* window = dynamic_cast<devices::TFRegCM*>(windows.create(app::WorkWindow::RegCM, w.state, nullptr));
    EXPECT_NE(window, nullptr);
    window->show();
    auto* frame = window->findChild<archive::TFrPacientInfoEdit*>();
    EXPECT_NE(frame, nullptr);
    return *frame;
  }
  test::WindowsWorkstation w;
  app::WindowRegistry windows;
  app::TFBase* mainForm = nullptr;
};

TEST_F(RecordingWindowHospitalTest, TheStartUpPatientIsShownLocked) {
  w.state.config().commandLine.firstSwitch = "-STARTXML";
  app::HospitalHandoff& h = w.state.hospital();
  h.PatientPreset = true;
  // The parsed patient is handed over directly below, so this test does not write the file; the
  // path just has to survive.
  h.ParusXMLFileName = w.prog / "patient.xml";
  exchange::StartXmlObject o;
  o.Fio = "Орлова Вера Ивановна";
  o.Birthday = "17.05.1958";
  o.Pol = "Ж";
  o.Amcart = "A-17";
  h.StartXmlObject = o;
  archive::TFrPacientInfoEdit& f = show();
  // The single full name is split into its parts and put in capitals.
  EXPECT_EQ(f.EditFIO->text(), "ОРЛОВА");
  EXPECT_EQ(f.EditName->text(), "ВЕРА");
  EXPECT_TRUE(f.EditFIO->isReadOnly());
  EXPECT_EQ(f.EdCard->text(), "A-17");
  EXPECT_EQ(f.EditGender->currentIndex(), 1);
  // A combo box has no read-only state like that of a line edit, so locking it means disabling it.
  EXPECT_FALSE(f.EditGender->isEnabled());
  // The start object sets no address here, and that field stays open for typing.
  EXPECT_FALSE(f.EditAddress->isReadOnly());
  EXPECT_EQ(h.ParusXMLFileName, w.prog / "patient.xml");  // the file gets the results later
  EXPECT_FALSE(f.btnGetXMLByCard->isVisibleTo(&f));       // no card-lookup program here
}

TEST_F(RecordingWindowHospitalTest, TheReferralsPatientDoctorAndDeviceAreTaken) {
  w.state.config().commandLine.firstSwitch = "-PARUS";
  app::HospitalHandoff& h = w.state.hospital();
  h.PatientPreset = true;
  exchange::TParusObject parus;
  parus.Family = "Сидоров";
  parus.Given = "Пётр";
  // The referral brings the name in separate parts, and the frame shows the family name as
  // written. The doctor's three parts are joined and put in capitals.
  parus.Suffix = "Ильич";
  parus.GenderCode = "M";
  parus.BirthTime = "19610203";
  parus.AuthorFamily = "Кузнецова";
  parus.AuthorGiven = "Мария";
  parus.AuthorSuffix = "Олеговна";
  parus.EncounterID = "MH-4711";
  // Starts at 0 so that the -1 found at the end must have been written by the window.
  parus.DeviceNumber = 0;
  h.ParusObject = parus;
  archive::TFrPacientInfoEdit& f = show();
  EXPECT_EQ(f.EditFIO->text(), "Сидоров");
  EXPECT_TRUE(f.EditFIO->isReadOnly());
  EXPECT_EQ(f.EdCard->text(), "MH-4711");
  EXPECT_EQ(f.EditDoctor->text(), "КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА");
  // The year comes from the first four digits of 19610203.
  EXPECT_EQ(f.EditBirthYear->value(), 1961);
  // The handoff holds its own copy of the referral, and the window writes its results there, not
  // into the local parus. The pointer form of any_cast gives null if another type is stored.
  const auto* read = std::any_cast<exchange::TParusObject>(&h.ParusObject);
  ASSERT_NE(read, nullptr);
  EXPECT_GT(read->DoctorID, 0);        // GET_DOCTOR_ID found or made the doctor
  EXPECT_EQ(read->DeviceNumber, -1);   // no cardiomodule answers here
}

TEST_F(RecordingWindowHospitalTest, APlainRegistrationKeepsNoEarlierFileAndTheCardButtonFillsTheFrame) {
  const fs::path program = w.prog / "Run_app" / "Run_check_number";
  test::writeFile(program, "#!/bin/sh\n"
                           "mkdir -p \"" + (w.prog / "xml").string() + "\"\n"
                           "cat > \"" + (w.prog / "xml").string() + "/$1.xml\" <<'END'\n"
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><DataPacient><Amcart>555</Amcart>"
                           "<Fio>Белов Иван Петрович</Fio><Birthday>01.02.1949</Birthday><Pol>М</Pol></DataPacient></ROOT>\n"
                           "END\n");
  fs::permissions(program, fs::perms::owner_all);
  // With no start switch set, a path left from an earlier patient must be dropped, or this
  // recording would be tied to the wrong file.
  w.state.hospital().ParusXMLFileName = w.prog / "earlier.xml";
  archive::TFrPacientInfoEdit& f = show();
  EXPECT_TRUE(w.state.hospital().ParusXMLFileName.empty());
  // isVisibleTo asks whether the button would show within the frame, whatever the state of the
  // windows around it.
  ASSERT_TRUE(f.btnGetXMLByCard->isVisibleTo(&f));
  f.EdCard->setText("555");
  f.btnGetXMLByCard->click();
  EXPECT_EQ(f.EditFIO->text(), "БЕЛОВ");
  EXPECT_TRUE(f.EditFIO->isReadOnly());
  // The looked-up file becomes the current one, just as a start-up file would.
  EXPECT_EQ(w.state.hospital().ParusXMLFileName, w.prog / "xml" / "555.xml");
}

// The work place's Nehb recording asks the configuration record's option
// flag 8 at each recording.
TEST_F(RecordingWindowHospitalTest, TheNehbLeadsFollowTheOptionFlagOfTheConfigurationRecord) {
  QWidget host;
  std::optional<workplace::RecordingHooks> hooks = workplaceRecording(mainForm)(w.state, &host);
  ASSERT_TRUE(hooks && hooks->nehbOnChest);
  const auto flags = settings::optionFlagTable();
  // The flag is looked up by name, so the test takes the offset from the table and does not fix it
  // itself.
  const auto nehb = std::find_if(flags.begin(), flags.end(), [](const auto& f) { return f.name == "FORNEBUSEC1C2C3"; });
  ASSERT_NE(nehb, flags.end());
  settings::NastRecord& record = w.state.Talv_DB().SettingsRecord();
  // The word is set to 0 first, so the answer does not depend on what the record held before.
  record.setWord(static_cast<std::size_t>(nehb->recordOffset), 0);
  EXPECT_FALSE(hooks->nehbOnChest());
  record.setWord(static_cast<std::size_t>(nehb->recordOffset), 1);
  // The same hook has to give a new answer after the word changes, so the flag must not be
  // remembered when the hooks are made.
  EXPECT_TRUE(hooks->nehbOnChest());
}

}  // namespace
}  // namespace talvesk::recording
