/*
 * Builds the report document of a study, shows it in a window with options, paging and an editor,
 * and sends it to a printer or a PDF. PreparePrint clears the last result, runs the build steps in
 * order and then calls `rebuilt`, through which the window redraws itself. The steps share the
 * document, the orientation and the page plan, so a step that sets one of these has to run before
 * the steps that read it. Changes made in the window reach the model's options and come back as a
 * rebuild with the stored request. Printing and saving take the finished document as it stands.
 */
#include "reports/PrintPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/EditedProtocol.h"
#include "reports/RtfReader.h"
#include "shell/AppMessages.h"
#include "shell/OfficePrinter.h"

namespace talvesk::reports {

namespace fs = std::filesystem;

namespace {
// The blank lines between the protocol text and the signature.
constexpr int kProtocolBlankLines = 4;

// Reduces the styled protocol to plain lines for the height and line counts. Doctor's items that
// are empty or only spaces do not count: "Ритм", "   " and "" give a doctorLineCount of 1.
ProtocolLines protocolLinesOf(const ProtocolFacts& f) {
  ProtocolLines lines;
  for (const auto& l : f.zakl) lines.zakl.push_back(l.text);
  for (const auto& l : f.din) lines.din.push_back(l.text);
  for (const auto& l : f.taktDin) lines.taktDin.push_back(l.text);
  lines.serialAnalis = f.serialAnalis;
  lines.printDinamika = f.printDinamika;
  lines.doctorLineCount = static_cast<int>(std::count_if(f.doctorItems.begin(), f.doctorItems.end(), [](const StyledLine& l) {
    return l.text.find_first_not_of(' ') != std::string::npos;
  }));
  return lines;
}

// Both the count of footer lines and the footer itself take their switches from here, so the
// reserved height and the printed measurements follow the same settings.
FooterMeasureOptions measureOptions(const BookLinesInput& in) {
  return {in.showRR, in.printElOsDirect, in.axisNames};
}

}  // namespace

std::string PreviewPageHeader(const TPacientInfo& r) {
  return r.FIO() + " " + BirthText(r) + " " + InputDateText(r) + "          №" + std::to_string(r.PacientNum);
}

// `ecgIni` is moved from first, so the ini object is opened from m_ini. The options model is built
// on that one object, and PreparePrint assigns into it instead of replacing it. The rebuild hook
// holds `this`, so the model must stay at its address.
PrintPreviewModel::PrintPreviewModel(fs::path ecgIni)
    : m_ini(std::move(ecgIni)), m_iniFile(std::make_unique<IniFile>(m_ini)),
      m_optionsModel(std::make_unique<PreviewOptionsModel>(*m_iniFile, m_options)) {
  m_optionsModel->rebuild = [this] { RefreshPreview(); };
}

// Rebuilds even when the value does not change; showEvent relies on that to bring its other option
// changes into the document.
void PrintPreviewModel::setDoctorConclusion(bool on) {
  m_request.doctor = on;
  RefreshPreview();
}

// The arguments go by value, so PreparePrint can overwrite m_request with them.
void PrintPreviewModel::RefreshPreview() {
  PreparePrint(m_request.kind, m_request.speedIndex, m_request.leadsMask, m_request.doctor, m_request.speedFixed);
}

// There are three ways out, each calling `rebuilt` when it is set: without a record the document
// stays empty, a readable stored protocol becomes the whole document, and otherwise the planned
// steps run, followed by the book protocol or the signature where they apply.
void PrintPreviewModel::PreparePrint(int kind, int speed, std::uint16_t leads, bool doctor, bool speedFixed) {
  const bool writable = SettingsWritable(m_ini);
  // Outside the open preview the filter is always on, so a choice made in an earlier preview does
  // not carry over into a direct print.
  if (!open) m_options.filter = true;
  m_request = {kind, speed, leads, doctor, speedFixed};
  *m_iniFile = IniFile(m_ini);
  m_optionsModel->reread(writable);
  // With settings that cannot be written, or a fixed speed, the speed of the request wins over the
  // one the options hold after rereading. This has to follow reread.
  if (!writable || speedFixed) m_options.speedIndex = speed;
  m_doc.clear();
  m_thermalPage.reset();
  m_parts.clear();
  m_plan.reset();
  // The plan belongs to one build and its shifts to one page of it, so both are reset together.
  m_planTaken = false;
  m_landscape = m_options.orientation == 1;
  // The steps and their helpers dereference the record without asking, so a study without one must
  // leave here.
  if (!m_study.record) {
    if (rebuilt) rebuilt();
    return;
  }
  m_storedError.clear();
  // The stored protocol's copy in the data folder, at every preparation.
  if (!m_study.dataFolder.empty()) {
    // The file is truncated first, so a study without a stored protocol leaves an empty copy and
    // not the text of the study before it. If the file does not open, the build goes on without
    // it.
    QFile copy(QString::fromStdString((m_study.dataFolder / "1.rtf").string()));
    if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
      copy.write(m_study.storedProtocol.data(), static_cast<qint64>(m_study.storedProtocol.size()));
  }
  if (usesStoredProtocol()) {
    // The protocol is read into a separate document, so a failed read leaves m_doc empty for the
    // ordinary build below, and only the error text is kept. On success the orientation comes from
    // the stored text and overrides the option.
    ReportDocument stored;
    const RtfReadResult read = ReadRtf(m_study.storedProtocol, stored);
    if (read.ok) {
      m_doc = std::move(stored);
      m_landscape = read.landscape;
      m_parts.push_back({PreviewPart::StoredProtocol, {}});
      if (rebuilt) rebuilt();
      return;
    }
    m_storedError = read.error;
  }
  // Until the preview is shown the traces carry the work place's heart-rate
  // labels; while it is open the user's choice stands.
  if (!open && (kind == 0 || kind == 1 || kind == 2 || kind == 6)) m_options.labelMode = m_study.labelMode;
  const bool book = m_options.bookProtocol > 0;
  if (book) {
    // Book protocols are landscape and carry no report header; laterPagesHeader returns an empty
    // string for them by the same test.
    m_landscape = true;
  } else {
    ProtocolText(m_doc, m_study.text).FillReportHeader(m_study.titleLine, m_study.logotype);
    m_parts.push_back({PreviewPart::ReportHeader, {}});
  }
  // The order matters: orientation steps change m_landscape, from which later pages take their
  // size, and a plan step leaves the numbers that the following page and text steps use.
  for (const BuildStep& s : PlanKind(m_request, m_options, m_study.facts)) runStep(s);

  if (book && kind != 0 && kind != 5 && kind != 6) {
    m_parts.push_back({PreviewPart::BookProtocol, {}});
    addBookProtocol();
  }
  // The signature goes under kinds 1 and 3 of the standard protocol, never into an album. The
  // thermal document gets one empty line above it; the office one gets the planned number, or
  // kProtocolBlankLines when no page was planned.
  if ((kind == 1 || kind == 3) && !m_options.album && !book && m_study.podpis) {
    const std::string line = m_study.signingDoctor + kSignatureRule + "         ";
    if (m_study.facts.thermal) {
      m_doc.addParagraph("", 1, 0);
      m_doc.addParagraph(line, 1, 0);
    } else {
      // The planner's blank lines when the page was planned.
      const int blank = m_plan ? m_plan->protocolBlankLines : kProtocolBlankLines;
      for (int i = 0; i < blank; ++i) m_doc.addParagraph("", 0, 0);
      m_doc.addParagraph(line, 0, 4);
    }
    m_parts.push_back({PreviewPart::Signature, {}});
  }
  if (rebuilt) rebuilt();
}

// Kind 0 and the thermal path are always built anew. The answer depends on the current request and
// options, so PreparePrint asks only after it has set both.
bool PrintPreviewModel::usesStoredProtocol() const {
  return !m_study.storedProtocol.empty() && m_options.savedProtocol && m_request.kind != 0 && !m_study.facts.thermal;
}

// The text is stored first and the model changes only after success, so a failure leaves the shown
// document as it was. Keeping the new RTF in the study lets the next rebuild read the edited text
// again. `error` may be null for the check made here and is passed on unchanged to storeProtocol.
bool PrintPreviewModel::storeEditedProtocol(const ReportDocument& edited, std::string* error) {
  const std::string rtf = WriteRtf(edited, m_landscape);
  if (!storeProtocol) {
    if (error) *error = "Протокол сохранить некуда";
    return false;
  }
  if (!storeProtocol(rtf, error)) return false;
  m_study.storedProtocol = rtf;
  m_doc = edited;
  m_parts = {{PreviewPart::StoredProtocol, {}}};
  if (rebuilt) rebuilt();
  return true;
}

void PrintPreviewModel::runStep(const BuildStep& s) {
  // The step is listed before it runs, so m_parts also names steps that add nothing, such as a
  // probe page whose index is out of range.
  m_parts.push_back({PreviewPart::Step, s});
  const TPacientInfo& r = *m_study.record;
  switch (s.type) {
    case BuildStep::Landscape: m_landscape = true; break;
    case BuildStep::Portrait: m_landscape = false; break;
    case BuildStep::EcgPage: {
      EcgPageOptions o = m_study.page;
      // The size follows the orientation set by the steps before this one, so a change of
      // orientation has to come before its page.
      o.metrics = pageMetrics(m_landscape);
      o.scale = s.scale;
      o.speed = s.speed;
      o.cssRR = m_options.labelMode;
      o.beats = m_study.thermal.sheet.beats;
      o.withHeader = s.header == 1;
      o.fromEnd = s.fromEnd;
      o.album = s.album;
      o.filter = m_options.filter;
      // The planned main page (the first page with a header after the plan)
      // takes the planner's shifts on the standard protocol.
      o.bookProtocol = m_options.bookProtocol;
      // The shifts go to one page only. With a plan and two pages that both have header 1, the
      // first takes the shifts and sets m_planTaken, and the second is laid out as an unplanned
      // page.
      const bool planned = m_plan && !m_planTaken && s.header == 1;
      if (planned) {
        m_planTaken = true;
        o.columnShift = m_plan->columnShift;
        if (o.bookProtocol > 0)
          o.leadIIStrip = {m_plan->leadIIStripTop, m_plan->leadIIStripBaseline, m_plan->leadIIStripHeight};
      }
      // Book protocol 2: the record's pages end with the footer, as tall as
      // the plan reserved (unplanned pages reserve it by the same rule).
      o.bookFooter = bookFooter(planned ? m_plan->bookFooterHeight : BookFooterHeightFor(footerLines(), o.metrics));
      PrintEcgPages(m_doc, r, s.masks, o);
      break;
    }
    case BuildStep::ProtocolText: {
      // The facts are copied because the overflow belongs to this build; the study's own facts
      // stay untouched. The plan step must have run by now for its overflow to reach the text.
      ProtocolFacts facts = m_study.protocol;
      if (m_plan) facts.pageOverflow = m_plan->pageOverflow;
      ProtocolText(m_doc, m_study.text)
          .FillProtocolText(r, facts, true, s.newPage, s.album, s.noConclusion, m_request.doctor);
      break;
    }
    case BuildStep::PlanPage: planPage(s); break;
    case BuildStep::AmplitudeTable:
      // Without a source of lead parameters no table is added.
      if (m_study.tc) AppendReportTable(m_doc, AmplitudeTable(m_study.tc));
      break;
    case BuildStep::ProbePage: addProbePage(s); break;
    case BuildStep::LongLeadPage: {
      EcgPageOptions o = m_study.page;
      // Long-lead pages are measured as landscape whatever m_landscape says, and are drawn
      // filtered whatever the filter option says.
      o.metrics = pageMetrics(true);
      o.scale = s.scale;
      o.cssRR = m_options.labelMode;
      o.longLeadBeats = m_study.thermal.sheet.longLeadBeats;
      o.qrsMarks = m_options.qrsMarks;
      o.withHeader = true;
      o.album = s.album;
      o.filter = true;
      o.bookProtocol = m_options.bookProtocol;
      PrintLongLeadPages(m_doc, r, o, [](int code) { return LeadNameTable(code); });
      break;
    }
    case BuildStep::ThermalPage: {
      ThermalPageInput in = m_study.thermal;
      // One list of the study's probes serves the office and the thermal pages.
      in.probes = m_study.probes;
      // The pointer goes into the study's own list, not into the copy held by `in`. It is null
      // when the index is outside the list: with three probes, both -1 and 3 give null.
      const int current = m_study.currentProbe;
      in.probe = current >= 0 && current < static_cast<int>(m_study.probes.size())
                     ? &m_study.probes[static_cast<std::size_t>(current)]
                     : nullptr;
      in.kind = static_cast<ThermalKind>(s.thermalKind);
      in.s = m_options.speedIndex;
      in.mask = s.masks.left;
      in.record = &r;
      in.sheet.filter = m_options.filter;
      in.sheet.album = m_options.album;
      in.sheet.scale = m_options.scale;
      in.sheet.heartRateMode = m_options.labelMode;
      in.sheet.qrsMarks = m_options.qrsMarks;
      in.protocolFlags.doctor = m_request.doctor;
      in.protocolFlags.noConclusion = m_options.noConclusion();
      m_thermalPage = BuildThermalPage(in);
      break;
    }
  }
}

// The probe pages after the book protocol: as many probe blocks as fit.
ProbePageOptions PrintPreviewModel::probeOptions() const {
  // The metrics are always landscape because addBookProtocol, which uses these options, turns the
  // document to landscape first. A record is required.
  ProbePageOptions o;
  o.filter = m_options.filter;
  o.bookProtocol = m_options.bookProtocol;
  o.testNeb = m_study.record->TestNeb();
  o.metrics = pageMetrics(true);
  return o;
}

// The book protocol's page, then probe pages until every probe is placed.
void PrintPreviewModel::addBookProtocol() {
  m_landscape = true;
  BookProtocolInput in;
  // Book protocol 1 takes form 1; 2 and above take form 2.
  in.form = m_options.bookProtocol >= 2 ? 2 : 1;
  in.lines = m_study.book.lines;
  in.lines.doctor = m_request.doctor;
  in.lines.conclusionOff = m_options.noConclusion();
  in.conclusionStyle = m_study.book.conclusionStyle;
  in.title = m_study.book.title;
  in.tags = m_study.book.tags;
  in.probes = m_study.probes;
  in.printProbes = m_options.printProbes;
  in.placeOnTitul = m_study.book.placeOnTitul;
  in.probeOptions = probeOptions();
  // The protocol page may already hold some probes; the count it returns is where the extra pages
  // start.
  int placed = AddBookProtocol(m_doc, in);
  if (!m_options.printProbes) return;
  // AddProbePage returns the number of probes placed so far. With 5 probes and 2 on the protocol
  // page, a page that returns 4 leaves one probe for another page. The maximum with placed + 1
  // moves the loop on even if the returned number did not grow.
  const int count = static_cast<int>(m_study.probes.size());
  // Every page places at least one probe, so this ends.
  while (placed < count) placed = std::max(placed + 1, AddProbePage(m_doc, m_study.probes, placed, in.probeOptions));
}

void PrintPreviewModel::addProbePage(const BuildStep& s) {
  const std::vector<ThermalProbe>& probes = m_study.probes;
  // A negative index in the step means the study's current probe. That one can be negative as
  // well, so the range is checked after the choice, and a study without probes adds no page.
  const int i = s.probe < 0 ? m_study.currentProbe : s.probe;
  if (i < 0 || i >= static_cast<int>(probes.size())) return;
  EcgPageOptions o = m_study.page;
  o.scale = s.scale;
  o.withHeader = true;
  o.album = s.album;
  o.filter = m_options.filter;
  o.bookProtocol = m_options.bookProtocol;
  o.metrics = pageMetrics(m_landscape);
  PrintProbePage(m_doc, *m_study.record, probes[static_cast<std::size_t>(i)], o, s.speed);
}

// The dry pass of the protocol page: the same rows as the drawing, added up
// against the page with the protocol text under them.
void PrintPreviewModel::planPage(const BuildStep& s) {
  const TPacientInfo& r = *m_study.record;
  // The plan must measure the same samples that the page draws, so the filter option chooses
  // between them here as it does for the page.
  const LeadSamples& samples = m_options.filter ? r.WorkSamples() : r.MainSamples();
  const int length = r.SamplesPerLead();
  EcgPagePlanInput in;
  // `samples` is held by reference, which is enough because the plan is made before this method
  // returns. The lower limit of 0 keeps a negative length from turning into a huge unsigned count.
  in.trace = [&samples, length](int lead) -> LeadTrace {
    return samples.lead(lead).first(static_cast<std::size_t>(std::max(0, length)));
  };
  // Whole seconds at 250 samples per second, with the rest dropped: 2600 samples give 10.
  in.lengthSeconds = length / 250;
  // A list without a positive channel count is planned as 12 channels.
  in.channels = r.LeadList[0] > 0 ? r.LeadList[0] : 12;
  in.seventhChannelCode = r.LeadList[7];
  in.masks = s.masks;
  in.scale = s.scale;
  // Turns the speed of the step back into its index: 12.5 gives 0, 50 gives 2, 5 gives 3, and
  // everything else, 25 included, gives 1. Comparing for equality works because these values are
  // exact in binary.
  in.speedIndex = s.speed == 12.5 ? 0 : s.speed == 50 ? 2 : s.speed == 5 ? 3 : 1;
  in.grRight = m_study.page.grRight;
  in.twoColumns = m_options.twoColumns;
  in.bookProtocol = m_options.bookProtocol;
  in.fromEnd = m_options.fromEndECG;
  in.printProbes = m_options.printProbes;
  for (const ThermalProbe& p : m_study.probes) {
    PlannerProbe q;
    q.kind = p.kind;
    // At most 12 rows of a probe enter the plan: a count of 15 gives 12, a count of 3 stays 3.
    q.rows.assign(p.rows.begin(), p.rows.begin() + std::min(ProbeRowCount(p), 12));
    in.probes.push_back(std::move(q));
  }
  // The length is counted in QString characters, not in the bytes of the UTF-8 string: "Пол"
  // counts 3, although it takes 6 bytes.
  in.nameLength = static_cast<int>(QString::fromStdString(r.FIO()).size());
  const ProtocolFacts& f = m_study.protocol;
  const ProtocolLines lines = protocolLinesOf(f);
  ProtocolBlockInputs blockIn;
  blockIn.ownerOrganization = f.ownerOrganization;
  blockIn.hasPolicyAddressOrWork = !r.PolicyNum().empty() || !r.Address().empty() || !r.WorkPlace().empty();
  blockIn.vvDiagnos = f.vvDiagnos;
  blockIn.screeningLine = m_study.text.screen;
  // Measured with the same doctor flag that the text step passes on, so the space planned is for
  // the conclusion that gets printed.
  in.textHeight = ProtocolBlockHeight(lines, blockIn, m_request.doctor);
  in.lineHeight = kLineHeight;
  in.footerLines = footerLines();
  in.metrics = pageMetrics(m_landscape);
  m_plan = PlanEcgPage(in);
}

// The lines the footer of book protocol 2 holds: the larger of the
// conclusion's and the measurement box's.
int PrintPreviewModel::footerLines() const {
  // The count depends only on the study and the request, so the planned page and the pages outside
  // the plan start from the same number of lines.
  const BookLinesInput& b = m_study.book.lines;
  return std::max(ConclusionLineCount(protocolLinesOf(m_study.protocol), m_request.doctor),
                  static_cast<int>(FooterMeasurementLines(b.measures, measureOptions(b)).size()));
}

// A null footer means the page has none; only book protocol 2 with a record gets one. The height
// is handed in because the caller knows whether the plan or the general rule reserved it.
std::shared_ptr<const EcgPageFooter> PrintPreviewModel::bookFooter(int height) const {
  if (m_options.bookProtocol != 2 || !m_study.record) return nullptr;
  const TPacientInfo& r = *m_study.record;
  const BookLinesInput& b = m_study.book.lines;
  auto f = std::make_shared<EcgPageFooter>();
  f->height = height;
  f->patientLine = FooterPatientLine(r.FIO(), r.BirthYear(), r.SexS(), m_study.book.tags.card);
  char date[16];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", r.InputDay(), r.InputMonth(), r.InputYear());
  f->dateAndNumber = FooterDateAndNumber(date, r.InputTime().value(InputTimeBlock::Hour),
                                         r.InputTime().value(InputTimeBlock::Minute), EcgPageNumber(r, m_study.page));
  f->measures = FooterMeasurementLines(b.measures, measureOptions(b));
  FooterConclusionInput c;
  c.decisionPos = m_options.decisionPos;
  c.zaklPrint = b.zaklPrint;
  c.doctor = m_request.doctor;
  c.doctorCaption = b.doctorCaption;
  c.compCaption = b.compCaption;
  c.doctorItems = b.doctorItems;
  c.lines = b.lines;
  c.podpis = b.podpis;
  c.doctorPodpis = b.doctorPodpis;
  f->conclusion = BookFooterConclusion(c);
  return f;
}

// Starts from the study's metrics and replaces only the orientation and the height. When later
// pages carry a header line, its strip is taken off the height, so planning and drawing leave room
// for it.
PageMetrics PrintPreviewModel::pageMetrics(bool landscape) const {
  PageMetrics m = m_study.page.metrics;
  m.landscape = landscape;
  m.pageHeightMm = m_study.sheet.printableHeightMm(landscape) - (laterPagesHeader().empty() ? 0 : kLaterPagesHeaderMm);
  return m;
}

// An empty string stands for "no header". The preview, the printer and the PDF all take their
// header from here, which keeps their pages alike.
std::string PrintPreviewModel::laterPagesHeader() const {
  if (!m_study.record || m_options.bookProtocol > 0) return {};
  return PreviewPageHeader(*m_study.record);
}

ReportFileFacts PrintPreviewModel::fileFacts() const {
  ReportFileFacts f;
  f.kind = m_request.kind;
  f.album = m_options.album;
  // Without a record only the kind and the album flag are filled in.
  if (!m_study.record) return f;
  const TPacientInfo& r = *m_study.record;
  f.number = std::to_string(r.PacientNum);
  f.name = r.FIO();
  const auto b = r.Birthday();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(b.day()), static_cast<unsigned>(b.month()),
                static_cast<int>(b.year()));
  // The assignment copies the characters, so the same buffer can take the next date.
  f.birthday = buf;
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", r.InputDay(), r.InputMonth(), r.InputYear());
  f.inputDate = buf;
  return f;
}

