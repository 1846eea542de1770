// The texts of the thermal protocol block: number formatting, the two
// measurement lines and the patient lines with the referral diagnoses.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "core/TextTables.h"
#include "reports/ThermalProtocol.h"

namespace talvesk {
namespace {

using reports::ThermalMeasurements;
using reports::ThermalProtocolSettings;
using reports::ThermalTextLine;

// The half-way rows fix the rounding rule: 35.25 has an exact binary form, so rounding half to
// even would give 35.2, while the expected text is 35.3. With d at 0 the separator goes too, so
// 72.0 becomes 72 without a trailing point.
TEST(ThermalProtocolText, FixedNotation) {
  struct Case {
    double x;
    int p, d;
    char sep;
    const char* text;
  } cases[] = {
      {0.1625, 5, 3, '.', "0.163"},   // a decimal tie rounds away from zero
      {-0.1625, 5, 3, '.', "-0.163"},
      {72.0, 3, 0, '.', "72"},
      {59.5, 3, 0, '.', "60"},
      {35.25, 4, 1, '.', "35.3"},
      {0.0, 5, 3, '.', "0.000"},
      {-0.0004, 5, 3, '.', "0.000"},  // no minus on a zero
      {9.9996, 5, 3, '.', "10.000"},  // the carry adds a digit
      {0.38, 5, 3, ',', "0,380"},
      {5.4, 2, 0, '.', "5"},
  };
  // The value is streamed into the message because the rows have no names; without it a failure in
  // the loop would not tell which row it came from.
  for (const auto& c : cases) EXPECT_EQ(reports::fixedText(c.x, c.p, c.d, c.sep), c.text) << c.x;
  // More integer digits than the precision: the exponent form.
  EXPECT_NE(reports::fixedText(1234.0, 3, 0).find('E'), std::string::npos);
}

// Base record for the measurement tests: a steady rhythm with every interval measured. The values
// are picked to show rounding, as 25.04 prints as 25.0 and the deviation of -5.4 as 5 without its
// sign. Changing a number here changes the expected texts of several tests below.
ThermalMeasurements sinus() {
  ThermalMeasurements m;
  m.rate = 72;
  m.rateMin = 70;
  m.rateMax = 75;
  m.axisAngle = 45;
  m.axisClass = 4;
  m.sokolov = 25.04;
  m.p = 0.1;
  m.pq = 0.16;
  m.qrs = 0.09;
  m.qt = 0.38;
  m.expectedQT = 0.36;
  m.systolicDeviation = -5.4;
  return m;
}

TEST(ThermalProtocolText, MeasurementLines) {
  struct Case {
    const char* name;
    ThermalMeasurements m;
    // Goes into printElOsDirect. When set, the name of the axis class follows the angle, as in
    // 45°-нормальная for class 4; class 8 prints its name in place of the angle.
    bool direct;
    std::vector<std::string> lines;
  };
  // Each row gets its own copy of sinus() with one change applied, so a row states only what
  // differs and no change leaks into the next row. The parameter is auto because every lambda has
  // a type of its own.
  auto with = [](auto change) {
    ThermalMeasurements m = sinus();
    change(m);
    return m;
  };
  // Tail shared by most second lines. Its leading blank joins the one after P to make the
  // two-blank gap, and it stays at the start of the line when PQ and P are left out. The 5% comes
  // from systolicDeviation, not from the two QT values: (0.38 - 0.36) / 0.36 is 5.6% and would
  // print as 6. The word before it follows the comparison of QT with the expected QT, so it
  // changes at 0.34 and disappears at 0.36.
  const std::string l2 = " QRS=0.090с  QT=0.380с  СП ув. на 5% (0.360)";
  // A regular rhythm prints the rate alone, although sinus() also carries 70 and 75 as its limits.
  // An irregular one prints minimum, rate and maximum, and a rate equal to the minimum is not
  // repeated: 60, 60, 80 becomes 60-80. PQ gets its range only in the row that sets pqFrom and
  // pqTo, and there the measured value stands first.
  const Case cases[] = {
      {"regular rhythm", sinus(), true,
       {"ЧСС= 72 уд/мин  Эл.ось 45°-нормальная  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      {"no direction", sinus(), false, {"ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      {"class 8: no angle", with([](auto& m) { m.axisClass = 8; }), true,
       {"ЧСС= 72 уд/мин  Эл.ось SI-SII-SIII  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      {"class 0: no name", with([](auto& m) { m.axisClass = 0; }), true,
       {"ЧСС= 72 уд/мин  Эл.ось 45°-  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      {"PQ range", with([](auto& m) { m.pqFrom = 0.15, m.pqTo = 0.17; }), false,
       {"ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25.0", "PQ=0.160 - 0.150 - 0.170с  P=0.100с " + l2}},
      // Without PQ the line still carries QRS (and P goes with PQ).
      {"PQ not measured", with([](auto& m) { m.pq = 0; }), false, {"ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25.0", l2}},
      {"QT below expected", with([](auto& m) { m.qt = 0.34; }), false,
       {"ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25.0",
        "PQ=0.160с  P=0.100с  QRS=0.090с  QT=0.340с  СП ум. на 5% (0.360)"}},
      {"QT as expected", with([](auto& m) { m.qt = 0.36; }), false,
       {"ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25.0",
        "PQ=0.160с  P=0.100с  QRS=0.090с  QT=0.360с  СП  5% (0.360)"}},
      // The irregular rate: the same range rule as the screen's line.
      {"irregular 60-60-80", with([](auto& m) { m.irregular = true, m.rate = 60, m.rateMin = 60, m.rateMax = 80; }),
       false, {"ЧСС= 60-80 уд/мин  Эл.ось 45°  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      {"irregular 60-70-80", with([](auto& m) { m.irregular = true, m.rate = 70, m.rateMin = 60, m.rateMax = 80; }),
       false, {"ЧСС= 60-70-80 уд/мин  Эл.ось 45°  Инд.Сок.=25.0", "PQ=0.160с  P=0.100с " + l2}},
      // Flutter: the rate line alone.
      {"flutter", with([](auto& m) { m.flutter = true, m.rate = 150; }), true, {"ЧСС= 150 уд/мин"}},
      {"flutter, irregular",
       with([](auto& m) { m.flutter = true, m.irregular = true, m.rate = 120, m.rateMin = 90, m.rateMax = 160; }), true,
       {"ЧСС= 90-120-160 уд/мин"}},
  };
  for (const auto& c : cases) {
    ThermalProtocolSettings st;
    st.printElOsDirect = c.direct;
    // Comparing whole vectors also checks the number of lines, which is what catches a second line
    // printed for flutter.
    EXPECT_EQ(reports::thermalMeasurementLines(c.m, st), c.lines) << c.name;
  }
}

// Every number with decimals has to take the separator from the settings; one formatted with a
// fixed point would show up here. The axis name is absent because printElOsDirect is off by
// default.
TEST(ThermalProtocolText, DecimalSeparatorReachesEveryNumber) {
  ThermalProtocolSettings st;
  st.decimalSeparator = ',';
  const auto lines = reports::thermalMeasurementLines(sinus(), st);
  // Must stop the test on a mismatch, since the next two checks index the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ЧСС= 72 уд/мин  Эл.ось 45°  Инд.Сок.=25,0");
  EXPECT_EQ(lines[1], "PQ=0,160с  P=0,100с  QRS=0,090с  QT=0,380с  СП ув. на 5% (0,360)");
}

// Common patient for the tests below. The study is on 5 March 2024 and the birthday on 17 May, so
// the age is 2024 - 1960 - 1 = 63. The time 09:07:04 shows that the hour prints without a leading
// zero while minutes and seconds keep theirs.
std::unique_ptr<TPacientInfo> patient() {
  using namespace std::chrono;
  auto r = std::make_unique<TPacientInfo>();
  r->setInputDate(local_days(year{2024} / 3 / 5) + hours(9) + minutes(7) + seconds(4));
  r->setBirthday(year{1960} / 5 / 17);
  r->setFIO("ИВАНОВ ИВАН ИВАНОВИЧ");
  r->setSex(TSex::sMale);
  r->PacientNum = 12;
  return r;
}

TEST(ThermalProtocolText, PatientLinesOfABareRecord) {
  auto r = patient();
  ThermalProtocolSettings st;
  st.ownerOrganization = "Поликлиника 3";
  // The empty braces pass no diagnosis lookup. That is enough here, as the default settings do not
  // ask for the diagnosis line.
  const auto lines = reports::thermalPatientLines(*r, st, {});
  // A short organization name shares the first line with the date, and that line is the one placed
  // at x 240. The constitution is printed even though the record never sets it. The sex text is
  // taken from the record, so this test does not fix its wording.
  const std::vector<ThermalTextLine> want = {
      {"Поликлиника 3   05.03.2024  9:07:04", 240},
      {"N12 ИВАНОВ ИВАН ИВАНОВИЧ, год рожд.1960, возр.63, пол: " + r->SexS(), 0},
      {"конституция: Нормостеник", 0},
  };
  EXPECT_EQ(lines, want);
}

TEST(ThermalProtocolText, PatientLinesOfAFullRecord) {
  auto r = patient();
  r->Card = "K-77";
  r->Otdel = "кардиология";
  r->setArea("5");
  r->setDoctor("Петров");
  r->setWorkPlace("завод");
  r->setPolicyNum("123");
  r->setADS(130);
  r->setADD(85);
  r->setMedicamentCode(7);
  r->setConstitution(1);
  ThermalProtocolSettings st;
  st.ownerOrganization = "Городская клиническая больница номер 1";  // over 30 characters: a line of its own
  st.vvOtdel = true;
  st.vvPalata = true;
  st.vvDiagnos = true;
  // A number other than 0 replaces the patient's own number 12, hence N345 in the third line.
  st.globalStudyNumber = 345;
  const auto lines = reports::thermalPatientLines(*r, st, {});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (ThermalTextLine{"Городская клиническая больница номер 1", 0}));
  EXPECT_EQ(lines[1].text, "  № карты: K-77   отделение:кардиология   палата:5   направил:" + r->Doctor() +
                               "   05.03.2024  9:07:04");
  EXPECT_EQ(lines[1].x, 240);
  // The blank belongs to the compared prefix, so a longer number such as 3450 would not pass.
  EXPECT_EQ(lines[2].text.substr(0, 5), "N345 ");
  EXPECT_EQ(lines[3].text, "Место работы: завод   № полиса: 123");
  EXPECT_EQ(lines[4].text, "конституция: Гиперстеник   АД:130/85   принимает: Б-блокаторы");
  // Two blanks are right here: one ends the label and the other starts the text used when no
  // diagnosis code is set.
  EXPECT_EQ(lines[5].text, "Диагноз(ы):  обследование");
}

// The record always has a department and an area, so each difference in the first line comes from
// the settings alone: vvOtdel shows the department, and vvPalata changes the label of the area
// from участок to палата. The global number and the .L mark both depend on global numbering; with
// it off, 900 and the centre flag are ignored and N12 remains.
TEST(ThermalProtocolText, AreaDepartmentAndNumberRules) {
  struct Case {
    const char* name;
    bool vvOtdel, vvPalata, global, centre;
    int globalNumber;
    std::string line1, number;
  } cases[] = {
      {"area, no department", false, false, true, false, 0, "   участок:5   05.03.2024  9:07:04", "N12 "},
      {"ward and department", true, true, true, false, 0, "   отделение:ОРИТ   палата:5   05.03.2024  9:07:04",
       "N12 "},
      {"global number", false, false, true, false, 900, "   участок:5   05.03.2024  9:07:04", "N900 "},
      {"from the centre", false, false, true, true, 0, "   участок:5   05.03.2024  9:07:04", "N12.L "},
      {"no global numbering", false, false, false, true, 900, "   участок:5   05.03.2024  9:07:04", "N12 "},
  };
  for (const auto& c : cases) {
    auto r = patient();
    r->Otdel = "ОРИТ";
    r->setArea("5");
    ThermalProtocolSettings st;
    st.vvOtdel = c.vvOtdel;
    st.vvPalata = c.vvPalata;
    st.globalNumeration = c.global;
    st.fromCentre = c.centre;
    st.globalStudyNumber = c.globalNumber;
    const auto lines = reports::thermalPatientLines(*r, st, {});
    EXPECT_EQ(lines[0].text, c.line1) << c.name;
    EXPECT_EQ(lines[1].text.substr(0, c.number.size()), c.number) << c.name;
  }
}

// With the study on 5 March 2024, a birthday on that very day already counts (64), one on 6 March
// does not yet (63), and one on 28 February is past (64).
TEST(ThermalProtocolText, AgeCountsTheBirthdayOfTheStudyYear) {
  using namespace std::chrono;
  struct Case {
    year_month_day birthday;
    const char* age;
  } cases[] = {{year{1960} / 3 / 5, "возр.64,"}, {year{1960} / 3 / 6, "возр.63,"}, {year{1960} / 2 / 28, "возр.64,"}};
  for (const auto& c : cases) {
    auto r = patient();
    r->setBirthday(c.birthday);
    const auto lines = reports::thermalPatientLines(*r, {}, {});
    // The comma in the searched text closes the number, so only the exact age matches.
    EXPECT_NE(lines[1].text.find(c.age), std::string::npos) << lines[1].text;
  }
}

// Parts that are filled in are joined by three blanks, and empty ones leave neither label nor gap.
TEST(ThermalProtocolText, AddressPlaceOfWorkAndPolicy) {
  struct Case {
    const char *address, *work, *policy, *line;
  } cases[] = {
      {"УЛ. ЛЕНИНА 1", "", "", "Адрес: УЛ. ЛЕНИНА 1"},
      {"УЛ. ЛЕНИНА 1", "школа", "", "Адрес: УЛ. ЛЕНИНА 1   Место работы: школа"},
      {"", "", "987", "№ полиса: 987"},
      {"УЛ. ЛЕНИНА 1", "школа", "987", "Адрес: УЛ. ЛЕНИНА 1   Место работы: школа   № полиса: 987"},
  };
  for (const auto& c : cases) {
    auto r = patient();
    r->setAddress(c.address);
    r->setWorkPlace(c.work);
    r->setPolicyNum(c.policy);
    const auto lines = reports::thermalPatientLines(*r, {}, {});
    // The three lines of a bare record plus this one, which stands between the patient line and
    // the constitution.
    ASSERT_EQ(lines.size(), 4u) << c.line;
    EXPECT_EQ(lines[2].text, c.line);
  }
}

TEST(ThermalProtocolText, ReferralDiagnoses) {
  // Stands in for the user's own diagnoses and knows only code 24. The blanks around the name are
  // there to prove the trimming. Codes 1, 7 and 12 get an empty answer here, so their names must
  // come from the built-in table.
  auto lookup = [](int code) -> std::string { return code == 24 ? "  Сахарный диабет " : ""; };
  // The day count attaches to codes 7 and 12 and not to the whole text: for 12 and 1 with 30 days
  // the brackets follow the first name and Гипертония stays bare. A count of 0 adds no brackets.
  struct Case {
    int c1, c2, days;
    std::string text;
  } cases[] = {
      {0, 0, 0, " обследование"},
      {1, 0, 0, "Гипертония"},
      {0, 1, 0, "Гипертония"},
      {1, 1, 0, "Гипертония"},                  // the same code once
      {1, 24, 0, "Гипертония, Сахарный диабет"},  // a user's diagnosis, trimmed
      {25, 0, 0, " обследование"},               // no such row: empty
      {7, 0, 10, std::string(BuiltInDiagnosisNames[7]) + " (10 дней)"},
      {12, 1, 30, std::string(BuiltInDiagnosisNames[12]) + " (30 дней), Гипертония"},
      {7, 0, 0, std::string(BuiltInDiagnosisNames[7])},
  };
  for (const auto& c : cases) {
    auto r = patient();
    r->setDiagnosCode1(c.c1);
    r->setDiagnosCode2(c.c2);
    r->setDaysAfterInfarct(c.days);
    EXPECT_EQ(reports::referralDiagnosisNames(*r, lookup), c.text) << c.c1 << " " << c.c2;
  }
}

TEST(ThermalProtocolText, FailingDiagnosisLookupLeavesOnlyThatLineOut) {
  auto r = patient();
  r->setDiagnosCode1(30);
  ThermalProtocolSettings st;
  st.vvDiagnos2 = true;
  // An exception from the lookup must not reach the caller, because the rest of the protocol can
  // still be printed without the diagnoses.
  const auto failing = [](int) -> std::string { throw std::runtime_error("no database"); };
  const auto lines = reports::thermalPatientLines(*r, st, failing);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, "конституция: Нормостеник");
  st.vvDiagnos2 = false;
  // The same count as with the line switched off, so a failed lookup leaves no empty line or bare
  // label behind.
  EXPECT_EQ(reports::thermalPatientLines(*r, st, failing).size(), 3u);
}

}  // namespace
}  // namespace talvesk
