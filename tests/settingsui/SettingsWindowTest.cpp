#include "settingsui/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include "FakeManagersServer.h"
#include "RoundTripFiles.h"
#include "SettingsFixture.h"
#include "core/IniFile.h"
#include "settings/BookProtocol.h"
#include "settingsui/SettingsPages.h"
#include "settingsui/ZoneChooserDialog.h"
#include "tele/ManagersServerClient.h"

namespace talvesk::settingsui {
namespace {

using test::SettingsFixture;

// The application lives to the end of the process and is never destroyed: a
// key event sent by hand makes Qt create its primary keyboard as a child of
// the application, and a static application's destructor at exit would then
// delete that device after the GUI it reports to is gone.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

QTreeWidgetItem* node(TFNewSetup& w, std::string_view caption) {
  auto found = w.TreeSetup->findItems(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                                      Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

QCheckBox* flagBox(TFNewSetup& w, const char* name) { return w.findChild<QCheckBox*>(QString("ch") + name); }

TEST(SettingsWindowWidget, TreeGuardAndSaveThroughTheControls) {
  app();
  SettingsFixture f;
  f.ctx.dictionaries = nullptr;
  {
    TFNewSetup w(f.ctx, 1280);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Талвеск-12: Настройки");
    EXPECT_EQ(w.TreeSetup->topLevelItemCount(), 15);
    EXPECT_EQ(w.PnlSetup->title(), "Данные исследования");
    // The lead mask: two leads, then another page: the page stays.
    w.TreeSetup->setCurrentItem(node(w, kRegistrationControlPage));
    EXPECT_EQ(w.PnlSetup->title(), "Регистрация ЭКГ (контроль ЭКГ)");
    w.presenter().form().leadMask = 0b110;
    w.TreeSetup->setCurrentItem(node(w, "Главное меню"));
    EXPECT_EQ(w.PageControlSetup->currentIndex(), pageIndex(kRegistrationControlPage));
    EXPECT_EQ(w.TreeSetup->currentItem(), node(w, kRegistrationControlPage));
    ASSERT_EQ(f.messages.entries.size(), 1u);
    w.presenter().form().leadMask = 0b1110;
    w.TreeSetup->setCurrentItem(node(w, "Работа в сети"));
    EXPECT_EQ(w.PnlSetup->title(), "Работа в сети");
    // A flag through its check box, then "ОК".
    QCheckBox* send = flagBox(w, "SendECGToServer");
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled()) << "no connection: sending to the archive is off";
    QCheckBox* english = flagBox(w, "ARTERIALPRESSURE");
    ASSERT_NE(english, nullptr);
    english->setChecked(true);
    w.BtnOk->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(f.record.word(245), 1);
  TFNewSetup again(f.ctx, 1280);
  again.show();
  EXPECT_TRUE(flagBox(again, "ARTERIALPRESSURE")->isChecked());
}

// Enter in a dictionary page's edit stores the name and does nothing else: the
// header check of the bottom panel is no default button.
TEST(SettingsWindowWidget, EnterInTheDoctorsEditStoresTheNameOnly) {
  app();
  SettingsFixture f;
  int headerChecks = 0;
  TFNewSetup w(f.ctx, 1280, nullptr, [&headerChecks]() -> std::optional<std::string> {
    ++headerChecks;
    return std::string("header");
  });
  w.show();
  w.TreeSetup->setCurrentItem(node(w, "Врачи"));
  QLineEdit* edit = w.PageControlSetup->currentWidget()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->setText(QStringLiteral("ИВАНОВ И.И."));
  emit edit->textEdited(edit->text());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  EXPECT_EQ(headerChecks, 0);
  EXPECT_TRUE(f.messages.entries.empty());
  const auto& doctors = f.dictionaries.rows[Dictionary::Doctors];
  ASSERT_EQ(doctors.size(), 1u);
  EXPECT_EQ(doctors[0].name, "ИВАНОВ И.И.");
  EXPECT_TRUE(w.isVisible());  // nor is "ОК" pressed
  for (QPushButton* b : {w.BtnGetHeader, w.BtnOk, w.BtnSaveConfig, w.BtnClose}) EXPECT_FALSE(b->isDefault());
  // The button itself still checks the header.
  w.BtnGetHeader->click();
  EXPECT_EQ(headerChecks, 1);
}

// "Создать" on the templates page asks the name in the program's words: the
// label "Название" beside the field, "OK" and "Отмена".
TEST(SettingsWindowWidget, TheNewTemplatesNameIsAskedBesideItsLabel) {
  app();
  SettingsFixture f;
  TFNewSetup w(f.ctx, 1280);
  w.show();
  w.TreeSetup->setCurrentItem(node(w, "Шаблоны заключений врача"));
  QPushButton* create = nullptr;
  for (QPushButton* b : w.PageControlSetup->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Создать")) create = b;
  ASSERT_NE(create, nullptr);
  QString title, label;
  QStringList buttons;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    label = d->labelText();
    for (QPushButton* b : d->findChildren<QPushButton*>()) buttons << b->text();
    d->setTextValue(QStringLiteral("Норма"));
    d->accept();
  });
  create->click();
  EXPECT_EQ(title, QStringLiteral("Создание нового шаблона"));
  EXPECT_EQ(label.trimmed(), QStringLiteral("Название"));
  EXPECT_TRUE(buttons.contains(QStringLiteral("OK")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена")));
  auto* list = w.findChild<QListWidget*>(QStringLiteral("lvTemplates"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Норма"));
}

QStringList itemsOf(QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// What a user does with a choice list: picks an item.
void pick(QComboBox* c, int index) {
  c->setCurrentIndex(index);
  emit c->activated(index);
}

TEST(SettingsWindowWidget, ChoiceListAndCheckBoxKeepTheirValuesAfterReopening) {
  app();
  SettingsFixture f;
  f.ctx.dictionaries = nullptr;
  {
    TFNewSetup w(f.ctx, 1280);
    w.show();
    auto* constitution = w.findChild<QComboBox*>("ConstIndex");
    ASSERT_NE(constitution, nullptr) << "a choice list, not a number field";
    EXPECT_EQ(itemsOf(constitution), (QStringList{"Гиперстеник", "Нормостеник", "Астеник"}));
    EXPECT_EQ(constitution->currentText(), "Нормостеник") << "the stored 0 when the key is absent";
    auto* grid = w.findChild<QCheckBox*>("PrintGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isChecked());
    EXPECT_EQ(w.findChild<QComboBox*>("SerialAnalis")->currentText(), "выбор вручную одной ЭКГ для динамики");

    pick(constitution, 2);
    grid->setChecked(false);
    w.BtnSaveConfig->click();
    ASSERT_TRUE(QDir().mkpath(TALVESK_ARTEFACT_DIR));
    w.resize(1100, 700);
    w.grab().save(QStringLiteral(TALVESK_ARTEFACT_DIR "/settings-window.png"));
  }
  const IniFile ini(f.ini());
  EXPECT_EQ(ini.readInteger("Options", "ConstIndex", -1), 2);
  EXPECT_EQ(ini.readInteger("Options", "PrintGrid", -1), 0);
  TFNewSetup again(f.ctx, 1280);
  again.show();
  EXPECT_EQ(again.findChild<QComboBox*>("ConstIndex")->currentText(), "Астеник");
  EXPECT_FALSE(again.findChild<QCheckBox*>("PrintGrid")->isChecked());
}

// The window itself, shown and closed with "ОК" without a change, leaves a
// file of every key as it was; its speed and scale lists show the stored steps.
TEST(SettingsWindowWidget, ShowAndOkLeaveTheFileByteForByte) {
  app();
  const std::string file = test::fileOf(test::kEveryKey);
  for (int width : {1280, 1024}) {
    SCOPED_TRACE(width);
    SettingsFixture f;
    test::furnish(f);
    test::writeFile(f.ini(), file);
    f.running.load(f.files, {width});
    TFNewSetup w(f.ctx, width);
    w.show();
    for (const auto& [name, shown] : {std::pair{"scale", "50 мм/сек"}, std::pair{"scanning", "0.5 мВ/см"},
                                      std::pair{"TermoPrinter", "Офисный принтер А3"}}) {
      const auto* list = w.findChild<QComboBox*>(name);
      ASSERT_NE(list, nullptr) << name;
      EXPECT_EQ(list->currentText(), QString::fromUtf8(shown)) << name;
    }
    w.BtnOk->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(test::readFile(f.ini()), file);
  }
}

// Runs `act` on the zone chooser as soon as it is shown modally.
void whenZoneChooserShows(const std::function<void(ZoneChooserDialog&)>& act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (auto* d = qobject_cast<ZoneChooserDialog*>(QApplication::activeModalWidget())) {
      timer->deleteLater();
      timer->stop();
      act(*d);
    }
  });
  timer->start(10);
}

TEST(SettingsWindowWidget, ZoneChooserOnTheRegistrationPage) {
  app();
  SettingsFixture f;
  f.ctx.dictionaries = nullptr;
  f.ctx.centreAddress = "127.0.0.1";
  test::FakeManagersServer server;
  const std::string release =
      "<ROOT><Version>1</Version><Domain><Name>Город</Name><Items><Z><Name>Район</Name></Z></Items></Domain></ROOT>";
  server.blobToSend.assign(release.begin(), release.end());
  tele::keyScramble(server.blobToSend, "k");
  test::writeManagersKey(f.settingsDir, "k");
  TFNewSetup w(f.ctx, 1280, nullptr, {}, [&server](const std::string& host, const std::string& key) {
    return std::make_unique<tele::ManagersServerClient>(QString::fromStdString(host), server.port(), "manager", key,
                                                        2000);
  });
  w.show();
  w.TreeSetup->setCurrentItem(node(w, kRegistrationPage));
  auto* zone = w.findChild<QLineEdit*>("EdZone");
  auto* choose = w.findChild<QPushButton*>("BtnChooseZones");
  ASSERT_NE(zone, nullptr);
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(zone->isReadOnly()) << "only the chooser fills the zones";
  w.presenter().registration().fields.zone = "Старая";
  w.refresh();

  // Cancelled: the zones stay.
  QStringList preset;
  whenZoneChooserShows([&](ZoneChooserDialog& d) {
    for (int i = 0; i < d.ZoneList->count(); ++i) preset << d.ZoneList->item(i)->text();
    d.BtnCancel->click();
  });
  choose->click();
  EXPECT_EQ(preset, QStringList{"Старая"});
  EXPECT_EQ(zone->text(), "Старая");

  // Confirmed: the sub-zone by its path, joined with the kept zone in order.
  whenZoneChooserShows([](ZoneChooserDialog& d) {
    QTreeWidgetItem* item = d.itemOf("Город.Район");
    ASSERT_NE(item, nullptr);
    d.ZoneTree->setCurrentItem(item);
    d.BtnAdd->click();
    d.BtnOk->click();
  });
  choose->click();
  EXPECT_EQ(zone->text(), "Город.Район,Старая");
  EXPECT_EQ(w.presenter().registration().fields.zone, "Город.Район,Старая");
  // The profile is written before the zones are fetched.
  EXPECT_EQ(IniFile(f.program / "Profile" / "DWRServerDevice.ini").readString("START", "ServerIP"), "127.0.0.1");
  EXPECT_TRUE(f.messages.entries.empty());
}

TEST(SettingsWindowWidget, BookProtocolEditorLoadsStylesAndSavesTheLayout) {
  app();
  SettingsFixture f;
  f.ctx.dictionaries = nullptr;
  ASSERT_TRUE(writeMaketFile(f.settingsDir / "maket.dta",
                             std::vector<MaketLine>{{"<Office/>", 1, 15, "Arial", 2}, {"Ф. И. О. ", 0, 11, "Courier New", 0}}));
  TFNewSetup w(f.ctx, 1280);
  w.show();
  w.TreeSetup->setCurrentItem(node(w, kBookProtocolPage));
  auto* header = w.findChild<QTextEdit*>("rvHeader");
  auto* conclusion = w.findChild<QTextEdit*>("rvZakl");
  auto* size = w.findChild<QComboBox*>("cbSize");
  auto* font = w.findChild<QComboBox*>("cbFName");
  auto* align = w.findChild<QComboBox*>("cbAlign");
  ASSERT_TRUE(header && conclusion && size && font && align);
  ASSERT_EQ(header->document()->blockCount(), 2);
  EXPECT_EQ(header->document()->firstBlock().text(), "<Office/>");
  EXPECT_EQ(conclusion->toPlainText(), "Заключение");
  EXPECT_TRUE(conclusion->isReadOnly());
  // The caret on the first line presets the controls from its style.
  EXPECT_TRUE(w.findChild<QPushButton*>("BtnTextStyle1")->isChecked());
  EXPECT_EQ(size->currentText(), "15");
  EXPECT_EQ(font->currentText(), "Arial");
  EXPECT_EQ(align->currentText(), "По центру");
  // On the second line: its style; then italic and right-aligned.
  QTextCursor end = header->textCursor();
  end.movePosition(QTextCursor::End);
  header->setTextCursor(end);
  EXPECT_TRUE(w.findChild<QPushButton*>("BtnTextStyle0")->isChecked());
  EXPECT_EQ(size->currentText(), "11");
  EXPECT_EQ(font->currentText(), "Courier New");
  EXPECT_EQ(align->currentText(), "По левому краю");
  w.findChild<QPushButton*>("BtnTextStyle2")->click();
  pick(align, 2);
  // A tag goes into the title even while the style controls act on the conclusion.
  const auto parts = w.findChildren<QRadioButton*>();
  auto conclusionPart = std::find_if(parts.begin(), parts.end(), [](auto* b) { return b->text() == "Заключение"; });
  ASSERT_NE(conclusionPart, parts.end());
  (*conclusionPart)->click();
  auto* tags = w.findChild<QComboBox*>("cbTagsList");
  tags->setCurrentIndex(2);  // "Ф.И.О."
  w.findChild<QPushButton*>("BtnAddTag")->click();
  EXPECT_EQ(conclusion->toPlainText(), "Заключение");
  w.findChild<QPushButton*>("BtnSaveMaket")->click();

  EXPECT_EQ(readMaketFile(f.settingsDir / "maket.dta"),
            (std::vector<MaketLine>{{"<Office/>", 1, 15, "Arial", 2}, {"Ф. И. О. <fio/>", 2, 11, "Courier New", 1}}));
  const auto zakl = readMaketFile(f.settingsDir / "zakl.dta");
  EXPECT_EQ(zakl, (std::vector<MaketLine>{{"", 0, 10, "Arial", 0}})) << "the conclusion's style without its text";
  EXPECT_TRUE(f.messages.entries.empty());
}

}  // namespace
}  // namespace talvesk::settingsui
