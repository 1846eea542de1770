/*
 * Checks the table of settings controls against what the window loads and saves. The first tests
 * save through one presenter and read the file directly or through a second one, so a wrong stored
 * value or item order shows up. The last one compares the table with the EcgSettings keys in both
 * directions: page, type, one control per key, and no shown key without a control. A new choice
 * list needs a row in kChoices, or the final comparison fails.
 */
#include "settingsui/SettingsControls.h"

#include <gtest/gtest.h>

#include <set>

#include "SettingsFixture.h"
#include "core/IniFile.h"
#include "settingsui/SettingsPages.h"
#include "settingsui/SettingsPresenter.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;
using test::SettingsFixture;
using test::writeFile;

// texts and stored run in parallel and must have the same length: the test walks texts and uses
// the same index for stored.
struct ChoiceCase {
  std::string_view key;
  std::vector<std::string_view> texts;  // in list order
  // Not always the index: the first item of scanning, 0.5 мВ/см, writes 3, and ZaklEdit runs 1, 0.
  std::vector<int> stored;              // what each item writes
};

// Every choice list of the settings window with its items and stored values.
const ChoiceCase kChoices[] = {
    {"PolIndex", {"мужской", "женский"}, {0, 1}},
    {"ConstIndex", {"Гиперстеник", "Нормостеник", "Астеник"}, {1, 0, 2}},
    {"OneString", {"Фамилия, имя, отчество в отдельных полях", "ФИО одной строкой"}, {0, 1}},
    {"RepeatRegistration", {"Повторная регистрация заменяет ЭКГ", "Повторная регистрация создаёт новую запись"}, {0, 1}},
    {"GridType",
     {"стандартная", "миллиметровая, метки через 10 и 5 мм", "миллиметровая, метки через 25 и 5 мм"},
     {0, 1, 2}},
    {"GridSize", {"10 секунд на экран при 50 мм/сек", "точек на сантиметр"}, {0, 1}},
    {"SerialAnalis", {"без динамики", "выбор вручную одной ЭКГ для динамики", "анализ по серии"}, {0, 1, 2}},
    {"ZaklEdit",
     {"Разрешить локальное описание ЭКГ (возможность редактирования на данном ПК)", "Описание ЭКГ в письменном виде"},
     {1, 0}},
    {"scale", {"25 мм/сек", "50 мм/сек"}, {2, 3}},
    {"scanning", {"0.5 мВ/см", "1 мВ/см", "2 мВ/см"}, {3, 2, 1}},
    {"ShowCSS_RR", {"нет", "RR", "ЧСС", "ЧСС и RR"}, {0, 1, 2, 3}},
    {"BookProtocol", {"стандартный", "книжный", "книжный 2"}, {0, 1, 2}},
    {"ZaklPrint", {"врачебное и компьютерное", "только врачебное", "не печатать"}, {0, 1, 2}},
    {"PrintProtocol", {"предварительный просмотр", "печать без просмотра", "печать и закрытие окна ЭКГ"}, {0, 1, 2}},
    {"TermoPrinter", {"Термопринтер", "Офисный принтер А4", "Офисный принтер А3"}, {0, 1, 2}},
    {"ProtokolMessage",
     {"уведомлять окном сообщения", "не уведомлять и не печатать", "не уведомлять и печатать автоматически"},
     {0, 1, 2}},
    {"UrgencyStatus", {"вручную с комментарием", "автоматически"}, {0, 1}},
    {"DispatchPolitic", {"сервером", "репликацией"}, {0, 1}},
};

TEST(SettingsControls, ChoiceListsShowTheirItemsAndStoreTheirValues) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(std::string(c.key));
    const ControlSpec* control = controlOfKey(c.key);
    // A missing control or a wrong kind ends the test here, because the lines below dereference it
    // and use its items.
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->kind, ControlKind::Choice);
    std::vector<std::string_view> texts;
    for (const ChoiceItem& i : control->items) texts.push_back(i.text);
    EXPECT_EQ(texts, c.texts);

    // Each item through the save to the file and back into the list.
    SettingsFixture f;
    // One fixture serves the whole list, so each pass starts from the file the previous item left
    // and must overwrite its value.
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      SettingsPresenter p(f.ctx, 1280);
      p.create();
      p.show();
      p.chooseItem(*control, static_cast<int>(i));
      ASSERT_EQ(p.save(), SettingsPresenter::SaveResult::Saved);
      EXPECT_EQ(IniFile(f.ini()).readInteger("Options", std::string(c.key), -1), c.stored[i]) << "item " << i;
      // A new presenter has to get the value from the file. For item 0 of scanning the file holds
      // 3, and the list must translate that back to index 0.
      SettingsPresenter again(f.ctx, 1280);
      again.show();
      EXPECT_EQ(again.choiceIndexOf(*control), static_cast<int>(i));
    }
  }
}

