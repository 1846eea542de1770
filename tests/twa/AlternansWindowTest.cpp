// The alternans window offscreen over a fake work place: the report appears
// without a click, prints to a landscape PDF, is stored in a prepared
// decision document only, and an earlier study's report is appended below it
// while the open study always comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "shell/OfficePrinter.h"
#include "twa/ui/AlternansDocument.h"
#include "twa/ui/AlternansWindow.h"
#include "twa/ui/HeartWindow.h"
#include "twa/ui/OtherStudiesDialog.h"

using namespace talvesk;
using namespace talvesk::twa;

namespace {

// One application for the whole test program, never destroyed.
QApplication& app() {
  // QApplication keeps a reference to `argc` and uses `argv` for as long as it lives, so all three
  // must outlive this call. That is why they are static, like the pointer itself.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// `beats` complexes of `leads` leads, T waves alternating by `alternation`.
AlternansInput study(int leads, int beats, int alternation) {
  AlternansInput in;
  // A fixed seed gives the same noise on every run, so the checks on grades do not vary from run
  // to run.
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> noise(-6, 6);
  // One beat's length is added as a margin. The last complex writes up to 250 * beats + 9, and the
  // first one starts at 40 - 30 = 10, so no index leaves the lead.
  in.leads.assign(static_cast<std::size_t>(leads), TLeadSamples(static_cast<std::size_t>(250 * (beats + 1)), 0));
  for (int b = 0; b < beats; ++b) {
    const int base = 40 + 250 * b;
    // The positions match the bumps below: the P wave at +20, the QRS at +60, and the T wave at
    // +150 inside its search range of +100 to +200. The reference at +50 lies after P and before
    // both others.
    in.complexes.push_back({base + 50, base + 100, base + 200, 0, base + 20, base + 60});
    const int alt = b % 2 == 0 ? alternation : -alternation;
    for (auto& lead : in.leads)
      for (int j = -30; j < 220; ++j) {
        const double t = std::exp(-std::pow((j - 150) / 12.0, 2)) * (300 + alt);
        const double p = std::exp(-std::pow((j - 20) / 6.0, 2)) * (100 + alt);
        // The QRS bump has the same height in every beat, while P and T both carry `alt`. With an
        // alternation of 40 the T peaks switch between 340 and 260.
        const double qrs = std::exp(-std::pow((j - 60) / 3.0, 2)) * 1000;
        lead[static_cast<std::size_t>(base + j)] += static_cast<std::int32_t>(std::lround(t + p + qrs)) + noise(gen);
      }
  }
  return in;
}

// Stands in for the work place that opens studies. Its public fields let a test choose how a visit
// ends and read back which studies were opened, while `open` follows each visit and return as the
// currently open study.
class FakeWorkplace : public IAlternansWorkplace {
 public:
  explicit FakeWorkplace(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  int open = 41;
  std::vector<OtherStudy> others{{12, "01.02.2025 08:30:00"}, {19, "03.04.2025 09:45:00"}};
  std::vector<int> opened;  // every study the work place opened, in order
  bool visitThrows = false, visitWithoutCycles = false;
  int studyNumber() const override { return open; }
  std::string patientName() const override { return "ИВАНОВ ИВАН"; }
  std::string studyDateText() const override { return "05.03.2026 10:30:00"; }
  std::filesystem::path settingsIni() const override { return m_folder / "ecg.ini"; }
  std::filesystem::path studyDocument() const override { return m_folder / "study.xml"; }
  // The open study has twelve leads and the visited ones six without alternation, so the lead
  // count and the grades tell which of them was analysed.
  AlternansInput currentInput() const override { return study(12, 128, 40); }
  HeartRegionGrades heart{};
  HeartRegionGrades heartRegionGrades() const override { return heart; }
  std::vector<OtherStudy> otherStudies() override { return others; }
  std::optional<AlternansInput> visitStudy(int id) override {
    // The visit is recorded and `open` is changed before a failure can happen. A visit that throws
    // or yields no cycles therefore still leaves the other study open until `returnToStudy` is
    // called.
    opened.push_back(id);
    open = id;
    if (visitThrows) throw std::runtime_error("the study cannot be measured");
    if (visitWithoutCycles) return std::nullopt;
    return study(6, 128, 0);
  }
  void returnToStudy(int id) override {
    opened.push_back(id);
    open = id;
  }

 private:
  std::filesystem::path m_folder;
};

// Waits, within a generous bound, until `done` holds.
bool waitFor(const std::function<bool()>& done) {
  // Running the event loop here lets a window's timers, queued calls and paint events happen.
  // After 30 seconds the last call of `done` decides the result, so a condition that never holds
  // fails the test instead of hanging it.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

std::string readAll(const std::filesystem::path& f) {
  // Binary mode keeps the line ends as they are on disk, which the byte comparisons need. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Window {
  // The member order matters: the application must exist before any widget, and the window comes
  // last because it uses the work place and the session, so it is also destroyed first. The
  // session takes its thresholds from ecg.ini, so a test that wants other values must write the
  // file before creating a Window.
  explicit Window(const std::filesystem::path& folder) : application(app()), workplace(folder), session(folder / "ecg.ini"), w(workplace, session) {
    // Errors are collected here so that a test can count them and read their text.
    w.showError = [this](const QString& e) { errors.push_back(e); };
  }
  QApplication& application;
  FakeWorkplace workplace;
  AlternansSession session;
  std::vector<QString> errors;
  TfmTWAAnalisys w;
};

}  // namespace

TEST(AlternansWindowTest, ReportAppearsWithoutAClickAndPrintsToALandscapePdf) {
  test::TempDir dir;
  Window win(dir.path());
  TfmTWAAnalisys& w = win.w;
  EXPECT_EQ(w.windowTitle(), "Спектральный анализ альтернации PQRST");
  // Printing stays disabled until there is a report; the same button is checked again after the
  // run.
  EXPECT_FALSE(w.btnPrint->isEnabled());
  EXPECT_EQ(w.edAR_Threshold->text(), "6.000");
  EXPECT_EQ(w.edS_Threshold->text(), "7.300");
  EXPECT_EQ(w.cbProcessChannel->count(), 12);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.model().processed(); }));
  EXPECT_TRUE(w.btnPrint->isEnabled());
  EXPECT_TRUE(w.rvResults->isVisible());
  const QString text = w.model().document().toPlainText();
  EXPECT_TRUE(text.startsWith("№ 41 ИВАНОВ ИВАН 05.03.2026 10:30:00")) << text.left(80).toStdString();
  EXPECT_TRUE(text.contains("Альтернация зубца Т"));
  EXPECT_TRUE(text.contains("\"--\" - нет комплексов пригодных для анализа"));
  // Twelve alternating leads: both integral values far above 5 x 6.
  EXPECT_TRUE(text.contains("Заключение: Альтернация, характеризующая ритм выраженно патологичная"));
  // Region 3 is left out because the report never writes it. Grade 7 is the highest and needs a
  // value above 45 at the threshold of 6.
  for (const int region : {1, 2, 4, 5, 10}) EXPECT_EQ(win.session.grades[static_cast<std::size_t>(region)], 7) << region;
  EXPECT_FALSE(w.model().lastStored()) << "no decision document: nothing stored";
  EXPECT_FALSE(std::filesystem::exists(dir / "study.xml"));

