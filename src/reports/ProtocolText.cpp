/*
 * Turns a study's numbers, patient record and conclusion lists into styled paragraphs of a report
 * document. FillProtocolText drives a printed protocol: patient lines, measurements, conclusion,
 * then dynamics and recommendations, with the other fill methods doing the parts. Text goes into
 * the shared document in call order, and an append lands in whatever paragraph was added last, so
 * moving a call moves its text to another line. FillECGInfo also keeps the strings it wrote, for
 * reading back after the call.
 */
#include "reports/ProtocolText.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdio>

#include "core/PacientInfo.h"
#include "core/SystemHelpers.h"

namespace talvesk::reports {

namespace {

// Characters, not bytes: the texts are UTF-8 and mostly Cyrillic.
int chars(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: "ЧСС" is six bytes but gives 3.
  int n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string firstChars(const std::string& s, int count) {
  std::size_t i = 0;
  int n = 0;
  for (; i < s.size(); ++i) {
    // The test stops at the lead byte of character count+1, so the continuation bytes of the last
    // kept character are still taken and no letter is cut in half. A shorter string runs to its
    // end and comes back whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == count) break;
  }
  return s.substr(0, i);
}

}  // namespace

std::string FormatFixed(double v, int precision, int decimals, char separator) {
  // Rounding happens here, on the scaled value, and not in snprintf: with 3 decimals 0.0005
  // becomes 0.5 plus the nudge, rounds to 1 and prints as 0.001.
  const double scale = std::pow(10.0, decimals);
  // Halves away from zero; the small nudge keeps 0.0005 written in binary as
  // 0.000499999... on the side a decimal reader expects.
  double r = std::round(v * scale + std::copysign(1e-7, v)) / scale;
  // Rounding -0.3 to no decimals gives negative zero, which compares equal to 0 and is replaced by
  // the positive one.
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  // The limit is tested on the rounded value, so 999.6 with precision 3 and no decimals counts as
  // 1000 and is written as 1.00E+03. The exponent form starts from the unrounded number and has
  // precision - 1 decimals.
  if (std::fabs(r) >= std::pow(10.0, precision)) {
    std::snprintf(buf, sizeof buf, "%.*E", std::max(0, precision - 1), v);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  }
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = separator;
  return s;
}

bool WrapWords(int width, std::string& s, std::vector<std::string>& lines) {
  if (chars(s) <= width) return false;
  lines.clear();
  const auto b = s.find_first_not_of(' ');
  // Outer blanks go before the split. A text of nothing but blanks becomes empty, skips the loop
  // and yields one empty line.
  s = b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
  std::string piece;
  while (!s.empty()) {
    const auto blank = s.find(' ');
    // A word carries the blank after it, and that blank counts towards the width. With width 5,
    // "ab cd ef" gives "ab " and "cd ef". A word is at least one byte long, so s shrinks on each
    // pass and the loop ends.
    const std::string word = blank == std::string::npos ? s : s.substr(0, blank + 1);
    s.erase(0, word.size());
    if (chars(piece) + chars(word) <= width) {
      piece += word;
    } else {
      lines.push_back(piece);
      piece = word;
    }
  }
  // The piece still being built is written after the loop; without this the last line would be
  // lost.
  lines.push_back(piece);
  return true;
}

// Writes label and value pairs in a fixed order, since the appended labels rely on which paragraph
// came just before. With compact set and split not set, most values run on in the same line; split
// opens more paragraphs. Verification leaves out the axis, Sokolov, P and СП values and marks
// values outside fixed limits with style 8.
void ProtocolText::FillECGInfo(const EcgMeasurements& m, bool compact, bool split, bool verification) {
  const int label = m_set.labelStyle();
  const char sep = m_set.decimalSeparator;
  // Starting count, raised below for optional values. Without RR, but with PQ, P and a rate above
  // 0, it ends at 7 + 1 + 1 + 2 = 11.
  m_paramLines = m_set.showRR ? 8 : 7;
  // Cleared first so that a value skipped this time reads back as empty and not as the text of an
  // earlier call.
  m_texts = MeasurementTexts{};
  // A label opens a paragraph when split or not compact, else it is appended
  // in its form with a leading blank.
  const bool newPara = split || !compact;
  auto newLabel = [&](const std::string& text) { m_doc.addParagraph(text, label, 0); };
  auto splitLabel = [&](const std::string& text, const std::string& appended) {
    if (newPara) newLabel(text);
    else m_doc.append(appended, label);
  };
  // Keeps a copy of exactly what was printed, without label or unit. A null target, as for RR,
  // means the text is only printed.
  auto value = [&](const std::string& text, int style, std::string* stored) {
    m_doc.append(text, style);
    if (stored) *stored = text;
  };
  auto outside = [](double v, double lo, double hi) { return v < lo || v > hi; };
  // The rate or its range (minimum, mean, maximum by the "differs" rules).
  auto range = [&](auto f, int p, int d) {
    if (!m.irregular) return FormatFixed(f(m.rate), p, d, sep);
    std::string s = FormatFixed(f(m.rateMin), p, d, sep);
    if (m.rate != m.rateMin) s += "-" + FormatFixed(f(m.rate), p, d, sep);
    if (m.rate != m.rateMax) s += "-" + FormatFixed(f(m.rateMax), p, d, sep);
    return s;
  };
  // An irregular rhythm is judged by its maximum: a range of 44 to 50 gets style 8 under
  // verification because 50 is above 47. Both limits themselves count as inside, and flutter turns
  // the marking off.
  const double decidingRate = m.irregular ? m.rateMax : m.rate;
  const int rateStyle = !m.flutter && verification && outside(decidingRate, 43, 47) ? 8 : 1;

  // Heart rate.
  newLabel("ЧСС= ");
  value(range([](double r) { return r; }, 3, 0), rateStyle, &m_texts.CSS);
  m_doc.append(m.flutter ? " уд/мин" : " уд/мин ", label);
  // RR interval.
  if (m_set.showRR) {
    newLabel("RR= ");
    // A rate of 0 would divide by zero, so it gives an RR of 0.
    value(range([](double r) { return r > 0 ? 60.0 / r : 0.0; }, 5, 3), rateStyle, nullptr);
    m_doc.append(m.flutter ? "с" : "c ", label);
  }
  // Electrical axis.
  if (!verification && m.channelCount > 3) {
    splitLabel("Эл.ось ", " Эл.ось ");
    // Class 8 has no angle to print, and class 0 has no name; the classes between them can show
    // both.
    if (m.axisClass < 8) {
      value(FormatFixed(m.axis, 4, 0, sep), 1, &m_texts.ElOs);
      m_doc.append(m_set.printElOsDirect ? "°-" : "°", label);
    }
    if (m.axisClass > 0 && m_set.printElOsDirect) {
      // The name is cut to 14 characters before it is stored, so the stored text matches the
      // printed one.
      m_texts.ElOsDirect = firstChars(m.axisName, 14);
      if (newPara) m_doc.addParagraph(m_texts.ElOsDirect, 1, 0);
      else m_doc.append(m_texts.ElOsDirect, 1);
    }
  }
  // Sokolov index.
  if (!verification) {
    splitLabel("Инд.Сок.=", "  Инд.Сок.=");
    value(FormatFixed(m.sokolov, 4, 1, sep), 1, &m_texts.Sokolov);
  }
  // PQ with its range, and P.
  if (m.pq > 0) {
    ++m_paramLines;
    newLabel("PQ=");
    value(FormatFixed(m.pq, 5, 3, sep), verification && outside(m.pq, 0.1537, 0.177) ? 8 : 1, &m_texts.PQ);
    m_doc.append("с ", label);
    if (m.pqFrom > 0) {
      // The PQ range opens a paragraph of its own, and what is appended next continues that line.
      // The stored PQ text holds the single value without the range.
      m_doc.addParagraph("   " + FormatFixed(m.pqFrom, 5, 3, sep), 1, 0);
      m_doc.append("-", label);
      m_doc.append(FormatFixed(m.pqTo, 5, 3, sep), 1);
    }
    if (!verification && m.p > 0) {
      ++m_paramLines;
      // Looks at compact alone, so P stays on the line before it even when split sends other
      // labels to new paragraphs.
      if (compact) m_doc.append(" P=", label);
      else newLabel("P=");
      value(FormatFixed(m.p, 5, 3, sep), 1, &m_texts.P);
      m_doc.append("с ", label);
    }
  }
  // QRS: appended only after a PQ on the same line.
  if (!newPara && m.pq > 0) m_doc.append(" QRS=", label);
  else newLabel("QRS=");
  value(FormatFixed(m.qrs, 5, 3, sep), verification && outside(m.qrs, 0.0881, 0.10131) ? 8 : 1, &m_texts.QRS);
  m_doc.append("с ", label);
  // QT and the expected QT.
  splitLabel("QT=", " QT=");
  value(FormatFixed(m.qt, 5, 3, sep), verification && outside(m.qt, 0.4799, 0.5521) ? 8 : 1, &m_texts.QT);
  m_doc.append("с ", label);
  if (m.rate > 0) {
    ++m_paramLines;
    // Rounds to a whole rate; in the default rounding mode a half goes to the even number, so 72.5
    // gives 72.
    m_css = static_cast<int>(std::nearbyint(m.rate));
    splitLabel("QTд=", " QTд=");
    value(FormatFixed(m.expectedQT, 5, 3, sep), 1, &m_texts.QTd);
    m_doc.append("с ", label);
  }
  // Systolic index.
  if (!verification) {
    if (compact) m_doc.append(" СП=", label);
    else newLabel("СП=");
    // The sign comes from comparing QT with the expected QT, and the deviation adds its size only:
    // QT 0.40 against 0.38 with a deviation of 5 prints "+5". Equal values get a blank in place of
    // the sign.
    const std::string sign = m.qt > m.expectedQT ? "+" : m.qt < m.expectedQT ? "-" : " ";
    value(sign + FormatFixed(std::fabs(m.systolicDeviation), 2, 0, sep), 1, &m_texts.SP);
    m_doc.append("%", label);
  }
  // Corrected QT (Bazett, and Fridericia in the full form). A rate that
  // rounds to 0 has no RR to correct by.
  if (m.rate > 0) {
    ++m_paramLines;
    m_css = static_cast<int>(std::nearbyint(m.rate));
    // The correction uses the whole rate. At 75 beats RR is 0.8, so a QT of 0.36 gives 0.402 by
    // the square root and 0.388 by the cube root.
    const double rr = m_css > 0 ? 60.0 / m_css : 0;
    splitLabel("QTc(B)=", " QTc(B)=");
    value(FormatFixed(rr > 0 ? m.qt / std::sqrt(rr) : 0, 5, 3, sep), 1, &m_texts.QTcB);
    m_doc.append("с ", label);
    if (!compact) {
      newLabel("QTc(F)=");
      value(FormatFixed(rr > 0 ? m.qt / std::cbrt(rr) : 0, 5, 3, sep), 1, &m_texts.QTcF);
      m_doc.append("с ", label);
    }
  }
}

void ProtocolText::writeLines(const std::vector<StyledLine>& lines) {
  for (const auto& l : lines) m_doc.addParagraph(l.text, l.style, 0);
}

void ProtocolText::FillCompDecision(const std::vector<StyledLine>& zakl, const std::string& screeningText, bool clear) {
  // FillProtocolText passes false here, because clearing would drop the patient and measurement
  // lines already written.
  if (clear) m_doc.clear();
  // An empty conclusion still takes up a line of its own.
  if (zakl.empty()) m_doc.addParagraph("  ", 0, 0);
  writeLines(zakl);
  if (m_set.screen) {
    m_doc.addParagraph("", 2, 0);
    m_doc.addParagraph("Скрининг: ", 2, 0);
    m_doc.append(screeningText, 1);
  }
}

void ProtocolText::FillDinamika(const std::vector<StyledLine>& din, bool clear) {
  if (clear) m_doc.clear();
  writeLines(din);
}

void ProtocolText::FillTaktikaDin(const std::vector<StyledLine>& taktDin) {
  for (const auto& l : taktDin) {
    // WrapWords empties the string it splits, so it works on a copy and the original line stays
    // available.
    std::string s = l.text;
    std::vector<std::string> pieces;
    // A line that fits is written unchanged, leading blanks included; a wrapped one loses its
    // outer blanks.
    if (!WrapWords(85, s, pieces)) {
      m_doc.addParagraph(l.text, l.style, 0);
      continue;
    }
    for (const auto& piece : pieces) m_doc.addParagraph(piece, l.style, 0);
  }
}

void ProtocolText::FillReportHeader(const std::string& titleLine, const std::filesystem::path& logo) {
  m_doc.addParagraph("", 5, 4);
  m_doc.addParagraph(ReportHeaderLine(titleLine), 5, 4);
  if (logo.empty()) return;
  // A logo that cannot be read is left out rather than failing the print.
  const QImage image(QString::fromStdString(logo.string()));
  if (!image.isNull()) m_doc.addImage(image, 0);
}

int AgeAt(int birthYear, int birthMonth, int birthDay, int year, int month, int day) {
  int age = year - birthYear;
  // For a birth on 15 May 1980, a study on 14 May 2020 gives 39 and one on 15 May gives 40.
  if (month < birthMonth || (month == birthMonth && day < birthDay)) --age;
  return age;
}

std::string ConstitutionName(int value) {
  static const char* const names[] = {"Нормостеник", "Гиперстеник", "Астеник "};
  return value >= 0 && value < 3 ? names[value] : "";
}

std::string MedicationName(int code) {
  static const char* const names[] = {"сердечные гликозиды", "хинидин",        "кордарон",
                                      "пр. антиритмические", "нитропрепараты", "Антогонисты Ca",
                                      "Б-блокаторы",         "антигипертензионные", "диуретики"};
  // Codes start at 1 and the table at 0, so code 3 reads entry 2.
  return code >= 1 && code <= 9 ? names[code - 1] : "";
}

namespace {

std::string trim(const std::string& s) {
  // Strips blanks only; tabs and line ends stay.
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string shortDate(int d, int m, int y) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

}  // namespace

// The order of the sections is the order on paper. Without the header the patient lines, diagnoses
// and measurements are all left out, while the recommendations are printed only in that case.
void ProtocolText::FillProtocolText(const TPacientInfo& r, const ProtocolFacts& f, bool withHeader, bool newPage,
                                    bool album, bool noConclusion, bool doctor) {
  const int label = m_set.labelStyle();
  const std::string blanks25(25, ' ');
  if (withHeader) {
    std::string number;
    // A server number wins when global numbering is on. Otherwise the record's own number is used,
    // with ".L" added for global numbering on a study from the centre: 15 becomes "№15.L".
    if (f.serverStudyId > 0 && f.globalNumeration) number = "№" + std::to_string(f.serverStudyId);
    else if (f.globalNumeration && f.fromCentre) number = "№" + std::to_string(r.PacientNum) + ".L";
    else number = "№" + std::to_string(r.PacientNum);
    // Age is counted to the day of the recording, not to the day of printing.
    const int age = AgeAt(r.BirthYear(), r.BirthMonth(), r.BirthDayOfMonth(), r.InputYear(), r.InputMonth(),
                          r.InputDay());
    const std::string pressure = std::to_string(r.ADS()) + "/" + std::to_string(r.ADD());
    if (album) {
      m_doc.addParagraph(number, 1, label);
      m_doc.append(", год рожд. ", label);
      m_doc.append(std::to_string(r.BirthYear()), 1);
      m_doc.append(", возр. ", label);
      m_doc.append(std::to_string(age), 1);
      m_doc.append(", пол: ", label);
      m_doc.append(r.SexS(), 1);
      m_doc.append(" Конституция: ", label);
      m_doc.append(ConstitutionName(r.Constitution()), 1);
      if (r.ADS() > 0) {
        m_doc.append("   АД:", label);
        m_doc.append(pressure, 1);
      }
    } else {
      std::string text = f.ownerOrganization;
      // A name longer than 30 characters gets its own paragraph, and the text is emptied so that
      // the card, department and doctor start the next one.
      if (chars(text) > 30) {
        m_doc.addParagraph(text, 1, 0);
        text.clear();
      }
      if (!f.cardNumber.empty()) text += "  № карты: " + f.cardNumber;
      if (f.vvOtdel && !f.department.empty()) text += "   отделение:" + f.department;
      if (!r.Area().empty()) text += (f.vvPalata ? "   палата:" : "   участок:") + r.Area();
      if (!r.Doctor().empty()) text += "   направил:" + r.Doctor();
      m_doc.addParagraph(text, 1, 0);
      if (newPage) m_doc.pageBreakBeforeLast();
      m_doc.append("   " + shortDate(r.InputDay(), r.InputMonth(), r.InputYear()), label);

      m_doc.addParagraph(number + " " + r.FIO(), 1, 0);
      m_doc.append(", год рожд.", label);
      m_doc.append(std::to_string(r.BirthYear()), 1);
      m_doc.append(", возр.", label);
      m_doc.append(std::to_string(age), 1);
      m_doc.append(", пол: ", label);
      m_doc.append(r.SexS(), 1);

      if (!r.PolicyNum().empty() || !r.Address().empty() || !r.WorkPlace().empty()) {
        // An empty paragraph is opened first so that the items have a line to be appended to; the
        // flag puts the gap between items and not before the first.
        m_doc.addParagraph("", label, 0);
        bool any = false;
        auto item = [&](const std::string& value, const std::string& caption) {
          if (value.empty()) return;
          m_doc.append((any ? "   " : "") + caption, label);
          m_doc.append(value, 1);
          any = true;
        };
        item(r.Address(), "Адрес: ");
        item(r.WorkPlace(), "Место работы: ");
        item(r.PolicyNum(), "№ полиса: ");
      }

      m_doc.addParagraph("конституция: ", label, 0);
      m_doc.append(ConstitutionName(r.Constitution()), 1);
      if (r.ADS() > 0) {
        m_doc.append("   АД:", label);
        m_doc.append(pressure, 1);
      }
      // The same range as in MedicationName, so the caption is not printed without a name after
      // it.
      if (r.MedicamentCode() > 0 && r.MedicamentCode() < 10) {
        m_doc.append("   принимает: ", label);
        m_doc.append(MedicationName(r.MedicamentCode()), 1);
      }
    }
    if (f.vvDiagnos) {
      m_doc.addParagraph("Диагноз(ы): ", label, 0);
      try {
        auto name = [&](int code) {
          std::string n = f.diagnosisName ? f.diagnosisName(code) : std::string();
          // Codes 7 and 12 also show the days since the infarct, when known, as in "(30 дней)"
          // after the name.
          if ((code == 7 || code == 12) && r.DaysAfterInfarct() > 0)
            n += " (" + std::to_string(r.DaysAfterInfarct()) + " дней)";
          return trim(n);
        };
        const int c1 = r.DiagnosCode1(), c2 = r.DiagnosCode2();
        // A second code equal to the first is dropped. Both names are looked up before the value
        // is appended, so a throw from either leaves the caption with nothing after it.
        const std::string n1 = c1 > 0 ? name(c1) : "", n2 = c2 > 0 && c2 != c1 ? name(c2) : "";
        std::string value = !n1.empty() && !n2.empty() ? n1 + ", " + n2 : !n1.empty() ? n1 : n2;
        if (value.empty()) value = " обследование";
        m_doc.append(value, 1);
      } catch (...) {
        // No database: the diagnoses stay as far as they got.
      }
    }
    if (album) {
      m_doc.addParagraph("  ОПИСАНИЕ", 2, 2);
      m_doc.pageBreakBeforeLast();
      // Both calls ask for the compact form; the album page also splits it, since its description
      // has a page to itself.
      FillECGInfo(f.measurements, true, true, false);
    } else {
      FillECGInfo(f.measurements, true, false, false);
    }
  }
  // A zaklPrint of 2 prints no conclusion, 0 prints the doctor's or the computer's, and 1 prints
  // the doctor's alone.
  if (!noConclusion && f.zaklPrint != 2) {
    auto caption = [&](const std::string& text) {
      if (album) m_doc.addParagraph("  " + text, 2, 2);
      else m_doc.addParagraph(blanks25 + text, label, 2);
    };
    if (f.zaklPrint == 0) {
      if (!f.pageOverflow) m_doc.addParagraph("", label, 0);
      // showCompZakl controls just the computer caption; the conclusion lines below are written
      // either way.
      if (doctor || f.showCompZakl) caption(doctor ? f.doctorCaption : f.compCaption);
      if (doctor) {
        for (const auto& it : f.doctorItems)
          if (!trim(it.text).empty()) m_doc.addParagraph(it.text, it.style, 0);
      } else {
        FillCompDecision(f.zakl, f.screeningText, false);
      }
    } else if (f.zaklPrint == 1 && doctor) {
      m_doc.addParagraph("", label, 0);
      caption("ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ");
      for (const auto& it : f.doctorItems)
        if (!trim(it.text).empty()) m_doc.addParagraph(it.text, it.style, 0);
    }
  }
  // This condition and the one for the closing block exclude each other, so the din list is not
  // printed twice.
  if (f.projectType == 1 && f.serialAnalis < 2 && !f.din.empty() && f.printDinamika) {
    if (!f.pageOverflow) m_doc.addParagraph("", label, 0);
    FillDinamika(f.din, false);
  }
  if (!withHeader && !f.takt.empty()) {
    m_doc.addParagraph("", label, 0);
    m_doc.addParagraph(blanks25 + "Рекомендации ", 2, 2);
    FillTaktika(f.takt);
  }
  if (f.projectType == 0 || f.serialAnalis > 1) {
    if (!f.taktDin.empty() && f.printDinamika) {
      m_doc.addParagraph("", label, 0);
      FillTaktikaDin(f.taktDin);
    }
    if (!f.din.empty()) {
      m_doc.addParagraph("", label, 0);
      FillDinamika(f.din, false);
    }
  }
  if (withHeader && album) {
    m_doc.addParagraph("", label, 0);
    m_doc.addParagraph("  КОММЕНТАРИЙ", 2, 2);
  }
}

}  // namespace talvesk::reports
