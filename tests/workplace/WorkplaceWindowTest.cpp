#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

#include "WorkplaceFixture.h"
#include "platform/ProgramLauncher.h"
#include "platform/MonitorDevice.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/Paths.h"
#include "conclusion/ui/DecisionDocument.h"
#include "database/store/DecisionHistory.h"
#include "twa/AlternansWorkplace.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/SoundNote.h"

namespace talvesk::workplace {
namespace {

int argc = 1;
char appName[] = "test_workplace_window";
char* argv[] = {appName, nullptr};

// Runs the event loop until the view's selection ends; the loop keeps
// running while the analysis works on its own thread.
bool waitForSelection(EcgWorkView& view, int* ticks) {
  QElapsedTimer t;
  t.start();
  bool done = false;
  QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
  while (!done && t.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    ++*ticks;
  }
  return done;
}

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

// A stored study opened from the archive in a shown work place.
struct OpenView {
  explicit OpenView(test::WorkplaceDb& w) : view(*w.model) {
    w.flags.EntryKind = 3;
    w.flags.OpenedFromArchive = true;
    view.resize(1280, 900);
    view.show();
  }
  bool open(int id) {
    int ticks = 0;
    return view.select(id, true) && waitForSelection(view, &ticks);
  }
  EcgWorkView view;
};

void doubleClick(QWidget& w) {
  const QPointF at(200, 200);
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// An earlier real ECG and cinc_E07503 thirty days later, of one patient; the
// earlier one is the comparison the archive offers.
struct EarlierAndCurrent {
  EarlierAndCurrent(const std::string& earlierCsv, const std::string& fio)
      : earlier(w.store(earlierCsv, fio, kWhen.addDays(-30))), current(w.store("cinc_E07503", fio, kWhen)) {
    w.chooser.list = {earlier};
    w.chooser.answer = earlier;
  }
  bool app = QApplication::instance() || new QApplication(argc, argv);
  test::WorkplaceDb w;
  int earlier, current;
  OpenView o{w};
};

// One real ECG stored and a work place ready to open it.
struct OneStudy {
  bool app = QApplication::instance() || new QApplication(argc, argv);
  test::WorkplaceDb w;
  int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
  OpenView o{w};
};

int decisionFlag(db::Connection& c, int id) {
  return test::scalar(c, "SELECT COALESCE(IsDecision, 0) FROM study WHERE id = :id", {{"id", id}}).toInt();
}
int decisionBytes(db::Connection& c, int id) {
  return test::scalar(c, "SELECT COALESCE(OCTET_LENGTH(Decision), 0) FROM study WHERE id = :id", {{"id", id}}).toInt();
}

TEST(WorkplaceWindowTest, DoctorsConclusionCreatedCancelledAndDeleted) {
  OneStudy one;
  ASSERT_TRUE(one.o.open(one.id));
  test::WorkplaceDb& w = one.w;
  const int id = one.id;
  EcgWorkView& v = one.o.view;
  EXPECT_FALSE(v.TabDecision->isTabEnabled(1));
  EXPECT_FALSE(v.BtnEditDoctorDecision->isEnabled());

  // The editor stores what the doctor wrote, as the real one does on "Сохранить".
  std::vector<std::pair<int, bool>> opened;
  bool save = false;
  v.editDoctorDecision = [&](int mode, bool hasConclusion) {
    opened.emplace_back(mode, hasConclusion);
    TPacientInfo& r = w.talv.Pacient();
    QTextDocument doc;
    conclusionui::appendParagraph(doc, QStringLiteral("Синусовый ритм."), 0, 0, {});
    r.ConclusionDocument = conclusionui::saveDocumentBytes(doc);
    if (!save) return false;
    QString error;
    EXPECT_TRUE(store::SaveDecision(w.c(), r, QStringLiteral("ВРАЧ"), std::nullopt, {}, &error)) << error.toStdString();
    return true;
  };

  // Cancelled: the record holds the stored (empty) conclusion again, the tab stays off.
  v.BtnAssignDoctorDecision->click();
  EXPECT_TRUE(w.talv.Pacient().ConclusionDocument.empty());
  EXPECT_FALSE(v.TabDecision->isTabEnabled(1));
  EXPECT_EQ(v.TabDecision->currentIndex(), 0);
  EXPECT_TRUE(v.BtnEditDoctorDecision->isEnabled());  // creating enables editing whatever the outcome
  EXPECT_EQ(decisionFlag(w.c(), id), 0);

  // Saved: the doctor's tab is enabled and shown with the stored text.
  save = true;
  v.BtnEditDoctorDecision->click();
  EXPECT_EQ(opened, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));
  EXPECT_TRUE(v.TabDecision->isTabEnabled(1));
  EXPECT_EQ(v.TabDecision->currentIndex(), 1);
  EXPECT_TRUE(v.rvProtocol->toPlainText().contains(QStringLiteral("Синусовый ритм.")));
  EXPECT_FALSE(v.rvProtocol->toPlainText().contains(QLatin1Char('<')));  // its text, not its stored form
  EXPECT_EQ(decisionFlag(w.c(), id), 1);
  EXPECT_GT(decisionBytes(w.c(), id), 0);

  // Deleting answered No changes nothing.
  w.answerYes = false;
  v.BtnDropDoctorDecision->click();
  EXPECT_EQ(decisionFlag(w.c(), id), 1);
  EXPECT_TRUE(v.TabDecision->isTabEnabled(1));

  // Deleting answered Yes drops every edition and goes back to tab 0.
  w.answerYes = true;
  v.BtnDropDoctorDecision->click();
  EXPECT_EQ(decisionFlag(w.c(), id), 0);
  EXPECT_EQ(decisionBytes(w.c(), id), 0);
  EXPECT_FALSE(v.TabDecision->isTabEnabled(1));
  EXPECT_EQ(v.TabDecision->currentIndex(), 0);
  EXPECT_FALSE(v.BtnEditDoctorDecision->isEnabled());
  EXPECT_FALSE(v.BtnDropDoctorDecision->isEnabled());
  EXPECT_TRUE(w.talv.Pacient().ConclusionDocument.empty());
}

TEST(WorkplaceWindowTest, DisplayModesFromTheLayoutButtons) {
  OneStudy one;
  // A record laid out in two columns: any layout code but the 12 of a
  // twelve-channel rest recording.
  test::run(one.w.c(), "UPDATE ecg SET strok = 0 WHERE study_id = :id", {{"id", one.id}});
  ASSERT_TRUE(one.o.open(one.id));
  EcgWorkView& v = one.o.view;
  ASSERT_NE(one.w.talv.Pacient().LeadList[0], 12);
  trace::TraceView& mainView = v.m_frames[0]->view();
  trace::TraceView& dinView = v.m_frames[1]->view();
  trace::TraceView& longView = v.m_frames[2]->view();
  std::optional<trace::TLeadsMask> answer;
  std::vector<std::pair<bool, trace::TLeadsMask>> asked;
  v.chooseLeads = [&](bool single, trace::TLeadsMask start) {
    asked.emplace_back(single, start);
    return answer;
  };

  struct Step {
    QPushButton* button;
    std::optional<trace::TLeadsMask> answer;
    int mode;
    trace::TLeadsMask mainLeads;
    bool din, strip;
  };
  const Step steps[] = {
      // A two-column record: the first column's six, then the second's.
      {v.Btn6Leads, {}, 2, trace::masks::kI_III_V1_V3, false, false},
      {v.Btn6Leads, {}, 2, trace::masks::kAug_V4_V6, false, false},  // again: the other six
      {v.Btn1Lead, trace::masks::kLeadII, 3, trace::masks::kLeadII, false, false},
      {v.BtnCustomLeads, std::nullopt, 3, trace::masks::kLeadII, false, false},  // cancelled: mode 3 stays
      {v.BtnCustomLeads, trace::TLeadsMask(trace::masks::kLeadII | 2), 4, trace::TLeadsMask(trace::masks::kLeadII | 2), false, false},
      {v.BtnMaket, {}, 0, trace::masks::kI_III_V1_V3, true, true},
      {v.BtnAllLead, {}, 1, trace::masks::kTwelve, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button->objectName().toStdString() + " -> " + std::to_string(s.mode));
    answer = s.answer;
    s.button->click();
    EXPECT_EQ(v.viewMode, s.mode);
    EXPECT_EQ(mainView.model().ShownLeads(), s.mainLeads);
    EXPECT_EQ(!dinView.isHidden(), s.din);
    EXPECT_EQ(!longView.isHidden(), s.strip);
    EXPECT_TRUE(mainView.isActive());
    int pressed = 0;
    for (QPushButton* b : {v.BtnMaket, v.BtnAllLead, v.Btn6Leads, v.Btn1Lead, v.BtnCustomLeads, v.BtnDin, v.BtnPredDin})
      pressed += b->isChecked() ? 1 : 0;
    EXPECT_EQ(pressed, 1);
  }
  // One lead starts from lead I, several from what was shown.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], (std::pair<bool, trace::TLeadsMask>{true, 2}));
  EXPECT_FALSE(asked[1].first);
  EXPECT_EQ(asked[1].second, trace::masks::kLeadII);
  EXPECT_EQ(longView.model().ShownLeads(), trace::masks::kLeadII);  // the layout's strip
  // The layout and all-leads modes are remembered for the next registration.
  EXPECT_EQ(IniFile(one.w.settings.path() / "ecg.ini").readInteger("options", "LastWorkMode", -1), 1);
  EXPECT_EQ(one.w.flags.LastViewMode, 1);
}

TEST(WorkplaceWindowTest, ComparisonShownChangedAndItsConclusionAsked) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int first = w.store("cinc_E07501", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ", kWhen.addDays(-60));
  const int second = w.store("cinc_E07502", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ", kWhen.addDays(-30));
  const int current = w.store("cinc_E07503", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ", kWhen);
  w.chooser.list = {second, first};
  w.chooser.answer = second;
  OpenView o(w);
  ASSERT_TRUE(o.open(current));
  EcgWorkView& v = o.view;
  ASSERT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(second));
  EXPECT_TRUE(v.BtnDin->isEnabled());
  EXPECT_TRUE(v.BtnSelectDin->isVisibleTo(&v));
  EXPECT_TRUE(v.BtnSelectDin->isEnabled());  // two candidates

  v.BtnDin->click();
  EXPECT_EQ(v.viewMode, 6);
  EXPECT_FALSE(v.m_frames[1]->view().isHidden());
  EXPECT_EQ(v.m_frames[1]->view().model().ShownLeads(), trace::masks::kTwelve);

  // Speed and amplitude set on either half go to the other.
  trace::TraceView& mainView = v.m_frames[0]->view();
  trace::TraceView& dinView = v.m_frames[1]->view();
  const auto scaleBefore = mainView.model().Scale();
  const auto scanningBefore = dinView.model().Scanning();
  mainView.scaleUp();
  ASSERT_NE(mainView.model().Scale(), scaleBefore);
  EXPECT_EQ(dinView.model().Scale(), mainView.model().Scale());
  dinView.scanningUp();
  ASSERT_NE(dinView.model().Scanning(), scanningBefore);
  EXPECT_EQ(mainView.model().Scanning(), dinView.model().Scanning());

  std::vector<std::pair<bool, int>> asked;
  v.showComparisonDecision = [&](bool comparisonView, int mode) { asked.emplace_back(comparisonView, mode); };
  doubleClick(v.m_frames[1]->view());
  doubleClick(v.m_frames[0]->view());
  EXPECT_EQ(asked, (std::vector<std::pair<bool, int>>{{true, 6}, {false, 6}}));

  // "Др. дин.": another earlier study, analysed again and shown beside the current one.
  v.BtnAllLead->click();
  w.chooser.answer = first;
  v.BtnSelectDin->click();
  int ticks = 0;
  ASSERT_TRUE(waitForSelection(v, &ticks));
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(first));
  EXPECT_EQ(w.talv.Pacient().PacientNum, static_cast<std::uint32_t>(current));
  EXPECT_EQ(v.viewMode, 6);
  EXPECT_TRUE(v.TabDecision->isTabEnabled(2));

  // Cancelled choice keeps the comparison.
  w.chooser.answer.reset();
  v.BtnSelectDin->click();
  EXPECT_FALSE(v.busy());
  EXPECT_EQ(w.talv.Pacient4Di().PacientNum, static_cast<std::uint32_t>(first));
}

// The comparison trace's menu prints the comparison study, and only in the
// comparison modes; the protocol panel hides and shows from its button, and
// the work place's closing shows it again.
TEST(WorkplaceWindowTest, TheComparisonTracesMenuPrintsTheComparisonStudyAndTheProtocolPanelHides) {
  EarlierAndCurrent two("cinc_E07502", "КУЗНЕЦОВ ПАВЕЛ ИГОРЕВИЧ");
  ASSERT_TRUE(two.o.open(two.current));
  EcgWorkView& v = two.o.view;
  test::WorkplaceDb& w = two.w;
  const int earlier = two.earlier, current = two.current;
  std::vector<int> printed;
  v.printComparison = [&printed](int study) { printed.push_back(study); };
  QWidget& din = v.m_frames[1]->view();
  auto rightClick = [&din] {
    const QPoint at(100, 100);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, din.mapToGlobal(at));
    QApplication::sendEvent(&din, &e);
  };

