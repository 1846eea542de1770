#include "archive/ui/KatalogWindow.h"

#include "archive/ui/ArchiveSearchWindow.h"
#include "tele/ui/ProgressWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

#include "archive/KnowledgeBaseFindings.h"
#include "archive/ui/ArchiveBatchUi.h"
#include "archive/ui/PatientDialogs.h"
#include "archive/ui/PatientSearchDialogs.h"
#include "archive/ui/TalvLists.h"
#include "archive/CityArchiveCopy.h"
#include "archive/CityArchiveUpload.h"
#include "archive/SampleComparison.h"
#include "copy/UnsentCopy.h"
#include "copy/ui/CopyWindows.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "tele/CentreProfile.h"
#include "tele/DeviceServerClient.h"
#include "tele/ui/ProgressWindow.h"
#include "conclusion/KnowledgeBase.h"
#include "settings/OptionFlags.h"
#include "core/SystemHelpers.h"

namespace talvesk::archive {

ConnectionSettings connectionSettings(const app::WorkstationState& state) {
  const auto& s = state.Settings();
  ConnectionSettings c;
  c.DataPath = QString::fromStdString(state.config().DataPath.string());
  c.WorkBase = QString::fromStdString(s.WorkBase);
  c.Address = QString::fromStdString(s.Address);
  c.Password = QString::fromStdString(s.DBAdminPassword);
  c.ViewArchive = s.ViewArchive;
  c.ViewServer = s.ViewServer;
  c.CONNECTION = s.CONNECTION;
  return c;
}

ListOptions listOptions(const app::WorkstationState& state) {
  const auto& s = state.Settings();
  ListOptions o;
  o.VyvodCard = s.VyvodCard;
  o.VvPalata = s.VvPalata;
  o.VvOtdel = s.VvOtdel;
  o.ShWork = s.ShWork;
  o.ShSource = s.ShSource;
  o.ShowConsultant = s.ShowConsultant;
  o.SenderColumn = state.config().commandLine.firstSwitch == "-A";
  return o;
}

KatalogShowSettings showSettings(const app::WorkstationState& state) {
  const auto& s = state.Settings();
  KatalogShowSettings k;
  k.TermoPrinter = s.TermoPrinter;
  k.ZapretEdit = s.ZapretEdit;
  k.ZapretCopy = s.ZapretCopy;
  k.ViewServer = s.ViewServer;
  k.ViewArchive = s.ViewArchive;
  k.VvOtdel = s.VvOtdel;
  k.PacientsOtbor = s.PacientsOtbor;
  k.ArchiveOutput = s.ArchiveOutput;
  k.SetConnect = s.SetConnect;
  k.ConName = QString::fromStdString(s.ConName);
  k.BackgroundColor = s.BackgroundColor;
  k.KatalogListColor = s.KatalogListColor;
  return k;
}

EntryFrameSettings entryFrameSettings(app::WorkstationState& state) {
  const auto& s = state.Settings();
  EntryFrameSettings e;
  e.OneString = s.OneString != 0;
  e.ParusFusion = s.ParusFusion;
  e.IncreaseDataForm = s.IncreaseDataForm;
  e.VvOtdel = s.VvOtdel;
  e.VvDiagnos = s.VvDiagnos;
  e.VvDiagnos2 = s.VvDiagnos2;
  e.VvSimptom = s.VvSimptom;
  e.VvPalata = s.VvPalata;
  e.ManualAreaInput = s.ManualAreaInput;
  e.SelectPalata = s.SelectPalata;
  e.WorkPlace = s.WorkPlace;
  e.Card = s.Card;
  // The other option flags are words of the configuration record.
  const settings::NastRecord& record = state.Talv_DB().SettingsRecord();
  const auto flag = [&record](int number) {
    const int offset = settings::optionFlagTable()[static_cast<std::size_t>(number)].recordOffset;
    return offset >= 0 && record.word(static_cast<std::size_t>(offset)) != 0;
  };
  e.Pressure = flag(1);
  e.Medicaments = flag(2);
  e.Address = flag(3);
  e.PolicyNum = flag(4);
  e.AreaList = flag(5);
  e.DoctorList = flag(6);
  e.mainMenuMode = state.TalveskWorkMode() == app::TTalveskWorkMode::twmMainMenu;
  const std::string& first = state.config().commandLine.firstSwitch;
  e.hospitalMode = first == "-PARUS" || first == "-STARTXML";
  return e;
}

const QString kCopyingHint = QStringLiteral("     Идет копирование ЭКГ в городской архив ...   ");

// The unsent studies go to the city archive as the archive window opens,
// when the settings keep the archive that way and its database answered.
void copyUnsentAtStart(app::WorkstationState& state, ArchiveConnections& connections) {
  db::Connection* work = connections.work();
  if (!work) return;
  copying::CityArchiveRunSettings run;
  run.ecgIni = state.config().SettingsDir / "ecg.ini";
  run.origin = workstationOrigin(*work);
  run.afterStudy = [] { QCoreApplication::processEvents(); };
  run.log = [](const QString& line) { MyExceptionLog().Add(line.toStdString()); };
  std::unique_ptr<tele::ProgressWindow> progress;
  CopyUnsentAtStart(connections, run, [&progress](bool shown) {
    if (shown) progress = std::make_unique<tele::ProgressWindow>(kCopyingHint, QString(), false);
    else progress.reset();
  });
}

// "Копировать в городской архив последние ЭКГ": the packages through the
// centre's device server of the profile.
void uploadUnsent(app::WorkstationState& state, db::Connection& work) {
  const app::WorkstationConfig& cfg = state.config();
  const QString host = QString::fromStdString(cfg.server.ServerIP);
  const int port = cfg.server.ServerPort;
  // The profile is read at the moment of the upload; in expert mode without a
  // Servers folder there is nothing to upload with.
  const settings::CentreMode mode = cfg.centreMode();
  const std::optional<app::DeviceProfile> profile = app::ReadDeviceProfile(cfg.ProgramDir, mode);
  if (!profile) return;
  // The device's texts go to the centre in Windows-1251.
  const tele::TDeviceDescriptor device{cp::utf8ToCp1251(profile->DeviceFolder), cp::utf8ToCp1251(profile->DeviceLogin),
                                       cp::utf8ToCp1251(profile->DevicePassword)};
  std::unique_ptr<tele::ProgressWindow> progress;
  CityUploadUi ui;
  ui.serverAnswers = [host, port] { return ProbeServerPort(host, static_cast<quint16>(port)); };
  // The dial-up of the settings' first entry, unless the links are kept up
  // for the whole run; the window does not answer while it is awaited.
  platform::DialUpLinks* links = state.dialUp();
  if (!state.Settings().SetConnect && links && links->settings().hasFirst())
    ui.dialUp = [links] {
      return links->dialForCentre(3, [](std::chrono::milliseconds d) { QThread::msleep(static_cast<unsigned long>(d.count())); });
    };
  ui.connectionHint = [&progress](const QString& hint) {
    progress.reset();
    if (!hint.isEmpty()) progress = std::make_unique<tele::ProgressWindow>(hint, QString(), false);
  };
  ui.notify = [&state](const QString& m) { state.messages().information(m.toStdString()); };
  ui.showProgress = [&progress](bool shown) {
    if (shown && !progress) progress = std::make_unique<tele::ProgressWindow>(kCopyingHint, QString(), false);
    if (!shown) progress.reset();
  };
  ui.afterStudy = [] { QCoreApplication::processEvents(); };
  const CityUploadReport r =
      UploadUnsentToCityArchive(work, cfg.ProgramDir / "Temp",
                                CentreArchiveUploader(host, port, device, tele::ReadProfileProxy(cfg.ProgramDir, mode.expert)), ui);
  if (!r.error.isEmpty()) {
    const TMyException logged("CopyToCityArchive", r.error.toStdString());
    state.messages().error(r.error.toStdString());
  }
}

store::StoreSettings storeSettings(const app::WorkstationState& state) {
  store::StoreSettings s;
  s.SerialAnalis = state.Settings().SerialAnalis;
  return s;
}

KatalogModel::KatalogModel(app::WorkstationState& state)
    : m_state(state),
      m_connections(connectionSettings(state),
                    [&state](const QString& m) { state.messages().warning(m.toStdString()); }),
      m_loader(m_katalog, state.Talv_DB().Pacient(), state.config().DataPath) {
  QString error;
  if (!m_connections.openWork(&error)) state.messages().error(error.toStdString());
  m_connections.openCopyTarget();
  copyUnsentAtStart(state, m_connections);
  KatalogContext k{m_connections,
                   m_katalog,
                   m_numbers,
                   state.Talv_DB().Pacient(),
                   state.Talv_DB().Pacient4Di(),
                   state.CurrentECG(),
                   m_loader,
                   [&state](const QString& m) { state.messages().error(m.toStdString()); },
                   [this, &state](int mode) {
                     if (mode == static_cast<int>(app::TTalveskWorkMode::twmECGWork)) {
                       // A stored study opened from the list.
                       app::WorkplaceFlags& w = state.workplace();
                       w.EntryKind = 3;
                       w.OpenedFromArchive = true;
                       w.NewRegistration = false;
                       w.OpenStudyID = m_katalog.StudyNum;
                     }
                     state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(mode));
                   },
                   [] { QCoreApplication::quit(); }};
  // The findings menu is built here, once, from the knowledge base loaded now.
  const KnowledgeBaseFindings findings(state.knowledgeBase<conclusion::KnowledgeBase>());
  m_controller = std::make_unique<KatalogController>(std::move(k), &findings);
  m_controller->model().setOptions(listOptions(state));
  m_controller->startedWithArchiveSwitch = state.config().commandLine.firstSwitch == "-A";
  m_controller->conditions().OnlyConsult = state.Settings().OnlyConsult;
  if (m_connections.work()) m_controller->LoadFilterLists();
}

