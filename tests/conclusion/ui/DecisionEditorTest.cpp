/*
 * Checks the editor model without a window: how a conclusion is loaded, styled, extended by
 * templates, signed, saved and reset. A document is compared as a flat list of items, each with
 * kind, style, paragraph value and text, so stored and edited forms can be set side by side. The
 * tests follow one path: show() fills the editor, a cursor or the model changes it, and save()
 * writes an edition to the database and copies it to the record. The stepping clock and the
 * prepared answers of the fixture make signatures and questions predictable. The last tests cover
 * the document functions alone.
 */
#include <gtest/gtest.h>

#include <QTextBlock>

#include <pugixml.hpp>

#include "ConclusionUiFixture.h"
#include "conclusion/ui/DecisionDocument.h"
#include "conclusion/ui/DecisionEditor.h"
#include "database/store/DecisionHistory.h"
#include "settingsui/ConclusionTemplates.h"

namespace talvesk::conclusionui {
namespace {

using Kind = DocItem::Kind;

// A break has an empty text, just like an empty paragraph. The marker keeps the two apart in the
// expected lists.
std::vector<QString> texts(const std::vector<DocItem>& items) {
  std::vector<QString> out;
  for (const DocItem& i : items) out.push_back(i.kind == Kind::Break ? QStringLiteral("<break>") : i.text);
  return out;
}

// The result is null, not merely empty, as long as no conclusion was stored. The failure tests
// rely on that difference.
QByteArray decisionColumn(db::Connection& c, int study) {
  return test::scalar(c, "SELECT decision FROM study WHERE id = :id", {{"id", study}}).toByteArray();
}

// The items of a stored document.
std::vector<DocItem> storedItems(const std::string& bytes) {
  // A failed load marks the test as failed but does not stop it; the caller then compares the
  // items of whatever the document holds.
  QTextDocument doc;
  EXPECT_TRUE(loadDocumentBytes(doc, bytes, {}));
  return documentItems(doc);
}

TEST(DecisionEditorTest, TwoSignedSavesGiveTwoEditionsAndTwoSignatureLines) {
  test::ConclusionUiDb f;
  f.settings.DoctorZaklPodpis = true;
  f.doctor = "Петрова А.И.";
  DecisionEditorModel m(f.context());
  m.show({false, 1, false});
  EXPECT_FALSE(m.modified());
  EXPECT_EQ(texts(documentItems(m.editor())), (std::vector<QString>{"Ритм синусовый", "Отклонение ЭОС влево"}));

  ASSERT_TRUE(m.save());
  EXPECT_TRUE(m.DecisionSaved());
  EXPECT_FALSE(m.modified());
  // Nothing was edited since the first save, yet a second edition is written with a second
  // signature.
  ASSERT_TRUE(m.save());

  const QByteArray column = decisionColumn(f.c(), f.studyId);
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_buffer(column.constData(), std::size_t(column.size())));
  const pugi::xml_node history = xml.child("History");
  EXPECT_STREQ(history.child_value("Edition"), "2");
  // pugixml does not resolve namespaces, so the attribute is found under its full name with the
  // prefix.
  for (const char* item : {"Item1", "Item2"})
    EXPECT_STREQ(history.child(item).child("Data").attribute("dt:dt").value(), "bin.base64") << item;
  EXPECT_EQ(test::scalar(f.c(), "SELECT isdecision FROM study WHERE id = :id", {{"id", f.studyId}}).toInt(), 1);
  EXPECT_GT(test::scalar(f.c(), "SELECT consultant_id FROM study WHERE id = :id", {{"id", f.studyId}}).toInt(), 0);

