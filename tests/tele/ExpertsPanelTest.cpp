// The experts a study may go to: the zone and kind filters, the "?" items of
// unknown experts, and the list asked of the fake centre (commands 37 and 7).
#include "tele/ExpertsPanel.h"

#include <gtest/gtest.h>

#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "core/CodePage.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::tele {
namespace {

TEST(ExpertsPanelTest, ZoneMatchesAsSubstringsOfTheWorkstationZone) {
  struct Case {
    const char* workstation;
    const char* expert;
    bool match;
  };
  // An expert matches when one of the comma-separated parts occurs in the workstation's zone: "Юг,
  // Север" matches through "Север". An empty zone on either side stands for "ЗВНЦентр", which is
  // why an empty expert zone fits "ЗВНЦентр.Север" but not "Север".
  const std::vector<Case> table = {
      {"Область.Север.Район 2", "Юг, Север", true},
      {"Область.Север.Район 2", "Юг", false},
      {"", "", true},
      {"", "Юг,ЗВНЦентр", true},
      {"", "Юг", false},
      {"Север", "", false},
      {"ЗВНЦентр.Север", "", true},
      {"Север", " , ,", false},
      {"Север", "Се ве р", true},  // blanks inside a part are dropped too
      {"?", "?", true},
  };
  for (const Case& c : table) EXPECT_EQ(ZoneMatches(c.workstation, c.expert), c.match) << c.workstation << "|" << c.expert;
}

TEST(ExpertsPanelTest, KindsByMode) {
  // Mode 0 lets every kind through, while modes 1 and 2 have no kind in common. Kinds 3 and 9
  // appear in mode 0 alone.
  for (int kind = 0; kind <= 9; ++kind) {
    EXPECT_TRUE(ExpertStateEligible(0, kind));
    EXPECT_EQ(ExpertStateEligible(1, kind), kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 8);
    EXPECT_EQ(ExpertStateEligible(2, kind), kind == 6 || kind == 7);
  }
  EXPECT_STREQ(ExpertsCaption(0), "Консультанты");
  EXPECT_STREQ(ExpertsCaption(1), "Функционалисты");
  EXPECT_STREQ(ExpertsCaption(2), "Кардиологи");
}

TExpertStatus expert(const char* id, int kind, bool online, int queue = 0, int processed = 0) {
  TExpertStatus s;
  s.id = id;
  s.kind = static_cast<std::uint8_t>(kind);
  s.online = online ? 1 : 0;
  // The panel's rows show value2 as the queue and value4 as the number processed, as the checks on
  // e6 confirm.
  s.value2 = queue;
  s.value4 = processed;
  return s;
}

// Builds a described expert with a positive first field, where an unknown one has -3 and "?"
// texts. The strings go in as Windows-1251 and the rows come out in UTF-8.
TItemInfo info(const std::string& name, const std::string& zones, const std::string& phone = "") {
  return {1, cp::utf8ToCp1251(name), cp::utf8ToCp1251(zones), "", cp::utf8ToCp1251(phone)};
}

TEST(ExpertsPanelTest, CardiologistsOfTheZoneSortedByName) {
  const TExpertsStatusList status = {expert("e1", 1, true), expert("e6", 6, false, 3, 40), expert("e7", 7, true),
                                     expert("e8", 7, true), expert("eq", 6, true)};
  // The two lists go together by position: entry i here describes entry i of the status list.
  const TItemInfos infos = {info("Афанасьев", "Север"), info("Яковлева", "Север", "+7 900"), info("Борисов", "Север"),
                            info("Волков", "Юг"), TItemInfo{-3, "?", "?", "?", "?"}};
  // e1 drops out by kind, e8 by its zone "Юг" and eq by its zone "?". That leaves e6 and e7, and
  // sorting by name puts Борисов, the later entry, first. Being off line does not remove e6.
  const auto rows = FilterExperts(status, infos, 2, "Область.Север");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Борисов");
  EXPECT_EQ(rows[1].name, "Яковлева");
  EXPECT_EQ(rows[1].id, "e6");
  EXPECT_EQ(rows[1].phone, "+7 900");
  EXPECT_FALSE(rows[1].online);
  EXPECT_EQ(rows[1].queue, 3);
  EXPECT_EQ(rows[1].processed, 40);
  // An expert the centre could not describe is listed only where "?" is in the zone.
  const auto unknown = FilterExperts(status, infos, 0, "?");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].id, "eq");
}

TEST(ExpertsPanelTest, OnlineCountTakesTheFunctionalKindsOfTheZone) {
  const TExpertsStatusList status = {expert("a", 1, true), expert("b", 6, true), expert("c", 8, true),
                                     expert("d", 2, false), expert("e", 4, true)};
  const TItemInfos infos = {info("A", "Север"), info("B", "Север"), info("C", "Север"), info("D", "Север"),
                            info("E", "Юг")};
  EXPECT_EQ(CountOnlineExperts(status, infos, "Север"), 2) << "a and c: b is a cardiologist, d off line, e elsewhere";
  EXPECT_EQ(CountOnlineExperts({}, {}, "Север"), 0);
}

TEST(ExpertsPanelTest, ListAskedOfTheCentre) {
  test::ensureCoreApplication();
  test::FakeCentre centre("k");
  // The reply is the number of experts and then one record for each. The fields must go out in
  // exactly this order, as nothing in the stream marks where a record or field begins.
  centre.onItems(37, [](test::Peer& p) {
    p.send(3);
    const char* ids[] = {"A", "B", "C"};
    const int kinds[] = {6, 1, 7};
    for (int i = 0; i < 3; ++i) {
      p.sendText(ids[i]);
      p.sendText("");
      p.send(kinds[i]);
      p.send(i == 0 ? 1 : 0);
      p.send(0);
      p.send(0);
      p.sendRaw(std::string(8, '\0'));
      p.sendRaw(std::string(8, '\0'));
      p.send(i);
      p.send(0);
      // Gives each expert a different number processed: C, at index 2, gets the 20 checked at the
      // end.
      p.send(10 * i);
      p.sendText("");
    }
  });
  centre.onItems(7, [](test::Peer& p) {
    std::vector<std::string> names;
    // The client sends the ids one after another and closes the list with an empty text. All of
    // them have to be read before the answer starts.
    for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) names.push_back(n);
    p.note("asked:" + std::to_string(names.size()));
    p.send(0);
    for (const std::string& n : names) {
      if (n == "B") {
        // For an unknown expert the code -3 takes the place of the four texts, so the next record
        // follows at once.
        p.send(-3);
        continue;
      }
      p.sendText(cp::utf8ToCp1251("Врач " + n));
      p.sendText(cp::utf8ToCp1251("ЗВНЦентр"));
      p.sendText("");
      p.sendText("+7");
    }
  });
  DeviceServerClient client("127.0.0.1", centre.port(), nullptr, {"dev", "WS", "k"}, allWaits(5000));
  // The empty workstation zone counts as "ЗВНЦентр", the zone given to A and C, and mode 0 keeps
  // both kinds.
  const auto rows = ListExperts(client, 0, "");
  ASSERT_EQ(rows.size(), 2u) << "B is unknown: its zone \"?\" is not in the default zone";
  EXPECT_EQ(rows[0].name, "Врач A");
  EXPECT_TRUE(rows[0].online);
  EXPECT_EQ(rows[1].name, "Врач C");
  EXPECT_EQ(rows[1].processed, 20);
}

}  // namespace
}  // namespace talvesk::tele