  v.BtnDin->click();
  ASSERT_EQ(v.viewMode, 6);
  rightClick();
  EXPECT_TRUE(v.pmPrintDin->isVisible());
  v.pmPrintDin->hide();
  ASSERT_EQ(v.pmPrintDin->actions().size(), 1);
  EXPECT_EQ(v.pmPrintDin->actions()[0]->text(), QStringLiteral("Печатать"));
  v.pmPrintDin->actions()[0]->trigger();
  EXPECT_EQ(printed, std::vector<int>{earlier});
  EXPECT_EQ(w.talv.Pacient().PacientNum, static_cast<std::uint32_t>(current));

  v.BtnMaket->click();  // the probes' frame has no print menu
  ASSERT_EQ(v.viewMode, 0);
  rightClick();
  EXPECT_FALSE(v.pmPrintDin->isVisible());

  ASSERT_FALSE(v.PnlProtocol->isHidden());
  v.btnResize->click();
  EXPECT_TRUE(v.PnlProtocol->isHidden());
  v.btnResize->click();
  EXPECT_FALSE(v.PnlProtocol->isHidden());
  v.btnResize->click();
  v.showProtocolPanel();
  EXPECT_FALSE(v.PnlProtocol->isHidden());
}

// The picture rows a view's lead trace passes through (the trace's yellow,
// against the blue paper, its grey grid and the white captions).
int traceRows(const QImage& picture) {
  int rows = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() >= 0x80 && c.green() >= 0x80 && c.blue() <= 0x90) {
        ++rows;
        break;
      }
    }
  return rows;
}