  const auto pdf = dir / "report.pdf";
  bool made = false;
  // The window asks this hook for its printer. `made` proves that the hook was really used, and
  // the portrait setting makes the landscape page below the window's own doing.
  w.makePrinter = [&] {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(pdf.string()));
    p->setPageOrientation(QPageLayout::Portrait);
    made = true;
    return p;
  };
  ASSERT_TRUE(w.btnPrintClick());
  ASSERT_TRUE(made);
  const std::string bytes = readAll(pdf);
  // Searching backwards from position 0 can match only at the very start, so this checks for the
  // PDF signature as a prefix.
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
  // A4 landscape: 842 x 595 points, although the printer came portrait.
  const auto box = bytes.find("/MediaBox");
  ASSERT_NE(box, std::string::npos);
  double x0 = -1, y0 = -1, width = 0, height = 0;
  // A result of 4 means that all the numbers of the page box were read; with fewer, the size
  // checks below would compare the starting values.
  ASSERT_EQ(std::sscanf(bytes.c_str() + box, "/MediaBox [%lf %lf %lf %lf]", &x0, &y0, &width, &height), 4);
  EXPECT_NEAR(width, 842, 1);
  EXPECT_NEAR(height, 595, 1);
  // The two bytes after the bracket are the byte order mark with which a PDF marks a text string
  // as UTF-16.
  EXPECT_NE(bytes.find("/Title (\xfe\xff"), std::string::npos) << "the document's title";
  // A printer of the caller's keeps its own orientation.
  QPrinter own(QPrinter::HighResolution);
  own.setOutputFormat(QPrinter::PdfFormat);
  own.setOutputFileName(QString::fromStdString((dir / "own.pdf").string()));
  own.setPageOrientation(QPageLayout::Portrait);
  ASSERT_TRUE(printReport(w.model().document(), own));
  EXPECT_EQ(own.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_TRUE(win.errors.empty());
}

