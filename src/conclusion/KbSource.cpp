/*
 * Turns the two text sources of the knowledge base, main.kb and serial.kb, into the tables of a
 * KnowledgeBase and back again. Going in, Parser cuts the text into blocks of fields, recordAt
 * finds the record for a block's number, and a reader function fills it through FieldReader; going
 * out, the Writer functions produce the same keys and words, leaving out values that a fresh
 * record already has. The two directions mirror each other, so a field or word added to one must
 * be added to the other. Problems are collected as messages while reading goes on, and
 * compileKnowledgeBase writes its result only when there are none.
 */
#include "conclusion/KbSource.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "conclusion/Tables.h"
#include "core/CodePage.h"

namespace talvesk::conclusion {

namespace {

// ---- Names used in the source ---------------------------------------------------

const auto& kLeadNames = LeadNames;
// The position is the stored mode number, used both to read and to write, so reordering the names
// would change the meaning of existing data. The count of 11 is repeated where the table is
// searched.
const char* const kModeNames[11] = {"whole", "per-lead", "first", "all", "all-listed", "all-except",
                                    "share", "share7", "share-quiet", "two-lead", "reciprocal"};
// Indexed by the stored operator. The empty name at 0 cannot be matched in a source, so operator 0
// is written and read as a number.
const char* const kOpNames[6] = {"", "<", "<=", ">", ">=", "op5"};
// Indexed by the condition kind used in references, from 1 to 10; a kind without a name here is
// written as its number.
const char* const kKindNames[11] = {"", "code", "param", "relation", "leadrel", "compound", "counting",
                                    "answer", "kind8", "srel", "scond"};

// Drops the padding and the closing colon that code names may carry for display. Both readCode and
// writeCode use this form, so the name written in brackets is the one expected when reading back.
std::string trimmedCodeName(int code) {
  std::string s = codeName(code);
  while (!s.empty() && (s.back() == ' ' || s.back() == ':')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// The two not-a-number values that "nan" and "-nan" stand for; any other is
// written by its bits, "nan:7FA00001", so that it reads back the same.
constexpr std::uint32_t kQuietNan = 0x7FC00000u;
constexpr std::uint32_t kNegativeQuietNan = 0xFFC00000u;

// The shortest text that reads back as the same Single, exponent included
// where it is shorter ("3e+38", "1e-20", "0.555"); at most 15 characters.
std::string floatText(float v) {
  // The bits are taken because not-a-number values compare unequal even to themselves and cannot
  // be told apart by value.
  const auto bits = std::bit_cast<std::uint32_t>(v);
  if (std::isnan(v)) {
    if (bits == kQuietNan) return "nan";
    if (bits == kNegativeQuietNan) return "-nan";
    // Holds "nan:", eight hexadecimal digits and the closing zero, 13 characters in all.
    char buf[16];
    std::snprintf(buf, sizeof buf, "nan:%08X", static_cast<unsigned>(bits));
    return buf;
  }
  char buf[32];
  // Called without a format or precision, to_chars picks the shortest digits that restore the
  // value: the float nearest 0.555 comes out as "0.555", not as its longer decimal expansion.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A number as floatText writes it, or any form strtof reads.
std::optional<float> floatValue(const std::string& s) {
  if (s == "nan") return std::bit_cast<float>(kQuietNan);
  if (s == "-nan") return std::bit_cast<float>(kNegativeQuietNan);
  // The prefix test comes before strtof, which does not know this form and would refuse the token.
  if (s.rfind("nan:", 0) == 0) {
    std::uint32_t bits = 0;
    const char* b = s.data() + 4;
    const char* e = s.data() + s.size();
    const auto r = std::from_chars(b, e, bits, 16);
    // Demands exactly eight hexadecimal digits whose bits really are not a number. "nan:3F800000"
    // is refused, since those bits are 1.0 and such a value has its own plain form.
    if (r.ec != std::errc() || r.ptr != e || e - b != 8 || !std::isnan(std::bit_cast<float>(bits))) return std::nullopt;
    return std::bit_cast<float>(bits);
  }
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  // The whole token must be used up, so "1.5mm" is refused rather than read as 1.5.
  if (end == s.c_str() || *end != '\0') return std::nullopt;
  return v;
}

// Whether `s` is a whole number, without reporting it when not.
bool isWholeNumber(const std::string& s) {
  int v = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over here just as in toInt.
  // The two must agree on what a whole number is, because callers test with this one and then read
  // with the other.
  const char* b = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(b, s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && b != r.ptr;
}

// ---- Tokens and blocks -----------------------------------------------------------

struct Field {
  std::string key;
  std::vector<std::string> tokens;
  int line = 0;
};

// A header line and the fields below it. The number stays 0 when the header gives none, and
// recordAt then reports it as out of range for the kinds that need one.
struct Block {
  std::string kind;
  int number = 0;
  bool numbered = false;
  int line = 0;
  std::vector<Field> fields;
};

// Splits one source into blocks and collects its errors. It holds a reference to the caller's
// error list, so that list must outlive it, and both sources can report into the same one.
class Parser {
 public:
  Parser(const std::string& file, std::vector<std::string>& errors) : m_file(file), m_errors(errors) {}

  // The first character of a line decides its role: a space makes it a field of the latest block,
  // anything else starts a new block. Indentation must therefore begin with a space; a line that
  // begins with a tab is read as a header.
  std::vector<Block> blocks(const std::string& text) {
    std::vector<Block> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
      ++lineNo;
      // getline leaves the carriage return of Windows line ends in place, and it would otherwise
      // become part of the last token.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      std::vector<std::string> tokens;
      // A line with an unterminated text is dropped whole after its error; blank lines and lines
      // with just a comment are passed over. Past this point the line has a token, so raw[0]
      // exists.
      if (!tokenize(raw, tokens, lineNo) || tokens.empty()) continue;
      if (raw[0] != ' ') {
        Block b;
        b.kind = tokens[0];
        b.line = lineNo;
        if (tokens.size() >= 2) {
          b.numbered = toInt(tokens[1], b.number, lineNo);
        }
        if (tokens.size() > 2) error(lineNo, "unexpected text after the block header");
        out.push_back(std::move(b));
        continue;
      }
      if (out.empty()) {
        error(lineNo, "a field before any block");
        continue;
      }
      Field f;
      f.line = lineNo;
      f.key = tokens[0];
      // The colon must close the key and be followed by a gap: "mode: first" is a field, while
      // "mode:first" and "mode : first" are refused.
      if (f.key.empty() || f.key.back() != ':') {
        error(lineNo, "expected \"key:\"");
        continue;
      }
      f.key.pop_back();
      f.tokens.assign(tokens.begin() + 1, tokens.end());
      out.back().fields.push_back(std::move(f));
    }
    return out;
  }

  void error(int line, const std::string& what) { m_errors.push_back(m_file + ":" + std::to_string(line) + ": " + what); }

  // The whole token must be a number. On failure v may still have changed, as "12a" leaves 12 in
  // it, so the result decides and not the value. Callers that return v anyway rely on the error
  // reported here to stop the compile.
  bool toInt(const std::string& s, int& v, int line) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (!s.empty() && s[0] == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) {
      error(line, "not a whole number: " + s);
      return false;
    }
    return true;
  }

 private:
  // Cuts a line at spaces and tabs. A text in double quotes is one token, with its spaces and any
  // "#" kept, while outside quotes "#" ends the line. There are no escapes, so a text cannot hold
  // a double quote.
  bool tokenize(const std::string& raw, std::vector<std::string>& tokens, int line) {
    std::size_t i = 0;
    while (i < raw.size()) {
      const char c = raw[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        const auto end = raw.find('"', i + 1);
        if (end == std::string::npos) {
          error(line, "unterminated text");
          return false;
        }
        // The quotes stay on the token, so that FieldReader::text can tell a text from a bare
        // word.
        tokens.push_back(raw.substr(i, end - i + 1));
        i = end + 1;
      } else {
        // A quote inside a word is an ordinary character; a text is recognised just where a token
        // begins.
        std::size_t j = i;
        while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t' && raw[j] != '#') ++j;
        tokens.push_back(raw.substr(i, j - i));
        i = j;
      }
    }
    return true;
  }

  std::string m_file;
  std::vector<std::string>& m_errors;
};

// Reads the fields of one block into a record.
class FieldReader {
 public:
  FieldReader(Parser& p, const Field& f) : m_p(p), m_f(f) {}
  const std::vector<std::string>& tokens() const { return m_f.tokens; }
  void error(const std::string& what) { m_p.error(m_f.line, what); }

  // Looks at the first token alone; callers that allow more, such as named, look at the rest
  // themselves.
  bool one(int& v) {
    if (m_f.tokens.empty()) {
      error("a value is missing");
      return false;
    }
    return m_p.toInt(m_f.tokens[0], v, m_f.line);
  }
  template <class T>
  void set(T& field) {
    // A missing or bad number leaves the field with its earlier value.
    int v = 0;
    if (one(v)) field = static_cast<T>(v);
  }
  // A number with an optional "(name)" after it that must match `expected`.
  template <class T>
  void named(T& field, const std::string& expected) {
    set(field);
    // The name in brackets is a check and not data: it catches a number that was changed without
    // its name. The tokenizer split it at spaces, so its parts are joined with single spaces
    // before the comparison; "(a", "b" and "c)" become "(a b c)".
    if (m_f.tokens.size() > 1) {
      std::string rest;
      for (std::size_t i = 1; i < m_f.tokens.size(); ++i) rest += (i > 1 ? " " : "") + m_f.tokens[i];
      if (rest != "(" + expected + ")") error("name " + rest + " does not match (" + expected + ")");
    }
  }
  void real(float& v) {
    if (m_f.tokens.empty()) return error("a value is missing");
    if (const auto value = floatValue(m_f.tokens[0])) v = *value;
    else error("not a number: " + m_f.tokens[0]);
  }
  void text(std::string& v) {
    // Exactly one token is allowed, so two texts on a line, or a text followed by a stray word,
    // are refused. An empty pair of quotes passes and gives an empty text.
    if (m_f.tokens.size() != 1 || m_f.tokens[0].size() < 2 || m_f.tokens[0].front() != '"')
      return error("expected one quoted text");
    v = m_f.tokens[0].substr(1, m_f.tokens[0].size() - 2);
    // Lines are split at line feeds alone, so a carriage return in the middle of a line can still
    // reach this point.
    if (v.find('\r') != std::string::npos) error("a line break inside a text");
  }
  // "<word>" alone is 1, "<word> N" is N, and 0 without the word: the
  // rule-out flags, which the files hold as bytes.
  int flag(const std::string& word) {
    for (std::size_t i = 0; i < m_f.tokens.size(); ++i)
      if (m_f.tokens[i] == word) {
        // The next token counts as the flag's value only when it is a whole number. It is tested
        // first without a report, because another word may rightly follow and the flag is then 1.
        if (i + 1 < m_f.tokens.size() && isWholeNumber(m_f.tokens[i + 1])) {
          int v = 0;
          m_p.toInt(m_f.tokens[i + 1], v, m_f.line);
          return v;
        }
        return 1;
      }
    return 0;
  }
  // An empty slot of a list whose slots keep their places.
  bool none() const { return !m_f.tokens.empty() && m_f.tokens[0] == "none"; }
  template <std::size_t N>
  void ints(std::array<i16, N>& a, std::size_t from = 0) {
    // Reading starts at token `from`. Slots past the given values keep what they held, which is
    // how the trailing zeros cut off by Writer::ints come back in a fresh record.
    const std::size_t n = m_f.tokens.size() > from ? m_f.tokens.size() - from : 0;
    // A list that is too long is refused before a single value is stored.
    if (n > N) return error("more than " + std::to_string(N) + " values");
    for (std::size_t i = 0; i < n && i < N; ++i) {
      int v = 0;
      // A bad number leaves its slot as it was, and the values after it still land in their own
      // places.
      if (m_p.toInt(m_f.tokens[from + i], v, m_f.line)) a[i] = static_cast<i16>(v);
    }
  }
  void leads(LeadList& a) {
    if (m_f.tokens.size() > a.size()) return error("more than 12 leads");
    for (std::size_t i = 0; i < m_f.tokens.size(); ++i) a[i] = static_cast<i16>(lead(m_f.tokens[i]));
  }
  // Accepts the names of leads 1 to 12, or a plain number for other values, matching what
  // Writer::leadName produces.
  int lead(const std::string& s) {
    for (int n = 1; n <= 12; ++n)
      if (s == kLeadNames[n]) return n;
    int v = 0;
    m_p.toInt(s, v, m_f.line);
    return v;
  }
  // Returns the position of a name, or reads the token as a number when no name fits. Empty names
  // are skipped so that they cannot match. The number form lets values without a name survive a
  // round trip.
  int fromNames(const std::string& s, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
      if (names[i][0] != '\0' && s == names[i]) return i;
    int v = 0;
    m_p.toInt(s, v, m_f.line);
    return v;
  }
  template <class T>
  void mode(T& field) {
    if (m_f.tokens.size() != 1) return error("expected one lead mode");
    field = static_cast<T>(fromNames(m_f.tokens[0], kModeNames, 11));
  }
  template <class T>
  void op(T& field) {
    if (m_f.tokens.size() != 1) return error("expected one operator");
    field = static_cast<T>(fromNames(m_f.tokens[0], kOpNames, 6));
  }
  // "<kind> <number>" starting at token `at`.
  bool reference(std::size_t at, i16& kind, i16& number) {
    // Both tokens must exist before either is read. On failure the kind may already be stored
    // while the number is not, so callers that care about the slot check the result.
    if (m_f.tokens.size() < at + 2) {
      error("expected a condition kind and number");
      return false;
    }
    kind = static_cast<i16>(fromNames(m_f.tokens[at], kKindNames, 11));
    int v = 0;
    if (!m_p.toInt(m_f.tokens[at + 1], v, m_f.line)) return false;
    number = static_cast<i16>(v);
    return true;
  }
  bool has(const std::string& word) const {
    for (const auto& t : m_f.tokens)
      if (t == word) return true;
    return false;
  }
  // The token after `word`, as a number; 0 when absent.
  int after(const std::string& word) {
    // The loop stops one token short of the end, so a word that closes the line without a number
    // after it counts as absent.
    for (std::size_t i = 0; i + 1 < m_f.tokens.size(); ++i)
      if (m_f.tokens[i] == word) {
        int v = 0;
        m_p.toInt(m_f.tokens[i + 1], v, m_f.line);
        return v;
      }
    return 0;
  }

 private:
  Parser& m_p;
  const Field& m_f;
};

// Finds the record for a block and makes the table long enough for it, keeping number n at index n
// - 1. The reference holds only until the table grows again, so each caller fills the record
// before the next block is read.
template <class R>
R& recordAt(std::vector<R>& table, int number, int capacity, Parser& p, const Block& b) {
  // Takes the fields of a block whose number is out of range, so that its reader can run as usual
  // and report their errors too. It is shared by calls for the same record type and cleared on
  // each use.
  static R scratch;
  if (number < 1 || number > capacity) {
    p.error(b.line, b.kind + " " + std::to_string(number) + " outside 1.." + std::to_string(capacity));
    scratch = R{};
    return scratch;
  }
  // Numbers that were skipped get blank records with their own number: block 5 in a table of two
  // adds records 3, 4 and 5. Blocks may therefore come in any order, and one that fills such a gap
  // later is not taken for a repeat, because the record there is still blank.
  if (table.size() < static_cast<std::size_t>(number)) {
    const std::size_t from = table.size();
    table.resize(static_cast<std::size_t>(number));
    for (std::size_t i = from; i < table.size(); ++i) table[i].number = static_cast<i16>(i + 1);
  } else if (table[static_cast<std::size_t>(number - 1)].number != 0 && !isBlankRecord(table[static_cast<std::size_t>(number - 1)])) {
    // After the report, the second block is read into the same record on top of the first.
    p.error(b.line, b.kind + " " + std::to_string(number) + " is defined twice");
  }
  return table[static_cast<std::size_t>(number - 1)];
}


// Packs the fields into one flat list in which a negative entry opens a section: "compounds: 3 7"
// becomes -5, 3, 7 and "section: 9 4" becomes -9, 4. Fields are taken in source order, since their
// order is the order of the program.
void readProgram(Parser& p, const Block& b, ProgramRecord& program) {
  std::size_t at = 0;
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    // "entries" are entries before any section marker (the program starts
    // in section 5); the other fields begin with their section's marker.
    int section = 0;
    std::size_t first = 0;
    if (f.key == "compounds") section = 5;
    else if (f.key == "counting") section = 6;
    else if (f.key == "answers") section = 7;
    else if (f.key == "section") {
      // The first value of a "section" field is the section number and not an entry, so copying
      // starts at the token after it.
      if (!r.one(section)) continue;
      first = 1;
    } else if (f.key != "entries") {
      r.error("unknown program field " + f.key);
      continue;
    }
    const std::size_t marker = f.key == "entries" ? 0 : 1;
    // The whole field, marker included, is measured before anything is stored, so `at` cannot run
    // past the array in the loop below. Reading of the program ends here, as later fields would
    // not fit in their proper order.
    if (at + marker + f.tokens.size() - first > program.size()) {
      r.error("the program is longer than 1000 entries");
      return;
    }
    if (marker) program[at++] = static_cast<i16>(-section);
    for (std::size_t i = first; i < f.tokens.size(); ++i) {
      int v = 0;
      // A bad number stores no entry and the next one takes its place; the reported error stops
      // the compile.
      if (p.toInt(f.tokens[i], v, f.line)) program[at++] = static_cast<i16>(v);
    }
  }
}

// The lead fields of every condition that is evaluated over a lead list;
// false when `f` is not one of them.
template <class C>
bool leadField(FieldReader& r, const Field& f, C& c) {
  // The readers try their own keys first and come here last, so a false result means that the key
  // is unknown.
  if (f.key == "mode") r.mode(c.leadMode);
  else if (f.key == "count") r.set(c.leadCount);
  else if (f.key == "leads") r.leads(c.leads);
  else if (f.key == "printed") r.leads(c.printed);
  else return false;
  return true;
}

void readCode(Parser& p, const Block& b, CodeCondition& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "scope") r.set(c.scope);
    else if (f.key == "mark") r.set(c.mark);
    else if (f.key == "index") {
      int e = 0;
      // The number is read once to look up the name that belongs to it, then again by `named`,
      // which stores it and compares the name. When the first reading fails, the second is
      // skipped, so the error appears once.
      if (r.one(e)) r.named(c.code, trimmedCodeName(e));
    } else if (f.key == "values") r.ints(c.values);
    else if (f.key == "match") {
      // A missing value becomes an empty string, which matches no word and so reaches `set`, where
      // it is reported. Values without a word can be given as numbers.
      const std::string& w = f.tokens.empty() ? std::string() : f.tokens[0];
      if (w == "is") c.match = 1;
      else if (w == "not") c.match = 2;
      else if (w == "or") c.match = 3;
      else r.set(c.match);
    } else if (!leadField(r, f, c)) {
      r.error("unknown field " + f.key);
    }
  }
}

// Gives an empty name outside 1 to 46 instead of indexing past the table; the writer then leaves
// out the brackets.
std::string paramName(int p) { return p >= 1 && p <= 46 ? std::string(ParameterNames[static_cast<std::size_t>(p)]) : ""; }

void readParam(Parser& p, const Block& b, ParamCondition& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "scope") r.set(c.scope);
    else if (f.key == "mark") r.set(c.mark);
    else if (f.key == "param") {
      int v = 0;
      if (r.one(v)) r.named(c.param, paramName(v));
    } else if (f.key == "op") r.op(c.op);
    else if (f.key == "threshold") r.real(c.threshold);
    else if (f.key == "addend") r.real(c.addend);
    else if (!leadField(r, f, c)) r.error("unknown field " + f.key);
  }
}

