// The consultation's queue files: what each writer leaves on disk, the
// look-ups, and what an answer does to its queue entry.

#include "tele/ConsultationQueueFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::tele {
namespace {

namespace fs = std::filesystem;

// The study's own id is 12. The measurement id that names its section in the queue is passed
// separately to each writer.
const QueuedStudy kStudy{12, "ИВАНОВ ИВАН ИВАНОВИЧ", "05.03.2024 9:07:02", 1961, "М"};

// Each test gets a folder of its own, so no queue file carries over from one test to the next. The
// temp folder lies inside the data folder.
class QueueFiles : public ::testing::Test {
 protected:
  fs::path data() const { return dir.path(); }
  fs::path temp() const { return dir.path() / "Temp"; }
  test::TempDir dir;
};

TEST_F(QueueFiles, ADeliveryIsWrittenInWindows1251InWritingOrder) {
  ASSERT_TRUE(WriteDelivered(data(), 30, kStudy, "7,8"));
  // The measurement ids 30, 10, 20 are deliberately out of numeric order, so a writer that sorted
  // its sections would fail the check on the section list below.
  ASSERT_TRUE(WriteDelivered(data(), 10, {13, "ПЕТРОВА", "06.03.2024 10:00:00", 1970, "Ж"}, ""));
  ASSERT_TRUE(WriteDelivered(data(), 20, {14, "СИДОРОВ", "07.03.2024 0:00:00", 1980, "М"}, ""));
  const std::string disk = test::readFile(data() / "queue.ini");
  EXPECT_NE(disk.find(cp::utf8ToCp1251("Status=ЭКГ на сервер уже доставлена.")), std::string::npos);
  EXPECT_NE(disk.find(cp::utf8ToCp1251("FIO=ИВАНОВ ИВАН ИВАНОВИЧ")), std::string::npos);
  EXPECT_EQ(disk.find("ИВАНОВ"), std::string::npos);  // no UTF-8 on disk
  const IniFile ini(data() / "queue.ini");
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"30", "10", "20"}));
  EXPECT_EQ(ini.keys("30"),
            (std::vector<std::string>{"ID", "StatusCode", "Status", "FIO", "DateTime", "GR", "POL", "ExpertsID"}));
  EXPECT_EQ(ini.readInteger("30", "GR", 0), 1961);
  EXPECT_EQ(ini.readString("30", "ExpertsID"), "7,8");
  EXPECT_EQ(QueueCount(data()), 3);
}

TEST_F(QueueFiles, EventsMoveTheStatus) {
  WriteDelivered(data(), 30, kStudy, "");
  // The status code follows from the text: delivery to an expert gives 2 and a rejection gives 3.
  // Writers address the entry by measurement id 30, while the look-up takes the study id 12.
  WriteServerStatus(data(), 30, "ЭКГ доставлена эксперту");
  EXPECT_EQ(FindInQueue(data(), 12)->statusCode, 2);
  WriteServerStatus(data(), 30, "ЭКГ отклонена");
  EXPECT_EQ(FindInQueue(data(), 12)->statusCode, 3);
  EXPECT_EQ(FindInQueue(data(), 12)->status, "ЭКГ отклонена");
  // Assigning an expert puts the code back to 1 even after a rejection, and adds the edition to
  // the entry.
  WriteExpertAssigned(data(), 30, kStudy, 4, "Петров П. П.");
  const IniFile ini(data() / "queue.ini");
  EXPECT_EQ(ini.readInteger("30", "StatusCode", -1), 1);
  EXPECT_EQ(ini.readString("30", "Status"), "ЭКГ поступила в очередь к эксперту Петров П. П.");
  EXPECT_EQ(ini.readInteger("30", "Edition", 0), 4);
}

TEST_F(QueueFiles, LookUpsIgnoreCaseAndTakeTheFirstSectionInFileOrder) {
  EXPECT_EQ(QueueCount(data()), 0);
  EXPECT_FALSE(FindInQueue(data(), 12).has_value());
  // Written by another hand, in other cases, a study sent twice.
  test::writeFile(data() / "Queue.INI", cp::utf8ToCp1251("[notanumber]\r\nid=12\r\n[77]\r\nid=12\r\nSTATUS=первый\r\n"
                                                          "statuscode=0\r\n[55]\r\nID=12\r\nStatus=второй\r\n"));
  // The section with a name that is no number holds id 12 too, but it cannot yield a measurement
  // id and is passed over. Of 77 and 55 the one standing earlier in the file wins, not the smaller
  // number.
  const auto place = FindInQueue(data(), 12);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->measurementId, 77);
  EXPECT_EQ(place->status, "первый");
  EXPECT_EQ(place->statusCode, 0);
  // The count takes in the section whose name is no number, which the look-up skips: three
  // sections, three entries.
  EXPECT_EQ(QueueCount(data()), 3);
  // A writer goes to the file that is there, not to a second one.
  WriteServerStatus(data(), 55, "доставлена");
  EXPECT_FALSE(fs::exists(data() / "queue.ini"));
  EXPECT_EQ(IniFile(data() / "Queue.INI").readInteger("55", "StatusCode", -1), 2);
}

