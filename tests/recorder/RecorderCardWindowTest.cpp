/*
 * Drives the card window without a user, over an image with two fragments and a copy of the
 * template database. The fixture builds a model over the card, fills it and hands it to the
 * window; messages and viewer starts are caught in lists that the tests read afterwards. Selecting
 * a fragment and reading it either converts it into a study and closes the window, or starts the
 * viewer if it was converted before. A QApplication has to exist before the first window, which a
 * global test environment sees to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "CardFixture.h"
#include "StoreFixture.h"
#include "holter/ui/RecorderCardWindow.h"
#include "shell/AppMessages.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;

// Makes the QApplication that widgets require, unless one exists already. It runs once before the
// first test.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // and outlast SetUp.
    static int argc = 1;
    static char name[] = "test_recorder_window";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
// GoogleTest takes ownership of the environment. The constant exists to have the registration done
// before main runs.
[[maybe_unused]] const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Stands in for the message boxes, which would wait for a user. Errors are kept for checking,
// notes and warnings are dropped, and a question is answered with no choice.
struct NotedMessages : app::IMessages {
  std::vector<std::string> errors;
  void information(const std::string&) override {}
  void warning(const std::string&) override {}
  void error(const std::string& text) override { errors.push_back(text); }
  std::optional<int> choose(const std::string&, const std::vector<std::string>&) override { return std::nullopt; }
};

class RecorderCardWindowTest : public ::testing::Test {
 protected:
  RecorderCardWindowTest() { test::card::placeTwoFragments(image); }
  std::unique_ptr<RecorderCardWindow> open() {
    auto model = std::make_unique<RecorderCardModel>(std::make_unique<RecorderCard>(openCardVolume(image.path())),
                                                     base.db(), RecorderCardPaths{program.path(), data.path()},
                                                     test::testSettings(),
                                                     [this](const fs::path& f) { viewerRuns.push_back(f); });
    // The model is filled before the window receives it, so the tests find the rows in place as
    // soon as open returns.
    model->fill();
    return std::make_unique<RecorderCardWindow>(std::move(model), messages);
  }

  test::TempDir dir, program, data;
  // Declared after dir because its path is built from it; members are initialised in the order of
  // declaration.
  test::card::Image image{dir / "card.img", test::card::kFixtureCapacity};
  test::TemplateCopy base;
  NotedMessages messages;
  std::vector<fs::path> viewerRuns;
};

TEST_F(RecorderCardWindowTest, ListsTheFragmentsAndReadsTheSelectedOne) {
  auto window = open();
  QTreeWidget* list = window->list();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Записи на SD карте"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->isColumnHidden(1));
  EXPECT_TRUE(list->isColumnHidden(2));
  // The newer fragment stands at the top, so the older one, number 1, is row 1.
  QTreeWidgetItem* older = list->topLevelItem(1);
  EXPECT_EQ(older->text(0), QStringLiteral("1"));
  EXPECT_EQ(older->text(2), QStringLiteral("100"));
  EXPECT_EQ(older->text(3), QStringLiteral("ИВАНОВА МАРИЯ ПЕТРОВНА Ж 05.04.1950"));
  EXPECT_EQ(older->text(4), QStringLiteral("09.03.2011"));
  EXPECT_EQ(older->text(5), QStringLiteral("14:05:07"));
  EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("238")) << "the open fragment's probed length";

  window->readSelectedFragment();  // nothing selected: nothing read
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 0);

  list->setCurrentItem(older);
  window->readSelectedFragment();
  // The text after << is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();
  EXPECT_EQ(window->result(), QDialog::Accepted) << "the window closes after a conversion";
  EXPECT_EQ(window->progress()->value(), 100);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study WHERE dlit = 1"), 1);
  const fs::path folder = window->lastStudyFolder();
  EXPECT_TRUE(fs::exists(folder / "tqzn.dta"));

  auto again = open();
  // The result is set beforehand so that the check below shows that nothing accepted the dialog.
  // This second window meets a fragment that already has a study: it must pass the folder of the
  // first conversion to the viewer and stay open.
  again->setResult(QDialog::Rejected);
  again->list()->setCurrentItem(again->list()->topLevelItem(1));
  again->readSelectedFragment();
  EXPECT_EQ(viewerRuns, std::vector<fs::path>{folder});
  EXPECT_EQ(again->result(), QDialog::Rejected) << "the window stays open after the viewer";
  EXPECT_TRUE(again->readButton()->isEnabled());
}

TEST_F(RecorderCardWindowTest, AReadFailureIsShownAndTheWindowStays) {
  auto window = open();
  // The image is cut after open, so the list was filled from the whole card. Sectors 0 to 1149
  // remain, and reading the older fragment's data runs past them.
  fs::resize_file(image.path(), 1150 * 512);
  window->setResult(QDialog::Rejected);
  window->list()->setCurrentItem(window->list()->topLevelItem(1));
  window->readSelectedFragment();
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0], "ошибка чтения блока");
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_TRUE(window->readButton()->isEnabled());
}

}  // namespace
}  // namespace talvesk::holter