// Without a printer the report is kept as a PDF under PDF/ of the program folder.
TEST(AlternansWindowTest, WithoutAPrinterTheReportBecomesAPdfFile) {
  // The application must exist before printers are queried, and no Window has been made yet at
  // this point.
  app();
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  test::TempDir dir;
  // The override holds for the whole process. It is removed right after printing and before the
  // first ASSERT, because a failed ASSERT leaves the function at once and would pass the temporary
  // folder on to later tests.
  paths::overrideProgramDir(dir.path());
  Window win(dir.path());
  std::vector<QString> told;
  win.w.showInfo = [&](const QString& t) { told.push_back(t); };
  win.w.btnProcessTWAClick();
  const bool printed = win.w.btnPrintClick();
  paths::overrideProgramDir({});
  ASSERT_TRUE(printed);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "PDF")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("Отчёт_"));
  EXPECT_EQ(readAll(files[0]).rfind("%PDF", 0), 0u);
  // The user is told once, with the text that belongs to the path of the file really found in the
  // folder.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].toStdString(), SavedAsPdfText(files[0]));
}

TEST(AlternansWindowTest, ReportIsStoredOnlyInAPreparedDecisionDocument) {
  test::TempDir dir;
  const std::string prepared =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root><Decision_text><Other>x</Other><TWAanalisys/></Decision_text></root>\r\n";
  {
    // The unnamed stream is closed at the end of the statement, so the document is complete on
    // disk before the window looks for it.
    std::ofstream(dir / "study.xml", std::ios::binary) << prepared;
  }
  Window win(dir.path());
  win.w.show();
  ASSERT_TRUE(waitFor([&] { return win.w.model().processed(); }));
  EXPECT_TRUE(win.w.model().lastStored());
  const std::string stored = readAll(dir / "study.xml");
  // The search leaves out the closing bracket because storing adds an attribute to the node. The
  // content then starts after the next ">" and is the Base64 form of the report's UTF-8 HTML.
  const auto open = stored.find("<TWAanalisys");
  ASSERT_NE(open, std::string::npos) << stored;
  const auto start = stored.find('>', open) + 1;
  const auto end = stored.find("</TWAanalisys>", start);
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(stored.substr(open, start - open).find("dt:dt=\"bin.base64\""), std::string::npos);
  const QByteArray html = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(start, end - start)));
  QTextDocument back;
  back.setHtml(QString::fromUtf8(html));
  // Plain text is compared because the HTML need not come back character for character after being
  // parsed again.
  EXPECT_EQ(back.toPlainText(), win.w.model().document().toPlainText());
  EXPECT_NE(stored.find("<Other>x</Other>"), std::string::npos);

  // Without the node nothing is written.
  const std::string noNode = "<?xml version=\"1.0\"?>\n<root><Decision_text/></root>\n";
  {
    std::ofstream(dir / "study.xml", std::ios::binary | std::ios::trunc) << noNode;
  }
  EXPECT_FALSE(SaveReportToStudy(dir / "study.xml", "abc"));
  // The whole file is compared, so even a rewrite with the same meaning but other spacing or line
  // ends would fail.
  EXPECT_EQ(readAll(dir / "study.xml"), noNode);
}

