/*
 * Composes the study's text and draws it onto the print page. The text functions only build
 * strings; DrawThermalProtocol places them on a separate ProtocolSheet, passing one x, y position
 * through header, conclusion, comparison and signature. When a column fills up, sheet and page
 * grow together, and the finished sheet is copied onto the page last. Each text and rule drawn is
 * also recorded in the result with its sheet coordinates.
 */
#include "reports/ThermalProtocol.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/NameTables.h"
#include "analysis/WorkArea.h"
#include "core/TextTables.h"
#include "reports/ProtocolText.h"
#include "reports/ThermalPageRaster.h"

namespace talvesk::reports {

namespace {

constexpr int kSheetHeight = kThermalPageHeight;
// A column ends when y passes these lines: the doctor's paragraphs leave a
// little more room at the foot than the computer's lines.
constexpr int kDoctorFoot = 810, kLineFoot = 815, kColumnTop = 40;

// Strips blanks only, so tabs and line breaks stay. A string of nothing but blanks becomes empty.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Counts UTF-16 units, because size() on UTF-8 counts bytes and would give two for each Cyrillic
// letter.
int characters(const std::string& utf8) { return static_cast<int>(QString::fromStdString(utf8).size()); }

std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Decimal digits of |x| rounded half away from zero at `decimals` decimals,
// taken from its 15-digit form so that binary noise (0.1625 stored as
// 0.16249999...) does not decide a tie.
struct Decimal {
  std::string digits;  // no leading zeros unless the value is 0
  int exponent = 0;    // value = 0.digits x 10^exponent
};
Decimal decimalOf(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  Decimal d;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  // printf writes one digit before the point, so moving the point in front of it adds one: 0.1625
  // prints as 1.625e-01 and becomes digits 1625... with exponent 0.
  d.exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  return d;
}
// Keeps `keep` digits, rounding the rest half away from zero.
void roundDigits(Decimal& d, int keep) {
  // The first digit lies at least two places below the last one wanted, so it cannot round up:
  // 0.004 at one decimal has exponent -2, keep is -1, and the result is 0.
  if (keep < 0) {
    d.digits = "0";
    return;
  }
  if (keep >= static_cast<int>(d.digits.size())) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    // Every kept digit was a 9, or none was kept, so the carry becomes a new leading 1. 99.96 at
    // one decimal goes from 999 to 1000 with exponent 3, which is 100.0; 0.7 at no decimals
    // becomes 1.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  if (d.digits.empty()) d.digits = "0";
}

}  // namespace

// Formats x with `decimals` places but at most `precision` significant digits, and switches to
// exponent form when the whole part needs more digits than that. With precision 5 and 3 decimals,
// 0.1625 gives 0.163; with precision 3, 1234 gives 1.23E+03.
std::string fixedText(double x, int precision, int decimals, char separator) {
  if (!std::isfinite(x)) return x != x ? "NAN" : (x > 0 ? "INF" : "-INF");
  Decimal d = decimalOf(x);
  if (x == 0.0) d = {"0", 1};
  roundDigits(d, std::min(precision, d.exponent + decimals));
  // A value that rounds to nothing loses its minus sign: -0.3 at no decimals prints 0, not -0.
  const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
  std::string out = (x < 0 && !zero) ? "-" : "";
  // Tested after rounding, since a carry can lengthen the number: 999.6 with precision 3 and no
  // decimals reaches exponent 4 and prints as 1.00E+03.
  if (!zero && d.exponent > precision) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*E", std::max(precision - 1, 0), std::fabs(x));
    std::string e = buf;
    std::replace(e.begin(), e.end(), '.', separator);
    return out + e;
  }
  const int e = zero ? 1 : d.exponent;
  // Positions outside the kept digits read as 0. This fills the zeros after the separator in 0.05,
  // where the exponent is -1 and k starts there, and pads the end of a number cut by precision.
  auto digitAt = [&](int k) {  // k-th digit from the left of 0.digits
    return k >= 0 && k < static_cast<int>(d.digits.size()) && !zero ? d.digits[static_cast<std::size_t>(k)] : '0';
  };
  if (e <= 0) out += '0';
  for (int k = 0; k < e; ++k) out += digitAt(k);
  if (decimals > 0) {
    out += separator;
    for (int k = 0; k < decimals; ++k) out += digitAt(e + k);
  }
  return out;
}

