// The workbook export read back from its file (the .xlsx unzipped, the first
// worksheet parsed): the header and cycle blocks with their values, labels,
// merges and borders, the file name, and the failures that save nothing. The
// last test exports a real ECG stored and measured through the work place.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "WorkplaceFixture.h"
#include "XlsxReader.h"
#include "workplace/WorkbookExport.h"

namespace talvesk::workplace {
namespace {

const QDateTime kNow(QDate(2024, 7, 15), QTime(10, 30, 5));

// Lead n of the analysis tables is in column H + n - 1.
std::string cell(int lead, int row) { return std::string(1, char('H' + lead - 1)) + std::to_string(row); }
// Row n of cycle k of the block starting at R.
int rowOf(int R, int k, int n) { return R + 2 + kExportRowsPerCycle * (k - 1) + n - 1; }

ExportMeasures measures(int cycles) {
  ExportMeasures m;
  m.cycles = cycles;
  m.c3.resize(std::size_t(cycles));
  m.p3.resize(std::size_t(cycles));
  for (int k = 1; k <= cycles; ++k) {
    auto& v1 = m.c3[std::size_t(k - 1)][6];
    v1[24 - 1] = 0.1f, v1[25 - 1] = 0.16f;       // P 100 ms, PQ 160 ms
    v1[28 - 1] = 0.1f, v1[29 - 1] = 0.4f;        // QRS 100 ms, QT 400 ms
    v1[5 - 1] = 123.4f, v1[2 - 1] = 5.0f;        // R amplitude, second P part
    v1[4 - 1] = 0.0004f;                         // rounds to nothing
    m.p3[std::size_t(k - 1)][6] = 1;
  }
  for (int j = 0; j <= cycles + 1 && j <= kExportMaxCycles; ++j) m.rr[std::size_t(j)] = 200;  // 800 ms
  return m;
}

class FakeSource : public IExportSource {
 public:
  std::map<int, ExportStudy> studies;
  std::map<int, QString> names{{7, "ИНФАРКТ МИОКАРДА"}, {30, "СВОЙ ДИАГНОЗ"}};
  std::vector<int> selected;
  bool failLookup = false;

  ExportStudy select(int id) override {
    selected.push_back(id);
    auto it = studies.find(id);
    if (it == studies.end()) throw std::runtime_error("SelectPacient " + std::to_string(id));
    return it->second;
  }
  std::optional<QString> diagnosisName(int code, QString* error) override {
    if (failLookup) {
      *error = "lost connection";
      return std::nullopt;
    }
    return names.count(code) ? names[code] : QString();
  }
};

ExportStudy study(int number, const QString& fio, int cycles) {
  ExportStudy s;
  s.studyNumber = number;
  s.fio = fio;
  s.inputDate = QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7));
  s.birthday = QDate(1950, 1, 2);
  s.area = "УЧАСТОК 3";
  s.sex = "М";
  s.card = "К-17";
  s.constitution = 1;
  s.medicament = 3;
  s.measures = measures(cycles);
  return s;
}

double number(const test::XlsxContent& x, const std::string& ref) { return std::stod(x.text(ref)); }

