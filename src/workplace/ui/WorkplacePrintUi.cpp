/*
 * Turns the record in work, or one loaded by its number, into the data set from which the print
 * preview builds its pages, and wires the print buttons to the print commands. A command first has
 * PreparePrint gather a PreviewStudy through studyOf; showing, printing and saving then work on
 * the document prepared there. A study loaded by number is held beside the model's own and used by
 * the next PreparePrint alone. The stored protocol text is remembered with its study number, both
 * when it is read and when the editor saves it.
 */
#include "workplace/ui/WorkplacePrintUi.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "analysis/NameTables.h"
#include "archive/StudyLoader.h"
#include "analysis/WorkArea.h"
#include "conclusion/ui/DecisionDocument.h"
#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "core/SystemHelpers.h"
#include "database/store/DecisionHistory.h"
#include "database/store/StudyColumns.h"
#include "shell/WorkstationState.h"
#include "workplace/WorkplaceModel.h"
#include "analysis/WorkArea.h"
#include "reports/ThermalAmplitudeTable.h"
#include "reports/ThermalPageBuilder.h"
#include "settings/BookProtocol.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {

namespace {

// The doctor's conclusion of a record as lines of text.
std::vector<reports::StyledLine> doctorLines(const TPacientInfo& r) {
  // Gives one line per paragraph of the document, empty paragraphs included, each with style 0. A
  // record without a document, or with one that does not load, gives an empty list and no message.
  std::vector<reports::StyledLine> out;
  if (r.ConclusionDocument.empty()) return out;
  QTextDocument doc;
  if (!conclusionui::loadDocumentBytes(doc, r.ConclusionDocument, {})) return out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out.push_back({b.text().toStdString(), 0});
  return out;
}

}  // namespace

// Folders and the first switch are copied now, while organization, signing doctor and work mode
// are asked of the state at each call, so a later change shows in the next print. The callbacks
// and pointers refer to the state, which must outlive the result. The label mode and thermal
// printer stay unset here, and their users test for that.
PrintEnvironment printEnvironment(app::WorkstationState& state) {
  PrintEnvironment e;
  e.settingsDir = state.config().SettingsDir;
  e.programDir = state.config().ProgramDir;
  e.dataDir = state.config().DataPath;
  e.firstArgument = state.config().commandLine.firstSwitch;
  e.messages = &state.messages();
  e.flags = &state.workplace();
  e.ownerOrganization = [&state] { return state.Talv_DB().OwnerOrganization(); };
  e.signingDoctor = [&state] { return state.doctors().SigningDoctor; };
  e.workMode = [&state] { return static_cast<int>(state.TalveskWorkMode()); };
  return e;
}

// The preview takes its settings path from m_env, not from the moved-from parameter, so m_env has
// to stay declared before m_preview in the class.
ReportsPrintPreview::ReportsPrintPreview(PrintEnvironment env, WorkplaceModel& model, QWidget* parent)
    : m_env(std::move(env)), m_model(model), m_parent(parent), m_preview(m_env.settingsDir / "ecg.ini") {
  // "Сохранить" of the editor: the protocol goes into the row of the study
  // the preview shows.
  m_preview.storeProtocol = [this](const std::string& rtf, std::string* error) {
    const TPacientInfo* r = m_preview.study().record;
    // A record numbered 0 has no row to write to, so the save is refused before the database is
    // touched.
    if (!r || r->PacientNum == 0) {
      if (error) *error = "нет исследования";
      return false;
    }
    const int study = static_cast<int>(r->PacientNum);
    QString why;
    if (!store::SaveStoredProtocol(m_model.connection(), study, rtf, &why)) {
      if (error) *error = why.toStdString();
      return false;
    }
    // The remembered text is replaced only after the row was written, so the next prepared print
    // of this study carries the edited protocol without another read.
    m_stored = {study, rtf};
    return true;
  };
}

// The old text is dropped first, so a number of 0 or less, or a failed read, cannot leave the
// previous study's protocol behind.
void ReportsPrintPreview::readStoredProtocol(int study) {
  m_stored = {};
  if (study <= 0) return;
  QString error;
  const std::optional<std::string> rtf = store::LoadStoredProtocol(m_model.connection(), study, &error);
  if (!rtf) {
    m_env.messages->error(error.toStdString());
    return;
  }
  m_stored = {study, *rtf};
}

