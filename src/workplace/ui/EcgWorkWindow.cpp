/*
 * Builds the ECG work place window and wires one shared model to the view, printing, consultation,
 * centre exchange and hospital result. The constructor fills a context of callbacks, hands it to
 * the model, then creates the parts that refer to that model, so the order of construction
 * matters. Showing the window selects the open study, and the view's end-of-selection signal then
 * writes the hospital result if one is due. The report, protocol and synchronisation methods reuse
 * the same model and therefore change which study is selected. The free functions at the end
 * register the window and give the archive's list commands access to it.
 */
#include "workplace/ui/EcgWorkWindow.h"
#include "workplace/ui/SynchronisationCommand.h"

#include "tele/ui/CentreJobWindows.h"
#include "workplace/CentrePackageUpload.h"
#include "workplace/ui/WorkplaceConsultation.h"
#include "archive/ui/KatalogAnswers.h"
#include "workplace/ui/WorkplaceAnswers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "archive/ArchiveConnections.h"
#include "archive/CentreStudies.h"
#include "archive/ui/ArchiveSearchWindow.h"
#include "database/Query.h"
#include "exchange/MeasurementPackage.h"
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
#include "shell/DeviceProfile.h"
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
  // Holds references only, so the archive window and the message service must outlive the chooser.
  KatalogChooser(archive::TFKatalog& katalog, app::IMessages& messages) : m_katalog(katalog), m_messages(messages) {}
  // Puts the archive list into its selection mode and remembers the study ids in row order. An
  // empty result means that the mode was refused or that the list has no rows. choose() depends on
  // the ids kept here, so this call has to come first.
  std::vector<int> candidates() override {
    m_ids.clear();
    archive::KatalogController& k = m_katalog.model().controller();
    if (!k.SetDynamicsSelectMode(true)) return m_ids;
    for (int row = 0; row < k.model().rowCount(); ++row) m_ids.push_back(k.model().studyIdAt(row));
    return m_ids;
  }
  // Builds one label per remembered id, reading the list row of the same index for date and
  // comment. The list must therefore keep its order between candidates() and this call. A row
  // without data is labelled with its bare id, so label positions and ids stay in step.
  std::optional<int> choose() override {
    std::vector<std::string> items;
    const archive::StudyListModel& m = m_katalog.model().controller().model();
    for (int row = 0; row < static_cast<int>(m_ids.size()); ++row) {
      const archive::StudyRow* r = m.rowAt(row);
      items.push_back(r ? (r->input.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral("  ") + r->comment).toStdString()
                        : std::to_string(m_ids[static_cast<std::size_t>(row)]));
    }
    const auto i = m_messages.choose("Выбор ЭКГ для сравнения", items);
    // No choice and an index outside the list both give nothing. With three ids, answer 2 returns
    // the third id and answer 3 returns none.
    if (!i || *i < 0 || *i >= static_cast<int>(m_ids.size())) return std::nullopt;
    return m_ids[static_cast<std::size_t>(*i)];
  }
  // Leaves the selection mode only if the list is really in it, so the call has no effect after
  // candidates() was refused.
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
  // The window runs the probe through the plain pointer while m_link keeps ownership. A cancelled
  // probe counts as unreachable, even if the port had answered by then.
  bool reachable(const std::string& host, int port) override {
    WorkplaceCentreLink* link = m_link.get();
    tele::ConnectionCheckWindow w([link, host, port] { return link->reachable(host, port); }, m_parent);
    const auto o = w.Run();
    return o.answered && !o.cancelled;
  }
  // The upload runs as the window's task, and the window's own result is passed on as the outcome
  // of the sending.
  bool sendPackage(int studyId) override {
    WorkplaceCentreLink* link = m_link.get();
    tele::SendPackageWindow w([link, studyId] { return link->sendPackage(studyId); }, m_parent);
    return w.Run();
  }
  // Passed straight through: unlike the other two calls, this one opens no window here.
  bool sendForConsultation(int studyId) override { return m_link->sendForConsultation(studyId); }

 private:
  std::unique_ptr<WorkplaceCentreLink> m_link;
  QWidget* m_parent;
};