TEST(WorkbookExportTest, TwoStudiesReadBackWithTheValuesOfTheirRows) {
  test::TempDir dir;
  FakeSource source;
  source.studies[101] = study(101, "ТЕСТ ТЕСТ", 10);
  source.studies[102] = study(102, "ВТОРОЙ ПАЦИЕНТ", 2);
  source.studies[102].diagnosis1 = 7;
  source.studies[102].daysAfterInfarct = 12;
  source.studies[102].diagnosis2 = 30;
  std::vector<QString> progress;
  WorkbookExport exporter(source, dir.path(), [] { return kNow; });
  exporter.progress = [&](const QString& t) { progress.push_back(t); };
  const ExportResult r = exporter.ExportToExcel({101, 102});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.file, dir.path() / "xls" / "2_150724103005.xlsx");
  EXPECT_EQ(source.selected, (std::vector<int>{101, 102}));
  EXPECT_EQ(progress, (std::vector<QString>{"     Выгрузка данных...   ", " Выгрузка 1 из 2  ...", " Выгрузка 2 из 2  ..."}));

  const auto x = test::readXlsx(r.file);
  EXPECT_EQ(x.text("C1"), "15.07.2024");
  EXPECT_EQ(x.text("D1"), "2");
  EXPECT_EQ(x.at("D1")->type, "");  // a number
  // Header of the first study.
  EXPECT_EQ(x.text("B3"), "101");
  EXPECT_EQ(x.at("B3")->type, "");
  EXPECT_EQ(x.text("C3"), "05.03.2024 9:05:07");
  EXPECT_EQ(x.text("D3"), "УЧАСТОК 3");
  EXPECT_EQ(x.text("B4"), "ТЕСТ ТЕСТ");
  EXPECT_EQ(x.at("B4")->vertical, "top");
  EXPECT_EQ(x.text("B5"), "02.01.1950");
  EXPECT_EQ(x.text("C5"), "М");
  EXPECT_EQ(x.text("D5"), "Гиперстеник");
  EXPECT_EQ(x.text("B6"), " обследование");
  EXPECT_EQ(x.text("B7"), "кордарон");
  EXPECT_EQ(x.text("B9"), "К-17");
  EXPECT_EQ(x.text("F3"), "No QRST");
  EXPECT_TRUE(x.at("F3")->bold);
  EXPECT_EQ(x.text("H3"), "отведение");
  EXPECT_EQ(x.at("H3")->horizontal, "center");
  EXPECT_EQ(x.text("H4"), "I");
  EXPECT_EQ(x.text("N4"), "V1");
  EXPECT_EQ(x.text("S4"), "V6");
  for (const char* m : {"B4:D4", "B6:D6", "F3:G4", "H3:S3", "F5:F49", "F50:F94"}) EXPECT_TRUE(x.merges.count(m)) << m;

  // The labels of a cycle block and the cycle number.
  EXPECT_EQ(x.text("G5"), "[1] дл PQ [мс]");
  EXPECT_EQ(x.text("G40"), "[36] СП []");
  EXPECT_EQ(x.text("G49"), "[45] RRi+1 [мс]");
  EXPECT_EQ(x.text("G50"), "[1] дл PQ [мс]");
  EXPECT_EQ(x.text("F5"), "1");
  EXPECT_EQ(x.text("F50"), "2");

  // V1 of cycle 1: P 100 ms and PQ 160 ms.
  const int R = 3;
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 1))), "160");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 2))), "100");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 3))), "60");
  EXPECT_DOUBLE_EQ(number(x, cell(7, rowOf(R, 1, 42))), 1.67);
  // Amplitude / 10 in 15 significant digits of the single-precision value.
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 15))), "12.3400001525879");
  EXPECT_NEAR(number(x, cell(7, rowOf(R, 1, 8))), -0.5, 1e-9);    // the second P part negated
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 13))), "");                // rounds to 0
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 31))), "400");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 33))), "300");
  EXPECT_DOUBLE_EQ(number(x, cell(7, rowOf(R, 1, 36))), 0.5);
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 38))), "1");
  // Cycle 1 has no QTc, JTc and RRi-1; cycle 2 has them.
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 32))), "");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 34))), "");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 43))), "");
  EXPECT_EQ(x.text(cell(7, rowOf(R, 1, 44))), "800");
  EXPECT_DOUBLE_EQ(number(x, cell(7, rowOf(R, 2, 32))), 447.2);  // 400 / sqrt(0.8)
  EXPECT_DOUBLE_EQ(number(x, cell(7, rowOf(R, 2, 34))), 335.4);
  EXPECT_EQ(x.text(cell(7, rowOf(R, 2, 43))), "800");
  // Other leads are empty.
  EXPECT_EQ(x.text(cell(1, rowOf(R, 1, 1))), "");

  // Borders: the header box and the block edges.
  EXPECT_EQ(x.at("B3")->sides[0], "medium");
  EXPECT_EQ(x.at("B5")->sides[3], "thin");
  EXPECT_EQ(x.at("G6")->sides[1], "medium");
  EXPECT_EQ(x.at("G6")->sides[3], "thin");
  EXPECT_EQ(x.at("G49")->sides[3], "medium");
  EXPECT_EQ(x.at("G5")->horizontal, "left");
  EXPECT_EQ(x.at("S6")->sides[1], "medium");
  EXPECT_EQ(x.at("M6")->sides[1], "thin");
  EXPECT_EQ(x.at("M49")->sides[3], "medium");
  EXPECT_EQ(x.at("H4")->sides[1], "thin");
  EXPECT_EQ(x.at("H4")->sides[2], "medium");

  // Ten cycles take rows R..R+451; the next block starts at R+453.
  EXPECT_EQ(x.text("G454"), "[45] RRi+1 [мс]");
  EXPECT_EQ(x.text("B455"), "");
  EXPECT_EQ(x.text("B456"), "102");
  EXPECT_EQ(x.text("B459"), "ИНФАРКТ МИОКАРДА (12 дней), СВОЙ ДИАГНОЗ");
  EXPECT_EQ(x.text(cell(7, rowOf(456, 2, 44))), "800");
}