// Peak to peak of lead II over the first samples of a real ECG.
int leadIISwing(const std::string& name, int samples) {
  const std::vector<std::int16_t> lead = test::realEcg(name).leads[1];
  const auto end = lead.begin() + std::min<std::ptrdiff_t>(samples, static_cast<std::ptrdiff_t>(lead.size()));
  const auto [lo, hi] = std::minmax_element(lead.begin(), end);
  return *hi - *lo;
}

// "В дин." draws the earlier ECG beside the current one with the amplitude
// of its own signal: a large lead II earlier, a small one now.
TEST(WorkplaceWindowTest, ComparisonEcgDrawnWithItsOwnSignal) {
  EarlierAndCurrent two("cinc_E07508", "КОВАЛЁВ ОЛЕГ ОЛЕГОВИЧ");
  const int current = two.current;
  ASSERT_TRUE(two.o.open(current));
  EcgWorkView& v = two.o.view;
  v.BtnDin->click();
  ASSERT_EQ(v.viewMode, 6);
  struct Half {
    trace::TraceView& view;
    std::string ecg;
  };
  const Half halves[] = {{v.m_frames[1]->view(), "cinc_E07508"}, {v.m_frames[0]->view(), "cinc_E07503"}};
  for (const Half& h : halves) {
    SCOPED_TRACE(h.ecg);
    ASSERT_TRUE(h.view.isActive());
    h.view.showLeads(trace::masks::kLeadII);
    const trace::TraceModel& m = h.view.model();
    ASSERT_EQ(m.scrollPosition(), 0);
    const double expected = leadIISwing(h.ecg, m.drawnSamples()) * m.pixelsPerUnit();
    const int rows = traceRows(h.view.picture());
    EXPECT_GE(rows, 0.6 * expected) << "expected about " << expected << " rows";
    EXPECT_LE(rows, 1.2 * expected + 3) << "expected about " << expected << " rows";
  }
}