// The fields of the two-parameter relations (one lead, or two fixed leads).
template <class C>
bool relationField(FieldReader& r, const Field& f, C& c) {
  // The template covers both record types because the members used here have the same names in
  // each. Fields that one of them has alone are left to its own reader.
  if (f.key == "scope") r.set(c.scope);
  else if (f.key == "mark") r.set(c.mark);
  else if (f.key == "p1" || f.key == "p2") {
    int v = 0;
    if (r.one(v)) r.named(f.key == "p1" ? c.p1 : c.p2, paramName(v));
  } else if (f.key == "form") r.set(c.form);
  else if (f.key == "op") r.op(c.op);
  else if (f.key == "k") r.real(c.k);
  else if (f.key == "t") r.real(c.t);
  else return false;
  return true;
}

void readRelation(Parser& p, const Block& b, ParamRelation& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (!relationField(r, f, c) && !leadField(r, f, c)) r.error("unknown field " + f.key);
  }
}

// This relation has two fixed leads in place of a lead list, so the keys of leadField are unknown
// here.
void readLeadRelation(Parser& p, const Block& b, LeadRelation& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (relationField(r, f, c)) continue;
    if (f.key == "lead1" || f.key == "lead2") {
      if (f.tokens.size() != 1) r.error("expected one lead");
      else (f.key == "lead1" ? c.lead1 : c.lead2) = static_cast<i16>(r.lead(f.tokens[0]));
    } else {
      r.error("unknown field " + f.key);
    }
  }
}

