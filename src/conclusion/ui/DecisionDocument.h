#pragma once
// The doctor's conclusion as a rich-text document: the numbered text and
// paragraph styles of the conclusion views, the document as a list of items
// (text items in a style, and horizontal-line breaks), its stored form, and
// the fill routines that put the computer conclusion into a view.
//
// Every text carries its style number in its character format and every
// paragraph its paragraph style number, so a document keeps its meaning when
// it moves between the window's own style sheet and the work place's one.
//
// Stored form of a document (UTF-8 XML, the bytes of one edition of the
// study's conclusion history):
//   <DecisionDocument Version="1">
//     <P ParaNo="0"><T StyleNo="2">text</T>...</P>   a paragraph and its texts
//     <Break/>                                       a horizontal line
//   </DecisionDocument>
// Older studies keep the /ROOT/Items form (one Item per paragraph with StyleNo
// and ParaNo), which is read as well.

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <string_view>
#include <vector>

#include "database/store/ZaklText.h"

namespace talvesk::conclusionui {

inline constexpr int kTextStyles = 15;       // 0..14
inline constexpr int kParagraphStyles = 7;   // 0..6
inline constexpr int kTemplateTextStyle = 14;
inline constexpr int kSignatureTextStyle = 2;
inline constexpr int kRightParagraph = 4;

// A colour of the settings (Windows order: red in the low byte).
QColor settingColour(int value);

// The colours the settings give the conclusion views.
struct DecisionColours {
  int background = 6697728;   // BackgroundColor
  int basic = 16776960;       // DecisionBasicColor
  int detail1 = 65535;        // DecisionDetail1Color
  int detail2 = 16777215;     // DecisionDetail2Color
};

// The two style sheets: the editor window's own (its computer-conclusion view)
// and the work place's, which the editor uses and which gives style 14 a grey
// background.
enum class StyleSheet { Window, WorkPlace };

struct StyleSheetSpec {
  StyleSheet sheet = StyleSheet::WorkPlace;
  DecisionColours colours;
  bool increased = false;  // IncreaseDataForm: the larger font sizes
};

QTextCharFormat textStyle(int number, const StyleSheetSpec& spec);
QTextBlockFormat paragraphStyle(int number);
QTextBlockFormat breakFormat();

// The style numbers a format carries (0 when it carries none).
int textStyleOf(const QTextCharFormat& f);
int paragraphStyleOf(const QTextBlockFormat& f);
bool isBreak(const QTextBlockFormat& f);

struct DocItem {
  enum Kind { Text, Break };
  Kind kind = Text;
  int style = 0;
  int paragraph = 0;
  QString text;
  bool operator==(const DocItem&) const = default;
};

// The items of a document in order. An empty paragraph is one empty text item
// in the paragraph's style; a break is one item.
std::vector<DocItem> documentItems(const QTextDocument& doc);

// The stored form of a document.
std::string saveDocumentBytes(const QTextDocument& doc);
// Replaces the document by the stored form `bytes`, or by the /ROOT/Items form;
// false (document emptied) for bytes in neither form.
bool loadDocumentBytes(QTextDocument& doc, std::string_view bytes, const StyleSheetSpec& spec);
// The editor's filling from a rich-text item list alone (a consultation
// answer): false (document emptied) when the list cannot be read.
bool LoadRichViewEditItems(QTextDocument& doc, std::string_view bytes, const StyleSheetSpec& spec);
// Gives every text and paragraph of the document the formats its numbers have
// in `spec` (a new style sheet or new colours).
void restyleDocument(QTextDocument& doc, const StyleSheetSpec& spec);

// Appends one paragraph holding `text` in a text style.
void appendParagraph(QTextDocument& doc, const QString& text, int style, int paragraph, const StyleSheetSpec& spec);

// The fill routines of the views (each appends, none clears first):
// the tactic lines of the serial comparison, wrapped to 85 characters;
void FillTaktikaDin(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec);
// the computer conclusion lines, or a paragraph of two blanks without any;
void FillCompDecision(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec);
// the comparison with the previous ECG.
void FillDinamika(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec);
// All three, in this order: what the doctor sees as the computer conclusion.
void fillComputerConclusion(QTextDocument& doc, const store::ZaklLineLists& lines, const StyleSheetSpec& spec);

// A text of 86 characters or more cut at blanks into pieces of at most 85
// (a word longer than that is cut inside).
std::vector<std::string> wrapTacticLine(const std::string& utf8);

// Inserts at the cursor one text item per text (template style, paragraph 0),
// framed and separated by breaks: n texts give n + 1 breaks.
void insertFramedTexts(QTextCursor& cursor, const std::vector<QString>& texts, const StyleSheetSpec& spec);

// Applies text style `style` to the selection, or to the whole document when
// nothing is selected (leaving nothing selected).
void applyTextStyle(QTextCursor& cursor, int style, const StyleSheetSpec& spec);

}  // namespace talvesk::conclusionui