ReportsPrintPreview::~ReportsPrintPreview() = default;

// Gathers the preview's whole input for one record. With `current` set, the model's conclusion
// lines and last analysis are added; otherwise those parts stay empty, because they belong to the
// study in work and not to `r`. The result keeps a pointer to `r`, so the record must live as long
// as the preview uses it.
reports::PreviewStudy ReportsPrintPreview::studyOf(const TPacientInfo& r, bool current) const {
  const IniFile ini(m_env.settingsDir / "ecg.ini");
  reports::PreviewStudy s;
  // The report header's title (the book protocol prints none) and the title
  // line of the book protocol's pages: the product, its version and maker.
  const std::string version = GetVersionText();
  s.titleLine = ReportTitleLine(m_env.firstArgument, 0, version, StartupTitleLine());
  s.page.productTitle = ReportTitleLine("", 1, version, "");
  s.record = &r;
  s.protocol.ownerOrganization = m_env.ownerOrganization ? m_env.ownerOrganization() : std::string();
  if (current)
    for (const auto& line : m_model.protocolLines(0)) s.protocol.zakl.push_back({line.text, line.style});
  s.protocol.doctorItems = doctorLines(r);
  // Judged by the stored bytes and not by the lines read from them.
  s.hasDoctorConclusion = !r.ConclusionDocument.empty();
  // Element 0 of the lead list is the count, 1 to 12 are the lead codes and 15 is the mode. A
  // count that is not above zero is taken as 12 leads.
  s.facts.leadCount = r.LeadList[0] > 0 ? r.LeadList[0] : 12;
  for (std::size_t i = 0; i < 12; ++i) s.facts.leadCodes[i] = r.LeadList[i + 1];
  s.facts.modeCode = r.LeadList[15];
  // At 250 samples a second, 2500 samples per lead make 10 seconds.
  s.facts.seconds = r.SamplesPerLead() / 250;
  // The path the print commands take, from the same settings file they read.
  s.facts.thermal = ini.readInteger("options", "TermoPrinter", 1) == 0;
  s.podpis = settings::EcgSettings::readBoolKey(ini, "Podpis");
  s.signingDoctor = m_env.signingDoctor ? m_env.signingDoctor() : std::string();
  // TermoPrinter equal to 0 selects the thermal path; a missing key reads as 1, the office path.
  // The texts must follow the same choice as the facts.
  s.text.thermalPrinter = s.facts.thermal;
  if (m_env.labelMode) s.labelMode = m_env.labelMode();
  // The study's stored probes for the probe pages and blocks.
  for (const TestRecording& t : r.TestRecordings) {
    // The kind and lead codes are copied, and the rows are moved out of the local probe to spare a
    // copy of the samples.
    archive::StoredProbe p = archive::storedProbe(t, reports::kProbeSamples);
    s.probes.push_back({p.kind, p.leadCodes, std::move(p.rows)});
  }
  // The header's logo, and the book protocol's layout from the data folder.
  const std::string logo = ini.readString("options", "LogotypeFilename", "");
  if (!logo.empty()) s.logotype = logo;
  // The layout the settings window edits, in the data folder.
  const settings::BookProtocolLayout layout = settings::loadBookProtocol(m_env.dataDir);
  s.book.title = layout.title;
  s.book.conclusionStyle = layout.conclusion;
  s.book.placeOnTitul = ini.readBool("options", "PlaceProbesOnTitul", false);
  s.book.tags = reports::RecordTitleTags(r);
  // Set after the tags are assigned as a whole, since that assignment would overwrite it.
  s.book.tags.office = s.protocol.ownerOrganization;
  s.book.lines.lines.zakl.clear();
  for (const auto& l : s.protocol.zakl) s.book.lines.lines.zakl.push_back(l.text);
  s.book.lines.doctorItems.clear();
  for (const auto& l : s.protocol.doctorItems) s.book.lines.doctorItems.push_back({l.text, l.style});
  s.book.lines.podpis = s.podpis;
  // Without an analysis, or for a study loaded by number, the measurements keep their initial
  // values. One set of values fills both the protocol line and the book protocol, so the two
  // printouts cannot disagree.
  if (const analysis::WorkArea* wa = current ? m_model.lastWorkArea() : nullptr) {
    // The whole ECG's values with the record's due QT ("QTд"), for the
    // protocol's measurement line and the book protocol alike.
    const auto v = reports::ThermalMeasurements::fromWorkArea(*wa, wa->RecordDueQT);
    reports::EcgMeasurements& e = s.protocol.measurements;
    e.rate = v.rate;
    e.rateMin = v.rateMin;
    e.rateMax = v.rateMax;
    e.axis = v.axisAngle;
    e.axisClass = v.axisClass;
    // A class without a name gives an empty string.
    e.axisName = analysis::AxisClassNames(v.axisClass).value_or("");
    e.flutter = v.flutter;
    e.irregular = v.irregular;
    e.p = v.p;
    e.pq = v.pq;
    e.qrs = v.qrs;
    e.qt = v.qt;
    e.pqFrom = v.pqFrom;
    e.pqTo = v.pqTo;
    e.sokolov = v.sokolov;
    e.systolicDeviation = v.systolicDeviation;
    e.expectedQT = v.expectedQT;
    e.channelCount = s.facts.leadCount;
    reports::FooterMeasures& m = s.book.lines.measures;
    m.rate = v.rate;
    m.rateLow = v.rateMin;
    m.rateHigh = v.rateMax;
    // Whether a rate range is given is decided by the summary code, not by comparing the lowest
    // and highest rates.
    m.rateRange = wa->SummaryCodes[6] >= 1;
    m.axisClass = v.axisClass;
    m.axisAngle = v.axisAngle;
    m.sokolov = v.sokolov;
    m.pq = v.pq;
    m.p = v.p;
    m.qrs = v.qrs;
    m.qt = v.qt;
    m.pqBound1 = v.pqFrom;
    m.pqBound2 = v.pqTo;
    m.qtDeviation = v.systolicDeviation;
    m.expectedQT = v.expectedQT;
  }
  // Classes 0 to 8 are appended in order, and a class without a name still takes its place as an
  // empty string. Skipping it would shift the later names, so that class 5, for example, would be
  // found at position 4.
  for (int k = 0; k <= 8; ++k) s.book.lines.axisNames.emplace_back(analysis::AxisClassNames(k).value_or(""));
  for (const auto& l : s.protocol.zakl) s.thermal.protocol.zaklLines.push_back({l.text, l.style});
  for (const auto& l : s.protocol.doctorItems) s.thermal.protocol.doctor.push_back({l.text, true});
  if (current && m_model.lastWorkArea()) {
    // The measurement's per-lead values and beats, copied: the work area is
    // replaced by the next analysis while the preview may still rebuild.
    const analysis::WorkArea& wa = *m_model.lastWorkArea();
    // The table is 13 by 47 so that leads 1 to 12 and values 1 to 46 index it directly; row and
    // column 0 stay zero. It is shared because the function below gets copied, and each copy then
    // reads the same table.
    auto values = std::make_shared<std::array<std::array<double, 47>, 13>>();
    for (int n = 1; n <= 12; ++n)
      for (int i = 1; i <= 46; ++i) (*values)[static_cast<std::size_t>(n)][static_cast<std::size_t>(i)] = wa.TC(n, i);
    // An index outside the table reads as 0.0, for example lead 13 or value 47, so callers need no
    // range check of their own.
    s.tc = [values](int n, int i) {
      return n >= 1 && n <= 12 && i >= 1 && i <= 46 ? (*values)[static_cast<std::size_t>(n)][static_cast<std::size_t>(i)]
                                                    : 0.0;
    };
    s.thermal.sheet.beats = reports::sheetBeats(wa);
    reports::ThermalAmplitudeInput table;
    table.tc = s.tc;
    table.positionCode = wa.SummaryCodes[10];
    table.transitionZone = wa.SummaryCodes[15];
    // The table input is captured by value but the record only by pointer. Drawing happens later,
    // when a page is built, and the record has to exist then.
    s.thermal.drawAmplitudeTable = [table, record = &r](QImage& page) { reports::DrawAmplitudeTable(page, *record, table); };
  }
  // The test for a number above 0 matters for a record numbered 0: it would otherwise match the
  // cleared m_stored, whose study is 0 too.
  if (m_stored.study > 0 && r.PacientNum == static_cast<std::uint32_t>(m_stored.study)) s.storedProtocol = m_stored.rtf;
  s.dataFolder = m_env.dataDir;
  // The long lead's beats from the QRS list the long-lead modes read.
  if (m_env.flags)
    for (const TQRSRecord& q : m_env.flags->ArQRS) s.thermal.sheet.longLeadBeats.push_back(reports::longLeadBeat(q));
  return s;
}