// Tries the printer first and falls back to a PDF. With a printer the document goes out either as
// one job or, for manual duplex, as a separate job for each page.
OfficePrintOutcome PrintOnOffice(const PrintPreviewModel& preview, const OfficePrintJob& job,
                                 app::IMessages& messages) {
  OfficePrintOutcome out;
  const std::string header = preview.laterPagesHeader();
  QPrinter printer(QPrinter::HighResolution);
  // A function supplied with the job takes the place of the choice of the current office printer.
  const auto point = job.pointAtPrinter ? job.pointAtPrinter : [](QPrinter& p) { return ApplyCurrentOfficePrinter(p); };
  if (!point(printer)) {
    // No printer on this computer: the document is kept as PDF instead.
    out.pdf = SaveDecisionPdf(preview.document(), preview.landscape(), job.programFolder, preview.fileFacts(),
                              messages, header);
    // An empty path means that no file was written: the result keeps its initial value and no
    // message about a saved PDF appears.
    if (out.pdf.empty()) return out;
    out.result = OfficePrintOutcome::SavedAsPdf;
    messages.information(SavedAsPdfText(out.pdf));
    return out;
  }
  PrepareReportPrinter(printer, preview.landscape(), preview.study().sheet);
  printer.setDocName(QString::fromStdString(job.title));
  printer.setCopyCount(job.copies);
  // Without collating, the copies of one page come out together: two copies of three pages print
  // as 1, 1, 2, 2, 3, 3.
  printer.setCollateCopies(false);
  if (job.manualDuplex) {
    // Counted on a prepared printer and with the same header as the pages themselves, because both
    // decide where the pages break.
    const int pages = ReportPageCount(preview.document(), printer, {header});
    bool ok = true;
    out.pages = PrintPagesOneByOne(
        pages,
        [&](int page) {
          QPrinter one(QPrinter::HighResolution);
          point(one);
          PrepareReportPrinter(one, preview.landscape(), preview.study().sheet);
          one.setDocName(QStringLiteral("Таблица комп. анализа"));
          // PrintReport stands before `ok` so that the page is still printed after an earlier one
          // failed; a single failure keeps `ok` false to the end.
          ok = PrintReport(preview.document(), one, {header, page, page}) && ok;
        },
        messages);
    // Fewer pages handled than counted means that the user stopped: 2 of 5 is cancelled. A failed
    // page is reported through the result instead.
    out.cancelled = out.pages < pages;
    out.result = ok ? OfficePrintOutcome::Printed : OfficePrintOutcome::Failed;
    return out;
  }
  out.pages = ReportPageCount(preview.document(), printer, {header});
  out.result = PrintReport(preview.document(), printer, {header}) ? OfficePrintOutcome::Printed
                                                                  : OfficePrintOutcome::Failed;
  return out;
}

