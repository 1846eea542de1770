/*
 * Holds the logic behind the doctor windows: the XML list of doctors, the choice of a signing
 * doctor, the doctor codes, the urgent comment and the comparison conclusion. DoctorChooser reads
 * the list through readDoctorsList(), extends it through addToDoctorsList() and puts the chosen
 * name into the shared DoctorChoice. The code functions translate between radio button entries and
 * stored codes in both directions and must stay inverse to each other. Functions that write to the
 * database report failure by returning false with a message and leave showing it to the caller.
 */
#include "conclusion/ui/DoctorWindows.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "conclusion/Conclusion.h"
#include "conclusion/ui/DecisionDocument.h"
#include "core/ErrorLogSupport.h"
#include "core/IniFile.h"
#include "core/Xml1251.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/DecisionHistory.h"
#include "database/store/StudyColumns.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// Entry 0 of the chooser's list, standing for no doctor; it is not stored in the XML file.
constexpr const char* kUndefined = "Не определено";


// True for an empty string too, since no character other than a blank is found.
bool isBlankText(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The first list written: the layout the file has always had, a tab a level.
constexpr std::string_view kNewDoctorsList = "<?xml version=\"1.0\"?>\n<Root>\n\t<Count>0</Count>\n\t<Items/>\n</Root>\n";

// A doctor's entry is an element of Items with something in it.
bool hasContent(const pugi::xml_node& item) {
  for (const pugi::xml_node& c : item.children())
    if (c.type() == pugi::node_element || c.type() == pugi::node_cdata ||
        (c.type() == pugi::node_pcdata && !isLayoutText(c)))
      return true;
  return false;
}

// Several DoctorFIO elements in one entry are joined into one name. An entry with content but no
// DoctorFIO still counts, with an empty name, so positions stay in step with the file. A missing
// Root or Items gives an empty list, because pugixml returns empty nodes for them.
std::vector<std::string> doctorsOf(const XmlDocument& doc) {
  std::vector<std::string> doctors;
  for (const pugi::xml_node& item : doc.tree().child("Root").child("Items").children()) {
    if (item.type() != pugi::node_element || !hasContent(item)) continue;
    std::string name;
    for (const pugi::xml_node& fio : item.children("DoctorFIO")) name += xmlText(fio);
    doctors.push_back(std::move(name));
  }
  return doctors;
}

// A whole number of digits (blanks around it allowed) below the largest int.
std::optional<int> wholeNumber(std::string_view s, std::string_view prefix = {}) {
  // With the prefix "Item", "Item12" gives 12; without a prefix, " 7 " gives 7. A sign, a letter
  // or an empty rest gives nothing.
  if (s.substr(0, prefix.size()) != prefix) return std::nullopt;
  s.remove_prefix(prefix.size());
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The largest int is refused as well, because callers add 1 to the result.
  if (ec != std::errc() || end != s.data() + s.size() || n == std::numeric_limits<int>::max()) return std::nullopt;
  return n;
}

// Without a usable Count the new doctor takes an index no element holds yet.
int freeIndex(const pugi::xml_node& items) {
  // Takes the larger of the highest ItemN plus one and the number of elements. Item0 and Item4
  // give 5; three elements without numbers give 3. The sum is done in long long and capped one
  // below the largest int, so the Count written afterwards, n + 1, still fits.
  long long next = 0, elements = 0;
  for (const pugi::xml_node& item : items.children()) {
    if (item.type() != pugi::node_element) continue;
    ++elements;
    if (const auto k = wholeNumber(item.name(), "Item")) next = std::max(next, static_cast<long long>(*k) + 1);
  }
  return static_cast<int>(std::min<long long>(std::max(next, elements), std::numeric_limits<int>::max() - 1));
}

// Returns false so that a caller can set the message and leave in one statement; a null error
// pointer is accepted.
bool failWith(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

// A file that is missing, empty or unreadable gives an empty list without a message, so the
// chooser then shows its first entry alone.
std::vector<std::string> readDoctorsList(const std::filesystem::path& file) {
  XmlDocument doc;
  if (readXmlFile(doc, file) != XmlFileState::Read) return {};
  return doctorsOf(doc);
}

bool addToDoctorsList(const std::filesystem::path& file, const std::string& name, std::string* error) {
  XmlDocument doc;
  std::string why;
  // A missing or empty file starts from the new layout, but an unreadable one stops here: going on
  // would replace a list that may still hold doctors.
  switch (readXmlFile(doc, file, &why)) {
    case XmlFileState::Read: break;
    case XmlFileState::Missing:
    case XmlFileState::Empty: doc.read(kNewDoctorsList); break;
    case XmlFileState::Unreadable: return failWith(error, "Не удалось прочитать " + file.string() + ": " + why);
  }
  pugi::xml_node root = doc.root();
  if (std::string_view(root.name()) != "Root")
    return failWith(error, "Не удалось прочитать " + file.string() + ": the root element is not Root");
  // Taken before the tree is changed, as the reference for the check before writing.
  const std::vector<std::string> before = doctorsOf(doc);

  // A list without Count or Items gets them back; the doctors it holds stay.
  pugi::xml_node count = root.child("Count");
  pugi::xml_node items = root.child("Items");
  // Count doubles as the next index: with Count 3 the new doctor becomes Item3 and Count becomes
  // 4.
  const int n = wholeNumber(xmlText(count)).value_or(freeIndex(items));
  if (!count) count = insertXmlElement(root, "Count", firstXmlElement(root));
  if (!items) items = insertXmlElement(root, "Items");
  setXmlText(count, std::to_string(n + 1));
  pugi::xml_node item = insertXmlElement(items, ("Item" + std::to_string(n)).c_str());
  setXmlText(insertXmlElement(item, "DoctorFIO"), name);

  // Written only when the file then lists the doctors it listed and the new one.
  const std::string bytes = doc.bytes();
  // The bytes are parsed again and compared: a list A, B with C added must read back as exactly A,
  // B, C. Otherwise the file on disk stays as it was.
  std::vector<std::string> expected = before;
  expected.push_back(name);
  XmlDocument written;
  if (!written.read(bytes) || doctorsOf(written) != expected)
    return failWith(error, "Не удалось добавить врача в " + file.string());
  if (!logs::replaceFile(file, bytes)) return failWith(error, "Unable to write to " + file.string());
  return true;
}

DoctorChooser::DoctorChooser(std::filesystem::path dataDir, std::filesystem::path ini, app::DoctorChoice& doctors,
                             app::IMessages& messages)
    : m_dataDir(std::move(dataDir)), m_ini(std::move(ini)), m_doctors(doctors), m_messages(messages) {}

// The first doctor in the file becomes entry 1, as entry 0 is the undefined one; the saved index
// counts in this numbering.
void DoctorChooser::fill() {
  m_entries = {kUndefined};
  for (std::string& d : readDoctorsList(file())) m_entries.push_back(std::move(d));
}

// The list is rebuilt before the saved index is checked, because it may have become shorter since
// the index was written.
void DoctorChooser::show() {
  fill();
  const int index = IniFile(m_ini).readInteger("options", "PodpisDoctorIndex", 0);
  // An index beyond the list chooses nothing, so that OK changes neither name.
  m_selected = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
}

// Entry 0 and no selection leave both names as they are, but the index is still saved, so the next
// show() starts from the same state. The purpose decides which name is set: 0 gives DoctorPodpis
// with the "врач " prefix, any other value SigningDoctor with the bare name.
void DoctorChooser::ok() {
  if (m_selected > 0 && m_selected < static_cast<int>(m_entries.size())) {
    const std::string& name = m_entries[static_cast<std::size_t>(m_selected)];
    if (m_doctors.DoctorSelectPurpose == 0)
      m_doctors.DoctorPodpis = "врач " + name;
    else
      m_doctors.SigningDoctor = name;
  }
  // A settings file that cannot be written leaves the choice in effect.
  IniFile ini(m_ini);
  ini.writeInteger("options", "PodpisDoctorIndex", m_selected);
  ini.save();
}

bool DoctorChooser::add(const std::string& name) {
  if (isBlankText(name)) {
    m_messages.information("Введите ФИО!");
    return false;
  }
  std::string error;
  if (!addToDoctorsList(file(), name, &error)) {
    m_messages.error(error);
    return false;
  }
  fill();
  // A new doctor is appended at the end of the file, so after the refill the last entry is the one
  // just added.
  m_selected = static_cast<int>(m_entries.size()) - 1;
  return true;
}

// Entries 1 to 5 are stored as 11 to 15, so code 13 gives entry 3; codes up to 2 fall to entry 0.
int firstCodeEntry(std::int16_t code) { return code > 2 ? code - 10 : 0; }

int secondCodeEntry(std::int16_t code) {
  if (code == -1) return kUndeterminedEntry;
  return code > 0 ? code - 10 : 0;
}

// A group with nothing checked reports -1, which is stored as 0 just like entry 0.
std::int16_t firstCodeOf(int entry) { return entry <= 0 ? 0 : static_cast<std::int16_t>(entry + 10); }

// The undetermined entry is tested first; otherwise it would be stored as its number plus 10
// instead of -1.
std::int16_t secondCodeOf(int entry) {
  if (entry == kUndeterminedEntry) return -1;
  return entry <= 0 ? 0 : static_cast<std::int16_t>(entry + 10);
}

// The position in this list is the button id and the entry number used by secondCodeOf(), so the
// undetermined text must stay last, after the six tactic texts.
std::vector<QString> secondCodeTexts() {
  std::vector<QString> texts;
  for (int i = 2; i <= 7; ++i) texts.push_back(QString::fromUtf8(conclusion::tacticText(i)));
  texts.push_back(QStringLiteral("не определен"));
  return texts;
}

// The record takes the new codes after the database has accepted them, so a failed store leaves
// both with the old ones.
bool storeDoctorCodes(db::Connection& c, TPacientInfo& record, int firstEntry, int secondEntry, QString* error) {
  const std::int16_t first = firstCodeOf(firstEntry), second = secondCodeOf(secondEntry);
  if (!store::SaveStudyDoctorCodes(c, static_cast<int>(record.PacientNum), first, second, error)) return false;
  record.DoctorCode1 = first;
  record.DoctorCode2 = second;
  return true;
}

// Each item is preceded by a blank, so the items "a" and "b" give " a b", with a leading blank.
QString commentText(const QTextDocument& doc) {
  QString text;
  for (const DocItem& item : documentItems(doc)) {
    // An empty document is no comment at all.
    if (item.kind == DocItem::Text && item.text.isEmpty() && doc.isEmpty()) continue;
    text += QLatin1Char(' ') + item.text;
  }
  return text;
}

bool storeCitoComment(db::Connection& c, int studyId, const QTextDocument& doc, app::DoctorChoice& doctors,
                      QString* error) {
  // The same text goes to the doctors' choice and, as a bound parameter, to the study row, so
  // quotes in a comment need no escaping.
  const QString text = commentText(doc);
  doctors.CitoComment = text.toStdString();
  db::Query q(c, "UPDATE study SET citocomment = :comment WHERE id = :id");
  q.bind(QStringLiteral("comment"), text).bind(QStringLiteral("id"), studyId);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

// Study number 0 means that no comparison ECG is chosen; of the display modes, 6 and 9 qualify.
bool comparisonDecisionWanted(bool comparisonView, std::uint32_t comparisonStudy, int displayMode) {
  return comparisonView && comparisonStudy != 0 && (displayMode == 6 || displayMode == 9);
}

// Tells a failed read apart from a study without a conclusion, and shows the doctor the matching
// message. Loaded guarantees the caller a non-empty ConclusionDocument.
ComparisonDecision loadComparisonDecision(db::Connection& c, TPacientInfo& comparison, app::IMessages& messages) {
  QString error;
  if (!store::LoadDecision(c, comparison, &error)) {
    messages.error("Врачебное заключение не прочитано: " + error.toStdString());
    return ComparisonDecision::Failed;
  }
  if (comparison.ConclusionDocument.empty()) {
    messages.information("У выбранной ЭКГ нет врачебного заключения!");
    return ComparisonDecision::NoDecision;
  }
  return ComparisonDecision::Loaded;
}

}  // namespace talvesk::conclusionui
