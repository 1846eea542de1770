// The patients window offscreen on a copy of the template database: the
// lists, the patient commands through a scripted card, the long list and
// its deletion, the consultation toggle, the selection after reloads, and
// the trend, whose picture is kept as a test artefact.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QtEndian>

#include <cstring>
#include <fstream>

#include "StudyRows.h"
#include "SyntheticKnowledge.h"
#include "WorkstationFixture.h"
#include "core/IniFile.h"
#include "holter/ui/PatientsWindow.h"
#include "journal/JournalWindows.h"
#include "journal/StatisticRows.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;

using test::setStudy;

// Builds a block of 2824 zero bytes with the rate as a 4-byte float at offset 124, in the byte
// order of the machine. On a little-endian one, 75 gives 00 00 96 42. The copy avoids writing
// through a misaligned float pointer.
QByteArray tprWithRate(float rate) {
  QByteArray tpr(2824, '\0');
  std::memcpy(tpr.data() + 124, &rate, 4);
  return tpr;
}

// Holds the copied workstation and a scripted patient card. A test fills nextCard before a command
// that opens the card, or leaves it empty to cancel, and declares this object before its windows,
// since they use w.state.
struct Window {
  Window() {
    talvesk::test::qtApp();
    dialogs.findingTree = [] { return BuildFindingTree(test::sampleKnowledge()); };
    dialogs.editCard = [this](const PatientCardValues& v, bool isNew) -> std::optional<PatientCardValues> {
      // Noted before the cancel test, so cardsShown counts the cancelled cards as well.
      cardsShown.push_back(isNew);
      if (!nextCard) return std::nullopt;
      PatientCardValues out = *nextCard;
      // When a patient is edited, the birth date goes back as the window supplied it, so an edit
      // through this card changes the names alone.
      if (!isNew) out.birthDate = v.birthDate;
      return out;
    };
  }
  talvesk::test::JournalWorkstation w;
  PatientsWindowDialogs dialogs;
  std::optional<PatientCardValues> nextCard;
  std::vector<bool> cardsShown;
  // The window is not shown here; a test calls show() and processEvents() itself before it relies
  // on layout or visibility.
  std::unique_ptr<TfmPatients> make(PatientsWindowOptions o = {.holterMode = true}) {
    auto window = std::make_unique<TfmPatients>(w.state, nullptr, o, dialogs);
    window->resize(1200, 800);
    return window;
  }
  fs::path dlit() const { return w.prog.path() / "dlit"; }
};

// Gives the text of one column from top to bottom, so a comparison checks the order and number of
// rows as well as their content.
QStringList column(QTreeWidget* list, int c) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
  return out;
}