// An empty string means success and anything else is the message to show, the form SaveDecisionRtf
// gets as its callback. fromLocalFile makes a proper file URL, so spaces in the path do no harm.
std::string OpenWithDesktop(const fs::path& file) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())))
             ? std::string()
             : "Не удалось открыть файл <" + file.string() + ">";
}

// Each form is a title and the 13 lines below, with a rule between forms but not after the last: 4
// * 14 + 3 = 59 lines. PrepareReferrals divides the page height by kReferralLines, so a line added
// here needs that constant changed too.
ReportDocument ReferralForms(const std::string& owner, double linePitchMm) {
  ReportDocument doc;
  static const char* const lines[] = {
      " >первичное",
      " >повторное             Ф.И.О. ______________________________________",
      "",
      "Отделение N___                        Клинический диагноз:",
      "",
      "Палата N___             _____________________________________________",
      "",
      "Ход.,леж.,каталк.,лифт  _____________________________________________",
      "",
      "Леч.врач_____________   _____________________________________________",
      "",
      "Дата ________________   Год р.___  Пол___  Констит. ______ А/Д ______",
      ""};
  auto line = [&doc, linePitchMm](const std::string& text) {
    ReportItem it;
    it.runs.push_back({text, 4});
    it.lineHeightMm = linePitchMm;
    doc.add(std::move(it));
  };
  for (int form = 0; form < 4; ++form) {
    line(owner + "            НАПРАВЛЕНИЕ  N _____");
    for (const char* text : lines) line(text);
    if (form < 3) line(std::string(69, '-'));
  }
  return doc;
}

