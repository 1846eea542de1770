/*
 * Drives the consultation queue by calling its timer handler directly, with fakes for the study
 * source, the sender and the timer. The queue's state is the list.ini file: an id waits in
 * WithOutAnswer and moves to AnswerLater once its study was handed over. After a hand-over the
 * queue is not ready and its timer is off until setReady(true) marks the end of the send, so the
 * tests call that between two studies. Studies that are missing, fail to load or are refused must
 * not hold up the others.
 */
#include "shell/ConsultationQueue.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <stdexcept>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::app {
namespace {

// Serves studies from a map. An unknown id gives an empty result and a set failure throws, the
// same two outcomes the database source has.
class FakeSource : public IQueueStudySource {
 public:
  std::optional<QueueStudy> load(int id) override {
    // Recorded before the failure is thrown, so the tests can count attempts and not just
    // successes.
    loaded.push_back(id);
    if (failure) throw std::runtime_error(*failure);
    auto it = studies.find(id);
    if (it == studies.end()) return std::nullopt;
    return it->second;
  }
  std::map<int, QueueStudy> studies;
  std::vector<int> loaded;
  std::optional<std::string> failure;
};

class FakeSender : public IConsultationSender {
 public:
  void SendECGToCenter(const std::string& message, const QueueStudy& study) override {
    // A refusal throws before anything is recorded, so sent lists the accepted hand-overs alone.
    if (refuse) throw std::runtime_error("Сервер недоступен");
    sent.push_back({message, study.id});
  }
  std::vector<std::pair<std::string, int>> sent;
  bool refuse = false;
};

class FakeTimer : public ITimerSwitch {
 public:
  void setEnabled(bool on) override { on_ = on; }
  bool enabled() const override { return on_; }
  // Starts switched on, so a test can see the queue turn it off.
  bool on_ = true;
};

struct QueueFixture : ::testing::Test {
  QueueFixture() {
    source.studies[17] = {17, "ИВАНОВ ИВАН", "03.02.1950", "М", "ул. Ленина, 5", "01.03.2024 9:05:07", nullptr};
    source.studies[18] = {18, "ПЕТРОВА", "", "Ж", "", "", nullptr};
    settings.ServerIP = "10.0.0.5";
    settings.DataPath = dir.path() / "DTAFB";
    settings.programDir = dir.path();
    // The zone in the outgoing message comes from this device profile below the program folder,
    // not from the study.
    test::writeFile(dir / "Profile" / "Devices" / "dev1" / "DATA.XML",
                    "<?xml version=\"1.0\"?><ROOT><Name>dev</Name><Zone>Z7</Zone></ROOT>");
  }
  void writeList(const std::string& text) { test::writeFile(settings.DataPath / "list.ini", text); }
  // Reads the file anew on each call, so the checks see what the queue has written by then.
  IniFile list() const { return IniFile(settings.DataPath / "list.ini"); }
  // Gives a queue that is ready at once. The test for the state before that builds its queue
  // directly.
  ConsultationQueue make() {
    ConsultationQueue q(settings, source, sender, messages, timer);
    q.setReady(true);
    return q;
  }

  test::TempDir dir;
  QueueSettings settings;
  FakeSource source;
  FakeSender sender;
  RecordingMessages messages;
  FakeTimer timer;
};

TEST_F(QueueFixture, HandsOverOnlyTheFirstStudyAndMovesItAfterwards) {
  writeList("[WithOutAnswer]\r\n17=\r\n18=\r\n");
  auto q = make();
  q.ECGTimerTimer();
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].second, 17);
  EXPECT_FALSE(q.ConsultQueueReady());
  EXPECT_FALSE(timer.enabled());
  EXPECT_EQ(q.handedOver().FIO, "ИВАНОВ ИВАН");
  const IniFile l = list();
  EXPECT_EQ(l.keys("WithOutAnswer"), std::vector<std::string>{"18"});
  EXPECT_EQ(l.readInteger("AnswerLater", "17", 0), 1);
  // Until the send ends nothing else goes.
  q.ECGTimerTimer();
  EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(QueueFixture, TheMessageIsWellFormedWindows1251) {
  writeList("[WithOutAnswer]\r\n17=\r\n");
  auto q = make();
  q.ECGTimerTimer();
  ASSERT_EQ(sender.sent.size(), 1u);
  const std::string& msg = sender.sent[0].first;
  // An exact comparison of the whole message, including the single space after the Name element.
  EXPECT_EQ(msg, cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version>"
                                  "<ResultVersion>1</ResultVersion><Name>ИВАНОВ ИВАН</Name> <BirthDate>03.02.1950"
                                  "</BirthDate><Gender>М</Gender><Address>ул. Ленина, 5</Address><Zone>Z7</Zone>"
                                  "</ROOT>"));
}