ThermalMeasurements ThermalMeasurements::fromWorkArea(const analysis::WorkArea& wa, double expectedQT) {
  ThermalMeasurements m;
  auto tc = [&](int i) { return static_cast<double>(wa.TC(0, i)); };
  m.rate = tc(31);
  m.rateMin = tc(32);
  m.rateMax = tc(33);
  m.axisAngle = tc(16);
  m.axisClass = wa.SummaryCodes[2];
  // Code 21 in either slot is enough. The flag later reduces the printed measurements to the heart
  // rate alone.
  m.flutter = wa.SummaryCodes[4] == 21 || wa.SummaryCodes[5] == 21;
  m.irregular = wa.SummaryCodes[6] > 0;
  m.sokolov = tc(39);
  m.p = tc(24);
  m.pq = tc(25);
  m.pqFrom = tc(37);
  m.pqTo = tc(38);
  m.qrs = tc(28);
  m.qt = tc(29);
  m.systolicDeviation = tc(46);
  m.expectedQT = expectedQT;
  return m;
}

std::string referralDiagnosisNames(const TPacientInfo& r, const DiagnosisLookup& lookup) {
  auto name = [&](int code) {
    std::string n;
    // The built-in table is asked first. The lookup serves only codes from 23 up that the table
    // does not hold, and an unset lookup leaves the name empty.
    if (code >= 1 && code < static_cast<int>(BuiltInDiagnosisNames.size())) n = BuiltInDiagnosisNames[code];
    else if (code >= 23 && lookup) n = lookup(code);
    if ((code == 7 || code == 12) && r.DaysAfterInfarct() > 0)
      n += " (" + std::to_string(r.DaysAfterInfarct()) + " дней)";
    return trimmed(n);
  };
  const int c1 = r.DiagnosCode1(), c2 = r.DiagnosCode2();
  const std::string n1 = c1 > 0 ? name(c1) : std::string{};
  // A second code equal to the first is dropped, so one diagnosis is not named twice. An empty
  // name is skipped below together with its comma.
  const std::string n2 = c2 > 0 && c2 != c1 ? name(c2) : std::string{};
  if (!n1.empty() && !n2.empty()) return n1 + ", " + n2;
  if (!n1.empty()) return n1;
  if (!n2.empty()) return n2;
  return " обследование";
}

std::string thermalStudyDateTime(const TPacientInfo& r) {
  using namespace std::chrono;
  const local_seconds t = r.InputDate();
  // floor rounds towards earlier days, so the time of day stays non-negative even for dates before
  // 1970. Hours get no leading zero, but minutes and seconds do: 05.03.2024  9:07:02.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return twoDigits(static_cast<int>(static_cast<unsigned>(ymd.day()))) + "." +
         twoDigits(static_cast<int>(static_cast<unsigned>(ymd.month()))) + "." +
         std::to_string(static_cast<int>(ymd.year())) + "  " + std::to_string(hms.hours().count()) + ":" +
         twoDigits(static_cast<int>(hms.minutes().count())) + ":" + twoDigits(static_cast<int>(hms.seconds().count()));
}

std::string thermalPatientNameLine(const TPacientInfo& r, const ThermalProtocolSettings& st) {
  std::string number = "N";
  // The global number wins when it is set. Without it, a record from the centre gets a suffix, so
  // patient number 57 reads N57.L, and the others show the plain number.
  if (st.globalNumeration && st.globalStudyNumber > 0) number += std::to_string(st.globalStudyNumber);
  else if (st.globalNumeration && st.fromCentre) number += std::to_string(r.PacientNum) + ".L";
  else number += std::to_string(r.PacientNum);
  // The age is taken at the study date, so a later reprint shows the same one.
  const int age = AgeAt(r.BirthYear(), r.BirthMonth(), r.BirthDayOfMonth(), r.InputYear(), r.InputMonth(),
                        r.InputDay());
  return number + " " + r.FIO() + ", год рожд." + std::to_string(r.BirthYear()) + ", возр." + std::to_string(age) +
         ", пол: " + r.SexS();
}