  const auto first = storedItems(store::decisionEdition(column.toStdString(), 1));
  const auto second = storedItems(store::decisionEdition(column.toStdString(), 2));
  // Two lines and one signature. The second edition has four items, because the first signature
  // stays in the editor and is saved again, while edition 1 keeps its old form.
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 4u);
  // Each save signs once, in style 2 on a right-aligned paragraph, with its own time.
  EXPECT_EQ(second[2], (DocItem{Kind::Text, 2, 4, "Врач: Петрова А.И.  05/03/24 12:00"}));
  // The clock moves on a minute with each reading from 11:59. The first signature gets 12:00, one
  // more reading falls in between, and the second gets 12:02.
  EXPECT_EQ(second[3], (DocItem{Kind::Text, 2, 4, "Врач: Петрова А.И.  05/03/24 12:02"}));
  EXPECT_EQ(f.record.DecisionEditions, 2);
  // Record, editor and database must hold the same items after a save, or the next showing would
  // start from an outdated conclusion.
  EXPECT_EQ(storedItems(f.record.ConclusionDocument), second);
  EXPECT_EQ(documentItems(m.editor()), second);
}

TEST(DecisionEditorTest, ASignatureNeedsTheSettingAndAChosenDoctor) {
  struct Case {
    bool podpis;
    std::string doctor;
  };
  // Each case meets just one of the two conditions, so either one missing must leave the text
  // unsigned while the save still succeeds.
  for (const Case& c : {Case{true, ""}, Case{false, "Петрова А.И."}}) {
    SCOPED_TRACE(c.doctor);
    test::ConclusionUiDb f;
    f.settings.DoctorZaklPodpis = c.podpis;
    f.doctor = c.doctor;
    DecisionEditorModel m(f.context());
    m.show({false, 1, false});
    ASSERT_TRUE(m.save());
    EXPECT_EQ(texts(storedItems(f.record.ConclusionDocument)),
              (std::vector<QString>{"Ритм синусовый", "Отклонение ЭОС влево"}));
  }
}

// A save the database refuses halfway, or a database that is gone.
TEST(DecisionEditorTest, AFailedSaveTellsTheDoctorKeepsTheTextAndWritesNothing) {
  // The failures strike at different places: the update itself is refused, an open connection has
  // been closed, or no connection is handed out.
  enum class Failure { RefusedUpdate, ConnectionClosed, NoDatabase };
  for (Failure failure : {Failure::RefusedUpdate, Failure::ConnectionClosed, Failure::NoDatabase}) {
    SCOPED_TRACE(static_cast<int>(failure));
    test::ConclusionUiDb f;
    f.settings.DoctorZaklPodpis = true;
    f.doctor = "Петрова А.И.";
    QString error;
    if (failure == Failure::RefusedUpdate) {
      ASSERT_TRUE(f.c().execute("CREATE EXCEPTION TEST_GONE 'database gone'", &error)) << error.toStdString();
      ASSERT_TRUE(f.c().execute("CREATE TRIGGER TEST_GONE_STUDY FOR STUDY BEFORE UPDATE AS BEGIN "
                                "EXCEPTION TEST_GONE; END",
                                &error))
          << error.toStdString();
    }
    DecisionEditorModel m(f.context());
    m.show({false, 1, false});
    QTextCursor cursor(&m.editor());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" и ещё"));
    // Taken before the save, so it holds no signature. The editor must equal it afterwards, which
    // means that a failed save takes its signature line out again.
    const auto typed = documentItems(m.editor());
    // A marker set after show(), so the editor does not load it. It shows whether a failed save
    // touched the record.
    f.record.ConclusionDocument = "earlier";
    if (failure == Failure::ConnectionClosed) f.c().handle().close();
    if (failure == Failure::NoDatabase) f.gone = true;

    EXPECT_FALSE(m.save());
    ASSERT_EQ(f.messages.entries.size(), 1u);
    EXPECT_EQ(f.messages.entries[0].kind, "error");
    // A match at position 0, searched from position 0, means that the message starts with these
    // words. What follows them is left open.
    EXPECT_EQ(f.messages.entries[0].text.rfind("Врачебное заключение не сохранено", 0), 0u);
    EXPECT_EQ(documentItems(m.editor()), typed);
    EXPECT_TRUE(m.modified());
    EXPECT_FALSE(m.DecisionSaved());
    EXPECT_EQ(f.record.ConclusionDocument, "earlier");
    EXPECT_TRUE(f.record.DecisionHistory.empty());

    // The connection has to be back before the column can be read. The other two failures leave
    // the test's own connection open.
    if (failure == Failure::ConnectionClosed) f.base.reopen();
    f.gone = false;
    if (failure == Failure::RefusedUpdate) {
      ASSERT_TRUE(f.c().execute("DROP TRIGGER TEST_GONE_STUDY", &error));
    }
    EXPECT_TRUE(decisionColumn(f.c(), f.studyId).isNull());
    // The next try stores the text with one signature.
    ASSERT_TRUE(m.save());
    const auto stored = storedItems(store::decisionEdition(decisionColumn(f.c(), f.studyId).toStdString(), 1));
    // Exactly one item more than was typed. A signature left over from the failed try would make
    // it two.
    ASSERT_EQ(stored.size(), typed.size() + 1);
    EXPECT_EQ(stored.back().style, 2);
  }
}

