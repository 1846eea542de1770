#pragma once
// "Поиск по архиву": a patient found in the consultation centre's archive by
// name, sex and birth year, the list of that patient's recordings kept at the
// centre, and the load of the ticked recordings into the local database (each
// one a patient, study and ECG row; a consultation result kept with it
// becomes the study's decision). The window shows this model; tests drive it
// against the centre's stand-in on the loopback.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/CentreStudies.h"

namespace talvesk::archive {

inline constexpr const char* kSearchEnterName = "Введите ФИО пациента!";
inline constexpr const char* kSearchNothingFound = "Ничего не найдено!";
inline constexpr const char* kSearchingText = "     Идет поиск пациентов ...   ";
inline constexpr const char* kListingText = "     Формируется список ЭКГ пациента ...   ";

// The search request: the declaration and the document ROOT{Version 1,
// ResultVersion 1, Name, Gender, BirthDate "01.01.<year>" or empty} in
// Windows-1251. `name` as typed (the field upper-cases what is typed);
// `gender` "Ж", "М" or empty; a year of 0 or less sends an empty birth date.
std::string searchRequestXml(const std::string& name, const std::string& gender, int birthYear);

struct CentrePatient {
  std::int32_t id = 0;
  QString name, birthYear, gender, address;
};

// What a reply says: nothing, a plain message of the centre, or patients.
struct SearchReply {
  enum class Kind { Nothing, Message, Patients } kind = Kind::Nothing;
  QString message;
  std::vector<CentrePatient> patients;
};
// An empty reply is Nothing; one without "?xml" a Message as it came; XML the
// children of /ROOT/Objects in document order. Throws CentreStudyError for a
// document that does not load, an id that is no integer or a birth date that
// is no date.
SearchReply parseSearchReply(const QByteArray& reply);

// The exchanges of the search: the XML request (the device server's command
// 8, or in expert mode the items-data server's 10), the list and the packages.
class ICentreArchive : public ICentreStudies {
 public:
  virtual QByteArray searchRequest(const std::string& requestXml) = 0;
};

class CentreArchive final : public ICentreArchive {
 public:
  CentreArchive(CentreEndpoint endpoint, bool expertMode) : m_studies(endpoint), m_expert(expertMode) {}
  QByteArray searchRequest(const std::string& requestXml) override;
  std::int32_t registerPatient(const std::string& requestXml) override { return m_studies.registerPatient(requestXml); }
  std::optional<std::vector<std::string>> measurementList(std::int32_t id) override {
    return m_studies.measurementList(id);
  }
  std::vector<std::uint8_t> measurementPackage(std::int32_t id, const std::string& name) override {
    return m_studies.measurementPackage(id, name);
  }

 private:
  CentreStudies m_studies;
  bool m_expert;
};

class CentreArchiveSearch {
 public:
  struct Services {
    // The centre as the profile reaches it at this moment; nothing in expert
    // mode without a Servers folder (the action then ends silently).
    std::function<std::unique_ptr<ICentreArchive>()> centre;
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> showProgress;  // empty text: closes it
    std::function<db::Connection*()> work;
    store::StoreSettings settings;
    std::filesystem::path tempDir;
    store::StudyNumbers* numbers = nullptr;
  };
  explicit CentreArchiveSearch(Services s) : m_s(std::move(s)) {}

  // " Поиск пациента ": false when the search did not run to a list.
  bool search(const QString& name, const QString& gender, int birthYear);
  const std::vector<CentrePatient>& patients() const { return m_patients; }

  // "Выбрать": the recordings of patient `row`, oldest first.
  bool choose(int row);
  const std::vector<std::string>& recordings() const { return m_recordings; }
  QString recordingsLabel() const { return m_label; }
  std::int32_t chosenPatient() const { return m_chosen; }

  // "Загрузить выбранные ЭКГ в базу": the recordings at the ticked positions,
  // in list order. What was imported before a failure stays; the failure is
  // shown. Ends with "Загрузка завершена" unless it failed.
  std::vector<ImportedStudy> load(const std::vector<int>& ticked);
  // A load has run since the window was shown: closing it clears the
  // archive's filters.
  bool loaded() const { return m_loaded; }
  void reset();

 private:
  void fail(const std::exception& e);

  Services m_s;
  std::vector<CentrePatient> m_patients;
  std::vector<std::string> m_recordings;
  QString m_label = QStringLiteral("ЭКГ ");
  std::int32_t m_chosen = 0;
  bool m_loaded = false;
};

}  // namespace talvesk::archive
