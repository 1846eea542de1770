// Showing a settings window and pressing "ОК" without touching a control must
// leave ecg.ini as it was, byte for byte; an empty file gains only the values
// the program itself reads when the keys are absent; and a control that is
// changed writes its new value and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "RoundTripFiles.h"
#include "SettingsFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "settingsui/OlderSettingsPresenter.h"
#include "settingsui/SettingsPages.h"
#include "settingsui/SettingsPresenter.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;
using test::fileOf;
using test::fileWith;
using test::furnish;
using test::kEveryKey;
using test::readFile;
using test::SettingsFixture;
using test::writeFile;

// The settings window shown and confirmed without a change.
void showAndConfirm(SettingsFixture& f, int screenWidth) {
  SettingsPresenter p(f.ctx, screenWidth);
  p.create();
  p.show();
  ASSERT_TRUE(p.confirm()) << ::testing::PrintToString(f.messageTexts());
}

void showAndSaveOlder(SettingsFixture& f) {
  OlderSettingsPresenter p(f.ctx);
  p.show();
  ASSERT_TRUE(p.save()) << ::testing::PrintToString(f.messageTexts());
}

// The lines that differ between two files (both split at their line ends).
std::vector<std::string> changedLines(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(cp::cp1251ToUtf8(l));
    return out;
  };
  const auto a = lines(before), b = lines(after);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "<none>", y = i < b.size() ? b[i] : "<none>";
    if (x != y) out.push_back(x + " -> " + y);
  }
  return out;
}

// The lines of a file, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// Every line of `before` stands unchanged in `after`, in the same order.
bool keepsEveryLine(const std::string& before, const std::string& after) {
  const auto a = linesOf(before), b = linesOf(after);
  std::size_t j = 0;
  for (const std::string& line : a) {
    while (j < b.size() && b[j] != line) ++j;
    if (j == b.size()) return false;
    ++j;
  }
  return true;
}

TEST(SettingsRoundTrip, ShowAndOkLeaveAFileOfEveryKeyByteForByte) {
  const std::string file = fileOf(kEveryKey);
  for (int width : {1280, 1024}) {
    SCOPED_TRACE(width);
    SettingsFixture f;
    furnish(f);
    writeFile(f.ini(), file);
    const std::string profile = readFile(f.program / "Profile" / "DWRServerDevice.ini");
    const std::string record = readFile(f.settingsDir / "nast.nsi");
    f.running.load(f.files, {width});
    showAndConfirm(f, width);
    EXPECT_EQ(changedLines(file, readFile(f.ini())), std::vector<std::string>{});
    EXPECT_EQ(readFile(f.ini()), file);
    EXPECT_EQ(readFile(f.program / "Profile" / "DWRServerDevice.ini"), profile);
    EXPECT_EQ(readFile(f.settingsDir / "nast.nsi"), record);
  }
}

