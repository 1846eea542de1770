/*
 * Works out the texts and places of the book protocol from plain values, without a painter or a
 * document. The line builders and tag replacement produce texts, WrapBookLine cuts them to a width
 * the caller measures, and PlaceBookProbes then needs the heights those texts took. No state is
 * kept between calls.
 */
#include "reports/BookProtocolPage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talvesk::reports {

// The value passes through text twice, first to `precision` significant digits and then to
// `decimals` places: 0.123456 with 5 and 3 becomes 1.2346e-01 and prints as 0.123. 1234 with
// precision 3 has four integer digits and prints as 1.23E+03.
std::string FixedDigits(double v, int precision, int decimals) {
  char buf[64];
  if (v != 0 && std::floor(std::log10(std::fabs(v))) + 1 > precision) {
    std::snprintf(buf, sizeof buf, "%.*E", std::max(0, precision - 1), v);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.*e", std::max(0, precision - 1), v);
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::strtod(buf, nullptr));
  return buf;
}

namespace {

const char* const kUnderscores = "______________________";

// A range prints as low, rate, high. With `rr` the sizes run the other way: rates 60, 75 and 100
// give 1.000-0.800-0.600.
std::string rates(const FooterMeasures& m, int precision, int decimals, double (*of)(double)) {
  if (!m.rateRange)
    return FixedDigits(of(m.rate), precision, decimals);
  return FixedDigits(of(m.rateLow), precision, decimals) + "-" + FixedDigits(of(m.rate), precision, decimals) + "-" +
         FixedDigits(of(m.rateHigh), precision, decimals);
}
double same(double v) { return v; }
double rr(double rate) { return rate > 0 ? 60.0 / rate : 0.0; }

}  // namespace

// Exactly three Measurement lines come first, whatever is missing; form 1 of the printed pages
// counts on the third to set its wider gap.
BookLines BookProtocolLeftLines(const BookLinesInput& in) {
  BookLines out;
  const FooterMeasures& m = in.measures;
  auto add = [&out](BookLine::Role role, std::string text, int style = 0) {
    out.lines.push_back({role, std::move(text), style});
  };

  std::string l1 = "ЧСС " + rates(m, 3, 0, same) + " уд/мин ";
  if (in.showRR) l1 += "RR=" + rates(m, 5, 3, rr) + "c ";
  l1 += "Эл. ось " + FixedDigits(m.axisAngle, 4, 0) + (in.printElOsDirect ? "°-" : "°");
  if (m.axisClass > 0 && in.printElOsDirect && static_cast<std::size_t>(m.axisClass) < in.axisNames.size())
    l1 += in.axisNames[static_cast<std::size_t>(m.axisClass)];
  l1 += "  Инд.Сок.=" + FixedDigits(m.sokolov, 4, 1);
  add(BookLine::Measurement, l1);

  auto f = [](double v) { return FixedDigits(v, 5, 3); };
  std::string l2;
  // PQ gates the P wave too: without it a measured P is not printed. The first bound likewise
  // decides for both.
  if (m.pq > 0) {
    l2 += "PQ=" + f(m.pq);
    if (m.pqBound1 > 0) l2 += " - " + f(m.pqBound1) + " - " + f(m.pqBound2);
    l2 += "с ";
    if (m.p > 0) l2 += "P=" + f(m.p) + "с ";
  }
  l2 += " QRS=" + f(m.qrs) + "с " + " QT=" + f(m.qt) + "с ";
  if (m.rate > 0) l2 += " QTд=" + f(m.expectedQT) + "с ";
  add(BookLine::Measurement, l2);

  // Three digits: a deviation of 100 % or more stays a number.
  std::string l3 = "СП=" + std::string(m.qt > m.expectedQT ? "+" : m.qt < m.expectedQT ? "-" : "") +
                   FixedDigits(std::fabs(m.qtDeviation), 3, 0) + "%";
  if (m.rate > 0) {
    // Both corrections use the cycle length at the whole-number rate: for 75 r is 0.8, so a QT of
    // 0.400 gives 0.447 by the square root and 0.431 by the cube root.
    out.roundedRate = static_cast<int>(std::lrint(m.rate));
    const double r = 60.0 / out.roundedRate;
    l3 += "  QTc(B)=" + f(m.qt / std::sqrt(r)) + "с  QTc(F)=" + f(m.qt / std::exp(std::log(r) / 3)) + "с";
  }
  add(BookLine::Measurement, l3);

  // A zaklPrint of 1 prints only a doctor's conclusion, under a fixed title; 0 prints whichever
  // `doctor` selects; other values leave the block out.
  if (!in.conclusionOff && (in.zaklPrint == 0 || (in.zaklPrint == 1 && in.doctor))) {
    if (in.zaklPrint == 1)
      add(BookLine::Title, "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ");
    else
      add(BookLine::Title, in.doctor ? in.doctorCaption : in.showCompZakl ? in.compCaption : std::string());
    if (in.doctor) {
      for (const FooterText& t : in.doctorItems) add(BookLine::Conclusion, t.text, t.style);
    } else {
      for (const std::string& s : in.lines.zakl) add(BookLine::Conclusion, s);
      if (in.lines.printDinamika)
        for (const std::string& s : in.lines.serialAnalis < 2 ? in.lines.din : in.lines.taktDin)
          add(BookLine::Conclusion, s);
    }
  }
  if (in.podpis) add(BookLine::Signature, in.doctorPodpis + kUnderscores + "   ");
  return out;
}