// The pitch is cut down, not rounded, to hundredths of a millimetre. Over 59 lines, 279 mm gives
// 4.7288 and is cut to 4.72, which takes 278.48 mm; 4.73 would take 279.07 mm and run over the
// sheet.
OfficePrintOutcome PrepareReferrals(int copies, const std::string& owner, const fs::path& programFolder,
                                    app::IMessages& messages, std::function<bool(QPrinter&)> pointAtPrinter) {
  OfficePrintOutcome out;
  // The four forms share the page's height out among their lines, whatever
  // the font's own line spacing, so they always stand on one sheet.
  auto pitch = [](double printableMm) { return std::floor(printableMm / kReferralLines * 100) / 100; };
  QPrinter printer(QPrinter::HighResolution);
  const auto point = pointAtPrinter ? pointAtPrinter : [](QPrinter& p) { return ApplyCurrentOfficePrinter(p); };
  if (!point(printer)) {
    // With no printer to ask, the height comes from the default portrait sheet.
    const ReportDocument doc = ReferralForms(owner, pitch(ReportSheet().printableHeightMm(false)));
    ReportFileFacts f;
    f.name = "Направления";
    f.inputDate = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    f.kind = 7;
    out.pdf = SaveDecisionPdf(doc, false, programFolder, f, messages);
    if (out.pdf.empty()) return out;
    out.result = OfficePrintOutcome::SavedAsPdf;
    messages.information(SavedAsPdfText(out.pdf));
    return out;
  }
  PrepareReportPrinter(printer, false);
  // The printable height is read only after PrepareReportPrinter has set the page, since the pitch
  // must fit the layout that is really used.
  const ReportDocument doc = ReferralForms(owner, pitch(printer.pageLayout().paintRect(QPageLayout::Millimeter).height()));
  printer.setDocName(QStringLiteral("Талвеск-12. Направления"));
  // Zero or a negative number of copies still prints one.
  printer.setCopyCount(std::max(1, copies));
  out.pages = ReportPageCount(doc, printer);
  out.result = PrintReport(doc, printer) ? OfficePrintOutcome::Printed : OfficePrintOutcome::Failed;
  return out;
}

