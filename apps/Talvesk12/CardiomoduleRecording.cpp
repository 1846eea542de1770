/*
 * Connects cardiomodule recording to the archive, the settings, the hospital exchange and the
 * monitor library, mostly through callbacks. makeRecordingWindow builds the registration window
 * and a holder for what its callbacks need after the function has returned. workplaceRecording
 * supplies the additional recordings of the work place, and bindMenuServices the main menu's
 * calls. All three reach the device through monitorServices or CardiomoduleReads. The main form
 * comes as a reference to a pointer, so bindings can be made before the form exists; each callback
 * tests the pointer when it runs.
 */
#include "CardiomoduleRecording.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <bit>

#include <memory>

#include "archive/CardLookup.h"
#include "archive/HospitalPreset.h"
#include "archive/PatientForm.h"
#include "archive/ui/PatientDialogs.h"
#include "core/ErrorLog.h"
#include "exchange/CdaReferral.h"
#include "platform/ProgramLauncher.h"
#include "archive/ui/KatalogWindow.h"
#include "archive/ui/PatientEntryFrame.h"
#include "archive/ui/TalvLists.h"
#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "devices/LeadChoice.h"
#include "devices/MonitorBinding.h"
#include "devices/ui/MonitorWindowRun.h"
#include "devices/ui/LeadDialogs.h"
#include "devices/ui/RegCMWindow.h"
#include "platform/CardiomoduleIdentity.h"
#include "platform/FtdiBus.h"
#include "platform/MonitorDevice.h"
#include "reports/PrintChoosers.h"
#include "reports/ThermalPrinter.h"
#include "shell/MainForm.h"
#include "shell/MainMenuWindow.h"
#include "shell/WindowRegistry.h"
#include "settings/OptionFlags.h"
#include "shell/WorkstationState.h"
#include "workplace/BedsideMonitor.h"

namespace talvesk::recording {

namespace {

// The archive's entry frame as the recording window uses it.
class EntryFrame final : public devices::IRegistrationEntry {
 public:
  explicit EntryFrame(archive::TFrPacientInfoEdit& frame) : m_frame(frame) {}
  QWidget* widget() override { return &m_frame; }
  void prepareNewStudy() override { m_frame.ClearForNewStudy(QDateTime::currentDateTime()); }
  bool check(bool* onlyBirthYear) override { return m_frame.CheckRequiredFields(onlyBirthYear); }
  archive::EntryValues values() const { return m_frame.values(); }
  // simplified() removes the gaps that missing names leave, so "A", an empty name and "B" give "A
  // B". The year of birth and the sex get fixed values, as nothing but the names is known at this
  // point.
  void showQuickNames(const QString& surname, const QString& name, const QString& patronymic) override {
    TPacientInfo quick;
    quick.setFIO((surname + QLatin1Char(' ') + name + QLatin1Char(' ') + patronymic).simplified().toStdString());
    quick.setBirthYear(0);
    quick.setSex(TSex::sMale);
    m_frame.ShowPacient(quick);
  }
  bool store(TPacientInfo& record, QString*) override {
    archive::StoreOptions o;
    // Date and year come from one clock reading, so they cannot fall on different sides of a
    // year's end.
    o.now = QDateTime::currentDateTime();
    o.currentYear = o.now.date().year();
    return m_frame.StorePacient(record, o);  // a refusal is shown by the frame
  }