// The tab "Таблица" shows the measured parameter table of the open study:
// a table of the twelve leads with their values, and the position line.
TEST(WorkplaceWindowTest, ParameterTableTabShowsTheMeasuredValues) {
  OneStudy one;
  ASSERT_TRUE(one.o.open(one.id));
  EcgWorkView& v = one.o.view;
  ASSERT_EQ(v.TabDecision->tabText(3), QStringLiteral("Таблица"));
  ASSERT_TRUE(v.TabDecision->isTabEnabled(3));
  v.TabDecision->setCurrentIndex(3);
  QTextDocument& doc = *v.rvProtocol->document();
  QTextTable* table = nullptr;
  for (QTextBlock b = doc.begin(); b.isValid() && !table; b = b.next())
    table = QTextCursor(b).currentTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 7);
  EXPECT_EQ(table->columns(), 22);
  auto cell = [&](int r, int c) {
    QTextCursor at = table->cellAt(r, c).firstCursorPosition();
    at.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return at.selectedText().trimmed();
  };
  EXPECT_EQ(cell(0, 5), QStringLiteral("R^"));
  EXPECT_EQ(cell(2, 0), QStringLiteral("II"));
  bool ok = false;
  EXPECT_GT(cell(2, 5).toDouble(&ok), 1.0);  // lead II's R of a sinus rhythm, in mm
  EXPECT_TRUE(ok);
  EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("Перех.Зона:V")));
  // The choice is kept for the next study.
  EXPECT_EQ(IniFile(one.w.data.path() / "ecg.ini").readInteger("options", "tabindex", -1), 3);
}

