#pragma once
// The entry frame's card button "Заполнить": the card-lookup program
// Run_app/Run_check_number beside the workstation is given the typed card
// number; when it ends with exit code 0 and has left xml/<card>.xml beside
// the workstation, that start-up patient file fills the registration.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

#include "exchange/StartXml.h"
#include "platform/ProgramLauncher.h"

namespace talvesk::archive {

inline const QString kCardLookupProgram = QStringLiteral("Run_app/Run_check_number");
inline constexpr const char* kEnterCardMessage = "Введите номер карты!";

// The card button is shown only where the lookup program is installed.
bool cardLookupInstalled(const std::filesystem::path& programDir);

struct CardLookupResult {
  std::optional<exchange::StartXmlObject> patient;  // nothing: nothing changes
  std::filesystem::path file;                       // the patient file read: the registration's exchange file
};

// An empty card is told (kEnterCardMessage) and runs nothing. The card is
// handed to the program as one argument, never through a shell; a card that
// would name a file outside xml/ (a folder separator, "." or "..") runs
// nothing. A program that fails, a missing file or one that cannot be read
// changes nothing, without a message (an unreadable file is logged).
CardLookupResult btnGetXMLByCardClick(const QString& card, const std::filesystem::path& programDir,
                                      const platform::ProgramLauncher& launcher,
                                      const std::function<void(const QString&)>& message);

}  // namespace talvesk::archive
