// The consultation's lists: rows last section first, the first entry of a
// study removed, the whole list removed, and the study an announcement names.

#include <gtest/gtest.h>

#include "AnswerListFiles.h"
#include "TestSupport.h"
#include "archive/AnswerList.h"
#include "core/IniFile.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::archive {
namespace {
namespace fs = std::filesystem;

std::vector<QString> fios(const fs::path& file) {
  std::vector<QString> out;
  for (const AnswerListRow& r : ReadAnswerList(file)) out.push_back(r.fio);
  return out;
}

TEST(AnswerListTest, LastSectionFirstAndDeletions) {
  test::TempDir d;
  test::writeAnswerList(d.path() / "Answer.ini", {{101, 5}, {102, 7}, {103, 5}});
  const fs::path file = AnswerListFile(d.path(), QStringLiteral("Answer"));
  const auto rows = ReadAnswerList(file);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, QStringLiteral("5"));
  EXPECT_EQ(rows[0].fio, QStringLiteral("Пациент 103"));
  EXPECT_EQ(rows[0].dateTime, QStringLiteral("01.02.2026 9:00:00"));
  EXPECT_EQ(rows[0].birthYear, QStringLiteral("1950"));
  EXPECT_EQ(rows[0].gender, QStringLiteral("Ж"));

  // Either row of study 5 removes the section that comes first in the file.
  ASSERT_TRUE(tele::EraseFirstWithId(file, *StudyNumberOf(rows[0].id)));
  EXPECT_EQ(fios(file), (std::vector<QString>{QStringLiteral("Пациент 103"), QStringLiteral("Пациент 102")}));
  ASSERT_TRUE(tele::DeleteAll(file));
  EXPECT_TRUE(ReadAnswerList(file).empty());
}

TEST(AnswerListTest, FileNameInAnyCaseAndWhatOpens) {
  test::TempDir d;
  test::writeAnswerList(d.path() / "queue.ini", {{9, 3}});
  EXPECT_EQ(ReadAnswerList(AnswerListFile(d.path(), QStringLiteral("Queue"))).size(), 1u);
  EXPECT_TRUE(ReadAnswerList(AnswerListFile(d.path(), QStringLiteral("Described"))).empty());
  EXPECT_TRUE(ListOpensStudies(QStringLiteral("Answer")));
  EXPECT_TRUE(ListOpensStudies(QStringLiteral("Queue")));
  EXPECT_FALSE(ListOpensStudies(QStringLiteral("Described")));
  EXPECT_FALSE(StudyNumberOf(QStringLiteral("12a")));
  EXPECT_EQ(StudyOfAnswerText(QStringLiteral("  1234 Иванов И.И. 01.02.2026")), 1234);
  EXPECT_EQ(StudyOfAnswerText(QStringLiteral("77")), 77);
  EXPECT_FALSE(StudyOfAnswerText(QStringLiteral("Иванов 77")));
}

}  // namespace
}  // namespace talvesk::archive
