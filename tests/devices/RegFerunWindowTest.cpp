// The first family's download window offscreen, reading the cardiograph
// simulator through libFerunCom.so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "SerialCardiograph.h"
#include "devices/FerunComModule.h"
#include "devices/FerunEcgList.h"
#include "devices/ui/FerunListDialogs.h"
#include "devices/ui/RegFerunWindow.h"

namespace talvesk::devices {
namespace {

using tools::FerunBlock;
using tools::SerialCardiograph;

// Name, sex and birth year, the fields the list text is made of.
class Editor : public IFerunEntryEditor {
 public:
  QWidget* widget() override { return fio; }
  void showRecord(const TPacientInfo& r) override {
    fio->setText(QString::fromStdString(r.FIO()));
    ++shown;
  }
  // Only the name comes from the line edit; sex and birth year come from the members below, so
  // every record stored through this editor gets the same two values unless a test changes them.
  void storeRecord(TPacientInfo& r) override {
    r.setFIO(fio->text().toStdString());
    r.setSex(female ? TSex::sFemale : TSex::sMale);
    r.setBirthYear(year);
  }
  QLineEdit* fio = new QLineEdit;  // the window it is shown in owns it
  bool female = true;
  int year = 1975;
  // Counts showRecord calls, so a test can prove that a click showed nothing.
  int shown = 0;
};

// Gives n equal blocks with the same value on all eight channels; a different value per recording
// keeps the recordings apart.
std::vector<FerunBlock> blocks(int n, int value) {
  return std::vector<FerunBlock>(static_cast<std::size_t>(n),
                                 SerialCardiograph::dataBlock({value, value, value, value, value, value, value, value}));
}

class RegFerunWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_devices_window";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    // Recordings 3, 4, 6 and 7 are whole; 5 has invalid bounds and cannot be
    // read; 2 is so long that with the newer ones it overfills the ring.
    device.addRecording(3, 100, blocks(80, 100));
    device.addRecording(4, 300, blocks(80, 200));
    device.addRecording(6, 500, blocks(80, 300));
    device.addRecording(7, 700, blocks(80, 400));
    // These two entries are written straight into the directory, without data blocks. The second
    // argument is the recording number, 5 and then 2, followed by the bounds. They come after the
    // others on purpose of order: the download list still has to run from 3 to 7.
    device.setEntry(4, 5, 0xFC00, 10);
    device.setEntry(5, 2, 200, 64500);
    std::string error;
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a module
    // that did not load.
    ASSERT_TRUE(module.load(TALVESK_FERUNCOM_PATH, {device.devicePath(), "", "", ""}, error)) << error;
  }
  // The simulator is declared before the module, so it is destroyed after it and its port outlives
  // the library that reads it.
  SerialCardiograph device;
  FerunComModule module;
  Editor editor;
};

TEST_F(RegFerunWindowTest, DownloadsListsAndEditsTheEntries) {
  TFRegFerun window(module.comm(), 1, editor);
  QStringList warnings;
  window.warn = [&](const QString& w) { warnings << w; };
  ASSERT_EQ(window.ConnectFerun(), 2);
  window.prepare();
  // Six entries are in the directory but five are counted: recording 2, which overfills the ring,
  // is left out, while the unreadable 5 still counts.
  EXPECT_EQ(window.LblECGCount->text(), "В кардиографе 5 ЭКГ. ");

  std::vector<bool> closeAllowed;
  window.setCloseAllowed = [&](bool allowed) { closeAllowed.push_back(allowed); };
  // The spy is connected before the click, so the signal cannot be missed however fast the
  // download ends.
  QSignalSpy finished(&window, &TFRegFerun::downloadFinished);
  window.BtnLoadECGs->click();
  // The click returns while the download is still going on. Until it ends, both the cancel button
  // and the closing of the window are blocked, which closeAllowed shows as false and then true.
  EXPECT_TRUE(window.loading());
  EXPECT_FALSE(window.BtnCancel->isEnabled());
  // wait() runs the event loop until the signal comes, or fails after 20 seconds.
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(window.loading());
  EXPECT_TRUE(window.BtnCancel->isEnabled());
  EXPECT_EQ(closeAllowed, (std::vector<bool>{false, true}));

  ASSERT_EQ(window.ECGList->count(), 5);
  // Row p holds recording 3 + p, in number order and not in the order of the directory. Row 2 is
  // recording 5: it stays in the list, unticked, so rows and entries keep the same index.
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(window.ECGList->item(p)->text(), QString::number(3 + p) + ". <нет имени>");
    EXPECT_EQ(window.ECGList->item(p)->checkState(), p == 2 ? Qt::Unchecked : Qt::Checked);
  }
  // The one unreadable recording gives one warning, and the recordings after it are still loaded.
  EXPECT_EQ(warnings, QStringList{"Ошибка при чтении ЭКГ!"});
  EXPECT_EQ(window.LblECGCount->text(), "Загружено с кардиографа 5 ЭКГ");
  EXPECT_EQ(window.download().ShownIndex, 0);

  // The failed entry ignores clicks: nothing is stored or shown.
  const int shownBefore = editor.shown;
  // setCurrentRow only moves the selection, so the click handler is called by hand. The selection
  // and ShownIndex then differ: row 2 is current, but the editor still belongs to entry 0.
  window.ECGList->setCurrentRow(2);
  window.ECGListClick();
  EXPECT_EQ(editor.shown, shownBefore);
  EXPECT_EQ(window.download().ShownIndex, 0);

  // Editing entry 0, then switching, rewrites its text.
  editor.fio->setText("ПЕТРОВА АННА");
  // Leaving entry 0 stores the editor into the entry at ShownIndex, not the one at the row
  // selected before, which was the failed row 2.
  window.ECGList->setCurrentRow(1);
  window.ECGListClick();
  // The sex text is taken from the record, so the test does not depend on its wording.
  const std::string sex = window.download().entries()[0].record->SexS();
  EXPECT_EQ(window.ECGList->item(0)->text().toStdString(), "ПЕТРОВА АННА;" + sex + ";1975");
  EXPECT_EQ(window.download().ShownIndex, 1);

  // Сохранить on the last entry goes round to the first.
  window.ECGList->setCurrentRow(4);
  window.ECGListClick();
  window.BtnOK->click();
  EXPECT_EQ(window.ECGList->currentRow(), 0);
  EXPECT_EQ(window.download().ShownIndex, 0);
}