// With one unit per character and a limit of 10, "alpha beta gamma" gives "alpha " and "beta
// gamma". A text that fits returns as it is, outer spaces included; only a text to be cut is
// trimmed.
std::vector<std::string> WrapBookLine(const std::string& text, int limit,
                                      const std::function<int(const std::string&)>& width) {
  if (width(text) <= limit) return {text};
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::vector<std::string> out;
  std::string line;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    // The cut is made at a space byte, which in UTF-8 is never part of a longer character, so
    // Cyrillic letters stay whole.
    std::size_t end = trimmed.find(' ', pos);
    end = end == std::string::npos ? trimmed.size() : end + 1;
    const std::string word = trimmed.substr(pos, end - pos);
    pos = end;
    if (width(line) + width(word) <= limit) {
      line += word;
    } else {
      out.push_back(line);
      line = word;
    }
  }
  out.push_back(line);
  // A first word wider than the limit leaves an empty line before it.
  if (out.size() > 1 && out.front().empty()) out.erase(out.begin());
  return out;
}

// Tags are handled in the order of the table, not of the line, and the last one that sets `print`
// wins. A blank doctor beside the number still prints, since the number comes later in the table;
// a blank address beside the number drops the line.
std::optional<std::string> ReplaceTitleTags(const std::string& line, const TitleTagValues& v) {
  struct Tag {
    const char* tag;
    const std::string* value;
    bool always;
  };
  const Tag tags[] = {
      {"<Office/>", &v.office, false},        {"<Amcart/>", &v.card, false},
      {"<Doctor/>", &v.doctor, false},        {"<Otdel/>", &v.department, false},
      {"<Area/>", &v.area, false},            {"<Palata/>", &v.area, false},
      {"<NumECG/>", &v.number, true},         {"<fio/>", &v.fio, true},
      {"<Birthyear/>", &v.birthYear, true},   {"<Birthday/>", &v.birthday, true},
      {"<Age/>", &v.age, true},               {"<POL/>", &v.sex, true},
      {"<Address/>", &v.address, false},      {"<Workplace/>", &v.workplace, false},
      {"<Policy/>", &v.policy, false},        {"<Constitution/>", &v.constitution, true},
      {"<AD/>", &v.pressure, false},          {"<Medic/>", &v.medicament, false},
      {"<RegArea/>", &v.regArea, false},      {"<Diagnosys/>", &v.diagnosis, true},
      {"<DateTime/>", &v.dateTime, true},
  };
  std::string s = line;
  bool print = true;
  for (const Tag& t : tags) {
    const std::size_t at = s.find(t.tag);
    if (at == std::string::npos) continue;
    s.replace(at, std::char_traits<char>::length(t.tag), *t.value);
    if (t.always)
      print = true;
    else if (t.value->find_first_not_of(" \t") == std::string::npos)
      print = false;
  }
  if (!print) return std::nullopt;
  return s;
}

