#pragma once
// The footer of book protocol 2 under the printed ECG: the patient line with
// the study date and number, a box of the main intervals and indices, and
// beside it a box with the conclusion (the doctor's or the computer's) and,
// under the computer's, the signature line. The texts and their places are
// worked out here from plain values; PaintBookFooter only draws them.

#include <QPainter>

#include <span>
#include <string>
#include <vector>

#include "reports/EcgPageLayout.h"
#include "reports/ReportStyles.h"

namespace talvesk::reports {

// The measurements of the whole ECG the book protocol prints (0: not
// measured).
struct FooterMeasures {
  double rate = 0;                    // TC[0,31]
  double rateLow = 0, rateHigh = 0;   // TC[0,32], TC[0,33]
  bool rateRange = false;             // summary code 6 set
  int axisClass = 0;                  // summary code 2
  double axisAngle = 0;               // TC[0,16]
  double sokolov = 0;                 // TC[0,39]
  double pq = 0, p = 0, qrs = 0, qt = 0;  // TC[0,25], [0,24], [0,28], [0,29], seconds
  double pqBound1 = 0, pqBound2 = 0;       // TC[0,37], [0,38]
  double expectedQT = 0;
  double qtDeviation = 0;             // TC[0,46], percent
};

struct FooterMeasureOptions {
  bool showRR = false;
  bool printElOsDirect = false;
  std::span<const std::string> axisNames;  // by axis class
};

// One piece of a footer line and whether it is bold.
struct FooterPiece {
  std::string text;
  bool bold = false;
  bool operator==(const FooterPiece&) const = default;
};
using FooterLine = std::vector<FooterPiece>;

// The lines of the measurement box: label, value (bold) and unit per item; an
// item left out takes no line. Both corrected QT values use the same heart
// rate, so neither can divide by a rate of 0.
std::vector<FooterLine> FooterMeasurementLines(const FooterMeasures& m, const FooterMeasureOptions& o);

// A conclusion line and its text style (1 bold, 2 bold italic, 3 italic,
// others regular).
struct FooterText {
  std::string text;
  int style = 0;
  bool operator==(const FooterText&) const = default;
};

struct FooterConclusionInput {
  int decisionPos = 0;  // [Options] DecisionPos: 2 no conclusion block
  int zaklPrint = 0;
  bool doctor = false;  // the print request asks for the doctor's conclusion
  std::string doctorCaption = "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ";
  std::string compCaption = "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ";
  std::vector<FooterText> doctorItems;  // the doctor's conclusion as loaded
  ProtocolLines lines;                  // the computer conclusion's lists
  bool podpis = false;
  std::string doctorPodpis = "Подпись врача";
};

struct FooterConclusion {
  bool shown = false;
  std::string title;
  std::vector<FooterText> lines;  // from line 2 on
  std::string signature;          // empty: none
};
FooterConclusion BookFooterConclusion(const FooterConclusionInput& in);

inline constexpr const char* kSignatureRule = "______________________";

// The patient line: name, year of birth, sex and, when given, the card.
std::string FooterPatientLine(const std::string& name, int birthYear, const std::string& sex,
                              const std::string& card);
// The date, time and number that end the patient line: "dd.mm.yyyy", then
// "   HH:MM" unless the time is 00:00, then " " and the page number text.
std::string FooterDateAndNumber(const std::string& date, int hour, int minute, const std::string& number);

// Where the footer goes on the page, in dots.
struct FooterGeometry {
  int x0 = 0, T = 0, W = 0, H = 0, B = 0;
  int footerHeight = 0;  // BookFooterHeight
  PageMetrics metrics;
};

struct PlacedText {
  int x = 0, y = 0;  // left (or right end when rightAligned) and top, dots
  std::string text;
  int style = 0;       // as FooterText; measurement pieces use 1 for bold
  bool rightAligned = false;
  bool operator==(const PlacedText&) const = default;
};

struct BookFooterLayout {
  QRect measureBox, conclusionBox;
  std::vector<std::vector<PlacedText>> measureLines;  // pieces one after the other
  std::vector<PlacedText> texts;                      // title, conclusion lines, signature
  std::string patientLine, dateAndNumber;
};
BookFooterLayout LayoutBookFooter(const FooterGeometry& g, std::string patientLine, std::string dateAndNumber,
                                  const std::vector<FooterLine>& measures,
                                  const FooterConclusion& conclusion);

// Draws the footer: the patient line in bold Courier New of `patientPoints`,
// the boxes with the trace pen, the texts in Arial 9.
void PaintBookFooter(QPainter& p, const FooterGeometry& g, const BookFooterLayout& l, double patientPoints = 10);

}  // namespace talvesk::reports
