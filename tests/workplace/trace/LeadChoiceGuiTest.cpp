// The lead dialog and the parameter table window on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../../shell/QtTestApp.h"
#include "shell/AppMessages.h"
#include "workplace/trace/LeadsMask.h"
#include "workplace/trace/ParamTable.h"

using namespace talvesk;
using namespace talvesk::trace;

TEST(LeadsDialog, KeySevenInOneLeadModeClosesWithV1) {
  test::qtApp();
  app::RecordingMessages messages;
  LeadsDialog d(messages);
  // The order matters: SetSingleLead cuts the mask of leads 2 and 8 down to its lowest lead, 2.
  // Check boxes count from 0, so box 1 is lead 2 and box 7 is lead 8.
  d.frame()->SetMask(leadBit(2) | leadBit(8));
  d.frame()->SetSingleLead(true);
  EXPECT_FALSE(d.frame()->selectAllButton()->isEnabled());
  EXPECT_TRUE(d.frame()->checkBox(1)->isChecked());
  EXPECT_FALSE(d.frame()->checkBox(7)->isChecked());
  d.selectButton()->hide();
  // Key 7 is the shortcut of the V1 action.
  EXPECT_EQ(d.frame()->leadAction(7)->shortcut(), QKeySequence(Qt::Key_7));
  // exec() blocks in its own event loop, so the key action is queued beforehand and runs once that
  // loop starts. In one-lead mode it accepts the dialog by itself, without the select button.
  QTimer::singleShot(0, &d, [&] { d.frame()->leadAction(7)->trigger(); });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(d.frame()->model().Mask(), leadBit(7));
}

TEST(LeadsDialog, EmptyChoiceConfirmedEndsWithoutAChoice) {
  test::qtApp();
  app::RecordingMessages messages;
  // Answer 0 is OK to the question about an empty choice, so the dialog ends, but as Rejected even
  // though the select button was clicked.
  messages.nextChoice = 0;
  LeadsDialog d(messages);
  d.frame()->SetMask(leadBit(3));
  QTimer::singleShot(0, &d, [&] {
    d.frame()->deselectAllButton()->click();
    d.selectButton()->click();
  });
  EXPECT_EQ(d.exec(), QDialog::Rejected);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, kNoLeadQuestion);
}

TEST(ParamTableWindow, RefusedCycleKeepsTheChooserOpenWithTheMessage) {
  test::qtApp();
  ParamTableModel model;
  ParamTableSource s;
  s.Cikl = {35, 0};
  s.FillParamTable = [](int, int, int cycle) { return std::vector<std::string>{"cycle " + std::to_string(cycle)}; };
  model.setSource(s);
  ParamTableWindow w(model);
  QStringList messages;
  w.message = [&](const QString& t) { messages << t; };
  model.prepareChooser();
  ParamTableChooser* c = w.chooser();
  c->cycle->setText(QStringLiteral("1a"));
  // Emitting the signal stands in for confirming the chooser. A refused text leaves the chooser in
  // use, so the same pointer serves the second attempt, where 35 passes as the upper limit given
  // by Cikl.
  emit c->proceed();
  EXPECT_EQ(messages, QStringList{QStringLiteral(" не число 1a")});
  c->cycle->setText(QStringLiteral("35"));
  emit c->proceed();
  EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("cycle 35"));
}

TEST(ParamTableWindow, PrintingAnEmptyMemoMakesAnEmptyDocument) {
  test::qtApp();
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString file = dir.filePath(QStringLiteral("empty.pdf"));
  printer.setOutputFileName(file);
  ParamTableWindow::printLines({}, printer, QFont());
  EXPECT_TRUE(QFile::exists(file));
  // The same printer starts a second document here, which needs printLines to have ended its
  // painting, since QPrinter does not change its output file while active.
  printer.setOutputFileName(dir.filePath(QStringLiteral("lines.pdf")));
  std::vector<std::string> lines(200, "Цикл 1  R 120  S -40");
  ParamTableWindow::printLines(lines, printer, QFont());
  EXPECT_GT(QFile(dir.filePath(QStringLiteral("lines.pdf"))).size(), QFile(file).size());
}