// Each "term" line fills the next of five slots, so the order of the lines matters:
// explainCompound goes by slot when it explains slot 1 alone or the deciding term.
void readCompound(Parser& p, const Block& b, CompoundCondition& c) {
  std::size_t terms = 0;
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "section") r.set(c.section);
    else if (f.key == "mark") r.set(c.mark);
    else if (f.key == "term") {
      if (terms >= 5) {
        r.error("more than five terms");
        continue;
      }
      // Leaves the slot empty but counts it, so that the terms after it keep their places.
      if (r.none()) {
        ++terms;
        continue;
      }
      const bool negated = !f.tokens.empty() && f.tokens[0] == "not";
      // A leading "not" moves the reference one token to the right. The slot is used up even when
      // the reference is bad, which keeps later terms in place.
      r.reference(negated ? 1 : 0, c.kinds[terms], c.numbers[terms]);
      // "not" stands for negation 1. A different value is written after the reference as "negation
      // N", and 0 results when neither is present.
      c.negation[terms] = static_cast<i16>(negated ? 1 : r.after("negation"));
      ++terms;
    } else if (f.key == "combine") {
      const std::string& w = f.tokens.empty() ? std::string() : f.tokens[0];
      // Words and numbers must match the switch in writeCompound. Combination 1 has no word in
      // either place and is given as a number.
      if (w == "and") c.combination = 0;
      else if (w == "or") c.combination = 2;
      else if (w == "or4") c.combination = 4;
      else if (w == "first") c.combination = 5;
      else if (w == "and+leads") c.combination = 3;
      else r.set(c.combination);
    } else if (f.key == "text") {
      r.text(c.text);
    } else if (f.key == "note") {
      r.set(c.note);
    } else if (!leadField(r, f, c)) {
      r.error("unknown field " + f.key);
    }
  }
}

