// A subsystem's window registered from outside the frame, as the program
// registers its subsystems: it takes its mode's place instead of the
// placeholder and works on the main form's shared state.

#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "sample/SampleArchive.h"
#include "shell/MainForm.h"
#include "shell/MainMenuWindow.h"

namespace talvesk::app {
namespace {

TEST(WindowRegistration, ARegisteredWindowReplacesItsModesPlaceholder) {
  test::StartupFixture f;
  sample::registerWindows(f.windows);
  bool ran = false;
  f.options.started = [&](TFBase& base) {
    ran = true;
    base.Talv_DB().Pacient().PacientNum = 17;
    base.setTalveskWorkMode(TTalveskWorkMode::twmKatalog);

    QWidget* shown = f.windows.window(WorkWindow::Katalog);
    EXPECT_EQ(qobject_cast<PlaceholderWindow*>(shown), nullptr);
    auto* archive = qobject_cast<sample::TFSampleArchive*>(shown);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->isVisible());
    EXPECT_FALSE(base.mainMenu()->isVisible());
    // The window was handed the main form's state and was told its record.
    EXPECT_EQ(&archive->model().state(), &base.state());
    EXPECT_TRUE(archive->model().katalogModeActive());
    EXPECT_EQ(archive->model().studyNumber(), 17);
    EXPECT_EQ(archive->LblCaption->text().toStdString(), "Архив: запись 17");

    // Its own close goes back through the shared working mode.
    archive->BtnBack->click();
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmMainMenu);
    EXPECT_FALSE(base.state().modes().KatalogModeActive());
    EXPECT_FALSE(archive->isVisible());
    EXPECT_TRUE(base.mainMenu()->isVisible());

    // A mode whose subsystem registered nothing keeps its placeholder.
    base.setTalveskWorkMode(TTalveskWorkMode::twmPatients);
    EXPECT_NE(qobject_cast<PlaceholderWindow*>(f.windows.window(WorkWindow::Patients)), nullptr);
  };
  f.run();
  EXPECT_TRUE(ran);
}

TEST(WindowRegistration, WithoutTheRegistrationTheModeShowsThePlaceholder) {
  test::StartupFixture f;
  f.options.started = [&](TFBase& base) {
    base.setTalveskWorkMode(TTalveskWorkMode::twmKatalog);
    auto* placeholder = qobject_cast<PlaceholderWindow*>(f.windows.window(WorkWindow::Katalog));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title().toStdString(), "Работа с архивом");
    EXPECT_TRUE(placeholder->isVisible());
  };
  f.run();
}

}  // namespace
}  // namespace talvesk::app
