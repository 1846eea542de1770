#pragma once
// The card of the card-window tests: a closed three-channel fragment of 100
// sectors in slot 0 (started 09.03.2011 14:05:07) and one of 238 sectors the
// recorder left open in slot 1 (10.03.2011 09:00:00), of one patient.

#include "CardImage.h"
#include "core/CodePage.h"

namespace talvesk::test::card {

constexpr std::uint32_t kFixtureCapacity = 1024 + 3000;
// Days since 30.12.1899: 09.03.2011 is day 40611.
constexpr double kFirstStart = 40611.0 + (14 * 3600 + 5 * 60 + 7) / 86400.0;
constexpr double kSecondStart = 40612.0 + 9.0 / 24.0;

inline void placeTwoFragments(Image& image) {
  Header h;
  h.listLength = 8;
  h.capacityField = kFixtureCapacity;
  image.header(h);
  Entry e;
  e.number = 1;
  e.start = 1100;
  e.end = 1200;
  e.flags = 0x0002;
  e.startDateTime = kFirstStart;
  e.patientCp1251 = cp::utf8ToCp1251("ИВАНОВА МАРИЯ ПЕТРОВНА Ж 05.04.1950");
  image.entry(0, e);
  image.fragmentSectors(1, 1100, 100, kFixtureCapacity);
  Entry open = e;
  open.number = 2;
  open.start = open.end = 1300;
  open.startDateTime = kSecondStart;
  image.entry(1, open);
  image.fragmentSectors(2, 1300, 238, kFixtureCapacity);
}

}  // namespace talvesk::test::card