TEST_F(QueueFixture, MarkupInPatientTextsIsEscaped) {
  QueueStudy s{5, "O'НИЛ & <СЫН>", "01.01.2000", "М", "a\"b", "", nullptr};
  const std::string msg = buildQueueMessage(s, "z&z");
  // The declaration is cut off at "?>" because it names Windows-1251, which would be untrue for
  // the text once converted to UTF-8.
  const std::string utf8 = cp::cp1251ToUtf8(msg.substr(msg.find("?>") + 2));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(utf8.c_str()));
  EXPECT_STREQ(doc.child("ROOT").child_value("Name"), "O'НИЛ & <СЫН>");
  EXPECT_STREQ(doc.child("ROOT").child_value("Address"), "a\"b");
  EXPECT_STREQ(doc.child("ROOT").child_value("Zone"), "z&z");
}

TEST_F(QueueFixture, WithoutServerAddressOrWithViewServerNothingIsRead) {
  writeList("[WithOutAnswer]\r\n17=\r\n");
  const std::string before = test::readFile(settings.DataPath / "list.ini");
  // An address made of spaces has to count as no address.
  settings.ServerIP = "  ";
  make().ECGTimerTimer();
  settings.ServerIP = "10.0.0.5";
  settings.ViewServer = 1;
  make().ECGTimerTimer();
  EXPECT_TRUE(source.loaded.empty());
  EXPECT_TRUE(sender.sent.empty());
  // Comparing the bytes shows that the list was not even rewritten with the same content.
  EXPECT_EQ(test::readFile(settings.DataPath / "list.ini"), before);
}

TEST_F(QueueFixture, NotReadyDoesNothing) {
  writeList("[WithOutAnswer]\r\n17=\r\n");
  ConsultationQueue q(settings, source, sender, messages, timer);
  q.ECGTimerTimer();
  EXPECT_TRUE(source.loaded.empty());
}

TEST_F(QueueFixture, AStudyThatNoLongerExistsIsDropped) {
  writeList("[WithOutAnswer]\r\n99=\r\n17=\r\n");
  auto q = make();
  // This tick is spent on dropping 99. Nothing was handed over, so the queue stays ready and the
  // next tick sends 17 without a setReady call.
  q.ECGTimerTimer();
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_TRUE(timer.enabled());
  EXPECT_TRUE(q.ConsultQueueReady());
  const IniFile l = list();
  EXPECT_EQ(l.keys("WithOutAnswer"), std::vector<std::string>{"17"});
  EXPECT_FALSE(l.valueExists("AnswerLater", "99"));
  q.ECGTimerTimer();
  EXPECT_EQ(sender.sent.size(), 1u);
}

// An id holding a byte Windows-1251 leaves undefined (0x98) is listed and
// found again, so it is dropped like any id that names no study, and the
// queue goes on.
TEST_F(QueueFixture, AnIdWithAnUndefinedByteIsDroppedAndTheQueueGoesOn) {
  // The hex escape ends at the equals sign, which is no hex digit, so the key is "12" followed by
  // the single byte 0x98.
  writeList("[WithOutAnswer]\r\n12\x98=\r\n17=\r\n");
  auto q = make();
  q.ECGTimerTimer();
  EXPECT_EQ(list().keys("WithOutAnswer"), std::vector<std::string>{"17"});
  q.ECGTimerTimer();
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].second, 17);
}

