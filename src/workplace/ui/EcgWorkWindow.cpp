#include "workplace/ui/EcgWorkWindow.h"
#include "workplace/ui/SynchronisationCommand.h"

#include "tele/ui/CentreJobWindows.h"
#include "workplace/CentrePackageUpload.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "archive/ArchiveConnections.h"
#include "platform/ProgramLauncher.h"
#include "archive/ui/KatalogWindow.h"
#include "workplace/MobileSender.h"
#include "archive/ui/PatientDialogs.h"
#include "archive/ui/TalvLists.h"
#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/CompareDiagnosticWindow.h"
#include "conclusion/ui/ConclusionWindows.h"
#include "conclusion/ui/DoctorWidgets.h"
#include "core/IniFile.h"
#include "core/SystemHelpers.h"
#include "database/store/StoreSql.h"
#include "database/store/StudyColumns.h"
#include "exchange/CdaReferral.h"
#include "workplace/HospitalResult.h"
#include "workplace/SerialAnalysis.h"
#include "workplace/trace/LeadsMask.h"

namespace talvesk::workplace {

namespace {

// The archive's comparison choice: the patient's earlier studies, chosen by
// the user through the program's choice box.
class KatalogChooser final : public IComparisonChooser {
 public:
  KatalogChooser(archive::TFKatalog& katalog, app::IMessages& messages) : m_katalog(katalog), m_messages(messages) {}
  std::vector<int> candidates() override {
    m_ids.clear();
    archive::KatalogController& k = m_katalog.model().controller();
    if (!k.SetDynamicsSelectMode(true)) return m_ids;
    for (int row = 0; row < k.model().rowCount(); ++row) m_ids.push_back(k.model().studyIdAt(row));
    return m_ids;
  }
  std::optional<int> choose() override {
    std::vector<std::string> items;
    const archive::StudyListModel& m = m_katalog.model().controller().model();
    for (int row = 0; row < static_cast<int>(m_ids.size()); ++row) {
      const archive::StudyRow* r = m.rowAt(row);
      items.push_back(r ? (r->input.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral("  ") + r->comment).toStdString()
                        : std::to_string(m_ids[static_cast<std::size_t>(row)]));
    }
    const auto i = m_messages.choose("Выбор ЭКГ для сравнения", items);
    if (!i || *i < 0 || *i >= static_cast<int>(m_ids.size())) return std::nullopt;
    return m_ids[static_cast<std::size_t>(*i)];
  }
  void leave() override {
    if (m_katalog.model().controller().DinMode()) m_katalog.SetDynamicsSelectMode(0);
  }

 private:
  archive::TFKatalog& m_katalog;
  app::IMessages& m_messages;
  std::vector<int> m_ids;
};

// The work place reaches the centre at closing behind its two small windows:
// the port probe runs on a thread of its own and may be cancelled, the quiet
// upload runs while "Отправка ЭКГ" is shown.
class WindowedCentreLink final : public ICentreLink {
 public:
  WindowedCentreLink(std::unique_ptr<WorkplaceCentreLink> link, QWidget* parent)
      : m_link(std::move(link)), m_parent(parent) {}
  bool reachable(const std::string& host, int port) override {
    WorkplaceCentreLink* link = m_link.get();
    tele::ConnectionCheckWindow w([link, host, port] { return link->reachable(host, port); }, m_parent);
    const auto o = w.Run();
    return o.answered && !o.cancelled;
  }
  bool sendPackage(int studyId) override {
    WorkplaceCentreLink* link = m_link.get();
    tele::SendPackageWindow w([link, studyId] { return link->sendPackage(studyId); }, m_parent);
    return w.Run();
  }
  bool sendForConsultation(int studyId) override { return m_link->sendForConsultation(studyId); }

