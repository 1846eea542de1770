/*
 * Turns the fixed-size binary records and the text notes of a rule folder into in-memory tables,
 * and turns the tables back into file bytes. One spec list gives the size, capacity and reading
 * rule; a loader reads a file whole, checks its length against that spec and decodes it record by
 * record. A failed check leaves the table empty and adds a line to the shared error list, so
 * loading goes on and one run can report several bad files. The writing side applies none of these
 * checks, so a table over its limit is noticed when the files are loaded again.
 */
#include "conclusion/KnowledgeBase.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/CodePage.h"
#include "core/DebugLog.h"

namespace talvesk::conclusion {

namespace fs = std::filesystem;

// Capacity has two meanings: an upper limit for All and Lines, and the number of records required
// for First and Exactly. A new file needs a row here as well as a call in LoadKnowledgeBase and an
// entry in ruleFileImages.
const std::vector<RuleFileSpec>& ruleFileSpecs() {
  static const std::vector<RuleFileSpec> specs = {
      {"us0.dta", 2000, 1, RuleFileSpec::First, false},
      {"us1.dta", 70, kCodeCapacity, RuleFileSpec::All, false},
      {"us2.dta", 70, kParamCapacity, RuleFileSpec::All, false},
      {"us3.dta", 74, kRelationCapacity, RuleFileSpec::All, false},
      {"us4.dta", 26, kLeadRelationCapacity, RuleFileSpec::All, false},
      {"us5.dta", 173, kCompoundCapacity, RuleFileSpec::All, false},
      {"us6.dta", 153, kCountingCapacity, RuleFileSpec::All, false},
      {"usp.dta", 3115, 1, RuleFileSpec::First, false},
      {"us7.dta", 785, kAnswerCapacity, RuleFileSpec::All, false},
      {"ust.dta", 0, kNoteCapacity, RuleFileSpec::Lines, false},
      {"us8.dta", 206, kTextItemCapacity, RuleFileSpec::All, false},
      {"ud0.dta", 2000, 1, RuleFileSpec::First, false},
      {"ud5.dta", 173, kCompoundCapacity, RuleFileSpec::All, false},
      {"ud6.dta", 153, kCountingCapacity, RuleFileSpec::All, true},
      {"ud9.dta", 74, kSerialRelationCapacity, RuleFileSpec::All, false},
      {"ud10.dta", 42, kSerialConditionCapacity, RuleFileSpec::All, false},
      {"ud91.dta", 180, 4, RuleFileSpec::Exactly, false},
      {"ud92.dta", 2288, 1, RuleFileSpec::First, false},
  };
  return specs;
}

namespace {

// Linear search by name. The fallback is static because the result is a reference that must
// outlive the call.
const RuleFileSpec& specOf(const std::string& name) {
  for (const auto& s : ruleFileSpecs())
    if (name == s.name) return s;
  static const RuleFileSpec none{"", 0, 0, RuleFileSpec::All, false};
  return none;
}

// Lives for one load. Notes and errors go straight into the knowledge base through the reference;
// the other tables are returned to the caller or written through first().
class Loader {
 public:
  Loader(const fs::path& dir, KnowledgeBase& kb) : m_dir(dir), m_kb(kb) {}

  // The records of one file, checked against its spec; empty after a problem.
  template <class R>
  std::vector<R> records(const char* name) {
    std::vector<R> out;
    const RuleFileSpec& spec = specOf(name);
    std::vector<std::uint8_t> bytes;
    if (!readFile(spec, bytes)) return out;
    const std::size_t size = static_cast<std::size_t>(spec.recordSize);
    // With records of 70 bytes, 140 bytes make 2 records, while 150 leave 10 over and the whole
    // file is rejected. The size is a divisor, so ust.dta with its size 0 must go through notes()
    // instead.
    if (bytes.size() % size != 0) {
      fail(name, "длина " + std::to_string(bytes.size()) + " байт не кратна записи в " + std::to_string(size) +
                     " байт (файл повреждён или обрезан)");
      return out;
    }
    std::size_t count = bytes.size() / size;
    // Fewer records than required is an error; surplus ones are ignored, since the count is then
    // set to the required number.
    if (spec.read == RuleFileSpec::First || spec.read == RuleFileSpec::Exactly) {
      const auto want = static_cast<std::size_t>(spec.capacity);
      if (count < want) {
        fail(name, std::to_string(count) + " записей вместо " + std::to_string(want));
        return out;
      }
      count = want;
    } else if (count > static_cast<std::size_t>(spec.capacity)) {
      fail(name, std::to_string(count) + " записей при ёмкости таблицы " + std::to_string(spec.capacity));
      return out;
    }
    // The step is the record size of the file, not sizeof(R), so padding in the C++ struct does
    // not shift the records.
    for (std::size_t i = 0; i < count; ++i) out.push_back(decodeRecord<R>(bytes.data() + i * size));
    return out;
  }

  // Records that carry their own number must carry their position.
  template <class R>
  std::vector<R> numbered(const char* name) {
    // The rule program picks a record by position but stores its result by the record's own
    // number, so both must agree. If the third record carries 5, the table is emptied and the
    // check stops at this first mismatch. An empty file passes as an empty table, unless its spec
    // demands a count.
    auto out = records<R>(name);
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i].number != static_cast<i16>(i + 1)) {
        fail(name, "запись " + std::to_string(i + 1) + " несёт номер " + std::to_string(out[i].number));
        out.clear();
        break;
      }
    return out;
  }

  // After a problem `into` keeps the value it had, which is the zeroed record of a new
  // KnowledgeBase.
  template <class R>
  void first(const char* name, R& into) {
    auto r = records<R>(name);
    if (!r.empty()) into = r.front();
  }