// ---- the window ----

namespace {

// The position of a caption is its button's id and, through the click handlers, the option's
// value: "25 мм/сек" is 1. Reordering the captions changes what the options mean.
QButtonGroup* radioGroup(QWidget* owner, QBoxLayout* into, const char* caption, const std::vector<const char*>& items) {
  auto* box = new QGroupBox(QString::fromUtf8(caption), owner);
  auto* l = new QVBoxLayout(box);
  auto* g = new QButtonGroup(box);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(items[static_cast<std::size_t>(i)]), box);
    g->addButton(b, i);
    l->addWidget(b);
  }
  into->addWidget(box);
  return g;
}

// Works for groups made by radioGroup, which gives each group its box as parent.
QWidget* boxOf(QButtonGroup* g) { return qobject_cast<QWidget*>(g->parent()); }

// An id without a button, such as speed index 3 in the group of three speeds, leaves the checked
// button as it was.
void check(QButtonGroup* g, int id) {
  const QSignalBlocker block(g);
  if (auto* b = g->button(id)) b->setChecked(true);
}

}  // namespace

TFPrintPreview::TFPrintPreview(PrintPreviewModel& model, app::IMessages& messages, fs::path programFolder,
                               QWidget* parent)
    : QDialog(parent), m_model(model), m_messages(messages), m_programFolder(std::move(programFolder)),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setWindowTitle(QStringLiteral("Предварительный просмотр"));
  // The preview shows the pages as the chosen printer lays them out; without a
  // printer, as the PDF that printing then writes.
  if (!ApplyCurrentOfficePrinter(*m_printer)) m_printer->setOutputFormat(QPrinter::PdfFormat);
  auto* root = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  root->addLayout(side);
  // The widget lays its pages out on this printer but does not own it; the window keeps it in
  // m_printer.
  RVPrintPreview = new QPrintPreviewWidget(m_printer.get(), this);
  root->addWidget(RVPrintPreview, 1);
  connect(RVPrintPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
    // Draws whatever document the model holds at that moment, so after a rebuild it is enough to
    // ask the widget for a new preview.
    PrepareReportPrinter(*p, m_model.landscape(), m_model.study().sheet);
    PrintReport(m_model.document(), *p, {m_model.laterPagesHeader()});
  });

  auto button = [&](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    side->addWidget(b);
    return b;
  };
  BtnPrint = button("Печать");
  RzButton4 = button("Принтер");
  BtnSaveDecision = button("Сохранить в Word");
  BtnSaveToPDF = button("Сохранить в PDF");
  BtnClose = button("Закрыть");
  auto* nav = new QGroupBox(QStringLiteral("Навигация по страницам"), this);
  auto* navLayout = new QHBoxLayout(nav);
  BtnPrevPage = new QPushButton(QStringLiteral("<"), nav);
  LblPageNum = new QLabel(nav);
  BtnNextPage = new QPushButton(QStringLiteral(">"), nav);
  navLayout->addWidget(BtnPrevPage);
  navLayout->addWidget(LblPageNum);
  navLayout->addWidget(BtnNextPage);
  side->addWidget(nav);
  GrPageOrientation = radioGroup(this, side, "Ориентация страницы", {"Портретная", "Альбомная"});
  GrSpeed = radioGroup(this, side, "Скорость (развертка)", {"12.5 мм./сек", "25 мм/сек", "50 мм/сек"});
  GrScale = radioGroup(this, side, "Масштаб", {"1mV = 1 см", "1mV = 0.5 см", "1mV = 2 см"});
  GrDecisionPos = radioGroup(this, side, "Заключение", {"Сразу после графиков", "На следующей странице", "не печатать"});
  GrSelectDecision = radioGroup(this, side, "Печатать", {"Компьютерное заключение", "Врачебное заключение"});
  chTwoColumns = new QCheckBox(QStringLiteral("в 2 столбца"), this);
  // syncControls does not touch this box, so its state is set here, before its signal is connected
  // and could start a rebuild.
  chTwoColumns->setChecked(m_model.options().twoColumns);
  chPrintProbes = new QCheckBox(QStringLiteral("Печатать пробы"), this);
  cbAlbum = new QCheckBox(QStringLiteral("Для альбома"), this);
  cbAlbum->setToolTip(QStringLiteral("Не выводить фамилию и подпись врача"));
  side->addWidget(chTwoColumns);
  side->addWidget(chPrintProbes);
  side->addWidget(cbAlbum);
  chSavedProtocol = new QCheckBox(QStringLiteral("Сохраненный протокол"), this);
  chSavedProtocol->setChecked(m_model.options().savedProtocol);
  btnEditDec = new QPushButton(QStringLiteral("Редактировать"), this);
  side->addWidget(chSavedProtocol);
  side->addWidget(btnEditDec);
  pnl1 = new QWidget(this);
  auto* styles = new QHBoxLayout(pnl1);
  styles->setContentsMargins(0, 0, 0, 0);
  BtnTextStyle = new QButtonGroup(pnl1);
  BtnTextStyle->setExclusive(true);
  // The button ids 0 to 3 are also the style numbers in m_editSheet, which applyTextStyle looks up
  // directly.
  for (int n = 0; n < 4; ++n) {
    // Each button shows a sample in its style's face, size and emphasis.
    auto* b = new QPushButton(QStringLiteral("Аб"), pnl1);
    b->setCheckable(true);
    b->setFont(TextStyleFormat(m_editSheet.style(n)).font());
    BtnTextStyle->addButton(b, n);
    styles->addWidget(b);
  }
  side->addWidget(pnl1);
  pnl1->hide();
  side->addStretch(1);
  RV4Print = new QTextEdit(this);
  RV4Print->hide();
  root->addWidget(RV4Print, 1);

  // The handlers below keep using this object after the constructor ends, so the model has to
  // outlive the window.
  PreviewOptionsModel& o = m_model.optionsModel();
  connect(GrPageOrientation, &QButtonGroup::idClicked, this, [&o](int i) { o.setOrientation(i); });
  connect(GrSpeed, &QButtonGroup::idClicked, this, [&o](int i) { o.setSpeed(i); });
  connect(GrScale, &QButtonGroup::idClicked, this, [&o](int i) { o.setScale(i); });
  connect(GrDecisionPos, &QButtonGroup::idClicked, this, [&o](int i) { o.setDecisionPos(i); });
  connect(GrSelectDecision, &QButtonGroup::idClicked, this, [this](int i) { m_model.setDoctorConclusion(i == 1); });
  connect(chTwoColumns, &QCheckBox::toggled, this, [this](bool on) {
    m_model.options().twoColumns = on;
    m_model.RefreshPreview();
  });
  connect(chPrintProbes, &QCheckBox::toggled, this, [&o](bool on) { o.setPrintProbes(on); });
  connect(cbAlbum, &QCheckBox::toggled, this, [&o](bool on) { o.setAlbum(on); });
  connect(chSavedProtocol, &QCheckBox::toggled, this, [this](bool on) {
    m_model.options().savedProtocol = on;
    m_model.RefreshPreview();
  });
  connect(btnEditDec, &QPushButton::clicked, this, [this] { btnEditDecClick(); });
  connect(BtnTextStyle, &QButtonGroup::idClicked, this, [this](int n) { applyTextStyle(n); });
  connect(RV4Print, &QTextEdit::cursorPositionChanged, this, [this] {
    // The button of the style under the caret is the pressed one.
    const QSignalBlocker block(BtnTextStyle);
    if (auto* b = BtnTextStyle->button(StyleButtonOf(RV4Print->currentCharFormat(), m_editSheet))) b->setChecked(true);
  });
  connect(BtnPrevPage, &QPushButton::clicked, this, [this] {
    RVPrintPreview->setCurrentPage(RVPrintPreview->currentPage() - 1);
    UpdatePageCounter();
  });
  connect(BtnNextPage, &QPushButton::clicked, this, [this] {
    RVPrintPreview->setCurrentPage(RVPrintPreview->currentPage() + 1);
    UpdatePageCounter();
  });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnPrint, &QPushButton::clicked, this, [this] {
    // The thermal path prints the page built with the document; a printer
    // fault or a page that did not print leaves the preview open.
    if (m_model.study().facts.thermal && m_model.thermalPage() && printThermal) {
      if (printThermal(*m_model.thermalPage())) accept();
      return;
    }
    // A failed print, or a manual duplex the user stopped, leaves the preview open.
    const OfficePrintOutcome out = print();
    // A document kept as PDF because there was no printer also counts as done and closes the
    // preview.
    if (out.result != OfficePrintOutcome::Failed && !out.cancelled) accept();
  });
  connect(BtnSaveToPDF, &QPushButton::clicked, this, [this] {
    SaveDecisionPdf(m_model.document(), m_model.landscape(), m_programFolder, m_model.fileFacts(), m_messages,
                    m_model.laterPagesHeader());
  });
  connect(BtnSaveDecision, &QPushButton::clicked, this, [this] {
    SaveDecisionRtf(m_model.document(), m_model.landscape(), m_programFolder, m_model.fileFacts(), ExportCatalog,
                    m_messages, OpenWithDesktop);
  });
  connect(RzButton4, &QPushButton::clicked, this, [this] {
    // The dialog works on its own printer object, so cancelling it changes nothing. An empty
    // printer name is treated like a cancel, and a duplex mode without a stored value becomes
    // one-sided.
    QPrinter chosen(QPrinter::HighResolution);
    ApplyCurrentOfficePrinter(chosen);
    QPrintDialog dialog(&chosen, this);
    if (dialog.exec() != QDialog::Accepted || chosen.printerName().isEmpty()) return;
    const int duplex = storedDuplexOf(chosen.duplex()).value_or(kDuplexOneSided);
    SetCurrentOfficePrinter({chosen.printerName().toStdString(), duplexModeOf(duplex)});
    if (printerChosen) printerChosen(chosen.printerName().toStdString(), duplex);
  });
  // Set only now because pagesChanged touches nearly every control. The direct call shows a
  // document that was prepared before the window existed.
  m_model.rebuilt = [this] { pagesChanged(); };
  pagesChanged();
}

