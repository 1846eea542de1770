#pragma once
// The study's protocol as rich text: the measurement line, the computer
// conclusion with its screening grade, the dynamics and tactics lists. All
// append to the report they are given; none formats it.

#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "reports/ReportDocument.h"

namespace talvesk {
class TPacientInfo;
}

namespace talvesk::reports {

// A conclusion, dynamics or tactics line with the text style attached to it.
struct StyledLine {
  std::string text;
  int style = 0;
};

// The values of the whole ECG the measurement line is written from (row 0 of
// the analysis table; seconds unless said otherwise).
struct EcgMeasurements {
  double rate = 0, rateMin = 0, rateMax = 0;  // beats per minute
  double axis = 0;                            // degrees
  int axisClass = 0;                          // 0..8
  std::string axisName;                       // the name of the class
  bool flutter = false;                       // a summary code of 21 in place 4 or 5
  bool irregular = false;                     // the rate varies: write the range
  double p = 0, pq = 0, qrs = 0, qt = 0;
  double pqFrom = 0, pqTo = 0;  // the PQ range
  double sokolov = 0;
  double systolicDeviation = 0;  // %
  double expectedQT = 0;
  int channelCount = 12;  // leads recorded at once
};

// The exact texts written for each value; the measurement-results XML of the
// exchange reads them under these names.
struct MeasurementTexts {
  std::string CSS, ElOs, ElOsDirect, Sokolov, PQ, P, QRS, QT, QTd, SP, QTcB, QTcF;
};

struct ProtocolTextSettings {
  bool thermalPrinter = false;  // TermoPrinter = 0
  bool showRR = false;
  bool printElOsDirect = false;
  bool screen = false;
  char decimalSeparator = '.';
  // The label style: text style 1 for the thermal printer, else 0.
  int labelStyle() const { return thermalPrinter ? 1 : 0; }
};

// "p/d": fixed notation with `decimals` decimals, halves away from zero; a
// number with more integer digits than `precision` in exponent form.
std::string FormatFixed(double v, int precision, int decimals, char separator = '.');

// Splits `s` into lines of at most `width` characters at blanks; nothing
// happens when it already fits (returns false, `lines` untouched). A word
// longer than the width stands alone after the piece before it, even an empty
// one. Pieces keep the trailing blank of their last word; `s` is left empty.
bool WrapWords(int width, std::string& s, std::vector<std::string>& lines);


// The age on the day of the study: the difference of the years, less one
// before the birthday.
int AgeAt(int birthYear, int birthMonth, int birthDay, int year, int month, int day);
// Constitution 0..2 and medication 1..9 names; empty outside.
std::string ConstitutionName(int value);
std::string MedicationName(int code);

// The printed protocol's inputs besides the record: the workstation's
// settings, the study's own numbers and the conclusion line lists.
struct ProtocolFacts {
  std::string ownerOrganization, cardNumber, department;
  int serverStudyId = 0;
  bool globalNumeration = false, fromCentre = false;  // fromCentre: CONNECTION or ViewServer above 0
  bool vvOtdel = false, vvPalata = false, vvDiagnos = false;  // vvDiagnos: VvDiagnos or VvDiagnos2
  int zaklPrint = 0;
  bool showCompZakl = true;
  std::string compCaption = "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", doctorCaption = "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ";
  bool pageOverflow = false;  // the leads did not fit the first page
  int projectType = 0, serialAnalis = 0;
  bool printDinamika = true;
  // A referral diagnosis's name by code; a throw ends the diagnoses quietly.
  std::function<std::string(int code)> diagnosisName;
  EcgMeasurements measurements;
  std::vector<StyledLine> zakl, din, takt, taktDin;
  std::string screeningText;
  std::vector<StyledLine> doctorItems;  // the doctor's conclusion as text items
};

class ProtocolText {
 public:
  ProtocolText(ReportDocument& doc, ProtocolTextSettings settings) : m_doc(doc), m_set(settings) {}

  // The measurement line. Sets texts(), paramLineCount() and css().
  void FillECGInfo(const EcgMeasurements& m, bool compact, bool split, bool verification);
  // The computer conclusion and, with the screening setting, its grade text.
  void FillCompDecision(const std::vector<StyledLine>& zakl, const std::string& screeningText, bool clear);
  void FillDinamika(const std::vector<StyledLine>& din, bool clear);
  void FillDinamikaBase(const std::vector<StyledLine>& baseDin) { writeLines(baseDin); }
  void FillTaktika(const std::vector<StyledLine>& takt) { writeLines(takt); }
  // Serial-comparison tactics; lines over 85 characters are wrapped at words.
  void FillTaktikaDin(const std::vector<StyledLine>& taktDin);

  // The report header: an empty right-aligned line and the quoted title line.
  // `logo`: the LogotypeFilename image under the title; a missing or
  // unreadable file adds nothing.
  void FillReportHeader(const std::string& titleLine, const std::filesystem::path& logo = {});

  // The whole printed protocol: patient lines, diagnoses, description,
  // conclusion, dynamics, recommendations, comment caption.
  void FillProtocolText(const TPacientInfo& r, const ProtocolFacts& f, bool withHeader, bool newPage,
                        bool album, bool noConclusion, bool doctor);

  const MeasurementTexts& texts() const { return m_texts; }
  int paramLineCount() const { return m_paramLines; }
  int css() const { return m_css; }

 private:
  void writeLines(const std::vector<StyledLine>& lines);
  ReportDocument& m_doc;
  ProtocolTextSettings m_set;
  MeasurementTexts m_texts;
  int m_paramLines = 7;
  int m_css = 0;
};

}  // namespace talvesk::reports