TEST(DecisionEditorTest, ShowingStartsFromTheDoctorsConclusionOrByTheMode) {
  test::ConclusionUiDb f;
  DecisionEditorModel m(f.context());
  m.show({false, 0, false});
  EXPECT_TRUE(m.editor().isEmpty());
  EXPECT_EQ(m.saveCaption(), "Сохранить");
  EXPECT_EQ(texts(documentItems(m.protocol())), (std::vector<QString>{"Ритм синусовый", "Отклонение ЭОС влево"}));

  // An older study's conclusion in the /ROOT/Items form, with a style beyond the sheet.
  f.record.ConclusionDocument =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items><Item StyleNo=\"2\" ParaNo=\"4\">\xC2\xF0\xE0\xF7"
      "</Item><Item StyleNo=\"20\" ParaNo=\"0\">x</Item></Items></ROOT>";
  // A stored conclusion wins over the mode: both 0 and 1 show the same two items, with neither an
  // empty editor nor the computer's lines. The text is decoded from windows-1251, and style 20
  // comes back as 14.
  for (int mode : {0, 1}) {
    m.show({true, mode, true});
    EXPECT_EQ(m.saveCaption(), "Отправить");
    EXPECT_EQ(documentItems(m.editor()),
              (std::vector<DocItem>{{Kind::Text, 2, 4, "Врач"}, {Kind::Text, 14, 0, "x"}}));
  }
}

// Text typed into an editor that starts empty is of text style 0, the basic
// conclusion colour, before any style button is pressed.
TEST(DecisionEditorTest, TextTypedIntoTheEmptyEditorHasTheBasicColour) {
  test::ConclusionUiDb f;
  DecisionEditorModel m(f.context());
  m.show({false, 0, false});
  ASSERT_TRUE(m.editor().isEmpty());
  // Preparing the basic style for typing must not count as a change, or closing an untouched
  // window would ask about saving.
  EXPECT_FALSE(m.modified());
  QTextCursor typing(&m.editor());
  typing.insertText(QStringLiteral("Норма"));
  const QTextCharFormat basic = textStyle(0, m.workPlaceSheet());
  // Reads the format of the first run of characters as it stands in the document, not the format
  // the cursor would use for the next input.
  const QTextCharFormat typed = QTextCursor(m.editor().firstBlock()).block().begin().fragment().charFormat();
  EXPECT_EQ(typed.foreground().color(), basic.foreground().color());
  // A character format without a foreground brush reports black, so this catches text that was
  // typed with no style at all.
  EXPECT_NE(typed.foreground().color(), QColor(Qt::black));
  EXPECT_EQ(textStyleOf(typed), 0);
}

TEST(DecisionEditorTest, StyleButtonsRestyleTheSelectionOrTheWholeDocument) {
  test::ConclusionUiDb f;
  DecisionEditorModel m(f.context());
  m.show({false, 1, false});
  QTextCursor cursor(&m.editor());
  m.applyStyleButton(cursor, 3);
  // Restyling everything must not leave the whole text selected, or the next key typed would
  // replace it.
  EXPECT_FALSE(cursor.hasSelection());
  for (const DocItem& i : documentItems(m.editor())) EXPECT_EQ(i.style, 3);
  // A cursor reports the format of the character before it, so the position has to lie inside the
  // text to read its style.
  cursor.setPosition(2);
  EXPECT_EQ(DecisionEditorModel::pressedStyleButton(cursor), 3);
  const QTextCharFormat three = textStyle(3, m.workPlaceSheet());
  EXPECT_EQ(three.fontWeight(), QFont::Normal);
  EXPECT_EQ(three.foreground().color(), QColor(255, 255, 255));

  cursor.setPosition(0);
  // Covers the four letters of the first word. The new style splits the line into two items, and
  // the rest keeps style 3.
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  m.applyStyleButton(cursor, 2);
  const auto items = documentItems(m.editor());
  EXPECT_EQ(items[0], (DocItem{Kind::Text, 2, 0, "Ритм"}));
  EXPECT_EQ(items[1], (DocItem{Kind::Text, 3, 0, " синусовый"}));
  cursor.setPosition(3);
  EXPECT_EQ(DecisionEditorModel::pressedStyleButton(cursor), 2);
}