// The save stores the checked entries that were read, each with its own
// length, after the record check passed for every one of them.
TEST_F(RegFerunWindowTest, TheSaveStoresTheCheckedReadEntries) {
  // Notes what it is given and numbers the studies from 1. The object stands before the window in
  // the test, so it outlives the window that holds its pointer.
  struct Store : IDownloadedStudyStore {
    std::vector<std::string> names;
    std::vector<std::uint16_t> samples;
    Result store(TPacientInfo& r, std::uint16_t n, const std::function<DuplicateAction()>&, int* id,
                 std::string*) override {
      names.push_back(r.FIO());
      samples.push_back(n);
      *id = static_cast<int>(names.size());
      return Result::Stored;
    }
  } store;
  TFRegFerun window(module.comm(), 1, editor);
  QStringList warnings;
  int menus = 0;
  window.warn = [&](const QString& w) { warnings << w; };
  window.ReturnToMenu = [&] { ++menus; };
  window.studyStore = [&] { return &store; };
  ASSERT_EQ(window.ConnectFerun(), 2);
  QSignalSpy finished(&window, &TFRegFerun::downloadFinished);
  window.BtnLoadECGs->click();
  ASSERT_TRUE(finished.wait(20000));
  // Drops the read error from recording 5, so the next comparison sees only what the save warns
  // about.
  warnings.clear();
  // Entry 0 is shown and named; the others still have no name.
  editor.fio->setText("ПЕТРОВА АННА");
  window.BtnSaveESelectedECGs->click();
  EXPECT_EQ(warnings, QStringList{"Не введены ФИО пациента!"});
  // The save selects the first ticked entry without a name, and nothing has been stored or closed
  // yet, although entry 0 was complete.
  EXPECT_EQ(window.ECGList->currentRow(), 1);
  EXPECT_TRUE(store.names.empty());
  EXPECT_EQ(menus, 0);
  // Entry 2 is left out because it could not be read and ignores clicks. A click first stores the
  // editor into the entry shown until then, so the name has to be typed after it: the click on 3
  // stores the name of 1, the click on 4 that of 3, and the save itself stores that of 4.
  for (int p : {1, 3, 4}) {
    window.ECGList->setCurrentRow(p);
    window.ECGListClick();
    editor.fio->setText(QString("ПАЦИЕНТ %1").arg(p));
  }
  window.BtnSaveESelectedECGs->click();
  EXPECT_EQ(store.names, (std::vector<std::string>{"ПЕТРОВА АННА", "ПАЦИЕНТ 1", "ПАЦИЕНТ 3", "ПАЦИЕНТ 4"}));
  // 80 blocks: 80 samples per channel at 500 Hz, 40 at 250 Hz.
  EXPECT_EQ(store.samples, (std::vector<std::uint16_t>{40, 40, 40, 40}));
  EXPECT_EQ(menus, 1);
}

