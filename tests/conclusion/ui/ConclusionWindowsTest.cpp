/*
 * Drives the real editor and doctor chooser windows with simulated clicks, keys and menu triggers,
 * and checks what reaches the model, the database and the clipboard. Nested dialogs are answered
 * by a lambda and questions by a prepared choice, so nothing waits for a user. The fixture is
 * declared before each editor window and therefore outlives it, which matters because the window's
 * context works on the fixture's record, settings and messages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "ConclusionUiFixture.h"
#include "conclusion/ui/ConclusionWindows.h"
#include "database/store/DecisionHistory.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// The editor on screen: a style button, two templates through the chooser,
// the save and the close.
TEST(ConclusionWindowsTest, TheEditorWindowStylesInsertsTemplatesAndSaves) {
  test::ConclusionUiDb f;
  for (const char* name : {"Первый", "Второй"}) {
    // A fresh list is loaded on each round, so the second template joins the first through the
    // data folder. The new entry has to be selected before its lines are stored.
    settingsui::ConclusionTemplates t(f.data.path(), f.messages);
    t.load();
    ASSERT_TRUE(t.add(name));
    t.select(static_cast<int>(t.items().size()) - 1);
    t.lines = {name};
    ASSERT_TRUE(t.storeLines());
  }
  int chooserRuns = 0;
  // Stands in for running the dialog modally: it clicks through the chooser and returns its
  // result. A dialog of another type is rejected.
  TFEditDecision w(f.context(), nullptr, [&](QDialog& d) {
    auto* chooser = qobject_cast<TFSelTemplate*>(&d);
    if (!chooser) return static_cast<int>(QDialog::Rejected);
    ++chooserRuns;
    // The second template is added first, so the inserted text must follow the order of choosing
    // and not that of the list.
    chooser->lvTemplates->setCurrentItem(chooser->lvTemplates->topLevelItem(1));
    QTest::mouseClick(chooser->AddTempl, Qt::LeftButton);
    chooser->lvTemplates->setCurrentItem(chooser->lvTemplates->topLevelItem(0));
    QTest::mouseClick(chooser->AddTempl, Qt::LeftButton);
    EXPECT_EQ(chooser->lvSelTemplates->topLevelItemCount(), 2);
    QTest::mouseClick(chooser->RzButton1, Qt::LeftButton);
    return chooser->result();
  });
  w.prepare({false, 1, false});
  w.show();
  EXPECT_FALSE(w.BtnAddTemplate->isHidden());
  EXPECT_EQ(w.BtnSave->text(), QStringLiteral("Сохранить"));

  // Nothing is selected, so the style goes to the whole document.
  QTest::mouseClick(w.BtnTextStyle[2], Qt::LeftButton);
  EXPECT_TRUE(w.BtnTextStyle[2]->isChecked());
  for (const DocItem& i : documentItems(w.model().editor())) EXPECT_EQ(i.style, 2);

  // Templates go in at the caret. Moving it to the end keeps both existing lines whole and in
  // front of the insertion.
  QTextCursor end = w.rvDoctorDecision->textCursor();
  end.movePosition(QTextCursor::End);
  w.rvDoctorDecision->setTextCursor(end);
  QTest::mouseClick(w.BtnAddTemplate, Qt::LeftButton);
  EXPECT_EQ(chooserRuns, 1);
  std::vector<QString> inserted;
  for (const DocItem& i : documentItems(w.model().editor())) inserted.push_back(i.text);
  // Two templates are framed by three breaks, and a break has an empty text. The blank after each
  // name comes from joining the template's lines.
  EXPECT_EQ(inserted, (std::vector<QString>{"Ритм синусовый", "Отклонение ЭОС влево", "", "Второй ", "", "Первый ",
                                            ""}));
  EXPECT_TRUE(w.model().modified());

  QTest::mouseClick(w.BtnSave, Qt::LeftButton);
  EXPECT_TRUE(w.model().DecisionSaved());
  EXPECT_FALSE(w.isVisible());
  // A save that succeeds closes the window without a question or a message.
  EXPECT_TRUE(f.messages.entries.empty());
  const QByteArray column =
      test::scalar(f.c(), "SELECT decision FROM study WHERE id = :id", {{"id", f.studyId}}).toByteArray();
  QTextDocument stored;
  // Edition 1 is taken out of the stored history and loaded as a document, so the comparison
  // covers the way through the database as well.
  ASSERT_TRUE(loadDocumentBytes(stored, store::decisionEdition(column.toStdString(), 1), {}));
  EXPECT_EQ(documentItems(stored), documentItems(w.model().editor()));
}

TEST(ConclusionWindowsTest, ClosingWithChangesAsksAndCancelKeepsTheWindowOpen) {
  test::ConclusionUiDb f;
  TFEditDecision w(f.context());
  w.prepare({false, 0, false});
  w.show();
  // keyClicks turns each character into Latin-1, so Cyrillic text could not be typed this way.
  QTest::keyClicks(w.rvDoctorDecision, QStringLiteral("N 1"));
  f.messages.nextChoice = std::nullopt;  // "Отмена"
  QTest::mouseClick(w.BtnClose, Qt::LeftButton);
  EXPECT_TRUE(w.isVisible());
  // One entry is the question itself; a save that had been tried and had failed would have added
  // another.
  ASSERT_EQ(f.messages.entries.size(), 1u);
  f.messages.nextChoice = 0;  // "Да": saved, then closed
  QTest::mouseClick(w.BtnClose, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.model().DecisionSaved());
  EXPECT_EQ(test::scalar(f.c(), "SELECT isdecision FROM study WHERE id = :id", {{"id", f.studyId}}).toInt(), 1);
}

TEST(ConclusionWindowsTest, EditorMenusFollowTheSelectionAndTheClipboard) {
  struct Case {
    bool selection, clipboard;
    EditorMenuState state;
  };
  // The menu is attached when either condition holds, copying follows the selection alone and
  // pasting the clipboard alone. With just a clipboard the state is {true, false, true}.
  for (const Case& c : {Case{false, false, {false, false, false}}, Case{true, false, {true, true, false}},
                        Case{false, true, {true, false, true}}, Case{true, true, {true, true, true}}}) {
    SCOPED_TRACE(std::to_string(c.selection) + std::to_string(c.clipboard));
    const EditorMenuState s = editorMenuState(c.selection, c.clipboard);
    EXPECT_EQ(s.attached, c.state.attached);
    EXPECT_EQ(s.copyEnabled, c.state.copyEnabled);
    EXPECT_EQ(s.pasteEnabled, c.state.pasteEnabled);
  }
}

// "Копировать как текст" puts the selection alone on the clipboard as plain
// text; "Вставить" brings it into the editor; the menus come and go with the
// selection and the clipboard.
TEST(ConclusionWindowsTest, CopyAsTextAndPasteThroughTheMenus) {
  test::ConclusionUiDb f;
  QClipboard* clipboard = QApplication::clipboard();
  // The clipboard belongs to the whole application, so text left from elsewhere would attach the
  // editor's menu before the first checks.
  clipboard->clear();
  TFEditDecision w(f.context());
  w.prepare({false, 0, false});
  w.show();
  EXPECT_EQ(w.rvProtocol->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(w.rvDoctorDecision->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(w.PMDecision->actions().size(), 3);
  EXPECT_EQ(w.N15->text(), QStringLiteral("Копировать как текст"));

  // Selects the second protocol line: the first move drops to its start, the second extends to its
  // end and leaves the paragraph mark out.
  QTextCursor pick(w.rvProtocol->document());
  pick.movePosition(QTextCursor::NextBlock);
  pick.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  w.rvProtocol->setTextCursor(pick);
  EXPECT_EQ(w.rvProtocol->contextMenuPolicy(), Qt::CustomContextMenu);
  w.N15->trigger();
  EXPECT_EQ(clipboard->text(), QStringLiteral("Отклонение ЭОС влево"));
  // Without HTML the paste below brings in bare text. The editor's own copy further down does
  // carry HTML.
  EXPECT_FALSE(clipboard->mimeData()->hasHtml());

  // The clipboard's text alone gives the editor its menu, with "Вставить" only.
  EXPECT_EQ(w.rvDoctorDecision->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_TRUE(w.N1->isEnabled());
  EXPECT_FALSE(w.MenuItem1->isEnabled());
  EXPECT_FALSE(w.MenuItem2->isEnabled());
  w.N1->trigger();
  EXPECT_EQ(w.rvDoctorDecision->toPlainText(), QStringLiteral("Отклонение ЭОС влево"));
  EXPECT_TRUE(w.model().modified());

  w.rvDoctorDecision->selectAll();
  EXPECT_TRUE(w.MenuItem2->isEnabled());
  // With the clipboard empty the selection alone must keep the menu attached, while pasting is
  // switched off.
  clipboard->clear();
  EXPECT_EQ(w.rvDoctorDecision->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_FALSE(w.N1->isEnabled());
  w.MenuItem1->trigger();
  EXPECT_EQ(clipboard->text(), QStringLiteral("Отклонение ЭОС влево"));
  EXPECT_TRUE(clipboard->mimeData()->hasHtml());
  f.messages.nextChoice = 1;  // closing without saving
}

TEST(ConclusionWindowsTest, TheDoctorChooserAddsAndChoosesTheSigningDoctor) {
  test::ensureApplication();
  test::TempDir dir;
  app::DoctorChoice doctors;
  doctors.DoctorSelectPurpose = 1;
  app::RecordingMessages messages;
  // The chosen name is read from doctors after the click, so doctors is declared before the window
  // and outlives it.
  TFDocSelect w(std::make_unique<DoctorChooser>(dir.path(), dir / "ecg.ini", doctors, messages));
  w.show();
  // The list already holds one entry, so the added doctor lands at index 1 and becomes the current
  // one.
  EXPECT_EQ(w.cbDoctorsList->count(), 1);
  w.edFIO->setText(QStringLiteral("Петрова А.И."));
  QTest::mouseClick(w.RzButton3, Qt::LeftButton);
  EXPECT_EQ(w.cbDoctorsList->count(), 2);
  EXPECT_EQ(w.cbDoctorsList->currentIndex(), 1);
  EXPECT_TRUE(w.edFIO->text().isEmpty());
  QTest::mouseClick(w.RzButton1, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(doctors.SigningDoctor, "Петрова А.И.");
}

}  // namespace
}  // namespace talvesk::conclusionui
