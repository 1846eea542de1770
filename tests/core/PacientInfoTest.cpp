/*
 * Checks the patient record against fixed byte images and against the sample buffers kept with it.
 * The 616-byte header, the input-time block and the 379262-byte record image are compared at
 * literal offsets, so a moved field fails even when writing and reading still agree with each
 * other. Other tests run tables of inputs through the property setters, the envelope calculation
 * and the long-lead copies, or open folders of stored records. Records are built with a pinned
 * current year, which keeps the two-digit-year rules independent of the day of the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/PacientInfo.h"

using namespace talvesk;
using namespace talvesk::test;
using namespace std::chrono;

namespace {

// Joins the low byte first. The cast makes words from 32768 up come out negative, so expected
// values in that range need the same cast, as with 0xB9B8 in the record image test.
std::int16_t wordAt(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::int16_t>(b[off] | (b[off + 1] << 8));
}

// The length-prefixed string at `off`, as UTF-8.
std::string textAt(std::span<const std::uint8_t> b, std::size_t off) {
  return cp::cp1251ToUtf8(std::string(reinterpret_cast<const char*>(&b[off + 1]), b[off]));
}

std::unique_ptr<TPacientInfo> newRecord(int yearNow = 2026) {
  auto r = std::make_unique<TPacientInfo>();
  r->setCurrentYearForTesting(yearNow);
  return r;
}

// Fills every header field with its own value through the properties.
void fillHeader(TPacientInfo& r) {
  r.setDaysAfterInfarct(45);
  r.setFIO("Петров Пётр Петрович");
  r.setBirthYear(1961);
  r.setSex(TSex::sFemale);
  r.setADS(135);
  r.setADD(85);
  r.setPolicyNum("ab-123456");
  r.setWorkPlace("Завод \"Ёлка\"");
  r.setAddress("г. Тверь, ул. Советская, 1");
  r.setArea("участок 7");
  r.setDoctor("Сидорова А.А.");
  r.setDiagnosCode1(21);
  r.setDiagnosCode2(12);
  r.setComment("Синусовый ритм");
  // This value and the later 604, 610 and 614 equal the byte offsets of their own fields, so a
  // misplaced word shows where it belongs.
  r.setInterelectrodeDistance(602);
  r.setLongLeadReg(604);
  r.setAdditLeadsType(5);
  r.setConstitution(2);
  r.setMedicamentCode(610);
  r.setLongLeadType(1);
  r.setTestNeb(614);
}

}  // namespace

TEST(PacientInfo, HeaderFieldsSitAtTheirOffsets) {
  auto r = newRecord();
  fillHeader(*r);
  const auto& b = r->Header().bytes();
  ASSERT_EQ(b.size(), 616u);
  EXPECT_EQ(wordAt(b, 0), 45);
  // A text field takes one length byte plus its full capacity, however short the text is. The name
  // starts at 2 and holds 90 characters, so the birth year follows at 2 + 1 + 90 = 93.
  EXPECT_EQ(textAt(b, 2), "ПЕТРОВ ПЁТР ПЕТРОВИЧ");
  EXPECT_EQ(wordAt(b, 93), 1961);
  EXPECT_EQ(b[95], 1);
  EXPECT_EQ(b[96], 0xC6);  // "Ж" in Windows-1251
  EXPECT_EQ(wordAt(b, 97), 135);
  EXPECT_EQ(wordAt(b, 99), 85);
  EXPECT_EQ(textAt(b, 101), "AB-123456");
  // The work place and the comment keep their letter case; the other texts checked here come back
  // in capitals.
  EXPECT_EQ(textAt(b, 142), "Завод \"Ёлка\"");
  EXPECT_EQ(textAt(b, 193), "Г. ТВЕРЬ, УЛ. СОВЕТСКАЯ, 1");
  EXPECT_EQ(textAt(b, 294), "УЧАСТОК 7");
  EXPECT_EQ(textAt(b, 345), "СИДОРОВА А.А.");
  EXPECT_EQ(wordAt(b, 396), 21);
  EXPECT_EQ(wordAt(b, 398), 12);
  EXPECT_EQ(textAt(b, 400), "Синусовый ритм");
  EXPECT_EQ(wordAt(b, 602), 602);
  EXPECT_EQ(wordAt(b, 604), 604);
  EXPECT_EQ(wordAt(b, 606), 5);
  EXPECT_EQ(wordAt(b, 608), 2);
  EXPECT_EQ(wordAt(b, 610), 610);
  EXPECT_EQ(wordAt(b, 612), 1);
  EXPECT_EQ(wordAt(b, 614), 614);

  // Little-endian words: a negative LongLeadReg value keeps its bit pattern.
  r->setLongLeadReg(-2);
  EXPECT_EQ(b[604], 0xFE);
  EXPECT_EQ(b[605], 0xFF);
  EXPECT_EQ(r->LongLeadReg(), 65534);  // read as unsigned

  // Those bytes read back give the same record, reserved bytes included.
  std::array<std::uint8_t, 616> image = b;
  // The comment field ends at 400 + 1 + 100 = 501 and the next word starts at 602. The bytes
  // between belong to no property, so they get a pattern of their own to prove that loading keeps
  // them.
  for (std::size_t i = 501; i < 602; ++i) image[i] = static_cast<std::uint8_t>(i);
  auto back = newRecord();
  ASSERT_TRUE(back->Header().setBytes(image));
  EXPECT_EQ(back->Header().bytes(), image);
  EXPECT_EQ(back->FIO(), "ПЕТРОВ ПЁТР ПЕТРОВИЧ");
  EXPECT_EQ(back->Sex(), TSex::sFemale);
  EXPECT_EQ(back->SexS(), "Ж");
  EXPECT_EQ(back->Comment(), "Синусовый ритм");
  EXPECT_EQ(back->WorkPlace(), "Завод \"Ёлка\"");
  EXPECT_EQ(back->AdditLeadsType(), 5);
  // The same word at offset 606 is read through both AdditLeadsType and TestECGType, so setting
  // one changes the other.
  EXPECT_EQ(back->TestECGType(), 5);
  EXPECT_EQ(back->MedicamentCode(), 610);
  EXPECT_EQ(back->TestNeb(), 614);
}

TEST(PacientInfo, DanRecordIsTheLoadedHeaderCopy) {
  auto r = newRecord();
  fillHeader(*r);
  ASSERT_TRUE(r->HeaderCopy.setBytes(r->Header().bytes()));
  r->setFIO("другой");
  std::array<std::uint8_t, 616> out{};
  // The record is written from HeaderCopy, not from the working header, so the name set after the
  // copy was loaded must not appear.
  r->GetDanRecord(out);
  EXPECT_EQ(textAt(out, 2), "ПЕТРОВ ПЁТР ПЕТРОВИЧ");
}

TEST(PacientInfo, TruncatedHeaderChangesNothing) {
  auto r = newRecord();
  fillHeader(*r);
  // Plain auto takes a copy of the array. With a reference the last check would compare the header
  // with itself.
  const auto before = r->Header().bytes();
  std::vector<std::uint8_t> shortRecord(600, 0x41);
  std::string error;
  EXPECT_FALSE(r->Header().setBytes(shortRecord, &error));
  EXPECT_NE(error.find("616"), std::string::npos);
  EXPECT_EQ(r->Header().bytes(), before);
}

TEST(PacientInfo, OverlongLengthByteReadsAsTheCapacity) {
  std::array<std::uint8_t, 616> image{};
  image[95] = 200;  // gender: capacity 1
  image[96] = 0xC6;
  // This byte belongs to the field after the gender. It would turn up as a Latin A in the text if
  // the length of 200 were believed instead of being cut to 1.
  image[97] = 0x41;
  auto r = newRecord();
  ASSERT_TRUE(r->Header().setBytes(image));
  EXPECT_EQ(r->SexS(), "Ж");
  EXPECT_EQ(r->Sex(), TSex::sFemale);
}

// The parts of the image add up to its size: 12 x 15200 samples of 2 bytes (364800), the source
// device word (2), window minima and maxima (7200 each), 36 extra bytes and 12 lead means (24),
// together 379262.
TEST(PacientInfo, RecordImageIsByteExact) {
  auto r = newRecord();
  RecordImageArea& a = r->ImageArea();
  // Each sample encodes its lead and index, from 12000 down to 1000 - 15199 = -14199, so the
  // values fit 16 bits without wrapping and a shifted lead or sample is noticed.
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < kLeadBufferSamples; ++i)
      a.WorkSamplesCopy.at(lead, i) = static_cast<std::int16_t>(lead * 1000 - i);
  a.SourceDevice = 1;
  for (int lead = 1; lead <= 12; ++lead)
    for (int w = 1; w <= 300; ++w) {
      // Minima are negative and maxima positive, so exchanging the two blocks would show.
      a.windowMin(lead, w) = static_cast<std::int16_t>(-(lead * 300 + w));
      a.windowMax(lead, w) = static_cast<std::int16_t>(lead * 300 + w);
    }
  for (std::size_t i = 0; i < a.Extra.size(); ++i) a.Extra[i] = static_cast<std::uint8_t>(0xA0 + i);
  // LeadMean counts leads from 0, while the samples and the envelope windows count them from 1.
  for (int lead = 0; lead < 12; ++lead) a.LeadMean[lead] = static_cast<std::int16_t>(-7 * (lead + 1));

  const std::vector<std::uint8_t> image = r->RecordImage();
  ASSERT_EQ(image.size(), 379262u);
  EXPECT_EQ(wordAt(image, 0), 1000);
  EXPECT_EQ(wordAt(image, 2), 999);
  EXPECT_EQ(wordAt(image, (1 * 15200 + 5) * 2), 2000 - 5);                // lead 2, sample 6
  EXPECT_EQ(wordAt(image, (11 * 15200 + 15199) * 2), 12000 - 15199);      // last sample
  EXPECT_EQ(wordAt(image, 364800), 1);
  EXPECT_EQ(wordAt(image, 364802), -(300 + 1));                           // lead 1, window 1
  EXPECT_EQ(wordAt(image, 364802 + (2 * 300 + 9) * 2), -(3 * 300 + 10));  // lead 3, window 10
  EXPECT_EQ(wordAt(image, 372002), 300 + 1);
  EXPECT_EQ(wordAt(image, 372002 + (11 * 300 + 299) * 2), 12 * 300 + 300);
  EXPECT_EQ(image[379202], 0xA0);
  // The lead count is not a separate field: it overlaps extra bytes 24 and 25. These hold 0xA0 +
  // 24 = 0xB8 and 0xB9, which read low byte first as 0xB9B8.
  EXPECT_EQ(wordAt(image, 379226), static_cast<std::int16_t>(0xB9B8));    // lead-count word
  EXPECT_EQ(a.imageLeadCount(), static_cast<std::int16_t>(0xB9B8));
  EXPECT_EQ(wordAt(image, 379238), -7);
  EXPECT_EQ(wordAt(image, 379260), -84);

  auto back = newRecord();
  ASSERT_TRUE(back->SetRecordImage(image));
  EXPECT_EQ(back->ImageArea(), a);
  EXPECT_EQ(back->RecordImage(), image);
}

TEST(PacientInfo, TruncatedRecordImageChangesNothing) {
  auto r = newRecord();
  r->ImageArea().SourceDevice = 3;
  // One byte short, with a non-zero filler: a partial copy made before the length check would
  // change the source device or the first sample.
  std::vector<std::uint8_t> image(379262 - 1, 0x11);
  std::string error;
  EXPECT_FALSE(r->SetRecordImage(image, &error));
  EXPECT_NE(error.find("379262"), std::string::npos);
  EXPECT_EQ(r->ImageArea().SourceDevice, 3);
  EXPECT_EQ(r->ImageArea().WorkSamplesCopy.at(1, 0), 0);
}

TEST(PacientInfo, TextSettersUpperCaseAndCut) {
  auto r = newRecord();
  const std::string longName(120, 'a');
  r->setFIO(longName);
  EXPECT_EQ(r->FIO(), std::string(90, 'A'));
  struct Case {
    void (TPacientInfo::*set)(std::string_view);
    std::string (TPacientInfo::*get)() const;
    const char* in;
    const char* out;
  };
  // Cuts count characters, not UTF-8 bytes: surname, first name and patronymic are separate from
  // the full name, and the long surname and patronymic here stop at 16 letters. The policy number
  // stops at 40 and the area at 50, their capacities in the header.
  const Case cases[] = {
      {&TPacientInfo::setFIO, &TPacientInfo::FIO, "щёкина ёлена", "ЩЁКИНА ЁЛЕНА"},
      {&TPacientInfo::setLastName, &TPacientInfo::LastName, "константинопольская", "КОНСТАНТИНОПОЛЬС"},
      {&TPacientInfo::setFirstName, &TPacientInfo::FirstName, "артём", "АРТЁМ"},
      {&TPacientInfo::setMiddleName, &TPacientInfo::MiddleName, "александровна-оглы", "АЛЕКСАНДРОВНА-ОГ"},
      {&TPacientInfo::setPolicyNum, &TPacientInfo::PolicyNum,
       "полис 1234567890123456789012345678901234567890", "ПОЛИС 1234567890123456789012345678901234"},
      {&TPacientInfo::setArea, &TPacientInfo::Area, "терапевтический участок номер семь, корпус б, этаж 3",
       "ТЕРАПЕВТИЧЕСКИЙ УЧАСТОК НОМЕР СЕМЬ, КОРПУС Б, ЭТАЖ"},
      {&TPacientInfo::setDoctor, &TPacientInfo::Doctor, "иванова", "ИВАНОВА"},
      {&TPacientInfo::setAddress, &TPacientInfo::Address, "ул. мира", "УЛ. МИРА"},
      {&TPacientInfo::setComment, &TPacientInfo::Comment, "ритм синусовый", "ритм синусовый"},
  };
  for (const Case& c : cases) {
    (r.get()->*c.set)(c.in);
    EXPECT_EQ((r.get()->*c.get)(), c.out) << c.in;
  }
  const std::string longComment(130, 'x');
  r->setComment(longComment);
  EXPECT_EQ(r->Comment(), std::string(100, 'x'));
}

TEST(PacientInfo, NumberSettersIgnoreValuesOutOfRange) {
  struct Case {
    void (TPacientInfo::*set)(int);
    int (TPacientInfo::*get)() const;
    int value;
    int expected;  // after first storing 1
  };
  // A refused value leaves the earlier 1 in place, which tells it apart from a reset to 0. Limits
  // differ by field: 40000 is accepted as a medicament code but refused as a diagnosis code, and
  // the additional leads type accepts 6 but not 7.
  const Case cases[] = {
      {&TPacientInfo::setADS, &TPacientInfo::ADS, -5, 1},
      {&TPacientInfo::setADD, &TPacientInfo::ADD, 120, 120},
      {&TPacientInfo::setDiagnosCode1, &TPacientInfo::DiagnosCode1, -1, 1},
      {&TPacientInfo::setDiagnosCode2, &TPacientInfo::DiagnosCode2, 40000, 1},
      {&TPacientInfo::setInterelectrodeDistance, &TPacientInfo::InterelectrodeDistance, -3, 1},
      {&TPacientInfo::setTestECGType, &TPacientInfo::TestECGType, -3, 1},
      {&TPacientInfo::setConstitution, &TPacientInfo::Constitution, 3, 1},
      {&TPacientInfo::setConstitution, &TPacientInfo::Constitution, 2, 2},
      {&TPacientInfo::setMedicamentCode, &TPacientInfo::MedicamentCode, -1, 1},
      {&TPacientInfo::setMedicamentCode, &TPacientInfo::MedicamentCode, 40000, 40000},
      {&TPacientInfo::setLongLeadType, &TPacientInfo::LongLeadType, 3, 1},
      {&TPacientInfo::setAdditLeadsType, &TPacientInfo::AdditLeadsType, 7, 1},
      {&TPacientInfo::setAdditLeadsType, &TPacientInfo::AdditLeadsType, 6, 6},
      {&TPacientInfo::setTestNeb, &TPacientInfo::TestNeb, -1, 1},
      {&TPacientInfo::setDaysAfterInfarct, &TPacientInfo::DaysAfterInfarct, -1, 1},
  };
  for (const Case& c : cases) {
    auto r = newRecord();
    (r.get()->*c.set)(1);
    (r.get()->*c.set)(c.value);
    EXPECT_EQ((r.get()->*c.get)(), c.expected) << c.value;
  }
}

TEST(PacientInfo, StoredValuesOutsideTheirRangesRead) {
  auto r = newRecord();
  // setWord writes past the range checks of the property setters, as loading a stored header does.
  // The getters therefore have to limit the value again: 3 reads as 0 here, and so do 91 days
  // further down, while 90 is still valid.
  r->Header().setWord(PatientHeader::Constitution, 3);
  EXPECT_EQ(r->Constitution(), 0);
  r->Header().setWord(PatientHeader::Constitution, -1);  // 65535 unsigned
  EXPECT_EQ(r->Constitution(), 0);
  r->Header().setWord(PatientHeader::DaysAfterInfarct, 91);
  EXPECT_EQ(r->DaysAfterInfarct(), 0);
  r->Header().setWord(PatientHeader::DaysAfterInfarct, 90);
  EXPECT_EQ(r->DaysAfterInfarct(), 90);
  r->Header().setText(PatientHeader::Gender, 1, "X");
  EXPECT_EQ(r->Sex(), TSex::sMale);
  r->setSex(TSex::sMale);
  EXPECT_EQ(r->SexS(), "М");
}

TEST(PacientInfo, BirthYearCenturyRule) {
  struct Case { int inputYear; int set; int expected; };
  // A value below 100 joins the 2000s when it does not exceed the last two digits of the input
  // year, otherwise the 1900s. With input year 2026, 26 gives 2026 and 27 gives 1927; with 2010,
  // 20 already gives 1920. A four-digit year is taken as it is.
  const Case cases[] = {
      {2026, 45, 1945},  {2026, 20, 2020},   {2026, 1985, 1985}, {2026, 26, 2026}, {2026, 27, 1927},
      {2010, 20, 1920},  {2026, 0, 2000},    {2026, 99, 1999},   {2026, 1000, 1000},
  };
  for (const Case& c : cases) {
    auto r = newRecord(2026);
    r->setInputDate(local_days{year{c.inputYear} / June / 1});
    r->setBirthYear(c.set);
    EXPECT_EQ(r->BirthYear(), c.expected) << c.set << " input " << c.inputYear;
    // The number stays available as it was entered: after setting 45 this still returns 45,
    // although BirthYear gives 1945.
    EXPECT_EQ(r->BirthYear2Digit(), c.set);
  }
  auto r = newRecord(2026);
  r->setInputDate(local_days{year{2026} / June / 1});
  r->setBirthYear(1985);
  // These three are neither two-digit nor four-digit years, so each is ignored and 1985 remains.
  r->setBirthYear(150);
  r->setBirthYear(10000);
  r->setBirthYear(-4);
  EXPECT_EQ(r->BirthYear(), 1985);
}

TEST(PacientInfo, BirthdayAndInputDate) {
  auto r = newRecord(2026);
  EXPECT_EQ(r->Birthday(), year{2000} / January / 1);  // cleared record: no valid date
  r->setInputDate(local_days{year{2026} / March / 2} + hours{14} + minutes{5} + seconds{9});
  r->setBirthday(year{1961} / April / 12);
  EXPECT_EQ(r->Birthday(), year{1961} / April / 12);
  // Setting a birthday also sets the birth year, with all four digits, so this getter returns 1961
  // despite its name.
  EXPECT_EQ(r->BirthYear2Digit(), 1961);
  EXPECT_EQ(r->FullBirthYear(), 1961);
  EXPECT_EQ(r->InputDate(), local_days{year{2026} / March / 2} + hours{14} + minutes{5} + seconds{9});
  // The block stores only the last two digits of the year; InputYear puts the century back using
  // the pinned current year.
  EXPECT_EQ(r->InputTime().value(InputTimeBlock::Year), 26);
  EXPECT_EQ(r->InputYear(), 2026);
  EXPECT_EQ(r->InputMonth(), 3);
  EXPECT_EQ(r->InputDay(), 2);
  // A stored two-digit year above this year's reads in the last century.
  r->setInputDate(local_days{year{1998} / December / 31});
  EXPECT_EQ(r->InputYear(), 1998);
  // A stored field that names no date gives the fallback day, also when a
  // calendar type would have narrowed it to a valid one (month 257 to
  // January, day 258 to the 2nd, year 67536 to 2000).
  for (const auto& [field, value] : std::initializer_list<std::pair<InputTimeBlock::Field, std::int32_t>>{
           {InputTimeBlock::Month, 13}, {InputTimeBlock::Month, 257}, {InputTimeBlock::Day, 258},
           {InputTimeBlock::Year, 67536}, {InputTimeBlock::Year, -65536 + 24}}) {
    // Every pass starts again from a valid date, so just one field is wrong at a time. The
    // fallback must also drop the 10 o'clock, since midnight is expected.
    r->setInputDate(local_days{year{2024} / June / 1} + hours{10});
    r->InputTime().setValue(field, value);
    EXPECT_EQ(r->InputDate(), local_days{year{2000} / January / 1}) << field << " = " << value;
  }

  // Input-time block offsets.
  r->setInputDate(local_days{year{2024} / November / 7} + hours{8} + minutes{30} + seconds{59});
  r->setWorkCode(3);
  r->setDoctorCode(250);
  // From offset 6 the date and time fields follow each other every 4 bytes, low byte first, up to
  // the seconds at 26. The work code and the doctor code are single bytes at 30 and 31, so 250
  // fits.
  const auto& b = r->InputTime().bytes();
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[6], 24);
  EXPECT_EQ(b[10], 11);
  EXPECT_EQ(b[14], 7);
  EXPECT_EQ(b[18], 8);
  EXPECT_EQ(b[22], 30);
  EXPECT_EQ(b[26], 59);
  EXPECT_EQ(b[30], 3);
  EXPECT_EQ(b[31], 250);
}

TEST(PacientInfo, SplitFIO) {
  struct Case { const char* in; const char* surname; const char* name; const char* patronymic; };
  // Only a bare two-letter second word is split into initials. "И.П." has four characters and
  // stays whole as the name, and words after the third are dropped.
  const Case cases[] = {
      {"ИВАНОВ И.П.", "ИВАНОВ", "И.П.", ""},
      {"Иванов Ип", "ИВАНОВ", "И", "П"},
      {"   Петрова   Алёна   ", "ПЕТРОВА", "АЛЁНА", ""},
      {"Мамедов Рашид Ахмед оглы", "МАМЕДОВ", "РАШИД", "АХМЕД"},
      {"Сидоров  Иван  Иванович  лишнее слово", "СИДОРОВ", "ИВАН", "ИВАНОВИЧ"},
      {"Ким Ён", "КИМ", "Ё", "Н"},  // two letters and no third word: initials
      {"Ким Ён Сук", "КИМ", "ЁН", "СУК"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The outputs start filled, so the empty input proves that all three are overwritten and not
    // just left alone.
    std::string s = "x", n = "x", p = "x";
    TPacientInfo::SplitFIO(c.in, s, n, p);
    EXPECT_EQ(s, c.surname) << c.in;
    EXPECT_EQ(n, c.name) << c.in;
    EXPECT_EQ(p, c.patronymic) << c.in;
  }
}

TEST(PacientInfo, ClearKeepsTheWorkPlaceAndTheReservedBytes) {
  auto r = newRecord();
  fillHeader(*r);
  std::array<std::uint8_t, 616> image = r->Header().bytes();
  image[550] = 0x5A;
  ASSERT_TRUE(r->Header().setBytes(image));
  r->setLastName("Петров");
  r->PacientNum = 17;
  r->MainSamples().at(3, 10) = 5;
  r->LeadList[15] = 1;
  EXPECT_TRUE(r->Ferun());
  r->Clear();
  EXPECT_EQ(r->FIO(), "");
  EXPECT_EQ(r->Comment(), "");
  EXPECT_EQ(r->TestNeb(), 0);
  EXPECT_EQ(r->LastName(), "");
  EXPECT_EQ(r->PacientNum, 0u);
  EXPECT_EQ(r->MainSamples().at(3, 10), 0);
  EXPECT_EQ(r->WorkPlace(), "Завод \"Ёлка\"");
  EXPECT_EQ(r->Header().bytes()[550], 0x5A);
  // A cleared date names no valid day, so both months come from the fallback, 1 January 2000.
  EXPECT_EQ(r->BirthMonth(), 1);
  EXPECT_EQ(r->InputMonth(), 1);
}

// A ramp in every lead: window k of lead l holds the samples 25(k-1)..25k-1.
TEST(PacientInfo, EnvelopeWindowsOf25Samples) {
  struct Case { int samples; int lastWindow; int lastWindowCount; };
  // The rows cover full windows, a partial last one (2510 = 100 x 25 + 10), the whole envelope
  // (300 x 25 = 7500) and a single sample.
  const Case cases[] = {{2500, 100, 25}, {2510, 101, 10}, {7500, 300, 25}, {1, 1, 1}};
  for (const Case& c : cases) {
    auto r = newRecord();
    LeadSamples s;
    // The ramp never falls within a window, so the first sample is the minimum and the last the
    // maximum. It restarts every 3000 samples, which is a multiple of 25 and so a window border.
    // The largest value, 2999 x 12 / 4 = 8997, fits 16 bits.
    for (int lead = 1; lead <= 12; ++lead)
      for (int i = 0; i < kLeadBufferSamples; ++i) s.at(lead, i) = static_cast<std::int16_t>((i % 3000) * lead / 4);
    r->SetWorkLeads(s);
    ASSERT_TRUE(r->setSamplesPerLead(c.samples));
    ASSERT_TRUE(r->CalcEnvelope());
    const RecordImageArea& a = r->ImageArea();
    for (int lead : {1, 12}) {
      const int first = (c.lastWindow - 1) * 25;
      EXPECT_EQ(a.windowMin(lead, c.lastWindow), s.at(lead, first)) << c.samples;
      EXPECT_EQ(a.windowMax(lead, c.lastWindow), s.at(lead, first + c.lastWindowCount - 1)) << c.samples;
      // The window after the last filled one must stay zero. With 7500 samples the last is window
      // 300, which has no successor to look at.
      if (c.lastWindow < 300) {
        EXPECT_EQ(a.windowMax(lead, c.lastWindow + 1), 0);
      }
      std::int64_t sum = 0;
      for (int i = 0; i < c.samples; ++i) sum += s.at(lead, i);
      EXPECT_EQ(a.LeadMean[lead - 1], sum / c.samples);
    }
  }
}

TEST(PacientInfo, LeadMeanTruncatesTowardZero) {
  auto r = newRecord();
  LeadSamples s;
  s.at(1, 0) = -5;
  s.at(1, 1) = -2;  // mean -3.5
  r->SetWorkLeads(s);
  ASSERT_TRUE(r->setSamplesPerLead(2));
  ASSERT_TRUE(r->CalcEnvelope());
  // The sum -7 over 2 samples is -3.5. Integer division gives -3, where rounding down would give
  // -4.
  EXPECT_EQ(r->ImageArea().LeadMean[0], -3);
  EXPECT_EQ(r->ImageArea().windowMin(1, 1), -5);
  EXPECT_EQ(r->ImageArea().windowMax(1, 1), -2);
}

TEST(PacientInfo, LongRecordingsStayInsideTheEnvelope) {
  auto r = newRecord();
  LeadSamples s;
  // The value changes from 1 to 9 exactly where the envelope ends. A maximum of 9 in window 300
  // would mean that later samples had been squeezed into it.
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < kLeadBufferSamples; ++i) s.at(lead, i) = static_cast<std::int16_t>(i < 7500 ? 1 : 9);
  r->SetWorkLeads(s);
  ASSERT_TRUE(r->setSamplesPerLead(15000));  // a 60-s recording
  std::string error;
  // False does not mean that nothing was done: the 300 windows are filled from the first 7500
  // samples, and the mean covers all 15000, (7500 x 1 + 7500 x 9) / 15000 = 5.
  EXPECT_FALSE(r->CalcEnvelope(&error));
  EXPECT_NE(error.find("7500"), std::string::npos);
  EXPECT_EQ(r->ImageArea().windowMax(12, 300), 1);
  EXPECT_EQ(r->ImageArea().LeadMean[11], 5);  // every sample counts in the mean
}

TEST(PacientInfo, SampleCountBeyondTheBuffersIsRefused) {
  auto r = newRecord();
  std::string error;
  EXPECT_EQ(r->SamplesPerLead(), 2500);
  // One more than the 15200 samples a lead buffer holds. A refused count leaves the previous one,
  // here the initial 2500, in force.
  EXPECT_FALSE(r->setSamplesPerLead(15201, &error));
  EXPECT_NE(error.find("15201"), std::string::npos);
  EXPECT_FALSE(r->setSamplesPerLead(0));
  EXPECT_FALSE(r->setSamplesPerLead(-7));
  EXPECT_EQ(r->SamplesPerLead(), 2500);
  EXPECT_TRUE(r->setSamplesPerLead(15200));
}

TEST(PacientInfo, LeadsGoToEveryWorkingForm) {
  auto r = newRecord();
  LeadSamples s;
  s.at(7, 100) = -321;
  // One call fills the main samples, the working samples and the copy inside the record image.
  // ClearLeads later empties the main samples but not that copy.
  r->SetLeads(s);
  EXPECT_EQ(r->MainSamples().at(7, 100), -321);
  EXPECT_EQ(r->WorkSamples().at(7, 100), -321);
  EXPECT_EQ(r->ImageArea().WorkSamplesCopy.at(7, 100), -321);
  r->ClearLeads();
  EXPECT_EQ(r->MainSamples().at(7, 100), 0);
  EXPECT_EQ(r->ImageArea().WorkSamplesCopy.at(7, 100), -321);  // the copy is kept
}

namespace {
// Stores position + 1 in every sample. The 22500 samples stay below the modulus of 30000, so a
// value read back tells exactly where it came from.
void fillRecordedLongLeads(TPacientInfo& r, int area) {
  auto& rec = r.LongLeads(area).Recorded;
  for (int i = 0; i < kLongLeadSamples; ++i) rec[i] = static_cast<std::int16_t>(i % 30000 + 1);
}
}  // namespace

TEST(PacientInfo, LongLeadsOfTheViewMode) {
  struct Case { int type; int units; int viewMode; int leads; int area; };
  // The lead count depends on both long-lead type and view mode, and view mode 7 reads area 0
  // instead of area 1. The first row (9 x 2500) and the last (3 x 7500) use all 22500 samples of
  // an area.
  const Case cases[] = {{2, 250, 1, 9, 1}, {0, 250, 1, 3, 1}, {2, 250, 8, 6, 1}, {1, 750, 7, 3, 0}};
  for (const Case& c : cases) {
    auto r = newRecord();
    r->setLongLeadType(c.type);
    r->LongLeadUnits = c.units;
    fillRecordedLongLeads(*r, c.area);
    LeadSamples out;
    // Left over from an earlier use of the buffer. Lead 12 is beyond every row's lead count, so it
    // must come back as zero.
    out.at(12, 0) = 99;
    ASSERT_TRUE(r->GetLongLeads(out, c.viewMode));
    const int n = 10 * c.units;
    for (int lead = 1; lead <= 12; ++lead) {
      if (lead <= c.leads) {
        // Leads lie one after another, 10 x units samples each. With 250 units lead 2 starts at
        // position 2500 and therefore reads 2501.
        EXPECT_EQ(out.at(lead, 0), (lead - 1) * n + 1) << lead;
        EXPECT_EQ(out.at(lead, n - 1), lead * n) << lead;
        EXPECT_EQ(out.at(lead, n), 0);
      } else {
        EXPECT_EQ(out.at(lead, 0), 0) << lead;
      }
    }
  }
}

TEST(PacientInfo, LongLeadCopiesStayInsideTheirArrays) {
  struct Case { int type; int units; int viewMode; };
  const Case cases[] = {
      {0, 1000, 1},   // 3 x 10,000 > 22,500
      {2, 300, 1},    // 9 x 3,000 > 22,500
      {0, 2000, 7},   // 20,000 samples per lead > 15,200
      {0, 500000, 1}, // far beyond both
      {0, -5, 1},
  };
  for (const Case& c : cases) {
    auto r = newRecord();
    r->setLongLeadType(c.type);
    r->LongLeadUnits = c.units;
    fillRecordedLongLeads(*r, c.viewMode == 7 ? 0 : 1);
    LeadSamples out, in;
    for (int lead = 1; lead <= 12; ++lead)
      for (int i = 0; i < kLeadBufferSamples; ++i) in.at(lead, i) = static_cast<std::int16_t>(lead);
    std::string error;
    // Both copies return false when something had to be left out, yet they still copy what fits,
    // as the checks on the first samples below show.
    EXPECT_FALSE(r->GetLongLeads(out, c.viewMode, &error)) << c.units;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(r->SetLongLeads(in, c.viewMode, &error)) << c.units;
    const auto& area = r->LongLeads(c.viewMode == 7 ? 0 : 1);
    // The area is marked valid even after an incomplete SetLongLeads, so the flag alone does not
    // tell whether everything was stored.
    EXPECT_TRUE(area.ProcessedValid);
    if (c.units > 0) {
      EXPECT_EQ(out.at(1, 0), 1);
      EXPECT_EQ(area.Processed[0], 1);
      EXPECT_EQ(area.Processed.size(), static_cast<std::size_t>(kLongLeadSamples));
    }
  }
  // What fits is copied: with 3 x 10,000 lead 3 gets the area's last 2,500 samples.
  auto r = newRecord();
  r->LongLeadUnits = 1000;
  fillRecordedLongLeads(*r, 1);
  LeadSamples out;
  r->GetLongLeads(out, 1);
  // Lead 3 starts at position 20000, which leaves 22500 - 20000 = 2500 samples; the rest of the
  // lead reads as zero.
  EXPECT_EQ(out.at(3, 0), 20001);
  EXPECT_EQ(out.at(3, 2499), 22500);
  EXPECT_EQ(out.at(3, 2500), 0);
}

TEST(PacientInfo, SetLongLeadsFillsTheProcessedSamples) {
  auto r = newRecord();
  r->setLongLeadType(2);
  r->LongLeadUnits = 250;
  // A marker at the very end of the area, well beyond the 6 x 2500 samples written below. It
  // disappears only if the whole area is cleared first.
  r->LongLeads(1).Processed[22499] = 77;
  LeadSamples in;
  // From lead 4 on these values exceed 16 bits and wrap. The last sample of lead 6, 62499, is
  // stored as 62499 - 65536 = -3037.
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < 2500; ++i) in.at(lead, i) = static_cast<std::int16_t>(lead * 10000 + i);
  ASSERT_TRUE(r->SetLongLeads(in, 8));  // six leads in view mode 8
  const auto& p = r->LongLeads(1).Processed;
  EXPECT_EQ(p[0], 10000);
  EXPECT_EQ(p[2500], 20000);
  EXPECT_EQ(p[6 * 2500 - 1], 60000 + 2499 - 65536);
  EXPECT_EQ(p[6 * 2500], 0);
  EXPECT_EQ(p[22499], 0);  // cleared first
  // View mode 8 writes to area 1, so area 0 must not become valid as a side effect.
  EXPECT_FALSE(r->LongLeads(0).ProcessedValid);
}

TEST(PacientInfo, PrintExcerptKeepsFiveSeconds) {
  auto r = newRecord();
  LeadSamples in;
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < kLeadBufferSamples; ++i) in.at(lead, i) = static_cast<std::int16_t>(lead + i);
  r->SetPrintLeads(in);
  LeadSamples out;
  // A leftover far behind the excerpt of 1250 samples. GetPrintLeads has to clear the rest of the
  // buffer, not just overwrite its start.
  out.at(2, 5000) = 5;
  r->GetPrintLeads(out);
  EXPECT_EQ(out.at(1, 0), 1);
  EXPECT_EQ(out.at(12, 1249), 12 + 1249);
  EXPECT_EQ(out.at(12, 1250), 0);
  EXPECT_EQ(out.at(2, 5000), 0);
  // The input held 5 + 1250 at this index, so zero here shows that the cut already happens on
  // storing and not only on reading back.
  EXPECT_EQ(r->PrintExcerptLead(5)[1250], 0);
}

TEST(PacientInfo, PackedLeadsCopy) {
  auto r = newRecord();
  r->PackedLeads()[0] = 1;
  r->PackedLeads()[kPackedBytes - 1] = 2;
  std::vector<std::uint8_t> out(kPackedBytes);
  // The span has a fixed extent, so the destination must provide exactly kPackedBytes; the vector
  // is sized to match.
  r->GetPackedECG(std::span<std::uint8_t, kPackedBytes>(out.data(), kPackedBytes));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[28129], 2);
}

TEST(PacientInfo, DanPathCountsWholeRecords) {
  TempDir dir;
  auto r = newRecord();
  std::string error;
  // A non-zero number makes the reset visible when a new folder is opened.
  r->PacientNum = 5;
  // A folder without a data file is accepted as one with no records.
  ASSERT_TRUE(r->SetDanPath(dir / "empty", &error));
  EXPECT_EQ(r->DanRecordCount(), 0u);
  EXPECT_EQ(r->PacientNum, 0u);

  // The file name is in capitals here and in small letters in the cut folder below; both spellings
  // have to be found.
  writeFile(dir / "three/DAN.DTA", std::string(3 * 616, '\0'));
  ASSERT_TRUE(r->SetDanPath(dir / "three", &error)) << error;
  EXPECT_EQ(r->DanRecordCount(), 3u);
  EXPECT_EQ(r->DanPath(), dir / "three");

  // The same folder again changes nothing.
  r->PacientNum = 9;
  ASSERT_TRUE(r->SetDanPath(dir / "three"));
  EXPECT_EQ(r->PacientNum, 9u);

  // A dan.dta cut inside its fourth record: the three whole records count, and the cut is reported.
  writeFile(dir / "cut/dan.dta", std::string(3 * 616 + 100, '\0'));
  // False comes back although the folder was opened and its count taken: 1948 bytes hold 3 records
  // of 616 and 100 bytes of a fourth. A caller must not read the result as "nothing changed".
  EXPECT_FALSE(r->SetDanPath(dir / "cut", &error));
  EXPECT_NE(error.find("record 4"), std::string::npos);
  EXPECT_EQ(r->DanRecordCount(), 3u);
}