// A folder so deep that list.ini inside it still fits the system's limit on
// path length but the temporary file that replaces it does not: the list can
// be read but never rewritten, whoever runs the test.
std::filesystem::path folderWhoseFilesCannotBeReplaced(const std::filesystem::path& base) {
  constexpr std::size_t kListPathLength = 4090;  // PATH_MAX is 4096 with the final zero
  // The system's limit counts the characters of the path as passed, so the length is measured on
  // the absolute path.
  std::filesystem::path dir = std::filesystem::absolute(base);
  // "/list.ini" has 9 characters, so the folder's own path has to reach 4081.
  const std::size_t wanted = kListPathLength - std::string("/list.ini").size();
  while (dir.string().size() < wanted) {
    const std::size_t left = wanted - dir.string().size();
    // A long step adds 200 letters and a separator, 201 in all, within the usual limit of 255 for
    // one name. It is taken when more than 202 are missing, so at least 2 remain for the next
    // step. The last step adds left - 1 letters and the separator, which meets the length exactly.
    dir /= std::string(left > 202 ? 200 : left - 1, 'd');
  }
  std::filesystem::create_directories(dir);
  return dir;
}

TEST_F(QueueFixture, AnIdThatCannotLeaveItsPlaceDoesNotBlockTheOthers) {
  settings.DataPath = folderWhoseFilesCannotBeReplaced(dir / "deep");
  writeList("[WithOutAnswer]\r\nabc=\r\n17=\r\n18=\r\n");
  // Makes sure the deep folder is usable for reading; otherwise the test would pass on an empty
  // list.
  ASSERT_EQ(list().keys("WithOutAnswer").size(), 3u);
  auto q = make();
  // The five ticks go to "abc", 17, a tick for 18 after the queue is made ready again, and one
  // last tick with nothing to do. As the file cannot change, all three ids still stand in it, so
  // the queue has to remember which ones it has dealt with.
  q.ECGTimerTimer();  // "abc" names no study but stays in the file
  q.ECGTimerTimer();
  q.setReady(true);
  q.ECGTimerTimer();
  q.setReady(true);
  q.ECGTimerTimer();  // nothing left to pass over
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].second, 17);
  EXPECT_EQ(sender.sent[1].second, 18);
  // "abc" is no number, so the source was not asked for it.
  EXPECT_EQ(source.loaded, (std::vector<int>{17, 18}));
  EXPECT_EQ(messages.entries.size(), 1u);  // "Unable to write to …", once
}

TEST_F(QueueFixture, AFailureKeepsTheStudyQueuedAndWarnsOnce) {
  writeList("[WithOutAnswer]\r\n17=x\r\n18=\r\n");
  source.failure = "database is locked";
  auto q = make();
  q.ECGTimerTimer();
  // The first tick failed on 17 and put it behind 18, so this one tries 18. It fails with the same
  // text, which is not shown a second time.
  q.ECGTimerTimer();
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "database is locked");
  EXPECT_EQ(q.LastQueueError(), "database is locked");
  EXPECT_TRUE(timer.enabled());
  EXPECT_TRUE(q.ConsultQueueReady());
  // Both ids still wait; the failed one went behind the other each time.
  const IniFile l = list();
  auto keys = l.keys("WithOutAnswer");
  // Sorted because the order in the file changes with each failure; what matters here is that both
  // ids are present.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"17", "18"}));
  // Moving an id to the end must carry its value along.
  EXPECT_EQ(l.readString("WithOutAnswer", "17"), "x");
  EXPECT_FALSE(l.sectionExists("AnswerLater"));
  EXPECT_EQ(source.loaded, (std::vector<int>{17, 18}));

  // Once the database answers, both are sent in turn.
  source.failure.reset();
  q.ECGTimerTimer();
  // Reports the first send as finished; without it the next tick would do nothing and 18 would
  // stay in the list.
  q.setReady(true);
  q.ECGTimerTimer();
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_TRUE(list().keys("WithOutAnswer").empty());
}

TEST_F(QueueFixture, ARefusedHandOverKeepsTheStudyQueued) {
  writeList("[WithOutAnswer]\r\n17=\r\n");
  // Here the study loads and the sender refuses it, so the id must stay in WithOutAnswer until the
  // hand-over has succeeded.
  sender.refuse = true;
  auto q = make();
  q.ECGTimerTimer();
  EXPECT_EQ(list().keys("WithOutAnswer"), std::vector<std::string>{"17"});
  EXPECT_FALSE(list().sectionExists("AnswerLater"));
  EXPECT_TRUE(q.ConsultQueueReady());
  EXPECT_EQ(messages.entries.size(), 1u);
}

}  // namespace
}  // namespace talvesk::app