TEST(WorkplaceWindowTest, PatientLabelsFollowTheButtonsAtFullWidth) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ВЕРХОВСКИЙ-ПРЕОБРАЖЕНСКИЙ КОНСТАНТИН ВЛАДИМИРОВИЧ", kWhen);
  OpenView o(w);
  o.view.resize(1100, 800);
  ASSERT_TRUE(o.open(id));
  EcgWorkView& v = o.view;
  QApplication::processEvents();
  int buttonsEnd = 0;
  for (QPushButton* b : v.PnlTopTools->findChildren<QPushButton*>())
    if (b->isVisible()) buttonsEnd = std::max(buttonsEnd, b->geometry().right());
  int left = buttonsEnd;
  for (QLabel* l : {v.LblFIO, v.LblBORN, v.LblSEX}) {
    SCOPED_TRACE(l->objectName().toStdString());
    EXPECT_TRUE(l->isVisible());
    EXPECT_GE(l->width(), l->sizeHint().width());  // never cut
    EXPECT_GT(l->geometry().left(), left);         // in order, after the buttons
    left = l->geometry().right();
  }
  EXPECT_LE(left, v.PnlTopTools->width());
  EXPECT_FALSE(v.lblPolicy->isVisible());  // no policy number
  EXPECT_GE(v.PnlTopTools->height(), 33);
}

TEST(WorkplaceWindowTest, RealEcgMeasuredInTheWorkPlace) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  // A call queued before the selection is handled before the worker's end
  // can be: the window keeps handling events while the analysis runs (however
  // fast the analysis is, which a count of event-loop rounds cannot tell).
  bool handledWhileBusy = false;
  QMetaObject::invokeMethod(&view, [&] { handledWhileBusy = view.busy(); }, Qt::QueuedConnection);
  ASSERT_TRUE(view.select(id, true));
  EXPECT_TRUE(view.busy());
  EXPECT_FALSE(view.BtnExit->isEnabled());  // no leaving while the analysis runs
  int ticks = 0;
  ASSERT_TRUE(waitForSelection(view, &ticks));
  EXPECT_TRUE(handledWhileBusy);
  EXPECT_FALSE(view.busy());
  EXPECT_TRUE(view.BtnExit->isEnabled());
  EXPECT_TRUE(view.lblMessage->isHidden());
  EXPECT_EQ(view.LblFIO->text(), QStringLiteral(" ПЕТРОВ ИВАН ИВАНОВИЧ "));
  EXPECT_EQ(view.TabDecision->tabText(0), QStringLiteral("Компьютерное заключение"));
  EXPECT_FALSE(view.rvProtocol->toPlainText().isEmpty());
  EXPECT_EQ(test::storedResults(w.c(), id)[13].toByteArray().size(), 2824);
  EXPECT_TRUE(view.BtnNextECG->isVisible());
  EXPECT_FALSE(view.BtnNotSave->isVisible());

  const QImage image = view.grab().toImage();
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(TALVESK_ARTEFACT_DIR);
  ASSERT_TRUE(image.save(QStringLiteral(TALVESK_ARTEFACT_DIR "/workplace-window.png")));
}

TEST(WorkplaceWindowTest, RefusedEcgShowsItsReasonLine) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  workplace::SampleEcg flat;
  for (auto& lead : flat.leads) lead.assign(2500, 0);
  flat.samples = 2500;
  QString error;
  const int id = storeSampleStudy(w.c(), {"ПУСТОЙ ИВАН ИВАНОВИЧ", std::chrono::year{1960} / 1 / 1, TSex::sMale,
                                          QDateTime(QDate(2024, 3, 5), QTime(11, 0))},
                                  flat, &error);
  ASSERT_GT(id, 0) << error.toStdString();
  w.flags.EntryKind = 3;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  ASSERT_TRUE(view.select(id, true));
  int ticks = 0;
  ASSERT_TRUE(waitForSelection(view, &ticks));
  EXPECT_TRUE(w.model->AnalysisFailed());
  EXPECT_FALSE(view.lblMessage->isHidden());
  EXPECT_FALSE(view.lblMessage->text().isEmpty());
  EXPECT_NE(view.lblMessage->text(), QStringLiteral("Анализ ЭКГ..."));
  EXPECT_EQ(test::storedResults(w.c(), id)[0].toString().toLower(), QStringLiteral("отказ"));
}