void readCounting(Parser& p, const Block& b, CountingCondition& c) {
  std::size_t n = 0;
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "minimum") r.set(c.minimum);
    else if (f.key == "mark") r.set(c.mark);
    else if (f.key == "text") r.text(c.text);
    else if (f.key == "region") r.set(c.region);
    else if (f.key == "element") {
      if (n >= 16) r.error("more than 16 elements");
      else if (r.none() || r.reference(0, c.kinds[n], c.numbers[n])) ++n;
    } else r.error("unknown field " + f.key);
  }
}

// Item, veto and exclusion lines fill their slots in the order they come. A veto belongs to the
// item line above it, so moving a veto line to another place in the block attaches it to another
// item.
void readAnswer(Parser& p, const Block& b, AnswerRecord& a) {
  int items = 0, vetoes = 0, exclusions = 0;
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "phrase") r.text(a.phrase);
    else if (f.key == "short") r.text(a.shortName);
    else if (f.key == "grade") r.set(a.grade);
    else if (f.key == "set") {
      const std::string& w = f.tokens.empty() ? std::string() : f.tokens[0];
      if (w == "ruleout") a.setMark = 1;
      else if (w == "serial") a.setMark = 2;
      else r.set(a.setMark);
    } else if (f.key == "explain") r.set(a.explain);
    else if (f.key == "texts") {
      if (f.tokens.size() > 4) r.error("more than four text items");
      // Extra text items are reported, and the first four are still read.
      for (std::size_t i = 0; i < f.tokens.size() && i < 4; ++i) {
        int v = 0;
        if (p.toInt(f.tokens[i], v, f.line)) a.textItems[i] = static_cast<u8>(v);
      }
    } else if (f.key == "item") {
      if (items >= 8) {
        r.error("more than eight items");
        continue;
      }
      const auto k = static_cast<std::size_t>(items++);
      // Each item has its own ten veto slots, so the count starts again here. It must come before
      // the test for "none", since an empty item may carry vetoes as well.
      vetoes = 0;
      if (!f.tokens.empty() && f.tokens[0] == "none") continue;
      r.reference(0, a.itemKinds[k], a.itemNumbers[k]);
      a.itemRegions[k] = static_cast<i16>(r.after("region"));
      a.itemRuleOut[k] = static_cast<u8>(r.flag("ruleout"));
    } else if (f.key == "veto") {
      // Without an item, k below would be -1 turned into a huge index; the same test keeps j
      // within its ten slots.
      if (items == 0 || vetoes >= 10) {
        r.error(items == 0 ? "a veto before any item" : "more than ten vetoes");
        continue;
      }
      const auto k = static_cast<std::size_t>(items - 1), j = static_cast<std::size_t>(vetoes++);
      // The slot was already counted above, so "none" leaves a gap and the vetoes after it keep
      // their places.
      if (r.none()) continue;
      r.reference(0, a.vetoKinds[k][j], a.vetoNumbers[k][j]);
      a.vetoRuleOut[k][j] = static_cast<u8>(r.flag("ruleout"));
    } else if (f.key == "exclude") {
      if (exclusions >= 15) {
        r.error("more than fifteen exclusions");
        continue;
      }
      const auto j = static_cast<std::size_t>(exclusions++);
      if (r.none()) continue;
      r.reference(0, a.exclKinds[j], a.exclNumbers[j]);
      a.exclRuleOut[j] = static_cast<u8>(r.flag("ruleout"));
    } else if (f.key == "serial") {
      // Starts at zero, so a value left off the end of the line is stored as 0 and does not keep
      // an earlier one. The gate below works the same way.
      std::array<i16, 2> v{};
      r.ints(v);
      a.serialCode = v[0];
      a.gateCode = v[1];
    } else if (f.key == "gate") {
      std::array<i16, 3> v{};
      r.ints(v);
      a.gateKind = v[0]; a.gateNumber = v[1]; a.gateValue = v[2];
    } else if (f.key == "finding") r.set(a.findingSection);
    else if (f.key == "link") r.set(a.linkGroup);
    else if (f.key == "companion") r.set(a.companionGroup);
    else if (f.key == "category") r.set(a.category);
    else if (f.key == "section") r.set(a.sectionCode);
    else r.error("unknown field " + f.key);
  }
}

void readTextItem(Parser& p, const Block& b, TextItem& t) {
  // Slots used so far for "when1" and "when2". They are counted apart, so lines of the two keys
  // may be mixed.
  std::array<int, 2> conditions{};
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "placement") {
      const std::string& w = f.tokens.empty() ? std::string() : f.tokens[0];
      if (w == "before") t.placement = 2;
      else if (w == "after") t.placement = 1;
      else r.set(t.placement);
    } else if (f.key == "evaluator") r.set(t.evaluator);
    else if (f.key == "text1") r.text(t.texts[0]);
    else if (f.key == "text2") r.text(t.texts[1]);
    else if (f.key == "when1" || f.key == "when2") {
      const std::size_t v = f.key == "when1" ? 0 : 1;
      if (conditions[v] >= 3) {
        r.error("more than three conditions");
        continue;
      }
      const auto j = static_cast<std::size_t>(conditions[v]++);
      if (r.none()) continue;
      // The reference takes tokens 0 and 1 and the expected outcome is token 2, which may not be
      // left out. For example, "when1: code 7 false" stores kind 1, number 7 and required 1.
      r.reference(0, t.kinds[v][j], t.numbers[v][j]);
      // "true": the condition must hold (0), "false": it must not (1); any
      // other value the files may hold is written as its number.
      if (f.tokens.size() >= 3 && f.tokens[2] == "true") t.required[v][j] = 0;
      else if (f.tokens.size() >= 3 && f.tokens[2] == "false") t.required[v][j] = 1;
      else if (f.tokens.size() >= 3 && isWholeNumber(f.tokens[2])) {
        int req = 0;
        p.toInt(f.tokens[2], req, f.line);
        t.required[v][j] = static_cast<i16>(req);
      } else r.error("expected true, false or a whole number");
    } else r.error("unknown field " + f.key);
  }
}

void readSerialCondition(Parser& p, const Block& b, SerialCondition& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    // Unlike the other conditions, this one has no lead fields, so a key not listed here is
    // reported at once.
    if (f.key == "used") r.set(c.used);
    else if (f.key == "answers") r.ints(c.answers);
    else if (f.key == "source") r.set(c.source);
    else if (f.key == "use-regions") r.set(c.useRegions);
    else if (f.key == "mode") r.set(c.mode);
    else if (f.key == "regions") r.ints(c.regions);
    else r.error("unknown field " + f.key);
  }
}

void readChange(Parser& p, const Block& b, SerialChangeRecord& c) {
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "text") r.text(c.text);
    else if (f.key == "answers") r.ints(c.answers);
    else if (f.key == "kinds") r.ints(c.kinds);
    else if (f.key == "numbers") r.ints(c.numbers);
    else r.error("unknown field " + f.key);
  }
}

