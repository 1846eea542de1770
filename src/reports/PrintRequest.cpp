/*
 * Turns a print request, the user's options and the facts of a study into an ordered list of build
 * steps, and takes a finished document to an RTF or PDF file, a page-by-page print or a preview
 * widget. PlanKind draws nothing: it fills BuildStep values whose order is the order of the
 * output, so moving a push_back moves the printout. Options come from the ini file through
 * ReadPreviewOptions into the PreviewOptions that the PreviewOptionsModel setters change, and a
 * changed option shows only once the plan is made again. The two save functions make their folder,
 * build a cleaned name and write; after a failure they report it and return an empty path.
 */
#include "reports/PrintRequest.h"

#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "core/IniFile.h"
#include "reports/EcgPageDrawing.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {

namespace fs = std::filesystem;

std::string KindFileWord(int kind) {
  // Each word starts with its own space because the file names append it straight after the input
  // date. A kind outside 0 to 6 adds nothing.
  static const char* const words[] = {" макет",   " макет+заключение", " ЭКГ", " заключение",
                                      " таблица", " проба",            " длительное"};
  return kind >= 0 && kind < 7 ? words[kind] : "";
}

namespace {

BuildStep step(BuildStep::Type t) {
  BuildStep s;
  s.type = t;
  return s;
}

BuildStep ecgPage(MaskPair m, double speed, int scale, int header, bool fromEnd, bool album) {
  BuildStep s = step(BuildStep::EcgPage);
  s.masks = m;
  s.speed = speed;
  s.scale = scale;
  s.header = header;
  s.fromEnd = fromEnd;
  s.album = album;
  return s;
}

// A strip: an ECG page at 25 mm/s without the header line.
BuildStep strip(std::uint16_t mask, int scale, bool fromEnd, bool album) {
  return ecgPage({mask, 0}, 25, scale, 0, fromEnd, album);
}

BuildStep thermal(int kind, MaskPair m = {}) {
  BuildStep s = step(BuildStep::ThermalPage);
  s.thermalKind = kind;
  s.masks = m;
  return s;
}

// Here speed holds 2 or 1, an index, while an ECG page step carries millimetres per second.
BuildStep probePage(int probe, bool album, bool fast, int scale) {
  BuildStep s = step(BuildStep::ProbePage);
  s.probe = probe;
  s.album = album;
  s.speed = fast ? 2 : 1;
  s.scale = scale;
  return s;
}

BuildStep protocol(bool newPage, bool album, bool noConclusion) {
  BuildStep s = step(BuildStep::ProtocolText);
  s.newPage = newPage;
  s.album = album;
  s.noConclusion = noConclusion;
  return s;
}

// Bit n of a mask stands for lead code n and bit 0 stays clear: 8190 is bits 1 to 12, 4 is bit 2.
constexpr std::uint16_t kAllLeads = 8190, kLeadII = 4, kLeadAVR = 32;

}  // namespace