TEST(AlternansWindowTest, ThresholdsFromTheEditsTheFileAndTheDefaults) {
  test::TempDir dir;
  {
    std::ofstream(dir / "ecg.ini") << "[AlternanceAnalisys]\r\nAR_Threshold=100\r\nEAR_Threshold=9\r\n";
  }
  Window win(dir.path());
  TfmTWAAnalisys& w = win.w;
  EXPECT_EQ(w.edAR_Threshold->text(), "100.000");
  // An edit that holds no number: nothing processed, the error shown.
  w.edRI_Threshold->setText("abc");
  // The click runs the analysis before it returns, so the result can be checked without waiting.
  // Text that is no number stops the run before anything is processed, and the message quotes that
  // text.
  w.btnProcessTWAClick();
  EXPECT_FALSE(w.model().processed());
  ASSERT_EQ(win.errors.size(), 1u);
  EXPECT_TRUE(win.errors[0].contains("abc"));
  w.edRI_Threshold->setText("24");
  w.btnProcessTWAClick();
  ASSERT_TRUE(w.model().processed());
  // Against AR 100 no lead is marked pathological in the AR row of the T table.
  EXPECT_EQ(win.session.thresholds().AR_Threshold, 100);
  w.btnRevertSettingsClick();
  EXPECT_EQ(w.edAR_Threshold->text(), "6.000");
  EXPECT_EQ(w.edEAR_Threshold->text(), "6.000");
  EXPECT_EQ(IniFile(dir / "ecg.ini").readFloat("AlternanceAnalisys", "AR_Threshold", 0), 100) << "reverting writes nothing";
  // A decimal comma is accepted in the edit and is read back from the file as 8.5.
  w.edS_Threshold->setText("8,5");
  w.btnSaveSettingsClick();
  // A fresh reader shows what is on disk. Only now does the reverted 6 replace the 100, since
  // saving writes and reverting does not.
  const IniFile ini(dir / "ecg.ini");
  EXPECT_EQ(ini.readFloat("AlternanceAnalisys", "AR_Threshold", 0), 6);
  EXPECT_EQ(ini.readFloat("AlternanceAnalisys", "S_Threshold", 0), 8.5);
  // This key was not in the file and has no edit changed here. With 0 as the fallback, reading 10
  // proves that saving writes it as well.
  EXPECT_EQ(ini.readFloat("AlternanceAnalisys", "AR_MinPatologyProcentage", 0), 10);
}

TEST(AlternansWindowTest, EarlierStudyIsAppendedAndTheOpenStudyComesBack) {
  test::TempDir dir;
  Window win(dir.path());
  TfmTWAAnalisys& w = win.w;
  w.btnProcessTWAClick();
  ASSERT_TRUE(w.model().processed());
  const QString first = w.model().document().toPlainText();
  std::vector<OtherStudy> listed;
  w.chooseStudy = [&](const std::vector<OtherStudy>& s) {
    listed = s;
    // The second entry is study 19. The hook also keeps the list it was offered, to show that all
    // the other studies reach the choice.
    return std::optional<OtherStudy>(s[1]);
  };
  w.RzButton1Click();
  EXPECT_EQ(listed, win.workplace.others);
  // The visit comes first and the return to study 41 second. Each call of the button must add such
  // a pair, whatever the visit brings.
  EXPECT_EQ(win.workplace.opened, (std::vector<int>{19, 41}));
  const QString both = w.model().document().toPlainText();
  // The last character of the first report is left out, so the texts may differ only at the join.
  EXPECT_TRUE(both.startsWith(first.left(first.size() - 1)));
  EXPECT_TRUE(both.contains("№ 19 ИВАНОВ ИВАН 03.04.2025 09:45:00"));
  // The appended study's grades replace the open one's: six leads, no alternation.
  EXPECT_EQ(win.session.grades[1], 0);

  // A failing visit still brings the open study back and keeps the report.
  win.workplace.visitThrows = true;
  w.RzButton1Click();
  // The visit had already changed the open study when it threw, so the return has to run on the
  // error path too.
  EXPECT_EQ(win.workplace.opened, (std::vector<int>{19, 41, 19, 41}));
  ASSERT_EQ(win.errors.size(), 1u);
  EXPECT_EQ(w.model().document().toPlainText(), both);
  // A chosen study without cycles: back again, nothing appended.
  win.workplace.visitThrows = false;
  win.workplace.visitWithoutCycles = true;
  w.RzButton1Click();
  EXPECT_EQ(win.workplace.opened.back(), 41);
  EXPECT_EQ(w.model().document().toPlainText(), both);
  // Another run analyses the open study again, not the appended one.
  w.btnProcessTWAClick();
  // Twelve leads belong to the open study; six would mean that the last visited one had been
  // analysed again.
  EXPECT_EQ(w.model().lastRun().T.size(), 12u);
  EXPECT_TRUE(w.model().document().toPlainText().startsWith("№ 41 "));
}