void readSerialItem(Parser& p, const Block& b, SerialItemTable& t) {
  // The items are parallel arrays of fixed size and not a table of records, so the range is
  // checked here instead of by recordAt, before the number is used as an index.
  if (b.number < 1 || b.number > SerialItemTable::kItems) return p.error(b.line, "item number outside 1..52");
  const auto i = static_cast<std::size_t>(b.number - 1);
  for (const Field& f : b.fields) {
    FieldReader r(p, f);
    if (f.key == "answer") r.set(t.answers[i]);
    else if (f.key == "gate") {
      std::array<i16, 3> v{};
      r.ints(v);
      // The order is mode, kind, number. The gate of an answer has a different order: kind,
      // number, value.
      t.gateMode[i] = v[0]; t.gateKind[i] = v[1]; t.gateNumber[i] = v[2];
    } else if (f.key == "codes") r.ints(t.codes[i]);
    else if (f.key == "kinds") r.ints(t.kinds[i]);
    else if (f.key == "numbers") r.ints(t.numbers[i]);
    else if (f.key == "required") r.ints(t.required[i]);
    else r.error("unknown field " + f.key);
  }
}

// Sends each block to the reader for its kind. Blocks may come in any order apart from the notes,
// which must be numbered upwards, and the order lists, which are joined as they come.
void parseMain(Parser& p, const std::string& text, KnowledgeBase& kb) {
  // Kept outside the loop so that several "answers" lines, or several "order" blocks, continue one
  // list.
  int orderAt = 0;
  for (const Block& b : p.blocks(text)) {
    const int n = b.number;
    if (b.kind == "program") readProgram(p, b, kb.mainProgram);
    else if (b.kind == "code") readCode(p, b, recordAt(kb.codes, n, kCodeCapacity, p, b));
    else if (b.kind == "param") readParam(p, b, recordAt(kb.params, n, kParamCapacity, p, b));
    else if (b.kind == "relation") readRelation(p, b, recordAt(kb.relations, n, kRelationCapacity, p, b));
    else if (b.kind == "leadrel") readLeadRelation(p, b, recordAt(kb.leadRelations, n, kLeadRelationCapacity, p, b));
    else if (b.kind == "compound") readCompound(p, b, recordAt(kb.compounds, n, kCompoundCapacity, p, b));
    else if (b.kind == "counting") readCounting(p, b, recordAt(kb.countings, n, kCountingCapacity, p, b));
    else if (b.kind == "textitem") readTextItem(p, b, recordAt(kb.textItems, n, kTextItemCapacity, p, b));
    else if (b.kind == "answer") readAnswer(p, b, recordAt(kb.answers, n, kAnswerCapacity, p, b));
    else if (b.kind == "note") {
      // Notes are stored without a number, and compounds find note n at index n - 1. Each block
      // must therefore carry the next number, and a gap or a repeat would shift the texts.
      if (n != static_cast<int>(kb.notes.size()) + 1 || n > kNoteCapacity) p.error(b.line, "notes are numbered 1..15 in order");
      std::string t;
      for (const Field& f : b.fields) {
        FieldReader r(p, f);
        if (f.key == "text") r.text(t);
        else r.error("unknown field " + f.key);
      }
      // Added even after an error or without a text, so that one mistake does not make each later
      // note look misnumbered.
      kb.notes.push_back(t);
    } else if (b.kind == "order") {
      for (const Field& f : b.fields) {
        FieldReader r(p, f);
        if (f.key != "answers") {
          r.error("unknown field " + f.key);
          continue;
        }
        for (const auto& t : f.tokens) {
          int v = 0;
          if (!p.toInt(t, v, f.line)) continue;
          // Tested before storing, so the fixed array is not overrun; leaving the loop gives one
          // error for the line and not one per extra value.
          if (orderAt >= kAnswerCapacity) {
            r.error("more than 115 answers in the order");
            break;
          }
          kb.order.order[static_cast<std::size_t>(orderAt++)] = static_cast<i16>(v);
        }
      }
    } else if (b.kind == "group") {
      // The whole block is skipped, as the arrays below are indexed by group number without a
      // further test.
      if (n < 1 || n > kGroupCount) {
        p.error(b.line, "group number outside 1..45");
        continue;
      }
      const auto g = static_cast<std::size_t>(n - 1);
      for (const Field& f : b.fields) {
        FieldReader r(p, f);
        if (f.key == "name") r.text(kb.order.groupNames[g]);
        else if (f.key == "members") r.ints(kb.order.groupMembers[g]);
        else r.error("unknown field " + f.key);
      }
    } else if (b.kind == "answer-groups") {
      for (const Field& f : b.fields) {
        FieldReader r(p, f);
        // One value per answer, by position; the list may end early, and the remaining answers
        // keep group 0.
        if (f.key == "groups") r.ints(kb.order.answerGroup);
        else r.error("unknown field " + f.key);
      }
    } else {
      p.error(b.line, "unknown block " + b.kind);
    }
  }
}

// Uses the same readers as the main source for compounds, countings and relations, but fills the
// serial tables, so their numbers are counted apart from the main ones.
void parseSerial(Parser& p, const std::string& text, KnowledgeBase& kb) {
  for (const Block& b : p.blocks(text)) {
    const int n = b.number;
    if (b.kind == "program") readProgram(p, b, kb.serialProgram);
    else if (b.kind == "compound") readCompound(p, b, recordAt(kb.serialCompounds, n, kCompoundCapacity, p, b));
    else if (b.kind == "counting") readCounting(p, b, recordAt(kb.serialCountings, n, kCountingCapacity, p, b));
    else if (b.kind == "relation") readRelation(p, b, recordAt(kb.serialRelations, n, kSerialRelationCapacity, p, b));
    else if (b.kind == "condition") readSerialCondition(p, b, recordAt(kb.serialConditions, n, kSerialConditionCapacity, p, b));
    else if (b.kind == "change") readChange(p, b, recordAt(kb.changeRecords, n, 4, p, b));
    else if (b.kind == "item") readSerialItem(p, b, kb.serialItems);
    else p.error(b.line, "unknown block " + b.kind);
  }
  // The dynamics text reads exactly four change records.
  while (kb.changeRecords.size() < 4) {
    SerialChangeRecord r;
    r.number = static_cast<i16>(kb.changeRecords.size() + 1);
    kb.changeRecords.push_back(r);
  }
}

// ---- Formatting ---------------------------------------------------------------------

class Writer {
 public:
  explicit Writer(std::vector<std::string>& errors) : m_errors(errors) {}