 private:
  std::unique_ptr<WorkplaceCentreLink> m_link;
  QWidget* m_parent;
};

}  // namespace

TFECGWork::TFECGWork(app::WorkstationState& state, archive::TFKatalog& katalog, QWidget* parent,
                     reports::ThermalPrinter* thermal, const RecordingFactory& recording, AlternansWindow alternans)
    : QWidget(parent, Qt::Window), m_state(state) {
  setWindowTitle(QStringLiteral("Рабочее место ЭКГ"));
  m_chooser = std::make_unique<KatalogChooser>(katalog, state.messages());
  archive::KatalogModel& k = katalog.model();
  const app::WorkstationConfig& cfg = state.config();
  WorkplaceContext ctx{[&k] { return k.connections().work(); }, k.loader(), k.katalogState(), k.numbers(),
                       state.Talv_DB(), state.CurrentECG(), state.workplace(), state.knowledgeBase<conclusion::KnowledgeBase>(),
                       cfg.DataPath, cfg.SettingsDir / "ecg.ini"};
  ctx.chooser = m_chooser.get();
  ctx.setWorkMode = [&state](int m) { state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(m)); };
  ctx.message = [&state](const QString& m) { state.messages().error(m.toStdString()); };
  ctx.askYesNo = [&state](const QString& q) { return state.messages().ask(q.toStdString(), {"Да", "Нет"}) == 0; };
  ctx.closeWindow = [this] { close(); };
  ctx.singleRecordMode = cfg.SingleRecordMode;
  ctx.workMode = [&state] { return static_cast<int>(state.TalveskWorkMode()); };
  archive::ArchiveConnections& connections = k.connections();
  const std::filesystem::path ecgIni = cfg.SettingsDir / "ecg.ini";
  ctx.cityArchiveLink = [&connections, ecgIni] {
    archive::CityArchiveLink link;
    link.viewServer = IniFile(ecgIni).readInteger("Options", "ViewServer", 0) != 0;
    link.connected = connections.cityArchive() != nullptr && connections.copyTargetIsDistinct();
    link.answers = [&connections] {
      db::Connection* c = connections.cityArchive();
      return c != nullptr && c->answers();
    };
    link.rereadAddress = [ecgIni] { return QString::fromStdString(IniFile(ecgIni).readString("Common", "Address", "")); };
    link.reconnect = [&connections](const QString& address) {
      archive::ConnectionSettings s = connections.settings();
      s.Address = address;
      s.CONNECTION = 1;
      connections.setSettings(s);
      connections.openCopyTarget();
      return connections.cityArchive() != nullptr && connections.copyTargetIsDistinct();
    };
    return link;
  };
  ctx.cityArchive = [&connections] { return connections.cityArchive(); };
  if (db::Connection* work = connections.work())
    ctx.cityCopy.workstationId = archive::workstationOrigin(*work);
  WorkplaceOptions options = readWorkplaceOptions(state.Settings(), cfg.SettingsDir / "ecg.ini");
  options.InstitutionName = QString::fromStdString(state.Talv_DB().OwnerOrganization());
  // The centre's link reads the open record when it sends, so it follows
  // whichever study is in work.
  WorkplaceCentreLink::Services centre;
  centre.programDir = cfg.ProgramDir;
  centre.work = ctx.work;
  centre.record = &state.Talv_DB().Pacient();
  centre.host = QString::fromStdString(options.ServerIP);
  centre.port = options.ServerPort;
  centre.facts = [&state, &k] {
    CurrentStudyFacts f;
    f.patientId = k.numbers().CurrentPacientID;
    f.storedLeadCount = state.CurrentECG().Header.LeadsCount;
    f.institution = state.Talv_DB().OwnerOrganization();
    return f;
  };
  m_centre = std::make_unique<WindowedCentreLink>(std::make_unique<WorkplaceCentreLink>(std::move(centre)), this);
  ctx.centre = m_centre.get();
  m_model = std::make_unique<WorkplaceModel>(std::move(ctx), options);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new EcgWorkView(*m_model, this);
  layout->addWidget(m_view);
  PrintEnvironment printing = printEnvironment(state);
  printing.thermal = thermal;
  printing.labelMode = [this] { return static_cast<int>(m_view->m_frames[0]->view().model().ShowCSS_RR); };
  m_preview = std::make_unique<ReportsPrintPreview>(printing, *m_model, this);
  m_print = new WorkplacePrintCommands(printing, *m_model, *m_view, *m_preview, this);
  connect(m_view, &EcgWorkView::selectionDone, this, [this, &katalog] {
    if (!m_hospitalResultDue) return;
    m_hospitalResultDue = false;
    writeHospitalResult(katalog);
  });
  m_view->editDoctorDecision = [this, &state](int mode, bool hasDoctorConclusion) {
    conclusionui::DecisionShowOptions o;
    o.hasDoctorConclusion = hasDoctorConclusion;
    o.EditDoctorDecisionMode = mode;
    return conclusionui::editDoctorDecision(state, o, this);
  };
  m_view->firstSwitch = cfg.commandLine.firstSwitch;
  m_view->openAlternans = std::move(alternans);
  m_view->btnHeart->setVisible(static_cast<bool>(m_view->openAlternans));
  // "Паспортные данные пациента" over the study in work; the archive's list
  // is built again after a save and stays on that study.
  m_view->editPatientData = [this, &state, &k] {
    db::Connection* work = k.connections().work();
    if (!work) return false;
    TPacientInfo& record = state.Talv_DB().Pacient();
    archive::KatalogController& c = k.controller();
    c.setStudyInWork(static_cast<int>(record.PacientNum));
    archive::TFTalvLists lists(this);
    archive::TFPacientInfoEdit dialog(record, *work, state.messages(), lists, archive::entryFrameSettings(state),
                                      archive::storeSettings(state), [&c] { c.refreshUnderConditions(); }, this);
    archive::bindReferralLookup(*dialog.PIEdit, state, *work);
    return dialog.exec() == QDialog::Accepted;
  };
  m_view->showComparisonDecision = [this, &state](bool comparisonView, int mode) {
    conclusionui::showComparisonDecision(state, comparisonView, mode, this);
  };
  m_view->chooseLeads = [this, &state](bool single, trace::TLeadsMask start) -> std::optional<trace::TLeadsMask> {
    trace::LeadsDialog dialog(state.messages(), this);
    dialog.frame()->SetLeadsEnabled(true);
    dialog.frame()->SetSingleLead(single);
    dialog.frame()->SetMask(start);
    dialog.selectButton()->setVisible(!single);
    dialog.move(mapToGlobal(QPoint(single ? 160 : 180, m_view->PnlTopTools->height() + 2)));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.frame()->model().Mask();
  };
  // The outside long-lead and Holter programs live in the program folder.
  m_launcher = std::make_unique<platform::ProgramLauncher>(cfg.ProgramDir);
  m_longLeads = std::make_unique<LongLeadModes>(LongLeadContext{[&k] { return k.connections().work(); }, k.katalogState(),
                                                                cfg.DataPath, cfg.ProgramDir, *m_launcher,
                                                                state.workplace().ArQRS});
  m_view->longLeads = m_longLeads.get();
  if (recording)
    if (std::optional<RecordingHooks> hooks = recording(state, this)) m_view->enableRecording(std::move(*hooks), *m_launcher);
  m_view->listIds = [&k]() {
    std::vector<int> ids;
    archive::KatalogController& c = k.controller();
    if (c.listMode() == 0 && !c.hideEmptyRecords) return ids;  // the study numbers decide
    for (int row = 0; row < c.model().rowCount(); ++row) ids.push_back(c.model().studyIdAt(row));
    return ids;
  };
}

