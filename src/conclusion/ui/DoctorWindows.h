#pragma once
// The small windows of the doctor's conclusion, without a screen:
//  - the doctor chooser over DoctorsList.xml (the list, "OK", "Добавить"):
//      <?xml version="1.0"?><Root><Count>n</Count>
//        <Items><Item0><DoctorFIO>name</DoctorFIO></Item0>...</Items></Root>
//    (UTF-8 as written here; a new doctor takes the index Count had before);
//  - the doctor codes of a study (two codes on the tactic scale);
//  - the urgent-case comment of a study sent for consultation;
//  - the doctor's conclusion of the ECG the current one is compared with.

#include <QString>
#include <QTextDocument>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "shell/AppMessages.h"

namespace talvesk::db {
class Connection;
}
namespace talvesk::app {
struct DoctorChoice;
}

namespace talvesk::conclusionui {

using ConnectionSource = std::function<db::Connection*(QString* error)>;

// The doctors of the list file, in file order; empty without the file or when
// it is no document.
std::vector<std::string> readDoctorsList(const std::filesystem::path& file);
// Appends a doctor (the name as typed); creates the file when there is none
// and gives a list without Count or Items its missing element. The rest of
// the file is written back as it was, in the encoding it was read in. False
// (and `error`, a text for the user) when the file cannot be read as a
// doctors' list or written: it is then left as it was.
bool addToDoctorsList(const std::filesystem::path& file, const std::string& name, std::string* error = nullptr);

class DoctorChooser {
 public:
  // `ini` is ecg.ini, which keeps the index of the last choice.
  DoctorChooser(std::filesystem::path dataDir, std::filesystem::path ini, app::DoctorChoice& doctors,
                app::IMessages& messages);
  // The showing: "Не определено" and the doctors; the last choice selected.
  void show();
  const std::vector<std::string>& entries() const { return m_entries; }
  int selected() const { return m_selected; }
  void select(int index) { m_selected = index; }
  // "OK": the chosen doctor becomes the signing doctor or the signature text.
  void ok();
  // "Добавить": false (and "Введите ФИО!") for a name of blanks only.
  bool add(const std::string& name);

 private:
  void fill();
  std::filesystem::path file() const { return m_dataDir / "DoctorsList.xml"; }
  std::filesystem::path m_dataDir;
  std::filesystem::path m_ini;
  app::DoctorChoice& m_doctors;
  app::IMessages& m_messages;
  std::vector<std::string> m_entries;
  int m_selected = -1;
};

// The doctor codes: group 1 (six swatches) and group 2 (six tactic texts and
// "не определен").
inline constexpr int kUndeterminedEntry = 6;
// The entries shown for the stored codes.
int firstCodeEntry(std::int16_t code);
int secondCodeEntry(std::int16_t code);
// The codes of the chosen entries.
std::int16_t firstCodeOf(int entry);
std::int16_t secondCodeOf(int entry);
// The six texts of group 2 (tactic texts 2 to 7) and "не определен".
std::vector<QString> secondCodeTexts();
// "OK": both codes into the record and the study row.
bool storeDoctorCodes(db::Connection& c, TPacientInfo& record, int firstEntry, int secondEntry, QString* error);

// The urgent-case comment: " " and the text of every item of the document.
QString commentText(const QTextDocument& doc);
// "Сохранить": the comment becomes CitoComment and the study's citocomment.
bool storeCitoComment(db::Connection& c, int studyId, const QTextDocument& doc, app::DoctorChoice& doctors,
                      QString* error);

// The comparison ECG's doctor's conclusion: the work place asks for it by a
// double click on its comparison view in a comparison display mode (6 or 9)
// while a comparison record is loaded.
bool comparisonDecisionWanted(bool comparisonView, std::uint32_t comparisonStudy, int displayMode);
enum class ComparisonDecision { Loaded, NoDecision, Failed };
// Reads the conclusion of `comparison` from the study row; without one the
// doctor is told "У выбранной ЭКГ нет врачебного заключения!", on a database
// failure the reason.
ComparisonDecision loadComparisonDecision(db::Connection& c, TPacientInfo& comparison, app::IMessages& messages);

}  // namespace talvesk::conclusionui
