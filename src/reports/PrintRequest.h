#pragma once
// The print request behind the print preview: which pages a kind is built
// from, the options the preview offers and keeps in ecg.ini, the file names
// and folders of saved reports, and the manual-duplex page loop. No widgets:
// the preview window shows this and calls the page routines in the planned
// order.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reports/EcgPageLayout.h"
#include "reports/ReportDocument.h"

namespace talvesk {
class IniFile;
namespace app {
class IMessages;
}
}  // namespace talvesk

namespace talvesk::reports {

// 0 12-lead ECG, 1 protocol, 2 chosen leads, 3 conclusion, 4 parameter
// table, 5 probe, 6 long lead, 7 nothing of its own, 8 header only.
inline constexpr int kPrintKinds = 9;
// The word a saved file's name carries for the kind (empty for 7 and 8).
std::string KindFileWord(int kind);

struct PrintRequest {
  int kind = 1;
  int speedIndex = 1;
  std::uint16_t leadsMask = 4;  // lead codes as bits; {II}
  bool doctor = false;          // the doctor's conclusion instead of the computer's
  // The speed is the command's own (the 25 and 50 mm/s protocol prints), not
  // the preview's stored choice.
  bool speedFixed = false;
};

// The options of the preview. Orientation, speed, scale, conclusion position,
// protocol type and the three switches live in ecg.ini; the rest only here.
struct PreviewOptions {
  int orientation = 0;  // 0 portrait, 1 landscape
  int speedIndex = 1;
  int scale = 0;
  int decisionPos = 0;  // 0 after the traces, 1 on the next page, 2 none
  int bookProtocol = 0;
  bool printProbes = true, fromEndECG = false, printDinamika = true;
  bool filter = true;
  int labelMode = 0;  // heart-rate labels 0..3
  bool twoColumns = true, album = false, savedProtocol = true, qrsMarks = true;
  bool conclusionNextPage() const { return decisionPos == 1; }
  bool noConclusion() const { return decisionPos == 2; }
};

// What the plan needs to know of the study and the workstation.
struct PrintFacts {
  int leadCount = 12;
  std::array<int, 12> leadCodes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  int modeCode = 0;   // the record's ECG mode code
  bool ferun = false; // read from a cardiograph
  int seconds = 10;
  int probeCount = 0;
  bool thermal = false;  // TermoPrinter = 0
  bool standard60OnSpeed5 = false;
  bool probes50 = false;  // probes at 50 mm/s
};

// One call of a page routine, in the order the document is built.
struct BuildStep {
  enum Type { Landscape, Portrait, PlanPage, EcgPage, ProbePage, LongLeadPage, ProtocolText, AmplitudeTable, ThermalPage };
  Type type = EcgPage;
  MaskPair masks;
  double speed = 25;
  int scale = 0;
  int header = 1;
  bool fromEnd = false, album = false;
  int probe = -1;            // ProbePage: the probe's index; its speed choice is `speed`
  bool newPage = false, noConclusion = false;  // ProtocolText
  int thermalKind = -1;      // ThermalPage
};

// The pages of a request's kind (without the report header before them and
// the book-protocol pages and signature after them).
std::vector<BuildStep> PlanKind(const PrintRequest& req, const PreviewOptions& o, const PrintFacts& f);

// The options in ecg.ini. A file that cannot be written keeps the preview's
// stored speed and scale and reads none of the other keys but the
// orientation. Writability is asked of the file system; nothing is written.
bool SettingsWritable(const std::filesystem::path& ini);
void ReadPreviewOptions(const IniFile& ini, bool writable, PreviewOptions& o);

// The preview's option changes: each updates the options, stores its key
// (errors ignored) and asks for a rebuild.
class PreviewOptionsModel {
 public:
  PreviewOptionsModel(IniFile& ini, PreviewOptions& o) : m_ini(ini), m_o(o) {}
  void setOrientation(int item);
  void setSpeed(int item);
  void setScale(int item);
  void setDecisionPos(int item);
  // The heart-rate label mode is stored (as dlitRR) only for long-lead prints.
  void setLabelMode(int item, int kind);
  void setProtocolType(int item);
  void setPrintProbes(bool on);
  void setFromEndECG(bool on);
  void setPrintDinamika(bool on);
  // The album copy: landscape, 12.5 mm/s, 1 mV = 1 cm, conclusion on the next
  // page. Its choices hold through every rebuild and are not stored; clearing
  // the box gives back the stored options.
  void setAlbum(bool checked);
  // The options a rebuild uses after reading ecg.ini.
  void reread(bool writable);
  std::function<void()> rebuild;

 private:
  void store(const char* section, const char* key, int value);
  void changed() {
    if (rebuild) rebuild();
  }
  IniFile& m_ini;
  PreviewOptions& m_o;
};

// The names of saved reports: "№<number> <surname and names >DD.MM.YYYY
// DD.MM.YYYY<kind word>.rtf" (the patient's name left out of album copies)
// and "№<number> <names >DD.MM.YYYY<kind word>.pdf". Characters a file name
// cannot hold become "_".
struct ReportFileFacts {
  std::string number;   // the record number text
  std::string name;     // surname and names
  std::string birthday; // DD.MM.YYYY
  std::string inputDate;
  int kind = 1;
  bool album = false;
};
std::string RtfFileName(const ReportFileFacts& f);
std::string PdfFileName(const ReportFileFacts& f);
std::string SafeFileName(const std::string& name);

// Saves the document as RTF under `Decision` of the program folder (created
// one level deep when missing), copies it into `exportCatalog` when that
// folder exists, then asks whether to open it; `open` is called on "Да" and
// answers an error text (empty when the file opened), which is shown. A folder that cannot be made is reported and nothing is written. Returns the
// saved path, empty on failure.
std::filesystem::path SaveDecisionRtf(const ReportDocument& doc, bool landscape,
                                      const std::filesystem::path& programFolder, const ReportFileFacts& f,
                                      const std::filesystem::path& exportCatalog, app::IMessages& messages,
                                      const std::function<std::string(const std::filesystem::path&)>& open);
// The same for PDF under `PDF`, written through QPrinter.
std::filesystem::path SaveDecisionPdf(const ReportDocument& doc, bool landscape,
                                      const std::filesystem::path& programFolder, const ReportFileFacts& f,
                                      app::IMessages& messages, const std::string& laterPagesHeader = {});

// Manual duplex: pages 1..n one at a time; after every page but the last
// the user turns the sheet; a cancel stops. Returns the pages printed.
int PrintPagesOneByOne(int pages, const std::function<void(int page)>& printPage, app::IMessages& messages);

// "Страница 2 из 5" and whether the previous and next buttons are enabled.
struct PageCounter {
  std::string text;
  bool prev = false, next = false;
};
PageCounter PageCounterOf(int current, int count);

}  // namespace talvesk::reports

class QPrinter;
class QPrintPreviewWidget;
class QWidget;

namespace talvesk::reports {

// Qt's print preview of a document: its pages drawn as the printer draws them.
QPrintPreviewWidget* MakePrintPreview(const ReportDocument& doc, QPrinter& printer, QWidget* parent = nullptr);

}  // namespace talvesk::reports