TEST(AlternansWindowTest, OtherStudiesListChoosesByValue) {
  app();
  OtherStudiesDialog empty({});
  EXPECT_EQ(empty.windowTitle(), "Список ЭКГ");
  // `isVisibleTo` tells whether the panel would show along with its dialog. The dialog is never
  // shown here, so `isVisible` would be false in either case.
  EXPECT_FALSE(empty.pnlStudies->isVisibleTo(&empty));
  empty.RzButton1->click();
  // Accepting an empty list is allowed, so a caller must look at `chosen` and not only at the
  // dialog's result.
  EXPECT_EQ(empty.result(), QDialog::Accepted);
  EXPECT_FALSE(empty.chosen().has_value());

  OtherStudiesDialog list({{12, "01.02.2025 08:30:00"}, {19, "03.04.2025 09:45:00"}});
  EXPECT_TRUE(list.pnlStudies->isVisibleTo(&list));
  ASSERT_EQ(list.lvIDStudies->topLevelItemCount(), 2);
  EXPECT_EQ(list.lvIDStudies->topLevelItem(1)->text(0), "19");
  EXPECT_EQ(list.lvIDStudies->topLevelItem(1)->text(1), "03.04.2025 09:45:00");
  list.lvIDStudies->setCurrentItem(list.lvIDStudies->topLevelItem(1));
  // The row is still selected when this button is pressed, so the empty choice below comes from
  // the rejection and not from a missing selection. Accepting the same dialog afterwards returns
  // that row.
  list.RzButton2->click();
  EXPECT_EQ(list.result(), QDialog::Rejected);
  EXPECT_FALSE(list.chosen().has_value()) << "\"Закрыть\" chooses nothing";
  list.RzButton1->click();
  EXPECT_EQ(list.result(), QDialog::Accepted);
  ASSERT_TRUE(list.chosen().has_value());
  EXPECT_EQ(list.chosen()->StudyID, 19);
}

