/*
 * Talks to the centre's archive and keeps the state of a three-step dialogue. A search fills the
 * patient list, choosing a row of it fills the recordings, and loading imports ticked positions of
 * those recordings for the patient chosen last. Each step obtains its own centre object from the
 * services and drops it when done. Standard exceptions raised during an exchange or import are
 * shown as a message and not passed on to the caller.
 */
#include "archive/CentreArchiveSearch.h"

#include <QDate>

#include <pugixml.hpp>

#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "tele/CentreProtocol.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {

std::string searchRequestXml(const std::string& name, const std::string& gender, int birthYear) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  // An empty value still produces its element, just without text, so the request has the same five
  // elements whatever was typed.
  auto add = [&root](const char* element, const std::string& value) {
    pugi::xml_node e = root.append_child(element);
    if (!value.empty()) e.text().set(value.c_str());
  };
  add("Version", "1");
  add("ResultVersion", "1");
  add("Name", name);
  add("Gender", gender);
  // 1960 becomes "01.01.1960".
  add("BirthDate", birthYear > 0 ? "01.01." + std::to_string(birthYear) : std::string());
  return compactXml1251Bytes(doc);
}

SearchReply parseSearchReply(const QByteArray& reply) {
  SearchReply out;
  if (reply.isEmpty()) return out;
  const std::string bytes = reply.toStdString();
  if (bytes.find("?xml") == std::string::npos) {
    out.kind = SearchReply::Kind::Message;
    // The centre's own message, in its code page.
    out.message = QString::fromStdString(cp::cp1251ToUtf8(bytes));
    return out;
  }
  XmlDocument doc;
  std::string why;
  if (!doc.read(bytes, &why)) throw CentreStudyError(why);
  out.kind = SearchReply::Kind::Patients;
  const pugi::xml_node objects = doc.tree().first_element_by_path("/ROOT/Objects");
  for (pugi::xml_node child = objects.first_child(); child; child = child.next_sibling()) {
    // Comments and other nodes between the patient elements are passed over.
    if (child.type() != pugi::node_element) continue;
    CentrePatient p;
    const std::string id = xmlText(child.child("ID"));
    try {
      // stol stops at the first character it cannot use, so "12a" gives used = 2 against a size of
      // 3 and is refused. The range test matters where long is wider than 32 bits. Empty and
      // overflowing text throws inside stol and ends in the same error.
      std::size_t used = 0;
      const long v = std::stol(id, &used);
      if (used != id.size() || v < 0 || v > 2147483647L) throw std::invalid_argument(id);
      p.id = static_cast<std::int32_t>(v);
    } catch (const std::exception&) {
      throw CentreStudyError("'" + id + "' is not a valid integer value");
    }
    p.name = QString::fromStdString(xmlText(child.child("Name")));
    const QString birth = QString::fromStdString(xmlText(child.child("BirthDate")));
    // Only the year is kept, but the whole date must exist: "31.02.1960" throws and loses the
    // entire reply.
    const QDate d = QDate::fromString(birth, QStringLiteral("d.M.yyyy"));
    if (!d.isValid()) throw CentreStudyError("'" + birth.toStdString() + "' is not a valid date");
    p.birthYear = QString::number(d.year());
    p.gender = QString::fromStdString(xmlText(child.child("Gender")));
    p.address = QString::fromStdString(xmlText(child.child("Address")));
    out.patients.push_back(std::move(p));
  }
  return out;
}

QByteArray CentreArchive::searchRequest(const std::string& requestXml) {
  const CentreEndpoint& e = m_studies.endpoint();
  tele::DeviceServerClient client(e.host, e.port, e.proxy ? &*e.proxy : nullptr, e.device, e.waits);
  if (m_expert) return QByteArray::fromStdString(client.ItemsClient().ExecuteXMLRequest(requestXml));
  return client.ExecuteXMLRequest(QByteArray::fromStdString(requestXml));
}

namespace {

// Closes the progress window on every way out.
struct ProgressShown {
  // Held by reference, so the function must outlive this object; the callers pass a member of m_s.
  const std::function<void(const QString&)>& show;
  ProgressShown(const std::function<void(const QString&)>& f, const char* text) : show(f) {
    if (show) show(QString::fromUtf8(text));
  }
  ~ProgressShown() {
    if (show) show(QString());
  }
};

}  // namespace