TEST(PatientsWindow, ListsCommandsAndTheSelection) {
  Window t;
  db::Connection& c = t.w.work();
  const int b = talvesk::test::addPatient(c, "ЯКОВЛЕВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 2});
  const int a = talvesk::test::addPatient(c, "АНДРЕЕВА", "ОЛЬГА", "ПЕТРОВНА", 0, {1970, 3, 4});
  const int s = talvesk::test::addStudy(c, b, {{2024, 3, 5}, {10, 30}});
  talvesk::test::addEcg(c, s, 0);
  // A second ECG of the same study. The study list then has two lines with the same id, while the
  // trend still counts one study.
  talvesk::test::addEcg(c, s, 13);
  setStudy(c, s, {{"consulting", 2}, {"tpr", tprWithRate(75)}});
  const int l = talvesk::test::addStudy(c, b, {{2024, 4, 1}, {8, 0}});
  const fs::path folder = t.dlit() / "REC_1";
  fs::create_directories(folder);
  std::string hol(1610, '\0');
  // The duration lies at offset 4 as a little-endian 16-bit number. At two units a minute 2880
  // make 24 hours, and the one unit above that does not show in " 24:00".
  qToLittleEndian<quint16>(2881, hol.data() + 4);
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the window reads it.
  std::ofstream(folder / "hol.dta", std::ios::binary) << hol;
  // No study refers to this folder. It is there to show that deleting a recording leaves its
  // neighbours alone.
  fs::create_directories(t.dlit() / "OTHER");
  setStudy(c, l, {{"dlit", 1}, {"refer", QString::fromStdString(folder.string())}});
  const int gone = talvesk::test::addStudy(c, b, {{2024, 4, 2}, {8, 0}});
  // This folder is not created, so the study must be missing from the long list.
  setStudy(c, gone, {{"dlit", 1}, {"refer", QString::fromStdString((t.dlit() / "GONE").string())}});

  auto window = t.make();
  window->show();
  QApplication::processEvents();
  // The list is sorted by name and not by id: АНДРЕЕВА comes first although ЯКОВЛЕВ was added
  // before her.
  EXPECT_EQ(column(window->lvPatients, 0), (QStringList{QString::number(a), QString::number(b)}));
  EXPECT_EQ(column(window->lvPatients, 3), (QStringList{"Ж", "М"}));
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(1));
  EXPECT_EQ(column(window->lvStudies, 0), (QStringList{QString::number(s), QString::number(s)}));
  EXPECT_EQ(column(window->lvStudies, 1).front(), "05/03/24   10:30");
  EXPECT_EQ(window->GrImage->studies().size(), 1u);

  // The long recordings: the missing folder skipped, the duration of 2881 units.
  window->ECGGroup->button(1)->click();
  EXPECT_TRUE(window->lvStudiesDlit->isVisible());
  EXPECT_EQ(column(window->lvStudiesDlit, 2), QStringList{" 24:00"});
  // The click also stores the chosen list in ecg.ini.
  EXPECT_EQ(IniFile(t.w.state.config().DataPath / "ecg.ini").readInteger("options", "ECGGroupIndex", 0), 1);
  window->lvStudiesDlit->setCurrentItem(window->lvStudiesDlit->topLevelItem(0));
  // An answer is the index of the button, 0 for the first. It has to be set before the command,
  // which asks while it runs.
  t.w.messages.answers = {0};  // "Да"
  window->RzButton4Click();
  EXPECT_EQ(window->lvStudiesDlit->topLevelItemCount(), 0);
  // The deletion has three parts: the line in the list, the folder on the disk and the row of the
  // study. The checks here cover each of them.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(t.dlit() / "OTHER"));
  EXPECT_EQ(talvesk::test::scalar(c, "SELECT COUNT(*) FROM study WHERE id = :id", {{"id", l}}).toInt(), 0);
  // Back to the short studies, because the following commands work on lvStudies.
  window->ECGGroup->button(0)->click();

  // The consultation flag: 2 becomes 0; without a study, the message.
  window->lvStudies->setCurrentItem(window->lvStudies->topLevelItem(0));
  window->BtnChangeConsClick();
  EXPECT_EQ(talvesk::test::scalar(c, "SELECT consulting FROM study WHERE id = :id", {{"id", s}}).toInt(), 0);
  window->lvStudies->setCurrentItem(nullptr);
  window->BtnChangeConsClick();
  EXPECT_EQ(t.w.messages.texts("information"), std::vector<std::string>{"Выберите ЭКГ!"});

  // A new patient is selected after the reload.
  PatientCardValues card;
  card.fam = "ВАСИЛЬЕВ";
  card.name = "ОЛЕГ";
  card.pname = "ЮРЬЕВИЧ";
  card.birthDate = QDate(1980, 1, 1);
  t.nextCard = card;
  window->BtnCreatePatientClick();
  ASSERT_EQ(window->lvPatients->topLevelItemCount(), 3);
  // The id is given by the database, so it is taken from the model, which must already point to
  // the new patient after the reload.
  const int created = window->model()->SelectedPatientID;
  EXPECT_EQ(window->lvPatients->currentItem()->text(1), "ВАСИЛЬЕВ ОЛЕГ ЮРЬЕВИЧ");
  EXPECT_EQ(window->lvPatients->currentItem()->text(0), QString::number(created));
  // Editing keeps the edited patient selected, though its name moves it in the list.
  card.fam = "ААРОНОВ";
  t.nextCard = card;
  window->Button1Click();
  EXPECT_EQ(window->lvPatients->currentItem()->text(0), QString::number(created));
  // "ААРОНОВ" sorts before all other names, so the line moves to the top. A selection kept by
  // position would now be on another patient.
  EXPECT_EQ(window->lvPatients->indexOfTopLevelItem(window->lvPatients->currentItem()), 0);
  // A cancelled card changes nothing.
  t.nextCard.reset();
  window->Button1Click();
  EXPECT_EQ(window->lvPatients->currentItem()->text(1), "ААРОНОВ ОЛЕГ ЮРЬЕВИЧ");
  // Deleting asks; "Нет" keeps the patient, "Да" removes it.
  t.w.messages.answers = {1, 0};
  window->RzToolButton3Click();
  EXPECT_EQ(window->lvPatients->topLevelItemCount(), 3);
  window->RzToolButton3Click();
  EXPECT_EQ(window->lvPatients->topLevelItemCount(), 2);
  // One new card and two edits; the last entry is the cancelled one.
  EXPECT_EQ(t.cardsShown, (std::vector<bool>{true, false, false}));

  // RestoreSelection after a reload finds the study opened before.
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(1));
  // The ids are set by hand, as if this study had been opened earlier. LoadPatientList() refills
  // the list, and RestoreSelection() has to find both lines again from the ids, in this order.
  window->model()->SelectedPatientID = b;
  window->model()->SelectedStudyID = s;
  window->LoadPatientList();
  window->RestoreSelection();
  EXPECT_EQ(window->lvPatients->currentItem()->text(0), QString::number(b));
  EXPECT_EQ(window->lvStudies->currentItem()->text(0), QString::number(s));
}

