// "Поиск по архиву" offscreen against the centre's stand-in: the patients
// found, the recordings of the chosen one oldest first, the load button
// following the ticks, the load of the ticked recordings, and the archive's
// filters cleared when the window closes after a load (and only then).
#include "archive/ui/ArchiveSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include "CentrePackageFixture.h"
#include "DatabaseTestSupport.h"
#include "StoreFixture.h"
#include "TestSupport.h"

namespace talvesk::archive {
namespace {

constexpr const char* kKey = "key-s";
constexpr std::int32_t kServerPatient = 903;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "test_archive_centre_window";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class PacSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    centre.onDevice(8, [](test::Peer& p) {
      p.plainText();
      p.sendText(cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Objects><A><ID>" +
                                  std::to_string(kServerPatient) +
                                  "</ID><Name>ОРЛОВА ВЕРА</Name><BirthDate>07.08.1944</BirthDate><Gender>Ж</Gender>"
                                  "<Address>Псков</Address></A></Objects></ROOT>"));
      p.word();
    });
    test::CentreMeasurement later, earlier;
    later.name = "150307101502";
    later.fio = "ОРЛОВА ВЕРА";
    later.gender = "Ж";
    earlier.name = "020307235959";
    earlier.fio = "ОРЛОВА ВЕРА";
    earlier.gender = "Ж";
    earlier.tactic = 12;
    earlier.answer = {5, 6};
    patient.add(later);
    patient.add(earlier);
  }
  CentreArchiveSearch::Services services() {
    CentreArchiveSearch::Services s;
    s.centre = [this]() -> std::unique_ptr<ICentreArchive> {
      return std::make_unique<CentreArchive>(test::loopbackEndpoint(centre, "dev-s", kKey), false);
    };
    s.message = [this](const QString& m) { messages.push_back(m); };
    s.work = [this] { return &base.db(); };
    s.settings = test::testSettings();
    s.tempDir = program.path() / "Temp";
    return s;
  }

  test::TemplateCopy base;
  test::TempDir program;
  test::FakeCentre centre{kKey};
  test::CentreOfOnePatient patient{centre, kServerPatient};
  std::vector<QString> messages;
};

TEST_F(PacSelectTest, SearchChooseTickAndLoad) {
  int cleared = 0;
  TFPacSelect w(services(), [&cleared] { ++cleared; });
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Поиск по архиву"));
  w.show();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  w.edName->setText(QStringLiteral("ОРЛОВА"));
  w.btnPacSearch->click();
  ASSERT_EQ(w.lvPac->topLevelItemCount(), 1);
  QTreeWidgetItem* row = w.lvPac->topLevelItem(0);
  EXPECT_EQ(row->text(0), QStringLiteral("ОРЛОВА ВЕРА"));
  EXPECT_EQ(row->text(1), QStringLiteral("1944"));
  EXPECT_EQ(row->text(2), QStringLiteral("Ж"));
  EXPECT_EQ(row->text(3), QStringLiteral("Псков"));
  EXPECT_EQ(row->data(0, Qt::UserRole).toInt(), kServerPatient);
  EXPECT_EQ(w.lvPac->header()->sectionSize(0), 163);

  w.lvPac->setCurrentItem(row);
  w.RzButton1->click();
  EXPECT_EQ(w.lblEcg->text(), QStringLiteral("ЭКГ ОРЛОВА ВЕРА"));
  ASSERT_EQ(w.chStList->count(), 2);
  EXPECT_EQ(w.chStList->item(0)->text(), QStringLiteral("02.03.07 23:59"));
  EXPECT_EQ(w.chStList->item(1)->text(), QStringLiteral("15.03.07 10:15"));
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled()) << "a new list leaves the button as it was";
  w.chStList->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(w.BtnSaveESelectedECGs->isEnabled());
  w.BtnDeselectAll->click();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  w.chStList->item(0)->setCheckState(Qt::Checked);

  w.BtnSaveESelectedECGs->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(cleared, 1) << "closing after a load clears the archive's filters";
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(kLoadFinished)});
  EXPECT_EQ(patient.downloadsOf("150307101502"), 0);
  const auto rows = test::select(base.db(), "SELECT consulting, send, decision FROM study");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("CONSULTING").toInt(), 12);
  EXPECT_EQ(rows[0].at("SEND").toInt(), 1);
  EXPECT_EQ(rows[0].at("DECISION").toByteArray(), QByteArray("\x05\x06", 2));

  // Shown again it starts empty; closed without a load it leaves the filters.
  w.show();
  EXPECT_EQ(w.lvPac->topLevelItemCount(), 0);
  EXPECT_EQ(w.chStList->count(), 0);
  EXPECT_TRUE(w.edName->text().isEmpty());
  w.BtnCancel->click();
  EXPECT_EQ(cleared, 1);
}

TEST_F(PacSelectTest, SelectAllOnAnEmptyListKeepsTheLoadDisabled) {
  TFPacSelect w(services(), {});
  w.show();
  w.BtnSelectAll->click();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  w.btnPacSearch->click();
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(kSearchEnterName)});
}

}  // namespace
}  // namespace talvesk::archive
