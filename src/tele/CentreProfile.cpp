#include "tele/CentreProfile.h"

#include "core/IniFile.h"
#include "settings/CentreProfileFolder.h"

namespace talvesk::tele {

std::optional<TProxyServerParams> ReadProfileProxy(const std::filesystem::path& programFolder, bool expertMode) {
  const auto folder = settings::centreProfileFolder(programFolder, expertMode);
  if (!folder) return std::nullopt;
  const IniFile profile(folder->settingsFile);
  if (!profile.readBool("START", "Proxy", false)) return std::nullopt;
  TProxyServerParams p;
  p.host = profile.readString("START", "Host", "127.0.0.1");
  p.port = profile.readInteger("START", "Port", 1080);
  p.user = profile.readString("START", "Name", "JkiyrbFumv");
  p.password = profile.readString("START", "Password", "zj");
  return p;
}

}  // namespace talvesk::tele