std::vector<ThermalTextLine> thermalPatientLines(const TPacientInfo& r, const ThermalProtocolSettings& st,
                                                 const DiagnosisLookup& lookup) {
  std::vector<ThermalTextLine> lines;
  // 1. Organisation, card, department, ward or area, referring doctor, date.
  std::string text = st.ownerOrganization;
  // A name of more than 30 characters takes a line of its own at the left edge. A shorter one
  // opens the line below, which is indented by 240 in both cases.
  if (characters(text) > 30) {
    lines.push_back({text, 0});
    text.clear();
  }
  if (!r.Card.empty()) text += "  № карты: " + r.Card;
  if (st.vvOtdel && !r.Otdel.empty()) text += "   отделение:" + r.Otdel;
  if (!r.Area().empty()) text += (st.vvPalata ? "   палата:" : "   участок:") + r.Area();
  if (!r.Doctor().empty()) text += "   направил:" + r.Doctor();
  text += "   " + thermalStudyDateTime(r);
  lines.push_back({text, 240});

  // 2. Number, name, birth year, age, sex.
  lines.push_back({thermalPatientNameLine(r, st), 0});

  // 3. Address, place of work, policy.
  if (!r.PolicyNum().empty() || !r.Address().empty() || !r.WorkPlace().empty()) {
    std::string t;
    if (!r.Address().empty()) t += "Адрес: " + r.Address();
    if (!r.WorkPlace().empty()) t += (t.empty() ? "Место работы: " : "   Место работы: ") + r.WorkPlace();
    if (!r.PolicyNum().empty()) t += (t.empty() ? "№ полиса: " : "   № полиса: ") + r.PolicyNum();
    if (!t.empty()) lines.push_back({t, 0});
  }

  // 4. Constitution, blood pressure, medication.
  std::string body = "конституция: " + std::string(analysis::ConstitutionNames(r.Constitution()).value_or(""));
  if (r.ADS() > 0) body += "   АД:" + std::to_string(r.ADS()) + "/" + std::to_string(r.ADD());
  if (r.MedicamentCode() > 0 && r.MedicamentCode() < 10)
    body += "   принимает: " + std::string(analysis::MedicationNames(r.MedicamentCode()).value_or(""));
  lines.push_back({body, 0});

  // 5. Referral diagnoses; a failing lookup leaves the line out.
  if (st.vvDiagnos || st.vvDiagnos2) {
    try {
      // The names are looked up before push_back runs, so an exception leaves the lines gathered
      // so far unchanged.
      lines.push_back({"Диагноз(ы): " + referralDiagnosisNames(r, lookup), 0});
    } catch (...) {
    }
  }
  return lines;
}