// Both values lie outside their lists, which store 0 to 2 and 0 to 3. Index -1 means that no item
// is chosen, and choosing it must leave the 7 alone. ShowCSS_RR is not touched, and its stored -1
// must survive although it equals that index.
TEST(SettingsControls, AStoredValueNoItemShowsIsKeptBySaving) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nConstIndex=7\r\nShowCSS_RR=-1\r\n");
  SettingsPresenter p(f.ctx, 1280);
  p.show();
  const ControlSpec& constitution = *controlOfKey("ConstIndex");
  EXPECT_EQ(p.choiceIndexOf(constitution), -1);
  p.chooseItem(constitution, -1);  // a list with no item chosen
  ASSERT_EQ(p.save(), SettingsPresenter::SaveResult::Saved);
  const IniFile ini(f.ini());
  // The default of 0 differs from the expected value, so a key dropped by the save would fail here
  // too.
  EXPECT_EQ(ini.readInteger("Options", "ConstIndex", 0), 7);
  EXPECT_EQ(ini.readInteger("Options", "ShowCSS_RR", 0), -1);
}

TEST(SettingsControls, DefaultAreaAndDepartmentListsComeFromTheTables) {
  SettingsFixture f;
  f.dictionaries.rows[Dictionary::Areas] = {{"Второй", 2}, {"Первый", 1}};
  f.dictionaries.rows[Dictionary::Departments] = {{"Хирургия", 5}};
  writeFile(f.ini(), "[Options]\r\nOtdelDefault=5\r\n");
  SettingsPresenter p(f.ctx, 1280);
  p.show();
  const ControlSpec& area = *controlOfKey("AreaDefault");
  const ControlSpec& department = *controlOfKey("OtdelDefault");
  std::vector<std::string_view> texts;
  for (const ChoiceItem& i : p.choiceItems(area)) texts.push_back(i.text);
  // An extra item for "not defined" stands first, then the rows in table order and not by id. That
  // puts the department with id 5 at index 1.
  EXPECT_EQ(texts, (std::vector<std::string_view>{"не определено", "Второй", "Первый"}));
  EXPECT_EQ(p.choiceIndexOf(area), 0);
  EXPECT_EQ(p.choiceIndexOf(department), 1);
  // Item 2 is Первый, whose id is 1, so the file must get 1 and not the index.
  p.chooseItem(area, 2);
  ASSERT_EQ(p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "AreaDefault", -1), 1);
}

// Keys the window loads and saves without showing them.
const std::set<std::string_view> kHidden = {"DLLName", "ECGCountView", "ImportXLS", "ParusFusion",
                                            "ParusServerIP", "ParusWebService", "ExpertIDDefault"};
// Keys with a control of their own: the connection choice.
const std::set<std::string_view> kOwnControls = {"CONNECTION", "ViewServer"};

TEST(SettingsControls, EveryShownKeyHasAControlOfItsType) {
  std::set<std::string_view> seen;
  for (const ControlSpec& c : settingsControls()) {
    EXPECT_GE(pageIndex(c.page), 0) << c.page;
    // Controls with a flag number stand for an option flag and are not held to a key's type.
    if (c.flag >= 0) continue;
    SCOPED_TRACE(std::string(c.key));
    EXPECT_TRUE(seen.insert(c.key).second) << "one control per key";
    const settings::KeySpec* k = EcgSettings::findKey(c.key);
    ASSERT_NE(k, nullptr);
    // The member pointer shows what the key stores. A bool or an int may also be shown as a list;
    // what is neither falls to the text branch.
    if (std::holds_alternative<bool EcgSettings::*>(k->member)) {
      EXPECT_TRUE(c.kind == ControlKind::Check || c.kind == ControlKind::Choice);
    } else if (std::holds_alternative<int EcgSettings::*>(k->member)) {
      EXPECT_TRUE(c.kind == ControlKind::Number || c.kind == ControlKind::Choice);
    } else {
      EXPECT_TRUE(c.kind == ControlKind::Text || c.kind == ControlKind::Password);
    }
  }
  // The other direction: a key the window handles without a control must be listed as hidden or as
  // having its own, or it fails here.
  for (std::string_view key : settingsWindowKeys()) {
    if (kHidden.count(key) || kOwnControls.count(key)) continue;
    EXPECT_NE(controlOfKey(key), nullptr) << key;
  }
  // Every choice list the tests above check, and no other.
  std::set<std::string_view> choices;
  for (const ControlSpec& c : settingsControls())
    if (c.kind == ControlKind::Choice) choices.insert(c.key);
  // These two lists are filled from the database tables and have a test of their own, so kChoices
  // has no rows for them.
  std::set<std::string_view> checked = {"AreaDefault", "OtdelDefault"};
  for (const ChoiceCase& c : kChoices) checked.insert(c.key);
  EXPECT_EQ(choices, checked);
  // The passwords of the dial-up connections are masked.
  EXPECT_EQ(controlOfKey("ConPassword")->kind, ControlKind::Password);
  EXPECT_EQ(controlOfKey("ConPassword2")->kind, ControlKind::Password);
}

}  // namespace
}  // namespace talvesk::settingsui
