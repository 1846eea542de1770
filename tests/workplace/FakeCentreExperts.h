#pragma once
// The experts the fake centre lists for the consult commands (commands 37
// and 7 of its items-data server), written from the wire format.

#include <string>
#include <vector>

#include "FakeCentre.h"
#include "core/CodePage.h"

namespace talvesk::test {

// The centre's experts: "F1" a functional diagnostician on line in Север,
// "F2" one off line, "C1" a cardiologist on line, "S1" on line in Юг.
inline void serveExperts(test::FakeCentre& centre) {
  centre.onItems(37, [](test::Peer& p) {
    const char* ids[] = {"F1", "F2", "C1", "S1"};
    const int kinds[] = {1, 2, 6, 1};
    const int online[] = {1, 0, 1, 1};
    p.send(4);
    for (int i = 0; i < 4; ++i) {
      p.sendText(ids[i]);
      p.sendText("");
      p.send(kinds[i]);
      p.send(online[i]);
      p.send(0);
      p.send(0);
      p.sendRaw(std::string(8, '\0'));
      p.sendRaw(std::string(8, '\0'));
      p.send(0);
      p.send(0);
      p.send(0);
      p.sendText("");
    }
  });
  centre.onItems(7, [](test::Peer& p) {
    std::vector<std::string> names;
    for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) names.push_back(n);
    p.send(0);
    for (const std::string& n : names) {
      p.sendText(cp::utf8ToCp1251("Врач " + n));
      p.sendText(cp::utf8ToCp1251(n == "S1" ? "Юг" : "Север"));
      p.sendText("");
      p.sendText("");
    }
  });
}

}  // namespace talvesk::test