 private:
  archive::TFrPacientInfoEdit& m_frame;
};

// The cardiomodule's identity reads over the FTDI link, by the settings of
// the cardiomodule code.
struct CardiomoduleReads {
  // Opens nothing by itself: each call of firmware() or number() builds a CardiomoduleIdentity
  // over the same bus and asks again.
  explicit CardiomoduleReads(app::WorkstationState& state) : ini(state.config().files.fileFor("cardiomodule")) {}
  int firmware() { return platform::CardiomoduleIdentity(bus, ini).readFirmware(); }
  int number() { return platform::CardiomoduleIdentity(bus, ini).readNumber(); }
  platform::LibFtdiDevices bus;
  std::filesystem::path ini;
};

// The result refers to reads and points to settings, so both have to live as long as it is used.
// The recording window keeps them in RegCMHolder; the single runs further down keep them as local
// variables until the run has returned.
devices::MonitorServices monitorServices(app::WorkstationState& state, CardiomoduleReads& reads, IniFile& settings,
                                         QWidget* window) {
  devices::MonitorServices m;
  m.programDir = state.config().ProgramDir;
  m.settings = &settings;
  // The cardiomodule was detected at start-up and its code written then; a
  // recording does not probe every serial port again.
  m.readFirmwareNumber = [&reads] { return reads.firmware(); };
  m.readCardiomoduleNumber = [&reads] { reads.number(); };
  m.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  m.operationsLog = [](const std::string& kind, const std::string& text) { WriteOperationsLog(kind, text); };
  m.runWindow = devices::runMonitorWindow;
  m.appWindow = window;
  return m;
}

// The consultation queue's timer of the main form, off while a recording runs.
std::function<void(bool)> queueTimer(app::TFBase*& mainForm) {
  // The flag speaks of the timer, not of the recording: true starts ECGTimer and false stops it.
  return [&mainForm](bool running) {
    if (!mainForm) return;
    if (running) mainForm->ECGTimer->start();
    else mainForm->ECGTimer->stop();
  };
}

// Rounds of 2 s the printer workstation waits for its USB device before a
// recording; the monitor library names a device still missing then.
constexpr int kUsbDeviceRounds = 15;

// What the recording window keeps beside itself.
struct RegCMHolder : QObject {
  // The callbacks keep a pointer to this object, and the monitor services point into its members.
  // Being a QObject, it can be made a child of the window and is then deleted with it.
  RegCMHolder(app::WorkstationState& s, QObject* parent) : QObject(parent), state(s), reads(s), settings(s.config().files.settingsFile()) {}
  app::WorkstationState& state;
  CardiomoduleReads reads;
  IniFile settings;
  devices::RecordingGlobals globals;
  store::StudyNumbers numbers;
  std::unique_ptr<EntryFrame> entry;
  std::unique_ptr<platform::ProgramLauncher> launcher;
};

// The entry frame's fields as the bedside monitor's start file takes them.
workplace::RegistrationPatient bedsidePatient(const archive::EntryValues& v) {
  workplace::RegistrationPatient p;
  p.card = v.card;
  p.surname = v.fio;
  p.name = v.name;
  p.patronymic = v.pantr;
  p.birthDay = v.birthDay;
  p.birthMonth = v.birthMonth;
  p.birthYear = v.birthYear;
  p.genderIndex = v.gender;
  p.constitutionIndex = v.constitution;
  // Text that is empty or not a number gives 0 in both pressure fields.
  p.ads = v.ads.toInt();
  p.add = v.add.toInt();
  p.doctor = v.doctor;
  p.diagnosis1 = v.diagn1Text;
  p.otdel = v.otdel;
  p.area = v.area;
  p.address = v.address;
  p.workPlace = v.workPlace;
  p.policy = v.policy;
  return p;
}

// A new registration of the "-PARUS" and "-STARTXML" starts shows the handed
// patient; any other one has no exchange file of its own yet.
void presetHospitalPatient(app::WorkstationState& state, archive::TFrPacientInfoEdit& frame, db::Connection& work,
                           CardiomoduleReads& reads) {
  // Fills the frame from whichever object the start switch calls for. Both the switch and the
  // PatientPreset mark are needed; otherwise the frame is left alone.
  app::HospitalHandoff& h = state.hospital();
  const std::string& start = state.config().commandLine.firstSwitch;
  const bool fromStart = h.PatientPreset && (start == "-PARUS" || start == "-STARTXML");
  if (!fromStart) {
    // The name of an earlier patient's file must not stay attached to this registration.
    h.ParusXMLFileName.clear();
    return;
  }
  const settings::EcgSettings& s = state.Settings();
  const bool oneString = s.OneString != 0;
  if (start == "-STARTXML") {
    // The pointer form of any_cast gives null for an empty or different object instead of
    // throwing, and the frame then stays as it is.
    if (const auto* o = std::any_cast<exchange::StartXmlObject>(&h.StartXmlObject))
      frame.applyPreset(archive::presetFromStartXml(*o, oneString, s.VvPalata));
    return;
  }
  auto* parus = std::any_cast<exchange::TParusObject>(&h.ParusObject);
  if (!parus) return;
  // The referring doctor's id and the attached cardiomodule's number go
  // into the result document later.
  exchange::ReferralPatientFields fields;
  std::string error;
  // A failed search for the doctor is only logged; the patient is still shown, with the fields as
  // the search left them.
  if (!exchange::FindReferralDoctor(*parus, oneString, archive::referralServices(work, [&reads] { return reads.number(); }),
                                    fields, &error))
    MyExceptionLog().Add("(hospital system) " + error);
  frame.applyPreset(archive::presetFromReferral(*parus, fields, oneString));
}

QWidget* makeRecordingWindow(app::WindowRegistry& windows, app::WorkstationState& state, QWidget* parent,
                             app::TFBase*& mainForm, reports::ThermalPrinter* thermal) {
  // The archive window is created for its model, which supplies the database connection and later
  // loads the study.
  auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.create(app::WorkWindow::Katalog, state, nullptr));
  db::Connection* work = katalog ? katalog->model().connections().work() : nullptr;
  // Without a connection the caller gets a placeholder and not null, so code that needs the real
  // window has to test its class, as quickRegistration does.
  if (!work) return new app::PlaceholderWindow(QStringLiteral("Работа с кардиомодулем"), parent);

