#pragma once
// libFerunCom.so loaded with dlopen: the module stays loaded while the
// object its factory created lives.

#include <array>
#include <memory>
#include <string>

#include "devices/IFerunComm.h"

namespace talvesk::devices {

class FerunComModule {
 public:
  FerunComModule() = default;
  ~FerunComModule();
  FerunComModule(const FerunComModule&) = delete;
  FerunComModule& operator=(const FerunComModule&) = delete;

  // Loads the module and creates its object; false (with a reason) when the
  // library or its factory is missing or the factory gives nothing.
  bool load(const std::string& libraryPath, const std::array<std::string, 4>& devicePaths, std::string& error);
  IFerunComm* comm() const { return m_comm.get(); }

 private:
  void* m_handle = nullptr;
  std::unique_ptr<IFerunComm> m_comm;
};

}  // namespace talvesk::devices
