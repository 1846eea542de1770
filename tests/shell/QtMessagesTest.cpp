// The program's boxes as the user sees them: the program's title, the text in
// the box's body with its line breaks, the answers as Russian buttons in the
// program's order, and a list choice whose caption stands above the list.
#include "shell/QtMessages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

#include "QtTestApp.h"

namespace talvesk::app {
namespace {

// What a box showed, and the button (by its text) or key that answered it.
struct Seen {
  QString title, body;
  QStringList buttons, items;
};

// Runs `show` while a timer waits for its modal box, records what it shows
// and answers it with `answer` (the button of that text) or Escape (empty).
template <typename Show>
Seen answerBox(Show show, const QString& answer, const std::function<void(QWidget*)>& before = {}) {
  test::qtApp();
  Seen seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    timer.stop();
    seen.title = box->windowTitle();
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty()) seen.body += l->text();
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
      if (!b->isVisible()) continue;
      seen.buttons << b->text();
      if (b->text() == answer) chosen = b;
    }
    if (auto* combo = box->findChild<QComboBox*>())
      for (int i = 0; i < combo->count(); ++i) seen.items << combo->itemText(i);
    if (before) before(box);
    if (chosen) chosen->click();
    else {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    }
  });
  timer.start();
  show();
  return seen;
}

TEST(QtMessages, QuestionShowsItsTextInTheBodyAndAnswersByRussianButtons) {
  QtMessages m;
  const std::string reset =
      "Вы выбрали режим сброса статистики!\rВ этом режиме будут стерта вся накопленная статистика\r"
      "Вы уверены что хотите произвести сброс статистики?";
  struct Case {
    std::vector<std::string> answers;
    QString press;  // empty: the box is closed with Escape
    std::optional<int> result;
  } const cases[] = {
      {{"Да", "Нет"}, "Да", 0},
      {{"Да", "Нет"}, "Нет", 1},
      {{"Да", "Нет"}, "", 1},  // closing answers No
      {{"Да", "Нет", "Отмена"}, "", 2},
      {{"OK", "Распечатать"}, "Распечатать", 1},
  };
  for (const Case& c : cases) {
    std::optional<int> got;
    const Seen seen = answerBox([&] { got = m.ask(reset, c.answers); }, c.press);
    SCOPED_TRACE(c.press.toStdString());
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(seen.title, QStringLiteral("Талвеск-12"));
    EXPECT_TRUE(seen.body.contains(QStringLiteral("сброса статистики!\nВ этом режиме"))) << seen.body.toStdString();
    QStringList expected;
    for (const auto& a : c.answers) expected << QString::fromStdString(a);
    EXPECT_EQ(seen.buttons, expected);  // in the program's order, and nothing else
  }
}

TEST(QtMessages, ListChoiceShowsItsCaptionAboveTheList) {
  QtMessages m;
  std::optional<int> got;
  const Seen seen = answerBox(
      [&] { got = m.choose("Выбор ЭКГ для сравнения", {"01.03.2024 10:00", "05.03.2024 11:30"}); }, "ОК",
      [](QWidget* box) { box->findChild<QComboBox*>()->setCurrentIndex(1); });
  EXPECT_EQ(got, 1);
  EXPECT_EQ(seen.title, QStringLiteral("Талвеск-12"));
  EXPECT_EQ(seen.body, QStringLiteral("Выбор ЭКГ для сравнения"));
  EXPECT_EQ(seen.items, (QStringList{"01.03.2024 10:00", "05.03.2024 11:30"}));
  EXPECT_TRUE(seen.buttons.contains(QStringLiteral("ОК")));
  EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Отмена")));
  const Seen cancelled = answerBox([&] { got = m.choose("Выбор ЭКГ для сравнения", {"a", "b"}); }, "Отмена");
  EXPECT_EQ(got, std::nullopt);
}

TEST(QtMessages, InformationCarriesTheProgramsTitle) {
  QtMessages m;
  const Seen seen = answerBox([&] { m.information("Устройство не готово!\r\nПопробуйте еще раз!"); }, "OK");
  EXPECT_EQ(seen.title, QStringLiteral("Талвеск-12"));
  EXPECT_EQ(seen.body, QStringLiteral("Устройство не готово!\nПопробуйте еще раз!"));
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

}  // namespace
}  // namespace talvesk::app
