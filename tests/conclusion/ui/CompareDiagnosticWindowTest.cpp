/*
 * Clicks the start button of the comparison chooser twice, with the run, the message and the
 * showing of windows replaced by lambdas that record what reaches them. The first click is
 * answered by a refusal and the second by a success, both taken from one shared outcome. The test
 * then compares the recorded values with the fields and the visibility of the chooser.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ConclusionUiFixture.h"
#include "conclusion/ui/CompareDiagnosticWindow.h"
#include "conclusion/ui/ReportWindows.h"

namespace talvesk::conclusionui {
namespace {

using Outcome = conclusion::ConclusionBatch::Outcome;
using Field = conclusion::ConclusionBatch::Field;

// The chooser hands the typed fields to the run; a refused run keeps it open
// with the reason and the field to mend focused; a run that went through
// closes it and shows the report.
TEST(CompareDiagnosticWindowTest, StartRunsTheTypedRequestAndShowsTheReport) {
  test::ensureApplication();
  std::vector<conclusion::BatchRequest> requests;
  // The run lambda captures this by reference, so changing it between the clicks changes the next
  // answer without building a new chooser.
  Outcome next{false, " не число 1x", Field::First};
  QStringList messages;
  QStringList shown;
  TForm3 chooser(
      [&](const conclusion::BatchRequest& r, std::vector<std::string>& report) {
        requests.push_back(r);
        // Filled on a refusal too, so the list that stays empty after the first click shows that
        // the outcome decides, not the report.
        report = {"    Вер.1    файл n   ср. с z  1-40", "7   +++  Син.тахик."};
        return next;
      },
      [&messages](const QString& m) { messages << m; }, [] { return 40; }, nullptr,
      [&shown](QDialog& d) {
        // Copies the lines while the dialog still exists. Returning at once keeps the test out of
        // a modal loop.
        if (auto* r = qobject_cast<TForm11*>(&d)) shown = r->lines();
        return QDialog::Accepted;
      });
  chooser.show();
  EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Сравнение диагностики"));
  EXPECT_EQ(chooser.Edit1->text(), QStringLiteral("z"));
  EXPECT_EQ(chooser.Edit2->text(), QStringLiteral("z"));
  EXPECT_EQ(chooser.Edit3->text(), QStringLiteral("1"));
  EXPECT_EQ(chooser.Edit4->text(), QStringLiteral("40"));
  EXPECT_EQ(chooser.Button1->text(), QStringLiteral("Начать сравнение"));

  chooser.Edit2->setText(QStringLiteral("n"));
  chooser.Edit3->setText(QStringLiteral("1x"));
  QTest::mouseClick(chooser.Button1, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].earlierName, "z");
  EXPECT_EQ(requests[0].newName, "n");
  // The limits travel as typed text, so 1x reaches the run unchanged.
  EXPECT_EQ(requests[0].firstText, "1x");
  EXPECT_EQ(requests[0].lastText, "40");
  EXPECT_EQ(messages, QStringList{QStringLiteral(" не число 1x")});
  EXPECT_TRUE(chooser.isVisible());
  EXPECT_TRUE(shown.isEmpty());

  next = {true, {}, Field::None};
  chooser.Edit3->setText(QStringLiteral("1"));
  QTest::mouseClick(chooser.Button1, Qt::LeftButton);
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(chooser.result(), QDialog::Accepted);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("    Вер.1    файл n   ср. с z  1-40"), QStringLiteral("7   +++  Син.тахик.")}));
}

}  // namespace
}  // namespace talvesk::conclusionui
