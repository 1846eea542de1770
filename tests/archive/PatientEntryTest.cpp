/*
 * Checks the rules behind patient entry: required fields, birth dates, pressure keys, pick lists
 * and the questionnaire document. The entry tests start from one valid input, spoil a single
 * aspect and compare the message and the field to focus. The questionnaire tests go from record to
 * Questionnaire to bytes, then through the database and back. There the comparison is byte for
 * byte, because a save must keep both the encoding and the layout of what was stored.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ArchiveFixture.h"
#include "archive/PatientEntry.h"
#include "archive/Questionnaire.h"
#include "core/CodePage.h"

namespace talvesk::archive {
namespace {

// The date parts are given as year, day, month, so this is 17 May 1960. The tests break one part
// of this input at a time, which makes the refusal traceable to that part.
EntryInput valid() { return {"ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "1960", "17", "5", 0}; }

TEST(PatientEntry, TheCheckTableInOrderWithMessagesAndFocus) {
  // An empty message stands for an accepted input. The second case also empties the name and the
  // year, which shows that the checks stop at the first failure and report the surname.
  struct Case {
    const char* what;
    std::function<void(EntryInput&)> change;
    bool oneString;
    const char* message;
    EntryField focus;
  } cases[] = {
      {"surname", [](EntryInput& e) { e.surname = "  "; }, false, "Пожалуйста, введите фамилию пациента",
       EntryField::Surname},
      {"surname first", [](EntryInput& e) { e.surname = ""; e.name = ""; e.birthYear = ""; }, false,
       "Пожалуйста, введите фамилию пациента", EntryField::Surname},
      {"name", [](EntryInput& e) { e.name = ""; }, false, "Пожалуйста, введите имя пациента", EntryField::Name},
      {"one word in one string", [](EntryInput& e) { e.surname = "ИВАНОВ"; }, true,
       "Пожалуйста, введите имя пациента", EntryField::Surname},
      {"year 100..999", [](EntryInput& e) { e.birthYear = "850"; }, false,
       "Необходимо ввести последние 2 или 4 цифры года рождения пациента!", EntryField::BirthYear},
      {"year empty", [](EntryInput& e) { e.birthYear = ""; }, false,
       "Необходимо ввести последние 2 или 4 цифры года рождения пациента!", EntryField::BirthYear},
      {"gender", [](EntryInput& e) { e.genderIndex = -1; }, false, "Пожалуйста, введите пол пациента",
       EntryField::Gender},
      {"patronymic not asked", [](EntryInput& e) { e.patronymic = ""; }, false, "", EntryField::None},
      {"three words in one string", [](EntryInput& e) { e.surname = "ПЕТРОВ ПЁТР ПЕТРОВИЧ"; e.name = ""; }, true, "",
       EntryField::None},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh copy, since CheckRequiredFields takes the input by reference and may
    // rewrite the day and month.
    EntryInput in = valid();
    c.change(in);
    bool only = true;
    const EntryCheck r = CheckRequiredFields(in, c.oneString, &only);
    // Acceptance and message must agree: ok is true exactly when there is no text to show.
    EXPECT_EQ(r.ok, QString(c.message).isEmpty()) << c.what;
    EXPECT_EQ(r.message, QString(c.message)) << c.what;
    EXPECT_EQ(r.focus, c.focus) << c.what;
  }
}

TEST(PatientEntry, TheDialogAlsoAsksForThePatronymic) {
  EntryInput in = valid();
  in.patronymic = "";
  bool only = false;
  EntryCheck r = CheckPatientDialog(in, false, &only);
  EXPECT_EQ(r.message, "Пожалуйста, введите отчество пациента");
  EXPECT_EQ(r.focus, EntryField::Patronymic);
  // The whole name now sits in the surname field. The separate patronymic is still empty, but in
  // one-string mode that no longer causes a refusal.
  in.surname = "ИВАНОВ ИВАН";
  EXPECT_TRUE(CheckPatientDialog(in, true, &only).ok);  // one string: not asked
}

TEST(PatientEntry, AnUnknownDayMakesDayAndMonthOneAndOnlyTheYearKnown) {
  EntryInput in = valid();
  in.birthDay = "0";
  bool only = false;
  ASSERT_TRUE(CheckRequiredFields(in, false, &only).ok);
  EXPECT_TRUE(only);
  // The month was a valid 5 and is overwritten too, because a month without a day is not kept.
  EXPECT_EQ(in.birthDay, "1");
  EXPECT_EQ(in.birthMonth, "1");
  in = valid();
  // The flag still holds true from the call before, so this also shows that a full date sets it
  // back to false.
  ASSERT_TRUE(CheckRequiredFields(in, false, &only).ok);
  EXPECT_FALSE(only);
  EXPECT_EQ(in.birthDay, "17");
}

TEST(PatientEntry, BirthDatesThatAreNoDateOrInTheFutureAreRefusedAndLogged) {
  // A fixed day keeps the future cases independent of the clock: 10 June 2024 is accepted as today
  // and 11 June is refused.
  const QDate today(2024, 6, 10);
  struct Case {
    QString day, month, year;
    bool ok;
  } cases[] = {
      {"29", "2", "2000", true},  {"29", "2", "1900", false}, {"29", "2", "23", false}, {"29", "2", "24", true},
      {"31", "2", "1980", false}, {"10", "6", "2024", true},  {"11", "6", "2024", false}, {"1", "1", "2099", false},
      {"1", "1", "45", true},     {"5", "5", "1850", true},
  };
  // Two-digit years are completed before the calendar check. 29.2.23 becomes 2023, which has no
  // such day, while 29.2.24 becomes 2024, a leap year. 1900 is not a leap year, but 2000 is.
  for (const Case& c : cases) {
    QStringList log;
    const bool ok = CheckBirthDate({"А", "Б", "", c.year, c.day, c.month, 0}, today,
                                   [&](const QString& kind, const QString& text) { log << kind + ": " + text; });
    EXPECT_EQ(ok, c.ok) << c.day.toStdString() << "." << c.month.toStdString() << "." << c.year.toStdString();
    // A refusal writes exactly one line and an accepted date writes none.
    EXPECT_EQ(log.size(), ok ? 0 : 1);
    if (!ok) {
      // The log carries the text as typed, so a year entered as 23 is logged as 23 and not as
      // 2023.
      EXPECT_EQ(log[0], QStringLiteral("CheckDate: d=%1 m=%2 y=%3").arg(c.day, c.month, c.year));
    }
  }
  // Two digits take the century that keeps the birth in the past.
  EXPECT_EQ(fullBirthYear(45, 2024), 1945);
  EXPECT_EQ(fullBirthYear(24, 2024), 2024);
  EXPECT_EQ(fullBirthYear(1850, 2024), 1850);
}

// This card has its own wording and its own limit for the year: 1899 is refused here, although
// CheckBirthDate accepts 1850.
TEST(PatientEntry, TheNewPatientCardChecks) {
  struct Case {
    std::function<void(EntryInput&)> change;
    const char* message;
  } cases[] = {
      {[](EntryInput& e) { e.surname = " "; }, "Введите фамилию пациента"},
      {[](EntryInput& e) { e.birthDay = ""; }, "Введите дату рождения пациента"},
      {[](EntryInput& e) { e.birthMonth = "0"; }, "Введите месяц рождения пациента"},
      {[](EntryInput& e) { e.birthYear = "1899"; }, "Введите год рождения пациента"},
      {[](EntryInput& e) { e.genderIndex = -1; }, "Укажите пол пациента"},
      {[](EntryInput&) {}, ""},
  };
  for (const Case& c : cases) {
    EntryInput in = valid();
    c.change(in);
    EXPECT_EQ(CheckNewPatientCard(in).message, QString(c.message));
  }
}

TEST(PatientEntry, PressureEnterRules) {
  EXPECT_TRUE(systolicEnterSkipsDiastolic(0));
  EXPECT_FALSE(systolicEnterSkipsDiastolic(120));
  // A diastolic value above the systolic one holds the focus, and so does a zero once a systolic
  // value is given. Two zeros mean that no pressure was entered, and the focus may move on.
  EXPECT_FALSE(diastolicEnterMovesOn(120, 130));
  EXPECT_FALSE(diastolicEnterMovesOn(120, 0));
  EXPECT_TRUE(diastolicEnterMovesOn(0, 0));
  EXPECT_TRUE(diastolicEnterMovesOn(120, 80));
}

// From 30 names up the columns are the number of thirties rounded up: 60 gives 2, 61 gives 3 and
// 100 gives 4. Shorter lists get two columns, so 29 has more columns than 30.
TEST(PickList, TheColumnRuleAndSizes) {
  struct Case {
    int count, columns;
  } cases[] = {{0, 2}, {1, 2}, {29, 2}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {100, 4}};
  for (const Case& c : cases) EXPECT_EQ(pickListColumns(c.count), c.columns) << c.count;
  QStringList hundred;
  for (int i = 0; i < 100; ++i) hundred << QStringLiteral("диагноз %1").arg(i);
  const PickList d = SetListKind(ListKind::Diagnoses, hundred);
  EXPECT_EQ(d.columns, 4);
  EXPECT_EQ(d.clientWidth, 900);
  EXPECT_EQ(d.listWidth, 1280);
  // Item 0 is a fixed line ahead of the names, so the name at index 0 becomes item 1. Diagnoses
  // are also put in upper case, unlike the medicaments below.
  EXPECT_EQ(d.items[0], "0. ОБСЛЕДОВАНИЕ");
  EXPECT_EQ(d.items[1], "1. ДИАГНОЗ 0");
  EXPECT_TRUE(d.manualInput);
  const PickList m = SetListKind(ListKind::Medicaments, {});
  // This kind brings its own ten lines even when no names are passed in.
  EXPECT_EQ(m.items.size(), 10);
  EXPECT_EQ(m.columns, 1);
  EXPECT_EQ(m.items[9], "9. диуретики");
  EXPECT_EQ(m.clientWidth, 600);
  // Eighteen per line plus a fixed thirty: ten lines give 210.
  EXPECT_EQ(m.clientHeight, 10 * 18 + 30);
}

TEST(PickList, EmptyNamesAreDisabledAndNotChosen) {
  const PickList a = SetListKind(ListKind::Areas, {"УЧ 1", "", "O'BRIEN %_"});
  EXPECT_EQ(a.items, (QStringList{"0. Ввести с клавиатуры", "1. УЧ 1", "2. ", "3. O'BRIEN %_"}));
  // The result 0 covers an empty name, an index past the end and a negative index, so a caller can
  // use the answer without a range check of its own.
  EXPECT_EQ(SetChosenIndex(a, 2), 0);
  EXPECT_EQ(SetChosenIndex(a, 3), 3);
  EXPECT_EQ(SetChosenIndex(a, 4), 0);
  EXPECT_EQ(SetChosenIndex(a, -1), 0);
  EXPECT_EQ(preselectByName({}, "УЧ 1"), 0);
  // Blanks around a stored name are ignored. The result is an item index, one more than the list
  // index, because item 0 is the fixed line.
  EXPECT_EQ(preselectByName({"УЧ 2", " УЧ 1 "}, "УЧ 1"), 2);
  // Code 23 sits at index 2 and therefore gives item 3. The position counts here, not the code.
  EXPECT_EQ(preselectByCode({1, 40, 23}, 23), 3);
  EXPECT_EQ(preselectByCode({1, 40, 23}, 77), 0);
}

TEST(PickList, AtMostTwoSymptoms) {
  std::array<bool, 5> t{};
  for (int p : {1, 3, 4}) {
    // The box is set first and tickSymptom then corrects the array, as after a click. With 1 and 3
    // already set, the tick on 4 is taken back and the earlier two stay.
    t[static_cast<std::size_t>(p)] = true;
    tickSymptom(t, p);
  }
  EXPECT_EQ(t, (std::array<bool, 5>{false, true, false, true, false}));
  Symptoms s = symptomsOf(t);
  EXPECT_EQ(s.text, "Головокружение, Одышка");
  EXPECT_EQ(s.anam1, 1);
  EXPECT_EQ(s.anam2, 3);
  // Box 0 excludes the others: ticking it clears 1 and 3, and symptomsOf then reports no text and
  // no codes.
  t[0] = true;
  tickSymptom(t, 0);
  EXPECT_EQ(t, (std::array<bool, 5>{true, false, false, false, false}));
  s = symptomsOf(t);
  EXPECT_TRUE(s.text.isEmpty());
  EXPECT_EQ(s.anam1 + s.anam2, 0);
}

TEST(QuestionnaireTest, Windows1251BytesInElementOrder) {
  TPacientInfo r;
  r.setFIO("ЩУКИН Ё. <&>");
  r.setADS(120);
  r.setADD(80);
  // With no stored document the answers come from the record. The two pressures are joined as
  // 120/80, and a height and weight that were not set appear as 0.
  const Questionnaire shown = questionnaireForShow(r, {});
  const QByteArray bytes = questionnaireXml(shown);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><FIO>" + r.FIO() +
      "</FIO><Rost>0</Rost><Ves>0</Ves><AD>120/80</AD><Zabol></Zabol><Zhalob></Zhalob><BolCharact></BolCharact><Bol></Bol><Odyshka></Odyshka></ROOT>";
  std::string expectedBytes = cp::utf8ToCp1251(expected);
  // The name's markup characters are escaped.
  const std::size_t at = expectedBytes.find("<&>");
  ASSERT_NE(at, std::string::npos);
  expectedBytes.replace(at, 3, "&lt;&amp;&gt;");
  EXPECT_EQ(bytes.toStdString(), expectedBytes);
  // The bytes are spelled out here so that the check does not rest on the same conversion that
  // built the expected text.
  EXPECT_TRUE(bytes.contains("\xD9\xD3\xCA\xC8\xCD"));  // "ЩУКИН" in Windows-1251
}

TEST(QuestionnaireTest, AStoredQuestionnaireIsShownAgain) {
  test::ArchiveDb w;
  const int s = test::addStudy(w.c(), test::addPatient(w.c(), "ИВАНОВ"));
  TPacientInfo r;
  r.setFIO("ИВАНОВ ИВАН");
  Questionnaire q = questionnaireForShow(r, {});
  // The record has no height, so the 182 read back below can only come from the stored document.
  // The quotes, percent sign and underscore must pass through the database unchanged.
  q.Rost = "182";
  q.Zhalob = "боли 'в груди' 100% _";
  q.BolCharact = "давящие";
  QString error;
  ASSERT_TRUE(saveQuestionnaire(w.c(), s, q, &error)) << error.toStdString();
  QByteArray stored;
  ASSERT_TRUE(loadQuestionnaire(w.c(), s, &stored, &error));
  EXPECT_EQ(questionnaireForShow(r, stored), q);
  EXPECT_FALSE(parseQuestionnaire("not xml").has_value());
}

// A save over a questionnaire the program did not write itself changes the
// answers that changed and nothing else, in the document's own encoding.
TEST(QuestionnaireTest, ASaveOverAStoredQuestionnaireChangesOnlyItsAnswers) {
  struct Case {
    const char* name;
    std::string stored;
    std::function<void(Questionnaire&)> change;
    std::string after;
  };
  // Converts the UTF-8 literals of this source into the stored encoding. The case that must stay
  // UTF-8 is left without it.
  const auto w = [](const std::string& utf8) { return cp::utf8ToCp1251(utf8); };
  const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  const std::string nine = "<FIO>ИВАНОВ</FIO><Rost>170</Rost><Ves>80</Ves><AD>120/80</AD><Zabol></Zabol>"
                           "<Zhalob>нет</Zhalob><BolCharact></BolCharact><Bol></Bol><Odyshka>нет</Odyshka>";
  const Case cases[] = {
      {"an element of another program stays", decl + w("<ROOT>" + nine + "<Pulse>72</Pulse></ROOT>"),
       [](Questionnaire& q) { q.Rost = "182"; },
       decl + w("<ROOT><FIO>ИВАНОВ</FIO><Rost>182</Rost><Ves>80</Ves><AD>120/80</AD><Zabol></Zabol><Zhalob>нет</Zhalob>"
                "<BolCharact></BolCharact><Bol></Bol><Odyshka>нет</Odyshka><Pulse>72</Pulse></ROOT>")},
      {"laid out by another program: only the changed answer differs",
       w("<?xml version='1.0' encoding='windows-1251'?>\r\n<ROOT>\r\n  <!-- анкета -->\r\n  <FIO>ИВАНОВ</FIO>\r\n"
         "  <Rost>170</Rost>\r\n  <Ves>80</Ves>\r\n  <AD>120/80</AD>\r\n  <Zabol/>\r\n  <Zhalob>нет</Zhalob>\r\n"
         "  <BolCharact/>\r\n  <Bol/>\r\n  <Odyshka>нет</Odyshka>\r\n</ROOT>\r\n"),
       [](Questionnaire& q) { q.Zhalob = "боли в груди"; },
       w("<?xml version='1.0' encoding='windows-1251'?>\r\n<ROOT>\r\n  <!-- анкета -->\r\n  <FIO>ИВАНОВ</FIO>\r\n"
         "  <Rost>170</Rost>\r\n  <Ves>80</Ves>\r\n  <AD>120/80</AD>\r\n  <Zabol/>\r\n  <Zhalob>боли в груди</Zhalob>\r\n"
         "  <BolCharact/>\r\n  <Bol/>\r\n  <Odyshka>нет</Odyshka>\r\n</ROOT>\r\n")},
      {"UTF-8 without a declaration is read and written as UTF-8", "<ROOT>" + nine + "</ROOT>",
       [](Questionnaire& q) {
         // This runs before the edit and shows that the Cyrillic name was decoded as UTF-8,
         // although no declaration says so.
         EXPECT_EQ(q.FIO, "ИВАНОВ");
         q.Ves = "78";
       },
       "<ROOT><FIO>ИВАНОВ</FIO><Rost>170</Rost><Ves>78</Ves><AD>120/80</AD><Zabol></Zabol><Zhalob>нет</Zhalob>"
       "<BolCharact></BolCharact><Bol></Bol><Odyshka>нет</Odyshka></ROOT>"},
      {"a missing answer is added in its place of the order, missing empty ones stay missing",
       decl + w("<ROOT><FIO>ИВАНОВ</FIO><AD>120/80</AD><Zhalob>нет</Zhalob></ROOT>"),
       [](Questionnaire& q) { q.Zabol = "гипертония"; },
       decl + w("<ROOT><FIO>ИВАНОВ</FIO><AD>120/80</AD><Zabol>гипертония</Zabol><Zhalob>нет</Zhalob></ROOT>")},
  };
  test::ArchiveDb db;
  const int patient = test::addPatient(db.c(), "ИВАНОВ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new study per case keeps one stored document from reaching the next case.
    const int s = test::addStudy(db.c(), patient);
    // The bytes are written straight into the column, past saveQuestionnaire, so that the save
    // meets a document with foreign layout and elements.
    test::run(db.c(), "UPDATE study SET anketa = :a WHERE id = :id",
              {{"a", QByteArray::fromStdString(c.stored)}, {"id", s}});
    auto q = parseQuestionnaire(QByteArray::fromStdString(c.stored));
    // An empty result must not be dereferenced below. The failure is recorded and the remaining
    // cases still run.
    if (!q) {
      ADD_FAILURE() << "not read";
      continue;
    }
    c.change(*q);
    QString error;
    EXPECT_TRUE(saveQuestionnaire(db.c(), s, *q, &error)) << error.toStdString();
    QByteArray stored;
    EXPECT_TRUE(loadQuestionnaire(db.c(), s, &stored, &error));
    // Comparing raw bytes also covers line breaks, comments, quote style and the form of empty
    // elements, which a comparison of parsed answers would miss.
    EXPECT_EQ(stored.toStdString(), c.after);
  }
}

}  // namespace
}  // namespace talvesk::archive
