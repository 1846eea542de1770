/*
 * Checks how the successive editions of a study's conclusion are kept together in one value, an
 * XML text whose numbered Item elements hold the documents as Base64. The first tests work on
 * strings alone: addDecisionEdition extends a history, and readDecisionValue and decisionEdition
 * get documents back out of it. The fixture tests take the same path through a database, where
 * SaveInfo must first create the study that SaveDecision writes to and LoadDecision or
 * ReadDecisionText reads from. One record carries the document, the history and the edition count
 * between these calls. Values in older forms are covered too: they are read whole and become
 * edition 1 at the next save.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "StoreFixture.h"
#include "database/store/DecisionHistory.h"

namespace talvesk {
namespace {

using namespace std::chrono;

// Documents with bytes a text path would damage: a zero, high bytes, line ends.
std::string document(int n) {
  // The number makes each document different, so a mix-up of editions shows in the comparison.
  std::string d = "{\\rtf1 Заключение " + std::to_string(n) + "}";
  // The length 5 is given explicitly because construction from a plain literal would stop at the
  // leading zero byte and append nothing.
  d += std::string("\0\x01\xFF\r\n", 5);
  return d;
}

TEST(Base64Test, RoundTripsEveryLengthAndReadsWrappedText) {
  std::string bytes;
  // The input grows by one byte per pass, from 0 to 69 bytes, so all three remainders modulo 3,
  // and with them all padding forms, come up many times. The first pass shows that empty input
  // decodes successfully to an empty string.
  for (int n = 0; n < 70; ++n) {
    SCOPED_TRACE(n);
    const std::string text = store::toBase64(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    ASSERT_EQ(store::fromBase64(text), bytes);
    // The product passes 255 at n = 7, where 259 is cut to 3, so the bytes spread over high and
    // low values instead of staying in the range of text.
    bytes += static_cast<char>(n * 37);
  }
  EXPECT_EQ(store::toBase64("Man"), "TWFu");
  // Line breaks inside and after the text are skipped, while the three refusals below are real
  // damage: a character outside the alphabet, data after the padding, and a lone character, whose
  // 6 bits do not make a byte.
  EXPECT_EQ(store::fromBase64("TW\r\nFu\n"), "Man");
  EXPECT_EQ(store::fromBase64("TWE="), "Ma");
  EXPECT_FALSE(store::fromBase64("TW@u"));
  EXPECT_FALSE(store::fromBase64("TWE=u"));
  EXPECT_FALSE(store::fromBase64("T"));
}

TEST(DecisionFormTest, XmlIsRecognisedOnlyNearTheStart) {
  EXPECT_TRUE(store::isXmlValue("<?xml version=\"1.0\"?><History/>"));
  // The pair fixes the limit: a declaration starting at offset 24 is still recognised, one
  // starting at offset 25 is not.
  EXPECT_TRUE(store::isXmlValue(std::string(24, ' ') + "<?xml"));
  EXPECT_FALSE(store::isXmlValue(std::string(25, ' ') + "<?xml"));
  EXPECT_FALSE(store::isXmlValue("{\\rtf1 no declaration}"));
}

store::EditionStamp stampAt(int hour, const char* expert = "ГКБ №1") {
  // Minute 7 and second 9 have one digit, so the written date shows whether they are padded. The
  // signature is absent unless a test sets it.
  return {QString::fromUtf8(expert), QDateTime(QDate(2024, 3, 5), QTime(hour, 7, 9)), std::nullopt};
}

TEST(DecisionEditionTest, ThreeSavesGiveThreeEditionsThatDecodeToWhatWasSaved) {
  std::string history;
  int editions = 0;
  for (int n = 1; n <= 3; ++n) {
    std::string next, error;
    auto stamp = stampAt(8 + n);
    // Only the second edition is signed, so the checks below see both an item with a signature and
    // one without. The length 7 keeps the zero byte inside the signature.
    if (n == 2) stamp.signature = std::string("\x30\x82\x00\x05sig", 7);
    ASSERT_TRUE(store::addDecisionEdition(history, document(n), stamp, &next, &editions, &error)) << error;
    EXPECT_EQ(editions, n);
    history = next;
  }
  const store::LoadedDecision loaded = store::readDecisionValue(history);
  EXPECT_EQ(loaded.editions, 3);
  EXPECT_EQ(loaded.document, document(3));
  // The history comes back exactly as stored, ready to be handed to the next addDecisionEdition.
  EXPECT_EQ(loaded.history, history);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(store::decisionEdition(history, n), document(n)) << n;
  EXPECT_EQ(store::decisionEdition(history, 4), "");

  // The document as other readers see it.
  pugi::xml_document doc;
  // Passing a zero-terminated string works although the documents contain zero bytes, because
  // Base64 leaves none in the history.
  ASSERT_TRUE(doc.load_string(history.c_str()));
  // rfind with position 0 can match at the start only, so this is a test for the prefix.
  EXPECT_EQ(history.rfind("<?xml version=\"1.0\"?>", 0), 0u);
  const pugi::xml_node h = doc.child("History");
  EXPECT_STREQ(h.child_value("Version"), "1");
  EXPECT_STREQ(h.child_value("Edition"), "3");
  // The first stamp is 8 + 1 = 9 hours, 7 minutes, 9 seconds. The hour is written without a
  // leading zero, the minutes and seconds with one.
  EXPECT_STREQ(h.child("Item1").child_value("Date"), "05.03.2024 9:07:09");
  EXPECT_STREQ(h.child("Item1").child_value("Expert"), "ГКБ №1");
  // pugixml does not resolve namespaces, so the prefix is simply part of the attribute name.
  EXPECT_STREQ(h.child("Item1").child("Data").attribute("dt:dt").value(), "bin.base64");
  // An unsigned edition has no Signature element at all, not an empty one.
  EXPECT_FALSE(h.child("Item1").child("Signature"));
  EXPECT_EQ(store::fromBase64(h.child("Item2").child_value("Signature")), std::string("\x30\x82\x00\x05sig", 7));
  EXPECT_EQ(std::string(h.last_child().name()), "Item3");
}

TEST(DecisionEditionTest, ConsultationAnswerIsReadWholeAndBecomesEditionOne) {
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items><Item StyleNo=\"0\" ParaNo=\"0\">"
      "Norma</Item></Items></ROOT>";
  const store::LoadedDecision loaded = store::readDecisionValue(answer);
  // The text is XML, but its root is ROOT and not History, so the whole value is the document.
  EXPECT_EQ(loaded.document, answer);
  EXPECT_EQ(loaded.history, answer);
  EXPECT_FALSE(loaded.editions);  // left as it was

  std::string history, error;
  int editions = 0;
  ASSERT_TRUE(store::addDecisionEdition(answer, document(1), stampAt(10), &history, &editions, &error)) << error;
  // The first save already gives 2, because the answer itself takes number 1 and the new document
  // comes after it.
  EXPECT_EQ(editions, 2);
  EXPECT_EQ(store::decisionEdition(history, 1), answer);
  EXPECT_EQ(store::decisionEdition(history, 2), document(1));
  EXPECT_EQ(store::readDecisionValue(history).editions, 2);
}

TEST(DecisionEditionTest, OlderDocumentIsItsOwnDocumentAndBecomesEditionOne) {
  const std::string old = "{\\rtf1\\ansi Старое заключение}";
  const store::LoadedDecision loaded = store::readDecisionValue(old);
  EXPECT_EQ(loaded.document, old);
  EXPECT_EQ(loaded.history, old);
  EXPECT_EQ(loaded.editions, 0);
  // A value that is not XML has no numbered editions, so the requested number does not matter and
  // the document itself is returned.
  EXPECT_EQ(store::decisionEdition(old, 2), old);

  std::string history, error;
  int editions = 0;
  ASSERT_TRUE(store::addDecisionEdition(loaded.history, document(1), stampAt(10), &history, &editions, &error));
  EXPECT_EQ(editions, 2);
  EXPECT_EQ(store::decisionEdition(history, 1), old);
  EXPECT_EQ(store::readDecisionValue(history).document, document(1));
}

// The new edition goes after the highest Item present, whatever the Edition
// element says, and the count is bounded.
TEST(DecisionEditionTest, NewEditionFollowsTheHighestItem) {
  // The edition text is put in unescaped, so a case can place a comment, a processing instruction
  // or CDATA inside the element.
  auto historyOf = [](const std::string& edition, std::initializer_list<int> items) {
    std::string h = "<?xml version=\"1.0\"?><History><Version>1</Version><Edition>" + edition + "</Edition>";
    for (int k : items)
      h += "<Item" + std::to_string(k) + "><Data>" + store::toBase64(document(k)) + "</Data></Item" +
           std::to_string(k) + ">";
    return h + "</History>";
  };
  std::string withOthers = historyOf("1", {1, 2});
  // These names begin like an item's but carry no plain number, so a match on the prefix "Item"
  // alone would misjudge the highest edition.
  withOthers.insert(withOthers.find("<Version>"), "<Item2x/><Item/><Items/>");
  struct Case {
    const char* name;
    std::string history;
    int expected;  // the new edition, 0: refused
  };
  // The first case would overflow an int if the new number were the count plus one. Taken from the
  // items it is 2 + 1 = 3. Gaps do not matter: items 1 and 999 lead to 1000.
  const Case cases[] = {
      {"count at the largest int", historyOf("2147483647", {1, 2}), 3},
      {"count below the last item", historyOf("1", {1, 2, 3}), 4},
      {"count above the last item", historyOf("7", {1, 2}), 3},
      {"one below the bound", historyOf("999", {1, 999}), 1000},
      {"at the bound", historyOf("1000", {1000}), 0},
      {"other elements named like items", withOthers, 3},
      // The count is the element's whole text, and the new one replaces all
      // of it: written into the first piece only it would join the others.
      {"count split by a comment", historyOf("1<!-- x -->0", {1}), 2},
      {"count split by a processing instruction", historyOf("2<?pi x?>1", {1, 2}), 3},
      {"count split by CDATA", historyOf("<![CDATA[1]]>5", {1}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string history, error;
    int editions = 0;
    const bool added = store::addDecisionEdition(c.history, "new", stampAt(11), &history, &editions, &error);
    // The result is asserted against expected before the branch, so a refused case cannot slip
    // past the checks through the continue below.
    ASSERT_EQ(added, c.expected != 0) << error;
    if (!added) {
      EXPECT_NE(error.find("1000 editions"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(editions, c.expected);
    const store::LoadedDecision loaded = store::readDecisionValue(history);
    EXPECT_EQ(loaded.editions, c.expected);
    EXPECT_EQ(loaded.document, "new");
    // Every earlier edition still reads as before.
    for (int k = 1; k < c.expected; ++k)
      EXPECT_EQ(store::decisionEdition(history, k), store::decisionEdition(c.history, k)) << k;
  }
  // A huge count must not produce a huge menu: the editions stop at the bound, and the one extra
  // entry is the copy command.
  EXPECT_EQ(store::decisionMenuItems(2147483647).size(), std::size_t(store::kMaxDecisionEditions) + 1);
}

TEST(DecisionEditionTest, DamagedHistoriesGiveNoDocument) {
  // Item of the current edition missing, Base64 broken, no Edition element.
  EXPECT_EQ(store::readDecisionValue("<?xml version=\"1.0\"?><History><Version>1</Version><Edition>2</Edition>"
                                     "<Item1><Data>TWFu</Data></Item1></History>")
                .document,
            "");
  // Here the item is present but its data cannot be decoded. The result is an empty document, not
  // a partly decoded one.
  EXPECT_EQ(store::readDecisionValue("<?xml version=\"1.0\"?><History><Edition>1</Edition>"
                                     "<Item1><Data>@@@</Data></Item1></History>")
                .document,
            "");
  // Reading and adding treat a missing Edition element differently: the reader takes edition 1 and
  // returns its document, while adding is refused.
  const std::string noEdition = "<?xml version=\"1.0\"?><History><Item1><Data>TWFu</Data></Item1></History>";
  const auto loaded = store::readDecisionValue(noEdition);
  EXPECT_EQ(loaded.editions, 1);
  EXPECT_EQ(loaded.document, "Man");
  // The preset values show that a refused call leaves its outputs alone, so a caller still holds
  // the previous history and count.
  std::string history = "unchanged", error;
  int editions = 7;
  EXPECT_FALSE(store::addDecisionEdition(noEdition, "new", stampAt(9), &history, &editions, &error));
  EXPECT_EQ(history, "unchanged");
  EXPECT_EQ(editions, 7);
}

TEST(DecisionEditionTest, MenuOffersEditionsOnlyWhenThereIsMoreThanOne) {
  auto items = store::decisionMenuItems(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].caption, QStringLiteral("Копировать"));
  EXPECT_EQ(items[0].tag, 0);
  items = store::decisionMenuItems(3);
  // Three editions give four entries. An edition's tag is its number, one more than its index, and
  // the copy command comes last; with a single edition it stands alone with tag 0.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].caption, QStringLiteral("1"));
  EXPECT_EQ(items[2].tag, 3);
  EXPECT_EQ(items[3].caption, QStringLiteral("Копировать"));
}

// Each test works on its own copy of the template with one saved study that has no conclusion yet.
class DecisionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fillRecord(record, "БЕЛОВ ПАВЕЛ", year{1958} / 2 / 2, TSex::sMale, test::at(2024, 3, 5));
    store::SaveInfoResult r;
    QString error;
    ASSERT_TRUE(store::SaveInfo(base.db(), record, {}, settings, nullptr, &r, &error)) << error.toStdString();
    // Despite its name this field holds the key of the study; the queries below use it as
    // study.id.
    record.PacientNum = static_cast<std::uint32_t>(r.studyId);
  }
  QVariant column(const char* name) {
    // A column name cannot be bound as a parameter, so it goes into the text; the callers pass
    // literals.
    return test::scalar(base.db(), db::SqlText::trusted(QStringLiteral("SELECT %1 FROM study WHERE id = :id").arg(name)),
                        {{"id", static_cast<int>(record.PacientNum)}});
  }
  bool saveDocument(const std::string& doc) {
    // The same record is used for successive saves, so its history and edition count carry over
    // from one call to the next.
    record.ConclusionDocument = doc;
    QString error;
    const bool ok = store::SaveDecision(base.db(), record, QStringLiteral("Доктор Айболит"), std::nullopt, settings,
                                        &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
  }

  test::TemplateCopy base;
  store::StoreSettings settings = test::testSettings();
  TPacientInfo record;
};

TEST_F(DecisionStoreTest, FirstSaveWritesEditionOneAndTheConsultant) {
  QString error;
  ASSERT_TRUE(store::LoadDecision(base.db(), record, &error)) << error.toStdString();
  EXPECT_EQ(record.DecisionEditions, 0);
  ASSERT_TRUE(saveDocument(document(1)));
  EXPECT_EQ(record.DecisionEditions, 1);
  EXPECT_EQ(column("isdecision").toInt(), 1);
  EXPECT_EQ(test::scalar(base.db(), "SELECT name FROM consultant WHERE id = :id", {{"id", column("consultant_id")}})
                .toString(),
            QStringLiteral("Доктор Айболит"));
  // The column holds the XML history and not the document, so the bytes are turned into a string
  // by their length and edition 1 is decoded from it.
  const QByteArray stored = column("decision").toByteArray();
  EXPECT_EQ(store::decisionEdition(std::string(stored.constData(), static_cast<std::size_t>(stored.size())), 1),
            document(1));
}

TEST_F(DecisionStoreTest, EditionsAccumulateAndEachCanBeReadBack) {
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(saveDocument(document(n)));
  // A fresh record that knows just the study key shows that the editions come from the database
  // and not from what the saving record still holds.
  TPacientInfo other;
  other.PacientNum = record.PacientNum;
  QString error;
  ASSERT_TRUE(store::LoadDecision(base.db(), other, &error)) << error.toStdString();
  EXPECT_EQ(other.DecisionEditions, 3);
  EXPECT_EQ(other.ConclusionDocument, document(3));
  EXPECT_EQ(store::decisionMenuItems(other.DecisionEditions).size(), 4u);
  ASSERT_TRUE(store::ReadDecisionText(base.db(), static_cast<int>(record.PacientNum), 1, other, &error));
  EXPECT_EQ(other.ConclusionDocument, document(1));
  ASSERT_TRUE(store::ReadDecisionText(base.db(), static_cast<int>(record.PacientNum), 2, other, &error));
  EXPECT_EQ(other.ConclusionDocument, document(2));
}

TEST_F(DecisionStoreTest, AnswerStoredInTheOlderFormsIsReadAndKept) {
  const std::string answer = "<?xml version=\"1.0\"?><ROOT><Items><Item StyleNo=\"1\">Ответ</Item></Items></ROOT>";
  test::run(base.db(), "UPDATE study SET decision = :d WHERE id = :id",
            {{"d", QByteArray::fromStdString(answer)}, {"id", static_cast<int>(record.PacientNum)}});
  QString error;
  // Reading such an answer yields no edition count, so the field is set to a known value before
  // the load.
  record.DecisionEditions = 0;
  ASSERT_TRUE(store::LoadDecision(base.db(), record, &error));
  EXPECT_EQ(record.ConclusionDocument, answer);
  ASSERT_TRUE(saveDocument(document(1)));
  EXPECT_EQ(record.DecisionEditions, 2);
  ASSERT_TRUE(store::ReadDecisionText(base.db(), static_cast<int>(record.PacientNum), 1, record, &error));
  EXPECT_EQ(record.ConclusionDocument, answer);

  const std::string old = "{\\rtf1 старый документ}";
  test::run(base.db(), "UPDATE study SET decision = :d WHERE id = :id",
            {{"d", QByteArray::fromStdString(old)}, {"id", static_cast<int>(record.PacientNum)}});
  // The record still holds the two-edition history of the step before. Loading must replace it and
  // bring the count back from 2 to 0.
  ASSERT_TRUE(store::LoadDecision(base.db(), record, &error));
  EXPECT_EQ(record.ConclusionDocument, old);
  EXPECT_EQ(record.DecisionEditions, 0);
  EXPECT_EQ(record.DecisionHistory, old);
}

// A conclusion kept by an older program as the document itself stays
// readable as edition 1 once a doctor saves a new one over it; that save is
// still the study's first history save, so it records the consultant.
TEST_F(DecisionStoreTest, OlderDocumentIsKeptAsEditionOne) {
  const std::string old = "{\\rtf1 старый документ}";
  test::run(base.db(), "UPDATE study SET decision = :d WHERE id = :id",
            {{"d", QByteArray::fromStdString(old)}, {"id", static_cast<int>(record.PacientNum)}});
  QString error;
  ASSERT_TRUE(store::LoadDecision(base.db(), record, &error)) << error.toStdString();
  ASSERT_TRUE(saveDocument(document(1)));
  EXPECT_EQ(record.DecisionEditions, 2);
  EXPECT_FALSE(column("consultant_id").isNull());
  // This record has no study key set; ReadDecisionText takes the study from its argument.
  TPacientInfo other;
  ASSERT_TRUE(store::ReadDecisionText(base.db(), static_cast<int>(record.PacientNum), 1, other, &error));
  EXPECT_EQ(other.ConclusionDocument, old);
  ASSERT_TRUE(store::ReadDecisionText(base.db(), static_cast<int>(record.PacientNum), 2, other, &error));
  EXPECT_EQ(other.ConclusionDocument, document(1));
}

TEST_F(DecisionStoreTest, EmptyDocumentChangesNothing) {
  const int consultants = test::count(base.db(), "SELECT COUNT(*) FROM consultant");
  record.ConclusionDocument.clear();
  QString error;
  // Saving an empty document reports success but writes nothing: the study stays without a
  // conclusion, and the new doctor's name adds no consultant row.
  ASSERT_TRUE(store::SaveDecision(base.db(), record, QStringLiteral("Новый доктор"), std::nullopt, settings, &error));
  EXPECT_EQ(column("isdecision").toInt(), 0);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM consultant"), consultants);
}

}  // namespace
}  // namespace talvesk
