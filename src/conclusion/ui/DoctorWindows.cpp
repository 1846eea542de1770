#include "conclusion/ui/DoctorWindows.h"

#include <pugixml.hpp>

#include <sstream>

#include "conclusion/Conclusion.h"
#include "conclusion/ui/DecisionDocument.h"
#include "core/ErrorLogSupport.h"
#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/DecisionHistory.h"
#include "database/store/StudyColumns.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

constexpr const char* kUndefined = "Не определено";


bool isBlankText(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool saveXml(const pugi::xml_document& doc, const std::filesystem::path& file) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return logs::replaceFile(file, out.str());
}

}  // namespace

std::vector<std::string> readDoctorsList(const std::filesystem::path& file) {
  std::vector<std::string> doctors;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return doctors;
  for (const pugi::xml_node& item : doc.child("Root").child("Items").children()) {
    if (!item.first_child()) continue;
    std::string name;
    for (const pugi::xml_node& fio : item.children("DoctorFIO")) name += fio.child_value();
    doctors.push_back(std::move(name));
  }
  return doctors;
}

bool addToDoctorsList(const std::filesystem::path& file, const std::string& name) {
  pugi::xml_document doc;
  std::error_code ec;
  int n = 0;
  if (std::filesystem::exists(file, ec) && doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_declaration)) {
    pugi::xml_node root = doc.child("Root");
    n = root.child("Count").text().as_int();
    root.child("Count").text().set(n + 1);
  } else {
    doc.reset();
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Root");
    root.append_child("Count").text().set(1);
    root.append_child("Items");
  }
  pugi::xml_node item = doc.child("Root").child("Items").append_child(("Item" + std::to_string(n)).c_str());
  item.append_child("DoctorFIO").text().set(name.c_str());
  return saveXml(doc, file);
}

DoctorChooser::DoctorChooser(std::filesystem::path dataDir, std::filesystem::path ini, app::DoctorChoice& doctors,
                             app::IMessages& messages)
    : m_dataDir(std::move(dataDir)), m_ini(std::move(ini)), m_doctors(doctors), m_messages(messages) {}

void DoctorChooser::fill() {
  m_entries = {kUndefined};
  for (std::string& d : readDoctorsList(file())) m_entries.push_back(std::move(d));
}

void DoctorChooser::show() {
  fill();
  const int index = IniFile(m_ini).readInteger("options", "PodpisDoctorIndex", 0);
  // An index beyond the list chooses nothing, so that OK changes neither name.
  m_selected = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
}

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
  if (!addToDoctorsList(file(), name)) {
    m_messages.error("Unable to write to " + file().string());
    return false;
  }
  fill();
  m_selected = static_cast<int>(m_entries.size()) - 1;
  return true;
}

int firstCodeEntry(std::int16_t code) { return code > 2 ? code - 10 : 0; }

int secondCodeEntry(std::int16_t code) {
  if (code == -1) return kUndeterminedEntry;
  return code > 0 ? code - 10 : 0;
}

std::int16_t firstCodeOf(int entry) { return entry <= 0 ? 0 : static_cast<std::int16_t>(entry + 10); }

std::int16_t secondCodeOf(int entry) {
  if (entry == kUndeterminedEntry) return -1;
  return entry <= 0 ? 0 : static_cast<std::int16_t>(entry + 10);
}

std::vector<QString> secondCodeTexts() {
  std::vector<QString> texts;
  for (int i = 2; i <= 7; ++i) texts.push_back(QString::fromUtf8(conclusion::tacticText(i)));
  texts.push_back(QStringLiteral("не определен"));
  return texts;
}

bool storeDoctorCodes(db::Connection& c, TPacientInfo& record, int firstEntry, int secondEntry, QString* error) {
  const std::int16_t first = firstCodeOf(firstEntry), second = secondCodeOf(secondEntry);
  if (!store::SaveStudyDoctorCodes(c, static_cast<int>(record.PacientNum), first, second, error)) return false;
  record.DoctorCode1 = first;
  record.DoctorCode2 = second;
  return true;
}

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
  const QString text = commentText(doc);
  doctors.CitoComment = text.toStdString();
  db::Query q(c, "UPDATE study SET citocomment = :comment WHERE id = :id");
  q.bind(QStringLiteral("comment"), text).bind(QStringLiteral("id"), studyId);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

bool comparisonDecisionWanted(bool comparisonView, std::uint32_t comparisonStudy, int displayMode) {
  return comparisonView && comparisonStudy != 0 && (displayMode == 6 || displayMode == 9);
}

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
