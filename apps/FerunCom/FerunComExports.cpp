// The one entry point of libFerunCom.so: it creates the module's object, the
// way the workstation obtains it after dlopen.

#include <new>

#include "Comm.h"

extern "C" __attribute__((visibility("default"))) talvesk::devices::IFerunComm* FerunCom_CreateComm(
    const char* const* devicePaths, int portCount) {
  using namespace talvesk;
  try {
    auto link = std::make_unique<feruncom::TFerunLink>(std::make_unique<platform::PosixSerialLink>(),
                                                       feruncom::devicePathsFrom(devicePaths, portCount));
    return new feruncom::Comm(std::move(link));
  } catch (...) {
    return nullptr;
  }
}