TEST(WorkbookExportTest, OneStudyIsNamedAfterItsPatient) {
  struct Case {
    QString fio;
    std::string file;
  };
  const Case cases[] = {{"ТЕСТ ТЕСТ", "ТЕСТ_ТЕСТ_150724103005.xlsx"},
                        {"ИВАНОВ/ПЕТРОВ И:И", "ИВАНОВ_ПЕТРОВ_И_И_150724103005.xlsx"},
                        {"../ВЫШЕ", ".._ВЫШЕ_150724103005.xlsx"}};
  for (const auto& c : cases) {
    test::TempDir dir;
    FakeSource source;
    source.studies[5] = study(5, c.fio, 1);
    const ExportResult r = WorkbookExport(source, dir.path(), [] { return kNow; }).ExportToExcel({5});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.file, dir.path() / "xls" / c.file);
    EXPECT_TRUE(std::filesystem::exists(r.file));
  }
  // Three studies exported then give 3_...; a second export in the same second keeps the first.
  test::TempDir dir;
  FakeSource source;
  for (int id : {1, 2, 3}) source.studies[id] = study(id, "А Б", 1);
  WorkbookExport exporter(source, dir.path(), [] { return kNow; });
  EXPECT_EQ(exporter.ExportToExcel({1, 2, 3}).file, dir.path() / "xls" / "3_150724103005.xlsx");
  EXPECT_EQ(exporter.ExportToExcel({1, 2, 3}).file, dir.path() / "xls" / "3_150724103005_2.xlsx");
}

TEST(WorkbookExportTest, AStudyWithoutCyclesKeepsItsHeaderFromTheNextBlock) {
  test::TempDir dir;
  FakeSource source;
  source.studies[1] = study(1, "ПЕРВЫЙ", 0);
  source.studies[2] = study(2, "ВТОРОЙ", 1);
  const ExportResult r = WorkbookExport(source, dir.path(), [] { return kNow; }).ExportToExcel({1, 2});
  ASSERT_TRUE(r.ok);
  const auto x = test::readXlsx(r.file);
  EXPECT_EQ(x.text("B3"), "1");
  EXPECT_EQ(x.text("B9"), "К-17");  // the card of the first study stays
  EXPECT_EQ(x.text("B11"), "2");
  EXPECT_EQ(x.text("G13"), "[1] дл PQ [мс]");
}

TEST(WorkbookExportTest, TheLastCycleOfTheTableHasNoFollowingInterval) {
  ExportMeasures m = measures(kExportMaxCycles);
  m.rr.fill(200);
  EXPECT_FALSE(exportRowValue(m, 7, kExportMaxCycles, 36));
  EXPECT_FALSE(exportRowValue(m, 7, kExportMaxCycles, 45));
  EXPECT_EQ(exportRowValue(m, 7, kExportMaxCycles, 44), 800);
  EXPECT_EQ(exportRowValue(m, 7, kExportMaxCycles - 1, 45), 800);
}

