// The protocol the doctor edited and stored with the study: the preview
// prints it in place of a newly built document (the box checked, a kind
// other than the 12-lead page, the office printer), writes its copy 1.rtf at
// every preparation, and edits and stores it through its editor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <fstream>
#include <memory>
#include <sstream>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/EditedProtocol.h"
#include "reports/PrintPreview.h"
#include "reports/RtfReader.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

// Runs the print preview over a study that carries a stored RTF protocol and checks when that text
// replaces the built one, how it passes through the editor and how it is saved. Fixture fills a
// study around storedRtf() and hands it to the model; PreparePrint then settles the parts and
// writes 1.rtf. The checks search the text that textOf() gathers and compare the raw bytes of the
// copy. The editing tests go on from there: the document becomes a QTextDocument, returns as a
// report, and in the window test leaves through the storeProtocol callback as RTF again.
std::string textOf(const ReportDocument& d) {
  std::string s;
  for (const auto& it : d.items()) s += it.text() + "\n";
  return s;
}

std::string fileBytes(const std::filesystem::path& p) {
  // Binary mode keeps line ends untranslated, so the comparison is byte for byte. A file that does
  // not open gives an empty string, not a failure.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A protocol as the doctor left it: landscape, a styled line and a table.
std::string storedRtf() {
  ReportDocument d;
  // One paragraph of two runs: 19 characters in style 2, then 14 in style 1. The editor tests rely
  // on this split, on these style numbers and on the table being item 1.
  d.addParagraph("Исправлено врачом: ", 2, 0);
  d.append("ритм синусовый", 1);
  ReportTableItem t(1, 2);
  t.at(0, 0).items.push_back([] {
    ReportItem it;
    it.runs.push_back({"ЧСС", 0});
    return it;
  }());
  t.at(0, 1).items.push_back([] {
    ReportItem it;
    it.runs.push_back({"72", 1});
    return it;
  }());
  d.addTable(t);
  return WriteRtf(d, true);
}

struct Fixture {
  // The declaration order matters: the folder must exist before the model's initializer takes a
  // path in it. The study points at r, so both live here as long as the model does.
  test::TempDir dir;
  TPacientInfo r;
  PrintPreviewModel model{dir / "ecg.ini"};
  PreviewStudy s;
  explicit Fixture(std::string stored = storedRtf(), bool thermal = false) {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << "";
    r.LeadList[0] = 12;
    for (int i = 1; i <= 12; ++i) r.LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    r.setSamplesPerLead(2500);
    r.PacientNum = 41;
    r.setFIO("Петрова Мария Ивановна");
    s.record = &r;
    s.protocol.zakl = {{"Построенное заключение", 1}};
    s.titleLine = "Протокол ЭКГ";
    s.page.metrics = PageMetrics{600, 600, 210.0, true};
    s.facts.thermal = thermal;
    s.storedProtocol = std::move(stored);
    s.dataFolder = dir.path();
    // Handed over last, when the study is complete. The fixture's own s keeps the stored text,
    // which the tests compare with 1.rtf.
    model.setStudy(s);
  }
  bool printsStored() const {
    // The size is tested first, so front() is not reached on an empty list. A stored protocol must
    // be the sole part, not an addition to built ones.
    return model.parts().size() == 1 && model.parts().front().type == PreviewPart::StoredProtocol;
  }
};

TEST(StoredProtocol, PrintedInPlaceOfTheBuiltProtocol) {
  Fixture f;
  f.model.PreparePrint(1, 1, 4, false);
  ASSERT_TRUE(f.printsStored());
  const std::string text = textOf(f.model.document());
  EXPECT_NE(text.find("Исправлено врачом: ритм синусовый"), std::string::npos) << text;
  // Both cells belong to one table item, so the line break between them comes from that item's
  // text() and not from textOf().
  EXPECT_NE(text.find("ЧСС\n72"), std::string::npos) << text;
  EXPECT_EQ(text.find("Построенное заключение"), std::string::npos);
  EXPECT_TRUE(f.model.landscape());  // the stored sheet's orientation
  EXPECT_TRUE(f.model.storedProtocolError().empty());
  // Its copy in the data folder, byte for byte.
  EXPECT_EQ(fileBytes(f.dir / "1.rtf"), f.s.storedProtocol);
}

TEST(StoredProtocol, BuiltWhenTheRequestOrThePathDoesNotTakeIt) {
  struct Case {
    const char* what;
    int kind;
    bool thermal, boxChecked, stored;
  };
  // The first four cases each drop one condition and expect the built protocol. The last, kind 3
  // with everything else in place, expects the stored one, which shows that kind 1 is not the only
  // one to take it.
  for (const Case c : {Case{"12-lead page", 0, false, true, true}, Case{"thermal path", 1, true, true, true},
                       Case{"box unchecked", 1, false, false, true}, Case{"nothing stored", 1, false, true, false},
                       Case{"conclusion", 3, false, true, true}}) {
    // A new fixture for each case brings a new folder, so a 1.rtf left by an earlier case cannot
    // satisfy the checks.
    Fixture f(c.stored ? storedRtf() : std::string(), c.thermal);
    f.model.options().savedProtocol = c.boxChecked;
    f.model.PreparePrint(c.kind, 1, 4, false);
    const bool expectStored = c.kind != 0 && !c.thermal && c.boxChecked && c.stored;
    EXPECT_EQ(f.printsStored(), expectStored) << c.what;
    EXPECT_EQ(textOf(f.model.document()).find("Исправлено врачом") != std::string::npos, expectStored) << c.what;
    // The copy is written whether it is used or not (empty when none is stored).
    EXPECT_TRUE(std::filesystem::exists(f.dir / "1.rtf")) << c.what;
    // With nothing stored both sides are empty, and a missing file would compare equal as well;
    // only the existence check before this proves that the copy was written.
    EXPECT_EQ(fileBytes(f.dir / "1.rtf"), f.s.storedProtocol) << c.what;
  }
}

TEST(StoredProtocol, AStoredTextThatDoesNotReadLeavesTheBuiltProtocol) {
  // The text does not begin as RTF, so reading it fails. The model then keeps the built document
  // and reports the reason through storedProtocolError().
  Fixture f("<html>не RTF</html>");
  f.model.PreparePrint(1, 1, 4, false);
  EXPECT_FALSE(f.printsStored());
  EXPECT_NE(textOf(f.model.document()).find("Построенное заключение"), std::string::npos);
  EXPECT_FALSE(f.model.storedProtocolError().empty());
}

TEST(StoredProtocol, TheEditorGetsTheDocumentAndGivesItBackWhole) {
  Fixture f;
  f.model.PreparePrint(1, 1, 4, false);
  QTextDocument editor;
  StyleSheet sheet = StyleSheet::print();
  // The same sheet serves both directions, because the style numbers checked below are positions
  // in it.
  EditableDocument(f.model.document(), f.model.landscape(), editor, &sheet);
  const ReportDocument back = ReportFromTextDocument(editor, sheet);
  ASSERT_EQ(back.itemCount(), f.model.document().itemCount());
  EXPECT_EQ(textOf(back), textOf(f.model.document()));
  const ReportItem& first = back.item(0);
  ASSERT_EQ(first.runs.size(), 2u);
  EXPECT_EQ(first.runs[0].style, 2);
  EXPECT_EQ(first.runs[1].style, 1);
  ASSERT_TRUE(back.item(1).table);
  EXPECT_EQ(back.item(1).table->columns, 2);
  // The caret in the value shows its style's button.
  QTextCursor c(&editor);
  // Position 25 lies past the 19 characters of the first run, and charFormat() describes the
  // character before the caret, here the first letter of the second word in style 1.
  c.setPosition(editor.begin().position() + 25);
  EXPECT_EQ(StyleButtonOf(c.charFormat(), sheet), 1);
}

TEST(StoredProtocol, TablesComeBackFromTheEditorWithTheLinesAroundThem) {
  test::qtApp();
  ReportDocument d;
  ReportTableItem t(2, 2);
  t.at(0, 0).items.push_back([] {
    ReportItem it;
    it.runs.push_back({"A", 0});
    return it;
  }());
  // A takes both columns of the first row. The covered cell (0, 1) keeps a columnSpan of 0, and
  // this has to survive the editor too.
  t.merge(0, 0, 1, 2);
  d.addTable(t);  // the text opens with a table
  d.addParagraph("", 0, 0);  // an empty line before the next one
  d.addTable(t);
  d.pageBreakBeforeLast();
  d.addImage([] {
    QImage img(48, 24, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
  }(), kParaCentred);
  QTextDocument editor;
  StyleSheet sheet = StyleSheet::print();
  EditableDocument(d, false, editor, &sheet);
  const ReportDocument back = ReportFromTextDocument(editor, sheet);
  // Exactly four: table, empty line, table, picture. The text blocks Qt keeps around a table must
  // not come back as lines of their own, while the empty line put there on purpose must.
  ASSERT_EQ(back.itemCount(), 4);
  ASSERT_TRUE(back.item(0).table);
  EXPECT_EQ(back.item(0).table->at(0, 0).columnSpan, 2);
  EXPECT_EQ(back.item(0).table->at(0, 1).columnSpan, 0);
  EXPECT_EQ(back.item(1).text(), "");
  ASSERT_TRUE(back.item(2).table);
  EXPECT_TRUE(back.item(2).pageBreakBefore);
  ASSERT_FALSE(back.item(3).image.isNull());
  EXPECT_EQ(back.item(3).paraStyle, kParaCentred);
  // Dots divided by dots per millimetre give the width: 48 dots at 96 to the inch are 48 * 25.4 /
  // 96 = 12.7 mm.
  EXPECT_NEAR(back.item(3).image.width() / (back.item(3).image.dotsPerMeterX() / 1000.0), 48 * 25.4 / 96, 0.1);
}

TEST(StoredProtocol, EditedInTheWindowAndStoredWithTheStudy) {
  Fixture f;
  std::string storedNow;
  bool refuse = false;
  // Stands in for the database. It captures refuse by reference, so the test can switch between
  // failure and success while the window is open; storedNow changes on success only.
  f.model.storeProtocol = [&](const std::string& rtf, std::string* error) {
    if (refuse) {
      *error = "нет связи с базой";
      return false;
    }
    storedNow = rtf;
    return true;
  };
  app::RecordingMessages msgs;
  TFPrintPreview w(f.model, msgs, f.dir.path());
  f.model.PreparePrint(1, 1, 4, false);
  w.show();
  EXPECT_TRUE(w.chSavedProtocol->isVisible());
  EXPECT_TRUE(w.chSavedProtocol->isChecked());
  ASSERT_TRUE(w.btnEditDec->isVisible());
  EXPECT_EQ(w.btnEditDec->text(), QStringLiteral("Редактировать"));

  w.btnEditDec->click();
  ASSERT_TRUE(w.editing());
  EXPECT_TRUE(w.RV4Print->isVisible());
  EXPECT_TRUE(w.pnl1->isVisible());
  EXPECT_EQ(w.btnEditDec->text(), QStringLiteral("Сохранить"));
  // The doctor adds a word at the end and sets it in style 2 (the caret on
  // it, nothing selected).
  QTextCursor c = w.RV4Print->textCursor();
  c.setPosition(w.RV4Print->document()->begin().position());
  c.movePosition(QTextCursor::EndOfBlock);
  c.insertText(QStringLiteral(" Дополнено"));
  // One step left puts the caret before the word's last letter. The style button then acts on the
  // whole word around it but not on the space before it, so the last run checked below is the bare
  // word.
  c.movePosition(QTextCursor::Left);
  w.RV4Print->setTextCursor(c);
  w.BtnTextStyle->button(2)->click();

  // The database refuses: said so, and the text stays in the editor.
  refuse = true;
  w.btnEditDec->click();
  EXPECT_TRUE(w.editing());
  // One message for the one refused attempt; opening the editor and changing the style raised
  // none.
  ASSERT_EQ(msgs.entries.size(), 1u);
  EXPECT_NE(msgs.entries[0].text.find("нет связи с базой"), std::string::npos);
  EXPECT_TRUE(storedNow.empty());

  refuse = false;
  w.btnEditDec->click();
  EXPECT_FALSE(w.editing());
  EXPECT_FALSE(w.RV4Print->isVisible());
  EXPECT_EQ(w.btnEditDec->text(), QStringLiteral("Редактировать"));
  ASSERT_FALSE(storedNow.empty());
  ReportDocument stored;
  ASSERT_TRUE(ReadRtf(storedNow, stored).ok);
  ASSERT_GE(stored.itemCount(), 1);
  const ReportItem& first = stored.item(0);
  EXPECT_EQ(first.text(), "Исправлено врачом: ритм синусовый Дополнено");
  EXPECT_EQ(first.runs.back().text, "Дополнено");
  EXPECT_EQ(first.runs.back().style, 2);
  // What the preview prints now is the edited protocol, also after a rebuild.
  EXPECT_NE(textOf(f.model.document()).find("Дополнено"), std::string::npos);
  // The rebuild must start from the newly stored text. If the model still held the study's first
  // version, the added word would vanish here and 1.rtf would differ from storedNow.
  f.model.RefreshPreview();
  EXPECT_NE(textOf(f.model.document()).find("Дополнено"), std::string::npos);
  EXPECT_EQ(fileBytes(f.dir / "1.rtf"), storedNow);

  // Unchecking the box prints the built protocol again.
  w.chSavedProtocol->click();
  EXPECT_NE(textOf(f.model.document()).find("Построенное заключение"), std::string::npos);
}

TEST(StoredProtocol, TheBoxIsOfferedOnlyForAStoredProtocolOnTheOfficePath) {
  app::RecordingMessages msgs;
  for (const bool thermal : {false, true})
    for (const bool storable : {false, true}) {
      Fixture none(std::string(), thermal);
      if (storable) none.model.storeProtocol = [](const std::string&, std::string*) { return true; };
      TFPrintPreview w(none.model, msgs, none.dir.path());
      none.model.PreparePrint(1, 1, 4, false);
      // isVisible() is false for every child of a window that is not shown, so without this call
      // the checks for hidden controls would pass whatever the window decides.
      w.show();
      EXPECT_FALSE(w.chSavedProtocol->isVisible()) << thermal;
      // Editing only where the edited protocol can be kept.
      EXPECT_EQ(w.btnEditDec->isVisible(), !thermal && storable) << thermal << storable;
    }
  // Here a protocol is stored, so the thermal path alone must hide the box.
  Fixture thermal(storedRtf(), true);
  TFPrintPreview w(thermal.model, msgs, thermal.dir.path());
  thermal.model.PreparePrint(1, 1, 4, false);
  w.show();
  EXPECT_FALSE(w.chSavedProtocol->isVisible());
}

}  // namespace
}  // namespace talvesk::reports