  void notes() {
    const RuleFileSpec& spec = specOf("ust.dta");
    std::vector<std::uint8_t> bytes;
    if (!readFile(spec, bytes)) return;
    std::string line;
    // Lines past the capacity are dropped without an error, unlike surplus records in a table. The
    // buffer is cleared even then, so the next line starts empty.
    auto flush = [&] {
      if (m_kb.notes.size() < static_cast<std::size_t>(kNoteCapacity)) m_kb.notes.push_back(cp::cp1251ToUtf8(line));
      line.clear();
    };
    // A blank line counts as a note: "A\r\n\r\nB" gives "A", "" and "B". Their position is kept
    // that way.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = static_cast<char>(bytes[i]);
      if (c == '\n') flush();
      else if (c != '\r') line += c;
    }
    // Catches a last line without a line end; a file that ends in a newline gets no extra empty
    // note.
    if (!line.empty()) flush();
  }

  void stateFile(const char* name) {
    const fs::path p = m_dir / name;
    std::error_code ec;
    if (!fs::exists(p, ec)) std::ofstream(p, std::ios::binary);  // created empty; not reading it is no error
  }

 private:
  // False covers any failure to open the file. For an optional file it leaves no error, so the
  // caller sees just an empty table.
  bool readFile(const RuleFileSpec& spec, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(m_dir / spec.name, std::ios::binary);
    if (!in) {
      if (!spec.optional) fail(spec.name, "файл не найден");
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }

  // One entry here is enough to make complete() false.
  void fail(const std::string& name, const std::string& what) {
    const std::string line = (m_dir / name).string() + ": " + what;
    m_kb.errors.push_back(line);
    talvesk::DebugLog(line);
  }

  fs::path m_dir;
  KnowledgeBase& m_kb;
};

}  // namespace

// No step depends on the success of an earlier one, so the calls run to the end whatever fails.
KnowledgeBase LoadKnowledgeBase(const fs::path& usDir) {
  KnowledgeBase kb;
  Loader load(usDir, kb);
  load.first("us0.dta", kb.mainProgram);
  kb.codes = load.numbered<CodeCondition>("us1.dta");
  kb.params = load.numbered<ParamCondition>("us2.dta");
  kb.relations = load.numbered<ParamRelation>("us3.dta");
  kb.leadRelations = load.numbered<LeadRelation>("us4.dta");
  kb.compounds = load.numbered<CompoundCondition>("us5.dta");
  kb.countings = load.numbered<CountingCondition>("us6.dta");
  load.first("usp.dta", kb.order);
  kb.answers = load.numbered<AnswerRecord>("us7.dta");
  load.notes();
  kb.textItems = load.numbered<TextItem>("us8.dta");
  load.stateFile("uss.tmp");
  load.first("ud0.dta", kb.serialProgram);
  kb.serialCompounds = load.numbered<CompoundCondition>("ud5.dta");
  kb.serialCountings = load.numbered<CountingCondition>("ud6.dta");
  kb.serialRelations = load.numbered<ParamRelation>("ud9.dta");
  kb.serialConditions = load.numbered<SerialCondition>("ud10.dta");
  kb.changeRecords = load.numbered<SerialChangeRecord>("ud91.dta");
  load.first("ud92.dta", kb.serialItems);
  load.stateFile("usd.tmp");
  return kb;
}

namespace {

// Lets a single record use the same encoder as the tables.
template <class R>
std::vector<std::uint8_t> one(const R& r) {
  return encodeRecords(std::vector<R>{r});
}

// Each note ends in CR LF, the last one too, so notes() reads back the same lines, including an
// empty last one. A newline inside a note would split it in two.
std::vector<std::uint8_t> noteBytes(const std::vector<std::string>& notes) {
  std::string text;
  for (const auto& n : notes) text += cp::utf8ToCp1251(n) + "\r\n";
  return {text.begin(), text.end()};
}

}  // namespace

// The state files uss.tmp and usd.tmp are left out; they have no image.
std::vector<RuleFileImage> ruleFileImages(const KnowledgeBase& kb) {
  return {
      {"us0.dta", one(kb.mainProgram)},
      {"us1.dta", encodeRecords(kb.codes)},
      {"us2.dta", encodeRecords(kb.params)},
      {"us3.dta", encodeRecords(kb.relations)},
      {"us4.dta", encodeRecords(kb.leadRelations)},
      {"us5.dta", encodeRecords(kb.compounds)},
      {"us6.dta", encodeRecords(kb.countings)},
      {"usp.dta", one(kb.order)},
      {"us7.dta", encodeRecords(kb.answers)},
      {"ust.dta", noteBytes(kb.notes)},
      {"us8.dta", encodeRecords(kb.textItems)},
      {"ud0.dta", one(kb.serialProgram)},
      {"ud5.dta", encodeRecords(kb.serialCompounds)},
      {"ud6.dta", encodeRecords(kb.serialCountings)},
      {"ud9.dta", encodeRecords(kb.serialRelations)},
      {"ud10.dta", encodeRecords(kb.serialConditions)},
      {"ud91.dta", encodeRecords(kb.changeRecords)},
      {"ud92.dta", one(kb.serialItems)},
  };
}

// Stops at the first failure, and files written before it stay replaced. A folder that could not
// be created shows up as a failed write of the first file.
bool writeKnowledgeBase(const KnowledgeBase& kb, const fs::path& usDir, std::string* error) {
  std::error_code ec;
  fs::create_directories(usDir, ec);
  for (const auto& image : ruleFileImages(kb)) {
    const fs::path p = usDir / image.name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    // Also catches a failed open, because writing to a failed stream does nothing and leaves it
    // failed.
    if (!out) {
      if (error) *error = "cannot write " + p.string();
      return false;
    }
  }
  return true;
}

}  // namespace talvesk::conclusion