// Pure planning from the three arguments, with no drawing or storing. An unknown kind gives an
// empty list. Thermal steps are added beside the ordinary ones, not in place of them.
std::vector<BuildStep> PlanKind(const PrintRequest& req, const PreviewOptions& o, const PrintFacts& f) {
  std::vector<BuildStep> out;
  const bool book = o.bookProtocol > 0;
  const double speed = SpeedOfIndex(o.speedIndex);
  switch (req.kind) {
    case 0: {
      // Speed index 2 puts all leads in the left mask even when two columns are chosen; the empty
      // pair remains only for two columns at another speed.
      const MaskPair m = o.speedIndex == 2 || !o.twoColumns ? MaskPair{kAllLeads, 0} : MaskPair{};
      out.push_back(ecgPage(m, speed, o.scale, 1, o.fromEndECG, o.album));
      if (!book && f.leadCount > 4) {
        out.push_back(strip(kLeadII, 0, true, o.album));
        if (f.leadCount != 12) out.push_back(strip(kLeadAVR, 0, true, o.album));
      }
      // Kind 0 has no thermal kind of its own: it goes out as thermal kind 2, the chosen-leads
      // page, with all leads in the mask.
      if (f.thermal) out.push_back(thermal(2, {kAllLeads, 0}));
      break;
    }
    case 1: {
      const bool landscape = o.orientation == 1;
      out.push_back(step(landscape ? BuildStep::Landscape : BuildStep::Portrait));
      int s = o.speedIndex;
      double v = speed;
      // Index 3 exists only inside this case and marks the 5 mm/s page of a 60-second record. It
      // overrides the user's speed and forces the single-column mask below.
      if (f.standard60OnSpeed5 && f.seconds == 60) s = 3, v = 5;
      MaskPair m = s == 2 ? MaskPair{kAllLeads, 0} : MaskPair{};
      // Collects the study's own leads in one column: codes 1, 2 and 3 at speed index 1 give 2 + 4
      // + 8 = 14. Codes outside 1 to 15 are skipped, as they have no bit in the 16-bit mask.
      if (!o.twoColumns || s == 3) {
        for (const int code : f.leadCodes)
          if (code > 0 && code < 16) m.left = static_cast<std::uint16_t>(m.left | (1u << code));
        m.right = 0;
      }
      // The plan step goes ahead of the page it is made for and takes the masks as they are before
      // the thermal split below.
      if (f.modeCode == 1 || f.modeCode == 4 || f.modeCode == 5 || f.modeCode == 7) {
        BuildStep plan = step(BuildStep::PlanPage);
        plan.masks = m;
        plan.speed = v;
        plan.scale = o.scale;
        out.push_back(plan);
      }
      // The thermal form splits twelve leads over two pages of three and three: 14 and 112 are
      // codes 1 to 3 and 4 to 6, then 896 and 7168 are 7 to 9 and 10 to 12.
      if (f.thermal) m = {14, 112};
      // The patient's name is left out of the album copy ("Для альбома") only,
      // not of every landscape ("Альбомная") protocol.
      out.push_back(ecgPage(m, v, o.scale, 1, o.fromEndECG, o.album));
      if (f.thermal) {
        out.push_back(strip(kLeadII, o.scale, true, o.album));
        out.push_back(ecgPage({896, 7168}, v, o.scale, 1, o.fromEndECG, o.album));
      }
      // With the book protocol these strips, the probes and the protocol text stay out of the
      // plan. Otherwise the probes come before the text.
      if (!book) {
        if (!f.thermal && f.leadCount > 4 && f.modeCode != 7) out.push_back(strip(kLeadII, o.scale, f.ferun, o.album));
        if (f.leadCount != 12 && f.leadCodes[6] > 0) out.push_back(strip(kLeadAVR, o.scale, f.ferun, o.album));
        if (f.probeCount > 0 && o.printProbes)
          for (int i = 0; i < f.probeCount; ++i) out.push_back(probePage(i, o.album, f.probes50, o.scale));
        out.push_back(protocol(o.conclusionNextPage(), o.album, o.noConclusion()));
      }
      if (f.thermal) out.push_back(thermal(1));
      break;
    }
    case 2:
      out.push_back(ecgPage({req.leadsMask, 0}, speed, o.scale, 1, o.fromEndECG, o.album));
      if (f.thermal) out.push_back(thermal(2, {req.leadsMask, 0}));
      break;
    case 3:
      out.push_back(protocol(false, o.album, false));
      if (f.thermal) out.push_back(thermal(3));
      break;
    case 4: {
      BuildStep t = step(BuildStep::AmplitudeTable);
      t.album = o.album;
      out.push_back(t);
      if (f.thermal) out.push_back(thermal(4));
      break;
    }
    case 5:
      out.push_back(step(BuildStep::Portrait));
      // Probe -1 is not an index: a probe print shows the study's current probe, unlike kind 1,
      // which numbers its probes from 0.
      out.push_back(probePage(-1, o.album, f.probes50, o.scale));
      if (f.thermal) out.push_back(thermal(5));
      break;
    case 6: {
      out.push_back(step(BuildStep::Landscape));
      BuildStep l = step(BuildStep::LongLeadPage);
      l.scale = o.scale;
      l.album = o.album;
      out.push_back(l);
      if (f.thermal) out.push_back(thermal(6));
      break;
    }
    default: break;
  }
  return out;
}

// A missing file counts as writable when its folder is, since the first store would have to create
// it there.
bool SettingsWritable(const fs::path& ini) {
  const QFileInfo fi(QString::fromStdString(ini.string()));
  if (fi.exists()) return fi.isWritable();
  const QFileInfo dir(fi.absolutePath());
  return dir.isDir() && dir.isWritable();
}