// The patient of the archive's one-patient list as the centre's patient
// request takes it, and the stamps of the patient's local studies.
bool patientOfList(db::Connection& c, int patientId, TPacientInfo& r, std::vector<std::string>& stamps) {
  // Returns false when the patient does not exist and throws when a query fails, so the caller can
  // tell a missing row from a database error. The output arguments are filled only after the row
  // is found.
  db::Query p(c.newQuery("SELECT fam, name, pname, birth_date, gender, address, kd FROM pacient WHERE id = :id"));
  p.bind(QStringLiteral("id"), patientId);
  if (!p.exec()) throw std::runtime_error(p.error().toStdString());
  if (!p.next()) return false;
  // The trim removes the space that the join leaves at the end when the patronymic is empty.
  r.setFIO(QStringList{p.value(0).toString(), p.value(1).toString(), p.value(2).toString()}
               .join(QLatin1Char(' '))
               .trimmed()
               .toStdString());
  const QDate birth = p.value(3).toDate();
  // A missing or invalid date leaves both the birthday and the birth year of the record untouched.
  if (birth.isValid()) {
    r.setBirthday(std::chrono::year_month_day{std::chrono::year{birth.year()},
                                              std::chrono::month{static_cast<unsigned>(birth.month())},
                                              std::chrono::day{static_cast<unsigned>(birth.day())}});
    r.setBirthYear(birth.year());
  }
  // Only the value 1 gives male; any other value, a NULL read as 0 included, gives female.
  r.setSex(p.value(4).toInt() == 1 ? TSex::sMale : TSex::sFemale);
  r.setAddress(p.value(5).toString().toStdString());
  const QByteArray kd = p.value(6).toByteArray();
  // Reads the i-th 16-bit word of the blob, low byte first. Bytes 15 00 (hex) give 0x0015, which
  // is 21. The casts to unsigned bytes stop a byte of 80 hex or more from spreading its sign into
  // the high half. A blob too short for the word gives 0: the second word needs at least 4 bytes.
  auto word = [&kd](int i) {
    return kd.size() >= 2 * (i + 1) ? static_cast<std::int16_t>(static_cast<std::uint8_t>(kd[2 * i]) |
                                                                (static_cast<std::uint8_t>(kd[2 * i + 1]) << 8))
                                    : std::int16_t{0};
  };
  r.setDiagnosCode1(word(0));
  r.setDiagnosCode2(word(1));
  db::Query s(c.newQuery("SELECT inputdatetime FROM study WHERE pacient_id = :id"));
  s.bind(QStringLiteral("id"), patientId);
  if (!s.exec()) throw std::runtime_error(s.error().toStdString());
  while (s.next()) {
    // The stamp is built from whole seconds, so fractions of a second in the stored time do not
    // reach it.
    const QDateTime t = s.value(0).toDateTime();
    stamps.push_back(package::TimeId({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                      t.time().minute(), t.time().second()}));
  }
  return true;
}

}  // namespace