std::vector<std::string> thermalMeasurementLines(const ThermalMeasurements& m, const ThermalProtocolSettings& st) {
  const char sep = st.decimalSeparator;
  auto f = [&](double v, int p, int d) { return fixedText(v, p, d, sep); };
  // An irregular rate reads as on the screen: the minimum, the mean when it
  // differs from the minimum, the maximum when it differs from the mean.
  std::string rate;
  if (m.irregular) {
    rate = f(m.rateMin, 3, 0);
    // Minimum 60, mean 72 and maximum 90 read 60-72-90; a mean equal to either end is not
    // repeated, giving 60-90.
    if (m.rate != m.rateMin) rate += "-" + f(m.rate, 3, 0);
    if (m.rate != m.rateMax) rate += "-" + f(m.rateMax, 3, 0);
  } else {
    rate = f(m.rate, 3, 0);
  }
  // One line comes back here and two otherwise, so callers must not count on a second.
  if (m.flutter) return {"ЧСС= " + rate + " уд/мин"};

  std::string l1 = "ЧСС= " + rate + " уд/мин " + " Эл.ось ";
  // From class 8 up no angle is printed, and the class name can stand alone.
  if (m.axisClass < 8) l1 += f(m.axisAngle, 4, 0) + (st.printElOsDirect ? "°-" : "°");
  if (m.axisClass > 0 && st.printElOsDirect) l1 += std::string(analysis::AxisClassNames(m.axisClass).value_or(""));
  l1 += "  Инд.Сок.=" + f(m.sokolov, 4, 1);

  std::string l2;
  if (m.pq > 0) {
    l2 += "PQ=" + f(m.pq, 5, 3);
    // The range follows the main value, as in PQ=0.160 - 0.140 - 0.180. P is printed only when PQ
    // was measured too.
    if (m.pqFrom > 0) l2 += " - " + f(m.pqFrom, 5, 3) + " - " + f(m.pqTo, 5, 3);
    l2 += "с ";
    if (m.p > 0) l2 += " P=" + f(m.p, 5, 3) + "с ";
  }
  // QRS is printed whether or not PQ was measured.
  l2 += " QRS=" + f(m.qrs, 5, 3) + "с ";
  l2 += " QT=" + f(m.qt, 5, 3) + "с " + " СП ";
  // The word carries the direction, so the percentage after it is printed without a sign. Equal
  // values get a blank.
  l2 += m.qt > m.expectedQT ? "ув. на " : m.qt < m.expectedQT ? "ум. на " : " ";
  l2 += f(std::fabs(m.systolicDeviation), 2, 0) + "%" + " (" + f(m.expectedQT, 5, 3) + ")";
  return {l1, l2};
}

int thermalProtocolX(const ThermalProtocolPlace& pl, bool columnBreak, bool printLongLeadII) {
  const int s = pl.s;
  const int probeWidth = s == 0 ? 500 : s == 2 ? 2000 : 1000;
  // The text starts after the probes, the long lead and a 40-dot gap. At s = 1 with two probes
  // that is 2000 + 40 plus the long lead's room.
  const int w0 = pl.probes * probeWidth + longLeadIIRoom(s, pl.ecgSeconds, printLongLeadII) + 40;
  // The narrower single-column ECG width holds only while the text fits one column. At s = 1 it
  // adds 2080 dots; after a column break the two-column width is used instead.
  if (!columnBreak && pl.sixLeadsOneColumn) return w0 + (s == 0 ? 1080 : 2000 * s + 80);
  return w0 + thermalTwoColumnsWidth(s);
}

namespace {

// A point is 1/72 inch and the paper has 600 dots per inch, so 4 points become 33 pixels and 2
// points become 17.
int fontPixels(double points) { return static_cast<int>(std::nearbyint(points * 600.0 / 72.0)); }

// A white drawing surface for the text, one column wide at first. It keeps references to the
// caller's page and result, so both must outlive it. Measuring and drawing use the current face,
// so setFace has to come before width, height or text.
class ProtocolSheet {
 public:
  ProtocolSheet(QImage& page, ThermalProtocolResult& res) : m_page(page), m_res(res) {
    m_sheet = QImage(kProtocolColumnWidth, kSheetHeight, QImage::Format_RGB32);
    m_sheet.fill(Qt::white);
    setFace(ThermalDrawnText::CourierBold, 4);
  }

  void setFace(ThermalDrawnText::Face face, double points) {
    m_face = face;
    const bool calibri = face == ThermalDrawnText::CalibriItalic || face == ThermalDrawnText::CalibriRegular;
    m_font = QFont(calibri ? QStringLiteral("Calibri") : QStringLiteral("Courier New"));
    // A pixel size keeps the text independent of the screen's resolution, which a point size would
    // follow.
    m_font.setPixelSize(fontPixels(points));
    m_font.setBold(!calibri);
    m_font.setItalic(face == ThermalDrawnText::CourierBoldItalic || face == ThermalDrawnText::CalibriItalic);
    m_font.setStyleStrategy(QFont::NoAntialias);
  }
  int width(const std::string& t) const { return QFontMetrics(m_font).horizontalAdvance(QString::fromStdString(t)); }
  int height() const { return QFontMetrics(m_font).height(); }
  int sheetWidth() const { return m_sheet.width(); }