  auto* lists = new archive::TFTalvLists(parent);
  auto* frame = new archive::TFrPacientInfoEdit(*work, state.messages(), *lists);
  // Has no parent yet, because the window it is to belong to is constructed from its members
  // further down.
  auto* holder = new RegCMHolder(state, nullptr);
  holder->entry = std::make_unique<EntryFrame>(*frame);
  // Values taken through s, such as the recording length, are copied once while the window is
  // built. The callbacks call state.Settings() again when they run, so they see later changes.
  const settings::EcgSettings& s = state.Settings();
  holder->globals.ECGDlitelnost = s.ECGDlitelnost;

  devices::RegistrationServices services;
  services.monitor = monitorServices(state, holder->reads, holder->settings, parent);
  services.message = [&state](const QString& m) { state.messages().information(m.toStdString()); };
  services.recordingBusy = [&state](bool busy) { state.workplace().RecordingBusy = busy; };
  services.queueTimer = queueTimer(mainForm);
  services.waitForDevice = [&state, thermal] {
    const settings::EcgSettings& now = state.Settings();
    // The wait takes place only with a ThermalPrinter at hand, TermoPrinter at 0 and the check not
    // switched off. With 15 rounds of 2 s it can hold up a recording for about 30 s.
    if (thermal && now.TermoPrinter == 0 && !now.NotCheckTermoprinter) thermal->CheckTalveskPC_USB(kUsbDeviceRounds);
  };
  services.work = [katalog] { return katalog->model().connections().work(); };
  services.storeSettings.SerialAnalis = s.SerialAnalis;
  services.numbers = &holder->numbers;
  services.dataPath = state.config().DataPath;
  services.openStudy = [&state, katalog](int id, QString* error) {
    db::Connection* c = katalog->model().connections().work();
    // The study is loaded straight into the program's current patient and ECG. The work place
    // flags below change only after a successful load, so a failure does not announce a new
    // registration.
    if (!c || !katalog->model().loader().LoadStudy(*c, state.Talv_DB().Pacient(), id, state.CurrentECG(), error))
      return false;
    // A fresh registration, as the work place takes one.
    app::WorkplaceFlags& w = state.workplace();
    w.EntryKind = 1;
    w.NewRegistration = true;
    w.OpenedFromArchive = false;
    w.LegacyRecordMode = false;
    w.OpenStudyID = id;
    return true;
  };
  services.setWorkMode = [&state](int mode) { state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(mode)); };

