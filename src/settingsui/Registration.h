#pragma once
// The registration of the workstation at the consultation centre (the
// "Регистрация" page of both settings windows): the device folder of the
// profile with its DATA.XML, sent zipped to the centre's managers server.
//
// The device folder is written only after the centre took the registration, so
// a failed upload never leaves the workstation looking registered. The upload
// needs the managers key of password.nsi: a registration carries the device
// password and is never sent unscrambled.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settingsui/ServerProfile.h"
#include "settingsui/SettingsContext.h"
#include "tele/DeviceServerClient.h"
#include "tele/ManagersServerClient.h"

namespace talvesk::settingsui {

// The cardiomodule number read of the window (-1 when not read).
class ICardiomoduleReader {
 public:
  virtual ~ICardiomoduleReader() = default;
  virtual int readNumber() = 0;
};

struct RegistrationFields {
  std::string identifier;  // the device id: a GUID without braces
  std::string name;        // the cardiomodule number, or the registered name
  std::string password;    // 64 letters and digits; shown masked
  std::string zone;        // comma-separated zone paths
  std::string phone;
};

// A new device password: 64 characters drawn uniformly from a-z, A-Z, 0-9 by
// the operating system's random source.
std::string makeDevicePassword();
// A new device id: upper-case GUID text without braces.
std::string makeDeviceIdentifier();
// DATA.XML of a device as Windows-1251 bytes: ROOT with Name, Password,
// TextDescription, Zone, PhoneNumber, Role "0" and an empty CryptoContainer.
std::string deviceDataXml(const RegistrationFields& fields, const std::string& institutionName);
// The managers key kept scrambled in password.nsi of the data folder
// (Windows-1251 bytes); empty without the file.
std::string readManagersKey(const std::filesystem::path& dataDir);

// A zone of the centre's tree with its sub-zones.
struct Zone {
  std::string name;
  std::vector<Zone> children;
};
// The zone list as rows: pieces between commas, blanks removed, empty pieces
// left out.
std::vector<std::string> splitZoneList(const std::string& list);
// Rows sorted and joined by ",".
std::string joinZoneList(std::vector<std::string> rows);
// The zone tree of the release data (/ROOT/Domain); throws tele::CentreError
// "неверный пароль" for bytes that are no document, "unknown release file
// version" when /ROOT/Version is not 1.
Zone parseZoneTree(const std::vector<std::uint8_t>& releaseData);

inline constexpr const char* kNoServerAddress = "Укажите IP-адрес сервера!";
inline constexpr const char* kNoCardiomodule = "Подключите кардиомодуль к компьютеру!";
inline constexpr const char* kNoZone = "Выберите участок!";
inline constexpr const char* kRegistered = "Регистрация завершена успешно!";
inline constexpr const char* kNoManagersKey = "Нет ключа сервера менеджеров (password.nsi): регистрация не отправлена.";
inline constexpr const char* kNotRegistered = "Рабочее место не зарегистрировано на сервере!";
inline constexpr const char* kNoServersFolder = "Папка Servers не найдена: профиль сервера не записан.";

// The registered device of the profile as a client of the centre logs in with
// it: the device folder's name, /ROOT/Name, the password (/ROOT/Password, or
// the expert password in expert mode) and /ROOT/Zone.
struct RegisteredDevice {
  tele::TDeviceDescriptor descriptor;
  std::string zone;
};
std::optional<RegisteredDevice> readRegisteredDevice(const ProfileLocation& where, bool expertMode,
                                                     const std::string& expertPassword);

class WorkstationRegistration {
 public:
  using ServerFactory = std::function<std::unique_ptr<tele::IManagersServer>(const std::string& host,
                                                                               const std::string& key)>;
  // Chooser of the zones: the tree and the rows chosen so far; the new rows, or
  // nothing when cancelled.
  using ZoneChooser = std::function<std::optional<std::vector<std::string>>(const Zone& tree,
                                                                            const std::vector<std::string>& rows)>;

  // Without a factory the managers server is reached at the centre's address,
  // port 10000.
  WorkstationRegistration(SettingsContext& context, ServerFactory factory = {});

  // On entering the page: the registered device's values, or a new
  // registration (new identifier and password, the cardiomodule number as the
  // name when it is above 0). Nothing in expert mode without a Servers folder.
  void fill();
  RegistrationFields fields;

  // "Регистрация на сервере". False when it stopped (the message is shown).
  bool registerWorkstation(const ProfileFields& profile);
  // "Выбрать" beside the zone field: writes the profile, loads the zone tree
  // from the managers server and lets the user choose.
  bool chooseZones(const ProfileFields& profile, const ZoneChooser& chooser);

 private:
  bool writeProfileFields(const ProfileFields& profile, ProfileLocation& where);
  std::unique_ptr<tele::IManagersServer> server(const std::string& key);

  SettingsContext& m_ctx;
  ServerFactory m_factory;
};

}  // namespace talvesk::settingsui