TFECGWork::~TFECGWork() = default;

void TFECGWork::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A single-record start names who sent the recording (its record number is
  // the one the start gave the sender's file).
  if (m_state.config().SingleRecordMode)
    if (const auto sender = mobileSenderInfo(m_state.config().DataPath, m_state.Talv_DB().LastNum()))
      m_state.messages().information(*sender);
  m_hospitalResultDue = m_view->select(m_state.workplace().OpenStudyID, true);
}

void TFECGWork::writeHospitalResult(archive::TFKatalog& katalog) {
  const settings::EcgSettings& s = m_state.Settings();
  HospitalResultRun run;
  run.firstSwitch = m_state.config().commandLine.firstSwitch;
  run.newRegistration = m_state.workplace().NewRegistration;
  run.ParusFusion = s.ParusFusion;
  run.exchangeFile = m_state.hospital().ParusXMLFileName;
  // Nothing to do: the protocol is not built for nothing.
  if (run.exchangeFile.empty() || (!run.newRegistration && !(run.firstSwitch == "-PARUS" && run.ParusFusion))) return;
  const TPacientInfo& r = m_model->current();
  const ReportsPrintPreview::HospitalDocuments docs = m_preview->hospitalDocuments();
  const reports::MeasurementTexts& t = docs.texts;
  run.results = {t.CSS, t.ElOs, t.ElOsDirect, t.Sokolov, t.PQ, t.P, t.QRS, t.QT, t.QTd, t.SP, t.QTcB, t.QTcF};
  run.pacemaker = hasPacemakerDiagnosis(r.DiagnosCode1(), r.DiagnosCode2());
  run.service = exchange::hospitalServiceSettings(s);
  db::Connection* work = katalog.model().connections().work();
  const int study = static_cast<int>(r.PacientNum);
  run.cdaInput = [&] {
    exchange::CdaDocumentInput in;
    const int patient = work ? store::GetStudyPacientID(*work, study, nullptr).value_or(0) : 0;
    in.study = {study, patient, r.FIO(), store::detail::toQDateTime(r.InputDate())};
    for (const auto& line : m_model->protocolLines(0)) in.conclusionLines.push_back(line.text);
    if (const auto* parus = std::any_cast<exchange::TParusObject>(&m_state.hospital().ParusObject)) {
      in.doctorId = parus->DoctorID;
      in.deviceNumber = parus->DeviceNumber;
    }
    in.softwareName = "ТАЛВЕСК-12 " + GetVersionText();
    in.protocolRtf = docs.protocolRtf;
    return in;
  };
  run.storeFileName = [work, study](const QString& name, QString* error) {
    return work != nullptr && store::SetParusXmlFileName(*work, study, name, error);
  };
  run.message = [this](const QString& text) { m_state.messages().warning(text.toStdString()); };
  runHospitalResult(run);
}