TEST(WorkplaceWindowTest, WorkbookButtonExportsTheOpenStudy) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  WorkplaceOptions options;
  options.ECGOutput = true;
  test::WorkplaceDb w(options);
  test::TempDir program;
  paths::overrideProgramDir(program.path());
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
  OpenView open(w);
  ASSERT_TRUE(open.open(id));
  EXPECT_TRUE(open.view.BtnXLS->isVisible());
  open.view.BtnXLS->click();
  paths::overrideProgramDir({});
  ASSERT_FALSE(w.messages.empty());
  EXPECT_EQ(w.messages.back(), QStringLiteral("Выгрузка завершена"));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(program.path() / "xls")) {
    EXPECT_TRUE(e.path().filename().string().starts_with("ПЕТРОВ_ИВАН_ИВАНОВИЧ_"));
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(w.model->current().PacientNum, static_cast<std::uint32_t>(id));  // the study stays selected
  EXPECT_EQ(open.view.LblFIO->text(), QStringLiteral(" ПЕТРОВ ИВАН ИВАНОВИЧ "));

  // Without the setting the button is hidden.
  test::WorkplaceDb plain;
  EcgWorkView view(*plain.model);
  view.show();
  EXPECT_FALSE(view.BtnXLS->isVisible());
}


// What a doctor sees of the computer conclusion: its comparisons as the
// characters they are, never as markup, and the first finding at the top of
// the tab. The screenshot of the work place is kept in the build folder.
TEST(WorkplaceWindowTest, ConclusionTabShowsItsComparisonsAsTextFromTheFirstLine) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07501", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);  // a fast rhythm: "ЧСС >  90"
  OpenView o(w);
  ASSERT_TRUE(o.open(id));
  EcgWorkView& v = o.view;
  QApplication::processEvents();
  const auto lines = w.model->protocolLines(0);
  ASSERT_GT(lines.size(), 8u);  // more than the tab shows at once
  for (int tab : {0, 3, 0}) {
    SCOPED_TRACE(tab);
    v.TabDecision->setCurrentIndex(tab);
    QApplication::processEvents();
    const QString shown = v.rvProtocol->toPlainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("&gt;")));
    EXPECT_FALSE(shown.contains(QStringLiteral("&lt;")));
    EXPECT_FALSE(shown.contains(QStringLiteral("&amp;")));
  }
  const QString shown = v.rvProtocol->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("ЧСС >  90")));
  // Opened at its first line.
  EXPECT_EQ(v.rvProtocol->verticalScrollBar()->value(), 0);
  EXPECT_GT(v.rvProtocol->verticalScrollBar()->maximum(), 0);
  const QTextBlock top = v.rvProtocol->cursorForPosition(QPoint(4, 4)).block();
  EXPECT_EQ(top.blockNumber(), 0);
  EXPECT_EQ(top.text(), QString::fromStdString(lines.front().text));

  const QImage image = v.grab().toImage();
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(TALVESK_ARTEFACT_DIR);
  ASSERT_TRUE(image.save(QStringLiteral(TALVESK_ARTEFACT_DIR "/workplace-conclusion.png")));
}

// The trace frames fill their panel after every opening: the message line
// that stands above the panel while the analysis runs leaves no band behind.
TEST(WorkplaceWindowTest, TracesFillThePanelAlsoOnTheSecondOpening) {
  OneStudy one;
  EcgWorkView& v = one.o.view;
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(one.o.open(one.id));
    QApplication::processEvents();
    EXPECT_EQ(v.viewMode, 1);
    EXPECT_EQ(v.FrMainECG->widget()->geometry(), v.pnlECG->rect());
  }
}