// The stored values that some control shows otherwise, or that a service
// the window needs could not give it.
TEST(SettingsRoundTrip, ShowAndOkKeepWhatAControlCannotShow) {
  struct Case {
    const char* name;
    std::string file;
    std::function<void(SettingsFixture&)> setUp;
    bool onLeadMaskPage = false;
  };
  const Case cases[] = {
      {"no connection: the sending switches are shown cleared and disabled",
       fileWith({{"CONNECTION", "0"}, {"ViewServer", "0"}, {"SendECGToServer", "1"}, {"ViewArchive", "1"}}), {}},
      {"through the dispatcher", fileWith({{"CONNECTION", "0"}, {"ViewServer", "1"}}), {}},
      {"the database cannot be read: the default area and department stay",
       fileOf(kEveryKey), [](SettingsFixture& f) { f.ctx.dictionaries = nullptr; }},
      {"no printer installed", fileOf(kEveryKey), [](SettingsFixture& f) { f.printers.installed.clear(); }},
      {"the stored printer is not installed", fileWith({{"PrinterName", "Gone"}}), {}},
      {"speed and scale chosen in the view: 12.5 mm/s, 4 mV/cm", fileWith({{"scale", "1"}, {"scanning", "0"}}), {}},
      {"speed and scale 100 mm/s, 0.25 mV/cm", fileWith({{"scale", "4"}, {"scanning", "4"}}), {}},
      {"the thermal printer", fileWith({{"TermoPrinter", "0"}}), {}},
      {"the lead mask page, leads stored out of order and twice",
       fileWith({{"TestLead1", "9"}, {"TestLead2", "2"}, {"TestLead3", "9"}, {"TestLead4", "12"}}), {}, true},
      {"the lead mask page, leads in order", fileOf(kEveryKey), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    furnish(f);
    if (c.setUp) c.setUp(f);
    writeFile(f.ini(), c.file);
    f.running.load(f.files, {1280});
    SettingsPresenter p(f.ctx, 1280);
    p.create();
    p.show();
    if (c.onLeadMaskPage) {
      ASSERT_TRUE(p.choosePage(pageIndex(kRegistrationControlPage)));
    }
    ASSERT_TRUE(p.confirm()) << ::testing::PrintToString(f.messageTexts());
    EXPECT_EQ(changedLines(c.file, readFile(f.ini())), std::vector<std::string>{});
  }
}

TEST(SettingsRoundTrip, ShowAndOkKeepTheFilesOwnFormatting) {
  // As a hand edit leaves it: a section in lower case, other spellings of
  // keys, blanks around "=", a hexadecimal colour, a switch stored as -1,
  // quoted text, comments, a key the program does not know, LF line ends and
  // no line end after the last line.
  const std::string file = cp::utf8ToCp1251(
      "; workstation settings\n"
      "[options]\n"
      "Screen = 1\n"
      "grright=-1\n"
      "scale = 3\n"
      "SCANNING=1\n"
      "ShadowColor=0x00FF00\n"
      "CompZaklCaption=\"ЗАКЛЮЧЕНИЕ\"\n"
      "KolDay= 14\n"
      "SomethingElse=kept\n"
      "\n"
      "[Common]\n"
      "MedKab=  Кабинет 3  \n"
      "; the end");
  for (int width : {1280, 1024}) {
    SCOPED_TRACE(width);
    SettingsFixture f;
    furnish(f);
    writeFile(f.ini(), file);
    f.running.load(f.files, {width});
    // Every other key the window writes is added; those the file holds stay
    // as they stand.
    showAndConfirm(f, width);
    const std::string once = readFile(f.ini());
    EXPECT_TRUE(keepsEveryLine(file, once)) << cp::cp1251ToUtf8(once);
    IniFile ini(f.ini());
    EXPECT_EQ(ini.readString("Common", "MedKab"), "Кабинет 3");
    EXPECT_EQ(ini.keys("options").size(), ini.keys("Options").size());
    EXPECT_EQ(std::count(once.begin(), once.end(), '\r'), 0) << "the file's own line ends";
    EXPECT_EQ(std::count(once.begin(), once.end(), '['), 2) << "no second section of the same name";
    showAndConfirm(f, width);
    EXPECT_EQ(changedLines(once, readFile(f.ini())), std::vector<std::string>{});
    EXPECT_EQ(readFile(f.ini()), once);
  }
}

TEST(SettingsRoundTrip, OlderWindowLeavesAFileOfEveryKeyByteForByte) {
  const std::string file = fileOf(kEveryKey);
  SettingsFixture f;
  furnish(f);
  writeFile(f.ini(), file);
  const std::string record = readFile(f.settingsDir / "nast.nsi");
  f.running.load(f.files);
  showAndSaveOlder(f);
  EXPECT_EQ(changedLines(file, readFile(f.ini())), std::vector<std::string>{});
  EXPECT_EQ(readFile(f.ini()), file);
  EXPECT_EQ(readFile(f.settingsDir / "nast.nsi"), record);
}

// The value a control shows after a change of it: another item, another
// number, another text, the other state of a check box.
struct Changed {
  std::string key, text;  // the key and the value its line now holds
};
Changed changeControl(SettingsPresenter& p, const ControlSpec& c) {
  SettingsForm& f = p.form();
  const settings::KeySpec* k = EcgSettings::findKey(c.key);
  switch (c.kind) {
    case ControlKind::Check: {
      bool& on = f.values.*std::get<bool EcgSettings::*>(k->member);
      if (c.key == "VvPalata")
        p.setVvPalata(!on);
      else
        on = !on;
      return {std::string(c.key), on ? "1" : "0"};
    }
    case ControlKind::Choice: {
      const auto items = p.choiceItems(c);
      const int shown = p.choiceIndexOf(c);
      const int other = shown == 0 ? 1 : 0;
      p.chooseItem(c, other);
      return {std::string(c.key), std::to_string(items[static_cast<std::size_t>(other)].value)};
    }
    case ControlKind::Number: {
      int& v = f.values.*std::get<int EcgSettings::*>(k->member);
      v += 1;
      return {std::string(c.key), std::to_string(v)};
    }
    case ControlKind::Text:
    case ControlKind::Password: {
      std::string& v = f.values.*std::get<std::string EcgSettings::*>(k->member);
      v += " 2";
      return {std::string(c.key), v};
    }
  }
  return {};
}

// Every control of the window, changed alone and saved, writes its new value
// into its own line and changes no other line of the file.
TEST(SettingsRoundTrip, EveryChangedControlWritesItsNewValueAndNothingElse) {
  const std::string file = fileOf(kEveryKey);
  for (const ControlSpec& c : settingsControls()) {
    SCOPED_TRACE(c.flag >= 0 ? "flag " + std::to_string(c.flag) : std::string(c.key));
    SettingsFixture f;
    furnish(f);
    writeFile(f.ini(), file);
    const std::string record = readFile(f.settingsDir / "nast.nsi");
    f.running.load(f.files, {1280});
    SettingsPresenter p(f.ctx, 1280);
    p.create();
    p.show();
    std::vector<std::string> expected;
    std::string recordChange;
    if (c.flag >= 0) {
      const auto& spec = settings::optionFlagTable()[static_cast<std::size_t>(c.flag)];
      bool& on = p.form().flags[static_cast<std::size_t>(c.flag)];
      ASSERT_TRUE(p.form().flagEnabled[static_cast<std::size_t>(c.flag)]);
      on = !on;
      if (spec.recordOffset >= 0) {
        recordChange = std::string(1, on ? '\1' : '\0');
      } else {
        const std::string old = IniFile(f.ini()).readString("Options", std::string(spec.key));
        expected.push_back(std::string(spec.key) + "=" + old + "\r -> " + std::string(spec.key) + "=" + (on ? "1" : "0") +
                           "\r");
      }
      ASSERT_TRUE(p.confirm());
      if (spec.recordOffset >= 0) {
        const std::string after = readFile(f.settingsDir / "nast.nsi");
        EXPECT_EQ(after.substr(static_cast<std::size_t>(spec.recordOffset), 1), recordChange);
        EXPECT_EQ(after.substr(0, static_cast<std::size_t>(spec.recordOffset)),
                  record.substr(0, static_cast<std::size_t>(spec.recordOffset)));
      }
    } else {
      const auto* k = EcgSettings::findKey(c.key);
      const std::string old = IniFile(f.ini()).readString(k->section, c.key);
      const Changed now = changeControl(p, c);
      expected.push_back(now.key + "=" + old + "\r -> " + now.key + "=" + now.text + "\r");
      ASSERT_TRUE(p.confirm());
    }
    EXPECT_EQ(changedLines(file, readFile(f.ini())), expected);
  }
}

// The controls with logic of their own: the connection choice and the
// switches it governs, the colour buttons, the lead mask, the printer choice.
TEST(SettingsRoundTrip, OwnControlsWriteTheirNewValues) {
  struct Case {
    const char* name;
    std::function<void(SettingsPresenter&, SettingsFixture&)> change;
    std::vector<std::string> lines;  // changed lines
  };
  const Case cases[] = {
      {"no connection",
       [](SettingsPresenter& p, SettingsFixture&) { p.setConnection(0); },
       {"CONNECTION=1\r -> CONNECTION=0\r", "ViewArchive=1\r -> ViewArchive=0\r",
        "SendECGOnConsulting=1\r -> SendECGOnConsulting=0\r"}},
      {"through the dispatcher",
       [](SettingsPresenter& p, SettingsFixture&) { p.setConnection(2); },
       {"CONNECTION=1\r -> CONNECTION=0\r", "ViewServer=0\r -> ViewServer=1\r",
        "ViewArchive=1\r -> ViewArchive=0\r"}},
      {"the grid colour",
       [](SettingsPresenter& p, SettingsFixture&) { p.chooseColour(5, [](settings::Colour) { return 0x123456; }); },
       {"ECGGridColor=1005\r -> ECGGridColor=1193046\r"}},
      {"the lead mask",
       [](SettingsPresenter& p, SettingsFixture&) {
         ASSERT_TRUE(p.choosePage(pageIndex(kRegistrationControlPage)));
         p.form().leadMask = static_cast<std::uint16_t>((1u << 1) | (1u << 2) | (1u << 7));
       },
       {"TestLeadsCount=4\r -> TestLeadsCount=3\r", "TestLead1=2\r -> TestLead1=1\r", "TestLead2=7\r -> TestLead2=2\r",
        "TestLead3=9\r -> TestLead3=7\r"}},
      {"another printer",
       [](SettingsPresenter& p, SettingsFixture& f) {
         f.printers.dialogChoice = "Default Printer";
         p.choosePrinter();
         f.printers.currentDuplexValue = 3;
       },
       {"PrinterName=Office Laser\r -> PrinterName=Default Printer\r", "PrinterDuplex=2\r -> PrinterDuplex=3\r"}},
  };
  const std::string file = fileOf(kEveryKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    furnish(f);
    writeFile(f.ini(), file);
    f.running.load(f.files, {1280});
    SettingsPresenter p(f.ctx, 1280);
    p.create();
    p.show();
    c.change(p, f);
    ASSERT_TRUE(p.confirm()) << ::testing::PrintToString(f.messageTexts());
    EXPECT_EQ(changedLines(file, readFile(f.ini())), c.lines);
  }
}

// What the program reads from an ecg.ini, key by key, as text.
std::map<std::string, std::string> programValues(const settings::SettingsFiles& files, int width) {
  EcgSettings s;
  s.load(files, {width});
  std::map<std::string, std::string> out;
  for (const settings::KeySpec& k : EcgSettings::keyTable()) {
    std::ostringstream text;
    std::visit(
        [&](auto m) {
          using T = std::remove_cvref_t<decltype(s.*m)>;
          if constexpr (std::is_same_v<T, settings::IniDateTime>)
            text << (s.*m).time_since_epoch().count();
          else
            text << s.*m;
        },
        k.member);
    out[std::string(k.key)] = text.str();
  }
  for (std::size_t i = 0; i < s.TestLeads.size(); ++i) out["TestLead" + std::to_string(i + 1)] = std::to_string(s.TestLeads[i]);
  return out;
}

// An empty ecg.ini: the save writes every key the window shows, each with the
// value the program reads when the key is absent, under the section and the
// name the program reads it by. A second showing then changes no byte.
void expectEmptyFileGainsOnlyDefaults(SettingsFixture& f, int width, const std::function<void()>& showAndOk) {
  writeFile(f.ini(), "");
  const auto before = programValues(f.files, width);
  showAndOk();
  const std::string once = readFile(f.ini());
  EXPECT_FALSE(once.empty());
  std::vector<std::string> changed;
  for (const auto& [key, value] : programValues(f.files, width))
    if (before.at(key) != value) changed.push_back(key + ": " + before.at(key) + " -> " + value);
  EXPECT_EQ(changed, std::vector<std::string>{});
  IniFile ini(f.ini());
  for (const std::string& section : ini.sections())
    for (const std::string& key : ini.keys(section)) {
      const settings::KeySpec* k = EcgSettings::findKey(key);
      ASSERT_NE(k, nullptr) << key << " is no key the program reads";
      EXPECT_EQ(key, k->key) << "written as the program names it";
      EXPECT_EQ(section, k->section) << key;
    }
  showAndOk();
  EXPECT_EQ(changedLines(once, readFile(f.ini())), std::vector<std::string>{});
  EXPECT_EQ(readFile(f.ini()), once);
}

TEST(SettingsRoundTrip, EmptyFileGainsOnlyTheProgramsDefaults) {
  for (int width : {1280, 1024}) {
    SCOPED_TRACE(width);
    SettingsFixture f;
    furnish(f);
    expectEmptyFileGainsOnlyDefaults(f, width, [&] { showAndConfirm(f, width); });
    EXPECT_FALSE(IniFile(f.ini()).valueExists("Options", "TestLeadsCount"));
  }
}

TEST(SettingsRoundTrip, OlderWindowOnAnEmptyFileWritesOnlyTheProgramsDefaults) {
  SettingsFixture f;
  furnish(f);
  expectEmptyFileGainsOnlyDefaults(f, 1280, [&] { showAndSaveOlder(f); });
}

}  // namespace
}  // namespace talvesk::settingsui
