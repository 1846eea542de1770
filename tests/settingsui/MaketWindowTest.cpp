// The layout editor: the default title, the style controls at the caret,
// styles applied to a paragraph, tags and the saved records.

#include <QComboBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../shell/QtTestApp.h"
#include "settings/BookProtocol.h"
#include "settingsui/MaketEditor.h"

namespace talvesk::settingsui {
namespace {

using settings::MaketLine;

struct MaketFixture : ::testing::Test {
  MaketFixture() { test::qtApp(); }
  QTemporaryDir dir;
  std::filesystem::path data() const { return dir.path().toStdString(); }
};

TEST_F(MaketFixture, OpensOnTheDefaultTitle) {
  MaketEditor m(data());
  m.show();
  EXPECT_EQ(m.header().blockCount(), 17);
  EXPECT_EQ(m.header().firstBlock().text(), "<Office/>");
  EXPECT_EQ(std::filesystem::file_size(data() / "maket.dta"), 17u * settings::kMaketRecordSize);
  EXPECT_EQ(m.conclusion().firstBlock().text(), "Заключение");
  // The centred bold Arial 15 line: button 1, size 15, Arial, centre.
  const MaketEditor::Controls first = MaketEditor::controlsAt(QTextCursor(m.header().firstBlock()));
  EXPECT_EQ(first, (MaketEditor::Controls{1, settings::maketSizeItem(15), settings::maketFontItem("Arial"),
                                          settings::alignItemOf(2)}));
}

TEST_F(MaketFixture, StyleOfAParagraphIsSaved) {
  MaketEditor m(data());
  m.show();
  const int second = m.header().findBlockByNumber(1).position() + 2;
  ASSERT_TRUE(m.applyStyle(second, 1, "15", "Times New Roman", 2));  // right-aligned
  // A size not in the list leaves the list; a size that is not a number
  // changes nothing.
  ASSERT_TRUE(m.applyStyle(0, 2, "17", "Arial", 0));
  EXPECT_EQ(MaketEditor::controlsAt(QTextCursor(m.header().firstBlock())).sizeItem, -1);
  QString error;
  EXPECT_FALSE(m.applyStyle(0, 3, "1x", "Arial", 0, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(m.save());
  const auto lines = settings::readMaketFile(data() / "maket.dta");
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], (MaketLine{"<Office/>", 2, 17, "Arial", 0}));
  EXPECT_EQ(lines[1].style, 1);
  EXPECT_EQ(lines[1].size, 15);
  EXPECT_EQ(lines[1].font, "Times New Roman");
  EXPECT_EQ(lines[1].alignment, 1);  // the right-alignment byte
}

TEST_F(MaketFixture, PiecesLongLinesAndTags) {
  MaketEditor m(data());
  m.show();
  m.header().clear();
  QTextCursor c(&m.header());
  MaketLine plain{"", 0, 11, "Arial", 0}, bold{"", 1, 11, "Arial", 0};
  c.insertText("regular ", maketCharFormat(plain));
  c.insertText("bold", maketCharFormat(bold));
  c.insertBlock();
  c.insertText(QString(120, QChar(u'ж')), maketCharFormat(plain));
  // A tag goes into the title even while the style controls act on the
  // conclusion.
  m.setPart(1);
  m.insertTag(0, 2);
  m.insertTag(0, -1);
  ASSERT_TRUE(m.save());
  const auto lines = settings::readMaketFile(data() / "maket.dta");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "<fio/>regular ");
  EXPECT_EQ(lines[1], (MaketLine{"bold", 1, 11, "Arial", 0}));
  EXPECT_EQ(QString::fromStdString(lines[2].text), QString(100, QChar(u'ж')));
  EXPECT_EQ(settings::readMaketFile(data() / "zakl.dta").at(0).text, "");
}

TEST_F(MaketFixture, WindowShowsTheControlsOfTheLine) {
  TFMaket w(data());
  w.show();
  auto* align = w.findChild<QComboBox*>("cbAlign");
  auto* font = w.findChild<QComboBox*>("cbFName");
  ASSERT_TRUE(align && font);
  EXPECT_EQ(align->currentIndex(), settings::alignItemOf(2));
  EXPECT_EQ(font->currentText(), "Arial");
  auto* header = w.findChild<QTextEdit*>("rvHeader");
  QTextCursor c = header->textCursor();
  c.setPosition(header->document()->findBlockByNumber(1).position());
  header->setTextCursor(c);
  EXPECT_EQ(font->currentText(), "Courier New");
  EXPECT_EQ(align->currentIndex(), settings::alignItemOf(0));
}

}  // namespace
}  // namespace talvesk::settingsui
