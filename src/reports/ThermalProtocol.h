#pragma once
// The text part of the protocol on the thermal page: a title line, the
// patient lines, the referral diagnoses, two measurement lines, the
// conclusion (the doctor's or the computer's), the comparison with the
// previous ECG and the signature. It is drawn on a working sheet of columns
// 1360 dots wide and 832 dots high (one printer line); when the text runs past
// the foot of a column it goes on in a new column to the right, and both the
// sheet and the page grow by a column. The finished sheet is copied into the
// page to the right of the lead and probe sheets already placed there.

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/ZaklText.h"

namespace talvesk::analysis {
struct WorkArea;
}

namespace talvesk::reports {

inline constexpr int kProtocolColumnWidth = 1360;

// The whole-ECG values of the measurement lines.
struct ThermalMeasurements {
  double rate = 0, rateMin = 0, rateMax = 0;  // TC[0,31], [0,32], [0,33]
  double axisAngle = 0;                       // TC[0,16]
  int axisClass = 0;                          // SummaryCodes[2]
  bool flutter = false;                       // SummaryCodes[4] or [5] is 21
  bool irregular = false;                     // SummaryCodes[6] above 0
  double sokolov = 0;                         // TC[0,39]
  double p = 0, pq = 0, pqFrom = 0, pqTo = 0;  // TC[0,24], [0,25], [0,37], [0,38]
  double qrs = 0, qt = 0;                     // TC[0,28], [0,29]
  double systolicDeviation = 0;               // TC[0,46], in %
  double expectedQT = 0;
  static ThermalMeasurements fromWorkArea(const analysis::WorkArea& wa, double expectedQT);
};

struct ThermalProtocolSettings {
  std::string titleLine = "Талвеск-12";
  std::string ownerOrganization;
  bool printLongLeadII = true;  // PrintDlitOtvIIOnTermoprinter
  bool printElOsDirect = false;
  bool vvDiagnos = false, vvDiagnos2 = false, vvOtdel = false, vvPalata = false;
  // The record number: the global study number when GlobalNumeration is on
  // and it is positive; else the record number, marked ".L" when the study
  // came from a network or server database (CONNECTION or ViewServer above 0).
  bool globalNumeration = true;
  int globalStudyNumber = 0;
  bool fromCentre = false;
  bool showCompZakl = true;
  std::string compZaklCaption = "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ";
  std::string doctorZaklCaption = "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ";
  bool printDinamika = false;
  bool podpis = false;
  std::string doctorPodpis;
  char decimalSeparator = '.';
};

// Name of a referral diagnosis of code 23 or more (a row of the user's
// diagnoses); empty when there is none. It may throw (no database), and then
// the diagnosis line is left out.
using DiagnosisLookup = std::function<std::string(int code)>;

// One item of the doctor's conclusion as the rich-text editor holds it.
struct DoctorItem {
  std::string text;
  bool paragraphStart = true;  // false: continues the previous item's paragraph
};

// What the block shows.
struct ThermalProtocolContent {
  ThermalMeasurements measurements;
  store::ZaklLineList zaklLines;  // the computer conclusion, each with its style 0..3
  store::ZaklLineList dinLines;   // the comparison with the previous ECG
  std::vector<DoctorItem> doctor;  // the doctor's conclusion
};

// Where the block goes on the page.
struct ThermalProtocolPlace {
  int s = 1;  // speed index 0, 1, 2 = 12.5, 25, 50 mm/s
  int ecgSeconds = 10;
  int probes = 0;
  bool sixLeadsOneColumn = false;  // six leads analysed in one column
};

struct ThermalProtocolFlags {
  bool withHeader = true;
  bool noConclusion = false;
  bool doctor = false;
};

// One piece of text or a rule put on the sheet, for the callers' checks.
struct ThermalDrawnText {
  enum Face { CourierBold, CourierBoldItalic, CalibriItalic, CalibriRegular };
  std::string text;
  int x = 0, y = 0;  // top-left corner on the sheet
  Face face = CourierBold;
  int pixelSize = 0;
};
struct ThermalDrawnRule {
  int x1 = 0, x2 = 0, y = 0;
};
struct ThermalProtocolResult {
  int x = 0;        // where the sheet went on the page
  int columns = 1;  // columns of 1360 dots the sheet has
  std::vector<ThermalDrawnText> texts;
  std::vector<ThermalDrawnRule> rules;
};

// A patient line and the x it is drawn at.
struct ThermalTextLine {
  std::string text;
  int x = 0;
  bool operator==(const ThermalTextLine&) const = default;
};

// The patient lines and the referral diagnoses, in order.
std::vector<ThermalTextLine> thermalPatientLines(const TPacientInfo& record, const ThermalProtocolSettings& st,
                                                 const DiagnosisLookup& lookup);
// "N" and the record number text, the name, birth year, age and sex: the
// protocol block's second line and the amplitude table's patient line.
std::string thermalPatientNameLine(const TPacientInfo& record, const ThermalProtocolSettings& st);
// The study's date and time, "DD.MM.YYYY  h:mm:ss".
std::string thermalStudyDateTime(const TPacientInfo& record);
// The referral-diagnosis text after "Диагноз(ы): ".
std::string referralDiagnosisNames(const TPacientInfo& record, const DiagnosisLookup& lookup);
// The measurement lines: one with flutter, else two.
std::vector<std::string> thermalMeasurementLines(const ThermalMeasurements& m, const ThermalProtocolSettings& st);
// x of the sheet on a page that is not exactly one sheet wide.
int thermalProtocolX(const ThermalProtocolPlace& place, bool columnBreak, bool printLongLeadII);

// Draws the block and copies it into `page` (which it may widen).
ThermalProtocolResult DrawThermalProtocol(QImage& page, const TPacientInfo& record, const ThermalProtocolContent& content,
                                          const ThermalProtocolPlace& place, const ThermalProtocolSettings& st,
                                          const ThermalProtocolFlags& flags, const DiagnosisLookup& lookup = {});

// Fixed notation with `decimals` decimals and at most `precision` significant
// digits, halves rounded away from zero; more integer digits than
// `precision` give the exponent form.
std::string fixedText(double x, int precision, int decimals, char separator = '.');

}  // namespace talvesk::reports