// The flag set by loadStudyForPrint counts for one preparation: it is cleared here, and the next
// call goes back to the study in work. m_other itself is kept, because the preview goes on
// pointing at that record. The study is set before the document is prepared from it.
void ReportsPrintPreview::PreparePrint(const reports::PrintRequest& r) {
  if (m_printingOther && m_other) {
    m_preview.setStudy(studyOf(*m_other, false));
    m_printingOther = false;
  } else {
    m_preview.setStudy(studyOf(m_model.current(), true));
  }
  m_preview.PreparePrint(r.kind, r.speedIndex, r.leadsMask, r.doctor, r.speedFixed);
  // The protocol is built instead, and the user knows why.
  if (!m_preview.storedProtocolError().empty())
    m_env.messages->warning("Сохраненный протокол не прочитан (" + m_preview.storedProtocolError() +
                            "), напечатан новый протокол");
}

// Prepares a print like any command, so the document held by the preview before this call is
// replaced.
ReportsPrintPreview::HospitalDocuments ReportsPrintPreview::hospitalDocuments() {
  PreparePrint(reports::PrintRequest{1, 1, 4, false, false});
  HospitalDocuments d;
  d.protocolRtf = reports::WriteRtf(m_preview.document(), m_preview.landscape());
  const reports::PreviewStudy& s = m_preview.study();
  // A scratch document: FillECGInfo writes its line there, and only the separate texts are taken
  // from it.
  reports::ReportDocument line;
  reports::ProtocolText text(line, s.text);
  text.FillECGInfo(s.protocol.measurements, false, false, false);
  d.texts = text.texts();
  return d;
}