class TemplateInsertion : public ::testing::Test {
 protected:
  void addTemplate(const std::string& name, std::vector<std::string> lines) {
    // Each call loads what earlier calls stored in the data folder, so templates pile up in the
    // order of the calls. This has to happen before show(), which is given no templates itself.
    settingsui::ConclusionTemplates t(f.data.path(), f.messages);
    t.load();
    ASSERT_TRUE(t.add(name));
    t.select(static_cast<int>(t.items().size()) - 1);
    t.lines = std::move(lines);
    ASSERT_TRUE(t.storeLines());
  }
  test::ConclusionUiDb f;
};

TEST_F(TemplateInsertion, OneTemplateGoesInAtOnceBetweenTwoBreaks) {
  addTemplate("Норма", {"ЭКГ в пределах", "нормы"});
  DecisionEditorModel m(f.context());
  m.show({false, 0, false});
  EXPECT_TRUE(m.templateButtonVisible());
  QTextCursor cursor(&m.editor());
  // With a single template there is nothing to choose, so the callback must not run. It fails the
  // test if it does.
  m.addTemplate(cursor, [](const auto&) -> std::optional<std::vector<settingsui::TemplateItem>> {
    ADD_FAILURE() << "no chooser for one template";
    return std::nullopt;
  });
  // The template's two lines are joined into one item with a blank after each, hence the blank at
  // the end. The empty editor leaves no empty paragraph in front of the first break.
  EXPECT_EQ(documentItems(m.editor()), (std::vector<DocItem>{{Kind::Break, 0, 0, {}},
                                                             {Kind::Text, 14, 0, "ЭКГ в пределах нормы "},
                                                             {Kind::Break, 0, 0, {}}}));
  EXPECT_EQ(textStyle(14, m.workPlaceSheet()).background().color(), QColor(120, 120, 120));
}

TEST_F(TemplateInsertion, ChosenTemplatesGiveTheirTextsFramedByOneMoreBreak) {
  addTemplate("Первый", {"один"});
  addTemplate("Пустой", {});
  addTemplate("Третий", {"три", "строки", "здесь"});
  DecisionEditorModel m(f.context());
  m.show({false, 1, false});
  // The caret inside the first line: its two halves stay around the insertion.
  QTextCursor cursor(&m.editor());
  // Position 4 lies right behind the first word, before the blank that then starts the second
  // half.
  cursor.setPosition(4);
  std::vector<settingsui::TemplateItem> offered;
  m.addTemplate(cursor, [&](const auto& items) {
    offered = items;
    // Returned in reverse order, so the result shows that the order of choosing counts and not
    // that of the offer.
    return std::optional<std::vector<settingsui::TemplateItem>>({items[2], items[1], items[0]});
  });
  EXPECT_EQ(offered.size(), 3u);
  // Three texts have four breaks around and between them. The template without lines still gives
  // an item of its own, an empty text in style 14, and so keeps its place between two breaks.
  EXPECT_EQ(texts(documentItems(m.editor())),
            (std::vector<QString>{"Ритм", "<break>", "три строки здесь ", "<break>", "", "<break>", "один ",
                                  "<break>", " синусовый", "Отклонение ЭОС влево"}));
  EXPECT_EQ(documentItems(m.editor())[4], (DocItem{Kind::Text, 14, 0, ""}));

  // Cancelled: nothing changes.
  const auto before = documentItems(m.editor());
  // An empty optional means cancelled, and not even the framing breaks may be inserted.
  m.addTemplate(cursor, [](const auto&) { return std::optional<std::vector<settingsui::TemplateItem>>(); });
  EXPECT_EQ(documentItems(m.editor()), before);
}

