/*
 * Converts between stored conclusion bytes, numbered styles and a QTextDocument, and provides the
 * steps that fill, extend and restyle such a document. The document is the only lasting state:
 * style numbers and break marks travel as user properties in its formats, written by the format
 * builders and read back when items are listed or bytes saved. Loading first parses into a plain
 * paragraph list and then rebuilds the document from it, while the append and insert routines work
 * on the document as it stands.
 */
#include "conclusion/ui/DecisionDocument.h"

#include <QFont>
#include <QTextBlock>
#include <QTextLength>

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "core/RichTextItems.h"

namespace talvesk::conclusionui {
namespace {

// The three ids must differ, since a break's block format carries both the paragraph number and
// the break mark.
constexpr int kStyleProperty = QTextFormat::UserProperty + 1;
constexpr int kParagraphProperty = QTextFormat::UserProperty + 2;
constexpr int kBreakProperty = QTextFormat::UserProperty + 3;

constexpr int kRed = 255;
constexpr int kWhite = 16777215;
constexpr int kWorkPlaceGrey = 7895160;
constexpr int kTacticLineWidth = 85;

// One row per text style, with the style number as index. Those numbers are written to stored
// documents as StyleNo, so reordering rows would change the look of saved texts.
struct StyleRow {
  enum Colour { Basic, Detail1, Detail2, Fixed };
  Colour colour;
  int fixed;       // the colour when Fixed
  bool small;      // one of the grid styles 4..7
  bool bold;
  int background;  // -1: none
};

// Text styles 0..14 of both style sheets; style 14's background is the sheet's own.
constexpr StyleRow kStyles[kTextStyles] = {
    {StyleRow::Basic, 0, false, false, -1},   {StyleRow::Detail1, 0, false, false, -1},
    {StyleRow::Detail2, 0, false, true, -1},  {StyleRow::Detail2, 0, false, false, -1},
    {StyleRow::Detail2, 0, true, false, -1},  {StyleRow::Detail1, 0, true, false, -1},
    {StyleRow::Detail2, 0, true, true, -1},   {StyleRow::Fixed, kRed, true, true, -1},
    {StyleRow::Fixed, kRed, false, true, -1}, {StyleRow::Fixed, kWhite, false, false, 12615680},
    {StyleRow::Fixed, kWhite, false, false, 170303},  {StyleRow::Fixed, kWhite, false, false, 3830900},
    {StyleRow::Fixed, kWhite, false, false, 16512},   {StyleRow::Fixed, kWhite, false, false, kRed},
    {StyleRow::Fixed, kWhite, false, false, -1},
};

// Basic and Detail rows follow the settings' colours; Fixed rows ignore them.
int colourOf(const StyleRow& row, const DecisionColours& c) {
  switch (row.colour) {
    case StyleRow::Basic: return c.basic;
    case StyleRow::Detail1: return c.detail1;
    case StyleRow::Detail2: return c.detail2;
    case StyleRow::Fixed: break;
  }
  return row.fixed;
}

// A block's length counts its separator, so an empty block has length 1. A lone break is just as
// empty in text and needs the extra test, or appendParagraph would overwrite it.
bool isBlank(const QTextDocument& doc) {
  return doc.blockCount() == 1 && doc.firstBlock().length() <= 1 && !isBreak(doc.firstBlock().blockFormat());
}

// One paragraph of a stored document: a break, or texts in their styles.
struct Paragraph {
  bool isBreak = false;
  int paragraph = 0;
  std::vector<std::pair<int, QString>> texts;
};

// Keeps numbers read from stored bytes inside the style table: 20 becomes 14 and -3 becomes 0.
int clampStyle(int style) { return std::clamp(style, 0, kTextStyles - 1); }
int clampParagraph(int p) { return std::clamp(p, 0, kParagraphStyles - 1); }

void build(QTextDocument& doc, const std::vector<Paragraph>& paragraphs, const StyleSheetSpec& spec) {
  // clear() leaves one empty block, which the first paragraph takes over; three paragraphs thus
  // need two insertBlock calls.
  doc.clear();
  QTextCursor c(&doc);
  bool first = true;
  for (const Paragraph& p : paragraphs) {
    if (!first) c.insertBlock();
    first = false;
    // insertBlock copies the preceding block's format, so without this a paragraph after a break
    // would inherit the break mark.
    c.setBlockFormat(p.isBreak ? breakFormat() : paragraphStyle(p.paragraph));
    // An empty paragraph has no text fragment to hold its style, so the style is kept in the
    // block's character format.
    c.setBlockCharFormat(textStyle(p.texts.empty() ? 0 : p.texts.front().first, spec));
    for (const auto& [style, text] : p.texts) c.insertText(text, textStyle(style, spec));
  }
}

bool readOwnForm(const pugi::xml_document& xml, std::vector<Paragraph>* out) {
  const pugi::xml_node root = xml.child("DecisionDocument");
  // Only a missing root is a failure, and nothing has been added to `out` by then. A root without
  // children is a valid empty document.
  if (!root) return false;
  for (const pugi::xml_node& n : root.children()) {
    Paragraph p;
    if (std::string_view(n.name()) == "Break") {
      p.isBreak = true;
    } else if (std::string_view(n.name()) == "P") {
      // A missing attribute reads as 0, the left-aligned paragraph style.
      p.paragraph = clampParagraph(n.attribute("ParaNo").as_int());
      for (const pugi::xml_node& t : n.children("T"))
        p.texts.emplace_back(clampStyle(t.attribute("StyleNo").as_int()), QString::fromUtf8(t.child_value()));
    } else {
      // Other nodes, including whitespace between elements, are passed over without failing the
      // load.
      continue;
    }
    out->push_back(std::move(p));
  }
  return true;
}

// The older form: one paragraph per item of /ROOT/Items.
bool readItemsForm(std::string_view bytes, std::vector<Paragraph>* out) {
  const auto items = ReadRichTextItems(bytes);
  if (!items) return false;
  for (const RichTextItem& item : *items) {
    Paragraph p;
    p.paragraph = clampParagraph(item.paragraph);
    p.texts.emplace_back(clampStyle(item.style), QString::fromStdString(item.text));
    out->push_back(std::move(p));
  }
  return true;
}

}  // namespace

// Example: 12615680 is 0xC08000, giving red 0, green 128 and blue 192.
QColor settingColour(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QTextCharFormat textStyle(int number, const StyleSheetSpec& spec) {
  const StyleRow& row = kStyles[clampStyle(number)];
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Courier New")});
  f.setFontPointSize(row.small ? (spec.increased ? 12 : 8) : (spec.increased ? 14 : 11));
  f.setFontWeight(row.bold ? QFont::Bold : QFont::Normal);
  f.setForeground(settingColour(colourOf(row, spec.colours)));
  int background = row.background;
  // The table gives style 14 no background, so it has one on the work place's sheet and none on
  // the window's.
  if (number == kTemplateTextStyle && spec.sheet == StyleSheet::WorkPlace) background = kWorkPlaceGrey;
  if (background >= 0) f.setBackground(settingColour(background));
  // Stores the clamped number, so what is saved later lies within 0 to 14.
  f.setProperty(kStyleProperty, clampStyle(number));
  return f;
}

// Number 2 has no case and looks like 0, but the property still records 2, so it survives loading
// and saving.
QTextBlockFormat paragraphStyle(int number) {
  QTextBlockFormat f;
  switch (clampParagraph(number)) {
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    case 3: f.setAlignment(Qt::AlignJustify); break;
    case 4: f.setAlignment(Qt::AlignRight); break;
    case 5: f.setAlignment(Qt::AlignHCenter); f.setNonBreakableLines(true); break;
    case 6: f.setAlignment(Qt::AlignRight); f.setNonBreakableLines(true); break;
    default: f.setAlignment(Qt::AlignLeft); break;
  }
  f.setProperty(kParagraphProperty, clampParagraph(number));
  return f;
}

QTextBlockFormat breakFormat() {
  QTextBlockFormat f = paragraphStyle(0);
  // Qt draws a rule across the full width of a block with this property; the block itself holds no
  // text. Recognition relies on the separate break mark below.
  f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  f.setProperty(kBreakProperty, true);
  return f;
}

int textStyleOf(const QTextCharFormat& f) { return f.intProperty(kStyleProperty); }
int paragraphStyleOf(const QTextBlockFormat& f) { return f.intProperty(kParagraphProperty); }
bool isBreak(const QTextBlockFormat& f) { return f.boolProperty(kBreakProperty); }

std::vector<DocItem> documentItems(const QTextDocument& doc) {
  std::vector<DocItem> items;
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    if (isBreak(b.blockFormat())) {
      items.push_back({DocItem::Break, 0, 0, {}});
      continue;
    }
    const int paragraph = paragraphStyleOf(b.blockFormat());
    const std::size_t before = items.size();
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid())
        items.push_back({DocItem::Text, textStyleOf(it.fragment().charFormat()), paragraph, it.fragment().text()});
    // A block without fragments still yields one item, its style taken from the block's character
    // format, where build put it.
    if (items.size() == before) items.push_back({DocItem::Text, textStyleOf(b.charFormat()), paragraph, {}});
  }
  return items;
}

