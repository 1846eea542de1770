/*
 * Checks the exchange of a start file with another program: reading the patient data from it and
 * writing the measurement results back. Files are built in Windows-1251 in a temporary folder,
 * passed to the reader or writer, and compared as raw bytes. The byte comparison matters because
 * the writer must change its own elements and leave the rest of the text as it found it.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "exchange/StartXml.h"

namespace talvesk::exchange {
namespace {

using talvesk::test::readFile;
using talvesk::test::TempDir;
using talvesk::test::writeFile;

TEST(StartXml, PressureTextSplitsAtTheFirstPoint) {
  // Without a point the whole text goes to the second value, so "120" gives 0 and 120. In
  // "120.80.5" the part after the first point is "80.5", which is no whole number and becomes 0.
  struct Case {
    const char* ad;
    int ads, add;
  } cases[] = {{"120.80", 120, 80}, {".80", 0, 80}, {"120.", 120, 0}, {"120", 0, 120},
               {"", 0, 0},          {"abc.80", 0, 80}, {"120.x", 120, 0}, {"120.80.5", 120, 0}};
  for (const Case& c : cases) {
    // Starting at -1 shows that an expected 0 was really written.
    int ads = -1, add = -1;
    parseAD(QString::fromUtf8(c.ad), &ads, &add);
    EXPECT_EQ(ads, c.ads) << c.ad;
    EXPECT_EQ(add, c.add) << c.ad;
  }
}

// A file as another program writes it: Windows-1251, elements in any order.
std::string startFile(const std::string& iwr = "<IWR>1</IWR>") {
  return cp::utf8ToCp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<ROOT>\r\n\t<Code>K7</Code>\r\n\t<DataPacient>\r\n"
      "\t\t<Fio>Иванова Анна Петровна</Fio>\r\n\t\t<Amcart>A-15</Amcart>\r\n"
      "\t\t<Birthday>03.02.1961</Birthday>\r\n\t\t<Pol>F</Pol>\r\n"
      "\t\t<Constitution>АСТЕНИК</Constitution>\r\n\t\t<AD>135.85</AD>\r\n"
      "\t\t<Doctor>Петров</Doctor>\r\n\t\t<Diagnosys>ИБС</Diagnosys>\r\n\t\t<Palata>12</Palata>\r\n"
      "\t\t" + iwr + "\r\n\t</DataPacient>\r\n</ROOT>\r\n");
}

TEST(StartXml, ReadTakesEveryElementByPathAndMissingOnesEmpty) {
  TempDir dir;
  writeFile(dir / "p.xml", startFile());
  StartXmlObject o;
  // A leftover from an earlier read must be cleared, since the file has no Area element.
  o.Area = "stale";
  std::string error;
  ASSERT_TRUE(ReadStartXML(dir / "p.xml", o, &error)) << error;
  EXPECT_EQ(o.Code, "K7");
  EXPECT_EQ(o.Fio, QStringLiteral("Иванова Анна Петровна"));
  EXPECT_EQ(o.Amcart, "A-15");
  EXPECT_EQ(o.Birthday, "03.02.1961");
  EXPECT_EQ(o.Pol, "F");
  EXPECT_EQ(o.Constitution, QStringLiteral("АСТЕНИК"));
  EXPECT_EQ(o.ADS, 135);
  EXPECT_EQ(o.ADD, 85);
  EXPECT_EQ(o.Palata, "12");
  EXPECT_EQ(o.IWR, 1);
  EXPECT_TRUE(o.Area.isEmpty());
  EXPECT_TRUE(o.Medic.isEmpty());
}

TEST(StartXml, AnIwrThatIsNoNumberFailsTheRead) {
  TempDir dir;
  writeFile(dir / "p.xml", startFile("<IWR>да</IWR>"));
  StartXmlObject o;
  std::string error;
  EXPECT_FALSE(ReadStartXML(dir / "p.xml", o, &error));
  EXPECT_NE(error.find("IWR"), std::string::npos);
  // Fio is valid in this file and still must not be filled in: a failed read hands over no partial
  // data.
  EXPECT_TRUE(o.Fio.isEmpty());
  EXPECT_FALSE(ReadStartXML(dir / "missing.xml", o, &error));
}

MeasurementResults results(const std::string& qt = "0.380") {
  return {"72", "45", "Нормальная", "2.1", "0.160", "0.100", "0.090", qt, "0.390", "-3", "0.416", "0.404"};
}

// Listed in the order the block must have, which is also the order of the values in results().
const char* const kResultNames[] = {"CSS", "ElOs", "ElOsDirect", "Sokolov", "PQ", "P",
                                    "QRS", "QT",   "QTd",        "SP",      "QTcB", "QTcF"};

TEST(StartXml, ResultsAreAppendedThenReplacedInPlaceLeavingTheRestOfTheFile) {
  TempDir dir;
  // Medic replaces IWR here, so the first write has to add the missing flag to the patient block.
  const std::string original = startFile("<Medic>нет</Medic>");
  writeFile(dir / "p.xml", original);
  ASSERT_TRUE(WriteMeasurementResultsXML(dir / "p.xml", results(), false));
  const std::string first = readFile(dir / "p.xml");
  // Everything of the file stands as it was up to the end of the patient block's last element.
  const std::size_t medicEnd = original.find("</Medic>") + 8;
  EXPECT_EQ(first.substr(0, medicEnd), original.substr(0, medicEnd));
  EXPECT_NE(first.find("\r\n\t\t<IWR>0</IWR>\r\n\t</DataPacient>"), std::string::npos);
  std::size_t at = first.find("<MeasurementResults>");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(first.find("</DataPacient>"), at);
  for (const char* name : kResultNames) {
    // Searching on from the last hit makes the order count. The closing bracket keeps QT from
    // matching QTd.
    const std::size_t next = first.find(std::string("<") + name + ">", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
  EXPECT_NE(first.find(cp::utf8ToCp1251("<ElOsDirect>Нормальная</ElOsDirect>")), std::string::npos);

  // A second run with one value changed and the pacemaker flag on changes only those.
  ASSERT_TRUE(WriteMeasurementResultsXML(dir / "p.xml", results("0.420"), true));
  std::string second = readFile(dir / "p.xml");
  std::string expected = first;
  // 14 and 12 are the lengths of the replaced elements. The new texts are equally long, and
  // everything else must match byte for byte.
  expected.replace(expected.find("<QT>0.380</QT>"), 14, "<QT>0.420</QT>");
  expected.replace(expected.find("<IWR>0</IWR>"), 12, "<IWR>1</IWR>");
  EXPECT_EQ(second, expected);
}

TEST(StartXml, AnExistingBlockKeepsItsForeignElementAndGetsTheMissingOnesInOrder) {
  TempDir dir;
  writeFile(dir / "p.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><DataPacient><IWR>7</IWR><Fio>A</Fio>"
            "</DataPacient><MeasurementResults><QT a=\"1\">old</QT><X>keep</X></MeasurementResults></ROOT>");
  MeasurementResults r = results();
  // An empty value still gets its element, written as <PQ/>. QT is replaced where it stands and
  // loses its attribute, X stays, and the missing elements follow behind it.
  r.PQ.clear();  // a value the protocol does not show
  ASSERT_TRUE(WriteMeasurementResultsXML(dir / "p.xml", r, true));
  const std::string bytes = readFile(dir / "p.xml");
  EXPECT_NE(bytes.find("<DataPacient><IWR>1</IWR><Fio>A</Fio></DataPacient>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<MeasurementResults><QT>0.380</QT><X>keep</X><CSS>72</CSS><ElOs>45</ElOs>"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("<Sokolov>2.1</Sokolov><PQ/><P>0.100</P><QRS>0.090</QRS><QTd>"), std::string::npos) << bytes;
}

TEST(StartXml, AMissingFileOrAReferralCopyIsLeftAlone) {
  TempDir dir;
  // No file means nothing to report to, so the call succeeds and must not create one.
  EXPECT_TRUE(WriteMeasurementResultsXML(dir / "none.xml", results(), true));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.xml"));
  const std::string cda = "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><id/></ClinicalDocument>";
  writeFile(dir / "c.xml", cda);
  EXPECT_TRUE(WriteMeasurementResultsXML(dir / "c.xml", results(), true));
  EXPECT_EQ(readFile(dir / "c.xml"), cda);
  // Malformed XML is the one case here that returns false, and its bytes must stay unchanged too.
  writeFile(dir / "bad.xml", "<ROOT><DataPacient>");
  std::string error;
  EXPECT_FALSE(WriteMeasurementResultsXML(dir / "bad.xml", results(), true, &error));
  EXPECT_EQ(readFile(dir / "bad.xml"), "<ROOT><DataPacient>");
}

}  // namespace
}  // namespace talvesk::exchange
