/*
 * Exercises the conclusion templates kept in Templates.xml and the protocol layout kept in
 * maket.dta and zakl.dta, using real files in a temporary folder. The template tests change a list
 * object and then read the file's bytes or load a second object from the same folder, so a change
 * that lived in memory alone would fail. The literals are UTF-8 while the files hold Windows-1251,
 * hence the conversions before bytes are compared. The layout tests pin the record format and the
 * numbers behind the page's controls; the last one goes through the presenter, which reads the
 * layout on page entry and reports a refused save.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SettingsFixture.h"
#include "core/CodePage.h"
#include "settings/BookProtocol.h"
#include "settingsui/ConclusionTemplates.h"
#include "settingsui/SettingsPages.h"
#include "settingsui/SettingsPresenter.h"

namespace talvesk::settingsui {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds an expected list from name and number pairs, deriving the third field from the number:
// {"x", 7} gives "Template7". A zero-padded element such as Template03 cannot be expressed this
// way, so the table test below compares names and numbers alone.
std::vector<TemplateItem> items(std::initializer_list<std::pair<const char*, int>> l) {
  std::vector<TemplateItem> out;
  for (auto [n, k] : l) out.push_back({n, k, "Template" + std::to_string(k), 0});
  return out;
}

TEST(ConclusionTemplates, FirstTemplateCreatesTheFile) {
  TempDir dir;
  app::RecordingMessages messages;
  ConclusionTemplates t(dir.path(), messages);
  t.load();
  EXPECT_TRUE(t.items().empty());
  EXPECT_TRUE(t.linesReadOnly());
  ASSERT_TRUE(t.add("Норма"));
  const std::string bytes = readFile(dir / "Templates.xml");
  // A reverse search limited to position 0 can match at the very start and nowhere else, so this
  // checks that the file begins with the declaration.
  EXPECT_EQ(bytes.rfind("<?xml version='1.0' encoding='windows-1251'?>", 0), 0u);
  EXPECT_NE(bytes.find(cp::utf8ToCp1251("<Template1>")), std::string::npos);
  EXPECT_NE(bytes.find(cp::utf8ToCp1251("<Name>Норма</Name>")), std::string::npos) << "Windows-1251 text";
  EXPECT_EQ(t.items(), items({{"Норма", 1}}));
}

TEST(ConclusionTemplates, FreedNumberIsGivenAgainAndTheNewTemplateStandsLast) {
  TempDir dir;
  app::RecordingMessages messages;
  ConclusionTemplates t(dir.path(), messages);
  // The three templates receive the numbers 1, 2 and 3, and select(1) counts from zero, so it is
  // "Б" with number 2 that goes.
  for (const char* n : {"А", "Б", "В"}) ASSERT_TRUE(t.add(n));
  t.select(1);
  ASSERT_TRUE(t.remove());
  EXPECT_EQ(t.items(), items({{"А", 1}, {"В", 3}}));
  EXPECT_EQ(t.selected(), 1) << "the item now at the same place";
  ASSERT_TRUE(t.add("Б"));  // a name may repeat; numbers tell templates apart
  ASSERT_TRUE(t.add("Б"));
  // Numbers 1 and 3 are taken at the first of the two adds, so it gets the gap, 2; the second
  // finds 1 to 3 in use and gets 4. The list keeps the order of adding and is not sorted by
  // number.
  EXPECT_EQ(t.items(), items({{"А", 1}, {"В", 3}, {"Б", 2}, {"Б", 4}}));
  // Position 3 is the last of four items. After the removal three are left, so the selection has
  // to step back to position 2.
  t.select(3);
  ASSERT_TRUE(t.remove());
  EXPECT_EQ(t.selected(), 2) << "past the end: the last item";
}

TEST(ConclusionTemplates, LinesRenameAndEmptyMemo) {
  TempDir dir;
  app::RecordingMessages messages;
  ConclusionTemplates t(dir.path(), messages);
  ASSERT_TRUE(t.add("ИБС"));
  t.select(0);
  EXPECT_FALSE(t.linesReadOnly());
  // The blank line in the middle is part of the text. It has to come back as a line of its own, or
  // "ЧСС 70" would move up by one.
  t.lines = {"Ритм синусовый", "", "ЧСС 70"};
  ASSERT_TRUE(t.storeLines());
  ASSERT_TRUE(t.rename("ИБС, стенокардия"));
  EXPECT_EQ(t.items(), items({{"ИБС, стенокардия", 1}}));
  // A second object on the same folder has no memory of the first, so what it shows has come from
  // the file.
  ConclusionTemplates again(dir.path(), messages);
  again.load();
  again.select(0);
  EXPECT_EQ(again.lines, (std::vector<std::string>{"Ритм синусовый", "", "ЧСС 70"}));
  // Storing no lines must also remove the old Line elements. If they stayed in the file, the
  // cleared text would return at the next load.
  again.lines.clear();
  ASSERT_TRUE(again.storeLines());
  const std::string bytes = readFile(dir / "Templates.xml");
  EXPECT_EQ(bytes.find("Line0"), std::string::npos) << "an empty memo leaves the name only";
  EXPECT_NE(bytes.find("Name"), std::string::npos);
}

TEST(ConclusionTemplates, ForeignChildrenAndDamagedFiles) {
  TempDir dir;
  app::RecordingMessages messages;
  // Template7 is the one child whose name is "Template" followed by a number. Notes and TemplateX
  // sit beside it to show that neither a foreign element nor a missing number stops the load.
  writeFile(dir / "Templates.xml",
            "<?xml version='1.0' encoding='windows-1251'?><Templates><Template7><Name>x</Name><Line0>a</Line0>"
            "</Template7><Notes/><TemplateX><Name>y</Name></TemplateX></Templates>");
  ConclusionTemplates t(dir.path(), messages);
  t.load();
  EXPECT_EQ(t.items(), items({{"x", 7}})) << "children without a number are left out";
  // The object still holds the list read from the good file. The refusal therefore shows that add
  // looks at the file as it is now and does not write its remembered list over it.
  writeFile(dir / "Templates.xml", "<Templates><Template1>");
  EXPECT_FALSE(t.add("z"));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(readFile(dir / "Templates.xml"), "<Templates><Template1>") << "a damaged file is not replaced";
}

// Changes of files the page did not write itself: each template is its own
// element, a change is stored or refused with a message, and what it did not
// touch stays as it was, in the file's own encoding.
TEST(ConclusionTemplates, ChangesOfFilesOfEveryShape) {
  // One row of the table: a starting file, a change made through the list object, and the state
  // expected afterwards. The stored flag also fixes the number of messages: none for a stored
  // change, exactly one for a refused one. The strings in kept are compared as bytes, so rows with
  // Cyrillic text convert it first.
  struct Case {
    const char* name;
    std::string file;
    std::function<bool(ConclusionTemplates&, const std::filesystem::path& file)> change;
    bool stored;
    std::vector<std::pair<std::string, int>> listed;  // after the change
    std::vector<std::string> kept;                    // bytes the file holds after it
  };
  const auto w = [](const char* utf8) { return cp::utf8ToCp1251(utf8); };
  const std::string decl = "<?xml version='1.0' encoding='windows-1251'?>\r\n";
  const Case cases[] = {
      {"renaming a template without a name gives it one",
       decl + "<Templates>\n  <Template1>\n    <Line0>a</Line0>\n  </Template1>\n</Templates>\n",
       [](ConclusionTemplates& t, const std::filesystem::path&) { t.select(0); return t.rename("Новое"); }, true, {{"Новое", 1}},
       {w("<Template1>\n    <Name>Новое</Name>\n    <Line0>a</Line0>\n  </Template1>")}},
      {"a file without the declaration keeps its Windows-1251 texts",
       w("<Templates><Template1><Name>Норма</Name><Line0>Ритм синусовый</Line0></Template1></Templates>"),
       [](ConclusionTemplates& t, const std::filesystem::path&) { return t.add("Новый"); }, true, {{"Норма", 1}, {"Новый", 2}},
       {w("<Templates><Template1><Name>Норма</Name><Line0>Ритм синусовый</Line0></Template1><Template2><Name>Новый</Name>"
          "</Template2></Templates>")}},
      {"Template03 is shown, renamed and stored as itself",
       decl + w("<Templates><Template3><Name>А</Name><Line0>a</Line0></Template3>"
                "<Template03><Name>Б</Name><Line0>b</Line0></Template03></Templates>"),
       [](ConclusionTemplates& t, const std::filesystem::path&) {
         // Both templates carry the number 3, so the number cannot tell them apart; the selection
         // works by position. Reading "b" here proves that the second element was opened and not
         // the first.
         t.select(1);
         EXPECT_EQ(t.lines, std::vector<std::string>{"b"});
         t.lines = {"b2"};
         // The edited lines are not yet stored when the rename runs. Finding b2 in the file
         // afterwards shows that renaming does not put the old lines back into the memo.
         return t.rename("Б2") && t.storeLines();
       },
       true, {{"А", 3}, {"Б2", 3}},
       {w("<Template3><Name>А</Name><Line0>a</Line0></Template3><Template03><Name>Б2</Name><Line0>b2</Line0></Template03>")}},
      {"the second of two Template3 is deleted, not the first",
       decl + w("<Templates><Template3><Name>А</Name></Template3><Template3><Name>В</Name></Template3></Templates>"),
       [](ConclusionTemplates& t, const std::filesystem::path&) { t.select(1); return t.remove(); }, true, {{"А", 3}},
       {w("<Templates><Template3><Name>А</Name></Template3></Templates>")}},
      {"a new template takes a number no template holds",
       decl + w("<Templates><Template01><Name>А</Name></Template01></Templates>"),
       [](ConclusionTemplates& t, const std::filesystem::path&) { return t.add("Б"); }, true, {{"А", 1}, {"Б", 2}}, {"<Template2>"}},
      {"comments and attributes stay",
       decl + w("<Templates kind=\"doctor\">\r\n  <!-- общие -->\r\n  <Template1 id=\"x\">\r\n    <Name>А</Name>\r\n"
                "    <Line0>старая</Line0>\r\n  </Template1>\r\n</Templates>\r\n"),
       [](ConclusionTemplates& t, const std::filesystem::path&) { t.select(0); t.lines = {"новая", "вторая"}; return t.storeLines(); }, true,
       {{"А", 1}},
       {decl + w("<Templates kind=\"doctor\">\r\n  <!-- общие -->\r\n  <Template1 id=\"x\">\r\n    <Name>А</Name>\r\n"
                 "    <Line0>новая</Line0>\r\n    <Line1>вторая</Line1>\r\n  </Template1>\r\n</Templates>\r\n")}},
      {"a template gone from the file since it was listed is not reported deleted",
       decl + w("<Templates><Template1><Name>А</Name></Template1></Templates>"),
       [&](ConclusionTemplates& t, const std::filesystem::path& file) {
         // The file is exchanged after the selection was made, so the selected Template1 no longer
         // exists when remove runs. It must return false and leave Template2 alone, even though
         // that one now stands at the selected position.
         t.select(0);
         writeFile(file, decl + w("<Templates><Template2><Name>Б</Name></Template2></Templates>"));
         return t.remove();
       },
       false, {{"Б", 2}}, {decl + w("<Templates><Template2><Name>Б</Name></Template2></Templates>")}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message; the checks below are shared by the whole table and
    // would not say which row failed.
    SCOPED_TRACE(c.name);
    TempDir dir;
    app::RecordingMessages messages;
    writeFile(dir / "Templates.xml", c.file);
    ConclusionTemplates t(dir.path(), messages);
    t.load();
    EXPECT_EQ(c.change(t, dir / "Templates.xml"), c.stored);
    // Counted before the second object loads, because that object reports into the same message
    // list.
    EXPECT_EQ(messages.entries.size(), c.stored ? 0u : 1u);
    ConclusionTemplates again(dir.path(), messages);
    again.load();
    // The listing is taken from the fresh object, so it describes the file after the change. After
    // a refused change it shows what somebody else wrote there.
    std::vector<std::pair<std::string, int>> listed;
    for (const TemplateItem& i : again.items()) listed.emplace_back(i.name, i.number);
    EXPECT_EQ(listed, c.listed);
    const std::string bytes = readFile(dir / "Templates.xml");
    // This is a search, not an equality. A short entry pins one fragment, while an entry holding a
    // whole document also pins its indentation, line ends, comments and attributes.
    for (const std::string& k : c.kept) EXPECT_NE(bytes.find(k), std::string::npos) << k << "\nin\n" << bytes;
  }
}

TEST(BookProtocol, FirstMaketOfSeventeenRecords) {
  TempDir dir;
  makeFirstMaket(dir.path());
  const std::string bytes = readFile(dir / "maket.dta");
  ASSERT_EQ(bytes.size(), 17 * kMaketRecordSize);
  auto lines = readMaketFile(dir / "maket.dta");
  EXPECT_EQ(lines[0], (MaketLine{"<Office/>", 1, 15, "Arial", 2}));
  EXPECT_EQ(lines[1], (MaketLine{"Амбулаторная карта № <Amcart/>", 1, 11, "Courier New", 0}));
  EXPECT_EQ(lines[16].text, "Дата исследования <DateTime/>");
  // The record's bytes: length byte, Windows-1251 text, int32 style and size.
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes.substr(1, 9), "<Office/>");
  // The text field takes 100 bytes after its length byte, which puts the style at 101. Four bytes
  // later comes the size at 105, then the font's length byte at 109 and its text from 110. One
  // byte is enough to check a number because the values are small and the low byte comes first.
  EXPECT_EQ(bytes[101], 1);
  EXPECT_EQ(bytes[105], 15);
  EXPECT_EQ(bytes[109], 5);
  EXPECT_EQ(bytes.substr(110, 5), "Arial");
  EXPECT_EQ(bytes[210], 2);
  // An existing maket.dta is kept.
  writeFile(dir / "maket.dta", "");
  // The empty file holds no records, yet it is left alone: its presence counts, not its content.
  makeFirstMaket(dir.path());
  EXPECT_EQ(readFile(dir / "maket.dta"), "");
}

TEST(BookProtocol, FirstMaketFromTheSourceFiles) {
  TempDir dir;
  ASSERT_TRUE(writeMaketFile(dir / "caption.dta", std::vector<MaketLine>{{"Шапка", 2, 20, "Times New Roman", 1}}));
  ASSERT_TRUE(writeMaketFile(dir / "header.dta", std::vector<MaketLine>{{"h1", 0, 9, "Arial", 0}}));
  ASSERT_TRUE(writeMaketFile(dir / "pass.dta", std::vector<MaketLine>{{"p1", 0, 9, "Arial", 0}, {"p2", 3, 9, "Arial", 1}}));
  // The layout is joined in the order caption, header, pass, giving 1 + 1 + 2 = 4 lines. The
  // caption passes on its style, size, font and alignment, but its text "Шапка" gives way to the
  // <Office/> tag.
  makeFirstMaket(dir.path());
  auto lines = readMaketFile(dir / "maket.dta");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (MaketLine{"<Office/>", 2, 20, "Times New Roman", 1}));
  EXPECT_EQ(lines[1].text, "h1");
  EXPECT_EQ(lines[3], (MaketLine{"p2", 3, 9, "Arial", 1}));
}

TEST(BookProtocol, SaveCutsLongLinesAndStoresTheConclusionStyle) {
  TempDir dir;
  BookProtocolLayout layout = loadBookProtocol(dir.path());
  // The folder is empty, so these are the values a conclusion line has before anything was saved.
  EXPECT_EQ(layout.conclusion, (MaketLine{"Заключение", 0, 10, "Arial", 0}));
  std::string long120;
  // "Я" takes two bytes in UTF-8 and one in Windows-1251. The 120 letters are 240 bytes here, and
  // a cut at 100 UTF-8 bytes would leave 50 letters instead of the 100 expected below.
  for (int i = 0; i < 120; ++i) long120 += "Я";
  layout.title = {{long120, maketStyleOf(true, true, false), 12, "Times New Roman", 1}};
  // A record stores one style number, so combined flags collapse into one: the first with the
  // second gives 2, the first with the third gives 3. The first flag is lost in both cases.
  layout.conclusion.style = maketStyleOf(true, false, true);
  ASSERT_TRUE(saveBookProtocol(dir.path(), layout));
  auto again = loadBookProtocol(dir.path());
  ASSERT_EQ(again.title.size(), 1u);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "Я";
  EXPECT_EQ(again.title[0].text, hundred) << "cut to 100 characters";
  EXPECT_EQ(again.title[0].style, 2);
  EXPECT_EQ(again.conclusion.style, 3);
  // The record in zakl.dta has text length 0, so this caption is supplied on loading and does not
  // come from the file.
  EXPECT_EQ(again.conclusion.text, "Заключение");
  EXPECT_EQ(readFile(dir / "zakl.dta").size(), kMaketRecordSize);
  EXPECT_EQ(readFile(dir / "zakl.dta")[0], 0) << "zakl.dta keeps no text";
  EXPECT_EQ(maketStyleOf(false, false, false), 0);
}

TEST(BookProtocol, TagList) {
  auto tags = fieldTags();
  // Fatal on purpose: the indexes below reach 20, which a shorter list would not have.
  ASSERT_EQ(tags.size(), 21u);
  EXPECT_EQ(tags[0].tag, "<Amcart/>");
  EXPECT_EQ(tags[14].caption, "Место раюоты");
  EXPECT_EQ(tags[20].tag, "<Office/>");
}

TEST(BookProtocol, StyleControlsOfTheLayoutPage) {
  // The alignment list reads left, centre, right; records store 0 left, 1 right, 2 centre.
  ASSERT_EQ(maketAlignItems().size(), 3u);
  EXPECT_EQ(maketAlignItems()[1], "По центру");
  // Indexed by list position: the second item, centre, is stored as 2 and the third, right, as 1.
  // The loop checks both directions, since mixing up the two functions would swap centre and right
  // while left still looked correct.
  const int stored[] = {0, 2, 1};
  for (int item = 0; item < 3; ++item) {
    EXPECT_EQ(alignmentOfItem(item), stored[item]);
    EXPECT_EQ(alignItemOf(stored[item]), item);
  }
  EXPECT_EQ(maketAlignItems()[kInitialAlignItem], "По правому краю");
  EXPECT_EQ(maketSizeItems().size(), 20u);
  // The result is a position in the size list, not a size: 15 is found at position 9.
  EXPECT_EQ(maketSizeItem(15), 9);
  EXPECT_EQ(maketSizeItem(17), -1) << "a size the list lacks leaves the list as it is";
  EXPECT_EQ(maketFontItem("Courier New"), 1);
  EXPECT_EQ(maketFontItem("Verdana"), -1);
  // One button per exact style; several attributes together press the plain one.
  EXPECT_EQ(styleButtonOf(false, false, false), 0);
  EXPECT_EQ(styleButtonOf(true, false, false), 1);
  EXPECT_EQ(styleButtonOf(false, true, false), 2);
  EXPECT_EQ(styleButtonOf(false, false, true), 3);
  // This differs from maketStyleOf, which turns the same three flags into style 2. The buttons
  // show a combination as plain, while the record keeps one of its parts.
  EXPECT_EQ(styleButtonOf(true, true, false), 0);
}

TEST(BookProtocol, PageEntryLoadsTheLayoutAndItsSaveReportsARefusal) {
  test::SettingsFixture f;
  const std::vector<MaketLine> lines = {{"<Office/>", 1, 15, "Arial", 2}, {"Ф. И. О. <fio/>", 0, 11, "Courier New", 0}};
  ASSERT_TRUE(writeMaketFile(f.settingsDir / "maket.dta", lines));
  SettingsPresenter p(f.ctx, 1280);
  p.show();
  // Showing the window must not read the layout. The two lines are already on disk, so an early
  // load would be visible here.
  EXPECT_TRUE(p.bookProtocol().title.empty()) << "read only on entering the page";
  ASSERT_TRUE(p.choosePage(pageIndex(kBookProtocolPage)));
  EXPECT_EQ(p.bookProtocol().title, lines);
  EXPECT_EQ(p.bookProtocol().conclusion.text, "Заключение");
  // The page's layout is changed in place through the returned reference, and the save that
  // follows writes the one remaining line.
  p.bookProtocol().title.pop_back();
  ASSERT_TRUE(p.saveBookProtocol());
  EXPECT_EQ(readMaketFile(f.settingsDir / "maket.dta").size(), 1u);

  std::filesystem::remove(f.settingsDir / "zakl.dta");
  // A directory under the file's name makes the save fail regardless of the user's rights, which a
  // read-only file would not do for an administrator.
  std::filesystem::create_directories(f.settingsDir / "zakl.dta");  // cannot be replaced by a file
  EXPECT_FALSE(p.saveBookProtocol());
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].kind, "error");
  // The refused save leaves the line list readable with its single record.
  EXPECT_EQ(readMaketFile(f.settingsDir / "maket.dta").size(), 1u);
}

}  // namespace
}  // namespace talvesk::settingsui
