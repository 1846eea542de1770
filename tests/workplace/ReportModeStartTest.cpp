// The report mode "-PRINTRTF" on the workstation's own start-up: a real ECG
// stored in the program's study database, the archive and the work place
// registered as the program registers them, and the report written by the
// work place's protocol print.

#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTimer>

#include <filesystem>

#include "WindowWaits.h"
#include "DatabaseTestSupport.h"
#include "RealEcg.h"
#include "StartupFixture.h"
#include "TestSupport.h"
#include "archive/ui/KatalogWindow.h"
#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/DecisionDocument.h"
#include "database/store/DecisionHistory.h"
#include "shell/MainForm.h"
#include "workplace/SampleStudies.h"
#include "workplace/SerialAnalysis.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk {
namespace {
using test::firstRealEcg;

namespace fs = std::filesystem;

class ReportModeStartTest : public ::testing::Test {
 protected:
  ReportModeStartTest() {
    test::useTestEngine();
    f.options.database = nullptr;  // the main form's own connection
    const fs::path db = f.prog / "DTAFB" / "W12.fdb";
    fs::remove(db);
    fs::copy_file(test::templateDatabase(), db);
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
    fs::copy(TALVESK_US_DIR, f.prog / "US", fs::copy_options::recursive);
    {
      auto c = test::openDatabase(QString::fromStdString(db.string()));
      workplace::SamplePatient p{"Морозов Пётр Ильич", std::chrono::year(1958) / 3 / 4, TSex::sMale,
                                 QDateTime(QDate(2024, 3, 5), QTime(10, 30))};
      QString error;
      study = workplace::storeSampleStudy(*c, p, firstRealEcg(), &error);
      EXPECT_GT(study, 0) << error.toStdString();
    }
    archive::registerWindows(f.windows, workplace::ProcessListedStudy, workplace::listedStudyCommands(f.windows));
    workplace::registerWindows(f.windows);
    f.options.knowledgeBase = [](const fs::path& usDir) {
      return app::KnowledgeBaseHandle::of(conclusion::LoadKnowledgeBase(usDir));
    };
    // As the program does for this switch.
    f.options.started = [this](app::TFBase& base) {
      auto* w = dynamic_cast<workplace::TFECGWork*>(f.windows.create(app::WorkWindow::ECGWork, base.state(), nullptr));
      ASSERT_NE(w, nullptr);
      exitCode = w->runPrintRtfReport();
    };
  }
  test::StartupFixture f;
  int study = 0;
  int exitCode = -1;
};

TEST_F(ReportModeStartTest, TheStudysProtocolIsWrittenAsRtfAndTheExitCodeIsItsNumber) {
  const fs::path out = f.dir / "reports";
  ASSERT_EQ(f.run({"-PRINTRTF", std::to_string(study), out.string()}), app::RunOutcome::Finished);
  EXPECT_EQ(exitCode, study);
  const std::string rtf = test::readFile(out / ("report_" + std::to_string(study) + ".rtf"));
  ASSERT_GT(rtf.size(), 1000u);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // The patient's name stands in the protocol (RTF of Windows-1251 text).
  EXPECT_NE(rtf.find("\\'cc\\'ce\\'d0\\'ce\\'c7\\'ce\\'c2"), std::string::npos);  // "МОРОЗОВ"
}

TEST_F(ReportModeStartTest, AStudyThatIsNotThereWritesNothingAndEndsWithZero) {
  const fs::path out = f.dir / "reports";
  ASSERT_EQ(f.run({"-PRINTRTF", std::to_string(study + 50), out.string()}), app::RunOutcome::Finished);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(fs::exists(out));
  bool logged = false;
  for (const std::string& l : f.errorLines())
    logged = logged || l.find("Исследование №" + std::to_string(study + 50) + " не существует!") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A study with a doctor's conclusion is reported with it.
TEST_F(ReportModeStartTest, ADoctorsConclusionIsPrintedInTheReport) {
  {
    auto c = test::openDatabase(QString::fromStdString((f.prog / "DTAFB" / "W12.fdb").string()));
    TPacientInfo r;
    r.PacientNum = static_cast<std::uint32_t>(study);
    QTextDocument doc;
    conclusionui::appendParagraph(doc, QStringLiteral("Без патологии."), 0, 0, {});
    r.ConclusionDocument = conclusionui::saveDocumentBytes(doc);
    QString error;
    ASSERT_TRUE(store::SaveDecision(*c, r, QStringLiteral("ВРАЧ"), std::nullopt, {}, &error)) << error.toStdString();
  }
  const fs::path out = f.dir / "reports";
  ASSERT_EQ(f.run({"-PRINTRTF", std::to_string(study), out.string()}), app::RunOutcome::Finished);
  EXPECT_EQ(exitCode, study);
  const std::string rtf = test::readFile(out / ("report_" + std::to_string(study) + ".rtf"));
  EXPECT_NE(rtf.find("\\'c1\\'e5\\'e7 \\'ef\\'e0\\'f2\\'ee\\'eb\\'ee\\'e3\\'e8\\'e8"), std::string::npos);  // "Без патологии"
}

// "-STARTXML <file> -PRINTRTF <folder>": the work place, shown for the study
// just registered, writes its report and ends the message loop with the
// study number.
TEST_F(ReportModeStartTest, TheRegisteredStudysReportEndsTheRunWhenTheWorkPlaceShows) {
  const fs::path out = f.dir / "mis";
  const fs::path patient = f.dir / "patient.xml";
  test::writeFile(patient, "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><DataPacient/></ROOT>");
  int loopCode = -1;
  f.options.runMessageLoop = true;
  f.options.exitCode = &loopCode;
  f.options.started = [this](app::TFBase& base) {
    auto* w = dynamic_cast<workplace::TFECGWork*>(f.windows.create(app::WorkWindow::ECGWork, base.state(), nullptr));
    ASSERT_NE(w, nullptr);
    // As after the registration: the new study is the one the work place opens.
    base.state().workplace().OpenStudyID = study;
    w->show();
  };
  // A work place that does not end the run fails the test instead of hanging it.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
  guard.start(60000);
  ASSERT_EQ(f.run({"-STARTXML", patient.string(), "-PRINTRTF", out.string()}), app::RunOutcome::Finished);
  EXPECT_EQ(loopCode, study);
  const std::string rtf = test::readFile(out / ("report_" + std::to_string(study) + ".rtf"));
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
}

}  // namespace
}  // namespace talvesk