// Scrolled up or down, the two halves of the layout go together, so their
// rows and captions stay in line.
TEST(WorkplaceWindowTest, BothHalvesOfTheLayoutScrollUpAndDownTogether) {
  OneStudy one;
  ASSERT_TRUE(one.o.open(one.id));
  EcgWorkView& v = one.o.view;
  v.BtnMaket->click();
  ASSERT_EQ(v.viewMode, 0);
  trace::TraceView& left = v.m_frames[0]->view();
  trace::TraceView& right = v.m_frames[1]->view();
  for (trace::TraceView* t : {&left, &right}) t->setScanning(trace::TScanning::vs05);
  ASSERT_GT(left.model().verticalMaximum(), 0);
  ASSERT_GT(right.model().verticalMaximum(), 0);
  auto bar = [](trace::TraceView& t) {
    for (QScrollBar* b : t.findChildren<QScrollBar*>())
      if (b->orientation() == Qt::Vertical) return b;
    return static_cast<QScrollBar*>(nullptr);
  };
  const int want = std::min(left.model().verticalMaximum(), right.model().verticalMaximum()) / 2;
  bar(right)->setValue(want);
  EXPECT_EQ(right.model().verticalPosition(), want);
  EXPECT_EQ(left.model().verticalPosition(), want);
  bar(left)->setValue(want / 2);
  EXPECT_EQ(right.model().verticalPosition(), want / 2);
  // The strip below has no vertical bar and stays where it is.
  EXPECT_EQ(v.m_frames[2]->view().model().verticalPosition(), 0);
}

// A double click on the patient's name (or birth year, sex) opens the patient
// data; a stored change selects the open study again.
TEST(WorkplaceWindowTest, DoubleClickOnThePatientsNameOpensThePatientData) {
  OneStudy one;
  ASSERT_TRUE(one.o.open(one.id));
  EcgWorkView& v = one.o.view;
  int opened = 0;
  bool store = false;
  v.editPatientData = [&] {
    ++opened;
    if (store) one.w.talv.Pacient().setFIO("СИДОРОВ ПЁТР ИВАНОВИЧ");
    return store;
  };
  doubleClick(*v.LblFIO);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(v.busy());  // cancelled: nothing selected again
  store = true;
  bool done = false;
  QObject::connect(&v, &EcgWorkView::selectionDone, [&done] { done = true; });
  doubleClick(*v.LblSEX);
  EXPECT_EQ(opened, 2);
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(done);
  EXPECT_EQ(one.w.model->current().PacientNum, static_cast<std::uint32_t>(one.id));
}

// The alternans button hands the window the open study's input; the work
// place shows the open study again after the window visited another one.
TEST(WorkplaceWindowTest, AlternansButtonHandsTheWindowTheOpenStudy) {
  OneStudy s;
  EXPECT_FALSE(s.o.view.btnHeart->isVisible()) << "no window given";
  const int other = s.w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen.addDays(-3));
  ASSERT_TRUE(s.o.open(s.id));
  int opened = 0;
  twa::AlternansInput seen;
  s.o.view.openAlternans = [&](twa::IAlternansWorkplace& link, QWidget*) {
    ++opened;
    EXPECT_EQ(link.studyNumber(), s.id);
    EXPECT_EQ(link.patientName(), "ПЕТРОВ ИВАН ИВАНОВИЧ");
    seen = link.currentInput();
    ASSERT_TRUE(link.visitStudy(other).has_value());
    link.returnToStudy(s.id);
  };
  s.o.view.btnHeart->show();
  s.o.view.btnHeart->click();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(seen.leads.size(), 12u);
  EXPECT_GE(seen.complexes.size(), 128u);
  EXPECT_EQ(s.w.model->current().PacientNum, static_cast<std::uint32_t>(s.id));
  EXPECT_EQ(s.o.view.LblFIO->text(), QStringLiteral(" ПЕТРОВ ИВАН ИВАНОВИЧ "));
}

// Dialogs that are never needed by the registrations the test makes.
class NoDialogs final : public IRegistrationDialogs {
 public:
  std::optional<int> chooseLongLead(int) override { return std::nullopt; }
  TestLeads chooseTestLeads(int, bool) override { return {}; }
  bool continueTest() override { return false; }
  void showProgress(const QString&) override {}
  void hideProgress() override {}
};