// Orientation is read in either case; with writable false the other options keep the values they
// already had. Section and key must match those the setters store under, or a choice is lost at
// the next read.
void ReadPreviewOptions(const IniFile& ini, bool writable, PreviewOptions& o) {
  o.orientation = ini.readInteger("Options", "PageOrient", 0) == 1 ? 1 : 0;
  if (!writable) return;
  o.speedIndex = ini.readInteger("Options", "PrintSpeed", 1);
  o.scale = ini.readInteger("Options", "PrintScale", 0);
  o.decisionPos = ini.readInteger("Options", "DecisionPos", 0);
  o.bookProtocol = ini.readInteger("options", "BookProtocol", 0);
  // The book protocol overrides the stored orientation: BookProtocol 2 with PageOrient 0 gives
  // landscape.
  if (o.bookProtocol >= 1) o.orientation = 1;
  o.printProbes = ini.readBool("options", "PrintProbes", true);
  o.fromEndECG = ini.readBool("options", "FromEndECG", false);
  o.printDinamika = ini.readBool("options", "PrintDinamika", true);
}

void PreviewOptionsModel::store(const char* section, const char* key, int value) {
  m_ini.writeInteger(section, key, value);  // a read-only settings file changes nothing here
}

// The setters change m_o first, so the choice holds in memory even when the file cannot be
// written, and call changed() last, so that whatever it runs finds the new value.
void PreviewOptionsModel::setOrientation(int item) {
  m_o.orientation = item == 1 ? 1 : 0;
  store("Options", "PageOrient", m_o.orientation);
  changed();
}
void PreviewOptionsModel::setSpeed(int item) {
  m_o.speedIndex = item;
  store("Options", "PrintSpeed", item);
  changed();
}
void PreviewOptionsModel::setScale(int item) {
  m_o.scale = item;
  store("Options", "PrintScale", item);
  changed();
}
void PreviewOptionsModel::setDecisionPos(int item) {
  m_o.decisionPos = item;
  store("Options", "DecisionPos", item);
  changed();
}
// The label mode is stored for the long recording (kind 6) only. For other kinds it lives in
// memory, and ReadPreviewOptions does not touch it.
void PreviewOptionsModel::setLabelMode(int item, int kind) {
  m_o.labelMode = item;
  if (kind == 6) store("options", "dlitRR", item);
  changed();
}
// Leaves the orientation alone; ReadPreviewOptions turns it to landscape at the next read.
void PreviewOptionsModel::setProtocolType(int item) {
  m_o.bookProtocol = item;
  store("options", "BookProtocol", item);
  changed();
}
void PreviewOptionsModel::setPrintProbes(bool on) {
  m_o.printProbes = on;
  store("options", "PrintProbes", on ? 1 : 0);
  changed();
}
void PreviewOptionsModel::setFromEndECG(bool on) {
  m_o.fromEndECG = on;
  store("options", "FromEndECG", on ? 1 : 0);
  changed();
}
void PreviewOptionsModel::setPrintDinamika(bool on) {
  m_o.printDinamika = on;
  store("options", "PrintDinamika", on ? 1 : 0);
  changed();
}

namespace {
void albumChoices(PreviewOptions& o) {
  o.orientation = 1;
  o.speedIndex = 0;
  o.scale = 0;
  o.decisionPos = 1;
}
}  // namespace

// Nothing is written to the ini file, so the album choices do not replace the stored ones.
// Unchecking sets orientation and decision position to 0, not to their earlier values, and leaves
// speed and scale as they are.
void PreviewOptionsModel::setAlbum(bool checked) {
  m_o.album = checked;
  if (checked) {
    albumChoices(m_o);
  } else {
    m_o.orientation = 0;
    m_o.decisionPos = 0;
  }
  changed();
}

// The album choices must be applied after the read, which would otherwise overwrite them. No
// changed() is called, so rebuilding is up to the caller.
void PreviewOptionsModel::reread(bool writable) {
  ReadPreviewOptions(m_ini, writable, m_o);
  if (m_o.album) albumChoices(m_o);
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Without the unsigned cast, bytes above 127 could be negative, fall under 32 and turn every
    // Cyrillic letter into underscores. Replacement is one for one: "12/3" becomes "12_3".
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                     c == '>' || c == '|';
    out += bad ? '_' : c;
  }
  return out;
}

