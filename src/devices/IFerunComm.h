#pragma once
// The interface of the cardiograph module libFerunCom.so, through which the
// workstation lists and reads the recordings stored in a first-family
// cardiograph. The module is loaded with dlopen and its one exported factory
// creates the object; nothing else of the module is visible. Results are
// plain numbers: 0 success and 1 failure for ReadFerunInfo and
// GetInspectionData, counts and indices for the others. No method throws.

#include <cstdint>

namespace talvesk::devices {

// The identifiers under which the module's class and interface are known.
inline constexpr const char* kFerunCommClassId = "{67C75C61-C280-4498-8AA7-E3C2C86B94CF}";
inline constexpr const char* kFerunCommInterfaceId = "{1D8C3BCE-CC4E-4603-A4B6-C414C188FE6E}";

class IFerunComm {
 public:
  virtual ~IFerunComm() = default;
  // Releases a port still open, opens the port COM1..COM4 chosen by nPort
  // (anything else selects COM1) and reads the cardiograph's directory.
  virtual std::int32_t ReadFerunInfo(std::int32_t nPort) = 0;
  virtual std::uint32_t GetMaxIndex() = 0;
  virtual std::uint32_t GetMinIndex() = 0;
  // Block count × 18 bytes; 0 for an unknown index or invalid bounds.
  virtual std::uint32_t GetInspectionSize(std::int32_t nInsp) = 0;
  // Nine planar arrays of size ÷ 18 int16: I, II, V1..V6, then status words.
  virtual std::int32_t GetInspectionData(std::int32_t nInsp, std::uint8_t* pData, std::uint32_t size) = 0;
};

// The module's factory: devicePaths holds the device paths of COM1..COM4
// (portCount of them; a null table or a null or empty path keeps that port's
// default /dev/ttyS0../dev/ttyS3). The caller deletes the object before it
// unloads the module.
using FerunComFactory = IFerunComm* (*)(const char* const* devicePaths, int portCount);
inline constexpr const char* kFerunComFactoryName = "FerunCom_CreateComm";

}  // namespace talvesk::devices