// The options are read anew from ecg.ini at each opening. exec() returns only when the dialog is
// closed, so the callbacks may refer to this object and to the local dialog's surroundings.
void ReportsPrintPreview::showModal() {
  reports::TFPrintPreview dialog(m_preview, *m_env.messages, m_env.programDir, m_parent);
  const auto ini = m_env.settingsDir / "ecg.ini";
  dialog.PagePrint = IniFile(ini).readBool("options", "PagePrint", false);
  dialog.ExportCatalog = IniFile(ini).readString("Common", "ExportCatalog", "");
  // The callback is set only when there is a printer. It takes the study number from the preview's
  // record at the moment of printing, with 0 standing for no record.
  if (m_env.thermal) {
    dialog.printThermal = [this](const reports::ThermalPage& page) {
      const TPacientInfo* r = m_preview.study().record;
      return reports::PrintThermalPage(*m_env.thermal, page, r ? static_cast<std::uint32_t>(r->PacientNum) : 0) ==
             reports::PagePrintOutcome::Printed;
    };
  }
  // The choice is written to ecg.ini as soon as the dialog reports it. The path is captured by
  // value.
  dialog.printerChosen = [ini](const std::string& name, int duplex) {
    IniFile f(ini);
    f.writeString("options", "PrinterName", name);
    f.writeInteger("options", "PrinterDuplex", duplex);
  };
  dialog.exec();
}

// Prints the document already prepared. The printer callback is copied into the job, so it has to
// be set before this call; the result stays readable in lastOutcome.
void ReportsPrintPreview::printOffice() {
  reports::OfficePrintJob job;
  job.programFolder = m_env.programDir;
  job.pointAtPrinter = pointAtPrinter;
  lastOutcome = reports::PrintOnOffice(m_preview, job, *m_env.messages);
}

bool ReportsPrintPreview::printThermal(const std::string&, int study) {
  const reports::PreviewStudy& s = m_preview.study();
  if (!m_env.thermal || !s.record) {
    // No thermal printer here: the preview is shown so the document can still
    // be printed, and the direct print counts as stopped.
    showModal();
    return false;
  }
  // The prepared document may have no thermal page. The preview is shown instead, and false tells
  // the caller that nothing was printed directly.
  if (!m_preview.thermalPage()) {
    showModal();
    return false;
  }
  const reports::PagePrintOutcome out =
      reports::PrintThermalPage(*m_env.thermal, *m_preview.thermalPage(), static_cast<std::uint32_t>(study));
  // Overheating, no paper or a raised lever have been told by the printer;
  // whatever did not print keeps the work place open.
  return out == reports::PagePrintOutcome::Printed;
}

