/*
 * These tests run StatisticModel on a temporary workstation, in the order its window would use it:
 * create() once, show() to read the years and settings, then edits, and finally count() or
 * rebuild(). The period and age setters correct each other's values, so the tests apply edits one
 * after another and compare the state left at the end. count() and rebuild() return nothing when
 * they did not run, which the tests keep apart from a result of zero. Messages and the answers to
 * questions pass through the workstation's message recorder.
 */
#include <gtest/gtest.h>

#include "WorkstationFixture.h"
#include "journal/StatisticModel.h"
#include "journal/StatisticRows.h"

namespace talvesk::journal {
namespace {

using test::JournalWorkstation;

// This writes a statistics row directly, with no study behind it, which is enough for years and
// counts. The assertion ends only this helper when it fails; the calling test goes on.
void addRow(db::Connection& c, QDateTime when, int birthYear, bool male, const QString& area = {}) {
  Examination e;
  e.when = when;
  e.birthYear = birthYear;
  e.male = male;
  e.area = area;
  QString error;
  ASSERT_TRUE(AddExamination(c, e, "БОЛЬНИЦА", &error)) << error.toStdString();
}

// The recalculating commands need a measurement; these tests store no
// study that it would be asked to read.
class NoStudyAnalyser final : public IStudyAnalyser {
 public:
  // Any call reports an error and gives no measurement, so a rebuild that asks for one does not
  // get a result unnoticed.
  std::unique_ptr<IStudyMeasurement> load(db::Connection&, int, const std::filesystem::path&, QString* error) override {
    *error = "unexpected study";
    return nullptr;
  }
};

class StatisticModelTest : public ::testing::Test {
 protected:
  // The model receives a function that makes a new analyser, not a shared object, so the analyser
  // belongs to whoever calls it.
  void SetUp() override { model.setAnalyser([] { return std::make_unique<NoStudyAnalyser>(); }); }
  // The workstation must be declared before the model: the model is constructed from its state,
  // and members are destroyed in reverse order, so the state outlives the model.
  JournalWorkstation w;
  StatisticModel model{w.state};
};

TEST_F(StatisticModelTest, ShowSelectsTheNewestYearWithTheWholeYearAsThePeriod) {
  addRow(w.work(), {{2023, 6, 1}, {9, 0}}, 1960, true);
  addRow(w.work(), {{2024, 2, 1}, {9, 0}}, 1960, true);
  model.create();
  ASSERT_TRUE(model.show()) << model.error().toStdString();
  // The years come in rising order and the last one is selected, with 1 January to 31 December as
  // its period.
  EXPECT_EQ(model.years(), (std::vector<int>{2023, 2024}));
  EXPECT_EQ(model.year(), 2024);
  EXPECT_EQ(std::tuple(model.startMonth(), model.startDay(), model.endMonth(), model.endDay()),
            std::tuple(1, 1, 12, 31));
}

TEST_F(StatisticModelTest, AnEmptyTableOffersNoYearAndNoReport) {
  model.create();
  // Showing an empty table succeeds; having no year is a normal state and not an error.
  ASSERT_TRUE(model.show());
  EXPECT_TRUE(model.years().empty());
  EXPECT_FALSE(model.year());
  EXPECT_FALSE(model.count());
  // Both commands that work on a year or its period return nothing here, since no year is
  // selected.
  EXPECT_FALSE(model.rebuild(RebuildCommand::ReloadYear, {}));
  EXPECT_FALSE(model.rebuild(RebuildCommand::ResetPeriod, {}));
}

// Each step applies one edit to the period of the year; the period after it.
struct PeriodCase {
  const char* name;
  int year;
  // The order of the edits matters, because each setter may also move the other end of the period.
  std::vector<std::pair<char, int>> edits;  // 'S' start month, 'E' end month, 's' start day, 'e' end day
  int startMonth, startDay, endMonth, endDay;
  // These are the highest days that can be chosen in the two months, so they follow the month and
  // year even when the day itself is lower.
  int startLimit, endLimit;
};

// As an example, take the case that moves the start month. Start month 6 and start day 10 give 10
// June to 31 December. End month 4 then lies before the start, so the start month becomes 4 as
// well and its day goes back to 1, which leaves 1 to 30 April. The edit made last is the one that
// is kept, and the other end gives way.
TEST_F(StatisticModelTest, PeriodEditsFollowTheirRules) {
  const PeriodCase cases[] = {
      {"leap February as the end month ends on the 29th", 2024, {{'E', 2}}, 1, 1, 2, 29, 31, 29},
      {"plain February ends on the 28th", 2023, {{'E', 2}}, 1, 1, 2, 28, 31, 28},
      {"a start month after the end month moves the end month", 2024, {{'E', 3}, {'S', 5}}, 5, 1, 5, 31, 31, 31},
      {"an end month before the start month moves the start month", 2024, {{'S', 6}, {'s', 10}, {'E', 4}}, 4, 1, 4,
       30, 30, 30},
      {"a new start month starts on day 1", 2024, {{'s', 15}, {'S', 2}}, 2, 1, 12, 31, 29, 31},
      {"in one month a later start day moves the end day", 2024, {{'S', 3}, {'E', 3}, {'e', 10}, {'s', 20}}, 3, 20,
       3, 20, 31, 31},
      {"in one month an earlier end day moves the start day", 2024, {{'S', 3}, {'E', 3}, {'s', 20}, {'e', 5}}, 3, 5,
       3, 5, 31, 31},
      {"in different months the days are free", 2024, {{'S', 3}, {'E', 4}, {'s', 20}, {'e', 5}}, 3, 20, 4, 5, 31,
       30},
      {"months are kept within 1..12", 2024, {{'S', 0}, {'E', 13}}, 1, 1, 12, 31, 31, 31},
      {"a day beyond its month is brought back", 2023, {{'E', 2}, {'e', 31}}, 1, 1, 2, 28, 31, 28},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one table, so rows of both years pile up during the loop.
    addRow(w.work(), {{c.year, 6, 1}, {9, 0}}, 1960, true);
    model.create();
    ASSERT_TRUE(model.show());
    // show() would select 2024 as the newest year once it has a row, so the year of the case is
    // chosen explicitly. This also starts the edits from the whole year.
    ASSERT_TRUE(model.selectYear(c.year));
    for (auto [what, value] : c.edits) {
      // Upper case letters stand for months and lower case for days, so exactly one setter runs
      // for each edit.
      if (what == 'S') model.setStartMonth(value);
      if (what == 'E') model.setEndMonth(value);
      if (what == 's') model.setStartDay(value);
      if (what == 'e') model.setEndDay(value);
    }
    EXPECT_EQ(std::tuple(model.startMonth(), model.startDay(), model.endMonth(), model.endDay()),
              std::tuple(c.startMonth, c.startDay, c.endMonth, c.endDay));
    EXPECT_EQ(std::pair(model.startDayLimit(), model.endDayLimit()), std::pair(c.startLimit, c.endLimit));
  }
}

TEST_F(StatisticModelTest, ChoosingAYearResetsThePeriod) {
  addRow(w.work(), {{2023, 6, 1}, {9, 0}}, 1960, true);
  addRow(w.work(), {{2024, 6, 1}, {9, 0}}, 1960, true);
  model.create();
  ASSERT_TRUE(model.show());
  model.setStartMonth(4);
  model.setEndMonth(5);
  model.setEndDay(3);
  // The edits left a period in April and May; none of it may carry over, because the same days
  // need not exist in another year.
  ASSERT_TRUE(model.selectYear(2023));
  EXPECT_EQ(std::tuple(model.startMonth(), model.startDay(), model.endMonth(), model.endDay()),
            std::tuple(1, 1, 12, 31));
}

struct AgeCase {
  const char* name;
  std::vector<std::pair<char, int>> edits;  // 'n' minimum, 'x' maximum
  int min, max;
};

// The rule takes effect when the maximum goes from 0 to a value while a minimum is set: the typed
// value is then replaced by the minimum. With a minimum of 40, typing 5 gives 40, and typing 60
// next gives 60 because the maximum is no longer 0. Clearing it to 0 arms the rule again, so 70
// becomes 40.
TEST_F(StatisticModelTest, AMaximumTypedAfterAMinimumStartsAtTheMinimumOnce) {
  const AgeCase cases[] = {
      {"first maximum after a minimum", {{'n', 40}, {'x', 5}}, 40, 40},
      {"then the maximum is free", {{'n', 40}, {'x', 5}, {'x', 60}}, 40, 60},
      {"without a minimum the maximum is as typed", {{'x', 5}}, 0, 5},
      {"a maximum cleared to 0 starts at the minimum again", {{'n', 40}, {'x', 50}, {'x', 0}, {'x', 70}}, 40, 40},
      {"a minimum set after the maximum changes nothing", {{'x', 30}, {'n', 40}}, 40, 30},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new model, since the effect of a maximum depends on the one before it.
    StatisticModel m(w.state);
    m.create();
    for (auto [what, value] : c.edits) {
      if (what == 'n') m.setMinAge(value);
      if (what == 'x') m.setMaxAge(value);
    }
    EXPECT_EQ(std::pair(m.minAge(), m.maxAge()), std::pair(c.min, c.max));
  }
}

TEST_F(StatisticModelTest, CrossedAgesWarnAndCountNothingTheDaysOfThePeriodAreIncluded) {
  addRow(w.work(), {{2024, 3, 10}, {23, 59}}, 1960, true);
  model.create();
  ASSERT_TRUE(model.show());
  // The maximum has to be set first. After a minimum of 40 the model would raise the 30 to 40, and
  // the ages would not cross.
  model.setMaxAge(30);
  model.setMinAge(40);
  // Setting crossed ages is allowed; they are refused here, with a warning and no counts.
  EXPECT_FALSE(model.count());
  EXPECT_EQ(w.messages.texts("warning"),
            std::vector<std::string>{"Минимальный возраст не может превышать максимальный!"});

  // Zero removes both age limits, so only the period decides from here on.
  model.setMaxAge(0);
  model.setMinAge(0);
  model.setStartMonth(3);
  model.setEndMonth(3);
  model.setStartDay(10);
  model.setEndDay(10);
  std::optional<StatisticCounts> counts = model.count();
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->total, 1);  // one day, the row of 23:59 included
  // The end day is 10 in the same month, so it moves along to 11 and the period becomes the single
  // day after the row.
  model.setStartDay(11);
  counts = model.count();
  // An empty period still returns counts with a total of 0, and no message is shown for it.
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->total, 0);
  EXPECT_TRUE(w.messages.texts("information").empty());
}