  void text(int x, int y, const std::string& t) {
    QPainter p(&m_sheet);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(m_font);
    p.setPen(Qt::black);
    // Callers pass the top of the line, but Qt draws from the baseline, so the ascent is added.
    p.drawText(QPoint(x, y + QFontMetrics(m_font).ascent()), QString::fromStdString(t));
    m_res.texts.push_back({t, x, y, m_face, m_font.pixelSize()});
  }
  void rule(int x1, int x2, int y) {
    QPainter p(&m_sheet);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x1, y, x2, y);
    m_res.rules.push_back({x1, x2, y});
  }

  // A new column to the right: the sheet and the page grow by its width.
  void columnBreak(int& x, int& y) {
    ++m_res.columns;
    // Position and width both follow from the raised count: with two columns x is one column width
    // and the sheet is two wide.
    x = kProtocolColumnWidth * (m_res.columns - 1);
    y = kColumnTop;
    m_sheet = widened(m_sheet, kProtocolColumnWidth * m_res.columns);
    // Assigning through the reference replaces the caller's image, so its width must be read again
    // after a break.
    m_page = widened(m_page, m_page.width() + kProtocolColumnWidth);
  }

  const QImage& sheet() const { return m_sheet; }

 private:
  static QImage widened(const QImage& img, int width) {
    // An image cannot be created with the invalid format of a null one, so RGB32 takes its place.
    QImage out(width, kSheetHeight, img.format() == QImage::Format_Invalid ? QImage::Format_RGB32 : img.format());
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
  }

  QImage& m_page;
  ThermalProtocolResult& m_res;
  QImage m_sheet;
  QFont m_font;
  ThermalDrawnText::Face m_face = ThermalDrawnText::CourierBold;
};

// Words of a paragraph each with its trailing blank, packed into lines of at
// most `limit` dots; a line that would start empty is not kept.
std::vector<std::string> wrapped(const std::string& text, int limit, const ProtocolSheet& sheet) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto blank = text.find(' ', pos);
    const std::string word = blank == std::string::npos ? text.substr(pos) : text.substr(pos, blank - pos + 1);
    pos = blank == std::string::npos ? text.size() : blank + 1;
    // The trailing blank counts towards the limit. A word wider than the limit is not split but
    // gets a line to itself. Widths are those of the face set when the function is called.
    if (line.empty() || sheet.width(line + word) <= limit) {
      line += word;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The computer conclusion's and the comparison's lines: the line's style
// picks the face, style 3 opens with a rule.
void drawStyledLines(ProtocolSheet& sh, const store::ZaklLineList& lines, int& x, int& y) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    // An empty line keeps the face of the line before it, and with it that line's height.
    if (!l.text.empty()) {
      if (l.style == 1) {
        sh.setFace(ThermalDrawnText::CourierBold, 4);
      } else if (l.style == 3) {
        sh.rule(x, x + 600, y - 1);
        sh.setFace(ThermalDrawnText::CalibriRegular, 4);
      } else {
        sh.setFace(ThermalDrawnText::CalibriItalic, 4);
      }
    }
    sh.text(x, y, l.text);
    y += sh.height();
    // The break needs a following line, otherwise a conclusion ending right at the foot would add
    // an empty column.
    if (y > kLineFoot && i + 1 < lines.size()) sh.columnBreak(x, y);
  }
}

// Joins items into paragraphs and draws each as one line if it fits the column, or wrapped if not.
// The position moves on through x and y for whatever is drawn next.
void drawDoctorConclusion(ProtocolSheet& sh, const std::vector<DoctorItem>& items, int& x, int& y) {
  const int n = static_cast<int>(items.size());
  std::string gathered;
  for (int i = 0; i < n; ++i) {
    gathered += items[static_cast<std::size_t>(i)].text;
    // Gathering goes on until the next item opens a paragraph or the list ends. From here on i is
    // the index of the paragraph's last item.
    if (i + 1 < n && !items[static_cast<std::size_t>(i) + 1].paragraphStart) continue;
    const std::string text = gathered;
    gathered.clear();
    if (sh.width(text) <= kProtocolColumnWidth) {
      if (!text.empty()) {
        // Because i is the last item's index, i == 0 means a first paragraph of a single item, and
        // n - 2 a paragraph ending at the next-to-last item.
        const bool bold = text.front() == '-' || i == 0 || i == n - 2;
        sh.setFace(bold ? ThermalDrawnText::CourierBold : ThermalDrawnText::CalibriItalic, 4);
      }
      sh.text(x, y, text);
      y += sh.height();
      if (y > kDoctorFoot && i != n - 1) sh.columnBreak(x, y);
    } else {
      // Each wrapped line picks its own face, so a paragraph opening with a dash has a bold first
      // line and italic lines after it.
      for (const std::string& line : wrapped(trimmed(text), kProtocolColumnWidth, sh)) {
        if (!line.empty())
          sh.setFace(line.front() == '-' ? ThermalDrawnText::CourierBold : ThermalDrawnText::CalibriItalic, 4);
        sh.text(x, y, line);
        if (!trimmed(line).empty()) y += sh.height();
      }
    }
  }
}

}  // namespace

