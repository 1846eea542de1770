/*
 * Tests the logic behind the doctor windows without clicking through them: the doctors list in its
 * XML file, the choice of a doctor, the conversion between stored codes and list entries, and the
 * comment of a sending. The chooser tests write or build DoctorsList.xml in a temporary directory,
 * call show() to load it, then add, select or confirm, and compare the file, the entries and the
 * shared DoctorChoice. The code and comment tests use a test database and check that the value in
 * memory and the one in the study row agree.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>

#include "ConclusionUiFixture.h"
#include "conclusion/ui/DecisionDocument.h"
#include "conclusion/ui/DoctorWindows.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// Binary mode keeps the line ends as given; text mode on Windows would turn "\n" into "\r\n" and
// break the byte comparisons.
void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The order of the members matters: ini is built from dir, and chooser takes the members above it,
// so it has to come last.
struct ChooserFixture {
  test::TempDir dir;
  app::DoctorChoice doctors;
  app::RecordingMessages messages;
  std::filesystem::path ini = dir / "ecg.ini";
  DoctorChooser chooser{dir.path(), ini, doctors, messages};
};

TEST(DoctorChooserTest, AddingToAListOfThreeCountsFourAndSelectsTheNewDoctor) {
  ChooserFixture f;
  // The third doctor stands under Other instead of a numbered item and is listed all the same,
  // while Empty, which has no DoctorFIO, adds no entry.
  writeFile(f.dir / "DoctorsList.xml",
            "<?xml version=\"1.0\"?><Root><Count>3</Count><Items><Item0><DoctorFIO>Иванов И.И.</DoctorFIO></Item0>"
            "<Item1><DoctorFIO>Петрова А.И.</DoctorFIO></Item1><Other><DoctorFIO>Сидоров</DoctorFIO></Other>"
            "<Empty/></Items></Root>");
  f.chooser.show();
  EXPECT_EQ(f.chooser.entries(),
            (std::vector<std::string>{"Не определено", "Иванов И.И.", "Петрова А.И.", "Сидоров"}));
  EXPECT_EQ(f.chooser.selected(), 0);

  // Names are taken as typed, so the one with leading blanks and the one without become two
  // doctors, and a name already in the list may be added again. Count goes from 3 to 5, and the
  // new elements take the old counts as their numbers, Item3 and Item4. The selection ends at 5
  // because entry 0 is "Не определено".
  ASSERT_TRUE(f.chooser.add("  Петрова А.И."));
  ASSERT_TRUE(f.chooser.add("Петрова А.И."));
  EXPECT_EQ(f.chooser.entries().size(), 6u);
  EXPECT_EQ(f.chooser.entries()[4], "  Петрова А.И.");
  EXPECT_EQ(f.chooser.selected(), 5);
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_file((f.dir / "DoctorsList.xml").c_str()));
  EXPECT_STREQ(xml.child("Root").child_value("Count"), "5");
  EXPECT_STREQ(xml.child("Root").child("Items").child("Item3").child_value("DoctorFIO"), "  Петрова А.И.");
  EXPECT_STREQ(xml.child("Root").child("Items").child("Item4").child_value("DoctorFIO"), "Петрова А.И.");
}

TEST(DoctorChooserTest, TheFirstAdditionMakesTheFileAndABlankNameIsRefused) {
  ChooserFixture f;
  f.chooser.show();
  EXPECT_EQ(f.chooser.entries(), std::vector<std::string>{"Не определено"});
  // A name of blanks alone must not create the file either, which is checked before the first real
  // addition does.
  EXPECT_FALSE(f.chooser.add("   "));
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].text, "Введите ФИО!");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "DoctorsList.xml"));
  ASSERT_TRUE(f.chooser.add("Иванов"));
  EXPECT_EQ(readDoctorsList(f.dir / "DoctorsList.xml"), std::vector<std::string>{"Иванов"});
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_file((f.dir / "DoctorsList.xml").c_str()));
  EXPECT_STREQ(xml.child("Root").child_value("Count"), "1");
}

// "Добавить" on lists the chooser did not write itself: the doctor is stored
// and listed, or the file is left as it was and the doctor is told; what the
// file held besides stays.
TEST(DoctorChooserTest, AddingToListsOfEveryShape) {
  struct Case {
    const char* name;
    std::string file;
    // Whether the addition succeeds; if not, the file must be byte for byte what it was and one
    // error is reported.
    bool stored;
    std::vector<std::string> listed;  // after "Добавить" of "Иванов"
    std::vector<std::string> kept;    // bytes the file holds after it
  };
  // The same kind of item in Windows-1251 bytes. The case using it expects the added doctor in
  // that encoding too, directly after this item.
  const std::string w = cp::utf8ToCp1251("<Item0><DoctorFIO>Петров</DoctorFIO></Item0>");
  // The number of the new item comes from Count where there is one: with Count 2 and no Items, the
  // doctor becomes Item2 and Count 3. Without Count the items are counted, so one existing item
  // gives Item1 and Count 2.
  const Case cases[] = {
      {"a list without Items gets them back", "<?xml version=\"1.0\"?>\n<Root>\n\t<Count>2</Count>\n</Root>\n", true,
       {"Иванов"},
       {"<?xml version=\"1.0\"?>\n<Root>\n\t<Count>3</Count>\n\t<Items>\n\t\t<Item2>\n\t\t\t<DoctorFIO>Иванов</DoctorFIO>"
        "\n\t\t</Item2>\n\t</Items>\n</Root>\n"}},
      {"a list without Count gets it back, counted from the items",
       "<Root><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0></Items></Root>", true, {"Петров", "Иванов"},
       {"<Root><Count>2</Count><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0><Item1><DoctorFIO>Иванов</DoctorFIO>"
        "</Item1></Items></Root>"}},
      {"a declaration the reader took is kept with the doctors",
       "<?xml version=1.0?><Root><Count>1</Count><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0></Items></Root>",
       true, {"Петров", "Иванов"}, {"<?xml version=1.0?><Root><Count>2</Count><Items><Item0>"}},
      {"a Windows-1251 list stays Windows-1251", "<Root><Count>1</Count><Items>" + w + "</Items></Root>", true,
       {"Петров", "Иванов"}, {w + cp::utf8ToCp1251("<Item1><DoctorFIO>Иванов</DoctorFIO></Item1>")}},
      {"comments, attributes and other elements stay",
       "<?xml version=\"1.0\"?>\r\n<!-- врачи отделения -->\r\n<Root version=\"2\">\r\n  <Count>1</Count>\r\n  <Items>\r\n"
       "    <Item0 id=\"7\"><DoctorFIO>Петров</DoctorFIO></Item0>\r\n  </Items>\r\n  <Notes>x</Notes>\r\n</Root>\r\n",
       true, {"Петров", "Иванов"},
       {"<?xml version=\"1.0\"?>\r\n<!-- врачи отделения -->\r\n<Root version=\"2\">\r\n  <Count>2</Count>\r\n  <Items>\r\n"
        "    <Item0 id=\"7\"><DoctorFIO>Петров</DoctorFIO></Item0>\r\n    <Item1><DoctorFIO>Иванов</DoctorFIO></Item1>\r\n"
        "  </Items>\r\n  <Notes>x</Notes>\r\n</Root>\r\n"}},
      {"a damaged list is left as it was", "<Root><Count>1</Count><Items><Item0>", false, {}, {}},
      {"a document that is no doctors' list is left as it was", "<Doctors><Item0><DoctorFIO>П</DoctorFIO></Item0></Doctors>",
       false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChooserFixture f;
    const std::filesystem::path file = f.dir / "DoctorsList.xml";
    writeFile(file, c.file);
    f.chooser.show();
    EXPECT_EQ(f.chooser.add("Иванов"), c.stored);
    EXPECT_EQ(readDoctorsList(file), c.listed);
    const std::string bytes = test::readFile(file);
    if (c.stored) {
      EXPECT_TRUE(f.messages.entries.empty());
      EXPECT_EQ(f.chooser.entries().back(), "Иванов");
      // A kept text is searched for as a substring, so a case may pin the whole file or just the
      // part it is about.
      for (const std::string& k : c.kept) EXPECT_NE(bytes.find(k), std::string::npos) << k << "\nin\n" << bytes;
    } else {
      EXPECT_EQ(f.messages.entries.size(), 1u);
      // back() on an empty vector is undefined, and the EXPECT above does not stop the test.
      if (!f.messages.entries.empty()) {
        EXPECT_EQ(f.messages.entries.back().kind, "error");
      }
      EXPECT_EQ(bytes, c.file);
    }
  }
}

TEST(DoctorChooserTest, OkSetsTheNameOfTheModeAndKeepsTheIndex) {
  // Purpose 1 puts the bare name into SigningDoctor and leaves DoctorPodpis; purpose 0 writes
  // "врач " and the name into DoctorPodpis and leaves SigningDoctor empty. Index 0, "Не
  // определено", keeps the preset DoctorPodpis in both modes.
  struct Case {
    int purpose, index;
    std::string signing, podpis;
  };
  for (const Case& c : {Case{1, 2, "Петрова А.И.", "Подпись врача"}, Case{0, 2, "", "врач Петрова А.И."},
                        Case{1, 0, "", "Подпись врача"}, Case{0, 0, "", "Подпись врача"}}) {
    SCOPED_TRACE(c.purpose * 10 + c.index);
    ChooserFixture f;
    // The two names land at entries 1 and 2, after "Не определено", so index 2 in the cases is
    // "Петрова А.И.".
    addToDoctorsList(f.dir / "DoctorsList.xml", "Иванов");
    addToDoctorsList(f.dir / "DoctorsList.xml", "Петрова А.И.");
    f.doctors.DoctorPodpis = "Подпись врача";
    f.doctors.DoctorSelectPurpose = c.purpose;
    f.chooser.show();
    f.chooser.select(c.index);
    f.chooser.ok();
    EXPECT_EQ(f.doctors.SigningDoctor, c.signing);
    EXPECT_EQ(f.doctors.DoctorPodpis, c.podpis);
    // The default -5 matches none of the indexes tested, so a key that was not written fails the
    // check.
    EXPECT_EQ(IniFile(f.ini).readInteger("options", "PodpisDoctorIndex", -5), c.index);
    f.chooser.show();
    EXPECT_EQ(f.chooser.selected(), c.index);
  }
}

TEST(DoctorCodesTest, StoredCodesShowTheirEntriesAndGoBackUnchanged) {
  struct Case {
    std::int16_t stored1, stored2;
    int entry1, entry2;
  };
  // Codes 0, 1 and 2 share entry 0 of the first list, while 13 and 15 give 3 and 5. In the second
  // list 11 gives 1, 15 gives 5 and -1 the last entry, 6.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0}, Case{2, 11, 0, 1}, Case{13, -1, 3, 6},
                        Case{15, 15, 5, 5}}) {
    // Both codes are packed into one number for the failure message: 13 and -1 show up as 1299.
    SCOPED_TRACE(c.stored1 * 100 + c.stored2);
    EXPECT_EQ(firstCodeEntry(c.stored1), c.entry1);
    EXPECT_EQ(secondCodeEntry(c.stored2), c.entry2);
  }
  EXPECT_EQ(secondCodeTexts().size(), 7u);
  EXPECT_EQ(secondCodeTexts()[4], QStringLiteral("cрочно, иначе в дневное время отправьте ЭКГ врачу-функционалисту"));
  // The first letter is the Latin c, not the Cyrillic one that looks the same; checking the code
  // unit keeps an edit from swapping them unnoticed.
  EXPECT_EQ(secondCodeTexts()[4][0].unicode(), u'c');

  test::ConclusionUiDb f;
  f.record.DoctorCode2 = -1;
  QString error;
  // The way back takes entries, not codes: 3 becomes 13, and the 6 computed from -1 becomes -1
  // again.
  ASSERT_TRUE(storeDoctorCodes(f.c(), f.record, 3, secondCodeEntry(f.record.DoctorCode2), &error))
      << error.toStdString();
  EXPECT_EQ(f.record.DoctorCode1, 13);
  EXPECT_EQ(f.record.DoctorCode2, -1);
  const auto row = test::select(f.c(), "SELECT doctorcode, doctorcode2 FROM study WHERE id = :id", {{"id", f.studyId}});
  EXPECT_EQ(row.at(0).at("DOCTORCODE").toInt(), 13);
  EXPECT_EQ(row.at(0).at("DOCTORCODE2").toInt(), -1);
}

TEST(CitoCommentTest, TheCommentIsEveryItemAfterABlank) {
  test::ConclusionUiDb f;
  QTextDocument doc;
  // A document without text gives an empty comment, not a lone blank.
  EXPECT_EQ(commentText(doc), QString());
  appendParagraph(doc, QStringLiteral("Боли"), 0, 0, {});
  appendParagraph(doc, QStringLiteral("за грудиной"), 1, 0, {});
  app::DoctorChoice doctors;
  QString error;
  ASSERT_TRUE(storeCitoComment(f.c(), f.studyId, doc, doctors, &error)) << error.toStdString();
  EXPECT_EQ(doctors.CitoComment, " Боли за грудиной");
  EXPECT_EQ(test::scalar(f.c(), "SELECT citocomment FROM study WHERE id = :id", {{"id", f.studyId}}).toString(),
            QStringLiteral(" Боли за грудиной"));
}

}  // namespace
}  // namespace talvesk::conclusionui