  // The services are moved into the window, so the local variable must not be used after this
  // line.
  auto* window = new devices::TFRegCM(*holder->entry, std::move(services), holder->globals, state.Talv_DB().Pacient(),
                                      state.CurrentECG(), holder->settings, parent);
  // From here on the window owns the holder. Child objects are deleted after the destructor of the
  // derived window has run, so the references it was given still hold there.
  holder->setParent(window);
  // The flags are passed along because the one-argument setParent resets them, which would turn a
  // separate window into a widget inside the recording window.
  lists->setParent(window, lists->windowFlags());
  holder->launcher = std::make_unique<platform::ProgramLauncher>(state.config().ProgramDir);
  // Made once and owned by the window, so each bedside start shows the same dialog again.
  auto* chest = new devices::TFPrikrovatLeads(window);
  // The settings and the entry fields are read at the click, so the start file gets what the user
  // has typed by then.
  window->bedsideStart = [holder, chest, &state] {
    const settings::EcgSettings& now = state.Settings();
    // The values go in by position and have to follow the order BedsideStart expects.
    workplace::BedsideStart start{state.config().ProgramDir,
                                  QString::fromStdString(now.PrikrovatPath),
                                  now.OneString != 0,
                                  now.VvPalata,
                                  QDate::currentDate().year(),
                                  *holder->launcher,
                                  [&state](const QString& m) { state.messages().information(m.toStdString()); },
                                  [chest]() -> std::optional<std::uint16_t> {
                                    // A cancelled dialog gives no value at all, which the receiver
                                    // can tell from an accepted mask of 0.
                                    if (chest->exec() != QDialog::Accepted) return std::nullopt;
                                    return chest->ChestMask;
                                  },
                                  [&state](int mode) { state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(mode)); }};
    workplace::BtnPrikrovatMonitorClick(start, bedsidePatient(holder->entry->values()));
  };
  // "Получить направления по номеру карты": the hospital system's referrals.
  archive::bindReferralLookup(*frame, state, *work, [holder] { return holder->reads.number(); });
  // "Заполнить": the card-lookup program's patient file.
  frame->onGetXMLByCard = [frame, holder, &state](const QString& card) {
    const settings::EcgSettings& now = state.Settings();
    const archive::CardLookupResult r = archive::btnGetXMLByCardClick(
        card, state.config().ProgramDir, *holder->launcher,
        [&state](const QString& m) { state.messages().information(m.toStdString()); });
    // Without a patient, both the fields and the remembered file name stay as they were.
    if (!r.patient) return;
    frame->applyPreset(archive::presetFromStartXml(*r.patient, now.OneString != 0, now.VvPalata));
    // Replaces the name that presetHospitalPatient cleared or kept, so the registration now
    // belongs to the file just found.
    state.hospital().ParusXMLFileName = r.file;
  };
  // "Отмена" of a hospital system's start ends the program: its caller waits
  // for the registration, not for the main menu.
  window->cancel = [&state] {
    const std::string& start = state.config().commandLine.firstSwitch;
    // For any other start this callback does nothing.
    if (start == "-PARUS" || start == "-STARTXML") QCoreApplication::exit(0);
  };
  // Runs at each showing, so the options follow the current settings and a window kept from an
  // earlier patient is prepared again.
  window->aboutToShow = [window, frame, holder, work, &state] {
    const settings::EcgSettings& now = state.Settings();
    devices::RegCMOptions o;
    o.RegWithOutChest = now.RegWithOutChest;
    o.ExtrMode = now.ExtrMode;
    o.RepeatRegistration = now.RepeatRegistration;
    // The bedside mode counts only when a path is set as well.
    o.bedside = now.PrikrovatRezhim && !now.PrikrovatPath.empty();
    // The second cardiomodule mode repeats the recording of the open study and passes its number;
    // a first recording passes 1 and the number 0.
    const bool again = state.TalveskWorkMode() == app::TTalveskWorkMode::twmCardiomodule2;
    window->prepare(again ? 2 : 1, o, again ? state.workplace().OpenStudyID : 0);
    frame->btnGetXMLByCard->setVisible(archive::cardLookupInstalled(state.config().ProgramDir));
    // Skipped for a repeat, where the fields belong to the open study and a handed patient would
    // overwrite them.
    if (!again) presetHospitalPatient(state, *frame, *work, holder->reads);
  };
  return window;
}