// Saves the document of the last PreparePrint; the export folder is read at each call, so a
// changed setting takes effect at once.
void ReportsPrintPreview::saveRtf() {
  const IniFile ini(m_env.settingsDir / "ecg.ini");
  reports::SaveDecisionRtf(m_preview.document(), m_preview.landscape(), m_env.programDir,
                           m_preview.fileFacts(), ini.readString("Common", "ExportCatalog", ""), *m_env.messages,
                           reports::OpenWithDesktop);
}

void ReportsPrintPreview::useDoctorConclusion() { m_preview.setDoctorConclusion(true); }

// Loads into local objects and hands them to the members only when both reads succeeded, so a
// failure leaves the earlier state untouched. The decision is read second, into the same record,
// and only if the study was loaded. The old m_other is freed here, so PreparePrint must follow
// before the preview is used again. The result tells the name and whether there is a doctor's
// conclusion.
std::optional<IPrintPreview::LoadedStudy> ReportsPrintPreview::loadStudyForPrint(int study) {
  auto record = std::make_unique<TPacientInfo>();
  auto ecg = std::make_unique<TW12ECGObj>();
  QString error;
  db::Connection& c = m_model.connection();
  if (!m_model.loadStudyInto(study, *record, *ecg, &error) || !store::LoadDecision(c, *record, &error)) {
    m_env.messages->error(error.toStdString());
    return std::nullopt;
  }
  m_other = std::move(record);
  m_otherEcg = std::move(ecg);
  m_printingOther = true;
  return LoadedStudy{m_other->FIO(), !m_other->ConclusionDocument.empty()};
}