ThermalProtocolResult DrawThermalProtocol(QImage& page, const TPacientInfo& record, const ThermalProtocolContent& content,
                                          const ThermalProtocolPlace& place, const ThermalProtocolSettings& st,
                                          const ThermalProtocolFlags& flags, const DiagnosisLookup& lookup) {
  ThermalProtocolResult res;
  // Kept before drawing, because a column break widens the page and would hide that it began as a
  // single column.
  const int pageWidthBefore = page.width();
  ProtocolSheet sh(page, res);
  int x = 0, y = 0;

  sh.setFace(ThermalDrawnText::CourierBold, 2);
  sh.text(kProtocolColumnWidth - sh.width(st.titleLine) - 80, 10, st.titleLine);
  // Must be read before the face goes back to size 4, as the gap depends on the title's smaller
  // height.
  y = sh.height() + 40;
  sh.setFace(ThermalDrawnText::CourierBold, 4);

  if (flags.withHeader) {
    for (const auto& l : thermalPatientLines(record, st, lookup)) {
      sh.text(l.x, y, l.text);
      y += sh.height();
    }
    for (const auto& l : thermalMeasurementLines(content.measurements, st)) {
      sh.text(0, y, l);
      y += sh.height();
    }
  }

  if (!flags.noConclusion) {
    sh.setFace(ThermalDrawnText::CourierBoldItalic, 4);
    std::string caption;
    if (flags.doctor) caption = std::string(25, ' ') + st.doctorZaklCaption;
    else if (st.showCompZakl) caption = std::string(25, ' ') + st.compZaklCaption;
    // Drawn even when the caption is empty, so the conclusion starts one line lower whether or not
    // a caption is shown.
    sh.text(0, y, caption);
    y += sh.height();
    sh.setFace(ThermalDrawnText::CourierBold, 4);
    if (flags.doctor) drawDoctorConclusion(sh, content.doctor, x, y);
    else drawStyledLines(sh, content.zaklLines, x, y);
  }
  // Continues where the conclusion stopped, in the same column if there is room.
  if (st.printDinamika) drawStyledLines(sh, content.dinLines, x, y);

  if (st.podpis) {
    sh.setFace(ThermalDrawnText::CourierBold, 4);
    const std::string sign = st.doctorPodpis + std::string(22, '_');
    // The signature goes 40 dots below the last line; it is written only
    // when all of it stays on the paper, else a bare rule marks the place.
    if (y + 40 + sh.height() <= kSheetHeight) sh.text(sh.sheetWidth() - sh.width(sign), y + 40, sign);
    else sh.rule(sh.sheetWidth() - 600, sh.sheetWidth(), kLineFoot);
  }

  const bool broke = res.columns > 1;
  // A page that came in one column wide holds the protocol alone and starts at 0. Any other width
  // leaves room for the ECG to the left.
  if (pageWidthBefore == kProtocolColumnWidth) res.x = 0;
  else res.x = thermalProtocolX(place, broke, st.printLongLeadII);
  QPainter p(&page);
  // Copied only after all breaks, when the page has its final width. The sheet is opaque white, so
  // it covers whatever the page had under it.
  p.drawImage(res.x, 0, sh.sheet());
  return res;
}

}  // namespace talvesk::reports
