/*
 * Reads one patient's registration data out of an XML start file and later puts the measured
 * results into such a file. Both directions load it through readXmlFile and reach elements by
 * their path below ROOT. Reading turns only IWR and the pressures into numbers; writing edits the
 * loaded tree and replaces the file as its last step.
 */
#include "exchange/StartXml.h"

#include "core/ErrorLogSupport.h"
#include "core/Xml1251.h"
#include "exchange/XmlPaths.h"

namespace talvesk::exchange {

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Leaves the target untouched when the text is no whole number, so a caller's preset 0 stays.
// Blanks around it do no harm: " 80 " gives 80.
bool wholeNumber(const QString& text, int* value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) *value = v;
  return ok;
}

}  // namespace

// "120.80" gives 120 and 80, ".80" gives 0 and 80, "120." gives 120 and 0. "120/80" has no point
// and is no number as a whole, so both stay 0.
void parseAD(const QString& ad, int* ads, int* add) {
  *ads = 0;
  *add = 0;
  if (ad.isEmpty()) return;
  const qsizetype p = ad.indexOf(QLatin1Char('.'));
  if (p < 0) {
    wholeNumber(ad, add);
    return;
  }
  if (p > 0) wholeNumber(ad.left(p), ads);
  if (p + 1 < ad.size()) wholeNumber(ad.mid(p + 1), add);
}

bool ReadStartXML(const std::filesystem::path& file, StartXmlObject& o, std::string* error) {
  o = StartXmlObject{};
  XmlDocument doc;
  std::string why;
  if (readXmlFile(doc, file, &why) != XmlFileState::Read)
    return fail(error, "the start file " + file.string() + " cannot be read" + (why.empty() ? "" : ": " + why));
  const pugi::xml_node root = doc.root();
  if (std::string_view(root.name()) != "ROOT") return true;  // no patient block: every field empty
  auto text = [&](const char* path) { return QString::fromStdString(elementText(childPath(root, path))); };
  o.Code = text("Code");
  o.Amcart = text("DataPacient/Amcart");
  o.Fio = text("DataPacient/Fio");
  o.Birthday = text("DataPacient/Birthday");
  o.Pol = text("DataPacient/Pol");
  o.Constitution = text("DataPacient/Constitution");
  o.AD = text("DataPacient/AD");
  o.Doctor = text("DataPacient/Doctor");
  o.Diagnosys = text("DataPacient/Diagnosys");
  o.Otdel = text("DataPacient/Otdel");
  o.Area = text("DataPacient/Area");
  o.Palata = text("DataPacient/Palata");
  o.Address = text("DataPacient/Address");
  o.Workplace = text("DataPacient/Workplace");
  o.Policy = text("DataPacient/Policy");
  o.Medic = text("DataPacient/Medic");
  const pugi::xml_node iwr = childPath(root, "DataPacient/IWR");
  // A missing IWR skips the conversion and keeps 0; only an element that is there can fail the
  // read.
  if (iwr && !wholeNumber(QString::fromStdString(elementText(iwr)), &o.IWR)) {
    const std::string bad = elementText(iwr);
    // The text fields are filled by now; emptying them keeps half-read data from the caller.
    o = StartXmlObject{};
    return fail(error, "IWR of the start file is not a whole number: \"" + bad + "\"");
  }
  parseAD(o.AD, &o.ADS, &o.ADD);
  return true;
}

bool WriteMeasurementResultsXML(const std::filesystem::path& file, const MeasurementResults& r, bool pacemaker,
                                std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  XmlDocument doc;
  std::string why;
  if (readXmlFile(doc, file, &why) != XmlFileState::Read)
    return fail(error, "the exchange file " + file.string() + " cannot be read" + (why.empty() ? "" : ": " + why));
  pugi::xml_node root = doc.root();
  pugi::xml_node patient = std::string_view(root.name()) == "ROOT" ? childPath(root, "DataPacient") : pugi::xml_node();
  // A referral copy is completed by the result document, not here.
  if (!patient) return true;

  putElement(patient, "IWR", pacemaker ? "1" : "0");
  // Walked in this order, which is how elements missing from the block come to be appended in it.
  // Empty texts are put too, so a value of an earlier measurement does not stay behind.
  const std::pair<const char*, const std::string*> values[] = {
      {"CSS", &r.CSS}, {"ElOs", &r.ElOs}, {"ElOsDirect", &r.ElOsDirect}, {"Sokolov", &r.Sokolov},
      {"PQ", &r.PQ},   {"P", &r.P},       {"QRS", &r.QRS},             {"QT", &r.QT},
      {"QTd", &r.QTd}, {"SP", &r.SP},     {"QTcB", &r.QTcB},           {"QTcF", &r.QTcF}};
  pugi::xml_node block = root.child("MeasurementResults");
  if (!block) block = insertXmlElement(root, "MeasurementResults");
  for (const auto& [name, value] : values) putElement(block, name, *value);
  // Until here only the tree in memory has changed, so the earlier returns leave the file as it
  // was.
  if (!logs::replaceFile(file, doc.bytes())) return fail(error, "the exchange file " + file.string() + " cannot be written");
  return true;
}

}  // namespace talvesk::exchange
