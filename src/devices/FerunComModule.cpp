/*
 * Loads the cardiograph library and keeps the object its factory makes, which must go before the
 * library is unloaded because its destructor is code inside that library.
 */
#include "devices/FerunComModule.h"

#include <dlfcn.h>

namespace talvesk::devices {

FerunComModule::~FerunComModule() {
  m_comm.reset();  // before the code that destroys it goes away
  if (m_handle) ::dlclose(m_handle);
}

bool FerunComModule::load(const std::string& libraryPath, const std::array<std::string, 4>& devicePaths,
                          std::string& error) {
  // Loading again follows the same order: old object, old library, then the new one.
  m_comm.reset();
  if (m_handle) ::dlclose(m_handle);
  m_handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = ::dlerror();
    error = why ? why : "cannot load " + libraryPath;
    return false;
  }
  auto factory = reinterpret_cast<FerunComFactory>(::dlsym(m_handle, kFerunComFactoryName));
  if (!factory) {
    error = libraryPath + " has no " + kFerunComFactoryName;
    return false;
  }
  // These pointers borrow the strings in `devicePaths` and are valid only during this call.
  const char* table[4] = {devicePaths[0].c_str(), devicePaths[1].c_str(), devicePaths[2].c_str(),
                          devicePaths[3].c_str()};
  m_comm.reset(factory(table, 4));
  if (!m_comm) {
    error = "the cardiograph module created no object";
    return false;
  }
  return true;
}

}  // namespace talvesk::devices