// Each empty paragraph is written with one empty T element, so its style number comes back on
// loading.
std::string saveDocumentBytes(const QTextDocument& doc) {
  pugi::xml_document xml;
  pugi::xml_node decl = xml.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = xml.append_child("DecisionDocument");
  root.append_attribute("Version") = 1;
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    if (isBreak(b.blockFormat())) {
      root.append_child("Break");
      continue;
    }
    pugi::xml_node paragraph = root.append_child("P");
    paragraph.append_attribute("ParaNo") = paragraphStyleOf(b.blockFormat());
    bool any = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (!it.fragment().isValid()) continue;
      pugi::xml_node t = paragraph.append_child("T");
      t.append_attribute("StyleNo") = textStyleOf(it.fragment().charFormat());
      t.text().set(it.fragment().text().toUtf8().constData());
      any = true;
    }
    if (!any) paragraph.append_child("T").append_attribute("StyleNo") = textStyleOf(b.charFormat());
  }
  std::ostringstream out;
  // Raw output adds no indentation or line breaks, which matters because loading keeps
  // whitespace-only text.
  xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

bool LoadRichViewEditItems(QTextDocument& doc, std::string_view bytes, const StyleSheetSpec& spec) {
  std::vector<Paragraph> paragraphs;
  const bool read = readItemsForm(bytes, &paragraphs);
  // Built even after a failed read: the list is empty then, so the document is emptied.
  build(doc, paragraphs, spec);
  return read;
}