// The hook holds a pointer to this window, and the model lives on, so a later rebuild must not
// find it set.
TFPrintPreview::~TFPrintPreview() { m_model.rebuilt = nullptr; }

OfficePrintOutcome TFPrintPreview::print() {
  OfficePrintJob job;
  job.programFolder = m_programFolder;
  job.manualDuplex = PagePrint;
  return PrintOnOffice(m_model, job, m_messages);
}

// One button does both jobs: the first click fills and opens the editor, the next stores the text,
// and m_editing tells them apart.
void TFPrintPreview::btnEditDecClick() {
  if (!m_editing) {
    // Filling the editor also fills m_editSheet. The style buttons and the way back to a report
    // read the same sheet, so it must stay unchanged while the text is being edited.
    EditableDocument(m_model.document(), m_model.landscape(), *RV4Print->document(), &m_editSheet);
    for (int n = 0; n < 4; ++n) BtnTextStyle->button(n)->setFont(TextStyleFormat(m_editSheet.style(n)).font());
    m_editing = true;
    RVPrintPreview->hide();
    RV4Print->show();
    pnl1->show();
    btnEditDec->setText(QStringLiteral("Сохранить"));
    return;
  }
  std::string error;
  // A text that could not be stored stays in the editor, so nothing typed is lost.
  if (!m_model.storeEditedProtocol(ReportFromTextDocument(*RV4Print->document(), m_editSheet), &error)) {
    m_messages.error("Протокол не сохранен: " + error);
    return;
  }
  m_editing = false;
  RV4Print->hide();
  pnl1->hide();
  RVPrintPreview->show();
  btnEditDec->setText(QStringLiteral("Редактировать"));
  // Storing has already called pagesChanged through `rebuilt`, while the preview was still hidden;
  // this call repeats it with the preview visible.
  pagesChanged();
}

