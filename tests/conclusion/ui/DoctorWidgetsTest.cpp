/*
 * Drives the windows for the doctor's codes, the comment and the comparison conclusion with
 * simulated clicks and keys against a test database. studyContext gives the first two the
 * fixture's record, a connection callback and the recording messages, so a test can check what a
 * window left in memory, in the study row and in the messages. The callback reads the fixture's
 * gone flag when it is called, so the database can vanish under an open window. The comparison
 * tests first check when a conclusion is asked for, then how it is loaded and shown.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ConclusionUiFixture.h"
#include "conclusion/ui/DoctorWidgets.h"
#include "database/store/DecisionHistory.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// The callback holds f by reference, so the fixture has to outlive the window; the tests declare
// it first, which destroys it last.
StudyWindowContext studyContext(test::ConclusionUiDb& f) {
  return {f.record, [&f](QString* error) -> db::Connection* {
            if (f.gone) {
              if (error) *error = QStringLiteral("database gone");
              return nullptr;
            }
            return &f.c();
          },
          f.messages};
}

// A column name can't be a bound parameter, so it is pasted into the SQL text while the id stays
// bound. With one column selected, the row's first entry is the value, however its key is spelled.
QVariant studyColumn(test::ConclusionUiDb& f, const char* column) {
  return test::select(f.c(), db::SqlText::trusted(QStringLiteral("SELECT %1 FROM study WHERE id = :id").arg(column)),
                      {{"id", f.studyId}})
      .at(0)
      .begin()
      ->second;
}

// The stored codes choose the entries; OK writes the chosen ones into the
// record and the study row, "не определен" as -1.
TEST(DocCodeWindowTest, ShowsTheStoredCodesAndStoresTheChosenOnes) {
  test::ConclusionUiDb f;
  // Code 13 stands at entry 3 of the first group and -1 at entry 6 of the second. The way back is
  // the same: entry 5, clicked below, is stored as 15.
  f.record.DoctorCode1 = 13;
  f.record.DoctorCode2 = -1;
  TFDocCode w(studyContext(f));
  w.prepare(40);
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Код врача"));
  EXPECT_EQ(w.RzRadioGroup1->checkedId(), 3);
  EXPECT_EQ(w.RzRadioGroup2->checkedId(), 6);
  EXPECT_EQ(w.RzRadioGroup2->button(6)->text(), QStringLiteral("не определен"));
  EXPECT_EQ(w.RzRadioGroup2->button(6)->property("object").toInt(), 0);
  EXPECT_EQ(w.RzRadioGroup2->button(0)->property("object").toInt(), 2);

  w.RzRadioGroup1->button(5)->click();
  QTest::mouseClick(w.Button1, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(f.record.DoctorCode1, 15);
  EXPECT_EQ(f.record.DoctorCode2, -1);
  EXPECT_EQ(studyColumn(f, "doctorcode").toInt(), 15);
  EXPECT_EQ(studyColumn(f, "doctorcode2").toInt(), -1);

  // Without the database the doctor is told and the window stays.
  f.gone = true;
  w.show();
  // Entry 1 differs from the stored -1, so the unchanged record below shows that a failed store
  // leaves the memory copy alone too.
  w.RzRadioGroup2->button(1)->click();
  QTest::mouseClick(w.Button1, Qt::LeftButton);
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].kind, "error");
  EXPECT_EQ(f.record.DoctorCode2, -1);
}

TEST(CommentWindowTest, SaveStoresTheItemsAfterBlanksAndCloseEmptiesTheComment) {
  test::ConclusionUiDb f;
  app::DoctorChoice doctors;
  TFComment w(studyContext(f), doctors);
  w.prepare(6697728);
  w.show();
  w.rvDoctorDecision->insertPlainText(QStringLiteral("Боли"));
  // Return splits the text into two paragraphs. Each is stored after a blank, which explains both
  // the leading blank and the one before "за" in the expected comment.
  QTest::keyClick(w.rvDoctorDecision, Qt::Key_Return);
  w.rvDoctorDecision->insertPlainText(QStringLiteral("за грудиной"));
  QTest::mouseClick(w.BtnSave, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(doctors.CitoComment, " Боли за грудиной");
  EXPECT_EQ(studyColumn(f, "citocomment").toString(), QStringLiteral(" Боли за грудиной"));

  // "Сброс" empties the editor and marks it changed; "Закрыть" drops the
  // comment of the sending but not what the study row holds.
  w.prepare(6697728);
  w.show();
  // The editor needs something to lose, or an empty document after the reset would prove nothing.
  QTest::keyClicks(w.rvDoctorDecision, QStringLiteral("x"));
  QTest::mouseClick(w.RzBitBtnAlign2, Qt::LeftButton);
  EXPECT_TRUE(w.rvDoctorDecision->document()->isEmpty());
  EXPECT_TRUE(w.rvDoctorDecision->document()->isModified());
  QTest::mouseClick(w.BtnClose, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_EQ(doctors.CitoComment, "");
  EXPECT_EQ(studyColumn(f, "citocomment").toString(), QStringLiteral(" Боли за грудиной"));
}

TEST(ComparisonDecisionTest, OnlyTheComparisonViewInAComparisonModeAsks) {
  struct Case {
    bool comparisonView;
    std::uint32_t study;
    int mode;
    bool wanted;
  };
  // Modes 6 and 9 ask, 7 does not. The main view or a study number of 0 turns the answer to no
  // even in those two modes.
  for (const Case& c : {Case{true, 5, 6, true}, Case{true, 5, 9, true}, Case{true, 5, 7, false},
                        Case{false, 5, 6, false}, Case{true, 0, 9, false}}) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.comparisonView ? " comparison view" : " main view"));
    EXPECT_EQ(comparisonDecisionWanted(c.comparisonView, c.study, c.mode), c.wanted);
  }
}

// The comparison ECG's stored conclusion, read-only in the viewer; a study
// without one gets the message and no window.
TEST(ComparisonDecisionTest, TheViewerShowsTheStoredConclusionReadOnly) {
  test::ConclusionUiDb f;
  TPacientInfo comparison;
  // Only PacientNum is filled in, so the conclusion loaded further down has to come from the
  // database, where none is saved yet.
  comparison.PacientNum = f.record.PacientNum;
  EXPECT_EQ(loadComparisonDecision(f.c(), comparison, f.messages), ComparisonDecision::NoDecision);
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].text, "У выбранной ЭКГ нет врачебного заключения!");

  QTextDocument doc;
  appendParagraph(doc, QStringLiteral("Ритм синусовый"), 0, 0, {});
  appendParagraph(doc, QStringLiteral("Врач: Петрова А.И."), 2, 4, {});
  f.record.ConclusionDocument = saveDocumentBytes(doc);
  QString error;
  ASSERT_TRUE(store::SaveDecision(f.c(), f.record, QString(), std::string(), f.context().store, &error))
      << error.toStdString();

  f.messages.entries.clear();
  ASSERT_EQ(loadComparisonDecision(f.c(), comparison, f.messages), ComparisonDecision::Loaded);
  EXPECT_TRUE(f.messages.entries.empty());
  TFDocDecision w;
  w.prepare(comparison.ConclusionDocument, {});
  w.show();
  EXPECT_TRUE(w.rvDoctorDecision->isReadOnly());
  // Compared by items before and after typing: the first check covers the way through the database
  // into the editor, the second that the keys change nothing.
  EXPECT_EQ(documentItems(*w.rvDoctorDecision->document()), documentItems(doc));
  QTest::keyClicks(w.rvDoctorDecision, QStringLiteral("abc"));
  EXPECT_EQ(documentItems(*w.rvDoctorDecision->document()), documentItems(doc));
  QTest::mouseClick(w.BtnClose, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace talvesk::conclusionui