// The dialogs of the work place's additional recordings.
class WorkplaceDialogs final : public workplace::IRegistrationDialogs {
 public:
  WorkplaceDialogs(app::WorkstationState& state, QWidget* window)
      : m_settings(state.config().files.settingsFile()),
        m_longLead(window),
        m_testLeads(m_settings, m_testLeadsCount, m_probeLeadCount, window),
        m_chooser({}),
        m_window(window) {}

  std::optional<int> chooseLongLead(int selected) override {
    m_longLead.setItemIndex(selected);
    // 1 is the value of QDialog::Accepted; closing the window any other way chooses no lead.
    if (m_longLead.exec() != 1) return std::nullopt;
    return m_longLead.ItemIndex();
  }
  // The mask is returned whatever button ended the dialog, so the caller has to look at the result
  // first.
  TestLeads chooseTestLeads(int kind, bool nehbEnabled) override {
    m_testLeads.prepare(kind == 12, nehbEnabled);
    const int result = m_testLeads.exec();
    return {result, m_testLeads.mask()};
  }
  bool continueTest() override {
    reports::TFContinue dialog(m_chooser, m_window);
    return dialog.exec() == reports::ContinueChooser::Continue;
  }
  void showProgress(const QString& text) override {
    // A second call without hideProgress replaces the label, and the old one is deleted.
    m_progress = std::make_unique<QLabel>(text, m_window, Qt::Tool | Qt::FramelessWindowHint);
    m_progress->show();
    // Lets the label be drawn before the recording occupies the thread. User input is held back,
    // so a click cannot start something else in the middle.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  void hideProgress() override { m_progress.reset(); }

 private:
  // Members are constructed in the order written here. m_testLeads is built from m_settings and
  // the two counts, so these have to stand above it.
  IniFile m_settings;
  int m_testLeadsCount = 3, m_probeLeadCount = 0;
  devices::TFSelectLongLead m_longLead;
  devices::TFSelectLeadsForTest m_testLeads;
  reports::ContinueChooser m_chooser;
  QWidget* m_window;
  std::unique_ptr<QLabel> m_progress;
};

}  // namespace

workplace::TFECGWork::RecordingFactory workplaceRecording(app::TFBase*& mainForm) {
  // Called once for each work place window. Lead settings read directly in the body are fixed for
  // the life of the hooks, while the lambdas read theirs at each use.
  return [&mainForm](app::WorkstationState& state, QWidget* window) -> std::optional<workplace::RecordingHooks> {
    workplace::RecordingHooks hooks;
    hooks.queueTimer = queueTimer(mainForm);
    // Shared ownership lets the hooks be copied while all copies use the same dialogs.
    hooks.dialogs = std::make_shared<WorkplaceDialogs>(state, window);
    const settings::EcgSettings& s = state.Settings();
    hooks.UseLeadsMask = s.UseLeadsMask;
    // Option flag 8 FORNEBUSEC1C2C3 of the configuration record: the Nehb
    // leads are taken on the chest electrodes V1 to V3. Read at each
    // recording, as the settings window may have changed it.
    hooks.nehbOnChest = [&state] {
      constexpr int kNehbOnChestFlag = 8;
      settings::OptionFlags flags(state.Talv_DB().SettingsRecord(), state.config().Settings, state.config().files);
      return flags.read(kNehbOnChestFlag, settings::SetupWindow::Settings);
    };
    const IniFile ini(state.config().files.settingsFile());
    hooks.TestLeads.clear();
    const std::uint16_t stored = devices::LoadTestLeads(ini);
    // Lead n is bit n and bit 0 is not used, so a stored mask of 0x0006 gives leads 1 and 2.
    for (int lead = 1; lead <= 12; ++lead)
      if (stored & (1u << lead)) hooks.TestLeads.push_back(lead);
    hooks.record = [&state, window](const platform::MonitorRequest& request, TW12ECGObj& ecg, QString* error) {
      // These objects belong to this one recording: monitorServices refers to them, and they last
      // until RunKVXMonitor has returned.
      CardiomoduleReads reads(state);
      IniFile settings(state.config().files.settingsFile());
      devices::RecordingGlobals globals;
      globals.ECGDlitelnost = state.Settings().ECGDlitelnost;
      // The count follows from the mask, so the two cannot disagree: 0x000E has three bits set and
      // gives 3.
      globals.TestLeadsCount = std::popcount(request.leadMask);
      devices::RecordingRequest r;
      r.mode = request.kind;
      r.leadMask = request.leadMask;
      r.nehb = static_cast<std::uint8_t>(request.nehbType);
      r.longLeadItem = request.visLead;
      const TPacientInfo& record = state.Talv_DB().Pacient();
      r.pacemaker = devices::PacemakerOf(record.DiagnosCode1(), record.DiagnosCode2(), false);
      // Needs a name of its own, because the run gets a pointer to its characters and a temporary
      // string might be gone too early.
      const std::string number = std::to_string(record.PacientNum);
      const devices::MonitorRun run =
          devices::RunKVXMonitor(monitorServices(state, reads, settings, window), r, globals, ecg, number.c_str());
      // The text of number ends with this function, so the ECG, which lives on, must not keep a
      // pointer to it.
      ecg.PatientNumRef = nullptr;
      // The message is handed over after a successful recording too, so the return value, not the
      // text, tells whether it worked.
      if (error) *error = QString::fromStdString(run.message);
      return run.recorded();
    };
    return hooks;
  };
}

