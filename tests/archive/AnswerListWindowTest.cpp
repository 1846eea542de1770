// The consultation's list window offscreen: the grid last section first,
// "Удалить" and "Удалить все", "Посмотреть" opening the study of an answer
// through the announcement window and nothing from the sent list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include "AnswerListFiles.h"
#include "TestSupport.h"
#include "archive/ui/AnswerListWindow.h"
#include "core/IniFile.h"

namespace talvesk::archive {
namespace {
namespace fs = std::filesystem;

int argc = 1;
char appName[] = "test_answer_list";
char* argv[] = {appName, nullptr};

std::vector<QString> column(QTableWidget* g, int c) {
  std::vector<QString> out;
  for (int r = 0; r < g->rowCount(); ++r) out.push_back(g->item(r, c)->text());
  return out;
}

TEST(AnswerListWindowTest, GridDeletionsAndOpening) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::TempDir d;
  test::writeAnswerList(d.path() / "Answer.ini", {{101, 5}, {102, 7}, {103, 5}});
  test::writeAnswerList(d.path() / "Described.ini", {{201, 9}});
  std::vector<int> opened;
  std::vector<QString> failures;
  QWidget owner;
  TFListECG list(d.path(), [&](int n) { opened.push_back(n); }, [&](const QString& f) { failures.push_back(f); },
                 &owner);
  list.showList(QStringLiteral("Answer"), QStringLiteral("Поступившие ЭКГ"));
  EXPECT_EQ(list.windowTitle(), QStringLiteral("Поступившие ЭКГ"));
  EXPECT_EQ(column(list.RzStringGrid1, 1), (std::vector<QString>{QStringLiteral("Пациент 103"),
                                                                 QStringLiteral("Пациент 102"),
                                                                 QStringLiteral("Пациент 101")}));
  // "Удалить" on the first row (study 5) takes the first section of study 5.
  list.RzStringGrid1->setCurrentCell(0, 0);
  list.deleteSelected();
  EXPECT_EQ(column(list.RzStringGrid1, 1),
            (std::vector<QString>{QStringLiteral("Пациент 103"), QStringLiteral("Пациент 102")}));

  list.RzStringGrid1->setCurrentCell(1, 0);
  list.viewSelected();
  EXPECT_EQ(opened, std::vector<int>{7});
  EXPECT_FALSE(list.isVisible());
  EXPECT_FALSE(list.tel()->isVisible());

  list.showList(QStringLiteral("Described"), QStringLiteral("Отправленные ЭКГ"));
  list.RzStringGrid1->setCurrentCell(0, 0);
  list.viewSelected();
  EXPECT_EQ(opened, std::vector<int>{7}) << "the sent list opens nothing";

  // An edited first column that is no number: the list stays, nothing opens.
  list.showList(QStringLiteral("Answer"), QStringLiteral("Поступившие ЭКГ"));
  list.RzStringGrid1->item(0, 0)->setText(QStringLiteral("x1"));
  list.RzStringGrid1->setCurrentCell(0, 0);
  list.viewSelected();
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_TRUE(list.isVisible());

  list.deleteAll();
  EXPECT_EQ(list.RzStringGrid1->rowCount(), 0);
  EXPECT_FALSE(fs::exists(d.path() / "Answer.ini"));

  list.tel()->setAnswerText(QStringLiteral("1234 Иванов И.И."));
  list.tel()->Button2->click();
  EXPECT_EQ(opened, (std::vector<int>{7, 1234}));
}

}  // namespace
}  // namespace talvesk::archive