TEST_F(QueueFiles, TheNarrowingRule) {
  struct Case {
    const char* experts;
    const char* answering;
    Narrowing outcome;
    // Not compared for erased entries, whose section no longer exists.
    const char* left;  // ExpertsID afterwards
  };
  // Blanks and empty parts of the list do not count as experts, so " 7 ,, " behaves as "7". With
  // two experts listed, the second one stays unless it is the one answering: "7,8" answered by 8
  // leaves 7, otherwise 8. A list of three is left as it stands.
  const Case cases[] = {
      {"", "7", Narrowing::Erased, ""},
      {"7", "7", Narrowing::Erased, ""},
      {" 7 ,, ", "7", Narrowing::Erased, ""},
      {"7", "8", Narrowing::Unchanged, "7"},
      {"7,8", "7", Narrowing::Narrowed, "8"},
      // The second-listed expert answers first: the entry waits for the other.
      {"7,8", "8", Narrowing::Narrowed, "7"},
      {"7,8", "9", Narrowing::Narrowed, "8"},
      {"7,8,9", "7", Narrowing::Unchanged, "7,8,9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.experts) + " / " + c.answering);
    // The cases share one folder, so the queue is emptied before each of them.
    DeleteAll(data() / kQueueFile);
    WriteDelivered(data(), 40, kStudy, c.experts);
    // A neighbouring entry with no experts, there to show that an answer touches only the
    // measurement it belongs to.
    WriteDelivered(data(), 41, kStudy, "");
    fs::create_directories(temp() / "40");
    // The folder is given a file, so erasing the entry has to remove a folder that is not empty.
    test::writeFile(temp() / "40" / "pack.zip", "zip");
    EXPECT_EQ(NarrowOnAnswer(data(), temp(), 40, c.answering), c.outcome);
    const IniFile ini(data() / "queue.ini");
    const bool erased = c.outcome == Narrowing::Erased;
    EXPECT_EQ(ini.sectionExists("40"), !erased);
    EXPECT_EQ(fs::exists(temp() / "40"), !erased);
    EXPECT_TRUE(ini.sectionExists("41"));
    if (!erased) {
      EXPECT_EQ(ini.readString("40", "ExpertsID"), c.left);
    }
  }
  // Two experts, two answers: the entry goes with the second.
  DeleteAll(data() / kQueueFile);
  WriteDelivered(data(), 40, kStudy, "7,8");
  EXPECT_EQ(NarrowOnAnswer(data(), temp(), 40, "8"), Narrowing::Narrowed);
  EXPECT_EQ(NarrowOnAnswer(data(), temp(), 40, "7"), Narrowing::Erased);
  EXPECT_EQ(QueueCount(data()), 0);
}

TEST_F(QueueFiles, AnswersNotSentStudiesAndThePollsPlace) {
  ASSERT_TRUE(AddAnswer(data(), 30, kStudy));
  ASSERT_TRUE(AddAnswer(data(), 31, {13, "ПЕТРОВА", "06.03.2024 10:00:00", 1970, "Ж"}));
  // The key order differs from that of queue.ini, and neither a status nor experts are stored
  // here.
  EXPECT_EQ(IniFile(data() / "Answer.ini").keys("30"),
            (std::vector<std::string>{"ID", "GR", "FIO", "DateTime", "POL"}));
  // The entry is found by its ID key, not by its section name: 13 is the study in section 31. A
  // second call finds nothing and reports false.
  EXPECT_TRUE(EraseFirstWithId(data() / "Answer.ini", 13));
  EXPECT_FALSE(EraseFirstWithId(data() / "Answer.ini", 13));
  EXPECT_EQ(IniFile(data() / "Answer.ini").sections(), std::vector<std::string>{"30"});
  // "Удалить все" deletes the file; the next answer makes it again.
  EXPECT_TRUE(DeleteAll(data() / "Answer.ini"));
  EXPECT_FALSE(fs::exists(data() / "Answer.ini"));
  AddAnswer(data(), 32, kStudy);
  EXPECT_EQ(IniFile(data() / "Answer.ini").sections(), std::vector<std::string>{"32"});

  WriteNotSent(data(), 12);
  // Position 0 means that the section header is the very first thing in the file, with no byte
  // order mark or blank line ahead of it.
  EXPECT_EQ(test::readFile(data() / "NotSendedQueue.ini").find("[12]"), 0u);
  // The default -1 keeps a stored 0 apart from a key that was never written.
  EXPECT_EQ(IniFile(data() / "NotSendedQueue.ini").readInteger("12", "NotSendedStatusCode", -1), 0);

  // With no file yet, the last measurement id reads as 0.
  EXPECT_EQ(ReadLastMeasurementId(data()), 0);
  WriteLastMeasurementId(data(), 4711);
  EXPECT_EQ(ReadLastMeasurementId(data()), 4711);
  EXPECT_EQ(IniFile(data() / "lastMeasurementIDFromQueue.ini").readInteger("MeasurementID",
                                                                           "lastMeasurementIDFromQueue", 0),
            4711);
}

}  // namespace
}  // namespace talvesk::tele