  void header(const std::string& kind, int number) {
    if (!m_out.empty()) m_out += "\n";
    // Remembered so that an error about a text can name its block, as there is no line number when
    // writing.
    m_block = kind + " " + std::to_string(number);
    m_out += m_block + "\n";
  }
  void header(const std::string& kind) {
    if (!m_out.empty()) m_out += "\n";
    m_block = kind;
    m_out += kind + "\n";
  }
  void field(const std::string& key, const std::string& value) {
    // The two leading spaces are part of the format: Parser::blocks takes a line that starts with
    // a space as a field and others as a header.
    m_out += "  " + key + ":" + (value.empty() ? "" : " " + value) + "\n";
  }
  void num(const std::string& key, int v) {
    if (v != 0) field(key, std::to_string(v));
  }
  void real(const std::string& key, float v) {
    // Negative zero equals 0 in the comparison, so its sign is tested as well; without that it
    // would be left out and read back as positive zero.
    if (v != 0.0f || std::signbit(v)) field(key, floatText(v));
  }
  // The source has no escapes: a text with a quote or a line break is named
  // (and left out) instead of written into a source that would not read back.
  void text(const std::string& key, const std::string& v) {
    if (v.empty()) return;
    if (v.find_first_of("\"\r\n") != std::string::npos) {
      m_errors.push_back(m_block + ", " + key + ": the text \"" + v +
                         "\" holds a quote or a line break and cannot be written in the source");
      return;
    }
    field(key, "\"" + v + "\"");
  }
  template <class A>
  void ints(const std::string& key, const A& a) {
    // Trailing zeros are cut and those in between are kept, so values stay in their places: 4 0 7
    // 0 0 is written as "4 0 7". A list of zeros alone gives no line.
    std::size_t last = a.size();
    while (last > 0 && a[last - 1] == 0) --last;
    if (last == 0) return;
    std::string s;
    for (std::size_t i = 0; i < last; ++i) s += (i ? " " : "") + std::to_string(a[i]);
    field(key, s);
  }
  void leads(const std::string& key, const LeadList& a) {
    std::size_t last = a.size();
    while (last > 0 && a[last - 1] == 0) --last;
    if (last == 0) return;
    std::string s;
    // A zero inside the list is written as "0", which FieldReader::lead reads back as a number.
    for (std::size_t i = 0; i < last; ++i) s += (i ? " " : "") + leadName(a[i]);
    field(key, s);
  }
  void mode(int v) {
    if (v != 0) field("mode", v >= 0 && v <= 10 ? kModeNames[v] : std::to_string(v));
  }
  // Written even when 0, unlike the plain numbers; 0 has no name, appears as "0" and is read back
  // through the number form.
  void op(int v) { field("op", v >= 1 && v <= 5 ? kOpNames[v] : std::to_string(v)); }
  void param(const std::string& key, int p) {
    if (p == 0) return;
    const std::string name = paramName(p);
    // The name is there for the person reading and as a check: FieldReader::named refuses the line
    // if number and name no longer belong together.
    field(key, std::to_string(p) + (name.empty() ? "" : " (" + name + ")"));
  }
  static std::string leadName(int l) { return l >= 1 && l <= 12 ? std::string(kLeadNames[static_cast<std::size_t>(l)]) : std::to_string(l); }
  // Produces the form that FieldReader::reference reads, such as "code 12"; a kind without a name
  // is written as its number.
  static std::string reference(int kind, int number) {
    return (kind >= 1 && kind <= 10 ? std::string(kKindNames[kind]) : std::to_string(kind)) + " " + std::to_string(number);
  }
  // A rule-out flag after a reference: " ruleout" for 1, " ruleout N" for any
  // other value but 0.
  static std::string ruleOut(int v) { return v == 0 ? "" : v == 1 ? " ruleout" : " ruleout " + std::to_string(v); }
  // Hands over the finished text and so must be the last call on the writer.
  std::string take() { return std::move(m_out); }

 private:
  std::vector<std::string>& m_errors;
  std::string m_block;
  std::string m_out;
};

// The records of a table in order. A blank record is left out, as the
// compiler makes one of every number it is not given, except the last: its
// bare block keeps the table as long as it was.
template <class R, class F>
void writeTable(Writer& w, const std::vector<R>& table, const char* kind, F writeRecord) {
  for (const R& r : table) {
    // Of a table of five whose records 4 and 5 are blank, record 4 gives nothing and record 5 its
    // bare header. Reading that header makes the table five long again and fills in record 4.
    if (!isBlankRecord(r)) writeRecord(r);
    else if (&r == &table.back()) w.header(kind, r.number);
  }
}

// The slots of a list whose slots keep their places (the engine reads them
// by position, up to the first empty one): every slot up to the last used
// one, an empty one as "none".
template <class Used, class Write>
void writeSlots(Writer& w, const std::string& key, std::size_t count, Used used, Write write) {
  // With slots 1 and 3 used out of five, three lines come out: the first value, "none" and the
  // third. The empty slots after the last used one need no line.
  std::size_t last = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (used(i)) last = i + 1;
  for (std::size_t i = 0; i < last; ++i) w.field(key, used(i) ? write(i) : std::string("none"));
}

template <class C>
void writeLeadFields(Writer& w, const C& c) {
  // The keys are those that leadField accepts. The two lists are trimmed each on its own, so
  // "leads" and "printed" may differ in length.
  w.mode(c.leadMode);
  w.num("count", c.leadCount);
  w.leads("leads", c.leads);
  w.leads("printed", c.printed);
}

// Every entry up to the last that is not 0, the zeros among them included:
// entries after the program's end are kept as well.
void writeProgram(Writer& w, const ProgramRecord& program) {
  std::size_t last = program.size();
  while (last > 0 && program[last - 1] == 0) --last;
  if (last == 0) return;
  w.header("program");
  std::string key, values;
  // Writes the field gathered so far. A field is complete only when the next marker or the end is
  // reached, so this runs at both; at the very first marker the key is still empty and nothing is
  // written.
  auto flush = [&] {
    if (!key.empty()) w.field(key, values);
  };
  for (std::size_t i = 0; i < last; ++i) {
    const int e = program[i];
    if (e < 0) {
      flush();
      // Turns a marker back into its field: -6 starts "counting:", and -9 starts "section: 9",
      // with the number as the first value because that key does not imply it.
      const int s = -e;
      key = s == 5 ? "compounds" : s == 6 ? "counting" : s == 7 ? "answers" : "section";
      values = s == 5 || s == 6 || s == 7 ? "" : std::to_string(s);
      continue;
    }
    if (key.empty()) key = "entries";  // before any section marker
    values += (values.empty() ? "" : " ") + std::to_string(e);
  }
  // No marker follows the last section, so without this call it would be lost.
  flush();
}

void writeCompound(Writer& w, const CompoundCondition& c) {
  w.header("compound", c.number);
  w.num("section", c.section);
  w.num("mark", c.mark);
  writeSlots(
      w, "term", 5, [&](std::size_t k) { return c.kinds[k] != 0 || c.numbers[k] != 0 || c.negation[k] != 0; },
      [&](std::size_t k) {
        const int negation = c.negation[k];
        return std::string(negation == 1 ? "not " : "") + Writer::reference(c.kinds[k], c.numbers[k]) +
               (negation == 0 || negation == 1 ? "" : " negation " + std::to_string(negation));
      });
  switch (c.combination) {
    case 0: break;
    case 2: w.field("combine", "or"); break;
    case 4: w.field("combine", "or4"); break;
    case 5: w.field("combine", "first"); break;
    case 3: w.field("combine", "and+leads"); break;
    // num leaves out 0, which cannot reach this case, and writes the combinations without a word,
    // such as 1, as plain numbers.
    default: w.num("combine", c.combination);
  }
  writeLeadFields(w, c);
  w.text("text", c.text);
  w.num("note", c.note);
}

void writeCounting(Writer& w, const CountingCondition& c) {
  w.header("counting", c.number);
  w.num("minimum", c.minimum);
  w.num("mark", c.mark);
  w.text("text", c.text);
  w.num("region", c.region);
  // Empty elements between used ones are written as "none", so each element reads back into its
  // own slot of the sixteen.
  writeSlots(
      w, "element", 16, [&](std::size_t e) { return c.kinds[e] != 0 || c.numbers[e] != 0; },
      [&](std::size_t e) { return Writer::reference(c.kinds[e], c.numbers[e]); });
}

