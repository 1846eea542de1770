/*
 * Keeps the successive editions of a study's conclusion in one database column, as an XML History
 * with an Edition count and one Item<n> per edition. Loading splits the column into the raw
 * history and the text of the current edition; saving builds a new History from the raw one,
 * writes it and only then updates the record. The column may also hold a plain answer or an older
 * XML document, which becomes edition 1 at the next save. The XML functions work on strings alone,
 * and the database functions at the end wrap them.
 */
#include "database/store/DecisionHistory.h"

#include <QByteArray>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"

namespace talvesk::store {

using detail::exec;
using detail::setError;

namespace {

constexpr std::size_t kXmlProbeBytes = 29;
// With no AM/PM mark in the format, h is the 24-hour clock without a leading zero: five past nine
// in the morning is written 9:05:00.
constexpr const char* kDateFormat = "dd.MM.yyyy h:mm:ss";

// The declaration is kept as a node so that a history which is loaded, extended and serialized
// keeps its own. The buffer is copied, so value need not outlive the document.
bool parse(pugi::xml_document& doc, std::string_view value) {
  return doc.load_buffer(value.data(), value.size(), pugi::parse_default | pugi::parse_declaration,
                         pugi::encoding_utf8);
}

std::string itemName(int edition) { return "Item" + std::to_string(edition); }

// The bytes of a typed element: its text as Base64; nothing when absent or damaged.
std::optional<std::string> typedBytes(pugi::xml_node element) {
  if (!element) return std::nullopt;
  return fromBase64(element.text().get());
}

// A missing node yields another empty node in pugixml, so a missing History, item or Data, like
// damaged Base64, ends as an empty string.
std::string editionOf(pugi::xml_node history, int edition) {
  return typedBytes(history.child(itemName(edition).c_str()).child("Data")).value_or(std::string());
}

// The highest n of the Item<n> elements of a history; 0 without any.
long long highestItem(pugi::xml_node history) {
  // Wider than int, so that an oversized item number is still seen and stopped by the limit in
  // addDecisionEdition.
  long long highest = 0;
  for (pugi::xml_node n = history.first_child(); n; n = n.next_sibling()) {
    const std::string_view name = n.name();
    if (name.size() <= 4 || name.substr(0, 4) != "Item") continue;
    long long k = 0;
    const auto [end, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), k);
    // The digits must reach the end of the name: Item1, Item3 and Item12x give 3.
    if (ec == std::errc() && end == name.data() + name.size() && k > highest) highest = k;
  }
  return highest;
}

// The whole text of an element, as XML reads it: every text and CDATA piece
// below it joined, whatever comments or processing instructions stand between
// them.
std::string wholeText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    else if (n.type() == pugi::node_element) text += wholeText(n);
  }
  return text;
}