bool loadDocumentBytes(QTextDocument& doc, std::string_view bytes, const StyleSheetSpec& spec) {
  std::vector<Paragraph> paragraphs;
  pugi::xml_document xml;
  // parse_ws_pcdata keeps texts made only of blanks; without it the two-blank paragraph from
  // FillCompDecision would come back empty.
  const bool own = xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8) &&
                   readOwnForm(xml, &paragraphs);
  // The older form is tried only when the own form fails, and the paragraph list is still empty at
  // that point.
  if (!own && !readItemsForm(bytes, &paragraphs)) {
    doc.clear();
    return false;
  }
  build(doc, paragraphs, spec);
  return true;
}

void restyleDocument(QTextDocument& doc, const StyleSheetSpec& spec) {
  struct Run {
    int position, length, style;
  };
  // Runs are collected first and restyled afterwards, because changing character formats can split
  // or merge the fragments being iterated. Positions stay valid since the text does not change.
  std::vector<Run> runs;
  QTextCursor c(&doc);
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    c.setPosition(b.position());
    c.setBlockFormat(isBreak(b.blockFormat()) ? breakFormat() : paragraphStyle(paragraphStyleOf(b.blockFormat())));
    c.setBlockCharFormat(textStyle(textStyleOf(b.charFormat()), spec));
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid())
        runs.push_back({it.fragment().position(), it.fragment().length(), textStyleOf(it.fragment().charFormat())});
  }
  for (const Run& r : runs) {
    c.setPosition(r.position);
    // The end position is exclusive: a run at 5 of length 3 selects 5 to 8.
    c.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
    c.setCharFormat(textStyle(r.style, spec));
  }
}

void appendParagraph(QTextDocument& doc, const QString& text, int style, int paragraph, const StyleSheetSpec& spec) {
  const bool blank = isBlank(doc);
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  // A blank document's only block is reused, so the first appended paragraph leaves no empty line
  // above it.
  if (!blank) c.insertBlock();
  c.setBlockFormat(paragraphStyle(paragraph));
  c.setBlockCharFormat(textStyle(style, spec));
  c.insertText(text, textStyle(style, spec));
}