// The callbacks created here keep references to the state and the archive model, so both must live
// as long as this window. Members are created in the order in which later ones need them: centre
// link and centre list, model, view, preview, print commands, consultation.
TFECGWork::TFECGWork(app::WorkstationState& state, archive::TFKatalog& katalog, QWidget* parent,
                     reports::ThermalPrinter* thermal, const RecordingFactory& recording, AlternansWindow alternans)
    : QWidget(parent, Qt::Window), m_state(state) {
  setWindowTitle(QStringLiteral("Рабочее место ЭКГ"));
  // Made before the context, which receives only a plain pointer to it; the window keeps the
  // ownership.
  m_chooser = std::make_unique<KatalogChooser>(katalog, state.messages());
  archive::KatalogModel& k = katalog.model();
  const app::WorkstationConfig& cfg = state.config();
  // The work connection is given as a function rather than a pointer, so the model gets whatever
  // connection the archive has at the moment of use.
  WorkplaceContext ctx{[&k] { return k.connections().work(); }, k.loader(), k.katalogState(), k.numbers(),
                       state.Talv_DB(), state.CurrentECG(), state.workplace(), state.knowledgeBase<conclusion::KnowledgeBase>(),
                       cfg.DataPath, cfg.SettingsDir / "ecg.ini"};
  ctx.chooser = m_chooser.get();
  ctx.setWorkMode = [&state](int m) { state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(m)); };
  ctx.message = [&state](const QString& m) { state.messages().error(m.toStdString()); };
  // The answer is an index into the list of buttons: 0 is "Да", and any other result counts as no.
  ctx.askYesNo = [&state](const QString& q) { return state.messages().ask(q.toStdString(), {"Да", "Нет"}) == 0; };
  ctx.closeWindow = [this] { close(); };
  ctx.singleRecordMode = cfg.SingleRecordMode;
  ctx.workMode = [&state] { return static_cast<int>(state.TalveskWorkMode()); };
  archive::ArchiveConnections& connections = k.connections();
  const std::filesystem::path ecgIni = cfg.SettingsDir / "ecg.ini";
  const bool expertMode = cfg.Settings.ExpertMode;
  // Builds a fresh description at each call, so the ini option and the connection state are
  // current. The path and the expert flag are copied because the callback outlives this
  // constructor.
  ctx.cityArchiveLink = [&connections, ecgIni, expertMode] {
    archive::CityArchiveLink link;
    // Expert mode decides on its own; otherwise the option must be present and nonzero, since a
    // missing one reads as 0.
    link.viewServer = expertMode || IniFile(ecgIni).readInteger("Options", "ViewServer", 0) != 0;
    // An open connection is not enough: the copy target must also be distinct, or the archive
    // would count as connected to itself. The reconnect below applies the same test to its result.
    link.connected = connections.cityArchive() != nullptr && connections.copyTargetIsDistinct();
    link.answers = [&connections] {
      db::Connection* c = connections.cityArchive();
      return c != nullptr && c->answers();
    };
    link.rereadAddress = [ecgIni] { return QString::fromStdString(IniFile(ecgIni).readString("Common", "Address", "")); };
    // The changed settings have to be stored before the copy target is opened, because the opening
    // receives no address of its own.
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
  // Read once, at construction. Without a work connection the workstation id keeps its default
  // value.
  if (db::Connection* work = connections.work())
    ctx.cityCopy.workstationId = archive::workstationOrigin(*work);
  WorkplaceOptions options = readWorkplaceOptions(state.Settings(), cfg.SettingsDir / "ecg.ini");
  options.InstitutionName = QString::fromStdString(state.Talv_DB().OwnerOrganization());
  // The centre's address and port are the server profile's as it stands now.
  const app::ServerProfile server = app::readServerProfile(cfg.ProgramDir);
  // These two replace the values read with the options above. They must be set before the centre
  // services, the endpoint and the model below take the options over.
  options.ServerIP = server.ServerIP;
  options.ServerPort = server.ServerPort;
  // The centre's link reads the open record when it sends, so it follows
  // whichever study is in work.
  WorkplaceCentreLink::Services centre;
  centre.programDir = cfg.ProgramDir;
  centre.centre = cfg.centreMode();
  centre.work = ctx.work;
  // A pointer to the state's own record, so a later selection is seen without renewing the link.
  centre.record = &state.Talv_DB().Pacient();
  centre.host = QString::fromStdString(options.ServerIP);
  centre.port = options.ServerPort;
  // Collected when the link asks, not now, so patient, lead count and institution belong to the
  // study then in work.
  centre.facts = [&state, &k] {
    CurrentStudyFacts f;
    f.patientId = k.numbers().CurrentPacientID;
    f.storedLeadCount = state.CurrentECG().Header.LeadsCount;
    f.institution = state.Talv_DB().OwnerOrganization();
    return f;
  };
  // The unattended consultation at leaving goes through the consult button's send.
  centre.consult = [this](int studyId) { return m_consultation && m_consultation->sendUnattended(studyId); };
  // The link is wrapped so that probing and uploading show their windows over this one; the
  // context again gets a plain pointer.
  m_centre = std::make_unique<WindowedCentreLink>(std::make_unique<WorkplaceCentreLink>(std::move(centre)), this);
  ctx.centre = m_centre.get();
  // The patient's studies kept at the centre: the profile is read at each
  // exchange, the centre probed and dialled before it.
  const std::filesystem::path programDir = cfg.ProgramDir;
  const QString centreHost = QString::fromStdString(options.ServerIP);
  const int centrePort = options.ServerPort;
  const settings::CentreMode centreMode = cfg.centreMode();
  // This callback and the next one are used long after the constructor has ended, so they copy
  // host, port and mode. These values stay as they were at construction.
  auto endpoint = [programDir, centreHost, centrePort, centreMode] {
    return archive::centreEndpointOf(programDir, centreHost, centrePort, centreMode);
  };
  auto probe = [centreHost, centrePort] { return archive::ProbeServerPort(centreHost, static_cast<quint16>(centrePort)); };
  // The dial-up settings are read anew for every attempt to reach the centre.
  auto reachSettings = [&state] {
    archive::CentreReachSettings r;
    if (platform::DialUpLinks* links = state.dialUp()) {
      r.dialUp = links->settings();
      r.SetConnect = links->keepsConnected();
    } else {
      r.SetConnect = true;  // no dial-up here: the probe alone
    }
    return r;
  };
  // A null connector stands for a workstation without dial-up links.
  auto connector = [&state]() -> std::unique_ptr<platform::NetConnector> {
    platform::DialUpLinks* links = state.dialUp();
    if (!links) return nullptr;
    return std::make_unique<platform::NetConnector>(links->dialUp(), links->settings());
  };
  CentreStudyList::Services studies;
  studies.endpoint = endpoint;
  // Combines probe, connector and settings into one attempt. With progress wanted, the text is
  // shown before the attempt starts and changed when the stage hook reports a connection being set
  // up. The progress is released afterwards whatever the result, and also when nothing was shown
  // here.
  studies.reach = [this, probe, reachSettings, connector](bool showProgress) {
    archive::CentreReachHooks h;
    h.probe = probe;
    h.connector = connector;
    if (showProgress) {
      m_centreProgress.show(QStringLiteral("     Идет проверка соединения!   "));
      h.stage = [this](const QString& text) {
        // Stages are recognised by the first word of their text, so rewording that text in the
        // connecting code would leave the probe message on screen.
        if (text.startsWith(QStringLiteral("Установка")))
          m_centreProgress.show(QStringLiteral("     Идет установка соединения!   "));
      };
    }
    const archive::CentreReach r = archive::connectToCentre(reachSettings(), h);
    m_centreProgress.release();
    return r;
  };
  studies.work = ctx.work;
  studies.settings.SerialAnalis = options.SerialAnalis;
  studies.settings.InstitutionName = options.InstitutionName;
  studies.tempDir = programDir / "Temp";
  studies.numbers = &k.numbers();
  studies.message = ctx.message;
  // An empty text is the agreed signal to take the progress window away.
  studies.showProgress = [this](const QString& text) {
    if (text.isEmpty())
      m_centreProgress.release();
    else
      m_centreProgress.show(text);
  };
  // The list has to exist before the two context hooks below are set, as they capture a plain
  // pointer to it.
  m_centreStudies = std::make_unique<CentreStudyList>(std::move(studies));
  CentreStudyList* centreList = m_centreStudies.get();
  ctx.loadEarlierFromCentre = [centreList] { return centreList->loadLast(); };
  // True only when a list of names is present and has entries; a list that was never obtained and
  // an empty one both give false.
  ctx.centreHasEarlier = [centreList] { return centreList->ServerECGNames && !centreList->ServerECGNames->empty(); };
  // The context is moved from here on, so a hook added to it after this line would not reach the
  // model.
  m_model = std::make_unique<WorkplaceModel>(std::move(ctx), options);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new EcgWorkView(*m_model, this);
  layout->addWidget(m_view);
  // Needs both the model and the centre list, hence its place after them.
  m_centreCommands = std::make_unique<WorkplaceCentreStudies>(*m_model, *m_centreStudies);
  // The archive's one-patient list and its opening of a centre row.
  k.controller().setCentreHooks(
      [this, &k](int patientId) -> std::optional<std::vector<std::string>> {
        // Nothing is returned without a work connection, for an unknown patient or when the centre
        // cannot be reached. A query error thrown by patientOfList is caught here and shown to the
        // user, so it does not escape into the archive's controller.
        db::Connection* work = k.connections().work();
        if (!work) return std::nullopt;
        try {
          TPacientInfo patient;
          std::vector<std::string> stamps;
          if (!patientOfList(*work, patientId, patient, stamps)) return std::nullopt;
          if (!m_centreStudies->reachable(true)) return std::nullopt;
          // One of the two codes is enough: the pair 0 and 21 sets the flag, the pair 0 and 20
          // does not.
          const bool ivr = patient.DiagnosCode1() == 21 || patient.DiagnosCode2() == 21;
          m_centreStudies->request(patient, stamps, ivr);
        } catch (const std::exception& e) {
          m_centreStudies->tell(QString::fromUtf8(e.what()));
        }
        // Also reached after a reported error, in which case the result is whatever the list holds
        // at that moment.
        return m_centreStudies->ServerECGNames;
      },
      [this](const std::string& name) { return m_centreStudies->loadByName(name); });
  m_centreButtons = new CentreStudyButtons(
      *m_view, *m_centreCommands,
      [this, endpoint, probe, reachSettings, connector]() -> std::optional<CentreBackgroundLoad::Input> {
        // Gathers everything the background load needs into one value before it starts. Without an
        // endpoint there is no input.
        CentreBackgroundLoad::Input in;
        in.reach = reachSettings();
        in.probe = probe;
        in.connector = connector;
        in.endpoint = endpoint();
        if (!in.endpoint) return std::nullopt;
        // Must follow the endpoint test, since the request takes its zone from the endpoint.
        in.requestXml =
            archive::patientRequestOf(m_model->current(), in.endpoint->zone, m_centreCommands->ivr());
        in.localStamps = m_model->studies().PacientStudyTexts;
        return in;
      });
  PrintEnvironment printing = printEnvironment(state);
  printing.thermal = thermal;
  // Asked of the first frame at each call, so a print follows the label setting currently shown.
  printing.labelMode = [this] { return static_cast<int>(m_view->m_frames[0]->view().model().ShowCSS_RR); };
  // The print commands and the consultation below both take a reference to this preview, so it is
  // created first.
  m_preview = std::make_unique<ReportsPrintPreview>(printing, *m_model, this);
  m_print = new WorkplacePrintCommands(printing, *m_model, *m_view, *m_preview, this);
  m_view->printComparison = [this](int study) { m_print->printing().PrintComparisonStudy(study); };
  m_consultation = std::make_unique<WorkplaceConsultation>(state, *m_model, *m_view, *m_preview, *this);
  // Answers that arrived for the study are taken in before it is sent again.
  m_consultation->receiveServerAnswers = [&katalog](int study) {
    // The archive may have no answers object, in which case the sending goes on without this step.
    if (archive::KatalogAnswers* answers = katalog.answers()) answers->ReceiveServerAnswers(study);
  };
  // Works once per showing: showEvent sets the flag and the first finished selection uses it. It
  // is cleared before the writing, so a further signal raised meanwhile cannot write the result
  // twice.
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
  // Tested after the move into the view, because the constructor's own argument no longer holds
  // the function.
  m_view->btnHeart->setVisible(static_cast<bool>(m_view->openAlternans));
  // "Паспортные данные пациента" over the study in work; the archive's list
  // is built again after a save and stays on that study.
  m_view->editPatientData = [this, &state, &k] {
    db::Connection* work = k.connections().work();
    // Without a work connection no dialog opens and the caller is told that nothing was changed.
    if (!work) return false;
    TPacientInfo& record = state.Talv_DB().Pacient();
    archive::KatalogController& c = k.controller();
    // Set before the dialog is made, so that the refresh it triggers on saving already knows which
    // study to stay on.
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
  // Returns the chosen mask, or nothing when the dialog is cancelled, so a cancel stays distinct
  // from a mask without leads.
  m_view->chooseLeads = [this, &state](bool single, trace::TLeadsMask start) -> std::optional<trace::TLeadsMask> {
    trace::LeadsDialog dialog(state.messages(), this);
    dialog.frame()->SetLeadsEnabled(true);
    dialog.frame()->SetSingleLead(single);
    dialog.frame()->SetMask(start);
    dialog.selectButton()->setVisible(!single);
    // Places the dialog just under the top tools. With tools 40 pixels high and a single lead, the
    // point is (160, 42) in this window, converted to screen coordinates.
    dialog.move(mapToGlobal(QPoint(single ? 160 : 180, m_view->PnlTopTools->height() + 2)));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.frame()->model().Mask();
  };
  // The outside long-lead and Holter programs live in the program folder.
  m_launcher = std::make_unique<platform::ProgramLauncher>(cfg.ProgramDir);
  // The long-lead modes keep using the launcher by reference, so it is created before them.
  m_longLeads = std::make_unique<LongLeadModes>(LongLeadContext{[&k] { return k.connections().work(); }, k.katalogState(),
                                                                cfg.DataPath, cfg.ProgramDir, *m_launcher,
                                                                state.workplace().ArQRS});
  m_view->longLeads = m_longLeads.get();
  // Recording needs both a factory and hooks returned by it; if either is missing, the view is
  // left without recording.
  if (recording)
    if (std::optional<RecordingHooks> hooks = recording(state, this)) {
      // Taken before the next line moves the hooks into the view.
      m_consultation->queueTimer = hooks->queueTimer;
      m_view->enableRecording(std::move(*hooks), *m_launcher);
    }
  // Gives the ids in the order of the archive's rows. An empty result leaves the stepping to the
  // study numbers.
  m_view->listIds = [&k]() {
    std::vector<int> ids;
    archive::KatalogController& c = k.controller();
    if (c.listMode() == 0 && !c.hideEmptyRecords) return ids;  // the study numbers decide
    for (int row = 0; row < c.model().rowCount(); ++row) ids.push_back(c.model().studyIdAt(row));
    return ids;
  };
}

TFECGWork::~TFECGWork() = default;

// The XML report start takes over completely: it writes the report, queues the program's exit and
// returns before any study is selected for display.
void TFECGWork::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A single-record start names who sent the recording (its record number is
  // the one the start gave the sender's file).
  if (m_state.config().SingleRecordMode)
    if (const auto sender = mobileSenderInfo(m_state.config().DataPath, m_state.Talv_DB().LastNum()))
      m_state.messages().information(*sender);
  // "-STARTXML <file> -PRINTRTF": the registered study's report, then the end.
  if (isStartXmlReport(m_state.config().commandLine.params)) {
    const int code =
        RunStartXmlReport(m_state.config().commandLine.params, m_state.workplace().OpenStudyID, reportServices());
    // Queued: the loop that the end must reach may be about to start.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    return;
  }
  if (m_centreButtons) m_centreButtons->shown();
  // The result of the selection decides whether the hospital writing is due; the selectionDone
  // handler carries it out.
  m_hospitalResultDue = m_view->select(m_state.workplace().OpenStudyID, true);
}

// Works through the shared model and preview, so `study` remains selected afterwards. A caller
// that needs the earlier study back has to select it again, as doctorsProtocol does. `error` may
// be null.
std::optional<std::string> TFECGWork::studyProtocolRtf(int study, std::string* error) {
  try {
    m_model->SelectPacient(study, false);
  } catch (const std::exception& e) {
    if (error) *error = e.what();  // the selection has logged it
    return std::nullopt;
  }
  // The print has to be prepared first; the doctor's conclusion is then applied to the prepared
  // document, and only if the record has one.
  m_preview->PreparePrint(reports::PrintRequest{1, 1, 4, false, false});
  if (!m_model->current().ConclusionDocument.empty()) m_preview->useDoctorConclusion();
  return reports::WriteRtf(m_preview->preview().document(), m_preview->preview().landscape());
}

std::optional<exchange::CdaDecisionInput> TFECGWork::doctorsProtocol(int study, std::string* error) {
  // Remembered before the protocol is made, because that changes the current study.
  const int open = static_cast<int>(m_model->current().PacientNum);
  std::optional<exchange::CdaDecisionInput> in;
  if (std::optional<std::string> rtf = studyProtocolRtf(study, error)) {
    const TPacientInfo& r = m_model->current();
    // A study whose patient cannot be found is passed on with patient 0. The facts are read here,
    // while `study` is still the selected one.
    const int patient = store::GetStudyPacientID(m_model->connection(), study, nullptr).value_or(0);
    in = exchange::CdaDecisionInput{{study, patient, r.FIO(), store::detail::toQDateTime(r.InputDate())}, std::move(*rtf)};
  }
  // Also done when the protocol failed. With study 12 open and 15 requested, 12 is selected again;
  // with 15 already open, or nothing open (0), there is nothing to restore.
  if (open > 0 && open != study) {
    try {
      m_model->SelectPacient(open, false);
    } catch (const std::exception&) {
      // Logged by the selection; the result document is written all the same.
    }
  }
  return in;
}

// The callbacks hold this window, so the services must not be used after it is gone.
ReportModeServices TFECGWork::reportServices() {
  ReportModeServices s;
  s.programDir = m_state.config().ProgramDir;
  s.generatorValue = [this](std::string* error) -> std::optional<int> {
    // A step of 0 reads the generator's current value without advancing it, so asking uses up no
    // study number.
    db::Query q(m_model->connection().newQuery("SELECT GEN_ID(gen_study_id, 0) FROM rdb$database"));
    if (!q.exec() || !q.next()) {
      *error = q.error().toStdString();
      return std::nullopt;
    }
    return q.value(0).toInt();
  };
  s.studyExists = [this](int study, std::string* error) -> std::optional<bool> {
    // The count yields a row even when no study matches, so a missing row is treated as a failure.
    // Callers can tell "not there" (false) from "could not be asked" (nothing).
    db::Query q(m_model->connection().newQuery("SELECT COUNT(*) FROM study WHERE id = :id"));
    q.bind(QStringLiteral("id"), study);
    if (!q.exec() || !q.next()) {
      *error = q.error().toStdString();
      return std::nullopt;
    }
    return q.value(0).toInt() > 0;
  };
  s.protocolRtf = [this](int study, std::string* error) { return studyProtocolRtf(study, error); };
  return s;
}

int TFECGWork::runPrintRtfReport() { return RunPrintRtfReport(m_state.config().commandLine.params, reportServices()); }

// Continues only with an exchange file name and one of two reasons: a new registration, or the
// "-PARUS" start together with ParusFusion. With a file name and no new registration, "-PARUS"
// without ParusFusion writes nothing.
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
  run.programDir = m_state.config().ProgramDir;
  db::Connection* work = katalog.model().connections().work();
  const int study = static_cast<int>(r.PacientNum);
  // Captures the local record, documents and connection by reference, so it may be called only
  // until this method returns.
  run.cdaInput = [&] {
    exchange::CdaDocumentInput in;
    const int patient = work ? store::GetStudyPacientID(*work, study, nullptr).value_or(0) : 0;
    in.study = {study, patient, r.FIO(), store::detail::toQDateTime(r.InputDate())};
    for (const auto& line : m_model->protocolLines(0)) in.conclusionLines.push_back(line.text);
    // The pointer form of the cast gives null, not an exception, when the state holds no such
    // object. Doctor and device number then keep their defaults.
    if (const auto* parus = std::any_cast<exchange::TParusObject>(&m_state.hospital().ParusObject)) {
      in.doctorId = parus->DoctorID;
      in.deviceNumber = parus->DeviceNumber;
    }
    in.softwareName = "ТАЛВЕСК-12 " + GetVersionText();
    in.protocolRtf = docs.protocolRtf;
    return in;
  };
  // Reports failure without a work connection and leaves `error` untouched in that case.
  run.storeFileName = [work, study](const QString& name, QString* error) {
    return work != nullptr && store::SetParusXmlFileName(*work, study, name, error);
  };
  run.message = [this](const QString& text) { m_state.messages().warning(text.toStdString()); };
  runHospitalResult(run);
}