TEST(WorkplaceWindowTest, HandedRecordingAddsTheRegistrationMenusAndRecordsThroughIt) {
  OneStudy s;
  ASSERT_TRUE(s.o.open(s.id));
  EXPECT_EQ(s.o.view.BtnAdditTests, nullptr);
  platform::ProgramLauncher launcher;
  std::vector<int> kinds;
  RecordingHooks hooks;
  hooks.dialogs = std::make_shared<NoDialogs>();
  hooks.record = [&kinds](const platform::MonitorRequest& request, TW12ECGObj& ecg, QString*) {
    kinds.push_back(request.kind);
    ecg.SetECGType(5);
    ecg.SetECGFormat(3, 5, 250);
    for (std::uint8_t ch = 1; ch <= 3; ++ch) ecg.SetChannelLead(ch, static_cast<std::uint8_t>(6 + ch));
    return true;
  };
  s.o.view.enableRecording(std::move(hooks), launcher);
  ASSERT_NE(s.o.view.BtnAdditTests, nullptr);
  EXPECT_EQ(s.o.view.PMAddLeads->actions().size(), 13);
  EXPECT_EQ(s.o.view.PMHolterLeads->actions().size(), 2);
  QAction* high = s.o.view.PMAddLeads->findChild<QAction*>(QStringLiteral("BtnHighChestLeads"));
  ASSERT_NE(high, nullptr);
  high->trigger();
  EXPECT_EQ(kinds, std::vector<int>{8});
  EXPECT_EQ(test::scalar(s.w.c(), "SELECT COUNT(*) FROM ecg WHERE study_id = :id AND \"TYPE\" = 5", {{"id", s.id}}).toInt(), 1);
}

// The sound note: a study with one leaves it in the data folder and enables
// the button; the next study without one takes the file and the button away.
// Playing returns, also when the computer has no sound device.
TEST(WorkplaceWindowTest, TheSoundNoteButtonFollowsTheSelectedStudy) {
  OneStudy one;
  const int silent = one.w.store("cinc_E07501", "СИДОРОВ ПЁТР", kWhen.addDays(1));
  QByteArray wav("RIFF", 4);
  const std::uint32_t samples = 800;
  auto put32 = [&wav](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  auto put16 = [&wav](std::uint16_t v) { for (int i = 0; i < 2; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  put32(36 + samples);
  wav.append("WAVEfmt ", 8);
  put32(16); put16(1); put16(1); put32(8000); put32(8000); put16(1); put16(8);
  wav.append("data", 4);
  put32(samples);
  wav.append(QByteArray(static_cast<int>(samples), char(128)));
  test::run(one.w.c(), "UPDATE study SET wav = :w WHERE id = :id", {{"w", wav}, {"id", one.id}});
  EcgWorkView& v = one.o.view;
  ASSERT_TRUE(one.o.open(one.id));
  const auto file = one.w.data.path() / "data.wav";
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(v.BtnWav->isEnabled());
  EXPECT_EQ(waveDurationMs(file), 100);  // 800 one-byte samples at 8000 a second
  QElapsedTimer t;
  t.start();
  PlayWaveFile(file);
  EXPECT_LT(t.elapsed(), 10000) << "playing ends by the note's own length";
  EXPECT_FALSE(PlayWaveFile(one.w.data.path() / "none.wav"));
  ASSERT_TRUE(one.o.open(silent));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(v.BtnWav->isEnabled());
}

// A right-button press on a widget.
void rightPress(QWidget& w) {
  const QPointF at(5, 5);
  QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// The consult button: a click runs the consult command, the right button
// lets the user choose the expert or, where the settings ask, opens the
// expert menu.
TEST(WorkplaceWindowTest, ConsultButtonClickRightButtonAndExpertMenu) {
  OneStudy one;
  EcgWorkView& view = one.o.view;
  ASSERT_TRUE(one.o.open(one.id));
  EXPECT_FALSE(view.BtnConsult->isVisible()) << "no consultation handed in";

  std::vector<std::string> calls;
  view.consultClicked = [&] { calls.push_back("click"); };
  view.consultChoosing = [&] {
    calls.push_back("choose");
    view.BtnConsult->setEnabled(false);  // the command's own early end may leave it so
  };
  view.consultMenu = [&](int entry) { calls.push_back("menu " + std::to_string(entry)); };
  ASSERT_TRUE(one.o.open(one.id));
  ASSERT_TRUE(view.BtnConsult->isVisible());

  view.BtnConsult->click();
  rightPress(*view.BtnConsult);
  EXPECT_EQ(calls, (std::vector<std::string>{"click", "choose"}));
  EXPECT_TRUE(view.BtnConsult->isEnabled()) << "enabled again after the choosing variant";

  // With the expert menu the right button opens it; its entries run the menu command.
  view.selectCardiolog = true;
  rightPress(*view.BtnConsult);
  EXPECT_TRUE(view.PMExperts->isVisible());
  view.PMExperts->hide();
  const QList<QAction*> actions = view.PMExperts->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Функционалист + кардиолог"));
  actions[2]->trigger();
  EXPECT_EQ(calls.back(), "menu 3");
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace talvesk::workplace
