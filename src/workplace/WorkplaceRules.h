#pragma once
// The work place window's fixed rules, without a screen: the protocol tab
// captions, the tool buttons shown for a screen and a way in, the placement
// of the three trace frames per display mode, the keys, the first display
// mode of a showing and the arguments of the report mode "-PRINTRTF".

#include <QString>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tracedraw/TraceTypes.h"

namespace talvesk::workplace {

inline constexpr int kTabCount = 7;

struct TabCaptions {
  std::array<QString, kTabCount> caption;
  std::array<bool, kTabCount> visible{};
  QString dinButton;      // BtnDin
  int dinButtonWidth = 0; // 0: the button's own width
};
TabCaptions tabCaptions(int serialAnalis, int termoPrinter);

// What a showing of the window depends on.
struct ShowContext {
  int screenWidth = 1280;
  int screenInches = 10;   // screen height / pixels per inch, rounded
  int EntryKind = 3;
  bool LegacyRecordMode = false;
  bool DataFolderMode = false;
  bool SingleRecordMode = false;
};

struct ToolButton {
  QString caption;
  int width = 0;
};

struct ToolState {
  ToolButton BtnExit, BtnProtokol, BtnNextRecord, BtnNotSave;
  int PnlTopToolsHeight = 33;
  bool BtnAllLead = false, TBLeads = false;
  bool BtnPrevECG = false, BtnNextECG = false;
  bool Btn6Leads = false, Btn1Lead = false, BtnCustomLeads = false;
  bool BtnReregisterEcg = false, BtnAdditTests = false, BtnHolter = false;
  bool BtnConsult = false;
  bool BtnNextRecordVisible = false, BtnNotSaveVisible = false;
};
ToolState toolState(const ShowContext& s);

// One frame's place in the trace panel; hidden frames keep theirs.
struct FrameRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool placed = false;
  bool operator==(const FrameRect&) const = default;
};
struct FramePlacement {
  FrameRect main, din, longStrip;
  bool dinScaleButtons = true;
};
struct FrameInputs {
  int viewMode = 1;
  int W = 0, H = 0;              // client size of the trace panel
  bool mainVisible = true, dinVisible = false, longVisible = false;
  double longPixelsPerCm = 0;    // of the long strip at full width
  bool FullDopProbes = false;
};
FramePlacement ArrangeFrames(const FrameInputs& in);

// The layout button a display mode shows pressed.
enum class ModeButton { Maket, AllLead, SixLeads, OneLead, CustomLeads, Din, PredDin };
ModeButton modeButton(int mode);
// The mode a layout button asks for.
int modeOfButton(ModeButton b);

// The earlier / later comparison buttons in a display mode: only the
// comparison modes 6 and 9 step through the patient's studies, and never
// past the patient's last earlier study.
struct ComparisonSteps {
  bool ShowPred = false, ShowNext = false;
};
ComparisonSteps comparisonStepsInMode(int mode, int comparisonIndex, int studyCount);

// Leads of the main frame that mode 3 (one lead) starts its choice from:
// the lead shown when exactly one is, else lead I.
trace::TLeadsMask oneLeadStart(trace::TLeadsMask shown);

enum class KeyAction { None, Exit, Print25, Protokol, Print50 };
// Escape, F1, F3 and F4 (Qt key codes).
KeyAction keyAction(int qtKey, bool extrMode);

// The display mode a showing opens with.
struct FirstModeInputs {
  int EntryKind = 3;
  bool allTwelveLeads = true;
  int LastWorkMode = 1;
  bool BtnDinEnabled = false, BtnPredDinEnabled = false;
  int LastViewMode = 0;
  int PrevStudyID = 0, BaseStudyID = 0;
};
int firstViewMode(const FirstModeInputs& in);

// The report mode's study and folder from the command line (parameters
// after the program name). `generatorValue` is the study generator's current
// value. Nothing, and the message to log, when the arguments are refused.
struct ReportTarget {
  int study = 0;
  std::filesystem::path folder;
};
std::optional<ReportTarget> printRtfTarget(const std::vector<std::string>& params, int generatorValue,
                                           const std::filesystem::path& programDir, std::string* message);
// "Исследование №<n> не существует!"
std::string missingStudyMessage(int study);
// Creates the report folder (trailing separator removed); the message to log when it cannot be made.
bool makeReportFolder(std::filesystem::path& folder, std::string* message);

}  // namespace talvesk::workplace