// Templates are compared by their number, which stays the same wherever the template stands in a
// list.
std::vector<int> numbersOf(const std::vector<settingsui::TemplateItem>& items) {
  std::vector<int> out;
  for (const auto& t : items) out.push_back(t.number);
  return out;
}

TEST(TemplateChooserTest, OkTakesTheHighlightedTemplateWhenNoneWasMoved) {
  TemplateChooser c;
  c.show({{"А", 4, "Template4", 0}, {"Б", 7, "Template7", 0}, {"В", 9, "Template9", 0}});
  c.ok(0);
  EXPECT_EQ(numbersOf(c.SelectedTemplates()), std::vector<int>{4});

  // Showing again clears the earlier choice: otherwise 4 would already be in the list, and in
  // front of 9.
  c.show({{"А", 4, "Template4", 0}, {"Б", 7, "Template7", 0}, {"В", 9, "Template9", 0}});
  // The argument is a position in the offered list, which does not shrink when a template is
  // taken. So 2 gives number 9, and the second 2 means the same template again.
  c.add(2);
  c.add(0);
  c.add(2);  // already there
  // -1 stands for no highlighted row and is ignored.
  c.add(-1);
  EXPECT_EQ(numbersOf(c.SelectedTemplates()), (std::vector<int>{9, 4}));
  // Here the position counts in the chosen list: 0 removes number 9, which was added first.
  c.remove(0);
  EXPECT_EQ(numbersOf(c.SelectedTemplates()), std::vector<int>{4});
  c.ok(1);  // something was chosen: the highlight does not count
  EXPECT_EQ(numbersOf(c.SelectedTemplates()), std::vector<int>{4});
}

TEST(DecisionEditorTest, ResetBringsBackTheComputerConclusionAndMarksTheDocumentModified) {
  // Without lines the reset must still agree with the protocol and mark the document as modified,
  // so both ways of filling the protocol are run.
  for (bool withLines : {true, false}) {
    SCOPED_TRACE(withLines);
    test::ConclusionUiDb f;
    if (!withLines) f.lines.ZaklLines.clear();
    DecisionEditorModel m(f.context());
    m.show({false, 0, false});
    // Answers are positions among the buttons. Declining must leave the text as well as the
    // modified state alone.
    f.messages.nextChoice = 1;  // "Нет"
    m.reset();
    EXPECT_TRUE(m.editor().isEmpty());
    EXPECT_FALSE(m.modified());

    f.messages.nextChoice = 0;  // "Да"
    m.reset();
    EXPECT_EQ(texts(documentItems(m.editor())), texts(documentItems(m.protocol())));
    EXPECT_TRUE(m.modified());
    // Closing now asks; "Отмена" keeps the window open, "Нет" closes without a save.
    f.messages.nextChoice = std::nullopt;
    EXPECT_FALSE(m.closeQuery());
    f.messages.nextChoice = 1;
    EXPECT_TRUE(m.closeQuery());
    EXPECT_TRUE(decisionColumn(f.c(), f.studyId).isNull());
    // Two resets and two attempts to close, each with one question. A failed save would have added
    // a message.
    EXPECT_EQ(f.messages.entries.size(), 4u);
  }
}

TEST(DecisionEditorTest, ProgramTwoAlsoWritesTheDocumentIntoTheSourceDatabase) {
  test::ConclusionUiDb f;
  test::TemplateCopy source;
  const int sourceStudy = test::addStudy(source.db(), test::addPatient(source.db(), QStringLiteral("ИВАНОВ")));
  const QString sourceFile = source.file();
  // The source is closed while the model works on it, so the model has to open the file by its
  // name. It is reopened below to read the result.
  source.close();
  f.settings.program = 2;
  f.record.OriginDatabase = sourceFile.toStdString();
  f.record.OriginStudyID = sourceStudy;
  DecisionEditorModel m(f.context());
  m.show({false, 1, false});
  ASSERT_TRUE(m.save());
  // Marks in the work database that the conclusion also went to the source.
  EXPECT_EQ(test::scalar(f.c(), "SELECT cons FROM study WHERE id = :id", {{"id", f.studyId}}).toInt(), 1);
  source.reopen();
  const QByteArray copied = decisionColumn(source.db(), sourceStudy);
  // The source column holds the bare document of edition 1, without the history that wraps the
  // editions in the work database.
  EXPECT_EQ(copied.toStdString(), store::decisionEdition(decisionColumn(f.c(), f.studyId).toStdString(), 1));
}