void TFPrintPreview::applyTextStyle(int style) {
  // textCursor returns a copy, so the cursor has to be set again at the end. Without a selection
  // the word under the caret is formatted, and setCharFormat replaces its whole format instead of
  // merging into it.
  QTextCursor c = RV4Print->textCursor();
  if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
  c.setCharFormat(TextStyleFormat(m_editSheet.style(style)));
  RV4Print->setTextCursor(c);
}

// The preview must be laid out again before the page is set and the pages are counted, or the
// counter would show the old document. Every rebuild returns to page 1.
void TFPrintPreview::pagesChanged() {
  syncControls();
  RVPrintPreview->updatePreview();
  RVPrintPreview->setCurrentPage(1);
  UpdatePageCounter();
}

// Options also change without a click, for instance when a rebuild rereads the settings, so the
// controls are set from the model each time.
void TFPrintPreview::syncControls() {
  const PreviewOptions& o = m_model.options();
  check(GrPageOrientation, o.orientation);
  check(GrSpeed, o.speedIndex);
  check(GrScale, o.scale);
  check(GrDecisionPos, o.decisionPos);
  check(GrSelectDecision, m_model.request().doctor ? 1 : 0);
  const int kind = m_model.request().kind;
  // Kinds 3 and 4 hide the speed. The place of the conclusion can be chosen only for kind 1
  // outside an album, and an album also locks the orientation.
  boxOf(GrSpeed)->setVisible(kind != 3 && kind != 4);
  boxOf(GrDecisionPos)->setEnabled(kind == 1 && !o.album);
  boxOf(GrPageOrientation)->setEnabled(!o.album);
  boxOf(GrSelectDecision)->setEnabled(m_model.study().hasDoctorConclusion);
  chPrintProbes->setVisible(m_model.study().facts.probeCount > 0);
  // The stored protocol is the office printer's: the thermal path builds its pages.
  const bool office = !m_model.study().facts.thermal;
  // Editing is offered where the edited protocol can be stored.
  btnEditDec->setVisible(office && static_cast<bool>(m_model.storeProtocol));
  chSavedProtocol->setVisible(office && !m_model.study().storedProtocol.empty());
  // setChecked emits `toggled` when the state changes, and that handler would start another
  // rebuild from inside this one.
  const QSignalBlocker block(chSavedProtocol);
  chSavedProtocol->setChecked(o.savedProtocol);
}

void TFPrintPreview::UpdatePageCounter() {
  const PageCounter c = PageCounterOf(RVPrintPreview->currentPage(), RVPrintPreview->pageCount());
  LblPageNum->setText(QString::fromStdString(c.text));
  // The page buttons' handlers do not check the range themselves; switching the buttons off at the
  // first and last page does it for them.
  BtnPrevPage->setEnabled(c.prev);
  BtnNextPage->setEnabled(c.next);
}

void TFPrintPreview::showEvent(QShowEvent* e) {
  // Shown: the filter on, and the doctor's conclusion printed whenever the
  // study has one.
  m_model.options().filter = true;
  m_model.options().savedProtocol = true;
  // `open` must be true before the rebuild, because PreparePrint resets the filter and the label
  // mode while it is false. The next call then builds the document once with all these settings.
  m_model.open = true;
  m_model.setDoctorConclusion(m_model.study().hasDoctorConclusion);
  QDialog::showEvent(e);
}

// Accepting, cancelling and closing the window all end here, so `open` is cleared on each way out
// and later builds use the settings for a closed preview again.
void TFPrintPreview::done(int result) {
  m_model.open = false;
  QDialog::done(result);
}

}  // namespace talvesk::reports
