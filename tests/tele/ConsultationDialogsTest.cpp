// The priority dialog's text and preselection with its comment hooks, and
// the task comment dialog's two ways out.
#include "tele/ui/ConsultationDialogs.h"

#include <gtest/gtest.h>

#include "TeleUiTestSupport.h"
#include <QTimer>

namespace talvesk::tele {
namespace {

// Qt needs its application object before the first widget is constructed, so each test calls this
// ahead of its dialogs.
void app() { test::ensureWidgetApplication(); }

TEST(PriorityDialogTest, TextSaysToWhomTheStudyGoes) {
  app();
  EXPECT_EQ(PriorityDialog({}, QStringLiteral("Борисов"), 0, {}, {}).stExpertText->text(),
            QStringLiteral(" Исследование будет распределено автоматически"));
  EXPECT_EQ(PriorityDialog(QStringLiteral("e1"), QStringLiteral("Борисов"), 0, {}, {}).stExpertText->text(),
            QStringLiteral(" Исследование будет распределено врачу: \n Борисов"));
}

TEST(PriorityDialogTest, UrgencyPreselectsImportantAndRunsTheCommentHook) {
  app();
  int urgent = 0, planned = 0;
  {
    // Urgency 5 preselects the important button, and that change alone has already run the first
    // hook by the time the dialog is shown. Clicking the planned button then runs the second hook
    // and takes the priority from 3 back to 0.
    PriorityDialog d({}, {}, 5, [&] { ++urgent; }, [&] { ++planned; });
    d.show();
    EXPECT_TRUE(d.rbImportant->isChecked());
    EXPECT_EQ(d.priority(), 3);
    EXPECT_EQ(urgent, 1);
    d.rbPlanned->click();
    EXPECT_EQ(planned, 1);
    EXPECT_EQ(d.priority(), 0);
  }
  urgent = planned = 0;
  PriorityDialog d({}, {}, 4, [&] { ++urgent; }, [&] { ++planned; });
  d.show();
  EXPECT_EQ(d.priority(), 0);
  EXPECT_EQ(urgent + planned, 0) << "the preselection changed nothing";
  // exec() blocks in an event loop of its own, so the closing is queued beforehand and fires once
  // that loop runs.
  QTimer::singleShot(0, &d, [&] { d.close(); });
  EXPECT_NE(d.exec(), QDialog::Accepted) << "the close box sends nothing";
}

TEST(TaskCommentDialogTest, SendGivesTheTextAndTheCloseBoxNothing) {
  app();
  TaskCommentDialog d;
  QTimer::singleShot(0, &d, [&] {
    d.memo->setPlainText(QStringLiteral("Посмотрите ночью"));
    d.btnOk->click();
  });
  EXPECT_EQ(d.Execute(), QStringLiteral("Посмотрите ночью"));
  // The same dialog object is run again after a sent text: the earlier answer must not come back
  // from a later run that ends by closing or cancelling.
  QTimer::singleShot(0, &d, [&] { d.close(); });
  EXPECT_EQ(d.Execute(), std::nullopt);
  QTimer::singleShot(0, &d, [&] { d.btnCancel->click(); });
  EXPECT_EQ(d.Execute(), std::nullopt);
}

}  // namespace
}  // namespace talvesk::tele
