#pragma once
// The proxy of the centre's server profile: Profile/DWRServerDevice.ini, or
// in expert mode the expert profile's DWRServerExpert.ini, [START] Proxy, and while it is set Host (default the loopback), Port
// (1080), Name and Password (the profile's defaults when the keys are
// missing). Every feature that talks to the centre through a proxy reads it
// at that moment.

#include <filesystem>
#include <optional>

#include "tele/CentreProtocol.h"

namespace talvesk::tele {

// Nothing when the profile asks for a direct connection (or is missing).
std::optional<TProxyServerParams> ReadProfileProxy(const std::filesystem::path& programFolder,
                                                   bool expertMode = false);

}  // namespace talvesk::tele