void TFECGWork::closeEvent(QCloseEvent* e) {
  // A close from the window system is the close box: it leaves as "Закрыть"
  // does. The program's own closes (a working-mode switch) are not spontaneous.
  if (m_view->busy() || !m_model->FormCloseQuery(e->spontaneous())) {
    e->ignore();
    return;
  }
  m_model->FormClose();
  QWidget::closeEvent(e);
}

int TFECGWork::shownStudyId() const {
  return isVisible() ? static_cast<int>(m_state.Talv_DB().Pacient().PacientNum) : 0;
}

void TFECGWork::showArrivedAnswer(int studyId) {
  if (studyId != 0 && shownStudyId() == studyId) m_view->showArrivedAnswer();
}

archive::ListedStudyCommands listedStudyCommands(app::WindowRegistry& windows) {
  auto workplace = [&windows](app::WorkstationState& state) {
    return dynamic_cast<TFECGWork*>(windows.create(app::WorkWindow::ECGWork, state, nullptr));
  };
  archive::ListedStudyCommands c;
  // The preview says itself why a study did not print (a study without a
  // patient is passed over without a word); the batch goes on either way.
  c.printStudy = [workplace](app::WorkstationState& state, int studyId, QString*) {
    if (TFECGWork* w = workplace(state)) w->printCommands().printing().PrintStudy(studyId);
    return true;
  };
  c.exportStudies = [workplace](app::WorkstationState& state, const std::vector<int>& studies) {
    if (TFECGWork* w = workplace(state)) w->view()->exportStudies(studies);
  };
  // An answer the archive's poll stored: the open study shows it, and its
  // protocol prints when the settings ask for it.
  c.answers.answerArrived = [&windows](app::WorkstationState&, int studyId) {
    if (auto* w = dynamic_cast<TFECGWork*>(windows.window(app::WorkWindow::ECGWork))) w->showArrivedAnswer(studyId);
  };
  c.answers.print = [workplace](app::WorkstationState& state, int studyId) {
    if (TFECGWork* w = workplace(state)) w->printCommands().printing().PrintDecision(studyId);
  };
  return c;
}

void registerWindows(app::WindowRegistry& windows, reports::ThermalPrinter* thermal,
                     TFECGWork::RecordingFactory recording, AlternansWindow alternans) {
  windows.registerWorkWindow(app::WorkWindow::ECGWork, [&windows, thermal, recording, alternans](app::WorkstationState& state,
                                                                                                QWidget* parent) {
    auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.create(app::WorkWindow::Katalog, state, nullptr));
    return katalog ? static_cast<QWidget*>(new TFECGWork(state, *katalog, parent, thermal, recording, alternans))
                   : static_cast<QWidget*>(new app::PlaceholderWindow(QStringLiteral("Рабочее место ЭКГ"), parent));
  });
  // " 8. Синхронизация с сервером" sends the unsent studies as the work place's uploads do.
  registerSynchronisation(windows);
  // The batch comparison of conclusions measures every study again, as the work place does.
  windows.registerDialog(app::MenuDialog::CompareDiagnostic, [](app::WorkstationState& state, QWidget* parent) {
    return conclusionui::makeCompareDiagnostic(
        state,
        [&state](db::Connection& c, conclusion::ConclusionEngine& engine, const conclusion::ConclusionInputs& inputs) {
          return conclusion::measuredStudyAnalysis(storedStudyMeasurement(c, state.config().DataPath), engine, inputs);
        },
        parent);
  });
}

}  // namespace talvesk::workplace
