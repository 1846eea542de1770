/*
 * Reads RTF in one pass into a ReportDocument. Reader::run walks the bytes with a stack of groups,
 * and word_ acts on each control word according to the group's destination. Characters gather in
 * m_runs; finishParagraph turns them into items for the document or, inside a table, for the
 * current cell. Cells pass through m_row and m_rows until flushTable makes one table item of them.
 * Styles are resolved as characters arrive, so the font and colour tables have to come before the
 * text that uses them.
 */
#include "reports/RtfReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/CodePage.h"

namespace talvesk::reports {

namespace {

// Where the bytes of a group go. Nested groups inherit it, so everything inside a skipped group is
// skipped too.
enum class Dest { Text, Skip, FontTable, ColourTable, Picture };

// Character formatting as the control words give it; styleOf turns it into a style number. 24
// half-points are 12 points, the RTF default.
struct CharState {
  int font = 0;
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false;
  int colour = 0;  // index into the colour table; 0 automatic
  int uc = 1;      // characters standing for a \u character
};

// Paragraph formatting in force. It is read when the paragraph ends, so the state at \par decides
// and not the one at its first character.
struct ParaState {
  char align = 'l';  // l, c, r, j
  bool box = false;
  int leftIndent = 0;
  bool pageBreak = false;
  int lineSpacing = 0;  // twips; negative: exactly
  bool inTable = false;
};

// One level of braces. '{' copies the level above and '}' drops the copy, which restores the outer
// formatting and destination.
struct Group {
  CharState ch;
  ParaState para;
  Dest dest = Dest::Text;
};

// One cell's definition, gathered from the words before its \cellx. A "first" flag opens a merge,
// a "merged" flag marks a cell covered by one.
struct CellDef {
  bool vFirst = false, vMerged = false, hFirst = false, hMerged = false, borders = false;
};

// Definitions and contents are matched by index, and the two lists may differ in length.
struct Row {
  std::vector<CellDef> defs;
  std::vector<ReportTableCell> cells;
  bool pageBreak = false;
};

// Destinations the program never writes into a protocol's text: skipped
// whole, with whatever they hold.
const std::set<std::string, std::less<>>& skippedDestinations() {
  // "nonshppict" holds a second copy of a picture for older readers; skipping it keeps the picture
  // from appearing twice.
  static const std::set<std::string, std::less<>> s = {
      "stylesheet", "info",     "header",    "footer",     "headerl",          "headerr",   "headerf",
      "footerl",    "footerr",  "footerf",   "fldinst",    "listtable",        "listoverridetable",
      "rsidtbl",    "generator", "themedata", "colorschememapping", "latentstyles", "datastore",
      "nonshppict", "object",   "xmlnstbl",  "pnseclvl",   "filetbl",          "revtbl",    "footnote",
      "annotation", "pgdsctbl", "shp",       "shpinst",    "template",         "mmathPr",   "wgrffmtfilter"};
  return s;
}

// The control words that stand for a character.
const std::map<std::string, char32_t, std::less<>>& characterWords() {
  // \line becomes the Unicode line separator, so the text breaks without ending the paragraph.
  static const std::map<std::string, char32_t, std::less<>> m = {
      {"line", 0x2028},   {"tab", '\t'},       {"emdash", 0x2014},    {"endash", 0x2013},   {"bullet", 0x2022},
      {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
  return m;
}

// -1 for anything that is no hexadecimal digit; the callers test for a negative value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain ASCII comparisons: the locale has no say, and bytes above 127 never count as letters.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Serves a single run. It keeps only a view of the input and references to the document and the
// limits, so all three must outlive it.
class Reader {
 public:
  Reader(std::string_view in, ReportDocument& doc, const RtfReadLimits& limits)
      : m_in(in), m_doc(doc), m_limits(limits) {}

  RtfReadResult run() {
    std::size_t start = 0;
    while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\r' || m_in[start] == '\n' ||
                                   m_in[start] == '\t'))
      ++start;
    // Checked before the document is cleared: a text that is not RTF leaves it as it was.
    if (m_in.substr(start, 5) != "{\\rtf") {
      m_result.error = "not an RTF text";
      return m_result;
    }
    m_doc.clear();
    m_pos = start;
    bool ended = false;
    while (m_pos < m_in.size() && !m_failed) {
      const char c = m_in[m_pos++];
      if (c == '{') {
        // Stops at the limit before pushing, so the stack never holds more than maxDepth groups.
        // Paragraphs already added stay in the document.
        if (static_cast<int>(m_stack.size()) >= m_limits.maxDepth) {
          m_result.error = "groups nested deeper than " + std::to_string(m_limits.maxDepth);
          m_failed = true;
          break;
        }
        m_stack.push_back(m_stack.empty() ? Group{} : m_stack.back());
        m_groupStart = true;
        m_skipChars = 0;
        continue;
      }
      if (c == '}') {
        if (m_stack.empty()) continue;
        m_skipChars = 0;
        // Has to come before closeGroup, because ending the last paragraph reads the formatting of
        // the group still on the stack.
        if (m_stack.size() == 1) finishDocument();
        closeGroup();
        if (m_stack.empty()) {
          ended = true;
          break;
        }
        continue;
      }
      if (m_stack.empty()) continue;  // nothing outside the document's group
      if (c == '\\') {
        // m_groupStart is cleared only after the call, since controlSymbol needs it to accept \*
        // directly behind a brace.
        controlWord();
        m_groupStart = false;
        continue;
      }
      m_groupStart = false;
      // Bare line breaks in the file are layout of the RTF source and not text.
      if (c == '\r' || c == '\n') continue;
      textByte(static_cast<unsigned char>(c));
    }
    if (m_failed) return m_result;
    if (!ended) {
      // Cut short: what was read stands; a picture under way is incomplete
      // and left out.
      m_result.truncated = true;
      if (m_inPicture) ++m_result.skippedPictures;
      if (!m_stack.empty()) finishDocument();
    }
    m_result.ok = true;
    return m_result;
  }

 private:
  Group& top() { return m_stack.back(); }

  void finishDocument() {
    // The paragraph goes first: its text may still belong to the last cell, which leaveTable then
    // closes.
    finishParagraph(false);
    leaveTable();
  }

  // Acts only when a destination is really left. The entry groups of a font table inherit its
  // destination, so closing one does nothing here; closing the table itself stores a last entry
  // that had no semicolon.
  void closeGroup() {
    const Dest was = top().dest;
    // Popped before endPicture, which places the picture by the paragraph state of the surrounding
    // group.
    m_stack.pop_back();
    const Dest now = m_stack.empty() ? Dest::Text : top().dest;
    if (was == Dest::Picture && now != Dest::Picture && m_inPicture) endPicture();
    if (was == Dest::FontTable && now != Dest::FontTable) endFontEntry();
  }

  // ---- control words ----

  void controlWord() {
    if (m_pos >= m_in.size()) return;
    const char c = m_in[m_pos];
    if (!isLetter(c)) {
      ++m_pos;
      controlSymbol(c);
      return;
    }
    // \fs28 is split into the word "fs" and the parameter 28.
    std::string word;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos])) {
      // Letters past the 32nd are dropped but still consumed, so reading goes on behind the word.
      if (word.size() < 32) word += m_in[m_pos];
      ++m_pos;
    }
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    // A minus belongs to the word only when a digit follows; otherwise it stays in the input as
    // text.
    if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && isDigit(m_in[m_pos + 1])) {
      negative = true;
      ++m_pos;
    }
    int digits = 0;
    while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
      // Ten digits at most enter the value, which cannot overflow long long; further digits are
      // consumed, and the clamp below brings the result into the range of int.
      if (digits < 10) param = param * 10 + (m_in[m_pos] - '0');
      ++digits;
      ++m_pos;
      hasParam = true;
    }
    // One space ends the control word and is part of it; a second one is text.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
    param = std::clamp(negative ? -param : param, -2'000'000'000LL, 2'000'000'000LL);
    word_(word, hasParam, static_cast<int>(param));
  }

  void controlSymbol(char c) {
    switch (c) {
      case '\'': {
        const int hi = m_pos < m_in.size() ? hexValue(m_in[m_pos]) : -1;
        const int lo = m_pos + 1 < m_in.size() ? hexValue(m_in[m_pos + 1]) : -1;
        // Without two hexadecimal digits only the \' is dropped, and what follows is read as
        // usual.
        if (hi < 0 || lo < 0) return;
        m_pos += 2;
        textByte(static_cast<unsigned char>(hi * 16 + lo), true);
        return;
      }
      case '\\':
      case '{':
      case '}': textByte(static_cast<unsigned char>(c)); return;
      case '~': textChar(0x00A0); return;
      case '_': textChar(0x2011); return;
      case '*':
        // Remembered for the next control word, which decides whether the destination is known.
        if (m_groupStart) m_starred = true;
        return;
      case '\r':
      case '\n': word_("par", false, 0); return;
      default: return;
    }
  }

  void word_(const std::string& w, bool hasParam, int p) {
    Group& g = top();
    // Taken and cleared at once, so the star marks only the word directly after it.
    const bool starred = m_starred;
    m_starred = false;
    // Even in a skipped group \bin must be honoured: its raw bytes may contain braces or
    // backslashes that would upset the group count.
    if (g.dest == Dest::Skip) {
      if (w == "bin") skipBinary(hasParam ? p : 0, false);
      return;
    }
    // A picture may come wrapped in {\*\shppict ...}: the wrapper is read.
    if (starred && w == "shppict") return;
    // Sets the destination of this group only; its closing brace brings the outer one back. A
    // starred word other than \pict is skipped, as RTF intends for destinations a reader does not
    // know.
    if (skippedDestinations().count(w) || (starred && w != "pict")) {
      g.dest = Dest::Skip;
      return;
    }
    if (w == "bin") {
      skipBinary(hasParam ? p : 0, g.dest == Dest::Picture);
      return;
    }
    if (g.dest == Dest::FontTable) {
      if (w == "f") {
        // Stores the previous entry first, in case no semicolon ended it.
        endFontEntry();
        m_fontNo = hasParam ? p : 0;
      }
      return;
    }
    if (g.dest == Dest::ColourTable) {
      if (w == "red") m_colour.setRed(std::clamp(p, 0, 255));
      if (w == "green") m_colour.setGreen(std::clamp(p, 0, 255));
      if (w == "blue") m_colour.setBlue(std::clamp(p, 0, 255));
      // Tells an explicit colour, black included, from an entry that is a bare semicolon and
      // becomes an invalid QColor, the automatic colour.
      m_colourSet = true;
      return;
    }
    if (g.dest == Dest::Picture) {
      if (w == "picw") m_picture.w = p;
      else if (w == "pich") m_picture.h = p;
      else if (w == "picwgoal") m_picture.wGoal = p;
      else if (w == "pichgoal") m_picture.hGoal = p;
      else if (w == "pngblip") m_picture.format = "PNG";
      else if (w == "jpegblip") m_picture.format = "JPEG";
      return;
    }
    // The document's text.
    if (w == "fonttbl") {
      g.dest = Dest::FontTable;
      m_fontNo = -1;
      m_fontName.clear();
      return;
    }
    if (w == "colortbl") {
      g.dest = Dest::ColourTable;
      m_colours.clear();
      m_colour = QColor(0, 0, 0);
      m_colourSet = false;
      return;
    }
    if (w == "pict") {
      g.dest = Dest::Picture;
      // Stays set until endPicture, which is how run recognises a picture cut off by the end of
      // the input.
      m_inPicture = true;
      m_picture = {};
      return;
    }
    if (w == "deff") {
      // The current group takes the font too, so text before the first \f is already shown in it.
      m_defaultFont = p;
      g.ch.font = p;
    } else if (w == "lndscpsxn" || w == "landscape") {
      m_result.landscape = true;
    } else if (w == "paperw") {
      // Width and height may come in either order, so both words compare them again. 16838 by
      // 11906 twips, A4 on its side, gives landscape; with only one of them known the result is
      // false.
      m_paperW = p;
      m_result.landscape = m_paperW > m_paperH && m_paperH > 0;
    } else if (w == "paperh") {
      m_paperH = p;
      m_result.landscape = m_paperW > m_paperH && m_paperH > 0;
    } else if (w == "ansicpg" || w == "ansi" || w == "rtf") {
      // Windows-1251 is the program's code page; the text's bytes are read in it.
    } else if (w == "f") {
      g.ch.font = p;
      touch();
    } else if (w == "fs") {
      g.ch.halfPoints = hasParam ? std::clamp(p, 2, 3276) : 24;
      touch();
    } else if (w == "b") {
      g.ch.bold = !hasParam || p != 0;
      touch();
    } else if (w == "i") {
      g.ch.italic = !hasParam || p != 0;
      touch();
    } else if (w == "ul") {
      g.ch.underline = !hasParam || p != 0;
      touch();
    } else if (w == "ulnone") {
      g.ch.underline = false;
    } else if (w == "cf") {
      g.ch.colour = std::max(0, p);
      touch();
    } else if (w == "plain") {
      const int uc = g.ch.uc;
      g.ch = CharState{};
      g.ch.font = m_defaultFont;
      g.ch.uc = uc;
    } else if (w == "uc") {
      g.ch.uc = std::clamp(p, 0, 8);
    } else if (w == "u") {
      // A 16-bit unit, negative above 32767; anything else stands for nothing.
      if (p >= -32768 && p <= 65535) unicodeChar(static_cast<char32_t>(p < 0 ? p + 65536 : p));
      m_skipChars = g.ch.uc;
    } else if (w == "pard") {
      // Drops the table membership as well, so a paragraph after \pard is in a table only if
      // \intbl follows again.
      g.para = ParaState{};
    } else if (w == "ql") {
      g.para.align = 'l';
    } else if (w == "qc") {
      g.para.align = 'c';
    } else if (w == "qr") {
      g.para.align = 'r';
    } else if (w == "qj") {
      g.para.align = 'j';
    } else if (w == "box") {
      g.para.box = true;
    } else if (w == "li") {
      g.para.leftIndent = p;
    } else if (w == "sl") {
      g.para.lineSpacing = p;
    } else if (w == "pagebb") {
      // Between \trowd and the row's first content the word belongs to the row, otherwise to the
      // paragraph.
      if (m_defining) m_row.pageBreak = true;
      else g.para.pageBreak = true;
    } else if (w == "page") {
      // Does not end the paragraph under way; the break is put before the item that paragraph
      // becomes.
      m_pageBreakNext = true;
    } else if (w == "intbl") {
      g.para.inTable = true;
    } else if (w == "par") {
      finishParagraph(true);
    } else if (const auto ch = characterWords().find(w); ch != characterWords().end()) {
      textChar(ch->second);
    } else if (w == "trowd") {
      // A row's definition; a row left open is ended first.
      if (!m_row.cells.empty()) endRow();
      // Definitions do not carry over from row to row: closeRow empties m_row, and this clears any
      // collected since.
      m_row.defs.clear();
      m_row.pageBreak = false;
      m_cellDef = {};
      m_defining = true;
    } else if (w == "clvmgf") {
      m_cellDef.vFirst = true;
    } else if (w == "clvmrg") {
      m_cellDef.vMerged = true;
    } else if (w == "clmgf") {
      m_cellDef.hFirst = true;
    } else if (w == "clmrg") {
      m_cellDef.hMerged = true;
    } else if (w == "clbrdrt" || w == "clbrdrl" || w == "clbrdrb" || w == "clbrdrr") {
      m_cellDef.borders = true;
    } else if (w == "cellx") {
      // \cellx completes the definition gathered so far. Its position is not used, so widths stay
      // as the layout gives them. Columns past the limit are dropped here and, with their
      // contents, at \cell.
      if (static_cast<int>(m_row.defs.size()) < m_limits.maxColumns) m_row.defs.push_back(m_cellDef);
      m_cellDef = {};
    } else if (w == "cell") {
      // Passing false lets a cell end without \par and adds no blank line when nothing follows the
      // last one.
      finishParagraph(false);
      m_defining = false;
      if (static_cast<int>(m_row.cells.size()) < m_limits.maxColumns) m_row.cells.push_back(std::move(m_cell));
      // Needed after the move, and also when the cell was over the limit, so its contents do not
      // run into the next one.
      m_cell = {};
    } else if (w == "row") {
      endRow();
    }
  }

  // Passes over n raw bytes without interpreting them. A negative count is taken as 0 and one
  // beyond the input stops at its end.
  void skipBinary(int n, bool keep) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, n)), m_in.size() - m_pos);
    if (keep && m_picture.data.size() + count <= m_limits.maxPictureBytes)
      m_picture.data.append(m_in.data() + m_pos, static_cast<qsizetype>(count));
    else if (keep)
      m_picture.overflow = true;
    m_pos += count;
  }

  // ---- text ----

  void textByte(unsigned char b, bool escaped = false) {
    // Each destination uses the byte in its own way. Picture data is handled before the substitute
    // count, which therefore never eats hexadecimal digits.
    Group& g = top();
    if (g.dest == Dest::Skip) return;
    if (g.dest == Dest::Picture) {
      if (escaped) return;
      const int v = hexValue(static_cast<char>(b));
      if (v < 0) return;
      // Two digits make a byte: '8' waits in m_nibble, then '9' completes 0x89. -1 means no half
      // is waiting.
      if (m_nibble < 0) {
        m_nibble = v;
        return;
      }
      if (static_cast<std::size_t>(m_picture.data.size()) < m_limits.maxPictureBytes)
        m_picture.data.append(static_cast<char>(m_nibble * 16 + v));
      else
        m_picture.overflow = true;
      m_nibble = -1;
      return;
    }
    // A \'xx escape arrives here as one byte and so counts as one substitute character.
    if (m_skipChars > 0) {
      --m_skipChars;
      return;
    }
    if (g.dest == Dest::ColourTable) {
      if (b == ';') {
        m_colours.push_back(m_colourSet ? m_colour : QColor());
        m_colour = QColor(0, 0, 0);
        m_colourSet = false;
      }
      return;
    }
    // Bytes from 0x80 up are Windows-1251: 0xC0 becomes U+0410.
    const char32_t ch = b < 0x80 ? static_cast<char32_t>(b) : static_cast<char32_t>(cp::cp1251ToUnicode(b));
    if (g.dest == Dest::FontTable) {
      if (b == ';') {
        endFontEntry();
        return;
      }
      // The cap keeps an entry without a semicolon from collecting text without bound.
      if (m_fontName.size() < 256) cp::appendUtf8(m_fontName, ch);
      return;
    }
    if (ch < 0x20 && ch != '\t') return;
    textChar(ch);
  }

  void unicodeChar(char32_t u) {
    if (u < 0x20 && u != '\t') return;  // control characters are no text
    if (top().dest == Dest::FontTable) {
      if (m_fontName.size() < 256) cp::appendUtf8(m_fontName, u);
      return;
    }
    if (top().dest != Dest::Text) return;
    if (u >= 0xD800 && u < 0xDC00) {
      m_highSurrogate = u;
      return;
    }
    if (u >= 0xDC00 && u < 0xE000) {
      if (m_highSurrogate) textChar(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (u - 0xDC00));
      m_highSurrogate = 0;
      return;
    }
    textChar(u);
  }

  void textChar(char32_t ch) {
    // Control symbols and character words come here without a check of their own, so other
    // destinations are turned away at this point.
    if (m_stack.empty() || top().dest != Dest::Text) return;
    m_highSurrogate = 0;
    // Must run before a run is added: it takes an empty m_runs as the sign that a new paragraph
    // begins.
    beginContent();
    const int style = styleOf(top().ch);
    if (m_runs.empty() || m_runs.back().style != style) m_runs.push_back({std::string(), style});
    cp::appendUtf8(m_runs.back().text, ch);
    m_paraTouched = true;
  }

  // Text or a picture arrives: a table ends at the first thing outside it.
  void beginContent() {
    // The row's definition is over, so a later \pagebb counts for the paragraph again.
    m_defining = false;
    if (!top().para.inTable && m_runs.empty()) leaveTable();
  }

  // A run's formatting: an empty paragraph keeps the style it was given.
  void touch() {
    if (top().dest != Dest::Text) return;
    m_paraTouched = true;
    // Kept because the group may be closed before the paragraph ends: {\b\fs28}\par gives an empty
    // line in 14-point bold.
    m_lastChar = top().ch;
    m_hasLastChar = true;
  }

  // An unknown font number falls back to the \deff font, and without that to the default face of
  // TextStyle.
  int styleOf(const CharState& c) {
    TextStyle want;
    const auto f = m_fonts.find(c.font);
    if (f != m_fonts.end()) want.family = QString::fromStdString(f->second);
    else if (const auto d = m_fonts.find(m_defaultFont); d != m_fonts.end())
      want.family = QString::fromStdString(d->second);
    want.points = c.halfPoints / 2.0;
    want.bold = c.bold;
    want.italic = c.italic;
    want.underline = c.underline;
    // \cf0 is the automatic colour, the table's first entry.
    if (c.colour > 0 && c.colour < static_cast<int>(m_colours.size()) &&
        m_colours[static_cast<std::size_t>(c.colour)].isValid())
      want.colour = m_colours[static_cast<std::size_t>(c.colour)];
    // Text arrives character by character; the cache saves a search of the sheet for each one. It
    // stays valid because styles are only appended while reading.
    const auto key = std::make_tuple(want.family, c.halfPoints, want.bold, want.italic, want.underline,
                                     want.colour.rgb());
    if (const auto it = m_styles.find(key); it != m_styles.end()) return it->second;
    const int found = FindOrAddStyle(m_doc.sheet(), want);
    m_styles.emplace(key, found);
    return found;
  }

  // ---- paragraphs ----

  int paraStyleOf(const ParaState& p) const {
    // The first match wins: a box beats any alignment, and centred or right beats an indent.
    // Justified text without a box or indent counts as plain.
    if (p.box) return kParaBordered;
    if (p.align == 'c') return kParaCentred;
    if (p.align == 'r') return kParaRight;
    if (p.leftIndent > 0) return kParaIndented;
    return kParaPlain;
  }

  ReportItem paragraphItem() {
    const ParaState& p = top().para;
    ReportItem it;
    it.runs = std::move(m_runs);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    m_runs.clear();
    it.paraStyle = paraStyleOf(p);
    it.pageBreakBefore = p.pageBreak || m_pageBreakNext;
    // Only exact spacing is taken over: \sl-240 gives 240 / 1440 * 25.4 = 4.23 mm. Other values
    // leave 0, the font's own distance.
    if (p.lineSpacing < 0) it.lineHeightMm = -p.lineSpacing / 1440.0 * 25.4;
    return it;
  }

  // Ends the paragraph under way: by \par always (an empty paragraph is a
  // line of its own), else only when it holds something. A paragraph that
  // held only a picture ends with the picture.
  void finishParagraph(bool par) {
    const bool inTable = top().para.inTable;
    if (m_runs.empty()) {
      // The \par behind a lone picture ends the picture's line and must not add an empty one.
      if (m_paraPicture && !m_paraTouched) {
        resetParagraph();
        return;
      }
      if (!(par || m_paraTouched)) return;
      // Outside a table formatting alone makes no line without \par; in a cell it does, so an
      // empty cell keeps its font size.
      if (!inTable && !par) return;
      m_runs.push_back({std::string(), styleOf(m_hasLastChar ? m_lastChar : top().ch)});
    }
    if (!inTable) {
      // The finished table has to enter the document before the paragraph that follows it.
      leaveTable();
      m_doc.add(paragraphItem());
    } else {
      m_cell.items.push_back(paragraphItem());
    }
    resetParagraph();
  }

  // Also uses up a pending \page, so one break is not applied to two paragraphs.
  void resetParagraph() {
    m_runs.clear();
    m_paraTouched = false;
    m_paraPicture = false;
    m_pageBreakNext = false;
    m_hasLastChar = false;
  }

  // ---- pictures ----

  void endPicture() {
    m_inPicture = false;
    m_nibble = -1;
    Picture pic = std::move(m_picture);
    m_picture = {};
    QImage image;
    if (!pic.overflow && !pic.data.isEmpty()) {
      QBuffer buffer(&pic.data);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, pic.format.empty() ? QByteArray() : QByteArray(pic.format.c_str()));
      // The size is asked for before decoding, so an oversized picture is refused before its
      // pixels are read. A picture whose size the reader cannot tell is left out as well.
      const QSize size = reader.size();
      if (size.isValid() && size.width() <= m_limits.maxPictureSide && size.height() <= m_limits.maxPictureSide &&
          static_cast<long long>(size.width()) * size.height() <= m_limits.maxPictureDots)
        image = reader.read();
    }
    if (image.isNull()) {
      ++m_result.skippedPictures;
      return;
    }
    // The true size: the goal in twips, else the picture's own resolution.
    if (pic.wGoal > 0 && pic.hGoal > 0) {
      // A goal of 1440 twips is one inch, 0.0254 m; an image 300 dots wide then gets 300 / 0.0254
      // = 11811 dots per metre. The lower bound of 1 keeps the rounded value from becoming 0.
      image.setDotsPerMeterX(std::max(1, static_cast<int>(std::lrint(image.width() / (pic.wGoal / 1440.0 * 0.0254)))));
      image.setDotsPerMeterY(std::max(1, static_cast<int>(std::lrint(image.height() / (pic.hGoal / 1440.0 * 0.0254)))));
    }
    if (m_stack.empty()) return;
    beginContent();
    // Text before the picture in the same paragraph stays a line of its own.
    if (!m_runs.empty()) finishParagraph(false);
    ReportItem it;
    it.image = std::move(image);
    it.paraStyle = paraStyleOf(top().para);
    it.pageBreakBefore = top().para.pageBreak || m_pageBreakNext;
    if (top().para.inTable) {
      m_cell.items.push_back(std::move(it));
    } else {
      m_doc.add(std::move(it));
    }
    // Tells finishParagraph that the paragraph has already produced its item; text or formatting
    // after the picture sets m_paraTouched again.
    m_paraPicture = true;
    m_paraTouched = false;
    m_pageBreakNext = false;
  }

  // ---- fonts ----

  void endFontEntry() {
    // Called from several places, so finding no open entry is normal and stores nothing. A
    // repeated font number replaces the earlier name.
    if (m_fontNo >= 0 && !m_fontName.empty()) {
      std::string name = m_fontName;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      m_fonts[m_fontNo] = name;
    }
    m_fontNo = -1;
    m_fontName.clear();
  }

  // ---- tables ----

  // \row: the row's last paragraph ends with it.
  void endRow() {
    // Without \intbl in force finishParagraph would treat pending text as standing outside and end
    // the whole table instead of the row.
    if (top().para.inTable) finishParagraph(false);
    closeRow();
  }

  void closeRow() {
    // Contents that no \cell closed still become the row's last cell.
    if (!m_cell.items.empty() && static_cast<int>(m_row.cells.size()) < m_limits.maxColumns)
      m_row.cells.push_back(std::move(m_cell));
    m_cell = {};
    // A row with neither cells nor definitions is dropped, as are rows over the limit.
    if (static_cast<int>(m_rows.size()) < m_limits.maxRows && (!m_row.cells.empty() || !m_row.defs.empty()))
      m_rows.push_back(std::move(m_row));
    m_row = {};
    m_defining = false;
  }

  // Something outside the table: a row left open ends, and the table with it.
  void leaveTable() {
    // Definitions alone do not count as an open row; there has to be some content.
    if (!m_row.cells.empty() || !m_cell.items.empty()) closeRow();
    flushTable();
  }

  void flushTable() {
    if (m_rows.empty()) return;
    // Taken out first, so the next table starts with an empty list.
    std::vector<Row> rows = std::move(m_rows);
    m_rows.clear();
    // The widest row sets the number of columns; shorter rows leave default cells at their end.
    int columns = 1;
    for (const Row& r : rows)
      columns = std::max({columns, static_cast<int>(r.defs.size()), static_cast<int>(r.cells.size())});
    ReportTableItem t(static_cast<int>(rows.size()), columns);
    // Cells without a definition count as unmerged and without borders.
    auto def = [&](int r, int c) -> CellDef {
      const Row& row = rows[static_cast<std::size_t>(r)];
      return c < static_cast<int>(row.defs.size()) ? row.defs[static_cast<std::size_t>(c)] : CellDef{};
    };
    for (int r = 0; r < t.rows; ++r) {
      Row& row = rows[static_cast<std::size_t>(r)];
      for (int c = 0; c < columns && c < static_cast<int>(row.cells.size()); ++c)
        t.at(r, c) = std::move(row.cells[static_cast<std::size_t>(c)]);
      // The table knows borders only as a whole, so one bordered cell gives them to all.
      for (const CellDef& d : row.defs) t.borders = t.borders || d.borders;
    }
    // The merges: a first cell spans the merged cells after it in its row
    // and below it in its column; a cell already covered starts none.
    for (int r = 0; r < t.rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const CellDef d = def(r, c);
        if (t.at(r, c).rowSpan == 0 || (!d.vFirst && !d.hFirst)) continue;
        // A first cell followed by two merged ones gives cols = 3. The search stops at a cell that
        // opens a merge itself, so neighbouring merges stay apart.
        int cols = 1, rowsSpan = 1;
        if (d.hFirst)
          while (c + cols < columns && def(r, c + cols).hMerged && !def(r, c + cols).hFirst &&
                 t.at(r, c + cols).rowSpan != 0)
            ++cols;
        if (d.vFirst)
          while (r + rowsSpan < t.rows && def(r + rowsSpan, c).vMerged && !def(r + rowsSpan, c).vFirst) ++rowsSpan;
        // The whole rectangle has to be free, not just its top row and left column: for 2 by 2
        // this also looks at the cell diagonally below. If one is already covered, the merge is
        // dropped and the cells stay separate.
        bool free = true;
        for (int i = r; i < r + rowsSpan && free; ++i)
          for (int j = c; j < c + cols && free; ++j)
            if ((i != r || j != c) && t.at(i, j).rowSpan == 0) free = false;
        if (!free || (cols == 1 && rowsSpan == 1)) continue;
        // Covered cells keep what they held; as in the written table, only
        // the merged cell shows.
        t.merge(r, c, rowsSpan, cols);
      }
    ReportItem it;
    it.table = std::make_shared<ReportTableItem>(std::move(t));
    // Only the first row's break counts, as the break before the table.
    it.pageBreakBefore = rows.front().pageBreak;
    m_doc.add(std::move(it));
  }

  // The picture being read, as bytes already decoded from hexadecimal. Once overflow is set,
  // endPicture drops it and counts it as skipped.
  struct Picture {
    QByteArray data;
    std::string format;
    int w = 0, h = 0, wGoal = 0, hGoal = 0;
    bool overflow = false;
  };

  std::string_view m_in;
  ReportDocument& m_doc;
  const RtfReadLimits& m_limits;
  RtfReadResult m_result;
  std::size_t m_pos = 0;
  bool m_failed = false;
  std::vector<Group> m_stack;
  bool m_groupStart = false, m_starred = false;
  int m_skipChars = 0;
  char32_t m_highSurrogate = 0;

  int m_paperW = 0, m_paperH = 0;
  std::map<int, std::string> m_fonts;
  int m_defaultFont = 0;
  // -1 while no entry is open.
  int m_fontNo = -1;
  std::string m_fontName;
  std::vector<QColor> m_colours;
  QColor m_colour;
  bool m_colourSet = false;
  // From a run's formatting to its number in the document's sheet.
  std::map<std::tuple<QString, int, bool, bool, bool, QRgb>, int> m_styles;

  // The paragraph under way; resetParagraph brings this group of fields back to its start.
  std::vector<TextRun> m_runs;
  bool m_paraTouched = false, m_paraPicture = false, m_pageBreakNext = false;
  CharState m_lastChar;
  bool m_hasLastChar = false;

  bool m_inPicture = false;
  int m_nibble = -1;
  Picture m_picture;

  // The table under way, from finished rows down to the open cell and the definition being
  // gathered.
  std::vector<Row> m_rows;
  Row m_row;
  ReportTableCell m_cell;
  CellDef m_cellDef;
  bool m_defining = false;
};

}  // namespace

// A new Reader for each call, so no fonts, colours or half-read rows carry over between texts.
RtfReadResult ReadRtf(std::string_view rtf, ReportDocument& doc, const RtfReadLimits& limits) {
  return Reader(rtf, doc, limits).run();
}

}  // namespace talvesk::reports