// A busy view refuses the close before the model is asked at all. Once the model agrees, FormClose
// runs before the base class finishes the event; a refused close changes nothing here.
void TFECGWork::closeEvent(QCloseEvent* e) {
  // A close from the window system is the close box: it leaves as "Закрыть"
  // does. The program's own closes (a working-mode switch) are not spontaneous.
  if (m_view->busy() || !m_model->FormCloseQuery(e->spontaneous())) {
    e->ignore();
    return;
  }
  m_model->FormClose();
  m_view->showProtocolPanel();
  QWidget::closeEvent(e);
}

// False means either that the study could not be selected or that the sending did not succeed. The
// study stays selected afterwards.
bool TFECGWork::sendForSynchronisation(int study, int r, int n, std::chrono::milliseconds limit) {
  try {
    m_model->SelectPacient(study, false);
  } catch (const std::exception&) {
    return false;  // the selection has logged it
  }
  return m_consultation->sendForSynchronisation(r, n, limit);
}

// A hidden window reports 0, although a record may still be loaded.
int TFECGWork::shownStudyId() const {
  return isVisible() ? static_cast<int>(m_state.Talv_DB().Pacient().PacientNum) : 0;
}

void TFECGWork::showArrivedAnswer(int studyId) {
  // The test against 0 is needed because a hidden window also reports 0 and would otherwise match.
  if (studyId != 0 && shownStudyId() == studyId) m_view->showArrivedAnswer();
}

