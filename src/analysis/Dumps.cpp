/*
 * Renders the tables of a WorkArea as lines of text, mostly tab-separated, for reading and
 * comparing the results of the analysis. The dump functions share the small helpers at the top,
 * which choose the leads, label the rows and format the numbers, so that fields line up under
 * their headings. FillParamTable first collects its data into ParamRow entries and then prints the
 * same rows several times, once per group of columns. The dumps and the parameter table only read
 * the WorkArea. ListLeadSamples is the exception: it copies samples into EcgSamplesRaw and, in
 * mode 1, loads the record again before and after the listing.
 */
#include "analysis/Dumps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/NameTables.h"
#include "analysis/Numeric.h"
#include "core/CodePage.h"

namespace talvesk::analysis {

namespace {

// Taking long widens the small integer types of the tables, so a byte entry prints as a number and
// not as a character.
std::string str(long v) { return std::to_string(v); }

// The number comes before the name, so lead 2 named II is labelled "2.II".
std::string leadLabel(const WorkArea& wa, int lead) { return str(lead) + "." + wa.LeadNames[lead]; }



// The leads of a column in LeadOrder order (positions and leads outside 1..12 are left out).
std::vector<int> columnLeads(const WorkArea& wa, int column) {
  std::vector<int> leads;
  // A columnLead result of 0 means there is no lead at this position; the order of the others is
  // kept.
  for (int k = 1; k <= wa.ChannelCount; ++k)
    if (const int lead = columnLead(wa, column, k)) leads.push_back(lead);
  return leads;
}

// The analysed leads: the first LeadCount entries of LeadOrder.
std::vector<int> analysedLeads(const WorkArea& wa) {
  std::vector<int> leads;
  // The limit kLeads keeps the index within LeadOrder when LeadCount is larger.
  for (int k = 1; k <= std::min<int>(wa.LeadCount, kLeads); ++k) {
    const int lead = wa.LeadOrder[k];
    if (lead >= 1 && lead <= kLeads) leads.push_back(lead);
  }
  return leads;
}

// The text in first fills the label field, so each cycle number stands over its value in rows
// built as a label followed by tabbed values.
std::string cycleNumberLine(const WorkArea& wa, int column, std::string first = {}) {
  for (int ci = 1; ci <= cycleCount(wa, column); ++ci) first += "\t" + str(ci);
  return first;
}

// Fixed 5.1, an empty field for 0.
std::string fixedOrEmpty(double v) { return v == 0.0 ? std::string{} : formatFixed(v, 5, 1); }

}  // namespace

// Rounds twice: to `precision` significant digits, then to `decimals` places. With 5 and 1,
// 1234.56 gives "1234.6", 12345.6 gives "12346.0" and 123456 gives "1.2346E+05". Infinities and
// NaN return early because the logarithm below needs a finite value.
std::string formatFixed(double x, int precision, int decimals) {
  if (!std::isfinite(x)) return x != x ? "NAN" : (x > 0 ? "INF" : "-INF");
  char buf[64];
  if (x != 0.0) {
    // Round to `precision` significant digits first; too many digits before the
    // point give the scientific form.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, x);
    const double rounded = std::strtod(buf, nullptr);
    // Counted on the rounded value, since rounding can add a digit: 99999.6 at precision 5 becomes
    // 100000, which has six digits and takes the scientific form.
    const int digitsBefore = static_cast<int>(std::floor(std::log10(std::fabs(rounded)))) + 1;
    if (digitsBefore > precision) {
      std::snprintf(buf, sizeof buf, "%.*E", precision - 1, rounded);
      return buf;
    }
    x = rounded;
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  std::string s = buf;
  // A small negative value such as -0.04 prints as "-0.0" at one decimal; the sign is dropped when
  // nothing but zeros follows it.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Prints the record-wide values first, then the rhythm marks of each column, and in a second pass
// over the columns the wave points of every cycle. The legend lines after the marks are fixed text
// and have to be kept in step with the codes by hand.
TextLines DumpRhythmTables(const WorkArea& wa) {
  TextLines out;
  out.push_back("R_R=" + str(wa.R_R) + "  Css=" + str(wa.Css) + "   micss=" + str(wa.micss) + "   macss=" + str(wa.macss));
  out.push_back("Ar_w=" + str(wa.Ar_w) + "   Ekstr=" + str(wa.Ekstr) + "  trepet=" + str(wa.trepet));
  const auto leads = analysedLeads(wa);
  std::string trem = "Trem:", asin = "Asin:";
  for (int lead : leads) {
    trem += "\t" + str(lead) + "=" + str(wa.Trem[lead]);
    asin += "\t" + str(lead) + "=" + str(wa.Asin[lead]);
  }
  out.push_back(trem);
  out.push_back(asin);

  const int columns = columnCount(wa);
  for (int c = 1; c <= columns; ++c) {
    const int n = cycleCount(wa, c);
    out.push_back("Столб " + str(c) + "  Cikl=" + str(wa.Cikl[c]) + "  RR_=" + str(wa.RR_[c]));
    std::string rr = "RR:";
    // Starts at 0, unlike the mark rows: RR has an entry before cycle 1, which is also read as the
    // predecessor of the first cycle when deviating cycles are marked.
    for (int ci = 0; ci <= n; ++ci) rr += "\t" + str(ci) + "-" + str(wa.RR(c, ci));
    out.push_back(rr);
    auto marks = [&](const char* title, const ColumnCycleBytes& t) {
      std::string line = title;
      for (int ci = 1; ci <= n; ++ci) line += "\t" + str(ci) + "=" + str(t(c, ci));
      out.push_back(line);
    };
    marks("Arit:", wa.Arit);
    out.push_back(
        "1. арит RR<RR ср.   5.2ц=2RR  6.RR>=2RR  7-2ц=1RR  8-арит RR>RRср.\t 1,5,7-помечается к/цикл после "
        "короткого RR   6,8-после длинного RR");
    marks("Eks:", wa.Eks);
    out.push_back(
        "0-нет  1-Над.Э  2-предс эпизод  3-артеф.  4-жел.э  5-аберант  6-Ж.или А. эпизод  7,8,9-един. прех "
        "БПН,БЛН,WPW   10-жел парасистола");
    marks("Pre:", wa.Pre);
    out.push_back("0-нет  2-БПН  3-БЛН  4-WPW");
    std::string porad = "Porad:";
    // Porad is printed by position and not by lead, so entries that columnLeads would leave out
    // still show here.
    for (int k = 1; k <= std::min<int>(wa.ChannelCount, kLeads); ++k) porad += str(wa.Porad(c, k)) + ",";
    out.push_back(porad);
    out.push_back(" Исключены (isk[n,ci]): ");
    out.push_back(cycleNumberLine(wa, c, "   "));
    for (int lead : columnLeads(wa, c)) {
      std::string line = leadLabel(wa, lead);
      for (int ci = 1; ci <= n; ++ci) line += "\t" + str(wa.isk(lead, ci));
      out.push_back(line);
    }
  }

  for (int c = 1; c <= columns; ++c) {
    for (int ci = 1; ci <= cycleCount(wa, c); ++ci) {
      out.push_back("ci=" + str(ci) + "  X6=" + str(wa.X6(c, ci)) + "  X13=" + str(wa.X13(c, ci)) +
                    "  Xt=" + str(wa.Xt(c, ci)));
      out.push_back("n\tizl\tdiz\tuiz\tQn\tQ0\tR1\tS1\tR\tS0\tR2\tS2\tST");
      for (int lead : columnLeads(wa, c)) {
        std::string line = leadLabel(wa, lead) + "\t" + str(wa.izl(lead, ci)) + "\t" + str(wa.diz(lead, ci)) + "\t" +
                           formatFixed(wa.uiz(lead, ci), 7, 2);
        // The order of these tables must match the heading pushed above the loop. uiz is printed
        // apart from them because it needs decimals.
        for (const LeadCycleTable* t : {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST})
          line += "\t" + str((*t)(lead, ci));
        out.push_back(line);
      }
    }
  }
  return out;
}

namespace {

// Per column a line of the cycle numbers, then per lead of the column one value of every cycle.
template <class Value>
TextLines leadCycleRows(const WorkArea& wa, Value value) {
  // The value callback gets (lead, cycle) and must return text, as its result is appended to a
  // tab. A column without leads still yields its line of cycle numbers.
  TextLines out;
  for (int c = 1; c <= columnCount(wa); ++c) {
    out.push_back(cycleNumberLine(wa, c));
    for (int lead : columnLeads(wa, c)) {
      std::string line = leadLabel(wa, lead);
      for (int ci = 1; ci <= cycleCount(wa, c); ++ci) line += "\t" + value(lead, ci);
      out.push_back(line);
    }
  }
  return out;
}

}  // namespace

TextLines DumpCycleUiz(const WorkArea& wa) {
  // Five significant digits here against seven in DumpRhythmTables: a uiz of 1234.56 reads 1234.60
  // in this dump and 1234.56 in the other.
  return leadCycleRows(wa, [&](int lead, int ci) { return formatFixed(wa.uiz(lead, ci), 5, 2); });
}

TextLines DumpCycleClasses(const WorkArea& wa) {
  return leadCycleRows(wa, [&](int lead, int ci) { return str(wa.LeadCycleClass(lead, ci)); });
}

// For each cycle the first row holds the points of the column and the rows after it those of the
// single leads, all under the same point numbers 1 to 20.
TextLines DumpReferencePoints(const WorkArea& wa) {
  TextLines out;
  out.push_back("Опорные интервалы:  Op1=" + str(wa.Op1) + "  Op13=" + str(wa.Op13) + "  Op15=" + str(wa.Op15) +
                "  Op18=" + str(wa.Op18) + "  Op20=" + str(wa.Op20));
  std::string pointNumbers;
  for (int p = 1; p <= 20; ++p) pointNumbers += "\t" + str(p);
  for (int c = 1; c <= columnCount(wa); ++c) {
    out.push_back("Istl=" + str(c));
    for (int ci = 1; ci <= cycleCount(wa, c); ++ci) {
      out.push_back("Цикл " + str(ci));
      out.push_back(pointNumbers);
      std::string columnLine;
      for (int p = 1; p <= 20; ++p) {
        const auto* t = wa.ColumnPoints.of(p);
        // A point without a column table, and point 5 in any case, leaves an empty field. The tab
        // is still written, otherwise the later points would slip under the wrong numbers.
        columnLine += "\t" + (t && p != 5 ? str((*t)(c, ci)) : std::string{});
      }
      out.push_back(columnLine);
      for (int lead : columnLeads(wa, c)) {
        std::string line = leadLabel(wa, lead);
        for (int p = 1; p <= 20; ++p) line += "\t" + str(wa.KeyPoints(lead, ci, p));
        out.push_back(line);
      }
      out.push_back({});
    }
  }
  return out;
}

// Every lead takes two fields, for parameters 1 and 2. The heading therefore adds a second tab
// after each lead label, and the TC, Har and cycle rows must go on writing exactly two fields per
// lead.
TextLines DumpLeadParams(const WorkArea& wa) {
  TextLines out;
  for (int c = 1; c <= columnCount(wa); ++c) {
    const auto leads = columnLeads(wa, c);
    std::string header, tc = "TC", har = "Har";
    for (int lead : leads) {
      header += "\t" + leadLabel(wa, lead) + "\t";
      tc += "\t" + fixedOrEmpty(wa.TC(lead, 1)) + "\t" + fixedOrEmpty(wa.TC(lead, 2));
      // The indexes of Har run the other way round from TC: the parameter comes first, then the
      // lead.
      har += "\t" + fixedOrEmpty(wa.Har(1, lead)) + "\t" + fixedOrEmpty(wa.Har(2, lead));
    }
    out.push_back(header);
    out.push_back(tc);
    out.push_back(har);
    for (int ci = 1; ci <= cycleCount(wa, c); ++ci) {
      std::string line = str(ci);
      for (int lead : leads) line += "\t" + fixedOrEmpty(wa.C3(lead, ci, 1)) + "\t" + fixedOrEmpty(wa.C3(lead, ci, 2));
      out.push_back(line);
    }
  }
  return out;
}

TextLines DumpPAmplitudes(const WorkArea& wa) {
  TextLines out;
  out.push_back(" ампл. Р_Т, Р_bl");
  // Both amplitudes share one tab field, so a zero gets a visible placeholder instead of being
  // left empty: 12 and 0 print as "12 __ ".
  auto amp = [](int v) { return v == 0 ? std::string("__ ") : str(v); };
  for (int c = 1; c <= columnCount(wa); ++c) {
    const auto leads = columnLeads(wa, c);
    std::string header;
    for (int lead : leads) header += "\t" + leadLabel(wa, lead);
    out.push_back(header);
    for (int ci = 1; ci <= cycleCount(wa, c); ++ci) {
      std::string line = str(ci);
      for (int lead : leads) line += "\t" + amp(wa.PAmplitudeTP(lead, ci)) + " " + amp(wa.PAmplitudeBL(lead, ci));
      out.push_back(line);
    }
    out.push_back({});
  }
  return out;
}

// ---- Parameter table ------------------------------------------------------

namespace {

// One row of the parameter table: values 1..46 (0 = empty field) and flags 1..15.
struct ParamRow {
  // Both arrays are one longer than their highest index, so that parameter and flag numbers serve
  // directly as indexes; entry 0 is not used. Whatever a row builder does not fill stays 0 and
  // prints as an empty field.
  std::string label;
  std::array<double, 47> values{};
  std::array<int, 16> flags{};
};

// Row 0 of TC belongs to the whole record and not to a lead. FillParamTable passes withFlags false
// for it, which leaves its flag fields empty.
ParamRow tcRow(const WorkArea& wa, int row, std::string label, bool withFlags) {
  ParamRow r;
  r.label = std::move(label);
  for (int i = 1; i <= 46; ++i) r.values[static_cast<std::size_t>(i)] = wa.TC(row, i);
  if (withFlags)
    for (int i = 1; i <= 15; ++i) r.flags[static_cast<std::size_t>(i)] = wa.LeadComplexFlags(row, i);
  return r;
}

ParamRow cycleRow(const WorkArea& wa, int lead, int cycle, std::string label) {
  ParamRow r;
  r.label = std::move(label);
  // C3 supplies parameters 1 to 30 only. The columns 42 to 45 of the amplitude section therefore
  // stay empty in rows built here.
  for (int i = 1; i <= 30; ++i) r.values[static_cast<std::size_t>(i)] = wa.C3(lead, cycle, i);
  if (cycle >= 1)  // the averaged complex (cycle 0) has no flags of its own
    for (int i = 1; i <= 15; ++i) r.flags[static_cast<std::size_t>(i)] = wa.P3(lead, cycle, i);
  return r;
}

// The name of a code value; a value outside its table is printed as a number.
std::string codeName(const NameTable& t, int v) {
  const auto name = t(v);
  return name ? std::string(*name) : str(v);
}

std::string flagText(int flag, int v) {
  // Zero is caught before any table is consulted, so it prints as an empty field even if the table
  // has a name for 0. codeName differs here: it looks up 0 like other values.
  if (v == 0) return {};
  const NameTable* table = nullptr;
  bool whole = false;
  switch (flag) {
    case 2: table = &PresenceNames; whole = true; break;
    case 9: table = &FlutterGradeNames; whole = true; break;
    case 10: case 11: table = &SharpnessNames; break;
    case 12: table = &STSlopeNames; break;
    case 13: table = &STBulgeNames; break;
    case 14: table = &PresenceNames; break;
    case 15: table = &SymmetryNames; break;
    default: table = &WaveShapeNames; break;  // 1 and 3..8
  }
  const auto name = (*table)(v);
  if (!name) return str(v);
  // Only flags 2 and 9 print their names in full; the other names are cut through utf8Left. A
  // value without a name has already been returned as an uncut number.
  return whole ? std::string(*name) : cp::utf8Left(*name, 7);
}

// Writes two heading lines, numbers and names, and then one line per row. The columns list sets
// both the choice and the order of the fields, so headings and values cannot drift apart.
void section(TextLines& out, const std::vector<ParamRow>& rows, const std::string& rowTitle,
             const std::vector<int>& columns) {
  std::string numbers = rowTitle, names;
  for (int i : columns) {
    numbers += "\t" + str(i);
    names += "\t" + std::string(ParamNames(i));
  }
  out.push_back(numbers);
  out.push_back(names);
  for (const auto& r : rows) {
    std::string line = r.label;
    for (int i : columns) {
      double v = r.values[static_cast<std::size_t>(i)];
      // Scaling has to come before formatting: 0.096 s would round to 0.1 at one decimal, but
      // reads 96.0 after it.
      if (i >= 22 && i <= 30) v *= 1000.0;  // seconds as milliseconds
      line += "\t" + fixedOrEmpty(v);
    }
    out.push_back(line);
  }
}

void flagSection(TextLines& out, const std::vector<ParamRow>& rows, const std::string& rowTitle, int from, int to) {
  std::string numbers = rowTitle, names;
  for (int i = from; i <= to; ++i) {
    numbers += "\t" + str(i);
    // The names of the flags follow those of the 46 values in ParamNames, so flag 1 takes name 47
    // and flag 15 name 61.
    names += "\t" + std::string(ParamNames(46 + i));
  }
  out.push_back(numbers);
  out.push_back(names);
  for (const auto& r : rows) {
    std::string line = r.label;
    for (int i = from; i <= to; ++i) line += "\t" + flagText(i, r.flags[static_cast<std::size_t>(i)]);
    out.push_back(line);
  }
}

// Both ends are included, so range(17, 30) gives 14 numbers; a above b gives an empty list.
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

void summaryLines(TextLines& out, const WorkArea& wa, std::span<const std::string> referralNames) {
  const auto& sc = wa.SummaryCodes;
  // Referral codes count from 1, so code 1 is entry 0 of the list. A code outside the list gives
  // empty text, which also covers an empty list.
  auto referral = [&](int code) {
    return code >= 1 && code <= static_cast<int>(referralNames.size()) ? referralNames[static_cast<std::size_t>(code - 1)]
                                                                       : std::string{};
  };
  out.push_back("Tp0[j]");
  out.push_back("1. Пол: " + std::string(SexNames(sc[1]).value_or("")) + "2. Эл.ось: " + codeName(AxisClassNames, sc[2]) +
                "    3. АД: " + codeName(PressureNames, sc[3]));
  // The second diagnosis is looked at only when the first is set: with sc[4] at 0 the whole line
  // is dropped, whatever sc[5] holds. A first code above 22 leaves the label without a name.
  if (sc[4] > 0) {
    std::string line = "4. Диагноз: ";
    if (sc[4] <= 22) line += referral(sc[4]);
    if (sc[5] >= 1 && sc[5] <= 22) line += ",   5." + referral(sc[5]);
    out.push_back(line);
  }
  out.push_back("6. Ритм:" + codeName(RhythmNames, sc[6]) + "       7. Выск.Эп:" + codeName(PresenceNames, sc[7]) +
                "     8. Эпизод:" + codeName(EpisodeNames, sc[8]) + "      9. Арит:" + codeName(SeverityNames, sc[9]));
  out.push_back("10. Э.позиц:" + codeName(HeartPositionNames, sc[10]) + "       11. Э.альтерн:" +
                codeName(PresenceNames, sc[11]) + "      12. Сниж.ЭКГ:" + codeName(PresenceNames, sc[12]));
  // Unlike the other codes on these lines, a medication code of 0 or less is left blank and not
  // looked up.
  out.push_back("13. Медикаменты: " + (sc[13] > 0 ? codeName(MedicationNames, sc[13]) : std::string{}) +
                "      14. Изменение PQ:" + codeName(PresenceNames, sc[14]));
  out.push_back("15. Перех.Зона:V" + str(sc[15]) + "      16. Констит.:" + codeName(ConstitutionNames, sc[16]));
  out.push_back("17. Надж.Эк:" + codeName(ExtrasystoleNames, sc[17]) + "      18. НЭ.полит:" +
                codeName(PresenceNames, sc[18]) + "      19. НЭ.ранняя:" + codeName(PresenceNames, sc[19]) +
                "      20. Выск.Н:" + codeName(ImpulseNames, sc[20]));
  out.push_back("21. Жел.Эк:" + codeName(ExtrasystoleNames, sc[21]) + "       22. ЖЭ.полит:" +
                codeName(PolytopyNames, sc[22]) + "      23. ЖЭ.плимор:" + codeName(PresenceNames, sc[23]));
  out.push_back("24. ЖЭ.ранняя:" + codeName(EarlyBeatNames, sc[24]) + "      25. Выск.Ж:" + codeName(ImpulseNames, sc[25]));
  out.push_back("26. Абер.Эк:" + codeName(ExtrasystoleNames, sc[26]) + "      27. А.полит:" +
                codeName(PresenceNames, sc[27]) + "      28. А.плимор:" + codeName(PresenceNames, sc[28]));
  out.push_back("29. А.ранн:" + codeName(PresenceNames, sc[29]) + "      30. Выск.А:" + codeName(ImpulseNames, sc[30]));
  out.push_back("31. Прех.:" + codeName(BlockNames, sc[31]) + "      32. Брад_Тах:" + codeName(RateNames, sc[32]) +
                "      33. Выр_ЖЭ:" + codeName(PresenceNames, sc[33]) + "      34. AV " + str(sc[34]) + ":1");
}

}  // namespace

// View 1 lists the cycles of one lead; other values list the analysed leads for one cycle, where
// cycle 0 selects the typical values in TC and a higher one the cycle's own values in C3. Leads
// and cycles from outside may be out of range: a bad lead in view 1 ends the table after the
// caption line, while the cycle is clamped to 0..kMaxCycles.
TextLines FillParamTable(const WorkArea& wa, const RecordCaption& caption, int view, int lead, int cycle,
                         std::span<const std::string> referralNames) {
  TextLines out;
  out.push_back(str(caption.number) + "  " + caption.fullName + "  " + str(caption.birthYear) + "   " + caption.sex);
  const bool byCycles = view == 1;
  if (byCycles && (lead < 1 || lead > kLeads)) return out;
  cycle = std::clamp(cycle, 0, kMaxCycles);
  out.push_back(byCycles ? "Отв." + wa.LeadNames[lead] : "Цикл=" + str(cycle));

  std::vector<ParamRow> rows;
  if (!byCycles && cycle == 0) {
    out.push_back("TC[n,i]    TP[n,i]");
    rows.push_back(tcRow(wa, 0, "0", false));
    for (int n : analysedLeads(wa)) rows.push_back(tcRow(wa, n, wa.LeadNames[n], true));
  } else if (!byCycles) {
    out.push_back("C3[n,ci,i]    P3[n,ci,i]");
    for (int n : analysedLeads(wa)) rows.push_back(cycleRow(wa, n, cycle, wa.LeadNames[n]));
  } else {
    out.push_back("TC[n,i]      TP[n,i]      C3[n,ci,i]     P3[n,ci,i]");
    rows.push_back(tcRow(wa, lead, "TC", true));
    // With six channels the longer of two columns sets the number of rows, whichever column the
    // lead is in. With Cikl 8 and 10, rows 0 to 10 follow the TC row.
    int last = wa.Cikl[1];
    if (wa.ChannelCount == 6 && wa.Cikl[2] > last) last = wa.Cikl[2];
    last = std::min(last, kMaxCycles);
    for (int ci = 0; ci <= last; ++ci) rows.push_back(cycleRow(wa, lead, ci, str(ci)));
  }
  const std::string rowTitle = byCycles ? "Цикл" : "Отв.";

  out.push_back("                                             А М П Л И Т У Д Ы");
  auto amplitudes = range(1, 14);
  for (int i = 42; i <= 45; ++i) amplitudes.push_back(i);
  section(out, rows, rowTitle, amplitudes);
  out.push_back("                      У Г Л Ы                        Д Л И Т Е Л Ь Н О С Т И");
  section(out, rows, rowTitle, range(17, 30));

  // These values come from row 0 of TC in every view, so the line is the same whichever lead or
  // cycle is shown.
  auto whole = [&](int i) { return str(roundHalfEven(wa.TC(0, i))); };
  out.push_back("Эл.ось=" + whole(16) + "   Возр=" + whole(15) + "   ЧСС=" + whole(31) + "   " + whole(32) + " - " +
                whole(33) + "   ЭпЧСС=" + whole(35) + "  Дней=" + whole(34) + "   СП=" + whole(46) +
                "   Соколов=" + whole(39));

  out.push_back("               П Р И З Н А К И ");
  flagSection(out, rows, rowTitle, 1, 9);
  flagSection(out, rows, rowTitle, 10, 15);

  // The summary codes describe the whole record, so they are added only to the table of typical
  // values.
  if (!byCycles && cycle == 0) summaryLines(out, wa, referralNames);
  return out;
}

// ---- Sample listing -------------------------------------------------------

std::string sampleListingLine(int position, int value, int scale, int offset) {
  // The empty text still becomes a line of the listing, so a gap in the samples shows as a blank
  // line and the rows keep their spacing.
  if (value == kNoSample) return {};
  if (scale == 0) scale = 1;  // a field that is no number counts as 0
  // The bar length is the scaled value shifted by 50, wrapped in steps of 174 into 0..174. With
  // scale 10 and offset 0, 300 gives 80 dashes, 2000 gives 250 and wraps to 76, and -800 gives -30
  // and wraps to 144. The wrap keeps the length from going negative before it is turned into a
  // string size.
  long len = roundHalfEven(static_cast<double>(value) / scale) + offset + 50;
  while (len < 0) len += 174;
  while (len > 174) len -= 174;
  return str(position) + "\t" + str(value) + "\t" + std::string(static_cast<std::size_t>(len), '-') + "#";
}

// Mode 1 lists EcgSamples after a fresh load of the record, mode 2 lists them as they stand and
// mode 3 lists the block means. A lead or mode out of range returns before anything in wa is
// touched.
TextLines ListLeadSamples(WorkArea& wa, AnalysisRecord& current, int mode, int lead, int first, int last, int scale,
                          int offset, const AnalysisStages& stages) {
  TextLines out;
  if (lead < 1 || lead > kLeads || mode < 1 || mode > 3) return out;
  // If the limits leave first above last, the listing is empty, but mode 1 still performs both
  // loads.
  first = std::max(first, 1);
  last = std::min(last, kSampleRows);
  if (mode == 1) LoadAnalysisRecord(wa, current, false, false, stages);
  const SampleTable& source = mode == 3 ? wa.LeadsMean5 : wa.EcgSamples;
  // The lead's raw samples in this range are overwritten and the lines are then built from them.
  // In mode 1 this happens between the two loads, so the text shows the samples as the first load
  // left them.
  for (int i = first; i <= last; ++i) wa.EcgSamplesRaw(lead, i) = source(lead, i);
  for (int i = first; i <= last; ++i) out.push_back(sampleListingLine(i, wa.EcgSamplesRaw(lead, i), scale, offset));
  if (mode == 1) LoadAnalysisRecord(wa, current, true, false, stages);
  return out;
}

std::optional<int> parseListingNumber(std::string_view text, std::string* message) {
  std::size_t k = 0;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
  // At least one digit must follow the optional sign, so "", "-" and "12 " with a trailing blank
  // are refused.
  const bool digits = k < text.size() && text.find_first_not_of("0123456789", k) == std::string_view::npos;
  // Nine digits at most keep the value within int: 999999999 fits, while ten digits might not.
  // Leading zeros count towards the nine.
  if (digits && text.size() - k <= 9) return std::atoi(std::string(text).c_str());
  if (message) *message = " не число " + std::string(text);
  return std::nullopt;
}

// Both failures return early with a message and without setting ok, so the caller has to check ok
// before using first and last.
ListingPrintRange listingPrintRange(const WorkArea& wa, std::string_view startText) {
  ListingPrintRange r;
  const auto start = parseListingNumber(startText, &r.message);
  if (!start) return r;
  if (*start < 1 || *start > wa.AnalysisSampleCount + 200) {
    r.message = " диапазон ";
    return r;
  }
  r.ok = true;
  r.first = *start;
  // Covers at most 107 samples, both ends included: a start of 1000 runs to 1106 unless the buffer
  // limit comes first.
  r.last = std::min(*start + 106, wa.SampleBufLen + 200);
  return r;
}

}  // namespace talvesk::analysis