// The edition count of a History: the whole text of its Edition element.
std::optional<int> editionCount(pugi::xml_node edition) {
  // Reading only the first text piece would take 12 from a count of 123 that a comment splits
  // after the 2.
  const std::string text = wholeText(edition);
  const std::string_view s(text);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number, so a space or a trailing letter gives no value. A minus sign
  // is accepted here, and addDecisionEdition refuses the negative count.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Replaces the whole content of the Edition element by the count `n`, so it
// reads back as n and as nothing else.
void setEditionCount(pugi::xml_node edition, int n) {
  while (pugi::xml_node child = edition.first_child()) edition.remove_child(child);
  edition.text().set(n);
}

// Elements written with the data type the older readers expect.
void appendTyped(pugi::xml_node parent, const char* name, std::string_view bytes) {
  pugi::xml_node n = parent.append_child(name);
  n.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  n.append_attribute("dt:dt") = "bin.base64";
  n.text().set(toBase64(bytes).c_str());
}

// Adds the item only; the caller must set the Edition count to match, because readDecisionValue
// finds the current text through that count.
void appendItem(pugi::xml_node history, int edition, std::string_view document, const EditionStamp& stamp) {
  pugi::xml_node item = history.append_child(itemName(edition).c_str());
  item.append_child("Expert").text().set(stamp.expert.toUtf8().constData());
  item.append_child("Date").text().set(stamp.when.toString(QString::fromLatin1(kDateFormat)).toUtf8().constData());
  appendTyped(item, "Data", document);
  if (stamp.signature) appendTyped(item, "Signature", *stamp.signature);
}

// A new document with the declaration and a History of `editions` editions.
pugi::xml_node newHistory(pugi::xml_document& doc, int editions) {
  // Drops whatever the document held. The returned node belongs to doc and is usable only as long
  // as doc lives.
  doc.reset();
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  pugi::xml_node history = doc.append_child("History");
  history.append_child("Version").text().set("1");
  history.append_child("Edition").text().set(editions);
  return history;
}

std::string serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  // Raw format adds no indentation or line breaks between the elements.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

bool readDecisionColumn(db::Connection& c, int studyId, std::string* value, QString* error) {
  db::Query q(c, "SELECT decision FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return false;
  value->clear();
  // A missing study and an empty column both give an empty value and true; only a failed query
  // gives false.
  if (q.next()) {
    const QByteArray b = q.value(0).toByteArray();
    value->assign(b.constData(), static_cast<std::size_t>(b.size()));
  }
  return true;
}

}  // namespace

bool isXmlValue(std::string_view value) {
  // The marker has to lie wholly within the probed bytes; a shorter or empty value is simply
  // searched to its end.
  return value.substr(0, kXmlProbeBytes).find("?xml") != std::string_view::npos;
}

std::string toBase64(std::string_view bytes) {
  // fromRawData does not copy, which is fine here because the encoding finishes before the view
  // can go away.
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::optional<std::string> fromBase64(std::string_view text) {
  // The documents wrap their Base64 in lines; anything else outside the
  // alphabet makes the value damaged.
  QByteArray compact;
  compact.reserve(static_cast<qsizetype>(text.size()));
  for (char ch : text)
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') compact.append(ch);
  // A lone character after the last whole byte is no Base64 (Qt would drop it).
  if (compact.size() % 4 == 1) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded.toStdString();
}

// The editions field tells the forms apart: 0 for a plain value, the count for a History, and
// unset for other XML or XML that does not parse. In the last case the document stays empty while
// the history still holds the bytes.
LoadedDecision readDecisionValue(std::string_view value) {
  LoadedDecision d;
  // The value is kept as loaded in every form: an older document in it
  // becomes edition 1 when the next conclusion is saved.
  d.history = std::string(value);
  if (!isXmlValue(value)) {
    d.document = std::string(value);
    d.editions = 0;
    return d;
  }
  pugi::xml_document doc;
  if (!parse(doc, value)) return d;
  if (pugi::xml_node history = doc.child("History")) {
    pugi::xml_node edition = history.child("Edition");
    // A count of 3 selects Item3. Without an Edition element the first item is taken; an
    // unreadable count becomes 0.
    const int n = edition ? editionCount(edition).value_or(0) : 1;
    d.editions = n;
    d.document = editionOf(history, n);
  } else if (doc.child("ROOT").child("Items")) {
    d.document = std::string(value);
  }
  return d;
}

std::string decisionEdition(std::string_view value, int edition) {
  // A plain value has a single text, so the edition number is ignored.
  if (!isXmlValue(value)) return std::string(value);
  pugi::xml_document doc;
  if (!parse(doc, value)) return {};
  return editionOf(doc.child("History"), edition);
}

// Starts a new History, extends an existing one or wraps an older value, then appends the document
// as the last item. The outputs are written only on success, so a refused call leaves the caller's
// values alone.
bool addDecisionEdition(std::string_view history, std::string_view document, const EditionStamp& stamp,
                        std::string* newHistoryOut, int* editions, std::string* error) {
  pugi::xml_document doc;
  int n = 0;
  if (history.empty()) {
    n = 1;
    appendItem(newHistory(doc, n), n, document, stamp);
  } else {
    pugi::xml_document old;
    const bool isHistory = isXmlValue(history) && parse(old, history) && old.child("History");
    if (isHistory) {
      doc.reset(old);
      pugi::xml_node edition = doc.child("History").child("Edition");
      const std::optional<int> current = edition ? editionCount(edition) : std::nullopt;
      // The count must be readable even though the new number does not come from it.
      if (!current || *current < 0) {
        if (error) *error = "The conclusion history has no edition count and cannot take a further edition";
        return false;
      }
      const long long highest = highestItem(doc.child("History"));
      if (highest >= kMaxDecisionEditions) {
        if (error)
          *error = "The conclusion history holds " + std::to_string(kMaxDecisionEditions) +
                   " editions and cannot take a further edition";
        return false;
      }
      // Numbered after the highest item and not after the count: with a count of 2 but items 1 to
      // 3 present, the new edition is Item4 and the count becomes 4, so no item name occurs twice.
      // The limit check above keeps the cast in range.
      n = static_cast<int>(highest) + 1;
      setEditionCount(edition, n);
    } else {
      // A consultation answer or an older document becomes edition 1.
      appendItem(newHistory(doc, 1), 1, history, stamp);
      n = 2;
      setEditionCount(doc.child("History").child("Edition"), n);
    }
    appendItem(doc.child("History"), n, document, stamp);
  }
  *newHistoryOut = serialize(doc);
  *editions = n;
  return true;
}

// For 3 editions the menu has 1, 2, 3 and the copy entry, which carries 0 as its edition; for 0 or
// 1 it has the copy entry alone. The count comes from stored data, so the loop is capped.
std::vector<DecisionMenuItem> decisionMenuItems(int editions) {
  std::vector<DecisionMenuItem> items;
  if (editions > 1)
    for (int i = 1; i <= std::min(editions, kMaxDecisionEditions); ++i) items.push_back({QString::number(i), i});
  items.push_back({QStringLiteral("Копировать"), 0});
  return items;
}

bool LoadDecision(db::Connection& connection, TPacientInfo& record, QString* error) {
  std::string value;
  // The record is filled only after the read succeeds, so a failed query leaves it as it was.
  if (!readDecisionColumn(connection, static_cast<int>(record.PacientNum), &value, error)) return false;
  LoadedDecision d = readDecisionValue(value);
  record.DecisionHistory = std::move(d.history);
  record.ConclusionDocument = std::move(d.document);
  // When the value gave no count, the record keeps the one it had.
  if (d.editions) record.DecisionEditions = *d.editions;
  return true;
}

// The new value is built from record.DecisionHistory and not from the column, so the record must
// hold the loaded history; with an empty one the save would replace the stored editions by a new
// edition 1.
bool SaveDecision(db::Connection& connection, TPacientInfo& record, const QString& signingDoctorName,
                  const std::optional<std::string>& signature, const StoreSettings& settings, QString* error) {
  if (record.ConclusionDocument.empty()) return true;
  std::string history;
  int editions = 0;
  std::string why;
  const EditionStamp stamp{settings.InstitutionName, settings.now(), signature};
  // Built before the write scope opens, so a history that cannot grow is refused without touching
  // the database.
  if (!addDecisionEdition(record.DecisionHistory, record.ConclusionDocument, stamp, &history, &editions, &why)) {
    setError(error, QString::fromStdString(why));
    return false;
  }

  detail::WriteScope scope(connection);
  if (!scope.started(error)) return false;
  int consultant = 0;
  // The consultant is looked up only while the stored value is not yet XML. Later saves leave
  // consultant at 0, which selects the UPDATE that does not touch consultant_id.
  if (!isXmlValue(record.DecisionHistory) &&
      !detail::lookupId(connection, QStringLiteral("GET_CONSULTANT_ID"),
                        detail::columnText(signingDoctorName.toStdString(), 50), &consultant, error))
    return false;
  db::Query q = consultant > 0
                    ? db::Query(connection,
                                "UPDATE study SET decision = :decision, isdecision = 1, consultant_id = :consultant "
                                "WHERE id = :id")
                    : db::Query(connection, "UPDATE study SET decision = :decision, isdecision = 1 WHERE id = :id");
  q.bind(QStringLiteral("decision"), QByteArray(history.data(), static_cast<qsizetype>(history.size())))
      .bind(QStringLiteral("id"), static_cast<int>(record.PacientNum));
  if (consultant > 0) q.bind(QStringLiteral("consultant"), consultant);
  if (!exec(q, error)) return false;
  // An UPDATE that matches no row is no database error, so a missing study has to be detected
  // here, before the commit.
  if (q.rowsAffected() == 0) {
    setError(error, QStringLiteral("Исследование %1 не найдено").arg(record.PacientNum));
    return false;
  }
  if (!scope.commit(error)) return false;
  // Changed only after the commit, so that after a failure the record still matches the stored
  // value and the save can be repeated.
  record.DecisionHistory = std::move(history);
  record.DecisionEditions = editions;
  return true;
}

bool ReadDecisionText(db::Connection& connection, int studyId, int edition, TPacientInfo& record, QString* error) {
  std::string value;
  if (!readDecisionColumn(connection, studyId, &value, error)) return false;
  // Must come before the next line, which moves value away. DecisionEditions is left as it was.
  record.ConclusionDocument = decisionEdition(value, edition);
  record.DecisionHistory = std::move(value);
  return true;
}

}  // namespace talvesk::store