// Fills the context first, then creates WorkplacePrinting, then the buttons: the menu below
// already asks its settings. The callbacks keep references to the model and the view and the flags
// pointer, all of which must outlive this object; `env` is needed only during construction.
WorkplacePrintCommands::WorkplacePrintCommands(const PrintEnvironment& env, WorkplaceModel& model,
                                               EcgWorkView& view, IPrintPreview& preview, QObject* parent)
    : QObject(parent), m_view(view) {
  WorkplacePrinting::Context ctx;
  ctx.preview = &preview;
  ctx.messages = env.messages;
  ctx.currentStudy = [&model] { return static_cast<int>(model.current().PacientNum); };
  ctx.currentName = [&model] { return model.current().FIO(); };
  ctx.workMode = env.workMode;
  app::WorkplaceFlags* flags = env.flags;
  ctx.newRegistration = [flags] { return flags && flags->NewRegistration; };
  ctx.sentForConsultation = [&model] { return model.ConsultationSent; };
  // Without a centre link both callbacks stay unset. The link is looked up once, here, while the
  // server address is read from the options at each call; an empty address answers false without
  // trying the connection.
  if (ICentreLink* centre = model.context().centre) {
    ctx.centreAnswers = [centre, &model] {
      const WorkplaceOptions& o = model.options();
      return !o.ServerIP.empty() && centre->reachable(o.ServerIP, o.ServerPort);
    };
    ctx.sendPackage = [centre, &model] {
      // Closing does not send it again, whatever the centre made of it.
      model.PackageSent = true;
      centre->sendPackage(static_cast<int>(model.current().PacientNum));
    };
  }
  // Goes through the exit button, so closing after a print takes the same path as the user's
  // click.
  ctx.closeWorkplace = [&view] { view.BtnExit->click(); };
  ctx.openLog = [](const std::string& kind, const std::string& text) { WriteOpenLog(kind, text); };
  // Only the path is captured. The file is opened again at each call, so a value stored by one
  // callback is seen by the next read.
  const std::filesystem::path ecgIni = env.settingsDir / "ecg.ini";
  ctx.printDinamika = [ecgIni] { return IniFile(ecgIni).readBool("options", "PrintDinamika", true); };
  ctx.storePrintDinamika = [ecgIni](bool on) { IniFile(ecgIni).writeInteger("options", "PrintDinamika", on ? 1 : 0); };
  // These settings are read once, so a change of ExtrMode reaches the menu and its keys only when
  // this object is built anew.
  m_printing = std::make_unique<WorkplacePrinting>(std::move(ctx),
                                                   readPrintSettings(env.settingsDir / "ecg.ini"));

  // The three controls go in front of the name label: with the label at position 3 they take 3, 4
  // and 5, and the label moves to 6. If the panel has another kind of layout, they are created but
  // not placed in it.
  auto* tools = qobject_cast<QHBoxLayout*>(view.PnlTopTools->layout());
  const int at = tools ? tools->indexOf(view.LblFIO) : -1;
  BtnProtokol = new QPushButton(QStringLiteral("Протокол"), view.PnlTopTools);
  BtnProtokol->setObjectName(QStringLiteral("BtnProtokol"));
  auto* more = new QToolButton(view.PnlTopTools);
  more->setPopupMode(QToolButton::InstantPopup);
  pmProtocol = new QMenu(more);
  more->setMenu(pmProtocol);
  BtnPrintECG = new QPushButton(QStringLiteral("Напечатать ЭКГ"), view.PnlTopTools);
  BtnPrintECG->setObjectName(QStringLiteral("BtnPrintECG"));
  if (tools) {
    tools->insertWidget(at, BtnProtokol);
    tools->insertWidget(at + 1, more);
    tools->insertWidget(at + 2, BtnPrintECG);
  }
  // Makes one menu command whose tag tells BtnProtokolClick what to do. An action with a key is
  // added to the view as well, so the key works in its window while the menu is closed.
  auto item = [this](const char* name, const char* text, int tag, QKeySequence key) {
    QAction* a = pmProtocol->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      m_view.addAction(a);
    }
    connect(a, &QAction::triggered, this, [this, tag] { m_printing->BtnProtokolClick(tag); });
  };
  item("BtnPrint25", "Печать протокола (25 мм/сек)", Protocol25, QKeySequence(Qt::Key_F1));
  // In ExtrMode this item gives up F3, which the separate action below takes. Qt treats one key on
  // two active actions as ambiguous and triggers neither.
  item("BtnPrint50", "Печать протокола (50 мм/сек)", Protocol50,
       m_printing->settings().ExtrMode ? QKeySequence() : QKeySequence(Qt::Key_F3));
  item("BtnPrintPreview", "Предварительный просмотр", ProtocolPreview, {});
  item("BtnSaveDecision", "Сохранить на диск", ProtocolSave, {});
  if (m_printing->settings().ExtrMode) {
    // F3 is the plain protocol command, without a sender.
    auto* f3 = new QAction(&view);
    f3->setShortcut(QKeySequence(Qt::Key_F3));
    view.addAction(f3);
    connect(f3, &QAction::triggered, this, [this] { m_printing->BtnProtokolClick(std::nullopt); });
  }
  connect(BtnProtokol, &QPushButton::clicked, this, [this] { m_printing->BtnProtokolClick(PlainProtocol); });
  // The facts are gathered at the click, so they match the leads and the study shown at that
  // moment. Without a first frame the view mask keeps its initial value.
  connect(BtnPrintECG, &QPushButton::clicked, this, [this, &model] {
    EcgPrintFacts f;
    if (m_view.m_frames[0]) f.viewMask = m_view.m_frames[0]->view().model().ShownLeads();
    f.testEcgType = model.current().TestECGType();
    f.longLeadReg = model.current().LongLeadReg();
    m_printing->BtnPrintECGClick(m_view.viewMode, f);
  });

  BtnPrintDecision = new QPushButton(QStringLiteral("Напечатать заключение/таблицу"), view.PnlProtocol);
  BtnPrintDecision->setObjectName(QStringLiteral("BtnPrintDecision"));
  // The bar is a layout nested in the panel's own, so it is searched for among that layout's
  // children by the button it holds. The new button goes directly before that one, and the search
  // ends at the first match.
  for (QObject* o : view.PnlProtocol->layout()->children())
    if (auto* bar = qobject_cast<QHBoxLayout*>(o); bar && bar->indexOf(view.BtnAssignDoctorDecision) >= 0) {
      bar->insertWidget(bar->indexOf(view.BtnAssignDoctorDecision), BtnPrintDecision);
      break;
    }
  // The open tab is read at the click and decides what is printed.
  connect(BtnPrintDecision, &QPushButton::clicked, this,
          [this] { m_printing->BtnPrintDecisionClick(m_view.TabDecision->currentIndex()); });
}

}  // namespace talvesk::workplace
