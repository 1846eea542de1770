/*
 * Computes the window's captions, buttons, frame places, keys and display modes from the arguments
 * alone, keeping no state between calls. The display mode number links several functions:
 * firstViewMode chooses it, modeButton and modeOfButton translate it to and from a layout button,
 * and ArrangeFrames and comparisonStepsInMode act on it. For report runs, printRtfTarget settles
 * the study and folder, and makeReportFolder creates a folder on disk.
 */
#include "workplace/WorkplaceRules.h"

#include <QtCore/qnamespace.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <system_error>

namespace talvesk::workplace {

TabCaptions tabCaptions(int serialAnalis, int termoPrinter) {
  TabCaptions t;
  t.caption = {QStringLiteral("Компьютерное заключение"), QStringLiteral("Закл. врача"), QStringLiteral("В динамике"),
               QStringLiteral("Таблица"), QStringLiteral("Комп. закл."), QStringLiteral("Табл."),
               QStringLiteral("Пред. закл. врача")};
  const bool serial = serialAnalis >= 2;
  const bool thermal = termoPrinter != 0;
  if (serial) {
    t.caption[0] = thermal ? QStringLiteral("Такт. действ.") : QStringLiteral("Тактика");
    if (!thermal) t.caption[1] = QStringLiteral("Врач");
    t.caption[2] = thermal ? QStringLiteral("Ср. с баз. ЭКГ") : QStringLiteral("С баз. ЭКГ");
    t.caption[3] = thermal ? QStringLiteral("Ср. с пред. ЭКГ") : QStringLiteral("С пред. ЭКГ");
  }
  // Tabs 4 and 5 appear only with serial analysis; tab 6 has a caption but starts hidden.
  t.visible = {true, true, true, true, serial, serial, false};
  t.dinButton = serial ? QStringLiteral("Ср. с базовой") : QStringLiteral("В дин.");
  t.dinButtonWidth = serial ? 90 : 0;
  return t;
}

ToolState toolState(const ShowContext& s) {
  ToolState t;
  const bool tall = s.screenInches > 6;
  t.BtnExit = tall ? ToolButton{QStringLiteral("Закрыть"), 85} : ToolButton{QString(), 30};
  t.BtnProtokol = tall ? ToolButton{QStringLiteral("Протокол"), 115} : ToolButton{QStringLiteral("Прот."), 70};
  t.BtnNextRecord = tall ? ToolButton{QStringLiteral("След. пациент"), 110} : ToolButton{QStringLiteral("След. пац."), 80};
  t.BtnNotSave = tall ? ToolButton{QStringLiteral("Не сохранять"), 95} : ToolButton{QStringLiteral("Не сохр."), 65};
  const bool narrow = s.screenWidth <= 1024;
  // A narrow screen takes the short caption even when it is tall enough for the long one.
  if (narrow) t.BtnNotSave = {QStringLiteral("Не сохр."), 65};
  const bool registration = s.EntryKind == 1 && !s.LegacyRecordMode;
  t.PnlTopToolsHeight = (tall || s.EntryKind != 1 || s.LegacyRecordMode) ? 33 : 54;
  // Together with the line above, the height is 54 only for a registration on a short or narrow
  // screen: 10 inches and 1024 pixels give 54, 10 inches and 1280 give 33.
  if (narrow && registration) t.PnlTopToolsHeight = 54;
  t.BtnAllLead = !narrow;
  t.TBLeads = narrow;
  t.BtnPrevECG = t.BtnNextECG = s.EntryKind == 3 && !s.DataFolderMode && !s.SingleRecordMode;
  // The exact opposite of registration, so the two button groups are never shown together.
  const bool stored = s.EntryKind != 1 || s.LegacyRecordMode;
  t.Btn6Leads = t.Btn1Lead = t.BtnCustomLeads = stored && !narrow;
  t.BtnReregisterEcg = t.BtnAdditTests = t.BtnHolter = registration;
  t.BtnConsult = !s.DataFolderMode && !s.SingleRecordMode && !s.LegacyRecordMode;
  t.BtnNextRecordVisible = t.BtnNotSaveVisible = registration;
  return t;
}

FramePlacement ArrangeFrames(const FrameInputs& in) {
  FramePlacement p;
  const int W = in.W, H = in.H, half = W / 2;
  auto place = [](FrameRect& r, bool visible, int l, int t, int w, int h) {
    // A hidden frame keeps placed false and zero sizes, which tells it apart from one given a
    // place.
    if (visible) r = {l, t, w, h, true};
  };
  switch (in.viewMode) {
    case 0: {
      int h = 0;
      if (in.longVisible) {
        // Upward rounding, as the strip's height must hold two centimetres.
        const int old = std::fegetround();
        std::fesetround(FE_UPWARD);
        // nearbyint follows the current rounding mode, so it must run between the two fesetround
        // calls. At 37.1 pixels per centimetre, 74.2 becomes 75 and the strip is 90 high.
        h = static_cast<int>(std::nearbyint(2.0 * in.longPixelsPerCm)) + 15;
        std::fesetround(old);
        place(p.longStrip, true, 0, H - h, W, h);
      }
      // Leaves two pixels above the strip: with H 600 and h 90 the upper frames are 508 high and
      // the strip starts at 510.
      const int upper = in.longVisible ? H - h - 2 : H;
      // With W 1000 each frame is 499 wide and the second starts at 501, leaving two pixels
      // between them.
      place(p.main, in.mainVisible, 0, 0, half - 1, upper);
      place(p.din, in.dinVisible, half + 1, 0, half - 1, upper);
      p.dinScaleButtons = false;
      break;
    }
    case 1: case 2: case 3: case 4: case 20: place(p.main, in.mainVisible, 0, 0, W, H); break;
    case 12: place(p.din, in.dinVisible, 0, 0, W, H); break;
    case 5: case 6: case 7: case 8: case 9: case 21: {
      // The sides are swapped against mode 0: here the main frame is on the right.
      place(p.main, in.mainVisible, half + 1, 0, half - 1, H);
      const bool wide = in.FullDopProbes && (in.viewMode == 5 || in.viewMode == 7 || in.viewMode == 8);
      place(p.din, in.dinVisible, 0, 0, wide ? W - 1 : half - 1, H);
      p.dinScaleButtons = true;
      break;
    }
    default: break;
  }
  return p;
}

KeyAction keyAction(int key, bool extrMode) {
  switch (key) {
    case Qt::Key_Escape: return KeyAction::Exit;
    case Qt::Key_F1: return KeyAction::Print25;
    // F3 and F4 change with extrMode; Escape and F1 do not.
    case Qt::Key_F3: return extrMode ? KeyAction::Protokol : KeyAction::Print50;
    case Qt::Key_F4: return extrMode ? KeyAction::Exit : KeyAction::None;
    default: return KeyAction::None;
  }
}

int firstViewMode(const FirstModeInputs& in) {
  // A registration never reaches the comparison checks below; with fewer than twelve leads it
  // opens in mode 1.
  if (in.EntryKind == 1) return in.allTwelveLeads ? in.LastWorkMode : 1;
  if (!in.BtnDinEnabled && !in.BtnPredDinEnabled) return 0;
  // The last comparison mode is kept if either study exists: mode 6 with only a base study stays
  // 6. Any other last mode gives 9 when there is a previous study, else 0.
  if ((in.LastViewMode == 6 || in.LastViewMode == 9) && (in.PrevStudyID > 0 || in.BaseStudyID > 0))
    return in.LastViewMode;
  return in.PrevStudyID > 0 ? 9 : 0;
}

namespace {
std::optional<int> integer(const std::string& s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "12a" stops early and is refused, as are an empty string and
  // a value too large for int.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}
}  // namespace

std::optional<ReportTarget> printRtfTarget(const std::vector<std::string>& params, int generatorValue,
                                           const std::filesystem::path& programDir, std::string* message) {
  ReportTarget t{generatorValue, programDir / "rtf"};
  // The mode switch itself is params[0], so size 2 means one argument: "125" is taken as a study
  // and "out" as a folder, the other value keeping its default.
  if (params.size() == 2) {
    if (auto n = integer(params[1])) t.study = *n;
    else t.folder = params[1];
  } else if (params.size() >= 3) {
    // With two arguments the first must be a number; it is not tried as a folder.
    const auto n = integer(params[1]);
    if (!n) {
      if (message) *message = "Неправильно введен № исследования " + params[1];
      return std::nullopt;
    }
    t.study = *n;
    t.folder = params[2];
  }
  return t;
}

std::string missingStudyMessage(int study) { return "Исследование №" + std::to_string(study) + " не существует!"; }

bool makeReportFolder(std::filesystem::path& folder, std::string* message) {
  std::string text = folder.string();
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  // The caller's path is trimmed even when creation fails; a lone "/" is kept.
  folder = text;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Tests for the directory itself, because create_directories returns false when it already
  // exists.
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (message) *message = "Каталог \"" + text + "\" не создан!";
  return false;
}

ModeButton modeButton(int mode) {
  switch (mode) {
    case 1: return ModeButton::AllLead;
    case 2: return ModeButton::SixLeads;
    case 3: return ModeButton::OneLead;
    case 4: return ModeButton::CustomLeads;
    case 6: return ModeButton::Din;
    case 9: return ModeButton::PredDin;
    default: return ModeButton::Maket;
  }
}

// Not a full inverse of modeButton: mode 5 maps to Maket, which comes back as 0.
int modeOfButton(ModeButton b) {
  switch (b) {
    case ModeButton::AllLead: return 1;
    case ModeButton::SixLeads: return 2;
    case ModeButton::OneLead: return 3;
    case ModeButton::CustomLeads: return 4;
    case ModeButton::Din: return 6;
    case ModeButton::PredDin: return 9;
    case ModeButton::Maket: break;
  }
  return 0;
}

ComparisonSteps comparisonStepsInMode(int mode, int comparisonIndex, int studyCount) {
  ComparisonSteps s;
  if (mode != 6 && mode != 9) return s;
  s.ShowPred = mode == 9 || comparisonIndex != 0;
  // With four studies, index 1 still offers a next one and index 2 does not.
  s.ShowNext = comparisonIndex + 1 != studyCount - 1;
  return s;
}

trace::TLeadsMask oneLeadStart(trace::TLeadsMask shown) {
  // Clearing the lowest set bit leaves zero only for a single lead: 4 & 3 is 0, while 6 & 5 is 4.
  // Zero needs its own test, as it would pass too.
  const bool single = shown != 0 && (shown & (shown - 1)) == 0;
  return single ? shown : static_cast<trace::TLeadsMask>(1u << 1);
}

}  // namespace talvesk::workplace
