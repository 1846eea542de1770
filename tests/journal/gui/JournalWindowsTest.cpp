/*
 * Drives the journal window, the statistic window and its rebuild through their real widgets, on a
 * fixture that supplies a work database, an ini file and scripted messages. A test stores
 * patients, studies or examinations first, then opens a window, changes or clicks its widgets and
 * compares the text they show. Answers to questions are queued in w.messages.answers before the
 * click that needs them, and what was said is read back from w.messages afterwards. For the
 * rebuild, an analyser defined here stands in for the measuring and watches the progress window
 * from inside its store step. The print tests take the path out of the message and read the PDF
 * found there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <thread>

#include "PdfText.h"

#include "WorkstationFixture.h"
#include "core/IniFile.h"
#include "journal/JournalWindows.h"
#include "database/Query.h"
#include "journal/StatisticRows.h"
#include "shell/OfficePrinter.h"

namespace talvesk::journal {
namespace {

using test::JournalWorkstation;

TEST(JournalWindow, OpensOnTheDatabaseAndRebuildsOnEveryChange) {
  test::qtApp();
  JournalWorkstation w;
  // ЯКОВЛЕВ is stored first but comes last by name, so the two sort choices put different patients
  // on the first line. With names already in storage order, switching cbSort would prove nothing.
  const int a = test::addPatient(w.work(), "ЯКОВЛЕВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 1},
                                 {{"ADDRESS", QStringLiteral("УЛ. САДОВАЯ")}});
  const int b = test::addPatient(w.work(), "АНДРЕЕВ", "ПЁТР", "ПЕТРОВИЧ", 0, {1970, 1, 1});
  test::addStudy(w.work(), a, {{2024, 3, 5}, {10, 0}});
  test::addStudy(w.work(), b, {{2024, 3, 6}, {11, 0}});
  test::addStudy(w.work(), b, {{2024, 4, 1}, {9, 0}});  // outside the dates

  TFLog window(w.state, nullptr);
  window.eStartDate->setDate({2024, 3, 1});
  window.eEndDate->setDate({2024, 3, 31});
  window.show();
  QStringList header = window.rvHeader->toPlainText().split('\n');
  ASSERT_EQ(header.size(), 5);
  EXPECT_EQ(header[2], "Журнал регистрации ЭКГ с 01.03.24 по 31.03.24");
  // Two lines a study: the patronymic of a name longer than its column goes on below.
  QStringList lines = window.rvLog->toPlainText().split('\n');
  // Two studies in March at two lines each make 4, and one more entry follows them. Once the end
  // date takes in the April study the same sum is 3 * 2 + 1 = 7.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[0].contains("АНДРЕЕВ"));  // by name
  EXPECT_TRUE(lines[1].trimmed() == "ПЕТРОВИЧ");
  EXPECT_TRUE(lines[2].contains("ЯКОВЛЕВ"));
  EXPECT_TRUE(lines[2].contains("УЛ. САДОВАЯ"));

  // No events are processed between a change and the next read, so the log has to be rebuilt by
  // the time the setter returns.
  window.cbSort->setCurrentIndex(1);
  lines = window.rvLog->toPlainText().split('\n');
  EXPECT_TRUE(lines[0].contains("ЯКОВЛЕВ"));  // by number
  window.chJournalVyvodAddress->setChecked(false);
  EXPECT_FALSE(window.rvLog->toPlainText().contains("УЛ. САДОВАЯ"));
  EXPECT_FALSE(window.rvHeader->toPlainText().contains("Адрес"));
  window.eEndDate->setDate({2024, 4, 30});
  EXPECT_EQ(window.rvLog->toPlainText().split('\n').size(), 7);

  // The ini file is read while the window is still open, so the choices must be saved when they
  // change and not on closing. Sort index 1 is stored as "1", a cleared check box as "0".
  const IniFile ini(w.ini());
  EXPECT_EQ(ini.readString("options", "JournalSort", ""), "1");
  EXPECT_EQ(ini.readString("options", "JournalVyvodAddress", ""), "0");
  EXPECT_TRUE(w.messages.entries.empty());
}

// At its narrowest the journal's bar still shows every caption whole: the
// sort choice ("Сортировка п…" was cut) and the check boxes.
TEST(JournalWindow, TheBarShowsItsCaptionsWholeAtTheWindowsNarrowestWidth) {
  test::qtApp();
  JournalWorkstation w;
  TFLog window(w.state, nullptr);
  window.show();
  window.resize(window.minimumWidth(), 600);
  // Lets the layout react to the resize; without it the rectangles below could still belong to the
  // old width.
  QApplication::processEvents();
  QStyleOptionComboBox o;
  o.initFrom(window.cbSort);
  // The edit field is what the style leaves for the text after the frame and the arrow, so it is
  // narrower than the widget itself.
  const QRect field = window.cbSort->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField,
                                                             window.cbSort);
  for (int i = 0; i < window.cbSort->count(); ++i) {
    SCOPED_TRACE(window.cbSort->itemText(i).toStdString());
    EXPECT_GE(field.width(), window.cbSort->fontMetrics().horizontalAdvance(window.cbSort->itemText(i)));
  }
  for (QCheckBox* box : {window.chJournalVyvodAddress, window.chJournalVyvodDiagnose}) {
    QStyleOptionButton b;
    b.initFrom(box);
    // initFrom copies only what any QWidget has, such as its rectangle and state, so the caption
    // has to be set by hand.
    b.text = box->text();
    EXPECT_GE(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &b, box).width(),
              box->fontMetrics().horizontalAdvance(box->text()));
  }
}

TEST(StatisticWindow, OpensOnTheNewestYearAndShowsItsReport) {
  test::qtApp();
  JournalWorkstation w;
  // Two different years give the list its 2 entries. Of the three examinations in 2024 one is a
  // man's and two are women's, which are the numbers the report must show.
  for (auto [when, male] : {std::pair{QDateTime({2023, 5, 1}, {9, 0}), true},
                            std::pair{QDateTime({2024, 2, 1}, {9, 0}), true},
                            std::pair{QDateTime({2024, 3, 1}, {9, 0}), false},
                            std::pair{QDateTime({2024, 3, 2}, {9, 0}), false}}) {
    Examination e;
    e.when = when;
    e.male = male;
    e.birthYear = 1960;
    QString error;
    ASSERT_TRUE(AddExamination(w.work(), e, "Б", &error)) << error.toStdString();
  }
  TFStatistic window(w.state, nullptr);
  window.show();
  auto* years = window.findChild<QComboBox*>();
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(years->count(), 2);
  EXPECT_EQ(years->currentText(), "2024");
  QString report = window.Memo->toPlainText();
  EXPECT_TRUE(report.contains("Статистика за 2024 год (c 01.01.2024 по 31.12.2024).")) << report.toStdString();
  EXPECT_TRUE(report.contains("Всего проведено обследований: 3"));
  EXPECT_TRUE(report.contains(" • Пациентов женского пола: 2"));

  years->setCurrentText("2023");
  // The year is chosen in the combo box but the report is built by a direct call, so the count of
  // 1 shows that the choice has reached the model.
  window.model().buildReport(*window.Memo->document());
  report = window.Memo->toPlainText();
  EXPECT_TRUE(report.contains("Всего проведено обследований: 1")) << report.toStdString();
  EXPECT_TRUE(w.messages.entries.empty());
}

// What the rebuild's progress window showed while the studies were stored;
// `stopAt` presses its stop button while that study is stored.
struct ProgressSeen {
  QStringList texts;
  // stores counts only studies stored while a progress window is visible. A stopAt of 0 stops
  // nothing, because stores is raised before the comparison and so is at least 1.
  int stores = 0, stopAt = 0;
};

// Finds the progress window by its class among the top-level widgets, as the test holds no pointer
// to it. A hidden window does not count, so null after a run means that it no longer shows.
TFProgressControl* shownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TFProgressControl*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// Measures each study for a little while and stores its number as the code.
class SlowAnalyser final : public IStudyAnalyser {
 public:
  // The analyser and its jobs keep only a reference to seen, which therefore has to outlive the
  // window that creates them.
  explicit SlowAnalyser(ProgressSeen& seen) : m_seen(seen) {}
  std::unique_ptr<IStudyMeasurement> load(db::Connection&, int id, const std::filesystem::path&, QString*) override {
    return std::make_unique<Job>(m_seen, id);
  }

 private:
  class Job final : public IStudyMeasurement {
   public:
    Job(ProgressSeen& seen, int id) : m_seen(seen), m_id(id) {}
    void measure(analysis::WorkArea&) override { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
    void refuse() override {}
    bool refused() const override { return false; }
    // Reads a label and clicks buttons, so it has to be called on the GUI thread; measure touches
    // no widget. The label is read before this study is written and shows the progress up to the
    // study before it.
    bool store(db::Connection& c, Examination* exam, QString* error) override {
      if (TFProgressControl* p = shownProgress()) {
        m_seen.texts << p->LblCount->text();
        // With stopAt = 2 the click falls inside the second store. The update below still runs
        // after it, so a stop has to undo this study as well as the first.
        if (++m_seen.stores == m_seen.stopAt)
          for (QPushButton* b : p->findChildren<QPushButton*>()) b->click();
      }
      db::Query q = c.newQuery("update study set z1 = :z where id = :id");
      // Storing the id in z1 lets the test count the studies that were written with "z1 = id".
      q.bind("z", m_id).bind("id", m_id);
      exam->when = QDateTime({2024, 3, 1}, {9, 0});
      exam->codes = {std::uint8_t(m_id)};
      // A successful exec short-circuits to true and leaves error alone. On failure the comma
      // expression copies the text and then yields false, so error must not be null.
      return q.exec() || (*error = q.error(), false);
    }

   private:
    ProgressSeen& m_seen;
    int m_id;
  };
  ProgressSeen& m_seen;
};

TEST(StatisticWindow, ARecalculatingRebuildShowsItsProgressAndItsStopChangesNothing) {
  test::qtApp();
  JournalWorkstation w;
  const int p = test::addPatient(w.work(), "ИВАНОВ");
  for (int day = 1; day <= 4; ++day) test::addStudy(w.work(), p, {{2024, 3, day}, {9, 0}});
  // An examination that none of the four studies stands behind: it shows whether a rebuild
  // replaces the old rows or only adds to them.
  Examination old;
  old.when = QDateTime({2024, 1, 1}, {9, 0});
  ASSERT_TRUE(AddExamination(w.work(), old, "Б", nullptr));
  ProgressSeen seen;
  // The factory captures seen by reference. seen is declared before window, so it is destroyed
  // after it.
  TFStatistic window(w.state, nullptr,
                     [&seen](app::WorkstationState&) { return std::make_unique<SlowAnalyser>(seen); });
  window.show();
  QPushButton* all = nullptr;
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == "Пересчет всей статистики") all = b;
  ASSERT_NE(all, nullptr);

  // Taken after the setup and right before the click, so any difference later comes from the
  // rebuild.
  const auto before = test::dataSnapshot(w.work());
  seen.stopAt = 2;
  w.messages.answers = {0, 0};
  all->click();
  EXPECT_EQ(seen.stores, 2);
  EXPECT_EQ(seen.texts.value(0), "0 из 4 ( 0% )") << seen.texts.join(" | ").toStdString();
  EXPECT_EQ(test::dataSnapshot(w.work()), before);  // stopped: rolled back
  EXPECT_EQ(shownProgress(), nullptr);
  EXPECT_TRUE(all->isEnabled());

  // Resets the same object, so the analyser's reference stays valid, and puts stopAt back to 0 for
  // a run to the end.
  seen = {};
  w.messages.answers = {0, 0};
  all->click();
  ASSERT_EQ(seen.stores, 4);
  // While the fourth study is being stored three are done, and 3 / 4 is 75%. The label may go on
  // after that, so only its start is compared.
  EXPECT_TRUE(seen.texts.back().startsWith("3 из 4 ( 75% )")) << seen.texts.join(" | ").toStdString();
  // One row for each of the 4 studies; had the row of `old` been kept there would be 5.
  EXPECT_EQ(test::scalar(w.work(), "select count(*) from statistic").toInt(), 4);
  EXPECT_EQ(test::scalar(w.work(), "select count(*) from study where z1 = id").toInt(), 4);
  EXPECT_EQ(shownProgress(), nullptr);
  EXPECT_TRUE(w.messages.texts("error").empty());
}

QPushButton* buttonOf(QWidget& window, const QString& text) {
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The file a "Печать (F1)" without a printer wrote, as the message told it.
std::filesystem::path toldPdf(const test::ScriptedMessages& messages) {
  const std::vector<std::string> told = messages.texts("information");
  if (told.size() != 1) return {};
  const std::string& t = told.front();
  const std::string lead = "Принтер не установлен. Документ записан в файл <";
  if (t.rfind(lead, 0) != 0 || t.back() != '>') return {};
  // Cuts off the lead and the closing '>': a lead followed by "a.pdf>" has 6 characters left, of
  // which 5 are taken.
  return t.substr(lead.size(), t.size() - lead.size() - 1);
}

// "Печать (F1)" with no printer installed writes the PDF into the program's
// PDF folder and says where, as the protocol's print does.
TEST(JournalWindow, PrintWithoutAPrinterWritesThePdfAndSaysWhere) {
  test::qtApp();
  if (!CurrentPrinterInfo().isNull()) GTEST_SKIP() << "a printer is installed here";
  if (!test::havePdfTools()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
  JournalWorkstation w;
  const int a = test::addPatient(w.work(), "ЯКОВЛЕВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 1});
  test::addStudy(w.work(), a, {{2024, 3, 5}, {10, 0}});
  TFLog window(w.state, nullptr);
  window.eStartDate->setDate({2024, 3, 1});
  window.eEndDate->setDate({2024, 3, 31});
  window.show();
  QPushButton* print = buttonOf(window, QStringLiteral("Печать (F1)"));
  ASSERT_NE(print, nullptr);
  print->click();
  const std::filesystem::path pdf = toldPdf(w.messages);
  ASSERT_FALSE(pdf.empty()) << (w.messages.entries.empty() ? "nothing said" : w.messages.entries.back().text);
  EXPECT_EQ(pdf.parent_path(), w.prog / "PDF");
  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Журнал регистрации ЭКГ с 01.03.24 по 31.03.24")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("ЯКОВЛЕВ")));
  const auto size = test::pdfPageSize(pdf);
  ASSERT_TRUE(size);
  EXPECT_GT(size->width(), size->height()) << "landscape";
}

TEST(StatisticWindow, PrintWithoutAPrinterWritesThePdfAndSaysWhere) {
  test::qtApp();
  if (!CurrentPrinterInfo().isNull()) GTEST_SKIP() << "a printer is installed here";
  if (!test::havePdfTools()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
  JournalWorkstation w;
  Examination e;
  e.when = QDateTime({2024, 3, 1}, {9, 0});
  e.male = true;
  e.birthYear = 1960;
  QString error;
  ASSERT_TRUE(AddExamination(w.work(), e, "Б", &error)) << error.toStdString();
  TFStatistic window(w.state, nullptr);
  window.show();
  // toldPdf accepts only a single information message, so anything said while the window opened is
  // dropped first.
  w.messages.entries.clear();
  w.messages.answers = {0};  // "Да" to the page-count question
  QPushButton* print = buttonOf(window, QStringLiteral("Печать (F1)"));
  ASSERT_NE(print, nullptr);
  print->click();
  ASSERT_EQ(w.messages.texts("choose").size(), 1u);
  // Only the start is compared, because the page count follows the bracket.
  EXPECT_EQ(w.messages.texts("choose")[0].rfind("Напечатать статистический отчет? (", 0), 0u);
  const std::filesystem::path pdf = toldPdf(w.messages);
  ASSERT_FALSE(pdf.empty()) << (w.messages.entries.empty() ? "nothing said" : w.messages.entries.back().text);
  EXPECT_EQ(pdf.parent_path(), w.prog / "PDF");
  EXPECT_TRUE(test::pdfPages(pdf).join(QString()).contains(QStringLiteral("Всего проведено обследований: 1")));

  // "Нет" writes nothing and says nothing more.
  w.messages.entries.clear();
  w.messages.answers = {1};
  print->click();
  EXPECT_TRUE(w.messages.texts("information").empty());
}

}  // namespace
}  // namespace talvesk::journal