// The marks stand centred in their cells, in their colours, selected or not.
TEST(PatientsWindow, TheListPaintsTheMarksInTheirCells) {
  Window t;
  db::Connection& c = t.w.work();
  const int p = talvesk::test::addPatient(c, "ПЕТРОВ");
  const int first = talvesk::test::addStudy(c, p, {{2024, 3, 5}, {10, 30}});
  const int second = talvesk::test::addStudy(c, p, {{2024, 3, 6}, {10, 30}});
  talvesk::test::addEcg(c, first, 0);
  talvesk::test::addEcg(c, second, 0);
  // These values give the first study a mark in each of the three columns, while those of the
  // second give none.
  setStudy(c, first, {{"consulting", 1}, {"takt", 15}, {"cito", 4}});
  setStudy(c, second, {{"consulting", 0}, {"takt", 2}, {"cito", 1}});
  auto window = t.make();
  window->show();
  QApplication::processEvents();
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  QApplication::processEvents();
  QTreeWidget* list = window->lvStudies;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // The viewport is grabbed without the header, so the picture has the same origin as
  // visualItemRect.
  const QImage image = list->viewport()->grab().toImage();
  // On a scaled display the picture has more pixels than the widget has units, so positions are
  // multiplied by this ratio before a pixel is read.
  const qreal scale = image.devicePixelRatio();
  // Takes the cell's left edge and width from the header and its top and height from the row, then
  // reads the pixel in the middle of the mark's rectangle. The rows must be visible, or their
  // rectangle is empty.
  const auto centre = [&](int row, int column) {
    const QRect rowRect = list->visualItemRect(list->topLevelItem(row));
    const QRect cell(list->header()->sectionViewportPosition(column), rowRect.top(), list->header()->sectionSize(column),
                     rowRect.height());
    const QPoint at = markRect(cell, {Qt::red, MarkShape::Square, 0}).center();
    return image.pixelColor(static_cast<int>(at.x() * scale), static_cast<int>(at.y() * scale));
  };
  EXPECT_EQ(centre(0, 2), QColor(Qt::white));        // "Конс." 1
  EXPECT_EQ(centre(0, 3), QColor(255, 0, 0));        // "Прогр." 15
  EXPECT_EQ(centre(0, 5), QColor(128, 64, 0));       // "по 1 ЭКГ" 4
  // The second row (selected, the newest) has no marks: its cells show the row's own colour.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  for (int column : {2, 3, 5}) {
    // The colour of a selected row depends on the style, so the test only excludes the three mark
    // colours.
    const QColor plain = centre(1, column);
    EXPECT_NE(plain, QColor(Qt::white));
    EXPECT_NE(plain, QColor(255, 0, 0));
    EXPECT_NE(plain, QColor(128, 64, 0));
  }
  // Selected, the first row keeps its marks.
  list->setCurrentItem(list->topLevelItem(0));
  QApplication::processEvents();
  // The first picture is a snapshot taken before the selection changed, so the list has to be
  // grabbed again.
  const QImage selected = list->viewport()->grab().toImage();
  const QRect rowRect = list->visualItemRect(list->topLevelItem(0));
  const QRect cell(list->header()->sectionViewportPosition(3), rowRect.top(), list->header()->sectionSize(3),
                   rowRect.height());
  const QPoint at = markRect(cell, {Qt::red, MarkShape::Square, 0}).center();
  EXPECT_EQ(selected.pixelColor(static_cast<int>(at.x() * scale), static_cast<int>(at.y() * scale)), QColor(255, 0, 0));
}