std::vector<std::string> wrapTacticLine(const std::string& utf8) {
  QString rest = QString::fromStdString(utf8);
  // Length is counted in QString's UTF-16 units, not UTF-8 bytes, so a Cyrillic letter counts as
  // one.
  if (rest.size() <= kTacticLineWidth) return {utf8};
  std::vector<std::string> pieces;
  while (rest.size() > kTacticLineWidth) {
    // The search starts at index 85 itself, as a blank there leaves a piece of exactly 85. With
    // 120 characters and the last usable blank at 80, the pieces are 80 and 39 long, the blank
    // being dropped.
    qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), kTacticLineWidth);
    // Covers no blank at all (-1) and only a leading one (0), which would give an empty piece. 100
    // letters without a blank become 85 and 15.
    if (cut <= 0) cut = kTacticLineWidth;
    pieces.push_back(rest.left(cut).toStdString());
    rest = rest.mid(cut);
    while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
  }
  // Nothing is left when only blanks followed the last cut.
  if (!rest.isEmpty()) pieces.push_back(rest.toStdString());
  return pieces;
}

void FillTaktikaDin(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec) {
  for (const store::ZaklLine& line : lines.TaktikaDinLines)
    for (const std::string& piece : wrapTacticLine(line.text))
      appendParagraph(doc, QString::fromStdString(piece), line.style, 0, spec);
}

void FillCompDecision(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec) {
  // An empty text would leave a blank document blank; two blanks make a real paragraph.
  if (lines.ZaklLines.empty()) appendParagraph(doc, QStringLiteral("  "), 0, 0, spec);
  for (const store::ZaklLine& line : lines.ZaklLines)
    appendParagraph(doc, QString::fromStdString(line.text), line.style, 0, spec);
}

void FillDinamika(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec) {
  for (const store::ZaklLine& line : lines.DinamikaLines)
    appendParagraph(doc, QString::fromStdString(line.text), line.style, 0, spec);
}

void fillComputerConclusion(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec) {
  FillTaktikaDin(doc, lines, spec);
  FillCompDecision(doc, lines, spec);
  FillDinamika(doc, lines, spec);
}

void insertFramedTexts(QTextCursor& cursor, const std::vector<QString>& texts, const StyleSheetSpec& spec) {
  QTextDocument* doc = cursor.document();
  // Groups the whole insertion into one undo step.
  cursor.beginEditBlock();
  // The items go between the text before the caret and the text after it.
  if (!cursor.atBlockStart()) cursor.insertBlock(cursor.blockFormat(), cursor.blockCharFormat());
  // Remembered because each step reformats the caret's block; the text after the caret gets its
  // own formats back when it moves on.
  const QTextBlockFormat restFormat = cursor.blockFormat();
  const QTextCharFormat restChar = cursor.blockCharFormat();
  const bool restEmpty = cursor.block().length() <= 1;
  const QTextCharFormat templateFormat = textStyle(kTemplateTextStyle, spec);
  // Each step turns the block at the caret into one item and moves what
  // followed the caret into a fresh block behind it.
  auto put = [&](const QString* text, bool last = false) {
    // Nothing followed the caret at the end of the document: the last break
    // ends it.
    if (last && restEmpty && cursor.block() == doc->lastBlock()) {
      // Skips the insertBlock that would leave an empty paragraph after the closing break.
      cursor.setBlockFormat(breakFormat());
      return;
    }
    cursor.setBlockFormat(text ? paragraphStyle(0) : breakFormat());
    if (text) {
      cursor.setBlockCharFormat(templateFormat);
      cursor.insertText(*text, templateFormat);
    }
    // Splits at the caret, so the following text leaves the item's block. Inserting X into "ab|cd"
    // gives ab, break, X, break, cd.
    cursor.insertBlock(restFormat, restChar);
  };
  // Without texts this opening break is also the last one.
  put(nullptr, texts.empty());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    put(&texts[i]);
    put(nullptr, i + 1 == texts.size());
  }
  cursor.endEditBlock();
}

void applyTextStyle(QTextCursor& cursor, int style, const StyleSheetSpec& spec) {
  const QTextCharFormat f = textStyle(style, spec);
  if (cursor.hasSelection()) {
    // setCharFormat replaces the whole format, including the stored style number.
    cursor.setCharFormat(f);
    return;
  }
  // A separate cursor selects the document, so the caller's keeps its place without a selection.
  QTextCursor all(cursor.document());
  all.select(QTextCursor::Document);
  all.setCharFormat(f);
  // Reaches empty paragraphs too, whose style number is read from the block's character format.
  all.setBlockCharFormat(f);
}

}  // namespace talvesk::conclusionui