TEST_F(StatisticModelTest, TheTableSwitchesFollowTheListFlagsOfTheSettings) {
  auto& record = w.state.Talv_DB().SettingsRecord();
  // The flag is set before create(), which takes over the list flags: the area table is then both
  // available and checked.
  record.setWord(257, 1);  // USEAREALIST
  model.create();
  EXPECT_TRUE(model.areaTableEnabled());
  EXPECT_TRUE(model.areaTable());
  EXPECT_FALSE(model.doctorTableEnabled());
  model.setDoctorTable(true);  // a disabled box cannot be checked
  EXPECT_FALSE(model.doctorTable());
  model.setAreaTable(false);
  // A new showing checks a table again only when its flag has changed, so the area table stays as
  // the user left it while the doctor table below is switched on.
  ASSERT_TRUE(model.show());
  EXPECT_FALSE(model.areaTable());  // the flag did not change: the user's choice stays
  record.setWord(259, 1);           // USEDOCTORSLIST turned on meanwhile
  model.consultations = true;
  ASSERT_TRUE(model.show());
  EXPECT_TRUE(model.doctorTableEnabled());
  EXPECT_TRUE(model.doctorTable());
  EXPECT_FALSE(model.consultations);  // every showing unchecks the consultations
}

// The confirmations asked, and whether the rows were rebuilt, by the answers given.
struct ConfirmCase {
  const char* name;
  RebuildCommand command;
  // An empty answer stands for a closed question and must stop the command just as 1 does.
  std::vector<std::optional<int>> answers;  // 0 yes, 1 no, nothing: closed
  std::vector<std::string> asked;
  bool ran;
};