void CentreArchiveSearch::fail(const std::exception& e) {
  if (m_s.message) m_s.message(QString::fromUtf8(e.what()));
}

void CentreArchiveSearch::reset() {
  m_patients.clear();
  m_recordings.clear();
  m_label = QStringLiteral("ЭКГ ");
  m_chosen = 0;
  m_loaded = false;
}

bool CentreArchiveSearch::search(const QString& name, const QString& gender, int birthYear) {
  if (name.trimmed().isEmpty()) {
    if (m_s.message) m_s.message(QString::fromUtf8(kSearchEnterName));
    return false;
  }
  ProgressShown progress(m_s.showProgress, kSearchingText);
  try {
    // The inner block destroys the centre object before the reply is parsed, so it lives only for
    // the exchange.
    QByteArray reply;
    {
      const std::unique_ptr<ICentreArchive> centre = m_s.centre ? m_s.centre() : nullptr;
      if (!centre) return false;
      reply = centre->searchRequest(
          searchRequestXml(cp::upperUtf8(name.toStdString()), gender.toStdString(), birthYear));
    }
    // Cleared only after the exchange has succeeded: a failed exchange leaves the previous
    // patients listed, while an empty, plain-text or unreadable reply leaves none.
    m_patients.clear();
    SearchReply r = parseSearchReply(reply);
    switch (r.kind) {
      case SearchReply::Kind::Nothing:
        if (m_s.message) m_s.message(QString::fromUtf8(kSearchNothingFound));
        return false;
      case SearchReply::Kind::Message:
        if (m_s.message) m_s.message(r.message);
        return false;
      case SearchReply::Kind::Patients:
        m_patients = std::move(r.patients);
        return true;
    }
  } catch (const std::exception& e) {
    fail(e);
  }
  return false;
}

bool CentreArchiveSearch::choose(int row) {
  if (row < 0 || row >= static_cast<int>(m_patients.size())) return false;
  ProgressShown progress(m_s.showProgress, kListingText);
  const CentrePatient& p = m_patients[static_cast<std::size_t>(row)];
  m_chosen = p.id;
  try {
    std::optional<std::vector<std::string>> names;
    {
      const std::unique_ptr<ICentreArchive> centre = m_s.centre ? m_s.centre() : nullptr;
      if (!centre) return false;
      names = centre->measurementList(p.id);
    }
    m_label = QStringLiteral("ЭКГ ") + p.name;
    m_recordings.clear();
    // No list from the centre still counts as success with zero recordings. A malformed name
    // throws here, after the clearing, so the old patient's recordings do not remain.
    if (names) m_recordings = sortedOldestFirst(*names);
    return true;
  } catch (const std::exception& e) {
    fail(e);
  }
  return false;
}

std::vector<ImportedStudy> CentreArchiveSearch::load(const std::vector<int>& ticked) {
  // Declared outside the block so that the progress window closes before the final message
  // appears.
  std::vector<ImportedStudy> done;
  {
    ProgressShown progress(m_s.showProgress, kLoadingText);
    m_loaded = true;
    std::vector<std::string> names;
    // Positions outside the list are skipped. Names follow the order of `ticked`, so ascending
    // positions give list order.
    for (int i : ticked)
      if (i >= 0 && i < static_cast<int>(m_recordings.size())) names.push_back(m_recordings[static_cast<std::size_t>(i)]);
    if (!names.empty()) {
      try {
        const std::unique_ptr<ICentreArchive> centre = m_s.centre ? m_s.centre() : nullptr;
        db::Connection* work = m_s.work ? m_s.work() : nullptr;
        if (!centre || !work) return done;
        const CentreStudyImport importer(*work, m_s.settings, m_s.tempDir, m_s.numbers);
        // One centre object and one importer serve all names. If the third of five throws, the
        // first two are returned and the remaining ones are not tried.
        for (const std::string& name : names) done.push_back(importer.load(m_chosen, name, *centre));
      } catch (const std::exception& e) {
        fail(e);
        return done;
      }
    }
  }
  if (m_s.message) m_s.message(QString::fromUtf8(kLoadFinished));
  return done;
}

}  // namespace talvesk::archive