TEST(WorkbookExportTest, DiagnosisTexts) {
  struct Case {
    int d1, d2, days;
    QString text;
  };
  const Case cases[] = {
      {0, 0, 0, " обследование"},
      {7, 0, 12, "ИНФАРКТ МИОКАРДА (12 дней)"},
      {7, 0, 0, "ИНФАРКТ МИОКАРДА"},
      {30, 7, 3, "СВОЙ ДИАГНОЗ, ИНФАРКТ МИОКАРДА (3 дней)"},
      {31, 0, 0, "обследование"},  // a code without a name
  };
  FakeSource source;
  for (const auto& c : cases) {
    ExportStudy s;
    s.diagnosis1 = c.d1, s.diagnosis2 = c.d2, s.daysAfterInfarct = c.days;
    QString error;
    EXPECT_EQ(exportDiagnosisText(s, source, &error), c.text) << c.d1 << " " << c.d2;
  }
  EXPECT_EQ(medicationName(10), "");
  EXPECT_EQ(medicationName(6), "Антогонисты Ca");
  EXPECT_EQ(constitutionName(2), "Астеник");
}

TEST(WorkbookExportTest, AFailingStepSavesNothing) {
  test::TempDir dir;
  FakeSource source;
  source.studies[1] = study(1, "А", 1);
  source.studies[1].diagnosis1 = 30;
  WorkbookExport exporter(source, dir.path(), [] { return kNow; });
  ExportResult r = exporter.ExportToExcel({1, 99});  // 99 cannot be selected
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "SelectPacient 99");
  source.failLookup = true;
  r = exporter.ExportToExcel({1});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "lost connection");
  r = exporter.ExportToExcel({});
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.file.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "xls") && !std::filesystem::is_empty(dir.path() / "xls"));
}

TEST(WorkbookExportTest, ARealEcgMeasuredInTheWorkplace) {
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  w.katalog.StudyNum = id;
  test::TempDir dir;
  WorkplaceExportSource source(*w.model);
  const ExportResult r = WorkbookExport(source, dir.path(), [] { return kNow; }).ExportToExcel({id});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.file.filename(), "ПЕТРОВ_ИВАН_ИВАНОВИЧ_150724103005.xlsx");
  ASSERT_NE(w.model->lastWorkArea(), nullptr);
  const ExportMeasures m = exportMeasures(*w.model->lastWorkArea());
  ASSERT_GT(m.cycles, 2);
  const auto x = test::readXlsx(r.file);
  EXPECT_EQ(x.text("B3"), std::to_string(id));
  EXPECT_EQ(x.text("B4"), "ПЕТРОВ ИВАН ИВАНОВИЧ");
  EXPECT_EQ(x.text("C3"), "05.03.2024 10:30:00");
  // Every value of every cycle is where its row and lead put it.
  for (int k = 1; k <= m.cycles; ++k)
    for (int L = 1; L <= 12; ++L)
      for (int n : {1, 11, 15, 31, 44}) {
        const auto v = exportRowValue(m, L, k, n);
        const std::string text = x.text(cell(L, rowOf(3, k, n)));
        if (v) {
          EXPECT_DOUBLE_EQ(std::stod(text), *v) << k << " " << L << " " << n;
        } else {
          EXPECT_EQ(text, "") << k << " " << L << " " << n;
        }
      }
  // QRS duration and QT of lead II in cycle 2 are plausible.
  EXPECT_GT(number(x, cell(2, rowOf(3, 2, 11))), 40);
  EXPECT_LT(number(x, cell(2, rowOf(3, 2, 31))), 600);
  EXPECT_EQ(x.text("F" + std::to_string(rowOf(3, m.cycles, 1))), std::to_string(m.cycles));
}

}  // namespace
}  // namespace talvesk::workplace