TEST_F(StatisticModelTest, RebuildCommandsAskTheirConfirmationsAndStopAtTheFirstNo) {
  // The question texts are compared character by character, so the \r line breaks and the doubled
  // blanks are part of what is expected.
  const std::string a =
      "Вы выбрали режим сброса статистики!\rВ этом режиме будут стерта вся накопленная статистика\r"
      "и заново обработаны все ЭКГ хранящиеся в архиве!\rВы уверены что хотите произвести сброс статистики?";
  const std::string b =
      "ВНИМАНИЕ!\rОбработка всего архива ЭКГ может занять\rдлительное время - до нескольких часов!!!\r"
      "Вы уверены что хотите произвести сброс статистики?";
  const std::string c =
      "Вы выбрали режим сброса статистики!\rВ этом режиме будут стерта статистика за 2024 год\r"
      "и заново обработаны все ЭКГ за этот год!\rВы уверены что хотите произвести сброс статистики?";
  const std::string d =
      "ВНИМАНИЕ!\rОбработка  может занять\rдлительное время - до нескольких часов!!!\r"
      "Вы уверены что хотите произвести сброс статистики?";
  const ConfirmCase cases[] = {
      {"all, yes twice", RebuildCommand::ReloadAll, {0, 0}, {a, b}, true},
      {"all, no at the first", RebuildCommand::ReloadAll, {1}, {a}, false},
      {"all, closed at the second", RebuildCommand::ReloadAll, {0, std::nullopt}, {a, b}, false},
      {"year, yes twice", RebuildCommand::ReloadYear, {0, 0}, {c, d}, true},
      {"year, no at the second", RebuildCommand::ReloadYear, {0, 1}, {c, d}, false},
      {"period, asks nothing", RebuildCommand::ResetPeriod, {}, {}, true},
  };
  for (const ConfirmCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Both tables are emptied for each case, because a case that was refused leaves its row behind
    // and the count at the end expects just one.
    test::run(w.work(), "delete from statistic");
    test::run(w.work(), "delete from study");
    addRow(w.work(), {{2024, 6, 1}, {9, 0}}, 1960, true);  // a row no study stands behind
    model.create();
    ASSERT_TRUE(model.show());
    // Messages from earlier steps are dropped, so the questions compared below come from this
    // rebuild alone.
    w.messages.entries.clear();
    // The answers are used up in the order of the questions. The period command has none prepared,
    // as it must not ask.
    w.messages.answers.assign(k.answers.begin(), k.answers.end());
    const std::optional<RebuildResult> r = model.rebuild(k.command, {});
    EXPECT_EQ(w.messages.texts("choose"), k.asked);
    // No value means that the command was stopped by an answer; an error during a run is reported
    // inside the result instead.
    EXPECT_EQ(r.has_value(), k.ran);
    // A run deletes the scope's rows and writes one per study: there are none.
    EXPECT_EQ(test::scalar(w.work(), "select count(*) from statistic").toInt(), k.ran ? 0 : 1);
  }
}