TFKatalog::TFKatalog(app::WorkstationState& state, QWidget* parent, SerialStudyProcessing processSerialStudy,
                     ListedStudyCommands listed)
    : QWidget(parent, Qt::Window), m_state(state), m_model(state) {
  setObjectName(QStringLiteral("FKatalog"));
  setWindowTitle(QStringLiteral("Работа с архивом"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new KatalogView(m_model.controller(), this, &state.messages());
  layout->addWidget(m_view);
  if (db::Connection* work = m_model.connections().work()) {
    m_operations = std::make_unique<ArchiveOperations>(*work, state.config().DataPath,
                                                       widgetOperationsUi(state.messages(), this));
    m_lists = new TFTalvLists(this);
    OperationsDialogs dialogs;
    dialogs.editStudyData = [this] { return editStudyData(); };
    dialogs.choosePatientToAttach = [this] { return choosePatientToAttach(); };
    if (processSerialStudy)
      dialogs.processStudy = [work, &state, process = std::move(processSerialStudy)](int studyId, int, QString* error) {
        try {
          return process(state, *work, studyId, error);
        } catch (const std::exception& e) {
          *error = QString::fromUtf8(e.what());
          return false;
        }
      };
    const KatalogVisibility visible = katalogVisibility(showSettings(state), false);
    if (visible.RzBitBtn13) dialogs.copyStudies = [this, work] { copyStudies(*work); };
    if (visible.BtnPrintAllECGs && listed.printStudy) {
      dialogs.printStudy = [&state, print = listed.printStudy](int studyId, QString* error) {
        return print(state, studyId, error);
      };
      dialogs.selectedStudies = [this] { return m_view->selectedStudies(); };
    }
    if (visible.BtnToXLS && listed.exportStudies)
      dialogs.exportStudies = [&state, exportStudies = listed.exportStudies](const std::vector<int>& studies) {
        exportStudies(state, studies);
      };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        makeOperationsButton(*m_operations, m_model.controller(), dialogs, [this] { m_view->refresh(); }, this));
    m_answers = new KatalogAnswers(state, m_model.controller(), work, listed.answers, this);
    buttons->addWidget(m_answers->makeMenuButton(this));
    buttons->addStretch(1);
    layout->addLayout(buttons);
  }
  // "Городской архив": the search of the centre's archive.
  connect(m_view, &KatalogView::viewArchiveRequested, this, [this, &state] {
    const app::WorkstationConfig& c = state.config();
    const std::filesystem::path programDir = c.ProgramDir;
    const QString host = QString::fromStdString(c.server.ServerIP);
    const int port = c.server.ServerPort;
    const settings::CentreMode mode = c.centreMode();
    CentreArchiveSearch::Services s;
    s.centre = [programDir, host, port, mode]() -> std::unique_ptr<ICentreArchive> {
      const auto e = centreEndpointOf(programDir, host, port, mode);
      if (!e) return nullptr;
      return std::make_unique<CentreArchive>(*e, mode.expert);
    };
    s.message = [&state](const QString& m) { state.messages().information(m.toStdString()); };
    tele::ProgressHolder progress;
    s.showProgress = [&progress](const QString& text) {
      if (text.isEmpty())
        progress.release();
      else
        progress.show(text);
    };
    s.work = [this] { return m_model.connections().work(); };
    s.settings.SerialAnalis = state.Settings().SerialAnalis;
    s.tempDir = programDir / "Temp";
    s.numbers = &m_model.numbers();
    TFPacSelect w(std::move(s), [this] {
      m_model.controller().clearAll();
      m_view->refresh();
    }, this);
    w.exec();
  });
  m_view->refresh();
}

bool TFKatalog::editStudyData() {
  KatalogController& c = m_model.controller();
  TFPacientInfoEdit dialog(m_state.Talv_DB().Pacient(), *m_model.connections().work(), m_state.messages(), *m_lists,
                           entryFrameSettings(m_state), storeSettings(m_state),
                           [&c] { c.refreshUnderConditions(); }, this);
  bindReferralLookup(*dialog.PIEdit, m_state, *m_model.connections().work());
  return dialog.exec() == QDialog::Accepted;
}

void TFKatalog::copyStudies(db::Connection& work) {
  KatalogController& c = m_model.controller();
  copying::CopyWindowContext context;
  context.work = &work;
  context.settings.ecgIni = m_state.config().SettingsDir / "ecg.ini";
  context.settings.templateFile = m_state.config().ProgramDir / "dta_clear" / "W12.fdb";
  context.settings.password = QString::fromStdString(m_state.Settings().DBAdminPassword);
  context.messages = &m_state.messages();
  context.listedStudies = [&c] {
    std::vector<int> studies;
    for (int row = 0; row < c.model().rowCount(); ++row) studies.push_back(c.model().studyIdAt(row));
    return studies;
  };
  context.currentStudy = [&c] { return c.studyNum(); };
  const auto& s = m_state.Settings();
  context.dataPath = QString::fromStdString(m_state.config().DataPath.string());
  if (!work.isRemote()) context.workFolder = QFileInfo(work.databaseName()).absolutePath();
  context.cityArchiveAddress = QString::fromStdString(s.Address);
  context.archiveGroup = s.ViewArchive == 0 && s.ViewServer == 1;
  context.uploadToCityArchive = [this, &work](QWidget*) { uploadUnsent(m_state, work); };
  context.compareSamples = [this, &work](int a, int b) {
    QString error;
    if (!CompareStudySamples(work, a, b, m_state.config().DataPath, &error))
      m_state.messages().error(error.toStdString());
  };
  copying::TFCopyECG window(std::move(context), this);
  window.exec();
}

int TFKatalog::choosePatientToAttach() {
  TFSearchPatientToAttach dialog(*m_model.connections().work(), m_state.messages(), this);
  return dialog.exec() == QDialog::Accepted ? dialog.AttachPacientID : 0;
}

void TFKatalog::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  SetRussianKeyboard();
  m_view->setShowSettings(showSettings(m_state));
  m_view->refresh();
}

void TFKatalog::SetDynamicsSelectMode(int mode) {
  m_model.controller().SetDynamicsSelectMode(mode != 0);
  m_view->refresh();
}

void TFKatalog::SetStudyNumber(int number) {
  m_model.controller().setStudyInWork(number);
  m_view->refresh();
}

void TFKatalog::LoadFilterLists() {
  KatalogController& c = m_model.controller();
  if (c.LoadFilterLists()) {
    QString error;
    if (!m_state.Talv_DB().LoadLists(*m_model.connections().work(), &error)) m_state.messages().error(error.toStdString());
  }
  m_view->fillPickLists();
  m_view->refresh();
}

void TFKatalog::ClearAllFilters() {
  m_model.controller().clearAll();
  m_view->refresh();
}

void registerWindows(app::WindowRegistry& windows, SerialStudyProcessing processSerialStudy,
                     ListedStudyCommands listed) {
  windows.registerWorkWindow(app::WorkWindow::Katalog, [processSerialStudy, listed](app::WorkstationState& state,
                                                                                   QWidget* parent) {
    return new TFKatalog(state, parent, processSerialStudy, listed);
  });
}

}  // namespace talvesk::archive