// The year counts only once the birthday is reached: born 11.03.1980, a study on 10.03.2024 gives
// 43, on the next day 44.
std::string TitleAge(int inputYear, int inputMonth, int inputDay, int birthYear, int birthMonth, int birthDay) {
  int age = inputYear - birthYear;
  if (inputMonth < birthMonth || (inputMonth == birthMonth && inputDay < birthDay)) --age;
  return std::to_string(age);
}

std::string TitleDateTime(int year, int month, int day, int hour, int minute) {
  static const char* const months[] = {"января ", "февраля ", "марта ",    "апреля ",  "мая ",    "июня ",
                                       "июля ",   "августа ", "сентября ", "октября ", "ноября ", "декабря "};
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d %s%04dг  %02d:%02d", day, months[std::clamp(month, 1, 12) - 1], year, hour,
                minute);
  return buf;
}

std::string TitleConstitution(int code) {
  switch (code) {
    case 0: return "Нормостеник";
    case 1: return "Гиперстеник";
    case 2: return "Астеник ";
    default: return {};
  }
}

std::string TitleMedicament(int code) {
  static const char* const names[] = {"сердечные гликозиды", "хинидин",        "кордарон",
                                      "пр. антиритмические", "нитропрепараты", "Антогонисты Ca",
                                      "Б-блокаторы",         "антигипертензионные", "диуретики"};
  // An unknown code gives an empty text, and as the medicament tag is optional, that can drop its
  // whole title line.
  return code >= 1 && code <= 9 ? names[code - 1] : std::string();
}

std::string TitlePressure(int systolic, int diastolic) {
  return systolic != 0 ? std::to_string(systolic) + "/" + std::to_string(diastolic) : std::string();
}

int BookTitleX(int alignment, int halfWidth, int w) {
  if (alignment == 2) return halfWidth + 200 + (halfWidth - w) / 2;
  if (alignment == 1) return 2 * halfWidth - w - 200;
  return halfWidth + 200;
}

// Probes are placed strictly in order, and each loop stops at the first that does not fit, even if
// a later, lower one would. `placed` is therefore both the count and the index of the next probe.
BookProbes PlaceBookProbes(const BookProbesInput& in) {
  BookProbes out;
  if (!in.printProbes || in.heights.empty()) return out;
  const int n = static_cast<int>(in.heights.size());
  auto h = [&](int i) { return in.heights[static_cast<std::size_t>(i)]; };
  // Left half.
  if (in.form == 2) {
    int y = 10;
    for (int i = 0; i < n && y + h(i) <= in.pageHeight; ++i) {
      out.left.push_back({i, 0, y});
      y += h(i);
      out.placed = i + 1;
    }
  } else {
    // `used` measures the page and `y` the picture, which starts under the lines. With pageHeight
    // 2000, leftUsed 500 and two blocks of 600 the limit is 1660: the first reaches 1100, the
    // second would reach 1700 and stays out.
    int used = in.leftUsed, y = 0;
    for (int i = 0; i < n && used + h(i) <= in.pageHeight - 340; ++i) {
      out.left.push_back({i, 0, y});
      used += h(i);
      y += h(i);
      out.placed = i + 1;
    }
  }
  // Right half, after the title.
  const bool allPlaced = in.placeOnTitul ? n - 1 < out.placed : true;
  if (allPlaced) return out;
  const int limit = in.form == 2 ? in.pageHeight : in.pageHeight - 110;
  // `used` counts from the title's end in both forms, while `y` is a page coordinate in form 2 and
  // starts from 0 in form 1.
  int used = in.titleEnd, y = in.form == 2 ? in.titleEnd : 0;
  const int x = in.form == 2 ? in.halfWidth + 200 : 0;
  for (int i = out.placed; i < n && used + h(i) <= limit; ++i) {
    out.right.push_back({i, x, y});
    used += h(i);
    y += h(i);
    out.placed = i + 1;
  }
  return out;
}

}  // namespace talvesk::reports