TEST(AlternansWindowTest, HeartPortraitPaintsTheGradesOfTheMomentOverThePicture) {
  test::TempDir dir;
  Window win(dir.path());
  // The layer is painted from two sets of grades: the work place's heart regions and the session's
  // alternans grades. One value in each makes both count in the comparison.
  win.workplace.heart[15] = 5;
  win.session.grades[7] = 6;
  TFHeart heart(win.workplace, win.session);
  heart.showError = [&](const QString& e) { win.errors.push_back(e); };
  EXPECT_EQ(heart.windowTitle(), "Портрет сердца");
  heart.LoadHeartStudyList = true;
  heart.show();
  // The layer is empty until the window has been shown and has painted it, so an image that is no
  // longer null marks the end of that work.
  ASSERT_TRUE(waitFor([&] { return !heart.layer().isNull(); }));
  EXPECT_EQ(heart.layer(), heartLayerImage(paintHeartLayer(win.workplace.heart, win.session.grades)));
  EXPECT_TRUE(heart.pnlStudies->isVisibleTo(&heart));
  EXPECT_FALSE(heart.LoadHeartStudyList) << "the list is loaded once per request";
  // Over the picture at 190 of 255: a painted pixel mixes, an unpainted one stays the picture's.
  const QImage picture = heartPicture();
  const QImage shown = heartPortrait(picture, heart.layer());
  const auto& s = heartTables()[10][44];  // region 7, graded 6
  // The middle of a painted span keeps clear of its ends, so the pixel surely carries the colour
  // of its region.
  const QPoint inside((s.x1 + s.x2) / 2, s.y);
  const QColor mixed = shown.pixelColor(inside), under = picture.pixelColor(inside), paint(QRgb(gradeColour(6)));
  // The paint weighs 190 and the picture the remaining 65 of 255: paint 255 over a picture value
  // of 0 gives 190. The tolerance of 2 leaves room for rounding.
  EXPECT_NEAR(mixed.red(), (paint.red() * 190 + under.red() * 65) / 255.0, 2);
  EXPECT_NEAR(mixed.blue(), (paint.blue() * 190 + under.blue() * 65) / 255.0, 2);
  EXPECT_EQ(shown.pixel(470, 20), picture.pixel(470, 20));
  heart.hide();
  // Grades changed meanwhile: the next showing paints them, without the list.
  win.session.grades[7] = 0;
  heart.show();
  // The old layer is still there, so waiting for a non-null image would prove nothing. The check
  // follows directly, which requires the layer to be renewed during the showing itself.
  EXPECT_EQ(heart.layer(), heartLayerImage(paintHeartLayer(win.workplace.heart, win.session.grades)));
  EXPECT_FALSE(heart.pnlStudies->isVisibleTo(&heart));
}

TEST(AlternansWindowTest, AnotherStudysPortraitOpensAndTheOpenStudyAlwaysComesBack) {
  test::TempDir dir;
  Window win(dir.path());
  TFHeart heart(win.workplace, win.session);
  heart.showError = [&](const QString& e) { win.errors.push_back(e); };
  heart.LoadHeartStudyList = true;
  heart.show();
  win.workplace.heart[13] = 2;
  // Rows count from 0, so row 1 is study 19. A successful call returns the new portrait window,
  // and a null pointer means that none was opened.
  TFHeart* other = heart.lvIDStudiesDblClick(1);
  ASSERT_NE(other, nullptr);
  // The open study is back before the new portrait has been waited for, so that portrait must not
  // depend on study 19 still being open when it paints.
  EXPECT_EQ(win.workplace.opened, (std::vector<int>{19, 41}));
  EXPECT_EQ(other->windowTitle(), "Портрет сердца от 03.04.2025 09:45:00");
  EXPECT_TRUE(other->testAttribute(Qt::WA_DeleteOnClose));
  ASSERT_TRUE(waitFor([&] { return !other->layer().isNull(); }));
  // The other study's alternans grades: six leads without alternation.
  AlternansGrades zero{};
  EXPECT_EQ(other->layer(), heartLayerImage(paintHeartLayer(win.workplace.heart, zero)));
  // With delete-on-close set, Qt destroys the window after this call, so `other` must not be used
  // below.
  other->close();

  // The analysis fails: no further portrait, the open study comes back.
  win.workplace.visitThrows = true;
  EXPECT_EQ(heart.lvIDStudiesDblClick(0), nullptr);
  // Row 0 is study 12, and the failed visit adds its own pair of visit and return to the list.
  EXPECT_EQ(win.workplace.opened, (std::vector<int>{19, 41, 12, 41}));
  EXPECT_EQ(win.errors.size(), 1u);
  // No cycles: the same.
  win.workplace.visitThrows = false;
  win.workplace.visitWithoutCycles = true;
  EXPECT_EQ(heart.lvIDStudiesDblClick(0), nullptr);
  EXPECT_EQ(win.workplace.opened.back(), 41);
  // The list has two rows, so 7 lies past its end and gives a null pointer instead of a portrait.
  EXPECT_EQ(heart.lvIDStudiesDblClick(7), nullptr) << "no such row";
}
