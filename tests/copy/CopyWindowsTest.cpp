// The copy windows on the offscreen platform: the conflict dialog's line and
// answers, the copy window's show handler and a run through its dialog, and
// the long-recording folder copy.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <fstream>

#include "StoreFixture.h"
#include "copy/ui/CopyWindows.h"
#include "core/IniFile.h"
#include "shell/AppMessages.h"

namespace talvesk::copying {
namespace {

namespace fs = std::filesystem;

int argc = 1;
char arg0[] = "test_copy_windows";
char* argv[] = {arg0, nullptr};

// The application exists before the first widget of any test.
class ApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
[[maybe_unused]] const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Once the modal window is up, `act` runs on it.
void whenShown(QDialog* dialog, std::function<void()> act) {
  auto* timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, act] {
    if (!dialog->isVisible()) return;
    timer->stop();
    act();
  });
  timer->start(10);
}

TEST(ConflictDialog, TheLineNamesTheStudy) {
  EXPECT_EQ(TFInpType::lineFor({"ИВАНОВ ИВАН ИВАНОВИЧ", "05.03.2024 10:30:15", "1960"}),
            " Исследование: ИВАНОВ ИВАН ИВАНОВИЧ Дата: 05.03.2024 10:30:15 Г. р. 1960 ");
  EXPECT_EQ(TFInpType::lineFor({}), " Исследование:  Дата:  Г. р.  ");
}

TEST(ConflictDialog, EachButtonGivesItsAnswerAndClosingGivesSkip) {
  TFInpType dialog;
  const struct {
    const char* button;
    ConflictAnswer answer;
  } cases[] = {{"Button1", ConflictAnswer::Replace},  {"Button2", ConflictAnswer::ReplaceAll},
               {"Button3", ConflictAnswer::Skip},     {"Button4", ConflictAnswer::Abort},
               {"Button5", ConflictAnswer::SkipAll}, {nullptr, ConflictAnswer::Skip}};
  for (const auto& c : cases) {
    // After another answer, a window closed without a button still skips.
    dialog.ConflictChoice = ConflictAnswer::Replace;
    whenShown(&dialog, [&dialog, &c] {
      if (c.button)
        dialog.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
      else
        dialog.close();
    });
    EXPECT_EQ(dialog.resolve({"А Б В", "01.01.2024 00:00:00", "1970"}), c.answer) << (c.button ? c.button : "close");
  }
  EXPECT_EQ(dialog.windowTitle(), "ТАЛВЕСК-12");
  for (auto* b : dialog.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
}

class CopyWindowTest : public ::testing::Test {
 protected:
  CopyWindowTest() {
    const int p = test::addPatient(w.db(), "КУЗНЕЦОВ");
    study = test::addStudy(w.db(), p);
    test::addEcg(w.db(), study, 0, {{"ECGDATA", QByteArray(30000, 'e')}});
    context.work = &w.db();
    context.settings.ecgIni = dir.path() / "ecg.ini";
    context.settings.templateFile = TALVESK_TEMPLATE_DB;
    context.messages = &messages;
    context.listedStudies = [this] { return listed; };
    context.currentStudy = [this] { return study; };
  }
  test::TemplateCopy w;
  test::TempDir dir;
  app::RecordingMessages messages;
  CopyWindowContext context;
  std::vector<int> listed;
  int study = 0;
};

TEST_F(CopyWindowTest, TheShowHandlerTakesTheArchivesStateAndTheLastFolder) {
  IniFile(context.settings.ecgIni).writeString("options", "LastCopyOutFolder", "/data/копии");
  TFCopyECG window(context);
  window.rgCopyKeep->setChecked(true);
  window.show();
  EXPECT_EQ(window.eOutFolder->text(), "/data/копии");
  EXPECT_TRUE(window.rgCopyAppend->isChecked());
  EXPECT_EQ(window.eStartNum->value(), study);
  EXPECT_EQ(window.eEndNum->value(), study);
  EXPECT_EQ(window.RzNumericEdit1->value(), study);
  EXPECT_FALSE(window.RzBitBtn6->isEnabled());
  EXPECT_EQ(window.RzBitBtn6->text(), "Копировать отобранные ЭКГ (0)");
  window.hide();
  listed = {study};
  window.show();
  EXPECT_TRUE(window.RzBitBtn6->isEnabled());
  EXPECT_EQ(window.RzBitBtn6->text(), "Копировать отобранные ЭКГ (1)");
}

TEST_F(CopyWindowTest, ARunAsksThroughTheConflictDialog) {
  listed = {study};
  TFCopyECG window(context);
  window.show();
  window.eOutFolder->setText(QString::fromStdString((dir.path() / "target").string()));
  ASSERT_EQ(window.copyListed().inserted, 1);
  EXPECT_FALSE(window.CopyProgress->isVisible());
  whenShown(window.FInpType, [&window] { window.FInpType->findChild<QPushButton*>("Button2")->click(); });
  const FolderCopySummary again = window.copyListed();
  EXPECT_EQ(again.replaced, 1);
  EXPECT_TRUE(window.RzBitBtn10->isEnabled());  // the buttons are live again after the run
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().text, "Копирование завершено");
}