TEST(PatientsWindow, AnEmptyDatabaseAndCommandsWithoutSelection) {
  Window t;
  auto window = t.make();
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->lvPatients->topLevelItemCount(), 0);
  EXPECT_EQ(window->lvStudies->topLevelItemCount(), 0);
  // Editing, both deletions and opening must all return without a card, a question or a message
  // when nothing is selected. The consultation command differs: it answers with a message.
  window->Button1Click();
  window->RzToolButton3Click();
  window->RzButton4Click();
  window->RzBitBtn1Click();
  EXPECT_TRUE(t.cardsShown.empty());
  EXPECT_TRUE(t.w.messages.entries.empty());
  // The empty trend still has its axis, the label and the five ticks.
  EXPECT_EQ(window->GrImage->picture().texts.size(), 6u);
}

TEST(PatientsWindow, TheResearchSearchesNarrowTheLists) {
  Window t;
  db::Connection& c = t.w.work();
  const int p = talvesk::test::addPatient(c, "ПЕТРОВ");
  talvesk::test::addPatient(c, "КУЗНЕЦОВ");
  const int s = talvesk::test::addStudy(c, p, {{2024, 2, 1}, {9, 0}});
  talvesk::test::addEcg(c, s, 0);
  setStudy(c, s, {{"z1", 7}});
  auto window = t.make({.holterMode = false, .researchMode = true});
  window->show();
  QApplication::processEvents();
  // Both panels are pointers, so the test stops here if the research mode has not created them.
  ASSERT_TRUE(window->RzPanel3 && window->RzPanel2);
  EXPECT_EQ(window->lvPatients->topLevelItemCount(), 2);
  window->RzPanel3->choice->button(1)->click();  // "Отдельная ЭКГ"
  // The study's code 7 belongs to this section, so ПЕТРОВ stays. КУЗНЕЦОВ has no study and drops
  // out.
  window->RzPanel3->section->setCurrentIndex(1);
  EXPECT_EQ(column(window->lvPatients, 0), QStringList{QString::number(p)});
  EXPECT_TRUE(window->RzPanel3->group->isEnabled());
  // Index 0 means no section: the full list returns and the group box, which depends on a section,
  // is disabled again.
  window->RzPanel3->section->setCurrentIndex(0);
  EXPECT_EQ(window->lvPatients->topLevelItemCount(), 2);
  EXPECT_FALSE(window->RzPanel3->group->isEnabled());
  EXPECT_FALSE(window->GrPanel->isVisible());
  EXPECT_EQ(window->lvStudies->columnCount(), 13);

  // The number field selects the study's patient and the study; the name field a patient.
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  window->edNumber->setText(QString::number(s));
  window->RzButton5->click();
  EXPECT_EQ(window->lvPatients->currentItem()->text(0), QString::number(p));
  ASSERT_TRUE(window->lvStudies->currentItem());
  EXPECT_EQ(window->lvStudies->currentItem()->text(0), QString::number(s));
  // The field turns its text into capitals and looks for a name with this beginning, so "куз"
  // finds КУЗНЕЦОВ without a button.
  window->RzEdit1->setText(QStringLiteral("куз"));
  EXPECT_EQ(window->RzEdit1->text(), "КУЗ");
  EXPECT_EQ(window->lvPatients->currentItem()->text(1).left(8), "КУЗНЕЦОВ");
}

