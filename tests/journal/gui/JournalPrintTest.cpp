/*
 * Prints journals of different lengths to PDF and reads them back with the external tools
 * pdftotext and pdfinfo. Each page must be landscape and start with the header lines, and across
 * all pages every study must be listed once. Without the tools the test is skipped.
 */
#include <gtest/gtest.h>

#include <QPdfWriter>

#include "PdfText.h"
#include "TestSupport.h"
#include "WorkstationFixture.h"
#include "journal/JournalModel.h"

namespace talvesk::journal {
namespace {

JournalText journalOf(int studies) {
  std::vector<JournalRow> rows;
  for (int i = 1; i <= studies; ++i) {
    JournalRow r;
    r.studyId = i;
    // The number is padded to three digits, as in ПАЦИЕНТ007. The common prefix occurs once per
    // study, which lets the test count listed studies by searching for it.
    r.surname = QStringLiteral("ПАЦИЕНТ%1").arg(i, 3, 10, QLatin1Char('0'));
    r.name = "ИВАН";
    r.patronymic = "ИВАНОВИЧ";
    r.inputDateTime = QDateTime({2024, 3, 5}, {10, 0});
    r.birthDate = {1960, 1, 1};
    r.gender = 1;
    rows.push_back(r);
  }
  return buildJournalText("ТАЛВЕСК-12", "ГОРОДСКАЯ БОЛЬНИЦА", {2024, 3, 1}, {2024, 3, 31}, {false, false, false},
                          rows, std::vector<QString>(rows.size()));
}

// minPages is a lower bound, since the exact page breaks depend on the fonts in use.
struct PrintCase {
  const char* name;
  int studies;
  int minPages;
};

TEST(JournalPrint, LandscapePagesEachHeadedByTheHeaderLines) {
  if (!test::havePdfTools()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
  // Qt needs an application object before fonts can be used for painting.
  test::qtApp();
  const PrintCase cases[] = {{"no study", 0, 1}, {"a few", 3, 1}, {"many", 150, 3}};
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const JournalText text = journalOf(c.studies);
    test::TempDir dir;
    const auto file = dir / "journal.pdf";
    const int pages = test::printToPdf(file, [&](QPdfWriter& pdf) { return printJournal(text, pdf); });
    EXPECT_GE(pages, c.minPages);
    const QStringList pdf = test::pdfPages(file);
    ASSERT_EQ(pdf.size(), pages);
    const auto size = test::pdfPageSize(file);
    ASSERT_TRUE(size);
    EXPECT_GT(size->width(), size->height());
    int listed = 0;
    for (const QString& page : pdf) {
      const QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      // Guards the fixed indexes below. An empty journal must meet it too, so its single page
      // still has the header, the column titles and something after them.
      ASSERT_GE(lines.size(), 5);
      EXPECT_EQ(lines[0].trimmed(), "\"ТАЛВЕСК-12\"");
      EXPECT_EQ(lines[1].trimmed(), "ГОРОДСКАЯ БОЛЬНИЦА");
      EXPECT_EQ(lines[2].trimmed(), "Журнал регистрации ЭКГ с 01.03.24 по 31.03.24");
      EXPECT_TRUE(lines[3].contains("Фамилия")) << lines[3].toStdString();
      listed += int(page.count(QStringLiteral("ПАЦИЕНТ")));
    }
    EXPECT_EQ(listed, c.studies);  // every study once, none lost at a page break
    EXPECT_TRUE(pdf.back().contains(QString(10, QChar(0x2014))));  // the closing rule
  }
}

}  // namespace
}  // namespace talvesk::journal