std::string RtfFileName(const ReportFileFacts& f) {
  return SafeFileName("№" + f.number + " " + (f.album ? "" : f.name + " ") + f.birthday + " " + f.inputDate +
                      KindFileWord(f.kind) + ".rtf");
}

// Unlike the RTF name, this one has no birth date: number 7, date D, kind 2 in album form gives
// "№7 D ЭКГ.pdf".
std::string PdfFileName(const ReportFileFacts& f) {
  return SafeFileName("№" + f.number + " " + (f.album ? "" : f.name + " ") + f.inputDate + KindFileWord(f.kind) +
                      ".pdf");
}

namespace {

// Creates one level only, so the program folder itself must exist. The error_code overloads turn a
// file system error into the message instead of an exception.
bool makeFolder(const fs::path& folder, app::IMessages& messages) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::create_directory(folder, ec) && !ec) return true;
  messages.error("Не могу создать каталог <" + folder.string() + ">! Заключение не записано!");
  return false;
}

}  // namespace

fs::path SaveDecisionRtf(const ReportDocument& doc, bool landscape, const fs::path& programFolder,
                         const ReportFileFacts& f, const fs::path& exportCatalog, app::IMessages& messages,
                         const std::function<std::string(const fs::path&)>& open) {
  const fs::path folder = programFolder / "Decision";
  if (!makeFolder(folder, messages)) return {};
  const fs::path path = folder / RtfFileName(f);
  QString error;
  if (!SaveRtf(doc, landscape, QString::fromStdString(path.string()), &error)) {
    messages.error(error.toStdString());
    return {};
  }
  std::error_code ec;
  // The copy is an extra: it is skipped when the catalogue is not a folder, and its outcome does
  // not change the returned path.
  if (!exportCatalog.empty() && fs::is_directory(exportCatalog, ec))
    fs::copy_file(path, exportCatalog / path.filename(), fs::copy_options::overwrite_existing, ec);
  const auto answer =
      messages.ask("Файл <" + path.string() + "> записан. Открыть его в Word'е?", {"Да", "Нет"});
  // No answer counts as "Нет". A failure to open is shown, but the path is still returned because
  // the file is written.
  if (answer && *answer == 0 && open) {
    const std::string failure = open(path);
    if (!failure.empty()) messages.error(failure);
  }
  return path;
}

fs::path SaveDecisionPdf(const ReportDocument& doc, bool landscape, const fs::path& programFolder,
                         const ReportFileFacts& f, app::IMessages& messages, const std::string& laterPagesHeader) {
  const fs::path folder = programFolder / "PDF";
  if (!makeFolder(folder, messages)) return {};
  const fs::path path = folder / PdfFileName(f);
  if (!SaveReportPdf(doc, QString::fromStdString(path.string()), landscape, 600, {laterPagesHeader})) {
    messages.error("Не могу записать файл <" + path.string() + ">!");
    return {};
  }
  return path;
}

// Returns how many pages were handed to printPage, numbered from 1; fewer than `pages` means the
// user stopped. Cancelling after the first of three returns 1.
int PrintPagesOneByOne(int pages, const std::function<void(int)>& printPage, app::IMessages& messages) {
  int printed = 0;
  for (int p = 1; p <= pages; ++p) {
    printPage(p);
    ++printed;
    // No sheet is left to turn after the last page, so the question is not asked.
    if (p == pages) break;
    const auto answer =
        messages.ask("После печати страницы, переверните лист бумаги и нажмите ОК", {"OK", "Отмена"});
    if (!answer || *answer != 0) break;
  }
  return printed;
}

// The two flags tell whether there is a page before and after: page 1 of 3 gives false and true.
PageCounter PageCounterOf(int current, int count) {
  return {"Страница " + std::to_string(current) + " из " + std::to_string(count), current > 1, current < count};
}

// The document is captured by reference and drawn anew at each paint request, so it and the
// printer must outlive the widget, and a rebuilt document shows at the next request. Without a
// parent the caller owns the widget.
QPrintPreviewWidget* MakePrintPreview(const ReportDocument& doc, QPrinter& printer, QWidget* parent) {
  auto* w = new QPrintPreviewWidget(&printer, parent);
  QObject::connect(w, &QPrintPreviewWidget::paintRequested, w, [&doc](QPrinter* pr) { PrintReport(doc, *pr); });
  return w;
}

}  // namespace talvesk::reports
