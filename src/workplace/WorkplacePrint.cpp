/*
 * Turns each print command into a request, passes it to the preview and then shows, prints or
 * saves the document. The requests go through prepare, which keeps the latest one in m_last for an
 * ECG print that has none of its own. The protocol command checks the repeat guard first, then
 * picks its output from the menu tag and the settings. Prints by study number load that study into
 * the preview before preparing and stop if the load fails.
 */
#include "workplace/WorkplacePrint.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>

#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "settings/EcgSettings.h"
#include "shell/AppMessages.h"

namespace talvesk::workplace {

namespace {

constexpr std::uint16_t kLeadII = 4;

reports::PrintRequest request(int kind, int speed, std::uint16_t mask, bool doctor) {
  reports::PrintRequest r;
  r.kind = kind;
  r.speedIndex = speed;
  r.leadsMask = mask;
  r.doctor = doctor;
  return r;
}

bool blank(const std::string& s) {
  // An empty string counts as blank, as all_of is true for an empty range. The unsigned char
  // parameter matters: isspace is undefined for negative values, which Cyrillic bytes can give.
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

PrintSettings readPrintSettings(const std::filesystem::path& ecgIni) {
  const IniFile ini(ecgIni);
  PrintSettings s;
  s.ExtrMode = ini.readBool("options", "ExtrMode", true);
  s.PrintProtocol = ini.readInteger("options", "PrintProtocol", 0);
  s.TermoPrinter = ini.readInteger("options", "TermoPrinter", 1);
  s.SetConnect = ini.readBool("Options", "SetConnect", false);
  s.ConName = ini.readString("Common", "ConName", "");
  s.SendECGToServer = ini.readBool("Options", "SendECGToServer", true);
  s.SendECGOnConsulting = ini.readBool("Options", "SendECGOnConsulting", false);
  s.SerialAnalis = settings::EcgSettings::readIntegerKey(ini, "SerialAnalis");
  return s;
}

// Modes 5, 7 and 8 print only when the record has the matching data. For example, mode 7 with
// longLeadReg 0 gives nothing, and BtnPrintECGClick then repeats m_last.
std::optional<reports::PrintRequest> EcgPrintRequest(int displayMode, const EcgPrintFacts& f) {
  switch (displayMode) {
    case 0: return request(0, 1, kLeadII, false);
    case 1:
    case 2:
    case 3:
    case 4: return request(2, 1, f.viewMask, false);
    case 5:
      if (f.testEcgType > 0) return request(5, 1, kLeadII, false);
      break;
    case 7:
      if (f.longLeadReg > 0) return request(6, 1, kLeadII, false);
      break;
    case 8:
      if (f.longLeadReg60) return request(6, 1, kLeadII, false);
      break;
    default: break;
  }
  return std::nullopt;
}

reports::PrintRequest DecisionPrintRequest(int tab, int serialAnalis) {
  int kind = 3;
  // The tab numbers mean different things on each side of 2: tab 3 gives kind 4 when serialAnalis
  // is 1, but stays at kind 3 when it is 2, where tab 5 gives kind 4.
  if (serialAnalis < 2) {
    if (tab == 3) kind = 4;
  } else if (tab == 2) {
    kind = 8;
  } else if (tab == 5) {
    kind = 4;
  }
  return request(kind, 1, 0, tab == 1);
}

// m_timer takes its clock from m_ctx, so m_ctx must stay declared before it in the class.
WorkplacePrinting::WorkplacePrinting(Context ctx, PrintSettings settings)
    : m_ctx(std::move(ctx)), m_settings(std::move(settings)),
      m_timer(m_ctx.now ? m_ctx.now : [] { return QDateTime::currentMSecsSinceEpoch(); }) {}

reports::PrintRequest WorkplacePrinting::protocolRequest(int speed) { return request(1, speed, kLeadII, false); }

void WorkplacePrinting::sendToCentre() {
  const PrintSettings& s = m_settings;
  // A connection name with SetConnect off blocks sending; a name of spaces only counts as no name.
  const bool line = s.SetConnect || blank(s.ConName);
  // A missing callback reads as false, so without newRegistration nothing is sent.
  const bool fresh = m_ctx.newRegistration && m_ctx.newRegistration();
  const bool consulted = m_ctx.sentForConsultation && m_ctx.sentForConsultation();
  if (!line || !fresh || !(s.SendECGToServer || s.SendECGOnConsulting) || consulted) return;
  // A centre that does not answer is not waited for and not reported.
  if (m_ctx.centreAnswers && m_ctx.centreAnswers() && m_ctx.sendPackage) m_ctx.sendPackage();
}

void WorkplacePrinting::BtnProtokolClick(std::optional<int> senderTag) {
  // Every protocol command starts from the study's own stored protocol.
  if (m_ctx.preview) m_ctx.preview->readStoredProtocol(m_ctx.currentStudy ? m_ctx.currentStudy() : 0);
  // In ExtrMode every menu item falls back to tag 0, as does an empty tag.
  const int t = m_settings.ExtrMode ? 0 : senderTag.value_or(0);
  // Only a repeat of the same tag is refused: after tag 1 prints, tag 1 three seconds later is
  // stopped but tag 2 goes through.
  if (m_timer.enabled() && m_timer.Tag == t) {
    if (m_ctx.messages) m_ctx.messages->warning("Протокол уже отправлен на печать!");
    return;
  }
  m_timer.Tag = t;
  // Disarmed before any output; of the branches below, only the two fixed-speed prints arm it
  // again.
  m_timer.disable();
  IPrintPreview& preview = *m_ctx.preview;
  switch (t) {
    case Protocol25:
    case Protocol50: {
      // The tag doubles as the speed index, so Protocol25 and Protocol50 must keep the values 1
      // and 2.
      reports::PrintRequest r = protocolRequest(t);
      r.speedFixed = true;  // the item's own speed, whatever the preview keeps
      prepare(r);
      preview.printOffice();
      // Armed after printOffice returns, so the five seconds do not include the time spent in that
      // call.
      m_timer.enable();
      return;
    }
    case ProtocolPreview:
      prepare(protocolRequest(1));
      preview.showModal();
      return;
    case ProtocolSave:
      prepare(protocolRequest(1));
      preview.saveRtf();
      return;
    default: break;
  }
  // Tags 1 to 4 have returned by now, so only the plain command sends to the centre, and it does
  // so before its document is prepared.
  sendToCentre();
  prepare(protocolRequest(1));
  if (m_settings.PrintProtocol != 1 && m_settings.PrintProtocol != 2) {
    preview.showModal();
    return;
  }
  const int study = m_ctx.currentStudy ? m_ctx.currentStudy() : 0;
  bool printed = true;
  // printOffice reports no result, so an office print leaves printed true.
  if (m_settings.TermoPrinter != 0)
    preview.printOffice();
  else
    printed = preview.printThermal("BtnProtocolClick", study);
  // A print the printer's status stopped keeps the work place open.
  if (m_settings.PrintProtocol == 2 && printed && m_ctx.closeWorkplace) m_ctx.closeWorkplace();
}

void WorkplacePrinting::prepare(const reports::PrintRequest& r) {
  // Kept for BtnPrintECGClick; until the first call m_last holds the default protocol request.
  m_last = r;
  m_ctx.preview->PreparePrint(r);
}

void WorkplacePrinting::BtnPrintECGClick(int displayMode, const EcgPrintFacts& f) {
  prepare(EcgPrintRequest(displayMode, f).value_or(m_last));
  m_ctx.preview->showModal();
}

void WorkplacePrinting::BtnPrintDecisionClick(int tab) {
  prepare(DecisionPrintRequest(tab, m_settings.SerialAnalis));
  m_ctx.preview->showModal();
}

void WorkplacePrinting::PrintDecision(int study) {
  int mode = m_ctx.workMode ? m_ctx.workMode() : -1;
  // Work modes outside 0 to 11 are logged as -1.
  if (mode < 0 || mode > 11) mode = -1;
  const int P = m_ctx.currentStudy ? m_ctx.currentStudy() : 0;
  const std::string name = m_ctx.currentName ? m_ctx.currentName() : std::string();
  IPrintPreview& preview = *m_ctx.preview;
  const auto loaded = preview.loadStudyForPrint(study);
  if (!loaded) return;
  if (m_ctx.openLog)
    m_ctx.openLog(" PrintDecision WorkMode=" + std::to_string(mode) + " PacientNum=" + std::to_string(P) +
                      " UpdID=" + std::to_string(study) + " tekName=" + name + " Name=" + loaded->name + " ",
                  QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString());
  prepare(protocolRequest(1));
  // Must follow prepare, because it rebuilds the document with the doctor's conclusion.
  if (loaded->doctorConclusion) preview.useDoctorConclusion();
  if (m_settings.TermoPrinter != 0) {
    preview.printOffice();
    m_timer.enable();
  } else {
    preview.printThermal("PrintDecision", study);
  }
}

bool WorkplacePrinting::PrintStudy(int study) {
  // Logged before loading, so a study that fails to load still leaves a line.
  WriteOperationsLog("PrintECG", "Начало печати ЭКГ № " + std::to_string(study) + " " +
                                     QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString());
  IPrintPreview& preview = *m_ctx.preview;
  const auto loaded = preview.loadStudyForPrint(study);
  if (!loaded) return false;
  prepare(protocolRequest(1));
  if (loaded->doctorConclusion) preview.useDoctorConclusion();
  if (m_settings.TermoPrinter != 0) {
    preview.printOffice();
    return true;
  }
  return preview.printThermal("PrintECG", study);
}

void WorkplacePrinting::PrintComparisonStudy(int study) {
  if (study <= 0) return;
  IPrintPreview& preview = *m_ctx.preview;
  const auto loaded = preview.loadStudyForPrint(study);
  // Leaves before PrintDinamika is touched, so a failed load has nothing to restore.
  if (!loaded) return;
  const bool dinamika = m_ctx.printDinamika ? m_ctx.printDinamika() : true;
  // Switched off before prepare, since the preview reads this setting.
  if (m_ctx.storePrintDinamika) m_ctx.storePrintDinamika(false);
  // The setting comes back even when the preview fails.
  struct Restore {
    const Context& ctx;
    bool value;
    ~Restore() {
      if (ctx.storePrintDinamika) ctx.storePrintDinamika(value);
    }
  } restore{m_ctx, dinamika};
  prepare(protocolRequest(1));
  if (loaded->doctorConclusion) preview.useDoctorConclusion();
  preview.showModal();
}

}  // namespace talvesk::workplace