TEST_F(RegFerunWindowTest, NoLinkAtDownloadWarnsAndGoesBackToTheMenu) {
  // A module of its own, with a port that does not exist. Loading succeeds all the same, since the
  // port is not needed until the window connects.
  FerunComModule nowhere;
  std::string error;
  ASSERT_TRUE(nowhere.load(TALVESK_FERUNCOM_PATH, {"/nonexistent/com1", "", "", ""}, error)) << error;
  TFRegFerun window(nowhere.comm(), 1, editor);
  QStringList warnings;
  bool menu = false;
  window.warn = [&](const QString& w) { warnings << w; };
  window.ReturnToMenu = [&] { menu = true; };
  EXPECT_EQ(window.ConnectFerun(), 0);
  QSignalSpy finished(&window, &TFRegFerun::downloadFinished);
  window.BtnLoadECGs->click();
  // The signal comes after a failed download too, so a caller waiting for it is not left hanging.
  ASSERT_TRUE(finished.wait(5000));
  // Connecting and downloading both fail here, yet the user gets a single warning.
  EXPECT_EQ(warnings, QStringList{"Нет связи с кардиографом!"});
  EXPECT_TRUE(menu);
  EXPECT_EQ(window.ECGList->count(), 0);
}

TEST(FerunEcgList, SizesTheListAndNamesTheCardiograph) {
  struct Case {
    int count, rows;
  };
  // The cases fit half the count, rounded up, plus one: 5 and 6 both give 3 + 1 = 4, and 7 gives 4
  // + 1 = 5. An empty list still has one row.
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{5, 4}, Case{6, 4}, Case{7, 5}}) EXPECT_EQ(ecgListRows(c.count), c.rows);
  // Models 1 and 3 share one caption; 2 and 0 share the other.
  EXPECT_EQ(ecgListCaption(1), "Список ЭКГ в кардиографе Ферун-06");
  EXPECT_EQ(ecgListCaption(3), "Список ЭКГ в кардиографе Ферун-06");
  EXPECT_EQ(ecgListCaption(2), "Список ЭКГ в кардиографе Борму-02");
  EXPECT_EQ(ecgListCaption(0), "Список ЭКГ в кардиографе Борму-02");
}

// The fixture is used for its QApplication, without which no widget can be made; the simulator is
// not read.
TEST_F(RegFerunWindowTest, TheEcgListChecksAsTheButtonsAndTheServerModeSay) {
  TFFerunECGList dialog;
  for (int n : {11, 12, 13}) dialog.addEntry(n, "01.02.2026 10:00");
  EXPECT_EQ(dialog.clFerun06ECG->item(0)->text(), "11. 01.02.2026 10:00");
  dialog.BtnSelectAll->click();
  EXPECT_EQ(dialog.checkedNumbers(), (std::vector<int>{11, 12, 13}));
  dialog.BtnDeselectAll->click();
  EXPECT_TRUE(dialog.checkedNumbers().empty());
  // All three are ticked again so that prepareToShow has something to clear: 11 and 12 go, 13
  // stays.
  dialog.BtnSelectAll->click();
  dialog.prepareToShow(2, 1);  // ViewServer 1: only the newest stays checked
  EXPECT_EQ(dialog.checkedNumbers(), std::vector<int>{13});
  EXPECT_EQ(dialog.windowTitle(), "Список ЭКГ в кардиографе Борму-02");
  EXPECT_EQ(dialog.y(), 20);
  dialog.prepareToShow(1, 0);  // otherwise the checks stay as they are
  EXPECT_EQ(dialog.checkedNumbers(), std::vector<int>{13});
  EXPECT_EQ(dialog.windowTitle(), "Список ЭКГ в кардиографе Ферун-06");

  struct Case {
    QPushButton* button;
    int result;
  };
  TFFerunList list;
  EXPECT_EQ(list.windowTitle(), "Список ЭКГ");
  // In each dialog the accepting button comes first. A new QDialog already has the result
  // Rejected, so only a cancel after an accept shows that the button sets it.
  for (const Case c : {Case{dialog.BtnSaveESelectedECGs, QDialog::Accepted}, Case{dialog.BtnCancel, QDialog::Rejected},
                       Case{list.RzButton1, QDialog::Accepted}, Case{list.RzButton2, QDialog::Rejected}}) {
    c.button->click();
    // The dialogs are not run modally; the click alone sets the result, read from the window the
    // button sits in.
    EXPECT_EQ(qobject_cast<QDialog*>(c.button->window())->result(), c.result) << c.button->text().toStdString();
  }
}

}  // namespace
}  // namespace talvesk::devices

