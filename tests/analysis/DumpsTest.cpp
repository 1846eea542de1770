/*
 * Checks the text dumps of the analysis work area line by line and field by field, along with the
 * number formatting, sample listing and name tables behind them. The Dumps fixture loads a
 * generated record, then writes cycle tables with known values, so each expected text can be
 * traced to an assignment in SetUp or in the test itself. The dumps return lines of tab-separated
 * fields, which the helpers count, split and search by prefix. Many checks use fixed line offsets,
 * so a line added to a dump moves the expectations after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "analysis/Dumps.h"
#include "analysis/NameTables.h"
#include "core/CodePage.h"

namespace talvesk::analysis {
namespace {

// Counts tabs plus one, so a trailing tab adds an empty field and an empty line still counts as
// one field.
int fields(const std::string& line) { return static_cast<int>(std::count(line.begin(), line.end(), '\t')) + 1; }

// Keeps empty fields, so an index matches the printed column even where cells are blank, and the
// result has as many entries as fields() reports. In most table rows entry 0 is the row label.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Returns lines.size() when no line starts with the prefix. A test can therefore assert that a
// section is absent by comparing with the size, and must rule that value out before using the
// result as an index.
std::size_t indexOf(const TextLines& lines, const std::string& prefix, std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k].rfind(prefix, 0) == 0) return k;
  return lines.size();
}

// A generated 12-lead record loaded into the work area, with the cycle tables
// filled from its known beats as a measurement would fill them.
class Dumps : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test may change the work area without
  // affecting another. The record is loaded first and the cycle tables are filled afterwards.
  void SetUp() override {
    ecg = test::generateSyntheticEcg(test::SyntheticEcgSpec{});
    record = test::recordFrom(ecg, 321);
    wa = makeWorkArea();
    LoadAnalysisRecord(*wa, record, true, false);
    cycles = static_cast<int>(ecg.beats.size());
    wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
    // Work area tables count cycles and leads from 1, while the beats vector counts from 0, hence
    // ci - 1 here.
    for (int ci = 1; ci <= cycles; ++ci) {
      const auto& b = ecg.beats[static_cast<std::size_t>(ci - 1)];
      wa->X6(1, ci) = static_cast<std::int16_t>(b.qrsOnset);
      wa->Xt(1, ci) = static_cast<std::int16_t>(b.tEnd);
      // An interval needs a following beat, so the last cycle gets none: with beats at ci = 1..n,
      // RR is written for 1..n - 1.
      if (ci < cycles) wa->RR(1, ci) = static_cast<std::int16_t>(ecg.beats[static_cast<std::size_t>(ci)].qrsOnset - b.qrsOnset);
      for (int lead = 1; lead <= 12; ++lead) {
        wa->R(lead, ci) = static_cast<std::int16_t>(b.rPeak);
        wa->uiz(lead, ci) = kNoDrift;
        // The classes repeat 1, 2, 0 over the cycles, so neighbouring columns differ and a dump
        // shifted by one cycle would show.
        wa->LeadCycleClass(lead, ci) = static_cast<std::uint8_t>(ci % 3);
        // Each key point holds its own number, so a printed value tells which point it came from.
        for (int p = 1; p <= 20; ++p) wa->KeyPoints(lead, ci, p) = static_cast<std::int16_t>(p);
      }
      wa->ColumnPoints.Point6(1, ci) = static_cast<std::int16_t>(b.qrsOnset);
      wa->ColumnPoints.Point5(1, ci) = 555;  // not one of the dumped column points
    }
    // Only lead 2 of cycle 1 gets a measured value. It prints as 0.13, while the other leads keep
    // kNoDrift and print as -100.00.
    wa->uiz(2, 1) = 0.126f;
    wa->PAmplitudeTP(1, 1) = 12;
    wa->R_R = 200;
    wa->Css = 75;
  }

  test::SyntheticEcg ecg;
  AnalysisRecord record;
  std::unique_ptr<WorkArea> wa;
  int cycles = 0;
};

TEST_F(Dumps, RhythmTables) {
  const auto lines = DumpRhythmTables(*wa);
  EXPECT_EQ(lines[0], "R_R=200  Css=75   micss=0   macss=0");
  EXPECT_EQ(lines[1], "Ar_w=0   Ekstr=0  trepet=0");
  EXPECT_EQ(fields(lines[2]), 13);
  EXPECT_EQ(split(lines[2])[1], "1=0");
  EXPECT_EQ(lines[3].rfind("Asin:", 0), 0u);
  EXPECT_EQ(lines[4], "Столб 1  Cikl=" + std::to_string(cycles) + "  RR_=0");
  EXPECT_EQ(fields(lines[5]), cycles + 2);  // "RR:" and cycles 0..Cikl
  // Field 0 is the label and field 1 is cycle 0, so cycle 1 is field 2. It shows the cycle number,
  // a dash and the distance between the first two onsets.
  EXPECT_EQ(split(lines[5])[2], "1-200");
  EXPECT_EQ(fields(lines[6]), cycles + 1);  // "Arit:" and cycles 1..Cikl
  EXPECT_EQ(lines[7].rfind("1. арит RR<RR ср.", 0), 0u);
  EXPECT_EQ(lines[12], "Porad:0,0,0,0,0,0,0,0,0,0,0,0,");
  EXPECT_EQ(lines[13], " Исключены (isk[n,ci]): ");
  EXPECT_EQ(fields(lines[14]), cycles + 1);
  EXPECT_EQ(split(lines[15])[0], "1.I");
  EXPECT_EQ(split(lines[26])[0], "12.V6");
  const auto first = indexOf(lines, "ci=1  X6=");
  ASSERT_LT(first, lines.size());
  EXPECT_EQ(lines[first + 1], "n\tizl\tdiz\tuiz\tQn\tQ0\tR1\tS1\tR\tS0\tR2\tS2\tST");
  for (int k = 2; k <= 13; ++k) EXPECT_EQ(fields(lines[first + static_cast<std::size_t>(k)]), 13);
  EXPECT_EQ(split(lines[first + 2])[3], "-100.00");
  EXPECT_EQ(split(lines[first + 3])[3], "0.13");
  // The offset counts from the title of cycle 1: +1 is the heading, +2 lead 1 and +3 lead 2, whose
  // 0.126 is rounded to two decimals.
  EXPECT_EQ(split(lines[first + 2])[8], std::to_string(ecg.beats[0].rPeak));
  // Each cycle takes 14 lines, a title, a heading and 12 leads, and nothing follows the last
  // cycle.
  EXPECT_EQ(lines.size(), first + static_cast<std::size_t>(cycles) * 14);
}

TEST_F(Dumps, CycleUizAndCycleClasses) {
  // Both dumps share one layout: a heading with the cycle numbers, then one row for each of the 12
  // leads.
  for (const auto& lines : {DumpCycleUiz(*wa), DumpCycleClasses(*wa)}) {
    ASSERT_EQ(lines.size(), 13u);
    for (const auto& l : lines) EXPECT_EQ(fields(l), cycles + 1);
    EXPECT_EQ(split(lines[0])[1], "1");
  }
  EXPECT_EQ(split(DumpCycleUiz(*wa)[1])[1], "-100.00");
  EXPECT_EQ(split(DumpCycleUiz(*wa)[2])[1], "0.13");
  EXPECT_EQ(split(DumpCycleClasses(*wa)[1])[2], "2");
}

TEST_F(Dumps, ReferencePoints) {
  const auto lines = DumpReferencePoints(*wa);
  EXPECT_EQ(lines[0], "Опорные интервалы:  Op1=0  Op13=0  Op15=0  Op18=0  Op20=0");
  EXPECT_EQ(lines[1], "Istl=1");
  EXPECT_EQ(lines[2], "Цикл 1");
  EXPECT_EQ(fields(lines[3]), 21);
  const auto column = split(lines[4]);
  ASSERT_EQ(column.size(), 21u);
  EXPECT_EQ(column[6], std::to_string(ecg.beats[0].qrsOnset));
  // A listed point that was never set prints 0, whereas a point outside the list leaves its field
  // empty even if it holds a value, as point 5 does with 555.
  EXPECT_EQ(column[1], "0");
  EXPECT_EQ(column[5], "");  // point 5 is not listed
  EXPECT_EQ(column[7], "");
  for (int k = 5; k <= 16; ++k) EXPECT_EQ(fields(lines[static_cast<std::size_t>(k)]), 21);
  EXPECT_EQ(split(lines[5])[20], "20");
  EXPECT_EQ(lines[17], "");
  // Two opening lines, then 16 for each cycle: title, heading, column points, 12 leads and an
  // empty line.
  EXPECT_EQ(lines.size(), 2 + static_cast<std::size_t>(cycles) * 16);
}

TEST_F(Dumps, LeadParamsAndPAmplitudes) {
  wa->TC(1, 1) = 1.26f;
  const auto params = DumpLeadParams(*wa);
  ASSERT_EQ(params.size(), 3 + static_cast<std::size_t>(cycles));
  for (const auto& l : params) EXPECT_EQ(fields(l), 25);
  EXPECT_EQ(split(params[1])[0], "TC");
  EXPECT_EQ(split(params[1])[1], "1.3");  // 1.26 with 5 digits and 1 decimal
  EXPECT_EQ(split(params[1])[2], "");     // 0 is an empty field
  EXPECT_EQ(split(params[2])[0], "Har");

  const auto amps = DumpPAmplitudes(*wa);
  EXPECT_EQ(amps[0], " ампл. Р_Т, Р_bl");
  EXPECT_EQ(fields(amps[1]), 13);
  EXPECT_EQ(split(amps[2])[0], "1");
  // The field pairs two amplitudes. Only the first was set for this lead and cycle, so the second
  // prints as underscores, and lead 2 below has neither.
  EXPECT_EQ(split(amps[2])[1], "12 __ ");
  EXPECT_EQ(split(amps[2])[2], "__  __ ");
  EXPECT_EQ(amps.back(), "");
  EXPECT_EQ(amps.size(), 3 + static_cast<std::size_t>(cycles));
}

TEST_F(Dumps, TwoColumnRecordsDumpEachColumnsLeads) {
  auto rec = test::flatRecord(6, 10);
  LoadAnalysisRecord(*wa, rec, false, false);
  wa->Cikl[1] = 2;
  wa->Cikl[2] = 3;
  const auto lines = DumpCycleClasses(*wa);
  // Each column prints its own heading and six leads, 2 x 7 = 14 lines. The field counts below
  // follow each column's own Cikl, 2 + 1 and 3 + 1.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(fields(lines[0]), 3);
  // Rows keep the lead's number in the 12-lead order, not its place within the column: the fourth
  // row of column 1 is lead 7.
  EXPECT_EQ(split(lines[4])[0], "7.V1");
  EXPECT_EQ(fields(lines[7]), 4);
  EXPECT_EQ(split(lines[8])[0], "4.AVR");
}

TEST_F(Dumps, ParamTableOfAllLeads) {
  wa->TC(0, 16) = 45.4f;
  // Printed as 74 in the ЧСС field below, not as 75.
  wa->TC(0, 31) = 74.5f;
  wa->TC(1, 28) = 0.08f;  // seconds, printed as milliseconds
  wa->LeadComplexFlags(1, 1) = 2;
  wa->LeadComplexFlags(1, 9) = 5;
  wa->LeadComplexFlags(1, 15) = 2;
  wa->LeadComplexFlags(2, 3) = 42;  // outside its name table
  for (int k = 7; k <= 34; ++k) wa->SummaryCodes[k] = (k == 10 || k == 15 || k == 16) ? 0 : 1;
  wa->SummaryCodes[1] = 1;
  wa->SummaryCodes[2] = 4;
  // Codes 4 and 5 are positions in the referral list counted from 1: 21 selects referrals[20] and
  // 1 selects referrals[0].
  wa->SummaryCodes[4] = 21;
  wa->SummaryCodes[5] = 1;
  wa->SummaryCodes[15] = 3;
  wa->SummaryCodes[34] = 2;
  std::vector<std::string> referrals(22);
  referrals[0] = "Гипертония";
  referrals[20] = "Искусственный водитель ритма";
  const auto lines = FillParamTable(*wa, {321, "ИВАНОВ ИВАН", 1950, "М"}, 0, 1, 0, referrals);
  EXPECT_EQ(lines[0], "321  ИВАНОВ ИВАН  1950   М");
  EXPECT_EQ(lines[1], "Цикл=0");
  EXPECT_EQ(lines[2], "TC[n,i]    TP[n,i]");
  const auto amp = indexOf(lines, "                                             А М П Л И Т У Д Ы");
  ASSERT_EQ(amp, 3u);
  EXPECT_EQ(fields(lines[4]), 19);
  EXPECT_EQ(split(lines[4])[0], "Отв.");
  EXPECT_EQ(split(lines[4])[15], "42");
  EXPECT_EQ(split(lines[5])[1], "P+");
  EXPECT_EQ(split(lines[5])[18], "RS");
  for (int k = 6; k <= 18; ++k) EXPECT_EQ(fields(lines[static_cast<std::size_t>(k)]), 19);
  EXPECT_EQ(split(lines[7])[0], "I");
  const auto angles = indexOf(lines, "                      У Г Л Ы");
  ASSERT_EQ(angles, 19u);
  EXPECT_EQ(fields(lines[20]), 15);
  EXPECT_EQ(split(lines[21])[1], "Ос.P");
  EXPECT_EQ(split(lines[23])[12], "80.0");  // lead I, column 28
  const auto whole = indexOf(lines, "Эл.ось=");
  EXPECT_EQ(lines[whole], "Эл.ось=45   Возр=0   ЧСС=74   0 - 0   ЭпЧСС=0  Дней=0   СП=0   Соколов=0");
  const auto flags = indexOf(lines, "               П Р И З Н А К И ");
  EXPECT_EQ(fields(lines[flags + 1]), 10);
  EXPECT_EQ(split(lines[flags + 2])[8], "Компл");
  const auto leadI = split(lines[flags + 4]);
  EXPECT_EQ(leadI[1], "положит");  // cut to 7 characters
  EXPECT_EQ(leadI[9], "Трепет ");  // flutter grade whole
  EXPECT_EQ(split(lines[flags + 5])[3], "42");
  // The second block of flags has a label and six fields, so its field 6 is flag 15, set to 2
  // above.
  EXPECT_EQ(fields(lines[flags + 16]), 7);
  EXPECT_EQ(split(lines[flags + 19])[6], "несимме");
  const auto summary = indexOf(lines, "Tp0[j]");
  ASSERT_LT(summary, lines.size());
  EXPECT_EQ(lines[summary + 1], "1. Пол: Муж.2. Эл.ось: нормальная    3. АД: нет");
  EXPECT_EQ(lines[summary + 2], "4. Диагноз: Искусственный водитель ритма,   5.Гипертония");
  EXPECT_EQ(lines[summary + 6], "15. Перех.Зона:V3      16. Констит.:Нормостеник");
  EXPECT_EQ(lines.back(), "31. Прех.:Нет      32. Брад_Тах:нет      33. Выр_ЖЭ:нет       34. AV 2:1");
  EXPECT_EQ(lines.size(), summary + 13);
}

TEST_F(Dumps, ParamTableOfOneCycleAndOfOneLead) {
  wa->C3(2, 3, 5) = 1.5f;
  wa->P3(2, 3, 1) = 3;
  const auto cycle = FillParamTable(*wa, {}, 0, 1, 3);
  EXPECT_EQ(cycle[1], "Цикл=3");
  EXPECT_EQ(cycle[2], "C3[n,ci,i]    P3[n,ci,i]");
  EXPECT_EQ(split(cycle[7])[5], "1.5");  // lead II row, column 5
  EXPECT_EQ(indexOf(cycle, "Tp0[j]"), cycle.size());

  const auto lead = FillParamTable(*wa, {}, 1, 2, 0);
  EXPECT_EQ(lead[1], "Отв.II");
  EXPECT_EQ(lead[2], "TC[n,i]      TP[n,i]      C3[n,ci,i]     P3[n,ci,i]");
  EXPECT_EQ(split(lead[4])[0], "Цикл");
  EXPECT_EQ(split(lead[6])[0], "TC");
  EXPECT_EQ(split(lead[7])[0], "0");  // the averaged complex
  // Row 7 is cycle 0, so cycle 3 is three rows further down.
  EXPECT_EQ(split(lead[7 + 3])[5], "1.5");
  const std::size_t rows = 2 + static_cast<std::size_t>(cycles);  // TC row and cycles 0..Cikl
  EXPECT_EQ(indexOf(lead, "                      У Г Л Ы"), 6 + rows);
}

TEST(DumpFormat, FixedPointFields) {
  struct Case {
    double x;
    int p, d;
    const char* want;
  } cases[] = {{-100.0, 7, 2, "-100.00"}, {1.234, 5, 1, "1.2"},   {0.0, 5, 1, "0.0"},     {12345.67, 5, 1, "12346.0"},
               {-0.01, 5, 1, "0.0"},      {0.126, 5, 2, "0.13"},  {1234.56, 5, 2, "1234.60"}};
  for (const auto& c : cases) EXPECT_EQ(formatFixed(c.x, c.p, c.d), c.want) << c.x;
  // Six digits before the point do not fit a precision of five, so the text switches to exponent
  // form.
  EXPECT_NE(formatFixed(123456.7, 5, 1).find('E'), std::string::npos);
}

TEST(SampleListing, BarLengthWrapsInto0To174) {
  // The length is the value divided by the scale, plus the offset, plus 50, wrapped by 174: 200 +
  // 50 = 250, and 250 - 174 = 76. Below zero it wraps upward, so -60 gives -10 + 174 = 164.
  EXPECT_EQ(sampleListingLine(7, 200, 1, 0), "7\t200\t" + std::string(76, '-') + "#");
  EXPECT_EQ(sampleListingLine(1, 0, 1, 0), "1\t0\t" + std::string(50, '-') + "#");
  EXPECT_EQ(sampleListingLine(1, -50, 1, 0), "1\t-50\t#");
  EXPECT_EQ(sampleListingLine(1, -60, 1, 0), "1\t-60\t" + std::string(164, '-') + "#");
  EXPECT_EQ(sampleListingLine(1, 25, 2, 3), "1\t25\t" + std::string(65, '-') + "#");  // 12.5 -> 12
  EXPECT_EQ(sampleListingLine(1, kNoSample, 1, 0), "");
  EXPECT_EQ(sampleListingLine(1, 10, 0, 0), "1\t10\t" + std::string(60, '-') + "#");  // scale 0 counts as 1
}

TEST_F(Dumps, ListingModes) {
  AnalysisStages prepare;
  // Adding to the sample instead of setting it makes a repeated preparation visible: 37 becomes
  // 1037 after one run and would be 2037 after two.
  prepare.PrepareColumnSignals = [](WorkArea& w, int) { w.EcgSamples(1, 10) = static_cast<std::int16_t>(w.EcgSamples(1, 10) + 1000); };
  record.sample(1, 10) = 37;
  LoadAnalysisRecord(*wa, record, true, false, prepare);
  ASSERT_EQ(wa->EcgSamples(1, 10), 1037);
  // Mode 1 lists the unprepared record and leaves the prepared one loaded.
  auto raw = ListLeadSamples(*wa, record, 1, 1, 9, 11, 1, 0, prepare);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(split(raw[1])[1], "37");
  EXPECT_EQ(wa->EcgSamples(1, 10), 1037);
  auto prepared = ListLeadSamples(*wa, record, 2, 1, 10, 10, 1, 0, prepare);
  EXPECT_EQ(split(prepared[0])[1], "1037");
  EXPECT_EQ(wa->EcgSamplesRaw(1, 10), 1037);
  // Mode 3: only block middles carry a value.
  for (int i = 1; i <= 20; ++i) wa->LeadsMean5(3, i) = (i % 5 == 3) ? static_cast<std::int16_t>(i) : kNoSample;
  auto means = ListLeadSamples(*wa, record, 3, 3, 1, 20, 1, 0, prepare);
  // Empty samples still yield a line, an empty one, so entry i - 1 remains sample i.
  ASSERT_EQ(means.size(), 20u);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(means[static_cast<std::size_t>(i - 1)].empty(), i % 5 != 3) << i;
  EXPECT_TRUE(ListLeadSamples(*wa, record, 2, 13, 1, 5, 1, 0).empty());
}

TEST_F(Dumps, ListingPrintRangeChecksTheTypedStart) {
  EXPECT_EQ(listingPrintRange(*wa, "0").message, " диапазон ");
  EXPECT_EQ(listingPrintRange(*wa, "2701").message, " диапазон ");
  EXPECT_EQ(listingPrintRange(*wa, "abc").message, " не число abc");
  const auto r = listingPrintRange(*wa, "1");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.first, 1);
  // A print range covers 107 samples, 1 to 107. From 2650 that would reach 2756, so the range
  // below ends at 2700.
  EXPECT_EQ(r.last, 107);
  const auto tail = listingPrintRange(*wa, "2650");
  EXPECT_TRUE(tail.ok);
  EXPECT_EQ(tail.last, 2700);
  std::string msg;
  // Parsing accepts a negative number; the range check belongs to listingPrintRange.
  EXPECT_EQ(parseListingNumber("-3", &msg), -3);
  EXPECT_FALSE(parseListingNumber("", &msg));
  EXPECT_EQ(msg, " не число ");
}

TEST(NameTables, NamesOfColumnsFlagsAndCodes) {
  EXPECT_EQ(ParamNames(6), "R\"");
  EXPECT_EQ(ParamNames(46), "СП");
  EXPECT_EQ(ParamNames(47), "P");
  EXPECT_EQ(ParamNames(59), "ВыST ");
  EXPECT_EQ(ParamNames(95), " N:1 ");
  EXPECT_EQ(ParamNames(96), "");
  EXPECT_EQ(AxisClassNames(8), "SI-SII-SIII");
  // Index 0 differs between tables: here it is a real name, in HeartPositionNames an empty text,
  // and in SexNames a result that tests as false.
  EXPECT_EQ(RhythmNames(0), "Нет");
  EXPECT_EQ(HeartPositionNames(0), "");
  EXPECT_FALSE(SexNames(0));
  EXPECT_EQ(ConstitutionNames.last(), 3);
  // Names fit their declared capacities (in characters).
  for (int i = 1; i <= 95; ++i) EXPECT_LE(cp::utf8Length(ParamNames(i)), 5u) << i;
}

}  // namespace
}  // namespace talvesk::analysis
