#pragma once
// The book protocol: a landscape page folded in two, the measurements, the
// conclusion, the signature and the probes on the left half, the title laid
// out in maket.dta on the right with the study's values in place of the field
// tags. Here: the left half's lines, the line wrapping both halves use, and
// the tag replacement of the title lines.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/BookFooter.h"
#include "reports/ProbeBlocks.h"
#include "reports/ReportStyles.h"

namespace talvesk::reports {

// A fixed-point number of `decimals` decimals rounded to at most `precision`
// significant digits; a value with more integer digits than `precision`
// comes out in exponent form.
std::string FixedDigits(double v, int precision, int decimals);

// A left-half line and what it is.
struct BookLine {
  enum Role { Measurement, Title, Conclusion, Signature };
  Role role = Measurement;
  std::string text;
  int style = 0;  // of a conclusion line: 1 bold, 2 bold italic, 3 italic (for measuring)
  bool operator==(const BookLine&) const = default;
};

struct BookLinesInput {
  FooterMeasures measures;
  bool showRR = false;
  bool printElOsDirect = true;
  std::vector<std::string> axisNames;
  bool conclusionOff = false;  // the preview's "Заключение" is "не печатать"
  bool doctor = false;
  int zaklPrint = 0;
  bool showCompZakl = true;
  std::string doctorCaption = "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ";
  std::string compCaption = "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ";
  std::vector<FooterText> doctorItems;
  ProtocolLines lines;
  bool podpis = true;
  std::string doctorPodpis = "Подпись врача";
};

struct BookLines {
  std::vector<BookLine> lines;
  int roundedRate = 0;  // the heart rate the corrected QT values used; 0 without one
};

// The three measurement lines, the conclusion (unwrapped) and the signature.
BookLines BookProtocolLeftLines(const BookLinesInput& in);

// Cuts a text wider than `limit` at spaces (each word keeps the space after
// it); a word wider than the limit stands on a line of its own. `width`
// measures a text in the line's font.
std::vector<std::string> WrapBookLine(const std::string& text, int limit,
                                      const std::function<int(const std::string&)>& width);

// The values of the title's field tags, as printed.
struct TitleTagValues {
  std::string office, card, doctor, department, area, number, fio, birthYear, birthday, age, sex, address,
      workplace, policy, constitution, pressure, medicament, regArea, diagnosis, dateTime;
};

// A title line with the first occurrence of every tag replaced; nothing when
// an optional tag emptied it and no later always-tag revived it.
std::optional<std::string> ReplaceTitleTags(const std::string& line, const TitleTagValues& v);

// Title values with rules of their own.
std::string TitleAge(int inputYear, int inputMonth, int inputDay, int birthYear, int birthMonth, int birthDay);
std::string TitleDateTime(int year, int month, int day, int hour, int minute);
std::string TitleConstitution(int code);
std::string TitleMedicament(int code);
std::string TitlePressure(int systolic, int diastolic);

// The x of a title line `w` dots wide on the second form's page, by its
// alignment byte: left Wh + 200, centre Wh + 200 + (Wh - w) div 2, right
// 2 Wh - w - 200.
int BookTitleX(int alignment, int halfWidth, int w);

// Where the probe blocks go on a book-protocol page: the left half's blocks
// (form 1: in a picture of their own from y 0; form 2: on the page from
// y 10), and, when the title leaves room and PlaceProbesOnTitul is on, the
// right half's after the title (form 1: in a picture of their own from y 0;
// form 2: at x Wh + 200 from the title's end).
struct BookProbes {
  std::vector<ProbePlacement> left, right;
  int placed = 0;  // probes placed; the print request adds probe pages for the rest
};
struct BookProbesInput {
  int form = 1;               // BookProtocol 1 or 2
  std::vector<int> heights;   // of each probe's block
  int leftUsed = 0;           // form 1: the height of the left half's lines
  int titleEnd = 40;          // the height after the title lines
  int pageHeight = 0;         // H
  int halfWidth = 0;          // Wh
  bool printProbes = true;
  bool placeOnTitul = false;  // PlaceProbesOnTitul
};
BookProbes PlaceBookProbes(const BookProbesInput& in);

}  // namespace talvesk::reports
