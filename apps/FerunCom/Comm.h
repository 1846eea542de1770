#pragma once
// The module's one class: the five methods of IFerunComm over a link of its
// own and the copy of the cardiograph's directory.

#include "FerunLink.h"
#include "devices/IFerunComm.h"

namespace talvesk::feruncom {

class Comm final : public devices::IFerunComm {
 public:
  explicit Comm(std::unique_ptr<TFerunLink> link) : m_link(std::move(link)) {}

  std::int32_t ReadFerunInfo(std::int32_t nPort) override;
  std::uint32_t GetMaxIndex() override;
  std::uint32_t GetMinIndex() override;
  std::uint32_t GetInspectionSize(std::int32_t nInsp) override;
  std::int32_t GetInspectionData(std::int32_t nInsp, std::uint8_t* pData, std::uint32_t size) override;

 private:
  // The entry of nInsp when its blocks lie in the ring and hold data.
  bool readableEntry(std::int32_t nInsp, DirectoryEntry& entry) const;

  std::unique_ptr<TFerunLink> m_link;
  TFerunDirectory m_directory;
};

// COM1..COM4 → /dev/ttyS0../dev/ttyS3 unless a path is given.
std::array<std::string, 4> devicePathsFrom(const char* const* devicePaths, int portCount);

}  // namespace talvesk::feruncom