TEST(DecisionEditorTest, AStudyMadeHereIsNeverWrittenElsewhere) {
  struct Case {
    std::string database;
    int id;
  };
  // Each case lacks one half of the origin: a study number without a database, or a database
  // without a study number. Either is enough to skip the copy.
  for (const Case& c : {Case{"", 5}, Case{"server:/data/W12.fdb", 0}}) {
    test::ConclusionUiDb f;
    f.settings.program = 2;
    f.record.OriginDatabase = c.database;
    f.record.OriginStudyID = c.id;
    DecisionEditorModel m(f.context());
    m.show({false, 1, false});
    ASSERT_TRUE(m.save());
    // Counts attempts to open a source, so even a failed try would show. The mark in the work
    // database stays null as well.
    EXPECT_EQ(f.sourceOpens, 0);
    EXPECT_TRUE(test::scalar(f.c(), "SELECT cons FROM study WHERE id = :id", {{"id", f.studyId}}).isNull());
  }
}

TEST(DecisionDocumentTest, StoredFormKeepsItemsBreaksAndEmptyParagraphs) {
  test::ensureApplication();
  QTextDocument doc;
  const StyleSheetSpec spec;
  appendParagraph(doc, QStringLiteral("Заголовок"), 2, 1, spec);
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  // The angle brackets and the ampersand must be escaped in the stored XML, or the document could
  // not be read back.
  insertFramedTexts(c, {QStringLiteral("шаблон <&>")}, spec);
  appendParagraph(doc, QString(), 5, 3, spec);
  // Text made of blanks alone is easily lost in XML; pugixml, for one, drops it by default.
  appendParagraph(doc, QStringLiteral("  "), 13, 6, spec);
  const std::string bytes = saveDocumentBytes(doc);
  QTextDocument back;
  ASSERT_TRUE(loadDocumentBytes(back, bytes, spec));
  EXPECT_EQ(documentItems(back), documentItems(doc));
  EXPECT_EQ(texts(documentItems(back)),
            (std::vector<QString>{"Заголовок", "<break>", "шаблон <&>", "<break>", "", "  "}));
  EXPECT_FALSE(loadDocumentBytes(back, "{\\rtf1 older}", spec));
  // The document still held the items of the load above, so a refused load must also clear its
  // target.
  EXPECT_TRUE(back.isEmpty());
}

TEST(DecisionDocumentTest, TacticLinesOfEightySixCharactersAreWrappedAtBlanks) {
  const std::string word9 = "абвгдежз ";  // 9 characters
  std::string line;
  for (int i = 0; i < 10; ++i) line += word9;  // 90 characters
  const auto pieces = wrapTacticLine(line);
  ASSERT_EQ(pieces.size(), 2u);
  // Lengths count characters, not UTF-8 bytes, of which this line has 170. Nine words take 81
  // characters, and the blank at the cut is dropped, which leaves 80.
  EXPECT_EQ(QString::fromStdString(pieces[0]).size(), 80);
  EXPECT_EQ(pieces[1], "абвгдежз ");
  // 85 characters still fit on one line. Without a blank to break at, longer text is cut hard at
  // 85, so 170 characters give two full pieces.
  EXPECT_EQ(wrapTacticLine(std::string(85, 'x')).size(), 1u);
  const auto hard = wrapTacticLine(std::string(170, 'x'));
  EXPECT_EQ(hard, (std::vector<std::string>{std::string(85, 'x'), std::string(85, 'x')}));
}

}  // namespace
}  // namespace talvesk::conclusionui