TEST(PatientsWindow, TheTrendPictureIsKept) {
  Window t;
  db::Connection& c = t.w.work();
  const int p = talvesk::test::addPatient(c, "ПЕТРОВ");
  // The dates cross a year boundary, so months counted without the year would go wrong.
  const std::pair<QDate, float> studies[] = {
      {{2008, 12, 20}, 64}, {{2009, 1, 12}, 88}, {{2009, 2, 5}, 72}};
  for (const auto& [day, rate] : studies) {
    const int s = talvesk::test::addStudy(c, p, {day, {9, 0}});
    talvesk::test::addEcg(c, s, 0);
    setStudy(c, s, {{"tpr", tprWithRate(rate)}});
  }
  auto window = t.make();
  window->show();
  QApplication::processEvents();
  window->lvPatients->setCurrentItem(window->lvPatients->topLevelItem(0));
  // December, January and February: (2009 * 12 + 2) - (2008 * 12 + 12) + 1 = 3, with the first and
  // last month both counted.
  EXPECT_EQ(window->GrImage->picture().months, 3);
  const QImage image = window->GrImage->grab().toImage();
  // The folder macro has to be a string literal, because it is joined to the file name at compile
  // time. The check fails if the folder does not exist.
  EXPECT_TRUE(image.save(QStringLiteral(TALVESK_ARTEFACTS "/patients-trend.png")));
  // The background and the yellow lines are both there.
  bool yellow = false;
  // Both loops stop at the first pixel of pure yellow; a blended edge pixel does not count.
  for (int y = 0; y < image.height() && !yellow; ++y)
    for (int x = 0; x < image.width() && !yellow; ++x) yellow = image.pixelColor(x, y) == QColor(255, 255, 0);
  EXPECT_TRUE(yellow);
  // A point near the upper right corner, clear of the lines, shows the background colour.
  EXPECT_EQ(image.pixelColor(image.width() - 2, 2), QColor(0, 64, 128));
  // A period with no study: the message, the picture as it was.
  window->GrCSS->button(1)->click();
  EXPECT_EQ(t.w.messages.texts("information").back(), "За указанный период исследований не проводилось!");
  // The three studies stay loaded, so the refused period has not emptied the trend.
  EXPECT_EQ(window->GrImage->studies().size(), 3u);
}

// The statistics report's findings table counts the nodes of the tree, as the
// program hands them to the statistics window.
TEST(PatientsWindow, TheStatisticsReportCountsTheTreesNodes) {
  talvesk::test::qtApp();
  talvesk::test::JournalWorkstation w;
  // Code 7 occurs twice and code 3 once, each in an examination of its own with the code in the
  // first place.
  for (int code : {7, 3, 7}) {
    journal::Examination e;
    e.when = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    e.birthYear = 1960;
    e.codes[0] = static_cast<std::uint8_t>(code);
    QString error;
    ASSERT_TRUE(journal::AddExamination(w.work(), e, "Б", &error)) << error.toStdString();
  }
  // The lambda given to the window refers to this tree, so it has to be declared before the window
  // and live longer.
  const std::vector<FindingNode> tree = BuildFindingTree(test::sampleKnowledge());
  journal::TFStatistic window(w.state, nullptr, {},
                              [&tree](app::WorkstationState&) { return statisticNodes(tree); });
  window.show();
  const QString report = window.Memo->toPlainText();
  EXPECT_TRUE(report.contains("Нарушения ритма")) << report.toStdString();
  EXPECT_TRUE(report.contains("Экстрасистолы"));
  EXPECT_TRUE(report.contains("Ответ 7 (к7)"));
  EXPECT_TRUE(report.contains("Ответ 3 (к3)"));
  // A code that occurs in no examination must get no line in the report, even though it has a node
  // in the tree.
  EXPECT_FALSE(report.contains("Ответ 5"));  // never found
  // Without a knowledge base the state's tree is empty, and so is the table.
  EXPECT_TRUE(statisticTreeNodes(w.state).empty());
}

}  // namespace
}  // namespace talvesk::holter