TEST_F(StatisticModelTest, AnArchiveOnlyRebuildRereadsTheYearsAndKeepsStudiesAsTheyWere) {
  const int p = test::addPatient(w.work(), "ИВАНОВ");
  test::addStudy(w.work(), p, {{2022, 5, 5}, {10, 0}});
  test::addStudy(w.work(), p, {{2023, 5, 5}, {10, 0}});
  model.create();
  ASSERT_TRUE(model.show());
  // The two studies exist in the archive, but the years are taken from the statistics rows, of
  // which there are none yet.
  EXPECT_TRUE(model.years().empty());
  w.messages.answers = {0, 0};
  const auto before = test::dataSnapshot(w.work());
  // Unlike the commands for a year or a period, rebuilding everything needs no selected year, so
  // it can fill an empty table.
  const std::optional<RebuildResult> r = model.rebuild(RebuildCommand::ReloadAll, {});
  ASSERT_TRUE(r && r->ok) << (r ? r->error.toStdString() : "not run");
  // The model reads the years again after the run and selects the newest, with no further call to
  // show().
  EXPECT_EQ(model.years(), (std::vector<int>{2022, 2023}));
  EXPECT_EQ(model.year(), 2023);
  auto after = test::dataSnapshot(w.work());
  // Only the STUDY table is compared, since the run is meant to change the statistics.
  EXPECT_EQ(after.at("STUDY"), before.at("STUDY"));
}

}  // namespace
}  // namespace talvesk::journal
