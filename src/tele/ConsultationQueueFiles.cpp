#include "tele/ConsultationQueueFiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/IniFile.h"
#include "tele/ItemsDataServerClient.h"  // SplitCommaList

namespace talvesk::tele {
namespace fs = std::filesystem;

namespace {

bool sameNameAnyCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

IniFile openFile(const fs::path& dataPath, const char* name) {
  IniFile ini(fileInAnyCase(dataPath, name));
  ini.setAutoSave(false);
  return ini;
}

void writeStudy(IniFile& ini, const std::string& section, const QueuedStudy& s) {
  ini.writeInteger(section, "ID", s.id);
  ini.writeString(section, "FIO", s.FIO);
  ini.writeString(section, "DateTime", s.DateTime);
  ini.writeInteger(section, "GR", s.GR);
  ini.writeString(section, "POL", s.POL);
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> expertIds(const std::string& list) {
  std::vector<std::string> ids;
  for (const std::string& piece : SplitCommaList(list))
    if (std::string id = trimmed(piece); !id.empty()) ids.push_back(std::move(id));
  return ids;
}

}  // namespace

fs::path fileInAnyCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (sameNameAnyCase(it->path().filename().string(), name)) return it->path();
  return folder / name;
}

bool WriteDelivered(const fs::path& dataPath, int measurementId, const QueuedStudy& study,
                    const std::string& expertsId) {
  IniFile ini = openFile(dataPath, kQueueFile);
  const std::string section = std::to_string(measurementId);
  ini.writeInteger(section, "ID", study.id);
  ini.writeInteger(section, "StatusCode", 0);
  ini.writeString(section, "Status", kDeliveredStatus);
  writeStudy(ini, section, study);
  ini.writeString(section, "ExpertsID", expertsId);
  return ini.save();
}

bool WriteServerStatus(const fs::path& dataPath, int measurementId, const std::string& statusText) {
  IniFile ini = openFile(dataPath, kQueueFile);
  const std::string section = std::to_string(measurementId);
  ini.writeInteger(section, "StatusCode", statusText.find("доставлена") != std::string::npos ? 2 : 3);
  ini.writeString(section, "Status", statusText);
  return ini.save();
}

bool WriteExpertAssigned(const fs::path& dataPath, int measurementId, const QueuedStudy& study, int edition,
                         const std::string& expertName) {
  IniFile ini = openFile(dataPath, kQueueFile);
  const std::string section = std::to_string(measurementId);
  writeStudy(ini, section, study);
  ini.writeInteger(section, "Edition", edition);
  ini.writeInteger(section, "StatusCode", 1);
  ini.writeString(section, "Status", "ЭКГ поступила в очередь к эксперту " + expertName);
  return ini.save();
}

Narrowing NarrowOnAnswer(const fs::path& dataPath, const fs::path& tempFolder, int measurementId,
                         const std::string& answeringExpertId) {
  IniFile ini = openFile(dataPath, kQueueFile);
  const std::string section = std::to_string(measurementId);
  const std::vector<std::string> ids = expertIds(ini.readString(section, "ExpertsID"));
  const std::string answering = trimmed(answeringExpertId);
  if (ids.empty() || (ids.size() == 1 && ids[0] == answering)) {
    ini.eraseSection(section);
    ini.save();
    std::error_code ignored;
    fs::remove_all(tempFolder / section, ignored);
    return Narrowing::Erased;
  }
  if (ids.size() == 2) {
    // The expert who answered leaves the list; the entry waits for the other.
    ini.writeString(section, "ExpertsID", ids[0] == answering ? ids[1] : ids[1] == answering ? ids[0] : ids[1]);
    ini.save();
    return Narrowing::Narrowed;
  }
  return Narrowing::Unchanged;
}

bool AddAnswer(const fs::path& dataPath, int measurementId, const QueuedStudy& study) {
  IniFile ini = openFile(dataPath, kAnswerFile);
  const std::string section = std::to_string(measurementId);
  ini.writeInteger(section, "ID", study.id);
  ini.writeInteger(section, "GR", study.GR);
  ini.writeString(section, "FIO", study.FIO);
  ini.writeString(section, "DateTime", study.DateTime);
  ini.writeString(section, "POL", study.POL);
  return ini.save();
}

std::optional<QueuePlace> FindInQueue(const fs::path& dataPath, int studyId) {
  const IniFile ini = openFile(dataPath, kQueueFile);
  for (const std::string& name : ini.sections()) {
    if (ini.readInteger(name, "ID", 0) != studyId) continue;
    // A section that is no measurement id cannot be asked about at the
    // centre; it must not stop the search.
    const std::optional<int> number = IniFile::parseInteger(name);
    if (!number) continue;
    return QueuePlace{*number, ini.readString(name, "Status"), ini.readInteger(name, "StatusCode", -1)};
  }
  return std::nullopt;
}

int QueueCount(const fs::path& dataPath) {
  return static_cast<int>(openFile(dataPath, kQueueFile).sections().size());
}

bool EraseFirstWithId(const fs::path& file, int studyId) {
  IniFile ini(fileInAnyCase(file.parent_path(), file.filename().string()));
  ini.setAutoSave(false);
  for (const std::string& name : ini.sections())
    if (ini.readInteger(name, "ID", 0) == studyId) {
      ini.eraseSection(name);
      return ini.save();
    }
  return false;
}

bool DeleteAll(const fs::path& file) {
  std::error_code ec;
  fs::remove(fileInAnyCase(file.parent_path(), file.filename().string()), ec);
  return !ec;
}

bool WriteNotSent(const fs::path& dataPath, int studyId) {
  IniFile ini = openFile(dataPath, kNotSentFile);
  ini.writeInteger(std::to_string(studyId), "NotSendedStatusCode", 0);
  return ini.save();
}

int ReadLastMeasurementId(const fs::path& dataPath) {
  return openFile(dataPath, kLastMeasurementFile).readInteger("MeasurementID", "lastMeasurementIDFromQueue", 0);
}

bool WriteLastMeasurementId(const fs::path& dataPath, int measurementId) {
  IniFile ini = openFile(dataPath, kLastMeasurementFile);
  ini.writeInteger("MeasurementID", "lastMeasurementIDFromQueue", measurementId);
  return ini.save();
}

}  // namespace talvesk::tele
