/*
 * Checks the statistic report from hand-made rows to printed pages. A Fixture supplies rows, area
 * names, finding nodes and a query for March 2024; a test adjusts them, calls count() to turn them
 * into counts, and has buildStatisticReport fill a QTextDocument. That document is then compared
 * as plain lines, inspected block by block for its formats, or printed to a PDF whose text is read
 * back. The last test goes through StatisticModel instead, with examinations in a database and a
 * scripted answer to the print question.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "PdfText.h"
#include "TestSupport.h"
#include "WorkstationFixture.h"
#include "journal/StatisticModel.h"
#include "journal/StatisticReport.h"

namespace talvesk::journal {
namespace {

// The document as lines: a paragraph's text, or for a table "[table]" and
// then one line per row with the texts of its cells joined by "|" (a cell
// spanning several columns once). Paragraphs of a cell join with "/".
QStringList documentLines(QTextDocument& d) {
  QStringList out;
  // The root frame yields paragraphs and child frames in document order. currentFrame is null for
  // a paragraph, so the table branch is tried first and the block is used otherwise.
  for (auto it = d.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
      out << QStringLiteral("[table]");
      for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns();) {
          const QTextTableCell cell = table->cellAt(r, c);
          QStringList paragraphs;
          for (auto ci = cell.begin(); !ci.atEnd(); ++ci) paragraphs << ci.currentBlock().text();
          cells << paragraphs.join(QLatin1Char('/'));
          // cellAt returns the same merged cell for each column it covers, so stepping by the span
          // lists it once. A title over nine columns comes out as one text and not nine.
          c += cell.columnSpan();
        }
        out << cells.join(QLatin1Char('|'));
      }
    } else if (it.currentBlock().isValid()) {
      out << it.currentBlock().text();
    }
  }
  return out;
}

// Makes a row whose person was born in 1960 and so counts as 64 in 2024, which the age variants
// rely on. Codes are stored as bytes, so they must lie within 0 to 255, and the list must fit into
// Codes.
StatisticRow row(QDate day, int gender, int area, std::initializer_list<int> codes) {
  StatisticRow r;
  r.ExamDate = dayNumber(day);
  r.BirthYear = 1960;
  r.Gender = std::uint8_t(gender);
  r.AreaCode = area;
  std::size_t i = 0;
  for (int c : codes) r.Codes[i++] = std::uint8_t(c);
  return r;
}

// Section 1 with an answer of its own and a group of two answers; section 4
// with one answer.
std::vector<FindingNode> findingNodes() {
  // A node with zero in the third place is a heading, and its code list unites those of the
  // answers below it: group 7 has {2, 3}, section 1 has {1, 2, 3}. The section nodes carry no
  // name, yet the report prints one. The blanks around "Блокады ножек" are there to be trimmed,
  // and the last text appears in brackets after the name, as in "Блокада правой ножки (полная)".
  return {
      {1, 0, 0, {1, 2, 3}, "", ""},
      {1, 0, 1, {1}, "Синусовая тахикардия", ""},
      {1, 7, 0, {2, 3}, "  Блокады ножек  ", ""},
      {1, 7, 2, {2}, "Блокада правой ножки", "полная"},
      {1, 7, 3, {3}, "Блокада левой ножки", ""},
      {4, 0, 0, {10}, "", ""},
      {4, 0, 10, {10}, "Депрессия ST", ""},
  };
}

struct Fixture {
  Fixture() {
    test::qtApp();
    // The query covers March only, so four of the five rows count. The first and the last day of
    // the month are both present and must be included, while 1 April must not.
    rows = {
        row({2024, 3, 1}, 1, 1, {1, 2}),    // a man of area 1 with two answers of section 1
        row({2024, 3, 15}, 0, 1, {2, 3}),   // a woman of area 1, both answers of the group
        row({2024, 3, 31}, 0, 2, {10}),     // a woman of area 2
        row({2024, 3, 20}, 1, 0, {}),       // no area, no findings
        row({2024, 4, 1}, 1, 2, {10}),      // after the period
    };
    names.areaById = {{1, "Участок 1"}, {2, "Участок 2"}};
    names.areas = sortedNames(names.areaById);
    nodes = findingNodes();
    in.titleLine = "ТАЛВЕСК-12 5.1";
    in.query.year = 2024;
    in.query.startMonth = 3;
    in.query.endMonth = 3;
    in.query.endDay = 31;
    in.query.currentYear = 2024;
    in.options.areaTable = true;
  }
  // Kept apart from the constructor because it reads rows, nodes and the query as they are now: a
  // test changes those first and counts afterwards. Options, logo and consultations are not passed
  // to the count and may be set later.
  void count() { in.counts = CountStatistics(rows, names, nodes, in.query); }
  std::vector<StatisticRow> rows;
  YearNames names;
  std::vector<FindingNode> nodes;
  StatisticReportInput in;
};

TEST(StatisticReport, TheTextOfAHandMadeCount) {
  Fixture f;
  f.count();
  QTextDocument d;
  buildStatisticReport(d, f.in);
  // Section 1 is found in 2 of 4 rows, hence 50.00, although its answers add up to 1 + 2 + 1 = 4:
  // a row with several answers counts once for the section. "Синусовая тахикардия" occurs in 1 of
  // those 2 rows, 50.00 in the group, and in 1 of all 4, 25.00. The row without an area is listed
  // last, with no number of its own.
  const QStringList expected = {
      "",
      "\"ТАЛВЕСК-12 5.1\"                ",
      "Статистика за 2024 год (c 01.03.2024 по 31.03.2024).",
      "",
      "Всего проведено обследований: 4",
      "",
      "Из них по полу пациента: ",
      " • Пациентов мужского пола: 2",
      " • Пациентов женского пола: 2",
      "",
      "[table]",
      "Из них по участкам:",
      "№|Участок|Кол-во|№|Участок|Кол-во|№|Участок|Кол-во",
      "1| Участок 1|2|2| Участок 2|1|| <не задан>|1",
      "",
      "[table]",
      "У больных зафиксированы следующие нарушения:",
      "№|  Нарушение|Пациентов/с нарушением|% в группе|% от общего/числа пациентов",
      "|Нарушения ритма|2|-|50.00",
      "1| Синусовая тахикардия|1|50.00|25.00",
      "+|Блокады ножек|2|100.00|50.00",
      "2| Блокада правой ножки (полная)|2|100.00|50.00",
      "3| Блокада левой ножки|1|50.00|25.00",
      "|Нарушения реполяризации|1|-|25.00",
      "1| Депрессия ST|1|100.00|25.00",
      "",
  };
  EXPECT_EQ(documentLines(d), expected);
}

// The logo stands in a paragraph of its own under the header line; a file
// that is no image is left out and the report goes on.
TEST(StatisticReport, TheLogoStandsUnderTheHeaderLineWhenItCanBeRead) {
  test::TempDir dir;
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString((dir / "logo.png").string())));
  test::writeFile(dir / "broken.png", "not an image");
  for (const char* name : {"logo.png", "broken.png", "missing.png"}) {
    Fixture f;
    f.count();
    f.in.logo = QString::fromStdString((dir / name).string());
    QTextDocument d;
    buildStatisticReport(d, f.in);
    // The first block is empty and the second is the header line, so the logo, if there is one,
    // must be in the third.
    const QTextBlock under = d.firstBlock().next().next();
    // A paragraph without text has no fragments, so begin is compared with end before the first
    // fragment is looked at.
    const bool image = under.begin() != under.end() && under.begin().fragment().charFormat().isImageFormat();
    EXPECT_EQ(image, std::string(name) == "logo.png") << name;
    // Without an image the period line moves up into the third block; no empty paragraph may stay
    // behind for a logo that could not be read.
    const QTextBlock period = image ? under.next() : under;
    EXPECT_TRUE(period.text().startsWith("Статистика за 2024")) << name;
  }
}

TEST(StatisticReport, TheHeaderLineStandsAloneOnTheRightInSmallPrint) {
  Fixture f;
  f.count();
  QTextDocument d;
  buildStatisticReport(d, f.in);
  const QTextBlock first = d.firstBlock();
  EXPECT_TRUE(first.text().isEmpty());
  const QTextBlock header = first.next();
  ASSERT_EQ(header.text(), "\"ТАЛВЕСК-12 5.1\"" + QString(16, ' '));
  // The alignment also carries vertical bits, so only the horizontal ones are compared.
  EXPECT_EQ(header.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  const QTextCharFormat font = header.begin().fragment().charFormat();
  EXPECT_EQ(font.fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(font.fontPointSize(), 6);
  // The year is the value of its line, in bold; the rest of the line is not.
  const QTextBlock period = header.next();
  QStringList bold;
  // Text is split into fragments where its format changes, so the bold year is a fragment of its
  // own. Comparing the whole list also catches bold in any other place.
  for (auto it = period.begin(); !it.atEnd(); ++it)
    if (it.fragment().charFormat().fontWeight() == QFont::Bold) bold << it.fragment().text();
  EXPECT_EQ(bold, QStringList{"2024"});
}

struct VariantCase {
  const char* name;
  SexFilter sex;
  int minAge, maxAge;
  bool wardCaption;
  QChar separator;
  // An entry of present has to equal a whole line of the document, while an entry of absent must
  // not occur even inside one.
  QStringList present, absent;
};

TEST(StatisticReport, SexAgeCaptionAndSeparatorVariants) {
  // An age bound of 0 means no bound: with 0 and 0 the age line is missing, and with 0 and 70 it
  // reads only "до 70". A report for one sex replaces both the total and the split by sex with a
  // single line.
  const VariantCase cases[] = {
      {"men only", SexFilter::Male, 0, 0, false, '.',
       {" Обследовано пациентов мужского пола: 2"},
       {"Всего проведено обследований: 4", "Из них по полу пациента: ", "Возрастная группа :"}},
      {"women only", SexFilter::Female, 0, 0, false, '.', {" Обследовано пациентов женского пола: 2"}, {}},
      {"both age bounds", SexFilter::Any, 64, 64, false, '.', {"Возрастная группа : от 64 до 64"}, {}},
      {"maximum only", SexFilter::Any, 0, 70, false, '.', {"Возрастная группа : до 70"}, {}},
      {"wards and a decimal comma", SexFilter::Any, 0, 0, true, ',',
       {"№|Палата|Кол-во|№|Палата|Кол-во|№|Палата|Кол-во", "1| Синусовая тахикардия|1|50,00|25,00"},
       {"50.00"}},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.in.query.sex = c.sex;
    f.in.query.minAge = c.minAge;
    f.in.query.maxAge = c.maxAge;
    f.in.options.wardCaption = c.wardCaption;
    f.in.options.decimalSeparator = c.separator;
    // Sex and ages belong to the query, so the count has to come after they are set.
    f.count();
    QTextDocument d;
    buildStatisticReport(d, f.in);
    const QStringList lines = documentLines(d);
    for (const QString& p : c.present) EXPECT_TRUE(lines.contains(p)) << p.toStdString();
    for (const QString& a : c.absent)
      for (const QString& l : lines) EXPECT_FALSE(l.contains(a)) << a.toStdString();
  }
}

TEST(StatisticReport, ConsultationsComeBeforeTheAreasWithTheirOwnTable) {
  Fixture f;
  f.count();
  f.in.options.areaTable = false;
  // The counts 1 + 2 add up to the total of 3. A consultant without a name is printed as a blank,
  // not as "<не задан>" like a missing area, and the unused third of the table row stays as empty
  // cells.
  f.in.consultations = ConsultationCounts{3, {{"", 1}, {"СИДОРОВ", 2}}};
  QTextDocument d;
  buildStatisticReport(d, f.in);
  const QStringList lines = documentLines(d);
  const qsizetype at = lines.indexOf("Всего проконсультировано обследований: 3");
  ASSERT_GE(at, 0);
  EXPECT_EQ(lines.mid(at + 1, 4), (QStringList{"[table]", "Из них по консультантам:",
                                               "№|Фамилия|Кол-во|№|Фамилия|Кол-во|№|Фамилия|Кол-во",
                                               "1| |1|2| СИДОРОВ|2|||"}));
  EXPECT_FALSE(lines.contains("Из них по участкам:"));
}

TEST(StatisticReport, ThePdfHasTheTextsAndThePagesItCounts) {
  if (!test::havePdfTools()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
  Fixture f;
  // Sixty answers of "Прочее", each found once: a findings table of more than one page.
  f.nodes.push_back({6, 0, 0, {}, "", ""});
  for (int k = 0; k < 60; ++k) {
    // findingNodes returns 7 nodes, so the section node just added has index 7. It must list the
    // codes of its answers too, as the other section nodes do.
    f.nodes[7].codes.push_back(100 + k);
    f.nodes.push_back({6, 0, 100 + k, {100 + k}, "Находка номер " + std::to_string(k + 1), ""});
  }
  for (int k = 0; k < 6; ++k) {
    std::initializer_list<int> none{};
    StatisticRow r = row({2024, 3, 2}, 0, 2, none);
    // Row k takes the ten codes from 100 + 10k, so the six rows cover 100 to 159 without overlap.
    // Together with the fixture's four rows in March that makes the 10 examinations expected
    // below.
    for (int j = 0; j < 10; ++j) r.Codes[std::size_t(j)] = std::uint8_t(100 + k * 10 + j);
    f.rows.push_back(r);
  }
  f.count();
  QTextDocument d;
  buildStatisticReport(d, f.in);
  test::TempDir dir;
  const auto file = dir / "report.pdf";
  const int pages = test::printToPdf(file, [&](QPdfWriter& pdf) { return printDocument(d, pdf); });
  const QStringList text = test::pdfPages(file);
  ASSERT_GE(pages, 2);
  // The count returned by the print must match the pages really found in the file.
  EXPECT_EQ(text.size(), pages);
  const QString all = text.join(QLatin1Char('\n'));
  for (const char* s : {"Статистика за 2024 год", "Всего проведено обследований: 10", "Из них по участкам:",
                        "Нарушения ритма", "Блокада правой ножки (полная)", "Находка номер 60", "<не задан>"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s;
  // The captions of the findings table repeat at the top of the next page.
  EXPECT_TRUE(text[1].contains("У больных зафиксированы следующие нарушения:"));
}

TEST(StatisticReport, ThePrintAsksWithThePageCountItPrints) {
  if (!test::havePdfTools()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
  test::qtApp();
  test::JournalWorkstation w;
  std::vector<FindingNode> nodes{{6, 0, 0, {}, "", ""}};
  for (int k = 0; k < 80; ++k) {
    nodes[0].codes.push_back(100 + k);
    nodes.push_back({6, 0, 100 + k, {100 + k}, "Находка номер " + std::to_string(k + 1), ""});
  }
  // Eight examinations of ten codes each cover 100 to 179, so each of the 80 findings occurs once
  // and the table needs more than one page.
  for (int k = 0; k < 8; ++k) {
    Examination e;
    e.when = QDateTime({2024, 3, 2}, {9, 0});
    e.birthYear = 1960;
    for (int j = 0; j < 10; ++j) e.codes[std::size_t(j)] = std::uint8_t(100 + k * 10 + j);
    QString error;
    ASSERT_TRUE(AddExamination(w.work(), e, "Б", &error)) << error.toStdString();
  }
  StatisticModel model(w.state, {}, [&] { return nodes; });
  model.create();
  ASSERT_TRUE(model.show());
  test::TempDir dir;
  const auto file = dir / "print.pdf";
  QTextDocument memo;
  int printed = 0;
  {
    // The block ends the writer's life before the file is read, since QPdfWriter completes the
    // file only when it is destroyed.
    QPdfWriter pdf(QString::fromStdString(file.string()));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);  // the print turns it back to portrait
    w.messages.answers = {0};
    printed = model.print(memo, pdf);
  }
  ASSERT_GE(printed, 2);
  // The question is put before printing, so the number in it has to be worked out beforehand and
  // still equal the pages printed.
  EXPECT_EQ(w.messages.texts("choose"),
            std::vector<std::string>{"Напечатать статистический отчет? (" + std::to_string(printed) + ")"});
  EXPECT_EQ(test::pdfPages(file).size(), printed);
  const auto size = test::pdfPageSize(file);
  ASSERT_TRUE(size);
  EXPECT_LT(size->width(), size->height());

  // "Нет" prints nothing.
  w.messages.entries.clear();
  w.messages.answers = {1};
  QPdfWriter none(QString::fromStdString((dir / "none.pdf").string()));
  // The question is asked again, but a refusal returns 0 pages.
  EXPECT_EQ(model.print(memo, none), 0);
  EXPECT_EQ(w.messages.texts("choose").size(), 1u);
}

}  // namespace
}  // namespace talvesk::journal
