#pragma once
// Printing from the work place: which print request each command makes (the
// protocol command and its menu items, the ECG print by display mode, the
// conclusion print by protocol tab, the protocol of a study by its number),
// the double-print guard, and the sending of a fresh registration to the
// centre before its first protocol print. No page is laid out here: the
// print preview of the reports builds, shows and prints every document.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "reports/PrintRequest.h"

namespace talvesk::app {
class IMessages;
}

namespace talvesk::workplace {

// The ecg.ini settings the print commands read.
struct PrintSettings {
  bool ExtrMode = true;    // every protocol command behaves as the plain "Протокол"
  int PrintProtocol = 0;   // 1, 2: the plain command prints at once; 2 also closes the work place
  int TermoPrinter = 1;    // 0: direct prints go to the thermal printer
  bool SetConnect = false;
  std::string ConName;
  bool SendECGToServer = true, SendECGOnConsulting = false;
  int SerialAnalis = 1;
};
PrintSettings readPrintSettings(const std::filesystem::path& ecgIni);

// The print preview as the work place uses it.
class IPrintPreview {
 public:
  virtual ~IPrintPreview() = default;
  virtual void PreparePrint(const reports::PrintRequest& request) = 0;
  virtual void showModal() = 0;
  // The document on the office printer at once: "Талвеск-12. ЭКГ", one copy.
  virtual void printOffice() = 0;
  // The document on the thermal printer; false when the printer's status
  // (overheating, no paper, raised lever) stopped it.
  virtual bool printThermal(const std::string& logKind, int study) = 0;
  virtual void saveRtf() = 0;
  // "Печатать": "Врачебное заключение", and the document rebuilt.
  virtual void useDoctorConclusion() = 0;
  // The protocol of `study` (not the work place's study) becomes what the
  // preview prints; nothing when it could not be loaded.
  struct LoadedStudy {
    std::string name;  // the patient's full name
    bool doctorConclusion = false;
  };
  virtual std::optional<LoadedStudy> loadStudyForPrint(int study) = 0;
  // The protocol the doctor stored with `study` becomes the one the preview
  // may print in place of a newly built document (none when it has none).
  virtual void readStoredProtocol(int /*study*/) {}
};

// The double-print guard: after a direct protocol print the same command is
// refused for 5 seconds. `now` gives milliseconds.
class ProtocolTimer {
 public:
  static constexpr std::int64_t kIntervalMs = 5000;
  explicit ProtocolTimer(std::function<std::int64_t()> now) : m_now(std::move(now)) {}
  bool enabled() const { return m_armedAt && m_now() - *m_armedAt < kIntervalMs; }
  void enable() { m_armedAt = m_now(); }
  void disable() { m_armedAt.reset(); }
  int Tag = 0;

 private:
  std::function<std::int64_t()> m_now;
  std::optional<std::int64_t> m_armedAt;
};

// The protocol command's tags: the button 0, "Печать протокола (25 мм/сек)"
// 1, "(50 мм/сек)" 2, the preview item 3, "Сохранить на диск" 4.
enum ProtocolTag { PlainProtocol = 0, Protocol25 = 1, Protocol50 = 2, ProtocolPreview = 3, ProtocolSave = 4 };

// The ECG print's request for a display mode; nothing for a mode that has
// nothing of its own to print (the comparison modes among them).
struct EcgPrintFacts {
  std::uint16_t viewMask = 0;  // the main trace view's leads
  int testEcgType = 0;         // the current record's TestECGType
  int longLeadReg = 0;         // the current record's LongLeadReg
  bool longLeadReg60 = false;  // the study's LongLeadReg60
};
std::optional<reports::PrintRequest> EcgPrintRequest(int displayMode, const EcgPrintFacts& f);
// The conclusion print's request for the chosen protocol tab.
reports::PrintRequest DecisionPrintRequest(int tab, int serialAnalis);

class WorkplacePrinting {
 public:
  struct Context {
    IPrintPreview* preview = nullptr;
    app::IMessages* messages = nullptr;
    std::function<std::int64_t()> now;      // milliseconds, for the guard
    std::function<int()> currentStudy;      // 0 when none
    std::function<std::string()> currentName;
    std::function<int()> workMode;
    std::function<bool()> newRegistration;
    std::function<bool()> sentForConsultation;
    std::function<bool()> centreAnswers;    // the centre's port answers
    // Marks the study as sent (closing then does not send it again) and sends
    // its measurement package to the centre.
    std::function<void()> sendPackage;
    std::function<void()> closeWorkplace;   // "Закрыть"
    std::function<void(const std::string& kind, const std::string& text)> openLog;
    // "Печатать динамику" ([options] PrintDinamika of ecg.ini), read and
    // written where the preview reads it.
    std::function<bool()> printDinamika;
    std::function<void(bool)> storePrintDinamika;
  };
  WorkplacePrinting(Context ctx, PrintSettings settings);

  // "Протокол" and its menu items; `senderTag` is empty for the F3 key.
  void BtnProtokolClick(std::optional<int> senderTag);
  // A mode with no print of its own (the comparison modes) shows the last
  // request again, built for the study now open, never a document left from
  // another study.
  void BtnPrintECGClick(int displayMode, const EcgPrintFacts& f);
  void BtnPrintDecisionClick(int tab);
  // The protocol of study `study` printed at once (a consultation answer has
  // come back). It is printed from a record of its own: the study open in the
  // work place stays as it is.
  void PrintDecision(int study);
  // One study of the archive's "Печатать отобранные ЭКГ": its protocol (speed
  // index 1, lead II, with the doctor's conclusion when it has one) on the
  // office or thermal printer, from a record of its own; "Начало печати ЭКГ №"
  // goes to Operations.log first. False when the study could not be loaded or
  // the thermal printer's status stopped it.
  bool PrintStudy(int study);
  // "Печатать" of the comparison trace's menu: the protocol of the comparison
  // study `study` in the preview, with the doctor's conclusion when it has
  // one and without the dynamics of its own comparison, from a record of its
  // own; the study open in the work place stays. "Печатать динамику" has its
  // former value again when the preview has closed.
  void PrintComparisonStudy(int study);

  ProtocolTimer& protocolTimer() { return m_timer; }
  const PrintSettings& settings() const { return m_settings; }

 private:
  void sendToCentre();
  void prepare(const reports::PrintRequest& r);
  static reports::PrintRequest protocolRequest(int speed);
  reports::PrintRequest m_last = protocolRequest(1);  // the protocol, as the work place opens a study
  Context m_ctx;
  PrintSettings m_settings;
  ProtocolTimer m_timer;
};

}  // namespace talvesk::workplace