// The registered function runs later and uses both references then, so the registry and the
// variable holding the main form have to outlive it. thermal may be null, in which case there is
// no wait for the printer.
void registerWindows(app::WindowRegistry& windows, app::TFBase*& mainForm, reports::ThermalPrinter* thermal) {
  windows.registerWorkWindow(app::WorkWindow::RegCM, [&windows, &mainForm, thermal](app::WorkstationState& state,
                                                                                   QWidget* parent) {
    return makeRecordingWindow(windows, state, parent, mainForm, thermal);
  });
}

void bindMenuServices(app::MainMenuServices& services, app::TFBase*& mainForm, app::WindowRegistry& windows) {
  // F1: the recording window with names from the time, recording at once.
  services.quickRegistration = [&mainForm, &windows](const app::QuickNames& names) {
    if (!mainForm) return;
    // The mode is set before the window is asked for, since changing it is what brings the
    // recording window up.
    mainForm->state().setTalveskWorkMode(app::TTalveskWorkMode::twmCardiomodule);
    // When there is no database connection the registered window is a placeholder; the cast gives
    // null and no recording starts.
    if (auto* window = dynamic_cast<devices::TFRegCM*>(windows.window(app::WorkWindow::RegCM)))
      window->quickRegistration(QString::fromStdString(names.surname), QString::fromStdString(names.firstName),
                                QString::fromStdString(names.patronymic));
  };
  services.readFirmwareNumber = [&mainForm] {
    // -1 stands for a number that could not be asked for, as there is no main form yet.
    if (!mainForm) return -1;
    CardiomoduleReads reads(mainForm->state());
    return reads.firmware();
  };
  services.readCardiomoduleNumber = [&mainForm] {
    if (!mainForm) return -1;
    CardiomoduleReads reads(mainForm->state());
    return reads.number();
  };
  // All twelve leads for 10 s in verification mode; nothing is stored.
  services.verificationRecording = [&mainForm] {
    // Without a main form there is no state to record into, and the result is 0.
    if (!mainForm) return 0;
    app::WorkstationState& state = mainForm->state();
    CardiomoduleReads reads(state);
    IniFile settings(state.config().files.settingsFile());
    devices::RecordingGlobals globals;
    globals.VerificationMode = true;
    devices::RecordingRequest request;
    request.mode = 0;
    // The recording goes into the program's shared current ECG, not into one of its own, and that
    // object is set to twelve leads before the run.
    state.CurrentECG().SetStrok(12);
    const std::string number = std::to_string(state.Talv_DB().Pacient().PacientNum);
    const devices::MonitorRun run = devices::RunKVXMonitor(monitorServices(state, reads, settings, mainForm), request,
                                                           globals, state.CurrentECG(), number.c_str());
    // As in the work place's recording, the pointer is cleared before number goes out of scope,
    // because the current ECG stays in use.
    state.CurrentECG().PatientNumRef = nullptr;
    if (!run.message.empty()) state.messages().information(run.message);
    return run.MonitorResult;
  };
}

}  // namespace talvesk::recording