// Used for the main and the serial relations alike, since both have the same record type; the
// source they are written to tells them apart.
void writeRelation(Writer& w, const ParamRelation& c) {
  w.header("relation", c.number);
  w.num("scope", c.scope);
  w.num("mark", c.mark);
  w.param("p1", c.p1);
  w.param("p2", c.p2);
  w.num("form", c.form);
  w.op(c.op);
  w.real("k", c.k);
  w.real("t", c.t);
  writeLeadFields(w, c);
}

void writeCode(Writer& w, const CodeCondition& c) {
  w.header("code", c.number);
  w.num("scope", c.scope);
  w.num("mark", c.mark);
  // Index 0 gives no line at all. For other codes the name comes from trimmedCodeName, the form
  // readCode compares with.
  if (c.code != 0) {
    const std::string name = trimmedCodeName(c.code);
    w.field("index", std::to_string(c.code) + (name.empty() ? "" : " (" + name + ")"));
  }
  w.ints("values", c.values);
  switch (c.match) {
    case 0: break;
    case 1: w.field("match", "is"); break;
    case 2: w.field("match", "not"); break;
    case 3: w.field("match", "or"); break;
    default: w.num("match", c.match);
  }
  writeLeadFields(w, c);
}

void writeParam(Writer& w, const ParamCondition& c) {
  w.header("param", c.number);
  w.num("scope", c.scope);
  w.num("mark", c.mark);
  w.param("param", c.param);
  w.op(c.op);
  // Written even when it is 0, so each parameter condition shows the value it compares with.
  w.field("threshold", floatText(c.threshold));
  w.real("addend", c.addend);
  writeLeadFields(w, c);
}

void writeLeadRelation(Writer& w, const LeadRelation& c) {
  w.header("leadrel", c.number);
  w.num("scope", c.scope);
  w.num("mark", c.mark);
  w.param("p1", c.p1);
  // Lead 0 is left out, and the fixed leads are named by the same rule as those in lead lists.
  if (c.lead1 != 0) w.field("lead1", Writer::leadName(c.lead1));
  w.param("p2", c.p2);
  if (c.lead2 != 0) w.field("lead2", Writer::leadName(c.lead2));
  w.num("form", c.form);
  w.op(c.op);
  w.real("k", c.k);
  w.real("t", c.t);
}

void writeTextItem(Writer& w, const TextItem& t) {
  w.header("textitem", t.number);
  if (t.placement == 1) w.field("placement", "after");
  else if (t.placement == 2) w.field("placement", "before");
  else w.num("placement", t.placement);
  w.num("evaluator", t.evaluator);
  w.text("text1", t.texts[0]);
  w.text("text2", t.texts[1]);
  for (std::size_t v = 0; v < 2; ++v)
    writeSlots(
        w, v == 0 ? "when1" : "when2", 3,
        [&](std::size_t j) { return t.kinds[v][j] != 0 || t.numbers[v][j] != 0 || t.required[v][j] != 0; },
        [&](std::size_t j) {
          // The expected outcome is written in each case, 0 included, because the reader reports a
          // condition without one.
          const int required = t.required[v][j];
          return Writer::reference(t.kinds[v][j], t.numbers[v][j]) +
                 (required == 0 ? " true" : required == 1 ? " false" : " " + std::to_string(required));
        });
}

void writeAnswer(Writer& w, const AnswerRecord& a) {
  w.header("answer", a.number);
  w.text("phrase", a.phrase);
  w.text("short", a.shortName);
  w.num("grade", a.grade);
  if (a.setMark == 1) w.field("set", "ruleout");
  else if (a.setMark == 2) w.field("set", "serial");
  else w.num("set", a.setMark);
  w.num("explain", a.explain);
  w.ints("texts", a.textItems);
  auto vetoUsed = [&](std::size_t k, std::size_t j) {
    return a.vetoKinds[k][j] != 0 || a.vetoNumbers[k][j] != 0 || a.vetoRuleOut[k][j] != 0;
  };
  auto itemUsed = [&](std::size_t k) {
    return a.itemKinds[k] != 0 || a.itemNumbers[k] != 0 || a.itemRegions[k] != 0 || a.itemRuleOut[k] != 0;
  };
  // Items cannot go through writeSlots, since their veto lines come in between. An item counts as
  // used when it has values of its own or one of its vetoes does; otherwise vetoes under an empty
  // last item would be lost.
  std::size_t lastItem = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    bool used = itemUsed(k);
    for (std::size_t j = 0; j < 10; ++j) used = used || vetoUsed(k, j);
    if (used) lastItem = k + 1;
  }
  for (std::size_t k = 0; k < lastItem; ++k) {
    if (!itemUsed(k)) {
      w.field("item", "none");
    } else {
      std::string s = Writer::reference(a.itemKinds[k], a.itemNumbers[k]);
      if (a.itemRegions[k] != 0) s += " region " + std::to_string(a.itemRegions[k]);
      w.field("item", s + Writer::ruleOut(a.itemRuleOut[k]));
    }
    // Written right after the item, as the reader attaches a veto to the latest item line.
    writeSlots(
        w, "veto", 10, [&](std::size_t j) { return vetoUsed(k, j); },
        [&](std::size_t j) {
          return Writer::reference(a.vetoKinds[k][j], a.vetoNumbers[k][j]) + Writer::ruleOut(a.vetoRuleOut[k][j]);
        });
  }
  writeSlots(
      w, "exclude", 15,
      [&](std::size_t j) { return a.exclKinds[j] != 0 || a.exclNumbers[j] != 0 || a.exclRuleOut[j] != 0; },
      [&](std::size_t j) { return Writer::reference(a.exclKinds[j], a.exclNumbers[j]) + Writer::ruleOut(a.exclRuleOut[j]); });
  // The two values go by position, so both are written as soon as either is set: codes 0 and 4
  // give "0 4". The gate line follows the same rule.
  if (a.serialCode || a.gateCode) w.field("serial", std::to_string(a.serialCode) + " " + std::to_string(a.gateCode));
  if (a.gateKind || a.gateNumber || a.gateValue)
    w.field("gate", std::to_string(a.gateKind) + " " + std::to_string(a.gateNumber) + " " + std::to_string(a.gateValue));
  w.num("finding", a.findingSection);
  w.num("link", a.linkGroup);
  w.num("companion", a.companionGroup);
  w.num("category", a.category);
  w.num("section", a.sectionCode);
}