// The commands keep a reference to the registry, which must outlive them. The registry may supply
// a placeholder instead of the work place; the cast then gives null and the command does nothing.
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
    // Looks the window up without creating it, as there is nothing to refresh when the work place
    // is not open.
    if (auto* w = dynamic_cast<TFECGWork*>(windows.window(app::WorkWindow::ECGWork))) w->showArrivedAnswer(studyId);
  };
  c.answers.print = [workplace](app::WorkstationState& state, int studyId) {
    if (TFECGWork* w = workplace(state)) w->printCommands().printing().PrintDecision(studyId);
  };
  // A polled answer of a study registered from the hospital system goes back to it.
  c.answers.hospitalDocument = [workplace](app::WorkstationState& state, int studyId, const QByteArray& conclusion) {
    if (TFECGWork* w = workplace(state)) sendAnswerToHospital(*w, state, studyId, conclusion);
  };
  return c;
}

// The registered factory runs later, so it holds its own copies of the recording and alternans
// functions. The archive window is created first because the work place is built on it; without it
// a placeholder with the same title is returned.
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
          // The data path is read from the configuration at each measurement, and the stored
          // recording is measured before the engine analyses it.
          return conclusion::measuredStudyAnalysis(storedStudyMeasurement(c, state.config().DataPath), engine, inputs);
        },
        parent);
  });
}

}  // namespace talvesk::workplace