TEST(LongRecordingCopy, CopiesTheFolderIntoTheTypedTarget) {
  test::TempDir dir;
  const fs::path source = dir.path() / "Иванов_2024";
  fs::create_directories(source / "day1");
  std::ofstream(source / "tqz.dta") << "samples";
  std::ofstream(source / "day1" / "marks.dta") << "marks";
  fs::create_directories(dir.path() / "disk");
  app::RecordingMessages messages;
  TFCopyECGToDisk dialog(source, &messages, nullptr, QString::fromStdString(dir.path().string()));
  dialog.EditPath->setText(QString::fromStdString((dir.path() / "disk").string()));
  whenShown(&dialog, [&dialog] { dialog.BtnStartCopy->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(fs::exists(dir.path() / "disk" / "Иванов_2024" / "tqz.dta"));
  EXPECT_TRUE(fs::exists(dir.path() / "disk" / "Иванов_2024" / "day1" / "marks.dta"));
  EXPECT_TRUE(messages.entries.empty());
}

TEST(LongRecordingCopy, AnEmptyOrUnwritableTargetIsReported) {
  test::TempDir dir;
  const fs::path source = dir.path() / "rec";
  fs::create_directories(source);
  std::ofstream(source / "tqz.dta") << "samples";
  std::ofstream(dir.path() / "file") << "not a folder";
  app::RecordingMessages messages;
  TFCopyECGToDisk dialog(source, &messages, nullptr, QString::fromStdString(dir.path().string()));
  for (const QString& target : {QString(), QString::fromStdString((dir.path() / "file").string())}) {
    messages.entries.clear();
    dialog.EditPath->setText(target);
    whenShown(&dialog, [&dialog] { dialog.BtnStartCopy->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);  // closes either way
    ASSERT_EQ(messages.entries.size(), 1u) << target.toStdString();
    EXPECT_EQ(messages.entries[0].kind, "error");
  }
  // Cancel copies nothing.
  dialog.EditPath->setText(QString::fromStdString((dir.path() / "disk").string()));
  whenShown(&dialog, [&dialog] { dialog.BtnCancel->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(dir.path() / "disk"));
}

}  // namespace
}  // namespace talvesk::copying

namespace talvesk::copying {
namespace {

TEST_F(CopyWindowTest, TheCityArchiveButtonsFollowTheSettingsAndTheComparisonStaysHidden) {
  std::vector<std::pair<int, int>> compared;
  int uploads = 0;
  context.uploadToCityArchive = [&uploads](QWidget*) { ++uploads; };
  context.compareSamples = [&compared](int a, int b) { compared.emplace_back(a, b); };
  for (bool group : {false, true}) {
    SCOPED_TRACE(group);
    context.archiveGroup = group;
    TFCopyECG window(context);
    window.show();
    EXPECT_TRUE(window.RzBitBtn9->isVisible());
    EXPECT_EQ(window.RzGroupBox1->isVisible(), group);
    EXPECT_FALSE(window.Button1->isVisible());
    if (group) {
      window.RzBitBtn8->click();
      EXPECT_EQ(uploads, 1);
      EXPECT_TRUE(window.RzBitBtn8->isEnabled());
    }
    window.eStartNum->setValue(study);
    window.eEndNum->setValue(study);
    window.Button1->click();
  }
  EXPECT_EQ(compared, (std::vector<std::pair<int, int>>{{study, study}, {study, study}}));
}

TEST_F(CopyWindowTest, TheTransferCopyFillsTheTypedFolderAndMarksTheStudy) {
  test::run(w.db(), "UPDATE study SET send = 0");
  context.dataPath = QString::fromStdString(w.folder().string());
  TFCopyECG window(context);
  window.show();
  window.eOutFolder->setText(context.dataPath);
  EXPECT_FALSE(window.copyForCityArchive().started);
  EXPECT_EQ(messages.entries.back().text, "База данных в указанном каталоге является локальной");
  window.eOutFolder->setText(QString::fromStdString((dir.path() / "transfer").string()));
  const TransferReport r = window.copyForCityArchive();
  EXPECT_EQ(r.inserted, 1);
  EXPECT_EQ(test::scalar(w.db(), "SELECT send FROM study WHERE id = :id", {{"id", study}}).toInt(), 1);
  EXPECT_EQ(messages.entries.back().text, "Копирование завершено");
  // The window does not keep the folder as the last copy target.
  EXPECT_EQ(IniFile(context.settings.ecgIni).readString("options", "LastCopyOutFolder", "-"), "-");
}

}  // namespace
}  // namespace talvesk::copying