std::string formatMain(const KnowledgeBase& kb, std::vector<std::string>& errors) {
  Writer w(errors);
  writeProgram(w, kb.mainProgram);
  // Notes are numbered from 1 in table order, the numbering that parseMain insists on.
  for (std::size_t i = 0; i < kb.notes.size(); ++i) {
    w.header("note", static_cast<int>(i + 1));
    w.text("text", kb.notes[i]);
  }
  writeTable(w, kb.codes, "code", [&](const CodeCondition& c) { writeCode(w, c); });
  writeTable(w, kb.params, "param", [&](const ParamCondition& c) { writeParam(w, c); });
  writeTable(w, kb.relations, "relation", [&](const ParamRelation& c) { writeRelation(w, c); });
  writeTable(w, kb.leadRelations, "leadrel", [&](const LeadRelation& c) { writeLeadRelation(w, c); });
  writeTable(w, kb.compounds, "compound", [&](const CompoundCondition& c) { writeCompound(w, c); });
  writeTable(w, kb.countings, "counting", [&](const CountingCondition& c) { writeCounting(w, c); });
  writeTable(w, kb.textItems, "textitem", [&](const TextItem& t) { writeTextItem(w, t); });
  writeTable(w, kb.answers, "answer", [&](const AnswerRecord& a) { writeAnswer(w, a); });
  bool anyOrder = false;
  for (i16 n : kb.order.order) anyOrder = anyOrder || n != 0;
  if (anyOrder) {
    w.header("order");
    // anyOrder was found true, so `last` is at least 1 and the list is not empty.
    std::size_t last = kb.order.order.size();
    while (last > 0 && kb.order.order[last - 1] == 0) --last;
    // Twenty numbers to a line; 45 entries give lines of 20, 20 and 5, which parseMain joins again
    // into one list.
    for (std::size_t i = 0; i < last; i += 20) {
      std::string s;
      for (std::size_t j = i; j < last && j < i + 20; ++j) s += (j > i ? " " : "") + std::to_string(kb.order.order[j]);
      w.field("answers", s);
    }
  }
  for (int g = 0; g < kGroupCount; ++g) {
    const auto gs = static_cast<std::size_t>(g);
    bool members = false;
    for (i16 m : kb.order.groupMembers[gs]) members = members || m != 0;
    // A group with neither a name nor members needs no block: groups are fixed arrays, so leaving
    // one out does not shift the others.
    if (kb.order.groupNames[gs].empty() && !members) continue;
    w.header("group", g + 1);
    w.text("name", kb.order.groupNames[gs]);
    w.ints("members", kb.order.groupMembers[gs]);
  }
  bool anyGroup = false;
  for (i16 g : kb.order.answerGroup) anyGroup = anyGroup || g != 0;
  if (anyGroup) {
    w.header("answer-groups");
    w.ints("groups", kb.order.answerGroup);
  }
  return w.take();
}

std::string formatSerial(const KnowledgeBase& kb, std::vector<std::string>& errors) {
  Writer w(errors);
  writeProgram(w, kb.serialProgram);
  writeTable(w, kb.serialCompounds, "compound", [&](const CompoundCondition& c) { writeCompound(w, c); });
  writeTable(w, kb.serialCountings, "counting", [&](const CountingCondition& c) { writeCounting(w, c); });
  writeTable(w, kb.serialRelations, "relation", [&](const ParamRelation& c) { writeRelation(w, c); });
  writeTable(w, kb.serialConditions, "condition", [&](const SerialCondition& c) {
    w.header("condition", c.number);
    w.num("used", c.used);
    w.ints("answers", c.answers);
    w.num("source", c.source);
    w.num("use-regions", c.useRegions);
    w.num("mode", c.mode);
    w.ints("regions", c.regions);
  });
  // Always four change records: the compiler makes the ones not written.
  for (const auto& c : kb.changeRecords) {
    // Blank records are skipped without the bare last block that writeTable would write, because
    // parseSerial restores the count of four by itself.
    if (isBlankRecord(c)) continue;
    w.header("change", c.number);
    w.text("text", c.text);
    w.ints("answers", c.answers);
    w.ints("kinds", c.kinds);
    w.ints("numbers", c.numbers);
  }
  const auto& t = kb.serialItems;
  for (int i = 0; i < SerialItemTable::kItems; ++i) {
    const auto is = static_cast<std::size_t>(i);
    std::array<i16, 3> gate = {t.gateMode[is], t.gateKind[is], t.gateNumber[is]};
    // An item is written if any of its values is set, the codes and the condition lists included;
    // the two loops cover their six and four places.
    bool any = t.answers[is] || gate[0] || gate[1] || gate[2];
    for (int j = 0; j < 6; ++j) any = any || t.codes[is][static_cast<std::size_t>(j)];
    for (int j = 0; j < 4; ++j)
      any = any || t.kinds[is][static_cast<std::size_t>(j)] || t.numbers[is][static_cast<std::size_t>(j)] || t.required[is][static_cast<std::size_t>(j)];
    if (!any) continue;
    w.header("item", i + 1);
    w.num("answer", t.answers[is]);
    if (gate[0] || gate[1] || gate[2]) w.field("gate", std::to_string(gate[0]) + " " + std::to_string(gate[1]) + " " + std::to_string(gate[2]));
    w.ints("codes", t.codes[is]);
    w.ints("kinds", t.kinds[is]);
    w.ints("numbers", t.numbers[is]);
    w.ints("required", t.required[is]);
  }
  return w.take();
}

}  // namespace

// Returns a knowledge base even when there were errors, and it may then be incomplete; the caller
// must look at `errors` before using it. The two sources fill different tables, and their messages
// are told apart by file name.
KnowledgeBase parseKnowledgeBase(const KbSourceText& source, std::vector<std::string>& errors) {
  KnowledgeBase kb;
  Parser main("main.kb", errors);
  parseMain(main, source.main, kb);
  Parser serial("serial.kb", errors);
  parseSerial(serial, source.serial, kb);
  return kb;
}

// Messages about the main source come before those about the serial one. A text that could not be
// written is missing from the result, so a source returned with errors does not read back as the
// same knowledge base.
KbSourceText formatKnowledgeBase(const KnowledgeBase& kb, std::vector<std::string>& errors) {
  std::vector<std::string> serialErrors;
  KbSourceText source{formatMain(kb, errors), formatSerial(kb, serialErrors)};
  errors.insert(errors.end(), serialErrors.begin(), serialErrors.end());
  return source;
}

namespace {

std::string readText(const std::string& path, bool& ok) {
  // Opened as binary, so the bytes arrive unchanged on each platform; the parser deals with
  // carriage returns itself.
  std::ifstream in(path, std::ios::binary);
  // Records whether the file opened, since an unreadable file and an empty one both give an empty
  // text.
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Returns the source without comments and with tidy spacing. A line emptied by losing its comment
// is treated like a blank one, and each remaining line ends with a line feed.
std::string stripSourceComments(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  bool pendingBlank = false;
  while (std::getline(in, line)) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A "#" between quotes belongs to a text and must stay; the state starts afresh on each line
      // because texts do not run over line ends.
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line.resize(i);
        break;
      }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty()) {
      // Runs of blank lines shrink to one, and those at the very top vanish because nothing has
      // been written yet.
      pendingBlank = !out.empty();
      continue;
    }
    // A blank line is kept only in front of a block header. Between a header and its fields, or
    // between two fields, it is dropped; at the end of the text it is never written.
    if (line[0] != ' ' && pendingBlank) out += "\n";
    pendingBlank = false;
    out += line + "\n";
  }
  return out;
}

// Reads both sources, checks the result and writes it to usDir. The error list must be empty on
// entry, as the stages judge success by it and earlier messages would make the call fail.
bool compileKnowledgeBase(const std::string& sourceDir, const std::string& usDir, std::vector<std::string>& errors) {
  KbSourceText src;
  bool okMain = false, okSerial = false;
  src.main = readText(sourceDir + "/main.kb", okMain);
  src.serial = readText(sourceDir + "/serial.kb", okSerial);
  if (!okMain) errors.push_back(sourceDir + "/main.kb: cannot read");
  if (!okSerial) errors.push_back(sourceDir + "/serial.kb: cannot read");
  // Both files are tried before this test, so if neither can be read, both are named.
  if (!errors.empty()) return false;
  KnowledgeBase kb = parseKnowledgeBase(src, errors);
  std::vector<std::string> notes;
  // Runs even after parse errors, so one compile can report mistakes in the syntax and in the
  // content together. The validator's notes do not count as errors and are dropped here.
  validateKnowledgeBase(kb, errors, notes);
  if (!errors.empty()) return false;
  std::string error;
  // Reached only with an empty error list, so a source with mistakes does not replace what usDir
  // holds.
  if (!writeKnowledgeBase(kb, usDir, &error)) {
    errors.push_back(error);
    return false;
  }
  return true;
}

}  // namespace talvesk::conclusion
