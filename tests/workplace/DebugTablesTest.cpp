// The debug menu's tables: each tag names its dump of the work area and the
// caption its window takes; the parameter table's caption names the record.

#include <gtest/gtest.h>

#include "analysis/Dumps.h"
#include "core/PacientInfo.h"
#include "workplace/DebugTables.h"

namespace talvesk::workplace {
namespace {

// The expected lines come from calling the row's dump function directly on the same work area, so
// the test pins which dump a tag picks and leaves the dump's content open.
TEST(DebugTables, EachTagShowsItsDumpUnderItsCaption) {
  auto wa = analysis::makeWorkArea();
  struct Case {
    int tag;
    const char* caption;
    analysis::TextLines (*dump)(const analysis::WorkArea&);
  } const cases[] = {
      {1, " Таблица фильтрации ", analysis::DumpRhythmTables},
      {2, " Углы изолинии ", analysis::DumpCycleUiz},
      {3, " Отказы распознавания ", analysis::DumpCycleClasses},
      {4, " Результаты распознавания (Pa_) ", analysis::DumpReferencePoints},
      {5, " Таблица зубцов Р ", analysis::DumpLeadParams},
      {6, " Таблица блокированных Р ", analysis::DumpPAmplitudes},
  };
  for (const Case& c : cases) {
    const auto table = debugTable(c.tag, *wa);
    // A missing table has to stop the test here, because the next lines dereference it.
    ASSERT_TRUE(table) << c.tag;
    EXPECT_EQ(table->caption, c.caption);
    EXPECT_EQ(debugTableCaption(c.tag), c.caption);
    EXPECT_EQ(table->lines, c.dump(*wa)) << c.tag;
  }
  // 0 and 7 lie just outside the tags 1 to 6, so a table added under tag 7 has to move this bound.
  for (int tag : {0, 7}) {
    EXPECT_FALSE(debugTable(tag, *wa)) << tag;
    EXPECT_EQ(debugTableCaption(tag), "");
  }
}

TEST(DebugTables, ParameterTableCaptionNamesTheRecord) {
  TPacientInfo r;
  r.PacientNum = 4711;
  r.setFIO("ИВАНОВА МАРИЯ ПЕТРОВНА");
  r.setBirthYear(1971);
  r.setSex(TSex::sFemale);
  // Number, full name, birth year and sex are set two spaces apart, and sFemale comes out as Ж.
  EXPECT_EQ(paramTableCaption(r), "Таблица параметров   4711  ИВАНОВА МАРИЯ ПЕТРОВНА  1971  Ж");
  EXPECT_EQ(recordCaption(r).number, 4711);
  EXPECT_EQ(recordCaption(r).fullName, "ИВАНОВА МАРИЯ ПЕТРОВНА");
}

}  // namespace
}  // namespace talvesk::workplace
